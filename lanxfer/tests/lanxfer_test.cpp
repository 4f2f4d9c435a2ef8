// The express client as the job engine runs it: a child process with its
// parameter file, against the real connection server on loopback, which
// hands each session to lanxfer's server mode.
#include <arpa/inet.h>
#include <fcntl.h>
#include <keytables.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "platform/file_check.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void set_mtime(const std::string& path, time_t when, long nanoseconds = 0) {
    const timespec times[2] = {{when, nanoseconds}, {when, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
time_t mtime_of(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? facts.st_mtime : 0;
}
// The modification time to the nanosecond, as "seconds.nanoseconds".
std::string exact_mtime_of(const std::string& path) {
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0) return "none";
    return std::to_string(facts.st_mtim.tv_sec) + "." + std::to_string(facts.st_mtim.tv_nsec);
}

class Lanxfer : public ::testing::Test {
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
        conf_set_int_field_by_const(params_, 40, server_.port());
        conf_set_bool_field_by_const(params_, 24, 1);
    }
    void TearDown() override { conf_free_handle(&params_); }

    void set_text(int32_t key, const std::string& value) {
        conf_set_string_field_by_const(params_, key, value.c_str());
    }
    std::string in_job(const std::string& name) const { return job_dir_ + "/" + name; }
    void source_file(const std::string& name, const std::string& content) {
        fs::create_directories(fs::path(source_ + "/" + name).parent_path());
        vxtest::write_file(source_ + "/" + name, content);
    }
    void list(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += source_ + "/" + name + "\n";
        vxtest::write_file(in_job("source_transfer.rpl"), text);
    }

    // Starts the client; its standard output goes to ga.log.
    pid_t start(bool with_config = true) {
        std::string config = in_job("express.cf");
        EXPECT_EQ(conf_write(params_, config.c_str()), 1);
        std::vector<std::string> variables = {"VXE_MODE=VXE_CLIENT"};
        if (with_config) variables.push_back("VXE_CONFIG_FILE=" + config);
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
        return pid;
    }
    // Runs the client; its standard output goes to output_.
    int run(bool with_config = true) {
        pid_t pid = start(with_config);
        int status = 0;
        waitpid(pid, &status, 0);
        output_ = vxtest::read_file(in_job("ga.log"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads the run's result file and hands it to `read` (not called when
    // the file does not read).
    template <typename Read>
    void with_result(Read read) {
        conf_handle* result = nullptr;
        conf_allocate_handle(&result);
        conf_set_table(result, keytables_get_trans_cf_table(),
                       keytables_get_trans_cf_keys_number());
        if (conf_read_file_to_handle(result, in_job("1_job.cf").c_str())) read(result);
        conf_free_handle(&result);
    }
    int32_t result_int(int32_t key) {
        int32_t value = -1;
        with_result([&](conf_handle* result) { conf_get_int_field_by_const(result, key, &value); });
        return value;
    }
    bool result_finished() {
        int32_t value = 0;
        with_result(
            [&](conf_handle* result) { conf_get_bool_field_by_const(result, 707, &value); });
        return value != 0;
    }
    std::string result_message() {
        std::string text;
        with_result([&](conf_handle* result) {
            char* message = nullptr;
            conf_get_ml_string_field_by_const_as_string(result, 706, &message);
            if (message != nullptr) text = message;
            cv_free(&message);
        });
        return text;
    }
    bool finished_transfer() {
        conf_handle* params = nullptr;
        conf_allocate_handle(&params);
        conf_set_table(params, vxe_get_cf_table(), vxe_get_cf_keys_number());
        int32_t value = 0;
        conf_read_file_to_handle(params, in_job("express.cf").c_str());
        conf_get_bool_field_by_const(params, 26, &value);
        conf_free_handle(&params);
        return value != 0;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    vxtest::TempDir files_;
    std::string job_dir_, source_, target_, output_;
    conf_handle* params_ = nullptr;
};

TEST_F(Lanxfer, MovesTheListAndAcknowledgesEachFile) {
    source_file("a.txt", "alpha");
    source_file("dir/b.bin", std::string(70000, 'b'));
    list({"a.txt", "dir/b.bin"});
    ASSERT_EQ(run(), 0) << output_;
    EXPECT_EQ(vxtest::read_file(target_ + "/a.txt"), "alpha");
    EXPECT_EQ(vxtest::read_file(target_ + "/dir/b.bin"), std::string(70000, 'b'));
    EXPECT_EQ(vxtest::read_file(in_job("express_ack.rpl")),
              "5 " + source_ + "/a.txt\n70000 " + source_ + "/dir/b.bin\n");
    EXPECT_EQ(result_int(702), 2);
    EXPECT_EQ(result_int(705), 0);
    EXPECT_TRUE(result_finished());
    EXPECT_TRUE(finished_transfer());
}

TEST_F(Lanxfer, AnInterruptedListGoesOnFromItsAcks) {
    source_file("b.txt", "beta");
    list({"gone.txt", "b.txt"});
    // gone.txt was sent by the earlier run; sending it again would fail.
    vxtest::write_file(in_job("express_ack.rpl"), "4 " + source_ + "/gone.txt\n");
    ASSERT_EQ(run(), 0) << output_;
    EXPECT_EQ(vxtest::read_file(target_ + "/b.txt"), "beta");
    EXPECT_EQ(result_int(702), 2);
    EXPECT_FALSE(fs::exists(in_job("source_transfer.rpl_recover")));
}

// A resumed run sends exactly the names its ack list lacks, whatever order
// the acks came in. An ack list follows the list only loosely: files of a
// batch that went alone settle after later ones, and each resumed run
// appends its own acks (early names that failed among them) after those of
// the runs before, the first of them maybe run into a line a kill cut
// short. It holds more acks than the client looks ahead, and the list is
// in no sorted order. The acknowledged names have no source here: sending
// one again fails the run.
TEST_F(Lanxfer, AResumedRunSendsExactlyTheNamesNotYetAcknowledged) {
    constexpr int kNames = 10000;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back(source_ + "/n" + std::to_string(i * 7919 % kNames) + ".txt");
    std::vector<bool> acked(kNames, false);
    std::string acks;
    auto ack = [&](int i) {
        acks += "1 " + names[static_cast<size_t>(i)] + "\n";
        acked[static_cast<size_t>(i)] = true;
    };
    // The first run: up to 9,000, one name in 97 failed, one in 40 went
    // alone and settled after the rest.
    for (int i = 0; i < 9000; ++i)
        if (i % 97 != 5 && i % 40 != 0) ack(i);
    for (int i = 0; i < 9000; i += 40)
        if (i % 97 != 5) ack(i);
    // The second: the failed names before 4,000 again, then on to 9,900,
    // its last line cut short.
    for (int i = 5; i < 4000; i += 97) ack(i);
    for (int i = 9000; i < 9900; ++i) ack(i);
    acks += "1 " + source_ + "/n12";
    // The third: its first line runs into the cut one, which holds a name
    // of no file; then a name the list does not hold.
    acks += "1 " + names[9900] + "\n";
    for (int i = 9901; i < 9950; ++i) ack(i);
    acks += "1 " + source_ + "/elsewhere.txt\n";
    vxtest::write_file(in_job("express_ack.rpl"), acks);
    std::string text;
    std::vector<std::string> left;
    for (int i = 0; i < kNames; ++i) {
        text += names[static_cast<size_t>(i)] + "\n";
        if (acked[static_cast<size_t>(i)]) continue;
        left.push_back(names[static_cast<size_t>(i)]);
        vxtest::write_file(left.back(), "left " + std::to_string(i));
    }
    vxtest::write_file(in_job("source_transfer.rpl"), text);
    ASSERT_EQ(run(), 0) << vxtest::read_file(in_job("transfer.log"));
    EXPECT_EQ(vxtest::read_file(in_job("express_nack.rpl")), "");
    EXPECT_EQ(result_int(702), kNames);
    // This run's acks: the names left, in the list's order.
    std::string sent;
    for (const std::string& name : left)
        sent += std::to_string(fs::file_size(name)) + " " + name + "\n";
    EXPECT_EQ(vxtest::read_file(in_job("express_ack.rpl")), acks + sent);
    size_t arrived = 0;
    for (const auto& entry : fs::directory_iterator(target_)) arrived += entry.is_regular_file();
    EXPECT_EQ(arrived, left.size());
    EXPECT_FALSE(fs::exists(in_job("source_transfer.rpl_recover")));
}

// A list the run cannot read, or cannot write the names still to send to,
// fails it with the list's name: it neither ends as a run with nothing to
// send nor goes on from a list cut short.
TEST_F(Lanxfer, AListItCannotReadOrWriteFailsTheRunNamingIt) {
    source_file("a.txt", "alpha");
    struct Case {
        const char* what;
        bool resumed;
        std::string blocked;  // a folder where the list is
        std::string message;
    };
    for (const Case& c :
         {Case{"the list", false, "source_transfer.rpl", "cannot read the list <"},
          Case{"the list resumed", true, "source_transfer.rpl", "cannot read the list <"},
          Case{"the names left", true, "source_transfer.rpl_recover", "cannot write the list <"}}) {
        for (const char* name : {"source_transfer.rpl", "source_transfer.rpl_recover",
                                 "express_ack.rpl", "express_nack.rpl"})
            fs::remove_all(in_job(name));
        list({"a.txt"});
        if (c.resumed)
            vxtest::write_file(in_job("express_ack.rpl"), "4 " + source_ + "/gone.txt\n");
        fs::remove(in_job(c.blocked));
        fs::create_directories(in_job(c.blocked) + "/inside");
        EXPECT_EQ(run(), 2) << c.what;
        EXPECT_THAT(result_message(), ::testing::HasSubstr(c.message + in_job(c.blocked) + ">"))
            << c.what;
        EXPECT_FALSE(fs::exists(target_ + "/a.txt")) << c.what;
        EXPECT_FALSE(finished_transfer()) << c.what;
    }
}

TEST_F(Lanxfer, AFailedFileEndsTheRunWhenErrorsAbort) {
    source_file("b.txt", "beta");
    list({"missing.txt", "b.txt"});
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(vxtest::read_file(in_job("express_nack.rpl")), source_ + "/missing.txt\n");
    EXPECT_EQ(result_int(705), 2);
    EXPECT_FALSE(fs::exists(target_ + "/b.txt"));
    EXPECT_FALSE(finished_transfer());

    conf_set_bool_field_by_const(params_, 24, 0);
    fs::remove(in_job("express_ack.rpl"));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(vxtest::read_file(target_ + "/b.txt"), "beta");
    EXPECT_EQ(result_int(703), 1) << vxtest::read_file(in_job("transfer.log"));
}

// A job that skips missing files ("Abort Missing Files" FALSE): a listed
// file gone from the source is passed over, neither copied nor failed,
// while errors still abort, both ways (a large one too, which goes alone).
TEST_F(Lanxfer, AFileGoneFromTheSourceIsPassedOverWhenTheJobSkipsMissingFiles) {
    conf_set_bool_field_by_const(params_, 46, 0);
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "up" : "down");
        std::string from = up ? source_ : target_, to = up ? target_ : files_.path() + "/back";
        fs::create_directories(to);
        vxtest::write_file(from + "/b.txt", "beta");
        conf_set_int_field_by_const(params_, 2, up ? 1 : 2);
        set_text(13, from);
        set_text(14, to);
        vxtest::write_file(in_job("source_transfer.rpl"),
                           from + "/gone.txt\n" + from + "/gone big.bin\n" + from + "/b.txt\n");
        for (const char* name : {"express_ack.rpl", "express_nack.rpl", "transfer.log"})
            fs::remove(in_job(name));
        EXPECT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
        EXPECT_EQ(vxtest::read_file(to + "/b.txt"), "beta");
        EXPECT_EQ(result_int(702), 1);
        EXPECT_EQ(result_int(703), 0);
        EXPECT_EQ(vxtest::read_file(in_job("express_nack.rpl")), "");
        EXPECT_THAT(vxtest::read_file(in_job("transfer.log")),
                    ::testing::HasSubstr("2 file(s) no longer in the source were passed over"));
    }
}

TEST_F(Lanxfer, BothWaysPlainAndUnderTls) {
    struct Case {
        bool tls;
        bool duplicate;  // the socket also goes through the hand-over file
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    std::string big(3 << 19, 'x');  // a stream up, parts down
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    source_file("up/big.bin", big);
    set_mtime(source_ + "/up/big.bin", 1500000000, 123456789);
    source_file("up/small.txt", "small");
    set_mtime(source_ + "/up/small.txt", 1400000000, 987654321);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tls ? "TLS" : "plain") + (c.duplicate ? ", duplicated" : ""));
        uint32_t duplicate = c.duplicate ? 1 : 0;
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "DuplicateSocket", REG_DWORD,
                                        &duplicate, sizeof duplicate, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        conf_set_bool_field_by_const(params_, 35, c.tls ? 1 : 0);
        fs::remove_all(target_);
        fs::create_directories(target_);
        for (const char* list : {"express_ack.rpl", "express_nack.rpl", "express.cf"})
            fs::remove(in_job(list));
        // Up: source here, target on the server's side.
        conf_set_int_field_by_const(params_, 2, 1);
        list({"up/big.bin", "up/small.txt"});
        ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
        EXPECT_EQ(vxtest::read_file(target_ + "/up/big.bin"), big);
        // Down: the server's file comes back here.
        fs::remove(in_job("express_ack.rpl"));
        conf_set_int_field_by_const(params_, 2, 2);
        set_text(13, target_);
        set_text(14, files_.path() + "/back");
        vxtest::write_file(in_job("source_transfer.rpl"),
                           target_ + "/up/big.bin\n" + target_ + "/up/small.txt\n");
        ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
        EXPECT_EQ(vxtest::read_file(files_.path() + "/back/up/big.bin"), big);
        EXPECT_EQ(exact_mtime_of(target_ + "/up/big.bin"), "1500000000.123456789");
        EXPECT_EQ(exact_mtime_of(files_.path() + "/back/up/big.bin"), "1500000000.123456789");
        EXPECT_EQ(exact_mtime_of(target_ + "/up/small.txt"), "1400000000.987654321");
        EXPECT_EQ(exact_mtime_of(files_.path() + "/back/up/small.txt"), "1400000000.987654321");
        set_text(13, source_);
        set_text(14, target_);
        fs::remove_all(files_.path() + "/back");
    }
    // The connection threads see their programs end after the clients did.
    ASSERT_TRUE(server_.wait_idle(120000));
    for (const auto& entry : fs::directory_iterator(install_.path("logs")))
        EXPECT_EQ(entry.path().filename().string().find("express"), std::string::npos)
            << "a session that ended well leaves no error file";
}

