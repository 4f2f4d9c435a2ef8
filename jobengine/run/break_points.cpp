// Break points of the distribution coordinator: names listed in core_bp.cf
// of the job directory stop the run at fixed points.
#include <keytables.h>

#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace {

constexpr int32_t kBreakPointsKey = 2;  // "Sprd Break Points"

// Frees the handle on every way out of the function, and does nothing if allocation left it null.
// It must not be copied, as both copies would free the same handle.
struct HandleCloser {
    conf_handle* handle = nullptr;
    ~HandleCloser() {
        if (handle) conf_free_handle(&handle);
    }
};

}  // namespace

extern "C" {

// The return value says whether the question could be answered, and *set carries the answer. A
// missing core_bp.cf is the normal case of no break points: result 1 with *set 0. A file that
// exists but cannot be read gives 0.
int is_bp_set(const char* name, int* set) {
    if (!name || !set) {
        err_set_error(ERR_GEN_PARAMS, "is_bp_set", name ? "set" : "name");
        return 0;
    }
    *set = 0;
    std::string path = jobengine::join_path(get_local_job_dir(), "core_bp.cf");
    if (!gf_file_exist_no_error(path.c_str())) return 1;
    HandleCloser file;
    if (!conf_allocate_handle(&file.handle) || !conf_set_lock_use_on_handle(file.handle, 1) ||
        !conf_set_table(file.handle, keytables_get_sprd_core_bp_cf_table(),
                        keytables_get_sprd_core_bp_cf_keys_number()) ||
        !conf_read_file_to_handle(file.handle, path.c_str())) {
        core_debug_printf("is_bp_set : failed to read <%s>\n%s\n", path.c_str(),
                          jobengine::error_text().c_str());
        return 0;
    }
    char** names = nullptr;
    if (!conf_get_ml_string_field_by_const(file.handle, kBreakPointsKey, &names)) {
        core_debug_printf("is_bp_set : no break point list in <%s>\n", path.c_str());
        return 0;
    }
    int found = 0;
    // A null list means that no names are entered, which counts as not found and not as a failure.
    if (names && !ml_find_item(names, name, &found)) return 0;
    *set = found ? 1 : 0;
    return 1;
}

// All four settings are read before any is judged, so one unreadable key gives 0 even if another
// already asks for the break. With the three flags off, a detection type of 0 gives *needed 0 and
// a type of 2 gives 1.
int need_to_break_after_transfer(conf_handle* job, int* needed) {
    if (!needed) return 0;
    *needed = 0;
    bool permissions = false, ownership = false, acl = false;
    int32_t ads_type = 0;
    if (!jobengine::read_bool(job, jcf::kPreserveUNIXFilePermissionChange, &permissions) ||
        !jobengine::read_bool(job, jcf::kPreserveUNIXFileOwnershipChange, &ownership) ||
        !jobengine::read_bool(job, jcf::kAclDetect, &acl) ||
        !jobengine::read_int(job, jcf::kAdsDetectionType, &ads_type))
        return 0;
    *needed = permissions || ownership || acl || ads_type > 0 ? 1 : 0;
    return 1;
}

}  // extern "C"
