// Jobs through a controller: submits, resubmits and updates, distribution
// submits from a directory, the job file, report and working directory,
// and the preview and confirmation round trip.
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nodelink_internal.h"
#include "nodelink_sprd_utils.h"

using namespace nodelink;

namespace {

constexpr const char* kNullId = "** NULL **";

bool check_user_list(const char* user_list_file) {
    if (user_list_file == nullptr || gf_file_exist_no_error(user_list_file)) return true;
    err_set_error(ERR_UL, user_list_file);
    return false;
}

// The answer's job id, into the caller's buffer; a null id reads as
// "** NULL **".
bool read_job_id(cvm_message* m, char* job_id, const char* function) {
    std::string id;
    bool present = false;
    if (!read_string(m, API_ANSWER_UNIQUE_ID, &id, &present)) return false;
    if (!present) id = kNullId;
    return copy_out(id, job_id, NODELINK_JOB_ID_SIZE, function, "job_id");
}

// A submit identifier: 32 random hexadecimal digits, the same for every
// attempt of one submit.
bool new_submit_token(std::string* token) {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        err_set_error(ERR_GENERAL, "no random bytes for the submit identifier");
        return false;
    }
    char hex[3];
    token->clear();
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        *token += hex;
    }
    return true;
}

int submit_intern(nodelink_session* session, int request, int answer, const void* buffer, int size,
                  const char* id_sent, char* job_id, const char* user_list_file,
                  const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (buffer == nullptr || size <= 0) return param_error(function, "job_cf_buffer");
    if (job_id == nullptr) return param_error(function, "job_id");
    if (!check_user_list(user_list_file)) return 0;
    // A new job (a replication or a rollback) gets an identifier: when the
    // connection breaks before the answer comes (the controller's worker
    // died), the submit is sent once more on a new connection, and the
    // controller answers a repeated identifier with the job it already made.
    std::string token;
    bool new_job = request == API_REQUEST_SUBMIT_JOB || request == API_REQUEST_SUBMIT_ROLLBACK;
    if (new_job && !new_submit_token(&token)) return 0;
    auto attempt = [&] {
        Message message;
        cvm_message* m = nullptr;
        return prepare_query(message, API_REQUEST_SUBMIT, request) &&
               (m = message.get(),
                cvm_set_void(m, API_REQUEST_JOB_CF_BUFFER, buffer, static_cast<uint32_t>(size))) &&
               (id_sent == nullptr || cvm_set_string(m, API_REQUEST_UNIQUE_ID, id_sent)) &&
               (token.empty() || cvm_set_string(m, API_REQUEST_SUBMIT_TOKEN, token.c_str())) &&
               (user_list_file == nullptr ||
                cvm_set_att(m, API_REQUEST_USER_LIST_FILE, user_list_file, 0)) &&
               exchange(session, m) && expect_code(m, answer) && read_job_id(m, job_id, function);
    };
    bool was_connected = session->connected != 0;
    if (attempt()) return 1;
    if (!new_job || !was_connected || session->connected) return 0;
    err_clear_error_stack();
    return nodelink_connect(session) && attempt() ? 1 : 0;
}

int resubmit_intern(nodelink_session* session, int request, char* job_id, const void* buffer,
                    int size, const char* user_list_file, const char* function) {
    if (job_id == nullptr) return param_error(function, "job_id");
    std::string sent(job_id);
    return submit_intern(session, request, API_ANSWER_SUBMIT, buffer, size, sent.c_str(), job_id,
                         user_list_file, function);
}