TEST_F(Lanxfer, LinksTravelAsLinksAndFilesKeepTheirTimes) {
    source_file("a.txt", "alpha");
    set_mtime(source_ + "/a.txt", 1600000000);
    fs::create_symlink("a.txt", source_ + "/to_a");
    fs::create_symlink("/nowhere/at/all", source_ + "/dangling");
    // An older link at a file's place is replaced, never written through.
    vxtest::write_file(files_.path() + "/outside", "untouched");
    fs::create_symlink(files_.path() + "/outside", target_ + "/a.txt");
    list({"a.txt", "to_a", "dangling"});
    conf_set_bool_field_by_const(params_, 22, 1);
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_FALSE(fs::is_symlink(target_ + "/a.txt"));
    EXPECT_EQ(vxtest::read_file(target_ + "/a.txt"), "alpha");
    EXPECT_EQ(vxtest::read_file(files_.path() + "/outside"), "untouched");
    EXPECT_EQ(mtime_of(target_ + "/a.txt"), 1600000000);
    EXPECT_EQ(fs::read_symlink(target_ + "/to_a"), "a.txt");
    EXPECT_EQ(fs::read_symlink(target_ + "/dangling"), "/nowhere/at/all");
    for (const auto& entry : fs::directory_iterator(target_))
        EXPECT_EQ(entry.path().filename().string().find(".vxlink."), std::string::npos);

    // And back: the links come as links, the file as a file with its time.
    std::string back = files_.path() + "/back";
    fs::create_directories(back);
    fs::create_symlink(files_.path() + "/outside", back + "/a.txt");
    fs::remove(in_job("express_ack.rpl"));
    conf_set_int_field_by_const(params_, 2, 2);
    set_text(13, target_);
    set_text(14, back);
    vxtest::write_file(in_job("source_transfer.rpl"),
                       target_ + "/a.txt\n" + target_ + "/to_a\n" + target_ + "/dangling\n");
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_FALSE(fs::is_symlink(back + "/a.txt"));
    EXPECT_EQ(vxtest::read_file(back + "/a.txt"), "alpha");
    EXPECT_EQ(vxtest::read_file(files_.path() + "/outside"), "untouched");
    EXPECT_EQ(mtime_of(back + "/a.txt"), 1600000000);
    EXPECT_EQ(fs::read_symlink(back + "/to_a"), "a.txt");
    EXPECT_EQ(fs::read_symlink(back + "/dangling"), "/nowhere/at/all");
    conf_set_int_field_by_const(params_, 2, 1);
    set_text(13, source_);
    set_text(14, target_);

    // Links to files as files: the one to a.txt arrives as its copy, and a
    // link to a directory (only one the job makes as a link is listed) is
    // still made as a link.
    conf_set_bool_field_by_const(params_, 22, 0);
    fs::create_directories(source_ + "/dir");
    fs::create_directory_symlink("dir", source_ + "/to_dir");
    fs::remove(target_ + "/to_a");
    fs::remove(in_job("express_ack.rpl"));
    fs::remove(in_job("express.cf"));
    list({"to_a", "to_dir"});
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_FALSE(fs::is_symlink(target_ + "/to_a"));
    EXPECT_EQ(vxtest::read_file(target_ + "/to_a"), "alpha");
    EXPECT_EQ(fs::read_symlink(target_ + "/to_dir"), "dir");

    // The dangling one cannot be sent as a file.
    fs::remove(in_job("express_ack.rpl"));
    fs::remove(in_job("express.cf"));
    list({"dangling"});
    EXPECT_EQ(run(), 2);
}

