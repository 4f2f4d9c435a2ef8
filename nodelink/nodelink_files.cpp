// Remote files and directories: fetching and sending files (also in place),
// deleting, renaming, testing, making and removing directories, lists of
// directories and files with their status logs, and repairing a file block
// by block.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nodelink_internal.h"

using namespace nodelink;

namespace {

constexpr int kMaskKeepUid = 1;
constexpr int kMaskKeepGid = 2;
constexpr int kMaskProtection = 4;

bool fetch_into(nodelink_session* session, cvm_message* message, int code, const char* local) {
    std::string received;
    return exchange(session, message) && read_att(message, code, &received) &&
           move_received(received, local);
}

int get_file_intern(nodelink_session* session, nodelink_session* satellite, const char* remote,
                    const char* local, int type, const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (remote == nullptr) return param_error(function, "remote_file");
    if (local == nullptr) return param_error(function, "local_file");
    if (satellite != nullptr && !version_at_least(session, 2023))
        return refuse_action("retrieving a satellite file");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_GET_FILE) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_GET_FILE_NAME, remote)) &&
              cvm_set_int(m, API_REQUEST_GET_FILE_TYPE, static_cast<uint32_t>(type)) &&
              (satellite == nullptr || add_satellite_credentials(session, satellite, m)) &&
              fetch_into(session, m, API_ANSWER_GET_FILE, local);
    return ok ? 1 : 0;
}

// A request whose answer is one bare code.
int simple_command(nodelink_session* session, Message& message, int answer_code) {
    return exchange(session, message.get()) && expect_code(message.get(), answer_code) ? 1 : 0;
}

bool add_mask_fields(cvm_message* m, int protection, int uid, int gid, int mask) {
    // A mask without any of the three bits asks for nothing.
    int sent = (mask & (kMaskKeepUid | kMaskKeepGid | kMaskProtection)) != 0 ? mask : 0;
    bool ok = cvm_set_int(m, API_REQUEST_PRESERVE_MASK, static_cast<uint32_t>(sent));
    if (ok && (sent & kMaskKeepUid))
        ok = cvm_set_int(m, API_REQUEST_PRESERVE_OWNERSHIP_UID, static_cast<uint32_t>(uid));
    if (ok && (sent & kMaskKeepGid))
        ok = cvm_set_int(m, API_REQUEST_PRESERVE_OWNERSHIP_GID, static_cast<uint32_t>(gid));
    if (ok && (sent & kMaskProtection))
        ok = cvm_set_int(m, API_REQUEST_PRESERVE_PROTECTION, static_cast<uint32_t>(protection));
    return ok;
}

// Appends a received file's bytes to a local file.
bool append_file(const std::string& from, const char* to) {
    FILE* in = gf_noninheritfopen(from.c_str(), "rb");
    FILE* out = in != nullptr ? gf_noninheritfopen(to, "ab") : nullptr;
    bool ok = in != nullptr && out != nullptr;
    char buffer[32768];
    size_t count = 0;
    while (ok && (count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = std::fwrite(buffer, 1, count, out) == count;
    }
    if (in != nullptr && std::ferror(in)) ok = false;
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    if (in != nullptr) std::fclose(in);
    if (!ok) {
        err_set_system_error(0);
        err_add_error(ERR_GENERAL, "failed to append the received report to the status log");
    }
    return ok;
}

void delete_remote_best_effort(nodelink_session* session, const std::string& name) {
    if (!nodelink_delete_file(session, name.c_str())) {
        NL_TRACE("failed to delete the remote file %s\n", name.c_str());
        err_clear_error_stack();
    }
}

// The delete list's result text: "FAILURE" (any case) fails the call with
// whatever follows the word.
bool check_delete_result(const std::string& result) {
    if (result.size() < 7 || strncasecmp(result.c_str(), "FAILURE", 7) != 0) return true;
    err_clear_error_stack();
    if (result.size() > 7) err_add_text_error(result.c_str() + 7);
    return false;
}

bool read_block(int fd, uint32_t offset, int block_size, std::vector<unsigned char>* block,
                uint32_t* length) {
    ssize_t n = ::pread(fd, block->data(), static_cast<size_t>(block_size), offset);
    if (n < 0) {
        err_set_system_error(0);
        return false;
    }
    *length = static_cast<uint32_t>(n);
    return true;
}

bool send_blocks(nodelink_session* session, const char* local, const char* remote,
                 uint32_t checksum, int block_size, int count, const uint32_t* offsets,
                 int* matches) {
    std::vector<unsigned char> block;
    try {
        block.resize(static_cast<size_t>(block_size));
    } catch (const std::bad_alloc&) {
        return memory_error("nodelink_correct_file", __LINE__);
    }
    if (count <= 0) return true;
    int fd = ::open(local, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err_set_system_error(0);
        err_add_error(0x1709, local);  // FIL OPEN
        return false;
    }
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_CORRECT_FILE) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_CORRECT_FILE_NAME, remote)) &&
              cvm_set_int(m, API_REQUEST_CORRECT_BLOCK_SIZE, static_cast<uint32_t>(block_size)) &&
              cvm_set_int(m, API_REQUEST_CORRECT_CHECKSUM, checksum);
    for (int i = 0; ok && i < count; ++i) {
        uint32_t length = 0;
        ok = read_block(fd, offsets[i], block_size, &block, &length) &&
             cvm_set_int(m, API_REQUEST_CORRECT_OFFSET, offsets[i]) &&
             cvm_set_void(m, API_REQUEST_CORRECT_DATA, block.data(), length);
    }
    ::close(fd);
    int flag = 0;
    ok = ok && exchange(session, m) && read_bool(m, API_ANSWER_CORRECT_FILE, &flag);
    if (!ok) return false;
    if (matches != nullptr) *matches = flag;
    if (!flag) {
        err_set_error(ERR_GENERAL, "the repaired remote file does not match its checksum");
        return false;
    }
    return true;
}

}  // namespace

