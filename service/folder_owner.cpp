#include "service/folder_owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/db/error_log.h"
#include "common/db/secrets_store.h"
#include "platform/root.h"
#include "platform/shared_file.h"
#include "platform/unique_fd.h"

namespace zen {
namespace fs = std::filesystem;

namespace {

bool AsRootMakes(const struct stat& status, mode_t mode) {
    return status.st_uid == 0 && status.st_gid == 0 && (status.st_mode & 07777) == mode;
}

// Objects of the run directory are root's and written by root alone; root-only ones (0600) are
// as good as readable ones (0644). Root's sockets are there for every account to connect to.
bool RunEntryIsRoots(const struct stat& status) {
    return status.st_uid == 0 &&
           (S_ISSOCK(status.st_mode) || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0);
}

// Every data file is readable by all but the secrets, which only root reads.
mode_t DataModeOf(const fs::path& name) {
    return name == SecretsFilePath().filename() ? kSecretsFileMode : kDataFileMode;
}

mode_t BackupModeOf(const fs::path&) {
    return kSecretsFileMode;
}

bool Remove(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        LogError("Unable to remove %s", path.c_str());
        return false;
    }
    return true;
}

// Makes the regular file root's with `mode`, through a descriptor so that a name swapped
// meanwhile is never followed.
bool TakeBackFile(const fs::path& path, mode_t mode) {
    const UniqueFd fd = OpenSharedFile(path, O_RDONLY);
    if (!fd || ::fchown(fd.get(), 0, 0) != 0 || ::fchmod(fd.get(), mode) != 0) {
        // Not a regular file of one name: nothing of ours, so it goes.
        return Remove(path);
    }
    return true;
}

// One folder whose files are all root's with `mode`. A data file that has a copy in the
// backups is removed, as anyone could have written it: the guard puts the copy back.
void TakeBackFiles(const fs::path& dir, mode_t (*modeOf)(const fs::path&), const fs::path* copies,
                   std::vector<std::string>& taken) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0) {
            continue;
        }
        const fs::path name = entry.path().filename();
        const mode_t mode = modeOf(name);
        if (S_ISREG(status.st_mode) && status.st_nlink == 1 && AsRootMakes(status, mode)) {
            continue;
        }
        const bool hasCopy = copies != nullptr && S_ISREG(status.st_mode) &&
                             fs::is_regular_file(fs::symlink_status(*copies / name, error));
        if ((S_ISREG(status.st_mode) && !hasCopy) ? TakeBackFile(entry.path(), mode)
                                                  : Remove(entry.path())) {
            taken.push_back(name.string());
        }
    }
}

void TakeBackRunEntries(std::vector<std::string>& taken) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(paths::RunDir(), error)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0 && !RunEntryIsRoots(status) &&
            Remove(entry.path())) {
            // The objects are made again by their next user; the sockets by the service.
            taken.push_back(entry.path().filename().string());
        }
    }
}

}  // namespace

std::vector<std::string> TakeBackServiceFolders() {
    std::vector<std::string> taken;
    if (::geteuid() != 0 || !EnsureSharedDirectories()) {
        return taken;
    }
    const fs::path backups = paths::BackupDir();
    TakeBackFiles(paths::DataDir(), DataModeOf, &backups, taken);
    TakeBackFiles(backups, BackupModeOf, nullptr, taken);
    TakeBackRunEntries(taken);
    struct stat status {};
    const fs::path log = paths::ErrorLog();
    if (::lstat(log.c_str(), &status) == 0 && !AsRootMakes(status, 0644) &&
        TakeBackFile(log, 0644)) {
        taken.push_back(log.filename().string());
    }
    return taken;
}

}  // namespace zen