TEST_F(Lanxfer, AHandedSessionServesOnlyWhatTheExpressClientAsks) {
    hubtest::Client client(server_.port());
    client.set_temp_dir(files_.path());
    hubtest::Request connect;
    hubtest::connect_request(connect, 16, "root", nullptr);
    hubtest::Answer connected;
    ASSERT_TRUE(client.exchange(connect, connected));
    connected.expect_ok();
    // From here on lanxfer answers.
    hubtest::Request exists;
    exists.code(13).code(196).text(197, source_);
    hubtest::Answer found;
    ASSERT_EQ(hubtest::run(client, exists, found), "");
    EXPECT_EQ(found.code(), 216);
    EXPECT_TRUE(found.boolean());
    struct Case {
        int16_t family, sub_code;
    } refused[] = {{13, 188} /* execute */,
                   {13, 180} /* delete */,
                   {2, 1} /* a query */,
                   {5, 50} /* a second connect */};
    for (const Case& c : refused) {
        hubtest::Request request;
        request.code(c.family).code(c.sub_code).text(181, source_);
        hubtest::Answer answer;
        EXPECT_THAT(hubtest::run(client, request, answer), ::testing::HasSubstr("unknown msg code"))
            << c.family << "/" << c.sub_code;
    }
    hubtest::Request run_image;  // internal function 6 runs a program
    run_image.code(13).code(910).integer(911, 6).text(914, "/bin/true");
    hubtest::Answer refused_run;
    EXPECT_THAT(hubtest::run(client, run_image, refused_run),
                ::testing::HasSubstr("no other internal function"));
    EXPECT_TRUE(fs::exists(source_)) << "nothing was deleted";
    // A time it cannot read exactly is refused, never set to something else.
    source_file("timed", "t");
    set_mtime(source_ + "/timed", 1600000000, 5);
    for (const char* seconds : {"12x", "", "99999999999999999999"}) {
        hubtest::Request set_time;
        set_time.code(13)
            .code(1426)
            .text(1428, source_ + "/timed")
            .text(1429, seconds)
            .integer(1430, 0);
        hubtest::Answer answer;
        EXPECT_NE(hubtest::run(client, set_time, answer), "") << seconds;
    }
    EXPECT_EQ(exact_mtime_of(source_ + "/timed"), "1600000000.5");

    // Parts go only where they fit: no gap before them, nothing past the
    // size given, nothing written through a link at the partial's place.
    hubtest::Request open_part;
    open_part.code(13)
        .code(1431)
        .text(1428, source_ + "/parted")
        .text(1436, "10")
        .text(1429, "7")
        .integer(1430, 0);
    hubtest::Answer opened;
    ASSERT_EQ(hubtest::run(client, open_part, opened), "");
    for (auto [offset, data] :
         {std::pair<const char*, const char*>{"1", "abc"}, {"0", "0123456789x"}}) {
        hubtest::Request write;
        write.code(13).code(1432).text(1439, offset).bytes(1440, data);
        hubtest::Answer answer;
        EXPECT_NE(hubtest::run(client, write, answer), "") << offset;
    }
    EXPECT_EQ(fs::file_size(source_ + "/.parted.vxpart.10.7.0"), 0u);
    fs::create_symlink(files_.path() + "/outside", source_ + "/.linked.vxpart.10.7.0");
    hubtest::Request open_linked;
    open_linked.code(13)
        .code(1431)
        .text(1428, source_ + "/linked")
        .text(1436, "10")
        .text(1429, "7")
        .integer(1430, 0);
    EXPECT_NE(hubtest::run(client, open_linked, opened), "");
    EXPECT_FALSE(fs::exists(files_.path() + "/outside"));
}

