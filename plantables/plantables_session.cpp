// Scheduler interface sessions: opening with the caller's identity, the
// request exchange every call shares, the status answer, and closing.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keytables.h"
#include "plantables_internal.h"

namespace plantables {

namespace {

constexpr const char kServerName[] = "QMT scheduler";
constexpr int kConnectAttempts = 3;

char* copy_text(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

uint32_t random_below(uint32_t bound) {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value) value = static_cast<uint32_t>(getpid());
    return bound == 0 ? 0 : value % bound;
}

}  // namespace

int bad_parameter(int position) {
    err_add_error(PLANTABLES_ERR_PARAM, position);
    return 0;
}

int missing_argument(int position) {
    err_clear_error_stack();
    return bad_parameter(position);
}

void remember_error(sa_session* session) {
    if (session == nullptr) return;
    std::free(session->last_error);
    session->last_error = copy_text(err_get_error_msg());
}

Exchange::Exchange(sa_session* session, int16_t request, bool clear_errors) : session_(session) {
    if (clear_errors) err_clear_error_stack();
    building_ok_ =
        cvm_init_handle(session_->message) && cvm_insert_code(session_->message, request);
}

Exchange::~Exchange() = default;

Exchange& Exchange::integer(int16_t code, int32_t value) {
    building_ok_ = building_ok_ && cvm_set_int(message(), code, static_cast<uint32_t>(value));
    return *this;
}

Exchange& Exchange::short_value(int16_t code, uint16_t value) {
    building_ok_ = building_ok_ && cvm_set_short(message(), code, value);
    return *this;
}

Exchange& Exchange::boolean(int16_t code, int value) {
    building_ok_ = building_ok_ && cvm_set_bool(message(), code, value);
    return *this;
}

Exchange& Exchange::text(int16_t code, const char* value) {
    building_ok_ = building_ok_ && cvm_set_string(message(), code, value);
    return *this;
}

Exchange& Exchange::binary(int16_t code, const void* data, uint32_t length) {
    building_ok_ = building_ok_ && cvm_set_void(message(), code, data, length);
    return *this;
}

Exchange& Exchange::end_mark() {
    building_ok_ = building_ok_ && cvm_insert_code(message(), CVM_END_CODE);
    return *this;
}

int Exchange::send(int16_t expected_answer, Unsupported unsupported) {
    if (!building_ok_) return fail();
    if (!cvm_send(message(), session_->connection, 1)) {
        err_add_error(PLANTABLES_ERR_COMMER);
        return fail();
    }
    if (!cvm_init_handle(message()) || !cvm_recv(message(), session_->connection)) {
        err_add_error(PLANTABLES_ERR_COMMER);
        return fail();
    }
    int16_t answer = 0;
    if (!cvm_get_code(message(), &answer)) {
        err_add_error(PLANTABLES_ERR_COMMER);
        return fail();
    }
    if (answer == JOBPLANNER_UNSUPPORTED) {
        switch (unsupported) {
            case Unsupported::kNotsup:
                err_add_error(PLANTABLES_ERR_NOTSUP);
                break;
            case Unsupported::kSubmit:
                err_add_error(PLANTABLES_ERR_SUBMIT);
                break;
            case Unsupported::kControl:
                err_add_error(PLANTABLES_ERR_NOTSUP);
                err_add_error(PLANTABLES_ERR_CONTROL);
                break;
            case Unsupported::kPerform:
                err_add_error(PLANTABLES_ERR_OPUNSP, "GET PERFORM LOGS");
                break;
        }
        return fail();
    }
    if (answer != expected_answer) {
        err_add_error(PLANTABLES_ERR_UNEXP, static_cast<int>(answer));
        return fail();
    }
    return 1;
}

int Exchange::read_elements(const ElementReader& reader) {
    for (;;) {
        int16_t code = 0;
        // The message may end without its end mark: that ends the answer too.
        if (!cvm_get_code(message(), &code)) {
            err_clear_error_stack();
            return 1;
        }
        if (code == CVM_END_CODE) return 1;
        int stored = reader(code);
        if (stored < 0) stored = cvm_skip_element(message());
        if (!stored) {
            err_add_error(PLANTABLES_ERR_COMMER);
            return fail();
        }
    }
}

int Exchange::status_answer(int32_t* value) {
    int status = 0;
    char* error_text = nullptr;
    std::free(session_->last_error);
    session_->last_error = nullptr;
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message(), &code)) {
            err_clear_error_stack();
            break;
        }
        int ok = 0;
        if (code == 0) {
            ok = cvm_get_bool(message(), &status);
        } else if (code == 1) {
            cv_free(&error_text);
            ok = cvm_get_string(message(), &error_text);
        } else if (code == 2) {
            uint32_t number = 0;
            ok = cvm_get_int(message(), &number);
            if (ok && value != nullptr) *value = static_cast<int32_t>(number);
        } else {
            break;  // the end mark, or anything this answer does not carry
        }
        if (!ok) {
            cv_free(&error_text);
            err_add_error(PLANTABLES_ERR_COMMER);
            return fail();
        }
    }
    if (status) {
        cv_free(&error_text);
        return 1;
    }
    return server_failure(&error_text);
}

