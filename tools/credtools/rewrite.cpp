// The rewrite of one configuration file: each field kind finds its
// credentials and replaces the passwords the decision selects; the file is
// written back only when something changed.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "credtools_internal.h"

namespace {

using credtools::Credential;
using credtools::fail_text;

constexpr int32_t kNoKey = -1;

struct PlainKind {
    uint32_t bit;
    int32_t password, machine, user, domain;
};
// Kinds whose password sits in one field of the file's key table.
constexpr PlainKind kPlainKinds[] = {
    {E_RPL_ZEPHLANE_PASS, 603, 54, 602, 604},
    {E_PLANTABLES_USER_PASS, 10803, kNoKey, 10801, 10802},
    {E_PLANTABLES_SATELLITE_USER_PASS, 11804, 11801, 11802, 11803},
    {E_PLANTABLES_DEMAND_PASS, 12003, kNoKey, 12001, 12002},
    {E_SPRD_SUBMIT_PASS, 112, kNoKey, 111, 113},
    {E_ERB_REMOTE_PASS, 553, 601, 602, 603},
    {E_DRB_SUBMIT_PASS, 552, kNoKey, 551, 553},
    {E_VXE_CF_USER_PASS, 5, 3, 4, 6},
    {E_REMOTE_KILL_LIST_SESSION_USER_PASS, 4, 1, 3, 2},
};

struct ListKind {
    uint32_t bit;
    int32_t nodes, users, domains, passwords;
};
constexpr ListKind kListKinds[] = {
    {E_SPRD_EDGES_PASS, 104, 251, 253, 252},
    {E_MCGEN_PASS, 4, 5, 7, 6},
};

// The order in which the kinds of a mask are handled.
constexpr uint32_t kOrder[] = {E_RPL_ZEPHLANE_PASS,
                               E_PLANTABLES_USER_PASS,
                               E_PLANTABLES_SATELLITE_USER_PASS,
                               E_PLANTABLES_DEMAND_PASS,
                               E_SPRD_SUBMIT_PASS,
                               E_SPRD_EDGES_PASS,
                               E_MCGEN_PASS,
                               E_ERB_REMOTE_PASS,
                               E_DRB_SUBMIT_PASS,
                               E_VXE_CF_USER_PASS,
                               E_VX_ERASER_PASS,
                               E_REMOTE_KILL_LIST_SESSION_USER_PASS,
                               E_EM_NODE_LOGON_PASS,
                               E_TKL_SERVICE_PASS,
                               E_TKL_MAP_DRIVE_PASS};

std::string text_of(const char* text) {
    return text != nullptr ? text : "";
}

std::string new_password(const lp_passwd_util_params& params) {
    return text_of(params.new_password);
}

// A field that the handle does not have counts as absent.
bool read_optional(conf_handle* handle, int32_t key, std::string* value, bool* present) {
    char* text = nullptr;
    *present = conf_get_string_field_by_const(handle, key, &text) != 0;
    if (!*present) {
        err_clear_error_stack();
        return true;
    }
    *value = text_of(text);
    return true;
}

bool read_required(conf_handle* handle, int32_t key, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &text)) return false;
    *value = text_of(text);
    return true;
}

bool handle_plain(conf_handle* handle, const PlainKind& kind, const lp_passwd_util_params& params,
                  bool* changed) {
    int needed = 0;
    bool with_machine = kind.machine != kNoKey;
    if (!is_cf_passwd_update_needed(handle, kind.password, with_machine ? 1 : 0, kind.machine,
                                    kind.user, kind.domain, &params, &needed))
        return false;
    if (!needed) return true;
    if (!conf_set_string_field_by_const(handle, kind.password, new_password(params).c_str()))
        return false;
    *changed = true;
    return true;
}

size_t count_of(char* const* list) {
    size_t count = 0;
    while (list != nullptr && list[count] != nullptr) ++count;
    return count;
}

std::vector<std::string> copy_of(char* const* list) {
    std::vector<std::string> copy;
    for (size_t i = 0; i < count_of(list); ++i) copy.emplace_back(list[i]);
    return copy;
}

bool read_list(conf_handle* handle, int32_t key, std::vector<std::string>* values) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return false;
    *values = copy_of(list);
    return true;
}

