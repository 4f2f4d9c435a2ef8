// Break points of a job and the wake-up list of a held job.
#include "plantables_internal.h"

using namespace plantables;

namespace {

// The numbers passed on are the argument positions in the public calls, which all take the session
// first and the job id second. Callers return 0 at once when the check fails.
int check_job(sa_session* session, const char* job_id) {
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr) return missing_argument(2);
    return 1;
}

// Shared by set, add and clear, which differ only in request code and entries.
int set_or_add(sa_session* session, int16_t request, const char* job_id, const sa_bp_entry* entries,
               int32_t count, int32_t* answer) {
    if (!check_job(session, job_id)) return 0;
    // A null list is accepted when the count is 0; sa_clear_job_bp depends on that.
    if (count < 0 || (count > 0 && entries == nullptr)) return missing_argument(3);
    Exchange exchange(session, request);
    // The count goes ahead of the pairs: two entries give the elements 1, 2, 3, 4, 3, 4.
    exchange.text(1, job_id).integer(2, count);
    for (int32_t i = 0; i < count; ++i)
        exchange.text(3, entries[i].name).integer(4, entries[i].flag);
    // The scheduler sends no value: the caller's place reads 0.
    int32_t value = 0;
    // The caller's place is written only after both the exchange and the status have succeeded, so
    // a failure leaves it as it was.
    if (!exchange.send(SA_ANS_STATUS) || !exchange.status_answer(&value)) return 0;
    if (answer != nullptr) *answer = value;
    return 1;
}

// Answers of the form {integer, error text} or {text, integer, error text}.
int read_error_only(Exchange& exchange, int16_t error_code,
                    const std::function<int(int16_t)>& others) {
    char* error = nullptr;
    // The error element is taken here and each other code goes to the callback, which returns 1
    // when it has read the element, 0 when reading failed and -1 for a code it does not know.
    int read = exchange.read_elements([&](int16_t code) {
        if (code == error_code) {
            // Frees the text of an earlier error element, so that a repeated one does not leak it.
            cv_free(&error);
            return cvm_get_string(exchange.message(), &error);
        }
        return others(code);
    });
    if (!read) {
        cv_free(&error);
        return 0;
    }
    // The presence of an error text decides, even if it is empty or values came along with it: the
    // call then fails although the callback may already have stored them.
    if (error != nullptr) return exchange.server_failure(&error);
    return 1;
}

}  // namespace

