// A job's include and exclude filter in its three forms: the old one (one
// include text with two switches, two exclude lists) that older hosts
// read, the new one (four lists of specification parts) and the list of
// records that editors show. The specifications themselves are converted
// by the foundation's filter module; this decides when and where to.
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "baselib/path_names.h"
#include "keytables.h"
#include "utils/settings.h"

namespace {

constexpr const char* kModule = "filter_forms";

// Job file keys of the filter.
enum : int32_t {
    kIsUpload = 51,
    kSourceDir = 52,
    kFileSpecs = 53,
    kTargetDir = 55,
    kRecursive = 56,
    kAllFiles = 58,
    kExclude = 62,
    kRecursiveExclude = 63,
    kIncludeNonRecursive = 171,
    kIncludeRecursive = 172,
    kExcludeNonRecursive = 173,
    kExcludeRecursive = 174,
    kFilterVersion = 175,
};

// The job's separator: that of its controller side, where the job's lists
// are typed and kept. The controller is a host of this system, so its form
// is Unix whatever its folder's bytes ("C:\s" and "" are Linux names too).
bool job_separator(conf_handle*, char* separator) {
    *separator = vx::names::separator(vx::names::Form::kUnix);
    return true;
}

bool holds_nothing(char* const* list) {
    int empty = 1;
    is_list_of_empty_strs(list, &empty);
    return list == nullptr || empty != 0;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The text with every trailing `separator` removed.
std::string without_trailing(const char* text, char separator) {
    std::string part = text != nullptr ? text : "";
    while (!part.empty() && part.back() == separator) part.pop_back();
    return part;
}

char* copy_of(const char* text, size_t length) {
    return strndup(text, length);
}

// Specification i of a basic filter as a record: parts cut to their noted
// lengths, and whether it names directories.
struct BasicSpec {
    const char* non_recursive;
    size_t non_recursive_length;
    const char* recursive;
    size_t recursive_length;
    bool directory;
};

BasicSpec basic_spec(const char* non_recursive, const char* recursive) {
    BasicSpec spec{non_recursive, std::strlen(non_recursive), recursive, std::strlen(recursive),
                   false};
    size_t& deciding =
        spec.recursive_length > 0 ? spec.recursive_length : spec.non_recursive_length;
    const char* text = spec.recursive_length > 0 ? recursive : non_recursive;
    if (deciding > 0 && is_separator(text[deciding - 1])) {
        spec.directory = true;
        --deciding;
    }
    return spec;
}

bool same_parts(const api_filter_spec& record, const BasicSpec& spec) {
    return std::strlen(record.non_recursive) == spec.non_recursive_length &&
           std::strncmp(record.non_recursive, spec.non_recursive, spec.non_recursive_length) == 0 &&
           std::strlen(record.recursive) == spec.recursive_length &&
           std::strncmp(record.recursive, spec.recursive, spec.recursive_length) == 0;
}

bool append_pair(ml_list* non_recursive, ml_list* recursive, const std::string& first,
                 const std::string& second) {
    return ml_add_element(non_recursive, first.c_str()) &&
           ml_add_element(recursive, second.c_str());
}

}  // namespace

extern "C" {

KEYTABLES_API int convert_new_to_old_filter(conf_handle* job, int* gentle, char*** gentle_list) {
    if (job == nullptr || gentle == nullptr || gentle_list == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "convert_new_to_old_filter",
                      job == nullptr ? "cf" : "gentle");
        return 0;
    }
    *gentle = 0;
    *gentle_list = nullptr;
    int32_t version = 0;
    if (!conf_get_int_field_by_const(job, kFilterVersion, &version)) return 0;
    if (version == 0) return 1;
    char separator = '/';
    if (!job_separator(job, &separator)) return 0;
    kt::OwnedList exclude_nonrec, exclude_rec, include_nonrec, include_rec;
    if (!kt::copy_list_field(job, kExcludeNonRecursive, &exclude_nonrec) ||
        !kt::copy_list_field(job, kExcludeRecursive, &exclude_rec) ||
        !kt::copy_list_field(job, kIncludeNonRecursive, &include_nonrec) ||
        !kt::copy_list_field(job, kIncludeRecursive, &include_rec))
        return 0;

    if (!holds_nothing(include_nonrec.items) || !holds_nothing(include_rec.items)) {
        int recursive = 0;
        char* include = nullptr;
        if (!convert_include_new_to_old(include_nonrec.items, include_rec.items, &recursive,
                                        &include, separator, gentle, gentle_list)) {
            cv_free(&include);
            err_add_error(ERR_GEN_GENERAL, "Failed to convert new include filter to old");
            return 0;
        }
        int ok =
            conf_set_string_field_by_const(job, kFileSpecs, include != nullptr ? include : "") &&
            conf_set_bool_field_by_const(job, kRecursive, recursive);
        cv_free(&include);
        if (!ok) return 0;
    }
    if (!holds_nothing(exclude_nonrec.items) || !holds_nothing(exclude_rec.items)) {
        kt::OwnedList exclude, recursive_exclude;
        if (!convert_exclude_new_to_old(exclude_nonrec.items, exclude_rec.items, &exclude.items,
                                        &recursive_exclude.items, separator)) {
            err_add_error(ERR_GEN_GENERAL, "Failed to convert new exclude filter to old");
            return 0;
        }
        if (!conf_set_ml_string_field_by_const(job, kExclude, exclude.items, nullptr) ||
            !conf_set_ml_string_field_by_const(job, kRecursiveExclude, recursive_exclude.items,
                                               nullptr))
            return 0;
    }
    return conf_set_int_field_by_const(job, kFilterVersion, 0) &&
           conf_set_ml_string_field_by_const(job, kIncludeNonRecursive, nullptr, nullptr) &&
           conf_set_ml_string_field_by_const(job, kIncludeRecursive, nullptr, nullptr) &&
           conf_set_ml_string_field_by_const(job, kExcludeNonRecursive, nullptr, nullptr) &&
           conf_set_ml_string_field_by_const(job, kExcludeRecursive, nullptr, nullptr);
}

KEYTABLES_API int convert_old_to_new_filter(conf_handle* job) {
    if (job == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "convert_old_to_new_filter", "cf");
        return 0;
    }
    int32_t version = 0;
    if (!conf_get_int_field_by_const(job, kFilterVersion, &version)) return 0;
    if (version > 0) return 1;
    char separator = '/';
    if (!job_separator(job, &separator)) return 0;
    char* specs = nullptr;
    int32_t all_files = 0, recursive = 0;
    kt::OwnedList exclude, recursive_exclude;
    if (!conf_get_string_field_by_const(job, kFileSpecs, &specs) ||
        !conf_get_bool_field_by_const(job, kAllFiles, &all_files) ||
        !conf_get_bool_field_by_const(job, kRecursive, &recursive) ||
        !kt::copy_list_field(job, kExclude, &exclude) ||
        !kt::copy_list_field(job, kRecursiveExclude, &recursive_exclude))
        return 0;

