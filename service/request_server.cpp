/*
 * Serves two Unix sockets in the run directory: "request", a stream socket where each connection
 * carries one framed request and gets one framed answer, and "report", a datagram socket whose
 * messages arrive with the sender's kernel-checked credentials. Start opens both sockets and runs
 * Serve on its own thread. Serve polls the listener, a stop eventfd and the report socket, and
 * hands each accepted connection to a detached thread running Answer, then Handle, then the
 * per-verb method. Tokens and per-account throttles live under guard_, and stopGuard_ with
 * stopped_ lets Stop cut short the waits after a wrong password.
 */
#include "service/request_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "common/db/access.h"
#include "common/db/admin_password.h"
#include "common/db/data_file_key.h"
#include "common/db/db_manager.h"
#include "common/db/error_log.h"
#include "common/db/fast_table.h"
#include "common/db/filter_report.h"
#include "common/db/log_records.h"
#include "common/db/messages.h"
#include "common/db/name_compare.h"
#include "common/db/options_file.h"
#include "common/db/password_hash.h"
#include "common/db/rules_model.h"
#include "common/db/secrets_store.h"
#include "common/db/service_request.h"
#include "common/mail/notifications.h"
#include "platform/account_names.h"
#include "platform/clock.h"
#include "platform/kernel_rules_state.h"
#include "platform/root.h"
#include "platform/shared_file.h"
#include "platform/text.h"
#include "platform/unix_listener.h"

