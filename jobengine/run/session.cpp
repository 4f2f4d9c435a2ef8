// The session to the satellite's connection server and the satellite's
// version. The client library is bound by a later step of the build; until
// then no session can be made and every caller gets its own failure.
#include <keytables.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/session_state.h"

namespace jobengine {
bool read_coordinator_filter_version(conf_handle* job, int32_t* version);
}

namespace jobengine {

namespace {

struct SessionState {
    double version = 0;
    bool filter_version_known = false;
    int filter_version = 0;
    std::string local_temp_dir;
    std::string remote_temp_dir;
};

SessionState& session_state() {
    static SessionState state;
    return state;
}

}  // namespace

void reset_session_for_tests() {
    session_state() = SessionState{};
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

nodelink_session* get_session(conf_handle*) {
    err_set_error(ERR_GEN_GENERAL, "the client library is not available in this build");
    return nullptr;
}

int disconnect_session(void) {
    return 1;
}

double get_remote_version(conf_handle* job) {
    if (session_state().version == 0) get_session(job);
    return session_state().version;
}

int set_remote_version_from_string(conf_handle* job, const char* version) {
    int major = 0, minor = 0;
    if (!version || sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
    if (!conf_set_int_field_by_const(job, jcf::kSatelliteVersion, major * 1000 + minor)) return 0;
    session_state().version = major + minor / 1000.0;
    return 1;
}

const char* get_satellite_os_name(conf_handle* job) {
    get_session(job);
    return nullptr;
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
    if (!override_set && engine == 2)
        *force = get_remote_version(job) < 2.018 || get_cf_version(job) < 2.018 ? 1 : 0;
    return 1;
}

int determine_running_filter_version(conf_handle* job) {
    int32_t configured = 0;
    if (!jobengine::read_int(job, jcf::kFilterVersion, &configured)) return 0;
    int32_t actual = 0;
    if (!is_sprd_break_enabled(job)) {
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
        if (!determine_running_filter_version(job) ||
            !jobengine::read_int(job, jcf::kActualFilterVersion, &actual))
            return 0;
        state.filter_version = actual;
        state.filter_version_known = true;
    }
    return state.filter_version;
}

}  // extern "C"
