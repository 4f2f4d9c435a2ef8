// Job files a crash, a full disk or a stray write left unreadable: seen
// for what they are, and written anew as a job that has failed, so that
// the job is listed with the reason and its owner can delete it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>

#include "control/control.h"
#include "daemons/daemons.h"
#include "platform/fd.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

// A job file is a few KB; anything far larger is no job file either.
constexpr off_t kLargestJobFile = 16 << 20;

// The file as root reads it, never through a link; false when it is gone
// or no regular file (nothing to judge then).
bool read_plain_file(const std::string& path, std::string* content) {
    vx::platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat facts {};
    if (!fd.valid() || fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    if (facts.st_size > kLargestJobFile) {
        content->assign(1, '\0');  // read as garbage below
        return true;
    }
    char block[8192];
    for (;;) {
        ssize_t got = read(fd.get(), block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        content->append(block, static_cast<size_t>(got));
    }
}

std::string text_field(conf_handle* handle, int32_t key) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &value) || value == nullptr) return {};
    return value;
}

}  // namespace

bool job_file_is_damaged(const std::string& job_file, std::string* reason) {
    std::string content;
    if (!read_plain_file(job_file, &content)) return false;
    if (content.find_first_not_of(" \t\r\n") == std::string::npos) {
        *reason = "it is empty";
        return true;
    }
    conf_handle* handle = nullptr;
    bool read = conf_allocate_handle(&handle) &&
                conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()) &&
                conf_read_file_to_handle(handle, job_file.c_str());
    std::string named = read ? text_field(handle, SCHED_JOB_ID) : std::string();
    conf_free_handle(&handle);
    err_clear_error_stack();
    if (!read) {
        // Gone meanwhile is no damage.
        if (!file_exists(job_file)) return false;
        *reason = "it does not read as a job file";
        return true;
    }
    if (!named.empty()) return false;
    *reason = "it names no job";
    return true;
}

int rebuild_damaged_job_file(const std::string& job_file, const std::string& id, Location where,
                             const std::string& message, std::string* kept) {
    std::string dir = job_dir_of(where, id.c_str());
    JobOwner owner = directory_owner(dir);
    if (!owner.known) {
        err_add_error(kErrGetDir, dir.c_str());
        return 0;
    }
    // What was there stays with the job, for a look; root's alone, since
    // a job file holds its owner's password.
    std::string damaged;
    *kept = join(dir, std::string(kDamagedJobFileName));
    if (!read_plain_file(job_file, &damaged) || !write_job_dir_file(*kept, damaged)) return 0;
    time_t before = modification_time(job_file);
    int32_t now = static_cast<int32_t>(std::time(nullptr));
    conf_handle* handle = nullptr;
    bool ok =
        conf_allocate_handle(&handle) &&
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()) &&
        conf_set_owner_only(handle) &&
        conf_set_string_field_by_const(handle, SCHED_LOCATION, location_name(where)) &&
        conf_set_string_field_by_const(handle, SCHED_JOB_ID, id.c_str()) &&
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_ERROR) &&
        conf_set_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, SCHED_STATE_ERROR) &&
        conf_set_int_field_by_const(handle, SCHED_APPLICATION_TYPE, 1) &&
        conf_set_int_field_by_const(handle, SCHED_SUBMIT_TIME,
                                    before != 0 ? static_cast<int32_t>(before) : now) &&
        // Ended now: the archive's keeping policy counts from here, never
        // from the epoch (which would purge the job before its owner saw it).
        conf_set_int_field_by_const(handle, SCHED_END_TIME, now) &&
        conf_set_string_field_by_const(handle, SCHED_USER_NAME, owner_name(owner.uid).c_str()) &&
        conf_set_string_field_by_const(handle, SCHED_USER_DOMAIN, "") &&
        conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG,
                                                    message.c_str(), nullptr) &&
        conf_write(handle, job_file.c_str());
    conf_free_handle(&handle);
    if (!ok) return 0;
    keep_time_ahead(job_file, before);
    return 1;
}

bool take_in_damaged_job_file(const std::string& job_file, Location where, FILE* log) {
    std::string id = strip_file_suffix(job_file.substr(job_file.rfind('/') + 1));
    std::string reason;
    if (!is_plain_job_id(id.c_str()) || !job_file_is_damaged(job_file, &reason)) return false;
    std::string message = "QMT-E-The job's scheduler record could not be read (" + reason +
                          "): the job was ended as failed";
    std::string kept;
    if (!rebuild_damaged_job_file(job_file, id, where, message, &kept)) {
        // A job without a directory has nothing to show: told once.
        static std::set<std::string> reported;
        if (reported.insert(job_file).second)
            write_log_line(log, "job file <%s> cannot be read (%s) and cannot be replaced: %s",
                           job_file.c_str(), reason.c_str(), err_get_error_msg());
        err_clear_error_stack();
        return false;
    }
    write_log_line(
        log, "job file <%s> cannot be read (%s): job %s ended as failed, the file kept as <%s>",
        job_file.c_str(), reason.c_str(), id.c_str(), kept.c_str());
    err_clear_error_stack();
    return true;
}

}  // namespace jobplanner
