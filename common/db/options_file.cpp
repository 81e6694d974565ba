/*
 * Loads and saves the enciphered options record, which is kept in a hidden data file, with each
 * call serialized by a named mutex. A save by a process not running as root is sent to the service
 * as enciphered bytes. A save by root moves the secrets into root's own store, enciphers the
 * record and replaces the file. A load deciphers the file and puts the secrets back before the
 * caller's record is touched.
 */
#include "common/db/options_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/db/data_file_key.h"
#include "common/db/error_log.h"
#include "common/db/machine_id.h"
#include "common/db/secrets_store.h"
#include "common/db/service_request.h"
#include "platform/shared_file.h"

namespace zen {
namespace {

constexpr uint32_t kSerializeFailed = 0x80040404;

// Shows the system error, logs it and returns 0, so that callers can return its result directly.
int ReportOpenFailure() {
    ShowSysError(kSerializeFailed, "Options::Serialize");
    LogError("Failed to load options, Code: 0x70C2");
    return 0;
}

}  // namespace

bool IsOptionsImage(std::span<const std::byte> bytes) {
    // As a signature test, the bytes must be exactly one record long, and once deciphered every
    // reserved2 byte must be zero.
    if (bytes.size() != sizeof(Options)) {
        return false;
    }
    Options record;
    std::memcpy(&record, bytes.data(), sizeof record);
    DataFileKey::Decipher(record);
    return std::ranges::all_of(record.reserved2, [](uint8_t byte) { return byte == 0; });
}

std::filesystem::path OptionsFilePath() {
    return HiddenDataFileName(kOptionsSeed);
}

int SerializeOptions(Options& record, bool write, bool missingIsFine, bool quiet,
                     NamedMutex& optionsMutex) {
    NamedMutexLock lock(optionsMutex);
    if (!lock.owns()) {
        return ReportOpenFailure();
    }
    const std::filesystem::path path = OptionsFilePath();
    if (write && ::geteuid() != 0) {
        // Root alone writes the options: the service checks and saves them, and keeps a
        // secret given here in its own store.
        Options stored = record;
        DataFileKey::Encipher(stored);
        const request::Reply saved =
            request::SaveFile(path.filename().string(), std::as_bytes(std::span(&stored, 1)));
        if (!saved.ok) {
            LogError("The service did not save the options: %s", saved.text.c_str());
            return 0;
        }
        return 1;
    }
    if (write) {
        Options stored = record;
        // The secrets go to root's own store; the record on disk keeps its fields empty.
        if (!GiveOutSecrets(stored)) {
            LogError("Failed to save the passwords in the secrets file");
            return ReportOpenFailure();
        }
        DataFileKey::Encipher(stored);
        if (!ReplaceFile(path, std::as_bytes(std::span(&stored, 1)), kDataFileMode)) {
            return ReportOpenFailure();
        }
        return 1;
    }
    // A missing file counts as success when missingIsFine, and `record` is left as it was; quiet
    // only mutes the log lines for a missing or short file.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (missingIsFine) {
            return 1;
        }
        if (!quiet) {
            LogError("Failed to load options, Code: 0x70C1");
        }
        return 0;
    }
    UniqueFd fd = OpenSharedFile(path, O_RDONLY);
    if (!fd) {
        return ReportOpenFailure();
    }
    Options stored{};
    // On a short read `record` is unchanged; it is assigned only after a full read, the decipher
    // and the secrets step.
    if (ReadFully(fd.get(), &stored, sizeof stored) != sizeof stored) {
        if (!quiet) {
            LogError("Failed to load options, Code: 0x70C3");
        }
        return 0;
    }
    DataFileKey::Decipher(stored);
    TakeInSecrets(stored);
    record = stored;
    return 1;
}

}  // namespace zen
