// The archive daemon: DELETE commands, zombie jobs and purges by policy.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "control/control.h"
#include "daemons/channel.h"
#include "daemons/daemons.h"
#include "keytables.h"
#include "platform/event.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kCacheRows = 5000;
constexpr const char kRefreshEvent[] = "VX_HISTORYLAUNCHER_REFRESH_EVENT";
constexpr int32_t kRunTypeKey = 10411;
constexpr int32_t kArchivedIdsKey = 10207;
constexpr int32_t kDistributionListKey = 11901;
constexpr int32_t kPurgeByJobKey = 11405;

// Times are in seconds here, while the configuration file and the job records give policies in
// minutes. The defaults stand only until the first successful read.
struct ArchiveConfig {
    int scan_frequency = 60;
    int cache_frequency = 600;
    int policy[4] = {120 * 60, 1440 * 60, 4320 * 60, 240 * 60};  // abort, error, warning, success
};

ArchiveConfig config;
FILE* archive_log = nullptr;

int archive_read_conf_fields() {
    const char* name = sched_get_conf_file_name();
    conf_handle* handle = nullptr;
    int32_t values[6] = {};
    // The order matters: values[0] is the scan frequency, values[1] to values[4] fill policy[0] to
    // policy[3], and values[5] is the cache frequency.
    const int32_t keys[6] = {101, 103, 104, 105, 106, 109};
    bool ok = name != nullptr && conf_allocate_handle(&handle) &&
              conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
              conf_set_lock_use_on_handle(handle, 1) && conf_read_file_to_handle(handle, name);
    for (int i = 0; ok && i < 6; ++i) ok = conf_get_int_field_by_const(handle, keys[i], &values[i]);
    // The settings change only when all six fields were read, so a failed reload leaves the
    // previous ones whole. With 0 for both frequencies, the scan gets 10 seconds and the cache
    // takes the same 10; a policy of 120 becomes 7200 seconds.
    if (ok) {
        config.scan_frequency = values[0] == 0 ? 10 : values[0];
        for (int i = 0; i < 4; ++i) config.policy[i] = values[i + 1] * 60;
        config.cache_frequency = values[5] == 0 ? config.scan_frequency : values[5];
    }
    conf_free_handle(&handle);
    return ok ? 1 : 0;
}

bool read_list(conf_handle* handle, int32_t key, std::vector<std::string>* ids) {
    char** list = nullptr;
    // Only a failed read gives false. A null list counts as an empty one, and the ids found are
    // appended to what the caller already holds.
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return false;
    for (char** item = list; item != nullptr && *item != nullptr; ++item) ids->emplace_back(*item);
    return true;
}

// A child that is archived is asked to delete itself.
int set_delete_child_command(const std::string& id) {
    // The id comes from a job record and becomes part of file names, so it must be plain. A child
    // without an archive record needs nothing and counts as success.
    if (!is_plain_job_id(id.c_str()) ||
        !file_exists(join(sched_get_private_dir(), id + ".archive")))
        return 1;
    std::string signal_file;
    // The command is written before the signal file, so it is already in place when the signal
    // appears. The child is deleted later, when its own job file is handled, and its children are
    // then asked in turn.
    if (!build_signal_file_name("ARCHIVE_DIR", id.c_str(), &signal_file) ||
        !write_command_file("ARCHIVE_DIR", id, "DELETE", ""))
        return 0;
    return write_job_dir_file(signal_file, "command DELETE\n") ? 1 : 0;
}

// After a job has gone: its children go too, and the interface server
// forgets its group.
int clean_after(conf_handle* handle, int32_t type, const std::string& id,
                const std::string& group) {
    int32_t run_type = 0;
    if (!conf_get_int_field_by_const(handle, kRunTypeKey, &run_type)) return 0;
    std::vector<std::string> children;
    bool distribution = type == 2 || type == 16 || type == 128;
    if (distribution || run_type == 1) {
        // Run type 1 takes precedence over the job type: type 2 with run type 0 reads
        // kDistributionListKey, while type 2 with run type 1 reads kArchivedIdsKey, as does any
        // other job of run type 1.
        if (!read_list(handle,
                       distribution && run_type != 1 ? kDistributionListKey : kArchivedIdsKey,
                       &children))
            return 0;
        // A child that cannot be asked is only traced, so the remaining children still get their
        // command.
        for (const std::string& child : children)
            if (!set_delete_child_command(child))
                new_dbg_str(kTrace, "cannot ask <%s> to delete itself: %s", child.c_str(),
                            err_get_error_msg());
        daemon_channel().send(39, id);
    } else if (!group.empty()) {
        daemon_channel().send(36, id, &group);
    }
    return 1;
}

