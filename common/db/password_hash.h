#pragma once

#include <string>
#include <string_view>

namespace zen {

// The administrator password is kept only as a salted slow hash (yescrypt), of its UTF-8 form.
// "" when the password is empty (none set) or the hash cannot be made.
std::string HashPassword(std::u16string_view password);
// Whether `given` is the password `hash` was made of; an empty hash matches nothing.
bool HashMatches(std::string_view hash, std::u16string_view given);

}  // namespace zen