// A stream on a handed session: the bytes may come only once the put is
// granted, exactly as many as announced; a copy whose check differs from
// the source's never takes the target's place; one that matches does,
// with the source's time.
TEST_F(Lanxfer, AStreamPutsOnlyTheBytesItAnnouncedAndOnlyAMatchingCopy) {
    hubtest::Client client(server_.port());
    client.set_temp_dir(files_.path());
    hubtest::Request connect;
    hubtest::connect_request(connect, 16, "root", nullptr);
    hubtest::Answer connected;
    ASSERT_TRUE(client.exchange(connect, connected));
    connected.expect_ok();
    const std::string target = target_ + "/streamed";
    const std::string data(3 << 20, 's');
    auto open_stream = [&] {
        hubtest::Request open;
        open.code(13)
            .code(1449)
            .text(1428, target)
            .text(1436, std::to_string(data.size()))
            .text(1429, "1500000000")
            .integer(1430, 7);
        hubtest::Answer opened;
        EXPECT_EQ(hubtest::run(client, open, opened), "");
        std::string kept, check;
        EXPECT_TRUE(opened.find_text(1437, &kept));
        return kept;
    };
    auto put = [&](const std::string& offset, const std::string& length) {
        hubtest::Request request;
        request.code(13).code(1451).text(1439, offset).text(1452, length);
        hubtest::Answer answer;
        return hubtest::run(client, request, answer);
    };
    auto finish = [&](const std::string& check) {
        hubtest::Request request;
        request.code(13).code(1453).text(1450, check);
        hubtest::Answer answer;
        return hubtest::run(client, request, answer);
    };
    auto check_of = [](const std::string& bytes) {
        vx::platform::FileCheck check;
        check.update(bytes.data(), bytes.size());
        return check.hex();
    };
    ASSERT_EQ(open_stream(), "0");
    // A length that is not the rest of the file, or a gap, is refused and
    // no bytes are read for it: the next request is understood.
    EXPECT_NE(put("0", "5"), "");
    EXPECT_NE(put("10", std::to_string(data.size() - 10)), "");
    ASSERT_EQ(put("0", std::to_string(data.size())), "");
    int sent = 0;
    ASSERT_EQ(cv_net_send(client.net(), data.data(), static_cast<int>(data.size()), &sent), 1);
    hubtest::Answer written;
    ASSERT_EQ(cvm_recv(written.get(), client.net()), 1);
    EXPECT_FALSE(written.failed());
    std::string wrong = data;
    wrong[12345] ^= 1;
    EXPECT_THAT(finish(check_of(wrong)), ::testing::HasSubstr("does not match its source"));
    EXPECT_FALSE(fs::exists(target));

    // Again from the start: the copy that matches is put in place.
    ASSERT_EQ(open_stream(), "0");
    ASSERT_EQ(put("0", std::to_string(data.size())), "");
    ASSERT_EQ(cv_net_send(client.net(), data.data(), static_cast<int>(data.size()), &sent), 1);
    hubtest::Answer again;
    ASSERT_EQ(cvm_recv(again.get(), client.net()), 1);
    EXPECT_FALSE(again.failed());
    EXPECT_EQ(finish(check_of(data)), "");
    EXPECT_EQ(vxtest::read_file(target), data);
    EXPECT_EQ(exact_mtime_of(target), "1500000000.7");
}

