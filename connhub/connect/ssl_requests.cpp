// The hello, SSL error and SSL additional check requests.
#include <cstring>
#include <string>

#include "baselib.h"
#include "connect/connect_family.h"
#include "connect/identity.h"
#include "connection/message_io.h"
#include "connection/peer.h"
#include "connection/protocol.h"
#include "connection/ssl_setup.h"
#include "settings.h"

namespace connhub {

namespace {

// Where each pass phrase of a hello is kept.
struct PassPhraseSlot {
    int16_t element;
    const char* value_name;
    int root;
};

constexpr PassPhraseSlot kPassPhraseSlots[kPassPhraseCount] = {
    {API_REQUEST_SAVE_CONTROLLER_SRV_SSL_KEY_PASS, "Saturation", REG_ROOT_CURRENT_USER},
    {API_REQUEST_SAVE_CONTROLLER_CLIENT_SSL_KEY_PASS, "Color", REG_ROOT_CURRENT_USER},
    {API_REQUEST_SAVE_SATELLITE_SRV_SSL_KEY_PASS, "Hue", REG_ROOT_CURRENT_USER},
    {API_REQUEST_SAVE_CONSOLE_CLN_SSL_KEY_PASS, "Brightness", REG_ROOT_LOCAL_MACHINE},
};

const PassPhraseSlot* pass_phrase_slot(int16_t code) {
    for (const PassPhraseSlot& slot : kPassPhraseSlots)
        if (slot.element == code) return &slot;
    return nullptr;
}

// The server's keys are the administrators' business: only a client on this
// host whose socket belongs to root or an administrator may replace their
// pass phrases, unless the installation allows it from anywhere.
bool may_store_pass_phrases(const thread_data& state) {
    if (state.peer.loopback && state.peer.owner_known && is_admin_uid(state.peer.owner)) {
        return true;
    }
    identity::AsService service;
    return settings::allow_remote_key_phrase_save();
}

bool store_pass_phrase(const thread_data& state, const PassPhraseSlot& slot,
                       const std::string& stored) {
    if (stored.empty()) {
        err_add_error(QMTSVR_REQVAL, "SSL key pass phrase");
        return false;
    }
    if (!may_store_pass_phrases(state)) {
        err_add_error(QMTSVR_SRVGEN,
                      "SSL key pass phrases are stored only for a local administrator "
                      "(setting AllowRemoteKeyPhraseSave)");
        return false;
    }
    identity::AsService service;
    return new_reg_set_key_value(settings::kProductKey, slot.value_name, REG_SZ, stored.c_str(),
                                 static_cast<uint32_t>(stored.size() + 1), slot.root, 0) != 0;
}

enum class SslCategory { kNone, kControl, kExpress, kCore, kFileSync };

SslCategory category_of(int32_t appl_id) {
    switch (appl_id) {
        case kApplConsole:
        case kApplCli:
        case kApplApi:
        case kApplEmgr:
        case kApplJ5Console:
        case kApplJ5Cli:
        case kApplOrganizer:
            return SslCategory::kControl;
        case kApplExpress:
            return SslCategory::kExpress;
        case kApplCore:
            return SslCategory::kCore;
        case kApplFileSync:
            return SslCategory::kFileSync;
        default:
            return SslCategory::kNone;
    }
}

// The kind's policy applies besides the installation's: a connection that
// names no kind of client answers to the installation's alone.
bool kind_policy_allows(const thread_data& state, bool use_ssl) {
    if (!ssl_policy_allows(state.global_ssl, use_ssl)) return false;
    switch (category_of(state.appl_id)) {
        case SslCategory::kControl:
            return ssl_policy_allows(state.console_ssl, use_ssl);
        case SslCategory::kExpress:
            return ssl_policy_allows(state.express_ssl, use_ssl);
        case SslCategory::kCore:
            return ssl_policy_allows(state.core_ssl, use_ssl);
        case SslCategory::kFileSync:
            return ssl_policy_allows(state.fs_ssl, use_ssl);
        case SslCategory::kNone:
            return true;
    }
    return true;
}

}  // namespace

bool ssl_policy_allows(int32_t policy, bool use_ssl) {
    if (policy == 0 && !use_ssl) {
        err_add_error(QMTSVR_SSL_ONLY);
        return false;
    }
    if (policy == 2 && use_ssl) {
        err_add_error(QMTSVR_SSL_REFUSED);
        return false;
    }
    return true;
}

bool session_transport_allowed(const thread_data& state) {
    return kind_policy_allows(state, state.ssl_handle != nullptr);
}

bool read_hello(thread_data* state, cvm_message* request) {
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return false;
        if (code == kEndCode) return true;
        int32_t number = 0;
        if (code == API_REQUEST_USE_SSL) {
            if (!read_int(request, &number)) return false;
            state->ssl.use_ssl = number;
        } else if (code == API_REQUEST_APPL_ID) {
            if (!read_int(request, &number)) return false;
            state->appl_id = number;
        } else if (const PassPhraseSlot* slot = pass_phrase_slot(code)) {
            std::string stored;
            bool ok = read_string(request, &stored) && store_pass_phrase(*state, *slot, stored);
            wipe(stored);
            if (!ok) return false;
        } else if (!skip_unknown(request, code)) {
            return false;
        }
    }
}

