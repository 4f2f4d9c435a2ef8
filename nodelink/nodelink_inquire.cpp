// Inquiry of a host, its list of remote job directories, and IIS metabase
// browsing and permission (also of a satellite through its controller).
#include <cstring>
#include <iterator>
#include <string>

#include "keytables.h"
#include "nodelink_internal.h"

using namespace nodelink;

namespace {

int get_iis_metabase_file_intern(nodelink_session* session, nodelink_session* satellite,
                                 char* target_fn, int size, const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (target_fn == nullptr || size <= 0) return param_error(function, "target_fn");
    if (!version_at_least(session, 2024)) return refuse_action("browsing an IIS Metabase");
    Message message;
    cvm_message* m = nullptr;
    std::string received;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_IIS_METABASE_FILE) &&
              (m = message.get(),
               satellite == nullptr || add_satellite_credentials(session, satellite, m)) &&
              exchange(session, m) && read_att(m, API_ANSWER_IIS_METABASE_FILE, &received) &&
              copy_out(received, target_fn, static_cast<size_t>(size), function, "target_fn");
    return ok ? 1 : 0;
}

int get_is_allowing_iis_metabase_intern(nodelink_session* session, nodelink_session* satellite,
                                        int* allowed, const char* function) {
    if (session == nullptr) return param_error(function, "session");
    if (allowed == nullptr) return param_error(function, "is_allowing");
    if (!version_at_least(session, 2024)) return refuse_action("browsing an IIS Metabase");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_IS_ALLOWING_IIS_METABASE) &&
              (m = message.get(),
               satellite == nullptr || add_satellite_credentials(session, satellite, m)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_IS_ALLOWING_IIS_METABASE);
    int16_t code = 0;
    while (ok && next_code(m, &code)) {
        std::string text;
        if (code == API_ANSWER_IS_ALLOWING_IIS_FLAG) {
            ok = cvm_get_bool(m, allowed) != 0;
        } else if (code == API_ANSWER_ERROR_MSG) {
            // The host's reasons are shown, but do not fail the call.
            ok = get_string(m, &text);
            if (ok) err_add_text_error(text.c_str());
        } else {
            ok = skip_unknown(m, code);
        }
    }
    return ok ? 1 : 0;
}

// The fields of a satellite session that its controller opens it with.
enum CredentialKey : int32_t {
    kRemoteNode = 54,
    kUseSsl = 127,
    kUserName = 602,
    kPassword = 603,
    kDomain = 604,
    kSatellitePort = 622,
    kSendTimeout = 1101,
    kRecvTimeout = 1102,
    kConnectTimeout = 1103,
};

bool fill_credentials(conf_handle* h, const nodelink_session* s) {
    auto text = [](const OptText& t) { return t ? t->c_str() : ""; };
    return conf_set_string_field_by_const(h, kUserName, text(s->user)) &&
           conf_set_string_field_by_const(h, kPassword,
                                          s->password.has_value() ? s->password.c_str() : "") &&
           conf_set_string_field_by_const(h, kDomain, text(s->domain)) &&
           conf_set_int_field_by_const(h, kSatellitePort, static_cast<int32_t>(s->port)) &&
           conf_set_string_field_by_const(h, kRemoteNode, text(s->node)) &&
           conf_set_bool_field_by_const(h, kUseSsl, s->use_ssl != 0) &&
           conf_set_int_field_by_const(h, kSendTimeout, s->send_timeout) &&
           conf_set_int_field_by_const(h, kRecvTimeout, s->recv_timeout) &&
           conf_set_int_field_by_const(h, kConnectTimeout, s->connect_timeout);
}

}  // namespace

