// Queries about hosts: directory trees and drives here or on a satellite,
// a satellite's version and platform, the hosts jobs named, whether the
// scheduler is up, and a waiting job's preview lists.
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "commands/commands.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "connhub.h"
#include "job_fields.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "query/query.h"
#include "query/tree_listing.h"
#include "sessions/sessions.h"
#include "set/objects.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

enum HostCode : int16_t {
    API_REQUEST_ROOT_DIR = 105,
    API_REQUEST_LEVELS = 106,
    API_REQUEST_FILE_KIND = 107,
    API_REQUEST_FOLLOW_LINKS = 108,
    API_REQUEST_MORE_ATTRIBUTES = 1501,
    API_REQUEST_SAT_CREDENTIALS = 1502,
    API_REQUEST_DRIVE_TYPE_MASK = 1521,
    API_REQUEST_OBJECT_TYPE = 81,
    API_REQUEST_OBJECT_NAME = 82,
    API_REQUEST_UNIQUE_ID = 65,
    API_REQUEST_IS_XML_VERSION = 1041,
    API_ANSWER_HOSTS_LIST = 223,
    API_ANSWER_DRIVES_LIST = 224,
    API_ANSWER_CONFIRM_SOURCE = 227,
    API_ANSWER_CONFIRM_TARGET = 228,
    API_ANSWER_FILES_LIST = 229,
    API_ANSWER_FILES_NUMBER = 242,
    API_ANSWER_DRIVES_NUMBER = 241,
    API_ANSWER_HOSTS_NUMBER = 270,
    API_ANSWER_HOST_NAME = 271,
    API_ANSWER_EXIST_CONTAINER = 275,
    API_ANSWER_DRIVE_NAME = 276,
    API_ANSWER_DRIVE_KIND = 277,
    API_ANSWER_DRIVE_FSTYPE = 278,
    API_ANSWER_DRIVE_VOLNAME = 279,
    API_ANSWER_IS_CONTAINER = 277,
    API_ANSWER_IS_NOT_CONTAINER = 276,
    API_ANSWER_FILE_NAME = 280,
    API_ANSWER_FILE_LEVEL = 281,
    API_ANSWER_FILE_KIND = 282,
    API_ANSWER_FILE_SIZE = 283,
    API_ANSWER_FILE_TIME = 285,
    API_ANSWER_FILE_HAS_CHILDREN = 288,
    API_ANSWER_SCHED_CONNECTED = 315,
    API_ANSWER_SCHED_UP = 316,
    API_ANSWER_SAT_FILES_LIST = 1040,
    API_ANSWER_SAT_VERSION = 1504,
    API_ANSWER_SAT_VERSION_STRING = 1505,
    API_ANSWER_SAT_DRIVES_LIST = 1507,
    API_ANSWER_SAT_INFO = 1509,
    API_END_OF_STRUCT = 10,
};

constexpr int kDefaultDriveMask = 26;
constexpr int kUnlimitedTreeClients = 2023;
constexpr int kTransferLineClients = 2027;
constexpr int kFileNameError = 31749;
constexpr int kRemoteVersionKey = 361;
constexpr int kRemoteOsKey = 362;

bool start_query_answer(cvm_message* answer) {
    return start_ok_answer(answer, API_ANSWER_QUERY);
}

// ---- directory trees -----------------------------------------------------

struct TreeRequest {
    std::string root;
    int32_t levels = -1;
    int32_t kind = -1;
    int32_t follow_links = 0;
    bool more_attributes = false;
    std::string credentials;
};

bool read_tree_request(cvm_message* request, TreeRequest* tree) {
    return read_fields(request, [&](int16_t code) {
        bool ok = true;
        switch (code) {
            case API_REQUEST_ROOT_DIR:
                ok = read_string(request, &tree->root);
                break;
            case API_REQUEST_LEVELS:
                ok = read_int(request, &tree->levels);
                break;
            case API_REQUEST_FILE_KIND:
                ok = read_int(request, &tree->kind);
                break;
            case API_REQUEST_FOLLOW_LINKS:
                ok = read_int(request, &tree->follow_links);
                break;
            case API_REQUEST_MORE_ATTRIBUTES:
                ok = read_bool(request, &tree->more_attributes);
                break;
            case API_REQUEST_SAT_CREDENTIALS:
                ok = read_bytes(request, &tree->credentials);
                break;
            default:
                return Field::kUnknown;
        }
        return ok ? Field::kRead : Field::kFailed;
    });
}

