// Stage 1: the report header of the run, the source and target paths made
// tidy and checked where they lie on the controller, the filter defaults of
// an all-files job, and the options that do not apply cleared.
#include <baselib/path_names.h>
#include <keytables.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

constexpr double kControllerVersion = 2.027;
constexpr int kAccessDenied = 0x04;
constexpr int kNotFoundClasses = 0x3B;

bool fail(const char* what) {
    core_debug_printf("core_start : %s <%s>\n", what, error_text().c_str());
    return false;
}

std::string registry_text(const char* name, bool* present) {
    char* value = nullptr;
    uint32_t count = 0;
    *present = new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &count,
                                     REG_ROOT_LOCAL_MACHINE) != 0;
    std::string text = *present && value ? value : "";
    new_reg_free(&value);
    if (!*present) err_clear_error_stack();
    return text;
}

void report_mapped_drive_reference() {
    bool present = false;
    std::string address = registry_text("MappedDriveArticle", &present);
    if (address.empty()) address = "http://www.vantorix.com/html/support/kb/faq/faq_031.html";
    core_report_text("If replicating to/from a mapped drive please refer to\n");
    core_report_text("%s\n", address.c_str());
}

// A root is the folder named: only trailing separators of its host's form
// go ("/" stays "/"). A Unix root "src " or "src\" is a folder of its own,
// never "src".
std::string tidy_path(const std::string& path, vx::names::Form form) {
    return vx::names::tidy_root(path, form);
}

// The form of the side's host as the job declares it: the controller is
// this host; the satellite is a Windows host only when the job says so (a
// Windows-only job, or the operating system its file names).
vx::names::Form side_form(conf_handle* job, int32_t dir_key) {
    bool on_controller = (dir_key == jcf::kSourceDir) == (get_job_direction() == 1);
    if (on_controller) return vx::names::Form::kUnix;
    int32_t platform = 0;
    std::string system;
    if (!read_int(job, jcf::kCrossPlatformIndicationByUser, &platform) ||
        !read_text(job, jcf::kRemoteOS, &system)) {
        err_clear_error_stack();
        return vx::names::Form::kUnix;
    }
    return platform == 1 ? vx::names::Form::kNT : vx::names::form_of_system(system);
}

// Reads a side's directory (or its share), tidies it and writes it back.
bool normalise_side(conf_handle* job, int32_t dir_key, int32_t share_key,
                    const char* dir_read_failure, const char* share_read_failure,
                    const char* missing) {
    std::string value;
    if (!read_text(job, dir_key, &value)) {
        // The target's text carries the reason; the source's does not.
        core_report_line(dir_read_failure, error_text().c_str());
        return false;
    }
    int32_t key = dir_key;
    if (value.empty()) {
        if (!read_text(job, share_key, &value)) {
            core_report_line("%s", share_read_failure);
            return false;
        }
        key = share_key;
    }
    if (value.empty()) {
        core_report_line("%s", missing);
        return false;
    }
    return write_text(job, key, tidy_path(value, side_form(job, dir_key))) ||
           fail("cannot store the path");
}

bool write_header(conf_handle* job) {
    std::string name, description, distribution_id;
    if (!read_text(job, jcf::kReplicationName, &name) ||
        !read_text(job, jcf::kReplicationDescription, &description) ||
        !read_text(job, jcf::kSprdId, &distribution_id))
        return fail("cannot read the job's names");
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[101];
    strftime(date, sizeof date, "%A, %B %d, %Y", &local);
    core_report_line("%s\nInitializing replication\n", date);
    if (!name.empty()) core_report_text("\t%s\n", name.c_str());
    if (!description.empty()) core_report_text("\t%s\n", description.c_str());
    if (is_sprd_break_enabled(job))
        core_report_text("Edge replication %s, Distribution %s,", get_unique_id(),
                         distribution_id.empty() ? "*NULL*" : distribution_id.c_str());
    else
        core_report_text("Replication job %s, ", get_unique_id());
    char node[256] = {};
    uint32_t size = sizeof node - 1;
    if (!env_get_nodename(node, &size)) node[0] = '\0';
    char running_as[1024] = {};
    if (is_active_failover_job()) {
        snprintf(running_as, sizeof running_as, "%s", node[0] ? "running" : "");
    } else if (!build_running_as_report_line(
                   get_controller_user(), get_controller_domain(), get_controller_demanded_user(),
                   get_controller_demanded_domain(), running_as, sizeof running_as)) {
        return fail("cannot build the running-as line");
    }
    core_report_text("%s", running_as);
    if (node[0])
        core_report_text("on <%s>\n", node);
    else
        core_report_text("\n");
    core_report_text("Controller Version: %.3f %s %s\n", kControllerVersion, __DATE__, __TIME__);
    if (!is_report_reduced()) {
        const char* root = keytables_get_root_dir();
        core_report_text("Controller Installation directory is <%s>\n", root ? root : "");
    }
    bool present = false;
    registry_text("ArchType", &present);
    if (!present) {
        core_report_line("Error reading registry key\n");
        return false;
    }
    if (!is_report_reduced()) {
        char os[KEYTABLES_OS_STRING_SIZE + 1] = {};
        get_os_string(os);
        core_report_text("Controller Operating System is %s\n", os);
    }
    return true;
}

