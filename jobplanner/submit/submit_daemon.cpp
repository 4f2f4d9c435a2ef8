// The submit daemon: recurring jobs of the submit part, their holds, time
// frames and commands, and the instances they start when due.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "store/job_owner.h"
#include "store/store.h"
#include "submit/internal_jobs.h"
#include "submit/schedule.h"
#include "submit/submit.h"

namespace jobplanner {

namespace {

constexpr int kCacheRows = 2500;
constexpr const char kRefreshEvent[] = "VX_INTAKELAUNCHER_REFRESH_EVENT";
constexpr int32_t kChildIdKey = SCHED_CHILD_ID;
constexpr int32_t kRunTypeKey = 10411;
constexpr int32_t kRunConcurrentlyKey = 10407;
constexpr int32_t kArchivedIdsKey = 10207;
constexpr int32_t kMaxArchivedKey = 10208;
constexpr int32_t kExecWindowKey = 10210;
constexpr int32_t kExecWindowPreStateKey = 10211;
constexpr int32_t kSatCheckInitKey = 10508;
constexpr int32_t kDemandFlagKey = 10413;
constexpr int32_t kDemandUserKey = 12001;
constexpr int32_t kDemandDomainKey = 12002;
constexpr int32_t kDemandPasswordKey = 12003;
constexpr int32_t kDemandContextKey = 12004;
constexpr int32_t kDemandAtKey = 10416;
constexpr int32_t kVirtualUserKey = 10804;
constexpr int32_t kPurgeByJobKey = 11405;
constexpr int32_t kSyncDelayKey = 10414;
constexpr int32_t kContinuousColorKey = 10412;
constexpr int kErrCreateChild = 0x7219;  // "failed to create new child job"

struct SubmitConfig {
    int scan_frequency = 60;
    int cache_frequency = 600;
    bool stop_all = false;
    bool first_cycle = true;
};

SubmitConfig config;
FILE* submit_log = nullptr;

bool write_job(const char* job_file) {
    return cconf_write_handle(job_file) != 0;
}

std::string text(conf_handle* handle, int32_t key) {
    char* value = nullptr;
    conf_get_string_field_by_const(handle, key, &value);
    return value != nullptr ? value : "";
}

int32_t number(conf_handle* handle, int32_t key) {
    int32_t value = 0;
    conf_get_int_field_by_const(handle, key, &value);
    return value;
}

void set_list(conf_handle* handle, int32_t key, std::vector<std::string> items) {
    std::vector<char*> pointers;
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    conf_set_ml_string_field_by_const(handle, key, pointers.data(), nullptr);
}

bool has_job_file(const std::string& id, const char* suffix) {
    return file_exists(join(sched_get_private_dir(), id + suffix));
}

const char* message_prefix(int32_t type) {
    if (type == 1 || type == 32) return "QMT-I-";
    if (type == 8192) return "HXB-I-";
    return "J5-I-";
}

void set_message(conf_handle* handle, const std::string& message) {
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, message.c_str(),
                                                nullptr);
}

void append_archived(conf_handle* handle, const std::string& id) {
    std::vector<std::string> ids = ml_strings(handle, kArchivedIdsKey);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        ids.push_back(id);
        set_list(handle, kArchivedIdsKey, ids);
    }
}

// Asks a running instance to abort; it is then counted among the archived.
bool abort_child_command(conf_handle* handle, const std::string& child,
                         const std::string& message) {
    // The id names files: one that is not a plain id names no job.
    if (!is_plain_job_id(child.c_str()) || !has_job_file(child, ".active")) return true;
    if (!write_command_file("ACTIVE_DIR", child, "ABORT", message)) return false;
    append_archived(handle, child);
    return true;
}

bool set_delete_archived_command(const std::string& id) {
    if (!has_job_file(id, ".archive")) return true;
    if (!write_command_file("ARCHIVE_DIR", id, "DELETE", "")) return false;
    std::string signal;
    if (!build_signal_file_name("ARCHIVE_DIR", id.c_str(), &signal)) return false;
    return write_job_dir_file(signal, "command DELETE\n");
}

