// Bringing the job store up to date once, before the interface server
// serves: report keys, job groups of scheduled instances, and the optional
// migration of application types.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "daemons/daemons.h"
#include "keytables.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kUpdateActionKey = 154;
constexpr int kRunningStatusKey = 156;
constexpr int kRefreshReports = 1;
constexpr int kMigrate = 2;
constexpr int kEdgeRollbackTypeKey = 1;
constexpr int kCoreApplicationTypeKey = 505;
constexpr const char kMigrationBanner[] = "QMT to J-5 Migration";

// The job file kind of an application type.
struct JobFileKind {
    int bits;
    const cf_key_def* (*table)();
    int32_t (*count)();
    bool migrated;  // its application type changes in a migration
    int32_t type_key;
    int (*refresh_reports)(conf_handle*, const char*);
};

const JobFileKind kKinds[] = {
    {2 | 16, keytables_get_sprd_cf_table, keytables_get_sprd_cf_keys_number, false, 0,
     sprd_update_reports},
    {256 | 512 | 1024, GetEdgeRolbckTable, GetEdgeRolbckNum, true, kEdgeRollbackTypeKey,
     erb_update_reports},
    {128, GetDstrbRolbckTable, GetDstrbRolbckNum, false, 0, drb_update_reports},
    {1 | 4 | 8 | 32 | 64 | 8192, keytables_get_job_cf_table, keytables_get_job_cf_keys_number, true,
     kCoreApplicationTypeKey, core_update_reports},
};

