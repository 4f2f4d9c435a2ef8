// The transfer stage with the real transfer agent, the real command library
// and the real engine daemon on loopback: a single command on the far side,
// and a three-stream upload killed in the middle and resumed from its
// streams' context files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_env.h"
#include "platform/partial_name.h"
#include "transfer_fixture.h"
#include "worklists/list_seal.h"

namespace {

namespace fs = std::filesystem;
using jobtest::TransferTest;

class Loopback : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        // The engine's installation; the job engine reads the same registry.
        engine_ = std::make_unique<zltest::EngineEnv>();
        set_registry("SOFTWARE\\Vantorix", "RootDir", job_.root() + "/install");
        set_registry("SOFTWARE\\Vantorix", "CommonDir", JOBENGINE_LIB_DIR);
        set_registry("SOFTWARE\\Vantorix", "ClearDebug", "clear");
        daemon_ = std::make_unique<zltest::Daemon>(*engine_);
        ASSERT_TRUE(daemon_->running());
        source_ = job_.root() + "/source";
        target_ = job_.root() + "/target";
        fs::create_directories(source_);
        fs::create_directories(target_);
        job_.set_text(jcf::kRemoteNode, "localhost");
        job_.set_bool(jcf::kUseAlternatePorts, true);
        job_.set_int(jcf::kSatelliteDataPort, daemon_->port());
        job_.set_text(jcf::kUserName, "tester");
        job_.set_text(jcf::kPassword, "any");
        job_.set_text(jcf::kDomain, "");
        job_.set_text(jcf::kSourceDir, source_);
        job_.set_text(jcf::kTargetDir, target_);
        job_.set_text(jcf::kSourceDirInControllerFormat, source_);
        job_.set_text(jcf::kTargetDirInControllerFormat, target_);
        job_.set_text(jcf::kRemoteDir, job_.root() + "/satellite_job");
        job_.set_bool(jcf::kDebug, true);
        job_.set_int(jcf::kTransferSleepInterval, 1);
        job_.save();
        job_.reload();
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        set_job_direction(1);
        ASSERT_EQ(core_debug_init(job_.job()), 1);
        ASSERT_EQ(core_report_init(), 1);
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        ASSERT_EQ(set_transfer_stage_qualifiers(job_.job()), 1);
    }
    void TearDown() override {
        daemon_.reset();
        TransferTest::TearDown();
    }

    std::unique_ptr<zltest::EngineEnv> engine_;
    std::unique_ptr<zltest::Daemon> daemon_;
    std::string source_, target_;
};

TEST_F(Loopback, MkdirRunsOnTheFarSide) {
    std::string dir = target_ + "/new/deep";
    ASSERT_EQ(create_remote_dir(job_.job(), dir.c_str()), 1) << job_.read("debug.rpl");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(create_remote_dir(job_.job(), dir.c_str()), 1) << "already there is success";
    EXPECT_EQ(job_.read("debug.rpl").find("any"), std::string::npos) << "no password traced";
}

// The agents this process started and that still run.
std::vector<pid_t> running_agents() {
    std::vector<pid_t> agents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        pid_t parent = 0;
        if (stat >> pid >> comm >> state >> parent && parent == getpid() && comm == "(xferagent)" &&
            state != "Z")
            agents.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return agents;
}

// The running agent of a stream, by the result file its environment names.
pid_t agent_of_stream(int stream) {
    const std::string wanted = "/" + std::to_string(stream) + "_job.cf";
    for (pid_t agent : running_agents()) {
        std::ifstream environ("/proc/" + std::to_string(agent) + "/environ");
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable.rfind("VANTORIX_CONFIG_FILE=", 0) == 0 &&
                variable.size() > wanted.size() &&
                variable.compare(variable.size() - wanted.size(), wanted.size(), wanted) == 0)
                return agent;
        }
    }
    return 0;
}

