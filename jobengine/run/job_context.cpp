// The job context: identity and directories from the environment, facts of
// job.cf read once, file names in the job directory and the stream table.
#include "run/job_context.h"

#include <keytables.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "jobengine.h"
#include "platform/key_agent.h"
#include "platform/secret_pipe.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

struct JobContext {
    std::string unique_id;
    std::string job_dir;
    std::string cf_name;
    std::string user, domain, demanded_user, demanded_domain;
    std::string root_dir;
    std::string machine_name;
    int direction = 1;
    bool all_files = false;
    std::optional<std::string> user_credential;

    std::optional<std::string> remote_node;
    std::optional<std::string> shown_job_id;
    std::string remote_user;
    std::optional<std::string> sprd_dir;
    std::optional<bool> sprd_break, local_unix, remote_unix, abort_delete, preserve_files,
        abort_transfer, debug_job;
    std::optional<int> port, data_port;
    std::optional<std::string> remote_separator;

    std::string cleanup_name, real_time_list_name, zlf_name;

    int streams = 0;
    bool streams_set = false;
    bool use_streams = true;
    int stream_table[kMaxStreams + 1] = {};
};

JobContext& context() {
    static JobContext instance;
    return instance;
}

const char* keep(std::string* place, const std::string& value) {
    *place = value;
    return place->c_str();
}

// Reads a bool of the job file once; a failed read is asked again next time.
bool cached_bool(std::optional<bool>* cache, conf_handle* job, int32_t key) {
    if (!*cache) {
        bool value = false;
        if (!read_bool(job, key, &value)) return false;
        *cache = value;
    }
    return **cache;
}

bool cached_unix(std::optional<bool>* cache, conf_handle* job, int32_t key) {
    if (!*cache) {
        std::string os;
        if (!read_text(job, key, &os)) return false;
        *cache = os == "Unix";
    }
    return **cache;
}

constexpr const char* kSecretsVariable = "VX_JOB_SECRETS_FD";

}  // namespace

void take_secrets_from_environment() {
    auto& c = context();
    // The host's keys stay with the key agent the scheduler started for
    // this stage: the engine, its transfer agents and express clients have
    // it sign their handshakes.
    cve_take_key_agent(vx::platform::key_agent::kVariable);
    err_clear_error_stack();
    vx::platform::HandedSecrets secrets;
    if (!secrets.take(kSecretsVariable)) {
        core_debug_printf("take_secrets_from_environment : no secrets pipe\n");
        return;
    }
    if (const std::string* credential = secrets.find("credential")) c.user_credential = *credential;
}

const char* job_user_credential() {
    auto& credential = context().user_credential;
    return credential ? credential->c_str() : nullptr;
}

std::string in_job_dir(const std::string& name) {
    return join_path(get_local_job_dir(), name);
}

void reset_job_context() {
    context() = JobContext{};
}

}  // namespace jobengine

using jobengine::context;

