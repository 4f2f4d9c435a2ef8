// The handlers of the requests on jobs, directories, locks, groups,
// distribution lists and touches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <vector>

#include "daemons/daemons.h"
#include "server/server.h"
#include "store/store.h"
#include "submit/submit.h"

namespace jobplanner {

namespace {

constexpr int kDistributionListKey = 11901;

// The elements of a request by code; unknown ones are skipped.
struct Elements {
    std::vector<std::pair<int16_t, std::string>> texts;
    std::vector<std::pair<int16_t, int32_t>> ints;
    std::string binary;
    bool has_binary = false;

    const std::string* text(int16_t code) const {
        for (const auto& [c, value] : texts)
            if (c == code) return &value;
        return nullptr;
    }
    bool integer(int16_t code, int32_t* value) const {
        for (const auto& [c, number] : ints)
            if (c == code) {
                *value = number;
                return true;
            }
        return false;
    }
};

// Reads to the end mark, or stops after `last` when given.
int read_elements(cvm_message* message, Elements* out, int16_t last = -100) {
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code)) {
            err_clear_error_stack();
            return 1;
        }
        if (code == CVM_END_CODE) return 1;
        // The message says each element's type: a reader of another type
        // refuses it without moving on.
        char* text = nullptr;
        uint32_t number = 0;
        void* data = nullptr;
        uint32_t length = 0;
        int flag = 0;
        if (cvm_get_string(message, &text)) {
            if (text != nullptr) out->texts.emplace_back(code, text);
            cv_free(&text);
        } else if (cvm_get_int(message, &number)) {
            out->ints.emplace_back(code, static_cast<int32_t>(number));
        } else if (cvm_get_void(message, &data, &length)) {
            out->binary.assign(static_cast<const char*>(data != nullptr ? data : ""), length);
            out->has_binary = true;
            cv_free(&data);
        } else if (cvm_get_bool(message, &flag)) {
            out->ints.emplace_back(code, flag);
        } else if (!cvm_skip_element(message)) {
            return 0;
        }
        err_clear_error_stack();
        if (code == last) return 1;
    }
}

cvm_message* begin_answer(Session* session, int16_t code) {
    cvm_init_handle(session->message);
    cvm_insert_code(session->message, code);
    return session->message;
}

int answer_status_text(Session* session, int16_t code, int16_t first, bool ok,
                       const std::string& text) {
    cvm_message* answer = begin_answer(session, code);
    cvm_set_bool(answer, first, ok ? 1 : 0);
    if (ok) {
        cvm_set_string(answer, first + 1, text.c_str());
    } else {
        cvm_set_string(answer, first + 2, err_get_error_msg());
    }
    return sas_send(session);
}

// A job id from a request names files: only plain ids are taken.
bool checked_job_id(const Elements& in, int16_t code, std::string* id) {
    const std::string* text = in.text(code);
    if (text == nullptr) {
        err_add_error(kErrRequestValue, "job_id");
        return false;
    }
    if (!is_plain_job_id(text->c_str())) {
        err_add_error(kErrNoJob, text->c_str());
        return false;
    }
    *id = *text;
    return true;
}

}  // namespace

int translate_job_state(int32_t state) {
    switch (state) {
        case 1:
        case 2:
            return 1;
        case 50:
            return 2;
        case 100:
        case 150:
        case 200:
        case 250:
        case 450:
        case 500:
            return 4;
        case 300:
            return 8;
        case 301:
            return 16;
        case 1000:
            return 32;
        case 1001:
            return 64;
        case 1002:
            return 128;
        case 1003:
            return 256;
        case 400:
            return 512;
        case 350:
            return 1024;
        case 410:
            return 2048;
        default:
            new_dbg_str(kTrace, "translate_job_state failed");
            return 0;
    }
}

