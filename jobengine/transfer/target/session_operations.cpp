// The choice of way on the target: satellites from 2.002 on answer the
// client session's file requests; older ones run single transfer-agent
// commands. Here are the operations that choose themselves, the session's
// ways of sending and fetching one file, the list-download dispatcher and
// the removal of the streams' leftover lock files.
#include <nodelink.h>

#include <string>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

bool session_way(conf_handle* job) {
    return get_remote_version(job) >= kSessionVersion - kVersionSlack;
}

bool version_at_least(conf_handle* job, double version) {
    return get_remote_version(job) >= version - kVersionSlack;
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

namespace {

const char* shown(const char* path) {
    return path ? path : "*NULL*";
}

int create_local_directory(const char* path) {
    if (path && gf_file_exist_no_error(path)) return 1;
    // The foundation makes the path; the new directory is the job's own.
    if (!path || !gf_make_path(path, 0700) || !gf_set_plain_file_protection(path, 0700)) {
        core_debug_printf("create_directory: failed in gf_make_path <%s>.\n should exit..<%s>\n",
                          shown(path), err_get_error_msg());
        return 0;
    }
    return 1;
}

// The agent way: the engine's message becomes the one reason on the stack.
int create_directory_with_agent(conf_handle* job, const char* path) {
    core_debug_printf("create_directory: calling old_zlane create_dir (remote version = %f)\n",
                      get_remote_version(job));
    if (ops().create_remote_dir(job, path)) return 1;
    std::string message;
    if (!read_lines_as_text(job, jcf::kLastMSG, &message)) {
        core_debug_printf(
            "create_directory: failed in conf_get_ml_string_field_by_const_as_string, <%s>.\n",
            err_get_error_msg());
        return 0;
    }
    err_clear_error_stack();
    err_add_text_error(message.empty() ? "no additional data on reason for failure."
                                       : message.c_str());
    core_debug_printf("create_directory: failed in create_remote_dir <%s>\n\t error is: <%s>\n",
                      shown(path), err_get_error_msg());
    return 0;
}

int create_directory_through_session(conf_handle* job, const char* path) {
    core_debug_printf("create_directory: calling client server create dir (remote version = %f)\n",
                      get_remote_version(job));
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("create_directory: failed in get_session()\n");
        return 0;
    }
    int exists = 0;
    if (!nodelink_file_exist(session, path, &exists)) {
        core_debug_printf(
            "create_directory: error in nodelink_file_exist on <%s>\nerror is: <%s>\n", shown(path),
            err_get_error_msg());
        return 0;
    }
    if (exists) return 1;
    if (!nodelink_mkdir(session, path, 0, 0, 0, 0)) {
        core_debug_printf("create_directory: failed in nodelink_mkdir <%s>.\n should exit..<%s>\n",
                          shown(path), err_get_error_msg());
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" int create_directory(conf_handle* job, const char* path, int remote) {
    int created = 0;
    if (!remote)
        created = create_local_directory(path);
    else if (!session_way(job))
        created = create_directory_with_agent(job, path);
    else
        created = create_directory_through_session(job, path);
    if (created) core_debug_printf("create_directory: Directory <%s> was created\n", shown(path));
    return created;
}

extern "C" int delete_remote_dir(conf_handle* job, int single) {
    return session_way(job) ? cs_delete_remote_dir(job, single)
                            : delete_remote_dir_with_agent(job, single);
}

extern "C" int general_upload_file(conf_handle* job, const char* file_name, int binary) {
    if (session_way(job)) return cs_upload_file(job, file_name, binary);
    if (upload_file(job, file_name, binary)) return 1;
    std::string message;
    if (!read_lines_as_text(job, jcf::kLastMSG, &message)) {
        core_debug_printf("general_upload_file : failed to get zlane error msg <%s>\n",
                          err_get_error_msg());
        report_reason("Error during parameters upload, no data on failure reason\n");
        core_report_newline();
        return 0;
    }
    core_debug_printf("general_upload_file : failed to send parameters file <%s>\n",
                      message.c_str());
    err_add_text_error(message.c_str());
    return 0;
}

extern "C" int cs_upload_file(conf_handle* job, const char* file_name, int binary) {
    std::string name = file_name ? file_name : "";
    std::string local = local_file(name);
    core_debug_printf("upload_file : file <%s>\n", shown(file_name));
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("cs_upload_file  failed in get_session()\n");
        return 0;
    }
    std::string remote_dir;
    const char* separator = get_remote_dir_separator(job);
    if (!separator || !read_text(job, jcf::kRemoteDir, &remote_dir)) {
        core_debug_printf("upload_file : failed in config file operation. should exit...\n");
        return 0;
    }
    std::string remote = remote_dir + separator + name;
    return nodelink_put_file_in_place(session, local.c_str(), remote.c_str(), binary);
}

extern "C" int cs_download_file(conf_handle* job, const char* remote_path, const char* local_path,
                                int binary) {
    if (!remote_path) {
        core_debug_printf("download_file : remote_path is NULL\n");
        return 0;
    }
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("download_file  failed in get_session()\n");
        return 0;
    }
    return nodelink_get_file_in_place(session, remote_path, local_path, binary);
}

extern "C" int download_from_remote_list(conf_handle* job, const char* list_name,
                                         const char* recursion_base, const char* target_dir,
                                         int append_log, int engine) {
    int result = 0;
    if (engine == kEngineExpress) {
        core_debug_printf("download_from_remote_list : going to transfer with express\n");
        conf_set_ml_string_field_by_const_as_string(job, jcf::kLastMSG, "", 0);
        result = transfer_list_with_express(job, list_name);
        if (!result) core_debug_printf("express transfer failed \n");
    } else if (engine == kEngineZlane) {
        core_debug_printf("download_from_remote_list : going to transfer with zephlane\n");
        result = download_list_with_zlane(job, list_name, recursion_base, target_dir, append_log);
        if (!result) core_debug_printf("zlane transfer failed \n");
    } else {
        err_add_text_error("engine type not sutable for job\n");
        core_debug_printf("download_from_remote_list : engine not zlane and not express\n");
    }
    remove_stream_lock_files(get_actual_streams_number(job));
    return result;
}

// A lock file that is absent is the usual case: tested without an error
// entry, so that the stack keeps the transfer's own reason.
extern "C" int remove_stream_lock_files(int count) {
    for (int n = 1; n <= count; ++n) {
        std::string lock = stream_file(n, "job.cf.lock");
        if (gf_file_exist_no_error(lock.c_str())) gf_delete_plain_file(lock.c_str());
    }
    return 1;
}
