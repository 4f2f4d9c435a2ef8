// The scanner's parameter file dirwatch.cf, filled from the job file, and
// its variant for satellites older than 2.013.
#include <baselib/path_names.h>
#include <keytables.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jobengine.h"
#include "realtime/realtime.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_context.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

// Keys of the scanner's table. "Logic" (with its two tabs) stays unset:
// the scanner takes the logic from "Logic List".
enum : int32_t {
    // These numbers are handed to the cf engine as field keys, in a handle that carries the table
    // of GetScannerTable(), so they have to agree with that table; renumbering an entry here alone
    // would address another field.
    kActivateTrace = 1,
    kDebugFile = 2,
    kDebugMask = 3,
    kSource = 6,
    kExclude = 7,
    kRecursiveExclude = 8,
    kIgnoreRecycleDir = 9,
    kIgnoreConfigDir = 10,
    kIgnoreHiddenFiles = 12,
    kLinksToFiles = 13,
    kLinksToDirectories = 14,
    kFollowLinksToDirectories = 15,
    kRecurse = 16,
    kDepthLimit = 17,
    kCaseSensitive = 18,
    kDuplicateNames = 19,
    kIgnoreInvalidNames = 20,
    kFileSpecs = 21,
    kAclDetect = 22,
    kAgingFactor = 27,
    kMinimalPurgeAge = 28,
    kExcludeAttributes = 29,
    kJobsDirectories = 30,
    kLogicList = 31,
    kPurgeFolders = 33,
    kListSource = 34,
    kUserListFile = 35,
    kScannerVersion = 50,
};

// "Minimal Purge Age" 0 as old scanners read "no age".
constexpr uint32_t kOldScannerNoAge = 0xF0000001u;

// Logs the step with the error stack's text. The result is false in every case, so the callers'
// "fail(...) ? 1 : 0" comes out as 0, the failure value of the C interface.
bool fail(const char* what) {
    core_debug_printf("build_param_files_for_scanner : %s <%s>\n", what, error_text().c_str());
    return false;
}

// Copies a job file field into the scanner file under another key.
class Filler {
  public:
    // Both handles are borrowed: the caller keeps them open while the Filler lives and frees them
    // itself.
    Filler(conf_handle* job, conf_handle* scanner) : job_(job), scanner_(scanner) {}

    // A text missing from the job file reads as empty and is written as empty, so the scanner's
    // field is set either way. The result is false when either side fails, and nothing is written
    // after a failed read.
    bool text(int32_t from, int32_t to) {
        std::string value;
        return read_text(job_, from, &value) && write_text(scanner_, to, value);
    }
    bool number(int32_t from, int32_t to) {
        int32_t value = 0;
        return read_int(job_, from, &value) && write_int(scanner_, to, value);
    }
    bool flag(int32_t from, int32_t to) {
        bool value = false;
        return read_bool(job_, from, &value) && write_bool(scanner_, to, value);
    }
    // An empty list in the job file is still written, as a list without lines.
    bool lines(int32_t from, int32_t to) {
        std::vector<std::string> values;
        if (!read_lines(job_, from, &values)) return false;
        return write_lines(scanner_, to, values);
    }

  private:
    conf_handle* job_;
    conf_handle* scanner_;
};

bool absolute_list_name(const std::string& name, bool unix_rules) {
    return vx::names::is_absolute(name, unix_rules ? vx::names::Form::kUnix : vx::names::Form::kNT);
}

// "ul_input_file": the user's list for a scanner of filter version 0.
bool fill_user_list(conf_handle* job, conf_handle* scanner, int32_t list_source,
                    int filter_version) {
    // Both keys are written even when no user list applies. For example, list source 4 with filter
    // version 1 gives source 0 and an empty file name.
    if (list_source == 0 || filter_version != 0)
        return write_int(scanner, kListSource, 0) && write_text(scanner, kUserListFile, "");
    std::string name;
    if (!write_int(scanner, kListSource, list_source) ||
        !read_text(job, jcf::kJobSourceList, &name))
        return false;
    // Source 4 places the list on the satellite, so the remote platform decides what counts as a
    // full path. Sources up to 3 go by the local platform, and higher ones are judged by the NT
    // form.
    bool on_satellite = list_source == 4;
    bool unix_rules =
        on_satellite ? is_remote_unix(job) != 0 : list_source <= 3 && is_local_unix(job) != 0;
    std::string path = name;
    if (!absolute_list_name(name, unix_rules)) {
        // A relative name on a Unix satellite is refused instead of being completed with a
        // directory of this side, where the list does not lie.
        if (unix_rules && on_satellite) {
            err_set_error(ERR_GEN_GENERAL,
                          ("the list <" + name + "> on the satellite is not a full path").c_str());
            return false;
        }
        // With sprd break enabled the base is the sprd directory, otherwise the local job
        // directory: base "/jobs/a" and name "list.txt" give "/jobs/a/list.txt". A null base
        // counts as empty, and join_path then returns the name unchanged.
        const char* base = is_sprd_break_enabled(job) ? get_sprd_dir(job) : get_local_job_dir();
        path = join_path(base ? base : "", name);
    }
    return write_text(scanner, kUserListFile, path);
}