int Exchange::server_failure(char** error_text) {
    if (error_text != nullptr && *error_text != nullptr) {
        err_add_error(PLANTABLES_ERR_SERVERER, *error_text);
        cv_free(error_text);
    } else {
        err_add_error(PLANTABLES_ERR_UNKSVRER);
    }
    return fail();
}

int Exchange::fail() {
    if (!failed_) remember_error(session_);
    failed_ = true;
    return 0;
}

int copy_to_buffer(const char* text, char* buffer, uint32_t size, int position) {
    const char* value = text != nullptr ? text : "";
    size_t length = std::strlen(value);
    if (buffer == nullptr || length + 1 > size) return bad_parameter(position);
    std::memcpy(buffer, value, length + 1);
    return 1;
}

namespace {

// Who opens the session, as the scheduler is told.
struct Identity {
    std::string user;
    std::string domain;
    bool has_domain = false;
};

bool own_user_name(std::string* name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        if (errno == 0) errno = ENOENT;
        err_add_system_error(0);
        return false;
    }
    *name = found->pw_name;
    return true;
}

bool caller_identity(const char* user, const char* domain, Identity* identity) {
    if (user != nullptr) {
        identity->user = user;
        identity->has_domain = domain != nullptr;
        if (domain != nullptr) identity->domain = domain;
        return true;
    }
    if (!own_user_name(&identity->user)) return false;
    const char* found = nullptr;
    if (env_get_current_domain(&found) && found != nullptr) {
        identity->domain = found;
        identity->has_domain = true;
    } else {
        err_clear_error_stack();
        new_dbg_str(kTraceMask, "failed to get domain...assumimg NULL");
    }
    return true;
}

bool is_loopback(const char* host) {
    uint32_t address = 0;
    if (!cv_net_resolve_hostname(host, &address)) return false;
    return (ntohl(address) >> 24) == 127;
}

