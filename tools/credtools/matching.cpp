// Which stored credential belongs to the account being changed, and the
// enciphered password text some files keep.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "credtools.h"
#include "credtools_internal.h"

namespace {

bool listed(char* const* list, const std::string& text) {
    int found = 0;
    return list != nullptr && ml_find_insensitive_item(list, text.c_str(), &found) && found;
}

bool append_missing(ml_list* list, const std::string& text) {
    if (text.empty() || listed(*list, text)) return true;
    return ml_add_element(list, text.c_str()) != 0;
}

std::string dotted(const in_addr& address) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

// The machine as the host list may hold it: its name, else its address.
bool machine_listed(char* const* hosts, const std::string& machine) {
    if (machine.empty()) return false;
    if (listed(hosts, machine)) return true;
    // The conversion copies the name before it resolves it: room for either.
    std::string address(machine.size() + INET_ADDRSTRLEN, '\0');
    if (!convert_machine_name_to_ip_addr(machine.c_str(), address.data())) {
        // A name nobody resolves is simply not one of the hosts.
        err_clear_error_stack();
        return false;
    }
    return listed(hosts, address.c_str());
}

bool local_computer_name(std::string* name) {
    char buffer[256] = {};
    uint32_t size = sizeof buffer;
    if (!env_get_nodename(buffer, &size)) return false;
    *name = buffer;
    return true;
}

std::string text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

namespace credtools {

std::string key_phrase() {
    const err_stack_entry* entries = nullptr;
    int bytes = 0, count = 0;
    std::string saved;
    if (err_get_stack_desc(&entries, &bytes, &count) && bytes > 0)
        saved.assign(reinterpret_cast<const char*>(entries), static_cast<size_t>(bytes));
    char* data = nullptr;
    uint32_t length = 0;
    std::string value;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "ConfKeyPhrase", &data, &length,
                              REG_ROOT_LOCAL_MACHINE)) {
        value.assign(data, strnlen(data, length));
        new_reg_free(&data);
    }
    // A missing setting is the ordinary case: the caller's stack stays.
    err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(saved.data()),
                       static_cast<int>(saved.size()), count);
    return value.empty() ? std::string("Devidi") : value;
}

bool fail_text(const std::string& text) {
    err_add_error(CREDTOOLS_ERR_GEN, text.c_str());
    return false;
}

bool encrypt(const std::string& plain, std::string* text) {
    text->clear();
    std::string phrase = key_phrase();
    unsigned char* cipher = nullptr;
    if (plain.size() + 1 > DES_MAX_PLAIN) {
        err_add_error(CREDTOOLS_ERR_ENCRYPT, "cv_desenc");
        return false;
    }
    int size =
        cv_desenc(plain.c_str(), static_cast<int16_t>(plain.size() + 1), phrase.c_str(), &cipher);
    if (size < 0) {
        err_add_error(CREDTOOLS_ERR_ENCRYPT, "cv_desenc");
        return false;
    }
    std::vector<char> out(static_cast<size_t>(size) * 8 / 5 + 8, '\0');
    nl_EncodeBlock(out.data(), cipher, size);
    cv_free(&cipher);
    *text = out.data();
    return true;
}

bool decrypt(const std::string& text, std::string* plain) {
    plain->clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(DES_MAX_CIPHER) * 8 / 5 + 2) {
        err_add_error(CREDTOOLS_ERR_ENCRYPT, "nl_DecodeBlock");
        return false;
    }
    std::vector<unsigned char> bytes(text.size() + 1, 0);
    int decoded = nl_DecodeBlock(bytes.data(), text.c_str(), static_cast<int>(text.size()));
    if (decoded < 0) {
        err_add_error(CREDTOOLS_ERR_ENCRYPT, "nl_DecodeBlock");
        return false;
    }
    std::string phrase = key_phrase();
    unsigned char* out = nullptr;
    int length = cv_desdec(bytes.data(), decoded, phrase.c_str(), &out);
    if (length < 0) {
        err_add_error(CREDTOOLS_ERR_ENCRYPT, "cv_desdec");
        return false;
    }
    const char* chars = reinterpret_cast<const char*>(out);
    plain->assign(chars, strnlen(chars, static_cast<size_t>(length)));
    cv_free(&out);
    return true;
}

bool update_needed(const Credential& credential, const lp_passwd_util_params& params,
                   bool* needed) {
    *needed = false;
    if (credential.password.empty()) return true;
    // Passwords are case-sensitive: one that differs from the new one only
    // in letter case is still the old account's, and must be replaced.
    const bool already_new = credential.password == text_or_empty(params.new_password);
    std::string machine = credential.machine;
    // One that holds the new password already needs nothing, even unnamed.
    if (!credential.machine_included && !local_computer_name(&machine)) return already_new;
    if (!machine_listed(params.host_list, machine)) return true;
    if (strcasecmp(credential.user.c_str(), text_or_empty(params.user_name).c_str()) != 0)
        return true;
    if (strcasecmp(credential.domain.c_str(), text_or_empty(params.domain_name).c_str()) != 0)
        return true;
    if (already_new) {
        if (params.on_decision != nullptr)
            params.on_decision(params.decision_context, machine.c_str(), 2);
        return true;
    }
    const bool matches = credential.password == text_or_empty(params.old_password);
    if (params.on_decision != nullptr)
        params.on_decision(params.decision_context, machine.c_str(), matches ? 1 : 0);
    if (!matches) {
        err_add_error(CREDTOOLS_ERR_PNM, credential.domain.c_str(),
                      credential.domain.empty() ? "" : "\\", credential.user.c_str());
        return false;
    }
    *needed = true;
    return true;
}

}  // namespace credtools

