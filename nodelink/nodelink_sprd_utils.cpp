// Job control tables (jobs and distributions), the abort of a distribution,
// and the files of a distribution's submit directory.
#include "nodelink_sprd_utils.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nodelink_internal.h"

using namespace nodelink;

namespace {

constexpr size_t kSubmitNameSize = 100;

bool add_optional(cvm_message* m, int code, const char* text) {
    return text == nullptr || cvm_set_string(m, static_cast<int16_t>(code), text);
}

// Fills one entry of a control answer from its elements up to code 10.
bool read_control_entry(cvm_message* m, control_req* entry, bool distribution) {
    int16_t code = 0;
    while (next_code(m, &code) && code != API_END_OF_STRUCT) {
        std::string text;
        bool ok = true;
        if (code == API_ANSWER_RESULT) {
            ok = get_int(m, &entry->result);
        } else if (code == API_ANSWER_ERROR_MSG) {
            ok = get_string(m, &text);
            if (ok) {
                std::free(entry->error_message);
                entry->error_message = nullptr;
                ok = dup_out(text, &entry->error_message, "nodelink_control");
            }
        } else if (distribution && code == API_ANSWER_ERROR_CODE) {
            ok = get_int(m, &entry->error_code);
        } else if (distribution && code == API_ANSWER_SPRD_CONTROL_ID) {
            ok = get_string(m, &text) && copy_out(text, entry->job_id, sizeof entry->job_id,
                                                  "nodelink_sprd_control", "control_id");
        } else {
            ok = skip_unknown(m, code);
        }
        if (!ok) return false;
    }
    return true;
}

bool build_control(cvm_message* m, control_req** table, int count, const int* scope) {
    for (int i = 0; i < count; ++i) {
        control_req* entry = table[i];
        if (entry == nullptr) return param_error("nodelink_control", "control_req_table");
        bool ok =
            (scope == nullptr ||
             cvm_set_int(m, API_REQUEST_CONTROL_SCOPE, static_cast<uint32_t>(*scope))) &&
            cvm_set_string(m, API_REQUEST_UNIQUE_ID, entry->job_id) &&
            cvm_set_int(m, API_REQUEST_CONTROL_OPERATION,
                        static_cast<uint32_t>(entry->operation)) &&
            add_optional(m, API_REQUEST_CONTROL_PARAMS, entry->parameters) &&
            (scope != nullptr || add_optional(m, API_REQUEST_CONTROL_JOB_GROUP, entry->group)) &&
            cvm_insert_code(m, API_END_OF_STRUCT);
        if (!ok) return false;
    }
    return true;
}

int control_failed() {
    err_add_error(ERR_CONTROL);
    return 0;
}

}  // namespace

namespace nodelink {

bool find_submit_files(const char* dir, std::vector<std::string>* names) {
    DIR* stream = ::opendir(dir);
    if (stream == nullptr) {
        err_set_system_error(0);
        err_add_error(0x1712, dir);  // FIL SEARCH
        return false;
    }
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat facts {};
        std::string path = std::string(dir) + "/" + name;
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
        if (name.size() >= kSubmitNameSize) {
            ::closedir(stream);
            return param_error("find_submit_files", "file_name");
        }
        names->push_back(name);
    }
    ::closedir(stream);
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace nodelink

int nodelink_control(nodelink_session* session, control_req** table, int count) {
    if (session == nullptr) return param_error("nodelink_control", "session"), control_failed();
    if (table == nullptr || count < 0)
        return param_error("nodelink_control", "control_req_table"), control_failed();
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_CONTROL, API_REQUEST_COMMAND) &&
              build_control((m = message.get()), table, count, nullptr) && exchange(session, m) &&
              expect_code(m, API_ANSWER_CONTROL) && expect_code(m, API_ANSWER_CONTROL_RESULTS);
    // An answer that ends early leaves the remaining entries as they were.
    for (int i = 0; ok && i < count; ++i) ok = read_control_entry(m, table[i], false);
    return ok ? 1 : control_failed();
}

