// The merge of the two cleaned lists: one step compares the current source
// element S with the current target element T, picks the situation and
// writes the picture-list lines that the job's logic asks for.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "compare/comparison.h"
#include "jobengine.h"
#include "platform/partial_name.h"
#include "run/cf_fields.h"
#include "snapshot/ignore_lines.h"

namespace jobengine {

namespace {

constexpr int kScanFailure = 4119;  // ERRSSCANF
constexpr uint64_t kTicksPerSecond = 10000000;

enum Logic { kMirror = 0, kBackup = 1, kPurge = 2 };

bool nt_times(int type) {
    return type >= 1 && type <= 3;
}
bool unix_times(int type) {
    return type == 4 || type == 5;
}
bool link_or_file(char type) {
    return type == 'f' || type == 'l' || type == 'm' || type == 'u';
}

bool compatible(char source, char target) {
    switch (source) {
        case 'f':
            return target == 'f';
        case 'd':
            return target == 'd';
        case 'l':
        case 'u':
            return target == 'l' || target == 'u';
        case 'm':
            return target == 'm' || target == 'u';
        default:
            return false;
    }
}

// The type letter of a line; 0 for an element that gets no line.
char plain_letter(char type) {
    switch (type) {
        case 'f':
            return 'F';
        case 'd':
            return 'D';
        case 'l':
        case 'u':
            return 'L';
        case 'm':
            return 'M';
        default:
            return 0;
    }
}
char transfer_letter(char type, const CompareOptions& options) {
    return type == 'm' && options.links_to_dirs == 1 ? 'L' : plain_letter(type);
}
char acl_letter(char type) {
    return type == 'f' ? 'F' : plain_letter(type) ? 'D' : 0;
}

bool add_size(uint64_t* total, const std::string& size) {
    uint64_t value = 0;
    for (char c : size) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (size.empty() || *total > UINT64_MAX - value) return false;
    *total += value;
    return true;
}

// The number of a count line, read as "%c %d" reads it.
bool count_of(std::string_view line, int64_t* count) {
    size_t at = 1;
    while (at < line.size() && isspace(static_cast<unsigned char>(line[at]))) ++at;
    bool negative = at < line.size() && line[at] == '-';
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
    size_t digits = at;
    int64_t value = 0;
    while (at < line.size() && at - digits < 18 && line[at] >= '0' && line[at] <= '9')
        value = value * 10 + (line[at++] - '0');
    if (at == digits) return false;
    *count = negative ? -value : value;
    return true;
}

uint64_t seconds_between(uint64_t later, uint64_t earlier) {
    return (later - earlier) / kTicksPerSecond;
}

class Merge {
  public:
    Merge(Comparison& c, int* stage_value)
        : c_(c), o_(c.options), s_(c.source), t_(c.target), stage_(stage_value) {}

    bool run() {
        bool finished = advance(true, true);
        while (!finished && c_.success) {
            source_advance_ = target_advance_ = false;
            if (!step()) {
                *stage_ = 6;
                return false;
            }
            finished = advance(source_advance_, target_advance_);
        }
        return c_.success;
    }

  private:
    // Reads the next line of each side asked for; true when the lists are
    // finished.
    bool advance(bool source, bool target) {
        if (!source && !target) return true;
        if (source && !read_next(s_, "Error reading master file \n")) return true;
        if (target && !read_next(t_, "Error reading slave file \n")) return true;
        return s_.ended && t_.ended;
    }

    bool read_next(ListSide& side, const char* failure) {
        if (side.ended) return true;
        LineRead read = side.input->next(&side.line);
        if (read == LineRead::kEnd) {
            side.ended = true;
        } else if (read == LineRead::kError) {
            core_report_line("%s", failure);
            c_.success = false;
            return false;
        } else {
            side.too_long = read == LineRead::kTooLong;
            ++side.lines_read;
        }
        return true;
    }

    // The count line ends a list when its number is that of the item lines.
    bool count_line(ListSide& side, bool source) {
        if (side.ended || side.too_long || side.line.empty() || side.line[0] != 'c') return true;
        --side.lines_read;
        int64_t count = 0;
        if (!count_of(side.line, &count)) {
            err_set_error(kScanFailure);
            core_report_line(
                source ? "Master file is corrupted \n%s\n" : "Slave file is corrupted \n\t%s",
                error_text().c_str());
            return false;
        }
        if (count != side.lines_read) {
            core_report_line(source ? "Master file is corrupted - wrong number of lines handled\n"
                                    : "Slave file is corrupted - wrong number of lines handled\n");
            return false;
        }
        side.ended = true;
        return true;
    }

