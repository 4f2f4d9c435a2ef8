// Stream list transfers through the transfer engine: every file of a work
// list goes to or from the satellite in N parallel streams, one transfer
// agent each, started one after the other without waiting and then handed
// to the stream monitor.
//
// Whenever this code gives up on a transfer, every stream it started is
// killed first, so that a later run's recovery never races a stream of
// this one on the same context and result files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

struct ZlaneList {
    conf_handle* job = nullptr;
    std::string list;
    std::string recursion_base;
    std::string target_dir;
    int append_log = 1;
    bool upload = true;
    const char* operation = "";
    bool cross = false;
    int streams = 1;
    std::string temp_dir;  // the receiving side's, found at the first stream needing it
};

bool config_failure(const char* operation) {
    core_debug_printf("%s : failed in config file operation. should exit...\n", operation);
    return false;
}

// A satellite path in the controller's form, for Cross mode.
std::string cross_converted(conf_handle* job, const std::string& path) {
    char* converted = is_remote_unix(job) ? std_convert_unix_to_nt(path.c_str())
                                          : std_convert_nt_to_unix(path.c_str());
    std::string result = converted ? converted : path;
    free(converted);
    return result;
}

std::string ovs_insert_hook(std::string installation, bool unix_host) {
    return with_trailing_separator(installation, "/") + "common/" +
           (unix_host ? "sh_ovs_insert" : "ovs_insert");
}

const char* link_word(int32_t value, const char* second) {
    return value == 1 ? "link" : value == 2 ? second : "ignore";
}

// Source and target of the stream's command: " *" and the satellite
// target for an upload, the satellite's "*" and the local target for a
// download.
bool append_source_and_target(const ZlaneList& t, std::string* text) {
    conf_handle* job = t.job;
    std::string file_system, spec;
    bool override_on = false;
    if (!read_text(job, t.upload ? jcf::kSatelliteFileSystem : jcf::kControllerFileSystem,
                   &file_system) ||
        !read_bool(job, jcf::kOverrideAfterCompletion, &override_on))
        return config_failure(t.operation);
    bool ovs = file_system == "OVS";
    std::string target;
    if (t.upload) {
        if (ovs && override_on) {
            if (!read_text(job, jcf::kUserUniqueSatelliteTempDir, &target))
                return config_failure(t.operation);
            if (!target.empty() && t.cross) target = cross_converted(job, target);
            if (target.empty() &&
                !read_text(job, jcf::kRemoteVantorixDir13InControllerFormat, &target))
                return config_failure(t.operation);
            target = with_trailing_separator(target, "/");
        } else if (!ovs) {
            target = with_trailing_separator(t.target_dir, "/");
        }
        if (!remote_spec(job, target, &spec)) return false;
        *text = " * " + spec;
        return true;
    }
    if (ovs) {
        if (!read_text(job, jcf::kUserUniqueControllerTempDir, &target))
            return config_failure(t.operation);
        target = target.empty() ? local_file("temp") : with_trailing_separator(target, "/");
    } else {
        target = t.target_dir;
    }
    if (!remote_spec(job, "*", &spec)) return false;
    *text = " " + spec + " " + quoted(target);
    return true;
}

bool append_links(const ZlaneList& t, std::string* text) {
    int32_t files = 0, dirs = 0;
    bool source_unix = t.upload ? is_local_unix(t.job) : is_remote_unix(t.job);
    if (!t.upload || source_unix) {
        if (!read_int(t.job, jcf::kHandlingOfUNIXLinksToFiles, &files) ||
            !read_int(t.job, jcf::kHandlingOfUNIXLinksToDirectories, &dirs))
            return config_failure(t.operation);
    }
    if (source_unix)
        *text += std::string(" -links=") + link_word(files, "file") +
                 " -dir_links=" + link_word(dirs, "dir");
    return true;
}

