// The stage machine: one stage step after the other from the State recorded
// in job.cf, writing the job file back after every step, until the run ends
// with its exit code.
#include <keytables.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "run/run.h"
#include "run/stage_ops.h"
#include "transfer/transfer.h"
#include "worklists/list_seal.h"

namespace jobengine {

namespace {

// The numbers are stored as State in job.cf, so renumbering would send a resumed run to another
// stage. 10 and 11 are unassigned and end as an unknown state. core_end compares State with 18 as
// a plain number.
enum Stage {
    kInit = 0,
    kStart = 1,
    kGetRemoteInfo = 2,
    kCheckDefinitions = 3,
    kMakeRemoteWorking = 4,
    kPreCommands = 5,
    kGenerateLists = 6,
    kCompareLists = 7,
    kTransformLists = 8,
    kPreTransferDeletion = 9,
    kTransfer = 12,
    kPostTransferDeletion = 13,
    kContinuousUpdate = 14,
    kPostCommands = 15,
    kCleanRemoteEnd = 16,
    kCleanLocalEnd = 17,
    kCompleted = 18,
};

// Stored in job.cf like the stages, so a resumed transfer goes on at its sub-step. transfer_stage
// runs sub-steps while the number is below kSubEnd.
enum SubStage {
    kSubInit = 0,
    kSubSkeleton = 1,
    kSubBigTransfer = 2,
    kSubTransfer = 3,
    kSubSecurity = 4,
    kSubShares = 5,
    kSubAds = 6,
    kSubEnd = 7,
};

// A metabase_type of 0 runs no metabase steps, 1 runs them without the file steps, and any other
// value runs both.
constexpr int kMetabaseOnly = 1;

// What a stage step decided. A quiet step did nothing a resumed run would
// have to skip: its State needs no save of its own, the next save carries
// it (a crash before that resumes at the quiet step, which redoes nothing).
struct Step {
    // kNext moves State on, kExit ends the run with the code in value, and kLoopHead keeps State
    // and ignores value, so the same stage runs again after the checks between stages.
    enum Kind { kNext, kExit, kLoopHead } kind;
    int value;  // the next State, or the exit code
    bool quiet = false;
};

Step next(int state) {
    return {Step::kNext, state};
}
Step next_quietly(int state) {
    return {Step::kNext, state, true};
}
Step finish(int code) {
    return {Step::kExit, code};
}
Step loop_head() {
    return {Step::kLoopHead, 0};
}

class StageMachine {
  public:
    explicit StageMachine(Run& run) : run_(run), job_(run.job) {}

    // Each turn makes the checks of loop_head_exit, runs the stage of run_.state and records the
    // State it decided. A run killed during a stage resumes at that stage, since its successor is
    // recorded after it finished.
    int run() {
        for (;;) {
            if (std::optional<int> code = loop_head_exit()) return *code;
            Step step = stage_step();
            if (step.kind == Step::kExit) return step.value;
            if (step.kind == Step::kLoopHead) continue;
            // The new State goes into the job handle and run_ before cf_access, so the file gets
            // it together with the other fields the stage changed.
            if (!write_int(job_, jcf::kState, step.value))
                return fail("-F-Failed to get configuration file field");
            run_.state = step.value;
            if (step.quiet) continue;
            if (!cf_access(job_)) return early_exit("Failed to update configuration file");
        }
    }

  private:
    int fail(const char* message) { return fail_run(run_, "%s", message); }
    Step fail_step(const char* message) { return finish(fail(message)); }
    // The format must hold exactly one %s, for the text of the error stack.
    Step fail_step_with_errors(const char* format) {
        return finish(fail_run(run_, format, error_text().c_str()));
    }

    // A field that cannot be read counts as off, here and in in_real_time_stage.
    bool real_time_enabled() {
        bool value = false;
        return read_bool(job_, jcf::kRealTimeEnabled, &value) && value;
    }
    // True while the run repeats stages up to 13 for changes found in continuous update. The
    // stages call it cycle and leave out what belongs to a first pass, such as metabase snapshots
    // and starting the scanner.
    bool in_real_time_stage() {
        bool value = false;
        return read_bool(job_, jcf::kInRealTimeStage, &value) && value;
    }
    bool skip_snapshot() { return is_rt_skip_snapshot(job_) != 0; }
    // The freshness checks of an earlier run's work apply to plain jobs only.
    bool plain_job() { return !run_.distribution && !real_time_enabled(); }
    // Neither the local nor the remote command of the pre or post commands
    // is set: their stage runs nothing.
    bool no_commands(int32_t local_key, int32_t remote_key) {
        // A failed read gives false, so the stage counts as having commands and its State is saved
        // at once.
        std::string local, remote;
        return read_text(job_, local_key, &local) && local.empty() &&
               read_text(job_, remote_key, &remote) && remote.empty();
    }
    // Shares and alternate data streams are copied between two Windows
    // hosts only: with a Unix host on either side their steps do nothing.
    bool windows_pair() { return !is_local_unix(job_) && !is_remote_unix(job_); }

    // Used when the pre commands' result is no longer valid: with both flags cleared they run
    // again, and the lists are built after them.
    Step back_to_pre_commands() {
        if (!write_bool(job_, jcf::kLocalPreExecuted, false) ||
            !write_bool(job_, jcf::kRemotePreExecuted, false))
            return fail_step("-F-Failed to get configuration file field");
        return next(kPreCommands);
    }