    bool parse(ListSide& side, bool source) {
        if (side.ended) return true;
        if (side.too_long) {
            err_set_error(ERR_GEN_GENERAL, "a list line does not end within 7998 characters");
        } else if (extract_line_elements(side.line, &side.element, side.header.extraction_type,
                                         o_.separator)) {
            return true;
        }
        c_.list_fault = true;
        core_report_line(source ? "Error in master list \n%s\n" : "Error in slave list\n%s\n",
                         error_text().c_str());
        return false;
    }

    bool step() {
        if (!count_line(s_, true) || !count_line(t_, false)) return false;
        if (!parse(s_, true) || !parse(t_, false)) return false;
        const Element& S = s_.element;
        const Element& T = t_.element;
        if (s_.ended && t_.ended) return true;
        if (s_.ended) {
            trace("target extra", nullptr, &T);
            if (!left_alone(T) && (o_.logic != kBackup || left_partial_copy(T))) post_delete(T);
            target_advance_ = true;
            return true;
        }
        if (t_.ended) {
            trace("source extra", &S, nullptr);
            if (o_.logic != kPurge) transfer(S, 'T');
            source_advance_ = true;
            return true;
        }
        trace("pair", &S, &T);
        if (left_alone(T)) {
            target_advance_ = true;
            return true;
        }
        if (ignored_link(S)) {
            // Nothing of it is sent (the transform passes over its line),
            // and what the target holds under its name is left alone, as
            // an excluded item's is.
            ignored_name_ = S.name;
            if (o_.logic != kPurge) transfer(S, 'T');
            if (compare_names(c_, S.name, T.name) == 0) target_advance_ = true;
            source_advance_ = true;
            return true;
        }
        int order = compare_names(c_, S.name, T.name);
        if (order < 0) {
            if (lies_under(c_, S.name, T.name)) {
                // T lies below a source element: it is in the way when S is
                // no directory.
                if (link_or_file(S.type)) {
                    if (o_.logic == kPurge)
                        post_delete(T);
                    else
                        pre_delete(T);
                } else if (o_.logic != kBackup || left_partial_copy(T)) {
                    post_delete(T);
                }
                target_advance_ = true;
            } else {
                if (o_.logic != kPurge) transfer(S, 'T');
                source_advance_ = true;
            }
        } else if (order > 0) {
            if (lies_under(c_, T.name, S.name)) {
                if (link_or_file(T.type)) {
                    if (o_.logic == kPurge) {
                        source_advance_ = true;
                    } else {
                        pre_delete(T);
                        target_advance_ = true;
                    }
                } else {
                    if (o_.logic != kPurge) transfer(S, 'T');
                    source_advance_ = true;
                }
            } else {
                if (o_.logic != kBackup || left_partial_copy(T)) post_delete(T);
                target_advance_ = true;
            }
        } else {
            same_name(S, T);
            source_advance_ = target_advance_ = true;
        }
        return true;
    }

    // A link to a directory the job ignores: it is not replicated.
    bool ignored_link(const Element& S) const { return S.type == 'm' && o_.links_to_dirs == 0; }

    // A target element at or below the name of the last ignored link.
    bool left_alone(const Element& T) const {
        return !ignored_name_.empty() && (compare_names(c_, ignored_name_, T.name) == 0 ||
                                          lies_under(c_, ignored_name_, T.name));
    }

    enum class Difference { kNone, kType, kLink, kContents, kAcl, kPermissions };

    Difference directory_difference(const Element& S, const Element& T) const {
        if (o_.acl && S.acl_checksum != 0 && T.acl_checksum != 0 && o_.remote_version >= 1 &&
            S.acl_checksum != T.acl_checksum)
            return Difference::kAcl;
        if (permissions_differ(S, T)) return Difference::kPermissions;
        return Difference::kNone;
    }

    // Two lists that carry the same parts in their Unix permission values
    // are compared on the whole value; otherwise (a list of a producer that
    // writes only the protection bits) on the protection bits alone.
    bool permissions_differ(const Element& S, const Element& T) const {
        uint32_t a = S.unix_permissions, b = T.unix_permissions;
        const std::string& parts = s_.header.unix_security;
        if (parts.empty() || parts != t_.header.unix_security) {
            a &= 0777;
            b &= 0777;
        }
        return a != 0 && b != 0 && a != b;
    }

