// The batch job's program: the scheduler runs it in the job directory that
// the submission left (the context file "job.cf" and "zlane_info.cf"); it
// runs the go-ahead on that context and leaves the job's answers beside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "xferengine.h"

namespace {

// The scheduler's exit_info file: the stage's exit code and message.
const cf_key_def kExitInfoTable[] = {
    {1, "Exit Info", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Exit Code", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Exit Message", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};
constexpr int kStageDone = 3;    // the stage ended well: the job goes on
constexpr int kStageFailed = 7;  // the job completes in error

std::string job_directory() {
    const char* given = std::getenv("VX_JOB_WORKING_DIR");
    if (given != nullptr && *given != '\0') return given;
    char here[4096] = {};
    return getcwd(here, sizeof here) != nullptr ? here : ".";
}

// The report (standard output and error) into a file of the job directory.
void report_to(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::fflush(nullptr);
    dup2(fd, 1);
    dup2(fd, 2);
    ::close(fd);
}

bool write_exit_code(const std::string& path, int status) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    bool ok = std::fprintf(file, "%d\n", status) > 0;
    return std::fclose(file) == 0 && ok;
}

bool write_exit_info(const std::string& path, int code, const char* message) {
    conf_handle* file = nullptr;
    bool written = conf_allocate_handle(&file) && conf_set_table(file, kExitInfoTable, 3) &&
                   conf_set_int_field_by_const(file, 2, code) &&
                   conf_set_string_field_by_const(file, 3, message != nullptr ? message : "") &&
                   conf_write(file, path.c_str());
    if (file != nullptr) conf_free_handle(&file);
    return written;
}

}  // namespace

int xferengine_wrapper_main(int argc, char** argv) {
    std::string dir = job_directory();
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    bool own_report = argc < 2 || std::strcmp(argv[1], "0") != 0;
    const char* trace = argc > 2 ? argv[2] : "NONE";
    if (own_report) report_to(dir + "/zl_report.log");
    if (std::strcmp(trace, "NONE") != 0 && *trace != '\0') setenv("ZLANE_TRACE", trace, 1);
    std::string context = dir + "/job.cf";
    int full = 0;
    char message[4096] = {};
    int status = xferengine_run_go_ahead(context.c_str(), nullptr, 0, nullptr, &full, message,
                                         sizeof message);
    if (*message != '\0') std::fprintf(stderr, "%s\n", message);
    bool recorded = write_exit_code(dir + "/zl_exit.dat", status);
    recorded =
        write_exit_info(dir + "/exit_info", status == 1 ? kStageDone : kStageFailed, message) &&
        recorded;
    if (!recorded) std::fprintf(stderr, "zl_wrapper: the job's exit files were not written\n");
    std::fflush(nullptr);
    return status == 1 ? 0 : (status > 0 && status < 256 ? status : 2);
}
