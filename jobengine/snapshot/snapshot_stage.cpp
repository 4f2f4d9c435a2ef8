// Stage 6's snapshots: the producer runs on the controller (a child
// process) and on the satellite (through the session), the satellite's list
// and ignore list are fetched into the job directory, the ignore lists
// sorted and both list headers checked.
#include <keytables.h>
#include <nodelink.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "snapshot/snapshot_common.h"
#include "worklists/list_seal.h"

namespace jobengine {

namespace {

constexpr int kUserImage = 10;
constexpr int kNoUnicode = 0x100;

bool g_controller_lists_listed = false;

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

bool standard_failure() {
    core_debug_printf("core_snapshotters : %s\n", error_text().c_str());
    core_report_line("Error during snapshot generation:\n\t<%s>\n", error_text().c_str());
    return false;
}

bool ovs(const std::string& file_system) {
    return strcasecmp(file_system.c_str(), "OVS") == 0;
}

std::string image_name(const std::string& file_system, bool side_unix) {
    return ovs(file_system) && side_unix ? "sh_ovs_snapshotter" : "snapshotter";
}

std::string local_producer(conf_handle* job, const std::string& file_system) {
    const char* common = keytables_get_common_dir();
    return join_path(common ? common : "", image_name(file_system, is_local_unix(job)));
}

bool remote_producer(conf_handle* job, const std::string& file_system, std::string* image) {
    std::string installation, installation13;
    if (!read_text(job, jcf::kRemoteVantorixDir, &installation) ||
        !read_text(job, jcf::kRemoteVantorixDir13, &installation13))
        return false;
    std::string sep = satellite_separator(job);
    std::string base = installation.empty() ? installation13 : installation;
    if (base.empty() || base.back() != sep[0]) base += sep;
    base += installation.empty() ? "common" : "bin";
    *image = base + sep + image_name(file_system, is_remote_unix(job));
    return true;
}

std::string duration_text(const char* side, const char* word, int seconds) {
    if (seconds < 0) return "";
    if (seconds == 0)
        return format_text("%s snapshot %s time was less than a second\n", side, word);
    if (seconds < 600)
        return format_text("%s snapshot %s time was %d seconds\n", side, word, seconds);
    return format_text("%s snapshot %s time was %d minutes and %d seconds\n", side, word,
                       seconds / 60, seconds % 60);
}

bool central_by_name(conf_handle* job, bool* central) {
    std::string name;
    if (!read_text(job, jcf::kCentralSnapshotFileName, &name)) return false;
    if (name.size() > 2) *central = true;
    return true;
}

// The local producer: started, waited for, or given up on.
class LocalProducer {
  public:
    bool start(conf_handle* job, const std::string& file_system) {
        std::string parameters = "\"" + in_job_dir("con_params.rpl") + "\"";
        std::string log = in_job_dir("snapshotters.log");
        add_to_cleanup_list(log.c_str(), get_local_cleanup_file_name());
        if (!api_allocate_handle(&handle_, kUserImage)) return standard_failure();
        if (!api_unset_inherit_handles_ind(handle_)) {
            api_free_handle(handle_);
            handle_ = -1;
            return standard_failure();
        }
        if (!api_async_execute_user_image(
                local_producer(job, file_system).c_str(), parameters.c_str(), log.c_str(), nullptr,
                nullptr, nullptr, get_local_job_dir(), handle_, API_KILL_LIST_REGULAR)) {
            handle_ = -1;
            core_report_line("Error during Controller snapshot generation:\n\t<%s>\n",
                             error_text().c_str());
            return false;
        }
        return true;
    }

    // The runner's wait, which returns as soon as the producer ends.
    bool wait() {
        if (handle_ < 0) return true;
        int status = 0, state = 0, exit_code = 0;
        api_check_async_image_status(handle_, &status, 0);
        if (!api_get_image_state_and_exit_code(handle_, &state, &exit_code)) {
            api_free_handle(handle_);
            handle_ = -1;
            return standard_failure();
        }
        if (exit_code != 0) {
            core_report_line("Error executing local snapshot <%s>\n", error_text().c_str());
            return false;
        }
        api_free_handle(handle_);
        handle_ = -1;
        return true;
    }

