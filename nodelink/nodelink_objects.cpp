// Stored objects: templates, preferences and defaults, kept on this host in
// the installation's directories or on the controller; their storage,
// retrieval, deletion and enumeration.
#include "nodelink_objects.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "keytables.h"
#include "plantables.h"

using namespace nodelink;

namespace {

constexpr int kHxbFlag = 0x2000;
constexpr uint32_t kRemoteObjectTypes = VX_TEMPLATE_USER_SPECIFIC | VX_CONTAINER_USER_SPECIFIC |
                                        VX_TEMPLATE_COMMON | VX_CONTAINER_COMMON |
                                        VX_J5_TEMPLATE_USER_SPECIFIC | VX_J5_TEMPLATE_COMMON;

struct KindEntry {
    uint32_t type;
    const char* word;
};

const KindEntry kKinds[] = {
    {VX_TEMPLATE_USER_SPECIFIC, "template"},
    {VX_PREFERENCES_USER_SPECIFIC, "preferences"},
    {VX_DEFAULTS_USER_SPECIFIC, "defaults"},
    {VX_CONTAINER_USER_SPECIFIC, "container"},
    {VX_TEMPLATE_COMMON, "template"},
    {VX_PREFERENCES_COMMON, "preferences"},
    {VX_DEFAULTS_COMMON, "defaults"},
    {VX_CONTAINER_COMMON, "container"},
    {VX_TEMPLATE_LOCAL, "template"},
    {VX_PREFERENCES_LOCAL, "preferences"},
    {VX_DEFAULTS_LOCAL, "defaults"},
    {VX_CONTAINER_LOCAL, "container"},
    {VX_ROLLBACK_DEFAULTS_LOCAL, "defaults"},
    {VX_ROLLBACK_DEFAULTS_COMMON, "defaults"},
    {VX_ROLLBACK_DEFAULTS_USER_SPECIFIC, "defaults"},
    {VX_CORE_DEFAULTS_LOCAL, "defaults"},
    {VX_J5_TEMPLATE_USER_SPECIFIC, "template"},
    {VX_J5_PREFERENCES_USER_SPECIFIC, "preferences"},
    {VX_J5_DEFAULTS_USER_SPECIFIC, "defaults"},
    {VX_J5_CONTAINER_USER_SPECIFIC, "container"},
    {VX_J5_TEMPLATE_COMMON, "template"},
    {VX_J5_PREFERENCES_COMMON, "preferences"},
    {VX_J5_DEFAULTS_COMMON, "defaults"},
    {VX_J5_CONTAINER_COMMON, "container"},
    {VX_J5_TEMPLATE_LOCAL, "template"},
    {VX_J5_PREFERENCES_LOCAL, "preferences"},
    {VX_J5_DEFAULTS_LOCAL, "defaults"},
    {static_cast<uint32_t>(VX_J5_CONTAINER_LOCAL), "container"},
};

bool is_local_file_type(uint32_t type) {
    return type == VX_TEMPLATE_LOCAL || type == VX_PREFERENCES_LOCAL || type == VX_DEFAULTS_LOCAL ||
           type == VX_ROLLBACK_DEFAULTS_LOCAL || type == VX_CORE_DEFAULTS_LOCAL ||
           type == VX_J5_PREFERENCES_LOCAL;
}

std::string dir_or_empty(const char* dir) {
    return dir != nullptr ? dir : "";
}

// build_object_file_name: "<directory>/<base name>.cf" of a local object.
bool build_object_file_name(const nodelink_object_request* request, int flags, std::string* file) {
    const char* function = "build_object_file_name";
    std::string dir;
    std::string base;
    switch (request->object_type) {
        case VX_TEMPLATE_LOCAL:
            if (!check_component(request->object_name, function, "request")) return false;
            dir = dir_or_empty((flags & kHxbFlag) ? keytables_get_hxb_template_dir()
                                                  : keytables_get_template_dir());
            base = request->object_name;
            break;
        case VX_PREFERENCES_LOCAL:
            dir = dir_or_empty(keytables_get_preferences_dir());
            base = "preferences";
            break;
        case VX_DEFAULTS_LOCAL:
            dir = dir_or_empty(keytables_get_preferences_dir());
            base = "defaults";
            break;
        case VX_ROLLBACK_DEFAULTS_LOCAL:
            dir = dir_or_empty(keytables_get_preferences_dir());
            base = "rollback_defaults";
            break;
        case VX_CORE_DEFAULTS_LOCAL:
            dir = dir_or_empty(keytables_get_j5_preferences_dir());
            if (!dir.empty()) dir += "/defaults";
            base = "core";
            break;
        case VX_J5_PREFERENCES_LOCAL:
            dir = dir_or_empty(keytables_get_j5_preferences_dir());
            base = "preferences";
            break;
        default:
            return param_error(function, "request");
    }
    if (dir.empty()) return false;  // the installation's names said why
    *file = dir + "/" + base + ".cf";
    return true;
}

// The not-found report of a local object: the system's text, then 25097.
int report_missing(const nodelink_object_request* request, const std::string& path) {
    errno = ENOENT;
    err_set_system_error(0);
    err_add_error(ERR_CONEX, kind_word(request->object_type),
                  request->object_name != nullptr ? request->object_name : path.c_str());
    return 0;
}

// Templates and job defaults hold an enciphered password, and the handle
// has no key table to tell the writer so: their files are the owner's alone.
// Preferences hold none and stay as they were.
bool holds_password(uint32_t type) {
    return type == VX_TEMPLATE_LOCAL || type == VX_DEFAULTS_LOCAL ||
           type == VX_ROLLBACK_DEFAULTS_LOCAL;
}

// Job defaults get a readable copy without their secrets beside them: the
// accounts that cannot open the defaults read it instead.
bool has_public_copy(uint32_t type) {
    return type == VX_DEFAULTS_LOCAL || type == VX_ROLLBACK_DEFAULTS_LOCAL;
}

bool write_public_copy(uint32_t type, const std::string& file) {
    if (type == VX_ROLLBACK_DEFAULTS_LOCAL) {
        const cf_key_def* tables[] = {GetEdgeRolbckTable()};
        int counts[] = {GetEdgeRolbckNum()};
        return keytables_write_public_copy(file.c_str(), tables, counts, 1) != 0;
    }
    const cf_key_def* tables[] = {keytables_get_job_cf_table(), get_plantables_file_table()};
    int counts[] = {keytables_get_job_cf_keys_number(), get_Num_PlantablesFile()};
    return keytables_write_public_copy(file.c_str(), tables, counts, 2) != 0;
}

// A console's preferences and the job and rollback defaults its Defaults
// buttons keep are each account's own: they are kept in the account's own
// registry root (which lies where only that account may write), and the
// installation's file in the shared preferences folder is only the starting
// copy of an account that has kept none yet; no console writes it. One
// account's columns, filters or defaults so never replace another's, an
// account that may not write the shared folder still keeps its own, and the
// C API, which reads the same copy, submits with the defaults the account
// chose. The defaults' enciphered password so stays in the account's own
// file (0600).
struct AccountObject {
    uint32_t type;
    const char* key;
    const char* value;
};

constexpr const char* kAccountPreferencesKey = "SOFTWARE\\Vantorix\\Console Preferences";

// The J-5 distribution defaults' core file is also what the core defaults
// object reads: the account's own first.
constexpr AccountObject kAccountObjects[] = {
    {VX_PREFERENCES_LOCAL, kAccountPreferencesKey, "QMT"},
    {VX_J5_PREFERENCES_LOCAL, kAccountPreferencesKey, "J5"},
    {VX_DEFAULTS_LOCAL, kAccountDefaultsKey, "Job"},
    {VX_ROLLBACK_DEFAULTS_LOCAL, kAccountDefaultsKey, "Rollback"},
    {VX_CORE_DEFAULTS_LOCAL, kAccountDefaultsKey, kAccountDistributionCoreValue},
};

const AccountObject* account_object(uint32_t type) {
    for (const AccountObject& object : kAccountObjects) {
        if (object.type == type) return &object;
    }
    return nullptr;
}

bool store_account_object(const AccountObject& object, const std::string& text) {
    return store_account_text(object.key, object.value, text);
}

// The account's own copy, when it has kept one; false (and no error) when
// it has none.
bool retrieve_account_object(const AccountObject& object, char** buffer, int* size) {
    std::string text;
    if (!retrieve_account_text(object.key, object.value, &text)) return false;
    *buffer = static_cast<char*>(std::malloc(text.size() + 1));
    bool ok = *buffer != nullptr;
    if (ok) {
        std::memcpy(*buffer, text.data(), text.size());
        (*buffer)[text.size()] = '\0';
        *size = static_cast<int>(text.size());
    }
    wipe_text(&text);
    return ok || memory_error("nodelink_retrieve_object", __LINE__);
}

bool store_local_object(const nodelink_object_request* request, const char* buffer, int size,
                        int flags) {
    if (const AccountObject* own = account_object(request->object_type))
        return store_account_object(*own, std::string(buffer, static_cast<size_t>(size)));
    std::string file;
    if (!build_object_file_name(request, flags, &file)) return false;
    std::string text(buffer, static_cast<size_t>(size));  // the reader wants a terminated text
    conf_handle* handle = nullptr;
    std::string dir = file.substr(0, file.rfind('/'));
    bool ok =
        (gf_is_dir(dir.c_str()) == 1 || gf_make_path(dir.c_str(), 0755)) &&
        conf_allocate_handle(&handle) && conf_read_buffer_to_handle(handle, text.c_str()) &&
        (!holds_password(request->object_type) || conf_set_owner_only(handle)) &&
        conf_write(handle, file.c_str()) &&
        (!has_public_copy(request->object_type) || write_public_copy(request->object_type, file));
    conf_free_handle(&handle);
    return ok;
}

bool retrieve_local_object(const nodelink_object_request* request, int flags, char** buffer,
                           int* size) {
    if (const AccountObject* own = account_object(request->object_type);
        own != nullptr && retrieve_account_object(*own, buffer, size))
        return true;
    std::string file;
    if (!build_object_file_name(request, flags, &file)) return false;
    if (!gf_file_exist_no_error(file.c_str())) return report_missing(request, file);
    // An account that may not open the defaults reads them without their
    // secrets.
    if (has_public_copy(request->object_type) && access(file.c_str(), R_OK) != 0 &&
        errno == EACCES) {
        char* copy = keytables_public_copy_name(file.c_str());
        if (copy != nullptr && gf_file_exist_no_error(copy)) file = copy;
        keytables_free(&copy);
    }
    conf_handle* handle = nullptr;
    char* text = nullptr;
    int length = 0;
    bool ok = conf_allocate_handle(&handle) && conf_read_file_to_handle(handle, file.c_str()) &&
              conf_write_buffer(handle, &text, &length);
    if (ok) {
        *buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        ok = *buffer != nullptr || memory_error("nodelink_retrieve_object", __LINE__);
        if (ok) {
            std::memcpy(*buffer, text, static_cast<size_t>(length));
            (*buffer)[length] = '\0';
            *size = length;
        }
    }
    conf_free_buffer(&text);
    conf_free_handle(&handle);
    return ok;
}

// A local listing: directories are J5 templates; a file is a template
// named up to its last ".cf".
void list_local_objects(const std::string& dir, stored_object_search_context* context) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return;
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat facts {};
        if (::stat((dir + "/" + name).c_str(), &facts) != 0) continue;
        stored_object_search_context::Record record;
        if (S_ISDIR(facts.st_mode)) {
            record.type = VX_J5_TEMPLATE_LOCAL;
        } else {
            record.type = VX_TEMPLATE_LOCAL;
            size_t cf = name.rfind(".cf");
            if (cf != std::string::npos) name.erase(cf);
        }
        record.name = name;
        context->records.push_back(std::move(record));
    }
    ::closedir(stream);
}

