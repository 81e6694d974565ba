/*
 * Edits users, groups, program entries, options and the administrator password. Each table edit
 * runs as a closure inside one Update of that table, so records are read as saved, changed and
 * written under the table's lock. A closure returns an EditStatus, and only Done lets the table be
 * written, after which the reload event is pulsed. Users-table edits also refresh this process's
 * current user. A group is a record with ParentID 0, and a user points at its group's UserID and
 * copies that group's group-wide settings.
 */
#include "common/db/rules_editor.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/db/db_manager.h"
#include "common/db/name_compare.h"
#include "common/db/options_file.h"
#include "common/db/password_hash.h"
#include "common/db/rules_model.h"
#include "common/db/secrets_store.h"
#include "common/db/service_request.h"
#include "platform/text.h"

namespace zen {
namespace {

using UserSet = UsersTable::Set;
using UserIt = UserSet::iterator;

// Runs `edit(Set&) -> EditStatus` as one lossless read-modify-write of a table; the table is
// saved only when the edit is Done, which must leave the set untouched otherwise.
template <typename Table, typename Edit>
EditStatus EditTable(Table& table, Edit&& edit) {
    EditStatus status = EditStatus::Done;
    const int saved = table.Update([&](typename Table::Set& records) {
        status = edit(records);
        return status == EditStatus::Done;
    });
    // The edit's own refusal wins over the save result; for example, NotFound is returned as it is
    // and nothing is pulsed.
    if (status != EditStatus::Done) {
        return status;
    }
    // A Done edit that Update reports as not written becomes SaveFailed, again with no pulse.
    if (saved == 0) {
        return EditStatus::SaveFailed;
    }
    CDBManager::PulseReload();
    return EditStatus::Done;
}

// EditTable over the users table; this process's rules in force follow at once, as the other
// processes' watchers make theirs follow.
template <typename Edit>
EditStatus EditUsers(CDBManager& db, Edit&& edit) {
    const EditStatus status = EditTable(db.Users(), std::forward<Edit>(edit));
    if (status == EditStatus::Done) {
        db.SetCurrentUser();
    }
    return status;
}

// Scans every record with NameCompare rather than using the set's own lookup, and returns end()
// when no record matches.
UserIt FindName(UserSet& records, std::u16string_view name) {
    return std::find_if(records.begin(), records.end(), [&](const FastUsersRecord& record) {
        return NameCompare(FieldText(record.name), name) == 0;
    });
}

UserIt FindGroup(UserSet& records, uint32_t id) {
    return std::find_if(records.begin(), records.end(), [&](const FastUsersRecord& record) {
        // ParentID 0 marks a group, so a user whose UserID equals `id` is never matched.
        return record.ParentID == 0 && record.UserID == id;
    });
}

// Returns one past the largest UserID of users and groups alike. For example, ids 1, 3 and 7 give
// 8, an empty set gives 1, and after 7 is deleted the next id would be 4.
uint32_t NextId(const UserSet& records) {
    uint32_t largest = 0;
    for (const FastUsersRecord& record : records) {
        largest = std::max(largest, record.UserID);
    }
    return largest + 1;
}

// True only for groups whose UserID lies from kAdministratorsId to kGuestsId inclusive; a user is
// never built in.
bool IsBuiltIn(const FastUsersRecord& record) {
    return record.ParentID == 0 && record.UserID >= kAdministratorsId && record.UserID <= kGuestsId;
}

// Records are ordered by name only, so anything but the name is changed in place through a
// node handle; a changed name is inserted anew.
template <typename Change>
bool Modify(UserSet& records, UserIt it, Change&& change) {
    // If the reinsert meets an equal key, false is returned and the extracted record is destroyed
    // with the discarded result, so a caller that may collide must restore the record itself.
    auto node = records.extract(it);
    change(node.value());
    return records.insert(std::move(node)).inserted;
}

// A name must fit a stored name and must not act as a wildcard or as "All Users", which
// program entries use for everyone.
bool ValidName(std::u16string_view name) {
    // A control character would pass through to lists, logs and mail as it is.
    const auto control = [](char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit < 0xA0); };
    // For example, u"Kids" passes; an empty name, a name over kMaxNameUnits, u"A*", a name holding
    // a tab (0x09) and any name NameCompare finds equal to "All Users" all fail.
    return !name.empty() && name.size() <= kMaxNameUnits &&
           name.find(u'*') == std::u16string_view::npos && std::ranges::none_of(name, control) &&
           NameCompare(name, kAllUsers) != 0;
}

// Finds `name` as a group: NotFound, NotAGroup, or Done with `out` set.
EditStatus LookUpGroup(UserSet& records, std::u16string_view name, UserIt& out) {
    out = FindName(records, name);
    if (out == records.end()) {
        return EditStatus::NotFound;
    }
    return out->ParentID == 0 ? EditStatus::Done : EditStatus::NotAGroup;
}

// The group-wide settings travel with membership.
void CopyGroupSettings(const FastUsersRecord& group, FastUsersRecord& member) {
    // Runs when a user is added or moved; later group-wide changes reach members through
    // EditGroupWide.
    member.Disable = group.Disable;
    member.ShowCustomWarning = group.ShowCustomWarning;
    std::copy(std::begin(group.CustomWarning), std::end(group.CustomWarning), member.CustomWarning);
}

// Applies `change` to one group's record.
template <typename Change>
EditStatus EditGroup(CDBManager& db, std::u16string_view group, Change&& change) {
    return EditUsers(db, [&](UserSet& records) {
        UserIt it;
        if (const EditStatus found = LookUpGroup(records, group, it); found != EditStatus::Done) {
            return found;
        }
        // The change works on a copy, so a refusal from `change` leaves the set untouched, as
        // EditTable requires; only Done writes the copy back.
        FastUsersRecord edited = *it;
        if (const EditStatus status = change(edited); status != EditStatus::Done) {
            return status;
        }
        Modify(records, it, [&](FastUsersRecord& record) { record = edited; });
        return EditStatus::Done;
    });
}

// Applies `change` to the group of `name` (the record itself, or a user's group) and to every
// user of that group.
template <typename Change>
EditStatus EditGroupWide(CDBManager& db, std::u16string_view name, Change&& change) {
    return EditUsers(db, [&](UserSet& records) {
        UserIt it = FindName(records, name);
        // A user's name resolves to its group, so changing one user's setting changes the whole
        // group; a user whose group record is missing gives NotFound.
        if (it != records.end() && it->ParentID != 0) {
            it = FindGroup(records, it->ParentID);
        }
        if (it == records.end()) {
            return EditStatus::NotFound;
        }
        const uint32_t id = it->UserID;
        // The iterators are gathered before any Modify, so the walk never meets a reinserted node;
        // extracting one node does not invalidate the iterators to the others.
        std::vector<UserIt> members{it};
        for (auto member = records.begin(); member != records.end(); ++member) {
            if (member->ParentID == id) {
                members.push_back(member);
            }
        }
        for (const UserIt& member : members) {
            Modify(records, member, change);
        }
        return EditStatus::Done;
    });
}

EditStatus CheckDaysAndSlots(uint8_t days, int fromSlot, int toSlot) {
    // `days` is a bitmask with bit d for day d and must select at least one day; the slots form
    // the half-open range [fromSlot, toSlot). For example, days 0b101 with slots 4 to 8 selects
    // days 0 and 2, slots 4 to 7.
    const bool daysOk = days != 0 && days < (1u << Timetable::kDays);
    const bool slotsOk = fromSlot >= 0 && fromSlot < toSlot && toSlot <= Timetable::kSlots;
    return daysOk && slotsOk ? EditStatus::Done : EditStatus::OutOfRange;
}

bool HasDay(uint8_t days, int day) {
    // For example, with days 5 (0b101), day 2 gives 5 >> 2 = 1, which is set, while day 1 gives 2,
    // whose low bit is clear.
    return (days >> day & 1u) != 0;
}

}  // namespace

