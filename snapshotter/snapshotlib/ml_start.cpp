// The start of a run: the parameter file, the output files, the base
// directory, its volume, the filters and the formats.
#include <baselib/path_names.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "keytables.h"
#include "ml_context.h"

namespace ml {

namespace {

constexpr unsigned long kNtfsMagic = 0x5346544EUL;  // "NTFS" (ntfs3)
constexpr unsigned long kFatMagic = 0x4D44UL;
// 1 << 20 is 1,048,576 bytes, allocated once for each list that is opened.
constexpr size_t kListBufferSize = 1 << 20;

// Key constants of the "params" section.
enum : int32_t {
    // These numbers select the fields in the conf_get_*_by_const calls below, so they have to
    // agree with the table that read_parameters registers through conf_set_table.
    kBaseDirectory = 2,
    kExclude = 3,
    kRExclude = 4,
    kMultipleFileSpec = 5,
    kOutputFile = 6,
    kDebugFile = 7,
    kDetectAcl = 8,
    kDetectNtAttributes = 9,
    kWriteUnixSecurity = 10,
    kIgnoreRecycleDir = 11,
    kIgnoreConfigDir = 12,
    kSeparator = 18,
    kRecurse = 19,
    kDepthLimit = 20,
    kTimeFormat = 21,
    kSecurityFormat = 22,
    kCaseSensitive = 23,
    kMethod = 24,
    kAbortOnError = 25,
    kDuplicateHandling = 26,
    kAdvancedFeatures = 30,
    kSecondOutputFile = 31,
    kExtendedAttributes = 32,
    kExtendedAttributeNames = 33,
    kReduceMemory = 36,
    kLongNames = 38,
    kIgnoreByAge = 39,
    kIgnoredList = 40,
    kFilterVersion = 41,
    kFilterFileName = 42,
    kSupportUnicode = 43
};

// Returns false in every case so that callers can write "return fail(...)". The message goes to
// the debug output and to the error stack; snapshotter_run takes its text from that stack when the
// list could not be opened.
bool fail(const char* message) {
    debug("%s", message);
    err_add_text_error(message);
    return false;
}

// A field that cannot be read is an error here, unlike in read_int and read_string, and *value
// then keeps what it held. Any non-zero number counts as true.
bool read_bool(ml_context* context, int32_t constant, const char* name, bool* value) {
    int32_t number = 0;
    if (!conf_get_bool_field_by_const(context->conf, constant, &number)) {
        std::string text = std::string(
                               "ML_general_init: failed in call to "
                               "conf_get_bool_field_by_section with ") +
                           name + "\n";
        return fail(text.c_str());
    }
    *value = number != 0;
    return true;
}

// An int key; keys without a default of their own read as `fallback`.
int read_int(ml_context* context, int32_t constant, int fallback) {
    int32_t number = 0;
    if (!conf_get_int_field_by_const(context->conf, constant, &number)) {
        // The failed lookup may have left an entry on the error stack; clearing it keeps an absent
        // optional key from showing up in a later error report. The whole stack goes, so call this
        // only when no pending error has to survive.
        err_clear_error_stack();
        return fallback;
    }
    return number;
}

// An empty result stands for a key that is missing as well as for one set to nothing; callers that
// require a value test for empty and report the error themselves.
std::string read_string(ml_context* context, int32_t constant) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(context->conf, constant, &text) || text == nullptr) {
        err_clear_error_stack();
        return std::string();
    }
    return text;
}

// The mode decides what happens to an existing file: "wb" empties it, "ab" adds to its end. On
// failure list.file stays null and the error stack names the file.
bool open_list(ListFile& list, const std::string& name, const char* mode) {
    list.name = name;
    list.file = gf_noninheritfopen(name.c_str(), mode);
    if (list.file == nullptr) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_ERROPEN, name.c_str());
        return false;
    }
    // A list of a large tree runs to many megabytes: a large buffer writes
    // it in few system calls. The stream takes no size without a buffer.
    list.buffer.reset(new (std::nothrow) char[kListBufferSize]);
    // setvbuf has to come before the first write to the stream. The stream goes on using this
    // memory, so the file must be closed before list.buffer is released. If the allocation failed,
    // the stream simply keeps its default buffering.
    if (list.buffer != nullptr) setvbuf(list.file, list.buffer.get(), _IOFBF, kListBufferSize);
    return true;
}

