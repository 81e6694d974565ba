/*
 * Client side of the request socket. Ask builds one NUL-separated request, sends it as a frame on
 * a fresh connection and splits the reply into status and text. A process-wide password and token
 * sit in Held() under a mutex. Credential turns the password into a token by logging in, and
 * WithCredential repeats a request once when the token has expired. WriteFrame and ReadFrame move
 * length-prefixed frames with a bounded poll before each send or receive.
 */
#include "common/db/service_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/root.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace zen::request {
namespace {

// A wrong password costs up to a minute before the answer; a save takes milliseconds.

struct Credentials {
    // Guards both fields. Credential drops it while it logs in.
    std::mutex guard;
    std::string password;  // UTF-8
    std::string token;
};

Credentials& Held() {
    static Credentials credentials;
    return credentials;
}

// Retries poll after EINTR, each time with the full wait again. A time-out or any other error
// gives false.
bool WaitFor(int fd, short events, int waitMs = kReplyWaitMs) {
    pollfd one{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&one, 1, waitMs);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// The path needs room for its terminating NUL, so a path as long as sun_path is refused. A failed
// socket call also gives an empty descriptor.
UniqueFd Connect() {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (paths::RunDir() / "request").string();
    if (!fd || path.size() >= sizeof address.sun_path) {
        return UniqueFd();
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return UniqueFd();
    }
    return fd;
}

// The payload is verb, credential and argument, each ending in NUL, then the raw body. Ask(kState,
// "", "") sends "state" plus three NULs, 8 bytes. Each call opens its own connection.
Reply Ask(std::string_view verb, std::string_view credential, std::string_view argument,
          std::span<const std::byte> body = {}) {
    std::string payload;
    payload.reserve(verb.size() + credential.size() + argument.size() + body.size() + 3);
    payload.append(verb).push_back('\0');
    payload.append(credential).push_back('\0');
    payload.append(argument).push_back('\0');
    payload.append(reinterpret_cast<const char*>(body.data()), body.size());
    const UniqueFd service = Connect();
    if (!service) {
        return Reply{false, "the service zensvc does not answer"};
    }
    if (!WriteFrame(service.get(), payload)) {
        return Reply{false, "the service zensvc hung up"};
    }
    const std::optional<std::string> answer = ReadFrame(service.get());
    if (!answer) {
        return Reply{false, "the service zensvc hung up"};
    }
    // The status is the text before the first NUL. "ok", NUL, "abc" gives ok with text "abc". An
    // answer without NUL is all status with an empty text.
    const std::size_t split = answer->find('\0');
    const std::string status = answer->substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : answer->substr(split + 1);
    return Reply{status == "ok", text};
}

// The token when there is one, else the password: logs in first when only a password is held,
// so that the password crosses the socket once per process.
std::string Credential() {
    Credentials& held = Held();
    std::unique_lock lock(held.guard);
    if (!held.token.empty()) {
        return "t:" + held.token;
    }
    if (held.password.empty()) {
        return "";
    }
    // The lock is released during the login so other threads are not held for the service's delay
    // on a wrong password. A failed login still sends the password itself as the credential,
    // prefixed "p:" instead of "t:".
    const std::string password = held.password;
    lock.unlock();
    const Reply login = Ask(kLogin, "p:" + password, "");
    lock.lock();
    if (login.ok) {
        held.token = login.text;
        return "t:" + held.token;
    }
    return "p:" + password;
}

// A token the service no longer knows (it expired, or the service started again) is
// dropped and the request is made once more with the password.
template <typename Request>
Reply WithCredential(Request&& request) {
    // Only the exact text "token expired" triggers the single retry. The cleared token makes
    // Credential log in again with the held password.
    Reply reply = request(Credential());
    if (!reply.ok && reply.text == "token expired") {
        {
            const std::lock_guard lock(Held().guard);
            Held().token.clear();
        }
        reply = request(Credential());
    }
    return reply;
}

}  // namespace

// The old token is dropped so that the next request logs in with the new password.
void SetPassword(std::u16string_view password) {
    const std::lock_guard lock(Held().guard);
    Held().password = Utf16ToUtf8(password);
    Held().token.clear();
}

void ForgetCredentials() {
    const std::lock_guard lock(Held().guard);
    Held().password.clear();
    Held().token.clear();
}

// Any successful reply other than "password=1" counts as no password set.
std::optional<bool> PasswordIsSet() {
    const Reply reply = Ask(kState, "", "");
    if (!reply.ok) {
        return std::nullopt;
    }
    return reply.text == "password=1";
}

// The request is made without the lock. A failed login leaves the held password and token
// unchanged.
Reply Login(std::u16string_view password) {
    const std::string utf8 = Utf16ToUtf8(password);
    Reply reply = Ask(kLogin, "p:" + utf8, "");
    const std::lock_guard lock(Held().guard);
    if (reply.ok) {
        Held().password = utf8;
        Held().token = reply.text;
    }
    return reply;
}

Reply SaveFile(std::string_view fileName, std::span<const std::byte> image) {
    return WithCredential(
        [&](const std::string& credential) { return Ask(kSave, credential, fileName, image); });
}

// The new password travels as the UTF-8 body. On success it is kept, so the next request logs in
// with it.
Reply SetAdminPassword(std::u16string_view password) {
    const std::string utf8 = Utf16ToUtf8(password);
    const Reply reply = WithCredential([&](const std::string& credential) {
        return Ask(kPassword, credential, "", std::as_bytes(std::span(utf8)));
    });
    if (reply.ok) {
        // The old password and its token are no longer good.
        const std::lock_guard lock(Held().guard);
        Held().password = utf8;
        Held().token.clear();
    }
    return reply;
}

// Sent with no credential.
Reply TakeMessages() {
    return Ask(kTakeMessages, "", "");
}

// A payload over kLargestFrame is refused before anything is sent. The frame is the four bytes of
// the length as this host stores them, then the payload. MSG_NOSIGNAL makes a closed peer an error
// instead of a signal. A partial send just continues with the rest.
bool WriteFrame(int fd, std::string_view payload) {
    if (payload.size() > kLargestFrame) {
        return false;
    }
    const uint32_t length = static_cast<uint32_t>(payload.size());
    std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(payload);
    std::string_view left = frame;
    while (!left.empty()) {
        if (!WaitFor(fd, POLLOUT)) {
            return false;
        }
        const ssize_t sent = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        left.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// A length above `largest` is refused before any buffer is allocated. A receive of 0 bytes,
// meaning the peer closed, fails. Each wait allows waitMs, so a frame arriving in several pieces
// can take longer in total.
std::optional<std::string> ReadFrame(int fd, std::size_t largest, int waitMs) {
    const auto readExactly = [fd, waitMs](char* into, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            if (!WaitFor(fd, POLLIN, waitMs)) {
                return false;
            }
            const ssize_t n = ::recv(fd, into + got, size - got, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    uint32_t length = 0;
    if (!readExactly(reinterpret_cast<char*>(&length), sizeof length) || length > largest) {
        return std::nullopt;
    }
    std::string payload(length, '\0');
    if (!readExactly(payload.data(), payload.size())) {
        return std::nullopt;
    }
    return payload;
}

}  // namespace zen::request
