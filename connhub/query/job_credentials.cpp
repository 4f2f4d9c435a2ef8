#include "query/job_credentials.h"

#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <utility>
#include <vector>

#include "keytables.h"
#include "plantables.h"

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

// Calls visit with each credential row and the name of its section.
void for_each_credential(const KeyTable& table,
                         const std::function<void(const char*, const cf_key_def&)>& visit) {
    const char* section = nullptr;
    for (int i = 0; i < table.second; ++i) {
        const cf_key_def& row = table.first[i];
        if (row.type == CF_TYPE_SECTION) {
            section = row.key_name;
        } else if (section != nullptr && is_job_credential(row)) {
            visit(section, row);
        }
    }
}

KeyTable job_file_table() {
    return {keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
}

// A credential's text; empty when the handle has none.
std::string text_of(conf_handle* handle, const cf_key_def& row) {
    std::string text;
    char* value = nullptr;
    if (row.type == CF_TYPE_STRING &&
        conf_get_string_field_by_const(handle, row.constant, &value)) {
        text = value != nullptr ? value : "";
    } else if (row.type == CF_TYPE_ML_STRING &&
               conf_get_ml_string_field_by_const_as_string(handle, row.constant, &value)) {
        text = value != nullptr ? value : "";
        if (value != nullptr) explicit_bzero(value, text.size());
        cv_free(&value);
    }
    err_clear_error_stack();
    return text;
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

bool is_job_credential(const cf_key_def& row) {
    // A number kept enciphered (a port) tells nothing of anyone's logon.
    return (row.flags & CF_FLAG_ENCRYPTED) != 0 &&
           (row.type == CF_TYPE_STRING || row.type == CF_TYPE_ML_STRING);
}

bool has_job_credentials(conf_handle* handle) {
    bool found = false;
    for_each_credential(job_file_table(), [&](const char*, const cf_key_def& row) {
        std::string text = found ? std::string() : text_of(handle, row);
        found = found || !text.empty();
        explicit_bzero(text.data(), text.size());
    });
    return found;
}

bool copy_job_credentials(conf_handle* from, conf_handle* to) {
    bool ok = true;
    for_each_credential(job_file_table(), [&](const char*, const cf_key_def& row) {
        ok = ok &&
             (row.type == CF_TYPE_STRING
                  ? conf_copy_string_field_by_const(from, row.constant, to, row.constant)
                  : conf_copy_ml_string_field_by_const(from, row.constant, to, row.constant)) != 0;
    });
    return ok;
}

}  // namespace connhub
