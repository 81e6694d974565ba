#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace zen {

class CDBManager;

// The service's request socket run/zentimo/request: the only door through which a process of
// another account changes the rules (see common/db/service_request.h for the frames). The
// caller is known by SO_PEERCRED; the administrator password, or a token handed out for it per
// account and session, is checked here, a wrong one answered only after a delay that doubles per
// failure of that account (1 s up to 60 s); the content is checked as a file of its kind, then
// saved as root saves, with its last good copy. Every accepted change and every wrong password is
// one line of the warnings log naming the account.
// Beside it, the report socket run/zentimo/report takes the network filter's datagrams
// (common/db/filter_report.h): only about the sender's own uid, at the rates the filter keeps.
class RequestServer {
public:
    explicit RequestServer(CDBManager& db);
    ~RequestServer();
    RequestServer(const RequestServer&) = delete;
    RequestServer& operator=(const RequestServer&) = delete;

    // Listens and serves on a thread of its own; false when the socket cannot be had.
    bool Start();
    void Stop();
    // Writes every report waiting on the report socket now (the serving thread does it as they
    // come): a datagram sent before this call is in the tables when it returns.
    void TakeWaitingReports();

private:
    struct Caller;
    struct Throttle;
    struct Token;
    void Serve();
    void Answer(UniqueFd connection);
    std::string Handle(const Caller& caller, std::string_view payload);
    // "" when admitted, else why not.
    std::string Admit(const Caller& caller, std::string_view credential);
    bool CheckPassword(const Caller& caller, std::string_view password);
    std::string NewToken(const Caller& caller);
    std::string Save(const Caller& caller, std::string_view fileName, std::string_view image);
    std::string SetPassword(const Caller& caller, std::string_view password);
    std::string TakeMessages(const Caller& caller);
    void Record(const Caller& caller, std::u16string_view text, std::u16string_view detail);
    void TakeReport(uid_t sender, pid_t pid, std::string_view bytes);

    CDBManager& db_;
    UniqueFd listener_;
    UniqueFd reports_;
    // When each (uid, process) last had a warning written, and each uid a message: the filter
    // writes one warning per process every 5 s, and nothing may flood the tables faster.
    std::map<std::pair<uid_t, pid_t>, int64_t> lastWarning_;
    std::map<uid_t, int64_t> lastMessage_;
    std::mutex reportsGuard_;  // one taker of the reports at a time
    UniqueFd stopWake_;
    std::thread thread_;
    std::atomic<int> answering_{0};
    // Raised by Stop: a wrong password's delay under way ends at once.
    std::mutex stopGuard_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::mutex guard_;  // the throttles and tokens
    std::map<uid_t, std::shared_ptr<Throttle>> throttles_;
    std::map<std::string, Token> tokens_;
};

// How long a wrong password's answer waits after `failures` failures in a row (1 s, doubling,
// at most 60 s).
std::chrono::seconds WrongPasswordDelay(int failures);

}  // namespace zen
