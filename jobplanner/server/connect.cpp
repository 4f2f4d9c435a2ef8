// The connect request: who the session acts for, and how far that claim is
// trusted.
#include <arpa/inet.h>
#include <grp.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "daemons/daemons.h"
#include "plantables.h"
#include "server/connect_guard.h"
#include "server/server.h"
#include "store/store.h"
#include "submit/submit.h"

namespace jobplanner {

namespace {

struct ConnectElements {
    UserRecord user;
    UserRecord deployment;
    int32_t token_type = 0;
    std::string token;
    bool has_token = false;
    int32_t privileged = 0;
    int32_t no_credentials = 0;
    int32_t virtual_user = 0;
    int administrator = 0;
    int use_deployment = 0;
};

int read_text(cvm_message* message, std::string* text, bool* present) {
    char* value = nullptr;
    if (!cvm_get_string(message, &value)) return 0;
    if (present != nullptr) *present = value != nullptr;
    *text = value != nullptr ? value : "";
    if (value != nullptr) explicit_bzero(value, std::strlen(value));
    cv_free(&value);
    return 1;
}

int read_int(cvm_message* message, int32_t* value) {
    uint32_t number = 0;
    if (!cvm_get_int(message, &number)) return 0;
    *value = static_cast<int32_t>(number);
    return 1;
}

int read_elements(cvm_message* message, ConnectElements* in) {
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code)) {
            err_clear_error_stack();
            return 1;
        }
        int ok = 1;
        switch (code) {
            case CVM_END_CODE:
                return 1;
            case 1:
                ok = read_text(message, &in->user.name, &in->user.has_name);
                break;
            case 2:
                ok = read_text(message, &in->user.password, nullptr);
                break;
            case 3:
                ok = read_text(message, &in->user.domain, &in->user.has_domain);
                break;
            case 4:
                ok = read_int(message, &in->token_type);
                break;
            case 5:
                ok = read_text(message, &in->token, &in->has_token);
                break;
            case 6:
                ok = read_int(message, &in->privileged);
                break;
            case 7:
                ok = read_int(message, &in->no_credentials);
                break;
            case 8:
                ok = read_int(message, &in->virtual_user);
                break;
            case 9:
                ok = read_text(message, &in->user.groups, nullptr);
                break;
            case 10:
                ok = cvm_get_bool(message, &in->administrator);
                break;
            case 11:
                ok = cvm_get_bool(message, &in->use_deployment);
                break;
            case 12:
                ok = read_text(message, &in->deployment.name, &in->deployment.has_name);
                break;
            case 13:
                ok = read_text(message, &in->deployment.domain, &in->deployment.has_domain);
                break;
            case 14:
                ok = read_text(message, &in->deployment.groups, nullptr);
                break;
            default:
                ok = cvm_skip_element(message);
                break;
        }
        if (!ok) return 0;
    }
}

// The token is the digest over the session's identity and the
// installation's secret; a token made with another secret is a mismatch.
bool token_matches(const ConnectElements& in) {
    if (!in.has_token || in.token.empty()) return false;
    int matches =
        sa_trusted_token_matches(in.user.has_name ? in.user.name.c_str() : nullptr,
                                 in.user.password.empty() ? nullptr : in.user.password.c_str(),
                                 in.user.has_domain ? in.user.domain.c_str() : nullptr,
                                 in.privileged, in.token_type, in.token.c_str());
    if (matches == 0 && err_get_stack_depth() > 0) {
        new_dbg_str(kTrace, "cannot make the trusted token: %s", err_get_error_msg());
        err_clear_error_stack();
    }
    return matches != 0;
}