int sprd_submit_intern(nodelink_session* session, int request, int answer, const char* dir,
                       const char* id_sent, char* job_id, const char* udl, bool check_any_udl,
                       const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (dir == nullptr) return param_error(function, "submit_dir");
    if (job_id == nullptr) return param_error(function, "job_id");
    bool given = udl != nullptr && (check_any_udl || *udl != '\0');
    if (given && !check_user_list(udl)) return 0;
    std::vector<std::string> names;
    if (!find_submit_files(dir, &names)) return 0;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_SUBMIT, request) && (m = message.get()) &&
              (id_sent == nullptr || cvm_set_string(m, API_REQUEST_UNIQUE_ID, id_sent)) &&
              (!given || cvm_set_att(m, API_REQUEST_USER_LIST_FILE, udl, 0)) &&
              cvm_set_int(m, API_REQUEST_SUBMIT_FILES_NUMBER, static_cast<uint32_t>(names.size()));
    for (size_t i = 0; ok && i < names.size(); ++i) {
        std::string path = std::string(dir) + "/" + names[i];
        ok = cvm_set_string(m, API_REQUEST_SUBMIT_FILE_NAME, names[i].c_str()) &&
             cvm_set_att(m, API_REQUEST_SUBMIT_FILE, path.c_str(), 0);
    }
    if (!ok) return 0;
    err_clear_error_stack();
    if (!exchange(session, m) || !expect_code(m, answer) || !read_job_id(m, job_id, function))
        return 0;
    // Submitted: the directory has done its work.
    return gf_remove_recursive(dir, 1) ? 1 : 0;
}

// An action list received as an attachment: its local name for the caller.
bool read_action_file(cvm_message* m, char* name, const char* function, const char* argument) {
    std::string received;
    return get_att(m, &received) &&
           copy_out(received, name, NODELINK_FILE_NAME_SIZE, function, argument);
}

bool xml_allowed(nodelink_session* session, int xml, const char* action) {
    return !xml || version_at_least(session, 2023) || refuse_action(action);
}

}  // namespace

int nodelink_submit(nodelink_session* session, const void* job_buffer, int size, char* job_id,
                    const char* user_list_file) {
    return submit_intern(session, API_REQUEST_SUBMIT_JOB, API_ANSWER_SUBMIT, job_buffer, size,
                         nullptr, job_id, user_list_file, "nodelink_submit");
}

int nodelink_resubmit(nodelink_session* session, char* job_id, const void* job_buffer, int size,
                      const char* user_list_file) {
    return resubmit_intern(session, API_REQUEST_RESUBMIT, job_id, job_buffer, size, user_list_file,
                           "nodelink_resubmit");
}

int nodelink_update(nodelink_session* session, char* job_id, const void* job_buffer, int size,
                    const char* user_list_file) {
    return resubmit_intern(session, API_REQUEST_UPDATE_JOB, job_id, job_buffer, size,
                           user_list_file, "nodelink_update");
}

int nodelink_rollback_submit(nodelink_session* session, const void* job_buffer, int size,
                             char* job_id, const char* user_list_file) {
    return submit_intern(session, API_REQUEST_SUBMIT_ROLLBACK, API_ANSWER_SUBMIT_ROLLBACK,
                         job_buffer, size, nullptr, job_id, user_list_file,
                         "nodelink_rollback_submit");
}

int nodelink_sprd_submit(nodelink_session* session, const char* submit_dir, char* job_id,
                         const char* udl_file) {
    return sprd_submit_intern(session, API_REQUEST_SUBMIT_SPRD, API_ANSWER_SUBMIT_SPRD, submit_dir,
                              nullptr, job_id, udl_file, false, "nodelink_sprd_submit");
}

int nodelink_sprd_resubmit(nodelink_session* session, const char* submit_dir, const char* job_id,
                           char* new_job_id, const char* udl_file) {
    if (job_id == nullptr) return param_error("nodelink_sprd_resubmit", "job_id");
    return sprd_submit_intern(session, API_REQUEST_RESUBMIT_SPRD, API_ANSWER_SUBMIT_SPRD,
                              submit_dir, job_id, new_job_id, udl_file, true,
                              "nodelink_sprd_resubmit");
}