    kt::OwnedList include_nonrec, include_rec;
    if (!convert_include_old_to_new(specs != nullptr ? specs : "", all_files, recursive,
                                    &include_nonrec.items, &include_rec.items, separator)) {
        err_add_error(ERR_GEN_GENERAL, "Failed to convert old include filter to new");
        return 0;
    }
    if (!conf_set_ml_string_field_by_const(job, kIncludeNonRecursive, include_nonrec.items,
                                           nullptr) ||
        !conf_set_ml_string_field_by_const(job, kIncludeRecursive, include_rec.items, nullptr))
        return 0;
    kt::OwnedList exclude_nonrec, exclude_rec;
    if (!convert_exclude_old_to_new(exclude.items, recursive_exclude.items, &exclude_nonrec.items,
                                    &exclude_rec.items, separator)) {
        err_add_error(ERR_GEN_GENERAL, "Failed to convert old exclude filter to new");
        return 0;
    }
    return conf_set_ml_string_field_by_const(job, kExcludeNonRecursive, exclude_nonrec.items,
                                             nullptr) &&
           conf_set_ml_string_field_by_const(job, kExcludeRecursive, exclude_rec.items, nullptr) &&
           conf_set_int_field_by_const(job, kFilterVersion, 1) &&
           conf_set_string_field_by_const(job, kFileSpecs, "") &&
           conf_set_bool_field_by_const(job, kAllFiles, 0) &&
           conf_set_bool_field_by_const(job, kRecursive, 0) &&
           conf_set_ml_string_field_by_const(job, kExclude, nullptr, nullptr) &&
           conf_set_ml_string_field_by_const(job, kRecursiveExclude, nullptr, nullptr);
}

