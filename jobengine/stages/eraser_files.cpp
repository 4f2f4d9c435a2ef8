// Eraser parameter files: every directory a run makes outside its job
// directory is named in a file that lets the eraser remove it, even when the
// run never ends well. The files hold the user's password (enciphered,
// which is obfuscation): the cf engine writes them owner-readable only.
#include "stages/eraser_files.h"

#include <keytables.h>
#include <nodelink.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_context.h"
#include "run/job_keys.h"
#include "run/settings.h"

namespace jobengine {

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
    kPurgeList = 11,
    kPurgeListRoot = 12,
    kJobName = 14,
    kJobId = 15,
    kJobTime = 16,
    kPurgedEntity = 17,
    kUniqueFileName = 18,
    kEraserPort = 19,
};

class EraserFile {
  public:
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

struct Secret {
    std::string text;
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

bool fail(const char* step) {
    core_debug_printf("create_eraser_param_file_erase_temp : %s <%s>\n", step,
                      error_text().c_str());
    return false;
}

// The job owner's password from VX_JOB_USER_CR, which must be this job's.
bool owner_password(Secret* password) {
    char* plain = nullptr;
    if (!keytables_read_job_credential(job_user_credential(), get_unique_id(), &plain))
        return fail("cannot read the job credential");
    password->text = plain;
    explicit_bzero(plain, strlen(plain));
    keytables_free(&plain);
    return true;
}

bool fill_new(conf_handle* job, conf_handle* file, const std::string& directory, time_t now) {
    bool download = get_job_direction() == 0;
    const char* eraser_dir = keytables_get_eraser_dir();
    if (!eraser_dir) return fail("no eraser directory");
    // Every account may make entries in the eraser directory: a name it
    // could foresee, it could take first.
    std::string random;
    if (!random_part(&random)) return fail("no random name");
    std::string unique_file =
        join_path(eraser_dir, std::string(get_unique_id()) + "_" +
                                  std::to_string(static_cast<long long>(now)) + "_" + random +
                                  "_temp_dir.erase");
    Secret password;
    std::string user, domain, node;
    if (download) {
        user = get_controller_user();
        domain = get_controller_domain();
        node = get_local_machine_name();
        if (!owner_password(&password)) return false;
    } else if (!read_text(job, jcf::kUserName, &user) || !read_text(job, jcf::kDomain, &domain) ||
               !read_text(job, jcf::kRemoteNode, &node) ||
               !read_text(job, jcf::kPassword, &password.text)) {
        return fail("cannot read the satellite credentials");
    }
    const char* shown_id = get_shown_job_id(job);
    if (!shown_id || !*shown_id) return fail("no job id");
    Secret stored;
    stored.text = unique_file + password.text;
    bool ok =
        write_text(file, kUserName, user) && write_text(file, kPassword, stored.text) &&
        write_text(file, kDomain, domain) && write_text(file, kNodeToEraseIn, node) &&
        conf_copy_bool_field_by_const(job, jcf::kUseSSL, file, kUseSsl) &&
        conf_copy_int_field_by_const(job, jcf::kGeneralSendTimeout, file, kSendTimeout) &&
        conf_copy_int_field_by_const(job, jcf::kGeneralRecvTimeout, file, kReceiveTimeout) &&
        conf_copy_int_field_by_const(job, jcf::kGeneralConnectTimeout, file, kConnectTimeout) &&
        write_bool(file, kDownload, download) && write_lines(file, kPurgeList, {directory}) &&
        write_text(file, kPurgeListRoot, directory) &&
        conf_copy_string_field_by_const(job, jcf::kReplicationName, file, kJobName) &&
        write_text(file, kJobId, shown_id) &&
        write_int(file, kJobTime, static_cast<int32_t>(now)) &&
        write_text(file, kPurgedEntity, "Target temporary directory") &&
        write_text(file, kUniqueFileName, unique_file) &&
        write_int(file, kEraserPort, get_port(job));
    return ok || fail("cannot fill the eraser file");
}

// Keeps the file when its directory is still there; false when it could
// not be told.
bool check_one(conf_handle* job, const std::string& path) {
    EraserFile file;
    bool download = false;
    std::string directory;
    if (!file.open() || !conf_read_file_to_handle(file.get(), path.c_str()) ||
        !read_bool(file.get(), kDownload, &download) ||
        !read_text(file.get(), kPurgeListRoot, &directory))
        return false;
    bool exists = true;
    if (download) {
        exists = gf_user_file_exist(directory.c_str()) != 0;
        if (!exists) err_clear_error_stack();
    } else {
        double version = get_remote_version(job);
        if (version < 2.002) {
            core_debug_printf("Remote version is <%d> (less than 2.002, no client-server support)",
                              static_cast<int>(version * 1000));
            return false;
        }
        nodelink_session* session = get_session(job);
        int flag = 0;
        if (!session || !nodelink_file_exist(session, directory.c_str(), &flag)) return false;
        exists = flag != 0;
    }
    return exists || gf_delete_plain_file(path.c_str());
}

}  // namespace

bool random_part(std::string* text) {
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        err_set_system_error(0);
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned char byte : bytes) {
        text->push_back(kDigits[byte >> 4]);
        text->push_back(kDigits[byte & 15]);
    }
    return true;
}