bool put_tree_entry(cvm_message* answer, const std::string& name, int32_t depth, int32_t kind,
                    const std::string& size, int32_t time, bool has_children) {
    return put_string(answer, API_ANSWER_FILE_NAME, name) &&
           put_int(answer, API_ANSWER_FILE_LEVEL, depth) &&
           put_int(answer, API_ANSWER_FILE_KIND, kind) &&
           put_string(answer, API_ANSWER_FILE_SIZE, size) &&
           put_int(answer, API_ANSWER_FILE_TIME, time) &&
           put_bool(answer, API_ANSWER_FILE_HAS_CHILDREN, has_children) &&
           put_code(answer, API_END_OF_STRUCT);
}

int local_files_list(thread_data* state, const TreeRequest& tree, cvm_message* answer) {
    std::vector<tree_entry> entries;
    int limit = client_version(*state) < kUnlimitedTreeClients ? 1 : 0;
    if (!dir_list(limit, tree.root, tree.levels, tree.kind, tree.follow_links, tree.more_attributes,
                  &entries)) {
        return 0;
    }
    bool ok = start_query_answer(answer) && put_code(answer, API_ANSWER_FILES_LIST) &&
              put_int(answer, API_ANSWER_FILES_NUMBER, static_cast<int64_t>(entries.size()));
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        const tree_entry& e = entries[i];
        ok = put_tree_entry(answer, e.name, e.depth, e.kind, e.size, e.modification_time,
                            e.has_children != 0);
    }
    return ok ? 1 : 0;
}

int satellite_files_list(const TreeRequest& tree, cvm_message* answer) {
    SatelliteSession satellite(tree.credentials);
    if (!satellite) return 0;
    nodelink_tree_entry* entries = nullptr;
    int count = 0;
    if (!nodelink_get_controller_tree(satellite.get(), tree.root.c_str(), tree.levels, tree.kind,
                                      tree.follow_links, tree.more_attributes ? 1 : 0, &entries,
                                      &count)) {
        return 0;
    }
    bool ok = start_query_answer(answer) && put_code(answer, API_ANSWER_SAT_FILES_LIST) &&
              put_int(answer, API_ANSWER_FILES_NUMBER, count);
    for (int i = 0; ok && i < count; ++i) {
        const nodelink_tree_entry& e = entries[i];
        ok = put_tree_entry(answer, e.name != nullptr ? e.name : "", e.level, e.kind, e.size,
                            e.modification_time, e.has_children != 0);
    }
    nodelink_free_controller_tree(&entries, count);
    return ok ? 1 : 0;
}

int handle_files_list_request(thread_data* state, cvm_message* request, cvm_message* answer,
                              bool through_satellite) {
    TreeRequest tree;
    if (!read_tree_request(request, &tree)) return 0;
    return through_satellite ? satellite_files_list(tree, answer)
                             : local_files_list(state, tree, answer);
}

// ---- satellite facts -----------------------------------------------------

bool read_credentials(cvm_message* request, std::string* credentials) {
    return read_fields(request, [&](int16_t code) {
        if (code != API_REQUEST_SAT_CREDENTIALS) return Field::kUnknown;
        return read_bytes(request, credentials) ? Field::kRead : Field::kFailed;
    });
}

// ---- drives ----------------------------------------------------------------

bool put_drive(cvm_message* answer, const std::string& name, int32_t kind, const char* fs_type,
               const char* volume) {
    return put_string(answer, API_ANSWER_DRIVE_NAME, name) &&
           put_int(answer, API_ANSWER_DRIVE_KIND, kind) &&
           (fs_type == nullptr || put_string(answer, API_ANSWER_DRIVE_FSTYPE, fs_type)) &&
           (volume == nullptr || put_string(answer, API_ANSWER_DRIVE_VOLNAME, volume)) &&
           put_code(answer, API_END_OF_STRUCT);
}

bool drives_failure() {
    err_add_error(QMTSVR_SRVDRV);
    return false;
}

int satellite_drives(const std::string& credentials, int32_t mask, cvm_message* answer) {
    if (credentials.empty()) return drives_failure();
    SatelliteSession satellite(credentials);
    if (!satellite) return drives_failure();
    nodelink_drive drives[NODELINK_MAX_DRIVES] = {};
    int count = 0;
    if (!nodelink_get_controller_drives_ex(satellite.get(), mask, drives, &count)) {
        return drives_failure();
    }
    bool ok = start_query_answer(answer) && put_code(answer, API_ANSWER_SAT_DRIVES_LIST) &&
              put_int(answer, API_ANSWER_DRIVES_NUMBER, count);
    for (int i = 0; ok && i < count; ++i) {
        ok = put_drive(answer, drives[i].name != nullptr ? drives[i].name : "", drives[i].kind,
                       drives[i].fs_type, drives[i].volume_name);
    }
    nodelink_free_drives_array(drives, count);
    return ok ? 1 : 0;
}

