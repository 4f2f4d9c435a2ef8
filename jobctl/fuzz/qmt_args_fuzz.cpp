// The qmt_ functions' argument checks and the command lines they build,
// over arbitrary job ids and report keywords. Every verb's handler is
// replaced by one that looks at the parsed line: a call the checks let
// through must reach its verb with exactly the job id it was given, the
// report keyword it was given and no output or viewer of the argument's
// making; a call they refuse must reach no handler at all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "fuzz_harness.h"
#include "jobctl.h"
#include "jobctl_command_table.h"
#include "jobctl_internal.h"

namespace {

struct Seen {
    int calls = 0;
    bool has_job = false;
    std::string job;  // as written ("show" takes a text) or as parsed
    std::string report;
    bool output = false;
    bool viewer = false;
};

Seen g_seen;

int looking_handler(session_handle, int) {
    ++g_seen.calls;
    cli_parse_node* node = nullptr;
    g_seen.has_job = cli_get_value(QID_JOB_ID, 'Q', &node) && node != nullptr;
    if (g_seen.has_job)
        g_seen.job = node->value != nullptr ? node->value : std::to_string(node->number);
    const char* report = qualifier_text(QID_REPORT);
    g_seen.report = report != nullptr ? report : "";
    g_seen.output = qualifier_text(QID_OUTPUT) != nullptr;
    g_seen.viewer = qualifier_text(QID_VIEWER) != nullptr;
    return 1;
}

// A job id the checks must let through: a whole number of fewer than 52
// digits.
bool acceptable(const std::string& id) {
    if (id.empty() || id.size() >= 52) return false;
    for (char c : id)
        if (c < '0' || c > '9') return false;
    return true;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

using OneJob = int (*)(const char*, const char*, session_handle);
const OneJob kOneJob[] = {qmt_update,    qmt_hold_job,    qmt_resume_job,
                          qmt_abort_job, qmt_confirm_job, qmt_delete_job};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = vxfuzz::scratch_dir("qmt");
    setenv("VX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    for (int verb = 0; verb < VERB_COUNT; ++verb) jobctl_test_set_handler(verb, looking_handler);
    return 0;
}

// Input: a choice byte, then the job id and the report keyword separated by
// the first NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 512) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t split = rest.find('\0');
    std::string id = rest.substr(0, split);
    std::string keyword = split == std::string::npos ? "general" : rest.substr(split + 1);
    keyword = keyword.substr(0, keyword.find('\0'));
    unsigned choice = data[0] % 8;

    FILE* sink = std::fopen("/dev/null", "we");
    jobctl_set_output_stream(sink);
    g_seen = Seen{};
    int status = 0;
    bool keyword_ok = true;
    if (choice < 6) {
        status = kOneJob[choice](nullptr, id.c_str(), nullptr);
    } else if (choice == 6) {
        char new_id[JOBCTL_RESULT_TEXT_SIZE];
        status = qmt_resubmit(nullptr, id.c_str(), new_id, nullptr);
    } else {
        static const char* const kKeywords[] = {
            "general",        "transfer",      "pre_controller", "pre_satellite", "post_controller",
            "post_satellite", "deleted_files", "excluded_files", "recorder",      "reloader"};
        keyword_ok = false;
        for (const char* known : kKeywords) keyword_ok = keyword_ok || keyword == known;
        char file[JOBCTL_REPORT_FILE_SIZE];
        status = qmt_get_job_report(nullptr, id.c_str(), keyword.c_str(), file, nullptr);
    }
    jobctl_set_output_stream(nullptr);
    std::fclose(sink);
    jobctl_print_set_tagged_output(0);

    if (!acceptable(id) || !keyword_ok) {
        check(status == QMT_API_ERROR && g_seen.calls == 0);
    } else if (g_seen.calls > 0) {
        // A number too large for the parser is a syntax error, not a
        // different job.
        check(g_seen.calls == 1 && g_seen.has_job && !g_seen.output && !g_seen.viewer);
        check(g_seen.job == id ||
              g_seen.job == std::to_string(std::strtol(id.c_str(), nullptr, 10)));
        if (choice == 7) check(g_seen.report == keyword);
    } else {
        check(status == QMT_API_SYNTAX_ERROR);
    }
    err_clear_error_stack();
    return 0;
}
