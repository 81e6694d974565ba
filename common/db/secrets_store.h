#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/db/records.h"

namespace zen {

// The secrets of the rules live apart from every file another account can read: in one file
// of the data directory that only root reads and writes. The options record keeps its secret
// fields empty on disk.
inline constexpr mode_t kSecretsFileMode = 0600;

std::filesystem::path SecretsFilePath();

struct Secrets {
    std::string passwordHash;  // the administrator password's yescrypt hash; "" when none is set
    std::u16string serverPassword;  // the mail server's
    std::u16string reportPassword;  // the daily report archive's
    bool operator==(const Secrets&) const = default;
};

// Root only. A missing file holds no secrets; nothing when the file cannot be read or is not
// root's alone (then no secret in it is trusted).
std::optional<Secrets> LoadSecrets();
// Replaces the file whole (root's, 0600); false (errno set) on failure.
bool SaveSecrets(const Secrets& secrets);

// Root only: the mail-server and report passwords move between the record in memory and the
// store. Taken in after every read of the options file (whatever that file held there is
// dropped), given out before every write, which then writes the record's fields empty.
void TakeInSecrets(Options& record);
bool GiveOutSecrets(Options& record);

// Moves secrets that an older installation kept in the options file into the store (the
// administrator password as its hash) and empties those fields on disk. Root, at the service's
// start and at the set-up; true when nothing was left to move or all of it moved.
bool MoveSecretsOutOfOptions();

}  // namespace zen
