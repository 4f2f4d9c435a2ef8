// Filter parameter files of the snapshot list producer, one per side of a
// job, with the job's user-defined list (UDL) among the includes, and the
// encoding helpers for readers of such lists.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"
#include "keytables.h"
#include "utils/settings.h"
#include "utils/udl_reader.h"

namespace {

constexpr const char* kModule = "filter_param_files";

// Job file keys.
enum : int32_t {
    kSourceDir = 52,
    kTargetDir = 55,
    kIgnoreInvalidNames = 64,
    kLinksToFiles = 82,
    kLinksToDirs = 83,
    kFollowLinksToDirs = 84,
    kIgnoreHiddenFiles = 88,
    kIncludeNonRecursive = 171,
    kIncludeRecursive = 172,
    kExcludeNonRecursive = 173,
    kExcludeRecursive = 174,
    kActualFilterVersion = 392,
};

// Filter parameter file keys.
enum : int32_t {
    kFilterExcludeNonRecursive = 1,
    kFilterExcludeRecursive = 2,
    kFilterIgnoreRecycle = 3,
    kFilterIgnoreConfig = 4,
    kFilterIgnoreHidden = 6,
    kFilterLinksToFiles = 7,
    kFilterLinksToDirs = 8,
    kFilterFollowLinks = 9,
    kFilterCaseSensitive = 10,
    kFilterIgnoreInvalidNames = 11,
    kFilterIncludeNonRecursive = 12,
    kFilterIncludeRecursive = 13,
    kFilterBaseDir = 14,
};

constexpr int kErrNoUdl = 0x1740;  // "User Defined List <%s> does not exist"

// The job's lists are in the controller's form, which is Unix: a Unix side
// takes every entry as it is ("\" is a byte of a name there) but for the
// lists' folder mark, whose Unix form is "/": the closing "\" of a part
// that names a folder, that is a non-recursive part with a recursive one
// beside it (the folder the pattern applies below), and the "*\" of every
// folder. Any other closing "\" is a name's, as in a file named "x\".
void to_unix_folder_marks(ml_list non_recursive, ml_list recursive) {
    auto mark = [](char* entry) {
        size_t length = std::strlen(entry);
        if (length > 0 && entry[length - 1] == '\\') entry[length - 1] = '/';
    };
    for (size_t i = 0; non_recursive != nullptr && recursive != nullptr &&
                       non_recursive[i] != nullptr && recursive[i] != nullptr;
         ++i) {
        if (*recursive[i] != '\0') mark(non_recursive[i]);
        if (std::strcmp(recursive[i], "*\\") == 0) mark(recursive[i]);
    }
}

// A side that declares itself a Windows host reads its names in the NT
// form, where a "\" can only be a separator (no Windows name holds one):
// its entries get "\" between their elements, and a "\" typed for it
// stays one.
bool to_nt_form(ml_list list) {
    using vx::names::Form;
    for (char** entry = list; entry != nullptr && *entry != nullptr; ++entry) {
        std::string converted;
        vx::names::convert(*entry, Form::kNT, Form::kNT, &converted);
        char* copy = strdup(converted.c_str());
        if (copy == nullptr) return kt::memory_error("to_nt_form", kModule, __LINE__);
        std::free(*entry);
        *entry = copy;
    }
    return true;
}

bool copy_int(conf_handle* job, int32_t from, conf_handle* filter, int32_t to) {
    int32_t value = 0;
    return conf_get_int_field_by_const(job, from, &value) &&
           conf_set_int_field_by_const(filter, to, value);
}

bool copy_bool(conf_handle* job, int32_t from, conf_handle* filter, int32_t to) {
    int32_t value = 0;
    return conf_get_bool_field_by_const(job, from, &value) &&
           conf_set_bool_field_by_const(filter, to, value);
}

bool set_side(conf_handle* job, conf_handle* filter, bool source_side) {
    char* base = nullptr;
    if (!conf_get_string_field_by_const(job, source_side ? kSourceDir : kTargetDir, &base) ||
        !conf_set_string_field_by_const(filter, kFilterBaseDir, base != nullptr ? base : ""))
        return false;
    if (source_side) {
        return copy_int(job, kLinksToFiles, filter, kFilterLinksToFiles) &&
               copy_int(job, kLinksToDirs, filter, kFilterLinksToDirs) &&
               copy_bool(job, kFollowLinksToDirs, filter, kFilterFollowLinks);
    }
    // The target side never follows links, whatever the job asks of its
    // source.
    return conf_set_int_field_by_const(filter, kFilterLinksToFiles, 1) &&
           conf_set_int_field_by_const(filter, kFilterLinksToDirs, 1) &&
           conf_set_bool_field_by_const(filter, kFilterFollowLinks, 0);
}

bool any_non_empty(char* const* list) {
    for (; list != nullptr && *list != nullptr; ++list) {
        if (**list != '\0') return true;
    }
    return false;
}

}  // namespace

