// The cleaned lists: the items of each snapshot list without those the
// other side could not list, each list ending with its count line; and the
// exclusion report of both sides' ignore lists.
#include <keytables.h>

#include <string>
#include <string_view>

#include "compare/comparison.h"
#include "jobengine.h"
#include "realtime/realtime.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "snapshot/ignore_lines.h"

namespace jobengine {

namespace {

bool put(FILE* file, std::string_view text) {
    return text.empty() || fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool write_line(FILE* file, std::string_view line) {
    if (!put(file, line) || fputc('\n', file) == EOF) {
        core_report_line("Error writing to list file \n");
        return false;
    }
    return true;
}

// A line that cannot be read, or does not end within the limit (a
// malformed line: the snapshots are made again).
bool read_failure(Comparison& c, LineRead read) {
    if (read == LineRead::kTooLong) {
        c.list_fault = true;
        core_report_line("Error in list line extraction\n");
    } else {
        core_report_line("Error reading list file \n");
    }
    return false;
}

// Copies the rest of one file, without the first 4 characters of each line
// when cut is set.
bool copy_rest(Comparison& c, ListFile& from, FILE* to, bool cut, int64_t* count) {
    *count = 0;
    std::string_view line;
    for (;;) {
        LineRead read = from.next(&line);
        if (read == LineRead::kEnd) return true;
        if (read != LineRead::kLine) return read_failure(c, read);
        if (!write_line(to, cut ? (line.size() > 4 ? line.substr(4) : std::string_view()) : line))
            return false;
        ++*count;
    }
}

// The exclusion report names each side's excluded items under the reason
// they were left out. Those refused for want of access come first, right
// under the side's line; each other reason follows under a heading of its
// own. A heading stands only above names.
struct ExclusionReason {
    char reason;
    const char* heading;
};
constexpr ExclusionReason kOtherReasons[] = {
    {'b', "Excluded from snapshot as modified more recently than the job's minimal age"},
    {kUnlistableReason,
     "Excluded from snapshot as the name holds a character a file list cannot carry (shown "
     "escaped)"},
    {'s', kPassedOverHeading},
    {'o',
     "Excluded from snapshot as a link to a directory outside the source, or to a directory "
     "holding it"},
    {'i', "Excluded from snapshot as a link to a file, which the job's links setting ignores"},
    {'j',
     "Excluded from snapshot as a link to a directory, which the job's setting for such links "
     "ignores"},
    {'n',
     "Excluded from snapshot as a link that leads to no file, where the job sends a link as the "
     "file it leads to"},
};

bool other_reason(char reason) {
    for (const ExclusionReason& other : kOtherReasons)
        if (other.reason == reason) return true;
    return false;
}

// Copies the names of one reason's lines to the report, under `heading`
// when there is any (a heading with nothing under it is not written);
// `reason` 0 takes the lines of access and of every reason without a
// heading of its own.
bool copy_reason(Comparison& c, ListFile& from, char reason, const char* heading, int64_t* count) {
    if (!from.rewind()) {
        core_report_line("Error reading list file \n");
        return false;
    }
    bool headed = false;
    std::string_view line;
    for (;;) {
        LineRead read = from.next(&line);
        if (read == LineRead::kEnd) return true;
        if (read != LineRead::kLine) return read_failure(c, read);
        char own = line.empty() ? ' ' : line[0];
        if (reason != 0 ? own != reason : other_reason(own)) continue;
        if (!headed) {
            // The access heading follows the side's line right away.
            if (!put(c.report, format_text(reason == 0 ? "%s\n\n" : "\n%s\n\n", heading)))
                return false;
            headed = true;
        }
        if (!write_line(c.report, line.size() > 4 ? line.substr(4) : std::string_view()))
            return false;
        ++*count;
    }
}

bool copy_exclusions(Comparison& c, ListFile& from, const std::string& access,
                     int64_t* count) {
    *count = 0;
    if (!copy_reason(c, from, 0, access.c_str(), count)) return false;
    for (const ExclusionReason& other : kOtherReasons)
        if (!copy_reason(c, from, other.reason, other.heading, count)) return false;
    return true;
}

// The side's line of the report.
std::string side_header(Comparison& c, bool source, bool satellite) {
    bool distribution = false;
    std::string node;
    read_bool(c.job, jcf::kSprdBreak, &distribution);
    read_text(c.job, jcf::kRemoteNode, &node);
    const char* side = satellite ? (distribution ? "Edge" : "Satellite")
                                 : (distribution ? "Center" : "Controller");
    const std::string& dir = source ? c.options.source_dir : c.options.target_dir;
    return satellite ? format_text("%s dir: <%s> on the %s <%s>\n", source ? "Source" : "Target",
                                   dir.c_str(), side, node.c_str())
                     : format_text("%s dir: <%s> on the %s\n", source ? "Source" : "Target",
                                   dir.c_str(), side);
}

// The heading of the side's items refused for want of access, which
// follows the side's line when there are any.
std::string access_heading(Comparison& c, bool satellite) {
    if (satellite) {
        std::string user, domain;
        read_text(c.job, jcf::kUserName, &user);
        read_text(c.job, jcf::kDomain, &domain);
        std::string on_domain = domain.empty() ? "" : format_text("on domain <%s>", domain.c_str());
        return format_text("Excluded from snapshot due to insufficient permissions for user <%s> %s",
                           user.c_str(), on_domain.c_str());
    }
    if (*get_controller_domain())
        return format_text(
            "Excluded from snapshot due to insufficient permissions for user <%s> on domain <%s>",
            get_controller_user(), get_controller_domain());
    return format_text("Excluded from snapshot due to insufficient permissions for user <%s>",
                       get_controller_user());
}

// One step of the cleaning merge (the item line against the other side's
// ignore line): what is written and which line moves on.
bool cross_check(Comparison& c, ListSide& own, const IgnoreLine& ignored, const Element& item,
                 bool* next_item, bool* next_ignore, int64_t* written) {
    std::string_view ignored_name = ignored.name;
    int order = compare_names(c, item.name, ignored_name);
    *next_item = *next_ignore = false;
    bool keep = false;
    if (order == 0) {
        // What one side left out is left alone on the other, as an
        // excluded item is (an unreadable directory is not listed either).
        *next_item = *next_ignore = true;
    } else if (order < 0) {
        if (lies_under(c, item.name, ignored_name)) {
            *next_ignore = true;
        } else {
            keep = true;
            *next_item = true;
        }
    } else if (lies_under(c, ignored_name, item.name)) {
        *next_item = true;
    } else {
        *next_ignore = true;
    }
    if (!keep) return true;
    ++*written;
    return write_line(own.cleaned, own.line);
}

}  // namespace

bool create_cleaned_lists(Comparison& c) {
    std::string dir = get_local_job_dir();
    for (ListSide* side : {&c.source, &c.target}) {
        bool source = side == &c.source;
        side->cleaned_path = join_path(dir, source ? "master_list.rpl" : "slave_list.rpl");
        side->cleaned = gf_noninheritfopen(side->cleaned_path.c_str(), "w");
        if (!side->cleaned) {
            err_set_system_error(1);
            core_report_line(source ? "Error opening input source list <%s>\n%s\n"
                                    : "Error opening input target list <%s>\n%s\n",
                             side->cleaned_path.c_str(), error_text().c_str());
            return false;
        }
        setvbuf(side->cleaned, nullptr, _IOFBF, 64 * 1024);
        if (!c.preserve)
            add_to_cleanup_list(side->cleaned_path.c_str(), get_local_cleanup_file_name());
    }
    if (c.ignore_lists) {
        std::string path = join_path(dir, "ignore_files_report.log");
        c.report = gf_noninheritfopen(path.c_str(), "w");
        if (!c.report) {
            err_set_system_error(1);
            core_report_line("Error opening input source list <%s>\n%s\n", path.c_str(),
                             error_text().c_str());
            return false;
        }
    }
    return true;
}

bool write_report_head(Comparison& c) {
    const char* logic = c.options.logic == 0 ? "mirror" : c.options.logic == 1 ? "backup" : "purge";
    bool source_is_satellite = get_job_direction() == 0;
    return put(c.report, format_text("Replication Logic <%s>\n\n", logic)) &&
           put(c.report, side_header(c, true, source_is_satellite));
}

bool write_report_separator_and_target_head(Comparison& c) {
    bool target_is_satellite = get_job_direction() == 1;
    return put(c.report,
               "\n=======================================================================\n\n") &&
           put(c.report, side_header(c, false, target_is_satellite));
}

bool clean_list(Comparison& c, ListSide& own, ListSide& other) {
    int64_t written = 0;
    if (!c.ignore_lists) {
        if (!copy_rest(c, own.list, own.cleaned, false, &written)) return false;
    } else {
        int64_t excluded = 0;
        bool source = &own == &c.source;
        bool satellite = get_job_direction() == (source ? 0 : 1);
        if (!copy_exclusions(c, own.ignore, access_heading(c, satellite), &excluded)) return false;
        put(c.report,
            format_text("\n %d Files/Directories were excluded\n", static_cast<int>(excluded)));
        other.ignore.rewind();
        std::string_view ignore_line;
        LineRead item_read = own.list.next(&own.line);
        LineRead ignore_read = other.ignore.next(&ignore_line);
        Element item;
        IgnoreLine ignored;
        while (item_read == LineRead::kLine && ignore_read == LineRead::kLine) {
            if (!extract_line_elements(own.line, &item, own.header.extraction_type,
                                       c.options.separator)) {
                c.list_fault = true;
                core_report_line("Error in list line extraction\n");
                return false;
            }
            if (!parse_ignore_line(ignore_line, c.options.separator, &ignored)) {
                core_report_line("Error in ignored list line extraction\n%s\n",
                                 error_text().c_str());
                return false;
            }
            if (ignored.reason == kUnlistableReason) {
                ignore_read = other.ignore.next(&ignore_line);
                continue;
            }
            bool next_item = false, next_ignore = false;
            if (!cross_check(c, own, ignored, item, &next_item, &next_ignore, &written))
                return false;
            if (next_item) item_read = own.list.next(&own.line);
            if (next_ignore) ignore_read = other.ignore.next(&ignore_line);
        }
        if (item_read != LineRead::kLine && item_read != LineRead::kEnd)
            return read_failure(c, item_read);
        if (ignore_read != LineRead::kLine && ignore_read != LineRead::kEnd)
            return read_failure(c, ignore_read);
        if (item_read == LineRead::kLine) {
            int64_t rest = 0;
            if (!write_line(own.cleaned, own.line) ||
                !copy_rest(c, own.list, own.cleaned, false, &rest))
                return false;
            written += 1 + rest;
        }
    }
    if (written >= 1) put(own.cleaned, format_text("c %d\n", static_cast<int>(written)));
    return true;
}

}  // namespace jobengine
