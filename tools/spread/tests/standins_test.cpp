// The distribution stand-ins as the scheduler runs them: spreadhost and
// spreadrevert over a job directory the connection server would have
// made, edgerevert over an edge rollback job. A fixture plays the job
// engine and the reloaders that fail; edgerevert's own road runs the real
// rollback reloader over a recording of the real recorder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "edge_runs.h"
#include "keytables.h"
#include "plantables.h"
#include "recorder.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using spread::Conf;

// A job-directory file written through its tables, as the server writes
// it: string and multi-line fields by constant.
enum class Kind { kText, kLines, kNumber, kBool };
struct Field {
    int32_t constant;
    std::string value;
    Kind kind = Kind::kText;
};

void write_conf(const std::string& path, spread::Table table, const std::vector<Field>& fields) {
    Conf file;
    ASSERT_TRUE(file.bind({table, {get_plantables_file_table(), get_Num_PlantablesFile()}}));
    for (const Field& field : fields) {
        if (field.kind == Kind::kLines) {
            ASSERT_EQ(conf_set_ml_string_field_by_const_as_string(file.get(), field.constant,
                                                                  field.value.c_str(), nullptr),
                      1)
                << err_get_error_msg();
        } else if (field.kind == Kind::kBool) {
            ASSERT_EQ(
                conf_set_bool_field_by_const(file.get(), field.constant, field.value == "TRUE"), 1)
                << err_get_error_msg();
        } else if (field.kind == Kind::kNumber) {
            ASSERT_TRUE(file.set_number(field.constant, std::atoi(field.value.c_str())))
                << err_get_error_msg();
        } else {
            ASSERT_TRUE(file.set_text(field.constant, field.value)) << err_get_error_msg();
        }
    }
    ASSERT_TRUE(file.write(path)) << err_get_error_msg();
}

std::string field_of(const std::string& path, spread::Table table, int32_t constant) {
    Conf file;
    EXPECT_TRUE(file.bind({table, {get_query_fields_table(), get_Num_QueryFields()}}) &&
                file.read(path))
        << path << ": " << err_get_error_msg();
    char* value = nullptr;
    int32_t number = 0;
    if (conf_get_string_field_by_const(file.get(), constant, &value)) return value ? value : "";
    err_clear_error_stack();
    if (conf_get_int_field_by_const(file.get(), constant, &number)) return std::to_string(number);
    return "?";
}

spread::Table job_table() {
    return {keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
}
spread::Table sprd_table() {
    return {keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
}
spread::Table erb_table() {
    return {GetEdgeRolbckTable(), GetEdgeRolbckNum()};
}
spread::Table drb_table() {
    return {GetDstrbRolbckTable(), GetDstrbRolbckNum()};
}

constexpr int32_t kTargetDir = 55;

class StandInsTest : public tooltest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        fs::create_symlink(SPREAD_FIXTURE, root() + "/controller/bin/jobengine");
        fs::create_directories(root() + "/common");
        fs::create_symlink(SPREAD_FIXTURE, root() + "/common/restorer");
    }
};

// The edges are jobs of the scheduler, submitted as the job's owner: a
// coordinator that cannot log on to the scheduler names every edge it
// could not run, and the reason (the runs themselves are the connection
// server's road test, with the real scheduler).
TEST_F(StandInsTest, ACoordinatorWithoutTheSchedulerFailsEveryEdgeByName) {
    write_conf(work_file("job.cf"), sprd_table(), {{104, "east\nwest", Kind::kLines}});
    write_conf(work_file("core.cf"), job_table(), {{kTargetDir, "/data/core"}});
    write_conf(work_file("rollback.cf"), drb_table(), {{603, "east", Kind::kLines}});

    ASSERT_EQ(run_tool("spreadhost", {}).status, 0);
    tooltest::ExitInfo verdict = exit_info();
    EXPECT_EQ(verdict.code, 1);
    ASSERT_EQ(verdict.lines.size(), 2u) << verdict.message;
    EXPECT_EQ(verdict.lines[0], "east: cannot reach the scheduler: the job credential is missing");
    EXPECT_EQ(verdict.lines[1].rfind("west: cannot reach the scheduler", 0), 0u);
    EXPECT_FALSE(fs::exists(work() + "/edges")) << "no edge was prepared";

    fs::rename(work_file("rollback.cf"), work_file("job.cf"));
    ASSERT_EQ(run_tool("spreadrevert", {}).status, 0);
    verdict = exit_info();
    EXPECT_EQ(verdict.code, 1);
    ASSERT_EQ(verdict.lines.size(), 1u) << verdict.message;
    EXPECT_EQ(verdict.lines[0].rfind("east: cannot reach the scheduler", 0), 0u);
}

// An edge rollback job as the connection server writes it.
std::vector<Field> edge_rollback(const std::string& target, const std::string& satellite = "",
                                 const std::string& recording_dir = "/rec") {
    return {{551, "J-17"},        {552, "01012000000000"}, {601, satellite},
            {608, recording_dir}, {611, target},           {614, "1650000000", Kind::kNumber},
            {615, "saved"}};
}

