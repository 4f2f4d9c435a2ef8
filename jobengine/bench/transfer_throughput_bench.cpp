// A three-stream upload of a 2 GiB tree of 2,000 files through the real
// transfer agents and engine daemon on loopback, against one raw TCP copy of
// the same bytes (tar | socat; goal: at least 0.7x its throughput) and
// against rsync -a --whole-file to a local rsync daemon (goal: at least
// 1.0x its throughput).
#include <benchmark/benchmark.h>
#include <keytables.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine_env.h"
#include "job_fixture.h"
#include "jobengine.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr size_t kFileSize = 1 << 20;
constexpr uint64_t kTotal = static_cast<uint64_t>(kFiles) * kFileSize;

void set_text(const char* key, const char* name, const std::string& value) {
    new_reg_set_key_value(key, name, REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1),
                          REG_ROOT_LOCAL_MACHINE, 0);
}

struct Tree {
    Tree() {
        engine = std::make_unique<zltest::EngineEnv>();
        set_text("SOFTWARE\\Vantorix", "RootDir", job.root() + "/install");
        set_text("SOFTWARE\\Vantorix", "CommonDir", JOBENGINE_LIB_DIR);
        keytables_names_clean();
        daemon = std::make_unique<zltest::Daemon>(*engine);
        source = job.root() + "/source";
        target = job.root() + "/target";
        std::string block = zltest::random_bytes(kFileSize + 4096, 7);
        for (int n = 0; n < kFiles; ++n) {
            std::string name = source + "/dir" + std::to_string(n % 20) + "/f" + std::to_string(n);
            fs::create_directories(fs::path(name).parent_path());
            std::ofstream(name, std::ios::binary).write(block.data() + n % 4096, kFileSize);
            list += std::to_string(kFileSize) + " " + name + "\n";
        }
    }
    void prepare_job() {
        fs::remove_all(target);
        fs::create_directories(target);
        job.write("unicast_list.rpl", list);
        job.set_text(jcf::kRemoteNode, "localhost");
        job.set_bool(jcf::kUseAlternatePorts, true);
        job.set_int(jcf::kSatelliteDataPort, daemon->port());
        job.set_text(jcf::kUserName, "tester");
        job.set_text(jcf::kPassword, "any");
        job.set_text(jcf::kRemoteOS, "Unix");
        job.set_text(jcf::kLocalOS, "Unix");
        job.set_text(jcf::kSourceDir, source);
        job.set_text(jcf::kTargetDir, target);
        job.set_text(jcf::kSourceDirInControllerFormat, source);
        job.set_text(jcf::kTargetDirInControllerFormat, target);
        job.set_bool(jcf::kUseExpressTransfer, false);
        job.set_bool(jcf::kTransferStarted, false);
        job.set_int(jcf::kTransferMultiStreamsNumber, 3);
        job.set_lines(jcf::kSourceFiles, {});
        conf_set_ml_int_field_by_const(job.job(), jcf::kMultiStreamingState, nullptr, 0, nullptr);
        cvbn* bytes = cvbn_allocate_handle();
        cvbn_fromasc(bytes, std::to_string(kTotal).c_str());
        conf_set_big_int_field_by_const(job.job(), jcf::kTotalTransferedFileSize, bytes);
        cvbn_free_handle(bytes);
        job.save();
        job.reload();
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        set_job_direction(1);
        set_default_qualifiers(job.job());
        set_transfer_stage_qualifiers(job.job());
    }
    jobtest::JobFixture job;
    std::unique_ptr<zltest::EngineEnv> engine;
    std::unique_ptr<zltest::Daemon> daemon;
    std::string source, target, list;
};

Tree& tree() {
    static Tree made;
    return made;
}

int shell(const std::string& command) {
    return std::system(command.c_str());
}

void BM_ThreeStreamUpload(benchmark::State& state) {
    Tree& t = tree();
    for (auto _ : state) {
        state.PauseTiming();
        t.prepare_job();
        state.ResumeTiming();
        if (core_transfer_2_target(t.job.job(), 0) != 1) {
            t.job.reload();
            std::string message;
            for (const std::string& line : t.job.get_lines(jcf::kLastMSG)) message += line + " ";
            message += " daemon port " + std::to_string(t.daemon->port()) +
                       (t.daemon->running() ? " running " : " stopped ") +
                       t.job.read("xferapi_commands.log") + t.job.read("1_ga.log") +
                       vxtest::read_file(t.engine->file("zlaned.out"));
            state.SkipWithError(("the transfer failed: " + message).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_ThreeStreamUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TarOverSocat(benchmark::State& state) {
    Tree& t = tree();
    int port = zltest::free_port();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(t.target);
        fs::create_directories(t.target);
        state.ResumeTiming();
        std::string receive = "socat -u TCP-LISTEN:" + std::to_string(port) +
                              ",reuseaddr,bind=127.0.0.1 SYSTEM:'tar -x -C " + t.target + "' & ";
        std::string send = "sleep 0.2; tar -c -C " + t.source + " . | socat -u - TCP:127.0.0.1:" +
                           std::to_string(port) + "; wait";
        if (shell("(" + receive + send + ")") != 0) state.SkipWithError("tar | socat failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_TarOverSocat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RsyncToADaemon(benchmark::State& state) {
    Tree& t = tree();
    int port = zltest::free_port();
    std::string config = t.job.root() + "/rsyncd.conf";
    std::ofstream(config) << "use chroot = no\nuid = root\ngid = root\npid file = " << t.job.root()
                          << "/rsyncd.pid\n[target]\npath = " << t.target << "\nread only = no\n";
    shell("rsync --daemon --address=127.0.0.1 --port=" + std::to_string(port) + " --config=" +
          config);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(t.target);
        fs::create_directories(t.target);
        state.ResumeTiming();
        if (shell("rsync -a --whole-file " + t.source + "/ rsync://127.0.0.1:" +
                  std::to_string(port) + "/target/") != 0)
            state.SkipWithError("rsync failed");
    }
    shell("kill $(cat " + t.job.root() + "/rsyncd.pid)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_RsyncToADaemon)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
