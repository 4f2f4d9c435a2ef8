// The snapshot list producer's parameter files: con_params.rpl for the
// controller's producer and sat_params.rpl for the satellite's.
#include <keytables.h>
#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "snapshot/snapshot_common.h"

namespace jobengine {

namespace {

// Keys of the producer's parameter table.
enum : int32_t {
    kBaseDirectory = 2,
    kExclude = 3,
    kRecursiveExcludeKey = 4,
    kMultipleFileSpec = 5,
    kOutputFile = 6,
    kDebugFile = 7,
    kDetectAcl = 8,
    kDetectNtAttributes = 9,
    kWriteUnixSecurity = 10,
    kIgnoreRecycleDir = 11,
    kIgnoreConfigDir = 12,
    kIgnoreUnixHidden = 14,
    kLinksToFiles = 15,
    kLinksToDirectories = 16,
    kFollowLinksToDirectories = 17,
    kSeparator = 18,
    kRecurse = 19,
    kDepthLimit = 20,
    kTimeFormat = 21,
    kSecurityFormat = 22,
    kCaseSensitive = 23,
    kMethod = 24,
    kAbortOnError = 25,
    kDuplicateNames = 26,
    kStartTime = 27,
    kEndTime = 28,
    kReduceCpu = 29,
    kAdvancedFs = 30,
    kExtendedAttributes = 32,
    kExtendedAttributeNames = 33,
    kCorePid = 34,
    kReduceMemory = 36,
    kIgnoreInvalidWindowsNames = 37,
    kLongFileNames = 38,
    kIgnoreAgedLessThan = 39,
    kIgnoredListFile = 40,
    kFilterVersionKey = 41,
    kFilterFileName = 42,
    kSupportUnicode = 43,
    kUlInputFile = 201,
    kAbortOnMissingFile = 202,
    kPartialTag = 203,
};

struct JobOptions {
    bool upload = true, all_files = true, recursive = true, acl = false, abort_missing = false,
         permissions = false, ownership = false, hidden = true, cross_case = false,
         abort_error = true, use_on_target = true, attributes = false, debug = false,
         controller_advanced = false, satellite_advanced = false, invalid_names = false,
         follow = false, controller_memory = false, satellite_memory = false, uid = false,
         gid = false;
    std::string source, target, file_specs, node, controller_fs, satellite_fs, mode;
    std::vector<std::string> exclude, recursive_exclude, attribute_names;
    int32_t depth = 0, start = 0, end = 0, controller_cpu = 0, satellite_cpu = 0, list_source = 0,
            links_files = 0, links_dirs = 0, duplicates = 0, udl_style = 0, remote_version = 0,
            aged = 0;
};

// A continuous-update job never stops at an item it cannot list (a name no
// list can carry, a directory it may not read): the item is left out and
// named in the exclusion report, and the rest goes on. Stopping would only
// start the same failing cycle again, and nothing after it would arrive.
// The job file keeps the user's "Abort snapshotter on Error"; `show` prints
// the FALSE in force for such a job, and the console's box says so.
bool continuous_rule(conf_handle* job, JobOptions* o) {
    bool continuous = false;
    if (!read_bool(job, jcf::kRealTimeEnabled, &continuous)) return false;
    if (continuous) o->abort_error = false;
    return true;
}

bool read_options(conf_handle* job, JobOptions* o) {
    using namespace jcf;
    return read_bool(job, kIsUpload, &o->upload) && read_text(job, kSourceDir, &o->source) &&
           read_text(job, kTargetDir, &o->target) && read_text(job, kFileSpecs, &o->file_specs) &&
           read_text(job, kRemoteNode, &o->node) && read_bool(job, kRecursive, &o->recursive) &&
           read_bool(job, kAllFiles, &o->all_files) &&
           read_lines(job, jcf::kExclude, &o->exclude) &&
           read_lines(job, jcf::kRecursiveExclude, &o->recursive_exclude) &&
           read_bool(job, kIgnoreWindowsInvalidFileNames, &o->invalid_names) &&
           read_bool(job, kAclDetect, &o->acl) &&
           read_int(job, kSnapshotterDepthLimit, &o->depth) &&
           read_int(job, kSnapshotterFilterStartTime, &o->start) &&
           read_int(job, kSnapshotterFilterEndTime, &o->end) &&
           read_bool(job, kAbortSnapshotterOnMissingFile, &o->abort_missing) &&
           read_int(job, kContSnapshotterReduceCPULevel, &o->controller_cpu) &&
           read_int(job, kSatSnapshotterReduceCPULevel, &o->satellite_cpu) &&
           read_text(job, kControllerFileSystem, &o->controller_fs) &&
           read_text(job, kSatelliteFileSystem, &o->satellite_fs) &&
           read_int(job, kListSource, &o->list_source) &&
           read_int(job, kHandlingOfUNIXLinksToFiles, &o->links_files) &&
           read_int(job, kHandlingOfUNIXLinksToDirectories, &o->links_dirs) &&
           read_bool(job, kFollowUNIXLinksToDirectories, &o->follow) &&
           read_bool(job, kPreserveUNIXFilePermissionChange, &o->permissions) &&
           read_bool(job, kPreserveUNIXFileOwnershipChange, &o->ownership) &&
           read_bool(job, kTransferUid, &o->uid) && read_bool(job, kTransferGid, &o->gid) &&
           read_bool(job, kIgnoreUNIXHiddenFile, &o->hidden) &&
           read_bool(job, kCrossPlatformCaseSensitive, &o->cross_case) &&
           read_bool(job, kAbortSnapshotterOnError, &o->abort_error) &&
           read_int(job, kHandlingDuplicateFileNames, &o->duplicates) &&
           read_bool(job, kUseUDLOnTarget, &o->use_on_target) &&
           read_bool(job, kReplicateExtendedAttributes, &o->attributes) &&
           read_lines(job, kExtendedAttributesNames, &o->attribute_names) &&
           read_bool(job, kContSnapshotterReduceMemoryUsage, &o->controller_memory) &&
           read_bool(job, kSatSnapshotterReduceMemoryUsage, &o->satellite_memory) &&
           read_int(job, kUDLStyle, &o->udl_style) &&
           read_bool(job, kSnapshotterDebug, &o->debug) &&
           read_int(job, kRemoteVantorixVersion, &o->remote_version) &&
           read_text(job, kWorkingMode, &o->mode) &&
           read_bool(job, kControllerGotAdvancedFSType, &o->controller_advanced) &&
           read_bool(job, kSatelliteGotAdvancedFSType, &o->satellite_advanced) &&
           read_int(job, kIgnoreFilesAgedLessThan, &o->aged) && continuous_rule(job, o);
}

// P 1, O 2, P+O 3, P+E 5, O+E 6, P+O+E 7, anything else 0 (never 4).
int32_t unix_security(const JobOptions& o) {
    if (!o.permissions && !o.ownership) return 0;
    return (o.permissions ? 1 : 0) + (o.ownership ? 2 : 0) + (o.attributes ? 4 : 0);
}

// Between two Unix hosts the lists show all that the permission pass
// replicates: every mode bit and a checksum of the ACLs, the owner and the
// group it transfers and the kept extended attributes (8, with 16 for the
// owner, 32 for the group). A producer that knows only the bits above
// reads 1 alone and writes the protection bits, as before.
int32_t unix_security_of_unix_pair(const JobOptions& o) {
    int32_t value = unix_security(o);
    if (value == 0) return 0;
    return value | 8 | (o.ownership && o.uid ? 16 : 0) | (o.ownership && o.gid ? 32 : 0);
}

std::string to_unix_form(const std::string& spec) {
    char* text = std_convert_nt_to_unix(spec.c_str());
    if (!text) return spec;
    std::string result = text;
    cv_free(&text);
    return result;
}

std::vector<std::string> split_specs(const std::string& specs) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t comma = specs.find(',', start);
        lines.push_back(
            specs.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return lines;
}

class ParamFile {
  public:
    ParamFile(conf_handle* job, const JobOptions& options, bool controller, int filter_version,
              long satellite_version, const std::string& list, const std::string& separator)
        : job_(job),
          o_(options),
          controller_(controller),
          filter_version_(filter_version),
          satellite_version_(satellite_version),
          list_(list),
          sep_(separator) {}
    ~ParamFile() {
        if (handle_) conf_free_handle(&handle_);
    }

