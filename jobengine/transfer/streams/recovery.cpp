// Recovery of a stream transfer that an earlier run left unfinished: every
// stream not recorded as finished restarts in recovery mode from its
// context file; finished streams are passed by.
#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

using namespace jobengine;
using namespace jobengine::transfer;

namespace {

constexpr char kOperation[] = "recover_zlane_operation";

bool restart_stream(conf_handle* job, int stream, int streams, const std::string& base) {
    GAhandle handle = 0;
    if (api_allocate_handle(&handle, 10) != 1) {
        core_debug_printf("recover_zlane_opration : error allocating api handle\n");
        return false;
    }
    set_stream_handle(handle, stream);
    set_log_file_qualifier(nullptr);
    core_debug_printf("fcf name: <%s>\n", base.c_str());
    std::string context = base + "_" + std::to_string(stream);
    set_context_file_qualifier(context.c_str());
    add_cleanup(context);
    set_zlane_command(" -recover");
    set_use_transfer_qualifiers(0);
    set_use_internal_qualifiers(0);
    set_monitor_transfer(1);
    std::string result_file = stream_file(stream, "job.cf");
    add_cleanup(result_file);
    if (!execute_zlane_recover_command(job, handle, stream, result_file.c_str(), streams)) {
        core_debug_printf("recover_zlane_operation : error executing transfer recovery\n");
        return false;
    }
    return true;
}

}  // namespace

extern "C" int recover_zlane_operation(conf_handle* job) {
    std::vector<int32_t> earlier;
    if (!read_int_list(job, jcf::kMultiStreamingState, &earlier)) {
        core_debug_printf(
            "recover_zlane_operation : failed in config file operation. should "
            "exit...\n");
        return 0;
    }
    int streams = std::max(get_actual_streams_number(job), 1);
    std::string base = context_base(get_job_direction() == 1);
    bool started = true;
    for (int n = 1; n <= streams && started; ++n) {
        set_stream_handle(-1, n);
        if (n <= static_cast<int>(earlier.size()) && earlier[static_cast<size_t>(n - 1)] == 2) {
            core_debug_printf("recover_zlane_operation : stream %d finished, not restarted\n", n);
            continue;
        }
        started = restart_stream(job, n, streams, base);
    }
    set_monitor_transfer(0);
    if (!started) {
        kill_transfer_streams(streams);
        return 0;
    }
    SettleTexts texts{kOperation, "failed to monitor streams %s\n",
                      "recover_zlane_operation : hold was requested\n", true};
    return settle_streams(job, streams, texts, true);
}