using credtools::Credential;

void credtools_free_params(lp_passwd_util_params* params) {
    if (params == nullptr) return;
    ml_free(params->host_list);
    for (char** text :
         {&params->user_name, &params->domain_name, &params->old_password, &params->new_password}) {
        if (*text != nullptr) {
            credtools::wipe(*text);
            std::free(*text);
            *text = nullptr;
        }
    }
    params->host_list = nullptr;
}

int extend_machine_names(lp_passwd_util_params* params) {
    if (params == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "extend_machine_names", "params");
        return 0;
    }
    ml_list table = nullptr;
    if (!get_local_ip_addr_table(&table)) return 0;
    int resolves_locally = 0;
    bool ok = params->host_list == nullptr ||
              is_localhost_in_list(params->host_list, table, &resolves_locally);
    char name[256] = {};
    in_addr address{};
    ok = ok && env_get_node_and_addr(name, sizeof name, &address);
    if (ok) {
        const std::string local_forms[] = {"localhost", "127.0.0.1", name,
                                           address.s_addr != 0 ? dotted(address) : ""};
        bool any_listed = false;
        for (const std::string& form : local_forms)
            any_listed = any_listed || (!form.empty() && listed(params->host_list, form));
        if (any_listed || resolves_locally) {
            for (const std::string& form : local_forms)
                ok = ok && append_missing(&params->host_list, form);
        }
        if (resolves_locally) {
            for (char** entry = table; ok && entry != nullptr && *entry != nullptr; ++entry)
                ok = append_missing(&params->host_list, *entry);
        }
    }
    ml_free(table);
    if (ok) err_clear_error_stack();
    return ok ? 1 : 0;
}

int is_passwd_update_needed_intern(const char* current_password, const char* machine,
                                   const char* user, const char* domain, int machine_included,
                                   const lp_passwd_util_params* params, int* needed) {
    if (params == nullptr || needed == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "is_passwd_update_needed_intern", "params");
        return 0;
    }
    Credential credential{text_or_empty(current_password), text_or_empty(machine),
                          machine_included != 0, text_or_empty(user), text_or_empty(domain)};
    bool result = false;
    bool ok = credtools::update_needed(credential, *params, &result);
    credtools::wipe(&credential.password);
    *needed = result ? 1 : 0;
    return ok ? 1 : 0;
}

int is_cf_passwd_update_needed(conf_handle* handle, int32_t password_key, int machine_included,
                               int32_t machine_key, int32_t user_key, int32_t domain_key,
                               const lp_passwd_util_params* params, int* needed) {
    if (handle == nullptr || params == nullptr || needed == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "is_cf_passwd_update_needed", "handle");
        return 0;
    }
    *needed = 0;
    char* password = nullptr;
    if (!conf_get_string_field_by_const(handle, password_key, &password)) {
        err_clear_error_stack();  // no such field in this file: nothing to do
        return 1;
    }
    Credential credential;
    credential.password = text_or_empty(password);
    credential.machine_included = machine_included != 0;
    char* text = nullptr;
    if (machine_included) {
        if (!conf_get_string_field_by_const(handle, machine_key, &text)) return 0;
        credential.machine = text_or_empty(text);
    }
    if (!conf_get_string_field_by_const(handle, user_key, &text)) return 0;
    credential.user = text_or_empty(text);
    if (!conf_get_string_field_by_const(handle, domain_key, &text)) return 0;
    credential.domain = text_or_empty(text);
    bool result = false;
    bool ok = credtools::update_needed(credential, *params, &result);
    credtools::wipe(&credential.password);
    *needed = result ? 1 : 0;
    return ok ? 1 : 0;
}

int encrypt_passwd(const char* plain, char* buffer, int size) {
    err_clear_error_stack();
    if (plain == nullptr || buffer == nullptr || size <= 0) {
        err_add_error(ERR_GEN_PARAMS, "encrypt_passwd", "buffer");
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::string text;
    if (!credtools::encrypt(plain, &text)) return 0;
    if (text.size() >= static_cast<size_t>(size)) {
        err_add_error(CREDTOOLS_ERR_ENCRYPT, "cv_desenc");
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

int decrypt_passwd(const char* text, char* buffer, int size) {
    err_clear_error_stack();
    if (text == nullptr || buffer == nullptr || size <= 0) {
        err_add_error(ERR_GEN_PARAMS, "decrypt_passwd", "buffer");
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::string plain;
    if (!credtools::decrypt(text, &plain)) return 0;
    bool fits = plain.size() < static_cast<size_t>(size);
    if (fits) std::memcpy(buffer, plain.c_str(), plain.size() + 1);
    credtools::wipe(&plain);
    if (!fits) {
        err_add_error(CREDTOOLS_ERR_ENCRYPT, "cv_desdec");
        return 0;
    }
    return 1;
}

int extract_user_domain(const char* text, char* user, int user_size, char* domain,
                        int domain_size) {
    if (text == nullptr || user == nullptr || domain == nullptr || user_size <= 0 ||
        domain_size <= 0) {
        err_add_error(ERR_GEN_PARAMS, "extract_user_domain", "text");
        return 0;
    }
    std::string user_part, domain_part;
    credtools::split_account(text, &user_part, &domain_part);
    if (user_part.size() >= static_cast<size_t>(user_size) ||
        domain_part.size() >= static_cast<size_t>(domain_size)) {
        err_add_error(ERR_GEN_PARAMS, "extract_user_domain", "buffer size");
        return 0;
    }
    std::memcpy(user, user_part.c_str(), user_part.size() + 1);
    std::memcpy(domain, domain_part.c_str(), domain_part.size() + 1);
    return 1;
}
