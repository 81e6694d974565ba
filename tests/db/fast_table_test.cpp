/*
 * Tests FastTable, which keeps records of one type in a sorted set in memory and stores them in a
 * .dat file named after the table in the data directory. The file holds test::kTableSignature
 * followed by whole records. Open must come before any other call, and Open(true) creates a
 * missing file; Load replaces the set with what the file holds, Save writes the set back, and
 * ReloadIfChanged loads only after another table's save. Keys compare without regard to case, so a
 * second record with an equal key is refused on Insert and dropped on Load.
 */
#include <cstring>

#include "common/db/data_file_key.h"
#include "common/db/fast_table.h"
#include "platform/text.h"
#include "support/temp_root.h"
#include "tests/db/table_fixtures.h"

namespace zen {
namespace {

// Lists the names in the set's order, so the expected vectors also check the sort.
std::vector<std::u16string> Names(FastTable<FastUsersRecord>& table) {
    return table.WithRecords([](auto& records) {
        std::vector<std::u16string> names;
        for (const auto& record : records) {
            names.emplace_back(FieldText(record.name));
        }
        return names;
    });
}

class FastTableTest : public test::RootedTest {
protected:
    // Open as a reader succeeds even without a file; only Load fails then
    // (MissingFileFailsForReadersAndIsMadeByTheCreator).
    void SetUp() override { ASSERT_EQ(table.Open(false), 1); }
    std::filesystem::path file() const { return table.FilePath(); }