int local_drives(int32_t mask, cvm_message* answer) {
    std::vector<DriveRecord> drives;
    if (!build_drives_list_helper(mask, &drives)) return drives_failure();
    bool ok = start_query_answer(answer) && put_code(answer, API_ANSWER_DRIVES_LIST) &&
              put_int(answer, API_ANSWER_DRIVES_NUMBER, static_cast<int64_t>(drives.size()));
    for (size_t i = 0; ok && i < drives.size(); ++i) {
        const DriveRecord& d = drives[i];
        ok = put_drive(answer, d.name, d.type, d.has_fs_name ? d.fs_name.c_str() : nullptr,
                       d.has_volume_name ? d.volume_name.c_str() : nullptr);
    }
    return ok ? 1 : 0;
}

int build_drives_list(cvm_message* request, cvm_message* answer, bool satellite) {
    int32_t mask = kDefaultDriveMask;
    std::string credentials;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_DRIVE_TYPE_MASK)
            return read_int(request, &mask) ? Field::kRead : Field::kFailed;
        if (code == API_REQUEST_SAT_CREDENTIALS && satellite)
            return read_bytes(request, &credentials) ? Field::kRead : Field::kFailed;
        return Field::kUnknown;
    });
    if (!read) return drives_failure();
    return satellite ? satellite_drives(credentials, mask, answer) : local_drives(mask, answer);
}

// ---- preview lists -----------------------------------------------------------

bool read_confirm_request(cvm_message* request, std::string* job_id, bool* xml) {
    return read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_UNIQUE_ID)
            return read_string(request, job_id) ? Field::kRead : Field::kFailed;
        if (code == API_REQUEST_IS_XML_VERSION)
            return read_bool(request, xml) ? Field::kRead : Field::kFailed;
        return Field::kUnknown;
    });
}

bool job_dir_of(thread_data* state, const std::string& job_id, std::string* directory) {
    char text[4096] = {};
    if (!ensure_sa_handle(state) || !sa_get_job_dir(state->sa, job_id.c_str(), text, sizeof text)) {
        return false;
    }
    *directory = text;
    return true;
}

// A preview file of the job directory that must be there.
bool preview_file(const std::string& directory, const char* name, const char* param,
                  std::string* file) {
    *file = directory + "/" + name;
    if (gf_file_exist_no_error(file->c_str()) == 1) return true;
    err_clear_error_stack();
    err_add_error(kFileNameError, param);
    return false;
}

bool attach(cvm_message* answer, int16_t code, const std::string& file) {
    return readable_for_answer(file) && cvm_set_att(answer, code, file.c_str(), 0);
}

int build_get_confirm_answer(thread_data* state, const std::string& job_id, cvm_message* answer,
                             bool xml) {
    std::string directory;
    if (!job_dir_of(state, job_id, &directory)) return 0;
    std::string source;
    if (xml) {
        return preview_file(directory, "source_target_action_out.xml", "source", &source) &&
                       start_query_answer(answer) &&
                       attach(answer, API_ANSWER_CONFIRM_SOURCE, source)
                   ? 1
                   : 0;
    }
    std::string target;
    if (!preview_file(directory, "source_action.rpl", "source", &source) ||
        !preview_file(directory, "target_action.rpl", "target", &target) ||
        !start_query_answer(answer)) {
        return 0;
    }
    bool ok = true;
    if (client_version(*state) >= kTransferLineClients) {
        ok = attach(answer, API_ANSWER_CONFIRM_SOURCE, source);
    } else {
        // Older consoles know transfer lines, not replace lines.
        char* converted = nullptr;
        int length = 0;
        ok = convert_replace_to_transfer(source.c_str(), &converted, &length) &&
             cvm_set_buffer_as_att(answer, API_ANSWER_CONFIRM_SOURCE, converted,
                                   static_cast<uint32_t>(length), 0);
        cv_free(&converted);
    }
    return ok && attach(answer, API_ANSWER_CONFIRM_TARGET, target) ? 1 : 0;
}

int build_get_confirm_mc_answer(thread_data* state, const std::string& job_id, cvm_message* answer,
                                bool xml) {
    std::string directory;
    std::string file;
    return job_dir_of(state, job_id, &directory) &&
                   preview_file(directory, xml ? "multicast_list_out.xml" : "multicast_list.rpl",
                                "multicast_list", &file) &&
                   start_query_answer(answer) && attach(answer, API_ANSWER_CONFIRM_SOURCE, file)
               ? 1
               : 0;
}

}  // namespace

