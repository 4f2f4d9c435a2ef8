#include "core/organizer/ssl_info.h"

#include <string.h>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "baselib/str_utils.h"
#include "core/shell/edition_words.h"
#include "keytables.h"

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Vantorix";

constexpr SslComponentKeys kServerKeys{6, 7, 2, 3, 10, 1, 4, 5, 9, 0};
constexpr SslComponentKeys kClientKeys{36, 37, 32, 33, 40, 31, 34, 35, 39, 38};

constexpr const char* kCipherTexts[] = {"", "DES", "3DES", "RC2", "RC4"};

void Trace(const char* text) {
    new_dbg_str(kConsoleTraceMask, "%s\n", text);
}

void AddText(const char* text) {
    err_add_error(ERR_GEN_GENERAL, text);
}

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

void Wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

// The phrase's stored form: DES under the key-password setting, as 5-bit
// text. Empty when nothing could be enciphered.
std::string StoredForm(const CString& phrase) {
    std::string plain = Utf8(phrase);
    char* encoded = nullptr;
    int ok = keytables_encipher_ssl_pass_phrase(plain.c_str(), &encoded);
    Wipe(plain);
    std::string stored = ok == 1 && encoded != nullptr ? encoded : "";
    keytables_free(&encoded);
    return stored;
}

// The system's quoting of one value of a command line.
std::string Quoted(const CString& value) {
    const char* wrapped = str_wrap_for_cli(Utf8(value).c_str(), 0);
    return wrapped != nullptr ? wrapped : "";
}

// Whether the read that just failed found no value (or no key) to read:
// the phrase was never kept, which is not an error of the read. A host's
// answer carries its error stack as one text, so its entries are known by
// their names there.
bool NothingKept() {
    for (int entry = 0; entry < err_get_stack_depth(); ++entry) {
        int code = err_get_error_code(entry);
        if (code == REG_ERR_GETVAL || code == REG_ERR_OPENKEY) return true;
    }
    const std::string text = err_get_error_msg();
    return text.find("REG-E-GETVAL,") != std::string::npos ||
           text.find("REG-E-OPENKEY,") != std::string::npos;
}

}  // namespace

bool IsSslServerComponent(int component) {
    return component == kSslControllerServer || component == kSslSatelliteServer;
}

const SslComponentKeys& SslKeysOf(int component) {
    return IsSslServerComponent(component) ? kServerKeys : kClientKeys;
}

const char* SslPhraseValueName(int component) {
    switch (component) {
        case kSslControllerServer:
            return "Saturation";
        case kSslControllerClient:
            return "Color";
        case kSslSatelliteServer:
            return "Hue";
        default:
            return "Brightness";
    }
}

int SslCipherFromText(const std::string& text) {
    for (int cipher = 1; cipher < 5; ++cipher) {
        if (text == kCipherTexts[cipher]) return cipher;
    }
    return 0;
}

const char* SslCipherText(int cipher) {
    return cipher > 0 && cipher < 5 ? kCipherTexts[cipher] : "";
}

CSSLInfo::~CSSLInfo() {
    WipePhrase();
}

void CSSLInfo::WipePhrase() {
    // wxString keeps its own buffer: overwrite it before it goes.
    for (auto it = m_private_key_phrase.begin(); it != m_private_key_phrase.end(); ++it) *it = ' ';
    m_private_key_phrase.clear();
}

bool CSSLInfo::ReadKeys() {
    const SslComponentKeys& keys = SslKeysOf(m_component);
    auto readString = [this](int key, CString& field) {
        char* value = nullptr;
        if (conf_get_string_field_by_const(m_conf_handle, key, &value) != 1) return false;
        field = CString::FromUTF8(value != nullptr ? value : "");
        return true;
    };
    auto readInt = [this](int key, int& field, bool boolean) {
        int32_t value = 0;
        int ok = boolean ? conf_get_bool_field_by_const(m_conf_handle, key, &value)
                         : conf_get_int_field_by_const(m_conf_handle, key, &value);
        if (ok != 1) return false;
        field = value;
        return true;
    };
    if (!readString(keys.caFile, m_ca_file) || !readString(keys.caDirectory, m_ca_directory) ||
        !readString(keys.certificateFile, m_certificate_file) ||
        !readString(keys.privateKeyFile, m_private_key_file) ||
        !readInt(keys.authenticationType, m_authentication_type, false) ||
        !readInt(keys.useAlternativeCert, m_use_alternative_cert, true) ||
        !readInt(keys.useAlternativeCa, m_use_alternative_ca, true) ||
        !readInt(keys.useCaFile, m_use_ca_file, true) ||
        !readString(keys.expectedCommonName, m_expected_common_name))
        return false;
    if (IsSslServerComponent(m_component)) return true;
    CString cipher;
    if (!readString(keys.cipher, cipher)) return false;
    m_cipher = SslCipherFromText(Utf8(cipher));
    return true;
}

