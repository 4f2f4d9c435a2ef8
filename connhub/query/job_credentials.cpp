#include "query/job_credentials.h"

#include <sys/stat.h>

#include <functional>
#include <utility>
#include <vector>

#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "query/job_folder_access.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

using KeyTable = std::pair<const cf_key_def*, int>;

// The tables of the files a job's folder holds and of the scheduler's
// record; these mark which of their fields are credentials.
std::vector<KeyTable> job_key_tables() {
    return {
        {keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()},
        {keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()},
        {GetEdgeRolbckTable(), GetEdgeRolbckNum()},
        {GetDstrbRolbckTable(), GetDstrbRolbckNum()},
        {get_plantables_file_table(), get_Num_PlantablesFile()},
    };
}

// A credential is a text field kept enciphered; a number kept so (a port)
// tells nothing of anyone's logon.
bool is_credential(const cf_key_def& row) {
    return (row.flags & CF_FLAG_ENCRYPTED) != 0 &&
           (row.type == CF_TYPE_STRING || row.type == CF_TYPE_ML_STRING);
}

// Calls visit with each credential row and the name of its section.
void for_each_credential(const KeyTable& table,
                         const std::function<void(const char*, const cf_key_def&)>& visit) {
    const char* section = nullptr;
    for (int i = 0; i < table.second; ++i) {
        const cf_key_def& row = table.first[i];
        if (row.type == CF_TYPE_SECTION) {
            section = row.key_name;
        } else if (section != nullptr && is_credential(row)) {
            visit(section, row);
        }
    }
}

std::string text_of(conf_handle* handle, int32_t constant) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &value)) {
        err_clear_error_stack();
        return {};
    }
    return value != nullptr ? value : "";
}

// The stored text where the new job leaves it empty.
bool take_empty_field(conf_handle* stored, conf_handle* definition, int32_t constant) {
    if (!text_of(definition, constant).empty()) return true;
    std::string kept = text_of(stored, constant);
    bool ok = kept.empty() || conf_set_string_field_by_const(definition, constant, kept.c_str());
    wipe(kept);
    return ok;
}

// Whether the new job logs on where the stored one did, as it did: a
// stored password goes nowhere else.
bool same_logon(conf_handle* stored, conf_handle* definition) {
    for (int32_t key : {job::kRemoteNode, job::kUserName, job::kDomain}) {
        if (text_of(stored, key) != text_of(definition, key)) return false;
    }
    return true;
}

}  // namespace

bool shows_job_credentials(const thread_data& state, const std::string& job_dir) {
    if (state.uid == 0) return true;
    struct stat facts {};
    return !job_dir.empty() && lstat(job_dir.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == state.uid;
}

void remove_job_credentials(conf_handle* handle) {
    for (const KeyTable& table : job_key_tables()) {
        for_each_credential(table, [handle](const char* section, const cf_key_def& row) {
            conf_remove_field(handle, section, row.key_name);
        });
    }
}

bool take_stored_credentials(thread_data* state, const std::string& job_id,
                             conf_handle* definition) {
    // Only a privileged session may replace a job that is not its own.
    if (state->privileged == 0 || job_id.empty() || state->sa == nullptr) return true;
    char folder[4096] = {};
    if (!sa_get_job_dir(state->sa, job_id.c_str(), folder, sizeof folder)) {
        // The replace itself tells what is wrong with the job.
        err_clear_error_stack();
        return true;
    }
    std::string job_dir = folder;
    if (shows_job_credentials(*state, job_dir)) return true;
    const KeyTable table{keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
    support::ConfFile stored;
    {
        JobFolderAccess access(*state, job_id, job_dir);
        if (!stored.read(job_dir + "/job.cf", table.first, table.second)) {
            err_clear_error_stack();
            return true;
        }
    }
    if (!same_logon(stored.handle(), definition)) return true;
    bool ok = true;
    for_each_credential(table, [&](const char*, const cf_key_def& row) {
        ok = ok && (row.type != CF_TYPE_STRING ||
                    take_empty_field(stored.handle(), definition, row.constant));
    });
    return ok;
}

}  // namespace connhub