// The stream's own temporary directory on the receiving side, made before
// the stream starts.
bool append_temp_dir(ZlaneList& t, int stream, bool ovs, std::string* text) {
    bool override_on = false;
    if (!read_bool(t.job, jcf::kOverrideAfterCompletion, &override_on))
        return config_failure(t.operation);
    if (!ovs && !override_on) return true;
    if (t.temp_dir.empty()) {
        char directory[4096];
        int found = t.upload ? determine_satellite_temp_dir(t.job, directory, sizeof directory)
                             : determine_controller_temp_dir(t.job, directory, sizeof directory);
        if (!found) {
            core_debug_printf(
                "%s : failed in %s, <%s>. should exit...\n", t.operation,
                t.upload ? "determine_satellite_temp_dir" : "determine_controller_temp_dir",
                err_get_error_msg());
            return false;
        }
        t.temp_dir = directory;
    }
    const char* separator = t.upload ? get_remote_dir_separator(t.job) : "/";
    if (!separator) return config_failure(t.operation);
    char name[32];
    snprintf(name, sizeof name, "%d_stream_temp_dir", stream);
    std::string stream_dir = t.temp_dir + separator + name;
    core_debug_printf("%s: Before creating <%s>\n", t.operation, stream_dir.c_str());
    if (!create_directory(t.job, stream_dir.c_str(), t.upload ? 1 : 0)) {
        core_debug_printf("%s : failed in create_directory <%s>, error: <%s>\n", t.operation,
                          stream_dir.c_str(), err_get_error_msg());
        return false;
    }
    if (t.upload && t.cross) stream_dir = cross_converted(t.job, stream_dir);
    *text += " -temp_dir=" + quoted(stream_dir);
    return true;
}

bool append_hooks(const ZlaneList& t, bool ovs, std::string* text) {
    if (ovs) {
        std::string installation;
        if (t.upload) {
            if (!read_text(t.job, jcf::kRemoteVantorixDir13InControllerFormat, &installation))
                return config_failure(t.operation);
        } else {
            const char* root = get_root_dir();
            installation = root ? root : "";
        }
        bool unix_host = t.upload ? is_remote_unix(t.job) : is_local_unix(t.job);
        *text += " -rename_hook=" + quoted(ovs_insert_hook(installation, unix_host)) +
                 " -rename_hook_param=" + quoted(t.target_dir);
    }
    std::string hook, parameter;
    if (!read_text(t.job, jcf::kRenameHook, &hook)) return config_failure(t.operation);
    if (hook.empty()) return true;
    *text += " -rename_hook=" + quoted(hook);
    if (!read_text(t.job, jcf::kRenameHookParameter, &parameter))
        return config_failure(t.operation);
    if (!parameter.empty()) *text += " -rename_hook_param=" + quoted(parameter);
    return true;
}

// How files written into the temporary directory keep their permissions
// and owner.
bool append_temp_file_preservation(const ZlaneList& t, std::string* text) {
    bool permission = false, ownership = false;
    if (!read_bool(t.job, jcf::kPreserveUNIXFilePermissionChangeToTempFile, &permission) ||
        !read_bool(t.job, jcf::kPreserveUNIXFileOwnershipChangeToTempFile, &ownership))
        return config_failure(t.operation);
    if (!permission && !ownership) return true;
    std::string value = std::string(ownership ? "ownership" : "noownership") + "," +
                        (permission ? "protection" : "noprotection") + ",nodir_protection";
    if (t.upload) value = "modification," + value;
    *text += " -preserve=\"" + value + "\"";
    return true;
}

// How a stream's transfer engine paces its data. With the engine's own
// defaults (three blocks in flight, an acknowledgement for every block)
// both ends waited on each other at every block: a large file stayed near
// 250 MB/s on a loopback, and far lower over a link with any delay. A
// stream killed mid-file sends again at most a window and an interval.
// Files that fit one message (up to 55,000 bytes, the most the engine
// takes) travel in one exchange instead of five.
constexpr char kStreamPacing[] = " -max_window_size=32 -ack_interval=4 -max_small_file=55000";