std::string usable_eraser_path(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) return path;
    if (S_ISREG(facts.st_mode) && facts.st_uid == geteuid() && facts.st_nlink == 1) return path;
    static const std::string kTail = ".erase";
    bool tailed = path.size() > kTail.size() &&
                  path.compare(path.size() - kTail.size(), kTail.size(), kTail) == 0;
    std::string random;
    if (!random_part(&random)) return std::string();
    core_debug_printf("another entry holds <%s>: the eraser file takes another name\n",
                      path.c_str());
    return (tailed ? path.substr(0, path.size() - kTail.size()) : path) + "_" + random + kTail;
}

bool job_owner_password(std::string* password) {
    Secret secret;
    if (!owner_password(&secret)) return false;
    *password = secret.text;
    return true;
}

}  // namespace jobengine

extern "C" {

int create_eraser_param_file_erase_temp(conf_handle* job, const char* directory, const char* kind) {
    std::string name =
        jobengine::join_path(get_local_job_dir(), std::string(get_unique_id()) + "_" +
                                                      (kind ? kind : "") + "_temp_dir.erase");
    jobengine::EraserFile file;
    if (!file.open()) return jobengine::fail("cannot allocate") ? 1 : 0;
    time_t now = time(nullptr);
    if (gf_file_exist_no_error(name.c_str())) {
        // A second stage 4 of the job: the file stays as first written.
        if (!conf_read_file_to_handle(file.get(), name.c_str()) ||
            !jobengine::write_int(file.get(), jobengine::kJobTime, static_cast<int32_t>(now)) ||
            !conf_write(file.get(), name.c_str())) {
            core_debug_printf("Failed to update eraser file\n");
            return 0;
        }
        return 1;
    }
    if (!jobengine::fill_new(job, file.get(), directory ? directory : "", now)) return 0;
    return conf_write(file.get(), name.c_str()) ? 1 : jobengine::fail("cannot write") ? 1 : 0;
}

int core_check_for_eraser_files_necessity(conf_handle* job) {
    std::error_code error;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(get_local_job_dir(), error))
        if (entry.path().extension() == ".erase" && entry.is_regular_file(error))
            files.push_back(entry.path().string());
    if (error) {
        core_debug_printf("core_check_for_eraser_files_necessity : cannot search <%s>\n",
                          get_local_job_dir());
        return 0;
    }
    for (const std::string& path : files)
        if (!jobengine::check_one(job, path))
            core_debug_printf("core_check_for_eraser_files_necessity : <%s> not checked <%s>\n",
                              path.c_str(), jobengine::error_text().c_str());
    return 1;
}

}  // extern "C"
