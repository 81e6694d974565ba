/*
 * Builds one QApplication shared by every test in the binary through a gtest global environment,
 * and implements the panel test helpers. PanelTest's constructor names "alice" in the seat file
 * and initialises the rules database with its options saved. Its destructor reaps the polling
 * timers that WhenModal parents to PendingWaits. The other helpers each open their own CDBManager
 * or secrets to read or change one stored setting, and Spin pumps the event loop. ScreenshotTest
 * adds a target folder and the screen scale, which ends every saved file name.
 */
#include "panel_fixture.h"

#include <stdlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>

#include "common/db/options_file.h"
#include "common/db/password_hash.h"
#include "common/db/rules_editor.h"
#include "common/db/rules_model.h"
#include "common/db/secrets_store.h"
#include "platform/root.h"
#include "platform/text.h"

namespace zen::panel::test {
namespace {

// One QApplication for every test of the binary, on the offscreen platform unless the
// caller chose one (the screenshots run on a virtual X server).
class QtEnvironment : public ::testing::Environment {
public:
    // The last argument 0 keeps a platform the caller already set, such as the screenshots' X
    // server.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static because QApplication keeps references to argc and argv for its whole life; locals
        // would dangle once SetUp returns.
        static int argc = 1;
        static char name[] = "test_panel";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        // Without this, closing a test's last window would quit the application and end loops that
        // later tests still run.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

// gtest takes ownership and runs SetUp before the first test; the constant exists only so the call
// happens at load time.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// A function-local static, built on first use, that parents every WhenModal timer so the fixture
// can find and delete those left over.
QObject& PendingWaits() {
    static QObject waits;
    return waits;
}

void CloseNextMessage(QString* text) {
    WhenModal<QMessageBox>([text](QMessageBox* box) {
        if (text != nullptr) {
            *text = box->text();
        }
        box->accept();
    });
}

// Compares a single column, x = width / 20 + 3, over the middle half of the rows. For a 200 x 40
// control that is x = 13 and rows 10 to 29. Rendering at the same size and pixel ratio makes the
// two images line up pixel for pixel.
bool DrawnWith(QWidget* control, Picture picture) {
    const QImage drawn = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage alone = Render(picture, drawn.size(), drawn.devicePixelRatio())
                             .convertToFormat(QImage::Format_ARGB32);
    const int x = drawn.width() / 20 + 3;
    for (int y = drawn.height() / 4; y < drawn.height() * 3 / 4; ++y) {
        if (drawn.pixel(x, y) != alone.pixel(x, y)) {
            return false;
        }
    }
    return true;
}

PanelTest::PanelTest() {
    zen::test::WriteAll(root / "run/zentimo/seat", "alice\n");
    CDBManager setup;
    EXPECT_EQ(setup.Init(true), 1);
    EXPECT_EQ(setup.SaveOptionsAndNotify(), 1);
    setup.Term();
}

PanelTest::~PanelTest() {
    // WhenModal stops its timer once it has acted or after 1000 tries, so one still active means
    // its dialog never showed. All are deleted so none fires in the next test.
    const QList<QTimer*> left = PendingWaits().findChildren<QTimer*>();
    int waiting = 0;
    for (QTimer* poll : left) {
        waiting += poll->isActive() ? 1 : 0;
        delete poll;
    }
    EXPECT_EQ(waiting, 0) << "a dialog the test waited for never came";
}

void PanelTest::SetPassword(std::u16string_view password) {
    CDBManager db;
    ASSERT_EQ(db.Init(false), 1);
    ASSERT_EQ(SetAdminPassword(db, password), EditStatus::Done);
}

bool PanelTest::StoredPasswordIs(std::u16string_view password) {
    const std::optional<Secrets> secrets = LoadSecrets();
    if (!secrets) {
        return false;
    }
    // An empty password asks for an empty hash rather than hashing "". Missing secrets count as no
    // match.
    return password.empty() ? secrets->passwordHash.empty()
                            : HashMatches(secrets->passwordHash, password);
}

Options PanelTest::StoredOptions() {
    // Starts from the defaults so a failed read still returns a full set, with the failure
    // recorded by the EXPECTs.
    Options options = OptionsDefault();
    NamedMutex mutex;
    EXPECT_TRUE(mutex.Open("_QRT_OptionsMutex_"));
    EXPECT_EQ(SerializeOptions(options, false, false, false, mutex), 1);
    return options;
}

FastUsersRecord PanelTest::StoredGroup(std::u16string_view name) {
    CDBManager db;
    EXPECT_EQ(db.Init(false), 1);
    const std::optional<FastUsersRecord> group = FindUser(db.Users(), name);
    EXPECT_TRUE(group.has_value());
    // A missing group yields an empty record alongside the recorded failure.
    return group.value_or(FastUsersRecord{});
}

void PanelTest::UseInternetTimetable(std::u16string_view group) {
    CDBManager db;
    ASSERT_EQ(db.Init(false), 1);
    ASSERT_EQ(SetTimetableMode(db, group, Category::Internet, 1), EditStatus::Done);
}

void PanelTest::Spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    // Each processEvents call runs for at most 10 ms, so the loop overshoots `ms` by no more than
    // about that much.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void ScreenshotTest::SetUp() {
    // The base SetUp runs first so the rooted setup holds even when the test is then skipped.
    PanelTest::SetUp();
    directory_ = qEnvironmentVariable("ZEN_SCREENSHOT_DIR");
    if (directory_.isEmpty()) {
        GTEST_SKIP() << "set ZEN_SCREENSHOT_DIR to take the screenshots";
    }
    // A device pixel ratio of 2.0 gives 200, 1.25 gives 125.
    percent_ = qRound(QGuiApplication::primaryScreen()->devicePixelRatio() * 100);
    ASSERT_TRUE(QDir().mkpath(directory_));
}

bool ScreenshotTest::Save(const QPixmap& picture, const QString& name) const {
    // arg(directory_, name) fills %1 and %2, then arg(percent_) fills %3, e.g.
    // "shots/overview_internet_200.png".
    return picture.save(QString("%1/%2_%3.png").arg(directory_, name).arg(percent_));
}

}  // namespace zen::panel::test