bool handle_archive_list(conf_handle* handle) {
    std::vector<std::string> ids;
    for (const std::string& id : ml_strings(handle, kArchivedIdsKey))
        if (is_plain_job_id(id.c_str()) &&
            (has_job_file(id, ".archive") || has_job_file(id, ".active")))
            ids.push_back(id);
    int32_t maximum = number(handle, kMaxArchivedKey);
    if (maximum >= 0 && static_cast<int32_t>(ids.size()) > maximum) {
        size_t excess = ids.size() - static_cast<size_t>(maximum);
        std::vector<std::string> kept;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i < excess && set_delete_archived_command(ids[i])) continue;
            kept.push_back(ids[i]);
        }
        ids = kept;
    }
    set_list(handle, kArchivedIdsKey, ids);
    return true;
}

bool time_to_resume(conf_handle* handle) {
    int32_t until = number(handle, SCHED_HOLD_UNTIL);
    return until != 0 && until < schedule_now();
}

// A new instance may start: no earlier one is still in the store's
// submit or active part (unless the job runs concurrently).
bool can_job_run(conf_handle* handle, bool update, std::string* child) {
    child->clear();
    if (number(handle, kRunConcurrentlyKey) != 0) return true;
    *child = text(handle, kChildIdKey);
    if (child->empty() || !is_plain_job_id(child->c_str())) return true;
    if (has_job_file(*child, ".active") || has_job_file(*child, ".submit")) return false;
    if (update) {
        conf_set_string_field_by_const(handle, kChildIdKey, "");
        if (has_job_file(*child, ".archive")) append_archived(handle, *child);
    }
    return true;
}

void throw_continuous_update_exit_file(conf_handle* handle) {
    std::string child = text(handle, kChildIdKey);
    if (!is_plain_job_id(child.c_str())) return;
    std::string path = join(job_dir_of(Location::kActive, child.c_str()), "cv_sched_continue.out");
    struct stat facts {};
    if (lstat(path.c_str(), &facts) == 0) {
        if (std::time(nullptr) - facts.st_mtime > number(handle, kSyncDelayKey))
            abort_child_command(handle, child, "Aborted due to reinitialize command\n");
        return;
    }
    write_job_dir_file(path, "");
}

// One number of another job's file, read afresh (the daemon's cache holds
// the jobs of its own part only); false when it cannot be read.
bool read_job_number(const std::string& id, const char* suffix, int32_t key, int32_t* value) {
    std::string path = join(sched_get_private_dir(), id + suffix);
    conf_handle* job = nullptr;
    bool ok = conf_allocate_handle(&job) &&
              conf_set_table(job, get_sched_file_table(0), get_Num_SchedFile()) &&
              conf_read_file_to_handle(job, path.c_str()) &&
              conf_get_int_field_by_const(job, key, value);
    conf_free_handle(&job);
    if (!ok) err_clear_error_stack();
    return ok;
}