TEST_F(Lanxfer, WithoutItsParameterFileItStopsAtOnce) {
    EXPECT_EQ(run(false), 1);
    EXPECT_EQ(output_,
              "LAN transfer initialization error: didn't get configuration file name as env var\n");
}

}  // namespace

namespace {

TEST_F(Lanxfer, ABackslashInANameIsPartOfTheName) {
    source_file("dir/file", "the real one");
    source_file("dir\\file", "backslash");
    source_file("one\\two", "two");
    list({"dir/file", "dir\\file", "one\\two"});
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_EQ(vxtest::read_file(target_ + "/dir/file"), "the real one");
    EXPECT_EQ(vxtest::read_file(target_ + "/dir\\file"), "backslash");
    EXPECT_TRUE(fs::is_regular_file(target_ + "/one\\two"));
    EXPECT_FALSE(fs::exists(target_ + "/one"));
}

TEST_F(Lanxfer, NamesOutsideTheSourceRootAreRefused) {
    fs::create_directories(source_ + "X");
    vxtest::write_file(source_ + "X/stray", "outside");
    vxtest::write_file(in_job("source_transfer.rpl"), source_ + "X/stray\n" + source_ + "/../" +
                                                          fs::path(source_).filename().string() +
                                                          "X/stray\n");
    conf_set_bool_field_by_const(params_, 24, 0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(result_int(703), 2);
    EXPECT_FALSE(fs::exists(target_ + "/stray"));
    EXPECT_FALSE(fs::exists(files_.path() + "/targetX"));
}

// Each failed file carries its own cause in the report, however the put
// ended the session.
TEST_F(Lanxfer, AFailedFileReportsItsOwnCause) {
    source_file("ok.txt", "fine");
    fs::create_directories(source_ + "/a_dir");
    // A regular file whose reading fails half-way through the put.
    fs::create_symlink("/proc/self/mem", source_ + "/unreadable");
    source_file("blocked/x.txt", "x");
    vxtest::write_file(target_ + "/blocked", "a file where a folder should be");
    list({"missing.txt", "a_dir", "unreadable", "blocked/x.txt", "ok.txt"});
    conf_set_bool_field_by_const(params_, 24, 0);
    ASSERT_EQ(run(), 0) << output_;
    std::string report = vxtest::read_file(in_job("transfer.log"));
    EXPECT_EQ(vxtest::read_file(target_ + "/ok.txt"), "fine") << report;
    EXPECT_EQ(result_int(703), 4) << report;
    EXPECT_THAT(report, ::testing::Not(::testing::HasSubstr("not connected")));
    EXPECT_THAT(report, ::testing::HasSubstr("No such file or directory"));
    EXPECT_THAT(report, ::testing::HasSubstr("not a regular file"));
    EXPECT_THAT(report, ::testing::HasSubstr("Input/output error"));
}

}  // namespace

namespace {

// The job's bandwidth limit holds whichever side sends the data, the
// server's sends also through the connection server's TLS relay; the bound
// checked is far below what loopback does unlimited.
TEST_F(Lanxfer, TheBandwidthLimitHoldsBothWays) {
    std::string data(1 << 20, 'd');
    source_file("paced.bin", data);
    set_text(47, "256KB");
    list({"paced.bin"});
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(vxtest::read_file(target_ + "/paced.bin"), data);
    EXPECT_THAT(vxtest::read_file(in_job("transfer.log")),
                ::testing::HasSubstr("Bandwidth limit <256KB>: 262144 bytes a second"));

    fs::remove(in_job("express_ack.rpl"));
    conf_set_int_field_by_const(params_, 2, 2);
    conf_set_bool_field_by_const(params_, 35, 1);
    set_text(13, target_);
    set_text(14, files_.path() + "/back");
    vxtest::write_file(in_job("source_transfer.rpl"), target_ + "/paced.bin\n");
    started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(vxtest::read_file(files_.path() + "/back/paced.bin"), data);
}

TEST_F(Lanxfer, ABandwidthLimitItCannotApplyStopsTheRunWithItsReason) {
    source_file("a.txt", "alpha");
    list({"a.txt"});
    for (const char* limit : {"50%", "10MBytes", "fast", "1.2.3M"}) {
        set_text(47, limit);
        EXPECT_EQ(run(), 2) << limit;
        EXPECT_EQ(result_int(705), 2);
        EXPECT_THAT(result_message(),
                    ::testing::HasSubstr(std::string("cannot apply the bandwidth limit <") + limit))
            << limit;
        EXPECT_FALSE(fs::exists(target_ + "/a.txt"));
    }
}

}  // namespace

namespace {

// A large file moves in parts through a partial file beside its target.
class LanxferParts : public Lanxfer {
  protected:
    void SetUp() override {
        Lanxfer::SetUp();
        // Larger than what a killed client's socket still delivers after its
        // end (the parts it had sent ahead), so a kill leaves a part short.
        data_.assign((12 << 20) + 5, 'p');
        for (size_t i = 0; i < data_.size(); i += 13) data_[i] = static_cast<char>('a' + i % 23);
        back_ = files_.path() + "/back";
        fs::create_directories(back_);
    }