// "path/spec" or "path\spec": the file pattern after the last separator, the path
// made absolute below the base directory. A list in Unix form ("/") takes
// "/" alone: a backslash is a character of the names it lists.
SpecPart split_entry(const ml_context* context, std::string entry, bool with_path) {
    // The same entry splits differently by separator: "a\b" gives path "a" and pattern "b" for a
    // "\" list, but is one pattern "a\b" for a "/" list. read_separator must therefore have run
    // before.
    const char* separators = context->separator == "/" ? "/" : "\\/";
    while (!entry.empty() && std::strchr(separators, entry.back()) != nullptr) entry.pop_back();
    size_t cut = entry.find_last_of(separators);
    SpecPart part;
    part.spec = cut == std::string::npos ? entry : entry.substr(cut + 1);
    std::string path = cut == std::string::npos ? "" : entry.substr(0, cut);
    if (context->separator != "/")
        for (char& c : path) c = c == '\\' ? '/' : c;
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (with_path) {
        // An entry without a folder gets exactly the base string, which start() relies on when it
        // compares spec.path with the base. The root is handled apart so that "/" and "etc" join
        // to "/etc" and not "//etc".
        part.path = path.empty() ? context->base
                                 : (context->base == "/" ? "/" : context->base + "/") + path;
    }
    return part;
}

// A missing key gives an empty vector and no error. The list from the configuration ends with a
// null pointer.
std::vector<SpecPart> read_specs(ml_context* context, int32_t constant, bool with_path) {
    std::vector<SpecPart> parts;
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(context->conf, constant, &list) || list == nullptr) {
        err_clear_error_stack();
        return parts;
    }
    for (char** item = list; *item != nullptr; ++item) {
        // An empty entry would otherwise become an empty pattern on the base directory.
        if (**item == '\0') continue;
        parts.push_back(split_entry(context, *item, with_path));
    }
    return parts;
}

