// Requests on one job: submit, control, state, existence, directories,
// locks, touch, the sanity check, distribution lists and groups.
#include <cstring>
#include <string>

#include "plantables_internal.h"

using namespace plantables;

namespace {

// Reads the common answer form {status, one text, error text} where the
// codes differ per request.
struct StatusTextAnswer {
    int status = 0;
    char* text = nullptr;
    char* error = nullptr;
    ~StatusTextAnswer() {
        cv_free(&text);
        cv_free(&error);
    }
};

int read_status_text(Exchange& exchange, StatusTextAnswer* answer, int16_t status_code,
                     int16_t text_code, int16_t error_code) {
    return exchange.read_elements([&](int16_t code) {
        cvm_message* message = exchange.message();
        if (code == status_code) return cvm_get_bool(message, &answer->status);
        if (code == text_code) {
            cv_free(&answer->text);
            return cvm_get_string(message, &answer->text);
        }
        if (code == error_code) {
            cv_free(&answer->error);
            return cvm_get_string(message, &answer->error);
        }
        return -1;
    });
}

int read_int(cvm_message* message, int32_t* value) {
    uint32_t number = 0;
    if (!cvm_get_int(message, &number)) return 0;
    if (value != nullptr) *value = static_cast<int32_t>(number);
    return 1;
}

// Builds a control request for one job and sends it with sa_control.
int sa_control_job_intern(sa_session* session, const char* job_id, int32_t control_type,
                          const char* parameters, char** answer) {
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr) return missing_argument(2);
    conf_handle* handle = nullptr;
    char* text = nullptr;
    int length = 0;
    bool built =
        conf_allocate_handle(&handle) &&
        conf_set_table(handle, get_ControlRequestFileTable(), get_Num_ControlRequestFile()) &&
        conf_set_string_field_by_const(handle, 11, job_id) &&
        conf_set_int_field_by_const(handle, 12, control_type) &&
        (parameters != nullptr ? conf_set_string_field_by_const(handle, 13, parameters)
                               // The table makes every field: a request without
                               // parameters must carry no "Parameters" line at all.
                               : conf_remove_field(handle, "Control Request", "Parameters")) &&
        conf_write_buffer(handle, &text, &length);
    conf_free_handle(&handle);
    if (!built) {
        conf_free_buffer(&text);
        remember_error(session);
        return 0;
    }
    int status = sa_control(session, text, static_cast<int32_t>(std::strlen(text)), answer);
    new_dbg_str(kTraceMask, "control request sent, status from control is %d", status);
    conf_free_buffer(&text);
    return status;
}

// Requests whose answer is {status, directory, error}.
int directory_request(sa_session* session, int16_t request, int16_t answer_code, int16_t id_code,
                      const char* job_id, char* directory, uint32_t size, bool copy) {
    Exchange exchange(session, request);
    exchange.text(id_code, job_id);
    if (request == SA_REQ_LOCK) exchange.integer(1, copy ? 1 : 0);
    if (!exchange.send(answer_code)) return 0;
    StatusTextAnswer answer;
    int16_t first = request == SA_REQ_ALT_DIR ? 0 : 1;
    if (!read_status_text(exchange, &answer, first, first + 1, first + 2)) return 0;
    if (!answer.status) return exchange.server_failure(&answer.error);
    if (copy && !copy_to_buffer(answer.text, directory, size, 3)) return exchange.fail();
    return 1;
}

}  // namespace

