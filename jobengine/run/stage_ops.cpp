// The stage operations table. Each entry starts as the engine's own
// function. A part of the engine that is not built yet answers in one of two
// honest ways: when the job does not use that feature there is nothing to
// do and the call succeeds (as the full operation would), otherwise it fails
// with "<operation> is not available in this build" and the stage machine
// ends the run with the stage's own message.
#include "run/stage_ops.h"

#include <string>

#include "jobengine.h"
#include "realtime/realtime.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_context.h"
#include "run/job_keys.h"
#include "run/run_end.h"
#include "run/scheduler_link.h"
#include "run/session_state.h"
#include "snapshot/snapshot_common.h"
#include "stages/stage2_state.h"
#include "transfer/rollback/rollback.h"
#include "transfer/transfer.h"

namespace jobengine {

namespace {

int not_built(const char* operation) {
    std::string text = std::string(operation) + " is not available in this build";
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    core_debug_printf("%s\n", text.c_str());
    return 0;
}

jobengine_stage_ops make_default_ops() {
    jobengine_stage_ops ops{};
    ops.core_init = core_init;
    ops.core_start = core_start;
    ops.core_get_remote_info = core_get_remote_info;
    ops.check_dist_platform = check_dist_platform;
    ops.check_paths = check_paths;
    ops.check_failover_validity = check_failover_validity;
    ops.convert_remote_info = convert_remote_info;
    ops.core_make_remote_working = core_make_remote_working;
    ops.core_clean_remote_general = core_clean_remote_general;
    ops.core_pre_commands = core_pre_commands;

    ops.delete_ignore_files = delete_ignore_files;
    ops.core_build_filter_param_files = core_build_filter_param_files;
    ops.build_param_files_for_snapshotters = build_param_files_for_snapshotters;
    ops.core_snapshotters = core_snapshotters;
    ops.core_compare_lists = core_compare_lists;
    ops.build_confirmation_xml = build_confirmation_xml;
    ops.consolidate_confirmation_xml = consolidate_confirmation_xml;
    ops.core_transform_lists = core_transform_lists;
    ops.core_clean_picture_lists = core_clean_picture_lists;
    ops.core_pre_transfer_deletion = core_pre_transfer_deletion;
    ops.core_post_transfer_deletion = core_post_transfer_deletion;
    ops.core_keep_tree_times = core_keep_tree_times;

    ops.set_default_qualifiers = set_default_qualifiers;
    ops.zlane_interface = zlane_interface;
    ops.check_transfer_engine = check_transfer_engine;
    ops.core_transfer_2_target = core_transfer_2_target;
    ops.core_security_modify = core_security_modify;
    ops.core_copy_shares = core_copy_shares;
    ops.core_handle_ads = core_handle_ads;

    ops.set_zlane_command = set_zlane_command;
    ops.set_use_transfer_qualifiers = set_use_transfer_qualifiers;
    ops.set_use_internal_qualifiers = set_use_internal_qualifiers;
    ops.set_monitor_transfer = set_monitor_transfer;
    ops.set_log_file_qualifier = set_log_file_qualifier;
    ops.set_context_file_qualifier = set_context_file_qualifier;
    ops.execute_zlane_command = execute_zlane_command;
    ops.delete_remote_file = delete_remote_file;
    ops.download_file = download_file;
    ops.create_remote_dir = create_remote_dir;
    ops.delete_remote_dir = delete_remote_dir;
    ops.general_upload_file = general_upload_file;
    ops.delete_remote_list = delete_remote_list;
    ops.delete_local_list = delete_local_list;
    ops.cs_delete_remote_list = cs_delete_remote_list;
    ops.set_snapshot_stage_qualifiers = set_snapshot_stage_qualifiers;
    ops.set_use_snapshot_stage_qualifiers = set_use_snapshot_qualifiers;

    ops.check_record_competability = check_record_competability;
    ops.check_record_definitions = check_record_definitions;
    ops.rb_is_enabled = rb_is_enabled;
    ops.rb_is_registered = rb_is_registered;
    ops.rb_step = rb_step;
    // The stage machine names no recorder: the registered one is meant.
    ops.rb_terminate = [](conf_handle* job, int) { return rb_terminate(job, nullptr); };
    ops.rb_unregister = [](conf_handle* job, int) { return rb_unregister(job, nullptr); };

    ops.check_tools_for_metabase_replication = check_tools_for_metabase_replication;
    ops.core_metabase_snapshot = [](conf_handle*) { return not_built("core_metabase_snapshot"); };
    ops.core_compare_metabase_snapshots = [](conf_handle*) {
        return not_built("core_compare_metabase_snapshots");
    };
    ops.core_create_metabase_target = [](conf_handle*) {
        return not_built("core_create_metabase_target");
    };
    ops.core_metabase_transfer = [](conf_handle*) { return not_built("core_metabase_transfer"); };
    ops.core_clean_metabase_fields = core_clean_metabase_fields;

    ops.is_scanner_alive = is_scanner_alive;
    ops.start_dir_scanner = start_dir_scanner;
    ops.stop_dir_scanner = stop_dir_scanner;
    ops.init_before_snapshotter = init_before_snapshotter;
    ops.should_exit_scanner = should_exit_scanner;
    ops.get_updated_lists = get_updated_lists;
    ops.handle_exit_scan = handle_exit_scan;
    ops.report_scanner_error = report_scanner_error;
    ops.delete_nack_lists = delete_nack_lists;
    ops.init_before_retry_nacks_lists = init_before_retry_nacks_lists;
    ops.check_tools_for_retry_nack_lists_on_cu = check_tools_for_retry_nack_lists_on_cu;
    ops.prepare_nacks_list_and_update_retry_time = prepare_nacks_list_and_update_retry_time;
    ops.handle_retry_of_nacks_list = handle_retry_of_nacks_list;

    ops.get_session = get_session;
    ops.open_scheduler_session = open_scheduler_session;
    ops.touch_job_at_scheduler = touch_job_at_scheduler;
    ops.free_scheduler_session = free_scheduler_session;

    ops.core_post_commands = core_post_commands;
    ops.core_clean_remote_end = core_clean_remote_end;
    ops.core_check_for_eraser_files_necessity = core_check_for_eraser_files_necessity;
    return ops;
}

}  // namespace

const jobengine_stage_ops& ops() {
    return *jobengine_get_stage_ops();
}

void stop_registered_recorder(conf_handle* job) {
    if (!ops().rb_is_registered(job, nullptr)) return;
    if (ops().rb_terminate(job, 0)) ops().rb_unregister(job, 0);
}

}  // namespace jobengine

namespace {

jobengine_stage_ops& table() {
    static jobengine_stage_ops ops = jobengine::make_default_ops();
    return ops;
}

}  // namespace

extern "C" jobengine_stage_ops* jobengine_get_stage_ops(void) {
    return &table();
}

extern "C" void jobengine_reset_process_state(void) {
    jobengine::reset_job_context();
    jobengine::reset_report_for_tests();
    jobengine::close_debug_log();
    jobengine::reset_run_end_for_tests();
    jobengine::reset_session_for_tests();
    jobengine::reset_stage2_for_tests();
    jobengine::reset_filter_files_for_tests();
    jobengine::reset_snapshot_stage_for_tests();
    jobengine::transfer::reset_transfer_for_tests();
    jobengine::reset_real_time_for_tests();
    jobengine::reset_nack_lists_for_tests();
    table() = jobengine::make_default_ops();
}