// One regular file of the father's directory, opened as the father's
// owner without following a link, copied into the new directory (root's
// own until it is handed over) with its mode and times.
bool copy_one_file(int from_fd, int to_fd, const char* name, const JobOwner& reader,
                   const JobOwner& owner) {
    int source = -1;
    {
        ActingAs acting(reader);
        if (!acting.ok()) return false;
        source = openat(from_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat facts {};
    if (source < 0 || fstat(source, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        // Links and other entries are not taken along.
        if (source >= 0) close(source);
        return true;
    }
    int target = openat(to_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = target >= 0;
    char chunk[65536];
    ssize_t got = 0;
    while (ok && (got = read(source, chunk, sizeof chunk)) > 0)
        ok = write(target, chunk, static_cast<size_t>(got)) == got;
    struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    ok = ok && got == 0 && fchmod(target, facts.st_mode & 0777) == 0 &&
         futimens(target, times) == 0 && fchown(target, owner.uid, owner.gid) == 0;
    if (!ok) system_error();
    close(source);
    if (target >= 0) close(target);
    return ok;
}

bool copy_job_files(const std::string& from, const JobOwner& reader, const std::string& to,
                    const JobOwner& owner) {
    int from_fd = open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from_fd < 0) return errno == ENOENT;
    int to_fd = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* stream = to_fd >= 0 ? fdopendir(dup(from_fd)) : nullptr;
    bool ok = stream != nullptr;
    while (ok) {
        dirent* entry = readdir(stream);
        if (entry == nullptr) break;
        if (entry->d_type == DT_DIR) continue;
        ok = copy_one_file(from_fd, to_fd, entry->d_name, reader, owner);
    }
    if (stream != nullptr) closedir(stream);
    if (to_fd >= 0) close(to_fd);
    close(from_fd);
    return ok;
}

bool make_temporary_dir(std::string* dir) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        time_t now = std::time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        char name[64];
        std::snprintf(name, sizeof name, "submit_%02d%02d%02d%02d%02d_%d", local.tm_mon,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, attempt);
        *dir = join(sched_get_tmp_dir(), name);
        if (mkdir(dir->c_str(), 0700) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return system_error() != 0;
}

}  // namespace

// The colour consoles show for a continuous-update job: how its running
// instance and the instance before it fare. Left as it is while the
// running instance has no job file, or when its file cannot be read.
void calculate_cu_color(conf_handle* handle) {
    std::string child = text(handle, kChildIdKey);
    if (!is_plain_job_id(child.c_str())) return;
    const char* suffix = has_job_file(child, ".active")    ? ".active"
                         : has_job_file(child, ".archive") ? ".archive"
                                                           : nullptr;
    int32_t retries = 0;
    if (suffix == nullptr || !read_job_number(child, suffix, SCHED_CURRENT_RETRIES, &retries))
        return;
    bool last_failed = false;
    std::vector<std::string> archived = ml_strings(handle, kArchivedIdsKey);
    int32_t state = 0;
    if (!archived.empty() && is_plain_job_id(archived.back().c_str()) &&
        has_job_file(archived.back(), ".archive") &&
        read_job_number(archived.back(), ".archive", SCHED_STATE, &state))
        last_failed = state != SCHED_STATE_SUCCESS;
    // 0 all well; 1 the running instance has retried or the one before it
    // did not succeed; 2 both.
    int color = (retries > 0 ? 1 : 0) + (last_failed ? 1 : 0);
    conf_set_int_field_by_const(handle, kContinuousColorKey, color);
    new_dbg_str(kTrace, "calculate_cu_color - the color is <%d>\n", color);
}

bool remove_sched_info(conf_handle* copy, int32_t run_type, const std::string& father,
                       int32_t father_type) {
    if (number(copy, SCHED_RUN_OPTION) != 1) {
        conf_set_int_field_by_const(copy, SCHED_RUN_OPTION, 0);
        conf_set_int_field_by_const(copy, SCHED_HOLD_UNTIL, 0);
    }
    for (int32_t key : {10403, 10404, 10405}) conf_set_int_field_by_const(copy, key, 0);
    set_list(copy, 10417, {});
    for (int32_t key : {int32_t{10406}, int32_t{10409}, int32_t{SCHED_JOB_ID}})
        conf_set_string_field_by_const(copy, key, "");
    if (run_type == 1) {
        conf_set_string_field_by_const(copy, SCHED_JOB_GROUP, father.c_str());
        conf_set_int_field_by_const(copy, SCHED_APPLICATION_TYPE,
                                    father_type == 2   ? 16
                                    : father_type == 8 ? 64
                                                       : 32);
        conf_set_int_field_by_const(copy, kRunTypeKey, 0);
        set_list(copy, kArchivedIdsKey, {});
        conf_set_string_field_by_const(copy, kPurgeByJobKey, father.c_str());
    }
    return true;
}

namespace {

int create_child(const char* job_file, conf_handle* handle, const std::string& id,
                 int32_t run_type) {
    conf_handle* copy = nullptr;
    struct Guard {
        conf_handle** handle;
        ~Guard() { conf_free_handle(handle); }
    } guard{&copy};
    if (!conf_allocate_handle(&copy) ||
        !conf_set_table(copy, get_sched_file_table(0), get_Num_SchedFile()) ||
        !conf_read_file_to_handle(copy, job_file))
        return 0;
    conf_set_string_field_by_const(copy, kExecWindowKey, "");
    std::string demand_user = text(copy, kDemandUserKey);
    if (!demand_user.empty()) {
        std::string owner = text(copy, SCHED_USER_NAME);
        std::string domain = text(copy, SCHED_USER_DOMAIN);
        std::vector<std::string> approved = ml_strings(copy, SCHED_APPROVED_USERS);
        std::string qualified = domain.empty() ? owner : domain + "\\" + owner;
        if (std::find(approved.begin(), approved.end(), qualified) == approved.end()) {
            approved.push_back(qualified);
            set_list(copy, SCHED_APPROVED_USERS, approved);
        }
        int32_t context = 0;
        conf_get_bool_field_by_const(copy, kDemandContextKey, &context);
        if (run_type == 0 && number(copy, SCHED_RUN_OPTION) == 10 && context) {
            conf_set_string_field_by_const(copy, SCHED_USER_NAME, demand_user.c_str());
            conf_set_string_field_by_const(copy, SCHED_USER_DOMAIN,
                                           text(copy, kDemandDomainKey).c_str());
            conf_set_string_field_by_const(copy, SCHED_USER_PASSWORD,
                                           text(copy, kDemandPasswordKey).c_str());
        }
        std::string demand_at = text(handle, kDemandAtKey);
        if (run_type == 0 && number(copy, SCHED_RUN_OPTION) == 10 && !demand_at.empty()) {
            set_hold_until_from_param(copy, demand_at.c_str());
            conf_set_int_field_by_const(copy, SCHED_RUN_OPTION, 1);
            conf_set_string_field_by_const(handle, kDemandAtKey, "");
        }
        for (int32_t key : {kDemandUserKey, kDemandDomainKey, kDemandPasswordKey})
            conf_set_string_field_by_const(handle, key, "");
    }
    remove_sched_info(copy, run_type, id, number(handle, SCHED_APPLICATION_TYPE));
    set_message(copy, "");
    char* rendered = nullptr;
    int length = 0;
    if (!conf_write_buffer(copy, &rendered, &length)) return 0;
    std::string buffer(rendered, static_cast<size_t>(length));
    explicit_bzero(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    // The instance's directory belongs to the instance's owner, as submit
    // requires of every prepared directory.
    JobOwner owner = owner_named(text(copy, SCHED_USER_NAME));
    if (!owner.known) {
        err_add_text_error("the instance's owner is unknown");
        return 0;
    }
    std::string dir;
    if (!make_temporary_dir(&dir)) return 0;
    bool ok =
        copy_job_files(job_dir_of(Location::kSubmit, id.c_str()), job_owner(handle), dir, owner) &&
        chown(dir.c_str(), owner.uid, owner.gid) == 0;
    std::string child;
    ok = ok && submit_intern(buffer.c_str(), dir.c_str(), &child, id.c_str(), 0,
                             number(copy, kVirtualUserKey));
    explicit_bzero(buffer.data(), buffer.size());
    if (!ok) {
        new_dbg_str(kTrace, "failed to submit child - error is <%s>\n", err_get_error_msg());
        if (file_exists(dir)) gf_remove_recursive(dir.c_str(), 1);
        return 0;
    }
    daemon_channel().send(35, child);
    conf_set_string_field_by_const(handle, kChildIdKey, child.c_str());
    return write_job(job_file) ? 1 : 0;
}

// Applies a pending control command of a job of the submit part.
int handle_command(const char* job_file, conf_handle* handle, const std::string& id, bool* moved,
                   int32_t run_type) {
    *moved = false;
    std::string dir = job_dir_of(Location::kSubmit, id.c_str());
    std::string type, parameters;
    bool by_root = false;
    if (!file_exists(join(dir, "cv_sched_commands"))) return 1;
    if (!read_command_file(dir, &type, &parameters, &by_root)) return 0;
    std::string child = text(handle, kChildIdKey);
    int32_t pre_state = number(handle, kExecWindowPreStateKey);
    int32_t app_type = number(handle, SCHED_APPLICATION_TYPE);
    std::string command_file = join(dir, "cv_sched_commands");
    auto consume = [&] { unlink(command_file.c_str()); };
    if (type == "HOLD") {
        if (pre_state != 0) return 1;
        set_hold_until_from_param(handle, parameters.c_str());
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_HOLDING);
        set_message(handle, std::string(message_prefix(app_type)) + "Job is held by user");
        if (run_type == 1 && !child.empty())
            abort_child_command(handle, child,
                                "Aborted due to hold command placed on continuous update job");
        write_job(job_file);
        consume();
    } else if (type == "ABORT") {
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_ABORTED);
        conf_set_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, SCHED_STATE_ABORTED);
        conf_set_string_field_by_const(handle, SCHED_EXIT_MSG, "Job aborted on user request");
        set_message(handle, parameters);
        if (run_type == 1 && !child.empty())
            abort_child_command(handle, child,
                                "Aborted due to abort command placed on continuous update job");
        write_job(job_file);
        consume();
        *moved = move_to_archive("SUBMIT_DIR", job_file, id.c_str()) != 0;
    } else if (type == "RESUME") {
        if (number(handle, SCHED_STATE) == SCHED_STATE_HOLDING_PRIORITY || pre_state != 0) return 1;
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_SCHEDULED);
        set_message(handle, "");
        conf_set_int_field_by_const(handle, SCHED_APPLICATION_EXIT_CODE, -1);
        write_job(job_file);
        consume();
    } else if (type == "DELETE") {
        std::string group = text(handle, SCHED_JOB_GROUP);
        if (!sched_delete_job_files("SUBMIT_DIR", id.c_str(), handle)) return 0;
        if (!group.empty()) daemon_channel().send(36, id, &group);
        *moved = true;
    } else if (type == "SYNC") {
        if (run_type != 1) return 0;
        throw_continuous_update_exit_file(handle);
        consume();
    } else if (type == "SUBMIT_DEMAND") {
        // A demand is trusted only from a command file the scheduler wrote.
        if (!by_root) {
            consume();
            return 1;
        }
        auto field = [&](const char* name) {
            std::string marker = std::string(name) + "=";
            size_t start = parameters.find(marker);
            if (start == std::string::npos) return std::string();
            start += marker.size();
            size_t end = parameters.find("(#$)", start);
            return parameters.substr(start,
                                     end == std::string::npos ? std::string::npos : end - start);
        };
        std::string password;
        std::string enciphered = field("password");
        if (!enciphered.empty()) {
            char* plain = nullptr;
            if (conf_decrypt_string(enciphered.c_str(), nullptr, &plain) && plain != nullptr)
                password = plain;
            if (plain != nullptr) explicit_bzero(plain, std::strlen(plain));
            conf_free_buffer(&plain);
        }
        conf_set_bool_field_by_const(handle, kDemandFlagKey, 1);
        conf_set_string_field_by_const(handle, kDemandUserKey, field("user").c_str());
        conf_set_string_field_by_const(handle, kDemandPasswordKey, password.c_str());
        conf_set_string_field_by_const(handle, kDemandDomainKey, field("domain").c_str());
        conf_set_string_field_by_const(handle, kDemandAtKey, field("demand_at").c_str());
        explicit_bzero(password.data(), password.size());
        consume();
        if (!calc_next_schedule(job_file, handle, id.c_str())) return 0;
    } else {
        consume();
    }
    return 1;
}