bool list_remote_objects(nodelink_session* session, uint32_t mask,
                         stored_object_search_context* context) {
    if (session == nullptr) return param_error("nodelink_init_stored_object_enum", "session");
    Message message;
    cvm_message* m = nullptr;
    return prepare_query(message, API_REQUEST_QUERY, API_REQUEST_OBJECT_LIST) &&
           cvm_set_int((m = message.get()), API_REQUEST_OBJECT_TYPE, mask) &&
           exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
           expect_code(m, API_ANSWER_OBJECT_LIST) && read_object_records(m, context);
}

}  // namespace

namespace nodelink {

void wipe_text(std::string* text) {
    volatile char* bytes = text->data();
    for (size_t i = 0; i < text->size(); ++i) bytes[i] = 0;
    text->clear();
}

bool store_account_text(const char* key, const char* value, const std::string& text) {
    // Only a text the reader takes is kept: a damaged one would be read
    // back as the defaults at every start.
    conf_handle* handle = nullptr;
    char* normal = nullptr;
    int length = 0;
    bool ok = conf_allocate_handle(&handle) && conf_read_buffer_to_handle(handle, text.c_str()) &&
              conf_write_buffer(handle, &normal, &length);
    if (ok) {
        std::string kept(normal, static_cast<size_t>(length));
        while (!kept.empty() && (kept.back() == '\0' || kept.back() == '\xFF')) kept.pop_back();
        ok = new_reg_set_key_value(key, value, REG_BINARY, kept.data(),
                                   static_cast<uint32_t>(kept.size()), REG_ROOT_CURRENT_USER,
                                   0) == 1;
        wipe_text(&kept);
    }
    // The defaults' text holds the enciphered password: no copy is left.
    if (normal != nullptr) std::memset(normal, 0, static_cast<size_t>(length));
    conf_free_buffer(&normal);
    conf_free_handle(&handle);
    return ok;
}

bool retrieve_account_text(const char* key, const char* value, std::string* text) {
    // The stack as it was, to put back when there is no copy of its own.
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count_before = 0;
    err_get_stack_desc(&entries, &bytes, &count_before);
    std::vector<char> saved(reinterpret_cast<const char*>(entries),
                            reinterpret_cast<const char*>(entries) + (entries ? bytes : 0));
    char* stored = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(key, value, &stored, &count, REG_ROOT_CURRENT_USER) != 1) {
        // No copy of its own yet, or a root that cannot be read: the
        // installation's copy follows.
        err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(saved.data()), bytes,
                           count_before);
        return false;
    }
    text->assign(stored, count);
    std::memset(stored, 0, count);
    new_reg_free(&stored);
    while (!text->empty() && text->back() == '\0') text->pop_back();
    return true;
}