// Case and purge settings by the platforms of the two sides.
bool fill_case_and_purge(conf_handle* job, conf_handle* scanner, const std::string& mode) {
    // Each answer is compared with 0 first, so two different nonzero answers still count as the
    // same platform.
    bool same_platform = (is_local_unix(job) != 0) == (is_remote_unix(job) != 0);
    bool case_sensitive = false;
    if (!same_platform) {
        // Between unlike platforms the job's own setting counts only when the local side is Unix.
        // With a local side that is not Unix the comparison ignores case, whatever the job says;
        // the key is read all the same, and a failed read fails the call.
        if (!read_bool(job, jcf::kCrossPlatformCaseSensitive, &case_sensitive)) return false;
        if (!is_local_unix(job)) case_sensitive = false;
        return write_bool(scanner, kCaseSensitive, case_sensitive);
    }
    // The working mode is compared without regard to case, so "unix" and "UNIX" match too. Between
    // like platforms this mode alone decides case sensitivity, and in it the ACL key is left as it
    // stands in the scanner's handle.
    bool unix_mode = strcasecmp(mode.c_str(), "Unix") == 0;
    Filler copy(job, scanner);
    // "Purge Folders" always carries the job's own choice: left unset, the
    // scanner's default would purge the folders of a job that purges files
    // only.
    return write_bool(scanner, kCaseSensitive, unix_mode) &&
           copy.flag(jcf::kPurgeFolders, kPurgeFolders) &&
           (unix_mode || copy.flag(jcf::kAclDetect, kAclDetect));
}

// The job's link settings are used only for direction 1; any other direction gets the fixed values
// 1, 1 and false. The direction is not taken from the handle passed in, so it must already be
// established when this runs.
bool fill_links(conf_handle* job, conf_handle* scanner) {
    Filler copy(job, scanner);
    if (get_job_direction() == 1)
        return copy.number(jcf::kHandlingOfUNIXLinksToFiles, kLinksToFiles) &&
               copy.number(jcf::kHandlingOfUNIXLinksToDirectories, kLinksToDirectories) &&
               copy.flag(jcf::kFollowUNIXLinksToDirectories, kFollowLinksToDirectories);
    return write_int(scanner, kLinksToFiles, 1) && write_int(scanner, kLinksToDirectories, 1) &&
           write_bool(scanner, kFollowLinksToDirectories, false);
}

}  // namespace

}  // namespace jobengine

using namespace jobengine;