int handle_local_files_list(thread_data* state, cvm_message* request, cvm_message* answer,
                            std::string*) {
    return handle_files_list_request(state, request, answer, false);
}

int handle_satellite_files_list(thread_data* state, cvm_message* request, cvm_message* answer,
                                std::string*) {
    return handle_files_list_request(state, request, answer, true);
}

int handle_sat_version_request(thread_data*, cvm_message* request, cvm_message* answer,
                               std::string*) {
    std::string credentials;
    if (!read_credentials(request, &credentials)) return 0;
    double version = 0;
    {
        SatelliteSession satellite(credentials);
        if (!satellite || !nodelink_get_remote_version(satellite.get(), &version)) return 0;
    }
    return start_query_answer(answer) && put_code(answer, API_ANSWER_SAT_VERSION) &&
                   put_string(answer, API_ANSWER_SAT_VERSION_STRING, str_dtoa(version))
               ? 1
               : 0;
}

int handle_sat_info_request(thread_data*, cvm_message* request, cvm_message* answer, std::string*) {
    std::string credentials;
    if (!read_credentials(request, &credentials)) return 0;
    double version = 0;
    bool unix_host = false;
    {
        SatelliteSession satellite(credentials);
        if (!satellite || !nodelink_get_remote_version(satellite.get(), &version)) return 0;
        unix_host = nodelink_is_controller_unix(satellite.get()) == 1;
    }
    support::ConfFile info;
    if (!info.read_text(credentials.c_str(), keytables_get_job_cf_table(),
                        keytables_get_job_cf_keys_number()) ||
        !conf_set_string_field_by_const(info.handle(), kRemoteOsKey,
                                        unix_host ? "Unix" : "Windows NT") ||
        !conf_set_int_field_by_const(info.handle(), kRemoteVersionKey,
                                     static_cast<int32_t>(version * 1000 + 0.5))) {
        return 0;
    }
    char* text = nullptr;
    int length = 0;
    if (!conf_write_buffer(info.handle(), &text, &length)) return 0;
    bool ok = start_query_answer(answer) &&
              cvm_set_void(answer, API_ANSWER_SAT_INFO, text, static_cast<uint32_t>(length));
    conf_free_buffer(&text);
    return ok ? 1 : 0;
}

int handle_get_confirm_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string*) {
    std::string job_id;
    bool xml = false;
    if (!read_confirm_request(request, &job_id, &xml)) return 0;
    if (job_id.empty()) {
        err_add_error(QMTSVR_REQVAL, "unique_id");
        return 0;
    }
    if (build_get_confirm_answer(state, job_id, answer, xml)) return 1;
    err_add_error(QMTSVR_RETRCFRM, job_id.c_str());
    return 0;
}

int handle_get_confirm_mc_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                  std::string*) {
    std::string job_id;
    bool xml = false;
    bool read = read_confirm_request(request, &job_id, &xml);
    if (read && !job_id.empty() && build_get_confirm_mc_answer(state, job_id, answer, xml)) {
        return 1;
    }
    if (read && job_id.empty()) err_add_error(QMTSVR_REQVAL, "unique_id");
    err_add_error(QMTSVR_RETRCFRM, job_id.empty() ? "unknown" : job_id.c_str());
    return 0;
}

int build_hosts_list(thread_data*, cvm_message*, cvm_message* answer, std::string*) {
    std::vector<char*> hosts(8000);
    int count = 0;
    if (!get_satellite_host_list(hosts.data(), &count)) return 0;
    bool ok = start_query_answer(answer) && put_code(answer, API_ANSWER_HOSTS_LIST) &&
              put_int(answer, API_ANSWER_HOSTS_NUMBER, count);
    for (int i = 0; ok && i < count; ++i) ok = put_string(answer, API_ANSWER_HOST_NAME, hosts[i]);
    free_satellite_host_list(hosts.data(), count);
    return ok ? 1 : 0;
}

int build_local_drives_list(thread_data*, cvm_message* request, cvm_message* answer, std::string*) {
    return build_drives_list(request, answer, false);
}

int build_satellite_drives_list(thread_data*, cvm_message* request, cvm_message* answer,
                                std::string*) {
    return build_drives_list(request, answer, true);
}