bool delete_account_text(const char* key, const char* value) {
    std::string left;
    if (!retrieve_account_text(key, value, &left)) return true;  // none kept
    wipe_text(&left);
    return new_reg_delete_value(key, value, REG_ROOT_CURRENT_USER) == 1;
}

const char* kind_word(uint32_t type) {
    for (const KindEntry& kind : kKinds) {
        if (kind.type == type) return kind.word;
    }
    return nullptr;
}

bool known_kind(uint32_t type) {
    if (kind_word(type) != nullptr) return true;
    err_set_error(ERR_OBJKND, static_cast<int>(type));
    return false;
}

std::string name_of(const nodelink_object_request* request) {
    return request->object_name != nullptr ? request->object_name : "";
}

bool check_component(const char* name, const char* function, const char* argument) {
    return keytables_is_path_component(name) || param_error(function, argument);
}

bool add_request(cvm_message* m, int type_code, int name_code,
                 const nodelink_object_request* request) {
    bool ok = cvm_set_int(m, static_cast<int16_t>(type_code), request->object_type);
    if (ok && request->object_name != nullptr)
        ok = cvm_set_string(m, static_cast<int16_t>(name_code), request->object_name);
    return ok || (err_add_error(ERR_OBJPROC), false);
}

bool read_object_records(cvm_message* m, stored_object_search_context* context) {
    stored_object_search_context::Record record;
    bool any = false;
    int16_t code = 0;
    while (next_code(m, &code)) {
        int32_t number = 0;
        bool ok = true;
        switch (code) {
            case API_END_OF_STRUCT:
                if (any) context->records.push_back(std::move(record));
                record = {};
                any = false;
                continue;
            case API_ANSWER_OBJECT_TYPE:
                ok = get_int(m, &number);
                record.type = static_cast<uint32_t>(number);
                break;
            case API_ANSWER_OBJECT_NAME:
                ok = get_string(m, &record.name);
                break;
            case API_ANSWER_OBJECT_DESCRIPTION:
                ok = get_string(m, &record.description);
                break;
            case API_ANSWER_OBJECT_JOBS_NUM:
                ok = get_int(m, &record.jobs_count);
                break;
            default:
                if (!skip_unknown(m, code)) return false;
                continue;
        }
        if (!ok) return false;
        any = true;
    }
    return true;
}

}  // namespace nodelink