bool handle_execution_timeframe(const char* job_file, conf_handle* handle, int32_t* state) {
    if (*state == SCHED_STATE_HOLDING_PRIORITY || *state >= SCHED_STATE_COMPLETED) return true;
    std::string window = text(handle, kExecWindowKey);
    int32_t saved = number(handle, kExecWindowPreStateKey);
    if (!window.empty()) {
        int inside = tframe(window.c_str());
        if (inside == 0) {
            if (saved != 0) return true;
            int32_t type = number(handle, SCHED_APPLICATION_TYPE);
            conf_set_int_field_by_const(handle, kExecWindowPreStateKey, *state);
            conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_HOLDING);
            conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, 1);
            set_message(handle, std::string(message_prefix(type)) + "Out of execution timeframe");
            std::string child = text(handle, kChildIdKey);
            if (!child.empty())
                abort_child_command(
                    handle, child,
                    std::string(message_prefix(type)) + "Aborted - Out of execution timeframe");
            *state = SCHED_STATE_HOLDING;
            return write_job(job_file);
        }
    }
    if (saved != 0) {
        if (!window.empty()) {
            *state = saved;
            conf_set_int_field_by_const(handle, SCHED_STATE, saved);
            conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, 0);
            set_message(handle, "");
        }
        conf_set_int_field_by_const(handle, kExecWindowPreStateKey, 0);
        return write_job(job_file);
    }
    return true;
}