bool CSSLInfo::WriteKeys() {
    const SslComponentKeys& keys = SslKeysOf(m_component);
    auto writeString = [this](int key, const CString& field) {
        return conf_set_string_field_by_const(m_conf_handle, key, Utf8(field).c_str()) == 1;
    };
    return writeString(keys.caFile, m_ca_file) && writeString(keys.caDirectory, m_ca_directory) &&
           writeString(keys.certificateFile, m_certificate_file) &&
           writeString(keys.privateKeyFile, m_private_key_file) &&
           conf_set_int_field_by_const(m_conf_handle, keys.authenticationType,
                                       m_authentication_type) == 1 &&
           conf_set_bool_field_by_const(m_conf_handle, keys.useAlternativeCert,
                                        m_use_alternative_cert) == 1 &&
           conf_set_bool_field_by_const(m_conf_handle, keys.useAlternativeCa,
                                        m_use_alternative_ca) == 1 &&
           conf_set_bool_field_by_const(m_conf_handle, keys.useCaFile, m_use_ca_file) == 1 &&
           writeString(keys.expectedCommonName, m_expected_common_name);
}

int CSSLInfo::Init(conf_handle* handle, int component, const CString& rootDir, CSSLInfoHost* host) {
    m_initialized = 1;
    m_component = component;
    m_conf_handle = handle;
    m_root_dir = rootDir;
    m_host = host;
    if (handle == nullptr || !ReadKeys()) return 0;
    if (!GetInitialKeyPhrase()) return 0;
    m_modified = 0;
    return 1;
}

bool CSSLInfo::DecodePhrase(const std::string& stored) {
    // A value the buffers of the stored form cannot hold is refused rather
    // than cut into a different phrase.
    if (stored.empty() || stored.size() > kSslStoredTextLimit) return false;
    char* plain = nullptr;
    if (keytables_decipher_ssl_pass_phrase(stored.c_str(), &plain) != 1 || plain == nullptr) {
        keytables_free(&plain);
        return false;
    }
    size_t length = strlen(plain);
    bool fits = length < kSslDecodedLimit;
    if (fits) {
        WipePhrase();
        m_private_key_phrase = CString::FromUTF8(plain);
    }
    explicit_bzero(plain, length);
    keytables_free(&plain);
    return fits;
}

int CSSLInfo::GetInitialKeyPhrase() {
    Trace("->CSSLInfo::GetInitialKeyPhrase()");
    err_clear_error_stack();
    std::string stored;
    // No phrase kept (the value was never written, or is empty): the
    // component uses its built-in key, and the record starts without one.
    bool kept = true;
    if (m_host == nullptr) {
        char* value = nullptr;
        uint32_t count = 0;
        if (new_reg_get_key_value(kProductKey, "Brightness", &value, &count,
                                  REG_ROOT_LOCAL_MACHINE) == 1 &&
            value != nullptr) {
            stored = value;
            kept = !stored.empty();
        } else {
            kept = !NothingKept();
        }
        new_reg_free(&value);
    } else if (m_component == kSslConsoleClient &&
               m_host->RemoteVersion() == kSslConsoleFallbackVersion) {
        AddText(kSslOldVersionNotice);
        m_use_alternative_cert = 0;
        return 1;
    } else if (m_component != kSslConsoleClient && m_host->PhrasesWithheld()) {
        m_phrase_withheld = true;
        WipePhrase();
        Trace("<-CSSLInfo::GetInitialKeyPhrase() the host's phrase is root's");
        return 1;
    } else {
        int userHive = m_component == kSslConsoleClient ? 0 : 1;
        if (!m_host->ReadRegistryText(SslPhraseValueName(m_component), userHive, stored)) {
            stored.clear();
            kept = !NothingKept();
        } else if (stored.empty()) {
            kept = false;
        }
    }
    if (!kept) {
        WipePhrase();
        err_clear_error_stack();
        Trace("<-CSSLInfo::GetInitialKeyPhrase() nothing kept");
        return 1;
    }
    bool decoded = DecodePhrase(stored);
    Wipe(stored);
    if (!decoded) {
        AddText(kSslPhraseReadError);
        return 0;
    }
    Trace("<-CSSLInfo::GetInitialKeyPhrase()");
    return 1;
}