bool peer_is_loopback(int fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    return peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

// The account's entry, looked up by name; the buffer holds its texts.
bool account_of(const std::string& name, passwd* entry, std::vector<char>* buffer) {
    buffer->assign(16384, '\0');
    passwd* found = nullptr;
    return getpwnam_r(name.c_str(), entry, buffer->data(), buffer->size(), &found) == 0 &&
           found != nullptr;
}

bool uid_of(const std::string& name, uid_t* uid) {
    std::vector<char> buffer;
    passwd entry{};
    if (!account_of(name, &entry, &buffer)) return false;
    *uid = entry.pw_uid;
    return true;
}

// A local session without credentials is trusted as the user it names only
// when its socket belongs to that user or to root: any other local user
// could claim any name.
// *account becomes the local account the session is then a process of.
bool trusted_without_credentials(const Session& session, const ConnectElements& in,
                                 uid_t* account) {
    *account = static_cast<uid_t>(-1);
    if (in.no_credentials == 0 || !peer_is_loopback(session.fd)) return false;
    if (session.peer_uid == static_cast<uid_t>(-1)) return false;
    uid_t named = 0;
    bool known = in.user.has_name && !in.user.name.empty() && uid_of(in.user.name, &named);
    if (session.peer_uid == 0) {
        // Root's own process, or root acting for the account it names.
        if (!in.user.has_name || in.user.name.empty())
            *account = 0;
        else if (known)
            *account = named;
        return true;
    }
    if (!known || named != session.peer_uid) return false;
    *account = named;
    return true;
}

// Guessing bounds: a connect that presents a token or a password is a
// guess when it fails.
bool presents_secret(const ConnectElements& in) {
    return in.token_type != 0 || !in.user.password.empty();
}

bool locked_out(const ServerState& server, const Session& session) {
    return server.guard != nullptr && server.guard->locked_out(session.peer_uid);
}

void note_failed_connect(ServerState* server, Session* session) {
    ++session->failed_connects;
    if (server->guard != nullptr) server->guard->failed(session->peer_uid);
}

// A session that failed too often is closed once it has its answer.
int close_after_too_many_failures(const ServerState& server, const Session& session, int sent) {
    if (server.guard == nullptr) return sent;
    return session.failed_connects >= server.guard->settings().failures_per_session ? 0 : sent;
}

// The try is refused unchecked, so it proves nothing and does not extend
// the lock-out: a client that retries in a loop gets in once it ends. It
// still counts against the session, which closes after a few.
int refuse_locked_out(ServerState* server, Session* session) {
    ++session->failed_connects;
    err_add_error(kErrBadCredentials);
    err_add_text_error("too many failed connects from this account: try again later");
    return close_after_too_many_failures(*server, *session, sas_send_error_status(session));
}

// A deployment user lends the session that user's rights on jobs. Only
// root and the administrators' group may name anyone but themselves; the
// account is looked up here, never taken from the group list the session
// brought along.
bool names_self(const ConnectElements& in) {
    return in.deployment.name == in.user.name &&
           (in.deployment.domain.empty() ||
            strcasecmp(in.deployment.domain.c_str(), in.user.domain.c_str()) == 0);
}

bool is_administrator_account(const std::string& name) {
    std::vector<char> buffer;
    passwd entry{};
    if (!account_of(name, &entry, &buffer)) return false;
    passwd* found = &entry;
    if (found->pw_uid == 0) return true;
    gid_t admins = 0;
    if (!admin_group_id(&admins)) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        if (count > 65536) return false;
        groups.resize(static_cast<size_t>(count));
    }
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), admins) != groups.end();
}

bool may_name_deployment_user(const ConnectElements& in) {
    return names_self(in) || (in.user.has_name && is_administrator_account(in.user.name));
}

}  // namespace

bool peer_socket_owner(int fd, uid_t* uid) {
    sockaddr_in local{}, remote{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    length = sizeof remote;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0) return false;
    if (local.sin_family != AF_INET) return false;
    int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    // The peer's socket: its source is our remote end.
    query.request.id.idiag_sport = remote.sin_port;
    query.request.id.idiag_dport = local.sin_port;
    query.request.id.idiag_src[0] = remote.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (sendto(diag, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof query)) {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t got = recv(diag, buffer, sizeof buffer, 0);
        auto* header = reinterpret_cast<nlmsghdr*>(buffer);
        if (got > 0 && NLMSG_OK(header, static_cast<unsigned>(got)) &&
            header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            auto* answer = static_cast<inet_diag_msg*>(NLMSG_DATA(header));
            *uid = answer->idiag_uid;
            found = true;
        }
    }
    close(diag);
    return found;
}