int nodelink_get_file(nodelink_session* session, const char* remote_file, const char* local_file,
                      int transfer_type) {
    return get_file_intern(session, nullptr, remote_file, local_file, transfer_type,
                           "nodelink_get_file");
}

int nodelink_get_satellite_file(nodelink_session* session, nodelink_session* satellite_session,
                                const char* remote_file, const char* local_file,
                                int transfer_type) {
    if (satellite_session == nullptr)
        return param_error("nodelink_get_satellite_file", "satellite_session");
    return get_file_intern(session, satellite_session, remote_file, local_file, transfer_type,
                           "nodelink_get_satellite_file");
}

int nodelink_get_file_in_place(nodelink_session* session, const char* remote_file,
                               const char* local_file, int transfer_type) {
    if (session == nullptr) return param_error("nodelink_get_file_in_place", "session");
    if (remote_file == nullptr) return param_error("nodelink_get_file_in_place", "remote_file");
    if (local_file == nullptr || *local_file == '\0')
        return param_error("nodelink_get_file_in_place", "local_file");
    if (!version_at_least(session, 2018))
        return nodelink_get_file(session, remote_file, local_file, transfer_type);
    // The file may be written only where the caller asked: the name the
    // server echoes is taken beneath the local file's own directory.
    std::string local(local_file);
    size_t slash = local.rfind('/');
    std::string dir = slash == std::string::npos ? "." : local.substr(0, slash == 0 ? 1 : slash);
    std::string leaf = slash == std::string::npos ? local : local.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return param_error("nodelink_get_file_in_place", "local_file");

    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_GET_FILE_IN_PLACE) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_GET_FILE_NAME, remote_file)) &&
              cvm_set_int(m, API_REQUEST_GET_FILE_TYPE, static_cast<uint32_t>(transfer_type)) &&
              cvm_set_string(m, API_REQUEST_GET_FILE_NAME, leaf.c_str()) &&
              cvm_set_base_dir(m, dir.c_str()) && exchange(session, m) &&
              expect_code(m, API_ANSWER_GET_FILE_IN_PLACE);
    if (!ok) return 0;
    char* name = nullptr;
    char* status_text = nullptr;
    uint32_t mode = 0;
    uint32_t status = 0;
    if (!cvm_get_att_and_status(m, &name, &mode, &status, &status_text)) return 0;
    std::string written(name != nullptr ? name : "");
    std::string why(status_text != nullptr ? status_text : "");
    cv_free(&name);
    cv_free(&status_text);
    if (status == CVM_ATT_WRITE_FAILED) {
        err_clear_error_stack();
        err_add_text_error(why.c_str());
        return 0;
    }
    if (written != leaf) {
        err_set_error(ERR_GENERAL, "the server sent the file under another name");
        return 0;
    }
    return 1;
}