    // Before the stage gives up: a producer that already ended well is
    // recorded, so a resumed stage does not run it again; a running one is
    // stopped by freeing its handle.
    void finish(conf_handle* job) {
        if (handle_ < 0) return;
        int state = 0, exit_code = 0;
        if (api_get_image_state_and_exit_code(handle_, &state, &exit_code) && state == 1 &&
            exit_code == 0 && write_bool(job, jcf::kLocalListReady, true))
            cf_access(job);
        api_free_handle(handle_);
        handle_ = -1;
    }

    ~LocalProducer() {
        if (handle_ >= 0) api_free_handle(handle_);
    }

  private:
    GAhandle handle_ = -1;
};

bool fetch_with_agent(conf_handle* job) {
    char* command = nullptr;
    if (!build_zlane_fetch_lists_command(job, &command)) return standard_failure();
    const jobengine_stage_ops& o = ops();
    bool ran = o.set_zlane_command(command) && o.set_snapshot_stage_qualifiers(job);
    free(command);
    o.set_use_transfer_qualifiers(0);
    o.set_use_internal_qualifiers(0);
    o.set_use_snapshot_stage_qualifiers(1);
    o.set_monitor_transfer(0);
    ran = ran && o.execute_zlane_command(job, "transfer.cf");
    o.set_use_snapshot_stage_qualifiers(0);
    return ran;
}

bool report_agent_failure(conf_handle* job, const char* with_reason, const char* without_reason) {
    std::string last;
    if (!read_lines_as_text(job, jcf::kLastMSG, &last))
        core_report_line("%s", without_reason);
    else
        core_report_line(with_reason, last.c_str());
    core_report_newline();
    return false;
}

bool snapshots_through_agent(conf_handle* job) {
    char* command = nullptr;
    if (!build_zlane_snapshotters_command(job, &command)) return standard_failure();
    const jobengine_stage_ops& o = ops();
    bool ran = o.set_zlane_command(command);
    free(command);
    o.set_use_transfer_qualifiers(0);
    o.set_use_internal_qualifiers(1);
    o.set_monitor_transfer(0);
    if (ran && o.execute_zlane_command(job, "transfer.cf")) return true;
    return report_agent_failure(job, "Error during snapshot generation:\n\t<%s>\n",
                                "Error during snapshot generation, no data on failure reason\n");
}

bool check_header(conf_handle* job, const char* name, const char* side, const char* failure,
                  const char* word, bool unicode_hint) {
    int seconds = -1;
    if (!check_list_header(in_job_dir(name).c_str(), &seconds)) {
        core_report_line(failure, error_text().c_str());
        if (unicode_hint && is_error_type_error(kNoUnicode)) {
            std::string node;
            read_text(job, jcf::kRemoteNode, &node);
            core_report_text(
                "Unicode is not supported by the current version of satellite %s.\n Please contact "
                "support for new version\n",
                node.c_str());
        }
        return false;
    }
    std::string text = duration_text(side, word, seconds);
    if (!text.empty()) core_report_text("%s", text.c_str());
    return true;
}

bool snapshots(conf_handle* job) {
    int32_t udl_style = 0;
    if (!read_int(job, jcf::kUDLStyle, &udl_style)) return standard_failure();
    bool cycle = in_real_time_stage(job);
    const char* word = cycle ? "synchronization" : "generation";
    // The run's counts stay: a run that comes back here from a later stage
    // counts what it did before too (they start at the run's own start).
    if (!cycle && !core_restart_transfer_pass(job)) return standard_failure();
    bool central = false;
    if (!read_bool(job, jcf::kSprdUseCentral, &central)) return standard_failure();
    core_report_line(central && !cycle ? "Starting Satellite snapshot %s\n"
                                       : "Starting Controller and Satellite snapshot %s\n",
                     word);
    long version = version_thousandths(job);
    if (udl_style == 1 && version < 2019) {
        core_report_line("The job is configured to use Pre-Sorted File List.\n");
        core_report_text(
            "%s is not supported by the current Satellite installation.\nPlease contact support to "
            "upgrade.\n",
            "Pre-Sorted File List");
        return false;
    }
    bool ignore_lists = version > 2004;
    int32_t controller_cpu = 0, satellite_cpu = 0;
    bool compression = false, list_ready = false, local_ready = false;
    std::string bandwidth;
    if (!read_int(job, jcf::kContSnapshotterReduceCPULevel, &controller_cpu) ||
        !read_int(job, jcf::kSatSnapshotterReduceCPULevel, &satellite_cpu) ||
        !read_bool(job, jcf::kSnapshotCompression, &compression) ||
        !read_text(job, jcf::kSnapshotBandWidth, &bandwidth) ||
        !read_bool(job, jcf::kSatelliteListReady, &list_ready) ||
        !read_bool(job, jcf::kLocalListReady, &local_ready))
        return standard_failure();
    if (controller_cpu > 0 && (!central || cycle))
        core_report_text("Using reduced cpu level <%d> for Controller snapshot %s\n",
                         controller_cpu, word);
    if (satellite_cpu > 0)
        core_report_text("Using reduced cpu level <%d> for Satellite snapshot %s\n", satellite_cpu,
                         word);
    if (compression) core_report_text("Using compression when fetching Satellite snapshot\n");
    if (!bandwidth.empty())
        core_report_text("Using bandwidth limit <%s> when fetching Satellite snapshot\n",
                         bandwidth.c_str());
    if (!list_ready) {
        bool sent = ops().general_upload_file(job, "sat_params.rpl", 0) &&
                    (get_filter_version(job) <= 0 ||
                     ops().general_upload_file(job, "sat_filter_params.rpl", 0));
        if (!sent) {
            core_report_line("Error during snapshot generation (parameters upload):\n\t<%s>\n",
                             error_text().c_str());
            core_report_newline();
            return false;
        }
    }
    if (version < 2002) {
        if (!snapshots_through_agent(job)) return false;
    } else {
        std::string controller_fs, satellite_fs;
        if (!read_text(job, jcf::kControllerFileSystem, &controller_fs) ||
            !read_text(job, jcf::kSatelliteFileSystem, &satellite_fs))
            return standard_failure();
        nodelink_session* session = get_session(job);
        if (!session) return standard_failure();
        if (!read_bool(job, jcf::kSprdUseCentral, &central)) return standard_failure();
        if (!central && !central_by_name(job, &central)) {
            core_report_line("Error during snapshot generation:\n\t<%s>\n", error_text().c_str());
            return false;
        }
        LocalProducer producer;
        bool local_due = (!central || cycle) && !local_ready;
        if (local_due && !producer.start(job, controller_fs)) return false;
        std::string remote_list, remote_ignore, parameters;
        if (!remote_job_path(job, "satellite_list.rpl", &remote_list) ||
            !remote_job_path(job, "satellite_ignore_list.rpl", &remote_ignore) ||
            !remote_job_path(job, "sat_params.rpl", &parameters))
            return standard_failure();
        if (!list_ready) {
            std::string image;
            if (!remote_producer(job, satellite_fs, &image)) return standard_failure();
            std::string quoted = "\"" + parameters + "\"";
            if (!nodelink_execute(session, image.c_str(), quoted.c_str(), 1, nullptr, nullptr)) {
                core_report_line("Error during remote snapshot generation:\n\t%s\n",
                                 error_text().c_str());
                producer.finish(job);
                return false;
            }
            int exists = 0;
            if (!nodelink_file_exist(session, remote_list.c_str(), &exists)) {
                producer.finish(job);
                return standard_failure();
            }
            if (!exists) {
                core_report_line(
                    "Error during snapshot generation:\n\tRemote snapshot <%s> was not generated\n",
                    remote_list.c_str());
                producer.finish(job);
                return false;
            }
            if (!write_bool(job, jcf::kSatelliteListReady, true) || !cf_access(job)) {
                producer.finish(job);
                return standard_failure();
            }
        }
        if (!read_bool(job, jcf::kSnapshotCompression, &compression) ||
            !read_text(job, jcf::kSnapshotBandWidth, &bandwidth)) {
            producer.finish(job);
            return standard_failure();
        }
        if (!compression && bandwidth.empty()) {
            if (!nodelink_get_file_in_place(session, remote_list.c_str(),
                                            in_job_dir("satellite_list.rpl").c_str(), 0)) {
                producer.finish(job);
                return standard_failure();
            }
            if (ignore_lists) {
                // Each ending gives the local producer up too: a resumed stage
                // must not start a second one on the same list.
                int exists = 0;
                if (!nodelink_file_exist(session, remote_ignore.c_str(), &exists)) {
                    producer.finish(job);
                    return standard_failure();
                }
                if (!exists) {
                    core_report_line(
                        "Error during snapshot generation:\n\tThe remote ignored files list <%s> "
                        "was not created\n",
                        remote_ignore.c_str());
                    producer.finish(job);
                    return false;
                }
                if (!nodelink_get_file_in_place(session, remote_ignore.c_str(),
                                                in_job_dir("satellite_ignore_list.rpl").c_str(),
                                                0)) {
                    producer.finish(job);
                    return standard_failure();
                }
            }
        } else if (!fetch_with_agent(job)) {
            producer.finish(job);
            return report_agent_failure(
                job, "Error during remote snapshot generation:\n\t%s\n",
                "Error during remote snapshot generation, no data on failure reason\n");
        }
        if (local_due && !producer.wait()) return false;
        if (ignore_lists && (!central || cycle)) {
            std::string mode;
            if (!read_text(job, jcf::kWorkingMode, &mode)) return standard_failure();
            for (auto [name, failure] :
                 {std::pair{"controller_ignore_list.rpl",
                            "Error sorting controller ignore list\n\t<%s>\n"},
                  {"satellite_ignore_list.rpl", "Error sorting satellite ignore list\n\t<%s>\n"}}) {
                std::string path = in_job_dir(name);
                if (gf_file_exist_no_error(path.c_str()) &&
                    !sort_and_replace_ignore_file(path.c_str(), mode.c_str())) {
                    core_report_line(failure, error_text().c_str());
                    return false;
                }
            }
        }
    }
    bool preserve = false;
    if (!write_int(job, jcf::kListsTime, static_cast<int32_t>(time(nullptr))) ||
        !read_bool(job, jcf::kPreserveIntermediateFiles, &preserve) ||
        !write_bool(job, jcf::kSatelliteListReady, false) ||
        !write_bool(job, jcf::kLocalListReady, false))
        return standard_failure();
    if (!central && !central_by_name(job, &central)) return standard_failure();
    if (!central || cycle) {
        if (!check_header(job, "controller_list.rpl", "Controller",
                          "Failed to create Controller snapshot\n%s\n", word, true))
            return false;
        if (!preserve && !g_controller_lists_listed) {
            add_to_cleanup_list(in_job_dir("controller_list.rpl").c_str(),
                                get_local_cleanup_file_name());
            if (ignore_lists)
                add_to_cleanup_list(in_job_dir("controller_ignore_list.rpl").c_str(),
                                    get_local_cleanup_file_name());
            g_controller_lists_listed = true;
        }
    }
    if (!check_header(job, "satellite_list.rpl", "Satellite",
                      "Failed to create Satellite snapshot\n%s\n", word, false))
        return false;
    if (!preserve) {
        add_to_cleanup_list(in_job_dir("satellite_list.rpl").c_str(),
                            get_local_cleanup_file_name());
        if (ignore_lists)
            add_to_cleanup_list(in_job_dir("satellite_ignore_list.rpl").c_str(),
                                get_local_cleanup_file_name());
    }
    // The lists on the disk, and their record in the seal, before the job
    // file's save that sends a resumed run to the comparison.
    std::vector<std::string> made = {"satellite_list.rpl"};
    if (!central || cycle) made.push_back("controller_list.rpl");
    if (ignore_lists) {
        made.push_back("satellite_ignore_list.rpl");
        if (!central || cycle) made.push_back("controller_ignore_list.rpl");
    }
    if (!seal_written_lists(made, true)) {
        core_report_line("Failed to keep the snapshot lists on the disk: %s\n", strerror(errno));
        return false;
    }
    static bool seal_listed = false;
    if (!preserve && !std::exchange(seal_listed, true))
        add_to_cleanup_list(in_job_dir(kSealName).c_str(), get_local_cleanup_file_name());
    core_report_line(central && !cycle ? "Finished Satellite snapshot %s\n"
                                       : "Finished Controller and Satellite snapshot %s\n",
                     word);
    if (cycle && get_filter_version(job) > 0) gf_delete_plain_file(get_real_time_list_file_name());
    core_report_newline();
    return true;
}

// The agent's remote producer: in the controller's form of the satellite's
// installation directory.
bool agent_remote_producer(conf_handle* job, std::string* image) {
    std::string installation_c, installation13_c, satellite_fs;
    if (!read_text(job, jcf::kRemoteVantorixDirInControllerFormat, &installation_c) ||
        !read_text(job, jcf::kRemoteVantorixDir13InControllerFormat, &installation13_c) ||
        !read_text(job, jcf::kSatelliteFileSystem, &satellite_fs))
        return false;
    std::string name = image_name(satellite_fs, is_remote_unix(job));
    *image = installation_c.empty() ? join_path(join_path(installation13_c, "common"), name)
                                    : join_path(join_path(installation_c, "bin"), name);
    return true;
}

std::string quoted(const std::string& text) {
    return "\"" + std::string(str_re_escape(text.c_str())) + "\"";
}

}  // namespace

void reset_snapshot_stage_for_tests() {
    g_controller_lists_listed = false;
}

}  // namespace jobengine