    // Where the file comes from and goes to: up from source_ to the
    // server's target_, or down from there to back_ here.
    struct Way {
        std::string from, to;
    };
    Way go(bool up) {
        Way way = up ? Way{source_, target_} : Way{target_, back_};
        vxtest::write_file(way.from + "/big.bin", data_);
        set_mtime(way.from + "/big.bin", 1500000000, 500000000);
        conf_set_int_field_by_const(params_, 2, up ? 1 : 2);
        set_text(13, way.from);
        set_text(14, way.to);
        vxtest::write_file(in_job("source_transfer.rpl"), way.from + "/big.bin\n");
        for (const char* name : {"express_ack.rpl", "express_nack.rpl", "transfer.log"})
            fs::remove(in_job(name));
        return way;
    }
    std::string partial_of(const std::string& dir, const std::string& identity) const {
        return dir + "/.big.bin.vxpart." + identity;
    }
    std::string own_identity() const {
        return std::to_string(data_.size()) + ".1500000000.500000000";
    }
    static uint64_t size_or_zero(const std::string& path) {
        struct stat facts {};
        return stat(path.c_str(), &facts) == 0 ? static_cast<uint64_t>(facts.st_size) : 0;
    }
    // Until the partial file holds a part (or a minute has gone): the run
    // is then in the middle of the file.
    static void wait_for_a_part(const std::string& partial) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (size_or_zero(partial) < (1u << 20) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    static std::vector<std::string> partials_in(const std::string& dir) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".vxpart.") != std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }
    // The byte the run resumed at, from its report; -1 when it sent all.
    long long resumed_at() {
        std::string report = vxtest::read_file(in_job("transfer.log"));
        size_t at = report.find("Resuming <");
        if (at == std::string::npos) return -1;
        at = report.find("> at byte ", at);
        return std::stoll(report.substr(at + 10));
    }
    void expect_whole_copy(const Way& way) {
        EXPECT_EQ(vxtest::read_file(way.to + "/big.bin"), data_);
        EXPECT_EQ(exact_mtime_of(way.to + "/big.bin"), "1500000000.500000000");
        EXPECT_THAT(partials_in(way.to), ::testing::IsEmpty());
    }

    std::string data_, back_;
};

TEST_F(LanxferParts, ARerunGoesOnOnlyFromAKeptPartThatMatchesTheSource) {
    const size_t kept = (1 << 20) + 17;
    std::string damaged = data_.substr(0, kept);
    damaged[4096] ^= 1;
    struct Case {
        const char* what;
        std::string identity, content;
        long long resumed;
    } cases[] = {
        {"the kept part of this source", own_identity(), data_.substr(0, kept),
         static_cast<long long>(kept)},
        {"a damaged kept part", own_identity(), damaged, -1},
        {"the part of an older source", std::to_string(data_.size()) + ".1400000000.0",
         data_.substr(0, kept), -1},
        {"a part longer than the source", own_identity(), data_ + "tail", -1},
    };
    for (bool up : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(up ? "up, " : "down, ") + c.what);
            Way way = go(up);
            fs::remove(way.to + "/big.bin");
            vxtest::write_file(partial_of(way.to, c.identity), c.content);
            ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
            EXPECT_EQ(resumed_at(), c.resumed);
            expect_whole_copy(way);
        }
    }
}

// With the job's tag, a run goes on only from the job's own partial file,
// both ways; a user's files only named like partial files of the target
// (without the tag, with another job's) are never taken, nor dropped.
TEST_F(LanxferParts, ATaggedRunTakesOnlyTheJobsOwnPartialFile) {
    const std::string tag = "5d9cff89", other = "c43929a4";
    const size_t kept = (1 << 20) + 17;
    set_text(48, tag);
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "up" : "down");
        Way way = go(up);
        fs::remove(way.to + "/big.bin");
        std::vector<std::string> users = {
            way.to + "/.big.bin.vxpart." + own_identity(),
            way.to + "/.big.bin.vxpart.1.2.3",
            way.to + "/.big.bin." + other + ".vxpart." + own_identity(),
        };
        for (const std::string& name : users) vxtest::write_file(name, data_.substr(0, kept + 1));
        std::string own = way.to + "/.big.bin." + tag + ".vxpart." + own_identity();
        vxtest::write_file(own, data_.substr(0, kept));
        ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
        EXPECT_EQ(resumed_at(), static_cast<long long>(kept));
        EXPECT_EQ(vxtest::read_file(way.to + "/big.bin"), data_);
        EXPECT_FALSE(fs::exists(own));
        for (const std::string& name : users)
            EXPECT_EQ(vxtest::read_file(name), data_.substr(0, kept + 1)) << name;
        for (const std::string& name : users) fs::remove(name);
    }
}

// A relay on a free loopback port to the server's port that counts the
// bytes the client sends through it (one connection after the other).
class CountingRelay {
  public:
    explicit CountingRelay(int target) : target_(target) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CountingRelay() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    uint64_t sent() const { return sent_; }

  private:
    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) continue;
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(target_));
            if (client >= 0 &&
                connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                pump(client, server);
            if (client >= 0) close(client);
            close(server);
        }
    }
    void pump(int client, int server) {
        std::vector<char> buffer(1 << 16);
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!stop_) {
            if (poll(ends, 2, 100) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                ssize_t got = read(ends[i].fd, buffer.data(), buffer.size());
                if (got <= 0) return;
                if (i == 0) sent_ += static_cast<uint64_t>(got);
                for (ssize_t done = 0; done < got;) {
                    ssize_t put = write(ends[1 - i].fd, buffer.data() + done,
                                        static_cast<size_t>(got - done));
                    if (put <= 0) return;
                    done += put;
                }
            }
        }
    }
    int target_, listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
};

// A large file whose target folder is missing: the folder is made before
// the file goes, so its bytes cross once (they crossed twice when the put
// was tried first and failed only once its data had been read).
TEST_F(LanxferParts, ALargeFileIntoAMissingFolderCrossesOnce) {
    go(true);
    fs::create_directories(source_ + "/new");
    fs::rename(source_ + "/big.bin", source_ + "/new/big.bin");
    list({"new/big.bin"});
    CountingRelay relay(server_.port());
    ASSERT_GT(relay.port(), 0);
    conf_set_int_field_by_const(params_, 40, relay.port());
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_EQ(vxtest::read_file(target_ + "/new/big.bin"), data_);
    EXPECT_GT(relay.sent(), data_.size());
    EXPECT_LT(relay.sent(), data_.size() + data_.size() / 10) << "the file crossed more than once";
}

