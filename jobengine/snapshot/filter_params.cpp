// The filter parameter files of the snapshot list producer, one per side,
// built once per process; or, for a satellite without the current filter
// form, the filter turned into the job's old form.
#include <keytables.h>
#include <nodelink.h>
#include <strings.h>

#include <cstdlib>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "snapshot/snapshot_common.h"

namespace jobengine {

namespace {

constexpr int kGfUdlMissing = 0x1740;

bool g_filter_files_due = true;

bool fail(const char* what) {
    core_debug_printf("core_build_filter_param_files : %s <%s>\n", what, error_text().c_str());
    return false;
}

std::string setting(const char* name, const char* fallback) {
    char* value = nullptr;
    uint32_t count = 0;
    std::string text = fallback;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        if (value && *value) text = value;
        new_reg_free(&value);
    } else {
        err_clear_error_stack();
    }
    return text;
}

bool case_sensitive(conf_handle* job, const std::string& mode, int* sensitive) {
    if (sides_of_same_kind(job)) {
        *sensitive = strcasecmp(mode.c_str(), "Unix") == 0;
        return true;
    }
    if (!is_local_unix(job)) {
        *sensitive = 0;
        return true;
    }
    bool cross = false;
    if (!read_bool(job, jcf::kCrossPlatformCaseSensitive, &cross)) return false;
    *sensitive = cross;
    return true;
}

// The list the filter takes its includes from; empty when none.
bool filter_list_path(conf_handle* job, int32_t list_source, int32_t udl_style, std::string* path) {
    path->clear();
    if (list_source == 0 || udl_style == 1) return true;
    if (get_job_direction() == 1 && list_source == 4) {
        core_report_line("Logic error: User specified source list on Satellite in an Upload Job\n");
        err_clear_error_stack();
        return false;
    }
    char* name = nullptr;
    if (!create_user_source_list_name(job, &name)) return false;
    *path = name;
    free(name);
    if (list_source >= 1 && list_source <= 3 && !gf_file_exist_no_error(path->c_str())) {
        err_set_error(kGfUdlMissing, path->c_str());
        return false;
    }
    if (list_source == 4) {
        std::string local = join_path(get_local_job_dir(), "tmp_local_list.rpl");
        nodelink_session* session = get_session(job);
        if (!session || !nodelink_get_file_in_place(session, path->c_str(), local.c_str(), 0))
            return fail("cannot fetch the satellite's list");
        *path = local;
    }
    return true;
}

// One side's file; needs_recursion tells whether its includes recurse.
bool write_side(conf_handle* job, const char* name, const std::string& list, int sensitive,
                bool source_side, bool side_unix, int* needs_recursion, bool report) {
    conf_handle* filter = nullptr;
    if (!conf_allocate_handle(&filter)) return fail("cannot allocate");
    bool built = conf_set_table(filter, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number()) &&
                 build_filter_param_files(job, filter, list.empty() ? nullptr : list.c_str(),
                                          sensitive, source_side, side_unix, needs_recursion);
    if (!built) {
        if (report)
            core_report_line("Failed to analyze filter parameters\n<%s>\n", error_text().c_str());
        conf_free_handle(&filter);
        return false;
    }
    std::string path = join_path(get_local_job_dir(), name);
    // Made afresh by every run before the snapshot that reads it.
    bool written = conf_set_flush_data_only(filter) && conf_write(filter, path.c_str());
    conf_free_handle(&filter);
    if (!written) return fail("cannot write the filter file");
    clean_up_later(job, path);
    return true;
}

bool build(conf_handle* job) {
    if (!g_filter_files_due) return true;
    if (!determine_running_filter_version(job)) return fail("cannot determine the filter version");
    int32_t filter_version = 0, actual = 0, udl_style = 0, list_source = 0;
    std::string mode;
    if (!read_int(job, jcf::kFilterVersion, &filter_version) ||
        !read_text(job, jcf::kWorkingMode, &mode) ||
        !read_int(job, jcf::kActualFilterVersion, &actual) ||
        !read_int(job, jcf::kUDLStyle, &udl_style) ||
        !read_int(job, jcf::kListSource, &list_source))
        return fail("cannot read the filter options");
    if (filter_version == 1 && actual == 0) {
        if (!convert_filter_for_old_satellite(job)) return false;
        if (list_source != 0) {
            core_report_text("Note: This job was configured to use UDL.\n");
            core_report_text("      As the Edge version is older than the Center,\n");
            core_report_text(
                "      UDL in a new format may result in an empty File Specification.\n\n");
        }
    }
    if (actual == 0) {
        g_filter_files_due = false;
        return true;
    }
    std::string list;
    if (!filter_list_path(job, list_source, udl_style, &list)) return false;
    int sensitive = 0;
    if (!case_sensitive(job, mode, &sensitive)) return fail("cannot read the case rule");
    bool upload = get_job_direction() == 1;
    int controller_recursion = 0, satellite_recursion = 0;
    if (!write_side(job, "con_filter_params.rpl", list, sensitive, upload, is_local_unix(job),
                    &controller_recursion, true) ||
        !write_side(job, "sat_filter_params.rpl", list, sensitive, !upload, is_remote_unix(job),
                    &satellite_recursion, false))
        return false;
    if (!write_bool(job, jcf::kRecursive, controller_recursion || satellite_recursion))
        return fail("cannot set Recursive");
    g_filter_files_due = false;
    return true;
}

}  // namespace

void reset_filter_files_for_tests() {
    g_filter_files_due = true;
}

}  // namespace jobengine

extern "C" {

int core_build_filter_param_files(conf_handle* job) {
    return jobengine::build(job) ? 1 : 0;
}

int convert_filter_for_old_satellite(conf_handle* job) {
    err_clear_error_stack();
    core_report_line("Converting File Specifications\n");
    int converted = 0;
    char** list = nullptr;
    if (!convert_new_to_old_filter(job, &converted, &list)) {
        core_report_text(
            "%s is not supported by the current Satellite installation.\nPlease contact support to "
            "upgrade.\n",
            "File specifications feature");
        core_report_text("%s", jobengine::error_text().c_str());
        return 0;
    }
    if (converted && list) {
        core_report_text(
            "Following Include File Specifications were converted to match the current version:\n");
        for (char** entry = list; *entry; ++entry) core_report_text("\t%s\n", *entry);
        std::string page =
            jobengine::setting("FileSpecificationsArticle",
                               "http://www.vantorix.com/html/support/kb/faq/faq_042.html");
        core_report_text("\nFor more information, please refer to [%s]\n\n", page.c_str());
    }
    if (list) ml_free(list);
    return 1;
}

}  // extern "C"