    FastTable<FastUsersRecord> table{"ZenUsr"};
};

TEST_F(FastTableTest, FileNameIsTheTableNameInTheDataDirectory) {
    EXPECT_EQ(file(), root / "var/lib/zentimo/ZenUsr.dat");
}

TEST_F(FastTableTest, LoadsWhatTheFileHolds) {
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::vector<std::u16string> names;
        bool badFormat;
    };
    const std::string tom = test::Stored(test::User(u"tom", 4));
    const std::string ann = test::Stored(test::User(u"ann", 5));
    // Each case lists the expected Load result, the names left, and whether "Bad File Format" is
    // logged; a trailing piece shorter than a record is dropped without error.
    const Case cases[] = {
        {"signature only", test::kTableSignature, 1, {}, false},
        {"empty file", "", 0, {}, true},
        {"wrong signature", "v2.1\x07" + tom, 0, {}, true},
        {"cut signature", "v2.0", 0, {}, true},
        {"trailing partial record",
         test::kTableSignature + tom + ann.substr(0, 100),
         1,
         {u"tom"},
         false},
        {"sorted on load", test::kTableSignature + tom + ann, 1, {u"ann", u"tom"}, false},
        {"case duplicate keeps the first",
         test::kTableSignature + tom + test::Stored(test::User(u"TOM", 9)),
         1,
         {u"tom"},
         false},
        {"dot duplicate keeps the first",
         test::kTableSignature + test::Stored(test::User(u"tom.x", 7)) + tom,
         1,
         {u"tom.x"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(root / "var/log/zen-err.log");
        // A stale record is inserted before each load; none of the expected name lists contains
        // it, so Load replaces the set even when it fails.
        ASSERT_EQ(table.Insert(test::User(u"stale", 1)), 1);
        test::WriteAll(file(), c.bytes);
        EXPECT_EQ(table.Load(), c.result);
        EXPECT_EQ(Names(table), c.names);
        const bool badFormat =
            root.ErrorLog().find("ShowSysError: Code: Code: 0x80070805, Bad File Format\r\n") !=
            std::string::npos;
        EXPECT_EQ(badFormat, c.badFormat);
    }
}

TEST_F(FastTableTest, FieldsSurviveSaveAndLoadByteForByte) {
    FastUsersRecord tom = test::User(u"tom", 4);
    // The test changes fields throughout the record so the byte comparison below covers more than
    // the name.
    tom.ParentID = 3;
    tom.timetables[kInternetSlot].rows[2][5] = 0xA5;
    tom.limits[kPowerSlot].minutes[6] = 90;
    std::memset(tom.reserved2 + 12, 0x5C, 4);  // the clear tail
    ASSERT_EQ(table.Insert(tom), 1);
    ASSERT_EQ(table.Save(), 1);

    const std::string bytes = test::ReadAll(file());
    ASSERT_EQ(bytes.size(), 5 + sizeof(FastUsersRecord));
    EXPECT_EQ(bytes.substr(0, 5), test::kTableSignature);
    // The file is 5 + sizeof(FastUsersRecord) bytes, and the 4 bytes from offset 5 + 1120 to the
    // end are the four 0x5C, so the record is 1124 bytes and ends with reserved2[12..15] stored as
    // is.
    EXPECT_EQ(bytes.substr(5 + 1120), std::string(4, '\x5C'));

    FastTable<FastUsersRecord> other("ZenUsr");
    ASSERT_EQ(other.Open(false), 1);
    ASSERT_EQ(other.Load(), 1);
    // Find with "TOM" succeeds and overwrites the key with the stored record, which equals the
    // saved one byte for byte.
    FastUsersRecord key = test::User(u"TOM", 0);
    ASSERT_EQ(other.Find(key), 1);
    EXPECT_EQ(std::memcmp(&key, &tom, sizeof tom), 0);
}

TEST_F(FastTableTest, ReloadsOnlyWhenAnotherSaveHappened) {
    ASSERT_EQ(table.Insert(test::User(u"tom", 4)), 1);
    ASSERT_EQ(table.Save(), 1);
    // A table's own save is not counted as a change.
    EXPECT_EQ(table.ReloadIfChanged(), 0);  // its own save

    FastTable<FastUsersRecord> other("ZenUsr");
    ASSERT_EQ(other.Open(false), 1);
    ASSERT_EQ(other.Load(), 1);
    ASSERT_EQ(other.Insert(test::User(u"ann", 5)), 1);
    ASSERT_EQ(other.Save(), 1);  // within the same second as the first save
    // The change is seen even within the same second, so detection does not rely on a whole-second
    // file time alone.
    EXPECT_EQ(table.ReloadIfChanged(), 1);
    EXPECT_EQ(Names(table), (std::vector<std::u16string>{u"ann", u"tom"}));
    EXPECT_EQ(table.ReloadIfChanged(), 0);
}

TEST_F(FastTableTest, MissingFileFailsForReadersAndIsMadeByTheCreator) {
    EXPECT_EQ(table.Load(), 0);
    EXPECT_NE(root.ErrorLog().find(", Unable to open the ZenUsr\r\n"), std::string::npos);
    // A reader's failed Load creates no file.
    EXPECT_FALSE(std::filesystem::exists(file()));

    FastTable<FastUsersRecord> creator("ZenUsr");
    ASSERT_EQ(creator.Open(true), 1);
    EXPECT_EQ(creator.Load(), 1);
    EXPECT_EQ(test::ReadAll(file()), test::kTableSignature);
    // A creator's Load of a file it just made finds the signature alone, and the file is made with
    // mode 0644.
    EXPECT_EQ(std::filesystem::status(file()).permissions(), std::filesystem::perms(0644));
}

TEST_F(FastTableTest, PlantedLinkIsNeitherReadNorWrittenThrough) {
    const auto target = root / "secret";
    test::WriteAll(target, test::kTableSignature + test::Stored(test::User(u"intruder", 9)));
    std::filesystem::create_symlink(target, file());
    // Load refuses the link and leaves the set empty, so the intruder record is not read.
    EXPECT_EQ(table.Load(), 0);
    EXPECT_TRUE(Names(table).empty());

    ASSERT_EQ(table.Insert(test::User(u"tom", 4)), 1);
    // Save replaces the link with a regular file and leaves the link's target as it was.
    ASSERT_EQ(table.Save(), 1);
    EXPECT_FALSE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(test::ReadAll(target),
              test::kTableSignature + test::Stored(test::User(u"intruder", 9)));
}

TEST_F(FastTableTest, ClosedTableDoesNothing) {
    // Never opened: every call returns 0 and no file is made.
    FastTable<FastUsersRecord> closed("ZenUsr");
    FastUsersRecord key = test::User(u"tom", 4);
    EXPECT_EQ(closed.Insert(key), 0);
    EXPECT_EQ(closed.Find(key), 0);
    EXPECT_EQ(closed.Load(), 0);
    EXPECT_EQ(closed.Save(), 0);
    EXPECT_FALSE(std::filesystem::exists(closed.FilePath()));
}

// A custom entry's key spans Mode, UserID, the path and the checksum, with names and paths
// compared without regard to case; a message's key includes the low 32 bits of time and the tick.
TEST(FastTableOrder, CustomsAndMessagesFollowTheirKeys) {
    test::TempRoot root;
    FastTable<FastCustomRecord> customs("ZenCtb");
    ASSERT_EQ(customs.Open(true), 1);
    const auto entry = [](uint16_t mode, std::u16string_view user, std::u16string_view path,
                          uint32_t sum) {
        FastCustomRecord record{};
        record.Mode = mode;
        SetFieldText(record.UserID, user);
        SetFieldText(record.szVal, path);
        record.dwVal = sum;
        return record;
    };
    ASSERT_EQ(customs.Insert(entry(2, u"Kids", u"/usr/bin/game", 7)), 1);
    ASSERT_EQ(customs.Insert(entry(1, u"Kids", u"/usr/bin/game", 7)), 1);
    ASSERT_EQ(customs.Insert(entry(2, u"All Users", u"/usr/bin/game", 7)), 1);
    ASSERT_EQ(customs.Insert(entry(2, u"Kids", u"/usr/bin/game", 3)), 1);
    // This equals the fourth entry except for case, so it is refused as a duplicate.
    EXPECT_EQ(customs.Insert(entry(2, u"KIDS", u"/USR/bin/game", 3)), 0);

    FastCustomRecord key = entry(2, u"Kids", u"", 0);
    // LowerBound overwrites the key with the first entry not below it: for Mode 2, "Kids", an
    // empty path and sum 0, that is the game entry with sum 3, which sorts ahead of the one with
    // 7.
    ASSERT_EQ(customs.LowerBound(key), 1);
    EXPECT_EQ(FieldText(key.szVal), u"/usr/bin/game");
    EXPECT_EQ(key.dwVal, 3u);

    FastTable<CustomMessage> messages("ZenMsg");
    ASSERT_EQ(messages.Open(true), 1);
    CustomMessage message{};
    SetFieldText(message.name, u"Kids");
    SetFieldText(message.text, u"hello");
    message.time = 0x1'0000'0005;
    ASSERT_EQ(messages.Insert(message), 1);
    message.time = 0x2'0000'0005;  // equal in its low 32 bits
    EXPECT_EQ(messages.Insert(message), 0);
    message.tick = 1;
    // A different tick makes the key distinct again.
    EXPECT_EQ(messages.Insert(message), 1);
}

}  // namespace
}  // namespace zen