int sas_handle_connect(ServerState* server, Session* session) {
    if (!check_update_status()) return sas_send_error_status(session);
    session->user.clear();
    session->deployment.clear();
    session->administrator = false;
    session->use_deployment = false;
    session->connected = false;
    session->privileged = 0;
    session->password_proved = false;
    explicit_bzero(session->mark_digest.data(), session->mark_digest.size());
    session->mark_digest.clear();
    session->vouched = false;
    session->local_account = static_cast<uid_t>(-1);
    ConnectElements in;
    if (!read_elements(session->message, &in)) return 0;
    if (presents_secret(in) && locked_out(*server, *session)) {
        explicit_bzero(in.user.password.data(), in.user.password.size());
        return refuse_locked_out(server, session);
    }
    if (in.token_type != 0 && !token_matches(in)) {
        new_dbg_str(kTrace, "trusted token mismatch...");
        in.token_type = 0;
        note_failed_connect(server, session);
    }
    bool trusted_token = in.token_type == 1 || in.token_type == 2;
    session->vouched = trusted_token;
    session->privileged = in.token_type == 1 && in.privileged != 0 ? 1 : 0;
    session->administrator = trusted_token && in.administrator;
    session->use_deployment = trusted_token && in.use_deployment;
    session->no_credentials = in.no_credentials != 0;
    session->virtual_user = in.virtual_user;
    bool logon_proved = false;
    std::string logon_mark;
    struct MarkGuard {
        std::string* mark;
        ~MarkGuard() { explicit_bzero(mark->data(), mark->size()); }
    } mark_guard{&logon_mark};
    uid_t local_account = static_cast<uid_t>(-1);
    bool trusted_local =
        !trusted_token && trusted_without_credentials(*session, in, &local_account);
    if (!trusted_token && !trusted_local) {
        const char* domain =
            in.user.has_domain && !in.user.domain.empty() ? in.user.domain.c_str() : nullptr;
        if (!in.user.has_name || !logon_against_mark(domain, in.user.name.c_str(),
                                                     in.user.password.c_str(), &logon_mark)) {
            explicit_bzero(in.user.password.data(), in.user.password.size());
            note_failed_connect(server, session);
            err_add_error(kErrBadCredentials);
            return close_after_too_many_failures(*server, *session, sas_send_error_status(session));
        }
        logon_proved = true;
    }
    if (session->use_deployment && !may_name_deployment_user(in)) {
        explicit_bzero(in.user.password.data(), in.user.password.size());
        session->use_deployment = false;
        session->administrator = false;
        session->privileged = 0;
        err_add_error(kErrRejected, in.user.name.c_str());
        return sas_send_error_status(session);
    }
    // The group list is a claim unless the connection server vouched for it.
    if (!trusted_token) {
        char* groups = nullptr;
        in.user.groups.clear();
        if (in.user.has_name && sa_build_group_list(in.user.name.c_str(), &groups))
            in.user.groups = groups;
        sa_free(&groups);
        err_clear_error_stack();
        in.deployment.clear();
    }
    // The session's password is proved by the logon above, or by the
    // connection server's own: it makes its token for a password only once
    // its logon proved it (a password-file user's is no system password).
    session->password_proved = !in.user.password.empty() &&
                               (logon_proved || (trusted_token && session->virtual_user == 0));
    // What the session's submissions compare the owner's entry with: the
    // connection server's logon is not seen here, so a vouched session has
    // its password proved against the entry at its first submission.
    if (session->password_proved) session->mark_digest = account_mark_digest(logon_mark);
    session->user = in.user;
    session->deployment = in.deployment;
    if (trusted_local) session->local_account = local_account;
    explicit_bzero(in.user.password.data(), in.user.password.size());
    session->connected = true;
    write_log_line(server->log, "session connected as <%s>", session->user.name.c_str());
    return close_after_too_many_failures(*server, *session, sas_send_ok_status(session));
}

}  // namespace jobplanner
