#include "jobctl_fields.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "keytables.h"
#include "plantables.h"

namespace {

using FieldMap = std::unordered_map<std::string, job_field>;

// Every field by "name" (the first of that name) and by "section/name".
void index_table(FieldMap* map, const cf_key_def* rows, int count, bool sched) {
    std::string section;
    for (int i = 0; i < count; ++i) {
        const cf_key_def& row = rows[i];
        if (row.type == CF_TYPE_SECTION) {
            section = row.key_name != nullptr ? row.key_name : "";
            continue;
        }
        if (row.key_name == nullptr) continue;
        job_field field = {row.constant, row.type, sched};
        map->emplace(row.key_name, field);
        map->emplace(section + "/" + row.key_name, field);
    }
}

const FieldMap& job_fields() {
    static const FieldMap map = [] {
        FieldMap fields;
        index_table(&fields, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                    false);
        return fields;
    }();
    return map;
}

const FieldMap& sched_fields() {
    static const FieldMap map = [] {
        FieldMap fields;
        index_table(&fields, get_plantables_file_table(), get_Num_PlantablesFile(), true);
        return fields;
    }();
    return map;
}

const FieldMap& rollback_fields() {
    static const FieldMap map = [] {
        FieldMap fields;
        index_table(&fields, GetEdgeRolbckTable(), GetEdgeRolbckNum(), false);
        return fields;
    }();
    return map;
}

job_field lookup(const FieldMap& map, const std::string& key, bool sched) {
    auto found = map.find(key);
    return found != map.end() ? found->second : job_field{-1, -1, sched};
}

}  // namespace

job_field job_key(const char* name, const char* section) {
    std::string key = section != nullptr ? std::string(section) + "/" + name : name;
    return lookup(job_fields(), key, false);
}

job_field rollback_key(const char* section, const char* name) {
    return lookup(rollback_fields(), std::string(section) + "/" + name, false);
}

job_field sched_key(const char* name) {
    return lookup(sched_fields(), name, true);
}

conf_handle* new_job_definition() {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return nullptr;
    if (conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
        conf_set_table(handle, get_plantables_file_table(), get_Num_PlantablesFile()))
        return handle;
    conf_free_handle(&handle);
    return nullptr;
}
