// Recovery of a stream transfer that an earlier run left unfinished: every
// stream not recorded as finished restarts in recovery mode from its
// context file; finished streams are passed by. A stream without a context
// it can be resumed from (killed before it wrote one, or one the engine
// could not read whole, which the monitor drops) starts again from its list.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

using namespace jobengine;
using namespace jobengine::transfer;

namespace {

constexpr char kOperation[] = "recover_zlane_operation";

bool restart_stream(conf_handle* job, int stream, int streams, const std::string& context) {
    GAhandle handle = 0;
    if (api_allocate_handle(&handle, 10) != 1) {
        core_debug_printf("recover_zlane_opration : error allocating api handle\n");
        return false;
    }
    set_stream_handle(handle, stream);
    set_log_file_qualifier(nullptr);
    core_debug_printf("fcf name: <%s>\n", context.c_str());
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

// A context the engine can resume from: there, and not empty.
bool context_present(const std::string& context) {
    struct stat facts {};
    return ::stat(context.c_str(), &facts) == 0 && facts.st_size > 0;
}

std::string stream_context(int stream) {
    return context_base(get_job_direction() == 1) + "_" + std::to_string(stream);
}

bool finished(const std::vector<int32_t>& states, int stream) {
    return stream <= static_cast<int>(states.size()) &&
           states[static_cast<size_t>(stream - 1)] == 2;
}

// Starts every stream not finished: resumed from its context, or afresh.
bool start_streams(conf_handle* job, const std::string& list, int streams,
                   const std::vector<int32_t>& states, std::vector<bool>* afresh) {
    for (int n = 1; n <= streams; ++n) {
        set_stream_handle(-1, n);
        if (finished(states, n)) {
            core_debug_printf("recover_zlane_operation : stream %d finished, not restarted\n", n);
            continue;
        }
        std::string context = stream_context(n);
        if (!(*afresh)[static_cast<size_t>(n)] && !context_present(context)) {
            core_report_line(
                "Transfer stream #%d has no context to resume from: it starts again "
                "from its list\n",
                n);
            (*afresh)[static_cast<size_t>(n)] = true;
        }
        bool started = (*afresh)[static_cast<size_t>(n)]
                           ? start_zlane_stream_afresh(job, list, n, streams)
                           : restart_stream(job, n, streams, context);
        if (!started) return false;
    }
    return true;
}

}  // namespace

namespace jobengine::transfer {

int recover_zlane_streams(conf_handle* job, const std::string& list) {
    int streams = std::max(get_actual_streams_number(job), 1);
    std::vector<bool> afresh(static_cast<size_t>(streams) + 1, false);
    SettleTexts texts{kOperation, "failed to monitor streams %s\n",
                      "recover_zlane_operation : hold was requested\n", true};
    for (int attempt = 0;; ++attempt) {
        std::vector<int32_t> states;
        if (!read_int_list(job, jcf::kMultiStreamingState, &states)) {
            core_debug_printf(
                "recover_zlane_operation : failed in config file operation. should "
                "exit...\n");
            return 0;
        }
        bool started = start_streams(job, list, streams, states, &afresh);
        set_monitor_transfer(0);
        if (!started) {
            kill_transfer_streams(streams);
            return 0;
        }
        int result = settle_streams(job, streams, texts, true);
        if (result == 1 || attempt > 0) return result;
        // The monitor drops a context the engine could not read whole: its
        // stream starts again from its list, once.
        std::vector<int32_t> after;
        read_int_list(job, jcf::kMultiStreamingState, &after);
        bool dropped = false;
        for (int n = 1; n <= streams; ++n) {
            if (afresh[static_cast<size_t>(n)] || finished(after, n) ||
                context_present(stream_context(n)))
                continue;
            core_report_line(
                "The context of transfer stream #%d could not be read: the stream "
                "starts again from its list\n",
                n);
            afresh[static_cast<size_t>(n)] = true;
            dropped = true;
        }
        if (!dropped || !clean_streams_configs(job, 0)) return result;
        forget_stream_failures();
    }
}

// The run goes back to its snapshots: nothing of the transfer it leaves
// may pass for the next one's. The express engine passes over the names
// its ack lists hold, and a context resumes the list it was made for.
bool forget_interrupted_transfer(conf_handle* job) {
    int32_t configured = 1;
    read_configured_streams(job, &configured);
    int streams = std::min(std::max(configured, 1), 100);
    std::vector<std::string> names = {"express_ack.rpl", "express_nack.rpl"};
    for (const std::string& name : names) ::unlink(local_file(name).c_str());
    for (int n = 1; n <= streams; ++n) {
        for (const std::string& name : names) ::unlink(stream_file(n, name).c_str());
        ::unlink(stream_file(n, "job.cf").c_str());
        for (bool upload : {true, false}) {
            std::string context = context_base(upload) + "_" + std::to_string(n);
            ::unlink(context.c_str());
            ::unlink((context + ".swap").c_str());
        }
    }
    return write_int_list(job, jcf::kMultiStreamingState,
                          std::vector<int32_t>(static_cast<size_t>(streams), 0)) &&
           write_bool(job, jcf::kTransferStarted, false) &&
           write_int(job, jcf::kTransfer2TargetSubState, 0) && write_text(job, jcf::kZlaneCf, "") &&
           write_bool(job, jcf::kInRealTimeStage, false);
}

}  // namespace jobengine::transfer

extern "C" int recover_zlane_operation(conf_handle* job) {
    return recover_zlane_streams(job, kStreamList);
}
