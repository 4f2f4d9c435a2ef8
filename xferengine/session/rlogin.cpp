// Session set-up and handshake.
#include "session/rlogin.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/util.h"
#include "images/zl_monitor.h"
#include "local/report.h"
#include "session/login.h"
#include "session/logon_throttle.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "session/zl_ssl.h"
#include "wire/buffers.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferbase.h"

namespace {

using namespace zl;

bool version_below(int16_t major, int16_t minor, int m, int n) {
    return major < m || (major == m && minor < n);
}

bool challenge_checked(int16_t major, int16_t minor) {
    return zls_get_mac_in_use() || major > 0 || (major == 0 && minor > 8);
}

bool loopback(uint32_t address) {
    return (ntohl(address) >> 24) == 127;
}

std::string dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The partner's system description from its connect request.
void set_partner_description(const ConnectRecord& r) {
    m_set_my_protocol(kProtocolNumber);
    m_set_partner_protocol(r.protocol);
    m_set_partner_major(r.major);
    m_set_partner_minor(r.minor);
    m_set_partner_system_type(r.system_type);
    m_set_text(kPartnerOsName, r.os_name ? r.os_name->c_str() : nullptr);
    m_set_partner_os_version(r.os_major, r.os_minor);
    m_set_partner_os_type(r.os_type);
    zllg_set_partner_node(r.node ? r.node->c_str() : nullptr);
    zllg_set_remote_node(r.node ? r.node->c_str() : nullptr);
    if (r.standard_table < 3) std_set_table(r.standard_table);
    if (!m_partner_has_feature(kFeatEncoding)) {
        new_dbg_str(ZLLOGIN, "partner does not support standard encoding\n");
        std_set_encoding_level(0);
    }
}

void (*g_progress_hook)() = nullptr;

void note_progress() {
    if (g_progress_hook != nullptr) g_progress_hook();
}

// Returns once the peer sent something or the connection ended (the logon
// timer bounds the wait).
void wait_for_bytes(int socket) {
    if (socket < 0) return;
    pollfd watched{socket, POLLIN, 0};
    while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

void store_local_node() {
    char node[64] = {};
    struct in_addr address {};
    if (env_get_node_and_addr(node, 51, &address)) {
        m_set_text(kLocalNode, node);
        m_set_local_address(reinterpret_cast<const unsigned char*>(&address.s_addr));
    }
}

}  // namespace

namespace zl {

void zl_dual_action_params(const char* text) {
    if (text == nullptr) {
        m_set_text(kScramblePhrase, nullptr);
        return;
    }
    m_set_text(kScramblePhrase, cr_one_way_str(text, "zl_dual_action_params"));
}

void rlogin_set_peer_from_socket() {
    const unsigned char* peer = net_get_peer_address();
    uint32_t address = 0;
    std::memcpy(&address, peer, 4);
    m_set_peer_address(peer);
    std::string name = dotted(address);
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address, host,
                    sizeof host, nullptr, 0, NI_NAMEREQD) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
            for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
                if (reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == address) {
                    name = host;
                    break;
                }
            }
            freeaddrinfo(found);
        }
    }
    m_set_text(kPeerNode, name.c_str());
}

void pr_zlane_handshake_ssl() {
    send_ZLANE_GO_SSL();
    if (!get_protocol_msg(kMsgConnectSslAns, bu_net_buf("ZLANE_HANDSHAKE\n")))
        check_error(kNetworkError, 18, kNetRefused);
    if (msg_records().connect_ssl_code != 0) check_error(kNetworkError, 20, kNetRefused);
    if (!zl_ssl_connect_to_remote()) check_error(kNetworkError, 19, kNetRefused);
    net_set_transport(1);
}