// A job of the submit part that needs no schedule goes to the active part.
int move_job_to_active(const char* job_file, conf_handle* handle, const std::string& id) {
    std::string from = job_dir_of(Location::kSubmit, id.c_str());
    std::string to = job_dir_of(Location::kActive, id.c_str());
    struct stat facts {};
    if (lstat(from.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
        rename(from.c_str(), to.c_str()) != 0)
        return system_error();
    conf_set_string_field_by_const(handle, SCHED_LOCATION, "ACTIVE_DIR");
    std::string target = replace_file_suffix(job_file, ".active");
    time_t before = modification_time(job_file);
    if (!conf_write(handle, job_file) || rename(job_file, target.c_str()) != 0) return 0;
    keep_time_ahead(target, before);
    unlink((std::string(job_file) + ".lock").c_str());
    vx::platform::event::signal_event("VX_RUNNERLAUNCHER_REFRESH_EVENT");
    return 1;
}

int read_submit_daemon_conf() {
    const char* name = sched_get_conf_file_name();
    conf_handle* handle = nullptr;
    int32_t scan = 0, cache = 0, stop_all = 0;
    int32_t eraser_scan = 0, cleanup = 0, retries = 0;
    bool ok = name != nullptr && conf_allocate_handle(&handle) &&
              conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
              conf_set_lock_use_on_handle(handle, 1) && conf_read_file_to_handle(handle, name) &&
              conf_get_int_field_by_const(handle, 31, &scan) &&
              conf_get_int_field_by_const(handle, 35, &cache) &&
              conf_get_bool_field_by_const(handle, 56, &stop_all) &&
              conf_get_int_field_by_const(handle, 201, &eraser_scan) &&
              conf_get_int_field_by_const(handle, 205, &cleanup) &&
              conf_get_int_field_by_const(handle, 206, &retries);
    if (ok) {
        config.scan_frequency = scan == 0 ? 10 : scan;
        config.cache_frequency = cache == 0 ? config.scan_frequency : cache;
        config.stop_all = stop_all != 0;
        EraserSettings eraser;
        eraser.scan_frequency = eraser_scan;
        eraser.debug_mask = text(handle, 203);
        eraser.debug_file = text(handle, 204);
        eraser.report_cleanup_time = cleanup;
        eraser.purge_retries = retries;
        ok = update_eraser_settings(eraser);
    }
    conf_free_handle(&handle);
    return ok ? 1 : 0;
}

// A move to the active part cut between its two renames leaves the job's
// directory in the active part and its record, already naming that part,
// under the submit part's name: the record's rename finishes it.
int finish_move_to_active(const char* job_file, const std::string& id, bool* dropped) {
    std::string target = replace_file_suffix(job_file, ".active");
    if (!is_directory(job_dir_of(Location::kActive, id.c_str())) || file_exists(target)) return 1;
    time_t before = modification_time(job_file);
    if (rename(job_file, target.c_str()) != 0) return system_error();
    keep_time_ahead(target, before);
    unlink((std::string(job_file) + ".lock").c_str());
    write_log_line(submit_log, "job %s: its interrupted move to the active part was finished",
                   id.c_str());
    vx::platform::event::signal_event("VX_RUNNERLAUNCHER_REFRESH_EVENT");
    *dropped = true;
    return 1;
}

int handle_job(const char* job_file, conf_handle* handle, bool* dropped) {
    *dropped = false;
    std::string id = text(handle, SCHED_JOB_ID);
    if (id.empty() || !is_plain_job_id(id.c_str())) return 1;
    std::string location = text(handle, SCHED_LOCATION);
    if (location == "ACTIVE_DIR") return finish_move_to_active(job_file, id, dropped);
    if (location != "SUBMIT_DIR") return 1;
    int32_t state = number(handle, SCHED_STATE);
    int32_t run_type = number(handle, kRunTypeKey);
    int32_t type = number(handle, SCHED_APPLICATION_TYPE);
    if (config.stop_all && state != SCHED_STATE_HOLDING_PRIORITY) {
        conf_set_int_field_by_const(handle, SCHED_PRE_HOLD_STATE, state);
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_HOLDING_PRIORITY);
        conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, 3);
        set_message(handle,
                    std::string(message_prefix(type)) + "Job is held due to administrative hold");
        std::string child = text(handle, kChildIdKey);
        if (run_type == 1 && !child.empty())
            abort_child_command(handle, child,
                                "Aborted due to administrative hold of continuous update job");
        state = SCHED_STATE_HOLDING_PRIORITY;
        write_job(job_file);
    } else if (!config.stop_all && state == SCHED_STATE_HOLDING_PRIORITY) {
        state = number(handle, SCHED_PRE_HOLD_STATE);
        conf_set_int_field_by_const(handle, SCHED_STATE, state);
        conf_set_int_field_by_const(handle, SCHED_PRE_HOLD_STATE, 0);
        conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, 0);
        set_message(handle, "");
        write_job(job_file);
    }
    if (!handle_execution_timeframe(job_file, handle, &state)) return 0;
    handle_archive_list(handle);
    if (number(handle, kRunTypeKey) == 1) calculate_cu_color(handle);
    if (config.first_cycle) conf_set_int_field_by_const(handle, kSatCheckInitKey, 0);
    int32_t option = number(handle, SCHED_RUN_OPTION);
    if (option < 2 || option > 10) {
        if (move_job_to_active(job_file, handle, id)) *dropped = true;
        return 1;
    }
    state = number(handle, SCHED_STATE);
    if (state == SCHED_STATE_ABORTED) {
        *dropped = move_to_archive("SUBMIT_DIR", job_file, id.c_str()) != 0;
        return 1;
    }
    if (state == SCHED_STATE_SUBMITTED) {
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_SCHEDULED);
        if (!write_job(job_file) || !calc_next_schedule(job_file, handle, id.c_str())) return 1;
    }
    bool moved = false;
    if (!handle_command(job_file, handle, id, &moved, run_type)) {
        new_dbg_str(kTrace, "command of job %s: %s", id.c_str(), err_get_error_msg());
        return 1;
    }
    if (moved) {
        *dropped = true;
        return 1;
    }
    state = number(handle, SCHED_STATE);
    if (state == SCHED_STATE_HOLDING_PRIORITY) return 1;
    if (state == SCHED_STATE_HOLDING) {
        if (number(handle, kExecWindowPreStateKey) != 0 || !time_to_resume(handle)) return 1;
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_SCHEDULED);
        if (!write_job(job_file)) return 1;
    }
    std::string child;
    if (!can_job_run(handle, true, &child)) {
        if (run_type == 1) {
            bool zero_sweep = option == 2 && number(handle, 10403) == 0;
            int arrived = is_schedule_time_arrived(handle);
            if (arrived == -1) {
                calc_next_schedule(job_file, handle, id.c_str());
                arrived = is_schedule_time_arrived(handle);
            }
            if (!zero_sweep && arrived == 1) throw_continuous_update_exit_file(handle);
        }
        write_job(job_file);
        return 1;
    }
    if (run_type != 1) {
        int arrived = is_schedule_time_arrived(handle);
        if (arrived == -1) {
            calc_next_schedule(job_file, handle, id.c_str());
            arrived = is_schedule_time_arrived(handle);
        }
        if (arrived != 1) {
            write_job(job_file);
            return 1;
        }
    }
    set_message(handle, "");
    const char* internal = internal_job_name(number(handle, SCHED_APPLICATION_TYPE));
    if (internal != nullptr && (id == internal)) {
        if (!create_internal_active_job(job_file, handle, internal)) {
            err_add_error(kErrCreateChild);
            set_message(handle, err_get_error_msg());
            write_job(job_file);
            return 1;
        }
        calc_next_schedule(job_file, handle, id.c_str());
        return 1;
    }
    if (!create_child(job_file, handle, id, run_type)) {
        err_add_error(kErrCreateChild);
        set_message(handle, err_get_error_msg());
        write_job(job_file);
        return 1;
    }
    conf_set_int_field_by_const(handle, kSatCheckInitKey, 0);
    write_job(job_file);
    calc_next_schedule(job_file, handle, id.c_str());
    return 1;
}