// The mount that holds the path: its mount point and file-system type.
bool mount_of(const std::string& path, std::string* point, std::string* type) {
    // If mountinfo cannot be opened the loop does not run and the result is false, with *point and
    // *type untouched.
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    size_t best = 0;
    bool found = false;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mount;
        fields >> id >> parent >> device >> root >> mount;
        // The number of optional fields before " - " varies from line to line, so the file-system
        // type can only be found by way of this marker, not by counting fields.
        size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string fstype;
        tail >> fstype;
        // Octal escapes ("\040" for a blank) in the mount point.
        std::string decoded;
        // "\040" is read as octal 40, which is 32, the blank; i then skips the three digits. A
        // backslash with fewer than three characters after it is copied as it stands.
        for (size_t i = 0; i < mount.size(); ++i) {
            if (mount[i] == '\\' && i + 3 < mount.size()) {
                decoded +=
                    static_cast<char>(std::strtol(mount.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
            } else {
                decoded += mount[i];
            }
        }
        // The character after the prefix must be "/": the mount "/data" holds "/data/x" but not
        // "/database". The root needs its own test because its only "/" is already part of the
        // prefix.
        bool holds = decoded == "/" || path == decoded ||
                     (path.compare(0, decoded.size(), decoded) == 0 && path[decoded.size()] == '/');
        // The longest mount point wins, so for "/data/x" the mount "/data" beats "/". With >= a
        // later line for the same mount point replaces an earlier one, as a file system mounted
        // over another hides it.
        if (holds && decoded.size() >= best) {
            best = decoded.size();
            *point = decoded;
            *type = fstype;
            found = true;
        }
    }
    return found;
}

bool check_base(ml_context* context) {
    const std::string& base = context->base;
    // Without long names a base of 255 bytes passes and one of 256 is refused. context->long_names
    // must have been read by now.
    size_t limit = context->long_names ? ML_PATH_MAX : 255;
    if (base.size() > limit) {
        debug("base dir is longer than the maximum allowed path length <256>\n");
        err_add_error(ML_ERR_PATHLEN, static_cast<int>(base.size()), base.c_str());
        return false;
    }
    // For this method the base directory is not looked up on this host; its length is the only
    // thing checked.
    if (context->method == ML_METHOD_OVS) return true;
    // Only a full Unix path names a directory of this host: an NT form
    // ("C:\dir", "\\node\share") is not one, and "/:x" is a folder ":x".
    if (!vx::names::is_absolute(base, vx::names::Form::kUnix)) {
        err_add_error(ML_ERR_BADDRIVE, base.c_str());
        return false;
    }
    // stat follows links, so a link to a directory is accepted as the base directory.
    struct stat status {};
    if (stat(base.c_str(), &status) != 0) {
        // Kept at once, since the error calls below may change errno before it is compared with
        // EACCES.
        int error = errno;
        err_add_system_error(0);
        err_add_error(ML_ERR_BADDIR, base.c_str(),
                      error == EACCES
                          ? "Please verify access permissions of base directory for user (and "
                            "domain)"
                          : "If replicating to/from a mapped drive please refer to\n"
                            "the operator guide's chapter on base directories");
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        err_add_error(ML_ERR_NOTADIR, base.c_str());
        return false;
    }
    return true;
}

bool volume_facts(ml_context* context) {
    if (!mount_of(context->base, &context->volume_root, &context->fstype)) {
        err_add_system_error(0);
        err_add_error(ML_ERR_VOLUME, context->base.c_str());
        return false;
    }
    struct statfs facts {};
    if (statfs(context->base.c_str(), &facts) != 0) {
        err_add_system_error(0);
        err_add_error(ML_ERR_VOLUME, context->volume_root.c_str());
        return false;
    }
    // Either sign is enough: the magic number from statfs or the type name from the mount table,
    // compared without regard to case.
    context->ntfs = static_cast<unsigned long>(facts.f_type) == kNtfsMagic ||
                    strcasecmp(context->fstype.c_str(), "ntfs") == 0 ||
                    strcasecmp(context->fstype.c_str(), "ntfs3") == 0;
    context->fat32 = static_cast<unsigned long>(facts.f_type) == kFatMagic ||
                     strcasecmp(context->fstype.c_str(), "vfat") == 0;
    return true;
}

// Text that matches none of the names, the empty string of a missing key included, gives kOther
// and is not an error. Case is ignored.
TimeFormat time_format_of(const std::string& text) {
    if (strcasecmp(text.c_str(), "NT") == 0) return TimeFormat::kNT;
    if (strcasecmp(text.c_str(), "Unix") == 0) return TimeFormat::kUnix;
    if (strcasecmp(text.c_str(), "cross_platform") == 0) return TimeFormat::kCrossPlatform;
    return TimeFormat::kOther;
}

SecurityFormat security_format_of(const std::string& text) {
    if (strcasecmp(text.c_str(), "NT") == 0) return SecurityFormat::kNT;
    if (strcasecmp(text.c_str(), "Unix") == 0) return SecurityFormat::kUnix;
    if (strcasecmp(text.c_str(), "cross_platform") == 0) return SecurityFormat::kCrossPlatform;
    return SecurityFormat::kOther;
}

// No debug file configured counts as success and leaves the debug settings alone. A name that is
// refused ends the start, before any list is open.
bool debug_output(ml_context* context) {
    std::string name = read_string(context, kDebugFile);
    if (name.empty()) return true;
    if (!dbg_set_debug_output_filename(name.c_str())) return false;
    char* level = nullptr;
    uint32_t count = 0;
    // The level is compared only after the lookup succeeded and gave a value; a missing value
    // means full output. Its failure is then cleared from the error stack, because the setting is
    // optional.
    bool minimal = new_reg_get_key_value("SOFTWARE\\Vantorix", "SnapshotterDebug", &level, &count,
                                         REG_ROOT_LOCAL_MACHINE) &&
                   level != nullptr && strcasecmp(level, "minimal") == 0;
    new_reg_free(&level);
    err_clear_error_stack();
    dbg_set_debug_mask_string(minimal ? "VX_ML" : "(all)");
    return true;
}

bool read_parameters(ml_context* context, const char* parameters) {
    const char* root = keytables_get_root_dir();
    if (root == nullptr) return fail("ML_general_init: got NULL root directory\n");
    context->root_dir = root;
    // The steps run in this order and stop at the first failure: the tables that describe the
    // fields are registered before the file is read. The handle belongs to the context, so
    // free_context releases it after a failure as well.
    if (!conf_allocate_handle(&context->conf) ||
        !conf_set_table(context->conf, ML_get_CommandFileTable(), ML_get_Num_CommandFile()) ||
        !conf_set_section(context->conf, "ovs_params", ML_get_OvsCommandFileTable(),
                          ML_get_Ovs_Num_CommandFile()) ||
        !conf_set_section(context->conf, "ul_params", ML_get_UlCommandFileTable(),
                          ML_get_Ul_Num_CommandFile()) ||
        !conf_read_file_to_handle(context->conf, parameters))
        return fail("ML_general_init: failed in call to conf_read_file_to_handle\n");
    return debug_output(context);
}

bool read_flags(ml_context* context) {
    // Each row ties a key to the context member it fills; the name serves only the error message.
    // All of these keys are required, and the first one that cannot be read ends the start.
    const struct {
        int32_t constant;
        const char* name;
        bool* value;
    } flags[] = {
        {kAbortOnError, "TREE_ABORT_ON_ERROR", &context->abort_on_error},
        {kRecurse, "TREE_RECURSE", &context->recurse},
        {kDetectAcl, "TREE_WRITE_NT_SECURITY", &context->detect_acl},
        {kDetectNtAttributes, "TREE_WRITE_NT_ATTRIBUTES", &context->detect_nt_attributes},
        {kExtendedAttributes, "TREE_WRITE_EXT_ATTR", &context->extended_attributes},
        {kIgnoreRecycleDir, "TREE_IGNORE_RECYCLE_DIR", &context->ignore_recycle},
        {kIgnoreConfigDir, "TREE_IGNORE_CONFIG_DIR", &context->ignore_config},
        {kCaseSensitive, "TREE_CASE_SENSITIVE", &context->case_sensitive},
    };
    for (const auto& flag : flags) {
        if (!read_bool(context, flag.constant, flag.name, flag.value)) return false;
    }
    context->write_unix_security = read_int(context, kWriteUnixSecurity, 0);
    // The attribute names matter only when this bit is set. If their key is missing,
    // kept_attribute_names is given an empty list and the lookup error is dropped.
    if (context->write_unix_security & kUnixKeepAttributes) {
        std::vector<std::string> lines;
        char** list = nullptr;
        if (conf_get_ml_string_field_by_const(context->conf, kExtendedAttributeNames, &list) &&
            list != nullptr) {
            for (char** item = list; *item != nullptr; ++item) lines.emplace_back(*item);
        }
        err_clear_error_stack();
        context->attribute_names = kept_attribute_names(lines);
    }
    // The method is required, while a missing depth limit reads as 0. Its value is not checked
    // here: producer_init refuses one it does not know.
    int32_t method = 0;
    if (!conf_get_int_field_by_const(context->conf, kMethod, &method))
        return fail(
            "ML_general_init: failed in call to conf_get_int_field_by_section with "
            "TREE_METHOD\n");
    context->method = method;
    context->depth_limit = read_int(context, kDepthLimit, 0);
    return true;
}

bool open_outputs(ml_context* context, bool* output_known) {
    // Once this list is open, *output_known turns true and snapshotter_run reports later failures
    // through the error form; until then they go to the debug file.
    std::string output = read_string(context, kOutputFile);
    if (output.empty())
        return fail(
            "ML_general_init: failed in call to conf_get_string_field_by_section with "
            "TREE_OUTPUT_FILE\n");
    if (!open_list(context->list, output, "wb"))
        return fail("ML_general_init: failed to open output file\n");
    *output_known = true;
    // Opened for appending, so entries already in the ignored-files list are kept, whereas the
    // main and second lists start empty.
    std::string ignored = read_string(context, kIgnoredList);
    if (ignored.empty()) {
        context->abort_on_error = true;  // nothing can be left out silently
    } else if (!open_list(context->ignored, ignored, "ab")) {
        debug("ML_create_dir_list: failed to open ignored_list output file\n");
        return false;
    }
    std::string second = read_string(context, kSecondOutputFile);
    if (!second.empty() && !open_list(context->second, second, "wb")) return false;
    return true;
}

void read_separator(ml_context* context) {
    std::string separator = read_string(context, kSeparator);
    // "/" gives version 0.3 with "/", "\" gives 0.3 with "\", and anything else, a missing key
    // included, gives 0.2 with "\".
    context->version = separator == "\\" || separator == "/" ? "0.3" : "0.2";
    context->separator = separator == "/" ? "/" : "\\";
}

bool read_formats(ml_context* context) {
    context->time_format_text = read_string(context, kTimeFormat);
    context->time_format = time_format_of(context->time_format_text);
    context->security_format = security_format_of(read_string(context, kSecurityFormat));
    context->duplicate_handling = read_int(context, kDuplicateHandling, 0);
    bool reduce = false;
    if (!read_bool(context, kReduceMemory, "Reduce Memory Usage", &reduce)) return false;
    bool user_list = context->method == ML_METHOD_UL || context->method == ML_METHOD_UL_SORTED;
    // The order of the tests matters: a user list with the time format "cross_platform" still gets
    // the reduced form, because the first condition is met before the time format is looked at.
    if (reduce || user_list || context->method == ML_METHOD_OVS)
        context->form = EntryForm::kReduced;
    else if (context->time_format == TimeFormat::kCrossPlatform)
        context->form = EntryForm::kCrossPlatform;
    else
        context->form = EntryForm::kFull;
    int age = read_int(context, kIgnoreByAge, 0);
    if (age > 0) {
        context->age_cutoff_on = true;
        // The cut-off is kept in the unit of the time format. NT file times count 100-nanosecond
        // steps, 10,000,000 to the second, so an age of 3600 seconds takes off 36,000,000,000; the
        // other formats use Unix seconds. An age of 0 or less leaves the cut-off switched off.
        context->age_cutoff = context->time_format == TimeFormat::kNT
                                  ? now_filetime() - static_cast<uint64_t>(age) * 10000000ull
                                  : static_cast<uint64_t>(time(nullptr) - age);
    }
    context->filter_version = read_int(context, kFilterVersion, 0);
    if (context->filter_version > 0) context->filter_file = read_string(context, kFilterFileName);
    bool advanced = false;
    // The comma expression copies the flag and yields true; it is reached only when both reads
    // succeeded, so a failed read leaves advanced_features as it was.
    return read_bool(context, kSupportUnicode, "Support Unicode", &context->support_unicode) &&
           read_bool(context, kAdvancedFeatures, "Use Advanced File System Features", &advanced) &&
           (context->advanced_features = advanced, true);
}

// A variable that is set but empty counts as not set.
std::string system_directory() {
    const char* dir = std::getenv("VX_SYSTEM_DIR");
    return dir != nullptr && *dir != '\0' ? dir : "/etc/opt/vantorix";
}

}  // namespace

