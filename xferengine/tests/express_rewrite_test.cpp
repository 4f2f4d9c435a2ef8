// The express engine (the job engine's default transfer) with a source
// file rewritten while it is sent: the client, as the job engine runs it,
// goes through a proxy to the real connection server, and the file is
// rewritten once part of it has passed.
#include <fcntl.h>
#include <keytables.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_env.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kLargeFile = 64u << 20;
constexpr int64_t kChangeAfter = 4 << 20;
constexpr time_t kOldTime = 1000000000;
constexpr time_t kNewTime = 2000000000;

void set_mtime(const std::string& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t mtime_of(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? facts.st_mtime : -1;
}

class ExpressChangingSource : public ::testing::Test {
  protected:
    void SetUp() override {
        // The connection server starts this build's lanxfer as the express image.
        keytables_names_clean();
        const char* image = keytables_get_express_image_name();
        ASSERT_NE(image, nullptr);
        fs::create_directories(fs::path(image).parent_path());
        fs::create_symlink(LANXFER_PROGRAM, image);
        job_dir_ = files_.path() + "/job";
        source_ = files_.path() + "/source";
        target_ = files_.path() + "/target";
        for (const std::string& dir : {job_dir_, source_, target_}) fs::create_directories(dir);
        ASSERT_EQ(conf_allocate_handle(&params_), 1);
        conf_set_table(params_, vxe_get_cf_table(), vxe_get_cf_keys_number());
        set_text(3, "127.0.0.1");
        set_text(4, "root");
        set_text(7, job_dir_ + "/transfer.log");
        set_text(11, job_dir_ + "/1_job.cf");
        set_text(12, job_dir_ + "/source_transfer.rpl");
        set_text(13, source_);
        set_text(14, target_);
        set_text(15, job_dir_ + "/express_ack.rpl");
        set_text(16, job_dir_ + "/express_nack.rpl");
        conf_set_int_field_by_const(params_, 2, 1);
        conf_set_bool_field_by_const(params_, 24, 1);
    }
    void TearDown() override { conf_free_handle(&params_); }

    void set_text(int32_t key, const std::string& value) {
        conf_set_string_field_by_const(params_, key, value.c_str());
    }
    std::string in_job(const std::string& name) const { return job_dir_ + "/" + name; }

    // Runs the client against the given port; its exit status.
    int run(int port) {
        conf_set_int_field_by_const(params_, 40, port);
        std::string config = in_job("express.cf");
        EXPECT_EQ(conf_write(params_, config.c_str()), 1);
        std::vector<std::string> variables = {"VXE_MODE=VXE_CLIENT", "VXE_CONFIG_FILE=" + config};
        for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string output = in_job("ga.log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        char* argv[] = {const_cast<char*>(LANXFER_PROGRAM), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, LANXFER_PROGRAM, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        output_ = vxtest::read_file(output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    vxtest::TempDir files_;
    std::string job_dir_, source_, target_, output_;
    conf_handle* params_ = nullptr;
};

// Whatever the client does with the change, the target is one version
// whole, with that version's time: never blocks of both under the new time.
TEST_F(ExpressChangingSource, AFileRewrittenDuringItsSendArrivesAsOneVersionWithItsTime) {
    const std::string path = source_ + "/big.bin";
    const std::string old_bytes = zltest::random_bytes(kLargeFile, 1);
    const std::string new_bytes = zltest::random_bytes(kLargeFile, 2);
    vxtest::write_file(path, old_bytes);
    set_mtime(path, kOldTime);
    vxtest::write_file(in_job("source_transfer.rpl"), path + "\n");
    std::atomic<bool> changed{false};
    int64_t changed_at = 0;
    zltest::ForwardingProxy proxy(
        server_.port(), zltest::ForwardingProxy::ByteWatch{[&](int64_t forwarded) {
            if (changed || forwarded < kChangeAfter) return;
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            ssize_t written = pwrite(fd, new_bytes.data(), new_bytes.size(), 0);
            close(fd);
            timespec times[2] = {{kNewTime, 0}, {kNewTime, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
            changed_at = forwarded;
            changed = written == static_cast<ssize_t>(new_bytes.size());
        }});
    int status = run(proxy.port());
    ASSERT_TRUE(changed) << "the file was not rewritten during the send";
    EXPECT_LT(changed_at, static_cast<int64_t>(kLargeFile));
    std::string copy = vxtest::read_file(target_ + "/big.bin");
    if (status == 0) {
        ASSERT_TRUE(copy == old_bytes || copy == new_bytes)
            << "the target holds blocks of both versions, its time is "
            << mtime_of(target_ + "/big.bin") << ", the client said:\n"
            << output_ << vxtest::read_file(in_job("transfer.log"));
        EXPECT_EQ(mtime_of(target_ + "/big.bin"), copy == old_bytes ? kOldTime : kNewTime);
    } else {
        // A failed file is named as failed, and a target written, if any,
        // has no source time.
        EXPECT_THAT(vxtest::read_file(in_job("express_nack.rpl")), ::testing::HasSubstr(path));
        if (fs::exists(target_ + "/big.bin")) {
            EXPECT_NE(mtime_of(target_ + "/big.bin"), kNewTime);
        }
    }
    ASSERT_TRUE(server_.wait_idle(120000));
}

// A job that passes over missing files takes its source as one that may
// change under the transfer: the rewritten file fails alone (named as
// failed, no copy in place), and the run goes on to the next file even
// though errors abort.
TEST_F(ExpressChangingSource, SkippingMissingFilesTheChangedFileFailsAlone) {
    conf_set_bool_field_by_const(params_, 46, 0);
    const std::string path = source_ + "/big.bin";
    vxtest::write_file(path, zltest::random_bytes(kLargeFile, 1));
    vxtest::write_file(source_ + "/z.txt", "after\n");
    vxtest::write_file(in_job("source_transfer.rpl"), path + "\n" + source_ + "/z.txt\n");
    const std::string new_bytes = zltest::random_bytes(kLargeFile, 2);
    std::atomic<bool> changed{false};
    zltest::ForwardingProxy proxy(
        server_.port(), zltest::ForwardingProxy::ByteWatch{[&](int64_t forwarded) {
            if (changed || forwarded < kChangeAfter) return;
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            changed = pwrite(fd, new_bytes.data(), new_bytes.size(), 0) ==
                      static_cast<ssize_t>(new_bytes.size());
            close(fd);
        }});
    EXPECT_EQ(run(proxy.port()), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    ASSERT_TRUE(changed) << "the file was not rewritten during the send";
    EXPECT_FALSE(fs::exists(target_ + "/big.bin"));
    EXPECT_EQ(vxtest::read_file(target_ + "/z.txt"), "after\n");
    EXPECT_EQ(vxtest::read_file(in_job("express_nack.rpl")), path + "\n");
    ASSERT_TRUE(server_.wait_idle(120000));
}

}  // namespace
