/*
 * Builds, sends and parses the report datagrams a process passes to the service. DatagramBytes
 * lays out a kind byte, a 32-bit uid and NUL-separated UTF-8 fields. Send delivers them to the
 * report socket under RunDir with the sender's credentials attached, and ParseDatagram reverses
 * DatagramBytes for the receiver. Each Send* helper turns its numbers into decimal text fields and
 * claims the effective uid.
 */
#include "common/db/filter_report.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/root.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace zen::report {
namespace {

bool Send(const std::string& bytes) {
    // Non-blocking, so an absent service or a full queue fails the send at once.
    const UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (paths::RunDir() / "report").string();
    // The path needs room for its NUL inside sun_path, and oversized datagrams are refused before
    // anything is sent.
    if (!fd || path.size() >= sizeof address.sun_path || bytes.size() > kLargestDatagram) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The credentials go along explicitly: the effective uid, the one the filter enforces.
    ucred credentials{::getpid(), ::geteuid(), ::getegid()};
    // Aligned for cmsghdr and sized by CMSG_SPACE for one ucred, zero-filled so the padding is
    // defined.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof credentials)]{};
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof credentials);
    std::memcpy(CMSG_DATA(header), &credentials, sizeof credentials);
    // Succeeds only when the whole datagram went out; MSG_NOSIGNAL keeps a failed send from
    // raising SIGPIPE.
    return ::sendmsg(fd.get(), &message, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

std::string DatagramBytes(Kind kind, uid_t uid, std::initializer_list<std::u16string_view> fields) {
    std::string bytes(1, static_cast<char>(kind));
    const uint32_t claimed = uid;
    // The uid's four bytes, in the host's byte order.
    bytes.append(reinterpret_cast<const char*>(&claimed), sizeof claimed);
    bool first = true;
    // NULs go between fields only, never after the last. Message with "hi" and "7" gives 'M', four
    // uid bytes, "hi", NUL and "7", nine bytes in all; no fields gives five.
    for (const std::u16string_view field : fields) {
        if (!first) {
            bytes.push_back('\0');
        }
        first = false;
        bytes.append(Utf16ToUtf8(field));
    }
    return bytes;
}

bool SendWarning(std::u16string_view text, std::u16string_view program, uint32_t kind,
                 std::u16string_view secondText) {
    const std::u16string kindText = Utf8ToUtf16(std::to_string(kind));
    return Send(DatagramBytes(Kind::Warning, ::geteuid(), {text, program, kindText, secondText}));
}

bool SendMessage(std::u16string_view text, uint32_t tick) {
    const std::u16string tickText = Utf8ToUtf16(std::to_string(tick));
    return Send(DatagramBytes(Kind::Message, ::geteuid(), {text, tickText}));
}

bool SendInternetMinute() {
    return Send(DatagramBytes(Kind::InternetMinute, ::geteuid(), {}));
}

std::optional<Datagram> ParseDatagram(std::string_view bytes) {
    if (bytes.size() < 5 || bytes.size() > kLargestDatagram) {
        return std::nullopt;
    }
    Datagram datagram;
    datagram.kind = static_cast<Kind>(bytes[0]);
    if (datagram.kind != Kind::Warning && datagram.kind != Kind::Message &&
        datagram.kind != Kind::InternetMinute) {
        return std::nullopt;
    }
    uint32_t claimed = 0;
    std::memcpy(&claimed, bytes.data() + 1, sizeof claimed);
    datagram.claimedUid = claimed;
    std::string_view rest = bytes.substr(5);
    // At most four fields are read and anything after the fourth is ignored. Fields the datagram
    // lacks stay empty, so five bytes alone yield one empty first field.
    for (std::u16string& field : datagram.fields) {
        const std::size_t end = rest.find('\0');
        // Strict conversion: one field that is not valid UTF-8 rejects the whole datagram.
        const std::optional<std::u16string> text = Utf8ToUtf16Strict(rest.substr(0, end));
        if (!text) {
            return std::nullopt;
        }
        field = *text;
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return datagram;
}

}  // namespace zen::report