namespace nodelink {

// session_to_cvm_buffer: the satellite session as a job-file buffer.
bool add_satellite_credentials(nodelink_session* session, nodelink_session* satellite,
                               cvm_message* message) {
    if (satellite->password.has_value() && !may_send_secrets(session))
        return refuse_plain_secret("A satellite password");
    static const int32_t kKeys[] = {kUserName,      kPassword,    kDomain,
                                    kSatellitePort, kRemoteNode,  kUseSsl,
                                    kSendTimeout,   kRecvTimeout, kConnectTimeout};
    const cf_key_def* rows = keytables_get_job_cf_table();
    int count = keytables_get_job_cf_keys_number();
    std::string storage(sizeof(cf_key_def) * static_cast<size_t>(count), '\0');
    auto* reduced = reinterpret_cast<cf_key_def*>(storage.data());
    int reduced_count =
        conf_create_dynamic_table(rows, count, reduced, kKeys, static_cast<int>(std::size(kKeys)));
    conf_handle* handle = nullptr;
    char* buffer = nullptr;
    int length = 0;
    bool ok =
        reduced_count > 0 && conf_allocate_handle(&handle) &&
        conf_set_table(handle, reduced, reduced_count) && fill_credentials(handle, satellite) &&
        conf_write_buffer(handle, &buffer, &length) &&
        cvm_set_void(message, API_REQUEST_SAT_CREDENTIALS, buffer, static_cast<uint32_t>(length));
    if (buffer != nullptr) explicit_bzero(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    conf_free_handle(&handle);
    return ok;
}

}  // namespace nodelink

int nodelink_inquire(nodelink_session* session, const char* request_file,
                     const char* local_result) {
    if (session == nullptr) return param_error("nodelink_inquire", "session");
    if (request_file == nullptr) return param_error("nodelink_inquire", "request_file");
    if (local_result == nullptr) return param_error("nodelink_inquire", "local_result");
    Message message;
    cvm_message* m = nullptr;
    std::string remote_result;
    std::string received;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_INQUIRE) &&
              (m = message.get(), cvm_set_att(m, API_REQUEST_INQUIRE_FILE, request_file, 0)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              read_string(m, API_ANSWER_INQUIRE_FILE_NAME, &remote_result) &&
              read_att(m, API_ANSWER_INQUIRE, &received) && move_received(received, local_result);
    if (!ok) return 0;
    return nodelink_delete_file(session, remote_result.c_str());
}

int nodelink_get_remote_job_dirs(nodelink_session* session, const char* local_file) {
    if (session == nullptr) return param_error("nodelink_get_remote_job_dirs", "session");
    if (local_file == nullptr) return param_error("nodelink_get_remote_job_dirs", "local_file");
    Message message;
    std::string received;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_GET_REMOTE_JOB_DIRS) &&
              exchange(session, message.get()) &&
              read_att(message.get(), API_ANSWER_REMOTE_JOB_DIRS, &received) &&
              move_received(received, local_file);
    return ok ? 1 : 0;
}

int nodelink_browse_iis_metabase(nodelink_session* session, char* target_fn, int size) {
    return get_iis_metabase_file_intern(session, nullptr, target_fn, size,
                                        "nodelink_browse_iis_metabase");
}

int nodelink_browse_satellite_iis_metabase(nodelink_session* session,
                                           nodelink_session* satellite_session, char* target_fn,
                                           int size) {
    if (satellite_session == nullptr)
        return param_error("nodelink_browse_satellite_iis_metabase", "satellite_session");
    return get_iis_metabase_file_intern(session, satellite_session, target_fn, size,
                                        "nodelink_browse_satellite_iis_metabase");
}

int nodelink_is_allowing_iis_metabase(nodelink_session* session, int* allowed) {
    return get_is_allowing_iis_metabase_intern(session, nullptr, allowed,
                                               "nodelink_is_allowing_iis_metabase");
}

int nodelink_is_allowing_satellite_iis_metabase(nodelink_session* session,
                                                nodelink_session* satellite_session, int* allowed) {
    if (satellite_session == nullptr)
        return param_error("nodelink_is_allowing_satellite_iis_metabase", "satellite_session");
    return get_is_allowing_iis_metabase_intern(session, satellite_session, allowed,
                                               "nodelink_is_allowing_satellite_iis_metabase");
}