int nodelink_get_active_file(nodelink_session* session, const char* remote_file,
                             const char* local_file, int transfer_type, int timeout) {
    if (session == nullptr) return param_error("nodelink_get_active_file", "session");
    if (remote_file == nullptr) return param_error("nodelink_get_active_file", "remote_file");
    if (local_file == nullptr) return param_error("nodelink_get_active_file", "local_file");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_GET_ACTIVE_FILE) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_GET_FILE_NAME, remote_file)) &&
              cvm_set_int(m, API_REQUEST_GET_FILE_TYPE, static_cast<uint32_t>(transfer_type)) &&
              cvm_set_int(m, API_REQUEST_GET_FILE_TIMEOUT, static_cast<uint32_t>(timeout)) &&
              fetch_into(session, m, API_ANSWER_GET_FILE, local_file);
    return ok ? 1 : 0;
}

int nodelink_put_file(nodelink_session* session, const char* local_file, const char* remote_file,
                      int transfer_type) {
    if (session == nullptr) return param_error("nodelink_put_file", "session");
    if (local_file == nullptr) return param_error("nodelink_put_file", "local_file");
    if (remote_file == nullptr) return param_error("nodelink_put_file", "remote_file");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_PUT_FILE) &&
              cvm_set_string(message.get(), API_REQUEST_PUT_FILE_NAME, remote_file) &&
              cvm_set_att(message.get(), API_REQUEST_PUT_FILE_DATA, local_file,
                          static_cast<uint32_t>(transfer_type));
    return ok ? simple_command(session, message, API_ANSWER_PUT_FILE) : 0;
}

int nodelink_put_buffer_as_file(nodelink_session* session, const void* buffer, int size,
                                const char* remote_file, int transfer_type) {
    if (session == nullptr) return param_error("nodelink_put_buffer_as_file", "session");
    if (buffer == nullptr || size < 0) return param_error("nodelink_put_buffer_as_file", "buffer");
    if (remote_file == nullptr) return param_error("nodelink_put_buffer_as_file", "remote_file");
    Message message;
    bool ok =
        prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_PUT_FILE) &&
        cvm_set_string(message.get(), API_REQUEST_PUT_FILE_NAME, remote_file) &&
        cvm_set_buffer_as_att(message.get(), API_REQUEST_PUT_FILE_DATA, buffer,
                              static_cast<uint32_t>(size), static_cast<uint32_t>(transfer_type));
    return ok ? simple_command(session, message, API_ANSWER_PUT_FILE) : 0;
}

int nodelink_put_file_in_place(nodelink_session* session, const char* local_file,
                               const char* remote_file, int transfer_type) {
    if (session == nullptr) return param_error("nodelink_put_file_in_place", "session");
    if (local_file == nullptr) return param_error("nodelink_put_file_in_place", "local_file");
    if (remote_file == nullptr) return param_error("nodelink_put_file_in_place", "remote_file");
    if (!version_at_least(session, 2018))
        return nodelink_put_file(session, local_file, remote_file, transfer_type);
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_PUT_FILE_IN_PLACE) &&
              cvm_set_att_with_target_fn(message.get(), API_REQUEST_PUT_FILE_DATA, local_file,
                                         remote_file, 0, 0, 0, 0, 0,
                                         static_cast<uint32_t>(transfer_type));
    return ok ? simple_command(session, message, API_ANSWER_PUT_FILE_IN_PLACE) : 0;
}

int nodelink_delete_file(nodelink_session* session, const char* remote_file) {
    if (session == nullptr) return param_error("nodelink_delete_file", "session");
    if (remote_file == nullptr) return param_error("nodelink_delete_file", "remote_file");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_DELETE_REMOTE_FILE) &&
              cvm_set_string(message.get(), API_REQUEST_DELETE_REMOTE_FN, remote_file);
    return ok ? simple_command(session, message, API_ANSWER_DELETE_FILE) : 0;
}

int nodelink_rename_file(nodelink_session* session, const char* old_name, const char* new_name) {
    if (session == nullptr) return param_error("nodelink_rename_file", "session");
    if (old_name == nullptr) return param_error("nodelink_rename_file", "old_name");
    if (new_name == nullptr) return param_error("nodelink_rename_file", "new_name");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_RENAME_REMOTE_FILE) &&
              cvm_set_string(message.get(), API_REQUEST_RENAME_ORG_FN, old_name) &&
              cvm_set_string(message.get(), API_REQUEST_RENAME_NEW_FN, new_name);
    return ok ? simple_command(session, message, API_ANSWER_RENAME_FILE) : 0;
}