    // Before every stage step.
    std::optional<int> loop_head_exit() {
        if (run_.state >= kCompleted) {
            // Deletions refused under "Abort Delete on Error" off, and
            // items whose security the target refused, leave the run
            // completed, and its message says so.
            int undeleted = core_undeleted_target_items();
            int not_set = core_security_not_set_items();
            // Both texts are made, but used according to the counts: 3 undeleted items and 0
            // refused securities give one -W- text naming the 3; with both counts at 0 the message
            // is the -S- one.
            std::string deletions = format_text(
                "%d target item(s) could not be deleted (see the deleted files report)", undeleted);
            std::string security = format_text(
                "the security of %d target item(s) could not be set (see the report)", not_set);
            if (undeleted > 0 && not_set > 0)
                exit_msg(job_, "-W-Replication completed, but %s, and %s", deletions.c_str(),
                         security.c_str());
            else if (undeleted > 0 || not_set > 0)
                exit_msg(job_, "-W-Replication completed, but %s",
                         (undeleted > 0 ? deletions : security).c_str());
            else
                exit_msg(job_, "-S-Replication completed successfully");
            // The message must be set by now, as core_end copies it from the job into exit_info.
            // State is already 18, which makes the recorded code 3.
            core_end(job_, take_scheduler());
            return kExitStageDone;
        }
        if (run_.distribution) {
            // A distribution whose directory is gone is no longer active. The job file is saved
            // and exit code 0 recorded without core_end, so the scheduler is not touched here.
            const char* dir = get_sprd_dir(job_);
            if (!dir || !gf_file_exist_no_error(dir)) {
                cf_access(job_);
                exit_msg(job_, "-E-Aborted due to a non active distribution job");
                core_exit(kExitAborted, "Aborted due to a non active distribution job");
                return kExitAborted;
            }
        }
        // Checked after the completion test, so a finished run still gets its completion message.
        // A hold met here stops the run between two stages, with State still naming the stage to
        // run next.
        if (hold_requested(job_)) return hold_exit();
        if (!ops().delete_nack_lists(job_, run_.state))
            return fail_run(run_, "-E-Failed to delete failed files list\n%s",
                            error_text().c_str());
        return std::nullopt;
    }

    // A hold ends the process with the same code 3 as a completed run; core_end sees the hold and
    // leaves exit_info alone.
    int hold_exit() {
        char message[128];
        generate_hold_message(message, sizeof message);
        exit_msg(job_, "%s", message);
        core_end(job_, take_scheduler());
        return kExitStageDone;
    }

    // Hands the session over: core_end and core_bp_exit free what they are given, and the null
    // left behind keeps it from being freed twice.
    void* take_scheduler() {
        void* session = run_.scheduler;
        run_.scheduler = nullptr;
        return session;
    }

    // An edge of a distribution: its job file names the distribution.
    bool distribution_edge() {
        std::string distribution;
        return read_text(job_, jcf::kSprdId, &distribution) && !distribution.empty();
    }

    // B(name): a break point of the distribution coordinator, for the
    // distribution's core or an edge it runs.
    std::optional<int> break_point(const char* name, const char* report_text) {
        // An empty result means go on; a code means the run has ended already and the caller must
        // return it through finish. Jobs outside a distribution have no break points. A check that
        // fails also ends the run.
        if (!run_.distribution && !distribution_edge()) return std::nullopt;
        int set = 0;
        if (!is_bp_set(name, &set)) return fail("-E-Failed to check break point");
        if (!set) return std::nullopt;
        core_report_line("%s", report_text);
        // State is left as it is, so the run that goes on from here enters this stage again.
        core_bp_exit(job_, name, take_scheduler());
        return kExitStageDone;
    }

    // Values from 18 on never arrive here, as loop_head_exit ends the run first. A gap such as 10,
    // or a negative State, reaches the default and fails.
    Step stage_step() {
        switch (run_.state) {
            case kInit:
                return init_stage();
            case kStart:
                return start_stage();
            case kGetRemoteInfo:
                return remote_info_stage();
            case kCheckDefinitions:
                return check_definitions_stage();
            case kMakeRemoteWorking:
                return make_remote_working_stage();
            case kPreCommands:
                return pre_commands_stage();
            case kGenerateLists:
                return generate_lists_stage();
            case kCompareLists:
                return compare_lists_stage();
            case kTransformLists:
                return transform_lists_stage();
            case kPreTransferDeletion:
                return pre_transfer_deletion_stage();
            case kTransfer:
                return transfer_stage();
            case kPostTransferDeletion:
                return post_transfer_deletion_stage();
            case kContinuousUpdate:
                return continuous_update_stage();
            case kPostCommands:
                return post_commands_stage();
            case kCleanRemoteEnd:
                return clean_remote_end_stage();
            case kCleanLocalEnd:
                return clean_local_end_stage();
            default:
                break;
        }
        std::string message = format_text("-E-Unknown state of replication job <%d>", run_.state);
        return fail_step(message.c_str());
    }

    Step init_stage() {
        if (ops().core_init(job_) != 1)
            return fail_step_with_errors("-F-Failed to initialize configuration file\n%s");
        return next(kStart);
    }

    Step start_stage() {
        if (ops().core_start(job_) != 1) return fail_step("-F-Failed at initialization");
        return next(kGetRemoteInfo);
    }

