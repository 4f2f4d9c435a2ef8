// Installation roots, the names built below them, and the service ports.
//
// Roots come from the registry (HKEY_LOCAL_MACHINE) once per thread; every
// other name is its base name, "/" and a fixed part, built on first use and
// kept in the thread's names cache until keytables_names_clean.
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "baselib.h"
#include "baselib/path_names.h"
#include "keytables.h"
#include "names/names_internal.h"

namespace kt {
namespace {

constexpr const char* kModule = "vx_names";

struct RootSource {
    const char* key;
    const char* value;
    bool is_installation_root;  // trimmed, and 4112 when missing
};

constexpr RootSource kRootSources[kRootCount] = {
    {"SOFTWARE\\Vantorix", "RootDir", true},
    {"SOFTWARE\\Vantorix\\J5", "RootDir", true},
    {"SOFTWARE\\Vantorix\\HXB", "RootDir", true},
    {"SOFTWARE\\Vantorix\\NVO", "RootDir", true},
    {"SOFTWARE\\Vantorix\\TKL", "RootDir", true},
    {"SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory", false},
};

constexpr const char* kVantorixKey = "SOFTWARE\\Vantorix";

struct NameSpec {
    NameId base;
    const char* part;
};

NameSpec spec_of(NameId id) {
    switch (id) {
#define VX_NAME(name, base, part) \
    case NameId::name:            \
        return {NameId::base, part};
#include "names/name_table.def"
#undef VX_NAME
        default:
            return {NameId::count, nullptr};
    }
}

// A registry text value up to its first NUL; false when it cannot be read
// (the registry's errors stay on the stack).
bool read_registry_text(const char* key, const char* value, std::string* text) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key, value, &data, &count, REG_ROOT_LOCAL_MACHINE)) return false;
    text->assign(data, strnlen(data, count));
    new_reg_free(&data);
    return true;
}

// Trailing separators go, so that joining never doubles one; "/" stays. The
// root is a folder of this host, whose "\" is a byte of its name.
void trim_separators(std::string* root) {
    *root = vx::names::tidy_root(*root, vx::names::Form::kUnix);
}

const char* root(ThreadBlock* block, NameId id) {
    auto index = static_cast<size_t>(id);
    auto& slot = block->names[index];
    if (slot) return slot->c_str();
    const RootSource& source = kRootSources[index];
    std::string text;
    if (!read_registry_text(source.key, source.value, &text)) {
        // The registry's reasons stay on the stack even when the thread's
        // alternative serves.
        const auto& alternative = block->alternatives[index];
        if (!alternative) {
            if (source.is_installation_root) err_add_error(kErrNoRoot);
            return nullptr;
        }
        text = *alternative;
    }
    if (source.is_installation_root) trim_separators(&text);
    slot = std::move(text);
    return slot->c_str();
}

const char* joined(ThreadBlock* block, NameId id, NameId base_id, const std::string& part) {
    auto& slot = block->names[static_cast<size_t>(id)];
    const char* base = name(base_id);
    if (base == nullptr) return nullptr;
    slot = std::string(base) + "/" + part;
    return slot->c_str();
}

const char* build(ThreadBlock* block, NameId id) {
    if (static_cast<size_t>(id) < kRootCount) return root(block, id);
    switch (id) {
        case NameId::environment: {
            std::string text;
            if (!read_registry_text(kVantorixKey, "Environment", &text)) return nullptr;
            block->names[static_cast<size_t>(id)] = std::move(text);
            return block->names[static_cast<size_t>(id)]->c_str();
        }
        case NameId::ssl_control_file_name:
            return joined(block, id, NameId::config_dir, "SSL/ssl_control.conf");
        case NameId::ssl_data_file_name:
            return joined(block, id, NameId::config_dir, "SSL/ssl_data.conf");
        case NameId::hubservice_logfile_name:
            block->hubservice_pid = getpid();
            return joined(block, id, NameId::logs_dir,
                          "hubservice_" + std::to_string(block->hubservice_pid) + ".log");
        default: {
            NameSpec spec = spec_of(id);
            return joined(block, id, spec.base, spec.part);
        }
    }
}

int set_alternative(NameId id, const char* dir, const char* function, const char* parameter) {
    if (dir == nullptr) {
        err_set_error(ERR_GEN_PARAMS, function, parameter);
        return 0;
    }
    ThreadBlock* block = thread_block();
    if (block == nullptr) return 0;
    try {
        block->alternatives[static_cast<size_t>(id)] = std::string(dir);
    } catch (const std::bad_alloc&) {
        out_of_memory(function, kModule, __LINE__);
        return 0;
    }
    return 1;
}