int nodelink_submit_sprd_rollback(nodelink_session* session, const char* submit_dir, char* job_id,
                                  const char* udl_file) {
    return sprd_submit_intern(session, API_REQUEST_SUBMIT_SPRD_ROLLBACK,
                              API_ANSWER_SPRD_SUBMIT_ROLLBACK, submit_dir, nullptr, job_id,
                              udl_file, false, "nodelink_submit_sprd_rollback");
}

int nodelink_get_job(nodelink_session* session, int level, const char* job_id, char** buffer,
                     int* length) {
    const char* function = "nodelink_get_job";
    if (session == nullptr) return param_error(function, "session");
    if (job_id == nullptr || buffer == nullptr || length == nullptr)
        return param_error(function, "job_id");
    Message message;
    cvm_message* m = nullptr;
    std::string job;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_JOB_DETAILS) &&
              (m = message.get(),
               cvm_set_int(m, API_REQUEST_QUERY_LEVEL, static_cast<uint32_t>(level))) &&
              cvm_set_string(m, API_REQUEST_UNIQUE_ID, job_id) && exchange(session, m) &&
              expect_code(m, API_ANSWER_QUERY) && expect_code(m, API_ANSWER_JOB_DETAILS) &&
              read_void(m, API_ANSWER_JOB_CF, &job) && terminated_copy(job, buffer, function);
    if (!ok) return 0;
    *length = static_cast<int>(job.size());
    return 1;
}

int nodelink_get_sprd_job(nodelink_session* session, int level, const char* job_id,
                          char** job_buffer, int* job_length, char** node_sections,
                          int* node_length, char*** files, int* file_count) {
    const char* function = "nodelink_get_sprd_job";
    if (session == nullptr) return param_error(function, "session");
    if (job_id == nullptr || job_buffer == nullptr || job_length == nullptr ||
        node_sections == nullptr || node_length == nullptr || files == nullptr ||
        file_count == nullptr)
        return param_error(function, "job_id");
    *job_buffer = *node_sections = nullptr;
    *files = nullptr;
    *file_count = 0;
    Message message;
    cvm_message* m = nullptr;
    std::string job;
    std::string nodes;
    int32_t count = 0;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_SPRD_JOB_DETAILS) &&
              (m = message.get(),
               cvm_set_int(m, API_REQUEST_QUERY_LEVEL, static_cast<uint32_t>(level))) &&
              cvm_set_string(m, API_REQUEST_UNIQUE_ID, job_id) && exchange(session, m) &&
              expect_code(m, API_ANSWER_QUERY) && expect_code(m, API_ANSWER_SPRD_JOB_DETAILS) &&
              read_void(m, API_ANSWER_SPRD_JOB_CF, &job) &&
              read_void(m, API_ANSWER_SPRD_NODE_SECTIONS, &nodes) &&
              read_int(m, API_ANSWER_SPRD_FILES_NUMBER, &count) && plausible_count(m, count);
    // The count is the distribution list's; the server leaves out every
    // edge it cannot gather (an edge that has not run has no file yet), so
    // the answer may end before the count is reached.
    std::vector<char*> list;
    int16_t code = 0;
    for (int32_t i = 0; ok && i < count && next_code(m, &code); ++i) {
        std::string file;
        char* copy = nullptr;
        ok = (code == API_ANSWER_SPRD_FILE || protocol_error()) && get_void(m, &file) &&
             terminated_copy(file, &copy, function);
        if (ok) list.push_back(copy);
    }
    if (ok && !list.empty()) {
        *files = static_cast<char**>(std::calloc(list.size() + 1, sizeof(char*)));
        ok = *files != nullptr || memory_error(function, __LINE__);
        if (ok) std::memcpy(*files, list.data(), list.size() * sizeof(char*));
    }
    ok = ok && terminated_copy(job, job_buffer, function) &&
         terminated_copy(nodes, node_sections, function);
    if (!ok) {
        nodelink_free_sprd_job(*job_buffer, *node_sections, *files, 0);
        if (*files == nullptr)
            for (char* file : list) std::free(file);
        *job_buffer = *node_sections = nullptr;
        *files = nullptr;
        return 0;
    }
    *job_length = static_cast<int>(job.size());
    *node_length = static_cast<int>(nodes.size());
    *file_count = static_cast<int>(list.size());
    return 1;
}