int nodelink_store_object_ex(nodelink_session* session, const nodelink_object_request* request,
                             const char* buffer, int size, int application_flags) {
    const char* function = "nodelink_store_object";
    if (request == nullptr) return param_error(function, "request");
    if (buffer == nullptr) return param_error(function, "object_buffer");
    if (size <= 0) return param_error(function, "object_buffer_size");
    if (!known_kind(request->object_type)) return 0;
    uint32_t type = request->object_type;
    if (type == VX_TEMPLATE_LOCAL || type == VX_PREFERENCES_LOCAL || type == VX_DEFAULTS_LOCAL ||
        type == VX_ROLLBACK_DEFAULTS_LOCAL || type == VX_J5_PREFERENCES_LOCAL)
        return store_local_object(request, buffer, size, application_flags) ? 1 : 0;
    if (session == nullptr) return param_error(function, "session");
    Message message;
    cvm_message* m = nullptr;
    bool ok =
        prepare_query(message, API_REQUEST_SET, API_REQUEST_STORE_OBJECT) &&
        add_request((m = message.get()), API_REQUEST_OBJECT_TYPE, API_REQUEST_OBJECT_NAME, request);
    if (ok && !cvm_set_void(m, API_REQUEST_OBJECT_DATA, buffer, static_cast<uint32_t>(size))) {
        err_add_error(ERR_OBJPROC);
        ok = false;
    }
    return ok && exchange(session, m) ? 1 : 0;
}

