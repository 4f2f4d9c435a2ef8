// Default protections and the target root: a Unix target's items may get
// fixed protections chosen in the job (instead of, or before, their
// source's own), and the target root, which no work list holds, may get
// the source root's NT security, its Unix mode (when the job keeps the
// source's permissions) or a fixed protection. The target is the
// satellite on an upload and this host on a download; a satellite older
// than the session's version is told to be upgraded, and the pass goes on.
#include <nodelink.h>
#include <sys/stat.h>

#include <string>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {
namespace {

constexpr char kNotSupported[] =
    "%s is not supported by the current Satellite installation.\nPlease contact support to "
    "upgrade.\n";

std::string error_now() {
    const char* text = err_get_error_msg();
    return text ? text : "";
}

// A protection text as a mode: "000" to "777" only. Anything else is
// refused rather than read as 0, which would lock the items out.
bool protection(const std::string& text, int32_t* mode) {
    if (text.empty() || !gf_is_permission_valid(text.c_str())) {
        if (text.empty()) err_set_error(ERR_GEN_GENERAL, "an empty protection text");
        return false;
    }
    *mode = static_cast<int32_t>(std::stol(text, nullptr, 8));
    return true;
}

struct Defaults {
    bool set_dirs = false, set_files = false, on_creation = true;
    std::string dirs_text, files_text;
    std::string source_dir, target_dir, remote_dir;
};

// The lists of one pass: the skeleton, or the stream lists of the files.
struct ListPair {
    std::string local, remote;
};

std::vector<ListPair> pass_lists(conf_handle* job, const Defaults& d, bool files) {
    const char* separator = get_remote_dir_separator(job);
    std::string remote_dir = with_trailing_separator(d.remote_dir, separator ? separator : "/");
    if (!files) return {{local_file(kSkeletonList), remote_dir + "skeleton.rpl"}};
    int streams = get_actual_streams_number(job);
    if (streams <= 1) return {{local_file(kStreamList), remote_dir + "files_list.rpl"}};
    std::vector<ListPair> lists;
    for (int n = 1; n <= streams; ++n)
        lists.push_back(
            {stream_file(n, kStreamList), remote_dir + std::to_string(n) + "_files_list.rpl"});
    return lists;
}

int set_on_satellite(conf_handle* job, const Defaults& d, bool files, int32_t mode) {
    core_report_line(files ? "Starting files permissions setting\n"
                           : "Starting directories permissions setting\n");
    nodelink_session* session = ops().get_session(job);
    std::vector<ListPair> lists = pass_lists(job, d, files);
    for (const ListPair& list : lists) {
        core_debug_printf(files ? "check_set_default_permissions : going to execute "
                                  "nodelink_set_permisions_from_list\n"
                                : "check_set_default_permissions : going to execute client - "
                                  "set_permisions_from_list\n");
        core_debug_printf(files ? "\tsource files <%s> \n\t target file name <%s> \n\t source root "
                                  "dir <%s> \n\t target root dir<%s> \n"
                                : "\tsource skeleton <%s> \n\t target file name <%s> \n\t source "
                                  "root dir <%s> \n\t target root dir<%s> \n",
                          list.local.c_str(), list.remote.c_str(), d.source_dir.c_str(),
                          d.target_dir.c_str());
        core_debug_printf("\tpermission <%o>\n", static_cast<unsigned>(mode));
        if (session &&
            nodelink_set_permisions_from_list(session, list.local.c_str(), list.remote.c_str(),
                                              d.source_dir.c_str(), d.target_dir.c_str(), mode))
            continue;
        std::string text = error_now();
        core_debug_printf(
            files ? "check_set_default_permissions : failed to set files permissions <%s>\n"
                  : "check_set_default_permissions : failed to set dir permissions <%s>\n",
            text.c_str());
        report_reason(!files             ? "Failed to set directory permissions <%s>\n"
                      : lists.size() > 1 ? "Failed to set file permissions <%s>\n"
                                         : "Failed to set files permissions <%s>\n",
                      text.c_str());
        return 0;
    }
    return 1;
}

int set_on_controller(conf_handle* job, const Defaults& d, bool files, int32_t mode) {
    core_report_line(files ? "Setting file permissions\n" : "Setting directory permissions\n");
    for (const ListPair& list : pass_lists(job, d, files)) {
        core_debug_printf(
            "check_set_default_permissions : going to execute gf_set_permissions_from_list\n");
        core_debug_printf(files ? "\t source files <%s> \n\t source root dir <%s> \n\t target root "
                                  "dir<%s> \n"
                                : "\tsource skeleton <%s> \n\t source root dir <%s> \n\t target "
                                  "root dir<%s> \n",
                          list.local.c_str(), d.source_dir.c_str(), d.target_dir.c_str());
        core_debug_printf(files ? "\t permission <%o>\n" : "\tpermission <%o>\n",
                          static_cast<unsigned>(mode));
        if (gf_set_permissions_from_list(list.local.c_str(), d.source_dir.c_str(),
                                         d.target_dir.c_str(), mode))
            continue;
        std::string text = error_now();
        core_debug_printf(
            files ? "check_set_default_permissions : failed to set files permissions <%s>\n"
                  : "check_set_default_permissions : failed to set dirs permissions <%s>\n",
            text.c_str());
        report_reason(files ? "Failed to set file permissions <%s>\n"
                            : "Failed to set directory permissions <%s>\n",
                      text.c_str());
        return 0;
    }
    return 1;
}

int root_config_failure(const char* line) {
    core_debug_printf("%s", line);
    return 0;
}

int copy_root_security(conf_handle* job, bool upload) {
    core_debug_printf("set_root_security : going to use client server to set security of root \n");
    core_report_line("Replicating root directory security \n");
    std::string source, target;
    if (!read_text(job, jcf::kSourceDir, &source) || !read_text(job, jcf::kTargetDir, &target))
        return root_config_failure(
            "core_security_modify : failed in config file operation. should exit...\n");
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("failed in get_session()\n");
        return 0;
    }
    // A Unix controller copies no NT security.
    if (is_local_unix(job)) return 1;
    bool controller = false, satellite = false;
    if (!read_bool(job, jcf::kControllerGotAdvancedFSType, &controller) ||
        !read_bool(job, jcf::kSatelliteGotAdvancedFSType, &satellite))
        return root_config_failure(
            "set_root_security : failed in config file operation. should exit...#13.1\n");
    const char* type = controller && satellite ? "NTFS_5" : "NTFS_4";
    void* record = nullptr;
    int32_t length = 0;
    int size = 0;
    bool got = upload ? gf_get_nt_file_attributes(source.c_str(), type, &record, &length) != 0
                      : nodelink_get_security(session, source.c_str(), type, &record, &size) != 0;
    if (!got) {
        std::string text = error_now();
        core_debug_printf(upload ? "set_root_security: failed in gf_get_nt_file_attributes <%s>\n"
                                 : "set_root_security: failed in nodelink_get_security <%s>\n",
                          text.c_str());
        report_reason("Failed to get root directory <%s> permissions \n<%s>\n", source.c_str(),
                      text.c_str());
        return 0;
    }
    bool set = upload ? nodelink_set_security(session, target.c_str(), record, length) != 0
                      : gf_set_nt_file_attributes(target.c_str(), record) != 0;
    free(record);
    if (set) return 1;
    std::string text = error_now();
    core_debug_printf(upload ? "set_root_security: failed in nodelink_set_security <%s>\n"
                             : "set_root_security: failed in gf_set_nt_file_attributes <%s>\n",
                      text.c_str());
    report_reason("Failed to set root directory <%s> permissions \n<%s>\n", target.c_str(),
                  text.c_str());
    return 0;
}