namespace zen {
namespace {

// A request comes whole at once; a caller that dawdles is hung up on.
constexpr int kRequestWaitMs = 5000;
// Connections beyond this many answers under way are still accepted, but closed at once.
constexpr int kMostAnswering = 16;
// A token's life is renewed on every use in Admit, so it lapses only after 15 minutes without a
// request.
constexpr auto kTokenLife = std::chrono::minutes(15);
// The parent hears of guessing once this many wrong passwords came in a row.
constexpr int kFailuresBeforeMail = 5;
// The kind of warning record Record writes for a caller's own changes and wrong passwords.
constexpr uint32_t kComputerWarning = 2;
// A report warning from the same sender uid and pid that comes no more than this many Now() units
// after the last accepted one is dropped.
constexpr int64_t kReportWarningInterval = 5;

// Reads the kernel's audit session id of the process; the string is empty when the file cannot be
// read, for example when the process is gone. Tokens are bound to this value, so a token works
// only from the login session that asked for it.
std::string AuditSession(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/sessionid");
    std::string session;
    in >> session;
    return session;
}

// Takes 8 words of 32 bits each from std::random_device and writes each as 8 hex digits, most
// significant nibble first: 64 characters in all. For example, the word 0x1a2b3c4d becomes
// "1a2b3c4d".
std::string RandomToken() {
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        const uint32_t word = source();
        for (int shift = 28; shift >= 0; shift -= 4) {
            token.push_back(kDigits[(word >> shift) & 0xF]);
        }
    }
    return token;
}

// The fields of a request: verb, credential, argument, then the raw rest.
std::array<std::string_view, 4> Fields(std::string_view payload) {
    // Splits on the first three NULs only, so the body may hold NULs of its own:
    // "save\0t:ab\0ZenUsr.dat\0<bytes>" gives "save", "t:ab", "ZenUsr.dat" and "<bytes>". With
    // fewer NULs the remaining fields stay empty, so "state" gives the verb and three empty views.
    std::array<std::string_view, 4> fields{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t end = payload.find('\0');
        if (end == std::string_view::npos) {
            fields[i] = payload;
            return fields;
        }
        fields[i] = payload.substr(0, end);
        payload.remove_prefix(end + 1);
    }
    fields[3] = payload;
    return fields;
}

template <typename T>
std::string TableFile(const FastTable<T>& table) {
    // Only the bare file name is kept, because a save request names its file without a directory.
    return table.FilePath().filename().string();
}

template <std::size_t N>
bool Ends(const char16_t (&field)[N]) {
    // True when the last element of the fixed array is NUL, so a reader of the text stops inside
    // the field whatever came before it.
    return field[N - 1] == u'\0';
}

// The texts of a record end within their fields, as every editor writes them.
bool TextsEnd(const FastUsersRecord& record) {
    return Ends(record.name) && Ends(record.CustomWarning);
}
bool TextsEnd(const FastCustomRecord& record) {
    return Ends(record.UserID) && Ends(record.szVal);
}
bool TextsEnd(const CustomMessage& record) {
    return Ends(record.name) && Ends(record.text);
}

// Whether `image` is a table of whole records of `T` whose texts all end within their fields.
template <typename T>
bool IsTableOf(std::span<const std::byte> image) {
    // Records follow a 5-byte head, and the rest must divide into whole records: 5 + 3 * sizeof(T)
    // bytes passes, while one more byte is refused. Each record is copied out before Decipher, so
    // the image itself is left as it came.
    constexpr std::size_t kSignature = 5;
    if (!IsTableImage(image) || (image.size() - kSignature) % sizeof(T) != 0) {
        return false;
    }
    for (std::size_t offset = kSignature; offset < image.size(); offset += sizeof(T)) {
        T record;
        std::memcpy(&record, image.data() + offset, sizeof record);
        DataFileKey::Decipher(record);
        if (!TextsEnd(record)) {
            return false;
        }
    }
    return true;
}

// How many records the new image adds and removes against the file: what the parent reads.
std::u16string ChangeOf(const std::filesystem::path& path, std::span<const std::byte> image,
                        std::size_t recordSize) {
    // Records are compared as raw bytes in multisets, so an edited record counts once as new and
    // once as removed. For example, old records A, B against new A, C give "1 new or changed, 1
    // replaced or removed". A missing old file counts every new record as new.
    constexpr std::size_t kSignature = 5;
    const auto records = [&](std::span<const std::byte> bytes) {
        std::multiset<std::string> set;
        for (std::size_t offset = kSignature; offset + recordSize <= bytes.size();
             offset += recordSize) {
            set.emplace(reinterpret_cast<const char*>(bytes.data() + offset), recordSize);
        }
        return set;
    };
    std::string old;
    if (const UniqueFd fd = OpenSharedFile(path, O_RDONLY)) {
        char buffer[65536];
        // Reads the current file in 64 KiB pieces until ReadFully returns nothing more.
        for (std::size_t got; (got = ReadFully(fd.get(), buffer, sizeof buffer)) > 0;) {
            old.append(buffer, got);
        }
    }
    const auto before = records(std::as_bytes(std::span(old)));
    const auto after = records(image);
    std::size_t added = 0;
    for (const std::string& record : after) {
        added += before.count(record) == 0 ? 1 : 0;
    }
    std::size_t removed = 0;
    for (const std::string& record : before) {
        removed += after.count(record) == 0 ? 1 : 0;
    }
    return Utf8ToUtf16(std::to_string(added) + " record(s) new or changed, " +
                       std::to_string(removed) + " record(s) replaced or removed");
}

}  // namespace

// Waits double from one second: 1 failure gives 1 s, 2 give 2 s, 3 give 4 s, 4 give 8 s, 5 give 16
// s and 6 give 32 s. Seven failures or more give 60 s, so the shift never grows past 5.
std::chrono::seconds WrongPasswordDelay(int failures) {
    if (failures <= 0) {
        return std::chrono::seconds(0);
    }
    return std::chrono::seconds(failures >= 7 ? 60 : std::min(60, 1 << (failures - 1)));
}

// Everything is filled in by Answer from the kernel's peer credentials. afterAnswer is mutable
// because Save receives the caller as const but still sets it.
struct RequestServer::Caller {
    uid_t uid = 0;
    pid_t pid = 0;
    std::string session;
    std::u16string name;
    // What follows an accepted save once the caller has its answer: the last good copy and the
    // warnings log's line, so that an edit waits for its own file's flush alone.
    mutable std::function<void()> afterAnswer;
};

// One account's password checks, one at a time: parallel guesses gain nothing.
struct RequestServer::Throttle {
    // Holding checking for the whole check, including the wait after a failure, makes a second
    // guess from the same uid queue behind the first. failures counts consecutive wrong passwords
    // and goes back to zero on a right one.
    std::mutex checking;
    int failures = 0;
};

struct RequestServer::Token {
    uid_t uid = 0;
    std::string session;
    std::chrono::steady_clock::time_point expires;
};