int nodelink_store_object(nodelink_session* session, const nodelink_object_request* request,
                          const char* buffer, int size) {
    return nodelink_store_object_ex(session, request, buffer, size, 1);
}

int nodelink_retrieve_object_ex(nodelink_session* session, const nodelink_object_request* request,
                                char** buffer, int* size, int application_flags) {
    const char* function = "nodelink_retrieve_object";
    if (request == nullptr) return param_error(function, "request");
    if (buffer == nullptr || size == nullptr) return param_error(function, "object_buffer");
    *buffer = nullptr;
    *size = 0;
    if (!known_kind(request->object_type)) return 0;
    if (is_local_file_type(request->object_type))
        return retrieve_local_object(request, application_flags, buffer, size) ? 1 : 0;
    if (session == nullptr) return param_error(function, "session");
    Message message;
    cvm_message* m = nullptr;
    std::string data;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_RETRIEVE_OBJECT) &&
              add_request((m = message.get()), API_REQUEST_OBJECT_TYPE, API_REQUEST_OBJECT_NAME,
                          request) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_RETRIEVE_OBJECT) &&
              read_void(m, API_ANSWER_OBJECT_DATA, &data) &&
              terminated_copy(data, buffer, function);
    if (!ok) return 0;
    *size = static_cast<int>(data.size());
    return 1;
}

int nodelink_retrieve_object(nodelink_session* session, const nodelink_object_request* request,
                             char** buffer, int* size) {
    return nodelink_retrieve_object_ex(session, request, buffer, size, 1);
}

// Kept apart from the stored objects' values, so no name given here can
// replace an account's preferences or job defaults.
constexpr const char* kAccountSettingsKey = "SOFTWARE\\Vantorix\\Console Settings";

int nodelink_store_account_settings(const char* name, const char* buffer, int size) {
    const char* function = "nodelink_store_account_settings";
    if (name == nullptr || *name == '\0') return param_error(function, "name");
    if (buffer == nullptr || size <= 0) return param_error(function, "buffer");
    std::string text(buffer, static_cast<size_t>(size));
    bool kept = store_account_text(kAccountSettingsKey, name, text);
    wipe_text(&text);
    return kept ? 1 : 0;
}

