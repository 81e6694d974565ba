// What "zenctl init" prepares for every account.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/root.h"
#include "support/temp_root.h"
#include "zenctl/zenctl_runner.h"

namespace zen {
namespace {

// The error log is root's: init makes it readable by all and writable by root alone (other
// accounts' processes log to the journal), and says plainly that no password is set yet.
TEST(ZenctlInitTest, MakesRootsErrorLogAndSaysThatNoPasswordIsSet) {
    test::TempRoot root;
    ASSERT_FALSE(std::filesystem::exists(paths::ErrorLog()));
    const test::ZenctlResult made = test::Zenctl({"init"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("No administrator password is set"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("zenctl password"), std::string::npos) << made.out;
    struct stat status {};
    ASSERT_EQ(::stat(paths::ErrorLog().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_uid, 0u);
    const test::ZenctlResult status_ = test::Zenctl({"status"});
    EXPECT_NE(status_.out.find("No administrator password is set"), std::string::npos)
        << status_.out;
}

}  // namespace
}  // namespace zen
