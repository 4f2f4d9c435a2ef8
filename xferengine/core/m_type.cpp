// The session description and the protocol features.
#include "core/m_type.h"

#include <cstring>
#include <ctime>
#include <optional>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/secrets.h"
#include "frame/module_frame.h"
#include "xferengine.h"

namespace {

struct MTypeState {
    zl::SessionDescription record;
    std::optional<std::string> texts[zl::kTextFieldCount];
};

ZL_MODULE_FRAME(m, MTypeState)

struct FeatureRow {
    int16_t major;
    int16_t minor;
    const char* description;
};

constexpr FeatureRow kFeatures[zl::kFeatureCount] = {
    {0, 12, "sending/receiving sync acks/nacks"},
    {0, 8, "parsing model file using source/destination spec"},
    {0, 5, "preserving file attributes"},
    {0, 11, "sending file in text mode ( NT RECEIVER ONLY )"},
    {0, 14, "performing pre transfer commands"},
    {0, 14, "sending scrambled passwords"},
    {0, 14, "checking case for file specs"},
    {0, 15, "performing post transfer commands in the order desired"},
    {0, 16, "updating total bytes and unique id in context file"},
    {0, 17, "using new time struct"},
    {0, 18, "remote commands with their own log files"},
    {0, 21, "internal delete commands ( for vantorix )"},
    {0, 25, "large proxy stack"},
    {0, 26, "remote log retrieval and deletion"},
    {0, 35, "handling large (over 2GB) files"},
    {0, 40, "Zephlane probe operation available"},
    {0, 41, "Mismatch between cipher better detected"},
    {0, 42, "graphic characters standard encoding"},
    {0, 44, "dynamic model table"},
};

MTypeState& state() {
    static thread_local MTypeState fallback;  // only when the frame cannot give a block
    MTypeState* s = m_local_vars();
    return s != nullptr ? *s : fallback;
}

const char* or_null(const char* text) {
    return text != nullptr ? text : "*NULL*";
}

}  // namespace