namespace {

// Adds the error stack's text to the answer as its error message.
bool put_error_text(cvm_message* answer) {
    const char* text = err_get_error_msg();
    bool ok = put_string(answer, API_ANSWER_ERROR_MSG, text != nullptr ? text : "");
    err_clear_error_stack();
    return ok;
}

// Repeats the TLS set-up with the configuration of the client's kind to
// find what made the handshake fail; the reason is left on the stack.
void find_ssl_fault(int32_t appl_id) {
    thread_data probe;
    probe.appl_id = appl_id;
    if (!init_ssl_from_config(&probe)) {
        err_clear_error_stack();
        err_add_error(QMTSVR_SSLPARAM);
        return;
    }
    cve_ssl_handle* handle = nullptr;
    if (!cve_allocate_ssl_handle(&handle)) {
        err_clear_error_stack();
        err_add_error(QMTSVR_SSLALLOC);
        return;
    }
    if (prepare_ssl_handle(probe.ssl, handle, true)) {
        // Only the accept itself can have failed.
        err_clear_error_stack();
        err_add_error(QMTSVR_SSLACC);
    }
    cve_free_ssl_handle(handle);
}

}  // namespace

int handle_hello_request(thread_data* state, cvm_message* request, cvm_message* answer) {
    int32_t kind_before = state->appl_id;
    // A connection already under TLS stays under it, whatever the hello asks.
    if (!read_hello(state, request) ||
        !kind_policy_allows(*state, state->ssl.use_ssl != 0 || state->ssl_handle != nullptr)) {
        // A refused hello turns the connection to TLS no more than it
        // changes the kind of client it serves.
        state->ssl.use_ssl = 0;
        state->appl_id = kind_before;
        return 0;
    }
    return start_ok_answer(answer);
}

int handle_ssl_error_request(thread_data* state, cvm_message* request, cvm_message* answer) {
    int32_t appl_id = state->appl_id;
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return 0;
        if (code == kEndCode) break;
        if (code == API_REQUEST_APPL_ID) {
            if (!read_int(request, &appl_id)) return 0;
        } else if (!skip_unknown(request, code)) {
            return 0;
        }
    }
    if (!start_ok_answer(answer)) return 0;
    err_clear_error_stack();
    identity::AsService service;
    find_ssl_fault(appl_id);
    return put_error_text(answer);
}

int peer_name_fault(const thread_data& state) {
    if (state.ssl.check_peer_name == 0) return 0;
    char name[256] = {};
    if (state.ssl_handle == nullptr ||
        !cve_get_peer_common_name(state.ssl_handle, name, sizeof name) || name[0] == '\0') {
        err_clear_error_stack();
        return QMTSVR_NAMUNDEF;
    }
    return state.ssl.expected_peer_name == name ? 0 : QMTSVR_COMMNAME;
}

int handle_ssl_additional_check(thread_data* state, cvm_message* answer) {
    if (!start_ok_answer(answer)) return 0;
    int fault = peer_name_fault(*state);
    if (fault == 0) return 1;
    err_clear_error_stack();
    if (fault == QMTSVR_COMMNAME) {
        err_add_error(fault, state->ssl.expected_peer_name.c_str());
    } else {
        err_add_error(fault);
    }
    return put_error_text(answer);
}

}  // namespace connhub
