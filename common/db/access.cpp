/*
 * Decides whether a user's group rules allow something at a given local time, and counts the
 * minutes used each day against daily limits. Timetables are per-weekday bitmaps of quarter-hour
 * slots read by IsAllowedAt. Category checks pick a timetable through RulesOf, and program checks
 * look up customs entries for all users before the user's own group. Limit checks read a counter
 * per user and seed under the state mutex and count at most one minute per 60 seconds. Only root
 * saves counters; other accounts return what they computed.
 */
#include "common/db/access.h"

#include <unistd.h>

#include <algorithm>

#include "common/db/checksum.h"
#include "common/db/error_log.h"
#include "common/db/filter_report.h"
#include "common/db/name_compare.h"
#include "common/db/usage_state.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace zen {
namespace {

// Seconds of use that make one counted minute.
constexpr int64_t kCountedMinute = 60;

}  // namespace

// Four slots per hour. For example, 10:00 and 10:15 both give 40, and 10:16 gives 41.
int SlotIndex(int hour, int minute) {
    // Each quarter ends on its last minute: 15 still belongs to the first, 16 opens the next.
    const int quarter = (minute > 0 ? minute - 1 : 0) / 15;
    return hour * 4 + quarter;
}

// A weekday or slot outside the table counts as not allowed, so a bad moment never indexes past
// the rows.
bool IsAllowedAt(const Timetable& timetable, const LocalTime& moment) {
    const int slot = SlotIndex(moment.hour, moment.minute);
    if (moment.weekday < 0 || moment.weekday >= Timetable::kDays || slot < 0 ||
        slot >= Timetable::kSlots) {
        return false;
    }
    // Each byte of a row packs 8 slots, lowest bit first: slot 41 is bit 1 of byte 5.
    return (timetable.rows[moment.weekday][slot / 8] >> (slot % 8) & 1) != 0;
}

bool IsAllowedNow(const Timetable& timetable) {
    return IsAllowedAt(timetable, BreakDownLocal(Now()));
}

// Disabled rules allow everything, even under the clock lock, which blocks only the Internet. A
// mode of 0 means no timetable; 1 selects the category's own timetable, and any other value
// selects the common one.
bool CategoryAllowedAt(const FastUsersRecord& rules, bool clockLock, Category category,
                       const LocalTime& moment) {
    if (rules.Disable != 0) {
        return true;
    }
    if (category == Category::Internet && clockLock) {
        return false;
    }
    const CategoryRules where = RulesOf(category);
    const uint32_t mode = rules.*where.mode;
    if (mode == 0) {
        return true;
    }
    return IsAllowedAt(rules.timetables[mode == 1 ? where.slot : kCommonSlot], moment);
}

bool CategoryAllowedNow(const FastUsersRecord& rules, bool clockLock, Category category) {
    return CategoryAllowedAt(rules, clockLock, category, BreakDownLocal(Now()));
}

// Returns a copy of the matching record, because the set can only be reached inside WithRecords.
// The scan starts at the first record not below a key that has only Mode and UserID set. It stops
// at the first record of another Mode, so it relies on the set's order keeping each Mode's records
// together.
std::optional<FastCustomRecord> FindProgramEntry(CustomsTable& customs, uint16_t mode,
                                                 std::u16string_view owner,
                                                 std::u16string_view path, uint32_t checksum) {
    FastCustomRecord key{};
    key.Mode = mode;
    SetFieldText(key.UserID, owner);
    // The owner is read back from the key's field, so it is compared in the form the field holds,
    // as stored records are.
    const std::u16string_view name = FieldText(key.UserID);
    // Without a checksum the path identifies the program.
    const bool byChecksum = checksum != 0;
    return customs.WithRecords([&](CustomsTable::Set& entries) -> std::optional<FastCustomRecord> {
        for (auto it = entries.lower_bound(key); it != entries.end() && it->Mode == mode; ++it) {
            if (NameCompare(FieldText(it->UserID), name) != 0) {
                continue;
            }
            if (byChecksum ? it->dwVal == checksum : NameCompare(FieldText(it->szVal), path) == 0) {
                return *it;
            }
        }
        return std::nullopt;
    });
}

// A TimetableState of 0 means the entry has no timetable of its own and allows at any time.
bool EntryAllowsAt(const FastCustomRecord& entry, const LocalTime& moment) {
    return entry.TimetableState == 0 || IsAllowedAt(entry.timetable, moment);
}

