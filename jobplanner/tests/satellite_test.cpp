// The satellite trigger: the marks a check thread leaves in the job's
// directory, the life sign that tells a live thread from a dead one, and
// jobs that wait for a trigger file on a real connection server on
// loopback, started by the submit daemon as it runs.
#include "submit/satellite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "api_server.h"
#include "hub_test.h"
#include "jobplanner.h"
#include "plantables.h"
#include "platform/process.h"
#include "sched_root.h"
#include "submit/schedule.h"

namespace {

using namespace jobplanner;

constexpr int32_t kSatFilenameKey = 10410;
constexpr int32_t kSatCheckInitKey = 10508;
constexpr int32_t kLastSatCheckKey = 10510;
constexpr int32_t kSatIntervalKey = 10605;
constexpr int32_t kSatHostKey = 11801;
constexpr int32_t kSatUserKey = 11802;
constexpr int32_t kSatPasswordKey = 11804;
constexpr int32_t kSatPortKey = 11805;
constexpr int32_t kSatAlternatePortKey = 11806;

TEST(SatelliteSettings, SessionTimeoutAndPort) {
    struct {
        int interval;
        int timeout;
    } timeouts[] = {{60, 60}, {79, 60}, {80, 60}, {81, 61}, {300, 280}};
    for (const auto& c : timeouts)
        EXPECT_EQ(satellite_session_timeout(c.interval), c.timeout) << c.interval;
    EXPECT_EQ(satellite_port(false, 4000, 2837), 2837);  // "Satellite Port" unused
    EXPECT_EQ(satellite_port(true, 4000, 2837), 4000);
    EXPECT_EQ(satellite_port(true, 0, 2837), 2837);  // unreadable: the server's own
}

// A waiting job of the submit part without an owner, handled in memory.
class SatelliteMarks : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = root_.sched_root() + "/submit/" + id_;
        std::filesystem::create_directories(dir_);
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, get_sched_file_table(0), get_Num_SchedFile());
        conf_set_int_field_by_const(handle_, SCHED_RUN_OPTION, 7);
        conf_set_int_field_by_const(handle_, kSatIntervalKey, 60);
        message("an older failure");
    }
    void TearDown() override { conf_free_handle(&handle_); }

    void message(const char* text) {
        conf_set_ml_string_field_by_const_as_string(handle_, SCHED_APPLICATION_EXIT_MSG, text,
                                                    nullptr);
    }
    std::string message() {
        char* text = nullptr;
        conf_get_ml_string_field_by_const_as_string(handle_, SCHED_APPLICATION_EXIT_MSG, &text);
        std::string result = text != nullptr ? text : "";
        cv_free(&text);
        return result;
    }
    int32_t number(int32_t key) {
        int32_t value = 0;
        conf_get_int_field_by_const(handle_, key, &value);
        return value;
    }
    std::string file(const char* name) const { return dir_ + "/" + name; }
    // Sets the file's times that many seconds back; the time set.
    time_t age(const char* name, int seconds) {
        time_t when = std::time(nullptr) - seconds;
        struct timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, file(name).c_str(), times, 0);
        return when;
    }
    int check(int32_t* fire, int flag = 1) {
        changed_ = 0;
        return cns_sat_trigger(handle_, id_.c_str(), fire, flag, &changed_);
    }

    vxtest::SchedRoot root_;
    std::string id_ = "77";
    std::string dir_;
    conf_handle* handle_ = nullptr;
    int changed_ = 0;
};

TEST_F(SatelliteMarks, AFoundTriggerFiresAtOnceWhateverTheThreadState) {
    conf_set_int_field_by_const(handle_, kSatCheckInitKey, 5);
    vxtest::write_file(file("satellite_file"), "");
    vxtest::write_file(file("t_life"), "abcd");  // a thread still alive
    int32_t fire = 0;
    time_t before = std::time(nullptr);
    ASSERT_EQ(check(&fire), 1);
    EXPECT_GE(fire, before);
    EXPECT_FALSE(file_exists(file("satellite_file")));
    EXPECT_EQ(message(), "");
    EXPECT_EQ(changed_, 1);
}

TEST_F(SatelliteMarks, AThreadsFailureReachesTheJobOnce) {
    // Written as data: a percent sign stays as it stands.
    vxtest::write_file(file("satellite_error_file"),
                       "satellite_thread : failed in nodelink_connect <100%s %n>\nmore\n");
    int32_t fire = 99;
    EXPECT_EQ(check(&fire), 0);
    EXPECT_EQ(fire, 0);
    EXPECT_EQ(message(), "satellite_thread : failed in nodelink_connect <100%s %n>");
    EXPECT_FALSE(file_exists(file("satellite_error_file")));
    EXPECT_EQ(check(&fire, 0), 1);  // gone: the next scan is a plain one
}