extern "C" {

int set_local_job_dir_and_friends(const char* working_dir, const char* user, const char* domain,
                                  const char* demanding_user, const char* demanding_domain) {
    auto& c = context();
    if (!set_local_job_dir(working_dir)) return 0;
    c.user = user ? user : "";
    c.domain = domain ? domain : "";
    c.demanded_user = demanding_user ? demanding_user : "";
    c.demanded_domain = demanding_domain ? demanding_domain : "";
    return 1;
}

int set_local_job_dir(const char* working_dir) {
    auto& c = context();
    c.job_dir = working_dir ? working_dir : "";
    c.cf_name = jobengine::join_path(c.job_dir, "job.cf");
    return 1;
}

const char* get_local_job_dir(void) {
    return context().job_dir.c_str();
}
const char* get_cf_name(void) {
    return context().cf_name.c_str();
}
const char* get_job_cf_name(void) {
    return context().cf_name.c_str();
}

int set_unique_id(const char* unique_id) {
    context().unique_id = unique_id ? unique_id : "";
    return 1;
}

const char* get_unique_id(void) {
    return context().unique_id.c_str();
}
const char* get_controller_user(void) {
    return context().user.c_str();
}
const char* get_controller_domain(void) {
    return context().domain.c_str();
}
const char* get_controller_demanded_user(void) {
    return context().demanded_user.c_str();
}
const char* get_controller_demanded_domain(void) {
    return context().demanded_domain.c_str();
}

int set_root_dir(void) {
    const char* root = keytables_get_root_dir();
    if (!root) return 0;
    context().root_dir = root;
    return 1;
}

const char* get_root_dir(void) {
    return context().root_dir.c_str();
}

int set_local_machine_name(void) {
    char name[65] = {};
    uint32_t size = 64;
    if (!env_get_nodename(name, &size)) return 0;
    context().machine_name = name;
    return 1;
}

const char* get_local_machine_name(void) {
    return context().machine_name.c_str();
}

void set_job_direction(int upload) {
    context().direction = upload ? 1 : 0;
}
int get_job_direction(void) {
    return context().direction;
}

int set_all_files_flag(conf_handle* job) {
    auto& c = context();
    c.all_files = false;
    bool all_files = false;
    if (!jobengine::read_bool(job, jcf::kAllFiles, &all_files)) return 0;
    if (!all_files) return 1;
    std::string exclude, recursive_exclude;
    if (!jobengine::read_lines_as_text(job, jcf::kExclude, &exclude) ||
        !jobengine::read_lines_as_text(job, jcf::kRecursiveExclude, &recursive_exclude))
        return 0;
    c.all_files = exclude.empty() && recursive_exclude.empty();
    return 1;
}

int get_all_files_flag(void) {
    return context().all_files ? 1 : 0;
}

int is_active_failover_job(void) {
    return context().unique_id == "active_failover" ? 1 : 0;
}

const char* get_shown_job_id(conf_handle* job) {
    auto& shown = context().shown_job_id;
    if (!shown) {
        // A distribution edge shows its distribution's id; an absent father
        // counts as none.
        const char* father = getenv("VX_JOB_FATHER");
        std::string id = father ? father : "";
        if (id.empty() && job && !jobengine::read_text(job, jcf::kSprdId, &id)) return nullptr;
        if (id.empty()) id = get_unique_id();
        shown = id.substr(0, 255);
    }
    return shown->c_str();
}

const char* get_remote_node_name(conf_handle* job) {
    auto& c = context();
    if (!c.remote_node) {
        std::string node;
        if (!jobengine::read_text(job, jcf::kRemoteNode, &node)) return nullptr;
        c.remote_node = node;
    }
    return c.remote_node->c_str();
}

const char* get_remote_user_name(conf_handle* job) {
    std::string user;
    if (!jobengine::read_text(job, jcf::kUserName, &user) || user.empty()) return nullptr;
    return jobengine::keep(&context().remote_user, user);
}

const char* get_sprd_dir(conf_handle* job) {
    auto& c = context();
    if (!c.sprd_dir) {
        std::string dir;
        if (!jobengine::read_text(job, jcf::kSprdDir, &dir)) return nullptr;
        c.sprd_dir = dir;
    }
    return c.sprd_dir->c_str();
}

int is_sprd_break_enabled(conf_handle* job) {
    auto& c = context();
    if (!c.sprd_break) {
        bool value = false;
        c.sprd_break = jobengine::read_bool(job, jcf::kSprdBreak, &value) && value;
    }
    // Only upload jobs run under the coordinator's break points.
    return *c.sprd_break && get_job_direction() == 1 ? 1 : 0;
}

int is_local_unix(conf_handle* job) {
    return jobengine::cached_unix(&context().local_unix, job, jcf::kLocalOS) ? 1 : 0;
}

int is_remote_unix(conf_handle* job) {
    return jobengine::cached_unix(&context().remote_unix, job, jcf::kRemoteOS) ? 1 : 0;
}

int is_target_unix(conf_handle* job) {
    return get_job_direction() == 1 ? is_remote_unix(job) : is_local_unix(job);
}

int get_abort_delete_on_error(conf_handle* job) {
    return jobengine::cached_bool(&context().abort_delete, job, jcf::kAbortDeleteOnError) ? 1 : 0;
}

int set_abort_delete_on_error(conf_handle* job) {
    context().abort_delete.reset();
    bool value = false;
    if (!jobengine::read_bool(job, jcf::kAbortDeleteOnError, &value)) return 0;
    context().abort_delete = value;
    return 1;
}

int is_preserve_intermediate_files(conf_handle* job) {
    return jobengine::cached_bool(&context().preserve_files, job, jcf::kPreserveIntermediateFiles)
               ? 1
               : 0;
}

int is_abort_transfer_on_error(conf_handle* job) {
    return jobengine::cached_bool(&context().abort_transfer, job, jcf::kAbortTransferOnError) ? 1
                                                                                              : 0;
}

int is_debug_job(conf_handle* job) {
    return jobengine::cached_bool(&context().debug_job, job, jcf::kDebug) ? 1 : 0;
}

int is_rt_skip_snapshot(conf_handle* job) {
    bool value = false;
    return jobengine::read_bool(job, jcf::kRTSkipSnapshot, &value) && value ? 1 : 0;
}

int core_get_metabase_replication_type(conf_handle* job, int* type) {
    int32_t value = 0;
    if (!type || !jobengine::read_int(job, jcf::kIIsMetabaseReplicationType, &value)) return 0;
    *type = value;
    return 1;
}

int get_port(conf_handle* job) {
    auto& c = context();
    if (!c.port) {
        bool alternate = false;
        if (!jobengine::read_bool(job, jcf::kUseAlternatePorts, &alternate)) return 0;
        int32_t port = 0;
        if (alternate) {
            if (!jobengine::read_int(job, jcf::kSatelliteInfoPort, &port)) return 0;
        } else {
            uint16_t installation_port = 0;
            if (!keytables_get_connhub_port_number(&installation_port)) return 0;
            port = installation_port & 0xFFFF;
        }
        c.port = port;
    }
    return *c.port;
}

int get_data_port(conf_handle* job) {
    auto& c = context();
    if (!c.data_port) {
        bool alternate = false;
        if (!jobengine::read_bool(job, jcf::kUseAlternatePorts, &alternate)) return 0;
        int32_t port = 0;
        if (alternate && !jobengine::read_int(job, jcf::kSatelliteDataPort, &port)) return 0;
        c.data_port = port;
    }
    return *c.data_port;
}

int get_cf_version(conf_handle* job) {
    std::string version;
    if (!jobengine::read_text(job, jcf::kReplicationVersion, &version)) return 0;
    return atoi(version.c_str());
}

const char* get_remote_dir_separator(conf_handle* job) {
    auto& c = context();
    if (!c.remote_separator) {
        std::string os;
        if (!jobengine::read_text(job, jcf::kRemoteOS, &os)) return nullptr;
        c.remote_separator = os == "Unix" ? "/" : "\\";
    }
    return c.remote_separator->c_str();
}

int determine_controller_temp_dir(conf_handle* job, char* directory, size_t size) {
    std::string dir;
    if (!directory || !jobengine::read_text(job, jcf::kUserUniqueControllerTempDir, &dir)) return 0;
    if (dir.empty()) dir = jobengine::join_path(get_local_job_dir(), "temp");
    if (dir.size() >= size) return 0;
    memcpy(directory, dir.c_str(), dir.size() + 1);
    return 1;
}

int determine_satellite_temp_dir(conf_handle* job, char* directory, size_t size) {
    std::string dir;
    if (!directory || !jobengine::read_text(job, jcf::kUserUniqueSatelliteTempDir, &dir)) return 0;
    if (dir.empty()) {
        const char* separator = get_remote_dir_separator(job);
        if (!separator || !jobengine::read_text(job, jcf::kRemoteDir, &dir)) return 0;
        dir += separator;
        dir += "temp";
    }
    if (dir.size() >= size) return 0;
    memcpy(directory, dir.c_str(), dir.size() + 1);
    return 1;
}

const char* get_local_cleanup_file_name(void) {
    auto& c = context();
    if (c.cleanup_name.empty())
        c.cleanup_name = jobengine::join_path(c.job_dir, "local_cleanup.rpl");
    return c.cleanup_name.c_str();
}

const char* get_real_time_list_file_name(void) {
    auto& c = context();
    if (c.real_time_list_name.empty())
        c.real_time_list_name = jobengine::join_path(c.job_dir, "real_time_list.rpl");
    return c.real_time_list_name.c_str();
}

const char* get_zlf_file_name(void) {
    auto& c = context();
    return jobengine::keep(
        &c.zlf_name, jobengine::join_path(c.job_dir, c.direction ? "upload.zlf" : "download.zlf"));
}

void set_multi_streams_num(int count) {
    auto& c = context();
    c.streams = count > jobengine::kMaxStreams ? jobengine::kMaxStreams : count;
    c.streams_set = true;
}

int get_multi_streams_num(conf_handle* job) {
    auto& c = context();
    if (c.streams_set) return c.streams;
    int32_t configured = 0;
    uint64_t total = 0;
    if (!jobengine::read_configured_streams(job, &configured) ||
        !jobengine::read_big(job, jcf::kTotalTransferedFileSize, &total))
        return 0;
    // A transfer of at most 1,000,000 bytes always goes in one stream.
    set_multi_streams_num(total > 1000000 ? configured : 1);
    return c.streams;
}

void set_use_multi_streams(int flag) {
    context().use_streams = flag != 0;
}

int get_actual_streams_number(conf_handle* job) {
    if (!context().use_streams) return 1;
    int32_t actual = 0;
    if (!jobengine::read_int(job, jcf::kMultiStreamsActualNumber, &actual)) return 0;
    return actual;
}

void set_stream_handle(int handle, int stream) {
    if (stream >= 1 && stream <= jobengine::kMaxStreams) context().stream_table[stream] = handle;
}

int get_stream_handle(int stream) {
    if (stream < 1 || stream > jobengine::kMaxStreams) return jobengine::kFinishedStream;
    return context().stream_table[stream];
}

int recover_transfer_required(conf_handle* job) {
    std::vector<int32_t> states;
    if (!jobengine::read_int_list(job, jcf::kMultiStreamingState, &states)) return 0;
    for (int32_t state : states)
        if (state == 1 || state == 3) return 1;
    return 0;
}

}  // extern "C"