    Step remote_info_stage() {
        if (!ops().core_get_remote_info(job_)) {
            // The cause the retrieval left (an unreachable satellite, a
            // refused logon) goes with the message.
            std::string cause = error_text();
            std::string message = "-E-Failed to get remote node information";
            return fail_step((cause.empty() ? message : message + "\n" + cause).c_str());
        }
        if (run_.distribution && !ops().check_dist_platform(job_))
            return fail_step("-E-Failed due to remote platform conflict");
        if (!ops().check_paths(job_)) return fail_step("-E-Failed in paths check");
        // For an active failover job it is enough that one of the two checks passes; the check
        // with 106 is made after 101 failed.
        if (is_active_failover_job() && !ops().check_failover_validity(job_, 101) &&
            !ops().check_failover_validity(job_, 106))
            return fail_step("-E-Failed in failover validity");
        // The result is kept and judged at the end of the stage, so an unsupported version or a
        // failed metabase check is reported ahead of a failed conversion.
        int converted = ops().convert_remote_info(job_);
        // 2.012 counts as old, 2.013 does not. An old satellite rules out continuous update on
        // Unix, and continuous update that purges files but not folders.
        bool old_satellite = get_remote_version(job_) < 2.013;
        if (real_time_enabled() && is_remote_unix(job_) && old_satellite)
            return fail_step(
                "-E-Continuous Update is not supported on UNIX in J-5 version 3.2 and below. "
                "Please contact support to upgrade your Edge.\n");
        bool purge_folders = true;
        if (!read_bool(job_, jcf::kPurgeFolders, &purge_folders))
            return fail_step("-F-Failed to get configuration file field");
        if (real_time_enabled() && !purge_folders && old_satellite)
            return fail_step(
                "-E-The purge only files option is not supported in J-5 version 3.2 and "
                "below.Please contact support to upgrade your Edge.\n");
        if (!ops().check_record_competability(job_))
            return fail_step("-E-Satellite version does not support rollback");
        if (run_.metabase_type != 0 && !ops().check_tools_for_metabase_replication(job_))
            return fail_step_with_errors("-E-Failed in IIS Metabase validation\n%s");
        if (converted != 1) return fail_step("-E-Failed to convert remote node information");
        return next(kCheckDefinitions);
    }

    Step check_definitions_stage() {
        // Two answers: the return value tells whether the check could be made, valid whether the
        // recording directory passed.
        int valid = 1;
        if (!ops().check_record_definitions(job_, &valid))
            return fail_step("-E-Failed to get rollback user's definitions");
        if (!valid) {
            core_report_text("%s\n", error_text().c_str());
            exit_msg(job_, "-E-The specified recording directory is not valid");
            std::string message;
            read_text(job_, jcf::kReplicationMSG, &message);
            // Written directly with core_exit, since core_end has no way to record code 7. The
            // message is read back from the job so that exit_info carries the same text.
            core_exit(kExitBadRecordingDir, message.c_str());
            return finish(kExitBadRecordingDir);
        }
        if (auto code = break_point("brk_after_remote_info",
                                    "Exiting at break point after getting remote information\n"))
            return finish(*code);
        ops().check_tools_for_retry_nack_lists_on_cu(job_, 1, run_.state);
        return next(kMakeRemoteWorking);
    }

    Step make_remote_working_stage() {
        if (ops().core_make_remote_working(job_) != 1)
            return fail_step("-E-Failed to create node directories");
        // Cleared ahead of the pre commands; run() saves both flags together with State 5, so a
        // run resumed there executes the commands.
        if (!write_bool(job_, jcf::kLocalPreExecuted, false) ||
            !write_bool(job_, jcf::kRemotePreExecuted, false))
            return fail_step("-F-Failed to get configuration file field");
        if (!ops().core_clean_remote_general(job_))
            core_debug_printf("Failed to cleanup general temporary files <%s>\n",
                              error_text().c_str());
        return next(kPreCommands);
    }

    Step pre_commands_stage() {
        // A confirmation left from earlier lists must not approve the ones about to be built.
        if (!remove_confirm_indication())
            return fail_step("-E-Failed to remove confirm preview indication");
        if (auto code =
                break_point("brk_b4_pre_cmd", "Exiting at break point before pre commands\n"))
            return finish(*code);
        bool quiet = no_commands(jcf::kPreLocalCommand, jcf::kPreRemoteCommand);
        if (ops().core_pre_commands(job_) != 1)
            return fail_step("-E-Failed to execute pre replication commands");
        return quiet ? next_quietly(kGenerateLists) : next(kGenerateLists);
    }