void pr_zlane_handshake() {
    std::string remote_spec;
    if (!qual_present(kQualExecuteOnly)) {
        char* parameter = nullptr;
        cli_get_string_value(m_transfer_direction() == 1 ? kParamTarget : kParamSource, 'P',
                             &parameter);
        if (parameter != nullptr) {
            std::vector<char> out(std::strlen(parameter) + 1);
            gf_extract_remote_filespec(parameter, out.data());
            remote_spec = out.data();
        }
    } else {
        remote_spec = qual_text_or(kQualRemoteCommand, "");
    }
    std::string password = zllg_get_password();
    std::string sent;
    bool scrambled = false;
    if (!qual_present(kQualSendScrambledPassword) && password.size() != 1) {
        sent = password;
        std::string key = handshake_password_key();
        if (sent.size() >= 2)
            my_encrypt(sent.data(), static_cast<int>(sent.size()), key.data(),
                       static_cast<int>(key.size()));
    } else {
        sent = zls_scramble_password(password.c_str());
        scrambled = true;
    }
    wipe_string(password);
    if (!zl_ssl_in_use() && !sent.empty()) {
        log_msg("ZLANE-W-PLAINPSW, the password crosses a connection that is not SSL activated", 1);
    }
    int table = 0;
    if (const char* value = qual_text(kQualStandardTable)) {
        if (strcasecmp(value, "mvs") == 0) table = 1;
        if (strcasecmp(value, "oem1") == 0) table = 2;
    }
    m_set_my_unique_id();
    ConnectRequest request;
    request.remote_user = zllg_get_remote_user();
    std::string bytes = sent;
    bytes.push_back('\0');
    request.password = reinterpret_cast<const unsigned char*>(bytes.data());
    request.password_length = static_cast<int32_t>(bytes.size());
    request.remote_filespec = remote_spec.empty() ? nullptr : remote_spec.c_str();
    request.scrambled = scrambled;
    request.virtual_user = qual_present(kQualVirtualUser);
    request.standard_table = table;
    send_ZLANE_CONNECT(request);
    wipe_string(bytes);
    wipe_string(sent);
    if (zl_ssl_in_use() && !zl_ssl_reconnect_to_server())
        check_error(kNetworkError, 19, kNetRefused);
    if (!get_protocol_msg(kMsgConnectAns, bu_net_buf("ZLANE_HANDSHAKE\n")))
        check_error(kOperationError, 2, 1);
    const ConnectAnsRecord& answer = msg_records().connect_ans;
    m_set_partner_major(answer.major);
    m_set_partner_minor(answer.minor);
    int code = answer.login_code;
    if (code != 0 && code != 4) {
        new_dbg_str(ZLLOGIN, "pr_zlane_handshake() - login_rc - %d \n", code);
        if (code == 17 && scrambled && !m_partner_has_feature(kFeatScrambled)) code = 22;
        check_error(kNetworkError, code, kNetRefused);
    }
    if (challenge_checked(answer.major, answer.minor)) {
        if (!answer.has_c2 || !answer.has_proof || !zls_match_cx(answer.c2, answer.proof)) {
            err_add_error(kZlLMacMism, 1);
            check_error(kOperationError, -1, 23);
        }
        new_dbg_str(ZLLOGIN, "MAC authenticated !\n");
        zls_create_joint_secret();
    }
    if (!zls_get_mac_in_use() && answer.mac) zls_set_mac_in_use(1);
    if (zls_get_mac_in_use()) {
        zl_msg_reset_mac_counters();
        zl_msg_set_mac(1);
    }
    if (version_below(answer.major, answer.minor, 0, 4)) check_error(kOperationError, -1, 3);
    m_set_partner_system_type(answer.system_type);
    m_set_partner_os_type(answer.os_type);
    m_set_text(kPartnerOsName, answer.os_name ? answer.os_name->c_str() : nullptr);
    m_set_partner_os_version(answer.os_major, answer.os_minor);
    m_set_my_protocol(kProtocolNumber);
    m_set_partner_protocol(answer.protocol);
    if (answer.protocol != kProtocolNumber) check_error(kOperationError, -1, 11);
    if (zl_ssl_in_use() &&
        !zl_ssl_verify_server(reinterpret_cast<const unsigned char*>(answer.digest.data()),
                              answer.digest_length))
        check_error(kNetworkError, 19, kNetRefused);
    if (zls_dh_in_use()) {
        if (!answer.dh_key) {
            err_add_error(kZlDhPartner);
            check_error(kEventControl, 0, 0);
        }
        if (!zls_compute_session_key(answer.dh_key->c_str())) check_error(kEventControl, 0, 0);
    }
    std_set_table(answer.standard_table);
    if (!m_partner_has_feature(kFeatEncoding)) {
        new_dbg_str(ZLLOGIN, "partner does not support standard encoding\n");
        std_set_encoding_level(0);
    }
    if (qual_present(kQualProbe) && probe_bit(kProbeLogin)) check_error(kEventControl, 0, 0);
}