int delete_job(conf_handle* handle, const char* id) {
    int32_t type = 0;
    char* group = nullptr;
    // Type and group are taken before the files are deleted, and the group is copied, because
    // clean_after needs both afterwards. A failed read leaves type 0 or an empty group and does
    // not stop the deletion.
    conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type);
    conf_get_string_field_by_const(handle, SCHED_JOB_GROUP, &group);
    std::string group_name = group != nullptr ? group : "";
    if (!sched_delete_job_files("ARCHIVE_DIR", id, handle)) return 0;
    return clean_after(handle, type, id, group_name);
}

// A DELETE command, a review of a distribution's edges, or a job whose
// directory is gone.
int handle_command(const char* job_file, conf_handle* handle, const char* id, bool* deleted) {
    *deleted = false;
    std::string command_file;
    if (!build_command_file_name("ARCHIVE_DIR", id, &command_file)) return 0;
    if (file_exists(command_file)) {
        // The job's owner may write in its directory: the file is read
        // without following a link.
        std::string command, parameters;
        bool by_root = false;
        if (!read_command_file(job_dir_of(Location::kArchive, id), &command, &parameters, &by_root))
            command.clear();
        // An empty or unreadable command file is removed so that the next scan does not meet it
        // again. The 0 makes the caller leave the job alone for this pass, without looking at its
        // purge policy.
        if (command.empty()) {
            new_dbg_str(kTrace, "no commands available");
            if (unlink(command_file.c_str()) != 0) err_add_error(kErrRmFile, "command_file");
            return 0;
        }
        if (command == "DELETE") {
            new_dbg_str(kTrace, "deleting job %s due to delete command", id);
            if (!delete_job(handle, id)) return 0;
            *deleted = true;
        } else if (is_review_command(command)) {
            // The request is removed before the review runs, so a review that fails is not
            // repeated at each scan. The job is not marked deleted, and the caller goes on to its
            // purge policy.
            unlink(command_file.c_str());
            if (!review_distribution(job_file, handle, id)) return 0;
        }
        return 1;
    }
    // A record whose directory no longer exists is a zombie. Ids starting with "active_" are
    // exempt, so a missing archive directory does not get them deleted.
    if (std::strncmp(id, "active_", 7) != 0 && !file_exists(job_dir_of(Location::kArchive, id))) {
        if (!delete_job(handle, id)) {
            new_dbg_str(kTrace, "failed to delete zombie job %s\n%s\n", id, err_get_error_msg());
            return 0;
        }
        *deleted = true;
    }
    return 1;
}

int policy_of(conf_handle* handle, int32_t state, int* seconds) {
    // The four end states are consecutive and index both the job's own keys and the configured
    // policies. A result of 0 means that the job is not purged by age.
    int index = state - SCHED_STATE_ABORTED;
    if (index < 0 || index > 3) return 0;
    int32_t minutes = 0;
    if (!conf_get_int_field_by_const(handle, 11401 + index, &minutes)) return 0;
    // In the job's own field, -1 means never and 0 means the daemon's policy. For
    // SCHED_STATE_ABORTED + 2, key 11403 is read: 30 gives 1800 seconds, and 0 gives policy[2], by
    // default 259200.
    if (minutes == -1) return 0;
    *seconds = minutes == 0 ? config.policy[index] : minutes * 60;
    return 1;
}

}  // namespace

