// An edit through the service's request socket: the panel's click as another account makes
// it, with the token the service handed out for the password. The real request server runs
// in this process; the client connects, sends the whole users table and waits for the save.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <vector>

#include "bench/bench_root.h"
#include "common/db/db_manager.h"
#include "common/db/rules_editor.h"
#include "common/db/service_request.h"
#include "platform/shared_file.h"
#include "service/request_server.h"

namespace {

void BM_EditThroughTheService(benchmark::State& state) {
    zen::bench::BenchRoot root;
    zen::CDBManager db;
    if (db.SaveOptionsAndNotify() != 1 || db.Init(true) != 1 ||
        zen::SetAdminPassword(db, u"parent") != zen::EditStatus::Done) {
        state.SkipWithError("cannot make the database");
        return;
    }
    zen::RequestServer server(db);
    if (!server.Start() || !zen::request::Login(u"parent").ok) {
        state.SkipWithError("the request socket does not answer");
        return;
    }
    const std::filesystem::path table = db.Users().FilePath();
    std::vector<std::byte> image(static_cast<std::size_t>(zen::StampOf(table).size));
    const zen::UniqueFd fd = zen::OpenSharedFile(table, O_RDONLY);
    zen::ReadFully(fd.get(), image.data(), image.size());
    for (auto _ : state) {
        if (!zen::request::SaveFile(table.filename().string(), image).ok) {
            state.SkipWithError("the save was refused");
            return;
        }
    }
    server.Stop();
    db.Term();
}
BENCHMARK(BM_EditThroughTheService)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
