// Reading a job's own file for the job list, only when it changed since
// the client last had it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "baselib.h"
#include "connection/protocol.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "query/job_cache.h"
#include "query/job_credentials.h"

namespace connhub {

namespace {

constexpr int kFileNameError = 27651;
constexpr int kAllocHandleError = 26632;
constexpr int kListReadError = 26636;
constexpr int kWriteBufferError = 34317;

// The reader's table and what it takes of it.
struct ReaderKind {
    ReaderKind(int32_t kind, const cf_key_def* rows_of, int count)
        : job_kind(kind), table(rows_of), rows(count) {}
    int32_t job_kind;
    const cf_key_def* table;
    int rows;
    const cf_key_def* query_table = nullptr;
    int query_rows = 0;
    std::vector<int32_t> list_keys;
};

// The job's folder: the given one, else the scheduler's alternate folder
// for a job moved between stores; a job that is gone is deleted.
bool get_real_job_path_and_dir(thread_data* state, const std::string& given,
                               const std::string& unique_id, std::string* folder, bool* deleted) {
    struct stat facts {};
    if (!given.empty() && stat(given.c_str(), &facts) == 0) {
        *folder = given;
        return true;
    }
    char alternate[4096] = {};
    if (state->sa != nullptr &&
        sa_get_job_alternate_dir(state->sa, unique_id.c_str(), alternate, sizeof alternate) &&
        alternate[0] != '\0') {
        *folder = alternate;
        return true;
    }
    err_clear_error_stack();
    if (!check_job_exists(unique_id)) {
        *deleted = true;
        return false;
    }
    folder->clear();
    return true;
}

// Stamps are whole seconds: a file modified in the second of the answer
// (or at a time ahead of the clock) may be written again within that
// second and keep its stamp. Until that second has passed such a file is
// sent as changed on every look, with a stamp one second before its time,
// so that the first look after that second sends it once more.
void set_status_by_time(time_t modified, int32_t client_stamp, JobFileAnswer* answer) {
    bool settling = modified >= time(nullptr);
    answer->stamp = static_cast<int32_t>(settling ? modified - 1 : modified);
    if (client_stamp == 0) {
        answer->status = kFileNew;
    } else {
        answer->status = !settling && client_stamp == answer->stamp ? kFileUnchanged : kFileChanged;
    }
}

// 0 unchanged, 1 changed, 3 new, 2 gone; false when the time cannot be read.
bool check_job_status(const std::string& file, int32_t client_stamp, JobFileAnswer* answer) {
    struct stat facts {};
    if (stat(file.c_str(), &facts) != 0) {
        if (errno == ENOENT) {
            answer->status = kFileDeleted;
            return true;
        }
        err_add_system_error(0);
        err_add_error(kAllocHandleError, "file");
        return false;
    }
    set_status_by_time(facts.st_mtime, client_stamp, answer);
    return true;
}

bool read_lists(conf_handle* handle, const std::vector<int32_t>& keys,
                std::vector<std::string>* lines) {
    for (int32_t key : keys) {
        char** list = nullptr;
        if (!conf_get_ml_string_field_by_const(handle, key, &list)) {
            err_add_error(kListReadError);
            return false;
        }
        for (char** at = list; at != nullptr && *at != nullptr; ++at) lines->emplace_back(*at);
    }
    return true;
}

// Renders the job file as the answer's buffer, restricted to a query
// table when one is given, and without its credentials unless the
// session may have them. The file is read into a handle of this answer
// alone: a handle bound to the job table holds every field of it (some
// 190 KB), and one kept per job listed grew the worker by that much for
// every job it had ever listed. A file is read only when it changed since
// the client had it, so the reading costs little.
bool build_job_details_answer_buffer(const std::string& file, const ReaderKind& kind,
                                     bool keys_only, bool want_list, bool credentials,
                                     const InstanceStage* stage, JobFileAnswer* answer) {
    conf_handle* read = nullptr;
    if (!conf_allocate_handle(&read) || !conf_set_table(read, kind.table, kind.rows) ||
        !conf_set_lock_use_on_handle(read, 1) || !conf_read_file_to_handle(read, file.c_str()) ||
        (stage != nullptr && !conf_set_int_field_by_const(read, job::kState, stage->stage))) {
        if (read != nullptr) conf_free_handle(&read);
        err_add_error(kAllocHandleError, "file");
        return false;
    }
    conf_handle* source = read;
    conf_handle* copy = nullptr;
    bool ok = true;
    if (kind.query_table != nullptr) {
        ok = conf_allocate_handle(&copy) &&
             conf_copy_handle_by_table(read, copy, kind.query_table, kind.query_rows);
        if (!ok) err_add_error(kAllocHandleError, "answer buffer");
        conf_free_handle(&read);
        source = copy;
    }
    if (ok && !credentials) remove_job_credentials(source);
    if (ok && want_list && !kind.list_keys.empty())
        ok = read_lists(source, kind.list_keys, &answer->list);
    // A copy made by a query table holds that table's keys only already.
    if (ok && keys_only && kind.query_table == nullptr &&
        !conf_use_only_table_on_write(source, 1)) {
        err_add_error(kAllocHandleError, "using table on write");
        ok = false;
    }
    char* rendered = nullptr;
    int length = 0;
    if (ok && !conf_write_buffer(source, &rendered, &length)) {
        err_add_error(kWriteBufferError, "enum_jobs");
        ok = false;
    }
    if (ok) answer->buffer.assign(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    if (read != nullptr) conf_free_handle(&read);
    if (copy != nullptr) conf_free_handle(&copy);
    return ok;
}

bool is_directory(const std::string& path) {
    struct stat facts {};
    return !path.empty() && stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// A job that ends has its folder moved into the archive, possibly while
// its file is being read: the folder it went to, when it is gone from
// where it was.
bool moved_folder(thread_data* state, const std::string& folder, const std::string& unique_id,
                  std::string* moved) {
    char alternate[4096] = {};
    if (folder.empty() || is_directory(folder) || state->sa == nullptr ||
        !sa_get_job_alternate_dir(state->sa, unique_id.c_str(), alternate, sizeof alternate) ||
        folder == alternate || !is_directory(alternate)) {
        return false;
    }
    *moved = alternate;
    return true;
}

int read_job(thread_data* state, const std::string& job_dir, const std::string& unique_id,
             const std::string& file_name, const ReaderKind& kind, bool keys_only,
             int32_t client_stamp, bool want_list, JobFileAnswer* answer,
             const InstanceStage* stage = nullptr) {
    // Most jobs are where the scheduler says: one look at their file tells
    // whether anything changed.
    std::string folder = job_dir;
    std::string file = job_dir + "/" + file_name;
    struct stat facts {};
    if (!job_dir.empty() && stat(file.c_str(), &facts) == 0) {
        // A stage taken from an instance's file changes the answer as that
        // file changes.
        time_t modified = facts.st_mtime;
        if (stage != nullptr && stage->modified > modified) modified = stage->modified;
        set_status_by_time(modified, client_stamp, answer);
    } else {
        if (!get_real_job_path_and_dir(state, job_dir, unique_id, &folder, &answer->deleted)) {
            return 0;
        }
        if (folder.empty()) {
            err_add_error(kFileNameError, "job_file_name");
            return 0;
        }
        file = folder + "/" + file_name;
        if (!check_job_status(file, client_stamp, answer)) return 0;
    }
    if (answer->status == kFileDeleted || answer->status == kFileUnchanged) return 1;
    if (build_job_details_answer_buffer(file, kind, keys_only, want_list,
                                        shows_job_credentials(*state, folder), stage, answer))
        return 1;
    std::string moved;
    if (!moved_folder(state, folder, unique_id, &moved)) return 0;
    err_clear_error_stack();
    file = moved + "/" + file_name;
    if (!check_job_status(file, client_stamp, answer)) return 0;
    if (answer->status == kFileDeleted || answer->status == kFileUnchanged) return 1;
    return build_job_details_answer_buffer(file, kind, keys_only, want_list,
                                           shows_job_credentials(*state, moved), stage, answer)
               ? 1
               : 0;
}

ReaderKind replication_reader(int32_t level) {
    ReaderKind kind(1, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    if (level == 0) {
        kind.query_table = keytables_basic_query_job_cf_table();
        kind.query_rows = keytables_basic_query_keys_number();
    }
    return kind;
}

}  // namespace

// A damaged file's answer keeps one stamp, older than any file's: the
// list sends it once, and a file that reads again replaces it.
constexpr int32_t kDamagedFileStamp = 1;

bool job_file_is_damaged(thread_data* state, const std::string& job_dir,
                         const std::string& unique_id, const std::string& file_name) {
    std::string folder = job_dir;
    std::string moved;
    if (moved_folder(state, folder, unique_id, &moved)) folder = moved;
    err_clear_error_stack();
    if (!is_directory(folder) || !check_job_exists(unique_id)) return false;
    std::string file = folder + "/" + file_name;
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat facts {};
    bool regular = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    close(fd);
    if (!regular) return false;
    // Read as text alone, without the job's table: what does not read so
    // is damaged whatever its kind.
    conf_handle* read = nullptr;
    bool readable = conf_allocate_handle(&read) && conf_read_file_to_handle(read, file.c_str());
    if (read != nullptr) conf_free_handle(&read);
    err_clear_error_stack();
    return !readable;
}

void damaged_job_file_answer(int32_t client_stamp, JobFileAnswer* answer) {
    *answer = JobFileAnswer{};
    answer->stamp = kDamagedFileStamp;
    answer->status = client_stamp == 0                   ? kFileNew
                     : client_stamp == kDamagedFileStamp ? kFileUnchanged
                                                         : kFileChanged;
    conf_handle* empty = nullptr;
    char* rendered = nullptr;
    int length = 0;
    if (conf_allocate_handle(&empty) && conf_write_buffer(empty, &rendered, &length))
        answer->buffer.assign(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    if (empty != nullptr) conf_free_handle(&empty);
    err_clear_error_stack();
}

bool read_instance_stage(const std::string& instance_dir, InstanceStage* stage) {
    std::string file = instance_dir + "/job.cf";
    struct stat facts {};
    if (instance_dir.empty() || stat(file.c_str(), &facts) != 0) return false;
    conf_handle* read = nullptr;
    bool ok = conf_allocate_handle(&read) &&
              conf_set_table(read, keytables_get_job_cf_table(),
                             keytables_get_job_cf_keys_number()) &&
              conf_set_lock_use_on_handle(read, 1) && conf_read_file_to_handle(read, file.c_str()) &&
              conf_get_int_field_by_const(read, job::kState, &stage->stage);
    if (read != nullptr) conf_free_handle(&read);
    if (!ok) {
        // An instance that ends meanwhile leaves the job's own stage.
        err_clear_error_stack();
        return false;
    }
    stage->modified = facts.st_mtime;
    return true;
}

int vx_get_app_details(thread_data* state, const std::string& job_dir, int32_t level,
                       bool keys_only, int32_t client_stamp, const std::string& unique_id,
                       const std::string& file_name, JobFileAnswer* answer,
                       const InstanceStage* stage) {
    if (level != 0 && level != 1 && level != 2) {
        err_add_error(QMTSVR_MSGKND, static_cast<int>(level));
        return 0;
    }
    return read_job(state, job_dir, unique_id, file_name, replication_reader(level),
                    level == 0 ? true : keys_only, client_stamp, false, answer, stage);
}

int vx_get_rollback_details(thread_data* state, const std::string& job_dir, bool keys_only,
                            int32_t client_stamp, const std::string& unique_id,
                            const std::string& file_name, JobFileAnswer* answer) {
    ReaderKind kind(512, GetEdgeRolbckTable(), GetEdgeRolbckNum());
    return read_job(state, job_dir, unique_id, file_name, kind, keys_only, client_stamp, false,
                    answer);
}

int vx_get_sprd_details(thread_data* state, const std::string& job_dir, bool keys_only,
                        int32_t client_stamp, const std::string& unique_id, bool want_list,
                        JobFileAnswer* answer) {
    ReaderKind kind(2, keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number());
    kind.list_keys = {104, 124};
    return read_job(state, job_dir, unique_id, "job.cf", kind, keys_only, client_stamp, want_list,
                    answer);
}

int vx_get_sprd_rollback_details(thread_data* state, const std::string& job_dir, bool keys_only,
                                 int32_t client_stamp, const std::string& unique_id, bool want_list,
                                 JobFileAnswer* answer) {
    ReaderKind kind(128, GetDstrbRolbckTable(), GetDstrbRolbckNum());
    kind.list_keys = {603};
    return read_job(state, job_dir, unique_id, "job.cf", kind, keys_only, client_stamp, want_list,
                    answer);
}

}  // namespace connhub