int nodelink_file_exist(nodelink_session* session, const char* remote_file, int* exists) {
    if (session == nullptr) return param_error("nodelink_file_exist", "session");
    if (remote_file == nullptr) return param_error("nodelink_file_exist", "remote_file");
    if (exists == nullptr) return param_error("nodelink_file_exist", "exist_flag");
    Message message;
    int flag = 0;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_EXIST_REMOTE_FILE) &&
              cvm_set_string(message.get(), API_REQUEST_EXIST_REMOTE_FN, remote_file) &&
              exchange(session, message.get()) &&
              read_bool(message.get(), API_ANSWER_EXIST_FILE, &flag);
    if (!ok) return 0;
    *exists = flag;
    return 1;
}

int nodelink_mkdir(nodelink_session* session, const char* directory, int protection, int uid,
                   int gid, int mask) {
    if (session == nullptr) return param_error("nodelink_mkdir", "session");
    if (directory == nullptr) return param_error("nodelink_mkdir", "dir_spec");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_MKDIR) &&
              cvm_set_string(message.get(), API_REQUEST_DIR_NAME, directory) &&
              add_mask_fields(message.get(), protection, uid, gid, mask) &&
              exchange(session, message.get());
    return ok ? 1 : 0;
}

int nodelink_rmdir(nodelink_session* session, const char* directory) {
    if (session == nullptr) return param_error("nodelink_rmdir", "session");
    if (directory == nullptr) return param_error("nodelink_rmdir", "dir_spec");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_RMDIR) &&
              cvm_set_string(message.get(), API_REQUEST_DIR_NAME, directory) &&
              exchange(session, message.get());
    return ok ? 1 : 0;
}

int nodelink_copy_dir(nodelink_session* session, const char* from_path, const char* to_path,
                      int recursive) {
    if (session == nullptr) return param_error("nodelink_copy_dir", "session");
    if (from_path == nullptr) return param_error("nodelink_copy_dir", "from_path");
    if (to_path == nullptr) return param_error("nodelink_copy_dir", "to_path");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_COPY_DIR) &&
              cvm_set_string(message.get(), API_REQUEST_SOURCE_OBJECT_NAME, from_path) &&
              cvm_set_string(message.get(), API_REQUEST_TARGET_OBJECT_NAME, to_path) &&
              cvm_set_bool(message.get(), API_REQUEST_SET_RECURSIVE_FLAG, recursive) &&
              exchange(session, message.get());
    return ok ? 1 : 0;
}

int nodelink_mkdir_list(nodelink_session* session, const char* list_file, int protection, int uid,
                        int gid, int mask, const char* local_status_log) {
    if (session == nullptr) return param_error("nodelink_mkdir_list", "session");
    if (list_file == nullptr) return param_error("nodelink_mkdir_list", "list_file");
    if (local_status_log == nullptr) return param_error("nodelink_mkdir_list", "status_log");
    Message message;
    cvm_message* m = nullptr;
    std::string received;
    std::string remote_log;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_MKDIR_LIST) &&
              (m = message.get(), cvm_set_att(m, API_REQUEST_LIST_FILENAME, list_file, 0)) &&
              add_mask_fields(m, protection, uid, gid, mask) && exchange(session, m) &&
              expect_code(m, API_ANSWER_MKDIR_LIST) &&
              read_att(m, API_ANSWER_STATUS_LOG, &received) &&
              replace_local_file(received, local_status_log) &&
              read_string(m, API_ANSWER_STATUS_LOG_NAME, &remote_log);
    if (!ok) return 0;
    delete_remote_best_effort(session, remote_log);
    return 1;
}

