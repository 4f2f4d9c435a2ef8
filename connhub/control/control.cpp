// The control family: job commands for the local scheduler, the operator's
// confirmation of a job's preview, and Spread Director job commands.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "plantables.h"
#include "sessions/sessions.h"

namespace connhub {

namespace {

enum ControlCode : int16_t {
    API_REQUEST_COMMAND = 40,
    API_REQUEST_SET_CONFIRM_LIST = 41,
    API_REQUEST_SPRD_COMMAND = 45,
    API_REQUEST_SET_CONFIRM_MC_LIST = 47,
    API_REQUEST_CONTROL_OPERATION = 43,
    API_REQUEST_CONTROL_PARAMS = 44,
    API_REQUEST_CONTROL_JOB_GROUP = 46,
    API_REQUEST_UNIQUE_ID = 65,
    API_REQUEST_SET_SOURCE_FILE = 116,
    API_REQUEST_SET_TARGET_FILE = 117,
    API_REQUEST_SET_CONFIRM_FLAG = 118,
    API_REQUEST_IS_XML_VERSION = 1041,
    API_REQUEST_CONTROL_SCOPE = 1011,
    API_ANSWER_CONTROL = 202,
    API_ANSWER_COMMANDS = 250,
    API_ANSWER_RESULT = 251,
    API_ANSWER_ERROR_CODE = 253,
    API_ANSWER_SPRD_COUNT = 1013,
    API_ANSWER_SPRD_CONTROL_ID = 1014,
};

// Control request and answer keys of the scheduler interface.
enum : int32_t {
    kJobId = 11,
    kControlType = 12,
    kParameters = 13,
    kGroup = 14,
    kAnswerJobId = 21,
    kAnswerResult = 22,
    kAnswerErrorCode = 25,
    kAnswerMlMessage = 26,
};

constexpr int kAllocHandle = 29187;
constexpr int kSetTable = 29188;
constexpr int kFileName = 31749;
constexpr int kResumeControl = 2;

// A configuration handle with hashed section look-up, freed on every path.
class ControlFile {
  public:
    ~ControlFile() {
        if (handle_ != nullptr) conf_free_handle(&handle_);
    }
    bool allocate() {
        if (conf_allocate_handle(&handle_) && conf_use_hash_table(handle_, 1, 2000)) return true;
        err_add_error(kAllocHandle);
        return false;
    }
    bool section(const std::string& name) {
        if (conf_set_section(handle_, name.c_str(), get_ControlRequestFileTable(),
                             get_Num_ControlRequestFile())) {
            return true;
        }
        err_add_error(kSetTable);
        return false;
    }
    conf_handle* get() { return handle_; }
    // Renders the file and sends it; the answer text comes back.
    bool send(thread_data* state, std::string* answer) {
        char* buffer = nullptr;
        int length = 0;
        if (!conf_write_buffer(handle_, &buffer, &length)) {
            dbg_str("write buffer failed()\n");
            return false;
        }
        char* reply = nullptr;
        bool sent = sa_control(state->sa, buffer, length, &reply);
        conf_free_buffer(&buffer);
        if (reply != nullptr) {
            answer->assign(reply);
            sa_free(&reply);
        }
        return sent;
    }

  private:
    conf_handle* handle_ = nullptr;
};

// Walks the sections of the scheduler's control answer.
template <typename OnSection>
bool for_each_answer_section(const std::string& text, OnSection on_section) {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle) || !conf_use_hash_table(handle, 1, 2000)) {
        err_add_error(34305, "commands answer");
        if (handle != nullptr) conf_free_handle(&handle);
        return false;
    }
    std::string body = text;
    if (!conf_read_buffer_to_handle(handle, body.c_str())) {
        err_add_error(34306, "commands answer handle");
        conf_free_handle(&handle);
        return false;
    }
    conf_search_context* sections = nullptr;
    if (!conf_init_section_search_context(handle, &sections)) {
        err_add_error(34307, "answer_handle");
        conf_free_handle(&handle);
        return false;
    }
    std::vector<std::string> names;
    for (const char* name = nullptr; conf_get_next_section(sections, &name) && name != nullptr;) {
        names.emplace_back(name);
    }
    conf_free_search_context(sections);
    err_clear_error_stack();
    bool ok = true;
    for (const std::string& name : names) {
        if (!conf_set_section(handle, name.c_str(), get_ControlAnswerFileTable(),
                              get_Num_ControlAnswerFile())) {
            err_add_error(34310, "request");
            continue;
        }
        if (!on_section(handle, name)) {
            ok = false;
            break;
        }
    }
    conf_free_handle(&handle);
    return ok;
}

