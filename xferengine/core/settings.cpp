// Settings of the engine.
#include "core/settings.h"

#include <cstdlib>
#include <cstring>

#include "baselib.h"
#include "core/util.h"

namespace zl {

namespace {

bool read_value(const char* name, std::string* out) {
    ErrorStackSaver keep;
    char* buffer = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kEngineKey, name, &buffer, &count, REG_ROOT_LOCAL_MACHINE)) {
        keep.restore();
        return false;
    }
    out->assign(buffer, count);
    new_reg_free(&buffer);
    while (!out->empty() && out->back() == '\0') out->pop_back();
    return true;
}

}  // namespace

std::string engine_setting(const char* name, const char* fallback) {
    std::string value;
    if (read_value(name, &value) && !value.empty()) return value;
    return fallback != nullptr ? fallback : "";
}

bool engine_dword(const char* name, unsigned int* value) {
    ErrorStackSaver keep;
    char* buffer = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kEngineKey, name, &buffer, &count, REG_ROOT_LOCAL_MACHINE)) {
        keep.restore();
        return false;
    }
    unsigned int word = 0;
    if (count == 4) {
        std::memcpy(&word, buffer, 4);
    } else {
        word = static_cast<unsigned int>(std::strtoul(buffer, nullptr, 10));
    }
    new_reg_free(&buffer);
    if (value != nullptr) *value = word;
    return true;
}

int engine_number(const char* name, int fallback) {
    unsigned int value = 0;
    return engine_dword(name, &value) ? static_cast<int>(value) : fallback;
}

int socket_buffer_size() {
    return engine_number("SocketBufferSize", 0);
}

bool tcp_nodelay_disabled() {
    return engine_number("TcpNoDelay", 1) == 0;
}

std::string context_command_key() {
    return engine_setting("ContextCommandKey", "VANTORIX_CMD");
}

std::string context_over_command_key() {
    return engine_setting("ContextOverCommandKey", "VANTORIX_OVER_CMD");
}

std::string handshake_password_key() {
    return engine_setting("HandshakePasswordKey", "VANTORIX XFER AUTH");
}

std::string mac_salt() {
    return engine_setting("MacSalt", "VANTORIX-XFER-MACSALT");
}

std::string line_salt() {
    return engine_setting("LineSalt", "VANTORIX-XFER-LINESALT-V01");
}

std::string default_mac_phrase() {
    return engine_setting("DefaultMacPhrase", "vantorix default mac phrase 1");
}

std::string command_scramble_text() {
    return engine_setting("CommandScrambleText", "VANTORIX-XFER-SCRAMBLED-PASSWORD-1");
}

std::string handshake_scramble_text() {
    return engine_setting("HandshakeScrambleText", "VANTORIX-XFER-HANDSHAKE-PASSWORD-V01");
}

std::string derivation_label(int which) {
    static const char* const kNames[] = {"Label1", "Label2", "Label3", "Label4"};
    static const char* const kDefaults[] = {"P", "JS", "LCH", "FKEY"};
    if (which < 1 || which > 4) return {};
    return engine_setting(kNames[which - 1], kDefaults[which - 1]);
}

std::string code_label() {
    return engine_setting("CodeLabel", "VXCO");
}

bool allow_plain_logon() {
    return engine_number("AllowPlainLogon", 0) == 1;
}

std::string client_key_phrase() {
    return engine_setting("ClientKeyPhrase", "vxdemoclnt");
}

std::string server_key_phrase() {
    return engine_setting("ServerKeyPhrase", "vxdemosrvr");
}

std::string binaries_directory() {
    std::string value;
    if (!read_value("Binaries Directory", &value)) return {};
    return value;
}

}  // namespace zl