int nodelink_free_sprd_job(char* job_buffer, char* node_sections, char** files, int file_count) {
    std::free(job_buffer);
    std::free(node_sections);
    if (files != nullptr) {
        for (char** file = files; *file != nullptr; ++file) std::free(*file);
        std::free(files);
    }
    return 1;
}

int nodelink_get_job_report(nodelink_session* session, const char* job_id, const char* report_kind,
                            char* file_name) {
    const char* function = "nodelink_get_job_report";
    if (session == nullptr) return param_error(function, "session");
    if (job_id == nullptr || report_kind == nullptr || file_name == nullptr)
        return param_error(function, "job_id");
    Message message;
    cvm_message* m = nullptr;
    if (!prepare_query(message, API_REQUEST_QUERY, API_REQUEST_REPORT) ||
        !cvm_set_string((m = message.get()), API_REQUEST_UNIQUE_ID, job_id) ||
        !cvm_set_string(m, API_REQUEST_REPORT_KIND, report_kind)) {
        err_add_error(ERR_GETJOBR);
        return 0;
    }
    std::string received;
    bool ok = exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              read_att(m, API_ANSWER_REPORT, &received) &&
              copy_out(received, file_name, NODELINK_FILE_NAME_SIZE, function, "file_name");
    return ok ? 1 : 0;
}

int nodelink_get_job_dirname(nodelink_session* session, const char* job_id, char* dir_name) {
    const char* function = "nodelink_get_job_dirname";
    if (session == nullptr) return param_error(function, "session");
    if (job_id == nullptr || dir_name == nullptr) return param_error(function, "job_id");
    Message message;
    cvm_message* m = nullptr;
    std::string dir;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_JOB_DIRNAME) &&
              cvm_set_string((m = message.get()), API_REQUEST_UNIQUE_ID, job_id) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_JOB_DIRNAME) &&
              read_string(m, API_ANSWER_FILE_NAME, &dir) &&
              copy_out(dir, dir_name, NODELINK_FILE_NAME_SIZE, function, "dir_name");
    return ok ? 1 : 0;
}

int nodelink_scheduler_connected(nodelink_session* session, int* connected) {
    const char* function = "nodelink_scheduler_connected";
    if (session == nullptr) return param_error(function, "session");
    if (connected == nullptr) return param_error(function, "connected");
    Message message;
    int32_t flag = 0;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_SCHED_CONNECTED) &&
              exchange(session, message.get()) && expect_code(message.get(), API_ANSWER_QUERY) &&
              expect_code(message.get(), API_ANSWER_SCHED_CONNECTED) &&
              read_int(message.get(), API_ANSWER_SCHED_CONNECTED_FLAG, &flag);
    if (!ok) return 0;
    *connected = flag;
    return 1;
}

int nodelink_get_preview_lists(nodelink_session* session, const char* job_id, char* source_actions,
                               char* target_actions, int xml) {
    const char* function = "nodelink_get_preview_lists";
    if (session == nullptr) return param_error(function, "session");
    if (job_id == nullptr || source_actions == nullptr || (!xml && target_actions == nullptr))
        return param_error(function, "job_id");
    if (!xml_allowed(session, xml, "retrieving the preview lists, using XML format")) return 0;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_CONFIRM_LIST) &&
              cvm_set_string((m = message.get()), API_REQUEST_UNIQUE_ID, job_id) &&
              (!xml || cvm_set_bool(m, API_REQUEST_IS_XML_VERSION, 1)) && exchange(session, m) &&
              expect_code(m, API_ANSWER_QUERY);
    int16_t code = 0;
    while (ok && next_code(m, &code)) {
        if (code == API_ANSWER_CONFIRM_SOURCE)
            ok = read_action_file(m, source_actions, function, "source_actions_filename");
        else if (code == API_ANSWER_CONFIRM_TARGET && target_actions != nullptr)
            ok = read_action_file(m, target_actions, function, "target_actions_filename");
        else
            ok = skip_unknown(m, code);
    }
    return ok ? 1 : 0;
}

