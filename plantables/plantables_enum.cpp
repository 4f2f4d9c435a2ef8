// Job enumeration, job details and performance data.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "plantables_internal.h"

using namespace plantables;

struct sa_enum_context {
    conf_handle* handle = nullptr;
    conf_search_context* search = nullptr;
};

namespace {

// The sections of an enumeration answer; the library's own table.
const cf_key_def kEnumSection[] = {
    {0, "Enum Section", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {1, "Job Id", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {2, "Job Dir", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {3, "Job State", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {4, "Job Retries", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {5, "Job Location", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {6, "Job Modification", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {7, "Job Type", CF_TYPE_INT, nullptr, 0, 1, nullptr},
};

constexpr uint32_t kMaxPerformValues = 65536;

const char* key_of(int32_t constant) {
    return conf_get_field_name(kEnumSection, static_cast<int>(std::size(kEnumSection)), constant);
}

void free_context(sa_enum_context* context) {
    if (context == nullptr) return;
    if (context->search != nullptr) conf_free_search_context(context->search);
    if (context->handle != nullptr) conf_free_handle(&context->handle);
    delete context;
}

// Reads the answer text into a new enumeration; the text stays the caller's.
int make_context(const char* text, sa_enum_context** made) {
    auto* context = new (std::nothrow) sa_enum_context();
    if (context == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "sa_init_enum_jobs", "plantables_enum", __LINE__);
        return 0;
    }
    const char* failure = nullptr;
    if (!conf_allocate_handle(&context->handle)) {
        failure = "failed to allocate conf handle for enum";
    } else if (!conf_use_hash_table(context->handle, 1, 2000)) {
        failure = "failed to set hash config usage";
    } else if (!conf_read_buffer_to_handle(context->handle, text)) {
        failure = "failed to read enum buffer to handle";
    } else if (!conf_init_section_search_context(context->handle, &context->search)) {
        failure = "failed to initialize section search on enum handle";
    }
    if (failure != nullptr) {
        new_dbg_str(kTraceMask, "%s", failure);
        free_context(context);
        return 0;
    }
    *made = context;
    return 1;
}

// Fields are read by their names in the enumeration table: a section that
// lacks one fails, where binding the table would make it up empty.
int read_string(conf_handle* handle, const char* section, int32_t constant, const char** place,
                const char* name) {
    char* value = nullptr;
    if (!conf_get_string_field(handle, section, key_of(constant), &value)) {
        err_add_error(PLANTABLES_ERR_GTFLD, name);
        return 0;
    }
    *place = value;
    return 1;
}

int read_int(conf_handle* handle, const char* section, int32_t constant, int32_t* place,
             const char* name) {
    if (!conf_get_int_field(handle, section, key_of(constant), place)) {
        err_add_error(PLANTABLES_ERR_GTFLD, name);
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

int sa_init_enum_jobs(sa_session* session, int32_t state_mask, const char* job_id,
                      const char* job_name, int32_t app_type_mask, const char* group,
                      int32_t by_father, sa_enum_context** context) {
    new_dbg_str(kTraceMask, "sa_init_enum_jobs()");
    if (session == nullptr) return missing_argument(1);
    if (context == nullptr) return missing_argument(4);
    *context = nullptr;
    Exchange exchange(session, SA_REQ_ENUM);
    exchange.integer(1, state_mask)
        .text(2, job_id)
        .text(3, job_name)
        .integer(4, app_type_mask)
        .text(5, group)
        .integer(6, by_father);
    if (!exchange.send(SA_ANS_ENUM)) return 0;
    int status = 0;
    void* text = nullptr;
    uint32_t length = 0;
    char* error = nullptr;
    int read = exchange.read_elements([&](int16_t code) {
        if (code == 1) return cvm_get_bool(exchange.message(), &status);
        if (code == 2) {
            cv_free(&text);
            return cvm_get_void(exchange.message(), &text, &length);
        }
        if (code == 3) {
            cv_free(&error);
            return cvm_get_string(exchange.message(), &error);
        }
        return -1;
    });
    int ok = read;
    if (ok && !status) {
        ok = exchange.server_failure(&error);
    } else if (ok && (text == nullptr || length == 0)) {
        new_dbg_str(kTraceMask, "got empty enum answer from server");
    } else if (ok) {
        // The copy the message layer made ends with a NUL behind the bytes.
        ok = make_context(static_cast<const char*>(text), context) || exchange.fail();
    }
    cv_free(&text);
    cv_free(&error);
    return ok;
}

int sa_get_next_job(sa_enum_context* context, sa_job_entry* entry) {
    if (context == nullptr) return plantables::bad_parameter(1);
    if (entry == nullptr) return plantables::bad_parameter(2);
    const char* section = nullptr;
    if (!conf_get_next_section(context->search, &section) || section == nullptr) {
        err_clear_error_stack();
        err_add_error(PLANTABLES_ERR_NSEC);
        return 0;
    }
    sa_job_entry read{};
    conf_handle* h = context->handle;
    if (!read_string(h, section, 1, &read.job_id, "job_id") ||
        !read_string(h, section, 2, &read.job_dir, "job_dir") ||
        !read_int(h, section, 3, &read.job_state, "job_state") ||
        !read_int(h, section, 4, &read.number_of_retries, "number_of_retries") ||
        !read_string(h, section, 5, &read.job_location, "job_location") ||
        !read_int(h, section, 6, &read.job_modification_time, "job_modification_time")) {
        return 0;
    }
    new_dbg_str(kTraceMask, "sa_get_next_job - mod time %d()", read.job_modification_time);
    if (!read_int(h, section, 7, &read.job_type, "job_type")) return 0;
    new_dbg_str(kTraceMask, "sa_get_next_job - job type (%d)", read.job_type);
    *entry = read;
    return 1;
}

int sa_free_enum_context(sa_enum_context* context) {
    free_context(context);
    return 1;
}

int sa_get_sched_details(sa_session* session, const char* job_id, const char* location,
                         int32_t level, int32_t* mod_time, char** details, int32_t* length) {
    new_dbg_str(kTraceMask, "sa_get_sched_details()");
    if (session == nullptr) return missing_argument(1);
    if (job_id == nullptr) return missing_argument(2);
    if (details == nullptr) return missing_argument(4);
    if (length == nullptr) return missing_argument(5);
    Exchange exchange(session, SA_REQ_DETAILS);
    exchange.text(1, job_id).text(3, location).integer(2, level);
    if (!exchange.send(SA_ANS_DETAILS)) {
        if (err_get_error_code(0) == PLANTABLES_ERR_NOTSUP)
            new_dbg_str(kTraceMask, "sa_get_sched_details() - JOBPLANNER_UNSUPPORTED");
        return 0;
    }
    int status = 0;
    void* text = nullptr;
    uint32_t size = 0;
    char* error = nullptr;
    int read = exchange.read_elements([&](int16_t code) {
        if (code == 1) return cvm_get_bool(exchange.message(), &status);
        if (code == 2) {
            cv_free(&text);
            return cvm_get_void(exchange.message(), &text, &size);
        }
        if (code == 3) {
            uint32_t value = 0;
            if (!cvm_get_int(exchange.message(), &value)) return 0;
            if (mod_time != nullptr) *mod_time = static_cast<int32_t>(value);
            return 1;
        }
        if (code == 4) {
            cv_free(&error);
            return cvm_get_string(exchange.message(), &error);
        }
        return -1;
    });
    int ok = read;
    if (ok && !status) {
        new_dbg_str(kTraceMask, "sa_get_sched_details() failed #1");
        ok = exchange.server_failure(&error);
    } else if (ok && (text == nullptr || size == 0)) {
        new_dbg_str(kTraceMask, "sa_get_sched_details() failed #2 - buffer is NULL or size is 0");
        err_add_error(PLANTABLES_ERR_UNKSVRER);
        ok = exchange.fail();
    } else if (ok) {
        // The message layer's copy already is a new buffer of the caller's.
        *details = static_cast<char*>(text);
        *length = static_cast<int32_t>(size);
        text = nullptr;
        new_dbg_str(kTraceMask, "sa_get_sched_details() - success #3");
    }
    cv_free(&text);
    cv_free(&error);
    return ok;
}

int sa_query_perform_data(sa_session* session, const char* name, int32_t* lower, int32_t* upper,
                          char** values, int32_t* count) {
    new_dbg_str(0x3000, "sa_query_perform_data()");
    if (session == nullptr) return missing_argument(1);
    if (values != nullptr) *values = nullptr;
    if (count != nullptr) *count = 0;
    Exchange exchange(session, SA_REQ_PERFORM);
    exchange.text(0, name)
        .integer(1, lower != nullptr ? *lower : 0)
        .integer(2, upper != nullptr ? *upper : 0);
    if (!exchange.send(SA_ANS_PERFORM, Unsupported::kPerform)) {
        if (err_get_error_code(0) == PLANTABLES_ERR_UNEXP)
            new_dbg_str(0x3000, "failed PLANTABLES_UNEXP_MESSAGE");
        return 0;
    }
    // The answer: the count, the values in order, then the two bounds.
    bool have_count = false;
    uint32_t number = 0;
    std::vector<std::string> texts;
    int32_t low = 0;
    int32_t high = 0;
    int read = exchange.read_elements([&](int16_t code) {
        cvm_message* message = exchange.message();
        uint32_t value = 0;
        if (code == SD_QUERY_PERFORM_DATA_ANS_SIZE && !have_count) {
            have_count = cvm_get_int(message, &number) != 0;
            return have_count ? 1 : 0;
        }
        if (code == SD_QUERY_PERFORM_DATA_ANS_VALUE) {
            char* text = nullptr;
            if (!cvm_get_string(message, &text)) return 0;
            texts.emplace_back(text != nullptr ? text : "");
            cv_free(&text);
            return 1;
        }
        if (code == SD_QUERY_PERFORM_DATA_ANS_LOWER || code == SD_QUERY_PERFORM_DATA_ANS_UPPER) {
            if (!cvm_get_int(message, &value)) return 0;
            (code == SD_QUERY_PERFORM_DATA_ANS_LOWER ? low : high) = static_cast<int32_t>(value);
            return 1;
        }
        return -1;
    });
    if (!read) return 0;
    // A count beyond any real counter set is a malformed answer, not a
    // reason to reserve gigabytes of slots.
    if (!have_count || number > kMaxPerformValues) {
        err_add_error(PLANTABLES_ERR_COMMER);
        return exchange.fail();
    }
    char* slots = nullptr;
    int32_t slot_count = static_cast<int32_t>(number);
    if (slot_count > 0) {
        slots =
            static_cast<char*>(std::calloc(static_cast<size_t>(slot_count), SA_PERFORM_SLOT_SIZE));
        if (slots == nullptr) {
            err_add_error(ERR_GEN_MEMORY, "sa_query_perform_data", "plantables_enum", __LINE__);
            return exchange.fail();
        }
        for (int32_t i = 0; i < slot_count; ++i) {
            char* slot = slots + static_cast<size_t>(i) * SA_PERFORM_SLOT_SIZE;
            bool present = static_cast<size_t>(i) < texts.size() &&
                           texts[static_cast<size_t>(i)].size() < SA_PERFORM_SLOT_SIZE;
            // A value that did not come, or does not fit its slot, reads "-1".
            std::strcpy(slot, present ? texts[static_cast<size_t>(i)].c_str() : "-1");
            if (present) {
                new_dbg_str(0x3000, "data[%d]=%s", i, slot);
            } else {
                new_dbg_str(0x3000, "data[%d]=%s(default)", i, slot);
            }
        }
    }
    if (lower != nullptr) *lower = low;
    if (upper != nullptr) *upper = high;
    if (values != nullptr) {
        *values = slots;
    } else {
        std::free(slots);
    }
    if (count != nullptr) *count = slot_count > 0 ? slot_count : 0;
    return 1;
}

}  // extern "C"