// A damaged record of the submit part is written anew as failed and goes
// to the archive with its directory, where its owner can delete it. When
// the directory is already in the active part (a move cut short), the
// record follows it there, and the active part ends it.
bool take_in_damaged_submit_file(const char* job_file) {
    std::string name = job_file;
    std::string id = strip_file_suffix(name.substr(name.rfind('/') + 1));
    if (!is_plain_job_id(id.c_str())) return false;
    bool moved_on = !is_directory(job_dir_of(Location::kSubmit, id.c_str())) &&
                    is_directory(job_dir_of(Location::kActive, id.c_str()));
    if (moved_on) {
        if (!take_in_damaged_job_file(name, Location::kActive, submit_log)) return false;
        bool dropped = false;
        return finish_move_to_active(job_file, id, &dropped) && dropped;
    }
    return take_in_damaged_job_file(name, Location::kSubmit, submit_log) &&
           move_to_archive("SUBMIT_DIR", job_file, id.c_str()) != 0;
}

}  // namespace

int submit_handle_job_file(const char* job_file) {
    conf_handle* handle = nullptr;
    if (!cconf_allocate_handle(&handle, job_file, get_sched_file_table(0), get_Num_SchedFile())) {
        std::string error = err_get_error_msg();
        err_clear_error_stack();
        if (take_in_damaged_submit_file(job_file)) return 1;
        err_add_error(kErrConfRead, job_file);
        new_dbg_str(kTrace, "failed to read job file <%s>: %s", job_file, error.c_str());
        return 0;
    }
    if (text(handle, SCHED_JOB_ID).empty()) {
        cconf_free_handle(job_file);
        take_in_damaged_submit_file(job_file);
        return 1;
    }
    bool dropped = false;
    int ok = handle_job(job_file, handle, &dropped);
    if (dropped) {
        cconf_remove_handle(job_file);
    } else {
        cconf_free_handle(job_file);
    }
    return ok;
}