// The port rule: a configured service name must resolve; without one the
// well-known service, else the fixed port.
int port_by_rule(uint16_t* port, const char* value_name, const char* service, uint16_t fallback,
                 const char* function) {
    if (port == nullptr) {
        err_set_error(ERR_GEN_PARAMS, function, "port");
        return 0;
    }
    std::string configured;
    if (read_registry_text(kVantorixKey, value_name, &configured)) {
        // A value of digits is the port itself: an installation (or a test)
        // need not add an entry to the services database.
        if (!configured.empty() && configured.size() <= 5 &&
            configured.find_first_not_of("0123456789") == std::string::npos) {
            unsigned long number = std::stoul(configured);
            if (number > 0 && number <= 65535) {
                *port = static_cast<uint16_t>(number);
                return 1;
            }
        }
        return cv_net_resolve_service(configured.c_str(), CV_NET_TCP, port);
    }
    err_clear_error_stack();
    if (cv_net_resolve_service(service, CV_NET_TCP, port)) return 1;
    err_clear_error_stack();
    *port = fallback;
    return 1;
}

bool is_control_connection_type(int application_type) {
    static constexpr int kControlTypes[] = {1, 2, 4, 8, 32, 256, 2048, 4096, 8192, 16384};
    for (int type : kControlTypes) {
        if (type == application_type) return true;
    }
    return false;
}

}  // namespace

void out_of_memory(const char* function, const char* module, int line) {
    err_set_error(ERR_GEN_MEMORY, function, module, line);
}

const char* name(NameId id) {
    ThreadBlock* block = thread_block();
    if (block == nullptr) return nullptr;
    auto& slot = block->names[static_cast<size_t>(id)];
    if (slot && !(id == NameId::hubservice_logfile_name && block->hubservice_pid != getpid())) {
        return slot->c_str();
    }
    try {
        return build(block, id);
    } catch (const std::bad_alloc&) {
        slot.reset();
        out_of_memory("keytables name", kModule, __LINE__);
        return nullptr;
    }
}

}  // namespace kt

using kt::NameId;

extern "C" {

#define KT_NAME_GETTER(id)                               \
    KEYTABLES_API const char* keytables_get_##id(void) { \
        return kt::name(NameId::id);                     \
    }
#define VX_NAME(id, base, part) KT_NAME_GETTER(id)
#include "names/name_table.def"
KT_NAME_GETTER(root_dir)
KT_NAME_GETTER(j5_root_dir)
KT_NAME_GETTER(hxb_root_dir)
KT_NAME_GETTER(nvo_root_dir)
KT_NAME_GETTER(tkl_root_dir)
KT_NAME_GETTER(zlane_dir)
KT_NAME_GETTER(hubservice_logfile_name)
KT_NAME_GETTER(environment)
#undef VX_NAME
#undef KT_NAME_GETTER

#define VX_ALTERNATIVE(name)                                                              \
    KEYTABLES_API int keytables_set_alternative_##name(const char* dir) {                 \
        return kt::set_alternative(NameId::name, dir, "keytables_set_alternative_" #name, \
                                   "alternative_" #name);                                 \
    }
VX_ALTERNATIVE(root_dir)
VX_ALTERNATIVE(j5_root_dir)
VX_ALTERNATIVE(hxb_root_dir)
VX_ALTERNATIVE(nvo_root_dir)
VX_ALTERNATIVE(tkl_root_dir)
VX_ALTERNATIVE(zlane_dir)
#undef VX_ALTERNATIVE

KEYTABLES_API const char* keytables_get_cscript_image_name(void) {
    return "cscript";
}

KEYTABLES_API const char* keytables_get_ssl_config_file_name(int application_type) {
    return kt::name(kt::is_control_connection_type(application_type) ? NameId::ssl_control_file_name
                                                                     : NameId::ssl_data_file_name);
}

KEYTABLES_API int keytables_get_connhub_port_number(uint16_t* port) {
    return kt::port_by_rule(port, "VxServiceName", "vantorix$cm", 2837,
                            "keytables_get_connhub_port_number");
}

KEYTABLES_API int keytables_get_sched_port_number(uint16_t* port) {
    return kt::port_by_rule(port, "ScdServiceName", "vantorix$scheduler", 8908,
                            "keytables_get_sched_port_number");
}

KEYTABLES_API void keytables_names_clean(void) {
    kt::ThreadBlock* block = kt::thread_block();
    if (block == nullptr) return;
    for (auto& slot : block->names) slot.reset();
    for (auto& slot : block->alternatives) slot.reset();
}

}  // extern "C"
