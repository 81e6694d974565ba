/*
 * Builds the shared fixture for filter tests. SetUp writes a passwd file into the temporary root,
 * initialises and saves the rules database, and adds the group and its user. A request server is
 * started only when running with effective uid 0. The edit helpers change one record through the
 * table's Update and then pulse a reload so other processes pick up the change. Warnings and
 * MessageCount first take in the service's waiting reports, when a service exists, and only then
 * read the stored log or table. Every helper uses `admin`, so SetUp must have run first.
 */
#include "filter_fixture.h"

#include <unistd.h>

#include <cstring>

#include "common/db/checksum.h"
#include "common/db/log_records.h"
#include "common/db/rules_editor.h"
#include "common/db/rules_model.h"
#include "platform/text.h"

namespace zen::test {

void FilterRootTest::SetUp() {
    std::filesystem::create_directories(root / "etc");
    WriteAll(root / "etc/passwd",
             "root:x:0:0::/root:/bin/sh\nkid:x:60123:60123::/nonexistent:/bin/sh\n");
    ASSERT_EQ(admin.Init(true), 1);
    ASSERT_EQ(admin.SaveOptionsAndNotify(), 1);
    ASSERT_EQ(AddGroup(admin, kKids), EditStatus::Done);
    ASSERT_EQ(AddUser(admin, u"kid", kKids), EditStatus::Done);
    // Without root, `service` stays null, and the report helpers read only what is already stored.
    if (::geteuid() == 0) {
        service = std::make_unique<RequestServer>(admin);
        ASSERT_TRUE(service->Start());
    }
}

namespace {

// Edits the first record that matches, saves the table and tells every process. 1 when done.
template <typename Record, typename Match>
int EditRecord(FastTable<Record>& table, Match match, const std::function<void(Record&)>& edit) {
    // The matching record is copied, edited, erased and reinserted. The lambda returns right after
    // the erase, so the loop never advances an erased iterator. It returns true on a match and
    // false when nothing matches. EditRecord returns Update's result, and its callers assert 1.
    const int saved = table.Update([&](typename FastTable<Record>::Set& records) {
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (match(*it)) {
                Record record = *it;
                edit(record);
                records.erase(it);
                records.insert(record);
                return true;
            }
        }
        return false;
    });
    // The reload pulse is sent whether or not a record matched.
    CDBManager::PulseReload();
    return saved;
}

}  // namespace

void FilterRootTest::EditKids(const std::function<void(FastUsersRecord&)>& edit) {
    const auto isKids = [](const FastUsersRecord& record) {
        // The group is found by comparing its stored name as UTF-16 text with kKids.
        return FieldText(record.name) == std::u16string_view(kKids);
    };
    ASSERT_EQ(EditRecord(admin.Users(), isKids, edit), 1);
}

void FilterRootTest::SetClockLock(bool on) {
    ASSERT_EQ(EditOptions(admin,
                          [&](Options& options) {
                              options.clockLock = on ? 1 : 0;
                              return EditStatus::Done;
                          }),
              EditStatus::Done);
}

void FilterRootTest::AddProgram(std::u16string_view owner, const std::filesystem::path& program,
                                const std::function<void(FastCustomRecord&)>& edit) {
    const std::u16string path = Utf8ToUtf16(program.string());
    // The entry is stored with mode 1, the owner, the UTF-16 path and the program's checksum. Any
    // later edit locates it again by those same three fields.
    ASSERT_EQ(AddProgramEntry(admin, 1, owner, path, CheckSum(program)), EditStatus::Done);
    if (!edit) {
        return;
    }
    const auto isEntry = [&](const FastCustomRecord& entry) {
        return entry.Mode == 1 && FieldText(entry.UserID) == owner &&
               FieldText(entry.szVal) == path;
    };
    ASSERT_EQ(EditRecord(admin.Customs(), isEntry, edit), 1);
}

std::vector<WarningRecord> FilterRootTest::Warnings() {
    if (service) {
        service->TakeWaitingReports();
    }
    std::vector<WarningRecord> records;
    VisitLog<WarningRecord>(admin.Warnings(),
                            [&](const WarningRecord& record) { records.push_back(record); });
    return records;
}

std::size_t FilterRootTest::MessageCount() {
    if (service) {
        service->TakeWaitingReports();
    }
    // Changes written by other processes are read in before the records are counted.
    admin.Messages().ReloadIfChanged();
    return admin.Messages().WithRecords([](MessagesTable::Set& set) { return set.size(); });
}

void FillTimetable(Timetable& timetable, bool allowed) {
    // Every byte is set to 0xFF to allow or to 0x00 to forbid, so every bit of `rows` takes the
    // same value.
    std::memset(timetable.rows, allowed ? 0xFF : 0x00, sizeof timetable.rows);
}

}  // namespace zen::test
