// The automation classes against a real controller on loopback: the
// connection server over TLS and the scheduler's daemons (a test stage in
// the job engine's place). A C++ client walks three jobs both ways and
// reads their families; then the Python scripts run the same road.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

#include "automation.h"
#include "classes.h"
#include "comgate_env.h"
#include "controller_road.h"
#include "jobctl_binding.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;
using cgtest::Ref;
using cgtest::Text;
using cgtest::Variant;

const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";

// The status a member reports through its pointer (the call returning S_OK).
template <class Call>
QMT_STATUS result(Call call) {
    QMT_STATUS status = QMT_API_SYNTAX_ERROR;
    EXPECT_EQ(call(&status), S_OK);
    return status;
}

class ComgateRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    ComgateRoad() : ControllerRoad("vxcg") {}
    void SetUp() override {
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        // The jobs wait to be held: they stay active while the test reads them.
        stage_does("wait-hold 3");
        // jobctl where the automation server looks for it.
        // Reports the client receives land in the installation's temp directory.
        fs::create_directories(install.path("temp"));
        fs::permissions(install.path("temp"), fs::perms::all | fs::perms::sticky_bit);
        fs::create_directories(install.path("Console/Bin"));
        fs::create_symlink(VX_JOBCTL_LIBRARY, install.path("Console/Bin/libjobctl.so"));
        ASSERT_EQ(comgate::bind_jobctl(), 36);
        api.reset();
        *api.out() = comgate::make_api_2();
    }
    void TearDown() override {
        // The stage's first run waits for a hold (two minutes at most):
        // let every job's run end now, before its daemons stop.
        for (const std::string& id : submitted_) {
            if (!fs::exists(active_dir(id))) continue;
            vxtest::write_file(active_dir(id) + "/cv_sched_hold", "test\n");
            EXPECT_TRUE(vxtest::eventually(
                [&] {
                    return fs::exists(active_dir(id) + "/hold.seen") || !fs::exists(active_dir(id));
                },
                60000));
        }
        api.reset();
        stop_controller();
        comgate::unbind_jobctl();
    }

    void connect() {
        Text controller("127.0.0.1"), name(user.name().c_str()),
            password(hubtest::TestUser::kPassword);
        api->put_controller(controller.get());
        api->put_user(name.get());
        ASSERT_EQ(api->put_password(password.get()), S_OK);
        api->put_use_ssl(1);
        api->put_port(server->port());
        ASSERT_EQ(result([&](QMT_STATUS* s) { return api->connect(s); }), QMT_API_SUCCESS)
            << last_error();
    }
    std::string last_error() {
        Text text;
        api->get_last_error(text.out());
        return text.str();
    }
    std::string submit() {
        Variant id;
        Text quals((std::string("-name=cgroad") + kJob).c_str());
        EXPECT_EQ(result([&](QMT_STATUS* s) { return api->submit_job(quals.get(), &id, s); }),
                  QMT_API_SUCCESS)
            << last_error();
        submitted_.push_back(id.text());
        return id.text();
    }
    std::string job_id(Iqmt_jobs_list* list) {
        Text id;
        list->get_job_id(id.out());
        return id.str();
    }
    LONG flag(HRESULT (Iqmt_jobs_list::*get)(LONG*), Iqmt_jobs_list* list) {
        LONG value = -1;
        (list->*get)(&value);
        return value;
    }
    QMT_STATUS step(HRESULT (Iqmt_jobs_list::*move)(QMT_STATUS*), Iqmt_jobs_list* list) {
        return result([&](QMT_STATUS* s) { return (list->*move)(s); });
    }
    Ref<Iqmt_api_2> api;
    std::vector<std::string> submitted_;
};

