// The checks a recording job passes before any work on the target, and the
// eraser files that let the eraser delete a recording when its time is up
// (for a distribution child also the father's recording, once the father
// job is gone).
#include <keytables.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "stages/eraser_files.h"
#include "transfer/rollback/rollback.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

enum : int32_t {
    kUserName = 1,
    kPassword = 2,
    kDomain = 3,
    kNodeToEraseIn = 4,
    kUseSsl = 5,
    kSendTimeout = 6,
    kReceiveTimeout = 7,
    kConnectTimeout = 8,
    kDownload = 9,
    kPurgeTime = 10,
    kPurgeList = 11,
    kPurgeListRoot = 12,
    kJobName = 14,
    kJobId = 15,
    kJobTime = 16,
    kAutoErase = 20,
};

// The father's recording waits for the father job's end, which the eraser
// asks the scheduler about: its own time never comes.
constexpr int32_t kNeverPurge = INT32_MAX;
constexpr size_t kFatherIdMax = 50;
constexpr double kRecordingVersion = 2.01;

std::string& father_id() {
    static std::string id;
    return id;
}

bool rollback_on(conf_handle* job, bool* on) {
    return read_bool(job, jcf::kRBEnabled, on);
}

struct Secret {
    std::string text;
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

bool fail(const char* step) {
    core_debug_printf("create_eraser_param_file : %s <%s>\n", step, error_text().c_str());
    return false;
}

class EraserFile {
  public:
    EraserFile() = default;
    EraserFile(const EraserFile&) = delete;
    EraserFile& operator=(const EraserFile&) = delete;
    ~EraserFile() {
        if (handle_) conf_free_handle(&handle_);
    }
    bool open() {
        return conf_allocate_handle(&handle_) &&
               conf_set_table(handle_, GetEraserTable(), GetEraserNum());
    }
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

std::string eraser_path(const std::string& name) {
    const char* dir = keytables_get_eraser_dir();
    return join_path(dir ? dir : "", name);
}

// The run's file already written: only its activation time moves on.
bool refresh(const std::string& path, time_t now) {
    EraserFile file;
    return file.open() && conf_read_file_to_handle(file.get(), path.c_str()) &&
           write_int(file.get(), kJobTime, static_cast<int32_t>(now)) &&
           conf_write(file.get(), path.c_str());
}

bool credentials(conf_handle* job, conf_handle* file, Secret* password) {
    if (get_job_direction() == 1) {
        std::string node;
        return conf_copy_string_field_by_const(job, jcf::kUserName, file, kUserName) &&
               conf_copy_string_field_by_const(job, jcf::kDomain, file, kDomain) &&
               read_text(job, jcf::kRemoteNode, &node) && write_text(file, kNodeToEraseIn, node) &&
               read_text(job, jcf::kPassword, &password->text);
    }
    const char* user = get_controller_user();
    const char* domain = get_controller_domain();
    const char* machine = get_local_machine_name();
    return write_text(file, kUserName, user ? user : "") &&
           write_text(file, kDomain, domain ? domain : "") &&
           write_text(file, kNodeToEraseIn, machine ? machine : "") &&
           job_owner_password(&password->text);
}

bool common_fields(conf_handle* job, conf_handle* file, time_t now) {
    const char* shown = get_shown_job_id(job);
    if (!shown || !*shown) {
        err_set_error(ERR_GEN_GENERAL, "no job id to show");
        return false;
    }
    int32_t purge_after = 0;
    if (!read_int(job, jcf::kRBPurgeAfter, &purge_after)) return false;
    int64_t purge = purge_after == 0 ? 0 : static_cast<int64_t>(now) + int64_t{purge_after} * 60;
    return conf_copy_bool_field_by_const(job, jcf::kUseSSL, file, kUseSsl) &&
           conf_copy_int_field_by_const(job, jcf::kGeneralSendTimeout, file, kSendTimeout) &&
           conf_copy_int_field_by_const(job, jcf::kGeneralRecvTimeout, file, kReceiveTimeout) &&
           conf_copy_int_field_by_const(job, jcf::kGeneralConnectTimeout, file, kConnectTimeout) &&
           write_bool(file, kDownload, get_job_direction() == 0) &&
           conf_copy_string_field_by_const(job, jcf::kRBRecordingDir, file, kPurgeListRoot) &&
           conf_copy_string_field_by_const(job, jcf::kReplicationName, file, kJobName) &&
           write_text(file, kJobId, shown) &&
           write_int(file, kJobTime, static_cast<int32_t>(now)) &&
           write_int(file, kPurgeTime, static_cast<int32_t>(std::min<int64_t>(purge, INT32_MAX)));
}

bool recording_dir(conf_handle* job, bool father_form, std::string* path) {
    char* text = nullptr;
    if (!create_target_file_name(job, &text, father_form ? 1 : 0)) return false;
    *path = text;
    free(text);
    return true;
}

}  // namespace

void reset_rollback_state() {
    father_id().clear();
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" const char* get_father_id(void) {
    std::string& id = father_id();
    if (id.empty()) {
        const char* father = getenv("VX_JOB_FATHER");
        if (father) id.assign(father, strnlen(father, kFatherIdMax));
    }
    return id.c_str();
}

extern "C" int check_record_competability(conf_handle* job) {
    bool on = false;
    if (!rollback_on(job, &on)) return 0;
    if (!on || get_job_direction() != 1 || get_remote_version(job) >= kRecordingVersion - 1e-6)
        return 1;
    core_report_line(
        "%s is not supported by the current Satellite installation.\nPlease contact support to "
        "upgrade.\n",
        "Rollback");
    core_report_text("or disable rollback for this job\n");
    return 0;
}

extern "C" int check_record_definitions(conf_handle* job, int* valid) {
    *valid = 1;
    bool on = false;
    if (!rollback_on(job, &on)) return 0;
    std::string recording, target;
    if (on) {
        if (!read_text(job, jcf::kRBRecordingDir, &recording)) return 0;
        core_report_line("Rollback is enabled\n");
        core_report_line("Recording directory on target <%s>\n",
                         recording.empty() ? "*NULL*" : recording.c_str());
        core_report_newline();
    }
    // Every target is checked, a Unix one with case.
    if (!read_text(job, jcf::kTargetDir, &target)) return 0;
    int case_sensitive = is_target_unix(job) ? 1 : 0;
    return check_rec_dir_validity(on ? 1 : 0, recording.c_str(), target.c_str(), case_sensitive,
                                  valid);
}

extern "C" int create_target_file_name(conf_handle* job, char** path, int father_form) {
    std::string recording, unique;
    int32_t type = 0;
    if (!read_text(job, jcf::kRBRecordingDir, &recording) ||
        !read_text(job, jcf::kRBUniqueDir, &unique) || !read_int(job, jcf::kRBSchedType, &type))
        return 0;
    // The recording lies on the target: its host's separator.
    char separator = is_target_unix(job) ? '/' : '\\';
    std::string name = unique;
    if (!father_form) {
        char buffer[1024] = "";
        if (!get_recorder_unique_str(unique.c_str(), get_unique_id(), type, separator, buffer,
                                     sizeof buffer))
            return 0;
        name = buffer;
    }
    *path = strdup((recording + separator + name).c_str());
    return *path ? 1 : 0;
}

extern "C" int create_eraser_param_file(conf_handle* job) {
    int32_t submitted = 0;
    if (!read_int(job, jcf::kSubmitTime, &submitted)) return fail("cannot read Submit time");
    EraserFile file;
    if (!file.open()) return fail("cannot allocate");
    std::string own = usable_eraser_path(
        eraser_path(std::string(get_unique_id()) + "_" + std::to_string(submitted) + ".erase"));
    std::string father = get_father_id();
    bool for_father = !father.empty() && father != get_unique_id();
    const char* node = get_remote_node_name(job);
    std::string fathers =
        for_father ? usable_eraser_path(eraser_path(father + "_" + (node ? node : "") + ".erase"))
                   : std::string();
    if (own.empty() || (for_father && fathers.empty()))
        return fail("no name in the eraser directory");
    time_t now = time(nullptr);
    if (gf_file_exist_no_error(own.c_str()))
        return refresh(own, now) ? 1 : fail("cannot refresh the run's eraser file");
    Secret password, stored;
    std::string directory;
    if (!credentials(job, file.get(), &password)) return fail("cannot take the credentials");
    stored.text = own + password.text;
    if (!write_text(file.get(), kPassword, stored.text) || !common_fields(job, file.get(), now) ||
        !recording_dir(job, false, &directory) ||
        !write_lines(file.get(), kPurgeList, {directory}) || !conf_write(file.get(), own.c_str()))
        return fail("cannot write the run's eraser file");
    if (!for_father) return 1;
    stored.text = fathers + password.text;
    if (!recording_dir(job, true, &directory) ||
        !write_lines(file.get(), kPurgeList, {directory}) ||
        !write_int(file.get(), kPurgeTime, kNeverPurge) ||
        !write_bool(file.get(), kAutoErase, true) ||
        !write_text(file.get(), kPassword, stored.text) || !conf_write(file.get(), fathers.c_str()))
        return fail("cannot write the father's eraser file");
    return 1;
}