// A target disk that fills up in the middle of a large file: the run
// fails with the system's word for it and keeps the partial copy it made.
// The next run resumes it: while the disk still has no room it cannot add
// a byte and removes it (the disk is not kept full by a copy that cannot
// be finished); once the disk has room the copy made meanwhile is finished
// and none is left behind.
TEST_F(LanxferParts, AFullDiskLeavesAPartTheNextRunFinishesOrRemoves) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    std::string disk = files_.path() + "/disk";
    fs::create_directories(disk);
    if (system(("mount -t tmpfs -o size=4m vx-lanxfer-full '" + disk + "'").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        std::string at;
        ~Unmount() { (void)!system(("umount '" + at + "'").c_str()); }
    } unmount{disk};
    go(true);
    set_text(14, disk);
    std::vector<std::string> left;
    for (bool removed : {false, true, false}) {
        SCOPED_TRACE(removed ? "resumed without room" : "sent");
        fs::remove(in_job("transfer.log"));
        EXPECT_EQ(run(), 2) << output_;
        EXPECT_THAT(vxtest::read_file(in_job("transfer.log")),
                    ::testing::HasSubstr("No space left on device"));
        left = partials_in(disk);
        ASSERT_EQ(left.size(), removed ? 0u : 1u);
    }
    uint64_t kept = size_or_zero(left[0]);
    ASSERT_GT(kept, 0u);
    ASSERT_EQ(system(("mount -o remount,size=64m '" + disk + "'").c_str()), 0);
    fs::remove(in_job("transfer.log"));
    ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
    EXPECT_EQ(resumed_at(), static_cast<long long>(kept));
    EXPECT_EQ(vxtest::read_file(disk + "/big.bin"), data_);
    EXPECT_THAT(partials_in(disk), ::testing::IsEmpty());
}

// The run is killed in the middle of the file (the limit keeps it on the
// wire long enough); the rerun sends only what the partial file lacks.
TEST_F(LanxferParts, AKilledRunLeavesAPartTheRerunFinishes) {
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "up" : "down");
        Way way = go(up);
        set_text(47, "2MB");
        pid_t client = start();
        std::string partial = partial_of(way.to, own_identity());
        wait_for_a_part(partial);
        kill(client, SIGKILL);
        waitpid(client, nullptr, 0);
        ASSERT_TRUE(server_.wait_idle(120000));
        uint64_t kept = fs::file_size(partial);
        ASSERT_GE(kept, 1u << 20);
        ASSERT_LT(kept, data_.size());
        EXPECT_FALSE(fs::exists(way.to + "/big.bin")) << "a partial copy is never put in place";

        set_text(47, "");
        ASSERT_EQ(run(), 0) << output_ << vxtest::read_file(in_job("transfer.log"));
        EXPECT_EQ(resumed_at(), static_cast<long long>(kept));
        EXPECT_THAT(
            vxtest::read_file(in_job("transfer.log")),
            ::testing::HasSubstr(": " + std::to_string(data_.size() - kept) + " byte(s) to send"));
        expect_whole_copy(way);
    }
}

// The source changes while it is on its way (the limit keeps it on the
// wire long enough): the file fails as changed, nothing is put in place,
// and its partial copy goes, since no later run can resume a state the
// source no longer has (a name that then went from the source would
// otherwise leave it beside the target for good).
TEST_F(LanxferParts, ACopyWhoseSourceChangedMeanwhileLeavesNoPartialCopy) {
    conf_set_bool_field_by_const(params_, 46, 0);
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "up" : "down");
        Way way = go(up);
        fs::remove(way.to + "/big.bin");
        set_text(47, "4MB");
        pid_t client = start();
        wait_for_a_part(partial_of(way.to, own_identity()));
        {
            std::ofstream grow(way.from + "/big.bin", std::ios::app | std::ios::binary);
            grow << "appended while it was sent";
        }
        waitpid(client, nullptr, 0);
        std::string report = vxtest::read_file(in_job("transfer.log"));
        EXPECT_THAT(report, ::testing::HasSubstr("changed while it was being transferred"));
        EXPECT_EQ(vxtest::read_file(in_job("express_nack.rpl")), way.from + "/big.bin\n");
        EXPECT_FALSE(fs::exists(way.to + "/big.bin")) << report;
        EXPECT_THAT(partials_in(way.to), ::testing::IsEmpty()) << report;
        set_text(47, "");
    }
}

}  // namespace

namespace {

// Small files go many to a request: a list longer than a batch arrives
// whole, each file with its mode and its time to the nanosecond, in
// folders the target did not have; a file the target cannot take fails
// with its own cause while the rest of its batch arrives, and is the only
// one in the nack list.
TEST_F(Lanxfer, ManySmallFilesArriveInBatchesWithTheirModesAndTimes) {
    constexpr int kFiles = 1300;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = "d" + std::to_string(i / 100) + "/sub/f" + std::to_string(i);
        source_file(name, "content " + std::to_string(i));
        chmod((source_ + "/" + name).c_str(), i % 3 == 0 ? 0600 : 0750);
        set_mtime(source_ + "/" + name, 1500000000 + i, i * 1000 + 7);
        names.push_back(name);
    }
    source_file("blocked/x.txt", "x");
    vxtest::write_file(target_ + "/blocked", "a file where a folder should be");
    names.insert(names.begin() + 700, "blocked/x.txt");
    list(names);
    conf_set_bool_field_by_const(params_, 24, 0);
    ASSERT_EQ(run(), 0) << output_;
    std::string report = vxtest::read_file(in_job("transfer.log"));
    EXPECT_EQ(result_int(702), kFiles) << report;
    EXPECT_EQ(result_int(703), 1);
    EXPECT_EQ(vxtest::read_file(in_job("express_nack.rpl")), source_ + "/blocked/x.txt\n");
    EXPECT_THAT(report, ::testing::HasSubstr("Not a directory"));
    for (int i = 0; i < kFiles; i += 97) {
        std::string name = names[static_cast<size_t>(i < 700 ? i : i + 1)];
        std::string target = target_ + "/" + name;
        EXPECT_EQ(vxtest::read_file(target), "content " + std::to_string(i)) << name;
        EXPECT_EQ(exact_mtime_of(target), exact_mtime_of(source_ + "/" + name)) << name;
        struct stat facts {};
        ASSERT_EQ(stat(target.c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, i % 3 == 0 ? 0600u : 0750u) << name;
    }
    // Nothing beside the targets: no temporary survives its batch.
    size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target_))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, static_cast<size_t>(kFiles) + 1);  // and the blocking file
    std::string acks = vxtest::read_file(in_job("express_ack.rpl"));
    EXPECT_EQ(std::count(acks.begin(), acks.end(), '\n'), kFiles);
}

}  // namespace

