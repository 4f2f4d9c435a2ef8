// The session to the satellite's connection server: one per process, made
// on first use from the job's credentials, ports, time-outs and SSL
// settings, reopened after a disconnection; and the satellite's version.
#include <keytables.h>
#include <nodelink.h>
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/session_state.h"
#include "stages/stage2_state.h"

namespace jobengine {

namespace {

constexpr int kApplicationId = 128;
constexpr int32_t kUseAlternativeCertAndKey = 31;
constexpr int32_t kCertificateFile = 32;
constexpr int32_t kPrivateKeyFile = 33;
constexpr int kSetRemoteTempDir = 3;

// State of the one connection in this process and what was learned over it. The known flags mark
// an answer as cached, so an empty name or a filter version of 0 is not asked for again.
struct SessionState {
    nodelink_session* session = nullptr;
    // 0 means not yet known; get_remote_version connects to find out. The version keeps its value
    // when the session is reopened, until open_session reads it anew.
    double version = 0;
    std::string version_text;
    bool version_text_known = false;
    std::string os_name;
    bool os_name_known = false;
    std::string local_temp_dir;
    std::string remote_temp_dir;
    bool remote_dir_set = false;
    bool filter_version_known = false;
    int filter_version = 0;
};

SessionState& session_state() {
    static SessionState state;
    return state;
}

// Secrets read for the session are wiped as soon as it has them.
struct Secret {
    std::string text;
    // explicit_bzero is used because the compiler may drop a plain memset on memory about to be
    // freed.
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

bool fail(const char* what) {
    core_debug_printf("get_session : %s <%s>\n", what, error_text().c_str());
    return false;
}

// The SSL configuration's own certificate and key, when it names them.
struct AlternativeKey {
    bool used = false;
    std::string certificate;
    std::string key;
};

// Gives false when the configuration cannot be read, which is different from true with used off:
// then the host's own client key applies. The certificate and key names are read just when the
// switch is on.
bool alternative_client_key(AlternativeKey* alternative) {
    const char* config_dir = keytables_get_config_dir();
    const char* ssl_file = keytables_get_ssl_config_file_name(kApplicationId);
    if (!config_dir || !gf_file_exist_no_error(config_dir) || !ssl_file) return false;
    conf_handle* file = nullptr;
    bool ok =
        conf_allocate_handle(&file) &&
        conf_set_table(file, get_SslConfFileTable(), get_Num_SslConfFile()) &&
        conf_read_file_to_handle(file, ssl_file) &&
        read_bool(file, kUseAlternativeCertAndKey, &alternative->used) &&
        (!alternative->used || (read_text(file, kCertificateFile, &alternative->certificate) &&
                                read_text(file, kPrivateKeyFile, &alternative->key)));
    if (file) conf_free_handle(&file);
    return ok;
}

// The host's client key, or the configuration's own: either way the key
// agent the scheduler started for the stage signs with it. The engine is
// never given a key's pass phrase; it opens the configuration's key file
// itself and the agent deciphers it.
bool set_ssl(nodelink_session* session) {
    AlternativeKey alternative;
    if (!alternative_client_key(&alternative)) return fail("cannot read the SSL configuration");
    const char* certificate = nullptr;
    const char* key = nullptr;
    if (alternative.used) {
        // A configured key needs the key agent, so a missing agent (a negative descriptor) fails
        // here, before any connection is tried. Null names, passed when no alternative is used,
        // leave the choice to the host's client key.
        if (cve_key_agent_descriptor() < 0) {
            core_debug_printf("get_session : no key agent for the client key %s\n",
                              alternative.key.c_str());
            err_set_error(ERR_GEN_GENERAL, "no key agent signs with the client key");
            return false;
        }
        certificate = alternative.certificate.c_str();
        key = alternative.key.c_str();
    }
    return nodelink_set_session_ssl(session, 1, 0, certificate, key, nullptr, nullptr, nullptr,
                                    nullptr) ||
           fail("cannot set SSL");
}

bool set_timeouts(nodelink_session* session, int32_t send, int32_t recv, int32_t connect) {
    // A time-out of 0 or less is not set, which keeps the library's own value: 30, 0 and 10 set
    // the send and the connect time-out.
    return (send <= 0 || nodelink_set_session_send_timeout(session, send)) &&
           (recv <= 0 || nodelink_set_session_recv_timeout(session, recv)) &&
           (connect <= 0 || nodelink_set_session_connect_timeout(session, connect));
}

// A fresh session from the job file; the state keeps it whatever happens.
bool open_session(conf_handle* job) {
    auto& state = session_state();
    Secret user, password, domain;
    std::string node;
    bool use_ssl = false;
    int32_t send = 0, recv = 0, connect = 0;
    if (!read_text(job, jcf::kUserName, &user.text) ||
        !read_text(job, jcf::kPassword, &password.text) ||
        !read_text(job, jcf::kDomain, &domain.text) || !read_text(job, jcf::kRemoteNode, &node) ||
        !read_bool(job, jcf::kUseSSL, &use_ssl) ||
        !read_int(job, jcf::kGeneralSendTimeout, &send) ||
        !read_int(job, jcf::kGeneralRecvTimeout, &recv) ||
        !read_int(job, jcf::kGeneralConnectTimeout, &connect))
        return fail("cannot read the session settings");
    if (!is_valid_host_name(node.c_str())) return fail("the satellite's name is not a host name");
    // A new session has not been told the remote directory, so the flag is cleared for
    // send_remote_dir to send it again.
    state.remote_temp_dir.clear();
    state.remote_dir_set = false;
    // The old session is disconnected and freed before its handle is replaced. A pointer a caller
    // kept from an earlier get_session is invalid from here on.
    if (state.session) {
        nodelink_disconnect(state.session);
        nodelink_free_session(state.session);
        nodelink_free_session_handle(state.session);
    }
    // The session is kept in the state before it is set up. When a later step fails it stays there
    // unconnected, and the next get_session frees it and starts over.
    state.session = nodelink_allocate_session(kApplicationId);
    nodelink_session* session = state.session;
    if (!session) return fail("cannot allocate a session");
    if (!nodelink_set_session_connect_info(session, node.c_str(), get_port(job)) ||
        !nodelink_set_session_credentials(session, user.text.c_str(), password.text.c_str(),
                                          domain.text.c_str()))
        return fail("cannot set the connection");
    if (use_ssl) {
        if (!set_ssl(session)) return false;
    } else {
        core_debug_printf(
            "get_session : warning - the session to <%s> is not encrypted; the satellite accepts "
            "a password logon without SSL only from loopback or with AllowPlainLogon\n",
            node.c_str());
    }
    if (!set_timeouts(session, send, recv, connect)) return fail("cannot set the time-outs");
    state.local_temp_dir = get_local_job_dir();
    if (!nodelink_set_session_temp_dir(session, state.local_temp_dir.c_str()))
        return fail("cannot set the temp directory");
    if (!nodelink_connect(session)) return fail("cannot connect");
    double version = 0;
    if (!nodelink_get_remote_version(session, &version)) return fail("no version");
    state.version = version;
    // Stored in thousandths: 2.013 becomes 2013. Rounding matters, since the product of a binary
    // fraction can fall just below the whole number and a cast would cut it to 2012.
    write_int(job, jcf::kSatelliteVersion, static_cast<int32_t>(std::lround(version * 1000)));
    return true;
}

// From 2.002 on the satellite is told the job's directory once per session.
bool send_remote_dir(conf_handle* job) {
    auto& state = session_state();
    if (state.remote_dir_set) return true;
    std::string remote_dir;
    if (!read_text(job, jcf::kRemoteDir, &remote_dir)) {
        core_debug_printf("get_session : cannot read Remote Dir\n");
        return true;
    }
    if (remote_dir.empty() || state.version <= 2.001) return true;
    // At most 7800 bytes are kept. The length sent below counts the terminating zero, so a
    // directory of 10 characters goes out as 11 bytes.
    state.remote_temp_dir = remote_dir.substr(0, 7800);
    std::string argument = state.remote_temp_dir;
    if (!nodelink_run_internal_function(state.session, kSetRemoteTempDir, NODELINK_PARAM_STRING,
                                        argument.data(), static_cast<int>(argument.size() + 1), 0,
                                        nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0,
                                        nullptr, 0, 0, nullptr, 0))
        return fail("cannot set the remote directory");
    state.remote_dir_set = true;
    return true;
}

}  // namespace

void reset_session_for_tests() {
    auto& state = session_state();
    if (state.session) {
        nodelink_disconnect(state.session);
        nodelink_free_session(state.session);
        nodelink_free_session_handle(state.session);
    }
    state = SessionState{};
}

bool satellite_os_version_text(conf_handle* job, std::string* text) {
    nodelink_session* session = get_session(job);
    if (!session) return false;
    const char* os = nodelink_get_os_version_string(session);
    *text = os ? os : "";
    return true;
}

bool inquire_satellite(conf_handle* job, const char* request_file, const char* result_file) {
    nodelink_session* session = get_session(job);
    if (!session) return false;
    if (!nodelink_inquire(session, request_file, result_file)) {
        nodelink_disconnect(session);
        return false;
    }
    return true;
}

// The filter version the distribution coordinator gives its jobs, from
// sprd_filter_core.cf in its directory (0 when the file is missing).
bool read_coordinator_filter_version(conf_handle* job, int32_t* version) {
    constexpr int32_t kFilterVersionKey = 2;
    const char* dir = get_sprd_dir(job);
    if (!dir) return false;
    std::string path = join_path(dir, "sprd_filter_core.cf");
    conf_handle* file = nullptr;
    bool ok = conf_allocate_handle(&file) &&
              conf_set_table(file, keytables_get_sprd_core_filter_cf_table(),
                             keytables_get_sprd_core_filter_cf_keys_number());
    if (ok && gf_file_exist_no_error(path.c_str()))
        ok = conf_read_file_to_handle(file, path.c_str());
    ok = ok && read_int(file, kFilterVersionKey, version);
    if (file) conf_free_handle(&file);
    return ok;
}

}  // namespace jobengine

using jobengine::session_state;

extern "C" {

// Accepts 1 to 255 letters, digits and the characters - _ . : which lets host names and numeric
// addresses through, but no spaces or slashes. The cast is needed because isalnum is undefined for
// negative char values.
int is_valid_host_name(const char* name) {
    if (!name || !*name || strlen(name) > 255) return 0;
    for (const char* c = name; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && !strchr("-_.:", *c)) return 0;
    return 1;
}

// Gives the process's session, opening it when there is none or it was disconnected. The state
// owns it; callers must not free it. Null means that connecting or sending the remote directory
// failed.
nodelink_session* get_session(conf_handle* job) {
    auto& state = session_state();
    if (!state.session || !nodelink_session_connected(state.session)) {
        if (!jobengine::open_session(job)) return nullptr;
    }
    if (!jobengine::send_remote_dir(job)) return nullptr;
    return state.session;
}

// The session stays allocated, just disconnected, and the next get_session replaces it with a new
// one. With no session there is nothing to do and 1 is returned.
int disconnect_session(void) {
    auto& state = session_state();
    return state.session ? nodelink_disconnect(state.session) : 1;
}

double get_remote_version(conf_handle* job) {
    auto& state = session_state();
    // A version already known, from a connection or from set_remote_version_from_string, is given
    // without connecting. 0 means it could not be found out.
    if (state.version == 0 && !get_session(job)) return 0;
    return state.version;
}

// The text is asked for once and then kept; the pointer leads into the state and stays valid until
// that is reset.
const char* get_remote_version_text(conf_handle* job) {
    auto& state = session_state();
    if (!state.version_text_known) {
        nodelink_session* session = get_session(job);
        nodelink_version_record record{};
        if (!session || !nodelink_get_controller_version(session, &record)) return nullptr;
        state.version_text = record.version_text;
        state.version_text_known = true;
    }
    return state.version_text.c_str();
}

int set_remote_version_from_string(conf_handle* job, const char* version) {
    int major = 0, minor = 0;
    if (!version || sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
    // The peer's text: a version outside what the stored number can hold is refused.
    if (major < 0 || major > 1000000 || minor < 0 || minor > 999) return 0;
    // Minor counts thousandths: "2.15" is stored as 2 * 1000 + 15 = 2015 and kept as 2.015. The
    // limits keep the largest number at 1000000999, within 32 bits, and stop a minor from running
    // into the major.
    if (!conf_set_int_field_by_const(job, jcf::kSatelliteVersion, major * 1000 + minor)) return 0;
    session_state().version = major + minor / 1000.0;
    return 1;
}

const char* get_satellite_os_name(conf_handle* job) {
    auto& state = session_state();
    if (!state.os_name_known) {
        nodelink_session* session = get_session(job);
        nodelink_version_record record{};
        if (!session || !nodelink_get_controller_version(session, &record)) return nullptr;
        const char* os = nodelink_get_os_version_string(session);
        state.os_name = os ? os : "";
        state.os_name_known = true;
    }
    return state.os_name.c_str();
}

const char* get_session_local_temp_dir(void) {
    return session_state().local_temp_dir.c_str();
}
const char* get_session_remote_temp_dir(void) {
    return session_state().remote_temp_dir.c_str();
}

int should_force_override_after_completion(conf_handle* job, int engine, int override_set,
                                           int* force) {
    if (!force) return 1;
    *force = 0;
    // With engine 2 and no override set, either side below 2.018 forces the override: a satellite
    // at 2.017 with a job file at 2.020 gives 1. The result goes out through force; the return
    // value is 1 in each case.
    if (!override_set && engine == 2)
        *force = get_remote_version(job) < 2.018 || get_cf_version(job) < 2.018 ? 1 : 0;
    return 1;
}

int determine_running_filter_version(conf_handle* job) {
    int32_t configured = 0;
    if (!jobengine::read_int(job, jcf::kFilterVersion, &configured)) return 0;
    int32_t actual = 0;
    if (!is_sprd_break_enabled(job)) {
        // Outside a distribution the filter runs as 1 when it is configured and the satellite has
        // 2.015 or later, else 0. A configured 3 thus becomes 1. The satellite may have to be
        // connected for this, unless 0 is configured.
        actual = configured > 0 && get_remote_version(job) >= 2.015 ? 1 : 0;
    } else if (!jobengine::read_coordinator_filter_version(job, &actual)) {
        return 0;
    }
    return jobengine::write_int(job, jcf::kActualFilterVersion, actual) ? 1 : 0;
}

int get_filter_version(conf_handle* job) {
    auto& state = session_state();
    if (!state.filter_version_known) {
        int32_t actual = 0;
        // The value is determined, written to the job and read back once, then kept for the
        // process. A failure gives 0, as does a filter that is off, and is not cached, so the next
        // call tries again.
        if (!determine_running_filter_version(job) ||
            !jobengine::read_int(job, jcf::kActualFilterVersion, &actual))
            return 0;
        state.filter_version = actual;
        state.filter_version_known = true;
    }
    return state.filter_version;
}

}  // extern "C"