int sas_handle_submit(ServerState* server, Session* session) {
    if (session->no_credentials) {
        err_add_error(kErrSubmitCredentials);
        return sas_send_failure(session, SA_REQ_SUBMIT);
    }
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    std::string id;
    int32_t mode = 0;
    in.integer(3, &mode);
    if (const std::string* former = in.text(4)) id = *former;
    // An update replaces the job of the former id: one the caller may act on.
    bool replaces = mode == kSubmitModeReplace;
    if (replaces && !operation_allowed_to_user(*session, "", id.c_str())) {
        explicit_bzero(in.binary.data(), in.binary.size());  // the owner's password
        write_log_line(server->log, "submit refused: %s", err_get_error_msg());
        return answer_status_text(session, SA_ANS_SUBMIT, 1, false, id);
    }
    const std::string* dir = in.text(1);
    std::string job_text = in.binary;
    std::string_view domain =
        session->user.has_domain ? std::string_view(session->user.domain) : std::string_view();
    ProvedLogon proved{session->user.name, domain, session->user.password, &session->mark_digest};
    // Only the connection server, for an administrator who may act on every
    // job, keeps a replaced job its owner's.
    std::string former = id;
    ReplacingAdministrator replacing{former, session->user.name, domain};
    bool administrator = session->vouched && session->privileged != 0 && !former.empty();
    bool ok = submit_intern(
        in.has_binary ? job_text.c_str() : nullptr, dir != nullptr ? dir->c_str() : nullptr, &id,
        nullptr, mode, session->virtual_user, replaces,
        session->password_proved ? &proved : nullptr, administrator ? &replacing : nullptr);
    explicit_bzero(job_text.data(), job_text.size());
    explicit_bzero(in.binary.data(), in.binary.size());
    if (ok && !add_job_to_group(&server->groups, id.c_str(), true)) {
        err_add_error(kErrAddJob);
        ok = false;
    }
    if (ok) {
        write_log_line(server->log, "job %s submitted", id.c_str());
    } else {
        write_log_line(server->log, "submit failed: %s", err_get_error_msg());
    }
    return answer_status_text(session, SA_ANS_SUBMIT, 1, ok, id);
}

int sas_handle_get_dir(ServerState*, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    std::string id;
    char* dir = nullptr;
    bool ok = checked_job_id(in, 1, &id) && get_job_directory(id.c_str(), &dir);
    std::string text = dir != nullptr ? dir : "";
    cv_free(&dir);
    return answer_status_text(session, SA_ANS_JOB_DIR, 1, ok, text);
}

int sas_handle_job_exists(ServerState*, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    const std::string* id = in.text(1);
    cvm_message* answer = begin_answer(session, SA_ANS_JOB_EXISTS);
    if (id == nullptr) {
        err_add_error(kErrRequestValue, "job_id");
        cvm_set_bool(answer, 1, 0);
        cvm_set_string(answer, 3, err_get_error_msg());
        return sas_send(session);
    }
    int exists = 0;
    if (is_plain_job_id(id->c_str())) sched_job_exists(id->c_str(), &exists);
    cvm_set_bool(answer, 1, 1);
    cvm_set_int(answer, 2, static_cast<uint32_t>(exists));
    return sas_send(session);
}

int sas_handle_get_job_state(ServerState*, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    std::string id;
    int bit = 0;
    if (checked_job_id(in, 1, &id)) {
        char* file = get_private_file_name(id.c_str());
        if (file == nullptr) {
            err_add_error(kErrNoJob, id.c_str());
        } else {
            std::string name = file;
            cv_free(&file);
            conf_handle* handle = nullptr;
            if (!cconf_allocate_handle(&handle, name.c_str(), get_sched_file_table(0),
                                       get_Num_SchedFile()) &&
                !file_exists(name)) {
                // Archived between the look-up and the read.
                err_clear_error_stack();
                name = join(sched_get_private_dir(), id + ".archive");
                cconf_allocate_handle(&handle, name.c_str(), get_sched_file_table(0),
                                      get_Num_SchedFile());
            }
            int32_t state = 0;
            if (handle != nullptr && conf_get_int_field_by_const(handle, SCHED_STATE, &state))
                bit = translate_job_state(state);
            if (handle != nullptr) cconf_free_handle(name.c_str());
            if (bit == 0 && err_get_stack_depth() == 0) err_add_error(kErrNoJob, id.c_str());
        }
    }
    if (bit == 0) return sas_send_failure(session, SA_REQ_JOB_STATE);
    cvm_message* answer = begin_answer(session, SA_ANS_JOB_STATE);
    cvm_set_int(answer, 0, static_cast<uint32_t>(bit));
    return sas_send(session);
}

int sas_handle_set_lock(ServerState*, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    int32_t lock = 0;
    in.integer(1, &lock);
    if (lock == 0) {
        set_lock_on_private_file(nullptr, false, &session->held_lock, nullptr);
        return answer_status_text(session, SA_ANS_LOCK, 1, true, "");
    }
    std::string id;
    char* dir = nullptr;
    bool ok = checked_job_id(in, 0, &id);
    if (ok && session->held_lock != nullptr)
        set_lock_on_private_file(nullptr, false, &session->held_lock, nullptr);
    ok = ok && set_lock_on_private_file(id.c_str(), true, &session->held_lock, &dir);
    std::string text = dir != nullptr ? dir : "";
    cv_free(&dir);
    return answer_status_text(session, SA_ANS_LOCK, 1, ok, text);
}

int sas_handle_get_alternate_dir(ServerState*, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    std::string id;
    bool ok = checked_job_id(in, 0, &id);
    const char* archive = sched_get_archive_dir();
    if (ok && archive == nullptr) {
        err_add_error(kErrServerFileName, "archive_dir");
        ok = false;
    }
    return answer_status_text(session, SA_ANS_ALT_DIR, 0, ok, ok ? join(archive, id) : "");
}

