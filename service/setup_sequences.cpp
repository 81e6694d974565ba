#include "service/setup_sequences.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "common/db/admin_password.h"
#include "common/db/db_manager.h"
#include "common/db/error_log.h"
#include "common/db/rules_editor.h"
#include "common/db/secrets_store.h"
#include "platform/root.h"
#include "platform/text.h"
#include "service/folder_owner.h"
#include "service/service_host.h"
#include "service/service_manager.h"
#include "service/service_strings.h"
#include "service/setup_autostart.h"
#include "service/setup_export.h"
#include "service/setup_preload.h"
#include "service/setup_program_files.h"
#include "service/setup_removal.h"
#include "service/setup_terminal.h"

extern char** environ;

namespace zen {
namespace {

constexpr int kExitFailed = 1;
// The filter's list could not be read: the set-up ends there, as the installer always has.
constexpr int kExitFilterListUnreadable = 255;
// The service answers its stop code within a tick; the removal waits a little longer.
constexpr auto kServiceStopTimeout = std::chrono::seconds(15);

// Runs this program again with one verb and waits for it; its exit code, or -1.
int RunSecondInstance(const char* verb) {
    const std::string program = OwnProgramPath().string();
    char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(verb),
                               nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        LogError("SetupAll(): cannot start %s %s", program.c_str(), verb);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The parent chooses the administrator password on the set-up's terminal; without one (no
// terminal, or an empty answer) the set-up says plainly that none is set and how to set one.
void AskForThePassword() {
    if (PasswordRequired()) {
        return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<std::string> first =
            AskSecret("Choose the administrator password (empty for none): ");
        if (!first || first->empty()) {
            break;
        }
        const std::optional<std::string> again = AskSecret("Repeat the password: ");
        if (again != first) {
            std::fprintf(stderr, "The two entries differ.\n");
            continue;
        }
        CDBManager db;
        if (db.Init(false) == 1 && SetAdminPassword(db, Utf8ToUtf16(*first)) == EditStatus::Done) {
            std::fprintf(stderr, "The administrator password is set.\n");
            return;
        }
        std::fprintf(stderr, "The password could not be saved.\n");
        break;
    }
    std::fprintf(stderr, "%s\n", kNoPasswordNotice);
}

}  // namespace

int SetupAll() {
    // An older installation is converted first: its secrets moved out of the options file,
    // its folders made root's before anything is written into them.
    MoveSecretsOutOfOptions();
    EnsureSharedDirectories();
    TakeBackServiceFolders();
    {
        CDBManager defaults;
        defaults.ResetFiles();
        if (defaults.SaveOptionsAndNotify() == 0) {
            std::fprintf(stderr, "The default options could not be saved; nothing was set up.\n");
            return kExitFailed;
        }
    }
    RegisterAutostart(true);
    {
        CDBManager creator;
        if (creator.Init(true) != 0) {
            creator.Term();
        }
    }
    AskForThePassword();
    // The prefix is the machine's own: only a set-up of the machine itself may change it.
    if (RootIsSystem()) {
        SecureProgramFiles(paths::ProgramFolder());
    }
    if (InstallFilter(FilterLibraryPath()) == FilterSetup::ListUnreadable) {
        return kExitFilterListUnreadable;
    }
    return RunSecondInstance("-installAndRun") == 0 ? 0 : kExitFailed;
}

int RemoveAll() {
    OfferSettingsExport();
    RemoveService(std::string(ServiceString(kIdsServiceName)));
    RegisterAutostart(false);
    // A service still running would hide the drives again and put back the files deleted
    // below.
    if (!WaitForServiceStop(kServiceStopTimeout)) {
        LogError("RemoveAll(): the service did not stop");
    }
    ReleaseHiddenDrives();
    StopAllPanels();
    CDBManager().ResetFiles();
    RemoveDataFiles();
    RemoveFilter(FilterLibraryPath());
    return 0;
}

}  // namespace zen
