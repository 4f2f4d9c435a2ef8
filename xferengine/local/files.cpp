// The local file layer.
#include "local/files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "core/util.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "images/zl_monitor.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/filters.h"
#include "local/slink.h"
#include "platform/flush.h"
#include "platform/parent_write.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "transfer/model.h"
#include "transfer/snd_file.h"
#include "wire/buffers.h"
#include "xferbase.h"

namespace {

using namespace zl;
namespace names = vx::names;

// This host's names: the engine reads and writes only its own file system.
constexpr names::Form kLocal = names::Form::kUnix;

// Record size in bytes of the data and model handles. files_write_rec multiplies a record position
// by it to get a byte offset, and files_read_rec takes any shorter read as the end of the file, so
// these uses have to change together.
constexpr int kPacket = 64512;

// What the functions here share within one module frame. A handle of -1 is not allocated. The data
// and search handles are allocated once by files_init_file and kept from run to run, while the
// model handle comes and goes with files_init_model_file and files_end_run.
struct FilesState {
    // The full name set on the data handle. new_files_handler empties it once it has put the name
    // in certain error messages.
    std::string current;
    gf_handle model = -1;
    gf_handle data = -1;
    gf_handle search = -1;
    bool initialised = false;
    std::string output;
    // base_path, subdirectory and rest split a recursive search: the folder it starts from, the
    // folder being searched relative to that, and the last element of the pattern. from_pattern is
    // rebuilt from them for each folder entered.
    std::string base_path;
    std::string subdirectory;
    std::string rest;
    std::string pattern_copy;
    // 1 and 2 both walk the folders below base_path. Only 2 also lets a folder found by the search
    // become an item of its own.
    int recursion = 0;
    int remove_dirs = 0;
    std::string from_pattern;
    std::string org_from_pattern;
    std::string to_pattern;
    int32_t create_attributes = 0;
    // The file the one being created replaces once it is whole: its
    // partial copy is written first and renamed over it.
    std::string replaces;
    int open_existing = 0;
    int copy_mode = 0;
    int32_t protection = 0;
    std::string found;
    int new_directory = 0;
    // Mode bits of the folder last entered by the recursive walk, -1 until one has been entered.
    int32_t directory_protection = -1;
    int is_directory = 0;
    std::string link_target;  // the text of the current item when it is sent as a link
    // The bits given to verify_add: 0 for no flush, 16 for the keyword "file", 8 for other
    // keywords.
    int flush_level = 16;
    // 2 is autodetect. files_set_io_type turns it into 1 when both machines have the same system
    // type, and files_open_file records file_type 1 for it.
    int transfer_type = 1;
    int file_type = 1;
    std::unique_ptr<unsigned char[]> table;
    // Set to 1 only when the names come from a list and a recursion base is given; folders named
    // in the list may then be items even without recursion 2.
    int list_search = 0;
    gf_stamp creation{};
    gf_stamp last_write{};
    int name_case = 0;
    bool wildcard = false;
    int slave_role = 0;
    // Bytes written to the data file since its writeback was last started.
    int unflushed_fd = -1;
    long long unflushed = 0;
    // While set, a file flushed at its close is only handed to the disk
    // there and kept open for files_flush_descriptors.
    bool defer_flush = false;
    // Duplicated descriptors owned by this state until files_take_deferred hands them over.
    // Whoever takes them has to pass them to files_flush_descriptors, which closes them.
    std::vector<int> deferred;
    // The errno of the last flush at a close that failed, until taken.
    int close_error = 0;
    int lock_fd = -1;
    bool last_read_eof = false;
    // The size and modification time of the input file when it was opened:
    // what the data sent from it stands for.
    std::string opened_name;
    struct stat opened_facts {};
    ~FilesState() {
        if (lock_fd >= 0) ::close(lock_fd);
    }
};

ZL_MODULE_FRAME(files, FilesState)

FilesState& st() {
    // Stands in when there is no module frame, so callers can use the reference without a test. It
    // belongs to one thread: what is set in it on one thread is not seen on another.
    static thread_local FilesState fallback;
    FilesState* s = files_local_vars();
    return s != nullptr ? *s : fallback;
}

bool daemon_side() {
    return m_get_side() == kSideDaemon;
}

// Raises a file error whose command number selects the message in new_files_handler. The result is
// 0 whatever happened, so callers choose their own return value; status 2 goes with items that are
// passed over while the run continues.
int report(int status, int command) {
    check_error(kFileError, status, command);
    return 0;
}

// The node-qualified form of a name (two backslashes, the node, the name).
std::string qualified(const std::string& name) {
    // A missing node name counts as empty text. With node "n1" the name "/data/a" becomes
    // "\\n1\/data/a": the separating backslash is left out only when the name already starts with
    // one.
    const char* node = zllg_get_remote_node();
    std::string out = "\\\\";
    out += node != nullptr ? node : "";
    if (name.empty() || name[0] != '\\') out += "\\";
    return out + name;
}

std::string text_path(const std::string& path) {
    return std::string(names::parent_of(path, kLocal));
}

std::string text_name(const std::string& path) {
    return std::string(names::last_element(path, kLocal));
}

// Expands a specification to a full path. On failure *ok is false and the result is empty, so
// callers test the flag and not the text.
std::string expanded(const char* spec, bool* ok) {
    std::vector<char> out(8192);
    *ok = gf_expand_full_path(spec, out.data(), static_cast<int>(out.size())) != 0;
    return *ok ? std::string(out.data()) : std::string();
}

// The real path of the longest existing part of a path, with the rest
// appended: a link inside an allowed directory cannot lead outside it.
std::string real_path(const std::string& path) {
    // Elements move from the end of existing to the front of rest until realpath succeeds. Take
    // "/srv/in/new/a.txt" where only "/srv/in" exists and is a link to "/data/in": rest grows to
    // "a.txt", then "new/a.txt", and the result is "/data/in/new/a.txt".
    std::string existing = path;
    std::string rest;
    while (!existing.empty()) {
        char* resolved = ::realpath(existing.c_str(), nullptr);
        if (resolved != nullptr) {
            std::string out = resolved;
            std::free(resolved);
            // The resolved part ends in a slash only when it is the root itself, and then no
            // second slash is put in.
            if (!rest.empty()) out += (out.back() == '/' ? "" : "/") + rest;
            return out;
        }
        size_t slash = existing.rfind('/');
        // A relative path of which no element exists runs out of slashes here and is returned as
        // it was given.
        if (slash == std::string::npos) break;
        std::string piece = existing.substr(slash + 1);
        rest = rest.empty() ? piece : piece + "/" + rest;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
        // Only the root is left, so the answer is put together directly: "/nope/x" with no "/nope"
        // comes back as "/nope/x".
        if (existing == "/" && slash == 0) {
            return "/" + rest;
        }
    }
    return path;
}

// Both names are resolved and tidied before they are compared, so two spellings of one folder
// match. Equality is accepted in any case; a deeper path only when below_allowed is set.
bool same_or_below(const std::string& base, const std::string& path, bool below_allowed) {
    std::string b = names::tidy_root(real_path(base), kLocal);
    std::string p = names::tidy_root(real_path(path), kLocal);
    if (p == b) return true;
    return below_allowed && names::below(b, p, kLocal);
}

// A rule that is present without a value counts as on, as do "1", "true" and "yes" in any case. A
// missing rule or another value, such as "0", counts as off.
bool rule_flag(int action) {
    std::string value;
    if (!zllg_rule_value(action, &value)) return false;
    return value.empty() || value == "1" || strcasecmp(value.c_str(), "true") == 0 ||
           strcasecmp(value.c_str(), "yes") == 0;
}

void local_init_search(FilesState& s);

int next_file(FilesState& s);

// A symbolic link by the link settings: 0 selected as a link (its text is
// sent, it is never followed), 1 skipped, -1 taken as what it points to.
int link_information(FilesState& s, const std::string& name) {
    // Links to folders and links to files have separate settings, so the kind of target has to be
    // known before the mode is read.
    bool to_directory = gf_is_handle_linked_to_dir(s.search) != 0;
    int mode = to_directory ? slink_get_dir_mode() : slink_get_file_mode();
    if (mode == 0) {
        new_dbg_str(ZLFILES, "files_set_file_information(): link %s skipped\n", name.c_str());
        return 1;
    }
    // Modes other than 0 and 1 return -1, and the caller goes on with its tests for a regular file
    // and a folder.
    if (mode != 1) return -1;
    std::vector<char> text(PATH_MAX + 1);
    // readlink does not end the text with a null byte. The returned length is therefore what
    // link_target is filled with further down.
    ssize_t length = ::readlink(name.c_str(), text.data(), text.size() - 1);
    if (length < 0) {
        err_add_system_error(0);
        std::string shown = daemon_side() ? qualified(name) : name;
        err_add_error(kZlOpenInp, shown.c_str());
        report(2, kFcSkipped);
        return 1;
    }
    if (zls_check_object(name.c_str(), 1, 1) != 1) {
        zls_report_open_failure(name.c_str(), 1);
        return 1;
    }
    // Recorded only after the access check has passed, so a refused link leaves no target text
    // behind. The text is the whole content of the item, hence no data is needed for it.
    s.link_target.assign(text.data(), static_cast<size_t>(length));
    sf_set_link_mode(1);
    sf_set_data_needed(0);
    return 0;
}

// Whether an entry may be an item: 0 selected, 1 skipped.
int files_set_file_information(FilesState& s) {
    const std::string& name = s.found;
    std::string_view last = names::last_element(name, kLocal);
    // Drops the "." and ".." entries of a folder, as in "/src/..". A name that consists of nothing
    // but "." has no folder part, equals its own last element and is let through this test.
    if (last != name && (last == "." || last == "..")) return 1;
    if (!gf_get_file_info(s.search)) {
        std::string shown = daemon_side() ? qualified(name) : name;
        err_add_error(kZlOpenInp, shown.c_str());
        report(2, kFcSkipped);
        new_dbg_str(ZLFILES, "files_set_file_information(): %s is DISQUALIFIED \n", name.c_str());
        return 1;
    }
    // Starts each entry from the state of an ordinary file with data. Without this a link or
    // folder handled before would leave its flags and target text on the next file.
    s.is_directory = 0;
    s.link_target.clear();
    sf_set_data_needed(1);
    sf_set_link_mode(0);
    if (gf_is_handle_link(s.search)) {
        int verdict = link_information(s, name);
        // 0 and 1 are final answers for a link. -1 means it is taken as what it points to, so the
        // tests below decide.
        if (verdict >= 0) return verdict;
    }
    if (gf_is_handle_regular(s.search)) {
        if (zls_check_object(name.c_str(), 1, 1) != 1) {
            new_dbg_str(ZLFILES,
                        "files_set_file_information(): %s DISQUALIFIED - security violation\n",
                        name.c_str());
            zls_report_open_failure(name.c_str(), 1);
            return 1;
        }
        return 0;
    }
    // Folders are items only with recursion 2 or a list that has a recursion base. They are
    // checked with object kind 0 where files use 1, and carry no data.
    if (gf_is_handle_dir(s.search) && (s.recursion == 2 || s.list_search)) {
        if (zls_check_object(name.c_str(), 0, 1) != 1) {
            zls_report_open_failure(name.c_str(), 0);
            return 1;
        }
        s.is_directory = 1;
        sf_set_data_needed(0);
        return 0;
    }
    // Whatever matched none of the tests is skipped without a message, for instance a folder met
    // with recursion 1.
    return 1;
}

void local_init_search(FilesState& s) {
    // Starts a search from from_pattern, or from the list file when one is given. It runs once for
    // files_init_search and again for each folder that files_next_file or files_find_directory
    // enters. Failures are reported here, not returned; next_file sees them through the status of
    // the search handle.
    gf_set_file_name(s.search, s.from_pattern.c_str());
    if (const char* list = qual_text(kQualList); list != nullptr) {
        gf_set_search_type(s.search, GF_SEARCH_LIST_FILE);
        gf_set_search_file(s.search, list);
        if (const char* prefix = qual_text(kQualListPrefix); prefix != nullptr)
            gf_set_search_prefix(s.search, prefix);
        s.list_search = qual_present(kQualListRecursionBase) ? 1 : 0;
    } else {
        gf_set_search_type(s.search, GF_SEARCH_DIRECTORY);
        s.list_search = 0;
    }
    if (gf_init_search(s.search)) return;
    // GF_ERR_NMFILES means that the search ran and found nothing, which is told apart below. Any
    // other status is a failure of the search itself.
    if (gf_get_last_status(s.search) != GF_ERR_NMFILES) {
        report(0, kFcSearch);
        return;
    }
    // A pattern such as "*.txt" that matches nothing is reported as nothing found. A plain name
    // such as "a.txt" names one file that should have been there, so it is counted as due and
    // reported as an input that cannot be opened.
    if (std::strpbrk(s.from_pattern.c_str(), "*%?{}") != nullptr) {
        report(0, kFcNothingFound);
        return;
    }
    err_add_error(kZlOpenInp, s.from_pattern.c_str());
    con_inc_num_files_should_have();
    report(0, kFcSingleInput);
}

// Whether a listed name lies below the list's recursion base (the source
// root the list names its files in), without a ".." element; true when
// the list gives no base. A list cut short ends in part of a name, such
// as the root's parent, and the express engine refuses the same names.
// The root is the folder named: "srcx\.." is a folder of this host.
bool below_list_base(const std::string& name) {
    // Both the list and a non-empty base must be given for the test to apply. The name passes when
    // it lies under the tidied base and the part after the base does not climb.
    const char* base = qual_text(kQualListRecursionBase);
    if (!qual_present(kQualList) || base == nullptr || *base == '\0') return true;
    std::string_view rest;
    return names::below(names::tidy_root(base, kLocal), name, kLocal, &rest) &&
           !names::climbs(rest, kLocal);
}

int next_file(FilesState& s) {
    // Only these two states let a search continue. A search that has already ended with
    // GF_ERR_NMFILES returns 0 here without a second report.
    int status = gf_get_last_status(s.search);
    if (status != GF_ERR_SEARCHI && status != GF_ERR_SSEARCH) return 0;
    for (;;) {
        if (!gf_next_file(s.search)) {
            if (gf_get_last_status(s.search) == GF_ERR_NMFILES) return 0;
            report(0, kFcSearch);
            if (gf_get_last_status(s.search) != GF_ERR_SSEARCH) return 0;
        }
        const char* result = gf_get_res_file_name(s.search);
        s.found = result != nullptr ? result : "";
        new_dbg_str(ZLFILES, "next_file(): curr file for filters check == %s \n", s.found.c_str());
        if (!below_list_base(s.found)) {
            std::string shown = daemon_side() ? qualified(s.found) : s.found;
            std::string line = "ZLANE-E-NOTBELOW, listed name '" + shown +
                               "' does not lie below the source root '" +
                               qual_text(kQualListRecursionBase) + "'";
            err_add_text_error(line.c_str());
            // The name was asked for, so it counts among the files that should have come even
            // though it is refused.
            con_inc_num_files_should_have();
            // A listed name not taken is a failed file of the run: the
            // issuer's failed count and refused list name it.
            zlw_file_start(s.found.c_str(), "", "", "", 0, "0");
            zlw_file_end(s.found.c_str(), "", 0, line.c_str());
            report(2, kFcSkipped);
            continue;
        }
        // Each name in a list was asked for, so one that is skipped still counts among the files
        // due. A skipped match of a pattern does not.
        if (files_set_file_information(s)) {
            if (qual_present(kQualList)) con_inc_num_files_should_have();
            continue;
        }
        char size[GF_SIZE_TEXT_SIZE] = {};
        gf_get_file_size(s.search, size);
        // A size that does not fit in 32 bits needs a partner with kFeatBigFiles. Without it a
        // file of 4294967295 bytes still passes and one of 4294967296 is skipped with a message.
        if (std::strtoull(size, nullptr, 10) > 0xFFFFFFFFull &&
            !m_partner_has_feature(kFeatBigFiles)) {
            const char* node = daemon_side() ? m_text(kPeerNode) : zllg_get_remote_node();
            err_add_error(kZlFileLimit, node != nullptr ? node : "");
            std::string shown = daemon_side() ? qualified(s.found) : s.found;
            err_add_error(kZlOpenInp, shown.c_str());
            report(2, kFcSkipped);
            continue;
        }
        // From here the entry goes through the security filter, the line settings, and the name
        // and time filters in turn. Each refusal moves on to the next entry, so the loop is left
        // only with an accepted file or at the end of the search.
        if (!zls_filter(s.found.c_str(), 1)) continue;
        zls_prepare_enc_stuff();
        if (!zls_check_line_settings()) {
            zls_report_open_failure(s.found.c_str(), 1);
            continue;
        }
        zltime creation{};
        zltime changed{};
        zltime modification{};
        gf_get_creation_time(s.search, &creation);
        gf_get_changed_status_time(s.search, &changed);
        gf_get_modification_time(s.search, &modification);
        // filters_check takes no arguments: name and times have to be handed over for this entry
        // first. A non-zero answer leaves the file out.
        filters_set_checked_name(s.found.c_str());
        filters_set_times(&creation, &changed, &modification);
        if (filters_check()) continue;
        bool ok = false;
        std::string full = expanded(s.found.c_str(), &ok);
        if (!ok) {
            report(0, kFcFullName);
            continue;
        }
        // Puts the full name on the data handle, so after a return of 1 files_open_file opens
        // exactly the file found. A refused name was already reported by set_file_name.
        if (!set_file_name(full.c_str())) continue;
        return 1;
    }
}

}  // namespace