// Requests and answers are small and strictly alternate: without this,
// Nagle's algorithm holds the second piece of each message for an ACK.
void send_without_delay(cv_net_handle* connection) {
    int fd = -1;
    int on = 1;
    if (cv_net_get_socket(connection, &fd) && fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connect_with_retries(cv_net_handle* connection) {
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        if (cv_net_connect(connection)) {
            send_without_delay(connection);
            return 1;
        }
        // The pause after the last attempt is taken too, as callers expect
        // the full 3 to 9 seconds before they hear of the failure.
        uint32_t pause = 1000 + random_below(1000u * static_cast<uint32_t>(attempt));
        usleep(pause * 1000);
    }
    return 0;
}

// Element 9: the groups of the calling process's user. A failure is noted
// on the stack, and the opening goes on without them.
char* process_groups(const Identity& identity) {
    std::string own;
    char* list = nullptr;
    if (own_user_name(&own) && sa_build_group_list(own.c_str(), &list)) return list;
    std::string named =
        identity.has_domain ? identity.domain + "\\" + identity.user : identity.user;
    err_add_error(PLANTABLES_ERR_GETUSRGRP, named.c_str());
    err_add_error(PLANTABLES_ERR_COMMES);
    new_dbg_str(kTraceMask, "%s", err_get_error_msg());
    return nullptr;
}

struct OpenArguments {
    const char* host;
    const char* user;
    const char* password;
    const char* domain;
    int32_t virtual_user_flag;
    int32_t token_type;
    const char* token;
    int32_t privileged_value;
    int32_t admin_flag;
    int32_t deployment_mode;
    const char* deployment_user;
    const char* deployment_domain;
    const char* deployment_groups;
};

int identify(sa_session* session, const OpenArguments& args, const Identity& identity) {
    err_clear_error_stack();
    char* groups = process_groups(identity);
    // A group failure stays on the stack even when the opening succeeds.
    Exchange exchange(session, SA_REQ_CONNECT, false);
    exchange.short_value(0, 0);
    exchange.text(1, identity.user.c_str());
    if (args.password != nullptr) exchange.text(2, args.password);
    exchange.text(3, identity.has_domain ? identity.domain.c_str() : nullptr);
    exchange.integer(8, args.virtual_user_flag);
    if (groups != nullptr) exchange.text(9, groups);
    cv_free(&groups);
    if (args.token_type != 0) exchange.integer(4, args.token_type).text(5, args.token);
    exchange.boolean(11, args.deployment_mode != 0);
    if (args.deployment_mode != 0) {
        if (args.deployment_user != nullptr) exchange.text(12, args.deployment_user);
        if (args.deployment_domain != nullptr) exchange.text(13, args.deployment_domain);
        if (args.deployment_groups != nullptr) exchange.text(14, args.deployment_groups);
    }
    exchange.boolean(10, args.admin_flag != 0);
    exchange.integer(6, args.privileged_value);
    exchange.integer(7, args.password == nullptr && args.token_type == 0 ? 1 : 0);
    if (!exchange.send(SA_ANS_STATUS) || !exchange.status_answer(nullptr)) return 0;
    new_dbg_str(kTraceMask, "connection established");
    return 1;
}

int open_connection(sa_session* session, const OpenArguments& args) {
    const char* host = args.host != nullptr ? args.host : "localhost";
    uint16_t port = 0;
    if (!keytables_get_sched_port_number(&port)) return 0;
    if (!cv_net_allocate_handle(CV_NET_TCP, &session->connection)) return 0;
    cv_net_remote_info info{host, nullptr, port};
    if (!cv_net_set_remote_info(session->connection, 0, &info) ||
        !cv_net_set_svc_name(session->connection, kServerName)) {
        return 0;
    }
    // Secrets cross this connection in the clear: only the local scheduler
    // may receive them.
    if (!is_loopback(host)) {
        err_clear_error_stack();
        if (args.password != nullptr) return bad_parameter(4);
        if (args.token_type != 0 && args.token != nullptr) return bad_parameter(8);
    }
    return connect_with_retries(session->connection);
}

void release(sa_session* session) {
    if (session == nullptr) return;
    if (session->connection != nullptr) cv_net_free_handle(session->connection);
    if (session->message != nullptr) cvm_free_handle(&session->message);
    std::free(session->last_error);
    delete session;
}

void hand_out_error(char** error_text) {
    if (error_text != nullptr) *error_text = copy_text(err_get_error_msg());
}

}  // namespace

}  // namespace plantables

using namespace plantables;

