// Recovery from the context file after the command side was killed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "baselib.h"
#include "engine_env.h"
#include "local/con_file.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using zltest::remote;

// The context position once the file parses, else -1.
int context_position(const std::string& path) {
    std::string image = vxtest::read_file(path);
    if (image.empty() ||
        !zl::con_parse_image(reinterpret_cast<const unsigned char*>(image.data()), image.size()))
        return -1;
    return zl::con_get_position();
}

constexpr int kBlock = 64512;

// Polls (bounded) until the context shows at least `blocks` sent.
int wait_for_position(const std::string& context, int blocks) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int position = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        position = context_position(context);
        if (position >= blocks) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return position;
}

TEST(RecoverTest, KilledUploadResumesAtThePosition) {
    zltest::EngineEnv env;
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst").c_str(), 0755);
    std::string source = env.file("src/big.bin");
    vxtest::write_file(source, zltest::random_bytes(40 * 64512, 9));
    std::string context = env.file("transfer.ctx");
    std::vector<std::string> args = {source,
                                     remote(env.file("dst/")),
                                     "-context_file=" + context,
                                     "-bandwidth=1MB",
                                     "-port=" + std::to_string(daemon.port()),
                                     "-user=tester",
                                     "-password=any"};
    pid_t pid = zltest::start_program(VX_ZLANE, args, env.file("first.out"));
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int position = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        position = context_position(context);
        if (position >= 10) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_GE(position, 10) << vxtest::read_file(env.file("first.out"));
    zltest::RunResult resumed =
        zltest::zlane(daemon, {"-recover", "-context_file=" + context, "-report"});
    EXPECT_EQ(resumed.exit_code, 1) << resumed.out << resumed.err;
    EXPECT_TRUE(zltest::same_file(source, env.file("dst/big.bin")));
    EXPECT_THAT(resumed.out, HasSubstr("ZLANE-I-ANAL_OK, first "));
}

// The target's daemon killed with its session mid-file: the command ends,
// and the rerun from the context against a new daemon resumes at the
// acknowledged position instead of sending the file again.
TEST(RecoverTest, ResumesAfterTheDaemonWasKilled) {
    zltest::EngineEnv env;
    auto daemon = std::make_unique<zltest::Daemon>(env);
    ASSERT_TRUE(daemon->running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst/tmp").c_str(), 0755);
    std::string source = env.file("src/big.bin");
    vxtest::write_file(source, zltest::random_bytes(40 * kBlock, 5));
    std::string context = env.file("transfer.ctx");
    std::vector<std::string> args = {source,
                                     remote(env.file("dst/")),
                                     "-context_file=" + context,
                                     "-temp_dir=" + env.file("dst/tmp"),
                                     "-bandwidth=1MB",
                                     "-port=" + std::to_string(daemon->port()),
                                     "-user=tester",
                                     "-password=any"};
    pid_t pid = zltest::start_program(VX_ZLANE, args, env.file("first.out"));
    ASSERT_GT(pid, 0);
    int position = wait_for_position(context, 10);
    for (pid_t child : zltest::descendants(daemon->pid())) kill(child, SIGKILL);
    kill(daemon->pid(), SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_GE(position, 10) << vxtest::read_file(env.file("first.out"));
    daemon = std::make_unique<zltest::Daemon>(env);
    ASSERT_TRUE(daemon->running());
    zltest::RunResult resumed =
        zltest::zlane(*daemon, {"-recover", "-context_file=" + context, "-report"});
    EXPECT_EQ(resumed.exit_code, 1)
        << vxtest::read_file(env.file("first.out")) << resumed.out << resumed.err;
    EXPECT_TRUE(zltest::same_file(source, env.file("dst/big.bin")));
    const std::string marker = "ZLANE-I-ANAL_OK, first ";
    size_t at = resumed.out.find(marker);
    ASSERT_NE(at, std::string::npos) << resumed.out;
    EXPECT_GE(std::atoll(resumed.out.c_str() + at + marker.size()),
              static_cast<long long>(position) * kBlock);
}

// Regular files below `dir` (temporaries of the temp folder not included).
int count_files(const std::string& dir) {
    int count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error)) ++count;
    return count;
}