bool ends_with_ignoring_case(const std::string& name, const char* suffix) {
    size_t length = std::strlen(suffix);
    return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

bool is_job_file_name(const std::string& name, bool skip_filter_word) {
    for (const char* suffix : {".temp", ".lock", "tmp_submit", ".filter", ".fsched"})
        if (ends_with_ignoring_case(name, suffix)) return false;
    if (skip_filter_word && ends_with_ignoring_case(name, "Filter")) return false;
    std::string stem = name.substr(0, name.rfind('.'));
    return !(stem.size() > 5 && stem.compare(0, 4, "tmp_") == 0);
}

std::vector<std::string> private_files() {
    std::vector<std::string> names;
    const char* dir = sched_get_private_dir();
    if (dir == nullptr) return names;
    if (DIR* stream = opendir(dir)) {
        while (dirent* entry = readdir(stream)) {
            if (entry->d_type == DT_DIR) continue;
            names.emplace_back(entry->d_name);
        }
        closedir(stream);
    }
    return names;
}

// Changes the type when it has the bit; reports whether it did.
int update_app_type(conf_handle* handle, int32_t key, int bit, int new_type, bool* changed) {
    int32_t type = 0;
    if (!conf_get_int_field_by_const(handle, key, &type)) return 0;
    if ((type & bit) != 0) {
        *changed = true;
        return conf_set_int_field_by_const(handle, key, new_type);
    }
    return 1;
}

// The first rule that applies wins.
int migrate_type(conf_handle* handle, int32_t key, bool scheduler_file, bool edge_rollback,
                 bool* changed) {
    struct Rule {
        int bit;
        int new_type;
    };
    std::vector<Rule> rules;
    if (scheduler_file)
        rules = {{256, 1024}, {1, 8}, {32, 64}};
    else if (edge_rollback)
        rules = {{256, 1024}};
    else
        rules = {{1, 8}, {32, 64}};
    for (const Rule& rule : rules) {
        if (!update_app_type(handle, key, rule.bit, rule.new_type, changed)) return 0;
        if (*changed) break;
    }
    return 1;
}

int handle_jobs(int action, const char* location, int32_t type, const char* id) {
    Location where;
    if (!location_from_name(location, &where)) return 1;
    const JobFileKind* kind = nullptr;
    for (const JobFileKind& candidate : kKinds) {
        if ((type & candidate.bits) != 0) {
            kind = &candidate;
            break;
        }
    }
    if (kind == nullptr || !is_plain_job_id(id)) return 1;
    std::string dir = job_dir_of(where, id);
    std::string job_cf = join(dir, "job.cf");
    // job.cf is the job's own file: read and rewritten as its owner, so a
    // link in its place leads nowhere the owner could not go.
    ActingAs acting(directory_owner(dir));
    if (!acting.ok()) return 0;
    conf_handle* handle = nullptr;
    int ok = conf_allocate_handle(&handle) &&
             conf_set_table(handle, kind->table(), kind->count()) &&
             conf_read_file_to_handle(handle, job_cf.c_str());
    // The report keys follow the report files the job directory holds.
    if (ok && action == kRefreshReports) ok = kind->refresh_reports(handle, dir.c_str());
    if (ok && action == kMigrate && kind->migrated) {
        bool changed = false;
        ok = migrate_type(handle, kind->type_key, false, kind->type_key == kEdgeRollbackTypeKey,
                          &changed);
    }
    if (ok) ok = conf_write(handle, job_cf.c_str());
    conf_free_handle(&handle);
    return ok;
}

struct UpdateRun {
    int action;
    FILE* server_log;
    FILE* migration_log;
};

void log_both(const UpdateRun& run, const std::string& line) {
    write_log_line(run.server_log, "%s", line.c_str());
    if (run.action == kMigrate) {
        FILE* out = run.migration_log != nullptr ? run.migration_log : stdout;
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
    }
}

int handle_whole_job(const UpdateRun& run, conf_handle* handle, const std::string& file,
                     std::vector<std::string>* problems, bool last_pass) {
    std::string stem = file.substr(0, file.rfind('.'));
    if (stem.size() > 5 && stem.compare(0, 4, "tmp_") == 0) return 1;
    std::string path = join(sched_get_private_dir(), file);
    err_clear_error_stack();
    if (!file_exists(path)) return 1;  // moved meanwhile
    std::string name = stem;
    bool ok = conf_clean_handle(handle) &&
              conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()) &&
              conf_read_file_to_handle(handle, path.c_str());
    char* location = nullptr;
    char* id = nullptr;
    int32_t type = 0;
    std::string location_text, id_text;
    if (ok) {
        ok = conf_get_string_field_by_const(handle, SCHED_LOCATION, &location) &&
             conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type) &&
             conf_get_string_field_by_const(handle, SCHED_JOB_ID, &id);
        location_text = location != nullptr ? location : "";
        id_text = id != nullptr ? id : "";
        if (ok && !id_text.empty()) name = id_text;
    }
    // The internal eraser and failover jobs keep what they are.
    if (ok && (type & (2048 | 4096)) != 0) return 1;
    if (ok && run.action == kMigrate) {
        bool changed = false;
        ok = migrate_type(handle, SCHED_APPLICATION_TYPE, true, false, &changed) &&
             (!changed || conf_write(handle, path.c_str()));
    }
    if (ok) ok = handle_jobs(run.action, location_text.c_str(), type, id_text.c_str());
    if (ok) return 1;
    if (!last_pass && problems != nullptr) {
        problems->push_back(file);
        return 0;
    }
    log_both(run, std::string("\"") + kMigrationBanner + "\" failed to migrate job <" + name +
                      ">\n\t" + err_get_error_msg() + "\n");
    return 0;
}

int update_jobs(int action, FILE* server_log) {
    if (sched_get_private_dir() == nullptr) return 0;
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return 0;
    UpdateRun run{action, server_log, nullptr};
    if (action == kMigrate) {
        std::string log_name =
            join(keytables_get_logs_dir() != nullptr ? keytables_get_logs_dir() : "/tmp",
                 "QMT_to_J5_migration.log");
        run.migration_log = std::fopen(log_name.c_str(), "we");
        FILE* out = run.migration_log != nullptr ? run.migration_log : stdout;
        std::string dashes(79, '-');
        std::fprintf(out, "%s\nMigration of the job store from the QMT edition to J-5\n%s\n\n",
                     dashes.c_str(), dashes.c_str());
        log_both(run, std::string("Starting the \"") + kMigrationBanner + "\"...");
    }
    std::vector<std::string> problems;
    for (const std::string& file : private_files()) {
        if (!is_job_file_name(file, true)) continue;
        if (!handle_whole_job(run, handle, file, &problems, false))
            new_dbg_str(kTrace, "update of <%s> failed: %s", file.c_str(), err_get_error_msg());
    }
    for (const std::string& file : problems) handle_whole_job(run, handle, file, nullptr, true);
    if (action == kMigrate) {
        log_both(run, std::string("\"") + kMigrationBanner + "\" completed.");
        if (run.migration_log != nullptr) std::fclose(run.migration_log);
    }
    conf_free_handle(&handle);
    return 1;
}