    Step generate_lists_stage() {
        if (!remove_confirm_indication())
            return fail_step("-E-Failed to remove confirm preview indication");
        bool confirm = false;
        if (!read_bool(job_, jcf::kConfirm, &confirm))
            return fail_step("-F-Failed to get configuration file field");
        if (confirm && !ops().delete_ignore_files(job_))
            return fail_step("-E-Failed to delete controller and satellite ignore files");
        bool cycle = in_real_time_stage();
        if (!cycle)
            if (auto code =
                    break_point("brk_after_pre_cmd", "Exiting at break point after pre commands\n"))
                return finish(*code);
        // Later stages make this check too, because a run may be resumed long after its pre
        // commands ran. Distributions and continuous update skip it.
        if (plain_job() && !check_pre_commands_validity(job_)) return back_to_pre_commands();
        // Decided once and used twice: the metabase snapshots are taken before the file snapshots
        // and compared after them.
        bool metabase_snapshot = run_.metabase_type != 0 && !cycle && !skip_snapshot();
        if (metabase_snapshot && !ops().core_metabase_snapshot(job_))
            return fail_step("-E-Failed to generate IIS Metabase snapshots");
        if (run_.metabase_type != kMetabaseOnly) {
            if (!ops().core_build_filter_param_files(job_) ||
                !ops().build_param_files_for_snapshotters(job_))
                return fail_step_with_errors("-E-Failed to generate snapshots\n%s");
            bool real_time = real_time_enabled();
            // The scanner is already running when the first snapshots are taken, so changes made
            // meanwhile can be picked up. A distribution starts its scanner in compare_lists_stage
            // instead.
            if (real_time && !cycle && !run_.distribution && !ops().start_dir_scanner(job_))
                return fail_step("-E-Failed to start Vantorix Event Driven Agent");
            // Nothing was listed, so the next stage has nothing to compare and goes straight on to
            // continuous update.
            if (real_time && !cycle && skip_snapshot()) return next(kCompareLists);
            if (cycle && ops().check_tools_for_retry_nack_lists_on_cu(job_, 0, run_.state) &&
                !ops().init_before_snapshotter(job_, 0))
                return fail_step("-F-Failed at initialization continues update");
            if (!ops().core_snapshotters(job_)) {
                // Stops the scanner this pass started. In a cycle it was started by an earlier
                // pass and is left running.
                if (real_time && !run_.distribution && !cycle) ops().stop_dir_scanner(job_);
                return finish(fail_run(run_, "-E-Failed to generate snapshots\n%s", ""));
            }
        }
        if (metabase_snapshot) {
            if (!ops().core_compare_metabase_snapshots(job_))
                return fail_step("-E-Failed to compare IIS Metabase snapshots");
            if (!ops().core_create_metabase_target(job_))
                return fail_step("-E-Failed to create target IIS Metabase");
        }
        return next(kCompareLists);
    }

    Step compare_lists_stage() {
        if (auto code = break_point("brk_b4_cst", "Exiting at break point before CST\n"))
            return finish(*code);
        if (plain_job() && !check_pre_commands_validity(job_)) return back_to_pre_commands();
        // A metabase-only job has no file lists, so this comes before check_lists_validity, which
        // would otherwise judge lists that were not built.
        if (run_.metabase_type == kMetabaseOnly) return next(kTransformLists);
        if (plain_job() && !check_lists_validity(job_)) return next(kGenerateLists);
        bool real_time = real_time_enabled();
        bool cycle = in_real_time_stage();
        if (real_time && run_.distribution && !cycle && !ops().start_dir_scanner(job_))
            return fail_step("-E-Failed to communicate with distribution Event Driven Agent");
        if (real_time && !cycle && skip_snapshot()) return next(kContinuousUpdate);
        return retrying_step(ops().core_compare_lists, "-E-Failed to compare snapshots",
                             kTransformLists);
    }

    // A step that names, on failure, the stage the next run resumes at.
    Step retrying_step(int (*operation)(conf_handle*, int*), const char* message, int success) {
        // Preset to the current stage, so an operation that fails without choosing a stage is
        // repeated by the next run.
        int retry_stage = run_.state;
        if (operation(job_, &retry_stage) == 1) return next(success);
        bool damaged = !last_damaged_work_list().empty();
        if (damaged)
            if (auto step = rebuild_damaged_lists()) return *step;
        // A failing step ends in kExit, and run() then records no State, so the resume stage has
        // to be written and saved here.
        if (!write_int(job_, jcf::kState, retry_stage))
            return fail_step("-F-Failed to get configuration file field");
        run_.state = retry_stage;
        cf_access(job_);
        if (damaged) return finish(fail_run(run_, "%s\n%s", message, error_text().c_str()));
        return fail_step(message);
    }

    Step transform_lists_stage() {
        bool cycle = in_real_time_stage();
        bool recording = ops().rb_is_enabled(job_);
        // A recorder still running brings the run back here to poll it: the
        // lists were transformed at the first pass and stay as they are.
        if (std::exchange(polling_recorder_, false) && recording)
            return record_and_clean_lists(cycle, recording);
        // rb_is_registered may allocate details; just the yes or no is needed, and free accepts
        // the null left when recording is off.
        char* details = nullptr;
        bool recorder_running = recording && ops().rb_is_registered(job_, &details);
        free(details);
        // With a recorder already registered, confirmation and validity checks are passed over and
        // the lists go to the transformation.
        if (!recorder_running) {
            bool confirm = false;
            if (!read_bool(job_, jcf::kConfirm, &confirm))
                return fail_step("-F-Failed to get configuration file field");
            // Without the confirmed file the preview is built and a plain job's run ends. The next
            // run returns to this stage, and once the file is there it consolidates the choices
            // and goes on.
            bool confirmed = confirm && is_confirmed();
            if (confirm && !confirmed) {
                if (!ops().build_confirmation_xml(job_))
                    return fail_step(
                        "-E-Failed to create comparative snapshot confirmation information");
                if (!run_.distribution) {
                    // The flag must be set before core_end, which then records 4 in exit_info,
                    // while the process itself exits with 3.
                    if (!exit_set_confirm_wait()) return fail_step("-E-Failed to set preview");
                    exit_msg(job_, "-I-Holding for Comparative Snapshot confirmation");
                    core_end(job_, take_scheduler());
                    return finish(kExitStageDone);
                }
            }
            if (!run_.distribution) {
                if (confirmed && !ops().consolidate_confirmation_xml(job_))
                    return fail_step(
                        "-E-Failed to consolidate information after snapshot confirmation");
                // Preview and resume can leave a long gap, so the pre commands and lists are
                // checked again before the lists are used.
                if (!real_time_enabled()) {
                    if (!check_pre_commands_validity(job_)) return back_to_pre_commands();
                    if (run_.metabase_type != kMetabaseOnly && !check_lists_validity(job_))
                        return next(kGenerateLists);
                }
            } else if (!cycle) {
                if (auto code =
                        break_point("brk_b4_preview", "Exiting at break point before preview\n"))
                    return finish(*code);
                if (confirm && !ops().consolidate_confirmation_xml(job_))
                    return fail_step(
                        "-E-Failed to consolidate information after snapshot confirmation");
            }
        }
        // The current stage is passed as the success value: a returned kTransformLists means go on
        // below, whereas kGenerateLists means a rebuild.
        if (run_.metabase_type != kMetabaseOnly || cycle) {
            Step step =
                retrying_step(ops().core_transform_lists,
                              "-E-Failed to transform comparative snapshot", kTransformLists);
            // Anything but the stage's own success (lists to build again
            // from fresh snapshots) is where the run goes next.
            if (step.kind != Step::kNext || step.value != kTransformLists) return step;
        }
        return record_and_clean_lists(cycle, recording);
    }