// A tree of small files whose run is killed part way and then resumed from
// the context file, which reaches the disk only now and then and is mostly
// rewritten in place: after the rerun the tree is complete and counted
// whole. Killed with a temporary folder, every file under its final name
// is already whole (a kill just after the rename was asked for used to
// leave a context that looked for the temporary); written in place, the
// file the kill cut short is resumed.
TEST(RecoverTest, KilledTreeOfSmallFilesResumesWhole) {
    enum class Victim { kCommand, kDaemon };
    struct Case {
        const char* name;
        Victim victim;
        bool temp_dir;
        bool one_message;  // small files in one message each
    };
    const Case cases[] = {
        {"command side killed, temporary folder", Victim::kCommand, true, false},
        {"daemon killed", Victim::kDaemon, false, false},
        {"command side killed, files in one message", Victim::kCommand, false, true},
        {"daemon killed, files in one message", Victim::kDaemon, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zltest::EngineEnv env;
        auto daemon = std::make_unique<zltest::Daemon>(env);
        ASSERT_TRUE(daemon->running());
        constexpr int kFiles = 240;
        for (int i = 0; i < kFiles; ++i) {
            std::string dir = env.file("src/d" + std::to_string(i % 6));
            gf_make_path(dir.c_str(), 0755);
            vxtest::write_file(dir + "/f" + std::to_string(i),
                               zltest::random_bytes(6000 + 97 * i, i + 1));
        }
        gf_make_path(env.file("dst").c_str(), 0755);
        std::string context = env.file("transfer.ctx");
        // -replace as the job's streams give it: a file finished just before
        // the kill is found at its name again when the run resumes.
        std::vector<std::string> args = {
            env.file("src/*"), remote(env.file("dst/")),
            "-recursion=both", "-path_create",
            "-replace",        "-context_file=" + context,
            "-bandwidth=1MB",  "-port=" + std::to_string(daemon->port()),
            "-user=tester",    "-password=any"};
        if (c.one_message) args.push_back("-max_small_file=55000");
        if (c.temp_dir) {
            gf_make_path(env.file("tmp").c_str(), 0755);
            args.push_back("-temp_dir=" + env.file("tmp"));
        }
        pid_t pid = zltest::start_program(VX_ZLANE, args, env.file("first.out"));
        ASSERT_GT(pid, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int arrived = 0;
        while (std::chrono::steady_clock::now() < deadline &&
               (arrived = count_files(env.file("dst"))) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (c.victim == Victim::kCommand) {
            kill(pid, SIGKILL);
        } else {
            for (pid_t child : zltest::descendants(daemon->pid())) kill(child, SIGKILL);
            kill(daemon->pid(), SIGKILL);
        }
        waitpid(pid, nullptr, 0);
        ASSERT_GE(arrived, 20) << vxtest::read_file(env.file("first.out"));
        ASSERT_LT(count_files(env.file("dst")), kFiles) << "killed too late to tell";
        if (c.temp_dir) {
            for (const auto& entry : fs::recursive_directory_iterator(env.file("dst")))
                if (entry.is_regular_file()) {
                    std::string name = fs::relative(entry.path(), env.file("dst")).string();
                    EXPECT_TRUE(zltest::same_file(env.file("src/" + name), entry.path().string()))
                        << name << " is under its final name but not whole";
                }
        }
        if (c.victim == Victim::kDaemon) {
            daemon = std::make_unique<zltest::Daemon>(env);
            ASSERT_TRUE(daemon->running());
        }
        zltest::RunResult resumed =
            zltest::zlane(*daemon, {"-recover", "-context_file=" + context});
        EXPECT_EQ(resumed.exit_code, 1)
            << vxtest::read_file(env.file("first.out")) << resumed.out << resumed.err;
        EXPECT_EQ(count_files(env.file("dst")), kFiles);
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "d" + std::to_string(i % 6) + "/f" + std::to_string(i);
            EXPECT_TRUE(zltest::same_file(env.file("src/" + name), env.file("dst/" + name)))
                << name;
        }
    }
}

}  // namespace
