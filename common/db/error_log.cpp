/*
 * Writes timestamped error lines for the whole program. LogError formats a message, cuts it to
 * 1022 UTF-8 characters and drops it when the same text was logged within the repeat interval.
 * Otherwise it writes "time, executable path, message" to the shared error log, or to syslog when
 * the process is not root or the file will not open. SetRepeatInterval switches the repeat filter
 * and clears what it remembers; RecentMessages, under its mutex, is the state the threads share.
 * LogError and ShowSysError leave errno as they found it.
 */
#include "common/db/error_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/local_time.h"
#include "platform/root.h"
#include "platform/shared_file.h"

namespace zen {
namespace {

constexpr std::size_t kMessageCharacters = 1022;

const std::string& ModulePath() {
    // Resolved once per process. readlink adds no NUL, so the returned length bounds the string,
    // and a failure leaves the path empty.
    static const std::string path = [] {
        char buffer[4096];
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
    }();
    return path;
}

// Cuts `text` after `characters` UTF-8 characters, never inside one.
void CutToCharacters(std::string& text, std::size_t characters) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes look like 10xxxxxx and every other byte starts a character. The cut
        // lands before the lead byte of character number `characters`, counted from zero: with 2
        // and "aéb" it falls at 'b', leaving "aé". Shorter text is left whole.
        const bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (lead && count++ == characters) {
            text.resize(i);
            return;
        }
    }
}

// The messages logged lately, with when; kept small, as a lasting failure repeats few lines.
struct RecentMessages {
    std::mutex guard;
    std::chrono::seconds interval{0};
    std::map<std::string, std::chrono::steady_clock::time_point> logged;
};

RecentMessages& Recent() {
    static RecentMessages recent;
    return recent;
}

bool LoggedLately(const std::string& message) {
    constexpr std::size_t kRemembered = 256;
    RecentMessages& recent = Recent();
    const std::lock_guard lock(recent.guard);
    // An interval of zero turns the filter off: nothing is remembered and every message is
    // written.
    if (recent.interval.count() == 0) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto found = recent.logged.find(message);
    if (found != recent.logged.end() && now - found->second < recent.interval) {
        return true;
    }
    // A full map drops its expired entries first. If it is still full, the message is written
    // without being remembered, so the map never passes 256 entries.
    if (recent.logged.size() >= kRemembered) {
        std::erase_if(recent.logged,
                      [&](const auto& entry) { return now - entry.second >= recent.interval; });
    }
    if (recent.logged.size() < kRemembered) {
        recent.logged[message] = now;
    }
    return false;
}

void WriteLine(const std::string& line) {
    // Root's own log: another account's process may not write it (it could empty it of the
    // evidence), so its faults go to the journal.
    UniqueFd fd = ::geteuid() == 0
                      ? OpenSharedFile(paths::ErrorLog(), O_WRONLY | O_APPEND | O_CREAT, 0644)
                      : UniqueFd();
    if (!fd) {
        ::syslog(LOG_ERR, "%s", line.c_str());
        return;
    }
    // One write at the end of the file keeps lines of different processes whole.
    if (::write(fd.get(), line.data(), line.size()) >= 0) {
        ::fdatasync(fd.get());
    }
}

}  // namespace

void LogError(const char* format, ...) {
    // Saved because formatting, the file write and syslog may change errno, and callers may still
    // read it after logging.
    const int savedErrno = errno;
    // Room for 1022 characters of up to four bytes each, plus the terminator.
    std::string message(kMessageCharacters * 4 + 1, '\0');
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(message.data(), message.size(), format, arguments);
    va_end(arguments);
    // vsnprintf returns the untruncated length, so a 5000-byte result is kept as the 4088 bytes
    // that fit. An encoding error leaves an empty message.
    message.resize(length < 0 ? 0 : std::min<std::size_t>(length, message.size() - 1));
    CutToCharacters(message, kMessageCharacters);
    if (LoggedLately(message)) {
        errno = savedErrno;
        return;
    }

    const LocalTime now = BreakDownLocal(Now());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d, %02d/%02d/%02d", now.hour, now.minute,
                  now.second, now.month, now.day, now.year % 100);
    std::string line;
    line.reserve(64 + ModulePath().size() + message.size());
    line.append(stamp)
        .append(", ")
        .append(ModulePath())
        .append(", ")
        .append(message)
        .append("\r\n");
    WriteLine(line);
    errno = savedErrno;
}

void SetRepeatInterval(std::chrono::seconds interval) {
    RecentMessages& recent = Recent();
    const std::lock_guard lock(recent.guard);
    recent.interval = interval;
    recent.logged.clear();
}

int ShowSysError(uint32_t code, std::string_view subject) {
    // Read before LogError runs. The caller's code is printed when it is nonzero, otherwise this
    // system error number.
    const uint32_t systemError = static_cast<uint32_t>(errno);
    char codeText[32];
    if (code != 0) {
        std::snprintf(codeText, sizeof codeText, "Code: 0x%X", code);
    } else {
        std::snprintf(codeText, sizeof codeText, "System Code: 0x%X", systemError);
    }
    LogError("ShowSysError: Code: %s, %.*s", codeText, static_cast<int>(subject.size()),
             subject.data());
    return 0;
}

}  // namespace zen