    // The rest of the transform stage, after the lists were transformed.
    Step record_and_clean_lists(bool cycle, bool recording) {
        if (recording) {
            std::optional<Step> step = recording_step();
            if (step) return *step;
        }
        // A metabase-only job transformed no lists. For a distribution an empty unicast list is
        // still made, so that the file exists.
        if (run_.metabase_type == kMetabaseOnly && !cycle) {
            if (run_.distribution && !create_empty_unicast_list())
                return fail_step("-E-Failed to transform comparative snapshot");
        } else if (!ops().core_clean_picture_lists(job_)) {
            return fail_step("-E-Failed at post transform comparative snapshot");
        }
        return next(kPreTransferDeletion);
    }

    // The rollback recorder's step; nothing when the run goes on.
    std::optional<Step> recording_step() {
        // 1 and 4 mean ask again, 5 means done, and the rest are failures. On 0 the recorder is
        // terminated, and unregistered if that gave 1; on other values it is just unregistered.
        int result = ops().rb_step(job_);
        switch (result) {
            case 1:
            case 4:
                polling_recorder_ = true;
                // Going through the loop head lets a hold stop the polling, and leaves State
                // unsaved as nothing advanced.
                return loop_head();
            case 5:
                ops().rb_unregister(job_, 0);
                return std::nullopt;
            case 0:
                if (ops().rb_terminate(job_, 0) == 1) ops().rb_unregister(job_, 0);
                break;
            default:
                ops().rb_unregister(job_, 0);
                break;
        }
        if (run_.abort_on_recording_error) return fail_step("-E-Failed to record rollback data");
        core_report_line("Recording Failed!\n");
        core_report_text("- No Abort was set on recording error, continuing...\n");
        core_report_newline();
        return std::nullopt;
    }

    bool create_empty_unicast_list() {
        std::string path = join_path(get_local_job_dir(), "unicast_list.rpl");
        if (gf_file_exist_no_error(path.c_str())) return true;
        FILE* file = gf_noninheritfopen(path.c_str(), "w");
        if (!file) {
            err_set_error(0x1709, path.c_str());
            return false;
        }
        if (fclose(file) != 0) core_debug_printf("failed to close <%s>\n", path.c_str());
        return true;
    }

    // A work list found damaged (worklists/list_seal.h): the lists are built
    // again from fresh snapshots, once a run. Met again, the step fails
    // with the list named.
    std::optional<Step> rebuild_damaged_lists() {
        if (last_damaged_work_list().empty() || lists_rebuilt_) return std::nullopt;
        // Set before going back, so a second damaged list in this run yields an empty result and
        // the caller fails the step. A new process starts with the flag off.
        lists_rebuilt_ = true;
        // The damage and its errors are forgotten together; otherwise a later, unrelated failure
        // would look like another damaged list.
        forget_damaged_work_list();
        err_clear_error_stack();
        core_report_line(
            "The work lists are built again - going back to Comparative snapshot generation "
            "stage\n");
        core_report_newline();
        if (!transfer::forget_interrupted_transfer(job_))
            return fail_step("-F-Failed to get configuration file field");
        return next(kGenerateLists);
    }

    // A stage that failed over a damaged list: the lists built again, or
    // the message with the damaged list named.
    Step damaged_list_failure(const char* message) {
        if (auto step = rebuild_damaged_lists()) return *step;
        if (last_damaged_work_list().empty()) return fail_step(message);
        return finish(fail_run(run_, "%s\n%s", message, error_text().c_str()));
    }

    Step pre_transfer_deletion_stage() {
        if (run_.metabase_type == kMetabaseOnly) return next(kTransfer);
        if (plain_job()) {
            if (!check_pre_commands_validity(job_)) return back_to_pre_commands();
            if (!check_lists_validity(job_)) return next(kGenerateLists);
        }
        if (ops().core_pre_transfer_deletion(job_) != 1)
            return damaged_list_failure("-E-Failed at pre transfer deletes");
        // Starts the sub-steps anew for these lists. A finished pass leaves kSubEnd (7) behind,
        // and with it transfer_stage would run no sub-step at all. A resumed transfer does not
        // pass here and keeps its place.
        if (!write_int(job_, jcf::kTransfer2TargetSubState, kSubInit) ||
            !write_bool(job_, jcf::kTransferStarted, false))
            return fail_step("-F-Failed to get configuration file field");
        return next(kTransfer);
    }

    // Adds files_failed to the total and stores it as the step's own count.
    bool count_failed(int32_t step_key) {
        // With a total of 5 and 2 files failed, the total becomes 7 and step_key gets 2. It must
        // be called once for each transfer, as a second call would add the same files again.
        int32_t failed = 0, total = 0;
        if (!read_int(job_, jcf::kFilesFailed, &failed) ||
            !read_int(job_, jcf::kTotalTransferedFailedFiles, &total))
            return false;
        return write_int(job_, jcf::kTotalTransferedFailedFiles, total + failed) &&
               write_int(job_, step_key, failed);
    }

