/*
 * Keeps the administrator password hash and the mail-server and report passwords in a small
 * root-owned file of "name=value" lines. LoadSecrets checks the file before Parse reads it, and
 * SaveSecrets rewrites it whole through Hex. TakeInSecrets and GiveOutSecrets move the two
 * passwords between an options record and the file, clearing the record's secret fields.
 * MoveSecretsOutOfOptions carries secrets out of the enciphered options file into the store, then
 * rewrites that file and its backup with those fields empty.
 */
#include "common/db/secrets_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/db/data_file_key.h"
#include "common/db/error_log.h"
#include "common/db/options_file.h"
#include "common/db/password_hash.h"
#include "platform/root.h"
#include "platform/shared_file.h"
#include "platform/text.h"

namespace zen {
namespace {

// One "name=value" line each; the texts as hexadecimal UTF-16LE units, so that every stored
// unit comes back exactly.
constexpr std::string_view kHashKey = "password-hash";
constexpr std::string_view kServerKey = "server-password";
constexpr std::string_view kReportKey = "report-password";
constexpr std::size_t kLargestFile = 4096;

// Four lowercase digits per UTF-16 unit, most significant nibble first: the unit 0x00e9 gives
// "00e9", so n units give 4n characters.
std::string Hex(std::u16string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char16_t unit : text) {
        for (int shift = 12; shift >= 0; shift -= 4) {
            hex.push_back(kDigits[(unit >> shift) & 0xF]);
        }
    }
    return hex;
}

std::optional<std::u16string> FromHex(std::string_view hex) {
    // Only whole groups of four digits decode. A length of 6 fails, and so does any uppercase or
    // non-hex character below.
    if (hex.size() % 4 != 0) {
        return std::nullopt;
    }
    std::u16string text;
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        char16_t unit = 0;
        for (std::size_t j = i; j < i + 4; ++j) {
            const char c = hex[j];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            unit = static_cast<char16_t>((unit << 4) | digit);
        }
        text.push_back(unit);
    }
    return text;
}

// Lines without "=" and unknown keys are skipped. A key seen twice keeps its last value, and the
// value is everything after the first "=". The hash is kept as written, but a password value that
// is not valid hex fails the whole parse, so no half-read set of secrets comes back.
std::optional<Secrets> Parse(std::string_view text) {
    Secrets secrets;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string_view key = std::string_view(line).substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (key == kHashKey) {
            secrets.passwordHash = value;
        } else if (key == kServerKey || key == kReportKey) {
            const std::optional<std::u16string> decoded = FromHex(value);
            if (!decoded) {
                return std::nullopt;
            }
            (key == kServerKey ? secrets.serverPassword : secrets.reportPassword) = *decoded;
        }
    }
    return secrets;
}

// The array is taken by reference so that sizeof covers all N units.
template <std::size_t N>
void Clear(char16_t (&field)[N]) {
    std::memset(field, 0, sizeof field);
}

}  // namespace

std::filesystem::path SecretsFilePath() {
    return paths::DataDir() / "secrets";
}

std::optional<Secrets> LoadSecrets() {
    const std::filesystem::path path = SecretsFilePath();
    UniqueFd fd = OpenSharedFile(path, O_RDONLY);
    if (!fd) {
        // A missing file is the state before any save, so it reads as empty secrets. Any other
        // open error gives nothing.
        if (errno == ENOENT) {
            return Secrets{};
        }
        return std::nullopt;
    }
    struct stat status {};
    // Checked on the open descriptor, so the checks cover the very file that is read: owner uid 0,
    // no group or other permission bits, at most kLargestFile bytes.
    if (::fstat(fd.get(), &status) != 0 || status.st_uid != 0 || (status.st_mode & 077) != 0 ||
        status.st_size > static_cast<off_t>(kLargestFile)) {
        LogError("The secrets file is not root's alone; its secrets are not used");
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    // A short read fails the load rather than parsing part of the file.
    if (ReadFully(fd.get(), text.data(), text.size()) != text.size()) {
        return std::nullopt;
    }
    return Parse(text);
}

bool SaveSecrets(const Secrets& secrets) {
    const std::string text = std::string(kHashKey) + "=" + secrets.passwordHash + "\n" +
                             std::string(kServerKey) + "=" + Hex(secrets.serverPassword) + "\n" +
                             std::string(kReportKey) + "=" + Hex(secrets.reportPassword) + "\n";
    return ReplaceFile(SecretsFilePath(), std::as_bytes(std::span(text)), kSecretsFileMode);
}

void TakeInSecrets(Options& record) {
    // Cleared before the root check, so a non-root process or a failed load leaves all three
    // fields empty. The administrator password is never put back, since the store holds only its
    // hash.
    Clear(record.password);
    Clear(record.serverPassword);
    Clear(record.reportPassword);
    if (::geteuid() != 0) {
        return;
    }
    if (const std::optional<Secrets> secrets = LoadSecrets()) {
        SetFieldText(record.serverPassword, secrets->serverPassword);
        SetFieldText(record.reportPassword, secrets->reportPassword);
    }
}

bool GiveOutSecrets(Options& record) {
    // When the store cannot be read, this returns false and leaves the record's fields as they
    // are.
    std::optional<Secrets> secrets = LoadSecrets();
    if (!secrets) {
        return false;
    }
    Secrets wanted = *secrets;
    wanted.serverPassword = FieldText(record.serverPassword);
    wanted.reportPassword = FieldText(record.reportPassword);
    Clear(record.password);
    Clear(record.serverPassword);
    Clear(record.reportPassword);
    // The file is rewritten only when a password changed.
    return wanted == *secrets || SaveSecrets(wanted);
}

bool MoveSecretsOutOfOptions() {
    const std::filesystem::path path = OptionsFilePath();
    UniqueFd fd = OpenSharedFile(path, O_RDONLY);
    if (!fd) {
        // No options file means nothing to move, which counts as success.
        return errno == ENOENT;
    }
    Options stored{};
    if (ReadFully(fd.get(), &stored, sizeof stored) != sizeof stored) {
        return false;
    }
    fd.reset();
    DataFileKey::Decipher(stored);
    const std::u16string_view password = FieldText(stored.password);
    const std::u16string_view server = FieldText(stored.serverPassword);
    const std::u16string_view report = FieldText(stored.reportPassword);
    if (password.empty() && server.empty() && report.empty()) {
        return true;
    }
    std::optional<Secrets> secrets = LoadSecrets();
    if (!secrets) {
        return false;
    }
    // What the store holds already was set since, so it wins.
    if (secrets->passwordHash.empty() && !password.empty()) {
        secrets->passwordHash = HashPassword(password);
    }
    if (secrets->serverPassword.empty()) {
        secrets->serverPassword = server;
    }
    if (secrets->reportPassword.empty()) {
        secrets->reportPassword = report;
    }
    // An empty hash for a non-empty password means hashing failed. The options file is then left
    // as it was, so its secrets are cleared only once the store holds them.
    if ((!password.empty() && secrets->passwordHash.empty()) || !SaveSecrets(*secrets)) {
        return false;
    }
    Clear(stored.password);
    Clear(stored.serverPassword);
    Clear(stored.reportPassword);
    DataFileKey::Encipher(stored);
    const auto bytes = std::as_bytes(std::span(&stored, 1));
    // The old copy holds the secrets too: it is replaced with the file.
    if (!ReplaceFile(path, bytes, kDataFileMode) ||
        !ReplaceFile(paths::BackupDir() / path.filename(), bytes, kSecretsFileMode)) {
        return false;
    }
    LogError("The passwords were moved out of the options file into root's secrets file");
    return true;
}

}  // namespace zen