std::string_view EditStatusText(EditStatus status) {
    switch (status) {
        case EditStatus::Done:
            return "done";
        case EditStatus::NotFound:
            return "no such user or group";
        case EditStatus::NotAGroup:
            return "is a user, not a group";
        case EditStatus::NotAUser:
            return "is a group, not a user";
        case EditStatus::AlreadyExists:
            return "already exists";
        case EditStatus::BuiltIn:
            return "is a built-in group and cannot be renamed or deleted";
        case EditStatus::GroupNotEmpty:
            return "group is not empty";
        case EditStatus::ProtectedUser:
            return "is the logged-on user and cannot be deleted";
        case EditStatus::BadName:
            return "is not a valid name (1 to 24 characters, no control characters, no \"*\", not "
                   "\"All Users\")";
        case EditStatus::TooLong:
            return "text is too long";
        case EditStatus::OutOfRange:
            return "value out of range";
        case EditStatus::NoSuchEntry:
            return "no such program entry";
        case EditStatus::SaveFailed:
            return "the database could not be written";
    }
    return "unknown result";
}

EditStatus AddGroup(CDBManager& db, std::u16string_view name) {
    if (!ValidName(name)) {
        return EditStatus::BadName;
    }
    return EditUsers(db, [&](UserSet& records) {
        if (FindName(records, name) != records.end()) {
            return EditStatus::AlreadyExists;
        }
        FastUsersRecord group = RulesDefault();
        SetFieldText(group.name, name, kNameUnits);
        group.UserID = NextId(records);
        group.ParentID = 0;
        return records.insert(group).second ? EditStatus::Done : EditStatus::AlreadyExists;
    });
}

