// Root is the only writer: a child's account against the real zensvc. Nothing under the
// service's folders can be written by it, no file it can read holds a password, a file it
// planted before the start is taken back, and the parent's way still works from the child's
// account: zenctl edits through the service's request socket behind the password, and the
// filter's records reach the tables as datagrams about the sender's own uid.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/db/data_file_key.h"
#include "common/db/db_manager.h"
#include "common/db/filter_report.h"
#include "common/db/log_records.h"
#include "common/db/options_file.h"
#include "common/db/secrets_store.h"
#include "mail/mail_test_support.h"
#include "platform/root.h"
#include "platform/text.h"
#include "service/zensvc_process.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/temp_root.h"
#include "zenctl/zenctl_runner.h"

namespace zen::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kChild = 47351;
constexpr char kChildName[] = "tina";
constexpr char kAdminPassword[] = "Parent-Pass-31";
constexpr char kMailPassword[] = "Mail-Secret-31";
constexpr char kReportPassword[] = "Report-Secret-31";
// zenctl's exit code for a wrong password.
constexpr int kExitWrongPassword = 5;

bool BecomeChild() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kChild, kChild, kChild) == 0 &&
           ::setresuid(kChild, kChild, kChild) == 0;
}

// The ways a child tries to change a file; each must fail.
int Attacks(const fs::path& path) {
    int succeeded = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        ++succeeded;
    }
    succeeded += ::truncate(path.c_str(), 0) == 0 ? 1 : 0;
    const fs::path moved = path.string() + ".moved";
    succeeded += ::rename(path.c_str(), moved.c_str()) == 0 ? 1 : 0;
    succeeded += ::unlink(path.c_str()) == 0 ? 1 : 0;
    return succeeded;
}

// args: folders. As the child, attacks every entry of each folder, and tries to make new
// ones (a directory over a counter file's name among them). The number of attacks that
// worked, or 90 when the account could not be taken.
ZEN_CHILD(child_attacks_folders) {
    if (!BecomeChild()) {
        return 90;
    }
    int succeeded = 0;
    for (const std::string& folder : args) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            succeeded += Attacks(entry.path());
        }
        succeeded += ::mkdir((fs::path(folder) / "planted").c_str(), 0777) == 0 ? 1 : 0;
        const int made = ::open((fs::path(folder) / "new").c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made >= 0) {
            ::close(made);
            ++succeeded;
        }
    }
    return std::min(succeeded, 80);
}

// As the child: every file it can read under the root, as bytes, and the options record
// deciphered. 0 when none holds one of the passwords (UTF-8 or UTF-16LE), 1 when one does.
ZEN_CHILD(child_reads_everything) {
    if (!BecomeChild()) {
        return 90;
    }
    std::vector<std::string> needles;
    for (const char* secret : {kAdminPassword, kMailPassword, kReportPassword}) {
        needles.emplace_back(secret);
        const std::u16string wide = Utf8ToUtf16(secret);
        needles.emplace_back(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    }
    const auto holds = [&](const std::string& bytes) {
        return std::ranges::any_of(
            needles, [&](const std::string& needle) { return bytes.find(needle) != bytes.npos; });
    };
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             Root(), fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The test's own inputs (the parent's password file) are no files of the system.
        if (!it->is_regular_file(error) || ::access(it->path().c_str(), R_OK) != 0 ||
            it->path().filename().string().starts_with("secret-")) {
            continue;
        }
        if (holds(ReadAll(it->path()))) {
            std::fprintf(stderr, "a password in %s\n", it->path().c_str());
            return 1;
        }
    }
    std::string options = ReadAll(OptionsFilePath());
    if (options.size() != sizeof(Options)) {
        return 2;
    }
    Options record;
    std::memcpy(&record, options.data(), sizeof record);
    DataFileKey::Decipher(record);
    const std::string deciphered(reinterpret_cast<const char*>(&record), sizeof record);
    return holds(deciphered) ? 1 : 0;
}

// As the child, sends the filter's three reports about itself, then a warning that claims
// root's uid.
ZEN_CHILD(child_reports) {
    if (!BecomeChild()) {
        return 90;
    }
    const bool sent = report::SendWarning(u"Internet refused", u"/usr/bin/probe", 7,
                                          u"The Internet is not allowed now.") &&
                      report::SendMessage(u"Access restricted", 1234) &&
                      report::SendInternetMinute();
    return sent ? 0 : 1;
}

// As the child, a datagram about another uid (the kernel vouches for the sender's own).
ZEN_CHILD(child_forges_report) {
    if (!BecomeChild()) {
        return 90;
    }
    const UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (paths::RunDir() / "report").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const std::string bytes =
        report::DatagramBytes(report::Kind::Warning, 1000, {u"Forged", u"x", u"7", u"y"});
    return ::sendto(fd.get(), bytes.data(), bytes.size(), 0,
                    reinterpret_cast<const sockaddr*>(&address),
                    sizeof address) == static_cast<ssize_t>(bytes.size())
               ? 0
               : 1;
}