bool report_directories(conf_handle* job, std::string* source, std::string* target) {
    int32_t logic = 0;
    if (!read_text(job, jcf::kSourceDir, source) || !read_text(job, jcf::kTargetDir, target) ||
        !read_int(job, jcf::kLogic, &logic))
        return fail("cannot read the directories");
    if (is_report_reduced()) return true;
    if (get_job_direction() == 0) {
        core_report_text("Satellite Source Directory: <%s>\n", source->c_str());
        core_report_text("Controller Target Directory: <%s>\n", target->c_str());
    } else {
        core_report_text("Controller Source Directory: <%s>\n", source->c_str());
        core_report_text("Satellite Target Directory: <%s>\n", target->c_str());
    }
    core_report_text("Synchronization type: %s\n", logic == 0   ? "mirror"
                                                   : logic == 1 ? "backup"
                                                                : "purge");
    core_report_newline();
    return true;
}

bool check_local_source(conf_handle* job, const std::string& source) {
    if (!gf_user_file_exist(source.c_str())) {
        std::string reason = error_text();
        core_report_line("Error - source path <%s> does not exist, or cannot be accessed\n%s\n",
                         source.c_str(), reason.c_str());
        if (is_error_type_error(kAccessDenied)) {
            std::string user, domain, node;
            if (!read_text(job, jcf::kUserName, &user) || !read_text(job, jcf::kDomain, &domain) ||
                !read_text(job, jcf::kRemoteNode, &node))
                return false;
            const char* shown_user = user.empty() ? "*NULL*" : user.c_str();
            const char* shown_node = node.empty() ? "*NULL*" : node.c_str();
            if (!domain.empty())
                core_report_text(
                    "Please verify access permissions of parent directory for user <%s\\%s> on "
                    "server <%s>\n",
                    domain.c_str(), shown_user, shown_node);
            else
                core_report_text(
                    "Please verify access permissions of parent directory for user <%s> on server "
                    "<%s>\n",
                    shown_user, shown_node);
        } else if (is_error_type_error(kNotFoundClasses)) {
            report_mapped_drive_reference();
        }
        return false;
    }
    int is_dir = gf_is_dir(source.c_str());
    if (is_dir == 0 || is_dir == -1) {
        core_report_line("Error - source path <%s> is not a directory\n", source.c_str());
        return false;
    }
    return true;
}

bool check_local_target(conf_handle* job, const std::string& target) {
    std::string file_system;
    if (!read_text(job, jcf::kControllerFileSystem, &file_system))
        return fail("cannot read the file system");
    if (file_system == "OVS") return true;
    if (!gf_file_exist_no_error(target.c_str())) {
        bool create = true;
        if (!read_bool(job, jcf::kCreateTarget, &create)) return fail("cannot read Create Target");
        if (!create) {
            core_report_line(
                "Error - target path <%s> does not exist and create was not indicated \n",
                target.c_str());
            return false;
        }
        // A drive root exists only in the NT form; "/" paths have none to check.
        if (target.size() >= 2 && target[1] == ':' &&
            isalpha(static_cast<unsigned char>(target[0]))) {
            char root[8];
            snprintf(root, sizeof root, "%c:\\\\", target[0]);
            if (!gf_file_exist_no_error(root)) {
                core_report_line(
                    "User specified local target path on drive that does not exist <%s>\n",
                    target.c_str());
                return false;
            }
        }
        // As mkdir -p does: the replicated tree stays visible to its readers.
        if (!gf_make_path(target.c_str(), 0777)) {
            core_report_line("Error creating local target directory <%s>\n error: <%s>\n",
                             target.c_str(), error_text().c_str());
            report_mapped_drive_reference();
            return false;
        }
        return true;
    }
    int is_dir = gf_is_dir(target.c_str());
    if (is_dir == 0 || is_dir == -1) {
        core_report_line("Error - target path <%s> is not a directory\n", target.c_str());
        return false;
    }
    return true;
}