RequestServer::RequestServer(CDBManager& db) : db_(db) {}

RequestServer::~RequestServer() {
    Stop();
}

// The listener and the stop eventfd are required. A report socket that fails to open is only
// logged: poll ignores its descriptor of -1, and requests are still served. The thread starts
// last, after every descriptor it polls exists.
bool RequestServer::Start() {
    listener_ = ListenUnix(paths::RunDir() / "request", SOMAXCONN);
    reports_ = BindUnixDatagram(paths::RunDir() / "report");
    stopWake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!reports_) {
        LogError("Unable to open the report socket");
    }
    if (!listener_ || !stopWake_) {
        LogError("Unable to open the request socket");
        return false;
    }
    thread_ = std::thread([this] { Serve(); });
    return true;
}

// Returns at once when the server was never started or has already stopped. stopping_ is set under
// stopGuard_ before notify_all, so a CheckPassword wait that starts later still sees it. The
// eventfd write wakes poll. Answer threads are detached and use this object, so Stop waits until
// answering_ falls to zero before anything is torn down.
void RequestServer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard stop(stopGuard_);
        stopping_ = true;
    }
    stopped_.notify_all();
    const uint64_t one = 1;
    static_cast<void>(::write(stopWake_.get(), &one, sizeof one));
    thread_.join();
    // Answers under way end by their own limits; they hold no more than this object's guard.
    while (answering_.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    listener_.reset();
}

// poll waits without a timeout, and an interrupted poll simply goes round again. A stop request
// wins over everything else, and reports are drained before connections are taken.
void RequestServer::Serve() {
    for (;;) {
        std::array<pollfd, 3> watched{pollfd{listener_.get(), POLLIN, 0},
                                      pollfd{stopWake_.get(), POLLIN, 0},
                                      pollfd{reports_.get(), POLLIN, 0}};
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[2].revents != 0) {
            TakeWaitingReports();
        }
        // The listener is non-blocking, so this drains every waiting connection. A connection
        // refused here is closed when the next AcceptOne result is assigned over it.
        for (UniqueFd connection; (connection = AcceptOne(listener_.get()));) {
            if (answering_.load() >= kMostAnswering) {
                continue;  // hung up on: a flood waits for no one
            }
            // The count goes up before the thread exists, so Stop never misses an answer that has
            // just been started.
            ++answering_;
            std::thread([this, fd = std::move(connection)]() mutable {
                Answer(std::move(fd));
                --answering_;
            }).detach();
        }
    }
}

// The caller is identified only by SO_PEERCRED, never by anything in the request. The answer is
// written before afterAnswer runs, so the client does not wait for the backup copy or the log
// record.
void RequestServer::Answer(UniqueFd connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return;
    }
    const std::optional<std::string> payload =
        request::ReadFrame(connection.get(), request::kLargestFrame, kRequestWaitMs);
    if (!payload) {
        return;
    }
    Caller caller{peer.uid, peer.pid, AuditSession(peer.pid), {}, {}};
    AccountNames names;
    names.Refresh(Now());
    const auto& account = names.Of(peer.uid);
    caller.name = Utf8ToUtf16(account.name.value_or("uid " + std::to_string(peer.uid)));
    const std::string answer = Handle(caller, *payload);
    request::WriteFrame(connection.get(), answer);
    if (caller.afterAnswer) {
        caller.afterAnswer();
    }
}

// Every answer is "ok" or "refused", a NUL, then text. State, take-messages and login need no
// credential; every other verb must get through Admit first.
std::string RequestServer::Handle(const Caller& caller, std::string_view payload) {
    const auto [verb, credential, argument, body] = Fields(payload);
    const auto ok = [](std::string_view text) {
        return "ok" + std::string(1, '\0') + std::string(text);
    };
    const auto refused = [](std::string_view why) {
        return "refused" + std::string(1, '\0') + std::string(why);
    };
    if (verb == request::kState) {
        return ok(PasswordRequired() ? "password=1" : "password=0");
    }
    if (verb == request::kTakeMessages) {
        // Only the messages of the caller's own group: no account empties another's.
        return ok(TakeMessages(caller));
    }
    if (verb == request::kLogin) {
        if (!credential.starts_with("p:") || !CheckPassword(caller, credential.substr(2))) {
            return refused("the password is incorrect");
        }
        return ok(NewToken(caller));
    }
    if (const std::string why = Admit(caller, credential); !why.empty()) {
        return refused(why);
    }
    if (verb == request::kSave) {
        const std::string why = Save(caller, argument, body);
        return why.empty() ? ok("") : refused(why);
    }
    if (verb == request::kPassword) {
        const std::string why = SetPassword(caller, body);
        return why.empty() ? ok("") : refused(why);
    }
    return refused("unknown request");
}

