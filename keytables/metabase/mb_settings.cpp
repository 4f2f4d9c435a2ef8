// The job file's IIS metabase settings: display texts of the replication,
// element and logic types, the job-file key of each per-element setting,
// the replication type of a job, web site identifiers and the parent and
// child halves of a virtual directory's name.
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "metabase/mb_internal.h"

namespace kt::mb {
namespace {

constexpr const char* kReplicationTypes[] = {"Content only", "IIS Metabase only",
                                             "Content and IIS Metabase"};
constexpr const char* kEntitySingular[] = {"Web Site", "Virtual Directory", "Application Pool"};
constexpr const char* kEntityPlural[] = {"Web Sites", "Virtual Directories", "Application Pools"};
constexpr const char* kLogicTypes[] = {"Mirror", "Merge"};

constexpr int kElementTypes = 3;
constexpr int kSettingKinds = 13;

// Job-file constant of each setting kind: web site, virtual directory,
// application pool (-1: application pools have no such setting).
constexpr int32_t kSettingConstants[kSettingKinds][kElementTypes] = {
    {1370, 1371, 1372}, {1302, 1305, 1308}, {1303, 1306, 1309}, {1304, 1307, 1310},
    {1313, 1316, 1319}, {1314, 1317, 1320}, {1315, 1318, 1321}, {1341, 1347, 1349},
    {1342, 1348, 1350}, {1337, 1343, -1},   {1338, 1344, -1},   {1339, 1345, -1},
    {1340, 1346, -1},
};

template <size_t N>
const char* text_of(const char* const (&texts)[N], int value) {
    return value >= 0 && static_cast<size_t>(value) < N ? texts[value] : "";
}

}  // namespace

bool split_parent_and_child(const std::string& name, std::string* parent, std::string* child) {
    size_t slash = name.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == name.size()) return false;
    *parent = name.substr(0, slash);
    *child = name.substr(slash + 1);
    return true;
}

std::string saved_error_text() {
    return err_get_error_msg();
}

void restore_error_text(const std::string& text) {
    err_clear_error_stack();
    if (!text.empty()) err_add_text_error(text.c_str());
}

}  // namespace kt::mb

using namespace kt::mb;

extern "C" {

KEYTABLES_API const char* getMbRepTypeStr(int replication_type) {
    return text_of(kReplicationTypes, replication_type);
}

KEYTABLES_API const char* getMbEntityTypeStr(int element_type, int plural) {
    return plural ? text_of(kEntityPlural, element_type) : text_of(kEntitySingular, element_type);
}

KEYTABLES_API const char* getMbLogicTypeStr(int logic) {
    return text_of(kLogicTypes, logic);
}

KEYTABLES_API char* getMbElementIdentifierStr(int element_type, const char* key, char* buffer,
                                              size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    buffer[0] = '\0';
    if (key == nullptr || element_type == RPL_IIS_METABASE_APPLICATION_POOL) return buffer;
    static const char kSites[] = "/LM/W3SVC/";
    const char* found = std::strstr(key, kSites);
    if (found == nullptr) return buffer;
    const char* digits = found + sizeof kSites - 1;
    size_t length = std::strspn(digits, "0123456789");
    // A cut identifier would name another site: none is better.
    if (length >= size) return buffer;
    std::memcpy(buffer, digits, length);
    buffer[length] = '\0';
    return buffer;
}

KEYTABLES_API int getCfConstByMetabaseType(int element_type, int kind, int32_t* constant) {
    if (constant == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "getCfConstByMetabaseType", "constant");
        return 0;
    }
    if (static_cast<unsigned>(kind) >= static_cast<unsigned>(kSettingKinds)) {
        err_set_error(kErrUnknownKind, kind);
        *constant = -1;
        return 0;
    }
    if (element_type >= 0 && element_type < kElementTypes)
        *constant = kSettingConstants[kind][element_type];
    return 1;
}

KEYTABLES_API int get_metabase_replication_type(conf_handle* job, int* type) {
    if (type == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "get_metabase_replication_type", "type");
        return 0;
    }
    int32_t value = 0;
    if (!conf_get_int_field_by_const(job, RPL_IIS_METABASE_REPLICATION_TYPE, &value)) return 0;
    *type = value;
    return 1;
}

KEYTABLES_API int is_metabase_replication_job(conf_handle* job, int* flag) {
    if (flag == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "is_metabase_replication_job", "flag");
        return 0;
    }
    int type = 0;
    if (!get_metabase_replication_type(job, &type)) return 0;
    *flag = type != 0 ? 1 : 0;
    return 1;
}

KEYTABLES_API int keytables_iis_metabase_extract_parent_and_child(const char* name, char* parent,
                                                                  size_t parent_size, char* child,
                                                                  size_t child_size) {
    constexpr const char* kFunction = "keytables_iis_metabase_extract_parent_and_child";
    if (name == nullptr || parent == nullptr || child == nullptr) {
        err_set_error(ERR_GEN_PARAMS, kFunction,
                      name == nullptr     ? "name"
                      : parent == nullptr ? "parent"
                                          : "child");
        return 0;
    }
    std::string parent_text, child_text;
    if (!split_parent_and_child(name, &parent_text, &child_text)) return 0;
    if (parent_text.size() >= parent_size || child_text.size() >= child_size) {
        err_set_error(ERR_GEN_PARAMS, kFunction,
                      parent_text.size() >= parent_size ? "parent_size" : "child_size");
        return 0;
    }
    std::memcpy(parent, parent_text.c_str(), parent_text.size() + 1);
    std::memcpy(child, child_text.c_str(), child_text.size() + 1);
    return 1;
}

KEYTABLES_API int cf_str_remove_end_sign(conf_handle* handle, int32_t constant, char sign) {
    if (handle == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "cf_str_remove_end_sign", "cf");
        return 0;
    }
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &value)) return 0;
    if (value == nullptr || *value == '\0') return 1;
    // The field's text belongs to the handle: work on a copy of it.
    char* copy = strdup(value);
    if (copy == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "cf_str_remove_end_sign", kModule, __LINE__);
        return 0;
    }
    size_t length = std::strlen(copy);
    int result = 1;
    if (copy[length - 1] == sign) {
        copy[length - 1] = '\0';
        result = conf_set_string_field_by_const(handle, constant, copy);
    }
    std::free(copy);
    return result;
}

}  // extern "C"