TEST_F(SatelliteMarks, ALiveThreadIsLeftAloneAndADeadOneReplaced) {
    int32_t fire = 1234;
    // Only the local marks: no thread starts.
    ASSERT_EQ(check(&fire, 0), 1);
    EXPECT_EQ(fire, 0);
    EXPECT_EQ(number(kSatCheckInitKey), 0);

    // A check began 10 s ago: the next one waits for the interval.
    conf_set_int_field_by_const(handle_, kLastSatCheckKey,
                                static_cast<int32_t>(std::time(nullptr) - 10));
    ASSERT_EQ(check(&fire), 1);
    EXPECT_EQ(number(kSatCheckInitKey), 0);

    // A thread whose life sign is fresh runs on; the fire time stays.
    conf_set_int_field_by_const(handle_, kSatCheckInitKey, 5);
    vxtest::write_file(file("t_life"), "abcd");
    time_t renewed = age("t_life", 30);
    fire = 1234;
    ASSERT_EQ(check(&fire), 1);
    EXPECT_EQ(fire, 1234);
    EXPECT_EQ(number(kSatCheckInitKey), 5);
    EXPECT_EQ(number(kLastSatCheckKey), static_cast<int32_t>(renewed));

    // Stale by more than an interval: dead, and a new thread starts. It
    // cannot reach a satellite without a host, and says so.
    age("t_life", 200);
    ASSERT_EQ(check(&fire), 1);
    EXPECT_EQ(fire, 0);
    EXPECT_NE(number(kSatCheckInitKey), 5);
    EXPECT_NE(number(kSatCheckInitKey), 0);
    EXPECT_GE(number(kLastSatCheckKey), static_cast<int32_t>(std::time(nullptr) - 60));
    ASSERT_TRUE(vxtest::eventually([&] { return check(&fire, 0) == 0; }, 90000));
    EXPECT_NE(message().find("satellite_thread : failed in nodelink_"), std::string::npos)
        << message();
    // The thread ends before the test does.
    EXPECT_TRUE(vxtest::eventually([] { return satellite_threads_running() == 0; }, 90000));
}

TEST_F(SatelliteMarks, BothTriggersWaitForEachOtherAndEitherFiresAlone) {
    std::string job_file = root_.private_file(id_ + ".submit");
    std::string controller_file = dir_ + "/../controller.trg";
    std::string mark = file("controller_trig");
    conf_set_string_field_by_const(handle_, 10409, controller_file.c_str());  // "Filename"
    // The schedule is written through the daemons' cache of job files.
    ASSERT_TRUE(conf_write(handle_, job_file.c_str()));
    cconf_init(100);
    conf_handle* job = nullptr;
    ASSERT_TRUE(cconf_allocate_handle(&job, job_file.c_str(), get_sched_file_table(0),
                                      get_Num_SchedFile()));
    auto next = [&] {
        int32_t value = -1;
        conf_get_int_field_by_const(job, SCHED_NEXT_SCHEDULE, &value);
        return value;
    };
    // Both (run option 9): the controller file is consumed at once and
    // remembered by the mark while the satellite has not fired.
    conf_set_int_field_by_const(job, SCHED_RUN_OPTION, 9);
    vxtest::write_file(controller_file, "");
    ASSERT_TRUE(calc_next_schedule(job_file.c_str(), job, id_.c_str()));
    EXPECT_EQ(next(), 0);
    EXPECT_FALSE(file_exists(controller_file));
    EXPECT_TRUE(file_exists(mark));
    ASSERT_TRUE(vxtest::eventually([] { return satellite_threads_running() == 0; }, 90000));
    // The satellite's trigger too: the job fires and the mark goes.
    vxtest::write_file(file("satellite_file"), "");
    ASSERT_TRUE(calc_next_schedule(job_file.c_str(), job, id_.c_str()));
    EXPECT_NE(next(), 0);
    EXPECT_FALSE(file_exists(mark));

    // Either (run option 8): the controller file alone fires, and a check
    // thread believed running is asked to stop.
    conf_set_int_field_by_const(job, SCHED_RUN_OPTION, 8);
    conf_set_int_field_by_const(job, SCHED_NEXT_SCHEDULE, 0);
    conf_set_int_field_by_const(job, kSatCheckInitKey, 3);
    vxtest::write_file(controller_file, "");
    ASSERT_TRUE(calc_next_schedule(job_file.c_str(), job, id_.c_str()));
    EXPECT_NE(next(), 0);
    EXPECT_FALSE(file_exists(controller_file));
    EXPECT_TRUE(file_exists(file("satellite_stop_file")));
    cconf_free_handle(job_file.c_str());
}