bool handle_ml_passwd(conf_handle* handle, const ListKind& kind,
                      const lp_passwd_util_params& params, bool* changed) {
    std::vector<std::string> passwords, nodes, users, domains;
    if (!read_list(handle, kind.passwords, &passwords)) {
        err_clear_error_stack();
        return true;
    }
    if (!read_list(handle, kind.nodes, &nodes) || !read_list(handle, kind.users, &users) ||
        !read_list(handle, kind.domains, &domains))
        return false;
    if (nodes.size() != passwords.size() || users.size() != passwords.size() ||
        domains.size() != passwords.size()) {
        err_add_error(CREDTOOLS_ERR_LNM);
        return false;
    }
    bool any = false;
    for (size_t i = 0; i < passwords.size(); ++i) {
        bool needed = false;
        if (!credtools::update_needed({passwords[i], nodes[i], true, users[i], domains[i]}, params,
                                      &needed))
            return false;
        if (needed) {
            passwords[i] = new_password(params);
            any = true;
        }
    }
    if (!any) return true;
    std::vector<char*> list;
    for (std::string& password : passwords) list.push_back(password.data());
    list.push_back(nullptr);
    bool stored = conf_set_ml_string_field_by_const(handle, kind.passwords, list.data(), nullptr);
    for (std::string& password : passwords) credtools::wipe(&password);
    if (!stored) return false;
    *changed = true;
    return true;
}

// The eraser keeps its unique name and the password run together.
bool handle_eraser_pass(conf_handle* handle, const lp_passwd_util_params& params,
                        const std::string& file_path, bool* changed) {
    enum { kUser = 1, kPassword = 2, kDomain = 3, kNode = 4, kUniqueName = 18 };
    std::string stored, user, domain, node, unique_name;
    bool present = false;
    read_optional(handle, kPassword, &stored, &present);
    if (!present || stored.empty()) return true;
    if (!read_required(handle, kUser, &user) || !read_required(handle, kDomain, &domain) ||
        !read_required(handle, kNode, &node) || !read_required(handle, kUniqueName, &unique_name))
        return false;
    const std::string& prefix = unique_name.empty() ? file_path : unique_name;
    if (stored.compare(0, prefix.size(), prefix) != 0 || stored.size() < prefix.size())
        return fail_text("the eraser password of <" + file_path +
                         "> does not begin with the eraser's unique name");
    bool needed = false;
    if (!credtools::update_needed({stored.substr(prefix.size()), node, true, user, domain}, params,
                                  &needed))
        return false;
    credtools::wipe(&stored);
    if (!needed) return true;
    std::string value = prefix + new_password(params);
    bool ok = conf_set_string_field_by_const(handle, kPassword, value.c_str()) != 0;
    credtools::wipe(&value);
    if (ok) *changed = true;
    return ok;
}

bool decipher(const std::string& text, std::string* plain) {
    if (text.empty()) {
        plain->clear();
        return true;
    }
    return credtools::decrypt(text, plain);
}

// The console's node file keeps the enciphered text inside its field.
bool handle_nvo_pass(conf_handle* handle, const lp_passwd_util_params& params, bool* changed) {
    enum { kNodeName = 62, kLogonUser = 73, kLogonPassword = 74, kLogonDomain = 75 };
    std::string text, user, domain, node, plain;
    bool present = false;
    read_optional(handle, kLogonPassword, &text, &present);
    if (!present) return true;
    if (!read_required(handle, kLogonUser, &user) ||
        !read_required(handle, kLogonDomain, &domain) || !read_required(handle, kNodeName, &node) ||
        !decipher(text, &plain))
        return false;
    bool needed = false;
    bool ok = credtools::update_needed({plain, node, true, user, domain}, params, &needed);
    credtools::wipe(&plain);
    if (!ok || !needed) return ok;
    std::string enciphered;
    if (!credtools::encrypt(new_password(params), &enciphered) ||
        !conf_set_string_field_by_const(handle, kLogonPassword, enciphered.c_str()))
        return false;
    *changed = true;
    return true;
}

bool read_named(conf_handle* handle, const char* section, const char* name, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field(handle, section, name, &text)) return false;
    *value = text_of(text);
    return true;
}

bool handle_tkl_server_conf_pass(conf_handle* handle, const lp_passwd_util_params& params,
                                 bool* changed) {
    const char* section = "TKL Service";
    std::string text, account, plain, user, domain;
    if (!read_named(handle, section, "Password", &text)) {
        err_clear_error_stack();
        return true;
    }
    if (!read_named(handle, section, "Username", &account) || !decipher(text, &plain)) return false;
    credtools::split_account(account, &user, &domain);
    bool needed = false;
    bool ok = credtools::update_needed({plain, "", false, user, domain}, params, &needed);
    credtools::wipe(&plain);
    if (!ok || !needed) return ok;
    std::string enciphered;
    if (!credtools::encrypt(new_password(params), &enciphered) ||
        !conf_set_string_field(handle, section, "Password", enciphered.c_str()))
        return false;
    *changed = true;
    return true;
}

// The server of "\\server\share": the path is data from the file, never a
// local path; anything else has no machine to match.
bool machine_of_resource(const std::string& resource, std::string* machine) {
    if (resource.compare(0, 2, "\\\\") != 0) {
        err_add_error(CREDTOOLS_ERR_SSCANF);
        return false;
    }
    size_t end = resource.find_first_of("\\ \t\r\n", 2);
    *machine = resource.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (machine->empty()) {
        err_add_error(CREDTOOLS_ERR_SSCANF);
        return false;
    }
    return true;
}