extern "C" {

int sa_is_bp_set(sa_session* session, const char* job_id, const char* name, int32_t* answer) {
    new_dbg_str(kTraceMask, "sa_is_bp_set()");
    if (!check_job(session, job_id)) return 0;
    if (name == nullptr) return missing_argument(3);
    if (answer == nullptr) return missing_argument(4);
    Exchange exchange(session, SA_REQ_IS_BP_SET);
    exchange.text(1, job_id).text(2, name);
    if (!exchange.send(SA_ANS_IS_BP_SET)) return 0;
    // Here the error text is element 2 and the value element 1. The value is stored while the
    // elements are being read, so the caller should use it only when the call returns 1.
    return read_error_only(exchange, 2, [&](int16_t code) {
        if (code != 1) return -1;
        uint32_t value = 0;
        if (!cvm_get_int(exchange.message(), &value)) return 0;
        *answer = static_cast<int32_t>(value);
        return 1;
    });
}

int sa_set_job_bp(sa_session* session, const char* job_id, const sa_bp_entry* entries,
                  int32_t count, int32_t* answer) {
    new_dbg_str(kTraceMask, "sa_set_job_bp()");
    return set_or_add(session, SA_REQ_SET_BP, job_id, entries, count, answer);
}

int sa_add_job_bp(sa_session* session, const char* job_id, const sa_bp_entry* entries,
                  int32_t count, int32_t* answer) {
    new_dbg_str(kTraceMask, "sa_add_job_bp()");
    return set_or_add(session, SA_REQ_ADD_BP, job_id, entries, count, answer);
}

int sa_clear_job_bp(sa_session* session, const char* job_id, int32_t* answer) {
    new_dbg_str(kTraceMask, "sa_clear_job_bp()");
    // Clearing is a set request with a count of 0 and no entries.
    return set_or_add(session, SA_REQ_SET_BP, job_id, nullptr, 0, answer);
}

int sa_delete_job_bp(sa_session* session, const char* job_id, const char* const* names,
                     int32_t count, int32_t* answer) {
    new_dbg_str(kTraceMask, "sa_delete_job_bp()");
    if (!check_job(session, job_id)) return 0;
    if (count < 0 || (count > 0 && names == nullptr)) return missing_argument(3);
    Exchange exchange(session, SA_REQ_DELETE_BP);
    exchange.text(1, job_id).integer(2, count);
    // Only names are sent, without the flag that set and add put after each one.
    for (int32_t i = 0; i < count; ++i) exchange.text(3, names[i]);
    int32_t value = 0;
    if (!exchange.send(SA_ANS_STATUS) || !exchange.status_answer(&value)) return 0;
    if (answer != nullptr) *answer = value;
    return 1;
}

int sa_set_wakeup_list(sa_session* session, const char* job_id, const sa_wakeup_term* terms,
                       int32_t count, int32_t wake_on_all, int32_t timeout) {
    new_dbg_str(kTraceMask, "sa_set_wakeup_list()");
    if (!check_job(session, job_id)) return 0;
    if (count < 0 || (count > 0 && terms == nullptr)) return missing_argument(3);
    Exchange exchange(session, SA_REQ_SET_WAKEUP);
    exchange.text(1, job_id).integer(2, count).integer(3, wake_on_all).integer(4, timeout);
    // The end mark closes the head of the list before the terms begin. One term with two names
    // gives 1, 2, 3, 4, mark, 5, 6, mark, 7, 7.
    exchange.end_mark();
    for (int32_t i = 0; i < count; ++i) {
        const sa_wakeup_term& term = terms[i];
        // A term without a name array is sent with a count of 0, so the count agrees with the
        // names that follow and the null array is never read.
        int32_t names = term.names != nullptr ? term.number_of_names : 0;
        exchange.text(5, term.job_id).integer(6, names).end_mark();
        // No end mark after a term's names: the next term or the message's
        // own end mark follows them.
        for (int32_t n = 0; n < names; ++n) exchange.text(7, term.names[n]);
    }
    return exchange.send(SA_ANS_STATUS) && exchange.status_answer(nullptr);
}

int sa_get_job_last_reported_bp(sa_session* session, const char* job_id, sa_last_bp* record) {
    new_dbg_str(kTraceMask, "sa_get_job_last_reported_bp()");
    if (!check_job(session, job_id)) return 0;
    if (record == nullptr) return missing_argument(3);
    Exchange exchange(session, SA_REQ_LAST_BP);
    exchange.text(1, job_id);
    if (!exchange.send(SA_ANS_LAST_BP)) return 0;
    char* name = nullptr;
    // The error text is element 3 in this answer, because the name takes 1 and the value 2.
    int ok = read_error_only(exchange, 3, [&](int16_t code) {
        if (code == 1) {
            // A repeated name replaces the earlier one, which is freed first.
            cv_free(&name);
            return cvm_get_string(exchange.message(), &name);
        }
        if (code != 2) return -1;
        uint32_t value = 0;
        if (!cvm_get_int(exchange.message(), &value)) return 0;
        record->value = static_cast<int32_t>(value);
        return 1;
    });
    if (ok) {
        // The name is handed over only on success and is null when the answer held none. On
        // failure record->name is left alone, though record->value may already have been written.
        record->name = name;  // the caller's now, released with sa_free
    } else {
        cv_free(&name);
    }
    return ok;
}

}  // extern "C"
