// Stage 4: the directories later stages use: the target on the satellite
// when asked, the remote job directory with its temp directory, a user temp
// directory when the target is overwritten only after completion, and the
// controller's temp directory. Directories outside the job directory are
// handed to the eraser.
#include <keytables.h>
#include <nodelink.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"

namespace jobengine {

namespace {

constexpr int kAccessDenied = 0x04;
constexpr int kIsDirectoryFunction = 13;

bool fail(const char* what) {
    core_debug_printf("core_make_remote_working : failed in config file operation <%s> %s\n", what,
                      error_text().c_str());
    return false;
}

bool ends_with(const std::string& text, char c) {
    return !text.empty() && text.back() == c;
}

// A directory of the controller for the job's owner only (the foundation's
// path maker leaves the mode to the umask).
bool make_private_dir(const std::string& dir) {
    return gf_make_path(dir.c_str(), 0700) && chmod(dir.c_str(), 0700) == 0;
}

// n of the remote job directory's name: 0 to 9999.
std::string draw_number() {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value)
        value = static_cast<uint32_t>(time(nullptr));
    return std::to_string(value % 10000);
}

std::string access_hint(conf_handle* job) {
    std::string user, domain, node;
    read_text(job, jcf::kUserName, &user);
    read_text(job, jcf::kDomain, &domain);
    read_text(job, jcf::kRemoteNode, &node);
    if (!domain.empty())
        return format_text(
            "Please verify access permissions of parent directory for user <%s\\%s> on server "
            "<%s>\n",
            domain.c_str(), user.c_str(), node.c_str());
    return format_text(
        "Please verify access permissions of parent directory for user <%s> on server <%s>\n",
        user.empty() ? "*NULL*" : user.c_str(), node.c_str());
}

bool create_target_dir(conf_handle* job) {
    core_report_line("Creating target directory \n");
    bool create = false;
    if (!read_bool(job, jcf::kCreateTarget, &create)) return fail("Create Target");
    if (!create || get_job_direction() != 1) return true;
    std::string target;
    if (!read_text(job, jcf::kTargetDir, &target)) return fail("Target dir");
    if (!is_report_reduced()) core_report_text("Directory is <%s>\n", target.c_str());
    double version = get_remote_version(job);
    if (version >= 2.002) {
        nodelink_session* session = get_session(job);
        int exists = 0;
        if (!session || !nodelink_file_exist(session, target.c_str(), &exists)) {
            core_report_line(
                "Error creating Satellite target directory, cannot check if file exists\n %s\n",
                error_text().c_str());
            return false;
        }
        if (exists) return true;
        if (nodelink_mkdir(session, target.c_str(), 0, 0, 0, 0)) return true;
        core_report_line("Error creating or accessing Satellite target directory\n %s\n",
                         error_text().c_str());
        bool access = version >= 2.017 ? is_error_type_error(kAccessDenied) != 0
                                       : is_error_type_error(kAccessDenied) != 0;
        if (access) {
            core_report_text("%s", access_hint(job).c_str());
        } else if (!is_remote_unix(job)) {
            core_report_text("If replicating to/from a mapped drive please refer to\n");
            core_report_text("%s\n", "http://www.vantorix.com/html/support/kb/faq/faq_031.html");
        }
        return false;
    }
    std::string controller_form;
    if (!read_text(job, jcf::kTargetDirInControllerFormat, &controller_form))
        return fail("Target dir in controller format");
    if (ops().create_remote_dir(job, ("%1" + controller_form).c_str())) return true;
    std::string last, node, user;
    read_lines_as_text(job, jcf::kLastMSG, &last);
    if (!last.empty()) {
        core_report_line("Error creating Satellite target directory :\n\t%s\n", last.c_str());
    } else {
        read_text(job, jcf::kRemoteNode, &node);
        read_text(job, jcf::kUserName, &user);
        core_report_line("Error creating Satellite target directory , no data on failure reason\n");
        core_report_line("<%s> could not be created on Satellite <%s> by user <%s>\n",
                         target.c_str(), node.c_str(), user.c_str());
    }
    return false;
}

std::string job_dir_name(conf_handle* job, const std::string& n) {
    std::string user;
    read_text(job, jcf::kUserName, &user);
    std::string name = std::string(get_local_machine_name()) + "_";
    if (!user.empty()) name += user + "_";
    return name + get_unique_id() + "_" + n;
}

bool remote_job_dir_names(conf_handle* job, const std::string& n, std::string* satellite_form,
                          std::string* controller_form) {
    const char* separator = get_remote_dir_separator(job);
    std::string installation, installation13, installation_c, installation13_c;
    if (!separator || !read_text(job, jcf::kRemoteVantorixDir, &installation) ||
        !read_text(job, jcf::kRemoteVantorixDir13, &installation13) ||
        !read_text(job, jcf::kRemoteVantorixDirInControllerFormat, &installation_c) ||
        !read_text(job, jcf::kRemoteVantorixDir13InControllerFormat, &installation13_c))
        return fail("installation directories");
    char sep = separator[0];
    std::string name = job_dir_name(job, n);
    std::string satellite_name = is_active_failover_job() ? get_unique_id() : name;
    if (!installation.empty()) {
        *satellite_form = installation + sep + "jobs" + sep + satellite_name;
    } else {
        *satellite_form = installation13;
        if (!ends_with(*satellite_form, sep)) *satellite_form += sep;
        *satellite_form += std::string("satellite") + sep + "jobs" + sep + satellite_name;
    }
    // The controller names it in its own form: "/" on Linux.
    *controller_form =
        installation_c.empty()
            ? join_path(join_path(join_path(installation13_c, "satellite"), "jobs"), name)
            : join_path(join_path(installation_c, "jobs"), name);
    return true;
}

bool create_remote_job_working_dir(conf_handle* job, const std::string& job_dir,
                                   const std::string& temp_dir) {
    if (get_remote_version(job) >= 2.002) {
        nodelink_session* session = get_session(job);
        if (!session) {
            core_report_line("Error creating Satellite job directory:\n\t%s\n",
                             error_text().c_str());
            return false;
        }
        if (is_active_failover_job()) {
            int exists = 0;
            if (!nodelink_file_exist(session, temp_dir.c_str(), &exists)) {
                core_report_line(
                    "Error creating Satellite job directory, cannot check if directory "
                    "exists\n%s\n",
                    error_text().c_str());
                return false;
            }
            if (exists) return true;
        }
        if (!nodelink_mkdir(session, temp_dir.c_str(), 0, 0, 0, 0)) {
            core_report_line("Error creating Satellite job directory:\n\t%s\n",
                             error_text().c_str());
            return false;
        }
    } else if (!ops().create_remote_dir(job, temp_dir.c_str())) {
        std::string last;
        read_lines_as_text(job, jcf::kLastMSG, &last);
        if (!last.empty())
            core_report_line("Error creating Satellite job directory:\n\t%s\n", last.c_str());
        else
            core_report_line(
                "Error creating Satellite job directory, no additional data on reason for "
                "failure\n");
        return false;
    }
    if (is_active_failover_job()) return true;
    if (!create_eraser_param_file_erase_temp(job, job_dir.c_str(), "remote_job_dir")) {
        core_report_line("Failed to give remote job directory to the eraser\n%s\n",
                         error_text().c_str());
        return false;
    }
    return true;
}

bool make_temp_user_path(conf_handle* job, const std::string& location, std::string* path) {
    bool upload = get_job_direction() == 1;
    const char* separator = upload ? get_remote_dir_separator(job) : "/";
    *path = location + (separator ? separator : "/") + get_unique_id() + "_" +
            std::to_string(static_cast<long long>(time(nullptr))) + "_temp_dir";
    if (!upload) {
        if (!gf_user_file_exist(location.c_str())) {
            core_report_line(
                "Temporary user directory <%s> does not exist or has no access permissions\n%s\n",
                location.c_str(), error_text().c_str());
            return false;
        }
        int is_dir = gf_is_dir(location.c_str());
        if (is_dir == 0 || is_dir == -1) {
            core_report_line("Temporary user directory <%s> is invalid (not a directory)\n",
                             location.c_str());
            return false;
        }
        if (!make_private_dir(*path)) {
            core_report_line("Error creating temporary user directory <%s>, error was <%s>\n",
                             path->c_str(), error_text().c_str());
            return false;
        }
        return true;
    }
    double version = get_remote_version(job);
    if (version < 2.002) {
        if (ops().create_remote_dir(job, path->c_str())) return true;
        std::string last;
        read_lines_as_text(job, jcf::kLastMSG, &last);
        if (!last.empty())
            core_report_line("Error creating temporary user directory under <%s>\n\t<%s>\n",
                             location.c_str(), last.c_str());
        else
            core_report_line(
                "Error creating Satellite temp directory, no additional data on reason for "
                "failure\n");
        return false;
    }
    nodelink_session* session = get_session(job);
    int exists = 0;
    if (!session || !nodelink_file_exist(session, location.c_str(), &exists)) {
        core_report_line("Error creating temporary user directory under %s\n", location.c_str());
        core_report_text("%s\n", error_text().c_str());
        return false;
    }
    if (!exists) {
        core_report_line(
            "Temporary user directory <%s> does not exist or has no access permissions\n%s\n",
            location.c_str(), error_text().c_str());
        return false;
    }
    if (version > 2.012) {
        int is_dir = 0;
        std::string argument = location;
        if (!nodelink_run_internal_function(session, kIsDirectoryFunction, NODELINK_PARAM_STRING,
                                            argument.data(), 0, NODELINK_PARAM_INT, &is_dir, 0, 0,
                                            nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0,
                                            0, nullptr, 0)) {
            core_report_line("Error creating temporary user directory under %s\n",
                             location.c_str());
            core_report_text("%s\n", error_text().c_str());
            return false;
        }
        if (!is_dir) {
            core_report_line("Temporary user directory <%s> is invalid (not a directory)\n",
                             location.c_str());
            return false;
        }
    }
    if (!nodelink_mkdir(session, path->c_str(), 0, 0, 0, 0)) {
        core_report_line("Error creating temporary user directory under <%s>\n", location.c_str());
        core_report_text("%s\n", error_text().c_str());
        return false;
    }
    return true;
}

bool create_temp_user_dir(conf_handle* job, bool override_set, bool forced) {
    if (forced) return true;
    bool upload = get_job_direction() == 1;
    std::string location;
    if (!read_text(job, upload ? jcf::kSatelliteTempDir : jcf::kControllerTempDir, &location))
        return fail("temp location");
    if (location.empty() || !override_set) return true;
    std::string path;
    if (!make_temp_user_path(job, location, &path)) return false;
    if (upload) {
        if (!write_text(job, jcf::kUserUniqueSatelliteTempDir, path))
            return fail("User Unique Satellite Temp Dir");
    } else {
        if (!write_text(job, jcf::kUserUniqueControllerTempDir, path))
            return fail("User Unique Controller Temp Dir");
        add_to_cleanup_list_out_of_dir(path.c_str(), get_local_cleanup_file_name());
    }
    return create_eraser_param_file_erase_temp(job, path.c_str(), "tmp_usr_dir") != 0;
}

bool create_local_temp_dir() {
    std::string dir = join_path(get_local_job_dir(), "temp");
    if (!make_private_dir(dir)) {
        core_report_line("Error creating Controller temporary directory <%s>\n<%s>\n", dir.c_str(),
                         error_text().c_str());
        return false;
    }
    add_to_cleanup_list(dir.c_str(), get_local_cleanup_file_name());
    core_report_newline();
    return true;
}

bool make_remote_working(conf_handle* job) {
    if (!create_target_dir(job)) return false;
    std::string n = draw_number(), remote_dir, controller_form;
    if (!remote_job_dir_names(job, n, &remote_dir, &controller_form)) return false;
    const char* separator = get_remote_dir_separator(job);
    std::string sep = separator ? separator : "/";
    std::string satellite_temp = remote_dir + sep + "temp";
    if (!create_remote_job_working_dir(job, remote_dir, satellite_temp)) return false;
    int engine = 0;
    if (!ops().check_transfer_engine(job, &engine)) {
        core_debug_printf("core_make_remote_working : failed to determine transfer engine");
        return false;
    }
    bool override_set = false;
    if (!read_bool(job, jcf::kOverrideAfterCompletion, &override_set))
        return fail("Override After Completion");
    int forced = 0;
    should_force_override_after_completion(job, engine, override_set, &forced);
    if (!create_temp_user_dir(job, override_set, forced != 0)) return false;
    if (!write_text(job, jcf::kRemoteDir, remote_dir) ||
        !write_text(job, jcf::kRemoteDirInControllerFormat, controller_form))
        return fail("Remote Dir");
    std::string configured_temp;
    if (!read_text(job, jcf::kSatelliteTempDir, &configured_temp))
        return fail("Satellite Temp Dir");
    std::string used =
        configured_temp.empty() || forced ? remote_dir + sep + "temp" : configured_temp;
    if (!write_text(job, jcf::kUsedRemoteTempDirectory, used))
        return fail("Used Remote Temp directory");
    return create_local_temp_dir();
}

}  // namespace

}  // namespace jobengine

extern "C" int core_make_remote_working(conf_handle* job) {
    return jobengine::make_remote_working(job) ? 1 : 0;
}