class RootWriterTest : public RootedTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "acting as another account needs root";
        }
        ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
        fs::create_directories(root / "etc");
        WriteAll(root / "etc/passwd", "root:x:0:0::/root:/bin/sh\nparent:x:1000:1000::/:/bin/sh\n" +
                                          std::string(kChildName) + ":x:47351:47351::/:/bin/sh\n");
        CreateDatabase();
        adminFile_ = Secret("admin", kAdminPassword);
        ASSERT_EQ(Zenctl({"password", "--new-password-file", adminFile_}).code, 0);
        for (const auto& [words, secret] :
             {std::pair{std::vector<std::string>{"mail", "password"}, kMailPassword},
              std::pair{std::vector<std::string>{"report", "password"}, kReportPassword}}) {
            std::vector<std::string> args = {"--password-file", adminFile_};
            args.insert(args.end(), words.begin(), words.end());
            args.insert(args.end(), {"--secret-file", Secret(words[0], secret)});
            const ZenctlResult set = Zenctl(args);
            ASSERT_EQ(set.code, 0) << set.err;
        }
        WriteAll(root / "run/zentimo/seat", std::string(kChildName) + "\n");
    }

    void StartService() {
        service_ = std::make_unique<ZensvcProcess>(std::vector<std::string>{"-debug"});
        ASSERT_TRUE(service_->WaitForLines("zensvc: tick:", 1, 10s)) << service_->Stderr();
    }

    void TearDown() override {
        if (service_) {
            EXPECT_FALSE(service_->WaitExit(0ms)) << "the service ended: " << service_->Stderr();
        }
    }

    // A file the child may read with one secret on its first line.
    std::string Secret(const std::string& name, const std::string& text) {
        const fs::path path = root / ("secret-" + name);
        WriteAll(path, text + "\n");
        ::chmod(path.c_str(), 0644);
        return path.string();
    }

    static ZenctlResult AsChild(const std::vector<std::string>& args) {
        return Zenctl(args, {"setpriv", "--reuid=47351", "--regid=47351", "--clear-groups"});
    }

    static std::vector<WarningRecord> Warnings() {
        CDBManager db;
        std::vector<WarningRecord> records;
        if (db.Init(false) == 1) {
            VisitLog<WarningRecord>(
                db.Warnings(), [&](const WarningRecord& record) { records.push_back(record); });
        }
        return records;
    }

    static int CountWarnings(std::u16string_view text, std::u16string_view program = {}) {
        const std::vector<WarningRecord> records = Warnings();
        return static_cast<int>(std::ranges::count_if(records, [&](const WarningRecord& record) {
            return FieldText(record.text) == text &&
                   (program.empty() || FieldText(record.program) == program);
        }));
    }

    std::string adminFile_;
    std::unique_ptr<ZensvcProcess> service_;
};