namespace zl {

// Resets the settings of the previous run on each call, but allocates the handles only once.
// Returns 0 when a handle cannot be allocated.
int files_init_file() {
    FilesState& s = st();
    s.current.clear();
    s.output.clear();
    s.from_pattern.clear();
    s.to_pattern.clear();
    s.recursion = 0;
    s.open_existing = 0;
    s.copy_mode = 0;
    s.new_directory = 0;
    s.directory_protection = -1;
    // The reset above has to come before this return, or a second run would start with the
    // patterns and modes of the first.
    if (s.initialised) {
        new_dbg_str(ZLFILES, "files_init_file() - files module already initiated...\n");
        return 1;
    }
    gf_init();
    if (!gf_allocate_handle(&s.search)) return 0;
    gf_set_file_io_type(s.search, GF_IO_NT);
    if (!gf_allocate_handle(&s.data)) return 0;
    gf_set_file_packet_size(s.data, kPacket);
    // Set only when both handles exist, because later calls rely on it to skip the allocation.
    s.initialised = true;
    return 1;
}

void files_reset_spec() {
    FilesState& s = st();
    s.recursion = 0;
    s.from_pattern.clear();
    s.base_path.clear();
    s.subdirectory.clear();
}

void files_set_recursion(int mode) {
    st().recursion = mode;
}
int files_get_recursion() {
    return st().recursion;
}
void files_set_remove_dirs(int flag) {
    st().remove_dirs = flag;
}
int files_get_remove_dirs() {
    return st().remove_dirs;
}
void files_set_copy_mode(int mode) {
    st().copy_mode = mode;
}
int files_get_copy_mode() {
    return st().copy_mode;
}
void files_set_open_existing(int flag) {
    st().open_existing = flag;
}
int32_t files_get_create_attributes() {
    return st().create_attributes;
}
void files_clear_create_attributes() {
    st().create_attributes = 0;
}
void files_set_create_attributes(int32_t attributes) {
    st().create_attributes = attributes;
}
void files_add_create_attributes(int32_t bits) {
    st().create_attributes |= bits;
}

// Changes only the bit 0x200 of the create attributes; bits put there by
// files_set_create_attributes or files_add_create_attributes stay.
void files_set_replace_mode(int on) {
    FilesState& s = st();
    if (on) {
        s.create_attributes |= 0x200;
    } else {
        s.create_attributes &= ~0x200;
    }
    new_dbg_str(ZLFILES, "create mode set to %d\n", on);
}

void files_set_name_case(int name_case) {
    st().name_case = name_case;
}
int files_get_name_case() {
    return st().name_case;
}
void files_set_transfer_type(int type) {
    st().transfer_type = type;
}
int files_get_transfer_type() {
    return st().transfer_type;
}
int files_get_file_type() {
    return st().file_type;
}

// A null keyword means the same as "none", and any text other than "none" and "file" selects level
// 8.
void files_set_flush_rate(const char* keyword) {
    FilesState& s = st();
    if (keyword == nullptr || strcasecmp(keyword, "none") == 0) {
        s.flush_level = 0;
    } else if (strcasecmp(keyword, "file") == 0) {
        s.flush_level = 16;
    } else {
        s.flush_level = 8;
    }
    // Bits are only ever added here. With "none" verify_add is not called, so verify settings made
    // earlier are left as they are.
    if (s.flush_level != 0) verify_add(s.flush_level);
}

// Sets the name of the next file to open or create. current takes the new name even when the
// handle refuses it, and a null name counts as empty. Returns 1, or 0 after a report.
int set_file_name(const char* name) {
    FilesState& s = st();
    s.current = name != nullptr ? name : "";
    if (!gf_set_file_name(s.data, s.current.c_str())) {
        report(0, kFcSetName);
        return 0;
    }
    return 1;
}

const char* files_get_current_file_name() {
    return st().current.c_str();
}

void files_set_output_file_name(const char* name) {
    st().output = name != nullptr ? name : "";
}

const char* files_get_output_file_name() {
    return st().output.c_str();
}

const char* files_get_found_name() {
    return st().found.c_str();
}

void files_set_from_pattern(const char* pattern) {
    st().from_pattern = pattern != nullptr ? pattern : "";
}

void files_set_org_from_pattern(const char* pattern) {
    st().org_from_pattern = pattern != nullptr ? pattern : "";
}

const char* files_get_from_pattern() {
    return st().from_pattern.c_str();
}

void files_set_to_pattern(const char* pattern) {
    st().to_pattern = pattern != nullptr ? pattern : "";
}

const char* files_get_to_pattern() {
    return st().to_pattern.c_str();
}

void files_set_protection(int32_t protection) {
    st().protection = protection;
}
int32_t files_get_protection() {
    return st().protection;
}
int files_get_new_directory() {
    return st().new_directory;
}
void files_clear_new_directory() {
    st().new_directory = 0;
}
int32_t files_get_directory_protection() {
    return st().directory_protection;
}
int files_get_is_directory() {
    return st().is_directory;
}
std::string files_get_link_target() {
    return st().link_target;
}
void files_set_is_directory(int flag) {
    st().is_directory = flag;
}
bool files_pattern_has_wildcard() {
    return st().wildcard;
}
void files_set_slave_role(int slave) {
    st().slave_role = slave;
}

// For a file this is the folder it was found in, relative to the start of the search. A folder
// item adds its own name: with subdirectory "a/b" and found "/src/a/b/c" the result is "a/b/c".
std::string files_relative_dir() {
    FilesState& s = st();
    if (!s.is_directory) return s.subdirectory;
    return names::join(s.subdirectory, names::last_element(s.found, kLocal), kLocal);
}

// Null when no table is loaded. The state owns the table: the pointer is good until another table
// is loaded or files_end_run drops it.
const unsigned char* files_get_translation_table() {
    return st().table.get();
}

// Has to run after the partner's system type is known, since autodetect is settled by comparing it
// with this host's.
void files_set_io_type() {
    FilesState& s = st();
    if (s.transfer_type == 2 && m_get_partner_os_type() == kOsType) {
        new_dbg_str(ZLFILES,
                    "Autodetect changed to binary, since both machines are of the same opsys "
                    "type\n");
        s.transfer_type = 1;
    }
    gf_set_file_io_type(s.data, GF_IO_UNIX);
}

// ---- The data file ------------------------------------------------------------

// A symbolic link where a file is to be written is replaced, never written
// through: what it points to may lie anywhere.
void drop_link_at(const std::string& name) {
    // lstat looks at the link itself, so a link that points to nothing is found and removed too.
    // Other kinds of file are left alone.
    struct stat facts {};
    if (::lstat(name.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode)) ::unlink(name.c_str());
}

// The descriptor of the open model when it is the very file about to be
// created (a "-model" without a name sends against the old target), else -1.
int model_fd_of(const FilesState& s, const std::string& name) {
    int fd = -1;
    if (s.model < 0 || !gf_is_file_opened(s.model) || !gf_get_file_handle(s.model, &fd)) return -1;
    struct stat model {
    }, target{};
    // Device and inode number decide, not the spelling of the name. The descriptor returned still
    // belongs to the model handle, so the caller must not close it.
    if (fd < 0 || ::fstat(fd, &model) != 0 || ::lstat(name.c_str(), &target) != 0) return -1;
    return S_ISREG(target.st_mode) && model.st_dev == target.st_dev && model.st_ino == target.st_ino
               ? fd
               : -1;
}

// Every extended attribute of the old file on the new one, the ACLs last.
void copy_attributes(int old_fd, int new_fd) {
    // The first call only asks for the size of the list, the second fills it. If the second fails,
    // size is negative and the loop below adds no names.
    ssize_t size = ::flistxattr(old_fd, nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<size_t>(size), '\0');
    size = ::flistxattr(old_fd, names.data(), names.size());
    std::vector<const char*> order;
    // The list is a run of null-terminated names, and order points into it, so the buffer must
    // stay unchanged until the last attribute is copied.
    for (size_t at = 0; size > 0 && at < static_cast<size_t>(size);
         at += std::strlen(&names[at]) + 1)
        order.push_back(&names[at]);
    // Names for which the test is true come first: "user.a", "system.posix_acl_access", "user.b"
    // become "user.a", "user.b", "system.posix_acl_access".
    std::stable_partition(order.begin(), order.end(), [](const char* name) {
        return std::strncmp(name, "system.posix_acl_", 17) != 0;
    });
    std::string value;
    for (const char* name : order) {
        ssize_t length = ::fgetxattr(old_fd, name, nullptr, 0);
        // An attribute that can no longer be read is passed over. One that cannot be set is
        // logged, and the rest are still copied.
        if (length < 0) continue;
        value.resize(static_cast<size_t>(length));
        length = ::fgetxattr(old_fd, name, value.data(), value.size());
        if (length < 0 ||
            ::fsetxattr(new_fd, name, value.data(), static_cast<size_t>(length), 0) != 0)
            new_dbg_str(ZLFILES, "files_create_file() - attribute %s not kept\n", name);
    }
}

// An existing file the process may not write (its mode takes write from
// it) is replaced rather than written over, as the express engine does:
// the descriptor it is read through, or -1 for any other name.
int read_only_target_fd(const std::string& name) {
    struct stat facts {};
    // The test uses the effective user and accepts only EACCES as the reason. Any other refusal,
    // such as a read-only file system, gives -1, since unlinking the file would not help there.
    if (::lstat(name.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES)
        return -1;
    // The caller owns this descriptor. O_NOFOLLOW and O_NONBLOCK cover a name that has become a
    // link or a pipe since the test above: a link is refused, and opening a pipe does not wait for
    // a writer.
    return ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// The new file takes what writing over the old one in place kept: its
// owner, mode and extended attributes (the ACL among them, set after the
// others: it carries the owner's bits). The kernel sets "user." attributes
// only with write permission, so the owner has it until they are set.
// What the process may not set stays as created.
void keep_facts_of_replaced(int old_fd, int new_fd) {
    struct stat facts {};
    if (::fstat(old_fd, &facts) != 0) return;
    // The owner is set before the mode, because changing the owner can clear the set-user-ID and
    // set-group-ID bits.
    if (::fchown(new_fd, facts.st_uid, facts.st_gid) != 0)
        new_dbg_str(ZLFILES, "files_create_file() - owner of the replaced file not kept\n");
    mode_t mode = facts.st_mode & 07777;
    // A file of mode 0444 has 0644 while its attributes are copied and gets 0444 back at the end.
    if (::fchmod(new_fd, mode | S_IWUSR) != 0)
        new_dbg_str(ZLFILES, "files_create_file() - mode of the replaced file not kept\n");
    copy_attributes(old_fd, new_fd);
    if (::fchmod(new_fd, mode) != 0)
        new_dbg_str(ZLFILES, "files_create_file() - mode of the replaced file not kept\n");
}

// Holds for the next files_create_file only, which takes the name out of the state.
void files_set_replaced_name(const char* name) {
    st().replaces = name != nullptr ? name : "";
}

// Creates the file named by current on the data handle and records the resulting name as output.
// Whatever is to be preserved from an older file must be opened before that file is unlinked, and
// is copied once the new one exists. Returns 0, or -1 after a report.
int files_create_file() {
    FilesState& s = st();
    std::string replaces;
    // Taken out before anything can fail, so the name cannot pass to the next file that is
    // created.
    replaces.swap(s.replaces);
    drop_link_at(s.current);
    // Truncating the model in place would leave nothing to take blocks from
    // and every block would travel. The old file is unlinked instead and the
    // open model keeps its contents; a run that ends early leaves the target
    // as a truncation would have.
    int model_fd = model_fd_of(s, s.current);
    int old_fd = model_fd >= 0 ? model_fd : read_only_target_fd(s.current);
    // True only when the old file was unlinked. Its contents and attributes stay readable through
    // old_fd for as long as that is open.
    bool replaced = old_fd >= 0 && vx::platform::with_parent_write_of(
                                       s.current, [&] { return ::unlink(s.current.c_str()); }) == 0;
    // A partial copy takes on what writing over its file in place would
    // have kept, as a replaced file does.
    if (!replaced && !replaces.empty()) {
        // A read-only target whose unlink failed still has its descriptor open; it is closed
        // before the variable is used again. The model's descriptor is left to its handle.
        if (old_fd >= 0 && old_fd != model_fd) ::close(old_fd);
        old_fd = ::open(replaces.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat facts {};
        // Only a regular file passes on its owner, mode and attributes. Otherwise old_fd goes back
        // to -1, so that the steps below neither read nor close it.
        replaced = old_fd >= 0 && ::fstat(old_fd, &facts) == 0 && S_ISREG(facts.st_mode);
        if (!replaced && old_fd >= 0) {
            ::close(old_fd);
            old_fd = -1;
        }
    }
    // Flushing packet by packet adds the bit 0x80 to the open flags: 0x24 becomes 0xA4.
    // files_open_file adds the same bit when it opens an existing file.
    gf_set_file_open_flags(s.data, (verify_get() & kVerifyFlushPacket) ? 0xA4 : 0x24);
    gf_set_file_protection(s.data, s.protection);
    int ok = 0;
    switch (fdl_get_create_kind()) {
        case 2:
            ok = gf_create_fdl_and_file(s.data);
            break;
        case 3:
            ok = gf_create_encap_file(s.data);
            break;
        default:
            ok = gf_create_file(s.data);
            break;
    }
    int new_fd = -1;
    // Copied through the two open descriptors, so it does not matter that the old name may be gone
    // or now belongs to the new file.
    if (ok && replaced && gf_get_file_handle(s.data, &new_fd) && new_fd >= 0)
        keep_facts_of_replaced(old_fd, new_fd);
    if (old_fd >= 0 && old_fd != model_fd) ::close(old_fd);
    if (!ok) {
        report(0, kFcCreate);
        return -1;
    }
    // The handle may know the file under another name than the one asked for; current is used only
    // when it gives none.
    const char* result = gf_get_res_file_name(s.data);
    s.output = result != nullptr ? result : s.current;
    return 0;
}

int files_create_link(const char* name, const char* text) {
    FilesState& s = st();
    std::string target = name != nullptr ? name : "";
    std::string directory = text_path(target);
    if (directory.empty()) directory = ".";
    // Made under a free name beside the target and renamed over it, so an
    // older file or link of that name is replaced in one step.
    static thread_local unsigned counter = 0;
    std::string temp;
    // symlink does not overwrite, so a name already in use gives EEXIST and the next number is
    // tried, up to 100 times. This also settles the case of two threads, whose separate counters
    // can give the same name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp =
            directory + "/.vxlink." + std::to_string(::getpid()) + "." + std::to_string(++counter);
        if (vx::platform::with_parent_write_of(temp,
                                               [&] { return ::symlink(text, temp.c_str()); }) == 0)
            break;
        if (errno != EEXIST || attempt == 99) {
            err_add_system_error(0);
            report(0, kFcCreateLink);
            return -1;
        }
    }
    if (vx::platform::with_parent_write_of(
            target, [&] { return ::rename(temp.c_str(), target.c_str()); }) != 0) {
        // The error is recorded before the unlink below, which could change errno.
        err_add_system_error(0);
        vx::platform::with_parent_write_of(temp, [&] { return ::unlink(temp.c_str()); });
        report(0, kFcCreateLink);
        return -1;
    }
    // By now the link is in place. If its folder cannot be flushed the call still fails, because
    // the new name is not known to have reached the disk.
    if (!files_flush_folder_of(target)) {
        err_add_system_error(0);
        report(0, kFcCreateLink);
        return -1;
    }
    s.output = target;
    return 0;
}

// Opens the file named by current: an existing output file when open_existing is set, otherwise
// the input file to send. For an input file it also notes mode, size and times, which later calls
// answer from. Returns 0, or -1 after a report.
int files_open_file() {
    FilesState& s = st();
    if (s.open_existing) {
        gf_set_file_open_flags(s.data, (verify_get() & kVerifyFlushPacket) ? 0x84 : 4);
        if (!gf_open_file(s.data)) {
            report(0, kFcOpenExisting);
            return -1;
        }
        return 0;
    }
    s.file_type = s.transfer_type == 2 ? 1 : s.transfer_type;
    bool lock = qual_present(kQualLockSource);
    gf_set_file_open_flags(s.data, lock ? 0x1001 : 1);
    if (!gf_open_file(s.data)) {
        report(0, kFcOpenInput);
        return -1;
    }
    if (lock) {
        // A shared lock of the whole file: writers that lock it are kept out
        // while the file is sent.
        int fd = -1;
        gf_get_file_handle(s.data, &fd);
        struct flock request {};
        request.l_type = F_RDLCK;
        request.l_whence = SEEK_SET;
        // F_OFD_SETLK does not wait: a conflicting lock held elsewhere makes the open fail. The
        // zeroed request gives start 0 and length 0, which is the whole file, and the process
        // number of 0 that this kind of lock requires. The lock belongs to the open file, so
        // closing another descriptor of the same file does not drop it.
        if (fd < 0 || fcntl(fd, F_OFD_SETLK, &request) != 0) {
            // errno is recorded before the close, which could overwrite it.
            err_add_system_error(0);
            gf_close_file(s.data);
            report(0, kFcOpenInput);
            return -1;
        }
    }
    int fd = -1;
    struct stat facts {};
    // Stays empty unless the facts are read below. files_input_changed_since_open and
    // files_opened_mtime then answer 0 and do not use facts of an earlier file.
    s.opened_name.clear();
    if (gf_get_file_handle(s.data, &fd) && fstat(fd, &facts) == 0) {
        s.protection = static_cast<int32_t>(facts.st_mode & 07777);
        s.opened_name = s.current;
        s.opened_facts = facts;
    }
    gf_nt_get_file_times(s.data, &s.last_write, &s.creation);
    return 0;
}

// Compares size and modification time, down to the nanosecond, with what was noted at the open. 0
// means unchanged or not known, for instance when no file is open.
int files_input_changed_since_open() {
    FilesState& s = st();
    int fd = -1;
    struct stat now {};
    if (s.opened_name.empty() || !gf_get_file_handle(s.data, &fd) || fd < 0 || fstat(fd, &now) != 0)
        return 0;
    const struct stat& then = s.opened_facts;
    return now.st_size != then.st_size || now.st_mtim.tv_sec != then.st_mtim.tv_sec ||
                   now.st_mtim.tv_nsec != then.st_mtim.tv_nsec
               ? 1
               : 0;
}

// Answers only for the file last opened as input, and only when the name is spelled exactly as it
// was at the open.
int files_opened_mtime(const char* name, int32_t* seconds) {
    const FilesState& s = st();
    if (name == nullptr || s.opened_name.empty() || s.opened_name != name) return 0;
    *seconds = static_cast<int32_t>(s.opened_facts.st_mtim.tv_sec);
    return 1;
}

// A received file that is flushed at its close is handed to the disk while
// it is written, a few megabytes at a time, so that the flush at the close
// waits for the last few blocks rather than for the whole file. Starting
// the writeback neither waits for it nor changes what the flush promises.
constexpr long long kWritebackStep = 8ll << 20;

// True on the slave side, by role or by mode, when the flush per file is set. The flush per packet
// does not count here, unlike in received_flushed.
static bool flushed_at_close(const FilesState& s) {
    return (s.slave_role || m_get_mode() == kModeSlave) && (verify_get() & kVerifyFlushFile);
}

// A received file whose data is flushed, at its close or packet by
// packet: the rename that puts it in place is flushed with its folder too.
static bool received_flushed(const FilesState& s) {
    return (s.slave_role || m_get_mode() == kModeSlave) &&
           (verify_get() & (kVerifyFlushFile | kVerifyFlushPacket));
}

static void start_writeback(FilesState& s, int length) {
    int fd = -1;
    if (!gf_get_file_handle(s.data, &fd) || fd < 0) return;
    // A new descriptor means a new file, so the count starts again. files_close_file resets
    // unflushed_fd as well, because the system may give the next file the same descriptor number.
    if (fd != s.unflushed_fd) {
        s.unflushed_fd = fd;
        s.unflushed = 0;
    }
    s.unflushed += length;
    // With full packets of 64512 bytes the step of 8388608 is reached by the 131st: 130 packets
    // make 8386560 bytes, 131 make 8451072.
    if (s.unflushed < kWritebackStep || !flushed_at_close(s)) return;
    s.unflushed = 0;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Flushes the data file when that is asked for and closes it; with no open file it does nothing.
// The result is 0 even when the flush failed, so a caller that needs to know has to ask
// files_take_close_error afterwards.
int files_close_file() {
    FilesState& s = st();
    if (s.data >= 0 && gf_is_file_opened(s.data)) {
        if (flushed_at_close(s)) {
            int fd = -1;
            if (gf_get_file_handle(s.data, &fd) && fd >= 0) {
                // The duplicate keeps the file open after the handle closes its own descriptor, so
                // the flush can follow later. If it cannot be made, kept is -1 and the file is
                // flushed at once instead.
                int kept = s.defer_flush ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
                if (kept >= 0) {
                    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                    s.deferred.push_back(kept);
                } else if (::fsync(fd) != 0) {
                    s.close_error = errno;
                }
            }
        }
        s.unflushed_fd = -1;
        if (!gf_close_file(s.data)) report(0, kFcClose);
    }
    return 0;
}

void files_defer_flush(int on) {
    st().defer_flush = on != 0;
}

// Leaves the list empty, so no descriptor is handed out twice. The caller now owns them and has to
// give them to files_flush_descriptors.
std::vector<int> files_take_deferred() {
    std::vector<int> taken;
    taken.swap(st().deferred);
    return taken;
}

// Reading the error clears it, so a failed flush is told once and does not count against a later
// file.
int files_take_close_error() {
    FilesState& s = st();
    int error = s.close_error;
    s.close_error = 0;
    return error;
}

std::vector<int> files_flush_descriptors(const std::vector<int>& descriptors) {
    // The files' own descriptors and nothing else: their write-back began
    // at close, so the batch waits for them without waiting for what other
    // processes left unwritten on the same file system.
    std::vector<int> open;
    // Negative entries mark files with no descriptor. They are left out of the flush but keep
    // their place in the results.
    for (int fd : descriptors)
        if (fd >= 0) open.push_back(fd);
    std::vector<int> flushed = vx::platform::flush_files(open);
    for (int fd : open) ::close(fd);
    std::vector<int> results(descriptors.size(), 0);
    // flushed has one entry for each open descriptor only, so next moves on separately from i. For
    // descriptors 5, -1, 7 with results 0 and 28 the caller gets 0, 0, 28.
    for (size_t i = 0, next = 0; i < descriptors.size(); ++i)
        if (descriptors[i] >= 0) results[i] = flushed[next++];
    return results;
}

std::vector<int> files_flush_folders(const std::vector<std::string>& paths) {
    return vx::platform::flush_folders_of(paths);
}

bool files_flush_folder_of(const std::string& path) {
    // A file that is not flushed needs no flush of its folder, and this counts as success.
    if (!received_flushed(st())) return true;
    int error = vx::platform::flush_folders_of({path})[0];
    // Passes the failure on in errno, where files_create_link picks it up through
    // err_add_system_error.
    errno = error;
    return error == 0;
}

int files_set_position(int record) {
    FilesState& s = st();
    if (!gf_set_file_position(s.data, record)) {
        report(0, kFcPosition);
        return -1;
    }
    return 0;
}

int files_read_rec(unsigned char* buffer) {
    FilesState& s = st();
    int count = 0;
    if (!gf_read_packet(s.data, buffer, &count)) {
        report(0, kFcRead);
        return -1;
    }
    // A short packet marks the end. A file of 129024 bytes fills exactly two packets, so only a
    // third read, which brings less, sets the flag.
    s.last_read_eof = count < kPacket;
    return count;
}

bool files_read_was_eof() {
    return st().last_read_eof;
}

// Writes one packet at the current position. On the daemon, rule 44 can limit how far into the
// file a write may reach, and this is tested before anything is written. Returns 0 or -1.
int files_write_rec(const unsigned char* buffer, int length) {
    FilesState& s = st();
    if (daemon_side()) {
        std::string limit_text;
        if (zllg_rule_value(44, &limit_text)) {
            long long limit = std::atoll(limit_text.c_str());
            long long position = con_get_position();
            // The offset just after this packet. With a limit of 100000, position 1 and length
            // 40000 it is 64512 + 40000 = 104512, so the packet is refused; a packet that ends
            // exactly at the limit passes.
            long long reach = static_cast<long long>(kPacket) * position + length;
            if (limit < reach) {
                new_dbg_str(ZLFILES,
                            "files_write_rec(): position - %lld temp - %lld limit - %lld \n",
                            position, reach, limit);
                // The message is only put on the error stack here. report is not called on this
                // path, unlike for a failed write below.
                err_add_error(kZlWrLim);
                return -1;
            }
        }
    }
    if (!gf_write_file(s.data, const_cast<unsigned char*>(buffer), length)) {
        report(0, kFcWrite);
        return -1;
    }
    // Counted only after the write has succeeded.
    start_writeback(s, length);
    return 0;
}

int files_truncate(const char* length) {
    return gf_truncate_file(st().data, length);
}

bool files_is_open() {
    FilesState& s = st();
    return s.data >= 0 && gf_is_file_opened(s.data);
}

int files_get_fd() {
    int fd = -1;
    gf_get_file_handle(st().data, &fd);
    return fd;
}

int files_get_file_description(const unsigned char** data, int* length, int* kind) {
    *data = nullptr;
    *length = 0;
    *kind = fdl_get_description_kind();
    return 1;
}

int files_set_file_description(const unsigned char* data, int length) {
    // No description is not an error: the handle is left as it is and the call succeeds.
    if (data == nullptr || length <= 0) return 1;
    if (!gf_set_fdl_description(st().data, data, length)) {
        report(0, kFcSetName);
        return 0;
    }
    return 1;
}

// ---- The model file ----------------------------------------------------------

int files_init_model_file() {
    FilesState& s = st();
    // Frees the handle of an earlier model first, so a repeated call neither leaks it nor keeps
    // the old file open.
    if (s.model >= 0) gf_free_handle(s.model);
    s.model = -1;
    return gf_allocate_handle(&s.model);
}

int set_file_model_name(const char* name) {
    FilesState& s = st();
    if (s.model < 0) return 0;
    model_set_name(name);
    return gf_set_file_name(s.model, name);
}

int files_open_model_file() {
    FilesState& s = st();
    if (s.model < 0) return 0;
    gf_set_file_io_type(s.model, GF_IO_UNIX);
    // The same packet size as the data file, so that a record number means the same byte offset in
    // both.
    gf_set_file_packet_size(s.model, kPacket);
    gf_set_file_open_flags(s.model, 1);
    return gf_open_file(s.model);
}

int files_model_set_position(int record) {
    FilesState& s = st();
    return s.model >= 0 && gf_set_file_position(s.model, record) ? 0 : -1;
}

int files_model_read_rec(unsigned char* buffer, int* bytes) {
    FilesState& s = st();
    *bytes = 0;
    if (s.model < 0 || !gf_read_packet(s.model, buffer, bytes)) return -1;
    return 0;
}

int files_model_fd() {
    FilesState& s = st();
    int fd = -1;
    if (s.model < 0 || !gf_is_file_opened(s.model) || !gf_get_file_handle(s.model, &fd)) return -1;
    return fd;
}

// Closes the file but keeps the handle, which files_init_model_file or files_end_run frees. Having
// no model handle counts as success.
int files_close_model_file() {
    FilesState& s = st();
    if (s.model < 0) return 1;
    int ok = gf_close_file(s.model);
    if (!ok) new_dbg_str(ZLFILES, "files_close_model_file() - close failed\n");
    return ok;
}

// ---- Specifications and directories --------------------------------------------

int files_check_filespec_sec(const char* directory, int direction, int* error_kind) {
    // Direction 2 is writing, anything else reading, and the object check takes a different kind
    // for each. On failure *error_kind gets the direction.
    int kind = direction == 2 ? 2 : 0;
    if (zls_check_object(directory, kind, 1) != 1) {
        *error_kind = direction;
        return 0;
    }
    // Clears the whole stack once the check has passed, so messages left by earlier attempts do
    // not show up with a later error.
    err_clear_error_stack();
    // The folder rules below apply on the daemon only.
    if (!daemon_side()) return 1;
    std::string root;
    // Rule 39 names a root that holds for both directions, and its subfolders are included without
    // a further rule.
    if (zllg_rule_value(39, &root) && !root.empty()) {
        if (!same_or_below(root, directory, true)) {
            err_add_error(kZlDirDen, directory);
            *error_kind = direction;
            return 0;
        }
    }
    // Each direction has its own folder rule and a second rule that opens the folders below it. If
    // rule 37 is "/in" and rule 41 is off, writing to "/in" is accepted and to "/in/a" refused.
    int dir_action = direction == 2 ? 37 : 38;
    int sub_action = direction == 2 ? 41 : 40;
    std::string allowed;
    if (zllg_rule_value(dir_action, &allowed) && !allowed.empty()) {
        bool below = rule_flag(sub_action);
        if (!same_or_below(allowed, directory, below)) {
            err_add_error(kZlDirDen, directory);
            *error_kind = direction;
            return 0;
        }
    }
    return 1;
}

int files_check_filespec(const char* spec, int direction, int* error_kind) {
    bool ok = false;
    std::string full = expanded(spec, &ok);
    if (!ok) {
        *error_kind = 1;
        return 0;
    }
    // A specification that is itself a folder is checked as such; otherwise the folder holding the
    // file is checked. An empty folder part is taken as the root.
    std::string directory = gf_is_dir(full.c_str()) == 1 ? full : text_path(full);
    if (directory.empty()) directory = "/";
    if (!files_check_filespec_sec(directory.c_str(), direction, error_kind)) return 0;
    int flags = 0;
    int result = gf_check_access(spec, direction == 2 ? GF_ACCESS_WRITE : 0, &flags);
    // Prefers the reason given by the access check and falls back to the direction when there is
    // none.
    if (!result) *error_kind = flags != 0 ? flags : direction;
    return result;
}

// Checks where a file is to go and creates the folder if need be, so a successful call can change
// the disk. *error_kind is 1 for a missing parent folder, 2 when the folder cannot be made, or the
// direction when access is refused.
int files_check_target_spec(const char* spec, int direction, int* error_kind, int last_only) {
    bool ok = false;
    std::string full = expanded(spec, &ok);
    if (!ok) {
        // A name that cannot be expanded is used as given, and the messages of the attempt are
        // dropped.
        full = spec != nullptr ? spec : "";
        err_clear_error_stack();
    }
    std::string directory = gf_is_dir(full.c_str()) == 1 ? full : text_path(full);
    if (directory.empty()) directory = "/";
    if (!files_check_filespec_sec(directory.c_str(), direction, error_kind)) return 0;
    // With last_only set to 1 just one level may be missing: for "/a/b/c.txt" the folder "/a/b"
    // can be created, but "/a" has to exist.
    if (last_only == 1 && gf_is_dir(directory.c_str()) != 1) {
        std::string parent = text_path(directory);
        if (parent.empty()) parent = "/";
        if (gf_is_dir(parent.c_str()) != 1) {
            *error_kind = 1;
            return 0;
        }
    }
    if (!files_make_path(directory.c_str(), -1)) {
        *error_kind = 2;
        return 0;
    }
    return 1;
}

int files_make_path(const char* path, int protection) {
    if (daemon_side()) {
        std::string value;
        // An existing folder needs no permission. A missing one needs rule 42 with a value other
        // than "0"; without it creation goes ahead only if no rules have been checked. A
        // protection of -1 stands for mode 0755.
        if (gf_is_dir(path) != 1 && !(zllg_rule_value(42, &value) && value != "0")) {
            if (!zllg_rules_checked())
                return gf_make_path(path, protection == -1 ? 0755 : protection);
            err_add_error(kZlSecCreDir);
            return 0;
        }
    }
    return gf_make_path(path, protection == -1 ? 0755 : protection);
}

int files_remove_directory(const char* path) {
    if (!gf_rmdir(path)) {
        report(0, kFcDelete);
        return 0;
    }
    char line[8300];
    std::snprintf(line, sizeof line, "ZLANE-I-DELETE_FILE - File '%s' deleted\n", path);
    log_msg(line, 3);
    if (daemon_side()) {
        std::string details = std::string(path) + " - Source file was deleted.";
        load_trans_msg_st(m_get_partner_unique_id(), path, details.c_str());
        daemon_fs_mon_server(7, "called from files_rmdir_fs_mon_server");
    }
    return 1;
}

int files_remove_dirs() {
    FilesState& s = st();
    // The search is finished before the folders it walked are removed.
    gf_close_search(s.search);
    int count = 0;
    char** list = dir_get_dir_list(&count);
    std::vector<std::string> dirs;
    for (int i = 0; i < count && list != nullptr; ++i)
        if (list[i] != nullptr) dirs.emplace_back(list[i]);
    // A folder sorts before the folders inside it, so going through the list backwards removes
    // "a/b" before "a". A folder that cannot be removed is reported, and the others are still
    // tried.
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
        files_remove_directory(names::join(s.base_path, *it, kLocal).c_str());
    return 1;
}

// ---- The search -----------------------------------------------------------------

int files_init_search() {
    FilesState& s = st();
    // Taken from the pattern as first given, before the recursive walk starts to rewrite
    // from_pattern for each folder.
    s.wildcard = has_wildcard(s.from_pattern.c_str());
    s.subdirectory.clear();
    if (s.recursion == 1 || s.recursion == 2) {
        s.pattern_copy = s.from_pattern;
        s.rest = text_name(s.from_pattern);
        s.base_path = text_path(s.from_pattern);
        new_dbg_str(ZLFILES, "init_search - recurs_base_path = %s, rest = %s\n",
                    s.base_path.c_str(), s.rest.c_str());
        if (!directory_build_list(s.base_path.empty() ? "/" : s.base_path.c_str())) {
            err_add_error(kZlDirList);
            report(0, kFcSearch);
            return 0;
        }
    }
    local_init_search(s);
    return 1;
}

// Gives the next item over all folders of the search: 1 with the name in current and found, 0 at
// the end or after a failure. When one folder has no more files the next folder of the list is
// entered and the search restarted there.
int files_next_file() {
    FilesState& s = st();
    for (;;) {
        if (next_file(s)) return 1;
        if (s.recursion != 1 && s.recursion != 2) return 0;
        std::vector<char> relative(DIR_NAME_BUFFER_SIZE);
        if (!directory_next_dir(relative.data())) return 0;
        std::string path = names::join(s.base_path, relative.data(), kLocal);
        // A folder that may not be read is passed over without a message of its own.
        if (zls_check_object(path.c_str(), 0, 1) != 1) continue;
        // Tells the caller that the next item comes from another folder. It stays set until
        // files_clear_new_directory or files_init_file is called.
        s.new_directory = 1;
        s.subdirectory = relative.data();
        int protection = 0;
        // Failing to read the mode of one folder ends the whole search, not just that folder.
        if (!zl_mode_bits(path.c_str(), &protection)) {
            report(0, kFcFacts);
            return 0;
        }
        s.directory_protection = protection;
        s.from_pattern = path + "/" + s.rest;
        local_init_search(s);
    }
}

// Moves the recursive walk to the folder that holds name. Returns 1 when the search stands there
// or no move is needed, 0 when the folder is not found or a step fails.
int files_find_directory(const char* name) {
    FilesState& s = st();
    if (name == nullptr || *name == '\0' || (s.recursion != 1 && s.recursion != 2)) return 1;
    std::string directory = text_path(name);
    int equal = 0;
    if (!gf_compare_file_names(directory.c_str(), s.base_path.c_str(), &equal)) return 0;
    // The file lies in the starting folder, where the search begins anyway.
    if (equal) return 1;
    std::vector<char> relative(DIR_NAME_BUFFER_SIZE);
    for (;;) {
        // Takes entries from the same list as files_next_file, so folders passed over here are not
        // searched afterwards.
        if (!directory_next_dir(relative.data())) return 0;
        std::string path = names::join(s.base_path, relative.data(), kLocal);
        if (!gf_compare_file_names(path.c_str(), directory.c_str(), &equal)) return 0;
        if (!equal) continue;
        s.new_directory = 1;
        s.subdirectory = relative.data();
        int protection = 0;
        if (!zl_mode_bits(path.c_str(), &protection)) return 0;
        s.directory_protection = protection;
        s.from_pattern = path + "/" + s.rest;
        local_init_search(s);
        return 1;
    }
}

std::string files_get_file_system_len() {
    char size[GF_SIZE_TEXT_SIZE] = {};
    FilesState& s = st();
    // The size noted by the search comes first, then a look at the file by name. If both fail the
    // result is "0" and the failure is reported as a skipped item would be.
    if (!gf_get_file_size(s.search, size)) {
        if (!gf_get_plain_file_size(s.current.c_str(), size)) {
            report(2, kFcFacts);
            return "0";
        }
    }
    return size;
}

uint32_t files_get_nt_attributes() {
    uint32_t attributes = 0;
    // All bits set marks a failure, which keeps it apart from a file whose attributes are 0.
    if (!gf_nt_get_attributes(st().data, &attributes)) return 0xFFFFFFFFu;
    return attributes;
}

void files_get_times(gf_stamp* write, gf_stamp* creation) {
    FilesState& s = st();
    // These are the times noted when the input file was opened, not read again here. Either
    // pointer may be null.
    if (write != nullptr) *write = s.last_write;
    if (creation != nullptr) *creation = s.creation;
}

// Looks the file up by name on each call, whereas files_opened_mtime answers from the facts noted
// at the open.
int32_t files_get_mtime() {
    time_t seconds = 0;
    gf_get_plain_file_modify_time(st().current.c_str(), &seconds);
    return static_cast<int32_t>(seconds);
}

// ---- Translation and conversion ---------------------------------------------------

int files_load_translation_table(const char* name) {
    FilesState& s = st();
    if (name == nullptr) return 1;
    // Built aside and moved into the state only when all 256 entries are read, so a failed load
    // leaves the table in use untouched.
    std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[256]);
    if (!table) {
        err_add_error(kZlUnexp, "files", __LINE__);
        err_add_error(kZlMalloc);
        err_add_error(kZlTransTable, name);
        check_error(kEventControl, 0, 0);
        return 0;
    }
    std::string path = name;
    // The name is first tried as a path of its own, then below "tables" in the installation root.
    // If no root is known it stays as given and the open below fails.
    if (!gf_file_exist_no_error(name)) {
        char root[600] = {};
        if (fs_read_zephlane_root(root, sizeof root)) path = std::string(root) + "/tables/" + name;
    }
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (file == nullptr) {
        err_add_system_error(1);
        err_add_error(kZlTransTable, name);
        report(-1, kFcTranslation);
        return 0;
    }
    for (int i = 0; i < 256; ++i) {
        int value = 0;
        // Text that is not a number stops the load here too, with the same message as a file that
        // is too short.
        if (std::fscanf(file, "%d\n", &value) != 1) {
            err_add_error(ERR_SYS_ERRMSG, "unexpected end of file encountered");
            err_add_error(kZlTransTable, name);
            gf_fclose(file);
            report(-1, kFcTranslation);
            return 0;
        }
        // Only the low eight bits count: 256 is stored as 0 and -1 as 255.
        table[i] = static_cast<unsigned char>(value & 0xFF);
    }
    gf_fclose(file);
    s.table = std::move(table);
    new_dbg_str(ZLFILES, "files() - translation table set to <%s>\n", name);
    return 1;
}

int files_set_remote_translation_table(const unsigned char* table) {
    FilesState& s = st();
    if (table == nullptr) return 1;
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[256]);
    if (!copy) {
        err_add_error(kZlUnexp, "files", __LINE__);
        err_add_error(kZlMalloc);
        err_add_error(kZlTransTable, "remote table");
        return 0;
    }
    // The caller's table must have 256 bytes. It is copied, so the caller may release its own
    // afterwards.
    std::memcpy(copy.get(), table, 256);
    s.table = std::move(copy);
    return 1;
}

int files_activate_translation_table(const char* name) {
    FilesState& s = st();
    // Having no table is not an error: the data handle is left without translation.
    if (!s.table) return 1;
    if (!gf_set_translation_table(s.data, name != nullptr ? name : "table", s.table.get(), 0)) {
        err_add_error(kZlTransTable, name != nullptr ? name : "");
        return 0;
    }
    return 1;
}

int files_translate_lf_to_crlf(const char* file) {
    // In the same folder as the file, so the rename at the end stays within one file system and
    // replaces the file in one step.
    std::string temp = std::string(file) + ".trans";
    int in = ::open(file, O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    unsigned char* input = bu_data_buf(nullptr);
    // A read brings at most 30000 bytes, and if all of them are bare line feeds they grow to
    // 60000. The output buffer has to hold twice the read size.
    unsigned char* output = bu_compressed_buf(nullptr);
    // Kept from one read to the next: when a CR ends one block and its LF starts the next, the
    // pair is still seen as one line end.
    bool previous_cr = false;
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, input, 30000);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        int length = 0;
        for (ssize_t i = 0; i < got; ++i) {
            // Only a bare line feed becomes CR LF; one after a CR is already
            // a line end.
            if (input[i] == '\n' && !previous_cr) output[length++] = '\r';
            output[length++] = input[i];
            previous_cr = input[i] == '\r';
        }
        // A short write counts as a failure. The temporary file is then removed and the received
        // file stays as it was.
        if (::write(out, output, static_cast<size_t>(length)) != length) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // The translation replaces a received file: flushed as the file was
    // before it is renamed over it, and its folder after.
    if (ok && received_flushed(st()) && ::fsync(out) != 0) ok = false;
    ::close(out);
    if (!ok) {
        ::unlink(temp.c_str());
        return 0;
    }
    return gf_rename_plain_file(temp.c_str(), file) && files_flush_folder_of(file) ? 1 : 0;
}

int files_convert_if_text(int mode, const char* file) {
    // Only the low byte of mode is looked at. With 0 there the file is converted; with any other
    // value the call succeeds without touching it.
    if ((mode & 0xFF) != 0) return 1;
    return files_translate_lf_to_crlf(file);
}

// ---- Messages and the exit handler -------------------------------------------------

void new_files_handler() {
    FilesState& s = st();
    int status = 0;
    int command = 0;
    err_get_last_status(kFileError, &status, &command);
    bool command_side = !daemon_side();
    // Names on the other machine are shown with their node to whoever gave the command. On the
    // command side that is the partner's files, on the daemon the daemon's own, hence the two
    // mirrored helpers.
    auto remote = [&](const std::string& name) { return command_side ? qualified(name) : name; };
    auto local = [&](const std::string& name) { return command_side ? name : qualified(name); };
    std::string temp = con_temp_name();
    std::string dest = con_dest_name();
    // Adds the message that fits the command number of the last file error. Numbers without a case
    // add none.
    switch (command) {
        case 2:
            err_add_error(kZlNoRec, con_source_name().c_str());
            break;
        case 4:
        case 6:
        case 21:
        case 22:
            // Only the command side tells a failed temporary file apart. Elsewhere, or without a
            // temporary name, it is reported as an output file, under the temporary name if there
            // is one.
            if (!temp.empty() && command_side) {
                err_add_error(kZlCreTemp, remote(temp).c_str());
            } else {
                err_add_error(kZlCreOut, remote(temp.empty() ? dest : temp).c_str());
            }
            break;
        case 5:
            err_add_error(kZlOpenInp, local(s.current).c_str());
            // Emptied after the message has used it, so the order of these two lines matters.
            s.current.clear();
            break;
        case 7:
            err_add_error(kZlRead, local(s.current).c_str());
            s.current.clear();
            break;
        case 10:
            err_add_error(kZlWrtOut, remote(temp.empty() ? dest : temp).c_str());
            break;
        case 11:
        case 24:
            s.current.clear();
            break;
        case 20:
            err_add_error(kZlRename, temp.c_str(), dest.c_str());
            break;
        case 23:
            err_add_error(kZlOpenModel, remote(model_get_name()).c_str());
            break;
        case 29:
            err_add_error(kZlOpen, s.found.c_str());
            break;
        case 30:
            err_add_error(kZlChown, dest.c_str());
            break;
        case 31:
            err_add_error(kZlCreDir, remote(dest).c_str());
            break;
        case 33:
            err_add_error(kZlEncErr, local(s.current).c_str());
            err_add_error(kZlSndFile, local(s.current).c_str());
            s.current.clear();
            break;
        case 34:
            err_add_error(kZlDecErr, local(s.current).c_str());
            err_add_error(kZlSndFile, local(s.current).c_str());
            s.current.clear();
            break;
        default:
            break;
    }
}

int files_exit_handler() {
    // Comes before the close, while the message that ended the file is still on the stack.
    if (err_get_stack_depth() > 0) zlw_file_end_from_context(err_get_error_msg());
    files_close_file();
    check_error(kFileError, 0, 0);
    return 1;
}

// Closes what a run left open. The data and search handles stay allocated, because files_init_file
// skips the allocation while initialised is set; the model handle is freed and set to -1, which
// the model functions take as having no model.
void files_end_run() {
    FilesState& s = st();
    if (s.data >= 0 && gf_is_file_opened(s.data)) gf_close_file(s.data);
    if (s.model >= 0) {
        gf_close_file(s.model);
        gf_free_handle(s.model);
        s.model = -1;
    }
    if (s.search >= 0) gf_close_search(s.search);
    // The next run starts without a translation table unless it loads one.
    s.table.reset();
}

}  // namespace zl
