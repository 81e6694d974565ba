#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zen {

// The network filter writes nothing: what a filtered process of another account must record
// reaches the service as one datagram on run/zentimo/report, which the service takes only
// about the sender's own uid (the kernel's SCM_CREDENTIALS) and writes itself.
//
// A datagram: its kind, the uid it is about (32 bits, little-endian), then UTF-8 fields
// separated by NUL bytes.
namespace report {

enum class Kind : char {
    Warning = 'W',         // text, program, kind (decimal), second text
    Message = 'M',         // text, tick (decimal)
    InternetMinute = 'I',  // no fields: count the sender's Internet minute
};

inline constexpr std::size_t kLargestDatagram = 8192;

// Each returns false when the service did not take the datagram (not running, or its queue
// full); nothing waits.
bool SendWarning(std::u16string_view text, std::u16string_view program, uint32_t kind,
                 std::u16string_view secondText);
bool SendMessage(std::u16string_view text, uint32_t tick);
bool SendInternetMinute();

struct Datagram {
    Kind kind{};
    uid_t claimedUid = 0;
    std::u16string fields[4];
};
// Reads a datagram's bytes; nothing when they are not one.
std::optional<Datagram> ParseDatagram(std::string_view bytes);
// The bytes of a datagram, for the sender and the tests.
std::string DatagramBytes(Kind kind, uid_t uid, std::initializer_list<std::u16string_view> fields);

}  // namespace report
}  // namespace zen