bool ml_message(conf_handle* handle, const std::string& section, std::string* text) {
    char* joined = nullptr;
    if (!conf_get_ml_string_field_by_section_as_string(handle, section.c_str(), kAnswerMlMessage,
                                                       &joined)) {
        err_clear_error_stack();
        return false;
    }
    text->assign(joined != nullptr ? joined : "");
    cv_free(&joined);
    return true;
}

int handle_job_commands(thread_data* state, cvm_message* request, cvm_message* answer) {
    int16_t code = 0;
    if (!read_code(request, &code)) return 0;
    ControlFile file;
    if (!file.allocate()) return 0;
    for (int index = 0; code != kEndCode; ++index) {
        std::string section = std::to_string(index);
        if (!file.section(section)) return 0;
        while (code != API_RECORD_END) {
            std::string text;
            int32_t number = 0;
            bool ok = true;
            if (code == API_REQUEST_UNIQUE_ID || code == API_REQUEST_CONTROL_PARAMS ||
                code == API_REQUEST_CONTROL_JOB_GROUP) {
                int32_t key = code == API_REQUEST_UNIQUE_ID        ? kJobId
                              : code == API_REQUEST_CONTROL_PARAMS ? kParameters
                                                                   : kGroup;
                ok = read_string(request, &text) &&
                     conf_set_string_field_by_section(file.get(), section.c_str(), key,
                                                      text.c_str());
            } else if (code == API_REQUEST_CONTROL_OPERATION) {
                ok = read_int(request, &number) &&
                     conf_set_int_field_by_section(file.get(), section.c_str(), kControlType,
                                                   number);
            } else if (code == kEndCode) {
                break;
            } else {
                ok = skip_unknown(request, code);
            }
            if (!ok || !read_code(request, &code)) return 0;
        }
        if (code == API_RECORD_END && !read_code(request, &code)) return 0;
    }
    std::string reply;
    if (!ensure_sa_handle(state) || !file.send(state, &reply)) return 0;
    if (!start_ok_answer(answer, API_ANSWER_CONTROL) || !put_code(answer, API_ANSWER_COMMANDS)) {
        return 0;
    }
    return for_each_answer_section(reply,
                                   [&](conf_handle* handle, const std::string& name) {
                                       int32_t result = 0;
                                       if (!conf_get_int_field_by_section(handle, name.c_str(),
                                                                          kAnswerResult, &result)) {
                                           err_add_error(34311, "job_id");
                                           return true;
                                       }
                                       std::string message;
                                       return put_int(answer, API_ANSWER_RESULT, result) &&
                                              (!ml_message(handle, name, &message) ||
                                               put_string(answer, API_ANSWER_ERROR_MSG, message)) &&
                                              put_code(answer, API_RECORD_END);
                                   })
               ? 1
               : 0;
}

// The fields of a confirmation.
struct Confirmation {
    std::string job_id;
    std::string source;
    std::string target;
    bool confirm = false;
    bool xml = false;
};

bool read_confirmation(cvm_message* request, Confirmation* confirmation, bool with_target) {
    return read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_UNIQUE_ID:
                return read_string(request, &confirmation->job_id) ? Field::kRead : Field::kFailed;
            case API_REQUEST_SET_SOURCE_FILE:
                return read_attachment(request, &confirmation->source, nullptr) ? Field::kRead
                                                                                : Field::kFailed;
            case API_REQUEST_SET_TARGET_FILE:
                if (!with_target) return Field::kUnknown;
                return read_attachment(request, &confirmation->target, nullptr) ? Field::kRead
                                                                                : Field::kFailed;
            case API_REQUEST_SET_CONFIRM_FLAG:
                return read_bool(request, &confirmation->confirm) ? Field::kRead : Field::kFailed;
            case API_REQUEST_IS_XML_VERSION:
                return read_bool(request, &confirmation->xml) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
}