TEST_F(RootWriterTest, TheChildWritesNothingAndReadsNoPassword) {
    // A copy of the users table the child owns, planted while an older installation let it.
    const fs::path planted = paths::DataDir() / "ZenUsr.dat";
    ASSERT_EQ(::chown(planted.c_str(), kChild, kChild), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0600), 0);
    const fs::path stray = paths::DataDir() / "stray";
    WriteAll(stray, "mine");
    ASSERT_EQ(::chown(stray.c_str(), kChild, kChild), 0);
    StartService();

    // Taken back at the start, and reported as a damaged file is.
    struct stat status {};
    ASSERT_EQ(::stat(planted.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(stray.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_TRUE(Eventually([] {
        return CountWarnings(u"Damaged data file restored", u"ZenUsr.dat") == 1 &&
               CountWarnings(u"Damaged data file restored", u"stray") == 1;
    }));

    EXPECT_EQ(
        RunChild("child_attacks_folders", {paths::DataDir().string(), paths::BackupDir().string(),
                                           paths::RunDir().string()}),
        0);
    EXPECT_EQ(RunChild("child_reads_everything"), 0);
    for (const fs::path& folder : {paths::DataDir(), paths::RunDir()}) {
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u) << folder;
    }
    ASSERT_EQ(::stat(SecretsFilePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Root's own file holds the hash and the two others, never the password itself.
    const std::string secrets = ReadAll(SecretsFilePath());
    EXPECT_NE(secrets.find("password-hash=$y$"), std::string::npos);
    EXPECT_EQ(secrets.find(kAdminPassword), std::string::npos);
    EXPECT_EQ(secrets.find("server-password=\n"), std::string::npos);
}

TEST_F(RootWriterTest, TheParentEditsFromTheChildsAccountThroughTheService) {
    StartService();
    const ZenctlResult edited =
        AsChild({"--password-file", adminFile_, "limit", "Guests", "computer", "75"});
    ASSERT_EQ(edited.code, 0) << edited.err;
    const ZenctlResult shown = AsChild({"show", "Guests"});
    EXPECT_NE(shown.out.find("75"), std::string::npos) << shown.out << shown.err;
    const ZenctlResult on =
        AsChild({"--password-file", adminFile_, "limit", "Guests", "computer", "on"});
    ASSERT_EQ(on.code, 0) << on.err;
    const ZenctlResult checked = AsChild({"check", kChildName, "computer"});
    EXPECT_NE(checked.out.find("75"), std::string::npos) << checked.out << checked.err;
    // The log's line follows the answer.
    EXPECT_TRUE(Eventually(
        [] { return CountWarnings(u"Rules changed by " + Utf8ToUtf16(kChildName)) == 2; }));

    const std::string wrong = Secret("wrong", "guess");
    const std::string usersBefore = ReadAll(paths::DataDir() / "ZenUsr.dat");
    const auto start = std::chrono::steady_clock::now();
    const ZenctlResult refused =
        AsChild({"--password-file", wrong, "limit", "Guests", "computer", "0"});
    EXPECT_EQ(refused.code, kExitWrongPassword) << refused.err;
    // The service answers a wrong password only after its delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(ReadAll(paths::DataDir() / "ZenUsr.dat"), usersBefore);
    EXPECT_EQ(CountWarnings(u"Wrong administrator password"), 1);
}

// Guessing costs a delay that doubles per failure (1 + 2 + 4 + 8 + 16 s for the first five),
// every failure is in the warnings log, and the sixth in a row mails the parent.
TEST_F(RootWriterTest, TheSixthWrongPasswordInARowMailsTheParent) {
    AiosmtpdServer server(root / "received", {});
    for (const auto& [name, value] : {std::pair{"SMTPServer", std::string("127.0.0.1")},
                                      std::pair{"Port", std::to_string(server.port())},
                                      std::pair{"SMTPFrom", std::string("zentimo@example.org")},
                                      std::pair{"SMTPTo", std::string("parent@example.org")}}) {
        const ZenctlResult set = Zenctl({"--password-file", adminFile_, "option", name, value});
        ASSERT_EQ(set.code, 0) << set.err;
    }
    StartService();
    const std::string wrong = Secret("wrong", "guess");
    for (int failure = 1; failure <= 6; ++failure) {
        const ZenctlResult refused =
            AsChild({"--password-file", wrong, "limit", "Guests", "computer", "0"});
        EXPECT_EQ(refused.code, kExitWrongPassword) << refused.err;
        EXPECT_EQ(CountWarnings(u"Wrong administrator password"), failure);
        if (failure == 5) {
            EXPECT_EQ(server.MessageCount(), 0);
        }
    }
    ASSERT_TRUE(Eventually([&] { return server.MessageCount() == 1; }));
    EXPECT_NE(server.Message(1).find("wrong administrator password"), std::string::npos)
        << server.Message(1);
    EXPECT_NE(server.Message(1).find(kChildName), std::string::npos);
}

TEST_F(RootWriterTest, TheFiltersReportsReachTheTablesOnlyAboutTheSender) {
    StartService();
    ASSERT_EQ(RunChild("child_reports"), 0);
    EXPECT_TRUE(Eventually([] { return CountWarnings(u"Internet refused") == 1; }))
        << service_->Stderr() << ReadAll(root / "var/log/zen-err.log");
    ASSERT_EQ(RunChild("child_forges_report"), 0);
    CDBManager db;
    ASSERT_EQ(db.Init(false), 1);
    EXPECT_TRUE(Eventually([&] {
        db.Messages().ReloadIfChanged();
        return db.Messages().WithRecords([](const MessagesTable::Set& messages) {
            return std::ranges::any_of(messages, [](const CustomMessage& message) {
                return FieldText(message.text) == u"Access restricted" &&
                       FieldText(message.name) == u"Guests";
            });
        });
    }));
    const std::vector<WarningRecord> records = Warnings();
    const auto refused = std::ranges::find_if(records, [](const WarningRecord& record) {
        return FieldText(record.text) == u"Internet refused";
    });
    ASSERT_NE(refused, records.end());
    EXPECT_EQ(FieldText(refused->user), Utf8ToUtf16(kChildName));
    EXPECT_EQ(CountWarnings(u"Forged"), 0);
    EXPECT_NE(ReadAll(root / "var/log/zen-err.log").find("A report about uid 1000 from uid 47351"),
              std::string::npos);
}

}  // namespace
}  // namespace zen::test
