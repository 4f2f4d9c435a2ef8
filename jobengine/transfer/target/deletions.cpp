// Deletions on the target through the client session (satellites from
// 2.002 on), reported in deleted_files.log of the local job directory, and
// the removal of the job's directories on the satellite.
//
// Three roads: an OVS satellite runs its own delete procedure; inside the
// continuous-update loop the satellite deletes with the scanner's filter
// (internal function 9); otherwise the satellite deletes the list. When
// the job names a "Target move root" the listed entries are moved there
// instead of deleted.
#include <baselib/path_names.h>
#include <nodelink.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

// The number is this code's only link to the function on the satellite, so it must match the
// number registered there.
constexpr int kDeleteWithScannerFilter = 9;
// One name serves both sides: it is joined to the local job directory and to the remote one.
constexpr char kReport[] = "deleted_files.log";

// Shared by every call in the process, so the two names stay those of the job that first sent the
// file until reset_deletion_state puts a fresh state in place. While scanner_file_pending is true
// the names are not yet settled, and send_scanner_file works them out again.
struct DeletionState {
    bool scanner_file_pending = true;
    std::string local_scanner, remote_scanner;
};

// The function-local static is built on the first call and returned by reference, so changes made
// through the result last.
DeletionState& deletion_state() {
    static DeletionState state;
    return state;
}

// Returns 0, the failure value of the deletion roads, so that callers can log and leave in one
// statement.
int config_failure() {
    core_debug_printf("delete_remote_list : failed in config file operation. should exit...\n");
    return 0;
}

// Append mode keeps the sections written earlier. The text counts as written only if the open, the
// write and the close all succeed: buffered text may reach the disk only at fclose, so a full disk
// can show up there first.
bool append_to_report(const std::string& report, const std::string& text) {
    FILE* file = gf_noninheritfopen(report.c_str(), "a");
    bool written = file && fputs(text.c_str(), file) >= 0;
    if (file && fclose(file) != 0) written = false;
    if (!written)
        core_debug_printf("cs_delete_remote_list: error writing to delete_report_file <%s>\n",
                          report.c_str());
    return written;
}

// The procedure's log goes after the sections the report already holds.
bool append_file_to_report(const std::string& report, const std::string& log) {
    std::ifstream in(log, std::ios::binary);
    // A log that cannot be opened is no failure: the report simply gets no text from it, and the
    // caller's result stands.
    if (!in) return true;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the deletion, because Windows refuses to delete a file that is still open this
    // way.
    in.close();
    gf_delete_plain_file(log.c_str());
    return append_to_report(report, text);
}

// Built once in cs_delete_remote_list. Remote names are joined with the satellite's own separator,
// local ones by local_file, so the two kinds must not be mixed up.
struct Paths {
    std::string remote_dir, separator, local_list, remote_list, local_report, remote_report;
};

// The list has to reach the satellite before the procedure that reads it is started. The
// procedure's log comes back under a name of its own and is then folded into the report; if that
// last step fails the result is 0, whatever the procedure returned.
int delete_with_ovs_procedure(conf_handle* job, nodelink_session* session, const Paths& p) {
    std::string installation;
    if (!read_text(job, jcf::kRemoteVantorixDir, &installation)) return config_failure();
    // With "/opt/engine" and "/" on a Unix satellite this gives
    // "/opt/engine/common/sh_ovs_delete".
    std::string procedure = with_trailing_separator(installation, p.separator) + "common" +
                            p.separator + (is_remote_unix(job) ? "sh_ovs_delete" : "ovs_delete");
    // The quotes keep a path that holds spaces together as one argument.
    std::string parameter = "\"" + p.remote_list + "\"";
    std::string remote_log = p.remote_dir + p.separator + "delete_remote_list_sat.log";
    if (!nodelink_put_file(session, p.local_list.c_str(), p.remote_list.c_str(), 0)) {
        core_debug_printf("failed to put file <%s>", err_get_error_msg());
        return 0;
    }
    std::string local_log = local_file("delete_remote_list_sat.log");
    int result = nodelink_execute(session, procedure.c_str(), parameter.c_str(), 1,
                                  remote_log.c_str(), local_log.c_str());
    if (!append_file_to_report(p.local_report, local_log)) return 0;
    return result;
}

