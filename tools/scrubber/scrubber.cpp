// The eraser's run: its parameters, debug output, report, one scan, and
// the outcome in exit_info.
#include "scrubber.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "eraser.h"
#include "exit_info.h"
#include "keytables.h"
#include "text.h"

namespace scrubber {

namespace {

constexpr int kSuccess = 3;
constexpr int kFailure = 1;

enum : int32_t {
    kActivateTrace = 1,
    kDebugFile = 2,
    kDebugMask = 3,
    kCleanupTime = 4,
    kRetries = 5
};

class Parameters {
  public:
    ~Parameters() {
        if (handle_) conf_free_handle(&handle_);
    }
    conf_handle** address() { return &handle_; }
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

int finish(Eraser* eraser, int code, const char* message) {
    eraser->report.close();
    vxtools_write_exit_info_lines(eraser->working_dir.c_str(), code, message);
    return code;
}

// The default trace, "debug.rpl" of the working folder, which every job may
// write (its sticky bit keeps others from removing or renaming root's own
// files there): appended to only when it is a regular file of the eraser's
// own with no other name, so a link, a FIFO or another account's file in
// its place is neither followed, waited on nor written.
FILE* open_default_trace(const std::string& working_dir) {
    std::string file = vxtools::join_path(working_dir, "debug.rpl");
    int fd = open(file.c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0600);
    struct stat facts {};
    if (fd < 0 || fstat(fd, &facts) != 0) {
        err_set_system_error(0);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (!S_ISREG(facts.st_mode) || facts.st_uid != geteuid() || facts.st_nlink != 1) {
        close(fd);
        err_add_error(ERR_GEN_ERROPEN, file.c_str());
        return nullptr;
    }
    FILE* stream = fdopen(fd, "a");
    if (stream == nullptr) {
        err_set_system_error(0);
        close(fd);
    }
    return stream;
}

bool start_debugging(const Eraser& eraser, conf_handle* parameters, FILE** debug_file) {
    int32_t trace = 0;
    if (!conf_get_bool_field_by_const(parameters, kActivateTrace, &trace)) return false;
    if (!trace) return true;
    std::string file, mask;
    if (!read_text(parameters, kDebugFile, &file) || !read_text(parameters, kDebugMask, &mask))
        return false;
    if (!file.empty()) {
        // The eraser runs as root and an administrator may write its
        // "Debug File" (server.conf's "Eraser Debug File"): it names a file
        // of the logs folder, never a place.
        *debug_file = dbg_open_trace_file(keytables_get_logs_dir(), file.c_str(), nullptr, 1);
        if (*debug_file == nullptr) return false;
    } else {
        *debug_file = open_default_trace(eraser.working_dir);
        if (*debug_file == nullptr) return false;
    }
    dbg_init_debug("SCRUBBER");
    dbg_set_debug_output(*debug_file);
    dbg_set_debug_mask_string(mask.c_str());
    return true;
}

int run(Eraser* eraser) {
    unlink(vxtools::join_path(eraser->working_dir, "exit_info").c_str());
    std::string job_cf = vxtools::join_path(eraser->working_dir, "job.cf");
    Parameters parameters;
    if (!conf_allocate_handle(parameters.address()) ||
        !conf_set_table(parameters.get(), GetEraserProgTable(), GetEraserProgNum())) {
        printf("Failed to initialize Vantorix Eraser Configuration <%s>\n", err_get_error_msg());
        return finish(eraser, kFailure, "Vantorix Eraser failed during config operation");
    }
    if (!conf_read_file_to_handle(parameters.get(), job_cf.c_str())) {
        printf("Failed to initialize Vantorix Eraser Configuration  <%s>\n", err_get_error_msg());
        return finish(eraser, kFailure, "Vantorix Eraser failed during config operation");
    }
    FILE* debug_file = nullptr;
    if (!start_debugging(*eraser, parameters.get(), &debug_file)) {
        printf("Failed to initialize Vantorix Eraser <%s>\n", err_get_error_msg());
        return finish(eraser, kFailure, "Vantorix Eraser failed during debug initialization");
    }
    int32_t cleanup_minutes = 60;
    conf_get_int_field_by_const(parameters.get(), kCleanupTime, &cleanup_minutes);
    if (!eraser->report.open(eraser->working_dir, cleanup_minutes))
        return finish(eraser, kFailure, "Vantorix Eraser failed during report initialization");
    Report& report = eraser->report;
    report.line("Starting Vantorix Eraser\n");
    report.space();
    if (!conf_get_int_field_by_const(parameters.get(), kRetries, &eraser->deletion_retries)) {
        report.line("Failed to initialize Vantorix Eraser <%s>\n", err_get_error_msg());
        return finish(eraser, kFailure, "Vantorix Eraser failed during config operation");
    }
    int code = kSuccess;
    if (!scan(eraser)) {
        report.line("Failed in removing expired data\n%s\n", err_get_error_msg());
        code = finish(eraser, kFailure, "Vantorix Eraser has failed");
    } else {
        report.line("Vantorix Eraser completed successfully\n");
        code = finish(eraser, kSuccess, "Vantorix Eraser exited successfully");
    }
    if (debug_file) {
        dbg_set_debug_output(nullptr);
        fclose(debug_file);
    }
    return code;
}

}  // namespace

}  // namespace scrubber

extern "C" int scrubber_main(int, char**) {
    scrubber::Eraser eraser;
    if (!vxtools::get_env("VX_JOB_WORKING_DIR", &eraser.working_dir)) {
        printf("ERROR: environment variable VX_JOB_WORKING_DIR missing\n");
        return 1;
    }
    gf_init();
    err_init();
    return scrubber::run(&eraser);
}
