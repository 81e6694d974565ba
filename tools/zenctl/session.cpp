/*
 * Holds one command's shared state: the rules database, opened on first need, and whether the
 * password gate has been passed, so a command that calls Admin several times prompts only once.
 * Finish turns a failed edit status into a CommandError with a matching exit code, or emits the
 * done message as text and JSON.
 */
#include "tools/zenctl/session.h"

#include "platform/root.h"
#include "platform/text.h"
#include "tools/zenctl/password_gate.h"

namespace zen::ctl {

Session::Session(Invocation invocation, Output& output)
    : invocation_(std::move(invocation)), output_(output) {}

Session::~Session() = default;

// db_ is set only after Init succeeds, so a failed open throws and the next call tries again.
CDBManager& Session::Db() {
    if (db_) {
        return *db_;
    }
    auto db = std::make_unique<CDBManager>();
    // An administrator's tool is not the console user's session: it must not make the
    // console user current, which would add an unknown one to "Guests".
    db->SetCurrentUserName(u"");
    if (db->Init(false) == 0) {
        throw CommandError(kExitNoDatabase, "cannot open the rules database in " +
                                                paths::DataDir().string() +
                                                " (run \"zenctl init\" to create it; details in " +
                                                paths::ErrorLog().string() + ")");
    }
    db_ = std::move(db);
    return *db_;
}

CDBManager& Session::Admin() {
    CDBManager& db = Db();
    // admitted_ is set only after the gate returns; a wrong password throws first, leaving it
    // false.
    if (!admitted_) {
        PasswordGate(invocation_.passwordFile);
        admitted_ = true;
    }
    return db;
}

// Any status not listed here falls to kExitRefused.
int ExitCodeOf(EditStatus status) {
    switch (status) {
        case EditStatus::Done:
            return kExitOk;
        case EditStatus::BadName:
        case EditStatus::TooLong:
        case EditStatus::OutOfRange:
            return kExitUsage;
        case EditStatus::SaveFailed:
            return kExitNoDatabase;
        default:
            return kExitRefused;
    }
}

// The subject is quoted in the error so the user sees which name or value the edit was refused
// for.
void Session::Finish(EditStatus status, std::string_view subject, const std::string& done) {
    if (status != EditStatus::Done) {
        throw CommandError(ExitCodeOf(status), "\"" + std::string(subject) +
                                                   "\": " + std::string(EditStatusText(status)));
    }
    output_.Emit(Json::Object().Set("done", true).Set("message", done),
                 [&](std::ostream& out) { out << done << '\n'; });
}

}  // namespace zen::ctl