// Logs its own failure, so callers need only return.
bool put_in_place(nodelink_session* session, const std::string& local, const std::string& remote) {
    if (nodelink_put_file_in_place(session, local.c_str(), remote.c_str(), 0)) return true;
    core_debug_printf("failed to put file in place <%s>", err_get_error_msg());
    return false;
}

// The scanner's file goes once per process to 2.013 and later, before
// every deletion to older satellites, which read it in their older form
// (rewritten once per process beside the job's own).
bool send_scanner_file(conf_handle* job, nodelink_session* session, const Paths& p) {
    DeletionState& state = deletion_state();
    bool old_satellite = !version_at_least(job, 2.013);
    // The names are set again on each try while the file is pending. After a failed send the next
    // call therefore starts from the job's own dirwatch.cf and not from a copy that was already
    // rewritten.
    if (state.scanner_file_pending) {
        state.local_scanner = local_file("dirwatch.cf");
        state.remote_scanner = p.remote_dir + p.separator + "dirwatch.cf";
        char* older = nullptr;
        if (old_satellite && !prepare_cf_for_old_scanner(state.local_scanner.c_str(), &older)) {
            core_debug_printf("failed to prepare the scanner file for an older satellite <%s>\n",
                              err_get_error_msg());
            return false;
        }
        // From here on local_scanner names the rewritten copy, which later calls send again
        // without another rewrite. The name is copied into the string first, because the buffer
        // belongs to this function and is freed on the next line; free accepts the null left when
        // nothing was rewritten.
        if (older) state.local_scanner = older;
        free(older);
    }
    // For example, a 2.012 satellite passes the first test on every call, while a 2.013 one passes
    // only on the first call, through the pending flag.
    if ((old_satellite || state.scanner_file_pending) &&
        !put_in_place(session, state.local_scanner, state.remote_scanner))
        return false;
    // Cleared only after a successful send, so a failure leaves the file pending for the next
    // deletion.
    state.scanner_file_pending = false;
    return true;
}

// The report header is written first, then the scanner file and the list are put on the satellite,
// because the internal function is handed their remote names. Any step that fails ends the
// deletion with 0 before the function is run.
int delete_with_scanner_filter(conf_handle* job, nodelink_session* session, const Paths& p) {
    core_debug_printf("Event Driven Agent Deletions:: \n");
    if (!append_to_report(p.local_report,
                          "Event Driven Agent Deletions: \n=================================\n"))
        return 0;
    bool real_time = false;
    // The result is not tested here, so a failed read of this field does not end the deletion,
    // unlike the two reads further down.
    read_bool(job, jcf::kRealTimeEnabled, &real_time);
    if (real_time && !send_scanner_file(job, session, p)) return 0;
    if (!put_in_place(session, p.local_list, p.remote_list)) return 0;
    std::string target_dir;
    bool debug = false;
    if (!read_text(job, jcf::kTargetDirInSatelliteFormat, &target_dir)) return config_failure();
    if (!read_bool(job, jcf::kInternalDebug, &debug)) {
        core_debug_printf(
            "delete_remote_list: failed in config file operation (debug), should exit...\n");
        return 0;
    }
    // The call takes the address of an int for NODELINK_PARAM_INT, so the bool needs an int of its
    // own.
    int debug_flag = debug ? 1 : 0;
    // The call takes writable character pointers and p is const, so the names are copied; the
    // copies must live until the call returns.
    std::string remote_list = p.remote_list, remote_dir = p.remote_dir;
    // remote_scanner is filled in by send_scanner_file, so it may be read only after that call has
    // succeeded.
    std::string scanner = real_time ? deletion_state().remote_scanner : "";
    std::string remote_report = p.remote_report, local_report = p.local_report;
    if (!nodelink_run_internal_function(
            session, kDeleteWithScannerFilter, NODELINK_PARAM_STRING, remote_list.data(), 0,
            NODELINK_PARAM_STRING, scanner.data(), 0, NODELINK_PARAM_STRING, remote_dir.data(), 0,
            NODELINK_PARAM_STRING, target_dir.data(), 0, NODELINK_PARAM_INT, &debug_flag, 0,
            NODELINK_PARAM_STRING, remote_report.data(), 0, NODELINK_PARAM_STRING,
            local_report.data(), 0)) {
        core_debug_printf("delete_remote_list : failed in nodelink_run_internal_function\n");
        return 0;
    }
    return 1;
}