// The files go into the job's directory as the connected user: nobody
// writes into another user's job.
bool move_into(const std::string& received, const std::string& directory, const char* name,
               const char* which) {
    if (received.empty()) return true;
    // On the disk before it takes the list's name, and its name after: the
    // job reads it as the run's own once confirmed, after a restart too.
    int fd = open(received.c_str(), O_RDONLY | O_CLOEXEC);
    bool flushed = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!flushed || !gf_rename_plain_file(received.c_str(), (directory + "/" + name).c_str())) {
        err_add_error(kFileName, which);
        return false;
    }
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// Ends the job's wait for its confirmation and lets it go on.
bool confirm_and_resume(thread_data* state, const std::string& directory,
                        const std::string& job_id) {
    std::string wait = directory + "/confirm_wait";
    if (unlink(wait.c_str()) != 0) {
        if (access((directory + "/confirmed").c_str(), F_OK) == 0) {
            err_add_error(QMTSVR_SRVCFRM, job_id.c_str());
            err_add_error(QMTSVR_CNFRMACT, job_id.c_str());
        }
        return false;
    }
    FILE* confirmed = gf_noninheritfopen((directory + "/confirmed").c_str(), "w");
    if (confirmed == nullptr) {
        err_add_error(SYS_ERRMSG, "cannot create the confirmation mark");
        return false;
    }
    gf_fclose(confirmed);
    ControlFile file;
    std::string reply;
    return file.allocate() && file.section("resume") &&
           conf_set_string_field_by_section(file.get(), "resume", kJobId, job_id.c_str()) &&
           conf_set_int_field_by_section(file.get(), "resume", kControlType, kResumeControl) &&
           file.send(state, &reply);
}

bool job_directory(thread_data* state, const std::string& job_id, std::string* directory) {
    char text[4096] = {};
    if (state->sa == nullptr || !sa_get_job_dir(state->sa, job_id.c_str(), text, sizeof text)) {
        return false;
    }
    *directory = text;
    return true;
}

int confirm_files(thread_data* state, cvm_message* request, cvm_message* answer, bool multicast) {
    Confirmation confirmation;
    bool ok = read_confirmation(request, &confirmation, !multicast);
    std::string directory;
    if (ok && confirmation.job_id.empty()) {
        err_add_error(QMTSVR_REQVAL, multicast ? "unique_id" : "job_id");
        ok = false;
    } else if (ok && !multicast && confirmation.source.empty()) {
        err_add_error(QMTSVR_REQVAL, "source");
        ok = false;
    } else if (ok && !multicast && !confirmation.xml && confirmation.target.empty()) {
        err_add_error(QMTSVR_REQVAL, "target");
        ok = false;
    }
    ok = ok && job_directory(state, confirmation.job_id, &directory);
    if (ok && multicast) {
        ok = move_into(confirmation.source, directory,
                       confirmation.xml ? "multicast_list_in.xml" : "multicast_list.rpl", "source");
    } else if (ok && confirmation.xml) {
        ok = move_into(confirmation.source, directory, "source_target_action_in.xml", "source");
    } else if (ok) {
        ok = move_into(confirmation.target, directory, "target_action.rpl", "target") &&
             move_into(confirmation.source, directory, "source_action.rpl", "source");
    }
    ok = ok && (!confirmation.confirm || confirm_and_resume(state, directory, confirmation.job_id));
    if (!ok) {
        for (const std::string& file : {confirmation.source, confirmation.target}) {
            if (!file.empty()) unlink(file.c_str());
        }
        if (err_get_error_code(0) != QMTSVR_CNFRMACT) {
            err_add_error(QMTSVR_SRVCFRM,
                          confirmation.job_id.empty() ? "unknown" : confirmation.job_id.c_str());
        }
        return 0;
    }
    return start_ok_answer(answer, API_ANSWER_CONTROL);
}

