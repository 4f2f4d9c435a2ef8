#include "shell/connection_defaults.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"

namespace {

constexpr const char* kUtilities = "Utilities";
constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kBuiltInPhrase = "Devidi";

std::string Utf8(const CString& text) {
    wxScopedCharBuffer bytes = text.utf8_str();
    std::string result(bytes.data(), bytes.length());
    if (bytes.length() > 0) explicit_bzero(bytes.data(), bytes.length());
    return result;
}

void ReportOutOfMemory(const char* function) {
    err_set_error(ERR_GEN_MEMORY, function, __FILE__, __LINE__);
    CheckError(nullptr, CString(), kUtilities, TRUE, kErrorBox, FALSE);
}

void ShowError(const CString& text, BOOL withStack = TRUE) {
    CheckError(nullptr, text, kUtilities, withStack, kErrorBox, FALSE);
}

}  // namespace

void WipeText(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

void WipeText(CString& text) {
    for (auto it = text.begin(); it != text.end(); ++it) *it = ' ';
    text.clear();
}

std::string PasswordKeyPhrase() {
    ErrorStackKeeper keep;  // an unset phrase is the ordinary case
    char* data = nullptr;
    uint32_t length = 0;
    std::string phrase;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "ConfKeyPhrase", &data, &length,
                              REG_ROOT_LOCAL_MACHINE)) {
        phrase.assign(data, strnlen(data, length));
        new_reg_free(&data);
    }
    return phrase.empty() ? std::string(kBuiltInPhrase) : phrase;
}

CString CenterValueName() {
    return ReplaceTextJ5ToQMT("center");
}

CString ShowValueName() {
    return ReplaceTextJ5ToQMT("ShowCenterSettings");
}

CString GetLastCenter() {
    std::string center;
    if (!ReadUserValue(ReplaceTextJ5ToQMT("LastCenter"), center, TRUE)) return CString();
    return CStringU(center.c_str());
}

void SetLastCenter(const CString& center) {
    ErrorStackKeeper keep;
    WriteUserValue(ReplaceTextJ5ToQMT("LastCenter"), Utf8(center));
}

BOOL ReadUserValue(const CString& name, std::string& value, BOOL quiet) {
    std::string valueName = Utf8(name);
    char* data = nullptr;
    uint32_t length = 0;
    int read = 0;
    if (quiet) {
        ErrorStackKeeper keep;
        read = new_reg_get_key_value(nullptr, valueName.c_str(), &data, &length,
                                     REG_ROOT_CURRENT_USER);
    } else {
        read = new_reg_get_key_value(nullptr, valueName.c_str(), &data, &length,
                                     REG_ROOT_CURRENT_USER);
    }
    if (!read) return FALSE;
    value.assign(data, strnlen(data, length));
    explicit_bzero(data, length);
    new_reg_free(&data);
    return TRUE;
}

BOOL WriteUserValue(const CString& name, const std::string& value) {
    std::string valueName = Utf8(name);
    return new_reg_set_key_value(nullptr, valueName.c_str(), REG_SZ, value.c_str(),
                                 static_cast<uint32_t>(value.size() + 1), REG_ROOT_CURRENT_USER,
                                 0) == 1;
}

BOOL Encrypt(const CString& text, char** out) {
    *out = nullptr;
    std::string plain = Utf8(text);
    if (plain.size() + 1 > DES_MAX_PLAIN) {
        WipeText(plain);
        err_add_error(ERR_GEN_PARAMS, "Encrypt", "text");
        return FALSE;
    }
    std::string phrase = PasswordKeyPhrase();
    unsigned char* cipher = nullptr;
    int n =
        cv_desenc(plain.c_str(), static_cast<int16_t>(plain.size() + 1), phrase.c_str(), &cipher);
    WipeText(plain);
    if (n < 0) return FALSE;
    auto* encoded = static_cast<char*>(std::malloc(static_cast<size_t>(n) * 3 + 100));
    if (encoded == nullptr) {
        cv_desfree(&cipher);
        ReportOutOfMemory("Encrypt");
        return FALSE;
    }
    nl_EncodeBlock(encoded, cipher, n);
    cv_desfree(&cipher);
    *out = encoded;
    return TRUE;
}