bool parse_length(const std::string& text, size_t* length) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return false;
    *length = static_cast<size_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

bool hanlde_tkl_single_drive(conf_handle* handle, const std::string& section,
                             const lp_passwd_util_params& params, bool* changed) {
    const char* s = section.c_str();
    std::string text, resource, connect_as, logon_user, length_text;
    if (!read_named(handle, s, "Connect As Password", &text)) {
        err_clear_error_stack();
        return true;
    }
    if (!read_named(handle, s, "Resource Path", &resource) ||
        !read_named(handle, s, "Connect As User", &connect_as) ||
        !read_named(handle, s, "Logon User", &logon_user) ||
        !read_named(handle, s, "Length", &length_text))
        return false;
    size_t length = 0;
    if (!parse_length(length_text, &length))
        return fail_text("drive mapping <" + section + "> has an invalid \"Length\"");
    std::string plain;
    if (!decipher(text, &plain)) return false;
    if (!text.empty() && plain.size() < length) {
        credtools::wipe(&plain);
        return fail_text("drive mapping <" + section + "> is shorter than its \"Length\"");
    }
    std::string current = text.empty() ? std::string() : plain.substr(length);
    credtools::wipe(&plain);
    std::string user, domain, machine;
    credtools::split_account(connect_as, &user, &domain);
    if (!machine_of_resource(resource, &machine)) return false;
    bool needed = false;
    bool ok = credtools::update_needed({current, machine, true, user, domain}, params, &needed);
    credtools::wipe(&current);
    if (!ok || !needed) return ok;
    std::string value = logon_user + resource + new_password(params);
    std::string enciphered;
    ok = credtools::encrypt(value, &enciphered) &&
         conf_set_string_field(handle, s, "Connect As Password", enciphered.c_str());
    credtools::wipe(&value);
    if (ok) *changed = true;
    return ok;
}

bool handle_tkl_map_drive_cf_pass(conf_handle* handle, const lp_passwd_util_params& params,
                                  bool* changed) {
    std::vector<std::string> sections;
    conf_search_context* context = nullptr;
    if (!conf_init_section_search_context(handle, &context)) return false;
    const char* name = nullptr;
    while (conf_get_next_section(context, &name) && name != nullptr) sections.emplace_back(name);
    conf_free_search_context(context);
    err_clear_error_stack();
    for (const std::string& section : sections) {
        if (!hanlde_tkl_single_drive(handle, section, params, changed)) return false;
    }
    return true;
}

bool handle_kind(conf_handle* handle, uint32_t bit, const lp_passwd_util_params& params,
                 const std::string& file_path, bool* changed) {
    for (const PlainKind& kind : kPlainKinds)
        if (kind.bit == bit) return handle_plain(handle, kind, params, changed);
    for (const ListKind& kind : kListKinds)
        if (kind.bit == bit) return handle_ml_passwd(handle, kind, params, changed);
    switch (bit) {
        case E_VX_ERASER_PASS:
            return handle_eraser_pass(handle, params, file_path, changed);
        case E_EM_NODE_LOGON_PASS:
            return handle_nvo_pass(handle, params, changed);
        case E_TKL_SERVICE_PASS:
            return handle_tkl_server_conf_pass(handle, params, changed);
        case E_TKL_MAP_DRIVE_PASS:
            return handle_tkl_map_drive_cf_pass(handle, params, changed);
        default:
            return true;
    }
}

}  // namespace

int cf_update_passwd(conf_handle* handle, uint32_t mask, const lp_passwd_util_params* params,
                     const char* file_path, int* changed) {
    if (handle == nullptr || params == nullptr || changed == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "cf_update_passwd", "handle");
        return 0;
    }
    *changed = 0;
    bool any = false;
    std::string path = text_of(file_path);
    for (uint32_t bit : kOrder) {
        if ((mask & bit) == 0) continue;
        if (!handle_kind(handle, bit, *params, path, &any)) return 0;
    }
    *changed = any ? 1 : 0;
    return 1;
}

int cf_read_update_and_write(conf_handle* handle, uint32_t mask,
                             const lp_passwd_util_params* params, const char* file_path,
                             int read_file) {
    if (handle == nullptr || params == nullptr || file_path == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "cf_read_update_and_write", "handle");
        return 0;
    }
    if (read_file && !conf_read_file_to_handle(handle, file_path)) {
        new_dbg_str(0x1, "Failed to read file <%s>\n", file_path);
        return 0;
    }
    int changed = 0;
    if (!cf_update_passwd(handle, mask, params, file_path, &changed)) return 0;
    if (changed && !conf_write(handle, file_path)) return 0;
    err_clear_error_stack();
    return 1;
}