TEST_F(ComgateRoad, AListWalksThreeJobsBothWaysAndShowsTheirFields) {
    connect();
    std::vector<std::string> ids = {submit(), submit(), submit()};
    Ref<Iqmt_jobs_list> list(comgate::make_jobs_list());
    ASSERT_EQ(result([&](QMT_STATUS* s) { return list->attach(api.get(), s); }), QMT_API_SUCCESS);
    Text name("cgroad");
    list->put_filter_name(name.get());
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return step(&Iqmt_jobs_list::query, list.get()) == QMT_API_SUCCESS &&
                   flag(&Iqmt_jobs_list::get_count, list.get()) == 3;
        },
        60000))
        << "count " << flag(&Iqmt_jobs_list::get_count, list.get()) << ": " << last_error();

    // Forwards.
    EXPECT_EQ(flag(&Iqmt_jobs_list::get_fol, list.get()), 1);
    EXPECT_EQ(flag(&Iqmt_jobs_list::get_eol, list.get()), 0);
    std::vector<std::string> walked;
    while (flag(&Iqmt_jobs_list::get_eol, list.get()) == 0) {
        walked.push_back(job_id(list.get()));
        ASSERT_EQ(step(&Iqmt_jobs_list::next, list.get()), QMT_API_SUCCESS);
    }
    EXPECT_EQ(step(&Iqmt_jobs_list::next, list.get()), QMT_API_ERROR) << "past the end";
    std::vector<std::string> sorted = walked;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    ASSERT_EQ(step(&Iqmt_jobs_list::prev, list.get()), QMT_API_SUCCESS);
    EXPECT_EQ(job_id(list.get()), walked[2]);

    // Backwards.
    ASSERT_EQ(step(&Iqmt_jobs_list::last, list.get()), QMT_API_SUCCESS);
    EXPECT_EQ(flag(&Iqmt_jobs_list::get_eol, list.get()), 0);
    ASSERT_EQ(step(&Iqmt_jobs_list::prev, list.get()), QMT_API_SUCCESS);
    ASSERT_EQ(step(&Iqmt_jobs_list::prev, list.get()), QMT_API_SUCCESS);
    EXPECT_EQ(flag(&Iqmt_jobs_list::get_fol, list.get()), 1);
    EXPECT_EQ(job_id(list.get()), walked[0]);
    EXPECT_EQ(step(&Iqmt_jobs_list::prev, list.get()), QMT_API_ERROR);

    // The companion shows the list's current job, and stays one object.
    Ref<Iqmt_rollback_info> rollback;
    EXPECT_EQ(list->get_rollback_info(rollback.out()), E_FAIL);
    EXPECT_EQ(rollback.get(), nullptr);
    Ref<Iqmt_replication_info> first;
    ASSERT_EQ(list->get_replication_info(first.out()), S_OK);
    Text id, job_name, target;
    first->get_job_id(id.out());
    EXPECT_EQ(id.str(), walked[0]);
    first->get_name(job_name.out());
    EXPECT_EQ(job_name.str(), "cgroad");
    first->get_target_dir(target.out());
    EXPECT_EQ(target.str(), "/data/target");
    Ref<Iqmt_schedule_info> schedule;
    ASSERT_EQ(first->get_schedule_info(schedule.out()), S_OK);
    Variant submitted;
    ASSERT_EQ(schedule->get_submit_vt_time(&submitted), S_OK);
    EXPECT_EQ(submitted.value.vt, VT_DATE);
    LONG seconds = 0;
    schedule->get_submit_time(&seconds);
    EXPECT_DOUBLE_EQ(submitted.value.date, comgate::automation_date(seconds));

    ASSERT_EQ(step(&Iqmt_jobs_list::next, list.get()), QMT_API_SUCCESS);
    Ref<Iqmt_replication_info> second;
    ASSERT_EQ(list->get_replication_info(second.out()), S_OK);
    EXPECT_EQ(second.get(), first.get());
    first->get_job_id(id.out());
    EXPECT_EQ(id.str(), walked[1]) << "the object held from before shows the latest job";
}

