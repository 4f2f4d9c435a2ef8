// Scripted job query answers for the walk, record and printing tests: job
// files and scheduler records built through their key tables, served by the
// client library's scripted connection server.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "baselib.h"
#include "fake_hub.h"
#include "jobctl_env.h"
#include "jobctl_jobs.h"

namespace jctest {

// A configuration text of one file kind, built field by field.
class CfText {
  public:
    CfText(const cf_key_def* rows, int count);
    ~CfText();
    CfText(const CfText&) = delete;
    CfText& operator=(const CfText&) = delete;

    CfText& text(int constant, const std::string& value);
    CfText& number(int constant, int value);
    CfText& flag(int constant, bool value);
    CfText& lines(int constant, const std::vector<std::string>& values);
    CfText& numbers(int constant, const std::vector<int>& values);
    CfText& big(int constant, const std::string& digits);
    std::string str() const;
    conf_handle* handle() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

// A replication job file and its scheduler record, with usual values.
struct FakeJob {
    std::string id;
    std::string job_text;
    std::string sched_text;
    int vx_change = 3;  // both texts come with the record
    int sched_change = 3;
};

FakeJob replication_job(const std::string& id, const std::string& name, int state = 2,
                        int type = 1);
// The same record carrying a given job file text.
FakeJob job_with(const std::string& id, const std::string& job_text, int state = 2, int type = 1);
std::string sched_record(const std::string& id, int state, int type);

// Answers every job query of the hub with the jobs of *jobs.
void serve_jobs(nltest::FakeHub& hub, const std::vector<FakeJob>* jobs, int minutes_from_gmt = 0);
// What the controller does with the deletes of a control request: the
// jobs deleted leave *jobs, but for those refused.
void drop_deleted_jobs(const nltest::Request& control, std::vector<FakeJob>* jobs,
                       const std::set<std::string>& refused = {});

class QueryTest : public JobctlTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A connected session to the hub (kind 2, a command handler's).
    session_handle connect(const nltest::FakeHub& hub);
    // Runs one command line with the test's session (output in output_).
    int run(const std::string& line) { return run_command(line, session_); }
    // The configuration text the last job query carried.
    static std::string sent_definition(const nltest::FakeHub& hub);

    session_handle session_ = nullptr;
    query_definition* definition_ = nullptr;
    job_list* list_ = nullptr;
};

}  // namespace jctest