    // A run that listed files to copy and copied none of them replicated
    // nothing: it never goes on to say it completed. The step stays to be
    // retried; the files' own errors are in the transfer log. False, with
    // the cause on the stack (or *failure set), when nothing was sent.
    bool listed_files_sent(Step* failure) {
        int32_t listed = 0, copied = 0;
        if (!read_int(job_, jcf::kSourceFilesToReplicate, &listed) ||
            !read_int(job_, jcf::kRegularTransferedFiles, &copied)) {
            *failure = fail_step("-F-Failed to get configuration file field");
            return false;
        }
        // 40 listed and 0 copied gives false; 0 listed, or 40 listed and 1 copied, gives true,
        // since single failed files do not fail the stage.
        if (listed <= 0 || copied > 0) return true;
        std::string cause = format_text(
            "none of the %d file(s) listed for transfer was copied (see the transfer log)", listed);
        // failure is left untouched here, so transfer_stage takes the ordinary failure path and
        // puts this cause into the final message.
        err_set_error(ERR_GEN_GENERAL, cause.c_str());
        return false;
    }

    Step transfer_stage() {
        if (plain_job()) {
            if (!check_pre_commands_validity(job_)) return back_to_pre_commands();
            if (run_.metabase_type != kMetabaseOnly && !check_lists_validity(job_))
                return next(kGenerateLists);
        }
        // Read from the job file, so a resumed run goes on at the recorded sub-step. A remote
        // version below 1 ends the transfer after the regular files; security, shares and
        // alternate data streams are left out.
        int32_t sub_stage = 0, remote_version = 0;
        if (!read_int(job_, jcf::kTransfer2TargetSubState, &sub_stage) ||
            !read_int(job_, jcf::kRemoteVantorixVersion, &remote_version))
            return fail_step("-F-Failed to get configuration file field");
        bool succeeded = true;
        bool held = false;
        // Used when a hold breaks the loop; without one the stage goes on to the post-transfer
        // deletion.
        int next_state = kPostTransferDeletion;
        while (sub_stage < kSubEnd && succeeded) {
            // Starts as the current sub-step, so one that fails or is held stays recorded and is
            // run again.
            int next_sub = sub_stage;
            bool quiet = false;
            // kNext here stands for no final failure. A sub-step that has already ended the run
            // puts its exit code in, and that is returned at once.
            Step failure{Step::kNext, 0};
            // What a failing step leaves on the stack is its own cause alone.
            err_clear_error_stack();
            succeeded = transfer_sub_step(sub_stage, remote_version, &next_sub, &next_state,
                                          &failure, &quiet);
            if (failure.kind == Step::kExit) return failure;
            sub_stage = next_sub;
            if (!write_int(job_, jcf::kTransfer2TargetSubState, sub_stage))
                return fail_step("-F-Failed to get configuration file field");
            // A quiet sub-step leaves its save to the next one. So does the
            // last one, and a failed one: every way out of this stage saves
            // the job file before anything else happens.
            bool saved_later = quiet || !succeeded || sub_stage >= kSubEnd;
            if (!saved_later && !cf_access(job_))
                return finish(early_exit("Failed to update configuration file"));
            // Asked after the sub-step number was written, so the job file names the right place
            // to resume. The hold also wins over a failure of the same sub-step.
            if (hold_requested(job_)) {
                held = true;
                break;
            }
        }
        if (held) {
            // A continuous-update job told to stop its scanner resumes at 14.
            if (next_state == kContinuousUpdate) {
                // State is set by hand because a loop head does not record one; loop_head_exit
                // then ends the held run, and core_end saves it.
                run_.state = kContinuousUpdate;
                write_int(job_, jcf::kState, run_.state);
            }
            return loop_head();
        }
        // The failed operation's cause goes into the final message under
        // the stage's own line.
        if (!succeeded) {
            if (auto step = rebuild_damaged_lists()) return *step;
            std::string cause = error_text();
            if (cause.empty()) return fail_step("-E-Failed to transfer files");
            return fail_step_with_errors("-E-Failed to transfer files\n%s");
        }
        return next(kPostTransferDeletion);
    }