void pr_zlane_init() {
    send_ZLANE_INIT(-1, 0);
    if (!get_protocol_msg(kMsgZlaneInitAns, bu_net_buf("ZLANE_INIT\n")))
        check_error(kOperationError, 2, 1);
    if (msg_records().init_a != 1) check_error(kInitError, 0, 2);
    if (m_get_side() == kSideCommand) pr_update_context(2);
}

void pr_sec_error_ans(int code) {
    if (zl_ssl_in_use() && net_get_transport() == 1) {
        if (zl_ssl_reconnect_to_remote(0)) net_set_transport(1);
    }
    send_CONNECT_ANS(code);
    daemon_fs_mon_server(3, "pr_sec_error_ans");
}

void rlogin_set_progress_hook(void (*hook)()) {
    g_progress_hook = hook;
}

int pr_rlogin_1() {
    zl_mon_set_daemon_monitoring_flag(engine_number("DaemonMonitoring", 0) != 0);
    unsigned char* buffer = bu_net_buf("pr_rlogin_1() - start\n");
    if (!get_protocol_msg(kMsgConnect, buffer)) check_error(kOperationError, 2, 1);
    note_progress();
    store_local_node();
    rlogin_set_peer_from_socket();
    ConnectRecord* request = &msg_records().connect;
    if (request->is_go_ssl) {
        if (zl_ssl_policy() == 0) {
            send_CONNECT_SSL_ANS(20);
            return 0;
        }
        send_CONNECT_SSL_ANS(0);
        note_progress();
        // SSL takes two round trips to set up: the client's first bytes are
        // a step of their own.
        wait_for_bytes(net_get_socket());
        note_progress();
        zl_ssl_set_in_use(1);
        if (!zl_ssl_server_connect_1()) check_error(kEventControl, 0, 0);
        note_progress();
        new_dbg_str(ZLLOGIN, "pr_rlogin_1() - switching to ssl mode\n");
        net_set_transport(1);
        if (!get_protocol_msg(kMsgConnect, buffer)) check_error(kOperationError, 2, 1);
        note_progress();
        request = &msg_records().connect;
    }
    if (zl_ssl_policy() == 2 && !zl_ssl_in_use()) {
        err_add_error(kZlSslConReq);
        send_CONNECT_ANS(17);
        return 0;
    }
    (void)request;
    return rlogin_login_step(false);
}

// Diffie-Hellman from the installation's primes and the partner's public
// key; phase 1 answers a failure (17) at once, phase 2's caller answers it.
static bool dh_agreed(const char* partner_key, bool answer) {
    if (zls_init_dh(nullptr) && zls_compute_session_key(partner_key)) return true;
    if (answer) send_CONNECT_ANS(17);
    return false;
}

// The logon check, spaced out after failures of the peer or the account
// (a daemon run for one user checks no password and is not held back).
static int checked_logon(bool password_check, bool with_password) {
    if (!with_password) return zllg_incoming_check(password_check, with_password);
    std::string peer = m_address_text(session()->peer_address);
    std::string account = m_text(kLocalUser) != nullptr ? m_text(kLocalUser) : "";
    if (!logon_throttle_wait(peer, account)) {
        if (!password_check) return 0;
        zllg_set_password_refused(true);
        int status = zllg_incoming_check(password_check, with_password);
        zllg_set_password_refused(false);
        return status;
    }
    int status = zllg_incoming_check(password_check, with_password);
    logon_throttle_record(peer, account, status == 1);
    return status;
}