TEST_F(ComgateRoad, TheFirstGenerationWalksItsQueryAndReadsAReportLineByLine) {
    connect();
    std::string id = submit();
    ASSERT_TRUE(vxtest::eventually([&] { return fs::exists(active_dir(id)); }, 60000));
    vxtest::write_file(active_dir(id) + "/report.log", "first line\n\nsecond line\r\nthird\n");

    Ref<Icomgate_api> first(comgate::make_comgate_api());
    Text controller("127.0.0.1"), name(user.name().c_str()), password(hubtest::TestUser::kPassword);
    QMT_STATUS status = QMT_API_ERROR;
    ASSERT_EQ(first->set_port(server->port(), &status), S_OK);
    ASSERT_EQ(result([&](QMT_STATUS* s) {
                  return first->connect(controller.get(), name.get(), password.get(), nullptr,
                                        nullptr, 1, s);
              }),
              QMT_API_SUCCESS);
    auto first_error = [&] {
        Text text;
        first->get_error_msg(text.out());
        return text.str();
    };
    Text job(id.c_str()), general("general");
    Ref<Iqmt_report_reader> reader(comgate::make_report_reader());
    ASSERT_EQ(result([&](QMT_STATUS* s) {
                  return first->get_report_reader(job.get(), general.get(), reader.get(), s);
              }),
              QMT_API_SUCCESS)
        << first_error();
    std::vector<std::string> lines;
    for (;;) {
        Variant line;
        LONG got = 0;
        reader->read_line(&line, &got);
        if (got == 0) break;
        lines.push_back(line.text());
    }
    EXPECT_THAT(lines, ElementsAre("first line", "", "second line\r", "third"));

    // The second generation's whole report: CR LF line ends, no empty lines.
    Variant report;
    ASSERT_EQ(result([&](QMT_STATUS* s) {
                  return api->get_job_report(nullptr, job.get(), general.get(), &report, s);
              }),
              QMT_API_SUCCESS);
    EXPECT_EQ(report.text(), "first line\r\nsecond line\r\nthird\r\n");

    // A query of the pending stack, walked with an information object.
    Text filter_name("cgroad");
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            QMT_STATUS s = QMT_API_ERROR;
            first->init_jobs_list(2015, nullptr, filter_name.get(), nullptr, &s);
            return s == QMT_API_SUCCESS;
        },
        60000));
    Ref<Iqmt_replication_info> info(comgate::make_replication_info(nullptr, nullptr));
    Variant at_end;
    ASSERT_EQ(
        result([&](QMT_STATUS* s) { return first->get_next_job_info(info.get(), &at_end, s); }),
        QMT_API_SUCCESS);
    Text shown;
    info->get_job_id(shown.out());
    EXPECT_EQ(shown.str(), id);
    // A foreign object (not an information object of ours) is refused.
    Variant untouched;
    comgate::set_long(&untouched, 7);
    EXPECT_EQ(
        result([&](QMT_STATUS* s) { return first->get_next_job_info(nullptr, &untouched, s); }),
        QMT_API_ERROR);
    EXPECT_EQ(untouched.value.lVal, 7);
    ASSERT_EQ(result([&](QMT_STATUS* s) { return first->free_jobs_list(s); }), QMT_API_SUCCESS);
    info->get_job_id(shown.out());
    EXPECT_EQ(shown.str(), "") << "an object pointed at a freed query shows nothing";
    EXPECT_EQ(result([&](QMT_STATUS* s) { return first->free_jobs_list(s); }), QMT_API_ERROR);
}

#ifdef VX_COMGATE_PYTHON
// The Python module's own tests, against the same controller.
TEST_F(ComgateRoad, ThePythonScriptsRunTheRoad) {
    connect();
    std::string id = submit();
    ASSERT_TRUE(vxtest::eventually([&] { return fs::exists(active_dir(id)); }, 60000));
    vxtest::write_file(active_dir(id) + "/report.log", "alpha\n\nbeta\n");
    std::string environment = "COMGATE_PORT=" + std::to_string(server->port()) +
                              " COMGATE_USER=" + user.name() + " COMGATE_JOB=" + id +
                              " COMGATE_PASSWORD='" + hubtest::TestUser::kPassword +
                              "' PYTHONPATH=" VX_COMGATE_PYTHONPATH " " VX_COMGATE_PRELOAD;
    vxtest::TempDir out;
    std::string command = "env " + environment + " /usr/bin/python3 " VX_COMGATE_SCRIPT " > " +
                          out.file("log") + " 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << vxtest::read_file(out.file("log"));
}
#endif

}  // namespace