    // One sub-step of the transfer; false when it failed. *quiet when it did
    // nothing a resumed run would have to skip.
    bool transfer_sub_step(int sub_stage, int remote_version, int* next_sub, int* next_state,
                           Step* failure, bool* quiet) {
        // False with failure left at kNext means the cause is on the error stack; false with a
        // kExit in failure means that the run has ended. next_sub moves on when the sub-step
        // succeeded.
        bool metabase_only = run_.metabase_type == kMetabaseOnly;
        bool cycle = in_real_time_stage();
        switch (sub_stage) {
            case kSubInit:
                *quiet = true;
                *next_sub = kSubSkeleton;
                return true;
            case kSubSkeleton:
                // A metabase-only job walks through the same sub-steps without file work, so its
                // recorded numbers keep their meaning.
                if (metabase_only) {
                    core_debug_printf("metabase only job : no skeleton transfer\n");
                } else {
                    if (ops().core_transfer_2_target(job_, 2) != 1) return false;
                    int32_t copied = 0;
                    if (!read_int(job_, jcf::kFilesCopied, &copied) ||
                        !write_int(job_, jcf::kSkeletonTransferedFiles, copied) ||
                        !count_failed(jcf::kSkeletonTransferedFailedFiles)) {
                        *failure = fail_step("-F-Failed to get configuration file field");
                        return false;
                    }
                    // Directories get their security before the regular files are sent, when
                    // copy_dir_permission is on; the kSubSecurity pass sets files and directories
                    // afterwards.
                    int before_files = JOBENGINE_PASS_DIRECTORIES_BEFORE_FILES;
                    if (run_.copy_dir_permission &&
                        ops().core_security_modify(job_, before_files) != 1)
                        return false;
                }
                *next_sub = kSubBigTransfer;
                return true;
            case kSubBigTransfer:
                *quiet = true;
                *next_sub = kSubTransfer;
                return true;
            case kSubTransfer:
                if (!cycle)
                    if (auto code = break_point("brk_b4_transfer",
                                                "Exiting at break point before transfer\n")) {
                        *failure = finish(*code);
                        return false;
                    }
                if (metabase_only) {
                    core_debug_printf("metabase only job : no transfer\n");
                } else {
                    if (ops().core_transfer_2_target(job_, 0) != 1) return false;
                    if (!count_failed(jcf::kRegularTransferedFailedFiles)) {
                        *failure = fail_step("-F-Failed to get configuration file field");
                        return false;
                    }
                    // A held transfer may rightly have copied nothing, so the check is left out
                    // then. In a cycle it is left out as well.
                    if (!cycle && !hold_requested(job_) && !listed_files_sent(failure))
                        return false;
                }
                // A hold keeps the sub-stage, so the next run transfers again.
                if (!hold_requested(job_)) *next_sub = remote_version >= 1 ? kSubSecurity : kSubEnd;
                // Matters if a hold ends this stage: the next run then resumes in continuous
                // update, where the scanner's exit is handled.
                if (real_time_enabled() && ops().should_exit_scanner(job_))
                    *next_state = kContinuousUpdate;
                return true;
            case kSubSecurity: {
                if (!cycle) {
                    int needed = 0;
                    if (!need_to_break_after_transfer(job_, &needed)) {
                        *failure = fail_step("-E-Failed to check break point");
                        return false;
                    }
                    if (needed)
                        if (auto code = break_point("brk_after_transfer",
                                                    "Exiting at break point after transfer\n")) {
                            *failure = finish(*code);
                            return false;
                        }
                }
                if (metabase_only) {
                    core_debug_printf("metabase only job : no security\n");
                } else {
                    // The directories' modes after their contents (and the
                    // files' security), as the folders kept their owner's
                    // write until now.
                    if (ops().core_security_modify(job_, JOBENGINE_PASS_FILES) != 1 ||
                        ops().core_security_modify(job_, JOBENGINE_PASS_DIRECTORIES) != 1)
                        return false;
                }
                *next_sub = kSubShares;
                return true;
            }
            case kSubShares:
                *quiet = !windows_pair();
                if (metabase_only)
                    core_debug_printf("metabase only job : no shares\n");
                else if (ops().core_copy_shares(job_) != 1)
                    return false;
                *next_sub = kSubAds;
                return true;
            case kSubAds:
                *quiet = !windows_pair();
                if (metabase_only)
                    core_debug_printf("metabase only job : no alternate data streams\n");
                else if (ops().core_handle_ads(job_) != 1)
                    return false;
                *next_sub = kSubEnd;
                return true;
            // Reached by a negative number from the job file; it ends the sub-steps.
            default:
                *next_sub = kSubEnd;
                return true;
        }
    }

    Step post_transfer_deletion_stage() {
        if (run_.metabase_type != kMetabaseOnly && !ops().core_post_transfer_deletion(job_))
            return damaged_list_failure("-E-failed at post transfer deletes");
        // Comes after the transfer and the deletions, because creating or deleting an entry
        // changes the modification time of its directory.
        if (run_.metabase_type != kMetabaseOnly && !ops().core_keep_tree_times(job_))
            return fail_step("-E-failed to keep the directory and link times");
        if (run_.metabase_type != 0 && !in_real_time_stage() && !ops().core_metabase_transfer(job_))
            return fail_step("-E-Failed to replicate IIS Metabase");
        // A metabase-only job has no files to watch, so it goes to the post commands even with
        // real time enabled.
        bool continuous = real_time_enabled() && run_.metabase_type != kMetabaseOnly;
        return next(continuous ? kContinuousUpdate : kPostCommands);
    }

