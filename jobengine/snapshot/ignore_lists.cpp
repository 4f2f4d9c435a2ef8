// Ignore lists of the snapshot stage: sorted in the order the comparison
// merges them in, and removed before a confirmed job's new snapshots.
#include <baselib/path_names.h>
#include <baselib/printable_name.h>
#include <nodelink.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "snapshot/ignore_lines.h"
#include "snapshot/snapshot_common.h"

namespace jobengine {

namespace {

constexpr int kScanFailure = 4119;  // ERRSSCANF
constexpr int kFilOpen = 0x1709;
constexpr int kGenWrite = 0x1008;
constexpr int kNotFoundClasses = 0x3;
constexpr size_t kLongestLine = 7999;

bool read_whole(const std::string& path, std::string* text) {
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (!file) {
        err_set_system_error(1);
        err_add_error(kFilOpen, path.c_str());
        return false;
    }
    char buffer[65536];
    size_t n;
    text->clear();
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    fclose(file);
    return true;
}

// The comparison's order in one pass over both names, the separator taken
// as the lowest byte: it orders every pair the element-by-element order
// tells apart the same way (names hold no control characters), and only
// breaks its ties ("a/" and "a").
bool sorts_before(std::string_view a, std::string_view b, bool case_sensitive, char separator) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        unsigned char x = a[i] == separator ? 1 : static_cast<unsigned char>(a[i]);
        unsigned char y = b[i] == separator ? 1 : static_cast<unsigned char>(b[i]);
        if (!case_sensitive) {
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
        }
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool sort_ignore_file(const std::string& path, const std::string& mode) {
    int case_sensitive = mode == "Unix" ? 1 : 0;
    char separator = list_separator(mode);
    std::string text;
    if (!read_whole(path, &text)) return false;
    std::vector<IgnoreLine> records;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        IgnoreLine record;
        if (line.size() > kLongestLine || !parse_ignore_line(line, separator, &record)) {
            err_add_text_error("Error in ignored list line extraction");
            return false;
        }
        records.push_back(record);
        start = end + 1;
    }
    // The comparison walks names element by element: the list must be in
    // the same order, or ignored entries are missed.
    std::stable_sort(records.begin(), records.end(),
                     [case_sensitive, separator](const IgnoreLine& a, const IgnoreLine& b) {
                         return sorts_before(a.name, b.name, case_sensitive != 0, separator);
                     });
    // Written beside the list and renamed over it: no moment without a list.
    // The lines go out one by one, so the list is held once, not twice.
    std::string temp = path + ".sorting";
    FILE* out = gf_noninheritfopen(temp.c_str(), "w");
    if (!out) {
        err_set_system_error(1);
        err_add_error(kFilOpen, temp.c_str());
        return false;
    }
    bool written = true;
    std::string_view last;
    bool have_last = false;
    for (const IgnoreLine& record : records) {
        std::string_view name = record.name;
        if (have_last && name.substr(0, last.size()) == last &&
            (name.size() == last.size() || name[last.size()] == separator))
            continue;
        const char head[] = {record.reason, ' ', record.type, ' '};
        written = written && fwrite(head, 1, sizeof head, out) == sizeof head &&
                  fwrite(name.data(), 1, name.size(), out) == name.size() &&
                  fputc('\n', out) != EOF;
        // An escaped name is no item's: nothing lies below it.
        if (record.reason == kUnlistableReason) continue;
        last = name;
        have_last = true;
    }
    written = fclose(out) == 0 && written;
    if (!written) {
        err_set_system_error(1);
        err_add_error(kGenWrite, temp.c_str());
        gf_delete_plain_file(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        err_set_system_error(1);
        gf_delete_plain_file(temp.c_str());
        return false;
    }
    return true;
}

bool delete_local(const std::string& path, bool tolerate_not_found, const char* failure_format) {
    if (!gf_user_file_exist(path.c_str())) {
        err_clear_error_stack();
        return true;
    }
    if (gf_delete_plain_file(path.c_str())) return true;
    if (tolerate_not_found && is_error_type_error(kNotFoundClasses)) return true;
    core_report_line(failure_format, path.c_str());
    return false;
}

}  // namespace

namespace {

unsigned char folded(char c, bool case_sensitive) {
    unsigned char u = static_cast<unsigned char>(c);
    return case_sensitive || u < 'A' || u > 'Z' ? u : static_cast<unsigned char>(u + ('a' - 'A'));
}

int compare_element(std::string_view a, std::string_view b, bool case_sensitive) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = folded(a[i], case_sensitive), y = folded(b[i], case_sensitive);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

int compare_list_names(std::string_view a, std::string_view b, bool case_sensitive,
                       char separator) {
    for (;;) {
        size_t a_cut = a.find(separator), b_cut = b.find(separator);
        int order = compare_element(a.substr(0, a_cut), b.substr(0, b_cut), case_sensitive);
        if (order != 0) return order;
        bool a_ends = a_cut == std::string_view::npos, b_ends = b_cut == std::string_view::npos;
        if (a_ends && b_ends) return 0;
        a = a_ends ? std::string_view() : a.substr(a_cut + 1);
        b = b_ends ? std::string_view() : b.substr(b_cut + 1);
    }
}

namespace {

// Why a list name may not become a path below the base, or null when it may.
// Lists of the Unix working mode ("/") separate at "/" alone, so "x\..\y"
// is one element there; the others ("\") are read in the NT form, where
// "/" separates too.
const char* unsafe_name_reason(std::string_view name, bool nt_side, char separator) {
    vx::names::Form form = separator == '\\' ? vx::names::Form::kNT : vx::names::Form::kUnix;
    if (name.empty()) return "is empty";
    if (vx::names::is_separator(name[0], form)) return "is absolute";
    if (nt_side && name.size() >= 2 && name[1] == ':') return "names a drive";
    if (vx::names::climbs(name, form)) return "climbs out of the base directory";
    // The producer's own rule: it never lists such a name.
    if (!vx::list_can_carry(name)) return "holds a control character";
    return nullptr;
}

}  // namespace

bool safe_list_name(std::string_view name, bool nt_side, char separator) {
    return unsafe_name_reason(name, nt_side, separator) == nullptr;
}

std::string printable_list_name(std::string_view name) {
    return vx::printable_name(name, vx::HighBytes::kFFEscaped);
}

bool parse_ignore_line(std::string_view line, char separator, IgnoreLine* parsed) {
    *parsed = IgnoreLine{};
    if (line.size() < 4 || line[1] != ' ' || line[3] != ' ') {
        err_set_error(kScanFailure);
        return false;
    }
    parsed->reason = line[0];
    parsed->type = line[2];
    parsed->name = line.substr(4);
    return safe_list_name_or_error(parsed->name, separator, "an ignore list");
}

bool safe_list_name_or_error(std::string_view name, char separator, const char* where) {
    const char* reason = unsafe_name_reason(name, separator == '\\', separator);
    if (reason == nullptr) return true;
    std::string text = "unsafe entry name <" + printable_list_name(name) + "> in " + where +
                       ": the name " + reason;
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    return false;
}

}  // namespace jobengine

extern "C" {

int sort_and_replace_ignore_file(const char* path, const char* working_mode) {
    if (!path) return 0;
    return jobengine::sort_ignore_file(path, working_mode ? working_mode : "") ? 1 : 0;
}

int delete_ignore_files(conf_handle* job) {
    if (get_remote_version(job) < 2.002) return 1;
    nodelink_session* session = get_session(job);
    std::string remote;
    if (!session || !jobengine::remote_job_path(job, "satellite_ignore_list.rpl", &remote)) {
        core_report_line("Error during snapshot generation:\n\t<%s>\n",
                         jobengine::error_text().c_str());
        return 0;
    }
    int exists = 0;
    if (!nodelink_file_exist(session, remote.c_str(), &exists)) {
        core_report_line("Error during snapshot generation:\n\t<%s>\n",
                         jobengine::error_text().c_str());
        return 0;
    }
    if (exists && !nodelink_delete_file(session, remote.c_str()) &&
        !is_error_type_error(jobengine::kNotFoundClasses)) {
        core_report_line(
            "Error during snapshot generation:\n\tThe remote ignored files list <%s> was not "
            "removed\n",
            remote.c_str());
        return 0;
    }
    std::string dir = get_local_job_dir();
    return jobengine::delete_local(
               jobengine::join_path(dir, "satellite_ignore_list.rpl"), true,
               "Error during snapshot generation:\n\tThe remote ignored files list <%s> was "
               "not removed from controller\n") &&
                   jobengine::delete_local(
                       jobengine::join_path(dir, "controller_ignore_list.rpl"), false,
                       "Error during snapshot generation:\n\tThe local ignored files list "
                       "<%s> was not removed\n") &&
                   jobengine::delete_local(
                       jobengine::join_path(dir, "ignore_files_report.log"), false,
                       "Error during snapshot generation:\n\tThe Excluded Files report <%s> "
                       "was not removed\n")
               ? 1
               : 0;
}

}  // extern "C"