int sas_handle_create_group(ServerState*, Session* session) {
    Elements in;
    bool ok = read_elements(session->message, &in) != 0;
    cvm_message* answer = begin_answer(session, SA_ANS_CREATE_GROUP);
    cvm_set_bool(answer, 0, ok ? 1 : 0);
    if (!ok) cvm_set_string(answer, 2, err_get_error_msg());
    cvm_set_string(answer, 1, "");
    return sas_send(session);
}

int sas_handle_add_to_group(ServerState* server, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    std::string id;
    if (!checked_job_id(in, 0, &id) || !add_job_to_group(&server->groups, id.c_str(), true)) {
        err_add_error(kErrAddJob);
        write_log_line(server->log, "%s", err_get_error_msg());
        return 0;
    }
    return 1;
}

int sas_handle_delete_from_group(ServerState* server, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    const std::string* id = in.text(0);
    const std::string* group = in.text(1);
    if (id != nullptr && group != nullptr)
        delete_job_from_group(&server->groups, id->c_str(), group->c_str());
    return 1;
}

int sas_handle_delete_group(ServerState* server, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    if (const std::string* group = in.text(0)) delete_group(&server->groups, group->c_str());
    return 1;
}

int sas_handle_set_distribution_list(ServerState*, Session* session) {
    Elements first;
    // The id and the count, up to the first end mark.
    if (!read_elements(session->message, &first)) return 0;
    std::string id;
    int32_t count = 0;
    first.integer(1, &count);
    if (!checked_job_id(first, 0, &id)) return sas_send_error_status(session);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < count; ++i) {
        Elements entry;
        if (!read_elements(session->message, &entry)) return 0;
        if (const std::string* member = entry.text(2)) ids.push_back(*member);
    }
    std::string active = join(sched_get_private_dir(), id + ".active");
    conf_handle* handle = nullptr;
    if (!cconf_allocate_handle(&handle, active.c_str(), get_sched_file_table(0),
                               get_Num_SchedFile())) {
        err_add_text_error("cannot access job file");
        if (!file_exists(join(sched_get_private_dir(), id + ".archive")))
            return sas_send_error_status(session);
        err_clear_error_stack();
        return sas_send_ok_status(session);
    }
    std::vector<char*> list;
    for (std::string& member : ids) list.push_back(member.data());
    list.push_back(nullptr);
    bool ok =
        conf_set_ml_string_field_by_const(handle, kDistributionListKey, list.data(), nullptr) &&
        cconf_write_handle(active.c_str());
    cconf_free_handle(active.c_str());
    return ok ? sas_send_ok_status(session) : sas_send_error_status(session);
}

int sas_handle_touch_job(ServerState*, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in, 34)) return 0;
    std::string id;
    char* location = nullptr;
    if (!checked_job_id(in, 38, &id) || !get_job_location(id.c_str(), &location)) {
        err_clear_error_stack();
        err_add_error(kErrNoJob, in.text(38) != nullptr ? in.text(38)->c_str() : "");
        return sas_send_error_status(session);
    }
    std::string signal;
    bool named = build_signal_file_name(location, id.c_str(), &signal) != 0;
    cv_free(&location);
    if (named) {
        int fd = open(signal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            static const char kLine[] = "command touch_job\n";
            if (write(fd, kLine, sizeof kLine - 1) < 0)
                new_dbg_str(kTrace, "cannot write <%s>", signal.c_str());
            close(fd);
            int32_t when = 0;
            if (in.integer(34, &when) && when != 0) {
                struct utimbuf times {};
                times.actime = times.modtime = when;
                utime(signal.c_str(), &times);
            }
        }
    }
    err_clear_error_stack();
    return sas_send_ok_status(session);
}

int sas_handle_query_perform_data(ServerState*, Session* session) {
    Elements in;
    if (!read_elements(session->message, &in)) return 0;
    const std::string* path = in.text(0);
    int32_t lower = 0, upper = 0;
    in.integer(1, &lower);
    in.integer(2, &upper);
    std::vector<std::string> values;
    if (path == nullptr || !perform_query(path->c_str(), &lower, &upper, &values)) return 0;
    cvm_message* answer = begin_answer(session, SA_ANS_PERFORM);
    cvm_set_int(answer, SD_QUERY_PERFORM_DATA_ANS_SIZE, static_cast<uint32_t>(values.size()));
    for (const std::string& value : values)
        cvm_set_string(answer, SD_QUERY_PERFORM_DATA_ANS_VALUE, value.c_str());
    cvm_set_int(answer, SD_QUERY_PERFORM_DATA_ANS_LOWER, static_cast<uint32_t>(lower));
    cvm_set_int(answer, SD_QUERY_PERFORM_DATA_ANS_UPPER, static_cast<uint32_t>(upper));
    return sas_send(session);
}

}  // namespace jobplanner