// Returns an empty string when the caller is admitted. A "t:" credential is judged only as a
// token, even when no password is set: its uid and audit session must match and it must not have
// expired. Without a password any caller is admitted; otherwise "p:" must carry the right one.
std::string RequestServer::Admit(const Caller& caller, std::string_view credential) {
    if (credential.starts_with("t:")) {
        const std::lock_guard lock(guard_);
        const auto found = tokens_.find(std::string(credential.substr(2)));
        const auto now = std::chrono::steady_clock::now();
        if (found == tokens_.end() || found->second.uid != caller.uid ||
            found->second.session != caller.session || found->second.expires < now) {
            return "token expired";
        }
        found->second.expires = now + kTokenLife;
        return "";
    }
    if (!PasswordRequired()) {
        return "";
    }
    if (credential.starts_with("p:") && CheckPassword(caller, credential.substr(2))) {
        return "";
    }
    return "the password is incorrect";
}

// The throttle is made on the first check of a uid and held by shared_ptr, so it outlives guard_'s
// lock. An empty stored hash accepts any password, while an unreadable secrets file counts as a
// failure. Each failure is recorded, and the delay that follows ends early when Stop is called.
bool RequestServer::CheckPassword(const Caller& caller, std::string_view password) {
    std::shared_ptr<Throttle> throttle;
    {
        const std::lock_guard lock(guard_);
        std::shared_ptr<Throttle>& slot = throttles_[caller.uid];
        if (!slot) {
            slot = std::make_shared<Throttle>();
        }
        throttle = slot;
    }
    const std::lock_guard checking(throttle->checking);
    const std::optional<Secrets> secrets = LoadSecrets();
    if (secrets && secrets->passwordHash.empty()) {
        return true;
    }
    if (secrets && HashMatches(secrets->passwordHash, Utf8ToUtf16(password))) {
        throttle->failures = 0;
        return true;
    }
    const int failures = ++throttle->failures;
    Record(caller, u"Wrong administrator password",
           Utf8ToUtf16("Failure " + std::to_string(failures) + " in a row of this account."));
    // From the sixth wrong password in a row on, every further one sends an e-mail.
    if (failures > kFailuresBeforeMail) {
        SendNotification(db_, u"The account " + caller.name +
                                  u" keeps giving a wrong administrator password (" +
                                  Utf8ToUtf16(std::to_string(failures)) + u" times in a row).");
    }
    std::unique_lock stop(stopGuard_);
    stopped_.wait_for(stop, WrongPasswordDelay(failures), [this] { return stopping_; });
    return false;
}

// Expired tokens are pruned on each login, so the map holds only live ones and the newest token.
std::string RequestServer::NewToken(const Caller& caller) {
    const std::lock_guard lock(guard_);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(tokens_, [&](const auto& entry) { return entry.second.expires < now; });
    std::string token = RandomToken();
    tokens_[token] = Token{caller.uid, caller.session, now + kTokenLife};
    return token;
}