    bool write(const std::string& path) {
        if (!conf_allocate_handle(&handle_) ||
            !conf_set_table(handle_, ML_get_CommandFileTable(), ML_get_Num_CommandFile()))
            return false;
        ok_ = true;
        fill();
        if (ok_ && ul_section_due()) fill_ul_section();
        // Made afresh by every run before the snapshot that reads it.
        return ok_ && conf_set_flush_data_only(handle_) && conf_write(handle_, path.c_str());
    }

  private:
    void text(int32_t key, const std::string& value) {
        ok_ = ok_ && write_text(handle_, key, value);
    }
    void number(int32_t key, int32_t value) { ok_ = ok_ && write_int(handle_, key, value); }
    void flag(int32_t key, bool value) { ok_ = ok_ && write_bool(handle_, key, value); }
    void lines(int32_t key, const std::vector<std::string>& value) {
        ok_ = ok_ && write_lines(handle_, key, value);
    }

    // A path of this side's directory: the job directory or Remote Dir.
    std::string side_path(const char* name) const {
        if (controller_) return join_path(get_local_job_dir(), name);
        std::string path;
        remote_job_path(job_, name, &path);
        return path;
    }

    bool is_source() const { return controller_ == o_.upload; }
    bool side_unix() const { return controller_ ? is_local_unix(job_) : is_remote_unix(job_); }

