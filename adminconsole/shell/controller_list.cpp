#include "shell/controller_list.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/connection_defaults.h"
#include "shell/replicationutil.h"

namespace {

enum SectionRow : int32_t {
    kRowSection = 1,
    kRowUser = 2,
    kRowPassword = 3,
    kRowDomain = 4,
    kRowUseSsl = 5,
    kRowUseAlternatePort = 6,
    kRowAlternatePort = 7,
};

constexpr cf_key_def kListRows[] = {
    {kRowSection, "Controller section", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kRowUser, "User Name", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD, nullptr},
    {kRowPassword, "Password", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD, nullptr},
    {kRowDomain, "Domain", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD, nullptr},
    {kRowUseSsl, "Use SSL", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kRowUseAlternatePort, "Use Alternate Port", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kRowAlternatePort, "Alternate Port", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

// The hand-off file's password is enciphered by the configuration engine.
constexpr cf_key_def kHandOffRows[] = {
    kListRows[0],
    kListRows[1],
    {kRowPassword, "Password", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD | CF_FLAG_ENCRYPTED, nullptr},
    kListRows[3],
    kListRows[4],
    kListRows[5],
    kListRows[6],
};
constexpr int kRowCount = static_cast<int>(std::size(kListRows));

struct HandleDeleter {
    void operator()(conf_handle* handle) const { conf_free_handle(&handle); }
};
using Handle = std::unique_ptr<conf_handle, HandleDeleter>;

Handle NewHandle() {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return nullptr;
    return Handle(handle);
}

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// A row the text lacks takes its default.
std::string StringRow(conf_handle* h, const char* section, int32_t row) {
    ErrorStackKeeper keep;
    char* value = nullptr;
    if (!conf_get_string_field_by_section(h, section, row, &value) || value == nullptr) return "";
    return value;
}

int NumberRow(conf_handle* h, const char* section, int32_t row, bool isBool) {
    ErrorStackKeeper keep;
    int32_t value = 0;
    int read = isBool ? conf_get_bool_field_by_section(h, section, row, &value)
                      : conf_get_int_field_by_section(h, section, row, &value);
    return read ? value : 0;
}

// Every section of the handle, typed with the rows.
std::vector<std::string> SectionNames(conf_handle* h) {
    std::vector<std::string> names;
    conf_search_context* context = nullptr;
    if (!conf_init_section_search_context(h, &context)) return names;
    const char* name = nullptr;
    while (conf_get_next_section(context, &name) && name != nullptr) names.emplace_back(name);
    conf_free_search_context(context);
    return names;
}

BOOL ReadEntries(conf_handle* h, const cf_key_def* rows, std::vector<CControllerObject>& out) {
    for (const std::string& name : SectionNames(h)) {
        if (!conf_set_section(h, name.c_str(), rows, kRowCount)) return FALSE;
        CControllerObject entry;
        entry.m_center = CStringU(name.c_str());
        entry.m_user = CStringU(StringRow(h, name.c_str(), kRowUser).c_str());
        std::string password = StringRow(h, name.c_str(), kRowPassword);
        if (rows == kHandOffRows) {
            entry.m_password = CStringU(password.c_str());
        } else if (!Decrypt(password.c_str(), entry.m_password)) {
            new_dbg_str(kConsoleTraceMask, "CControllerDoc : the password of [%s] is unreadable\n",
                        name.c_str());
            entry.m_password.clear();
        }
        WipeText(password);
        entry.m_domain = CStringU(StringRow(h, name.c_str(), kRowDomain).c_str());
        entry.m_useSsl = NumberRow(h, name.c_str(), kRowUseSsl, true);
        entry.m_useAlternatePort = NumberRow(h, name.c_str(), kRowUseAlternatePort, true);
        entry.m_port = NumberRow(h, name.c_str(), kRowAlternatePort, false);
        out.push_back(std::move(entry));
    }
    return TRUE;
}

BOOL WriteEntry(conf_handle* h, const CControllerObject& entry) {
    std::string name = Utf8(entry.m_center);
    const char* section = name.c_str();
    std::string password;
    if (!entry.m_password.empty()) {
        char* enciphered = nullptr;
        if (Encrypt(entry.m_password, &enciphered)) {
            password = enciphered;
            std::free(enciphered);
        } else {
            CheckError(nullptr, "Error in encrypting password.\nPassword will not be saved!",
                       "Utilities", TRUE, MB_OK | MB_ICONSTOP, FALSE);
        }
    }
    return conf_set_section(h, section, kListRows, kRowCount) &&
           conf_set_string_field_by_section(h, section, kRowUser, Utf8(entry.m_user).c_str()) &&
           conf_set_string_field_by_section(h, section, kRowPassword, password.c_str()) &&
           conf_set_string_field_by_section(h, section, kRowDomain, Utf8(entry.m_domain).c_str()) &&
           conf_set_bool_field_by_section(h, section, kRowUseSsl, entry.m_useSsl ? 1 : 0) &&
           conf_set_bool_field_by_section(h, section, kRowUseAlternatePort,
                                          entry.m_useAlternatePort ? 1 : 0) &&
           conf_set_int_field_by_section(h, section, kRowAlternatePort, entry.m_port);
}

}  // namespace

CControllerObject::~CControllerObject() {
    WipeText(m_password);
}

CString CControllerDoc::ValueName() {
    return ReplaceTextJ5ToQMT("CenterSettings");
}

const cf_key_def* CControllerDoc::SectionRows(bool engineEnciphered, int* count) {
    if (count != nullptr) *count = kRowCount;
    return engineEnciphered ? kHandOffRows : kListRows;
}

BOOL CControllerDoc::LoadControllerList() {
    m_list.clear();
    std::string text;
    if (!ReadUserValue(ValueName(), text, TRUE) || text.empty()) return TRUE;
    Handle handle = NewHandle();
    if (!handle) return FALSE;
    std::vector<CControllerObject> entries;
    if (!conf_read_buffer_to_handle(handle.get(), text.c_str()) ||
        !ReadEntries(handle.get(), kListRows, entries)) {
        new_dbg_str(kConsoleTraceMask, "CControllerDoc::LoadControllerList : %s\n",
                    err_get_error_msg());
        return FALSE;
    }
    m_list = std::move(entries);
    return TRUE;
}

CControllerObject* CControllerDoc::Find(const CString& center) {
    for (CControllerObject& entry : m_list) {
        if (entry.m_center == center) return &entry;
    }
    return nullptr;
}

BOOL CControllerDoc::WriteList() {
    Handle handle = NewHandle();
    if (!handle) return FALSE;
    for (const CControllerObject& entry : m_list) {
        if (!WriteEntry(handle.get(), entry)) return FALSE;
    }
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle.get(), &buffer, &length)) return FALSE;
    std::string text(buffer, buffer + length);
    conf_free_buffer(&buffer);
    BOOL written = WriteUserValue(ValueName(), text);
    if (!written) err_add_text_error(CStringToUTF8(ValueName()));
    return written;
}