// Every path returns 1, so one bad job never ends the scan. The handle is released with
// cconf_free_handle while the job stays, and with cconf_remove_handle once the job is deleted.
int archive_handle_job_file(const char* job_file) {
    conf_handle* handle = nullptr;
    bool read =
        cconf_allocate_handle(&handle, job_file, get_sched_file_table(0), get_Num_SchedFile());
    char* value = nullptr;
    if (read) conf_get_string_field_by_const(handle, SCHED_JOB_ID, &value);
    // A record that loads but has no job id is treated like one that cannot be read, and takes the
    // repair path below.
    if (read && (value == nullptr || *value == '\0')) {
        cconf_free_handle(job_file);
        read = false;
    }
    if (!read) {
        // A damaged record is written anew as a failed job, so that it is
        // listed with the reason and its owner can delete it.
        std::string error = err_get_error_msg();
        // The reason is saved before the stack is cleared, since the trace below reports the
        // original failure and not one from the repair.
        err_clear_error_stack();
        if (!take_in_damaged_job_file(job_file, Location::kArchive, archive_log) ||
            !cconf_allocate_handle(&handle, job_file, get_sched_file_table(0),
                                   get_Num_SchedFile())) {
            new_dbg_str(kTrace, "failed to load job file %s , error stack is\n%s\n", job_file,
                        error.c_str());
            return 1;
        }
        value = nullptr;
        conf_get_string_field_by_const(handle, SCHED_JOB_ID, &value);
    }
    std::string id = value != nullptr ? value : "";
    // The id names directories and command files from here on, so anything but a plain id is left
    // untouched.
    if (id.empty() || !is_plain_job_id(id.c_str())) {
        cconf_free_handle(job_file);
        return 1;
    }
    value = nullptr;
    conf_get_string_field_by_const(handle, SCHED_LOCATION, &value);
    // The location is corrected only when it differs, which spares a write of the record at each
    // scan.
    if (id.compare(0, 7, "active_") != 0 &&
        (value == nullptr || std::strcmp(value, "ARCHIVE_DIR") != 0)) {
        conf_set_string_field_by_const(handle, SCHED_LOCATION, "ARCHIVE_DIR");
        cconf_write_handle(job_file);
    }
    bool deleted = false;
    if (!handle_command(job_file, handle, id.c_str(), &deleted)) {
        new_dbg_str(kTrace, "failed to handle command for job %s , error stack is\n%s\n",
                    id.c_str(), err_get_error_msg());
        cconf_free_handle(job_file);
        return 1;
    }
    if (deleted) {
        cconf_remove_handle(job_file);
        return 1;
    }
    int32_t state = 0, end = 0;
    char* purge_by = nullptr;
    int seconds = 0;
    // Any field that cannot be read keeps the job. With an end time of 1000 and a policy of 7200
    // seconds, it is kept until the clock reaches 8200.
    bool keep = !conf_get_int_field_by_const(handle, SCHED_STATE, &state) ||
                !conf_get_int_field_by_const(handle, SCHED_END_TIME, &end) ||
                !policy_of(handle, state, &seconds) || std::time(nullptr) - end < seconds;
    // An expired job may be tied to another one: it stays as long as get_private_file_name still
    // gives a name for that governing job.
    if (!keep && conf_get_string_field_by_const(handle, kPurgeByJobKey, &purge_by) &&
        purge_by != nullptr && *purge_by != '\0' && is_plain_job_id(purge_by)) {
        char* governing = get_private_file_name(purge_by);
        keep = governing != nullptr;
        cv_free(&governing);
    }
    if (keep) {
        cconf_free_handle(job_file);
        return 1;
    }
    if (!delete_job(handle, id.c_str())) {
        new_dbg_str(kTrace, "failed to delete job %s", id.c_str());
        cconf_free_handle(job_file);
        return 1;
    }
    cconf_remove_handle(job_file);
    return 1;
}

int archive_scan(int* stop) {
    err_clear_error_stack();
    if (sched_get_private_dir() == nullptr) return 0;
    for (const std::string& path : scan_job_files(".archive")) {
        // Clearing the stack for each file keeps one job's errors out of the next job's trace. The
        // stop check comes before each job, so a deletion under way is finished first.
        err_clear_error_stack();
        raise_stop(SCHED_DAEMON_ARCHIVE, stop);
        if (*stop) break;
        if (!archive_handle_job_file(path.c_str())) break;
    }
    // The settings are read again after each scan, so changes apply without a restart; a failure
    // here is ignored and the old values stay.
    archive_read_conf_fields();
    return 1;
}

int historylauncher_main(GAhandle) {
    dbg_init_debug("CV_HISTORYLAUNCHER");
    if (!cvs_startup(SCHED_DAEMON_ARCHIVE, &archive_log)) {
        new_dbg_str(kTrace, "startup procedure failed. aborting...");
        return 0;
    }
    vx::platform::event::NamedEvent refresh;
    refresh.open(kRefreshEvent);
    cconf_init(kCacheRows);
    set_scan_handler(SCHED_DAEMON_ARCHIVE, archive_handle_job_file);
    set_daemon_channel_code(34);
    int stop = 0;
    // Unlike the later reloads, a failed first read ends the daemon. Setting stop, and not
    // returning, still leads through the shutdown at the end.
    if (!archive_read_conf_fields()) {
        new_dbg_str(kTrace, "failed to get scan frequency. exiting...");
        stop = 1;
    }
    if (!stop) wait_for_own_pid_file(SCHED_DAEMON_ARCHIVE);
    while (!stop && !check_update_status()) {
        raise_stop(SCHED_DAEMON_ARCHIVE, &stop);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    time_t last_clean = 0;
    while (!stop) {
        archive_scan(&stop);
        auto start = std::chrono::steady_clock::now();
        // The steady clock keeps the pause right when the system time is changed. Each round waits
        // up to a second for the refresh event, which cuts the pause short for a full scan;
        // otherwise scan_thread_private_dir runs between full scans.
        while (!stop && std::chrono::steady_clock::now() - start <
                            std::chrono::seconds(config.scan_frequency)) {
            if (refresh.wait(1000) == vx::platform::event::WaitResult::kSignalled) break;
            scan_thread_private_dir(&stop, SCHED_DAEMON_ARCHIVE);
            raise_stop(SCHED_DAEMON_ARCHIVE, &stop);
        }
        cvs_start_cache_garbage_collector_by_time_dependency(config.cache_frequency, &last_clean);
        raise_stop(SCHED_DAEMON_ARCHIVE, &stop);
    }
    daemon_channel().close();
    // The log stays open until here because archive_handle_job_file passes it on when it takes in
    // a damaged record.
    cvs_shutdown(SCHED_DAEMON_ARCHIVE, archive_log);
    archive_log = nullptr;
    return 1;
}

}  // namespace jobplanner