int CSSLInfo::UpdateConfHandle() {
    if (!m_initialized) return 0;
    err_clear_error_stack();
    if (m_conf_handle == nullptr || !WriteKeys()) return 0;
    if (IsSslServerComponent(m_component)) return SaveSettings(m_component == kSslSatelliteServer);
    if (conf_set_string_field_by_const(m_conf_handle, SslKeysOf(m_component).cipher,
                                       SslCipherText(m_cipher)) != 1)
        return 0;
    if (m_host != nullptr) return SaveSettings(false);
    std::string stored = StoredForm(m_private_key_phrase);
    if (stored.empty()) return 1;
    // The local machine's store: only root may write it, so anyone else
    // gets the access error here unless a keeper takes the phrase.
    int written = m_phrase_keeper
                      ? (m_phrase_keeper(stored) ? 1 : 0)
                      : new_reg_set_key_value(kProductKey, "Brightness", REG_SZ, stored.c_str(),
                                              static_cast<uint32_t>(stored.size() + 1),
                                              REG_ROOT_LOCAL_MACHINE, 0);
    Wipe(stored);
    return written == 1 ? 1 : 0;
}

int CSSLInfo::SaveSettings(bool updateTransferEngine) {
    Trace("->CSSLInfo::SaveSettings()");
    if (m_host == nullptr) return 0;
    int result = 1;
    bool keepStored = m_phrase_withheld && m_private_key_phrase.empty();
    if (keepStored && updateTransferEngine && m_use_alternative_cert) {
        // The engine's configure run takes the key's phrase itself.
        AddText(kSslPhraseWithheldNotice);
        return 0;
    }
    if (!keepStored) {
        std::string stored = StoredForm(m_private_key_phrase);
        if (stored.empty()) {
            AddText("Failed to encipher the SSL key pass phrase.");
            return 0;
        }
        result = m_host->SavePassPhrase(m_component, stored) ? 1 : 0;
        Wipe(stored);
    }
    if (updateTransferEngine && UpdateZephlaneServerSettings()) {
        if (m_host->IsUnixHost()) {
            result = 1;
        } else if (m_host->RestartTransferService()) {
            result = 1;
        } else {
            err_add_error(0x1018, "restarting", "Zephlane");
            result = 0;
        }
    }
    Trace("<-CSSLInfo::SaveSettings()");
    return result;
}

bool CSSLInfo::UpdateZephlaneServerSettings() {
    std::string phraseFile;
    if (!m_host->PrepareConfigure(phraseFile)) return false;
    SslConfigureRun run;
    run.arguments = BuildConfigureArguments(m_host->IsUnixHost(), phraseFile);
    if (m_use_alternative_cert) run.phrase = Utf8(m_private_key_phrase);
    bool ok = m_host->RunConfigure(run, phraseFile);
    Wipe(run.phrase);
    return ok;
}

std::string CSSLInfo::BuildConfigureArguments(bool unixHost, const std::string& phraseFile) const {
    // A Windows host's engine reads "name = value", ours "name=value".
    const char* is = unixHost ? "=" : " = ";
    auto option = [is](const char* name, const std::string& quoted) {
        return std::string(" -") + name + is + quoted;
    };
    std::string line = "-configure ";
    if (m_use_alternative_cert) {
        line += option("key_phrase_file", Quoted(CString::FromUTF8(phraseFile.c_str())));
        line += option("key", Quoted(m_private_key_file));
        line += option("certificate", Quoted(m_certificate_file));
    } else {
        line += "-key = <default> -certificate = <default>";
    }
    if (!m_use_alternative_ca)
        line += " -ca_file = <default>";
    else if (m_use_ca_file)
        line += option("ca_file", Quoted(m_ca_file));
    else
        line += option("ca_directory", Quoted(m_ca_directory));
    return line;
}