// The context is handed over through *out as soon as it exists, so after a failure the caller
// still has to free it. When the allocation itself fails *out is not written, so the caller must
// set it to null beforehand.
bool start(const char* parameters, ml_context** out, bool* output_known) {
    *output_known = false;
    auto* context = new (std::nothrow) ml_context;
    if (context == nullptr) {
        memory_error("ML_general_init", "snapshotter_main/snapshotter_main", __LINE__);
        return false;
    }
    *out = context;
    if (!read_parameters(context, parameters) || !read_flags(context)) return false;
    read_separator(context);  // the error form's version line needs it
    if (!open_outputs(context, output_known)) return false;
    context->base = read_string(context, kBaseDirectory);
    if (context->base.empty())
        return fail(
            "ML_general_init: failed in call to conf_get_string_field_by_section with "
            "TREE_BASE_DIR\n");
    if (!read_bool(context, kLongNames, "TREE_HANDLE_LONG_FILE_NAMES", &context->long_names))
        return false;
    // The folder named: only trailing "/" go.
    context->base = vx::names::tidy_root(context->base, vx::names::Form::kUnix);
    // Runs after long_names is read, as the length limit depends on it, and before volume_facts,
    // which looks up the volume of this directory.
    if (!check_base(context)) return false;
    // split_entry uses both the separator and the tidied base, so the pattern lists cannot be read
    // any earlier than this.
    context->exclude = read_specs(context, kExclude, true);
    context->r_exclude = read_specs(context, kRExclude, true);
    context->config_dir = system_directory() + "/config";
    if (context->method != ML_METHOD_OVS && !volume_facts(context)) return false;
    // No mount is looked up for this method; the base directory itself serves as the volume root.
    if (context->method == ML_METHOD_OVS) context->volume_root = context->base;
    context->specs = read_specs(context, kMultipleFileSpec, true);
    for (const SpecPart& spec : context->specs)
        context->spec_has_path = context->spec_has_path || spec.path != context->base;
    return read_formats(context);
}

// Accepts null, which is what snapshotter_run holds when the allocation failed, and a context from
// a start that stopped half way, whose conf may still be null. ML_cleanup comes first, while the
// configuration and the list buffers still exist.
void free_context(ml_context* context) {
    if (context == nullptr) return;
    ML_cleanup(context);
    if (context->conf != nullptr) conf_free_handle(&context->conf);
    delete context;
}

}  // namespace ml