// Options and the three tables each take their own path; any other name is refused. For an options
// record, secret fields left empty take the stored values before it is written. A table image must
// pass IsTableOf for its kind, and the change text is worked out before the file is replaced,
// while the old contents can still be read.
std::string RequestServer::Save(const Caller& caller, std::string_view fileName,
                                std::string_view image) {
    const auto bytes = std::as_bytes(std::span(image.data(), image.size()));
    std::filesystem::path path;
    std::u16string change;
    if (fileName == OptionsFilePath().filename().string()) {
        if (!IsOptionsImage(bytes)) {
            return "not an options record";
        }
        Options record;
        std::memcpy(&record, bytes.data(), sizeof record);
        DataFileKey::Decipher(record);
        // A secret given here is set; an empty field keeps the stored one.
        Options current = OptionsDefault();
        if (SerializeOptions(current, false, false, true, db_.OptionsMutex()) == 0) {
            return "the options cannot be read";
        }
        if (FieldText(record.serverPassword).empty()) {
            SetFieldText(record.serverPassword, FieldText(current.serverPassword));
        }
        if (FieldText(record.reportPassword).empty()) {
            SetFieldText(record.reportPassword, FieldText(current.reportPassword));
        }
        if (SerializeOptions(record, true, false, false, db_.OptionsMutex()) == 0) {
            return "the options could not be saved";
        }
        Record(caller, u"Rules changed by " + caller.name, u"The options were saved.");
        CDBManager::PulseReload();
        return "";
    }
    bool fits = false;
    std::size_t recordSize = 0;
    if (fileName == TableFile(db_.Users())) {
        fits = IsTableOf<FastUsersRecord>(bytes);
        recordSize = sizeof(FastUsersRecord);
    } else if (fileName == TableFile(db_.Customs())) {
        fits = IsTableOf<FastCustomRecord>(bytes);
        recordSize = sizeof(FastCustomRecord);
    } else if (fileName == TableFile(db_.Messages())) {
        fits = IsTableOf<CustomMessage>(bytes);
        recordSize = sizeof(CustomMessage);
    } else {
        return "no such file";
    }
    if (!fits) {
        return "not a table of that kind";
    }
    path = paths::DataDir() / std::string(fileName);
    change = ChangeOf(path, bytes, recordSize);
    if (!ReplaceFile(path, bytes, kDataFileMode)) {
        return "the file could not be saved";
    }
    CDBManager::PulseReload();
    // Capturing caller by reference holds because Answer keeps its Caller alive until afterAnswer
    // returns. The copy string gives the closure bytes of its own for the backup.
    caller.afterAnswer = [this, &caller, path, copy = std::string(image),
                          detail = Utf8ToUtf16(std::string(fileName)) + u": " + change] {
        // The last good copy is this one: a damaged file comes back as the parent left it.
        ReplaceFile(paths::BackupDir() / path.filename(), std::as_bytes(std::span(copy)),
                    kSecretsFileMode);
        Record(caller, u"Rules changed by " + caller.name, detail);
    };
    return "";
}

// An empty password switches the password off. A non-empty password whose hash comes back empty is
// refused rather than saved as "no password". All tokens are dropped after a successful save.
std::string RequestServer::SetPassword(const Caller& caller, std::string_view password) {
    std::optional<Secrets> secrets = LoadSecrets();
    if (!secrets) {
        return "the secrets file cannot be read";
    }
    secrets->passwordHash = HashPassword(Utf8ToUtf16(password));
    if ((!password.empty() && secrets->passwordHash.empty()) || !SaveSecrets(*secrets)) {
        return "the password could not be saved";
    }
    {
        // Tokens handed out for the old password are no longer good.
        const std::lock_guard lock(guard_);
        tokens_.clear();
    }
    Record(caller, u"Rules changed by " + caller.name,
           password.empty() ? u"The administrator password was switched off."
                            : u"The administrator password was changed.");
    return "";
}

// Finds the caller's user record by account name and its group by ParentID. Removes every message
// whose name matches the group's under NameCompare, and returns the first one's text. The result
// is empty when there is no user, no group or no message.
std::string RequestServer::TakeMessages(const Caller& caller) {
    const std::optional<FastUsersRecord> user = FindUser(db_.Users(), caller.name);
    const std::optional<FastUsersRecord> group =
        user ? FindGroupById(db_.Users(), user->ParentID) : std::nullopt;
    if (!group) {
        return "";
    }
    const std::u16string wanted(FieldText(group->name));
    std::u16string first;
    const int saved = db_.Messages().Update([&](MessagesTable::Set& messages) {
        bool taken = false;
        for (auto it = messages.begin(); it != messages.end();) {
            if (NameCompare(FieldText(it->name), wanted) != 0) {
                ++it;
                continue;
            }
            if (!taken) {
                first = FieldText(it->text);
                taken = true;
            }
            it = messages.erase(it);
        }
        return taken;
    });
    // A non-zero result from Update is taken as a change that other readers must reload.
    if (saved != 0) {
        CDBManager::PulseReload();
    }
    return Utf16ToUtf8(first);
}