    void filter_keys() {
        bool convert = !controller_ && filter_version_ == 0 && !sides_of_same_kind(job_);
        if (!controller_ || filter_version_ == 0) {
            std::vector<std::string> exclude = o_.exclude, recursive_exclude = o_.recursive_exclude;
            if (convert) {
                for (std::string& spec : exclude) spec = to_unix_form(spec);
                for (std::string& spec : recursive_exclude) spec = to_unix_form(spec);
            }
            lines(kExclude, exclude);
            lines(kRecursiveExcludeKey, recursive_exclude);
            flag(kRecurse, o_.recursive);
        }
        if (filter_version_ == 0) {
            std::string specs = o_.file_specs;
            if (!controller_ && !sides_of_same_kind(job_)) specs = to_unix_form(specs);
            lines(kMultipleFileSpec,
                  o_.all_files ? std::vector<std::string>{"*"} : split_specs(specs));
        }
    }

    void platform_keys() {
        if (sides_of_same_kind(job_)) {
            if (strcasecmp(o_.mode.c_str(), "Unix") == 0) {
                text(kTimeFormat, "Unix");
                text(kSecurityFormat, "Unix");
                flag(kCaseSensitive, true);
            } else {
                text(kTimeFormat, "NT");
                text(kSecurityFormat, "NT");
                flag(kCaseSensitive, false);
                flag(kDetectAcl, o_.acl);
                if (o_.remote_version >= 2) flag(kDetectNtAttributes, true);
            }
            return;
        }
        text(kTimeFormat, "cross_platform");
        text(kSecurityFormat, "cross_platform");
        bool unix_controller = is_local_unix(job_) != 0;
        flag(kCaseSensitive, !controller_ || unix_controller ? o_.cross_case : false);
        if (!controller_ || !unix_controller) flag(kDetectAcl, false);
    }

    int32_t method() const {
        const std::string& fs = controller_ ? o_.controller_fs : o_.satellite_fs;
        if (strcasecmp(fs.c_str(), "OVS") == 0) return 2;
        bool list_in_use = !list_.empty();
        if (!is_source() && !(list_in_use && o_.use_on_target)) return 0;
        if (!list_in_use) return 0;
        return filter_version_ > 0 && o_.udl_style != 1 ? 3 : 1;
    }

    void fill() {
        bool upload = o_.upload;
        text(kBaseDirectory, controller_ == upload ? o_.source : o_.target);
        filter_keys();
        text(kOutputFile, side_path(controller_ ? "controller_list.rpl" : "satellite_list.rpl"));
        if (o_.debug) text(kDebugFile, side_path("ml_debug.log"));
        platform_keys();
        bool cross = !sides_of_same_kind(job_);
        bool unix_pair = !cross && strcasecmp(o_.mode.c_str(), "Unix") == 0;
        number(kWriteUnixSecurity, cross && (!controller_ || is_local_unix(job_)) ? 0
                                   : unix_pair ? unix_security_of_unix_pair(o_)
                                               : unix_security(o_));
        flag(kIgnoreRecycleDir, true);
        flag(kIgnoreConfigDir, true);
        flag(kIgnoreUnixHidden, o_.hidden);
        bool source = is_source();
        number(kLinksToFiles, source ? o_.links_files : 1);
        number(kLinksToDirectories, source ? o_.links_dirs : 1);
        flag(kFollowLinksToDirectories, source ? o_.follow : false);
        text(kSeparator, "\\");
        number(kDepthLimit, o_.depth);
        number(kMethod, method());
        flag(kAbortOnError, o_.abort_error);
        number(kDuplicateNames, o_.duplicates);
        if (o_.start > 0) number(kStartTime, o_.start);
        if (o_.end > 0) number(kEndTime, o_.end);
        number(kReduceCpu, controller_ ? o_.controller_cpu : o_.satellite_cpu);
        flag(kAdvancedFs, o_.controller_advanced && o_.satellite_advanced);
        flag(kExtendedAttributes, o_.attributes);
        lines(kExtendedAttributeNames, o_.attribute_names);
        bool local_node = strcasecmp(o_.node.c_str(), "localhost") == 0;
        number(kCorePid, controller_ || local_node ? static_cast<int32_t>(getpid()) : 0);
        flag(kReduceMemory, controller_ ? o_.controller_memory : o_.satellite_memory);
        flag(kIgnoreInvalidWindowsNames, o_.invalid_names);
        flag(kLongFileNames, true);
        number(kIgnoreAgedLessThan, o_.aged);
        if (satellite_version_ > 2004)
            text(kIgnoredListFile, side_path(controller_ ? "controller_ignore_list.rpl"
                                                         : "satellite_ignore_list.rpl"));
        if (filter_version_ > 0) {
            number(kFilterVersionKey, filter_version_);
            text(kFilterFileName,
                 side_path(controller_ ? "con_filter_params.rpl" : "sat_filter_params.rpl"));
        }
        flag(kSupportUnicode, satellite_version_ >= 2027);
    }