namespace zl {

SessionDescription* session() {
    return &state().record;
}

const char* m_text(TextField field) {
    auto& slot = state().texts[field];
    return slot.has_value() ? slot->c_str() : nullptr;
}

void m_set_text(TextField field, const char* value) {
    auto& slot = state().texts[field];
    if (value == nullptr) {
        slot.reset();
    } else {
        slot = value;
    }
}

void m_clean_texts() {
    for (auto& slot : state().texts) {
        if (slot.has_value()) wipe_string(*slot);
        slot.reset();
    }
}

void m_reset_defaults() {
    MTypeState& s = state();
    s.record = SessionDescription{};
    s.record.partner_major = 0;
    s.record.partner_minor = 1;
    s.record.job_unique_id = 0;
}

std::string m_address_text(uint32_t address) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    char text[40];
    std::snprintf(text, sizeof text, "%-3d.%-3d.%-3d.%-3d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace zl

using namespace zl;

// ---- Exported accessors ------------------------------------------------------

int m_get_mode() {
    return session()->mode;
}
void m_set_mode(int mode) {
    session()->mode = mode;
}
int m_get_side() {
    return session()->side;
}
void m_set_side(int side) {
    session()->side = side;
}
void m_set_my_protocol(int value) {
    session()->my_protocol = value;
}
int m_get_my_protocol() {
    return session()->my_protocol;
}
void m_set_partner_protocol(int value) {
    session()->partner_protocol = value;
}
int m_get_partner_protocol() {
    return session()->partner_protocol;
}

void m_set_partner_major(int16_t value) {
    new_dbg_str(ZLPROT, "PARTNER maj version of zephlane - %d My version - %d \n", value,
                kEngineMajor);
    session()->partner_major = value;
}
void m_set_partner_minor(int16_t value) {
    new_dbg_str(ZLPROT, "PARTNER min version of zephlane - %d My version - %d \n", value,
                kEngineMinor);
    session()->partner_minor = value;
}
int16_t m_get_partner_major() {
    return session()->partner_major;
}
int16_t m_get_partner_minor() {
    return session()->partner_minor;
}
void m_set_partner_system_type(int16_t value) {
    new_dbg_str(ZLPROT, "My system type  is %d , Partner system type  is %d\n", kSystemType, value);
    session()->partner_system_type = value;
}
int16_t m_get_partner_system_type() {
    return session()->partner_system_type;
}
void m_set_partner_os_type(int16_t value) {
    new_dbg_str(ZLPROT, "My op sys type is %d , partner op sys type is %d\n", kOsType, value);
    session()->partner_os_type = value;
}
int16_t m_get_partner_os_type() {
    return session()->partner_os_type;
}
void m_set_partner_os_version(int16_t major, int16_t minor) {
    new_dbg_str(ZLPROT, "My op sys maj ver is %d , Partner op sys maj ver is %d\n",
                session()->my_os_major, major);
    new_dbg_str(ZLPROT, "My op sys min ver is %d , Partner op sys min ver is %d\n",
                session()->my_os_minor, minor);
    session()->partner_os_major = major;
    session()->partner_os_minor = minor;
}
int16_t m_get_my_os_major() {
    return session()->my_os_major;
}
int16_t m_get_my_os_minor() {
    return session()->my_os_minor;
}

void m_set_peer_address(const unsigned char* address) {
    uint32_t value = 0;
    if (address != nullptr) std::memcpy(&value, address, 4);
    session()->peer_address = value;
}
const unsigned char* m_get_peer_address() {
    return reinterpret_cast<const unsigned char*>(&session()->peer_address);
}
void m_set_local_address(const unsigned char* address) {
    uint32_t value = 0;
    if (address != nullptr) std::memcpy(&value, address, 4);
    session()->local_address = value;
}
const unsigned char* m_get_local_address() {
    return reinterpret_cast<const unsigned char*>(&session()->local_address);
}

void m_set_session_flags(uint32_t flags) {
    session()->session_flags = flags;
}
uint32_t m_get_session_flags() {
    return session()->session_flags;
}
void m_or_session_flags(uint32_t bits) {
    session()->session_flags |= bits;
}
void m_set_job_unique_id(int id) {
    session()->job_unique_id = id;
}
int m_get_job_unique_id() {
    return session()->job_unique_id;
}
void m_set_done_salt(int salt) {
    session()->done_salt = salt;
}
int m_get_done_salt() {
    return session()->done_salt;
}
void m_set_run_mode(int mode) {
    session()->run_mode = mode;
}
int m_get_run_mode() {
    return session()->run_mode;
}
void m_set_remote_trace_allowed(int flag) {
    session()->remote_trace_allowed = flag;
}
int m_get_remote_trace_allowed() {
    return session()->remote_trace_allowed;
}
void m_set_ignore_input_open_errors(int flag) {
    session()->ignore_input_open_errors = flag;
}
int m_get_ignore_input_open_errors() {
    return session()->ignore_input_open_errors;
}
void m_set_recursion_allowed(int flag) {
    session()->recursion_allowed = flag;
}
int m_get_recursion_allowed() {
    return session()->recursion_allowed;
}
void m_set_user_mode(int flag) {
    session()->user_mode = flag;
}
int m_get_user_mode() {
    return session()->user_mode;
}
void m_set_partner_timezone(int32_t zone) {
    session()->partner_timezone = zone;
}
int32_t m_get_partner_timezone() {
    return session()->partner_timezone;
}

const char* m_get_user() {
    const char* user = m_text(kUser);
    new_dbg_str(ZLPROT, "user is <%s>\n", or_null(user));
    return user;
}
void m_set_user(const char* user) {
    m_set_text(kUser, user);
}
void m_set_received_password(const char* password) {
    m_set_text(kReceivedPassword, password != nullptr && *password != '\0' ? password : nullptr);
}
const char* m_get_received_password() {
    return m_text(kReceivedPassword);
}

// ---- Features ----------------------------------------------------------------

int m_partner_has_feature(int index) {
    if (index < 0 || index >= kFeatureCount) return 0;
    const SessionDescription* s = session();
    const FeatureRow& row = kFeatures[index];
    if (s->partner_major > row.major) return 1;
    return s->partner_major == row.major && s->partner_minor >= row.minor ? 1 : 0;
}

int m_print_features() {
    std::printf("\nZephlane features included in this version\n");
    std::printf("==========================================\n");
    for (int i = 0; i < kFeatureCount; ++i)
        std::printf("%4d.\t%s\n", i + 1, kFeatures[i].description);
    std::printf("\n");
    return 1;
}

// ---- Direction and operation ---------------------------------------------------

int m_transfer_direction() {
    if (cli_access_present(kQualExecuteOnly, 'Q')) return 1;
    char* source = nullptr;
    if (!cli_get_string_value(-1, 'P', &source) || source == nullptr) return 1;
    return std::strstr(source, "\\\\") != nullptr ? 2 : 1;
}

int m_operation_kind() {
    if (cli_access_present(kQualExecuteOnly, 'Q')) return 4;
    return m_transfer_direction();
}

// ---- Unique ids ----------------------------------------------------------------------

void m_set_my_unique_id() {
    SessionDescription* s = session();
    if (s->has_my_unique_id) {
        new_dbg_str(ZLPROT, "in m_set_my_unique_id() - the unique_id is <%s>\n",
                    s->my_unique_id.c_str());
        return;
    }
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    unsigned char random[4] = {};
    cve_get_random_bytes(random, sizeof random);
    md5_context context;
    MD5Init(&context);
    const char* node = m_text(kLocalNode);
    const char* user = m_text(kUser);
    if (node != nullptr)
        MD5Update(&context, reinterpret_cast<const unsigned char*>(node), std::strlen(node));
    if (user != nullptr)
        MD5Update(&context, reinterpret_cast<const unsigned char*>(user), std::strlen(user));
    MD5Update(&context, reinterpret_cast<const unsigned char*>(&now), 4);
    MD5Update(&context, random, 4);
    MD5Final(&context);
    char text[32] = {};
    nl_EncodeBlock(text, context.digest, 16);
    text[16] = '\0';
    s->my_unique_id = text;
    s->has_my_unique_id = true;
    new_dbg_str(ZLPROT, "in m_set_my_unique_id() - the unique_id is <%s>\n", text);
}

void m_force_my_unique_id(const char* id) {
    SessionDescription* s = session();
    s->has_my_unique_id = id != nullptr;
    s->my_unique_id = id != nullptr ? id : "";
}

const char* m_get_my_unique_id() {
    const SessionDescription* s = session();
    return s->has_my_unique_id ? s->my_unique_id.c_str() : nullptr;
}

void m_set_partner_unique_id(const char* id) {
    SessionDescription* s = session();
    s->has_partner_unique_id = id != nullptr;
    s->partner_unique_id = id != nullptr ? id : "";
}

const char* m_get_partner_unique_id() {
    const SessionDescription* s = session();
    return s->has_partner_unique_id ? s->partner_unique_id.c_str() : nullptr;
}

// ---- The hidden command ----------------------------------------------------------------

int m_set_hidden_command(const char* command) {
    if (command == nullptr) {
        m_set_text(kHiddenCommand, nullptr);
        return 1;
    }
    std::string text(command);
    text.append(100, '\0');
    zl_hide_secrets(text.data());
    text.resize(std::strlen(text.c_str()));
    m_set_text(kHiddenCommand, text.c_str());
    new_dbg_str(ZLPROT, "m_set_hidden_command() hidden_command = <%s>\n", text.c_str());
    return 1;
}

const char* m_get_hidden_command() {
    const char* text = m_text(kHiddenCommand);
    if (text != nullptr) {
        new_dbg_str(ZLPROT, "m_get_hidden_command() returns = <%s>.\n", text);
    } else {
        new_dbg_str(ZLPROT, "m_get_hidden_command() returns = <NULL>\n");
    }
    return text;
}
