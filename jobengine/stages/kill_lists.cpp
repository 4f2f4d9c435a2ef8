// The run's kill lists: kill_list.rpl names what the run started on the
// controller, remote_kill_list.cf what it started on the satellite together
// with what is needed to reach it. Both go through the cf engine's lock so
// the scheduler, which kills and removes entries, never loses a change.
#include <keytables.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

// remote_kill_list.cf keys.
enum : int32_t {
    kMachine = 1,
    kDomain = 2,
    kUser = 3,
    kPassword = 4,
    kUseAlternatePort = 6,
    kPort = 7,
    kProcessIds = 101,
    kProcessImageTypes = 102,
    kProcessKillModes = 103,
};

class CfFile {
  public:
    ~CfFile() {
        if (handle_) conf_free_handle(&handle_);
    }
    // A kill list serves while the run's processes live: it must outlast
    // the run being killed, which needs no flush of its directory (a power
    // loss ends those processes as well).
    bool open(const cf_key_def* table, int rows) {
        return conf_allocate_handle(&handle_) && conf_set_lock_use_on_handle(handle_, 1) &&
               conf_set_flush_data_only(handle_) && conf_set_table(handle_, table, rows);
    }
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

int failed() {
    core_debug_printf(" - Failed,\n<%s>\n", error_text().c_str());
    return 0;
}

bool open_remote_list(CfFile* file) {
    return file->open(get_RemoteKillList(), get_Num_RemoteKillList());
}

bool copy_session_information(conf_handle* job, conf_handle* list) {
    return conf_copy_string_field_by_const(job, jcf::kRemoteNode, list, kMachine) &&
           conf_copy_string_field_by_const(job, jcf::kDomain, list, kDomain) &&
           conf_copy_string_field_by_const(job, jcf::kUserName, list, kUser) &&
           conf_copy_string_field_by_const(job, jcf::kPassword, list, kPassword) &&
           conf_copy_bool_field_by_const(job, jcf::kUseAlternatePorts, list, kUseAlternatePort) &&
           conf_copy_int_field_by_const(job, jcf::kSatelliteInfoPort, list, kPort);
}

struct RemoteEntries {
    std::vector<std::string> ids;
    std::vector<int32_t> types;
    std::vector<int32_t> modes;
};

bool read_entries(conf_handle* list, RemoteEntries* entries) {
    return read_lines(list, kProcessIds, &entries->ids) &&
           read_int_list(list, kProcessImageTypes, &entries->types) &&
           read_int_list(list, kProcessKillModes, &entries->modes);
}

bool write_entries(conf_handle* list, const RemoteEntries& entries) {
    return write_lines(list, kProcessIds, entries.ids) &&
           write_int_list(list, kProcessImageTypes, entries.types) &&
           write_int_list(list, kProcessKillModes, entries.modes);
}

// The first entry that matches is replaced by the last one; false when
// nothing matched.
bool remove_entry(RemoteEntries* entries, const std::string& id, int type, int mode) {
    size_t count = std::min({entries->ids.size(), entries->types.size(), entries->modes.size()});
    for (size_t i = 0; i < count; ++i) {
        if (entries->ids[i] != id || entries->types[i] != type || entries->modes[i] != mode)
            continue;
        size_t last = count - 1;
        entries->ids[i] = entries->ids[last];
        entries->types[i] = entries->types[last];
        entries->modes[i] = entries->modes[last];
        entries->ids.resize(last);
        entries->types.resize(last);
        entries->modes.resize(last);
        return true;
    }
    return false;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int init_local_kill_list(void) {
    core_debug_printf("init_local_kill_list()->\n");
    jobengine::CfFile list;
    std::string path = jobengine::in_job_dir("kill_list.rpl");
    if (!list.open(vx_get_kill_list_cf_table(), vx_get_kill_list_cf_keys_number()) ||
        !jobengine::write_lines(list.get(), VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES, {}) ||
        !conf_write(list.get(), path.c_str()))
        return jobengine::failed();
    core_debug_printf("<-init_local_kill_list()\n");
    return 1;
}

int init_remote_kill_list(conf_handle* job) {
    core_debug_printf("init_remote_kill_list()->\n");
    jobengine::CfFile list;
    std::string path = jobengine::in_job_dir("remote_kill_list.cf");
    if (!jobengine::open_remote_list(&list) ||
        !jobengine::copy_session_information(job, list.get()) ||
        !jobengine::write_entries(list.get(), {}) || !conf_write(list.get(), path.c_str()))
        return jobengine::failed();
    core_debug_printf("<-init_remote_kill_list()\n");
    return 1;
}

int update_remote_kill_list(const char* process_id, int image_type, int kill_mode, int remove) {
    core_debug_printf("update_remote_kill_list()->\n");
    jobengine::CfFile list;
    std::string path = jobengine::in_job_dir("remote_kill_list.cf");
    jobengine::RemoteEntries entries;
    if (!jobengine::open_remote_list(&list) ||
        !conf_read_file_to_handle(list.get(), path.c_str()) ||
        !jobengine::read_entries(list.get(), &entries))
        return jobengine::failed();
    std::string id = process_id ? process_id : "";
    bool changed = true;
    if (!remove) {
        entries.ids.push_back(id);
        entries.types.push_back(image_type);
        entries.modes.push_back(kill_mode);
    } else {
        changed = jobengine::remove_entry(&entries, id, image_type, kill_mode);
    }
    if (changed &&
        (!jobengine::write_entries(list.get(), entries) || !conf_write(list.get(), path.c_str())))
        return jobengine::failed();
    core_debug_printf("<-update_remote_kill_list()\n");
    return 1;
}

}  // extern "C"