EditStatus AddUser(CDBManager& db, std::u16string_view name, std::u16string_view group) {
    if (!ValidName(name)) {
        return EditStatus::BadName;
    }
    return EditUsers(db, [&](UserSet& records) {
        UserIt parent;
        if (const EditStatus found = LookUpGroup(records, group, parent);
            found != EditStatus::Done) {
            return found;
        }
        // The group is looked up first, so a missing group or a non-group gives NotFound or
        // NotAGroup before any name clash is reported.
        if (FindName(records, name) != records.end()) {
            return EditStatus::AlreadyExists;
        }
        FastUsersRecord user = RulesDefault();
        SetFieldText(user.name, name, kNameUnits);
        user.UserID = NextId(records);
        user.ParentID = parent->UserID;
        CopyGroupSettings(*parent, user);
        return records.insert(user).second ? EditStatus::Done : EditStatus::AlreadyExists;
    });
}

EditStatus RenameRecord(CDBManager& db, std::u16string_view name, std::u16string_view newName) {
    if (!ValidName(newName)) {
        return EditStatus::BadName;
    }
    std::u16string oldName;
    bool wasGroup = false;
    const EditStatus renamed = EditUsers(db, [&](UserSet& records) {
        const UserIt it = FindName(records, name);
        if (it == records.end()) {
            return EditStatus::NotFound;
        }
        if (IsBuiltIn(*it)) {
            return EditStatus::BuiltIn;
        }
        // Renaming a record to a name NameCompare finds equal to its own is not treated as a
        // clash.
        if (const UserIt taken = FindName(records, newName);
            taken != records.end() && taken != it) {
            return EditStatus::AlreadyExists;
        }
        const FastUsersRecord before = *it;
        oldName = FieldText(before.name);
        wasGroup = before.ParentID == 0;
        // A failed reinsert destroys the extracted node, so the saved copy is put back and the
        // users set is left as it was.
        if (!Modify(records, it, [&](FastUsersRecord& r) { SetFieldText(r.name, newName); })) {
            records.insert(before);
            return EditStatus::AlreadyExists;
        }
        return EditStatus::Done;
    });
    // Only groups own program entries, so a user's rename, and any refusal, ends here.
    if (renamed != EditStatus::Done || !wasGroup) {
        return renamed;
    }
    // Program entries name their group: carry them over, or they would fall to whichever
    // group is given the old name next.
    const EditStatus carried = EditTable(db.Customs(), [&](CustomsTable::Set& entries) {
        std::vector<FastCustomRecord> moved;
        for (auto it = entries.begin(); it != entries.end();) {
            // Matching entries are erased during the walk and reinserted afterwards under the new
            // owner, so the walk never meets a record it has just added, and each entry takes its
            // own place in the set's order.
            if (NameCompare(FieldText(it->UserID), oldName) == 0) {
                moved.push_back(*it);
                SetFieldText(moved.back().UserID, newName);
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        for (const FastCustomRecord& entry : moved) {
            entries.insert(entry);
        }
        // NoSuchEntry skips the save when no entry names the group; the rename still counts as
        // Done below.
        return moved.empty() ? EditStatus::NoSuchEntry : EditStatus::Done;
    });
    // The users table has already been saved, so only a failed save of the entries is reported;
    // for example, NoSuchEntry becomes Done.
    return carried == EditStatus::SaveFailed ? carried : EditStatus::Done;
}

EditStatus MoveUser(CDBManager& db, std::u16string_view user, std::u16string_view group) {
    return EditUsers(db, [&](UserSet& records) {
        const UserIt it = FindName(records, user);
        if (it == records.end()) {
            return EditStatus::NotFound;
        }
        if (it->ParentID == 0) {
            return EditStatus::NotAUser;
        }
        UserIt target;
        if (const EditStatus found = LookUpGroup(records, group, target);
            found != EditStatus::Done) {
            return found;
        }
        const FastUsersRecord parent = *target;
        // Moving a user into the group it is already in still copies the group-wide settings
        // again.
        Modify(records, it, [&](FastUsersRecord& record) {
            record.ParentID = parent.UserID;
            CopyGroupSettings(parent, record);
        });
        return EditStatus::Done;
    });
}

EditStatus DeleteRecord(CDBManager& db, std::u16string_view name,
                        std::u16string_view protectedUser) {
    return EditUsers(db, [&](UserSet& records) {
        const UserIt it = FindName(records, name);
        if (it == records.end()) {
            return EditStatus::NotFound;
        }
        if (IsBuiltIn(*it)) {
            return EditStatus::BuiltIn;
        }
        // A group can be deleted only when no user has it as parent. protectedUser is checked only
        // for users, and an empty protectedUser protects no one.
        if (it->ParentID == 0) {
            const uint32_t id = it->UserID;
            if (std::any_of(records.begin(), records.end(),
                            [&](const FastUsersRecord& r) { return r.ParentID == id; })) {
                return EditStatus::GroupNotEmpty;
            }
        } else if (!protectedUser.empty() && NameCompare(FieldText(it->name), protectedUser) == 0) {
            return EditStatus::ProtectedUser;
        }
        records.erase(it);
        return EditStatus::Done;
    });
}

EditStatus SetDisable(CDBManager& db, std::u16string_view name, bool disable) {
    // For example, SetDisable on a user disables that user's whole group, because EditGroupWide
    // resolves a user to its group.
    return EditGroupWide(db, name, [&](FastUsersRecord& r) { r.Disable = disable ? 1 : 0; });
}

EditStatus SetShowCustomWarning(CDBManager& db, std::u16string_view name, bool show) {
    return EditGroupWide(db, name, [&](FastUsersRecord& r) { r.ShowCustomWarning = show ? 1 : 0; });
}

EditStatus SetCustomWarning(CDBManager& db, std::u16string_view name, std::u16string_view text) {
    // Checked before any table is touched, so an over-long text leaves the users table unchanged.
    if (text.size() > kMaxWarningUnits) {
        return EditStatus::TooLong;
    }
    return EditGroupWide(db, name,
                         [&](FastUsersRecord& r) { SetFieldText(r.CustomWarning, text); });
}

EditStatus SetShutDown(CDBManager& db, std::u16string_view group, uint32_t action) {
    if (action > 1) {
        return EditStatus::OutOfRange;
    }
    return EditGroup(db, group, [&](FastUsersRecord& r) {
        r.ShutDown = action;
        return EditStatus::Done;
    });
}

EditStatus SetTimetableMode(CDBManager& db, std::u16string_view group, Category category,
                            uint32_t mode) {
    if (mode > 1) {
        return EditStatus::OutOfRange;
    }
    return EditGroup(db, group, [&](FastUsersRecord& r) {
        // RulesOf(category).mode is a pointer to member, and the chosen category's mode field is
        // set through it.
        r.*RulesOf(category).mode = mode;
        return EditStatus::Done;
    });
}

EditStatus SetTimetableRange(CDBManager& db, std::u16string_view group, Category category,
                             uint8_t days, int fromSlot, int toSlot, bool allowed) {
    if (const EditStatus range = CheckDaysAndSlots(days, fromSlot, toSlot);
        range != EditStatus::Done) {
        return range;
    }
    return EditGroup(db, group, [&](FastUsersRecord& r) {
        Timetable& timetable = r.timetables[RulesOf(category).slot];
        for (int day = 0; day < Timetable::kDays; ++day) {
            if (!HasDay(days, day)) {
                continue;
            }
            for (int slot = fromSlot; slot < toSlot; ++slot) {
                // Eight slots go in each byte, low bit first; for example, slot 10 is bit 2 (value
                // 4) of byte 1 of the day's row.
                uint8_t& byte = timetable.rows[day][slot / 8];
                const auto bit = static_cast<uint8_t>(1u << (slot % 8));
                // Allowed sets the bit and disallowed clears it; every other slot keeps its bit.
                byte =
                    allowed ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
            }
        }
        return EditStatus::Done;
    });
}

EditStatus SetTimetableChanges(CDBManager& db, std::u16string_view group, Category category,
                               const Timetable& shown, const Timetable& edited) {
    constexpr int kSlotBytes = Timetable::kSlots / 8;
    return EditGroup(db, group, [&](FastUsersRecord& r) {
        Timetable& timetable = r.timetables[RulesOf(category).slot];
        for (int day = 0; day < Timetable::kDays; ++day) {
            for (int byte = 0; byte < kSlotBytes; ++byte) {
                // Only the bits the editor flipped are written, so a change saved elsewhere to
                // other bits since `shown` was read survives. For example, shown 1100 and edited
                // 1010 give changed 0110, and stored 0001 becomes (0001 & 1001) | (1010 & 0110) =
                // 0011.
                const auto changed =
                    static_cast<uint8_t>(shown.rows[day][byte] ^ edited.rows[day][byte]);
                uint8_t& stored = timetable.rows[day][byte];
                stored =
                    static_cast<uint8_t>((stored & ~changed) | (edited.rows[day][byte] & changed));
            }
        }
        return EditStatus::Done;
    });
}

EditStatus SetLimitEnabled(CDBManager& db, std::u16string_view group, Category category,
                           bool enable) {
    return EditGroup(db, group, [&](FastUsersRecord& r) {
        r.limits[RulesOf(category).slot].enable = enable ? 1 : 0;
        return EditStatus::Done;
    });
}

EditStatus SetLimitMinutes(CDBManager& db, std::u16string_view group, Category category,
                           uint8_t days, uint32_t minutes) {
    if (minutes > kMaxDailyMinutes) {
        return EditStatus::OutOfRange;
    }
    // Only the days mask is really tested here; the slot range 0 to 1 is given just to complete
    // the call.
    if (const EditStatus range = CheckDaysAndSlots(days, 0, 1); range != EditStatus::Done) {
        return range;
    }
    return EditGroup(db, group, [&](FastUsersRecord& r) {
        TimeLimitsTable& block = r.limits[RulesOf(category).slot];
        for (int day = 0; day < Timetable::kDays; ++day) {
            if (HasDay(days, day)) {
                // Days that are not selected keep their minutes; for example, days 0b11 with 90
                // sets days 0 and 1 to 90.
                block.minutes[day] = minutes;
            }
        }
        return EditStatus::Done;
    });
}

EditStatus AddProgramEntry(CDBManager& db, uint16_t mode, std::u16string_view owner,
                           std::u16string_view path, uint32_t checksum) {
    // A path may use every unit of szVal except the last.
    constexpr std::size_t kMaxPathUnits = std::size(FastCustomRecord{}.szVal) - 1;
    if (mode != 1 && mode != 2) {
        return EditStatus::OutOfRange;
    }
    if (path.empty() || path.size() > kMaxPathUnits) {
        return EditStatus::TooLong;
    }
    // An owner NameCompare finds equal to "All Users" is stored as kAllUsers; any other owner must
    // be an existing group and is stored under that group's stored name.
    std::u16string ownerName(kAllUsers);
    if (NameCompare(owner, kAllUsers) != 0) {
        const std::optional<FastUsersRecord> group = FindUser(db.Users(), owner);
        if (!group) {
            return EditStatus::NotFound;
        }
        if (group->ParentID != 0) {
            return EditStatus::NotAGroup;
        }
        ownerName = FieldText(group->name);
    }
    FastCustomRecord entry{};
    entry.Mode = mode;
    SetFieldText(entry.UserID, ownerName);
    entry.dwVal = checksum;
    SetFieldText(entry.szVal, path);
    entry.timetable = AllAllowed();
    return EditTable(db.Customs(), [&](CustomsTable::Set& entries) {
        // An entry equal to this one under the set's ordering is erased first, so adding the same
        // entry again replaces it rather than failing.
        entries.erase(entry);
        return entries.insert(entry).second ? EditStatus::Done : EditStatus::AlreadyExists;
    });
}

EditStatus RemoveProgramEntries(CDBManager& db, uint16_t mode, std::u16string_view owner,
                                std::u16string_view path, std::optional<uint32_t> checksum,
                                std::size_t* removed) {
    std::size_t count = 0;
    const EditStatus status = EditTable(db.Customs(), [&](CustomsTable::Set& entries) {
        // An entry is removed when its mode, owner and path all match, owner and path by
        // NameCompare; if a checksum is given it must match as well, and with none every checksum
        // matches.
        count = std::erase_if(entries, [&](const FastCustomRecord& e) {
            return e.Mode == mode && NameCompare(FieldText(e.UserID), owner) == 0 &&
                   NameCompare(FieldText(e.szVal), path) == 0 &&
                   (!checksum || e.dwVal == *checksum);
        });
        return count == 0 ? EditStatus::NoSuchEntry : EditStatus::Done;
    });
    if (removed != nullptr) {
        *removed = status == EditStatus::Done ? count : 0;
    }
    return status;
}

// `view_` holds the options lock for the whole life of the transaction; when it is not held, the
// constructor returns without reading.
OptionsTransaction::OptionsTransaction(CDBManager& db) : db_(db), view_(db.LockOptions()) {
    if (!view_.held()) {
        return;
    }
    // Read what is saved now, so that another process's change made since this one last read
    // the options is kept.
    Options saved = *view_;
    // The read is quiet, and here a missing file counts as failure, so ok_ is set only after a
    // full load.
    if (SerializeOptions(saved, false, false, true, db_.OptionsMutex()) == 1) {
        *view_ = saved;
        ok_ = true;
    }
}

OptionsTransaction::~OptionsTransaction() = default;

Options& OptionsTransaction::options() {
    return *view_;
}

EditStatus OptionsTransaction::Commit() {
    // Anything other than 1 from the manager's save-and-notify call becomes SaveFailed.
    return db_.SaveOptionsAndNotify() == 1 ? EditStatus::Done : EditStatus::SaveFailed;
}

EditStatus SetAdminPassword(CDBManager& db, std::u16string_view password) {
    if (password.size() > kMaxPasswordUnits) {
        return EditStatus::TooLong;
    }
    static_cast<void>(db);
    // A process not running as root asks the service to set the password, so only root writes the
    // secrets store.
    if (::geteuid() != 0) {
        return request::SetAdminPassword(password).ok ? EditStatus::Done : EditStatus::SaveFailed;
    }
    // Kept only as its hash, in root's own store.
    std::optional<Secrets> secrets = LoadSecrets();
    if (!secrets) {
        return EditStatus::SaveFailed;
    }
    secrets->passwordHash = HashPassword(password);
    // An empty password gives an empty hash, which clears the password. An empty hash for a
    // non-empty password means hashing failed, so nothing is saved.
    if ((!password.empty() && secrets->passwordHash.empty()) || !SaveSecrets(*secrets)) {
        return EditStatus::SaveFailed;
    }
    CDBManager::PulseReload();
    return EditStatus::Done;
}

}  // namespace zen