bool compose_stream_command(ZlaneList& t, int stream, std::string* text) {
    conf_handle* job = t.job;
    std::string file_system;
    if (!read_text(job, t.upload ? jcf::kSatelliteFileSystem : jcf::kControllerFileSystem,
                   &file_system))
        return config_failure(t.operation);
    bool ovs = file_system == "OVS";
    if (!append_source_and_target(t, text)) return false;
    std::string stream_list = get_stream_list_name(job, t.list.c_str(), stream);
    std::string list_path;
    if (t.upload) {
        list_path = local_file(stream_list);
    } else {
        std::string remote_dir;
        if (!read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir))
            return config_failure(t.operation);
        list_path = with_trailing_separator(remote_dir, "/") + stream_list;
    }
    *text += " -list=" + quoted(list_path);
    add_cleanup(list_path);
    bool recursive = false;
    if (!read_bool(job, jcf::kRecursive, &recursive)) return config_failure(t.operation);
    if (recursive || get_filter_version(job) > 0)
        *text += " -list_recursion_base=" + quoted(t.recursion_base);
    *text += t.upload ? " -warning_status=success -replace -path_create=all "
                        "-preserve=\"modification,noprotection\""
                      : " -warning_status=success -replace -path_create=all "
                        "-preserve=\"modification,noprotection,nodir_protection\"";
    if (t.append_log == 1) *text += " -log_file_open_mode=append";
    bool preserve_intermediate = false;
    // "Preserve Intermediate Files" is read, but nothing beyond the stream
    // list (entered above) goes to the cleanup list for it.
    if (!append_links(t, text) || !append_temp_dir(t, stream, ovs, text) ||
        !append_hooks(t, ovs, text) || !append_temp_file_preservation(t, text) ||
        !(read_bool(job, jcf::kPreserveIntermediateFiles, &preserve_intermediate) ||
          config_failure(t.operation)))
        return false;
    *text += kStreamPacing;
    return true;
}

bool start_stream(ZlaneList& t, int stream) {
    std::string text;
    if (!compose_stream_command(t, stream, &text)) return false;
    std::string base = context_base(t.upload);
    std::string context = base + "_" + std::to_string(stream);
    set_context_file_qualifier(context.c_str());
    unlink(context.c_str());
    add_cleanup(context);
    if (!write_text(t.job, jcf::kZlaneCf, base)) return config_failure(t.operation);
    if (!cf_access(t.job)) return false;
    set_zlane_command(text.c_str());
    GAhandle handle = 0;
    if (api_allocate_handle(&handle, 10) != 1) {
        core_debug_printf("%s : error allocating api handle\n", t.operation);
        return false;
    }
    set_stream_handle(handle, stream);
    unlink(stream_file(stream, "job.cf").c_str());
    if (!execute_zlane_stream_command(t.job, handle, stream,
                                      stream_transfer_log(t.list, stream, t.streams).c_str(),
                                      t.streams)) {
        core_debug_printf("%s : error at transfer stage\n", t.operation);
        return false;
    }
    return true;
}

int list_with_zlane(ZlaneList t) {
    if (t.upload) {
        std::string mode;
        if (!read_text(t.job, jcf::kWorkingMode, &mode)) return config_failure(t.operation);
        t.cross = mode == "Cross";
    }
    t.streams = std::max(get_actual_streams_number(t.job), 1);
    set_use_transfer_qualifiers(1);
    set_use_internal_qualifiers(0);
    set_monitor_transfer(1);
    for (int n = 1; n <= t.streams; ++n) set_stream_handle(-1, n);
    bool started = true;
    for (int n = 1; n <= t.streams && started; ++n) started = start_stream(t, n);
    set_use_transfer_qualifiers(0);
    set_monitor_transfer(0);
    if (!started) {
        kill_transfer_streams(t.streams);
        return 0;
    }
    SettleTexts texts{t.operation, t.upload
                                       ? "upload_list_with_zlane: failed to monitor streams %s\n"
                                       : "failed to monitor streams %s\n"};
    texts.hold = t.upload ? "upload_list_with_zlane - hold was requested\n"
                          : "download_list_with_zlane : hold was requested\n";
    texts.consult_sync = t.upload;
    return settle_streams(t.job, t.streams, texts, false);
}

}  // namespace