extern "C" {

int sa_submit(sa_session* session, const char* job_file, int32_t length, const char* job_dir,
              char* job_id, uint32_t job_id_size, int32_t submit_mode) {
    new_dbg_str(kTraceMask, "sa_submit()");
    if (session == nullptr) return missing_argument(1);
    if (length < 0 || (job_file == nullptr && length != 0)) return missing_argument(3);
    Exchange exchange(session, SA_REQ_SUBMIT);
    exchange.text(1, job_dir)
        .binary(2, job_file, static_cast<uint32_t>(length))
        .integer(3, submit_mode)
        .text(SD_SUBMIT_ORIGINAL_ID, job_id != nullptr ? job_id : "");
    if (!exchange.send(SA_ANS_SUBMIT, Unsupported::kSubmit)) return 0;
    StatusTextAnswer answer;
    if (!read_status_text(exchange, &answer, 1, 2, 3)) return 0;
    if (!answer.status) {
        exchange.server_failure(&answer.error);
        err_add_error(PLANTABLES_ERR_SUBMIT);
        remember_error(session);
        return 0;
    }
    if (answer.text == nullptr) {
        new_dbg_str(kTraceMask, "sa_submit() - no error but job_id is NULL");
        err_add_error(PLANTABLES_ERR_UNKSVRER);
        err_add_error(PLANTABLES_ERR_SUBMIT);
        return exchange.fail();
    }
    if (job_id != nullptr && !copy_to_buffer(answer.text, job_id, job_id_size, 5))
        return exchange.fail();
    return 1;
}

int sa_control(sa_session* session, const char* request, int32_t length, char** answer) {
    new_dbg_str(kTraceMask, "sa_control()");
    if (session == nullptr) return missing_argument(1);
    if (request == nullptr || length < 0) {
        return missing_argument(2);
    }
    if (answer != nullptr) *answer = nullptr;
    Exchange exchange(session, SA_REQ_CONTROL);
    exchange.binary(1, request, static_cast<uint32_t>(length));
    if (!exchange.send(SA_ANS_CONTROL, Unsupported::kControl)) return 0;
    int status = 0;
    void* control_answer = nullptr;
    uint32_t answer_length = 0;
    char* error = nullptr;
    int read = exchange.read_elements([&](int16_t code) {
        if (code == 1) return cvm_get_bool(exchange.message(), &status);
        if (code == 2) {
            cv_free(&control_answer);
            return cvm_get_void(exchange.message(), &control_answer, &answer_length);
        }
        if (code == 3) {
            cv_free(&error);
            return cvm_get_string(exchange.message(), &error);
        }
        return -1;
    });
    if (!read || !status) {
        cv_free(&control_answer);
        if (!read) {
            cv_free(&error);
            return 0;
        }
        exchange.server_failure(&error);
        err_add_error(PLANTABLES_ERR_CONTROL);
        remember_error(session);
        return 0;
    }
    cv_free(&error);
    new_dbg_str(kTraceMask, "control_status = <%d>", status);
    if (answer != nullptr) {
        *answer = static_cast<char*>(control_answer);
    } else {
        cv_free(&control_answer);
    }
    return 1;
}

int sa_hold_job(sa_session* session, const char* job_id, int32_t hold_value, char** answer) {
    std::string value = std::to_string(hold_value);
    return sa_control_job_intern(session, job_id, SA_CONTROL_HOLD, value.c_str(), answer);
}

int sa_resume_job(sa_session* session, const char* job_id, char** answer) {
    return sa_control_job_intern(session, job_id, SA_CONTROL_RESUME, nullptr, answer);
}

int sa_abort_job(sa_session* session, const char* job_id, const char* parameters, char** answer) {
    return sa_control_job_intern(session, job_id, SA_CONTROL_ABORT, parameters, answer);
}

int sa_delete_job(sa_session* session, const char* job_id, char** answer) {
    return sa_control_job_intern(session, job_id, SA_CONTROL_DELETE, nullptr, answer);
}

int sa_get_job_state(sa_session* session, const char* job_id, int32_t* state) {
    new_dbg_str(kTraceMask, "sa_get_job_state()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr || state == nullptr) {
        return missing_argument(job_id == nullptr ? 2 : 3);
    }
    Exchange exchange(session, SA_REQ_JOB_STATE);
    exchange.text(1, job_id);
    if (!exchange.send(SA_ANS_JOB_STATE)) return 0;
    char* error = nullptr;
    int read = exchange.read_elements([&](int16_t code) {
        if (code == 0) return read_int(exchange.message(), state);
        if (code == 1) {
            cv_free(&error);
            return cvm_get_string(exchange.message(), &error);
        }
        return -1;
    });
    if (!read) {
        cv_free(&error);
        return 0;
    }
    if (error != nullptr) return exchange.server_failure(&error);
    return 1;
}

int sa_job_exists(sa_session* session, const char* job_id, int32_t* exists) {
    new_dbg_str(kTraceMask, "sa_job_exists()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr) {
        return missing_argument(2);
    }
    Exchange exchange(session, SA_REQ_JOB_EXISTS);
    exchange.text(1, job_id);
    if (!exchange.send(SA_ANS_JOB_EXISTS)) return 0;
    int status = 0;
    char* error = nullptr;
    int read = exchange.read_elements([&](int16_t code) {
        if (code == 1) return cvm_get_bool(exchange.message(), &status);
        if (code == 2) return read_int(exchange.message(), exists);
        if (code == 3) {
            cv_free(&error);
            return cvm_get_string(exchange.message(), &error);
        }
        return -1;
    });
    if (!read) {
        cv_free(&error);
        return 0;
    }
    if (!status) return exchange.server_failure(&error);
    cv_free(&error);
    return 1;
}

int sa_get_job_dir(sa_session* session, const char* job_id, char* directory,
                   uint32_t directory_size) {
    new_dbg_str(kTraceMask, "sa_get_job_dir()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr || directory == nullptr) {
        return missing_argument(job_id == nullptr ? 2 : 3);
    }
    return directory_request(session, SA_REQ_JOB_DIR, SA_ANS_JOB_DIR, 1, job_id, directory,
                             directory_size, true);
}

int sa_get_job_alternate_dir(sa_session* session, const char* job_id, char* directory,
                             uint32_t directory_size) {
    new_dbg_str(kTraceMask, "sa_get_job_alternate_dir()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr) {
        return missing_argument(2);
    }
    return directory_request(session, SA_REQ_ALT_DIR, SA_ANS_ALT_DIR, 0, job_id, directory,
                             directory_size, true);
}

int sa_set_lock_on_job(sa_session* session, const char* job_id, char* directory,
                       uint32_t directory_size, int32_t lock) {
    new_dbg_str(kTraceMask, "sa_set_lock_on_job()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr) {
        return missing_argument(2);
    }
    return directory_request(session, SA_REQ_LOCK, SA_ANS_LOCK, 0, job_id, directory,
                             directory_size, lock != 0);
}

int sa_touch_job(sa_session* session, const char* job_id, int32_t mod_time) {
    new_dbg_str(kTraceMask, "sa_touch_job()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr) {
        return missing_argument(2);
    }
    Exchange exchange(session, SA_REQ_TOUCH);
    exchange.text(38, job_id).integer(34, mod_time);
    return exchange.send(SA_ANS_STATUS) && exchange.status_answer(nullptr);
}

int sa_sanity_check(sa_session* session, int32_t app_type_mask, int32_t value_type,
                    int32_t field_const, const void* value, int32_t value_length,
                    const char* file_kind, char* job_id, uint32_t job_id_size, int32_t* result) {
    new_dbg_str(kTraceMask, "sa_sanity_check()");
    if (session == nullptr) return missing_argument(1);
    if (value == nullptr) {
        return missing_argument(2);
    }
    uint32_t size = 0;
    switch (value_type) {
        case 1:
        case 5:
            size = 4;
            break;
        case 2:
            size = value_length > 0 ? static_cast<uint32_t>(value_length) : 0;
            break;
        case 3:
            size = static_cast<uint32_t>(std::strlen(static_cast<const char*>(value)) + 1);
            break;
        default:
            size = 0;
            break;
    }
    Exchange exchange(session, SA_REQ_SANITY);
    exchange.integer(0, app_type_mask)
        .integer(1, value_type)
        .integer(2, field_const)
        .binary(3, size != 0 ? value : nullptr, size)
        .text(4, file_kind);
    if (!exchange.send(SA_ANS_SANITY)) return 0;
    char* error = nullptr;
    char* holder = nullptr;
    int read = exchange.read_elements([&](int16_t code) {
        if (code == 0) return read_int(exchange.message(), result);
        if (code == 1) {
            cv_free(&error);
            return cvm_get_string(exchange.message(), &error);
        }
        if (code == 2) {
            cv_free(&holder);
            return cvm_get_string(exchange.message(), &holder);
        }
        return -1;
    });
    int ok = read;
    if (ok && error != nullptr) ok = exchange.server_failure(&error);
    if (ok && holder != nullptr && job_id != nullptr)
        ok = copy_to_buffer(holder, job_id, job_id_size, 8) || exchange.fail();
    cv_free(&error);
    cv_free(&holder);
    return ok;
}

int sa_set_distribution_list(sa_session* session, const char* job_id, const char* const* job_ids,
                             int32_t count) {
    new_dbg_str(kTraceMask, "sa_set_distribution_list()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr || count < 0 || (count > 0 && job_ids == nullptr)) {
        return missing_argument(job_id == nullptr ? 2 : 3);
    }
    Exchange exchange(session, SA_REQ_SET_DIST_LIST);
    exchange.text(0, job_id).integer(1, count).end_mark();
    for (int32_t i = 0; i < count; ++i) exchange.text(2, job_ids[i]).end_mark();
    return exchange.send(SA_ANS_STATUS) && exchange.status_answer(nullptr);
}

int sa_create_group(sa_session* session, const char* first, const char* second, char* group_id,
                    uint32_t group_id_size) {
    new_dbg_str(kTraceMask, "sa_create_group()");
    if (session == nullptr) return missing_argument(1);
    Exchange exchange(session, SA_REQ_CREATE_GROUP);
    if (first != nullptr) exchange.text(0, first);
    if (second != nullptr) exchange.text(1, second);
    if (!exchange.send(SA_ANS_CREATE_GROUP)) return 0;
    StatusTextAnswer answer;
    if (!read_status_text(exchange, &answer, 0, 1, 2)) return 0;
    if (!answer.status) return exchange.server_failure(&answer.error);
    if (answer.text == nullptr) {
        new_dbg_str(kTraceMask, "sa_create_group() - returned success but group id was null");
        err_add_error(PLANTABLES_ERR_UNKSVRER);
        return exchange.fail();
    }
    if (!copy_to_buffer(answer.text, group_id, group_id_size, 4)) return exchange.fail();
    return 1;
}

}  // extern "C"