KEYTABLES_API int basic_filter_to_api_filter(char* const* non_recursive, char* const* recursive,
                                             api_filter_spec*** api_list) {
    if (non_recursive == nullptr || recursive == nullptr || api_list == nullptr) return 0;
    *api_list = nullptr;
    size_t slots = static_cast<size_t>(ml_list_count(non_recursive)) + 1;
    auto** list = static_cast<api_filter_spec**>(std::calloc(slots, sizeof(api_filter_spec*)));
    if (list == nullptr) return kt::memory_error("basic_filter_to_api_filter", kModule, __LINE__);
    size_t built = 0;
    for (size_t i = 0; non_recursive[i] != nullptr && recursive[i] != nullptr; ++i) {
        BasicSpec spec = basic_spec(non_recursive[i], recursive[i]);
        api_filter_spec* record = nullptr;
        for (size_t j = 0; j < built && record == nullptr; ++j) {
            if (same_parts(*list[j], spec)) record = list[j];
        }
        if (record == nullptr) {
            record = static_cast<api_filter_spec*>(std::calloc(1, sizeof(api_filter_spec)));
            if (record != nullptr) {
                list[built++] = record;
                record->non_recursive = copy_of(spec.non_recursive, spec.non_recursive_length);
                record->recursive = copy_of(spec.recursive, spec.recursive_length);
            }
            if (record == nullptr || record->non_recursive == nullptr ||
                record->recursive == nullptr) {
                free_api_filter_list(&list);
                return kt::memory_error("basic_filter_to_api_filter", kModule, __LINE__);
            }
        }
        (spec.directory ? record->dirs : record->files) = 1;
    }
    *api_list = list;
    return 1;
}

KEYTABLES_API int api_filter_to_basic_filter(api_filter_spec* const* api_list,
                                             char*** non_recursive, char*** recursive,
                                             char separator) {
    if (api_list == nullptr || non_recursive == nullptr || recursive == nullptr) return 0;
    const std::string one(1, separator);
    for (size_t i = 0; api_list[i] != nullptr; ++i) {
        const api_filter_spec& record = *api_list[i];
        const char* recursive_part = record.recursive != nullptr ? record.recursive : "";
        bool ok = true;
        if (recursive_part[0] == '\0') {
            std::string part = without_trailing(record.non_recursive, separator);
            if (record.files) ok = append_pair(non_recursive, recursive, part, "");
            if (ok && record.dirs) ok = append_pair(non_recursive, recursive, part + one, "");
        } else {
            std::string first = record.non_recursive != nullptr ? record.non_recursive : "";
            std::string part = without_trailing(recursive_part, separator);
            if (record.files) ok = append_pair(non_recursive, recursive, first, part);
            if (ok && record.dirs) ok = append_pair(non_recursive, recursive, first, part + one);
        }
        if (!ok) return 0;
    }
    return 1;
}

KEYTABLES_API void free_api_filter_list(api_filter_spec*** api_list) {
    if (api_list == nullptr || *api_list == nullptr) return;
    for (api_filter_spec** record = *api_list; *record != nullptr; ++record) {
        std::free((*record)->non_recursive);
        std::free((*record)->recursive);
        std::free(*record);
    }
    std::free(*api_list);
    *api_list = nullptr;
}

}  // extern "C"
