// The installation's own files that keep credentials: the active eraser's
// parameter files, the failover file, the password database, the NVO
// node files and the TKL files.
#include <cstring>

#include "keytables.h"
#include "rotator.h"

namespace rotator {

namespace {

// A directory or file to visit: false when its existence cannot be told.
bool present(const char* path, bool* found) {
    *found = false;
    if (path == nullptr) {
        err_add_error(ERR_GEN_GENERAL, "a file name of the installation is unknown");
        return false;
    }
    Existence state = existence(path);
    if (state == Existence::kError) return false;
    *found = state == Existence::kPresent;
    return true;
}

void tkl_file(Run& run, const char* path, uint32_t mask, const char* shown) {
    bool found = false;
    if (present(path, &found)) {
        if (!found) return;
        Handle handle;
        if (handle.ok() && cf_read_update_and_write(handle.get(), mask, &run.params, path, 1))
            return;
    }
    run.report.failure(std::string("Failed to change password for tkl file <") + shown + ">");
}

}  // namespace

bool active_eraser_update_passwd(Run& run) {
    run.check_termination();
    run.report.timed("Starting update of Active Eraser files\n\n");
    const char* directory = keytables_get_eraser_dir();
    bool found = false;
    if (!present(directory, &found)) return false;
    if (found && !handle_eraser_cfs(run, directory, "Active Eraser", kSchedulerJob, true))
        return false;
    run.report.blank();
    run.report.timed("Finished update of Active Eraser files\n\n");
    return true;
}

bool failover_cf_update_passwd(Run& run) {
    run.check_termination();
    run.report.timed("Starting update of Active Failover files\n\n");
    const char* file = keytables_get_failover_file_name();
    bool found = false;
    if (!present(file, &found)) return false;
    if (found) {
        Handle handle;
        if (!handle.bind(get_FailoverTable(), get_Num_Failover()) ||
            !handle.bind(get_FailoverSchedTable(), get_Num_FailoverSched()) ||
            !handle.bind(get_FailoverJobTable(), get_Num_FailoverJob()))
            return false;
        if (!cf_read_update_and_write(handle.get(),
                                      E_RPL_ZEPHLANE_PASS | E_PLANTABLES_SATELLITE_USER_PASS,
                                      &run.params, file, 1))
            run.report.failure(std::string("Failed to change password for file <") + file + ">");
    }
    run.report.blank();
    run.report.timed("Finished update of Active Failover files\n\n");
    return true;
}

bool credstore_update_passwd(Run& run) {
    run.check_termination();
    run.report.timed("Starting update of Users Definition list.\n\n");
    valid_user* users = nullptr;
    int count = 0;
    const char* file = keytables_get_password_file_name();
    if (file == nullptr || !vu_em_get_users(&users, &count, file, 0)) {
        err_add_error(CREDTOOLS_ERR_GETVU);
        return false;
    }
    bool changed = false, ok = true;
    for (int i = 0; ok && i < count; ++i) {
        valid_user& user = users[i];
        // A virtual user (one with a password of the database's own) is
        // not an account of the host: only system passwords change.
        if (user.password_flag) continue;
        int needed = 0;
        ok = is_passwd_update_needed_intern(user.password, nullptr, user.user_name, user.domain, 0,
                                            &run.params, &needed) != 0;
        if (ok && needed) {
            std::snprintf(user.password, sizeof user.password, "%s", run.params.new_password);
            changed = true;
        }
    }
    if (ok && changed && !vu_set_users(users, count, 1)) {
        err_add_error(CREDTOOLS_ERR_SETVU);
        ok = false;
    }
    for (int i = 0; i < count; ++i) explicit_bzero(users[i].password, sizeof users[i].password);
    vu_free_users_list(users);
    if (!ok) return false;
    run.report.blank();
    run.report.timed("Finished update of Users Definition list.\n\n");
    return true;
}

bool nvo_update_passwd(Run& run) {
    run.check_termination();
    run.report.timed("Starting update of NVO files\n\n");
    const char* directory = keytables_get_em_dir();
    bool found = false;
    if (!present(directory, &found)) return false;
    if (found) {
        Handle handle;
        std::vector<Entry> files;
        if (!handle.bind(keytables_get_em_node_table(),
                         keytables_get_em_node_table_keys_number()) ||
            !generate_dirs_list(directory, "*", 1000, 1, &files))
            return false;
        for (const Entry& entry : files) {
            if (entry.kind != 1 || ends_with_nocase(entry.path, ".temp") ||
                ends_with_nocase(entry.path, ".lock"))
                continue;
            run.check_termination();
            if (!cf_read_update_and_write(handle.get(), E_EM_NODE_LOGON_PASS, &run.params,
                                          entry.path.c_str(), 1))
                run.report.failure("Failed to change password for nvo file <" + entry.path + ">");
        }
    }
    run.report.blank();
    run.report.timed("Finished update of NVO files\n\n");
    return true;
}

bool tkl_update_passwd(Run& run) {
    run.check_termination();
    run.report.timed("Starting update of TKL files\n\n");
    tkl_file(run, keytables_get_tkl_server_conf_file_name(), E_TKL_SERVICE_PASS, "server.conf");
    tkl_file(run, keytables_get_tkl_map_drive_cf_file_name(), E_TKL_MAP_DRIVE_PASS,
             "vx_map_drive.cf");
    run.report.blank();
    run.report.timed("Finished update of TKL files\n\n");
    return true;
}

}  // namespace rotator