bool filter_defaults(conf_handle* job, int32_t* list_source, int32_t* udl_style) {
    bool all_files = false;
    if (!read_bool(job, jcf::kAllFiles, &all_files) ||
        !read_int(job, jcf::kListSource, list_source) || !read_int(job, jcf::kUDLStyle, udl_style))
        return fail("cannot read the filter options");
    if (!all_files) return true;
    bool whole_tree = *list_source == 0 || *udl_style == 1;
    bool written = whole_tree ? write_text(job, jcf::kFileSpecs, "*") &&
                                    write_lines(job, jcf::kIncludeNonRecursive, {"", ""}) &&
                                    write_lines(job, jcf::kIncludeRecursive, {"*", "*\\"})
                              : write_text(job, jcf::kFileSpecs, "") &&
                                    write_lines(job, jcf::kIncludeNonRecursive, {}) &&
                                    write_lines(job, jcf::kIncludeRecursive, {});
    return written || fail("cannot write the filter defaults");
}

bool clear_options(conf_handle* job) {
    bool follow = false;
    int32_t link_handling = 0, bandwidth_style = 0;
    if (!read_bool(job, jcf::kFollowUNIXLinksToDirectories, &follow) ||
        !read_int(job, jcf::kHandlingOfUNIXLinksToDirectories, &link_handling) ||
        !read_int(job, jcf::kBandWidthStyle, &bandwidth_style))
        return fail("cannot read the link and bandwidth options");
    if (follow && link_handling != 2 && !write_bool(job, jcf::kFollowUNIXLinksToDirectories, false))
        return fail("cannot clear the link option");
    if (bandwidth_style == 0 &&
        (!write_text(job, jcf::kBandWidth, "") || !write_text(job, jcf::kBandWidthExtention, "")))
        return fail("cannot clear the bandwidth");
    return true;
}

bool start(conf_handle* job) {
    if (!write_header(job)) return false;
    if (!normalise_side(job, jcf::kSourceDir, jcf::kSourceShare,
                        "Error getting source path from configuration file\n",
                        "Error getting source share from configuration file\n",
                        "Error - no source path in configuration file\n"))
        return false;
    if (!normalise_side(job, jcf::kTargetDir, jcf::kTargetShare,
                        "Error getting target path from configuration file\n%s\n",
                        "Error getting target share from configuration file\n",
                        "Error - no target path in configuration file\n"))
        return false;
    std::string source, target;
    if (!report_directories(job, &source, &target)) return false;
    if (!report_metabase_replication_info(job)) return fail("cannot report the metabase settings");
    if (get_job_direction() == 1 && !source.empty() && !check_local_source(job, source))
        return false;
    if (get_job_direction() == 0 && !target.empty() && !check_local_target(job, target))
        return false;
    int32_t list_source = 0, udl_style = 0;
    if (!filter_defaults(job, &list_source, &udl_style)) return false;
    bool real_time = false;
    if (!read_bool(job, jcf::kRealTimeEnabled, &real_time))
        return fail("cannot read Real Time enabled");
    if (list_source != 0 && udl_style == 1 && real_time) {
        core_report_line(
            "Continuous Update jobs cannot run using Pre-Sorted File List.\nEither select a "
            "different scheduling option or change the Snapshot method.\n");
        return false;
    }
    if (!set_abort_delete_on_error(job)) return fail("cannot read Abort Delete on Error");
    return clear_options(job);
}

}  // namespace

}  // namespace jobengine

extern "C" int core_start(conf_handle* job) {
    return jobengine::start(job) ? 1 : 0;
}
