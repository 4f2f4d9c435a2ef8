// User-defined source lists: where the list is, its copy on the side whose
// producer needs it, and the target side's copy target_udl.rpl.
#include <baselib/path_names.h>
#include <keytables.h>
#include <nodelink.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "jobengine.h"
#include "platform/partial_name.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "snapshot/snapshot_common.h"

namespace jobengine {

namespace {

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

bool fail(const char* what) {
    core_debug_printf("user lists : %s <%s>\n", what, error_text().c_str());
    return false;
}

// Names of lists on a Unix side are judged by "/", others by "X:\".
bool unix_form(conf_handle* job, int32_t list_source) {
    return list_source == 4 ? is_remote_unix(job) != 0 : is_local_unix(job) != 0;
}

bool absolute_name(const std::string& name, bool unix_name) {
    return vx::names::is_absolute(name, unix_name ? vx::names::Form::kUnix : vx::names::Form::kNT);
}

std::string relative_base(conf_handle* job) {
    if (is_sprd_break_enabled(job)) {
        const char* dir = get_sprd_dir(job);
        if (dir) return dir;
    }
    return get_local_job_dir();
}

bool upload_list_through_agent(conf_handle* job, const std::string& list) {
    std::string remote_dir;
    const char* unc = get_remote_unc_prefix(job);
    if (!unc || !read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir)) return false;
    std::string target = join_path(remote_dir, "user_define_list.rpl");
    std::string command = "\"" + std::string(str_re_escape(list.c_str())) + "\" \"" + unc +
                          std::string(str_re_escape(target.c_str())) +
                          "\" -log_format=full -type=text -replace";
    std::string log = in_job_dir("upload_user_list.log");
    const jobengine_stage_ops& o = ops();
    o.set_log_file_qualifier(log.c_str());
    add_to_cleanup_list(log.c_str(), get_local_cleanup_file_name());
    o.set_context_file_qualifier(nullptr);
    bool ok = o.set_zlane_command(command.c_str());
    o.set_use_transfer_qualifiers(0);
    o.set_use_internal_qualifiers(1);
    o.set_monitor_transfer(0);
    return ok && o.execute_zlane_command(job, "transfer.cf");
}

bool upload_list_through_session(conf_handle* job, const std::string& list) {
    std::string remote;
    nodelink_session* session = get_session(job);
    return session && remote_job_path(job, "user_define_list.rpl", &remote) &&
           nodelink_put_file_in_place(session, list.c_str(), remote.c_str(), 0);
}

bool copy_to_satellite(conf_handle* job, std::string* path) {
    bool old = get_remote_version(job) < 2.002;
    if (old ? !upload_list_through_agent(job, *path) : !upload_list_through_session(job, *path)) {
        std::string last;
        if (old && !read_lines_as_text(job, jcf::kLastMSG, &last))
            core_report_line(
                "Error during snapshot generation (parameters upload), no data on failure "
                "reason\n");
        else
            core_report_line("Error during snapshot generation (parameters upload):\n\t<%s>\n",
                             old ? last.c_str() : error_text().c_str());
        core_report_newline();
        err_clear_error_stack();
        return false;
    }
    return remote_job_path(job, "user_define_list.rpl", path);
}

// The text copy of "Cross" jobs: the source side's separators become the
// other kind's.
bool copy_converting_separators(const std::string& from, const std::string& to, bool source_unix) {
    FILE* in = gf_noninheritfopen(from.c_str(), "r");
    if (!in) return false;
    FILE* out = gf_noninheritfopen(to.c_str(), "w");
    if (!out) {
        fclose(in);
        return false;
    }
    char from_sep = source_unix ? '/' : '\\', to_sep = source_unix ? '\\' : '/';
    char buffer[500];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
        for (size_t i = 0; i < n; ++i)
            if (buffer[i] == from_sep) buffer[i] = to_sep;
        fwrite(buffer, 1, n, out);
    }
    fclose(in);
    return fclose(out) == 0;
}

}  // namespace

bool resolve_list_for_param_files(conf_handle* job, std::string* path) {
    path->clear();
    int32_t list_source = 0, udl_style = 0;
    bool upload = true, use_on_target = true;
    if (!read_int(job, jcf::kListSource, &list_source) ||
        !read_int(job, jcf::kUDLStyle, &udl_style) || !read_bool(job, jcf::kIsUpload, &upload))
        return fail("cannot read the list options");
    bool cycle = in_real_time_stage(job);
    if (cycle) {
        *path = get_real_time_list_file_name();
    } else if (udl_style == 1 || (get_filter_version(job) == 0 && list_source != 0)) {
        std::string name;
        if (!read_text(job, jcf::kJobSourceList, &name)) return fail("cannot read Job Source List");
        bool keep = absolute_name(name, unix_form(job, list_source)) || list_source == 3 ||
                    list_source == 4;
        *path = keep ? name : join_path(relative_base(job), name);
    } else {
        return true;
    }
    if ((list_source >= 1 && list_source <= 3) || cycle) {
        if (!gf_file_exist(path->c_str())) {
            if (udl_style == 1)
                core_report_line("Pre-Sorted File List <%s> does not exist \n <%s>\n",
                                 path->c_str(), error_text().c_str());
            else
                core_report_line("Pre-Sorted File List <%s> does not exist \n", path->c_str());
            err_clear_error_stack();
            return false;
        }
    }
    if (!read_bool(job, jcf::kUseUDLOnTarget, &use_on_target))
        return fail("cannot read Use UDL on Target");
    if (use_on_target || cycle) {
        char* list = strdup(path->c_str());
        int made = list && make_target_udl(job, &list);
        if (list) *path = list;
        free(list);
        if (!made) {
            core_report_line("Failed to create User Defined List \n%s\n", error_text().c_str());
            err_clear_error_stack();
            return false;
        }
    }
    if (!upload && list_source >= 1 && list_source <= 3) return copy_to_satellite(job, path);
    return true;
}

