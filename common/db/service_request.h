#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zen {

// Root is the only writer of the rules: a process of another account sends its saves to the
// service over the request socket run/zentimo/request, which knows the caller by its
// credentials, checks the administrator password (or the short-lived token it handed out
// for it), checks the content and saves it as its own.
//
// One request or reply is a frame: a 32-bit little-endian length, then that many bytes:
// fields separated by NUL bytes; the last field of a request is raw bytes.
namespace request {

inline constexpr char kState[] = "state";            // -> "password=0" or "password=1"
inline constexpr char kLogin[] = "login";            // -> the token
inline constexpr char kSave[] = "save";              // file name, image -> ""
inline constexpr char kPassword[] = "password";      // the new password -> ""
inline constexpr char kTakeMessages[] = "messages";  // -> the first message, taken
// The largest frame either side accepts: the largest table file and a little more.
inline constexpr std::size_t kLargestFrame = std::size_t{16} << 20 | 4096;

// A wrong password costs up to a minute before the answer; a save takes milliseconds.
inline constexpr int kReplyWaitMs = 75'000;

struct Reply {
    bool ok = false;
    std::string text;  // the answer, or why the request was refused
};

// The administrator password the user of this process gave; the next request that needs it
// logs in with it, and later ones use the token the service returned.
void SetPassword(std::u16string_view password);
// Forgets the password and the token.
void ForgetCredentials();

// Whether the database has an administrator password; nothing when the service cannot be
// asked.
std::optional<bool> PasswordIsSet();
// Checks `password` with the service and keeps the token on success. A wrong password is
// answered only after the service's delay.
Reply Login(std::u16string_view password);
// Saves a whole file of the data directory (a table image or the options record).
Reply SaveFile(std::string_view fileName, std::span<const std::byte> image);
// Sets the administrator password ("" removes it).
Reply SetAdminPassword(std::u16string_view password);
// Takes the messages for the caller's group out of ZenMsg: the first one's text ("" when none
// waits).
Reply TakeMessages();

// The transport, for the service and the tests: reads or writes one frame on a socket.
bool WriteFrame(int fd, std::string_view payload);
std::optional<std::string> ReadFrame(int fd, std::size_t largest = kLargestFrame,
                                     int waitMs = kReplyWaitMs);

}  // namespace request
}  // namespace zen