// An all-users entry can only deny: its allowing does not end the check. A group entry then
// decides either way. Without one, the group's Internet timetable applies.
bool InternetAllowedNow(const FastUsersRecord& rules, bool clockLock, CustomsTable& customs,
                        std::u16string_view path, uint32_t checksum) {
    if (rules.Disable != 0) {
        return true;
    }
    if (clockLock) {
        return false;
    }
    const LocalTime now = BreakDownLocal(Now());
    const auto everyone = FindProgramEntry(customs, kTrustedMode, kAllUsers, path, checksum);
    if (everyone && !EntryAllowsAt(*everyone, now)) {
        return false;
    }
    const auto group =
        FindProgramEntry(customs, kTrustedMode, FieldText(rules.name), path, checksum);
    if (group) {
        return EntryAllowsAt(*group, now);
    }
    return CategoryAllowedAt(rules, clockLock, Category::Internet, now);
}

// The entry's own timetable wins. Otherwise the group's program timetable applies, and the clock
// lock plays no part.
bool ControlledProgramAllowedNow(const FastUsersRecord& rules, const FastCustomRecord& entry) {
    const LocalTime now = BreakDownLocal(Now());
    if (entry.TimetableState != 0) {
        return IsAllowedAt(entry.timetable, now);
    }
    return CategoryAllowedAt(rules, false, Category::Program, now);
}

// Returns whether the limit is reached, together with the minutes counted. Traced with a counter
// saved today, 10 minutes used and a limit of 60: last count 30 s ago returns 10 and saves
// nothing. Last count 70 s ago gives 11, with the count time set to last plus 60. Last count 300 s
// ago gives 11, with the count time set to now. A counter saved on another day restarts at 1.
DailyLimitResult CheckDailyLimit(NamedMutex& stateMutex, bool enable, std::u16string_view user,
                                 uint32_t seed, const uint32_t (&limits)[7]) {
    if (!enable) {
        return {};
    }
    StateLock lock(stateMutex, "CheckDailyLimit()");
    const uint32_t userCrc = StringCrc(user);
    const UsageRead read = LoadUsageRemembered(stateMutex, userCrc, seed);
    if (read.damaged) {
        // A counter that is there but cannot be read never means unlimited.
        LogError("The usage counter %s cannot be read: its daily limit counts as reached",
                 UsageFileName(userCrc, seed).c_str());
        return {true, limits[BreakDownLocal(Now()).weekday]};
    }
    const UsageCounterFile counter = read.counter;
    const int64_t now = Now();
    // A counter never saved (savedTime 0) is taken as today's.
    const int64_t dayStart = counter.savedTime == 0 ? now : counter.savedTime;
    const LocalTime today = BreakDownLocal(now);
    uint32_t minutes = 1;
    // The count time is cut to 32 bits, the same width SinceLastCount uses, so the two
    // subtractions agree.
    uint32_t countTime = static_cast<uint32_t>(now);
    if (BreakDownLocal(dayStart).yearDay == today.yearDay) {
        const int64_t sinceCount = static_cast<int64_t>(countTime) - counter.lastCountTime;
        // The window is also open 60 s backwards, so a small clock step back does not count a new
        // minute.
        if (sinceCount >= -kCountedMinute && sinceCount < kCountedMinute) {
            return {false, counter.minutesUsed};
        }
        // The limit is compared only once a new minute is due. Within the same minute the stored
        // count is returned as not reached.
        if (counter.minutesUsed >= limits[today.weekday]) {
            return {true, counter.minutesUsed};
        }
        minutes = counter.minutesUsed + 1;
        // Use without a pause carries the seconds past the minute into the next one, so that
        // checks at 5-second ticks count a minute every 60 s, not every 65 s. After a pause the
        // next minute starts now instead of being counted at once for the time away, and so
        // it does after the clock went back.
        if (sinceCount > 0 && sinceCount < 2 * kCountedMinute) {
            countTime = counter.lastCountTime + kCountedMinute;
        }
    }
    // The result is the same as root's, but nothing is saved here; only the Internet seed is
    // reported.
    if (::geteuid() != 0) {
        // Only root writes the counters: the minute goes to the service, which counts it.
        if (seed == RulesOf(Category::Internet).seed) {
            report::SendInternetMinute();
        }
        return {false, minutes};
    }
    SaveUsage(stateMutex, countTime, minutes, userCrc, seed);
    return {false, minutes};
}

// Returns nothing for an unknown user and for a name that is itself a group (ParentID 0). In the
// second case groupMessage is logged when one is given.
std::optional<FastUsersRecord> GroupOf(UsersTable& users, std::u16string_view user,
                                       const char* groupMessage) {
    const auto found = FindUser(users, user);
    if (!found) {
        return std::nullopt;
    }
    if (found->ParentID == 0) {
        if (groupMessage != nullptr) {
            LogError("%s", groupMessage);
        }
        return std::nullopt;
    }
    return FindById(users, found->ParentID);
}