BOOL CControllerDoc::SetControllerList(const CControllerObject& entry) {
    if (entry.m_center.empty()) {
        err_set_error(ERR_GEN_PARAMS, "SetControllerList", "center");
        return FALSE;
    }
    std::vector<CControllerObject> before = m_list;
    if (CControllerObject* existing = Find(entry.m_center)) {
        *existing = entry;
    } else {
        m_list.push_back(entry);
    }
    if (!WriteList()) {
        m_list = std::move(before);
        return FALSE;
    }
    if (IsDefaultController(entry.m_center)) {
        SetRegistryKeys(entry.m_center, entry.m_user, entry.m_password, entry.m_domain,
                        entry.m_useSsl, entry.m_useAlternatePort, entry.m_port);
    }
    return TRUE;
}

BOOL CControllerDoc::RemoveCenterFromList(const CString& center) {
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if (it->m_center != center) continue;
        std::vector<CControllerObject> before = m_list;
        m_list.erase(it);
        if (!WriteList()) {
            m_list = std::move(before);
            return FALSE;
        }
        return TRUE;
    }
    err_set_error(
        kGuiTextMessage,
        CStringToUTF8(CString::Format("No settings are saved for [%s].", center)).c_str());
    return FALSE;
}

BOOL CControllerDoc::AddNewControllerFromFile(const char* path, CControllerObject* first) {
    Handle handle = NewHandle();
    if (!handle) return FALSE;
    std::vector<CControllerObject> entries;
    if (!conf_read_file_to_handle(handle.get(), path) ||
        !ReadEntries(handle.get(), kHandOffRows, entries) || entries.empty()) {
        if (entries.empty()) err_add_text_error("the settings file names no host");
        return FALSE;
    }
    for (const CControllerObject& entry : entries) {
        if (!SetControllerList(entry)) return FALSE;
    }
    if (first != nullptr) *first = entries.front();
    return TRUE;
}
