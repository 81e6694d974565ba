#include "platform/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zen {
namespace fs = std::filesystem;

const fs::path& Root() {
    return Env().root;
}

namespace paths {
fs::path DataDir() {
    return Root() / "var/lib/zentimo";
}
fs::path ErrorLog() {
    return Root() / "var/log/zen-err.log";
}
fs::path BackupDir() {
    return Root() / "var/backups/zentimo";
}
fs::path RunDir() {
    return Root() / "run/zentimo";
}
fs::path TimeSocket() {
    return RunDir() / "ZenNamedPipe";
}
fs::path ControlSocket() {
    return RunDir() / "control";
}
fs::path ActionsLog() {
    return RunDir() / "actions.log";
}
fs::path SeatFile() {
    return RunDir() / "seat";
}
fs::path UserSliceFile() {
    return RunDir() / "user-slice";
}
fs::path MediaForbidden() {
    return RunDir() / "media-forbidden";
}
fs::path AutostartEntry() {
    return Root() / "etc/xdg/autostart/zencp.desktop";
}
fs::path ConfFile() {
    return Root() / "etc/zentimo/zentimo.conf";
}
fs::path PreloadList() {
    return Root() / "etc/ld.so.preload";
}
fs::path ServiceUnit() {
    return Root() / "etc/systemd/system/zensvc.service";
}
fs::path PolkitRule() {
    return Root() / "etc/polkit-1/rules.d/50-zentimo-udisks.rules";
}
fs::path MachineIdFile() {
    return Root() / "etc/machine-id";
}
fs::path ProgramFolder() {
    return fs::path(ZEN_PREFIX);
}
fs::path ManualDir() {
    return ProgramFolder() / "share/zentimo/manual";
}
}  // namespace paths

namespace {

// Makes every missing directory down to `dir`. Root makes the last one its own with exactly
// `mode`, whatever the umask, and takes back one an older installation opened up to others;
// any other account only finds out whether it is there. A directory of the system itself (the
// log folder) that stands there already is left as its distribution made it.
enum class Existing { TakeBack, Leave };
bool MakeDirectory(const fs::path& dir, mode_t mode, Existing existing = Existing::TakeBack) {
    const bool root = ::geteuid() == 0;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(dir, error))) {
        if (!root) {
            return false;
        }
        fs::create_directories(dir.parent_path(), error);
        if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat status {};
    if (::lstat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    if (!root || existing == Existing::Leave ||
        (status.st_uid == 0 && status.st_gid == 0 && (status.st_mode & 07777) == mode)) {
        return true;
    }
    return ::lchown(dir.c_str(), 0, 0) == 0 && ::chmod(dir.c_str(), mode) == 0;
}

}  // namespace

bool EnsureSharedDirectories() {
    const bool data = MakeDirectory(paths::DataDir(), kServiceDirectoryMode);
    const bool run = MakeDirectory(paths::RunDir(), kServiceDirectoryMode);
    const bool log =
        MakeDirectory(paths::ErrorLog().parent_path(), kServiceDirectoryMode, Existing::Leave);
    const bool backups = MakeDirectory(paths::BackupDir(), kBackupDirectoryMode);
    return data && run && log && (backups || ::geteuid() != 0);
}

}  // namespace zen