    Difference file_difference(const Element& S, const Element& T) const {
        if (S.size != T.size) return Difference::kContents;
        int source_type = s_.header.extraction_type, target_type = t_.header.extraction_type;
        if (nt_times(source_type) && nt_times(target_type)) {
            uint64_t a = S.modified(), b = T.modified();
            uint64_t seconds = a > b ? seconds_between(a, b) : seconds_between(b, a);
            if (seconds > static_cast<uint64_t>(o_.tolerance)) return Difference::kContents;
        } else if (unix_times(source_type) && unix_times(target_type)) {
            int64_t apart = int64_t{S.unix_modified} - T.unix_modified;
            if ((apart < 0 ? -apart : apart) > o_.tolerance) return Difference::kContents;
        }
        if (o_.acl && S.acl_checksum != 0 && T.acl_checksum != 0 &&
            S.acl_checksum != T.acl_checksum)
            return o_.remote_version >= 1 ? Difference::kAcl : Difference::kContents;
        if (permissions_differ(S, T)) return Difference::kPermissions;
        return Difference::kNone;
    }

    Difference difference(const Element& S, const Element& T) const {
        if (!compatible(S.type, T.type)) return Difference::kType;
        if (S.type == 'l' || S.type == 'u') {
            if (S.unix_created != T.unix_created) return Difference::kLink;
            if (o_.links_to_files == 1) return Difference::kNone;
            return file_difference(S, T);
        }
        if (S.type == 'm') {
            if (S.unix_created != T.unix_created) return Difference::kLink;
            if (o_.links_to_dirs == 1) return Difference::kNone;
            return directory_difference(S, T);
        }
        if (S.type == 'd') return directory_difference(S, T);
        return file_difference(S, T);
    }

    // Under backup, a file whose contents differ is replaced by the option.
    // A file the scanner saw written is newer than a copy of the same time
    // (a rewrite within the second leaves the whole seconds alike).
    bool backup_replaces(const Element& S, const Element& T, bool written) const {
        int source_type = s_.header.extraction_type, target_type = t_.header.extraction_type;
        if (nt_times(source_type) && nt_times(target_type)) {
            if (o_.replace_option == 1) return true;
            uint64_t a = S.modified(), b = T.modified();
            return o_.replace_option == 0 && (a > b || (written && a == b));
        }
        if (unix_times(source_type)) {
            if (o_.replace_option == 1) return true;
            int32_t a = S.unix_modified, b = T.unix_modified;
            return o_.replace_option == 0 && (a > b || (written && a == b));
        }
        return false;
    }

    // An earlier run wrote it and ended before its permission pass: the
    // snapshots cannot show what it lacks, so the pass covers it again.
    // A folder whose mode takes write from its owner is covered every run
    // too: the pass before the files gives the owner write on the target,
    // so that what goes into the folder can, and the pass after them its
    // mode.
    bool permissions_pending(const Element& S) const {
        bool directory = S.type == 'd' || S.type == 'm';
        if (S.type == 'd' && S.unix_permissions != 0 && (S.unix_permissions & S_IWUSR) == 0)
            return true;
        PendingNames& names = directory ? c_.pending_dirs : c_.pending_files;
        return !names.empty() && names.contains(S.name);
    }

    // A file of the cycle's written list: its contents differ whatever the
    // quick check of size and time says.
    bool written_in_cycle(const Element& S) const {
        return S.type == 'f' && !c_.written_files.empty() && c_.written_files.count(S.name) != 0;
    }

    void same_name(const Element& S, const Element& T) {
        Difference found = difference(S, T);
        if (found == Difference::kNone && permissions_pending(S)) found = Difference::kPermissions;
        bool written = written_in_cycle(S);
        if (written && found != Difference::kType) found = Difference::kContents;
        if (o_.trace) core_debug_printf("CST: same name, difference %d\n", static_cast<int>(found));
        bool acts = o_.logic != kPurge;
        switch (found) {
            case Difference::kType:
                pre_delete(T);
                if (acts) transfer(S, 'T');
                break;
            case Difference::kLink:
                if (acts) transfer(S, 'R');
                break;
            case Difference::kContents:
                if (o_.logic == kMirror || (o_.logic == kBackup && backup_replaces(S, T, written)))
                    transfer(S, 'R');
                break;
            case Difference::kAcl:
                if (acts) line(c_.source_actions, 'M', acl_letter(S.type), S.size.c_str(), S);
                break;
            case Difference::kPermissions:
                if (acts) line(c_.source_actions, 'P', plain_letter(S.type), S.size.c_str(), S);
                break;
            case Difference::kNone:
                break;
        }
    }

    void line(FILE* file, char action, char letter, const char* size, const Element& e) {
        if (!letter) return;
        fprintf(file, "%c %c %s %s\n", action, letter, size, e.name.c_str());
        if (o_.trace) core_debug_printf("CST: %c %c %s %s\n", action, letter, size, e.name.c_str());
    }