int nodelink_retrieve_account_settings(const char* name, char** buffer, int* size) {
    const char* function = "nodelink_retrieve_account_settings";
    if (buffer == nullptr || size == nullptr) return param_error(function, "buffer");
    *buffer = nullptr;
    *size = 0;
    if (name == nullptr || *name == '\0') return param_error(function, "name");
    std::string text;
    if (!retrieve_account_text(kAccountSettingsKey, name, &text)) return 0;
    bool copied = terminated_copy(text, buffer, function);
    if (copied) *size = static_cast<int>(text.size());
    wipe_text(&text);
    return copied ? 1 : 0;
}

int nodelink_delete_object_ex(nodelink_session* session, const nodelink_object_request* request,
                              int application_flags) {
    const char* function = "nodelink_delete_object";
    if (request == nullptr) return param_error(function, "request");
    uint32_t type = request->object_type;
    if (!known_kind(type)) return 0;
    if (type == VX_TEMPLATE_LOCAL) {
        std::string file;
        return build_object_file_name(request, application_flags, &file) &&
                       gf_delete_plain_file(file.c_str())
                   ? 1
                   : 0;
    }
    if (type == VX_PREFERENCES_LOCAL || type == VX_DEFAULTS_LOCAL ||
        type == VX_J5_PREFERENCES_LOCAL)
        return param_error(function, "request");
    if (session == nullptr) return param_error(function, "session");
    if (request->object_name == nullptr) return param_error(function, "object_name");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_SET, API_REQUEST_DELETE_OBJECT) &&
              add_request((m = message.get()), API_REQUEST_OBJECT_TYPE, API_REQUEST_OBJECT_NAME,
                          request) &&
              exchange(session, m);
    return ok ? 1 : 0;
}

int nodelink_delete_object(nodelink_session* session, const nodelink_object_request* request) {
    return nodelink_delete_object_ex(session, request, 1);
}

stored_object_search_context* nodelink_init_stored_object_enum_ex(nodelink_session* session,
                                                                  uint32_t type_mask,
                                                                  int application_flags) {
    auto* context = new (std::nothrow) stored_object_search_context();
    if (context == nullptr) {
        memory_error("nodelink_init_stored_object_enum", __LINE__);
        return nullptr;
    }
    bool ok = true;
    uint32_t local = VX_CONTAINER_LOCAL | VX_TEMPLATE_LOCAL | VX_J5_TEMPLATE_LOCAL;
    if (type_mask & local) {
        const char* dir = (type_mask & VX_TEMPLATE_LOCAL)
                              ? ((application_flags & kHxbFlag) ? keytables_get_hxb_template_dir()
                                                                : keytables_get_template_dir())
                          : (type_mask & VX_CONTAINER_LOCAL) ? keytables_get_container_dir()
                                                             : keytables_get_j5_template_dir();
        ok = dir != nullptr;
        if (ok) list_local_objects(dir, context);
    } else if (type_mask & kRemoteObjectTypes) {
        ok = list_remote_objects(session, type_mask, context);
    }
    if (ok) return context;
    delete context;
    return nullptr;
}

stored_object_search_context* nodelink_init_stored_object_enum(nodelink_session* session,
                                                               uint32_t type_mask) {
    return nodelink_init_stored_object_enum_ex(session, type_mask, 1);
}

nodelink_stored_object* nodelink_get_next_stored_object(stored_object_search_context* context) {
    if (context == nullptr || context->position >= context->records.size()) return nullptr;
    const auto& record = context->records[context->position++];
    auto* result =
        static_cast<nodelink_stored_object*>(std::malloc(sizeof(nodelink_stored_object)));
    if (result == nullptr) {
        memory_error("nodelink_get_next_stored_object", __LINE__);
        return nullptr;
    }
    result->object_type = record.type;
    result->object_name = record.name.c_str();
    return result;
}

int nodelink_restart_stored_object_enum(stored_object_search_context* context) {
    if (context == nullptr) return param_error("nodelink_restart_stored_object_enum", "context");
    context->position = 0;
    return 1;
}

int nodelink_close_stored_object_enum(stored_object_search_context* context) {
    delete context;
    return 1;
}
