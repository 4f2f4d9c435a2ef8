// Stage 2: what the satellite is. The client library's inquiry is the normal
// road; satellites older than 2.002 are asked through the transfer engine.
// The facts go into job.cf, options the pair of hosts cannot carry are
// switched off, and the hosts information file remembers the satellite.
#include <keytables.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "run/support_articles.h"
#include "stages/stage2_state.h"

namespace jobengine {

namespace {

constexpr int kNamePrefix = 25094;  // NAMEPREF
constexpr const char* kTimeoutArticle = "/html/support/kb/faq/faq_009.html";
constexpr const char* kRefusedArticle = "/html/support/kb/faq/faq_019.html";

void port_hint_and_reference(conf_handle* job, const char* article) {
    int port = get_data_port(job);
    if (port)
        core_report_text("->Make sure Satellite is accessible and that port %d%s is open\n", port,
                         "");
    else
        core_report_text("->Make sure Satellite is accessible and that port %d%s is open\n", 5745,
                         " (or alternative default)");
    report_reference(article);
}

// The first route's failure goes into the report and, as the cause the
// caller names, onto the error stack.
void report_retrieval_error_with_first_error() {
    core_report_text("\nError during Satellite information retrieval,\n");
    core_report_text("%s\n", stage2().first_error.c_str());
    err_clear_error_stack();
    if (!stage2().first_error.empty()) err_add_text_error(stage2().first_error.c_str());
}

bool set_flags(conf_handle* job, std::initializer_list<int32_t> keys, bool value) {
    bool ok = true;
    for (int32_t key : keys) ok = write_bool(job, key, value) && ok;
    return ok;
}

// Options the pair of hosts cannot carry out are switched off.
void options_by_platform_pair(conf_handle* job) {
    bool local_unix = is_local_unix(job), remote_unix = is_remote_unix(job);
    std::initializer_list<int32_t> unix_options = {jcf::kPreserveUNIXFilePermissionChange,
                                                   jcf::kPreserveUNIXFileOwnershipChange,
                                                   jcf::kReplicateExtendedAttributes,
                                                   jcf::kPreserveUNIXLinkSecurity,
                                                   jcf::kTransferUid,
                                                   jcf::kTransferGid,
                                                   jcf::kTransferSuid,
                                                   jcf::kTransferSgid};
    if (local_unix && remote_unix) {
        write_bool(job, jcf::kAclDetect, false);
        write_int(job, jcf::kAdsDetectionType, 0);
        write_int(job, jcf::kCopyShares, 0);
    } else if (!local_unix && !remote_unix) {
        set_flags(job, unix_options, false);
        write_bool(job, jcf::kExpressMaintainPriorSecurityOnTarget, true);
    } else {
        write_bool(job, jcf::kAclDetect, false);
        write_int(job, jcf::kCopyShares, 0);
        set_flags(job, unix_options, false);
        write_int(job, jcf::kAdsDetectionType, 0);
        if (get_job_direction() == 0)
            write_bool(job, jcf::kExpressMaintainPriorSecurityOnTarget, true);
    }
}

// The transfer engine's inquiry of a satellite before 2.002; 1 to go on.
int transfer_engine_inquiry(conf_handle* job) {
    // Without the request file the route can only fail on opening it, and
    // that would hide the first route's cause (an unreachable satellite)
    // behind a missing local file: the first cause is the answer then.
    const char* config_dir = keytables_get_config_dir();
    std::string request = join_path(config_dir ? config_dir : "", "zl_remote_vars.dat");
    if (!gf_file_exist_no_error(request.c_str())) {
        core_debug_printf("transfer_engine_inquiry : no request file <%s>, no second route\n",
                          request.c_str());
        report_retrieval_error_with_first_error();
        return 0;
    }
    stage2().zlane_inquiry_used = true;
    std::string remote_copy =
        std::string(get_unique_id()) + "_" + get_local_machine_name() + "_zl_remote_vars.dat";
    std::string answer = join_path(get_local_job_dir(), "zl_inq_res.log");
    char* command = nullptr;
    if (!build_get_remote_info_command(job, remote_copy.c_str(), answer.c_str(), &command))
        return 0;
    const jobengine_stage_ops& o = ops();
    bool ran = o.set_zlane_command(command);
    free(command);
    o.set_use_transfer_qualifiers(0);
    o.set_use_internal_qualifiers(0);
    o.set_monitor_transfer(0);
    ran = ran && o.execute_zlane_command(job, "transfer.cf");
    std::string last;
    bool have_last = read_lines_as_text(job, jcf::kLastMSG, &last);
    if (!ran) {
        report_retrieval_error_with_first_error();
        if (!have_last) {
            core_report_text(
                "Attempting alternate information retrieval\n  no data on failure reason\n");
            return 0;
        }
        core_report_text("Attempting alternate information retrieval\n%s\n", last.c_str());
        if (last.find("Connection timed out") != std::string::npos)
            port_hint_and_reference(job, kTimeoutArticle);
        if (last.find("Connection refused") != std::string::npos)
            port_hint_and_reference(job, kRefusedArticle);
        return 0;
    }
    if (!o.delete_remote_file(job, remote_copy.c_str())) {
        if (read_lines_as_text(job, jcf::kLastMSG, &last))
            core_report_line("Error deleting temporary file on Satellite:\n\t<%s>\n", last.c_str());
        else
            core_report_line(
                "Error deleting Satellite temporary file, no additional information on reason for "
                "failure\n");
    }
    if (!analyze_zl_result_file(job, answer.c_str())) {
        // An answer that cannot be used leaves the first road's failure as the reason.
        report_retrieval_error_with_first_error();
        return 0;
    }
    double version = get_remote_version(job);
    if (version != 0.0) {
        core_report_text("Satellite Version: %.3f\n", version);
        // From 2.002 on a satellite must answer the client library.
        if (version >= 2.002) {
            report_retrieval_error_with_first_error();
            return 0;
        }
    }
    return 1;
}

void overwrite_warnings(conf_handle* job, bool distribution) {
    bool override_set = false;
    std::string temp_dir, rename_hook;
    int32_t temp_key = get_job_direction() == 1 ? jcf::kSatelliteTempDir : jcf::kControllerTempDir;
    if (!read_bool(job, jcf::kOverrideAfterCompletion, &override_set) ||
        !read_text(job, temp_key, &temp_dir) || !read_text(job, jcf::kRenameHook, &rename_hook)) {
        core_debug_printf("core_get_remote_info : failed in config file operation\n");
        return;
    }
    if (override_set) return;
    int engine = 0, forced = 0;
    ops().check_transfer_engine(job, &engine);
    should_force_override_after_completion(job, engine, 0, &forced);
    double version = get_remote_version(job);
    if (forced) {
        if (version < 2.018) {
            core_report_text(
                "Warning: \"Overwrite target files after completion\" option is un-checked. The "
                "current Edge version does not support un-checking this option.\n");
            core_report_text("         This job will run with this option turned-on.\n\n");
            core_debug_printf("core_get_remote_info : overwrite after completion forced\n");
        }
        return;
    }
    if ((engine == 1 || engine == 2) && (!rename_hook.empty() || !temp_dir.empty())) {
        core_report_text("Warning: Overwriting target files after completion is not selected ");
        if (distribution) core_report_text("(only for Unicast Transferred files)");
        core_report_text("\n");
        if (!rename_hook.empty())
            core_report_text("         User Defined Rename Procedure <%s> will not be used\n",
                             rename_hook.c_str());
        if (!temp_dir.empty())
            core_report_text("         User Defined Temporary directory <%s> will not be used\n",
                             temp_dir.c_str());
        core_report_newline();
        core_debug_printf("core_get_remote_info : overwrite after completion not selected\n");
    }
}

int get_remote_info(conf_handle* job) {
    std::string node;
    if (!read_text(job, jcf::kRemoteNode, &node)) {
        core_report_line("Failed in reading configuration item, <%s>\n", error_text().c_str());
        return 0;
    }
    if (node.compare(0, 2, "\\\\") == 0) {
        err_set_error(kNamePrefix, node.c_str(), node.c_str() + 2);
        core_report_line("Failed in get remote info :\n\t%s\n", error_text().c_str());
        return 0;
    }
    bool distribution = false;
    if (!read_bool(job, jcf::kSprdBreak, &distribution)) {
        core_report_line("Failed in reading configuration item, <%s>\n", error_text().c_str());
        return 0;
    }
    core_report_line("Starting Satellite %sinformation retrieval\n",
                     is_report_reduced() ? "" : ("<" + node + "> ").c_str());
    const char* config_dir = keytables_get_config_dir();
    std::string request = join_path(config_dir ? config_dir : "", "vx_basic_vars.dat");
    std::string answer = join_path(get_local_job_dir(), "vx_inq_res.log");
    std::string user, domain;
    if (!read_text(job, jcf::kUserName, &user) || !read_text(job, jcf::kDomain, &domain)) {
        core_debug_printf("core_get_remote_info : failed in config file operation\n");
        return 0;
    }
    if (!is_report_reduced()) {
        core_report_text("Satellite access credentials: User: <%s>", user.c_str());
        if (!domain.empty()) core_report_text("Domain: <%s>", domain.c_str());
        core_report_newline();
    }
    int may_fall_back = 1;
    int status = new_get_remote_info(job, request.c_str(), answer.c_str());
    if (!status)
        stage2().first_error = error_text();
    else
        status = analyze_vx_result_file(job, answer.c_str(), &may_fall_back);
    if (distribution) may_fall_back = 0;
    if (!status) {
        if (!may_fall_back) {
            core_report_line("Error during Satellite information retrieval\n%s\n",
                             error_text().c_str());
            return 0;
        }
        if (should_not_try_zlane_get_remote_info(job)) {
            report_retrieval_error_with_first_error();
            return 0;
        }
    }
    double version = get_remote_version(job);
    if (version != 0.0) {
        const char* text = get_remote_version_text(job);
        core_report_text("Satellite Version: %.3f %s\n", version, text ? text : "");
    }
    if (!status && !transfer_engine_inquiry(job)) return 0;
    options_by_platform_pair(job);
    bool controller_advanced = false, satellite_advanced = false;
    if (!read_bool(job, jcf::kControllerGotAdvancedFSType, &controller_advanced) ||
        !read_bool(job, jcf::kSatelliteGotAdvancedFSType, &satellite_advanced)) {
        core_debug_printf("core_get_remote_info : failed in config file operation\n");
        return 0;
    }
    if (!controller_advanced || !satellite_advanced)
        write_bool(job, jcf::kReplicateExtendedAttributes, false);
    if (distribution && (stage2().remote_j5_root.empty() || stage2().remote_j5_root == "ERR")) {
        core_report_line("J-5 is not installed on Satellite\n");
        return 0;
    }
    if (!update_hosts_info_file(job)) {
        core_report_line("Failed to update remote hosts information\n\t%s\n", error_text().c_str());
        return 0;
    }
    core_report_line("Finished Satellite information retrieval\n");
    core_report_newline();
    overwrite_warnings(job, distribution);
    bool keep_prior_security = false;
    if (!read_bool(job, jcf::kExpressMaintainPriorSecurityOnTarget, &keep_prior_security)) {
        core_debug_printf("core_get_remote_info : failed in config file operation\n");
        return 0;
    }
    if (!keep_prior_security && get_remote_version(job) < 2.018) {
        core_report_text(
            "Warning: \"Maintain prior security on target\" option is un-checked. The current Edge "
            "version does not support un-checking this option.\n");
        core_report_text("         This job will run with this option turned-on.\n\n");
        core_debug_printf("core_get_remote_info : prior security kept on target\n");
    }
    return 1;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int core_get_remote_info(conf_handle* job) {
    return jobengine::get_remote_info(job);
}

int new_get_remote_info(conf_handle* job, const char* request_file, const char* result_file) {
    return jobengine::inquire_satellite(job, request_file, result_file) ? 1 : 0;
}

}  // extern "C"