int nodelink_confirm_operation(nodelink_session* session, const char* job_id,
                               const char* source_actions, const char* target_actions, int confirm,
                               int xml) {
    const char* function = "nodelink_confirm_operation";
    if (session == nullptr) return param_error(function, "session");
    if (source_actions == nullptr) return param_error(function, "source_actions_filename");
    if (!xml && target_actions == nullptr) return param_error(function, "target_actions_filename");
    if (job_id == nullptr) return param_error(function, "job_id");
    if (!xml_allowed(session, xml, "confirm operation, using XML format")) return 0;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_CONTROL, API_REQUEST_SET_CONFIRM_LIST) &&
              cvm_set_string((m = message.get()), API_REQUEST_UNIQUE_ID, job_id) &&
              cvm_set_att(m, API_REQUEST_SET_SOURCE_FILE, source_actions, 0) &&
              (xml || cvm_set_att(m, API_REQUEST_SET_TARGET_FILE, target_actions, 0)) &&
              cvm_set_bool(m, API_REQUEST_SET_CONFIRM_FLAG, confirm) &&
              (!xml || cvm_set_bool(m, API_REQUEST_IS_XML_VERSION, 1)) && exchange(session, m) &&
              expect_code(m, API_ANSWER_CONTROL);
    return ok ? 1 : 0;
}

int nodelink_get_preview_mc_list(nodelink_session* session, const char* job_id, char* preview_file,
                                 int xml) {
    const char* function = "nodelink_get_preview_mc_list";
    if (session == nullptr) return param_error(function, "session");
    if (job_id == nullptr || preview_file == nullptr) return param_error(function, "job_id");
    if (!xml_allowed(session, xml, "confirm operation, using XML format")) return 0;
    Message message;
    cvm_message* m = nullptr;
    std::string received;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_CONFIRM_MC_LIST) &&
              cvm_set_string((m = message.get()), API_REQUEST_UNIQUE_ID, job_id) &&
              (!xml || cvm_set_bool(m, API_REQUEST_IS_XML_VERSION, 1)) && exchange(session, m) &&
              expect_code(m, API_ANSWER_QUERY) &&
              read_att(m, API_ANSWER_CONFIRM_SOURCE, &received) &&
              copy_out(received, preview_file, NODELINK_FILE_NAME_SIZE, function, "preview_file");
    return ok ? 1 : 0;
}

int nodelink_confirm_mc_preview_operation(nodelink_session* session, const char* job_id,
                                          const char* preview_file, int confirm, int xml) {
    const char* function = "nodelink_confirm_mc_preview_operation";
    if (session == nullptr) return param_error(function, "session");
    if (job_id == nullptr) return param_error(function, "job_id");
    if (!xml_allowed(session, xml, "multicast confirm operation, using XML format")) return 0;
    bool with_file = preview_file != nullptr && *preview_file != '\0';
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_CONTROL, API_REQUEST_SET_CONFIRM_MC_LIST) &&
              cvm_set_string((m = message.get()), API_REQUEST_UNIQUE_ID, job_id) &&
              (!with_file || cvm_set_att(m, API_REQUEST_SET_SOURCE_FILE, preview_file, 0)) &&
              cvm_set_bool(m, API_REQUEST_SET_CONFIRM_FLAG, confirm) &&
              (!xml || cvm_set_bool(m, API_REQUEST_IS_XML_VERSION, 1)) && exchange(session, m);
    return ok ? 1 : 0;
}