namespace {

// A download's small files come many to an answer, each with its mode and
// time; what cannot come that way (a link sent as a link, a file too large
// for a batch, a missing file) goes alone with its own outcome.
TEST_F(Lanxfer, ADownloadGetsItsSmallFilesInBatches) {
    constexpr int kFiles = 1100;
    std::string back = files_.path() + "/back";
    std::string listed;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = target_ + "/d" + std::to_string(i / 100) + "/f" + std::to_string(i);
        fs::create_directories(fs::path(name).parent_path());
        vxtest::write_file(name, "got " + std::to_string(i));
        chmod(name.c_str(), i % 2 == 0 ? 0640 : 0755);
        set_mtime(name, 1400000000 + i, i * 999);
        listed += name + "\n";
        if (i == 500) listed += target_ + "/missing.txt\n" + target_ + "/link\n";
    }
    vxtest::write_file(target_ + "/large.bin", std::string((1 << 20) + 3, 'L'));
    listed += target_ + "/large.bin\n";
    fs::create_symlink("d0/f0", target_ + "/link");
    vxtest::write_file(in_job("source_transfer.rpl"), listed);
    conf_set_int_field_by_const(params_, 2, 2);
    conf_set_bool_field_by_const(params_, 22, 1);
    conf_set_bool_field_by_const(params_, 24, 0);
    set_text(13, target_);
    set_text(14, back);
    ASSERT_EQ(run(), 0) << output_;
    std::string report = vxtest::read_file(in_job("transfer.log"));
    EXPECT_EQ(result_int(702), kFiles + 2) << report;
    EXPECT_EQ(result_int(703), 1) << report;
    EXPECT_EQ(vxtest::read_file(in_job("express_nack.rpl")), target_ + "/missing.txt\n");
    EXPECT_EQ(fs::read_symlink(back + "/link"), "d0/f0");
    EXPECT_EQ(fs::file_size(back + "/large.bin"), (1u << 20) + 3);
    for (int i = 0; i < kFiles; i += 89) {
        std::string relative = "/d" + std::to_string(i / 100) + "/f" + std::to_string(i);
        EXPECT_EQ(vxtest::read_file(back + relative), "got " + std::to_string(i));
        EXPECT_EQ(exact_mtime_of(back + relative), exact_mtime_of(target_ + relative));
        struct stat facts {};
        ASSERT_EQ(stat((back + relative).c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, i % 2 == 0 ? 0640u : 0755u);
    }
}

// A download whose answers leave more files to go alone than a batch
// holds settles them before it asks for more, on along the list: each
// file arrives once as what it is, and each is acknowledged once.
TEST_F(Lanxfer, ADownloadWithManyFilesToGoAloneSettlesThemOnTheWay) {
    constexpr int kFiles = 3500;
    std::string back = files_.path() + "/back";
    std::string listed;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = target_ + "/e" + std::to_string(i);
        if (i % 3 == 0)
            vxtest::write_file(name, "small " + std::to_string(i));
        else
            fs::create_symlink("to" + std::to_string(i), name);
        listed += name + "\n";
    }
    vxtest::write_file(in_job("source_transfer.rpl"), listed);
    conf_set_int_field_by_const(params_, 2, 2);
    conf_set_bool_field_by_const(params_, 22, 1);
    set_text(13, target_);
    set_text(14, back);
    ASSERT_EQ(run(), 0) << output_;
    EXPECT_EQ(result_int(702), kFiles);
    std::vector<std::string> acked;
    std::istringstream acks(vxtest::read_file(in_job("express_ack.rpl")));
    for (std::string line; std::getline(acks, line);)
        acked.push_back(line.substr(line.find(' ') + 1));
    std::sort(acked.begin(), acked.end());
    EXPECT_EQ(std::adjacent_find(acked.begin(), acked.end()), acked.end());
    EXPECT_EQ(acked.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        std::string copy = back + "/e" + std::to_string(i);
        if (i % 3 == 0)
            EXPECT_EQ(vxtest::read_file(copy), "small " + std::to_string(i));
        else
            EXPECT_EQ(fs::read_symlink(copy), "to" + std::to_string(i));
    }
}

}  // namespace

namespace {

// Files near the largest a batch carries fill batches by their bytes: up,
// a batch goes once it holds enough; down, an answer that is full leaves
// the rest of its files to the next batch. Every file arrives either way.
TEST_F(Lanxfer, FilesNearTheBatchLimitFillBatchesByTheirBytes) {
    constexpr int kFiles = 40;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("m" + std::to_string(i) + ".bin");
        source_file(names.back(), std::string(900 << 10, static_cast<char>('a' + i % 26)));
    }
    list(names);
    ASSERT_EQ(run(), 0) << output_;
    EXPECT_EQ(result_int(702), kFiles);

    std::string back = files_.path() + "/back";
    std::string listed;
    for (const std::string& name : names) listed += target_ + "/" + name + "\n";
    vxtest::write_file(in_job("source_transfer.rpl"), listed);
    fs::remove(in_job("express_ack.rpl"));
    conf_set_int_field_by_const(params_, 2, 2);
    set_text(13, target_);
    set_text(14, back);
    ASSERT_EQ(run(), 0) << output_;
    EXPECT_EQ(result_int(702), kFiles);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(vxtest::read_file(back + "/" + names[static_cast<size_t>(i)]),
                  std::string(900 << 10, static_cast<char>('a' + i % 26)));
}

}  // namespace
