#include "common/db/password_hash.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

#include "platform/text.h"

namespace zen {
namespace {

// crypt_r's state is large (about 32 KiB): on the heap, and wiped after use as it held the
// password.
struct CryptState {
    crypt_data data{};
    ~CryptState() { explicit_bzero(&data, sizeof data); }
};

std::string Crypt(std::u16string_view password, const char* setting) {
    std::string utf8 = Utf16ToUtf8(password);
    const auto state = std::make_unique<CryptState>();
    const char* hashed = ::crypt_r(utf8.c_str(), setting, &state->data);
    explicit_bzero(utf8.data(), utf8.size());
    // A failure yields null or a string starting with '*', never a hash.
    return hashed == nullptr || hashed[0] == '*' ? std::string() : std::string(hashed);
}

}  // namespace

std::string HashPassword(std::u16string_view password) {
    if (password.empty()) {
        return {};
    }
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Null entropy: libxcrypt draws the salt from the system's random source.
    if (::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        return {};
    }
    return Crypt(password, setting);
}

bool HashMatches(std::string_view hash, std::u16string_view given) {
    if (hash.empty() || given.empty()) {
        return false;
    }
    const std::string stored(hash);
    const std::string computed = Crypt(given, stored.c_str());
    return !computed.empty() && computed.size() == stored.size() &&
           CRYPTO_memcmp(computed.data(), stored.data(), stored.size()) == 0;
}

}  // namespace zen
