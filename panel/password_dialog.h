#pragma once

#include <optional>

#include "panel/controls/dlg_base.h"

class QLineEdit;

namespace zen::panel {

// "Please enter the password:": the prompt of the password gate.
class CDlgPassword : public CDlgBase {
    Q_OBJECT
public:
    explicit CDlgPassword(QWidget* parent);
    // The text entered when it matched.
    const QString& entered() const { return entered_; }
    QLineEdit* edit() const { return edit_; }
    void accept() override;

private:
    QLineEdit* edit_;
    QString entered_;
};

// The gate before every protected action: passes at once while no password is set, else
// asks. Gives the text entered (empty when nothing was asked) when it passes, nothing when the
// entry was wrong (after saying so) or cancelled. A match is also this process's credential
// for the saves it sends to the service.
std::optional<QString> PasswordGate(QWidget* parent);

}  // namespace zen::panel