size_t files_below(const std::string& root) {
    size_t count = 0;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_regular_file(ignored)) ++count;
    return count;
}

TEST_F(Loopback, ThreeStreamsKilledAndResumedArriveWhole) {
    // How many files of a stream's own list are in the target.
    auto landed_of_stream = [&](int stream) {
        std::ifstream list(job_.path(std::to_string(stream) + "_source_transfer.rpl"));
        size_t landed = 0;
        for (std::string line; std::getline(list, line);) {
            size_t name = line.find(source_);
            if (name != std::string::npos &&
                fs::exists(target_ + line.substr(name + source_.size())))
                ++landed;
        }
        return landed;
    };
    constexpr int kFiles = 600;
    std::string work_list;
    uint64_t total = 0;
    for (int n = 0; n < kFiles; ++n) {
        std::string name = source_ + "/dir" + std::to_string(n % 7) + "/file_" + std::to_string(n);
        fs::create_directories(fs::path(name).parent_path());
        size_t size = 20000 + static_cast<size_t>(n % 13) * 7919;
        vxtest::write_file(name, zltest::random_bytes(size, static_cast<unsigned>(n)));
        total += size;
        work_list += std::to_string(size) + " " + name + "\n";
    }
    job_.write("unicast_list.rpl", work_list);
    job_.set_int(jcf::kTransferMultiStreamsNumber, 3);
    cvbn* bytes = cvbn_allocate_handle();
    cvbn_fromasc(bytes, std::to_string(total).c_str());
    conf_set_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, bytes);
    cvbn_free_handle(bytes);

    // The second stream's agent dies as soon as its own first files have
    // landed, in the middle of its list. (One killed before it wrote its
    // context is a case of its own, below.)
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!killed && std::chrono::steady_clock::now() < deadline) {
            pid_t second = agent_of_stream(2);
            if (running_agents().size() == 3 && second > 0 && landed_of_stream(2) >= 3) {
                kill(second, SIGKILL);
                killed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int first = core_transfer_2_target(job_.job(), 0);
    killed = true;
    killer.join();
    EXPECT_EQ(first, 0) << "a killed stream fails the transfer";
    EXPECT_TRUE(job_.get_bool(jcf::kTransferStarted));
    auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running_agents().empty() && std::chrono::steady_clock::now() < gone_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(running_agents().empty()) << "every stream is killed with it";

    ASSERT_EQ(core_transfer_2_target(job_.job(), 0), 1) << job_.read("debug.rpl");
    EXPECT_NE(job_.read("report.log").find("Recovering previous transfer to target operation"),
              std::string::npos);
    EXPECT_EQ(files_below(target_), static_cast<size_t>(kFiles));
    for (int n = 0; n < kFiles; ++n) {
        std::string relative = "/dir" + std::to_string(n % 7) + "/file_" + std::to_string(n);
        ASSERT_TRUE(zltest::same_file(source_ + relative, target_ + relative)) << relative;
    }
    EXPECT_EQ(job_.get_int(jcf::kRegularTransferedFiles), kFiles);
}

// A tree of small files made as the transform makes its work lists (and
// their seal) from the comparison's picture list.
class KilledAndResumed : public Loopback {
  protected:
    void make_work(int files, int streams) {
        std::string picture;
        for (int n = 0; n < files; ++n) {
            std::string name = "dir" + std::to_string(n % 5) + "/file_" + std::to_string(n);
            fs::create_directories(fs::path(source_ + "/" + name).parent_path());
            size_t size = 20000 + static_cast<size_t>(n % 11) * 9973;
            vxtest::write_file(source_ + "/" + name,
                               zltest::random_bytes(size, static_cast<unsigned>(n)));
            picture += "T F " + std::to_string(size) + " " + name + "\n";
            names_.push_back(name);
        }
        job_.write("source_action.rpl", picture);
        job_.write("target_action.rpl", "");
        // As the comparison leaves them: in the seal when there is one.
        ASSERT_TRUE(
            jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, false));
        job_.set_text(jcf::kWorkingMode, "Unix");
        job_.set_bool(jcf::kRecursive, true);
        job_.set_int(jcf::kTransferMultiStreamsNumber, streams);
        streams_ = streams;
        int resume = -1;
        ASSERT_EQ(core_transform_lists(job_.job(), &resume), 1) << job_.read("report.log");
    }
    // The transfer, its stream's agent killed once `landed` of its own
    // files are in the target.
    void transfer_killed(int stream, size_t landed) {
        std::string list = job_.path(streams_ > 1 ? std::to_string(stream) + "_source_transfer.rpl"
                                                  : "source_transfer.rpl");
        std::atomic<bool> killed{false};
        std::thread killer([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!killed && std::chrono::steady_clock::now() < deadline) {
                pid_t agent = agent_of_stream(stream);
                if (agent > 0 && landed_of(list) >= landed) {
                    kill(agent, SIGKILL);
                    killed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        EXPECT_EQ(core_transfer_2_target(job_.job(), 0), 0) << "a killed stream fails it";
        killed = true;
        killer.join();
        auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!running_agents().empty() && std::chrono::steady_clock::now() < gone_by)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void expect_whole_target() {
        ASSERT_EQ(core_transfer_2_target(job_.job(), 0), 1) << job_.read("debug.rpl");
        EXPECT_EQ(files_below(target_), names_.size());
        for (const std::string& name : names_)
            ASSERT_TRUE(zltest::same_file(source_ + "/" + name, target_ + "/" + name)) << name;
    }
    int stream_count() { return job_.get_int(jcf::kMultiStreamsActualNumber); }
    size_t landed_of(const std::string& list) {
        std::ifstream in(list);
        size_t landed = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(source_, 0) == 0 && fs::exists(target_ + line.substr(source_.size())))
                ++landed;
        return landed;
    }
    std::vector<std::string> names_;
    int streams_ = 1;
};

// A stream without a context it can resume from starts again from its
// list, in the same run: one killed before it wrote its context, and one
// whose context and spare a crash of the machine cut short (the engine
// says it cannot read it, and the context is dropped). Before, each retry
// ended with "no files were copied".
TEST_F(KilledAndResumed, AStreamWithoutAWholeContextStartsAgainFromItsList) {
    struct Case {
        const char* name;
        long keep;  // bytes of the context and its spare kept; -1: both removed
    } cases[] = {{"never written", -1}, {"emptied", 0}, {"one byte short", 1}, {"cut in half", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target_);
        fs::create_directories(target_);
        names_.clear();
        size_t reported = job_.read("report.log").size();
        make_work(120, 1);
        transfer_killed(1, 20);
        for (const char* name : {"upload.fcf_1", "upload.fcf_1.swap"}) {
            std::string path = job_.path(name);
            std::error_code ignored;
            auto size = static_cast<long>(fs::file_size(path, ignored));
            if (c.keep < 0)
                fs::remove(path, ignored);
            else if (size > 0)
                fs::resize_file(path, c.keep == 0 ? 0 : c.keep == 1 ? size - 1 : size / 2);
        }
        expect_whole_target();
        EXPECT_NE(
            job_.read("report.log")
                .substr(reported)
                .find(c.keep < 0 || c.keep == 0 ? "has no context to resume from"
                                                : "could not be read: the stream starts again"),
            std::string::npos)
            << job_.read("report.log");
    }
}

// A stream list a crash cut short is made again from the transfer list,
// as the split made it: the streams resume from their contexts on it.
TEST_F(KilledAndResumed, ACutStreamListIsMadeAgainFromTheTransferList) {
    make_work(300, 3);
    transfer_killed(2, 5);
    ASSERT_EQ(stream_count(), 3);
    std::string list = job_.path("2_source_transfer.rpl");
    std::string whole = vxtest::read_file(list);
    fs::resize_file(list, whole.size() / 2);
    expect_whole_target();
    EXPECT_EQ(vxtest::read_file(list), whole);
    EXPECT_NE(job_.read("report.log")
                  .find("The stream list <2_source_transfer.rpl> is damaged: it holds " +
                        std::to_string(whole.size() / 2)),
              std::string::npos)
        << job_.read("report.log");
}

// A file rewritten in place while its stream sends it: its copy holds
// blocks of both versions, so it never comes under the target's name (it
// stays in the partial copy beside it) and is not counted as copied. With
// "Abort Transfer on Error" the stream ends with the failure, and the
// transfer with it; without, the file counts as failed and the transfer
// goes on.
class RewrittenWhileSent : public Loopback {
  protected:
    static constexpr size_t kSize = 64u << 20;
    int transfer_while_rewritten() {
        const std::string new_bytes = zltest::random_bytes(kSize, 2);
        vxtest::write_file(name_, zltest::random_bytes(kSize, 1));
        job_.write("unicast_list.rpl", std::to_string(kSize) + " " + name_ + "\n");
        job_.set_int(jcf::kTransferMultiStreamsNumber, 1);
        cvbn* bytes = cvbn_allocate_handle();
        cvbn_fromasc(bytes, std::to_string(kSize).c_str());
        conf_set_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, bytes);
        cvbn_free_handle(bytes);
        // Once the first megabyte has landed, the source is written over.
        std::atomic<bool> done{false};
        std::atomic<bool> rewritten{false};
        std::thread writer([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!done && std::chrono::steady_clock::now() < deadline) {
                std::error_code ignored;
                std::string copy = partial_;
                if (fs::exists(copy, ignored) && fs::file_size(copy, ignored) >= (1u << 20)) {
                    std::fstream file(name_, std::ios::in | std::ios::out | std::ios::binary);
                    file.write(new_bytes.data(), static_cast<std::streamsize>(new_bytes.size()));
                    file.close();
                    rewritten = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        int result = core_transfer_2_target(job_.job(), 0);
        done = true;
        writer.join();
        EXPECT_TRUE(rewritten) << "the file was not rewritten during its send";
        EXPECT_FALSE(fs::exists(landed_)) << "a torn copy under the target's name";
        EXPECT_TRUE(fs::exists(partial_)) << "no partial copy named with the job's tag";
        EXPECT_EQ(job_.get_int(jcf::kRegularTransferedFiles), 0);
        return result;
    }
    std::string name_, landed_, partial_;
    void SetUp() override {
        Loopback::SetUp();
        name_ = source_ + "/big.bin";
        landed_ = target_ + "/big.bin";
        // The job's ("nightly") partial copy.
        partial_ = target_ + "/.big.bin." + vx::platform::partial_tag("nightly") + ".zlpart";
    }
};

TEST_F(RewrittenWhileSent, WithAbortOnErrorTheTransferFailsWithTheCause) {
    job_.set_bool(jcf::kAbortTransferOnError, true);
    ASSERT_EQ(set_transfer_stage_qualifiers(job_.job()), 1);
    EXPECT_EQ(transfer_while_rewritten(), 0) << job_.read("debug.rpl");
    EXPECT_NE(job_.read("report.log").find("'" + name_ + "' changed while it was sent"),
              std::string::npos)
        << job_.read("report.log");
}

TEST_F(RewrittenWhileSent, ContinuingOnErrorTheFileCountsAsFailed) {
    job_.set_bool(jcf::kAbortTransferOnError, false);
    ASSERT_EQ(set_transfer_stage_qualifiers(job_.job()), 1);
    EXPECT_EQ(transfer_while_rewritten(), 1) << job_.read("debug.rpl");
    EXPECT_EQ(job_.get_int(jcf::kTotalTransferedFailedFiles), 1);
    EXPECT_NE(job_.read("report.log").find("1 file(s) failed"), std::string::npos)
        << job_.read("report.log");
}

}  // namespace
