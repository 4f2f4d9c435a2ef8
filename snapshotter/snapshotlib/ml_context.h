// The run context of one snapshot list and the library's internal helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "snapshotlib.h"

enum class TimeFormat { kNT, kUnix, kCrossPlatform, kOther };
enum class SecurityFormat { kNT, kUnix, kCrossPlatform, kOther };
enum class EntryForm { kReduced, kFull, kCrossPlatform };

// Bits of "write_UNIX_security". The job keeps the protection bits (1),
// the ownership (2), the extended attributes (4). With kUnixFullForm the
// Unix permission value of a file or directory carries every mode bit
// (07777) the job keeps in its low 12 bits and, above them, 20 bits of a
// checksum of what else it keeps: the ACLs (with 1), the owner and the
// group (with 2 and 16, 2 and 32), the kept extended attributes (with 4).
// A producer without the form reads only bit 1 and writes the protection
// bits, and a list with the form says so in its header (unix_security=),
// so that the comparison knows which lists it may compare in full.
enum : int {
    kUnixKeepBits = 1,
    kUnixKeepOwnership = 2,
    kUnixKeepAttributes = 4,
    kUnixFullForm = 8,
    kUnixKeepUid = 16,
    kUnixKeepGid = 32,
    kUnixSecurityParts = 63,
};

// One entry of "exclude", "r_exclude" or "multiple_file_spec".
struct SpecPart {
    std::string path;  // absolute, without a trailing "/"; empty: none
    std::string spec;
};

// A list file with its name; lines end in CR LF, written by the program.
struct ListFile {
    FILE* file = nullptr;
    std::string name;
    std::unique_ptr<char[]> buffer;  // the stream's; outlives the stream
};

struct ml_context {
    conf_handle* conf = nullptr;

    bool abort_on_error = false;
    bool recurse = true;
    bool detect_acl = false;
    bool detect_nt_attributes = false;
    bool extended_attributes = false;
    bool ignore_recycle = false;
    bool ignore_config = false;
    bool case_sensitive = false;
    bool long_names = false;
    bool follow_links = false;
    // Names that begin with a dot, and all below such a directory, are left
    // out of the list on both sides of a job: neither sent nor deleted.
    bool ignore_hidden = false;
    bool support_unicode = false;
    bool advanced_features = false;
    // "write_UNIX_security": what the job keeps of a Unix item (the kUnix
    // bits below).
    int write_unix_security = 0;
    // The "user." names of "extended attributes names" that the job keeps,
    // sorted.
    std::vector<std::string> attribute_names;
    int method = ML_METHOD_FS;
    int depth_limit = 0;
    int duplicate_handling = 0;

    std::string base;         // the base directory, without a trailing "/" (but "/")
    std::string volume_root;  // mount point of the base directory
    std::string root_dir;     // the installation root

    ListFile list;
    ListFile second;
    ListFile ignored;

    std::string fstype;
    bool ntfs = false;
    bool fat32 = false;

    std::vector<SpecPart> exclude;
    std::vector<SpecPart> r_exclude;
    std::vector<SpecPart> specs;
    bool spec_has_path = false;
    std::string config_dir;
    std::string separator = "\\";
    std::string version = "0.2";
    int link_files = 0;
    int link_dirs = 0;
    TimeFormat time_format = TimeFormat::kOther;
    SecurityFormat security_format = SecurityFormat::kOther;
    std::string time_format_text;
    int filter_version = 0;
    std::string filter_file;

    // The current item.
    std::string item_name;
    std::string item_dir;  // ends with "/"
    int item_type = 0;
    bool item_skip = false;
    bool item_special = false;  // a socket or device: named once the filter kept it
    std::string listing_dir;
    int level = 0;
    // The folders the walk is in, from the base down to the one it lists,
    // as device and inode (a link it entered stands for the folder it
    // leads to): a link to any of them closes a loop, and entering it
    // would list that folder inside itself again and again.
    std::vector<std::pair<uint64_t, uint64_t>> open_folders;
    int spec_index = -1;

    EntryForm form = EntryForm::kFull;
    bool age_cutoff_on = false;
    uint64_t age_cutoff = 0;  // FILETIME or seconds

    std::string start_time_text;  // the header's start (and placeholder end) time

    // The user-list producers' extras.
    std::string ul_input;
    bool abort_on_missing = false;
    // The tag of the job's partial copies: a listed name that is not
    // there has those of its copies listed in its place.
    std::string partial_tag;
};

