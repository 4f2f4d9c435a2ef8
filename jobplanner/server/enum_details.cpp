// Enumeration of jobs (request 9) and job details (request 11).
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/server.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kAnswerHashRows = 2000;

const cf_key_def kEnumTable[] = {
    {0, "Enum Section", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {1, "Job Id", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {2, "Job Dir", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {3, "Job State", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {4, "Job Retries", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {5, "Job Location", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {6, "Job Modification", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {7, "Job Type", CF_TYPE_INT, nullptr, 0, 1, nullptr},
};

struct EnumQuery {
    int32_t state_mask = -1;
    std::string id_pattern;
    std::string name_pattern;
    int32_t type_mask = -1;
    std::string group;
    int32_t father = -1;
};

bool ends_with(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

bool matches(const std::string& pattern, const char* text) {
    return pattern.empty() || match_wildcard(pattern.c_str(), text != nullptr ? text : "", 0);
}

// Opens a job file through the cache, or its archived form when it moved
// meanwhile; *opened names what was opened and *modified its time. The
// time is taken before the read: a write that comes between shows as a
// change the next time, whereas a time taken after the read could stand
// for a state the answer does not hold, and a list would keep that state.
bool open_cached(const std::string& path, const std::string& id, conf_handle** handle,
                 std::string* opened, int32_t* modified) {
    *opened = path;
    *modified = static_cast<int32_t>(modification_time(path));
    if (cconf_allocate_handle(handle, path.c_str(), get_sched_file_table(0), get_Num_SchedFile()))
        return true;
    if (file_exists(path)) return false;
    err_clear_error_stack();
    *opened = join(sched_get_private_dir(), id + ".archive");
    *modified = static_cast<int32_t>(modification_time(*opened));
    return cconf_allocate_handle(handle, opened->c_str(), get_sched_file_table(0),
                                 get_Num_SchedFile()) != 0;
}

// Adds one job to the answer when it matches and the session may see it.
bool enum_jobs(const Session& session, const EnumQuery& query, const std::string& path,
               conf_handle* answer, int* count) {
    std::string name = path.substr(path.rfind('/') + 1);
    std::string id = name.substr(0, name.rfind('.'));
    if (!is_plain_job_id(id.c_str())) return false;
    conf_handle* handle = nullptr;
    std::string opened;
    int32_t modified = 0;
    if (!open_cached(path, id, &handle, &opened, &modified)) return false;
    struct Release {
        const std::string& name;
        ~Release() { cconf_free_handle(name.c_str()); }
    } release{opened};
    int32_t state = 0, type = 0, retries = 0;
    char* job_name = nullptr;
    char* job_id = nullptr;
    char* location = nullptr;
    if (!conf_get_int_field_by_const(handle, SCHED_STATE, &state)) return false;
    int bit = translate_job_state(state);
    if (bit == 0 || (bit & query.state_mask) == 0) return false;
    if (!conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type) ||
        (type & query.type_mask) == 0)
        return false;
    if (!query.name_pattern.empty() &&
        (!conf_get_string_field_by_const(handle, SCHED_JOB_NAME, &job_name) ||
         !matches(query.name_pattern, job_name)))
        return false;
    if (!conf_get_string_field_by_const(handle, SCHED_JOB_ID, &job_id) ||
        !conf_get_int_field_by_const(handle, SCHED_CURRENT_RETRIES, &retries) ||
        !conf_get_string_field_by_const(handle, SCHED_LOCATION, &location))
        return false;
    std::string id_text = job_id != nullptr ? job_id : "";
    std::string location_text = location != nullptr ? location : "";
    if (!operation_allowed_to_user(session, "", id_text.c_str())) {
        new_dbg_str(kTrace, "user not in privileged users list");
        err_clear_error_stack();
        return false;
    }
    Location where;
    if (!location_from_name(location_text.c_str(), &where) || !is_plain_job_id(id_text.c_str()))
        return false;
    std::string section = "enum_ans_" + std::to_string(*count);
    bool ok = conf_set_section(answer, section.c_str(), kEnumTable,
                               static_cast<int>(std::size(kEnumTable))) &&
              conf_set_string_field_by_section(answer, section.c_str(), 1, id_text.c_str()) &&
              conf_set_string_field_by_section(answer, section.c_str(), 2,
                                               job_dir_of(where, id_text.c_str()).c_str()) &&
              conf_set_int_field_by_section(answer, section.c_str(), 3, bit) &&
              conf_set_int_field_by_section(answer, section.c_str(), 4, retries) &&
              conf_set_string_field_by_section(answer, section.c_str(), 5, location_text.c_str()) &&
              conf_set_int_field_by_section(answer, section.c_str(), 6, modified) &&
              conf_set_int_field_by_section(answer, section.c_str(), 7, type);
    if (ok) ++*count;
    return ok;
}

int enum_request(ServerState* server, const Session& session, const EnumQuery& query,
                 std::string* text) {
    const char* private_dir = sched_get_private_dir();
    const char* filter_dir = sched_get_filter_dir();
    if (private_dir == nullptr || filter_dir == nullptr) {
        err_add_error(kErrGetDir, "private dir");
        return 0;
    }
    conf_handle* answer = nullptr;
    if (!conf_allocate_handle(&answer) || !conf_use_hash_table(answer, 1, kAnswerHashRows)) {
        conf_free_handle(&answer);
        return 0;
    }
    int count = 0;
    if (!query.group.empty()) {
        if (const JobGroup* group = find_group(server->groups, query.group.c_str())) {
            for (const std::string& member : group->members) {
                char* file = get_private_file_name(member.c_str());
                if (file == nullptr) continue;
                std::string path = file;
                cv_free(&file);
                if (!matches(query.id_pattern, member.c_str())) continue;
                enum_jobs(session, query, path, answer, &count);
            }
        }
    } else if (DIR* stream = opendir(private_dir)) {
        std::vector<std::string> names;
        while (dirent* entry = readdir(stream)) names.emplace_back(entry->d_name);
        closedir(stream);
        for (const std::string& name : names) {
            if (name == "." || name == ".." || ends_with(name, ".temp") ||
                ends_with(name, ".lock") || ends_with(name, "tmp_submit") ||
                ends_with(name, "filter") || (query.father > 0 && ends_with(name, "fsched")))
                continue;
            std::string stem = name.substr(0, name.rfind('.'));
            if (stem.size() > 5 && stem.compare(0, 4, "tmp_") == 0) continue;
            if (!query.id_pattern.empty()) {
                if (!matches(query.id_pattern, stem.c_str())) continue;
            } else {
                std::string id = name.substr(0, name.find('.'));
                if (file_exists(join(filter_dir, id + ".filter"))) continue;
                if (query.father > 0 && file_exists(join(filter_dir, id + ".fsched"))) continue;
            }
            if (!enum_jobs(session, query, join(private_dir, name), answer, &count))
                new_dbg_str(kTrace, "enum - insert job failed");
            err_clear_error_stack();
        }
    }
    int ok = 1;
    if (count > 0) {
        char* buffer = nullptr;
        int length = 0;
        ok = conf_write_buffer(answer, &buffer, &length);
        if (ok) text->assign(buffer, static_cast<size_t>(length));
        conf_free_buffer(&buffer);
    }
    conf_free_handle(&answer);
    return ok;
}

int get_job_details(const Session& session, const std::string& id, int32_t level, std::string* text,
                    int32_t* modified) {
    if (id.empty()) {
        err_add_error(kErrParams, "get_job_details", "job_id");
        return 0;
    }
    if (!operation_allowed_to_user(session, "", id.c_str())) return 0;
    char* file = get_private_file_name(id.c_str());
    if (file == nullptr) {
        err_add_error(kErrNoJob, id.c_str());
        return 0;
    }
    std::string path = file;
    cv_free(&file);
    conf_handle* handle = nullptr;
    std::string opened;
    if (!open_cached(path, id, &handle, &opened, modified)) {
        err_add_error(kErrNoJob, id.c_str());
        return 0;
    }
    const cf_key_def* rows = nullptr;
    int count = 0;
    if (level == 0) {
        rows = get_basic_query_table();
        count = get_Num_BasicQuery();
    } else if (level == 1 || level == 2) {
        rows = get_query_fields_table();
        count = get_Num_QueryFields();
    }
    int32_t state = 0;
    int bit = 0;
    conf_handle* answer = nullptr;
    int ok = 0;
    // Every way out names its cause: a console shows the text, and an empty
    // one says nothing. A level without fields answers an empty text.
    if (!conf_get_int_field_by_const(handle, SCHED_STATE, &state)) {
        err_add_error(kErrFieldRead, "State");
    } else if ((bit = translate_job_state(state)) == 0) {
        std::string value = "State=" + std::to_string(state);
        err_add_error(kErrParam, value.c_str());
    } else if (!conf_allocate_handle(&answer)) {
        err_add_error(kErrAllocHandle);
    } else {
        ok = rows == nullptr || (conf_copy_handle_by_table(handle, answer, rows, count) &&
                                 conf_set_int_field_by_const(answer, SCHED_STATE, bit));
        if (!ok && err_get_stack_depth() == 0) err_add_error(kErrFieldUpdate, "State");
    }
    cconf_free_handle(opened.c_str());
    if (ok) {
        char* buffer = nullptr;
        int length = 0;
        ok = conf_write_buffer(answer, &buffer, &length);
        if (ok)
            text->assign(buffer, static_cast<size_t>(length));
        else if (err_get_stack_depth() == 0)
            err_add_error(kErrConfWrite, id.c_str());
        conf_free_buffer(&buffer);
    }
    conf_free_handle(&answer);
    return ok;
}

}  // namespace

int sas_handle_enum(ServerState* server, Session* session) {
    EnumQuery query;
    cvm_message* message = session->message;
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code) || code == CVM_END_CODE) break;
        uint32_t number = 0;
        char* text = nullptr;
        int ok = 1;
        switch (code) {
            case 1:
            case 4:
            case 6:
                ok = cvm_get_int(message, &number);
                (code == 1   ? query.state_mask
                 : code == 4 ? query.type_mask
                             : query.father) = static_cast<int32_t>(number);
                break;
            case 2:
            case 3:
            case 5:
                ok = cvm_get_string(message, &text);
                if (ok && text != nullptr)
                    (code == 2   ? query.id_pattern
                     : code == 3 ? query.name_pattern
                                 : query.group) = text;
                cv_free(&text);
                break;
            default:
                ok = cvm_skip_element(message);
                break;
        }
        if (!ok) return 0;
    }
    err_clear_error_stack();
    std::string answer;
    if (!enum_request(server, *session, query, &answer))
        return sas_send_failure(session, SA_REQ_ENUM);
    cvm_init_handle(message);
    cvm_insert_code(message, SA_ANS_ENUM);
    cvm_set_bool(message, 1, 1);
    cvm_set_void(message, 2, answer.data(), static_cast<uint32_t>(answer.size()));
    return sas_send(session);
}

int sas_handle_details(ServerState*, Session* session) {
    std::string id;
    int32_t level = 0;
    cvm_message* message = session->message;
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code) || code == CVM_END_CODE) break;
        uint32_t number = 0;
        char* text = nullptr;
        int ok = 1;
        if (code == 1) {
            ok = cvm_get_string(message, &text);
            if (ok && text != nullptr) id = text;
            cv_free(&text);
        } else if (code == 2) {
            ok = cvm_get_int(message, &number);
            level = static_cast<int32_t>(number);
        } else {
            ok = cvm_skip_element(message);
        }
        if (!ok) return 0;
    }
    err_clear_error_stack();
    std::string answer;
    int32_t modified = 0;
    if (!get_job_details(*session, id, level, &answer, &modified))
        return sas_send_failure(session, SA_REQ_DETAILS);
    cvm_init_handle(message);
    cvm_insert_code(message, SA_ANS_DETAILS);
    cvm_set_bool(message, 1, 1);
    if (!answer.empty())
        cvm_set_void(message, 2, answer.data(), static_cast<uint32_t>(answer.size()));
    cvm_set_int(message, 3, static_cast<uint32_t>(modified));
    return sas_send(session);
}

}  // namespace jobplanner
