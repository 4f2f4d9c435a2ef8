// What stages and commands leave for the daemons, from arbitrary bytes. The
// first byte chooses: 0, the text is a stage's exit_info as the active
// daemon takes it; 1, the parameters of a SUBMIT_DEMAND command; 2, a whole
// command file of a recurring job as the submit daemon handles it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "active/active.h"
#include "control/control.h"
#include "fuzz_harness.h"
#include "keytables.h"
#include "submit/submit.h"

namespace {

// Bound to a heap string that is never deleted, so no destructor runs on it at exit. It stays
// empty until set_up_once fills it, and the helpers below build their paths from it, so set-up
// must come first.
std::string& base = *new std::string;

// Builds a fresh record and writes it under a name derived from both id and location: "1" with
// "ACTIVE_DIR" goes to private/1.active, while any other location gives the .submit suffix.
// Callers repeat this for each input so that a job starts from known fields.
void write_job(const std::string& id, const char* location, int32_t state, int32_t run_option) {
    conf_handle* job = nullptr;
    conf_allocate_handle(&job);
    conf_set_table(job, get_sched_file_table(0), get_Num_SchedFile());
    conf_set_string_field_by_const(job, SCHED_JOB_ID, id.c_str());
    conf_set_string_field_by_const(job, SCHED_LOCATION, location);
    conf_set_int_field_by_const(job, SCHED_STATE, state);
    conf_set_int_field_by_const(job, SCHED_STAGE, 1);
    conf_set_int_field_by_const(job, SCHED_RUN_OPTION, run_option);
    std::string suffix = std::string(location) == "ACTIVE_DIR" ? ".active" : ".submit";
    conf_write(job, (base + "/controller/scheduler/private/" + id + suffix).c_str());
    conf_free_handle(&job);
}

// An installation of the fuzzer's own, removed when the run ends: the
// running job "1" and the on-demand job "2".
void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    base = vxfuzz::scratch_dir("exits");
    setenv("VX_REGISTRY_DIR", (base + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (base + "/run").c_str(), 1);
    // Parents stand before their children because mkdir creates one level at a time.
    for (const char* dir :
         {"/registry", "/run", "/config", "/logs", "/controller", "/controller/scheduler",
          "/controller/scheduler/private", "/controller/scheduler/private/filter",
          "/controller/scheduler/active", "/controller/scheduler/active/1",
          "/controller/scheduler/archive", "/controller/scheduler/submit",
          "/controller/scheduler/submit/2", "/controller/scheduler/tmp"})
        mkdir((base + dir).c_str(), 0700);
    // The size counts the terminating null as well, hence the + 1.
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, base.c_str(),
                          static_cast<uint32_t>(base.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    keytables_names_clean();
    cconf_init(100);
}

void take_exit_info(const std::string& text) {
    std::string job_file = base + "/controller/scheduler/private/1.active";
    write_job("1", "ACTIVE_DIR", SCHED_STATE_RUNNING, 0);
    if (!jobplanner::write_job_dir_file(base + "/controller/scheduler/active/1/exit_info", text))
        return;
    conf_handle* handle = nullptr;
    // The job file has to be on disk by now: the cache gives an empty record for a name it first
    // meets without a file.
    if (!cconf_allocate_handle(&handle, job_file.c_str(), get_sched_file_table(0),
                               get_Num_SchedFile()))
        return;
    int32_t state = 0;
    jobplanner::handle_image_exit_info(job_file.c_str(), handle, "1", 0, &state, true);
    // The same path serves each input, so the cached record is dropped to keep one input's fields
    // from reaching the next.
    cconf_remove_handle(job_file.c_str());
}

void handle_command(const std::string& command_file) {
    write_job("2", "SUBMIT_DIR", SCHED_STATE_SCHEDULED, 10);
    if (!jobplanner::write_job_dir_file(base + "/controller/scheduler/submit/2/cv_sched_commands",
                                        command_file))
        return;
    std::string job_file = base + "/controller/scheduler/private/2.submit";
    jobplanner::submit_handle_job_file(job_file.c_str());
    cconf_remove_handle(job_file.c_str());
}

// Returns an empty text when a step fails, which handle_command then writes as an empty command
// file. The parameters pass as a C string, so they end at the first zero byte.
std::string demand_command(const std::string& parameters) {
    conf_handle* handle = nullptr;
    char* rendered = nullptr;
    int length = 0;
    std::string text;
    if (conf_allocate_handle(&handle) &&
        conf_set_table(handle, get_CommandFileTable(), get_Num_CommandFile()) &&
        conf_set_string_field_by_const(handle, 11, "SUBMIT_DEMAND") &&
        conf_set_string_field_by_const(handle, 12, parameters.c_str()) &&
        conf_write_buffer(handle, &rendered, &length))
        text.assign(rendered, static_cast<size_t>(length));
    // Reached on failure too, when rendered may still be null.
    conf_free_buffer(&rendered);
    conf_free_handle(&handle);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // At least one byte is needed for the selector; an input of exactly one byte gives an empty
    // text.
    if (size < 1 || size > 16384) return 0;
    set_up_once();
    std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    // The remainder lets every byte value select a case: 4 gives 1, a SUBMIT_DEMAND command, and
    // 255 gives 0, an exit_info.
    switch (bytes[0] % 3) {
        case 0:
            take_exit_info(text);
            break;
        case 1:
            handle_command(demand_command(text));
            break;
        default:
            handle_command(text);
    }
    // The error stack outlives the call, so it is emptied before the next input.
    err_clear_error_stack();
    return 0;
}