// A send whose source changed under it leaves its copy under the partial
// name, to be written again by the next send of the file; when the source
// is deleted meanwhile nothing would send it again, and a walk of the
// target finds it but a list names only the file. So the target's copy of
// a list names the partial copy beside each file: found there, the
// comparison treats it as a walk's (a mirror or a backup removes it),
// absent, it is passed over as a missing name on the target is.
bool add_partial_copies_to_list(const std::string& list, const std::string& tag) {
    const std::string written = list + ".partials.tmp";
    {
        std::ifstream in(list, std::ios::binary);
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        if (!in || !out) return false;
        std::string line;
        while (std::getline(in, line)) {
            out << line << '\n';
            std::string name = line;
            while (!name.empty() && name.back() == '\r') name.pop_back();
            if (name.empty() || name.back() == '/') continue;
            std::string leaf(vx::names::last_element(name, vx::names::Form::kUnix));
            if (leaf == "." || leaf == ".." || !vx::platform::stem_of_partial(leaf, tag).empty())
                continue;
            out << vx::platform::partial_path(name, tag, vx::platform::kWideAreaPartialMark)
                << '\n';
        }
        if (in.bad() || !out.flush()) {
            std::remove(written.c_str());
            return false;
        }
    }
    if (std::rename(written.c_str(), list.c_str()) != 0) {
        std::remove(written.c_str());
        return false;
    }
    return true;
}

}  // namespace jobengine

extern "C" {

int create_user_source_list_name(conf_handle* job, char** path) {
    if (!path) return 0;
    int32_t list_source = 0;
    bool upload = true;
    std::string name;
    if (!jobengine::read_int(job, jcf::kListSource, &list_source) ||
        !jobengine::read_bool(job, jcf::kIsUpload, &upload) ||
        !jobengine::read_text(job, jcf::kJobSourceList, &name))
        return 0;
    std::string result;
    if (jobengine::unix_form(job, list_source)) {
        if (jobengine::absolute_name(name, true)) {
            result = name;
        } else if (list_source == 4) {
            core_report_line("User Defined List is on Satellite but a relative path was given\n");
            return 0;
        } else {
            result = jobengine::join_path(jobengine::relative_base(job), name);
        }
    } else {
        result = jobengine::absolute_name(name, false)
                     ? name
                     : jobengine::join_path(jobengine::relative_base(job), name);
    }
    *path = strdup(result.c_str());
    if (!*path) {
        core_report_line("Failed to allocate memory\n");
        return 0;
    }
    return 1;
}

int make_target_udl(conf_handle* job, char** path) {
    if (!path || !*path) return 0;
    std::string mode;
    int32_t list_source = 0;
    if (!jobengine::read_text(job, jcf::kWorkingMode, &mode) ||
        !jobengine::read_int(job, jcf::kListSource, &list_source))
        return jobengine::fail("cannot read the working mode") ? 1 : 0;
    std::string list = *path;
    if (list_source == 4 && !jobengine::in_real_time_stage(job)) {
        std::string local = jobengine::in_job_dir("temp_udl.rpl");
        add_to_cleanup_list(local.c_str(), get_local_cleanup_file_name());
        bool fetched = false;
        if (get_remote_version(job) < 2.002) {
            fetched = jobengine::ops().download_file(job, list.c_str(), local.c_str(), 0);
        } else if (nodelink_session* session = get_session(job)) {
            fetched = nodelink_get_file_in_place(session, list.c_str(), local.c_str(), 0);
        }
        if (!fetched) return jobengine::fail("cannot fetch the list") ? 1 : 0;
        free(*path);
        *path = strdup(local.c_str());
        list = local;
    }
    std::string target = jobengine::in_job_dir("target_udl.rpl");
    add_to_cleanup_list(target.c_str(), get_local_cleanup_file_name());
    bool upload = get_job_direction() == 1;
    if (mode != "Cross") {
        if (!gf_copy_plain_file(list.c_str(), target.c_str())) return 0;
    } else {
        bool source_unix = upload ? is_local_unix(job) : is_remote_unix(job);
        if (!jobengine::copy_converting_separators(list, target, source_unix)) return 0;
    }
    // A pre-sorted list keeps its own lines: its order is checked.
    int32_t style = 0;
    bool target_unix = upload ? is_remote_unix(job) != 0 : is_local_unix(job) != 0;
    if (!jobengine::read_int(job, jcf::kUDLStyle, &style)) return 0;
    if (style != 1 && target_unix && !jobengine::add_partial_copies_to_list(target, jobengine::job_partial_tag(job)))
        return jobengine::fail("cannot name the partial copies in the target's list") ? 1 : 0;
    if (upload && !jobengine::ops().general_upload_file(job, "target_udl.rpl", 0)) {
        core_report_line("Error during snapshot generation (parameters upload):\n\t<%s>\n",
                         jobengine::error_text().c_str());
        core_report_newline();
        return 0;
    }
    return 1;
}

}  // extern "C"