int nodelink_sprd_control(nodelink_session* session, control_req** table, int count, int scope,
                          int* affected, control_req*** result) {
    const char* function = "nodelink_sprd_control";
    if (session == nullptr) return param_error(function, "session"), control_failed();
    if (table == nullptr || count < 0 || affected == nullptr || result == nullptr)
        return param_error(function, "control_req_table"), control_failed();
    *affected = 0;
    *result = nullptr;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_CONTROL, API_REQUEST_SPRD_COMMAND) &&
              build_control((m = message.get()), table, count, &scope) && exchange(session, m) &&
              expect_code(m, API_ANSWER_CONTROL) && expect_code(m, API_ANSWER_CONTROL_RESULTS);
    if (!ok) return control_failed();
    int16_t code = 0;
    int32_t jobs = 0;
    if (!cvm_get_code(m, &code)) return control_failed();
    if (code != API_ANSWER_AFFECTED_JOBS) {
        NL_TRACE("nodelink_sprd_control : code %d where the affected jobs were expected\n", code);
        return 1;
    }
    if (!get_int(m, &jobs) || !plausible_count(m, jobs)) return control_failed();
    if (jobs == 0) return 1;
    auto** made = static_cast<control_req**>(
        std::calloc(static_cast<size_t>(jobs) + 1, sizeof(control_req*)));
    if (made == nullptr) return memory_error(function, __LINE__), control_failed();
    for (int32_t i = 0; ok && i < jobs; ++i) {
        made[i] = static_cast<control_req*>(std::calloc(1, sizeof(control_req)));
        ok = made[i] != nullptr ? read_control_entry(m, made[i], true)
                                : memory_error(function, __LINE__);
    }
    if (!ok) {
        nodelink_free_control_request_table(made, jobs);
        return control_failed();
    }
    *affected = jobs;
    *result = made;
    return 1;
}

int nodelink_free_control_request_table(control_req** table, int count) {
    if (table == nullptr) return 1;
    for (int i = 0; i < count && table[i] != nullptr; ++i) {
        std::free(table[i]->error_message);
        std::free(table[i]);
    }
    std::free(table);
    return 1;
}

int nodelink_sprd_abort(nodelink_session* session, const char* distribution_id, int* count,
                        char** ids) {
    const char* function = "nodelink_sprd_abort";
    if (session == nullptr) return param_error(function, "session");
    if (distribution_id == nullptr || count == nullptr || ids == nullptr)
        return param_error(function, "sprd_id");
    *count = 0;
    *ids = nullptr;
    Message message;
    cvm_message* m = nullptr;
    int32_t jobs = 0;
    bool ok = prepare_query(message, API_REQUEST_CONTROL, API_REQUEST_SPRD_COMMAND) &&
              cvm_set_string((m = message.get()), API_REQUEST_SPRD_ABORT_ID, distribution_id) &&
              exchange(session, m) && expect_code(m, API_ANSWER_SPRD_ABORT) &&
              read_int(m, API_ANSWER_SPRD_ABORT_COUNT, &jobs) && plausible_count(m, jobs);
    if (!ok) return 0;
    if (jobs == 0) return 1;
    char* slots = static_cast<char*>(std::calloc(static_cast<size_t>(jobs), NODELINK_SPRD_ID_SIZE));
    if (slots == nullptr) return memory_error(function, __LINE__);
    for (int32_t i = 0; ok && i < jobs; ++i) {
        std::string id;
        ok = read_string(m, API_ANSWER_SPRD_ABORT_JOB, &id) &&
             copy_out(id, slots + static_cast<size_t>(i) * NODELINK_SPRD_ID_SIZE,
                      NODELINK_SPRD_ID_SIZE, function, "sprd_job_id");
    }
    if (!ok) {
        std::free(slots);
        return 0;
    }
    *count = jobs;
    *ids = slots;
    return 1;
}
