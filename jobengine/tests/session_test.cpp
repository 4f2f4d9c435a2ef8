// The session to the satellite, against a scripted connection server on
// loopback, and stage 2's inquiry through it.
#include <gtest/gtest.h>
#include <nodelink.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fake_hub.h"
#include "in_process.h"
#include "run/job_keys.h"

namespace {

using nltest::Answer;
using nltest::FakeHub;
using nltest::Request;

constexpr int kInternalFamily = 13;
constexpr int kInternalRequest = 910;
constexpr int kFunctionItem = 911;

class Session : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        nodelink_init();
        std::filesystem::create_directories(job_.root() + "/install/temp");
        std::filesystem::create_directories(job_.root() + "/install/config/SSL");
        job_.set_text(jcf::kRemoteNode, "127.0.0.1");
        job_.set_bool(jcf::kUseAlternatePorts, true);
        job_.set_text(jcf::kUserName, "satuser");
        job_.set_text(jcf::kPassword, "secret");
        job_.write("../install/config/vx_basic_vars.dat", "I os_type\n");
    }
    void point_at(const FakeHub& hub) { job_.set_int(jcf::kSatelliteInfoPort, hub.port()); }
    static void answer_internal_functions(FakeHub& hub) {
        hub.on(kInternalFamily, kInternalRequest,
               [](const Request&, Answer& a) { a.success().code(578); });
    }
    static int remote_dir_requests(const FakeHub& hub) {
        int count = 0;
        for (const Request& request : hub.commands())
            if (request.family == kInternalFamily && request.find(kFunctionItem) &&
                request.find(kFunctionItem)->number == 3)
                ++count;
        return count;
    }
};

TEST_F(Session, ConnectsAndRecordsTheSatellitesVersion) {
    FakeHub::Options options;
    options.minor = 18;
    FakeHub hub(options);
    answer_internal_functions(hub);
    point_at(hub);
    ASSERT_NE(get_session(job_.job()), nullptr) << err_get_error_msg();
    EXPECT_DOUBLE_EQ(get_remote_version(job_.job()), 2.018);
    EXPECT_EQ(job_.get_int(jcf::kSatelliteVersion), 2018);
    EXPECT_EQ(get_session(job_.job()), get_session(job_.job()));
    EXPECT_EQ(hub.connections(), 1);
}

TEST_F(Session, RemoteDirIsSentOncePerSessionFrom2002) {
    FakeHub::Options options;
    options.minor = 2;
    FakeHub hub(options);
    answer_internal_functions(hub);
    point_at(hub);
    ASSERT_NE(get_session(job_.job()), nullptr) << err_get_error_msg();
    get_session(job_.job());
    EXPECT_EQ(remote_dir_requests(hub), 1);
    EXPECT_STREQ(get_session_remote_temp_dir(), "/opt/vantorix/satellite/jobs/ctl_job17_1");
    disconnect_session();
    ASSERT_NE(get_session(job_.job()), nullptr) << err_get_error_msg();
    EXPECT_EQ(remote_dir_requests(hub), 2);
}

TEST_F(Session, Satellite2001IsNeverToldTheRemoteDir) {
    FakeHub::Options options;
    options.minor = 1;
    FakeHub hub(options);
    answer_internal_functions(hub);
    point_at(hub);
    ASSERT_NE(get_session(job_.job()), nullptr) << err_get_error_msg();
    EXPECT_EQ(remote_dir_requests(hub), 0);
}

TEST_F(Session, NodeMustBeAHostName) {
    job_.set_text(jcf::kRemoteNode, "host -x");
    EXPECT_EQ(get_session(job_.job()), nullptr);
    for (auto [name, valid] :
         {std::pair{"sat-1.example.com", 1}, {"::1", 1}, {"a b", 0}, {"x\"y", 0}, {"", 0}})
        EXPECT_EQ(is_valid_host_name(name), valid) << name;
}

// The SSL configuration's own client key is deciphered by the stage's key agent:
// without one the session is not even tried.
TEST_F(Session, AlternativeClientKeyNeedsTheKeyAgent) {
    FakeHub hub;
    point_at(hub);
    job_.set_bool(jcf::kUseSSL, true);
    conf_handle* ssl = nullptr;
    ASSERT_EQ(conf_allocate_handle(&ssl), 1);
    conf_set_table(ssl, get_SslConfFileTable(), get_Num_SslConfFile());
    conf_set_bool_field_by_const(ssl, 31, 1);
    ASSERT_EQ(conf_write(ssl, (job_.root() + "/install/config/SSL/ssl_data.conf").c_str()), 1);
    conf_free_handle(&ssl);
    EXPECT_EQ(get_session(job_.job()), nullptr);
    EXPECT_EQ(hub.connections(), 0);
}

TEST_F(Session, InquiryGivesStageTwoTheSatellitesFacts) {
    FakeHub hub;
    answer_internal_functions(hub);
    std::string served = job_.root() + "/served-answer";
    job_.write("../served-answer", "Unix\n/opt/vantorix\n2027\n5\n\nlinux\n/opt/vantorix\n");
    hub.on(2, 170, [&served](const Request&, Answer& a) {
        a.success().code(201).s(172, "/r/inquiry.out").att(209, served);
    });
    hub.on(13, 180, [](const Request&, Answer& a) { a.success().code(211); });
    point_at(hub);
    job_.set_text(jcf::kLocalOS, "Unix");
    ASSERT_EQ(core_report_init(), 1);
    ASSERT_EQ(core_get_remote_info(job_.job()), 1) << job_.read("report.log");
    EXPECT_EQ(job_.get_text(jcf::kRemoteOS), "Unix");
    EXPECT_EQ(job_.get_text(jcf::kWorkingMode), "Unix");
    EXPECT_EQ(job_.get_text(jcf::kSatelliteOSName), "linux");
    std::string report = job_.read("report.log");
    EXPECT_NE(report.find("Satellite Version: 2.027 2.027.3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Satellite Operating System is Linux test host\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(job_.root() + "/install/temp/hosts_info." +
                                        std::to_string(geteuid()) + ".cf"));
}

}  // namespace