    void pre_delete(const Element& T) {
        line(c_.target_actions, 'B', plain_letter(T.type), T.size.c_str(), T);
    }

    // True when T is younger than the minimal purge age.
    bool too_young(const Element& T) const {
        if (o_.min_purge_age == 0) return false;
        int type = t_.header.extraction_type;
        uint64_t start = t_.header.start_time;
        if (nt_times(type)) {
            uint64_t reference = T.modified() > T.created() ? T.modified() : T.created();
            return start < reference ||
                   seconds_between(start, reference) < static_cast<uint64_t>(o_.min_purge_age);
        }
        if (unix_times(type)) {
            int64_t reference = T.unix_modified > T.unix_created ? T.unix_modified : T.unix_created;
            int64_t now = static_cast<int64_t>(start);
            return now < reference || now - reference < o_.min_purge_age;
        }
        return false;
    }

    // An unfinished copy one of the engines left beside its file for this
    // job: this run's copy of the file finishes it, and no copy ever
    // finishes one whose file the source lacks, so a run of any logic
    // removes what is left of it after the transfer, as a mirror run
    // removes any file the source lacks. A name only like one (without
    // the job's tag, or with another job's) is the user's file.
    bool left_partial_copy(const Element& T) const {
        if (T.type != 'f') return false;
        size_t cut = T.name.rfind(o_.separator);
        std::string_view leaf = T.name;
        if (cut != std::string::npos) leaf.remove_prefix(cut + 1);
        return !vx::platform::stem_of_partial(leaf, o_.partial_tag).empty();
    }

    void post_delete(const Element& T) {
        if (too_young(T)) {
            if (o_.trace)
                core_debug_printf("CST: <%s> is younger than the minimal purge age\n",
                                  T.name.c_str());
            return;
        }
        if (T.type == 'd' && !o_.purge_folders) return;
        if (o_.delete_before) return pre_delete(T);
        line(c_.target_actions, 'A', plain_letter(T.type), T.size.c_str(), T);
    }

    // True when S is older than the maximal transfer age.
    bool too_old(const Element& S) const {
        if (S.type != 'f' || !o_.use_max_age) return false;
        int type = s_.header.extraction_type;
        uint64_t start = s_.header.start_time;
        if (nt_times(type))
            return S.modified() <= start &&
                   seconds_between(start, S.modified()) > static_cast<uint64_t>(o_.max_age);
        if (unix_times(type)) {
            int64_t now = static_cast<int64_t>(start);
            return S.unix_modified <= now && now - S.unix_modified > o_.max_age;
        }
        return false;
    }

    void transfer(const Element& S, char action) {
        if (too_old(S)) {
            if (o_.trace)
                core_debug_printf("CST: <%s> is older than the transfer age\n", S.name.c_str());
            return;
        }
        char letter = transfer_letter(S.type, o_);
        line(c_.source_actions, action, letter, S.type == 'f' ? S.size.c_str() : "0", S);
        if (letter && (S.type == 'f' || S.type == 'l') && !add_size(&c_.total_bytes, S.size))
            core_debug_printf("CST: size <%s> of <%s> not added to the total\n", S.size.c_str(),
                              S.name.c_str());
    }

    void trace(const char* what, const Element* S, const Element* T) const {
        if (!o_.trace) return;
        // An absent side prints as empty: "%.*s" takes no null pointer,
        // even for no characters.
        std::string_view source = S ? s_.line : std::string_view(""),
                         target = T ? t_.line : std::string_view("");
        core_debug_printf("CST: %s: master <%.*s> slave <%.*s>\n", what,
                          static_cast<int>(source.size()), source.data(),
                          static_cast<int>(target.size()), target.data());
    }

    Comparison& c_;
    const CompareOptions& o_;
    ListSide& s_;
    ListSide& t_;
    int* stage_;
    bool source_advance_ = false, target_advance_ = false;
    std::string ignored_name_;
};

}  // namespace

int compare_names(const Comparison& c, std::string_view a, std::string_view b) {
    return compare_list_names(a, b, c.options.case_sensitive, c.options.separator);
}

bool lies_under(const Comparison& c, std::string_view parent, std::string_view path) {
    if (path.size() <= parent.size() + 1 || path[parent.size()] != c.options.separator)
        return false;
    std::string_view head = path.substr(0, parent.size());
    if (c.options.case_sensitive) return head == parent;
    return strncasecmp(head.data(), parent.data(), parent.size()) == 0;
}

bool merge_lists(Comparison& c, int* stage_value) {
    return Merge(c, stage_value).run();
}

}  // namespace jobengine
