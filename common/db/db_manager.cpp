/*
 * Implements the per-process database object. Init opens the shared mutexes, the reload event, the
 * options, the tables and the logs, adopts the console user's group as the rules in force, and
 * starts a watcher thread. A writer saves a file and then calls PulseReload. Each process's
 * watcher sees the event generation change and calls FollowChanges to reload what changed, under
 * followGuard_. The options mutex guards the options, the current rules and the user and group
 * names, so copies never mix old and new values. Term stops the watcher before closing anything it
 * uses.
 */
#include "common/db/db_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "common/db/checksum.h"
#include "common/db/error_log.h"
#include "common/db/name_compare.h"
#include "common/db/object_names.h"
#include "common/db/options_file.h"
#include "common/db/protected_programs.h"
#include "common/db/rules_model.h"
#include "common/db/secrets_store.h"
#include "common/db/service_request.h"
#include "platform/accounts.h"
#include "platform/environment.h"
#include "platform/root.h"
#include "platform/shared_file.h"
#include "platform/text.h"

namespace zen {
namespace {

constexpr uint32_t kInitFailed = 0x80040100;
// Term logs a hung watcher after this long, then keeps waiting.
constexpr auto kWatcherStopTimeout = std::chrono::milliseconds(10000);

// Lets Init and SaveOptionsAndNotify share a mutex the other already opened.
bool OpenOnce(NamedMutex& mutex, const char* name) {
    return mutex.IsOpen() || mutex.Open(name);
}

}  // namespace

// Members hold defaults until Init reads the stored files. When Env has no consoleUser function,
// the user name starts empty.
CDBManager::CDBManager()
    : options_(OptionsDefault()),
      currentRules_(RulesDefault()),
      currentUserName_(Utf8ToUtf16(Env().consoleUser ? Env().consoleUser() : std::string())),
      computerName_(Utf8ToUtf16(zen::ComputerName())) {}

CDBManager::~CDBManager() {
    Term();
}

int CDBManager::ReadOptions(bool missingIsFine) {
    return SerializeOptions(options_, false, missingIsFine, false, optionsMutex_);
}

// Returns 1 at once when already initialised. The options are read before the logs, because the
// warnings and activity logs are opened with options_ size fields. In the creator role, missing
// files are made and the built-in records are added after each table loads.
int CDBManager::Init(bool creator) {
    if (IsInitialised()) {
        return 1;
    }
    if (!OpenOnce(optionsMutex_, kOptionsMutexName) || !OpenOnce(stateMutex_, kStateMutexName)) {
        return ShowSysError(0, "CreateMutex");
    }
    if (!reloadEvent_.IsOpen() && !reloadEvent_.Open(kReloadEventName)) {
        return ShowSysError(0, "CreateEvent");
    }
    // Changes saved from here on reach the watcher, even those made before it runs.
    const uint32_t reloadSeen = reloadEvent_.Generation();
    if (ReadOptions(creator) == 0) {
        ShowSysError(kInitFailed, "Init");
        LogError("Failed to initialize options");
        return 0;
    }
    if (users_.Open(creator) == 0 || users_.Load() == 0) {
        return 0;
    }
    if (creator) {
        AddBuiltInGroups();
        AddSetupAccount();
    }
    if (customs_.Open(creator) == 0 || customs_.Load() == 0) {
        return 0;
    }
    if (creator) {
        AddProtectedPrograms();
    }
    if (messages_.Open(creator) == 0 || messages_.Load() == 0 ||
        warnings_.Open(creator, &options_.WarningsSize, &optionsMutex_) == 0 ||
        activity_.Open(creator, &options_.ActivitySize, &optionsMutex_) == 0) {
        return 0;
    }
    initialised_ = 1;
    SetCurrentUser();
    SecureProgramFolder();
    stopWatcher_ = false;
    // The promise is fulfilled when the thread body ends, so Term can wait with a timeout, which
    // join cannot do.
    std::promise<void> stopped;
    watcherStopped_ = stopped.get_future();
    // The thread captures this, which is why copying is deleted.
    watcher_ = std::thread([this, reloadSeen, stopped = std::move(stopped)]() mutable {
        ReloadWatcher(reloadSeen);
        stopped.set_value();
    });
    return 1;
}

// Returns at once when not initialised, so a Term before the destructor is harmless.
void CDBManager::Term() {
    if (!IsInitialised()) {
        return;
    }
    if (watcher_.joinable()) {
        // The watcher may be between two waits when the flag goes up: keep waking it.
        stopWatcher_ = true;
        const auto deadline = std::chrono::steady_clock::now() + kWatcherStopTimeout;
        for (;;) {
            // Woken every 10 ms until the watcher reports it has finished.
            reloadEvent_.WakeWaiters();
            if (watcherStopped_.wait_for(std::chrono::milliseconds(10)) ==
                std::future_status::ready) {
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                // A thread cannot be killed safely; log, as a hung watcher is a fault, and wait.
                LogError("CDBManager::Term() : WAIT_TIMEOUT");
                watcherStopped_.wait();
                break;
            }
        }
        watcher_.join();
    }
    // Everything is closed only after the join, so the watcher never touches a closed table.
    reloadEvent_.Close();
    customs_.Close();
    users_.Close();
    messages_.Close();
    warnings_.Close();
    activity_.Close();
    optionsMutex_.Close();
    stateMutex_.Close();
    initialised_ = 0;
}

// Failed unlinks are ignored and the result is always 1. ZenMsg is not in the list.
int CDBManager::ResetFiles() {
    ::unlink(SecretsFilePath().c_str());
    for (const std::filesystem::path& file :
         {OptionsFilePath(), users_.FilePath(), customs_.FilePath(), warnings_.FilePath(),
          activity_.FilePath()}) {
        ::unlink(file.c_str());
        // Root's last good copy goes too, or the service would put the file back.
        ::unlink((paths::BackupDir() / file.filename()).c_str());
    }
    return 1;
}

// Saves options_ as held in memory, which means defaults when called before Init.
int CDBManager::SaveOptionsAndNotify() {
    // The set-up saves the default options before the database is opened.
    if (!OpenOnce(optionsMutex_, kOptionsMutexName)) {
        return ShowSysError(0, "CreateMutex");
    }
    if (SerializeOptions(options_, true, false, false, optionsMutex_) == 0) {
        return 0;
    }
    PulseReload();
    return 1;
}

// Static, and opens its own event, so it also works before Init. If the event cannot be opened, no
// pulse is sent.
void CDBManager::PulseReload() {
    NamedEvent event;
    if (event.Open(kReloadEventName)) {
        event.Pulse();
    }
}

int CDBManager::SecureProgramFolder() {
    // Root's directories, readable by every account; the service takes back anything else.
    return EnsureSharedDirectories() ? 1 : 0;
}

// The user and the group are adopted together under the options mutex. A user without a known
// group is not adopted. An unknown user is inserted by root and then adopted again.
int CDBManager::SetCurrentUser() {
    const std::u16string name = CurrentUserName();
    // Nobody at the console: the rules in force stay, and no nameless user is made up.
    if (name.empty()) {
        return 1;
    }
    const auto adopt = [&] {
        const std::optional<FastUsersRecord> user = FindUser(users_, name);
        if (!user) {
            return false;
        }
        const std::optional<FastUsersRecord> group = FindGroupById(users_, user->ParentID);
        if (!group) {
            return false;
        }
        NamedMutexLock lock(optionsMutex_);
        currentUserName_ = name;
        currentRules_ = *group;
        currentGroupName_ = FieldText(group->name);
        return true;
    };
    if (adopt()) {
        return 1;
    }
    // Only root writes the rules: the service adds the newcomer at its next tick.
    if (::geteuid() != 0) {
        return 1;
    }
    const int added = users_.Update(
        [&](UsersTable::Set& records) { return records.insert(NewUser(users_, name)).second; });
    if (added == 0) {
        LogError("Failed to add a new user");
        return 0;
    }
    PulseReload();
    if (!adopt()) {
        LogError("Failed to change the current user");
        return 0;
    }
    return 1;
}

// A field of N units accepts at most N-1. Unchanged text saves and pulses nothing, and the call
// returns 1.
int CDBManager::SaveDeviceState(std::u16string_view text) {
    constexpr std::size_t kFieldUnits = std::size(Options{}.deviceState);
    if (text.size() >= kFieldUnits) {
        // Cutting a state text would lose drives to restore: the stored one stays.
        LogError("SaveLastState DynamicBuffer overload");
        return 0;
    }
    return UpdateOptions([&](Options& options) {
        if (FieldText(options.deviceState) == text) {
            return false;
        }
        SetFieldText(options.deviceState, text);
        return true;
    });
}

// The stored options are read first under the lock, so the edit builds on other processes' saves.
// An edit returning false means there is nothing to save, and the result is 1. A lock that cannot
// be taken gives 0.
int CDBManager::UpdateOptions(const std::function<bool(Options&)>& edit) {
    NamedMutexLock lock(optionsMutex_);
    if (!lock.owns() || SerializeOptions(options_, false, true, true, optionsMutex_) == 0) {
        return 0;
    }
    if (!edit(options_)) {
        return 1;
    }
    if (SerializeOptions(options_, true, false, false, optionsMutex_) == 0) {
        return 0;
    }
    PulseReload();
    return 1;
}

// For another account, the service is asked only when this process's copy of ZenMsg holds a
// message for the group. The hook shows the group's custom warning when ShowCustomWarning is set,
// and otherwise the message text.
void CDBManager::DeliverMessages() {
    const FastUsersRecord rules = CurrentRulesCopy();
    const std::u16string_view group = FieldText(rules.name);
    std::u16string first;
    if (::geteuid() != 0) {
        // Only root writes ZenMsg: the service hands out the messages of the caller's group.
        const bool waiting = messages_.WithRecords([&](const MessagesTable::Set& messages) {
            return std::ranges::any_of(messages, [&](const CustomMessage& message) {
                return NameCompare(FieldText(message.name), group) == 0;
            });
        });
        const request::Reply taken = waiting ? request::TakeMessages() : request::Reply{};
        if (taken.ok && hook_) {
            hook_(rules.ShowCustomWarning != 0 ? std::u16string(FieldText(rules.CustomWarning))
                                               : Utf8ToUtf16(taken.text));
        }
        return;
    }
    // Root removes every message of the group but shows only the first. Nothing is shown when
    // Update returns 0.
    const int saved = messages_.Update([&](MessagesTable::Set& messages) {
        bool collected = false;
        for (auto it = messages.begin(); it != messages.end();) {
            if (NameCompare(FieldText(it->name), group) != 0) {
                ++it;
                continue;
            }
            if (!collected) {
                first = FieldText(it->text);
                collected = true;
            }
            it = messages.erase(it);
        }
        return collected;
    });
    if (saved == 0) {
        return;
    }
    PulseReload();
    if (hook_) {
        hook_(rules.ShowCustomWarning != 0 ? std::u16string(FieldText(rules.CustomWarning))
                                           : first);
    }
}

Options CDBManager::OptionsCopy() {
    NamedMutexLock lock(optionsMutex_);
    return options_;
}

FastUsersRecord CDBManager::CurrentRulesCopy() {
    NamedMutexLock lock(optionsMutex_);
    return currentRules_;
}

std::u16string CDBManager::CurrentUserName() {
    NamedMutexLock lock(optionsMutex_);
    return currentUserName_;
}

std::u16string CDBManager::CurrentGroupName() {
    NamedMutexLock lock(optionsMutex_);
    return currentGroupName_;
}

void CDBManager::SetCurrentUserName(std::u16string_view name) {
    NamedMutexLock lock(optionsMutex_);
    currentUserName_ = name;
}

// WaitForChange returns false when woken without a change, so the loop rechecks the stop flag.
void CDBManager::ReloadWatcher(uint32_t seen) {
    while (!stopWatcher_) {
        if (!reloadEvent_.WaitForChange(seen, std::nullopt, &stopWatcher_)) {
            continue;
        }
        // Taken before reloading, so that a pulse during the reload is not missed: the next
        // wait then returns at once.
        seen = reloadEvent_.Generation();
        FollowChanges();
    }
}

// The guard lets only one follow run at a time, whether from the watcher or the service tick. The
// stop flag is checked after taking the guard, so StopFollowingForExit covers a follow already
// running.
void CDBManager::FollowChanges() {
    const std::lock_guard follow(followGuard_);
    if (stopWatcher_) {
        return;
    }
    const FileStamp options = StampOf(OptionsFilePath());
    if (options.known() && options != optionsSeen_ &&
        SerializeOptions(options_, false, false, true, optionsMutex_) != 0) {
        // The stamp is recorded only after a good read, so a failed read is retried on the next
        // follow.
        optionsSeen_ = options;
    }
    // Messages are delivered only when a hook is set.
    if (hook_ && messages_.ReloadIfChanged() != 0) {
        DeliverMessages();
    }
    customs_.ReloadIfChanged();
    if (users_.ReloadIfChanged() != 0) {
        SetCurrentUser();
    }
    warnings_.ReopenIfReplaced();
    activity_.ReopenIfReplaced();
}

// A mutex or event that fails to refresh is logged, and the follow still runs.
void CDBManager::FollowSharedFiles() {
    if (!IsInitialised()) {
        return;
    }
    for (NamedMutex* mutex : {&optionsMutex_, &stateMutex_, &users_.Mutex(), &customs_.Mutex(),
                              &messages_.Mutex(), &warnings_.Mutex(), &activity_.Mutex()}) {
        if (!mutex->Refresh()) {
            LogError("Unable to open the mutex %s again", mutex->Name().c_str());
        }
    }
    if (!reloadEvent_.Refresh()) {
        LogError("Unable to open the reload event again");
    }
    FollowChanges();
}

void CDBManager::StopFollowingForExit(std::chrono::milliseconds limit) {
    stopWatcher_ = true;
    // Taking the guard waits for a running follow, and it is released at once. Later follows
    // return because of the flag. When the limit passes, the exit goes on anyway.
    if (followGuard_.try_lock_for(limit)) {
        followGuard_.unlock();
    }
}

// Groups already present are not inserted again, and the pulse follows only a save.
void CDBManager::AddBuiltInGroups() {
    const int saved = users_.Update([](UsersTable::Set& records) {
        bool added = false;
        for (const auto& [id, name] :
             {std::pair{kAdministratorsId, u"Administrators"}, std::pair{kUsersId, u"Users"},
              std::pair{kGuestsId, u"Guests"}}) {
            FastUsersRecord group = NamedDefault(name);
            group.UserID = id;
            group.ParentID = 0;
            added |= records.insert(group).second;
        }
        return added;
    });
    if (saved != 0) {
        PulseReload();
    }
}

// The account joins Administrators. Its name becomes the current one and a pulse is sent even when
// it was already present.
void CDBManager::AddSetupAccount() {
    const std::optional<std::string> account = SetupAccountName();
    if (!account) {
        LogError("AddUserToAdmin() : error get user name");
        return;
    }
    const std::u16string name = Utf8ToUtf16(*account);
    users_.Update([&](UsersTable::Set& records) {
        FastUsersRecord user = NewUser(users_, name);
        user.ParentID = kAdministratorsId;
        return records.insert(user).second;
    });
    SetCurrentUserName(name);
    PulseReload();
}

// Programs whose checksum fails are skipped. Each other program gets a Mode 1 entry with its
// checksum, its path and an all-allowed timetable.
void CDBManager::AddProtectedPrograms() {
    const int saved = customs_.Update([](CustomsTable::Set& records) {
        bool added = false;
        for (const std::filesystem::path& program : ProtectedPrograms()) {
            const uint32_t sum = CheckSum(program);
            if (sum == kCheckSumFailed) {
                continue;
            }
            FastCustomRecord entry{};
            entry.Mode = 1;
            entry.dwVal = sum;
            SetFieldText(entry.szVal, Utf8ToUtf16(program.string()));
            entry.timetable = AllAllowed();
            added |= records.insert(entry).second;
        }
        return added;
    });
    if (saved != 0) {
        PulseReload();
    }
}

}  // namespace zen