// Scheduled instances of ordinary jobs belong to their father's group.
int handle_schedulled_instance_intern(conf_handle* handle, const std::string& path, int32_t type,
                                      const char* id) {
    char* father = nullptr;
    if (!conf_get_string_field_by_const(handle, SCHED_FATHER_ID, &father)) return 0;
    if (father == nullptr || *father == '\0') return 1;
    for (int excluded : {4, 16, 32, 64, 512, 2048, 4096})
        if (type == excluded) return 1;
    std::string group = father;
    if (!conf_set_string_field_by_const(handle, SCHED_JOB_GROUP, group.c_str()) ||
        !conf_write(handle, path.c_str())) {
        return 0;
    }
    const char* filter_dir = sched_get_filter_dir();
    if (filter_dir == nullptr) return 0;
    mkdir(filter_dir, 0755);
    std::string marker = join(filter_dir, std::string(id) + ".fsched");
    unlink(marker.c_str());
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return system_error();
    fchmod(fd, 0666);
    close(fd);
    return 1;
}

int update_job_group_for_schedulled_instances_intern(FILE* server_log) {
    for (const std::string& file : private_files()) {
        if (!is_job_file_name(file, false)) continue;
        std::string path = join(sched_get_private_dir(), file);
        conf_handle* handle = nullptr;
        char* id = nullptr;
        int32_t type = 0;
        bool ok = conf_allocate_handle(&handle) &&
                  conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()) &&
                  conf_read_file_to_handle(handle, path.c_str()) &&
                  conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type) &&
                  conf_get_string_field_by_const(handle, SCHED_JOB_ID, &id);
        if (!ok) {
            write_log_line(server_log, "cannot read job file <%s>: %s", file.c_str(),
                           err_get_error_msg());
        } else if (!handle_schedulled_instance_intern(handle, path, type,
                                                      id != nullptr ? id : "")) {
            write_log_line(server_log, "cannot set the group of <%s>: %s", file.c_str(),
                           err_get_error_msg());
        }
        conf_free_handle(&handle);
    }
    return 1;
}

// Each registry write is retried: the value is what makes the step once.
void set_migration_value(const char* value) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (new_reg_set_key_value("SOFTWARE\\Vantorix", "QMT2J-5", REG_SZ, value,
                                  static_cast<uint32_t>(std::strlen(value) + 1),
                                  REG_ROOT_LOCAL_MACHINE, 0)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

// The interface server's log, where the update writes its lines.
FILE* update_log = nullptr;

}  // namespace jobplanner

using namespace jobplanner;

extern "C" int sched_check_updates(void) {
    const char* conf = sched_get_conf_file_name();
    conf_handle* handle = nullptr;
    int32_t action = 0;
    if (conf == nullptr || !conf_allocate_handle(&handle) ||
        !conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) ||
        !conf_set_lock_use_on_handle(handle, 1) || !conf_read_file_to_handle(handle, conf) ||
        !conf_get_int_field_by_const(handle, kUpdateActionKey, &action)) {
        conf_free_handle(&handle);
        return 0;
    }
    bool ok = true;
    if (action == 0 || action == 1) {
        ok = conf_set_int_field_by_const(handle, kRunningStatusKey, 1) && conf_write(handle, conf);
        if (ok && action == 0) {
            ok = update_jobs(kRefreshReports, update_log);
            action = 1;
        }
        if (ok) ok = update_job_group_for_schedulled_instances_intern(update_log);
    }
    if (ok) {
        ok = conf_set_int_field_by_const(handle, kUpdateActionKey, 2) &&
             conf_set_int_field_by_const(handle, kRunningStatusKey, 0) && conf_write(handle, conf);
    }
    conf_free_handle(&handle);
    if (!ok) return 0;
    int migration = 0;
    if (!sched_is_signaled_for_migration(&migration)) return 0;
    if (!migration) return 1;
    if (update_jobs(kMigrate, update_log)) {
        set_migration_value("1");
        err_clear_error_stack();
        return 1;
    }
    set_migration_value("2");
    return 0;
}