int rlogin_login_step(bool repeat) {
    ConnectRecord& r = msg_records().connect;
    if (repeat) {
        store_local_node();
        rlogin_set_peer_from_socket();
    }
    if (!repeat) {
        load_login_msg_st(r.unique_id ? r.unique_id->c_str() : nullptr,
                          r.os_name ? r.os_name->c_str() : nullptr,
                          r.current_user ? r.current_user->c_str() : nullptr,
                          m_address_text(session()->peer_address).c_str(), m_text(kPeerNode),
                          m_text(kLocalUser), "login requested");
        daemon_fs_mon_server(1, "pr_rlogin_1");
    }
    if (r.r_trace && m_get_remote_trace_allowed()) {
        m_set_text(kRemoteTraceMask, r.r_trace->c_str());
        dbg_set_debug_mask_string(r.r_trace->c_str());
    }
    if (version_below(r.major, r.minor, 0, 4) || r.filespec_failed) {
        // A refusal always has an answer, so that the master never waits.
        send_CONNECT_ANS(17);
        return 0;
    }
    // The password: deciphered, or unscrambled with the request's c1.
    std::string password;
    if (!r.scrambled) {
        password.assign(r.password.data(),
                        static_cast<size_t>(r.password_length > 0 ? r.password_length - 1 : 0));
        std::string key = handshake_password_key();
        if (r.password_length > 1 && password.size() >= 2)
            my_decrypt(password.data(), static_cast<int>(password.size()), key.data(),
                       static_cast<int>(key.size()));
        password.resize(strnlen(password.c_str(), password.size()));
    } else {
        std::string text(r.password.data(), strnlen(r.password.data(), r.password.size()));
        std::string clear;
        if (zls_unscramble_password(text.c_str(), r.has_c1 ? r.c1 : nullptr, &clear)) {
            password = clear;
        } else {
            password = text;
        }
        wipe_string(clear);
    }
    uint32_t peer = session()->peer_address;
    if (!repeat && !password.empty() && !zl_ssl_in_use() && !loopback(peer) &&
        !allow_plain_logon()) {
        err_add_text_error(("a password logon over a plain connection is refused for " +
                            dotted(peer) + " (use SSL, or set AllowPlainLogon)")
                               .c_str());
        wipe_string(password);
        pr_sec_error_ans(17);
        return 0;
    }
    store_local_node();
    m_set_text(kRemoteNode,
               r.presented_node ? r.presented_node->c_str() : (r.node ? r.node->c_str() : nullptr));
    m_set_text(kRemoteUser, r.presented_user
                                ? r.presented_user->c_str()
                                : (r.current_user ? r.current_user->c_str() : nullptr));
    m_set_text(kRemoteGroup, r.presented_group ? r.presented_group->c_str() : "users");
    m_set_text(kPartnerCurrentUser, r.current_user ? r.current_user->c_str() : nullptr);
    m_set_text(kLocalUser, r.remote_user ? r.remote_user->c_str() : nullptr);
    m_set_received_password(password.c_str());
    m_set_text(kLogonPassword, password.empty() ? nullptr : password.c_str());
    wipe_string(password);
    m_set_text(kRequestedFilespec, r.filespec ? r.filespec->c_str() : nullptr);
    m_set_text(kRemoteApplication, r.application ? r.application->c_str() : nullptr);
    m_set_text(kCode, r.code ? r.code->c_str() : nullptr);
    m_set_text(kOperation, r.operation ? r.operation->c_str() : nullptr);
    m_set_text(kDomain, r.domain ? r.domain->c_str() : nullptr);
    if (r.domain) env_set_current_domain(r.domain->c_str());
    session()->connect_flag = r.flag;
    // The second time (phase 2) the password was checked already: the
    // session flags carry the result into the check.
    bool password_check = !repeat && !m_get_user_mode() && !r.virtual_user;
    int status = checked_logon(password_check, !repeat && !m_get_user_mode());
    if (status != 1) {
        if (!repeat) pr_sec_error_ans(17);
        return 0;
    }
    std::string value;
    if (zllg_rule_value(83, &value) && !zl_mon_get_daemon_monitoring_flag()) {
        new_dbg_str(ZLLOGIN, "daemon monitor forced by security file\n");
        zl_mon_set_daemon_monitoring_flag(true);
    }
    bool verified = false;
    m_or_session_flags(0x400);
    if (pr_get_output_flag(0x2)) {
        m_or_session_flags(0x2);
        verified = true;
    }
    if (pr_get_output_flag(0x800)) m_or_session_flags(0x800);
    m_or_session_flags(0x20000);
    new_dbg_str(ZLLOGIN, "pr_rlogin() - sec flags are %d\n", m_get_session_flags());
    std::string effective = m_text(kLocalUser) != nullptr ? m_text(kLocalUser) : "";
    if (zllg_rule_value(9, &value) && !value.empty()) {
        if (verified && value != effective) {
            new_dbg_str(ZLLOGIN,
                        "pr_rlogin_1() - system password was correct for original user but local "
                        "user has been overriden by security file\n");
            verified = false;
        }
        effective = value;
    }
    m_set_text(kDefaultDirectory, zllg_rule_value(48, &value) ? value.c_str() : nullptr);
    m_set_text(kLocalUser, effective.c_str());
    m_set_text(kEffectiveUser, effective.c_str());
    if (repeat) {
        // The session's keys and challenges came with the phase 2 parameters.
        // Diffie-Hellman is agreed here again: this phase's answer carries
        // the public key, so its own key pair makes the session key.
        if (r.dh_key && !dh_agreed(r.dh_key->c_str(), false)) return 0;
        set_partner_description(r);
        return 1;
    }
    if (zllg_rule_value(56, &value)) {
        zls_set_mac_in_use(1);
        zls_set_mac_phrase(zllg_rule_flag8(56) ? default_mac_phrase().c_str() : value.c_str());
    } else {
        zls_set_mac_phrase(default_mac_phrase().c_str());
    }
    if (challenge_checked(r.major, r.minor)) {
        if (!r.has_c1 || !r.has_proof || !zls_match_cx(r.c1, r.proof)) {
            new_dbg_str(ZLLOGIN, "pr_rlogin_1() - MAC mismatch\n");
            err_add_error(kZlRMacMism, 0);
            pr_sec_error_ans(17);
            return 0;
        }
    }
    if (!zls_get_mac_in_use() && r.mac) zls_set_mac_in_use(1);
    unsigned char c2[16];
    zls_choose_random(c2);
    zls_set_c2(c2);
    zls_create_joint_secret();
    m_set_text(kRuleFilespec, zllg_rule_value(49, &value) ? value.c_str() : nullptr);
    if (zllg_rule_value(51, &value)) zls_set_login_line_cipher(value.c_str());
    if (zllg_rule_value(52, &value)) {
        zls_set_line_phrase(value.c_str());
        zls_set_login_line_key(zls_get_line_key());
    }
    if (zllg_rule_value(53, &value)) zls_set_login_line_encryption_required(1);
    m_set_text(kScrambleCipher, zllg_rule_value(54, &value) ? value.c_str() : nullptr);
    zl_dual_action_params(zllg_rule_value(55, &value) ? value.c_str() : nullptr);
    if (!zllg_rule_value(34, &value)) m_set_recursion_allowed(0);
    m_set_text(kClass, zllg_rule_value(16, &value) ? value.c_str() : nullptr);
    if (r.dh_key && !dh_agreed(r.dh_key->c_str(), true)) return 0;
    set_partner_description(r);
    if (!verified && !m_get_user_mode()) {
        const char* stored = ps_read_system_password_crypt(effective.c_str());
        if (stored == nullptr) {
            err_add_error(kZlLUserMiss, effective.c_str());
            pr_sec_error_ans(17);
            return 0;
        }
        m_set_text(kLogonPassword, stored);
    }
    daemon_fs_mon_server(2, "pr_rlogin_1, exiting successfully");
    return 1;
}

int pr_nt_rlogin_2() {
    if (zl_ssl_in_use()) {
        if (!zl_ssl_reconnect_to_remote(1)) check_error(kEventControl, 0, 0);
        net_set_transport(1);
    }
    if (const char* directory = m_text(kDefaultDirectory); directory != nullptr) {
        if (!env_chdir(directory)) {
            err_add_error(kZlDefDirErr, directory);
            send_CONNECT_ANS(17);
            return 0;
        }
    }
    if (pr_check_security() != 1) {
        send_CONNECT_ANS(17);
        return 0;
    }
    m_set_my_unique_id();
    send_CONNECT_ANS(0);
    if (zls_get_mac_in_use()) {
        zl_msg_reset_mac_counters();
        zl_msg_set_mac(1);
    }
    new_dbg_str(ZLLOGIN, "pr_nt_rlogin_2() - finished ok \n");
    return 1;
}

}  // namespace zl