// The target root's protection, on whichever host it lies.
bool give_root_mode(conf_handle* job, bool upload, const std::string& target, int32_t mode) {
    if (!upload) return gf_set_plain_file_protection(target.c_str(), mode) != 0;
    nodelink_session* session = ops().get_session(job);
    return session &&
           nodelink_run_internal_function(
               session, 0, NODELINK_PARAM_STRING, const_cast<char*>(target.c_str()),
               static_cast<int>(target.size() + 1), NODELINK_PARAM_INT, &mode, sizeof mode, 0,
               nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0) != 0;
}

int set_root_protection(conf_handle* job, bool upload) {
    core_debug_printf("set_root_security: going to set security to root dir\n");
    core_report_line("Setting root directory permissions\n");
    std::string text, target;
    if (!read_text(job, jcf::kRootPermission, &text))
        return root_config_failure(
            "set_root_security : failed in config file operation. should exit.1..\n");
    if (!read_text(job, jcf::kTargetDir, &target))
        return root_config_failure(
            "set_root_security : failed in config file operation. should exit...\n");
    int32_t mode = 0;
    if (protection(text, &mode) && give_root_mode(job, upload, target, mode)) return 1;
    core_debug_printf("set_root_security : failed to set root dir permission...\n");
    report_reason("Failed to set root directory <%s> permissions. \n", target.c_str());
    return 0;
}

