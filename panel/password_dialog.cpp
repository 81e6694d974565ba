/*
 * Implements the password prompt and the gate in front of protected actions. The dialog closes as
 * accepted only on a match and keeps the matching text for PasswordGate to return. A wrong entry
 * closes it as rejected after a message, so the caller sees the same result as a cancel.
 */
#include "panel/password_dialog.h"

#include <QLineEdit>

#include "common/db/admin_password.h"
#include "common/db/db_manager.h"
#include "panel/controls/title_ctrl.h"
#include "panel/dialog_widgets.h"
#include "panel/message_box.h"
#include "panel/strings.h"
#include "platform/text.h"

namespace zen::panel {
namespace {

constexpr int kTemplate = 249;
constexpr int kEditId = 1000;
constexpr int kPromptId = 1001;
constexpr int kTitleId = 1002;

}  // namespace

CDlgPassword::CDlgPassword(QWidget* parent) : CDlgBase(kTemplate, {}, Kind::Window, parent) {
    setObjectName("CDlgPassword");
    setWindowTitle(ProductName());
    setMovable(true);
    SetBackground(Picture::PageBackground, QSize(340, 170));
    auto* title = new CTitleCtrl(kTitleId, Text(250), this);
    title->setGeometry(16, 10, 300, 36);
    NewTextLabel(this, kPromptId, Text(251), QRect(18, 56, 300, 18));
    edit_ = NewPasswordEdit(this, kEditId, QRect(18, 78, 304, 24));
    AddOkCancelButtons(this, 122);
    FinishInit();
    edit_->setFocus();
}

void CDlgPassword::accept() {
    const QString given = edit_->text();
    if (!PasswordMatches(ToU16(given))) {
        ShowMessage(this, 252, QMessageBox::Critical);
        // The dialog closes rather than offering a retry, so each wrong entry ends that pass
        // through the gate.
        done(Rejected);
        return;
    }
    entered_ = given;
    done(Accepted);
}

std::optional<QString> PasswordGate(QWidget* parent) {
    if (!PasswordRequired()) {
        // An empty string rather than nullopt, so callers go ahead when no password is set.
        return QString();
    }
    CDlgPassword prompt(parent);
    if (prompt.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return prompt.entered();
}

}  // namespace zen::panel