// Where the recorder kept a run of the rolled-back job: named by this
// host, the target, the saved job id and the submit time.
std::string recorded_unique_dir(const std::string& satellite) {
    char node[256] = {};
    uint32_t size = sizeof node - 1;
    EXPECT_EQ(env_get_nodename(node, &size), 1);
    return std::string(node) + "_" + satellite + "_saved_1650000000";
}

// A run of the rolled-back job that replaced one target file: the real
// recorder packs the file's original, then the run changes it.
void record_a_run(const std::string& run_dir, const std::string& recording_dir,
                  const std::string& target) {
    fs::create_directories(run_dir);
    fs::create_directories(target);
    vxtest::write_file(run_dir + "/source_action.rpl", "R F 6 shop.txt\n");
    vxtest::write_file(target + "/shop.txt", "before");
    Conf parameters;
    ASSERT_TRUE(parameters.bind({{GetRolbckRecTable(), GetRolbckRecNum()}}) &&
                parameters.set_number(1, 1) && parameters.set_text(2, run_dir) &&
                parameters.set_text(3, recording_dir) && parameters.set_text(4, "J-17") &&
                parameters.set_text(13, target) &&
                parameters.set_text(17, recorded_unique_dir("localhost")) &&
                parameters.write(run_dir + "/recorder_parms.rpl"));
    ASSERT_EQ(rollback::run_recorder((run_dir + "/recorder_parms.rpl").c_str()), 0)
        << vxtest::read_file(run_dir + "/recorder_report.log");
    vxtest::write_file(target + "/shop.txt", "after");
}

class RealReloaderTest : public StandInsTest {
  protected:
    void SetUp() override {
        StandInsTest::SetUp();
        fs::remove(root() + "/common/restorer");
        fs::create_symlink(RESTORER, root() + "/common/restorer");
    }
};

TEST_F(RealReloaderTest, EdgerevertRollsTheTargetBackThroughTheReloader) {
    std::string target = file("target");
    std::string recordings = file("recordings");
    record_a_run(file("run"), recordings, target);
    if (HasFatalFailure()) return;
    write_conf(work_file("job.cf"), erb_table(), edge_rollback(target, "localhost", recordings));
    tooltest::Outcome run = run_tool("edgerevert", {});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(exit_info().code, 3) << exit_info().message << run.output;
    EXPECT_EQ(vxtest::read_file(target + "/shop.txt"), "before");

    std::string unique = recorded_unique_dir("localhost");
    std::string parameters = vxtest::read_file(work_file("reloadr.cf"));
    for (const std::string& line :
         {"Working Directory=" + work(), "Recorded Data Location=" + recordings + "/" + unique,
          std::string("Recording Job Id=J-17"), std::string("Time To Rollback To=01012000000000"),
          "Job Target Directory=" + target, "Unique Dir=" + unique}) {
        EXPECT_NE(parameters.find(line), std::string::npos) << line << " in\n" << parameters;
    }
    EXPECT_EQ(field_of(work_file("job.cf"), erb_table(), 618), "1");
    EXPECT_EQ(field_of(work_file("job.cf"), erb_table(), 619),
              "Rolled back: 1 file(s) put back, the security and times of 1 item(s) given back");
    EXPECT_TRUE(fs::exists(work_file("reloader_report.log")));
}

// The rollback of an upload, whose target lies on the satellite.
std::vector<Field> upload_rollback(const std::string& satellite, int port) {
    std::vector<Field> fields = edge_rollback("/data/target", satellite);
    fields.push_back({612, "TRUE", Kind::kBool});
    fields.push_back({616, std::to_string(port), Kind::kNumber});
    fields.push_back({602, "nobody"});
    return fields;
}

// A port of this host that nobody listens on.
int closed_port() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

// A reloader's verdict or a job that names no rollback ends the job failed
// (7: no retry would change it); a reloader that left no verdict or a
// satellite out of reach is retried (1).
TEST_F(StandInsTest, EdgerevertFailsWithTheReasonWhenItCannotRollBack) {
    struct Case {
        std::vector<Field> job;
        const char* reason;
        int code;
    } cases[] = {
        {edge_rollback("/data/broken"), "nothing recorded there", 7},
        {edge_rollback("/data/mute"), "the rollback reloader ended without its exit file", 1},
        {edge_rollback("relative/target"), "is not an absolute path", 7},
        {upload_rollback("127.0.0.1", closed_port()), "cannot reach the satellite 127.0.0.1", 1},
        {upload_rollback("", closed_port()), "the satellite is not named", 7},
        {{{551, "../17"}, {601, ""}, {608, "/rec"}, {611, "/data"}}, "is not the id of a job", 7},
        {{{601, ""}, {608, "/rec"}, {611, "/data"}}, "the rolled-back job is not named", 7},
    };
    for (const Case& c : cases) {
        fs::remove(work_file("job.cf"));
        write_conf(work_file("job.cf"), erb_table(), c.job);
        ASSERT_EQ(run_tool("edgerevert", {}).status, 0);
        tooltest::ExitInfo verdict = exit_info();
        EXPECT_EQ(verdict.code, c.code) << c.reason;
        EXPECT_NE(verdict.message.find(c.reason), std::string::npos)
            << "wanted <" << c.reason << "> in <" << verdict.message << ">";
    }
}

}  // namespace