// Between two Unix hosts, a job that keeps the source's permissions keeps
// the root's too: the root was made for the job with the owner's access
// only, and the directories pass never names it. A download keeps the root
// as made (its source root lies on the satellite).
int keep_source_root_mode(conf_handle* job, bool upload) {
    bool keep = false;
    if (!read_bool(job, jcf::kPreserveUNIXFilePermissionChange, &keep))
        return root_config_failure(
            "set_root_security : failed in config file operation. should exit...\n");
    if (!keep || !upload || !is_local_unix(job) || !is_remote_unix(job)) return 1;
    std::string source, target;
    if (!read_text(job, jcf::kSourceDir, &source) || !read_text(job, jcf::kTargetDir, &target))
        return root_config_failure(
            "set_root_security : failed in config file operation. should exit...\n");
    struct stat facts {};
    if (::stat(source.c_str(), &facts) == 0 &&
        give_root_mode(job, upload, target, static_cast<int32_t>(facts.st_mode & 07777)))
        return 1;
    core_debug_printf("set_root_security : failed to keep the root dir permission...\n");
    report_reason("Failed to set root directory <%s> permissions. \n", target.c_str());
    return 0;
}

}  // namespace
}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

namespace jobengine::transfer {

// The one reading of the settings for both uses below. A check reports
// nothing and sets nothing; it only tells whether defaults would be set.
int default_permissions(conf_handle* job, bool files, DefaultsUse use, int* defaults_set) {
    bool check = use == DefaultsUse::kCheck;
    if (defaults_set) *defaults_set = 0;
    Defaults d;
    if (!read_bool(job, jcf::kSetDirectoriesPermission, &d.set_dirs) ||
        !read_bool(job, jcf::kSetFilesPermission, &d.set_files) ||
        !read_text(job, jcf::kDirectoriesPermission, &d.dirs_text) ||
        !read_text(job, jcf::kFilesPermission, &d.files_text) ||
        !read_bool(job, jcf::kSetDirPermissionOnCreation, &d.on_creation)) {
        core_debug_printf(
            "check_set_default_permissions : failed in config file operation. should exit.1..\n");
        return 0;
    }
    // Directories made with their protection need it again only once an
    // import has put their source's modes on them.
    bool made_with_it =
        !files && d.on_creation && !(use == DefaultsUse::kAfterImport && d.set_dirs);
    if ((!d.set_dirs && !d.set_files) || made_with_it) return 1;
    if (!session_way(job)) {
        if (!check) core_report_line(kNotSupported, "setting directory and/or file permissions");
        return 1;
    }
    if (!read_text(job, jcf::kSourceDir, &d.source_dir) ||
        !read_text(job, jcf::kTargetDir, &d.target_dir)) {
        core_debug_printf(
            "check_set_default_permissions : failed in config file operation. should exit.2..\n");
        return 0;
    }
    if (!read_text(job, jcf::kRemoteDir, &d.remote_dir)) {
        core_debug_printf(
            "check_set_default_permissions : failed in config file operation. should exit.3..\n");
        return 0;
    }
    bool upload = get_job_direction() == 1;
    if (!(upload ? is_remote_unix(job) : is_local_unix(job))) return 1;
    bool sets = files ? d.set_files : d.set_dirs;
    if (sets && !check) {
        int32_t mode = 0;
        if (!protection(files ? d.files_text : d.dirs_text, &mode)) {
            std::string text = error_now();
            report_reason(files ? "Failed to set files permissions <%s>\n"
                                : "Failed to set directory permissions <%s>\n",
                          text.c_str());
            return 0;
        }
        int done =
            upload ? set_on_satellite(job, d, files, mode) : set_on_controller(job, d, files, mode);
        if (!done) return 0;
    }
    if (defaults_set) *defaults_set = 1;
    return 1;
}

}  // namespace jobengine::transfer

extern "C" int check_set_default_permissions(conf_handle* job, int* defaults_set, int files_pass) {
    return default_permissions(job, files_pass != 0, DefaultsUse::kBeforeImport, defaults_set);
}

extern "C" int set_root_security(conf_handle* job) {
    core_debug_printf("->set_root_security\n");
    bool copy = false, set_root = false;
    if (!read_bool(job, jcf::kCopyRootSecurity, &copy) ||
        !read_bool(job, jcf::kSetRootPermission, &set_root))
        return root_config_failure(
            "core_security_modify : failed in config file operation. should exit...\n");
    if (copy && is_remote_unix(job)) copy = false;
    bool upload = get_job_direction() == 1;
    bool modern = session_way(job);
    if (copy && modern && !copy_root_security(job, upload)) return 0;
    if (copy && !modern) {
        core_debug_printf(
            "set_root_security: Can not modify root dir security - update target version.\n");
        core_report_line("Cannot modify root directory permissions");
        core_report_text(" ");
        core_report_text(kNotSupported, "This");
    }
    if (!set_root) return modern ? keep_source_root_mode(job, upload) : 1;
    if (modern) return set_root_protection(job, upload);
    core_debug_printf(
        "set_root_security: Can not set root dir security - update target version.\n");
    core_report_line(kNotSupported, "Setting root directory permissions");
    return 1;
}
