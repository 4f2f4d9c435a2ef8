// The transfer engine's own catalog rows and its settings below the maker's
// key.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "xb_internal.h"

namespace {

struct Row {
    int code;
    const char* facility;
    char severity;
    const char* identifier;
    const char* format;
};

// These codes are the engine's own: the foundation's catalog holds other
// rows at some of them, so the entries are pushed as finished texts.
constexpr Row kRows[] = {
    {SEC_ERR_SYNTAX, "SEC", 'E', "SYNTAX", "syntax error in security file %s at line %d"},
    {SEC_ERR_SYNACT, "SEC", 'E', "SYNACT",
     "syntax error in security file %s (at accumulated actions)"},
    {SEC_ERR_SYNTFR, "SEC", 'E', "SYNTFR",
     "syntax error in time frame (<%s> is invalid) at security file %s"},
    {SEC_ERR_NOIDENT, "SEC", 'E', "NOIDENT",
     "a record with no requester was found at security file %s near line %d"},
    {SEC_ERR_MEMORY, "SEC", 'F', "MEMORY", "out of memory (at %s)"},
    {SEC_ERR_OPENFILE, "SEC", 'E', "OPENFILE", "error opening security database (%s)"},
    {SEC_ERR_ACCDEN, "SEC", 'E', "ACCDEN",
     "no privilege for attempted operation (%s); requester- u:%s n:%s g:%s"},
    {SEC_ERR_NOUSER, "SEC", 'E', "NOUSER", "no local user given"},
    {SEC_ERR_NETSYN, "SEC", 'E', "NETSYN",
     "syntax error in TCP address ('%s') at security file %s"},
    {SEC_ERR_PRINTR, "SEC", 'E', "PRINTR", "internal error (%s)"},
    {SEC_ERR_NOAPPLN, "SEC", 'E', "NOAPPLN", "permission rejected at security file %s, line #%d"},
    {SEC_ERR_NOAPPRS, "SEC", 'E', "NOAPPRS", "%s"},
    {SEC_ERR_NOAPPDF, "SEC", 'E', "NOAPPDF",
     "no approval record was matched (last security file was %s)"},
    {PASSWD_ERR_FILEACC, "PASSWD", 'E', "FILEACC", "error while handling password file %s"},
    {PASSWD_ERR_NOTFND, "PASSWD", 'E', "NOTFND", "no matching record found"},
    {PASSWD_ERR_REFUSED, "PASSWD", 'E', "REFUSED", "login incorrect"},
};

const Row* find_row(int code) {
    for (const Row& row : kRows) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

int xb_add_error(int code, ...) {
    const Row* row = find_row(code);
    if (row == nullptr) return 0;
    va_list args;
    va_start(args, code);
    char text[ERR_ENTRY_TEXT_SIZE];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(text, sizeof text, row->format, args);
#pragma GCC diagnostic pop
    va_end(args);
    std::string entry =
        std::string(row->facility) + '-' + row->severity + '-' + row->identifier + ", " + text;
    return err_add_text_error(entry.c_str());
}

char* xb_get_maker_value(const char* key, const char* value_name) {
    std::string text;
    if (key == nullptr || value_name == nullptr || !xb::maker_value(key, value_name, &text))
        return nullptr;
    return strdup(text.c_str());
}

namespace xb {

SavedErrors::SavedErrors() {
    const err_stack_entry* entries = nullptr;
    int size = 0;
    if (err_get_stack_desc(&entries, &size, &count_) && count_ > 0 && entries != nullptr)
        entries_.assign(reinterpret_cast<const char*>(entries), static_cast<size_t>(size));
    else
        count_ = 0;
}

void SavedErrors::restore() const {
    if (count_ == 0) {
        err_clear_error_stack();
        return;
    }
    err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(entries_.data()),
                       static_cast<int>(entries_.size()), count_);
}

bool maker_value(const char* key, const char* value_name, std::string* text) {
    SavedErrors saved;
    uint32_t size = 0;
    if (!reg_get_key_value(key, value_name, nullptr, 0, &size, 0)) {
        saved.restore();
        return false;
    }
    std::vector<char> buffer(size + 1, '\0');
    if (!reg_get_key_value(key, value_name, buffer.data(), size, &size, 0)) {
        saved.restore();
        return false;
    }
    text->assign(buffer.data(), strnlen(buffer.data(), size));
    return true;
}

namespace {

std::string setting_or(const char* name, const char* fallback) {
    std::string text;
    if (maker_value(kEngineKey, name, &text) && !text.empty()) return text;
    return fallback;
}

}  // namespace

std::string password_hash_name() {
    return setting_or("PasswordHashName", "CVPSWD");
}

std::string code_hash_name() {
    return setting_or("CodeHashName", "CVCD");
}

std::string system_password_phrase() {
    return setting_or("SystemPasswordPhrase", "Zephlane system password key 1");
}

}  // namespace xb