int submit_to_active(int* stop) {
    err_clear_error_stack();
    daemon_channel().establish();
    if (!read_submit_daemon_conf()) return 0;
    if (sched_get_private_dir() == nullptr) return 0;
    for (const std::string& path : scan_job_files(".submit")) {
        if (!submit_handle_job_file(path.c_str()))
            write_log_line(submit_log, "%s", err_get_error_msg());
        err_clear_error_stack();
        raise_stop(SCHED_DAEMON_SUBMIT, stop);
        if (*stop) break;
    }
    config.first_cycle = false;
    if (!read_submit_daemon_conf()) return 0;
    return internal_jobs_cycle() ? 1 : 0;
}

int intakelauncher_main(GAhandle) {
    dbg_init_debug("CV_INTAKELAUNCHER");
    if (!cvs_startup(SCHED_DAEMON_SUBMIT, &submit_log)) {
        new_dbg_str(kTrace, "startup procedure failed. aborting...\n");
        return 0;
    }
    vx::platform::event::NamedEvent refresh;
    refresh.open(kRefreshEvent);
    set_daemon_channel_code(33);
    set_scan_handler(SCHED_DAEMON_SUBMIT, submit_handle_job_file);
    int stop = 0;
    cconf_init(kCacheRows);
    if (!read_submit_daemon_conf() || !internal_jobs_init()) {
        new_dbg_str(kTrace, "failed to get scan frequency. exiting...\n");
        write_log_line(submit_log, "cannot start: %s", err_get_error_msg());
        stop = 1;
    }
    if (!stop) wait_for_own_pid_file(SCHED_DAEMON_SUBMIT);
    while (!stop && !check_update_status()) {
        raise_stop(SCHED_DAEMON_SUBMIT, &stop);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    time_t last_clean = 0;
    while (!stop) {
        tzset();
        submit_to_active(&stop);
        auto start = std::chrono::steady_clock::now();
        while (!stop && std::chrono::steady_clock::now() - start <
                            std::chrono::seconds(config.scan_frequency)) {
            if (refresh.wait(1000) == vx::platform::event::WaitResult::kSignalled) break;
            scan_thread_private_dir(&stop, SCHED_DAEMON_SUBMIT);
        }
        cvs_start_cache_garbage_collector_by_time_dependency(config.cache_frequency, &last_clean);
        raise_stop(SCHED_DAEMON_SUBMIT, &stop);
    }
    daemon_channel().close();
    cvs_shutdown(SCHED_DAEMON_SUBMIT, submit_log);
    submit_log = nullptr;
    return 1;
}

}  // namespace jobplanner