extern "C" {

KEYTABLES_API int get_file_format(const char* file) {
    FILE* stream = file != nullptr ? gf_noninheritfopen(file, "rb") : nullptr;
    if (stream == nullptr) return 0;  // the ANSI path, as for any unmarked file
    // Enough of the text to hold the first line's end, however long a name.
    unsigned char head[16384] = {};
    size_t got = std::fread(head, 1, sizeof head, stream);
    std::fclose(stream);
    if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) return 1;
    // FF FE starts a UTF-16LE text only when NUL bytes follow (its line ends
    // hold them): no name holds one, so a list of bytes whose first name
    // begins with FF FE has none.
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE &&
        (got == 2 || std::memchr(head + 2, 0, got - 2) != nullptr))
        return 2;
    return 0;
}

KEYTABLES_API int convert2utf8(const void* line, int encoding, char* buffer, int size) {
    if (line == nullptr || buffer == nullptr || size <= 0) return 0;
    size_t length = 0;
    if (encoding == 2) {
        const auto* units = static_cast<const char16_t*>(line);
        while (units[length] != 0) ++length;
        length *= sizeof(char16_t);
    } else {
        length = std::strlen(static_cast<const char*>(line));
    }
    // The terminator needs its byte too.
    if (length >= static_cast<size_t>(size)) return 0;
    std::string converted;
    try {
        kt::UdlConverter converter(encoding);
        if (!converter.convert(static_cast<const char*>(line), length, &converted)) return 0;
    } catch (const std::bad_alloc&) {
        return kt::memory_error("convert2utf8", kModule, __LINE__);
    }
    if (converted.size() >= static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, converted.c_str(), converted.size() + 1);
    return 1;
}

KEYTABLES_API int build_filter_param_files(conf_handle* job, conf_handle* filter, const char* udl,
                                           int case_sensitive, int source_side, int to_unix,
                                           int* recursive_include) {
    if (job == nullptr || filter == nullptr || recursive_include == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "build_filter_param_files", job == nullptr ? "cf" : "filter");
        return 0;
    }
    int32_t version = 0;
    if (!conf_get_int_field_by_const(job, kActualFilterVersion, &version)) return 0;
    if (version == 0) return 1;  // the run uses the old form: no filter file
    if (!conf_set_table(filter, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number()) ||
        !conf_set_bool_field_by_const(filter, kFilterIgnoreRecycle, 1) ||
        !conf_set_bool_field_by_const(filter, kFilterIgnoreConfig, 1) ||
        !copy_bool(job, kIgnoreHiddenFiles, filter, kFilterIgnoreHidden) ||
        !copy_bool(job, kIgnoreInvalidNames, filter, kFilterIgnoreInvalidNames))
        return 0;
    kt::OwnedList exclude_nonrec, exclude_rec, include_nonrec, include_rec;
    if (!kt::copy_list_field(job, kExcludeNonRecursive, &exclude_nonrec) ||
        !kt::copy_list_field(job, kExcludeRecursive, &exclude_rec) ||
        !kt::copy_list_field(job, kIncludeNonRecursive, &include_nonrec) ||
        !kt::copy_list_field(job, kIncludeRecursive, &include_rec))
        return 0;
    // A user list's lines are names, never folder marks: they join the
    // includes once the job's own entries are in the Unix side's form.
    if (to_unix != 0) {
        to_unix_folder_marks(exclude_nonrec.items, exclude_rec.items);
        to_unix_folder_marks(include_nonrec.items, include_rec.items);
    }
    if (udl != nullptr) {
        if (!gf_file_exist_no_error(udl)) {
            err_set_error(kErrNoUdl, udl);
            return 0;
        }
        if (!kt::add_udl_to_include_spec(&include_nonrec.items, &include_rec.items, udl)) return 0;
    }
    if (to_unix == 0) {
        for (ml_list list :
             {exclude_nonrec.items, exclude_rec.items, include_nonrec.items, include_rec.items})
            if (!to_nt_form(list)) return 0;
    }
    if (!conf_set_ml_string_field_by_const(filter, kFilterExcludeNonRecursive, exclude_nonrec.items,
                                           nullptr) ||
        !conf_set_ml_string_field_by_const(filter, kFilterExcludeRecursive, exclude_rec.items,
                                           nullptr) ||
        !conf_set_ml_string_field_by_const(filter, kFilterIncludeNonRecursive, include_nonrec.items,
                                           nullptr) ||
        !conf_set_ml_string_field_by_const(filter, kFilterIncludeRecursive, include_rec.items,
                                           nullptr))
        return 0;
    *recursive_include = any_non_empty(include_rec.items) ? 1 : 0;
    return set_side(job, filter, source_side != 0) &&
           conf_set_bool_field_by_const(filter, kFilterCaseSensitive, case_sensitive != 0);
}

}  // extern "C"