BOOL Decrypt(const char* text, CString& out) {
    if (text == nullptr) return FALSE;
    size_t length = std::strlen(text);
    if (length == 0) {
        out.clear();
        return TRUE;
    }
    auto* bytes = static_cast<unsigned char*>(std::malloc(length + 1));
    if (bytes == nullptr) {
        ReportOutOfMemory("Decrypt");
        return FALSE;
    }
    int n = nl_DecodeBlock(bytes, text, static_cast<int>(length));
    if (n < 0) {
        std::free(bytes);
        err_add_error(ERR_GEN_PARAMS, "nl_DecodeBlock", "text");
        return FALSE;
    }
    // The decoded size goes whole: the cipher refuses a frame too large for
    // it instead of reading a truncated one.
    std::string phrase = PasswordKeyPhrase();
    unsigned char* plain = nullptr;
    int m = cv_desdec(bytes, n, phrase.c_str(), &plain);
    std::free(bytes);
    if (m < 0) return FALSE;
    const char* chars = reinterpret_cast<const char*>(plain);
    out = CStringU(std::string(chars, strnlen(chars, static_cast<size_t>(m))).c_str());
    explicit_bzero(plain, static_cast<size_t>(m));
    cv_desfree(&plain);
    return TRUE;
}

BOOL GetRegistryConnectionDefaults(CString& center, CString& user, CString& password,
                                   CString& domain, BOOL& useSsl, BOOL& useAlternatePort,
                                   int& port) {
    const CString names[] = {CenterValueName(), "user", "password", "domain",
                             "use_port",        "port", "use_ssl"};
    std::vector<std::string> values(std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        if (!ReadUserValue(names[i], values[i])) {
            for (std::string& value : values) WipeText(value);
            new_dbg_str(kConsoleTraceMask,
                        "GetRegistryConnectionDefaults : failed to read [%s]\n%s\n",
                        Utf8(names[i]).c_str(), err_get_error_msg());
            return FALSE;
        }
    }
    center = CStringU(values[0].c_str());
    user = CStringU(values[1].c_str());
    domain = CStringU(values[3].c_str());
    useAlternatePort = values[4] == "1";
    port = std::atoi(values[5].c_str());
    useSsl = values[6] == "1";
    if (!Decrypt(values[2].c_str(), password)) {
        ShowError("Error in decrypting default password.\nPassword will be empty!");
        password.clear();
    }
    WipeText(values[2]);
    return TRUE;
}

BOOL IsDefaultController(const CString& center) {
    if (center.empty()) {
        new_dbg_str(kConsoleTraceMask, "IsDefaultController : no center name\n");
        return FALSE;
    }
    std::string stored;
    if (!ReadUserValue(CenterValueName(), stored, TRUE) || stored.empty()) return FALSE;
    return CStringU(stored.c_str()).CmpNoCase(center) == 0 ? TRUE : FALSE;
}

void SetRegistryKeys(const CString& center, const CString& user, const CString& password,
                     const CString& domain, BOOL useSsl, BOOL useAlternatePort, int port) {
    CString centerName = CenterValueName();
    if (!WriteUserValue(centerName, Utf8(center))) {
        ShowError(CString::Format("Error in saving registry key \"%s\"\n", centerName));
    }
    auto write = [](const char* name, const std::string& value) {
        if (!WriteUserValue(name, value)) ShowError(GuiFormat(27, name));
    };
    write("user", Utf8(user));

    char* enciphered = nullptr;
    if (Encrypt(password, &enciphered)) {
        write("password", enciphered);
        std::free(enciphered);
    } else {
        ShowError(CString::Format(
            "Error in encrypting key \"%s\" to registry\nPassword will not be saved!", "password"));
        if (!WriteUserValue("password", "")) {
            ShowError(CString::Format("Error in saving key \"%s\" to registry:\n", "password"),
                      FALSE);
        }
    }
    write("domain", Utf8(domain));
    write("use_ssl", useSsl ? "1" : "0");
    write("use_port", useAlternatePort ? "1" : "0");
    write("port", std::to_string(port));
}

BOOL SetRegistryShowFlag(BOOL show) {
    CString name = ShowValueName();
    if (WriteUserValue(name, show ? "yes" : "no")) return TRUE;
    ShowError(CString::Format("Error in setting registry key [%s]\n", name));
    return FALSE;
}

BOOL GetRegistryShowFlag(BOOL& show) {
    CString name = ShowValueName();
    std::string value;
    if (ReadUserValue(name, value, TRUE)) {
        if (!value.empty()) show = strcasecmp(value.c_str(), "yes") == 0 ? TRUE : FALSE;
        return TRUE;
    }
    new_dbg_str(kConsoleTraceMask, "Error in retrieving registry key [%s]\n", Utf8(name).c_str());
    SetRegistryShowFlag(TRUE);
    show = TRUE;
    return TRUE;
}