int handle_sprd_job_commands(thread_data* state, cvm_message* request, cvm_message* answer) {
    ControlFile file;
    if (!file.allocate()) return 0;
    int32_t scope = -1;
    int index = 0;
    std::string id;
    bool open_section = false;
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return 0;
        if (code == kEndCode) break;
        std::string section = std::to_string(index);
        if (!open_section) {
            if (!file.section(section)) return 0;
            open_section = true;
        }
        bool ok = true;
        int32_t number = 0;
        std::string text;
        switch (code) {
            case API_REQUEST_CONTROL_SCOPE:
                ok = read_int(request, &scope);
                break;
            case API_REQUEST_UNIQUE_ID:
                ok = read_string(request, &id);
                break;
            case API_REQUEST_CONTROL_OPERATION:
                ok = read_int(request, &number) &&
                     conf_set_int_field_by_section(file.get(), section.c_str(), kControlType,
                                                   number);
                break;
            case API_REQUEST_CONTROL_PARAMS:
                ok = read_string(request, &text) &&
                     conf_set_string_field_by_section(file.get(), section.c_str(), kParameters,
                                                      text.c_str());
                break;
            case API_RECORD_END:
                if (scope == 0 || scope == 2) {
                    ok = conf_set_string_field_by_section(file.get(), section.c_str(), kJobId,
                                                          id.c_str());
                }
                if (ok && (scope == 1 || scope == 2)) {
                    ok = conf_set_string_field_by_section(file.get(), section.c_str(), kGroup,
                                                          id.c_str());
                }
                id.clear();
                ++index;
                open_section = false;
                break;
            default:
                ok = skip_unknown(request, code);
                break;
        }
        if (!ok) return 0;
    }
    std::string reply;
    if (!ensure_sa_handle(state) || !file.send(state, &reply)) return 0;
    int32_t count = 0;
    bool counted =
        for_each_answer_section(reply, [&](conf_handle* handle, const std::string& name) {
            char* job = nullptr;
            if (conf_get_string_field_by_section(handle, name.c_str(), kAnswerJobId, &job) &&
                job != nullptr && *job != '\0') {
                ++count;
            }
            return true;
        });
    if (!counted || !start_ok_answer(answer, API_ANSWER_CONTROL) ||
        !put_code(answer, API_ANSWER_COMMANDS) || !put_int(answer, API_ANSWER_SPRD_COUNT, count)) {
        return 0;
    }
    return for_each_answer_section(reply,
                                   [&](conf_handle* handle, const std::string& name) {
                                       char* job = nullptr;
                                       if (!conf_get_string_field_by_section(handle, name.c_str(),
                                                                             kAnswerJobId, &job) ||
                                           job == nullptr || *job == '\0') {
                                           return true;
                                       }
                                       int32_t result = 0;
                                       int32_t error_code = 0;
                                       conf_get_int_field_by_section(handle, name.c_str(),
                                                                     kAnswerResult, &result);
                                       conf_get_int_field_by_section(handle, name.c_str(),
                                                                     kAnswerErrorCode, &error_code);
                                       std::string message;
                                       return put_string(answer, API_ANSWER_SPRD_CONTROL_ID, job) &&
                                              put_int(answer, API_ANSWER_RESULT, result) &&
                                              put_int(answer, API_ANSWER_ERROR_CODE, error_code) &&
                                              (!ml_message(handle, name, &message) ||
                                               put_string(answer, API_ANSWER_ERROR_MSG, message)) &&
                                              put_code(answer, API_RECORD_END);
                                   })
               ? 1
               : 0;
}

}  // namespace

int deencaps_control(thread_data* state, cvm_message* request, cvm_message* answer) {
    int16_t sub_code = 0;
    if (!read_code(request, &sub_code)) return 0;
    switch (sub_code) {
        case API_REQUEST_COMMAND:
            return handle_job_commands(state, request, answer);
        case API_REQUEST_SET_CONFIRM_LIST:
            return confirm_files(state, request, answer, false);
        case API_REQUEST_SPRD_COMMAND:
            return handle_sprd_job_commands(state, request, answer);
        case API_REQUEST_SET_CONFIRM_MC_LIST:
            return confirm_files(state, request, answer, true);
        default:
            if (cvm_skip_element(request)) return 1;
            err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
            return 0;
    }
}

}  // namespace connhub
