// The panel run by another account than root, against the real zensvc: the account can write
// nothing of the rules, so a timetable stroke behind the password is saved by the service, and
// a message the filter of one of its programs reports comes back to its tray through the
// service.
#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "common/db/filter_report.h"
#include "common/db/log_records.h"
#include "common/db/rules_editor.h"
#include "panel/main_window.h"
#include "panel/page_catalog.h"
#include "panel/pages/group_chooser.h"
#include "panel/pages/schedule_pages.h"
#include "panel/pages/timetable_ctl.h"
#include "panel/panel_app.h"
#include "panel/password_dialog.h"
#include "panel/tray.h"
#include "panel_fixture.h"
#include "platform/text.h"
#include "service/zensvc_process.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "zenctl/zenctl_runner.h"

namespace zen::panel::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kChild = 47391;
constexpr char kChildName[] = "nina";
constexpr char16_t kPassword[] = u"Parent-Pass-47391";
constexpr char16_t kMessage[] = u"Internet access is not allowed now";

// Exit codes of the child's panel, so that a failure says where it stopped.
enum ChildStep : int {
    kStarted = 0,
    kNoAccount = 90,
    kNoPanel,
    kNoBalloon,
    kRefused,
    kNoPage,
    kNoGroup,
};

// As the child: starts the panel, reports a message as the filter does and waits for its
// balloon, passes the password gate, and strokes Monday 08:00 - 10:00 into the Internet
// timetable.
ZEN_CHILD(panel_as_the_child) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kChild, kChild, kChild) != 0 ||
        ::setresuid(kChild, kChild, kChild) != 0) {
        return kNoAccount;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "zencp";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    CZenCPApp panel({"zencp"});
    if (panel.Start().has_value()) {
        return kNoPanel;
    }
    QSignalSpy balloons(&panel.mainWindow()->tray(), &PanelTray::balloonShown);
    if (!report::SendMessage(kMessage, 1234) || !balloons.wait(10000) ||
        balloons[0][1].toString() != QString::fromStdU16String(kMessage)) {
        return kNoBalloon;
    }

    WhenModal<CDlgPassword>([](CDlgPassword* prompt) {
        prompt->edit()->setText(QString::fromStdU16String(kPassword));
        prompt->accept();
    });
    if (!PasswordGate(nullptr)) {
        return kRefused;
    }
    PageCatalog catalog;
    RegisterSchedulePages(catalog);
    std::unique_ptr<CDlgTimeTable> page(
        qobject_cast<CDlgTimeTable*>(catalog.Create("CDlgInternetTimetable", panel.db(), nullptr)));
    if (page == nullptr) {
        return kNoPage;
    }
    page->show();
    page->Refresh();
    GroupChooser* chooser = page->groupChooser();
    const int index = chooser->findText("Kids");
    if (index < 0) {
        return kNoGroup;
    }
    chooser->setCurrentIndex(index);
    emit chooser->activated(index);
    CTimetableCtl* grid = page->grid();
    const QPoint from = grid->cellRect(1, 33).center();
    const QPoint to = grid->cellRect(1, 38).center();
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(grid, to);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
    return kStarted;
}

class PanelAsChildTest : public PanelTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "acting as another account needs root";
        }
        ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
        std::filesystem::create_directories(root / "etc");
        zen::test::WriteAll(root / "etc/passwd", "root:x:0:0::/root:/bin/sh\n" +
                                                     std::string(kChildName) +
                                                     ":x:47391:47391::/:/bin/sh\n");
        zen::test::WriteAll(root / "run/zentimo/seat", std::string(kChildName) + "\n");
        CDBManager db;
        ASSERT_EQ(db.Init(false), 1);
        ASSERT_EQ(AddGroup(db, u"Kids"), EditStatus::Done);
        ASSERT_EQ(MoveUser(db, Utf8ToUtf16(kChildName), u"Kids"), EditStatus::Done);
        ASSERT_EQ(SetTimetableMode(db, u"Kids", Category::Internet, 1), EditStatus::Done);
        SetPassword(kPassword);
    }

    static bool InternetAllowed(const char* at) {
        const auto result =
            zen::test::Zenctl({"check", kChildName, "internet", "--at", at, "--json"});
        return result.out.find("\"allowed\": true") != std::string::npos;
    }
};

TEST_F(PanelAsChildTest, AStrokeIsSavedByTheServiceAndTheServicesMessageIsShown) {
    zen::test::ZensvcProcess service({"-debug"});
    ASSERT_TRUE(service.WaitForLines("zensvc: tick:", 1, 10s)) << service.Stderr();
    ASSERT_TRUE(InternetAllowed("Mon 08:30"));

    EXPECT_EQ(zen::test::RunChild("panel_as_the_child"), kStarted)
        << service.Stderr() << zen::test::ReadAll(root / "var/log/zen-err.log");
    EXPECT_FALSE(InternetAllowed("Mon 08:00"));
    EXPECT_FALSE(InternetAllowed("Mon 09:59"));
    EXPECT_TRUE(InternetAllowed("Mon 10:00"));
    // The service saved it, and says who did.
    EXPECT_TRUE(zen::test::Eventually([] {
        CDBManager db;
        int changes = 0;
        if (db.Init(false) == 1) {
            VisitLog<WarningRecord>(db.Warnings(), [&](const WarningRecord& record) {
                changes += FieldText(record.text) == u"Rules changed by nina" ? 1 : 0;
            });
        }
        return changes >= 1;
    }));
}

}  // namespace
}  // namespace zen::panel::test