// post chooses only the title; the deletion itself is the same before and after the transfer.
int delete_listed(nodelink_session* session, const Paths& p, int post) {
    const char* title = post ? "Post Transfer Deletions: \n" : "Pre Transfer Deletions: \n";
    core_debug_printf("%s", title);
    // The underline covers the title up to its colon: "Post Transfer Deletions" has 23 characters
    // and "Pre Transfer Deletions" 22. A changed title needs a changed count.
    std::string header = std::string(title) + std::string(post ? 23 : 22, '=') + "\n";
    if (!append_to_report(p.local_report, header)) return 0;
    return nodelink_delete_file_list(session, p.local_list.c_str(), p.local_report.c_str(),
                                     p.remote_report.c_str());
}

// The move header of a delete list: the move root and the target root,
// each with its trailing separator.
struct MoveList {
    std::string move_root, target_root;
    std::vector<std::string> entries;
};

// The layout is fixed: line one is read and not used, line two is the move root, line three the
// target root, and the rest are entries. A list that ends before line two holds nothing to move
// and succeeds with no entries; one that ends after line two is an error, since no entry could be
// placed without the target root.
bool read_move_list(const std::string& path, MoveList* list) {
    std::ifstream in(path);
    if (!in) {
        err_set_error(ERR_GEN_GENERAL, ("cannot open the delete list " + path).c_str());
        return false;
    }
    std::string line, policy;
    std::getline(in, policy);
    if (!std::getline(in, list->move_root)) return true;
    if (!std::getline(in, list->target_root)) {
        err_set_error(ERR_GEN_GENERAL, ("the move header of " + path + " is cut short").c_str());
        return false;
    }
    while (std::getline(in, line))
        if (!line.empty()) list->entries.push_back(line);
    return true;
}

// The form of the satellite's names: "/" alone separates a Unix one's,
// whose names may hold a backslash; either separates a Windows one's.
vx::names::Form form_of(const Paths& p) {
    return p.separator == "\\" ? vx::names::Form::kNT : vx::names::Form::kUnix;
}

// The entry's place under the move root, by its path below the target root
// (whole elements, none of them "..").
bool moved_name(const MoveList& list, const std::string& entry, vx::names::Form form,
                std::string* destination) {
    std::string_view relative;
    if (!vx::names::below(list.target_root, entry, form, &relative) ||
        vx::names::climbs(relative, form))
        return false;
    *destination = vx::names::join(list.move_root, relative, form);
    return true;
}

// Each listed entry to its place under the move root. Entries come
// children first: a directory whose place already exists has had its
// listed contents moved there and stays.
int move_listed(nodelink_session* session, const Paths& p) {
    MoveList list;
    if (!read_move_list(p.local_list, &list)) return 0;
    // Lines are gathered here and written in one go after the loop, so the report file is opened
    // once however long the list is.
    std::string report;
    bool moved_all = true;
    for (const std::string& entry : list.entries) {
        std::string destination;
        if (!moved_name(list, entry, form_of(p), &destination)) {
            report += "Not moved (outside the target root): <" + entry + ">\n";
            // An entry that cannot be moved does not stop the others; it is noted in the report
            // and on the error stack, and moved_all makes the final result 0.
            err_add_text_error(("cannot move <" + entry + ">: outside the target root").c_str());
            moved_all = false;
            continue;
        }
        int exists = 0;
        std::string parent(vx::names::parent_of(destination, form_of(p)));
        // The directory is made only when the query itself worked and found nothing. The result of
        // the mkdir is not looked at, because the rename that follows fails if the parent is still
        // absent.
        if (!parent.empty() && nodelink_file_exist(session, parent.c_str(), &exists) && !exists)
            nodelink_mkdir(session, parent.c_str(), 0, 0, 0, 0);
        if (nodelink_rename_file(session, entry.c_str(), destination.c_str())) {
            report += "Moved <" + entry + "> to <" + destination + ">\n";
            continue;
        }
        // For example, moving "/t/d/f" under "/m/" creates "/m/d"; when "/t/d" comes up later and
        // its rename is refused, "/m/d" is found here and the entry is passed over.
        if (nodelink_file_exist(session, destination.c_str(), &exists) && exists) {
            err_clear_error_stack();
            continue;
        }
        // The text is copied before err_add_text_error below changes the error state, so the
        // report shows the reason for the rename's failure.
        std::string why = err_get_error_msg();
        report += "Failed to move <" + entry + ">: " + why + "\n";
        err_add_text_error(("cannot move <" + entry + ">").c_str());
        moved_all = false;
    }
    append_to_report(p.local_report, report);
    return moved_all ? 1 : 0;
}

