// Filter parameter files of the snapshot list producer, one per side of a
// job, and the user-defined lists (UDL) of include specifications they can
// take in: text files in the ANSI code page, UTF-8 or UTF-16LE.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "baselib.h"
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

struct OwnedList {
    ml_list items = nullptr;
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() { ml_free(items); }
};

bool copy_list(conf_handle* job, int32_t constant, OwnedList* copy) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(job, constant, &list)) return false;
    copy->items = ml_dup(list);
    return copy->items != nullptr || kt::memory_error("copy_list", kModule, __LINE__);
}

// Every entry in the form of the side's platform.
bool to_platform_form(ml_list list, bool to_unix) {
    for (char** entry = list; entry != nullptr && *entry != nullptr; ++entry) {
        char* converted = to_unix ? std_convert_nt_to_unix(*entry) : std_convert_unix_to_nt(*entry);
        if (converted == nullptr) return false;
        std::free(*entry);
        *entry = converted;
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

// A thread's converter from one code page to UTF-8, kept while the code
// page stays the same.
class CodePageConverter {
  public:
    ~CodePageConverter() { close(); }
    iconv_t get(const std::string& code_page) {
        if (descriptor_ != invalid() && code_page == code_page_) return descriptor_;
        close();
        descriptor_ = iconv_open("UTF-8", code_page.c_str());
        if (descriptor_ != invalid()) code_page_ = code_page;
        return descriptor_;
    }
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

  private:
    void close() {
        if (descriptor_ != invalid()) iconv_close(descriptor_);
        descriptor_ = invalid();
    }
    iconv_t descriptor_ = invalid();
    std::string code_page_;
};

CodePageConverter& converter_for(int encoding) {
    thread_local CodePageConverter ansi, utf16;
    return encoding == 2 ? utf16 : ansi;
}

}  // namespace

namespace kt {

std::string ansi_code_page() {
    return product_setting("AnsiCodePage", "CP1252");
}

UdlConverter::UdlConverter(int encoding) : encoding_(encoding) {
    if (encoding_ == 0) code_page_ = ansi_code_page();
    if (encoding_ == 2) code_page_ = "UTF-16LE";
}

bool UdlConverter::convert(const char* bytes, size_t size, std::string* out) {
    out->clear();
    if (encoding_ != 0 && encoding_ != 2) {
        out->assign(bytes, size);
        return true;
    }
    iconv_t descriptor = converter_for(encoding_).get(code_page_);
    if (descriptor == CodePageConverter::invalid()) {
        err_set_system_error(1);
        return false;
    }
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    out->resize(size * 3 + 4);
    char* in = const_cast<char*>(bytes);
    size_t in_left = size;
    char* to = out->data();
    size_t to_left = out->size();
    if (iconv(descriptor, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) {
        err_set_system_error(1);
        new_dbg_str(0x1,
                    encoding_ == 2 ? "failed to handle unicode format format %s\n"
                                   : "failed to handle non utf8 format %s\n",
                    code_page_.c_str());
        return false;
    }
    out->resize(out->size() - to_left);
    return true;
}

// One line of raw bytes into `raw`, its line end kept: bytes up to a line
// feed, or UTF-16LE units up to the unit 0x000A. False at the end.
bool next_raw_line(FILE* stream, int encoding, std::string* raw, char** buffer, size_t* capacity) {
    raw->clear();
    if (encoding != 2) {
        ssize_t got = getline(buffer, capacity, stream);
        if (got < 0) return false;
        raw->assign(*buffer, static_cast<size_t>(got));
        return true;
    }
    int low, high;
    while ((low = getc_unlocked(stream)) != EOF && (high = getc_unlocked(stream)) != EOF) {
        raw->push_back(static_cast<char>(low));
        raw->push_back(static_cast<char>(high));
        if (low == '\n' && high == 0) break;
    }
    return !raw->empty();
}

// Reads the list's lines in UTF-8, each without its line end; the first
// loses its byte-order mark.
bool read_udl(FILE* stream, int encoding, const UdlLineFn& on_line) {
    UdlConverter converter(encoding);
    std::string raw, line;
    char* buffer = nullptr;
    size_t capacity = 0;
    bool first = true;
    bool ok = true;
    while (ok && next_raw_line(stream, encoding, &raw, &buffer, &capacity)) {
        size_t skip = 0;
        if (first && encoding == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) skip = 3;
        if (first && encoding == 2 && raw.compare(0, 2, "\xFF\xFE") == 0) skip = 2;
        first = false;
        ok = converter.convert(raw.data() + skip, raw.size() - skip, &line);
        while (ok && !line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        ok = ok && on_line(line);
    }
    std::free(buffer);
    if (ok && std::ferror(stream)) {
        err_set_system_error(1);
        ok = false;
    }
    return ok;
}

// Appends the texts to a string list in one growth of its array (appending
// one at a time would copy the array for every entry).
bool append_all(ml_list* list, const std::vector<std::string>& texts) {
    size_t count = static_cast<size_t>(ml_list_count(*list));
    auto** grown =
        static_cast<char**>(std::realloc(*list, (count + texts.size() + 1) * sizeof(char*)));
    if (grown == nullptr) return false;
    *list = grown;
    grown[count] = nullptr;
    for (const std::string& text : texts) {
        char* copy = strdup(text.c_str());
        if (copy == nullptr) return false;
        grown[count++] = copy;
        grown[count] = nullptr;
    }
    return true;
}

int add_udl_to_include_spec(ml_list* non_recursive, ml_list* recursive, const char* udl) {
    if (non_recursive == nullptr || recursive == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "add_udl_to_include_spec",
                      non_recursive == nullptr ? "include_non_rec" : "include_rec");
        return 0;
    }
    int everything = 0;
    if (!include_spec_is_all(*non_recursive, *recursive, &everything)) return 0;
    if (everything) {
        // The list's entries replace the include-all specification.
        ml_free_list_items(*non_recursive);
        ml_free_list_items(*recursive);
    }
    int encoding = get_file_format(udl);
    FILE* stream = gf_noninheritfopen(udl, "r");
    if (stream == nullptr) {
        err_set_system_error(0);
        err_add_error(GF_ERR_OPEN, udl);
        return 0;
    }
    std::vector<std::string> firsts, seconds;
    bool ok = false;
    try {
        ok = read_udl(stream, encoding, [&](const std::string& line) {
            size_t comma = line.find(',');
            firsts.push_back(line.substr(0, comma));
            seconds.push_back(comma == std::string::npos ? "" : line.substr(comma + 1));
            return true;
        });
    } catch (const std::bad_alloc&) {
        std::fclose(stream);
        return kt::memory_error("add_udl_to_include_spec", kModule, __LINE__);
    }
    std::fclose(stream);
    // Both lists take the same entries, so they stay parallel.
    if (ok && (!append_all(non_recursive, firsts) || !append_all(recursive, seconds)))
        return kt::memory_error("add_udl_to_include_spec", kModule, __LINE__);
    return ok ? 1 : 0;
}

}  // namespace kt

extern "C" {

KEYTABLES_API int get_file_format(const char* file) {
    FILE* stream = file != nullptr ? gf_noninheritfopen(file, "rb") : nullptr;
    if (stream == nullptr) return 0;  // the ANSI path, as for any unmarked file
    unsigned char head[3] = {};
    size_t got = std::fread(head, 1, sizeof head, stream);
    std::fclose(stream);
    if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) return 1;
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) return 2;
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
    OwnedList exclude_nonrec, exclude_rec, include_nonrec, include_rec;
    if (!copy_list(job, kExcludeNonRecursive, &exclude_nonrec) ||
        !copy_list(job, kExcludeRecursive, &exclude_rec) ||
        !copy_list(job, kIncludeNonRecursive, &include_nonrec) ||
        !copy_list(job, kIncludeRecursive, &include_rec))
        return 0;
    if (udl != nullptr) {
        if (!gf_file_exist_no_error(udl)) {
            err_set_error(kErrNoUdl, udl);
            return 0;
        }
        if (!kt::add_udl_to_include_spec(&include_nonrec.items, &include_rec.items, udl)) return 0;
    }
    for (ml_list list :
         {exclude_nonrec.items, exclude_rec.items, include_nonrec.items, include_rec.items}) {
        if (!to_platform_form(list, to_unix != 0)) return 0;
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