    bool ul_section_due() const {
        if (list_.empty()) return false;
        return is_source() || o_.use_on_target;
    }

    void fill_ul_section() {
        ok_ = ok_ &&
              conf_set_table(handle_, ML_get_UlCommandFileTable(), ML_get_Ul_Num_CommandFile());
        bool cycle = in_real_time_stage(job_);
        if (is_source()) {
            std::string input = list_;
            if (!controller_ && o_.use_on_target && o_.list_source == 4 && !cycle) {
                std::string job_list;
                read_text(job_, jcf::kJobSourceList, &job_list);
                input = job_list;
            }
            text(kUlInputFile, input);
            flag(kAbortOnMissingFile, cycle ? false : o_.abort_missing);
        } else {
            text(kUlInputFile, side_path("target_udl.rpl"));
            flag(kAbortOnMissingFile, false);
        }
        text(kPartialTag, job_partial_tag(job_));
    }

    conf_handle* job_;
    const JobOptions& o_;
    bool controller_;
    int filter_version_;
    long satellite_version_;  // thousandths
    std::string list_;
    std::string sep_;
    conf_handle* handle_ = nullptr;
    bool ok_ = true;
};

bool build(conf_handle* job) {
    int32_t list_source = 0;
    bool upload = true;
    if (!read_int(job, jcf::kListSource, &list_source) || !read_bool(job, jcf::kIsUpload, &upload))
        return false;
    if (upload && list_source == 4) {
        core_report_line("Logic error: User specified source list on Satellite in an Upload Job\n");
        err_clear_error_stack();
        return false;
    }
    JobOptions options;
    if (!read_options(job, &options)) {
        core_debug_printf(
            "build_param_files_for_snapshotters : cannot read the job's options <%s>\n",
            error_text().c_str());
        return false;
    }
    std::string list;
    if (!resolve_list_for_param_files(job, &list)) return false;
    int filter_version = get_filter_version(job);
    long satellite_version = std::lround(get_remote_version(job) * 1000);
    std::string separator = satellite_separator(job);
    for (bool controller : {true, false}) {
        ParamFile file(job, options, controller, filter_version, satellite_version, list,
                       separator);
        std::string path =
            join_path(get_local_job_dir(), controller ? "con_params.rpl" : "sat_params.rpl");
        if (!file.write(path)) {
            core_debug_printf("build_param_files_for_snapshotters : cannot write <%s> <%s>\n",
                              path.c_str(), error_text().c_str());
            return false;
        }
        clean_up_later(job, path);
    }
    return true;
}

}  // namespace

bool sides_of_same_kind(conf_handle* job) {
    return (is_local_unix(job) != 0) == (is_remote_unix(job) != 0);
}

std::string satellite_separator(conf_handle* job) {
    const char* separator = get_remote_dir_separator(job);
    return separator ? separator : "/";
}

bool remote_job_path(conf_handle* job, const char* name, std::string* path) {
    std::string remote_dir;
    if (!read_text(job, jcf::kRemoteDir, &remote_dir)) return false;
    *path = remote_dir + satellite_separator(job) + name;
    return true;
}

void clean_up_later(conf_handle* job, const std::string& path) {
    if (!is_preserve_intermediate_files(job))
        add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name());
}

bool in_real_time_stage(conf_handle* job) {
    bool value = false;
    return read_bool(job, jcf::kInRealTimeStage, &value) && value;
}

}  // namespace jobengine

extern "C" int build_param_files_for_snapshotters(conf_handle* job) {
    return jobengine::build(job) ? 1 : 0;
}
