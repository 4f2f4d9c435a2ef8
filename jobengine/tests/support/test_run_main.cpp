// The job engine's core with some stage operations replaced by doubles, for
// the tests of the start-up and the stage machine. VX_TEST_STAGE_DOUBLES
// lists "operation=result" or "operation=result/out" (the out value: the
// retry stage, the validity or the engine) separated by commas; a failing
// double leaves VX_TEST_STAGE_DOUBLE_CAUSE, when set, on the error stack;
// VX_TEST_SCANNER_STEP_MS shortens the steps of a request to the scanner.
// A result may be a sequence "a:b:c", one per call, the last one repeated;
// with VX_TEST_STAGE_CALL_LOG each call of a double appends its name to
// that file. The result "crash" ends the process there with SIGKILL, as a
// crash of the host or a kill -9 would.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jobengine.h"
#include "realtime/realtime.h"
#include "worklists/list_seal.h"

namespace {

constexpr int kCrash = -9;

struct Double {
    std::vector<int> results{1};
    size_t calls = 0;
    int out = 0;
};

std::map<std::string, Double> g_doubles;

void log_call(const char* name) {
    const char* log = getenv("VX_TEST_STAGE_CALL_LOG");
    if (!log) return;
    if (FILE* file = fopen(log, "a")) {
        fprintf(file, "%s\n", name);
        fclose(file);
    }
}

int result_of(const char* name) {
    log_call(name);
    Double& value = g_doubles[name];
    int result = value.results[std::min(value.calls, value.results.size() - 1)];
    ++value.calls;
    if (result == kCrash) raise(SIGKILL);
    const char* cause = getenv("VX_TEST_STAGE_DOUBLE_CAUSE");
    if (!result && cause) err_add_text_error(cause);
    return result;
}
int out_of(const char* name) {
    return g_doubles[name].out;
}

// A session the stage machine only tests for presence.
nodelink_session* fake_session() {
    static char place;
    return reinterpret_cast<nodelink_session*>(&place);
}

#define JOB_DOUBLE(op)                                         \
    if (name == #op) {                                         \
        ops->op = [](conf_handle*) { return result_of(#op); }; \
        return true;                                           \
    }
#define JOB_INT_DOUBLE(op)                                          \
    if (name == #op) {                                              \
        ops->op = [](conf_handle*, int) { return result_of(#op); }; \
        return true;                                                \
    }
#define JOB_OUT_DOUBLE(op)                     \
    if (name == #op) {                         \
        ops->op = [](conf_handle*, int* out) { \
            *out = out_of(#op);                \
            return result_of(#op);             \
        };                                     \
        return true;                           \
    }

bool install(jobengine_stage_ops* ops, const std::string& name) {
    JOB_DOUBLE(core_start)
    JOB_DOUBLE(core_get_remote_info)
    JOB_DOUBLE(check_dist_platform)
    JOB_DOUBLE(check_paths)
    JOB_INT_DOUBLE(check_failover_validity)
    JOB_DOUBLE(convert_remote_info)
    JOB_DOUBLE(core_make_remote_working)
    JOB_DOUBLE(core_clean_remote_general)
    JOB_DOUBLE(core_pre_commands)
    JOB_DOUBLE(delete_ignore_files)
    JOB_DOUBLE(core_build_filter_param_files)
    JOB_DOUBLE(build_param_files_for_snapshotters)
    if (name == "core_snapshotters") {
        // As the real stage does, a successful snapshot stamps the lists.
        ops->core_snapshotters = [](conf_handle* job) {
            int result = result_of("core_snapshotters");
            if (result) conf_set_int_field_by_const(job, 453, static_cast<int32_t>(time(nullptr)));
            return result;
        };
        return true;
    }
    if (name == "core_compare_lists") {
        // As the real stage does, a successful comparison seals the picture
        // lists it leaves.
        ops->core_compare_lists = [](conf_handle*, int* out) {
            *out = out_of("core_compare_lists");
            int result = result_of("core_compare_lists");
            if (result)
                jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, false);
            return result;
        };
        return true;
    }
    JOB_DOUBLE(build_confirmation_xml)
    JOB_DOUBLE(consolidate_confirmation_xml)
    JOB_OUT_DOUBLE(core_transform_lists)
    JOB_DOUBLE(core_clean_picture_lists)
    JOB_DOUBLE(core_pre_transfer_deletion)
    JOB_DOUBLE(core_post_transfer_deletion)
    JOB_DOUBLE(core_keep_tree_times)
    JOB_DOUBLE(set_default_qualifiers)
    JOB_DOUBLE(zlane_interface)
    JOB_OUT_DOUBLE(check_transfer_engine)
    JOB_INT_DOUBLE(core_transfer_2_target)
    JOB_INT_DOUBLE(core_security_modify)
    JOB_DOUBLE(core_copy_shares)
    JOB_DOUBLE(core_handle_ads)
    JOB_DOUBLE(check_record_competability)
    JOB_OUT_DOUBLE(check_record_definitions)
    JOB_DOUBLE(rb_is_enabled)
    JOB_DOUBLE(rb_step)
    JOB_INT_DOUBLE(rb_terminate)
    JOB_INT_DOUBLE(rb_unregister)
    JOB_DOUBLE(core_post_commands)
    JOB_DOUBLE(core_clean_remote_end)
    JOB_DOUBLE(core_check_for_eraser_files_necessity)
    if (name == "get_session") {
        ops->get_session = [](conf_handle*) {
            return result_of("get_session") ? fake_session() : nullptr;
        };
        return true;
    }
    if (name == "open_scheduler_session") {
        ops->open_scheduler_session = [](char*, size_t) -> void* {
            return result_of("open_scheduler_session") ? fake_session() : nullptr;
        };
        ops->touch_job_at_scheduler = [](void*, conf_handle*) {};
        ops->free_scheduler_session = [](void*) {};
        return true;
    }
    return false;
}

}  // namespace

int main() {
    // Requests to the scanner wait in shorter steps when a test says so.
    if (const char* step = getenv("VX_TEST_SCANNER_STEP_MS"))
        jobengine::set_scanner_wait_step_for_tests(atoi(step));
    const char* spec = getenv("VX_TEST_STAGE_DOUBLES");
    std::istringstream items(spec ? spec : "");
    std::string item;
    jobengine_stage_ops* ops = jobengine_get_stage_ops();
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        size_t equals = item.find('=');
        std::string name = item.substr(0, equals);
        Double value;
        if (equals != std::string::npos) {
            std::string text = item.substr(equals + 1);
            size_t slash = text.find('/');
            if (slash != std::string::npos) value.out = atoi(text.c_str() + slash + 1);
            std::istringstream sequence(text.substr(0, slash));
            std::string one;
            value.results.clear();
            while (std::getline(sequence, one, ':'))
                value.results.push_back(one == "crash" ? kCrash : atoi(one.c_str()));
            if (value.results.empty()) value.results.push_back(1);
        }
        g_doubles[name] = value;
        if (!install(ops, name)) {
            fprintf(stderr, "unknown stage double <%s>\n", name.c_str());
            return 99;
        }
    }
    return vantorix_main();
}