int handle_exist_container(thread_data* state, cvm_message* request, cvm_message* answer,
                           std::string*) {
    int32_t type = -1;
    std::string name;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_OBJECT_TYPE)
            return read_int(request, &type) ? Field::kRead : Field::kFailed;
        if (code == API_REQUEST_OBJECT_NAME)
            return read_string_exact(request, &name) ? Field::kRead : Field::kFailed;
        return Field::kUnknown;
    });
    ObjectPlace place;
    if (!read || name.empty() || !get_container_dir(*state, name, type, &place)) return 0;
    bool exists = gf_is_dir(place.folder.c_str()) == 1;
    err_clear_error_stack();
    return start_query_answer(answer) && put_code(answer, API_ANSWER_EXIST_CONTAINER) &&
                   put_code(answer, exists ? API_ANSWER_IS_CONTAINER : API_ANSWER_IS_NOT_CONTAINER)
               ? 1
               : 0;
}

int handle_sched_connected(thread_data* state, cvm_message*, cvm_message* answer, std::string*) {
    int up = state->sa != nullptr ? sa_scheduler_up(state->sa) : 0;
    return start_query_answer(answer) && put_code(answer, API_ANSWER_SCHED_CONNECTED) &&
                   put_int(answer, API_ANSWER_SCHED_UP, up)
               ? 1
               : 0;
}

// ---- IIS metabase ------------------------------------------------------------

namespace {

enum MetabaseCode : int16_t {
    API_ANSWER_IIS_METABASE_FILE = 1051,
    API_ANSWER_IS_ALLOWING_IIS_METABASE = 1053,
    API_ANSWER_ALLOWING_IIS_METABASE = 1054,
};

constexpr int kSatelliteAction = 26191;
constexpr int kMetabaseFileFailed = 26192;
constexpr int kMetabaseInfoFailed = 26193;

int metabase_failure(int code) {
    err_add_error(code);
    return 0;
}

// The browse file's text, here or on the satellite; the file goes once read.
bool browse_metabase(const std::string& credentials, std::string* text, bool* remote_failed) {
    char file[4096] = {};
    if (!credentials.empty()) {
        SatelliteSession satellite(credentials);
        if (!satellite) return false;
        if (!nodelink_browse_iis_metabase(satellite.get(), file, sizeof file)) {
            err_add_error(kSatelliteAction, "browse IIS metabase");
            *remote_failed = true;
            return false;
        }
    } else if (!keytables_iis_metabase_browse(file, sizeof file)) {
        return false;
    }
    char* content = nullptr;
    int32_t length = 0;
    bool read = gf_plain_file_to_buffer(file, 0, &content, &length) != 0;
    if (read) text->assign(content != nullptr ? content : "", content != nullptr ? length : 0);
    std::free(content);
    gf_delete_plain_file(file);
    return read;
}

}  // namespace

int handle_get_iis_metabase_file(thread_data*, cvm_message* request, cvm_message* answer,
                                 std::string*) {
    std::string credentials;
    if (!read_credentials(request, &credentials)) return metabase_failure(kMetabaseFileFailed);
    std::string text;
    bool remote_failed = false;
    if (!browse_metabase(credentials, &text, &remote_failed)) {
        return remote_failed ? 0 : metabase_failure(kMetabaseFileFailed);
    }
    if (!start_ok_answer(answer) ||
        !cvm_set_buffer_as_att(answer, API_ANSWER_IIS_METABASE_FILE, text.data(),
                               static_cast<uint32_t>(text.size()), 1)) {
        return metabase_failure(kMetabaseFileFailed);
    }
    return 1;
}

int handle_is_allowing_iis_metabase(thread_data*, cvm_message* request, cvm_message* answer,
                                    std::string*) {
    std::string credentials;
    if (!read_credentials(request, &credentials)) return metabase_failure(kMetabaseInfoFailed);
    int allowed = 0;
    std::string reason;
    if (!credentials.empty()) {
        SatelliteSession satellite(credentials);
        if (!satellite) return metabase_failure(kMetabaseInfoFailed);
        if (!nodelink_is_allowing_iis_metabase(satellite.get(), &allowed)) {
            err_add_error(kSatelliteAction, "retrieve IIS metabase information");
            return 0;
        }
    } else {
        allowed = keytables_iis_metabase_check_tools(nullptr, 0, 0) ? 1 : 0;
        if (!allowed) reason = err_get_error_msg();
        err_clear_error_stack();
    }
    bool ok = start_ok_answer(answer) && put_code(answer, API_ANSWER_IS_ALLOWING_IIS_METABASE) &&
              put_bool(answer, API_ANSWER_ALLOWING_IIS_METABASE, allowed != 0) &&
              (allowed != 0 || put_string(answer, API_ANSWER_ERROR_MSG, reason));
    return ok ? 1 : metabase_failure(kMetabaseInfoFailed);
}

}  // namespace connhub