    // Waits for changes and leads back to the list stages. The stages up to 13 then handle the
    // changes and return here, until the scanner exits, a hold comes or a step fails.
    Step continuous_update_stage() {
        if (hold_requested(job_)) return loop_head();
        int32_t idle_timeout = 300;
        if (!read_int(job_, jcf::kCuIdleSessionTimeout, &idle_timeout))
            return fail_step("-F-Failed to get configuration file field");
        int active = 1, retry = 0;
        bool disconnected = false;
        time_t idle_start = time(nullptr);
        if (!ops().prepare_nacks_list_and_update_retry_time(job_, run_.state, &retry))
            return fail_step_with_errors("-E-Failed to prepare failed files list\n%s");
        int have_update = 0;
        if (hold_requested(job_)) return hold_in_continuous_update();
        for (;;) {
            // Set before anything can leave the loop with an update, so the stages that follow see
            // themselves in a cycle.
            if (!write_bool(job_, jcf::kInRealTimeStage, true))
                return fail_step("-F-Failed to set configuration file field");
            // handle_exit_scan may clear active and put into state where the run goes on;
            // run_.state itself moves when run() takes that step.
            int state = run_.state;
            if (!ops().handle_exit_scan(job_, &state, &active))
                return fail_step_with_errors(
                    "-E-Failed to handle Event Driven Agent periodic full synchronization\n%s");
            if (!active) return next(state);
            if (!ops().get_updated_lists(&have_update, job_)) {
                std::optional<Step> step = scanner_failure();
                if (step) return *step;
            }
            // Noted before the retry of failed files, which may set have_update too; it picks the
            // report line.
            bool from_scanner = have_update != 0;
            // Asked a second time after fetching lists, so an exit that became due meanwhile is
            // handled ahead of the update.
            if (!ops().handle_exit_scan(job_, &state, &active))
                return fail_step_with_errors(
                    "-E-Failed to handle Event Driven Agent periodic full synchronization\n%s");
            if (!active) return next(state);
            if (!ops().handle_retry_of_nacks_list(job_, run_.state, retry, &have_update))
                return fail_step_with_errors("-E-Failed to handle failed files\n%s");
            if (have_update) {
                core_report_text("===========================================\n");
                core_report_line(from_scanner ? "Consolidating Event Driven Agent changes\n"
                                              : "Event Driven Agent is handling failed files\n");
                core_report_newline();
                // A filter version of 0 lets the updated lists go straight to the transformation;
                // above 0 the run goes through list generation first.
                return next(get_filter_version(job_) <= 0 ? kTransformLists : kGenerateLists);
            }
            std_os_sleep(1000);
            // Idle time counts from entering the stage. With 300, the first turn past 300 seconds
            // drops the connection, once; get_session opens it again when needed.
            if (!disconnected && time(nullptr) - idle_start > idle_timeout) {
                disconnect_session();
                disconnected = true;
            }
            have_update = 0;
            if (hold_requested(job_)) return hold_in_continuous_update();
        }
    }

    // Writes 14 into State and saves before the loop head ends the run, so the next run resumes in
    // this stage.
    Step hold_in_continuous_update() {
        write_int(job_, jcf::kState, kContinuousUpdate);
        cf_access(job_);
        return loop_head();
    }

    // Tells a scanner asked to exit from one that died: the first leads to the post commands with
    // the real-time mark cleared, the second fails the run with the scanner's error reported.
    std::optional<Step> scanner_failure() {
        if (!run_.distribution) {
            if (ops().should_exit_scanner(job_)) {
                ops().stop_dir_scanner(job_);
                write_bool(job_, jcf::kInRealTimeStage, false);
                core_report_line("Failed to get updates from scanner\n");
                return next(kPostCommands);
            }
            core_report_line("Failed to get updates from scanner\n");
            ops().report_scanner_error(job_);
            return fail_step("-E-Vantorix Event Driven Agent exited unexpectedly");
        }
        // A distribution gives the exit request time to show before the scanner counts as lost.
        for (int i = 0; i < 10; ++i) std_os_sleep(1000);
        if (ops().should_exit_scanner(job_)) {
            write_bool(job_, jcf::kInRealTimeStage, false);
            core_report_line("Event Driven Agent forcing periodic full synchronization\n");
            return next(kPostCommands);
        }
        if (hold_requested(job_)) return hold_in_continuous_update();
        core_report_line("Failed to get updates from scanner\n");
        ops().report_scanner_error(job_);
        return fail_step("-E-Vantorix Event Driven Agent exited unexpectedly");
    }

    Step post_commands_stage() {
        if (auto code =
                break_point("brk_b4_post_cmd", "Exiting at break point before post commands\n"))
            return finish(*code);
        bool quiet = no_commands(jcf::kPostLocalCommand, jcf::kPostRemoteCommand);
        if (ops().core_post_commands(job_) != 1)
            return fail_step("-E-Failed to execute post replication commands");
        return quiet ? next_quietly(kCleanRemoteEnd) : next(kCleanRemoteEnd);
    }

    Step clean_remote_end_stage() {
        if (auto code =
                break_point("brk_core_finished", "Exiting at break point of core completion\n"))
            return finish(*code);
        // The data is in place by now, so failures in the two cleanup calls are logged and the run
        // goes on.
        if (!ops().core_clean_remote_end(job_))
            core_debug_printf("core_clean_remote_end failed <%s>\n", error_text().c_str());
        if (!ops().core_check_for_eraser_files_necessity(job_))
            core_debug_printf("core_check_for_eraser_files_necessity failed <%s>\n",
                              error_text().c_str());
        disconnect_session();
        cv_net_clean();
        return next(kCleanLocalEnd);
    }

    Step clean_local_end_stage() {
        bool debug = false;
        if (!read_bool(job_, jcf::kDebug, &debug))
            return fail_step("-F-Failed to get configuration file field");
        if (!debug) clean_local_end(get_local_cleanup_file_name(), get_local_job_dir());
        if (!ops().core_check_for_eraser_files_necessity(job_))
            core_debug_printf("core_check_for_eraser_files_necessity failed <%s>\n",
                              error_text().c_str());
        // The end of the run saves the job file next, with nothing between:
        // this step's own save would only be written over.
        return next_quietly(kCompleted);
    }

    Run& run_;
    conf_handle* job_;
    // Set when the recorder step asked to be repeated at the next pass.
    bool polling_recorder_ = false;
    // Set once damaged work lists sent the run back to its snapshots.
    bool lists_rebuilt_ = false;
};

}  // namespace

int run_stage_machine(Run& run) {
    // What a kill left between a list's temporary and its rename.
    remove_list_temporaries();
    // Each run gets a new machine, so the flags for polling and rebuilt lists start off.
    return StageMachine(run).run();
}

}  // namespace jobengine
