/*
 * Answers the two password questions for the panel and zenctl. Root decides from the secrets
 * store; any other account asks the service.
 */
#include "common/db/admin_password.h"

#include <unistd.h>

#include "common/db/password_hash.h"
#include "common/db/secrets_store.h"
#include "common/db/service_request.h"

namespace zen {

bool PasswordRequired() {
    if (::geteuid() == 0) {
        const std::optional<Secrets> secrets = LoadSecrets();
        // Secrets that cannot be read must not open every gate.
        return !secrets || !secrets->passwordHash.empty();
    }
    // Without an answer from the service, a password counts as set.
    return request::PasswordIsSet().value_or(true);
}

bool PasswordMatches(std::u16string_view given) {
    if (::geteuid() == 0) {
        const std::optional<Secrets> secrets = LoadSecrets();
        // Secrets that cannot be read never match.
        return secrets && HashMatches(secrets->passwordHash, given);
    }
    return request::Login(given).ok;
}

}  // namespace zen