namespace ml {

// File facts of one item as the producers need them.
struct Facts {
    int type = GF_TYPE_UNKNOWN;
    uint64_t size = 0;
    uint64_t mtime_ft = 0;  // FILETIME
    uint64_t ctime_ft = 0;
    int64_t mtime = 0;  // seconds since 1970
    int64_t ctime = 0;
    uint32_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    bool special = false;  // a socket or a device (typed as another link)
    // For a link to a file: the size and times of the file it leads to.
    uint64_t followed_size = 0;
    uint64_t followed_mtime_ft = 0;
    uint64_t followed_ctime_ft = 0;
    int64_t followed_mtime = 0;
    int64_t followed_ctime = 0;
};
// The facts an item is listed with: a link to a file listed as a file
// shows the file it leads to (type becomes that of a file).
Facts shown_facts(const ml_context* context, const Facts& facts, int* type);
// Reads an item without following a link (a link's type says what it
// leads to); errno is kept on failure.
bool read_facts(const std::string& path, Facts* facts);
// The same for a name in an open directory: no path walk per entry.
bool read_facts_at(int directory, const char* name, Facts* facts);

// Writes one list line with CR LF; false (with FPRINTF) when it fails.
bool put_line(ml_context* context, ListFile& list, const std::string& line);
bool put_text(ListFile& list, const std::string& text);

// The list header, its completion and the error form.
bool write_header(ml_context* context);
bool complete_lists(ml_context* context, bool success);
void write_error_form(ml_context* context);

// The item line of one entry, for the main list or the second one.
struct LineFields {
    char type = 'f';
    std::string size = "0";
    uint64_t mtime = 0;  // FILETIME (long form) or seconds (short form)
    uint64_t ctime = 0;
    uint32_t permission = 0;
    std::string_view name;  // relative to the base directory; outlives the line
};
bool write_item(ml_context* context, const LineFields& fields, uint32_t second_permission,
                bool ul_form);

// Current times.
uint64_t now_filetime();
// The part of path below the base directory (all of it when it lies
// elsewhere): a view into path.
std::string_view relative_name(const ml_context* context, std::string_view path);
bool valid_name(const ml_context* context, const std::string& name);
// Whether the job leaves the item at path out as hidden: some name of its
// path below the base directory begins with a dot.
bool hidden_path(const ml_context* context, std::string_view path);
// A name as messages show it, one line: control characters escaped as \n,
// \r, \t or \xNN, and with escape_high every byte from 0x80 too, so that a
// name that is not UTF-8 is shown byte for byte.
std::string printable_name(const std::string& name, bool escape_high);
// Pushes why valid_name refused the path: a line break or another control
// character, or a name that is not UTF-8; the path is shown escaped.
void refuse_name(const std::string& path);

// Reasons of the ignored-files list beside "a" (access denied) and "b"
// (newer than the age cut-off): a name no list can carry, written escaped
// (the comparison only reports it: no item of the other side can bear that
// name), a pipe, socket or device, which no engine carries, and a link to
// a directory that the walk may not enter.
constexpr char kReasonUnlistable = 'c';
constexpr char kReasonSpecial = 's';
// A link to a directory that stands for a directory but leads where the
// walk may not go (out of the base directory, or to a directory holding
// it).
constexpr char kReasonLinkOut = 'o';
// A link to a file (or one leading nowhere) that the job's links setting
// ignores (neither a link nor a file is to be made of it): left out, and
// named.
constexpr char kReasonLinkIgnored = 'i';
// A link to a directory that the job's setting for such links ignores.
constexpr char kReasonDirLinkIgnored = 'j';
// A link that leads to no file (to nothing, or to a pipe, socket or
// device) where the job sends a link to a file as that file: there is no
// file to send.
constexpr char kReasonLinkToNoFile = 'n';
// The path of an item whose name valid_name refused as the ignored-files
// list names it: escaped.
std::string unlistable_name(const std::string& path);
// Records such an item in the ignored-files list; false when the line
// cannot be written.
bool print_unlistable(ml_context* context, const std::string& path);
// Records a socket or device in the ignored-files list, when the run has
// one; false when the line cannot be written.
bool print_special(ml_context* context, const std::string& path);
bool newer_than_cutoff(const ml_context* context, uint64_t mtime);
uint32_t unix_permission(const ml_context* context, const Facts& facts, int type);

// The Unix permission value in the full form (kUnixFullForm); false with
// BADPERM when what the job keeps of the item cannot be read.
bool full_unix_security(const ml_context* context);
bool unix_security_value(const ml_context* context, const std::string& path, const Facts& facts,
                         int type, uint32_t* value);
// The header line of a list in the full form.
std::string unix_security_header(const ml_context* context);
// The kept names of "extended attributes names" lines (comma-separated
// names, "user." taken as said when left out), sorted and unique.
std::vector<std::string> kept_attribute_names(const std::vector<std::string>& lines);

void debug(const char* format, ...) BASELIB_PRINTF(1, 2);
void memory_error(const char* operation, const char* module, int line);

// The order of two entries' names: plain unsigned bytes, or with A-Z
// turned into a-z when fold is set.
int compare_entry_names(const char* a, const char* b, bool fold);
// A byte as that order compares it.
unsigned char fold_byte(unsigned char byte, bool fold);

// The walk of the whole run.
bool walk(ml_context* context, const std::string& directory, int* written);

// The start-up: reads the parameter file into a new context; *output_known
// tells whether the list is open (the error form can then be written).
bool start(const char* parameters, ml_context** context, bool* output_known);
void free_context(ml_context* context);

}  // namespace ml