extern "C" {

int core_snapshotters(conf_handle* job) {
    return jobengine::snapshots(job) ? 1 : 0;
}

int core_init_transfer_counters(conf_handle* job) {
    return init_transfer_statistics(job);
}

int build_zlane_snapshotters_command(conf_handle* job, char** command) {
    if (!command) return 0;
    std::string remote_dir_c, remote_dir, image, controller_fs;
    const char* unc = get_remote_unc_prefix(job);
    bool central = false;
    if (!unc || !jobengine::read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_c) ||
        !jobengine::read_text(job, jcf::kRemoteDir, &remote_dir) ||
        !jobengine::read_text(job, jcf::kControllerFileSystem, &controller_fs) ||
        !jobengine::read_bool(job, jcf::kSprdUseCentral, &central) ||
        !jobengine::agent_remote_producer(job, &image) ||
        (!central && !jobengine::central_by_name(job, &central)))
        return 0;
    std::string dir = get_local_job_dir();
    std::string text = "\"" + std::string(unc) +
                       std::string(str_re_escape(
                           jobengine::join_path(remote_dir_c, "satellite_list.rpl").c_str())) +
                       "\"";
    text += " " + jobengine::quoted(jobengine::join_path(dir, "satellite_list.rpl"));
    text += " -log_format=full -type=text -replace -remote_pre_sync -delete";
    text += " -remote_pre_command=" + jobengine::quoted(image);
    text += " -remote_pre_param=\"\\\"" +
            std::string(str_re_escape(
                (remote_dir + jobengine::satellite_separator(job) + "sat_params.rpl").c_str())) +
            "\\\"\"";
    if (!central) {
        text += " -local_pre_sync -local_pre_command=" +
                jobengine::quoted(jobengine::local_producer(job, controller_fs));
        text += " -local_pre_param=\"\\\"" +
                std::string(str_re_escape(jobengine::join_path(dir, "con_params.rpl").c_str())) +
                "\\\"\"";
    }
    std::string log = jobengine::join_path(dir, "snapshotters.log");
    jobengine::ops().set_log_file_qualifier(log.c_str());
    add_to_cleanup_list(log.c_str(), get_local_cleanup_file_name());
    jobengine::ops().set_context_file_qualifier(nullptr);
    *command = strdup(text.c_str());
    if (!*command) core_report_line("Failed to allocate memory\n");
    return *command ? 1 : 0;
}

int build_zlane_fetch_lists_command(conf_handle* job, char** command) {
    if (!command) return 0;
    std::string remote_dir_c;
    const char* unc = get_remote_unc_prefix(job);
    if (!unc || !jobengine::read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_c))
        return 0;
    std::string text = "\"" + std::string(unc) +
                       std::string(str_re_escape(
                           jobengine::join_path(remote_dir_c, "satellite_list.rpl").c_str())) +
                       "\"";
    if (jobengine::version_thousandths(job) > 2004)
        text += ", " +
                jobengine::quoted(jobengine::join_path(remote_dir_c, "satellite_ignore_list.rpl"));
    text += " " + jobengine::quoted(jobengine::join_path(get_local_job_dir(), ""));
    text += " -log_format=full -type=text -replace";
    std::string log = jobengine::join_path(get_local_job_dir(), "remote_snapshotters.log");
    jobengine::ops().set_log_file_qualifier(log.c_str());
    add_to_cleanup_list(log.c_str(), get_local_cleanup_file_name());
    jobengine::ops().set_context_file_qualifier(nullptr);
    *command = strdup(text.c_str());
    if (!*command) core_report_line("Failed to allocate memory\n");
    return *command ? 1 : 0;
}

}  // extern "C"