extern "C" {

// Fills the scanner's handle in memory and leaves writing the file to the caller. The steps stop
// at the first failure, so after a result of 0 the handle may be partly filled and must not be
// used as a complete parameter set.
int build_param_files_for_scanner(conf_handle* job, conf_handle* scanner) {
    if (!job || !scanner) {
        // The error names the argument that was null; when both are, it names "cf".
        err_set_error(ERR_GEN_PARAMS, "build_param_files_for_scanner", job ? "scanner_cf" : "cf");
        return 0;
    }
    int filter_version = get_filter_version(job);
    Filler copy(job, scanner);
    int32_t logic = 0, list_source = 0, remote_version = 0;
    bool abort_on_error = false;
    std::string mode, target, specs;
    // The order inside this chain matters for the logic: read_int has to fill the variable before
    // write_int_list passes it on as a list of one value. The version key becomes 1 for filter
    // version 1 and 0 for every other.
    if (!write_int(scanner, kScannerVersion, filter_version == 1 ? 1 : 0) ||
        !copy.flag(jcf::kInternalDebug, kActivateTrace) ||
        !write_text(scanner, kDebugFile, in_job_dir("continues.log")) ||
        !copy.text(jcf::kInternalDebugMask, kDebugMask) || !copy.text(jcf::kSourceDir, kSource) ||
        !read_int(job, jcf::kLogic, &logic) || !copy.number(jcf::kRTAgingFactor, kAgingFactor) ||
        !copy.number(jcf::kMinimalPurgeAge, kMinimalPurgeAge) ||
        !copy.flag(jcf::kExcludeAttributesIndication, kExcludeAttributes) ||
        !write_lines(scanner, kJobsDirectories, {get_local_job_dir()}) ||
        !write_int_list(scanner, kLogicList, {logic}))
        return fail("cannot fill the job's own keys") ? 1 : 0;
    // Read as the scanner's builders always have, though not used here.
    if (!read_bool(job, jcf::kAbortSnapshotterOnError, &abort_on_error) ||
        !read_text(job, jcf::kWorkingMode, &mode) ||
        !read_int(job, jcf::kListSource, &list_source) ||
        !read_int(job, jcf::kRemoteVantorixVersion, &remote_version) ||
        !read_text(job, jcf::kTargetDir, &target))
        return fail("cannot read the job's platform keys") ? 1 : 0;
    if (!fill_user_list(job, scanner, list_source, filter_version))
        return fail("no user list for the scanner") ? 1 : 0;
    if (!read_text(job, jcf::kFileSpecs, &specs)) return fail("cannot read File specs") ? 1 : 0;
    std::vector<std::string> spec_lines;
    // Cuts the text at each comma without trimming blanks or dropping empty parts: "*.doc,*.txt"
    // gives two lines, "a,,b" gives "a", "" and "b", and an empty text gives one empty line. In
    // the last round comma is npos, and substr then stops at the end of the text.
    for (size_t start = 0;;) {
        size_t comma = specs.find(',', start);
        spec_lines.push_back(specs.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!write_lines(scanner, kFileSpecs, spec_lines) || !copy.flag(jcf::kRecursive, kRecurse) ||
        !write_bool(scanner, kIgnoreRecycleDir, true) ||
        !write_bool(scanner, kIgnoreConfigDir, true) ||
        !copy.number(jcf::kSnapshotterDepthLimit, kDepthLimit) ||
        !copy.lines(jcf::kExclude, kExclude) ||
        !copy.lines(jcf::kRecursiveExclude, kRecursiveExclude) ||
        !copy.flag(jcf::kIgnoreWindowsInvalidFileNames, kIgnoreInvalidNames) ||
        !fill_links(job, scanner) ||
        !copy.number(jcf::kHandlingDuplicateFileNames, kDuplicateNames) ||
        !copy.flag(jcf::kIgnoreUNIXHiddenFile, kIgnoreHiddenFiles) ||
        !fill_case_and_purge(job, scanner, mode))
        return fail("cannot fill the filter keys") ? 1 : 0;
    return 1;
}

// Writes a copy of the parameter file beside it, with "_fold" added to the name, and leaves the
// given file unchanged. On success the caller owns *new_path and releases it with free(). Once
// both arguments have passed the check, a failure leaves it null.
int prepare_cf_for_old_scanner(const char* path, char** new_path) {
    if (!path || !new_path) {
        err_set_error(ERR_GEN_PARAMS, "prepare_cf_for_old_scanner", path ? "new_path" : "path");
        return 0;
    }
    *new_path = nullptr;
    conf_handle* file = nullptr;
    if (!conf_allocate_handle(&file)) return 0;
    int32_t age = 0;
    std::string target = std::string(path) + "_fold";
    // Only an age of 0 is replaced, by the marker, which is stored in the signed field as
    // -268435455; an age of 30, say, goes into the copy as it is.
    bool ok =
        conf_set_table(file, GetScannerTable(), GetScannerNum()) &&
        conf_read_file_to_handle(file, path) &&
        conf_get_int_field_by_const(file, kMinimalPurgeAge, &age) &&
        (age != 0 || write_int(file, kMinimalPurgeAge, static_cast<int32_t>(kOldScannerNoAge))) &&
        conf_write(file, target.c_str());
    // Freed before the outcome is looked at, so that success and failure both release the handle.
    conf_free_handle(&file);
    if (!ok) return 0;
    *new_path = strdup(target.c_str());
    return *new_path ? 1 : 0;
}

}  // extern "C"