extern "C" {

int sa_allocate_handle(sa_session** session, const char* host, const char* user,
                       const char* password, const char* domain, int32_t virtual_user_flag,
                       int32_t token_type, const char* token, int32_t privileged_value,
                       int32_t admin_flag, int32_t deployment_mode, const char* deployment_user,
                       const char* deployment_domain, const char* deployment_groups,
                       char** error_text) {
    err_clear_error_stack();
    new_dbg_str(kTraceMask, "sa_allocate_handle()");
    if (session == nullptr) {
        bad_parameter(1);
        hand_out_error(error_text);
        return 0;
    }
    auto* made = new (std::nothrow) sa_session();
    *session = made;
    if (made == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "sa_allocate_handle", "plantables_session", __LINE__);
        hand_out_error(error_text);
        return 0;
    }
    OpenArguments args{host,
                       user,
                       password,
                       domain,
                       virtual_user_flag,
                       token_type,
                       token,
                       privileged_value,
                       admin_flag,
                       deployment_mode,
                       deployment_user,
                       deployment_domain,
                       deployment_groups};
    if (!cvm_allocate_handle(&made->message)) {
        release(made);
        *session = nullptr;
        hand_out_error(error_text);
        return 0;
    }
    Identity identity;
    bool ok = open_connection(made, args);
    if (ok || err_get_error_code(0) != PLANTABLES_ERR_PARAM) {
        if (ok && !caller_identity(user, domain, &identity)) {
            release(made);
            *session = nullptr;
            hand_out_error(error_text);
            return 0;
        }
        ok = ok && identify(made, args, identity);
        if (!ok) err_add_error(PLANTABLES_ERR_COMMES);
    }
    if (!ok) {
        release(made);
        *session = nullptr;
        hand_out_error(error_text);
        return 0;
    }
    return 1;
}

int sa_free_handle(sa_session** session) {
    if (session == nullptr || *session == nullptr) return 1;
    release(*session);
    *session = nullptr;
    return 1;
}

int sa_scheduler_up(sa_session* session) {
    new_dbg_str(kTraceMask, "sa_scheduler_up()");
    if (session == nullptr) return missing_argument(1);
    Exchange exchange(session, SA_REQ_PING);
    if (!exchange.send(SA_ANS_STATUS)) return 0;
    exchange.status_answer(nullptr);
    // The scheduler answers only while it runs: the answer is the result.
    err_clear_error_stack();
    return 1;
}

const char* sa_get_last_error(sa_session* session) {
    return session != nullptr ? session->last_error : nullptr;
}

int sa_free(void* buffer_address) {
    if (buffer_address == nullptr) return 1;
    auto** pointer = static_cast<void**>(buffer_address);
    std::free(*pointer);
    *pointer = nullptr;
    return 1;
}

int sa_build_group_list(const char* user, char** list) {
    if (list == nullptr) return bad_parameter(2);
    *list = nullptr;
    if (user == nullptr) return bad_parameter(1);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        if (errno == 0) errno = ENOENT;
        err_add_system_error(0);
        return 0;
    }
    int count = 64;
    std::vector<gid_t> groups(count);
    while (getgrouplist(user, found->pw_gid, groups.data(), &count) < 0) groups.resize(count);
    groups.resize(count);
    char computer[256];
    uint32_t size = sizeof computer;
    if (!env_get_nodename(computer, &size)) return 0;
    std::string text = ",";
    std::vector<char> group_buffer(16384);
    for (gid_t gid : groups) {
        group entry_group{};
        group* named = nullptr;
        std::string name;
        if (getgrgid_r(gid, &entry_group, group_buffer.data(), group_buffer.size(), &named) == 0 &&
            named != nullptr) {
            name = named->gr_name;
        } else {
            name = std::to_string(gid);
        }
        text += std::string(computer) + "\\" + name + ",";
    }
    *list = copy_text(text.c_str());
    if (*list == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "sa_build_group_list", "plantables_session", __LINE__);
        return 0;
    }
    return 1;
}

}  // extern "C"