// Reads until recvmsg fails, which on the non-blocking socket means nothing is left. A datagram
// that was truncated or carries no SCM_CREDENTIALS as its first control message is skipped. The
// uid and pid come from the kernel through SO_PASSCRED.
void RequestServer::TakeWaitingReports() {
    const std::lock_guard lock(reportsGuard_);
    for (;;) {
        char bytes[report::kLargestDatagram + 1];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec part{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(reports_.get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            return;
        }
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header == nullptr || header->cmsg_level != SOL_SOCKET ||
            header->cmsg_type != SCM_CREDENTIALS || (message.msg_flags & MSG_TRUNC) != 0) {
            continue;
        }
        ucred sender{};
        std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
        TakeReport(sender.uid, sender.pid, std::string_view(bytes, static_cast<std::size_t>(got)));
    }
}

// The uid named inside the datagram must equal the kernel's uid of its sender. Accounts with no
// name, and system accounts, are ignored.
void RequestServer::TakeReport(uid_t sender, pid_t pid, std::string_view bytes) {
    const std::optional<report::Datagram> datagram = report::ParseDatagram(bytes);
    if (!datagram) {
        return;
    }
    if (datagram->claimedUid != sender) {
        LogError("A report about uid %u from uid %u was refused",
                 static_cast<unsigned>(datagram->claimedUid), static_cast<unsigned>(sender));
        return;
    }
    AccountNames names;
    names.Refresh(Now());
    const AccountNames::Account& account = names.Of(sender);
    if (!account.name || account.system) {
        return;
    }
    const std::u16string user = Utf8ToUtf16(*account.name);
    const int64_t now = Now();
    switch (datagram->kind) {
        case report::Kind::Warning: {
            int64_t& last = lastWarning_[{sender, pid}];
            if (lastWarning_.size() > 4096) {
                lastWarning_.clear();
            }
            if (now - last <= kReportWarningInterval) {
                return;
            }
            last = now;
            // strtoul gives 0 when the field does not start with a number, so such a warning is
            // recorded with kind 0.
            const uint32_t kind = static_cast<uint32_t>(
                std::strtoul(Utf16ToUtf8(datagram->fields[2]).c_str(), nullptr, 10));
            AddWarningOf(db_, user, datagram->fields[0], datagram->fields[1], kind,
                         datagram->fields[3]);
            return;
        }
        case report::Kind::Message: {
            int64_t& last = lastMessage_[sender];
            const std::optional<FastUsersRecord> found = FindUser(db_.Users(), user);
            const std::optional<FastUsersRecord> group =
                found ? FindGroupById(db_.Users(), found->ParentID) : std::nullopt;
            // At most one message per sender for each Now() value. The time is noted only once a
            // group is found, so a sender without a group never uses up its turn.
            if (now == last || !group) {
                return;
            }
            last = now;
            const uint32_t tick = static_cast<uint32_t>(
                std::strtoul(Utf16ToUtf8(datagram->fields[1]).c_str(), nullptr, 10));
            AddMessageFor(db_, FieldText(group->name), datagram->fields[0], tick);
            return;
        }
        case report::Kind::InternetMinute:
            // While the kernel's counters count the account's Internet minutes, they are the
            // one count; otherwise the minute is counted when one is due, as the filter would.
            if (!KernelCountsInternetMinutes()) {
                CheckGroupDailyLimit(db_.Users(), db_.StateMutex(), user, Category::Internet,
                                     kCheckLimitsUserIsGroup);
            }
            return;
    }
}

// Each request event goes both to the error log and, as a warning under the caller's name, into
// the database the parent reads.
void RequestServer::Record(const Caller& caller, std::u16string_view text,
                           std::u16string_view detail) {
    LogError("Request of %s: %s", Utf16ToUtf8(caller.name).c_str(), Utf16ToUtf8(text).c_str());
    AddWarningOf(db_, caller.name, text, caller.name, kComputerWarning, detail);
}

}  // namespace zen