// All three conditions must hold. A flag that cannot be read counts as outside the loop, and a
// filter version above 0 also leads to the plain list deletion.
bool inside_event_loop(conf_handle* job) {
    bool in_loop = false;
    return read_bool(job, jcf::kInRealTimeStage, &in_loop) && in_loop &&
           get_filter_version(job) <= 0;
}

}  // namespace

// Makes the next real-time deletion work out the scanner file's names again and send it. It is
// needed before the process turns to another job directory or satellite.
void reset_deletion_state() {
    deletion_state() = DeletionState{};
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

// Returns 0 on failure. A move value of exactly 1 takes precedence over the OVS procedure, and any
// other value deletes. The post flag matters only to delete_listed.
extern "C" int cs_delete_remote_list(conf_handle* job, const char* list_name, int move, int post) {
    std::string name = list_name ? list_name : "";
    Paths p;
    const char* separator = get_remote_dir_separator(job);
    if (!separator || !read_text(job, jcf::kRemoteDir, &p.remote_dir)) return config_failure();
    // Copied only after the null test above, since a std::string cannot be built from a null
    // pointer.
    p.separator = separator;
    p.local_list = local_file(name);
    p.remote_list = p.remote_dir + p.separator + name;
    p.local_report = local_file(kReport);
    p.remote_report = p.remote_dir + p.separator + kReport;
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("make_remote_working dir : failed in get_session()\n");
        return 0;
    }
    std::string file_system;
    if (!read_text(job, jcf::kSatelliteFileSystem, &file_system)) return config_failure();
    int result = 0;
    if (move == 1) {
        result = move_listed(session, p);
    } else if (file_system == "OVS") {
        result = delete_with_ovs_procedure(job, session, p);
    } else {
        core_debug_printf("going to delete remote files in file <%s>\n", p.local_list.c_str());
        // Returns directly, so the closing error lines below are not written for this road; its
        // steps log their own failures.
        if (inside_event_loop(job)) return delete_with_scanner_filter(job, session, p);
        result = delete_listed(session, p, post);
    }
    if (!result) {
        core_debug_printf("delete_remote_list : error deleting remote list <%s>\n", name.c_str());
        core_debug_printf("error = <%s>\n", err_get_error_msg());
    }
    return result;
}

// A nonzero whole removes the job's directory and, for an upload, the temporary directory too.
// Zero only deletes what remote_delete_list.rpl names.
extern "C" int cs_delete_remote_dir(conf_handle* job, int whole) {
    core_debug_printf("-> cs_delete_remote_dir\n");
    std::string remote_dir, temp_dir;
    // The temporary directory is read for uploads only; otherwise temp_dir stays empty, and both
    // the check and the loop below skip it.
    bool upload = get_job_direction() == 1;
    if (whole) {
        if (!read_text(job, jcf::kRemoteDir, &remote_dir) ||
            (upload && !read_text(job, jcf::kUserUniqueSatelliteTempDir, &temp_dir))) {
            core_debug_printf("failed in conf operation\n");
            return 0;
        }
        // Both paths are checked before any request goes out.
        if (!removable_remote_dir(remote_dir) ||
            (!temp_dir.empty() && !removable_remote_dir(temp_dir)))
            return 0;
    }
    nodelink_session* session = ops().get_session(job);
    if (!session) {
        core_debug_printf("cs_delete_remote_dir  failed in get_session()\n");
        return 0;
    }
    if (!whole) {
        std::string list = local_file("remote_delete_list.rpl"),
                    log = local_file("remote_delete.log");
        if (!nodelink_delete_file_list(session, list.c_str(), log.c_str(), nullptr)) {
            core_debug_printf("failed in delete operation <%s>\n", err_get_error_msg());
            return 0;
        }
        return 1;
    }
    for (const std::string& dir : {remote_dir, temp_dir}) {
        if (dir.empty()) continue;
        // The first failure ends the loop, so if the job's directory cannot be removed the
        // temporary one is not tried.
        if (!nodelink_rmdir(session, dir.c_str())) {
            core_debug_printf("failed in client server delete remote dir");
            return 0;
        }
    }
    return 1;
}