bool start_zlane_stream_afresh(conf_handle* job, const std::string& list, int stream, int streams) {
    ZlaneList t;
    t.job = job;
    t.list = list;
    t.upload = get_job_direction() == 1;
    t.operation = t.upload ? "upload_list_with_zlane" : "download_list_with_zlane";
    t.streams = streams;
    std::string mode;
    if (!read_text(job, jcf::kSourceDirInControllerFormat, &t.recursion_base) ||
        !read_text(job, jcf::kTargetDirInControllerFormat, &t.target_dir) ||
        !read_text(job, jcf::kWorkingMode, &mode))
        return config_failure(t.operation);
    t.cross = t.upload && mode == "Cross";
    set_use_transfer_qualifiers(1);
    set_use_internal_qualifiers(0);
    set_monitor_transfer(1);
    bool started = start_stream(t, stream);
    set_use_transfer_qualifiers(0);
    return started;
}

std::string context_base(bool upload) {
    return local_file(upload ? "upload.fcf" : "download.fcf");
}

// The monitor's verdict on started streams; every stream is killed after.
int settle_streams(conf_handle* job, int streams, const SettleTexts& texts, bool restarted_only) {
    int status = 0;
    std::vector<int32_t>& states = stream_states();
    states.assign(static_cast<size_t>(streams), 0);
    // Streams that a recovery passes by keep their finished state.
    if (restarted_only)
        for (int n = 1; n <= streams; ++n)
            if (get_stream_handle(n) == -1) states[static_cast<size_t>(n - 1)] = 2;
    if (!write_int_list(job, jcf::kMultiStreamingState, states)) {
        kill_transfer_streams(streams);
        return config_failure(texts.operation);
    }
    if (!cf_access(job) || !monitor_transfer_streams(job, streams, &status)) {
        core_debug_printf(texts.monitor_failed, err_get_error_msg());
        kill_transfer_streams(streams);
        return 0;
    }
    if (is_hold_requested_by_monitor()) {
        core_debug_printf("%s", texts.hold);
        kill_transfer_streams(streams);
        return 1;
    }
    if (texts.consult_sync && is_sync_requested_by_monitor()) {
        core_debug_printf("%s - continuous update synchronization was requested\n",
                          texts.operation);
        kill_transfer_streams(streams);
        return 1;
    }
    kill_transfer_streams(streams);
    core_debug_printf("%s : after zlane termination. status is <%d>\n", texts.operation, status);
    if (status == 1) {
        std::string message;
        read_lines_as_text(job, jcf::kLastMSG, &message);
        core_debug_printf("%s : zlane completed with error <%s>\n", texts.operation,
                          message.c_str());
        return 0;
    }
    core_debug_printf("%s : zlane - completed with success\n", texts.operation);
    if (!write_text(job, jcf::kZlaneCf, "")) return config_failure(texts.operation);
    return cf_access(job);
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

namespace {

int list_transfer(conf_handle* job, const char* list_name, const char* recursion_base,
                  const char* target_dir, int append_log, bool upload) {
    ZlaneList t;
    t.job = job;
    t.list = list_name ? list_name : "";
    t.recursion_base = recursion_base ? recursion_base : "";
    t.target_dir = target_dir ? target_dir : "";
    t.append_log = append_log;
    t.upload = upload;
    t.operation = upload ? "upload_list_with_zlane" : "download_list_with_zlane";
    return list_with_zlane(t);
}

}  // namespace

extern "C" int upload_list_with_zlane(conf_handle* job, const char* list_name,
                                      const char* recursion_base, const char* target_dir,
                                      int append_log) {
    return list_transfer(job, list_name, recursion_base, target_dir, append_log, true);
}

extern "C" int download_list_with_zlane(conf_handle* job, const char* list_name,
                                        const char* recursion_base, const char* target_dir,
                                        int append_log) {
    return list_transfer(job, list_name, recursion_base, target_dir, append_log, false);
}
