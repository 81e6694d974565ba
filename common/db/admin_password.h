#pragma once

#include <string_view>

namespace zen {

// The administrator password guards every protected action of the panel and of zenctl; both
// decide with these two functions so that they always agree. Root's processes read its hash in
// the secrets store; another account's process asks the service, which also slows down
// guessing there.

// What the set-up, zenctl init and zenctl status say of a database without a password.
inline constexpr char kNoPasswordNotice[] =
    "No administrator password is set: anyone may change the rules. Set one with "
    "\"zenctl password\".";

// Whether a password is set; without one every gate passes without asking. When the service
// cannot be asked, a password counts as set: nothing could be saved anyway.
bool PasswordRequired();

// Whether the entry is the password exactly: UTF-16 units, case counts, no trimming. A match
// is kept as this process's credential for its saves through the service.
bool PasswordMatches(std::u16string_view given);

}  // namespace zen