// Disabled rules report no limit. Otherwise the category's limits block and seed are passed on.
DailyLimitResult CheckRulesDailyLimit(NamedMutex& stateMutex, const FastUsersRecord& rules,
                                      std::u16string_view user, Category category) {
    if (rules.Disable != 0) {
        return {};
    }
    const CategoryRules where = RulesOf(category);
    const TimeLimitsTable& block = rules.limits[where.slot];
    return CheckDailyLimit(stateMutex, block.enable != 0, user, where.seed, block.minutes);
}

DailyLimitResult CheckGroupDailyLimit(UsersTable& users, NamedMutex& stateMutex,
                                      std::u16string_view user, Category category,
                                      const char* groupMessage) {
    const auto group = GroupOf(users, user, groupMessage);
    if (!group) {
        return {};
    }
    return CheckRulesDailyLimit(stateMutex, *group, user, category);
}

namespace {

constexpr int64_t kMinuteSeconds = 60;

// Seconds since the counter's last counted minute, from its low 32 bits.
int64_t SinceLastCount(const UsageCounterFile& counter, int64_t now) {
    return static_cast<int64_t>(static_cast<uint32_t>(now)) - counter.lastCountTime;
}

}  // namespace

// Unlike CheckDailyLimit, this ignores limits and the enable flag and saves for any account. The
// new count time is always now, so seconds past the minute are not carried over.
uint32_t CountKernelMinute(NamedMutex& stateMutex, std::u16string_view user, Category category) {
    StateLock lock(stateMutex, "CountKernelMinute()");
    const uint32_t userCrc = StringCrc(user);
    const uint32_t seed = RulesOf(category).seed;
    const UsageRead read = LoadUsageRemembered(stateMutex, userCrc, seed, false);
    const int64_t now = Now();
    uint32_t minutes = 1;
    if (read.loaded &&
        BreakDownLocal(read.counter.savedTime).yearDay == BreakDownLocal(now).yearDay) {
        const int64_t since = SinceLastCount(read.counter, now);
        if (since >= -kMinuteSeconds && since < kMinuteSeconds) {
            return read.counter.minutesUsed;
        }
        minutes = read.counter.minutesUsed + 1;
    }
    SaveUsage(stateMutex, static_cast<uint32_t>(now), minutes, userCrc, seed);
    return minutes;
}

// Only reads the counter. With no counter for today, the limit is used up only when it is 0. When
// the minutes used equal the limit, it is used up only once the last minute is 60 s old. For
// example, with a limit of 30 and 30 used, a count 20 s ago gives false and one 90 s ago gives
// true.
bool DailyLimitUsedUp(NamedMutex& stateMutex, const FastUsersRecord& rules,
                      std::u16string_view user, Category category) {
    const TimeLimitsTable& block = rules.limits[RulesOf(category).slot];
    if (rules.Disable != 0 || block.enable == 0) {
        return false;
    }
    const int64_t now = Now();
    const LocalTime today = BreakDownLocal(now);
    const uint32_t limit = block.minutes[today.weekday];
    const UsageRead read =
        LoadUsageRemembered(stateMutex, StringCrc(user), RulesOf(category).seed, false);
    if (!read.loaded || BreakDownLocal(read.counter.savedTime).yearDay != today.yearDay) {
        return limit == 0;
    }
    const uint32_t used = read.counter.minutesUsed;
    const int64_t since = SinceLastCount(read.counter, now);
    return used > limit || (used == limit && (since >= kMinuteSeconds || since < -kMinuteSeconds));
}

// Returns 0 for unknown users, for group names (logged) and for categories whose limit is not
// enabled.
uint32_t MinutesUsedToday(UsersTable& users, NamedMutex& stateMutex, std::u16string_view user,
                          Category category) {
    const auto group = GroupOf(users, user, kTimeOnlineUserIsGroup);
    if (!group || group->limits[RulesOf(category).slot].enable == 0) {
        return 0;
    }
    return MinutesCountedOn(stateMutex, user, category, BreakDownLocal(Now()).yearDay);
}

// Returns 0 when the counter is missing or was saved on another day of the year.
uint32_t MinutesCountedOn(NamedMutex& stateMutex, std::u16string_view user, Category category,
                          int yearDay) {
    const UsageRead read =
        LoadUsageRemembered(stateMutex, StringCrc(user), RulesOf(category).seed, false);
    if (!read.loaded || BreakDownLocal(read.counter.savedTime).yearDay != yearDay) {
        return 0;
    }
    return read.counter.minutesUsed;
}

}  // namespace zen
