// Control request files and command files from arbitrary bytes. The first
// byte chooses: even, the text is a control request handled for a
// privileged session against an installation with one active job (whose
// command file the requests write); odd, the text is that job's command
// file as the active daemon reads it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/control.h"
#include "fuzz_harness.h"
#include "keytables.h"

namespace {

std::string& job_dir = *new std::string;

// An installation of the fuzzer's own with the job "1", removed when the run ends.
void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string base = vxfuzz::scratch_dir("control");
    setenv("VX_REGISTRY_DIR", (base + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (base + "/run").c_str(), 1);
    for (const char* dir : {"/registry", "/run", "/config", "/logs", "/controller",
                            "/controller/scheduler", "/controller/scheduler/private",
                            "/controller/scheduler/private/filter", "/controller/scheduler/active",
                            "/controller/scheduler/active/1", "/controller/scheduler/archive",
                            "/controller/scheduler/submit", "/controller/scheduler/tmp"})
        mkdir((base + dir).c_str(), 0700);
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, base.c_str(),
                          static_cast<uint32_t>(base.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    keytables_names_clean();
    cconf_init(100);
    job_dir = base + "/controller/scheduler/active/1";
    conf_handle* job = nullptr;
    conf_allocate_handle(&job);
    conf_set_table(job, get_sched_file_table(0), get_Num_SchedFile());
    conf_set_string_field_by_const(job, SCHED_JOB_ID, "1");
    conf_set_string_field_by_const(job, SCHED_LOCATION, "ACTIVE_DIR");
    conf_set_int_field_by_const(job, SCHED_STATE, SCHED_STATE_RUNNING);
    conf_write(job, (base + "/controller/scheduler/private/1.active").c_str());
    conf_free_handle(&job);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 16384) return 0;
    set_up_once();
    std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if ((bytes[0] & 1) == 0) {
        jobplanner::Session session;
        session.connected = true;
        session.privileged = 1;
        session.user.name = "root";
        session.user.has_name = true;
        jobplanner::JobGroupList groups;
        std::string answer;
        jobplanner::control_intern(text, &answer, session, groups);
    } else if (jobplanner::write_job_dir_file(job_dir + "/cv_sched_commands", text)) {
        std::string type, parameters;
        bool by_root = false;
        jobplanner::read_command_file(job_dir, &type, &parameters, &by_root);
    }
    err_clear_error_stack();
    return 0;
}