int nodelink_delete_file_list(nodelink_session* session, const char* list_file,
                              const char* local_status_log, const char* remote_report) {
    if (session == nullptr) return param_error("nodelink_delete_file_list", "session");
    if (list_file == nullptr) return param_error("nodelink_delete_file_list", "list_file");
    if (local_status_log == nullptr) return param_error("nodelink_delete_file_list", "status_log");
    bool with_report = remote_report != nullptr && version_at_least(session, 2003);
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_DELETE_FILE_LIST) &&
              (m = message.get(),
               !with_report || cvm_set_string(m, API_REQUEST_REPORT_FILE_NAME, remote_report)) &&
              cvm_set_att(m, API_REQUEST_LIST_FILENAME, list_file, 0) && exchange(session, m) &&
              expect_code(m, API_ANSWER_COMMAND_DELETE_FILE_LIST);
    if (!ok) return 0;
    if (!with_report) return 1;
    std::string report;
    std::string result;
    if (!read_att(m, API_ANSWER_STATUS_LOG, &report)) return 0;
    bool appended = append_file(report, local_status_log);
    gf_delete_plain_file(report.c_str());
    if (!appended) return 0;
    if (!read_string(m, API_ANSWER_DELETE_LIST_RESULT, &result)) return 0;
    delete_remote_best_effort(session, remote_report);
    return check_delete_result(result) ? 1 : 0;
}

int nodelink_correct_file(nodelink_session* session, const char* local_file,
                          const char* remote_file, const char* final_remote_file, uint32_t checksum,
                          int block_size, int block_count, const uint32_t* block_offsets,
                          uint32_t nt_time_low, uint32_t nt_time_high, uint32_t modification_time,
                          int* checksum_matches) {
    if (session == nullptr) return param_error("nodelink_correct_file", "session");
    if (local_file == nullptr || remote_file == nullptr || final_remote_file == nullptr)
        return param_error("nodelink_correct_file", "file_name");
    if (block_size <= 0 || (block_count > 0 && block_offsets == nullptr))
        return param_error("nodelink_correct_file", "blocks");
    if (!send_blocks(session, local_file, remote_file, checksum, block_size, block_count,
                     block_offsets, checksum_matches))
        return 0;
    int ok = 0;
    if (nodelink_is_controller_windows(session)) {
        int low = static_cast<int>(nt_time_low);
        int high = static_cast<int>(nt_time_high);
        ok = nodelink_run_internal_function(session, 2, NODELINK_PARAM_STRING,
                                            const_cast<char*>(remote_file), 0, NODELINK_PARAM_INT,
                                            &low, 0, NODELINK_PARAM_INT, &high, 0, 0, nullptr, 0, 0,
                                            nullptr, 0, 0, nullptr, 0, 0, nullptr, 0);
    } else {
        int time = static_cast<int>(modification_time);
        ok = nodelink_run_internal_function(session, 4, NODELINK_PARAM_STRING,
                                            const_cast<char*>(remote_file), 0, NODELINK_PARAM_INT,
                                            &time, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0,
                                            0, nullptr, 0, 0, nullptr, 0);
    }
    if (!ok) return 0;
    if (std::strcmp(final_remote_file, remote_file) != 0)
        return nodelink_rename_file(session, remote_file, final_remote_file);
    return 1;
}

int nodelink_keep_tree_times(nodelink_session* session, const char* remote_root,
                             const char* list_file, int* kept, int* failed) {
    if (session == nullptr) return param_error("nodelink_keep_tree_times", "session");
    if (remote_root == nullptr || list_file == nullptr || kept == nullptr || failed == nullptr)
        return param_error("nodelink_keep_tree_times", "parameter");
    *kept = *failed = 0;
    return nodelink_run_internal_function(
        session, 27, NODELINK_PARAM_STRING, const_cast<char*>(remote_root), 0, NODELINK_PARAM_FILE,
        const_cast<char*>(list_file), 0, NODELINK_PARAM_INT, kept, 0, NODELINK_PARAM_INT, failed, 0,
        0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0);
}

int nodelink_list_tree_times(nodelink_session* session, const char* remote_root, int recurse,
                             const char* remote_list, const char* local_list) {
    if (session == nullptr) return param_error("nodelink_list_tree_times", "session");
    if (remote_root == nullptr || remote_list == nullptr || local_list == nullptr)
        return param_error("nodelink_list_tree_times", "parameter");
    if (!nodelink_run_internal_function(
            session, 28, NODELINK_PARAM_STRING, const_cast<char*>(remote_root), 0,
            NODELINK_PARAM_INT, &recurse, 0, NODELINK_PARAM_STRING, const_cast<char*>(remote_list),
            0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0))
        return 0;
    int fetched = nodelink_get_file(session, remote_list, local_list, 1);
    // The remote list goes whether or not it came.
    if (!nodelink_delete_file(session, remote_list) && fetched) err_clear_error_stack();
    return fetched;
}