// Jobs of a second user wait for trigger files on a satellite: a
// connection server of its own on loopback.
class SatelliteJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        if (user_.name().empty()) GTEST_SKIP() << "jobs run as a second user, made as root";
        chmod(install_.root().c_str(), 0755);
        chmod(satellite_files_.path().c_str(), 0777);
        sched_root_.set_server_conf(31, 1);  // submit scan every second
        api_server_ = std::make_unique<vxtest::ApiServer>(&sched_root_);
        intake_ = std::make_unique<vxtest::Daemon>(&sched_root_, "intakelauncher", "submit.pid");
        satellite_ = std::make_unique<hubtest::Server>();
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, user_.name().c_str(),
                                       vxtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    void TearDown() override {
        sa_free_handle(&session_);
        intake_.reset();
        satellite_.reset();
        api_server_.reset();
    }

    std::string trigger(const std::string& name) {
        std::string path = satellite_files_.path() + "/" + name;
        vxtest::write_file(path, "go");
        chown(path.c_str(), user_.uid(), user_.gid());
        return path;
    }

    // A job waiting for the trigger file, checked as the satellite user.
    std::string submit(const std::string& trigger_file, const std::string& satellite_user,
                       const std::string& satellite_password) {
        std::string dir = sched_root_.sched_root() + "/tmp/submit_" + std::to_string(++count_);
        mkdir(dir.c_str(), 0755);
        chown(dir.c_str(), user_.uid(), user_.gid());
        vxtest::JobSpec spec;
        spec.user = user_.name();
        spec.password = vxtest::TestUser::kPassword;
        spec.application = VX_TEST_STAGE;
        spec.run_option = 7;
        spec.ints = {{kSatIntervalKey, 60}, {kSatPortKey, satellite_->port()}};
        spec.flags = {{kSatAlternatePortKey, true}};
        spec.texts = {{kSatHostKey, "127.0.0.1"},
                      {kSatUserKey, satellite_user},
                      {kSatPasswordKey, satellite_password},
                      {kSatFilenameKey, trigger_file}};
        std::string text = vxtest::job_file_text(spec);
        char id[32] = "";
        EXPECT_TRUE(sa_submit(session_, text.c_str(), static_cast<int32_t>(text.size()),
                              dir.c_str(), id, sizeof id, 0))
            << err_get_error_msg();
        return id;
    }
    std::string field(const std::string& id, const char* key) {
        std::string text = vxtest::read_file(sched_root_.private_file(id + ".submit"));
        size_t at = text.find(std::string("\n") + key + "=");
        if (at == std::string::npos) return std::string();
        at += std::strlen(key) + 2;
        std::string value = text.substr(at, text.find('\n', at) - at);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        return value;
    }

    std::string exit_message(const std::string& id) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        char* text = nullptr;
        if (conf_read_file_to_handle(handle, sched_root_.private_file(id + ".submit").c_str()))
            conf_get_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, &text);
        std::string result = text != nullptr ? text : "";
        cv_free(&text);
        conf_free_handle(&handle);
        return result;
    }

    vxtest::SchedRoot sched_root_;
    hubtest::Installation install_{sched_root_.root()};
    vxtest::TestUser user_;
    vxtest::TempDir satellite_files_;
    std::unique_ptr<vxtest::ApiServer> api_server_;
    std::unique_ptr<vxtest::Daemon> intake_;
    std::unique_ptr<hubtest::Server> satellite_;
    sa_session* session_ = nullptr;
    int count_ = 0;
};

TEST_F(SatelliteJobs, ATriggerOnTheSatelliteStartsAnInstanceAndIsConsumed) {
    std::string file = trigger("ready.trg");
    std::string id = submit(file, user_.name(), vxtest::TestUser::kPassword);
    std::string child;
    ASSERT_TRUE(vxtest::eventually([&] { return !(child = field(id, "Child Id")).empty(); }, 90000))
        << exit_message(id);
    EXPECT_FALSE(file_exists(file));
    EXPECT_FALSE(file_exists(sched_root_.sched_root() + "/submit/" + id + "/satellite_file"));
}

TEST_F(SatelliteJobs, AJobCannotBorrowTheDaemonsIdentityOnTheSatellite) {
    // The daemon is root, and a connection server trusts root's sockets on
    // loopback for any user: the check's socket is the owner's, so a
    // password-less "root" is refused and the trigger file stays.
    std::string file = trigger("not-mine.trg");
    std::string id = submit(file, "root", "");
    ASSERT_TRUE(vxtest::eventually(
        [&] { return exit_message(id).find("failed in nodelink_connect") != std::string::npos; },
        90000))
        << vxtest::read_file(sched_root_.private_file(id + ".submit"));
    EXPECT_TRUE(file_exists(file));
    EXPECT_TRUE(field(id, "Child Id").empty());
}

}  // namespace
