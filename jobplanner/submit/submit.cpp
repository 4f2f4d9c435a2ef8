// Submit: checks the owner's credentials, gives the job its id, moves the
// prepared directory into the store, writes the job file and wakes the
// daemon in charge.
#include "submit/submit.h"

#include <fcntl.h>
#include <grp.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/event.h"
#include "platform/fd.h"
#include "platform/path_open.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kModeReplace = kSubmitModeReplace;
constexpr int kVirtualUserKey = 10804;
constexpr int kHoldUntilStringKey = 10415;
constexpr int kContinuousColorKey = 10412;
constexpr size_t kMaxReusedId = 29;

bool field_error(int code, const char* name) {
    err_add_error(code, name);
    return false;
}

bool is_filtered_type(int32_t type) {
    for (int filtered : {4, 16, 32, 64, 512, 2048, 4096})
        if (type == filtered) return true;
    return false;
}

bool under(const std::string& path, const char* dir) {
    if (dir == nullptr) return false;
    std::string prefix = std::string(dir) + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Moves the prepared directory into the store as root. The directory is
// opened once, along its path without following a link any account but
// root and the owner could have planted, and checked on that descriptor: a
// real directory of the job's owner on the store's file system. It moves between held
// directories, and what arrives must be the directory checked: a name
// swapped meanwhile never makes root move or hand over another tree.
bool move_prepared_dir(const char* prepared, const std::string& job_dir, const char* owner) {
    using vx::platform::UniqueFd;
    JobOwner account = owner_named(owner);
    if (!account.known) {
        errno = ENOENT;
        return system_error();
    }
    std::string leaf, job_leaf;
    UniqueFd source_parent(vx::platform::open_parent_safely(prepared, &leaf, account.uid));
    if (!source_parent.valid()) return system_error();
    UniqueFd store(vx::platform::open_parent_safely(job_dir, &job_leaf));
    if (!store.valid()) return system_error();
    UniqueFd source(
        openat(source_parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) return system_error();
    struct stat checked {
    }, store_facts{};
    if (fstat(source.get(), &checked) != 0 || fstat(store.get(), &store_facts) != 0)
        return system_error();
    if (checked.st_uid != account.uid || checked.st_dev != store_facts.st_dev) {
        errno = EPERM;
        return system_error();
    }
    if (renameat(source_parent.get(), leaf.c_str(), store.get(), job_leaf.c_str()) != 0)
        return system_error();
    struct stat moved {};
    if (fstatat(store.get(), job_leaf.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
        moved.st_dev != checked.st_dev || moved.st_ino != checked.st_ino) {
        // Another entry took the name between the look and the move: it
        // goes back as it came, or out of the store.
        if (renameat2(store.get(), job_leaf.c_str(), source_parent.get(), leaf.c_str(),
                      RENAME_NOREPLACE) != 0 &&
            !S_ISDIR(moved.st_mode))
            unlinkat(store.get(), job_leaf.c_str(), 0);
        errno = EPERM;
        return system_error();
    }
    gid_t group = account.gid;
    admin_group_id(&group);
    if (fchown(source.get(), account.uid, group) != 0 || fchmod(source.get(), 02750) != 0)
        return system_error();
    return true;
}

std::string qualified(const std::string& domain, const std::string& name) {
    return domain.empty() ? name : domain + "\\" + name;
}

// Every job file of the id names the owner given: names compare as Linux
// compares them, domains without regard to case.
bool earlier_forms_owned_by(const std::string& id, const std::string& user,
                            const std::string& domain) {
    const char* private_dir = sched_get_private_dir();
    for (Location location : {Location::kSubmit, Location::kActive, Location::kArchive}) {
        std::string file = join(private_dir, id + location_suffix(location));
        if (!file_exists(file)) continue;
        conf_handle* handle = nullptr;
        if (!cconf_allocate_handle(&handle, file.c_str(), get_sched_file_table(0),
                                   get_Num_SchedFile()))
            return false;
        char* name = nullptr;
        char* name_domain = nullptr;
        bool read = conf_get_string_field_by_const(handle, SCHED_USER_NAME, &name) &&
                    conf_get_string_field_by_const(handle, SCHED_USER_DOMAIN, &name_domain);
        std::string owner = read && name != nullptr ? name : "";
        std::string owner_domain = read && name_domain != nullptr ? name_domain : "";
        cconf_free_handle(file.c_str());
        if (!read) return false;
        if (owner != user || strcasecmp(owner_domain.c_str(), domain.c_str()) != 0) {
            err_add_error(kErrSec, qualified(domain, user).c_str(),
                          qualified(owner_domain, owner).c_str(), id.c_str());
            return false;
        }
    }
    return true;
}

bool remove_earlier_forms(const std::string& id) {
    const char* private_dir = sched_get_private_dir();
    for (Location location : {Location::kSubmit, Location::kActive, Location::kArchive}) {
        std::string file = join(private_dir, id + location_suffix(location));
        if (!file_exists(file)) continue;
        std::string dir = job_dir_of(location, id.c_str());
        if (!dir.empty() && file_exists(dir)) {
            new_dbg_str(kTrace, "<<removing job dir:<%s>\n", dir.c_str());
            gf_remove_recursive(dir.c_str(), 1);
        }
        new_dbg_str(kTrace, "<<removing job private_file:<%s>\n", file.c_str());
        unlink(file.c_str());
    }
    return true;
}

bool any_job_file(const std::string& id) {
    const char* private_dir = sched_get_private_dir();
    for (Location location : {Location::kSubmit, Location::kActive, Location::kArchive})
        if (file_exists(join(private_dir, id + location_suffix(location)))) return true;
    return false;
}

bool reserve_id(int mode, std::string* id, long* number, std::string* temp_name) {
    if (mode == kModeReplace) {
        *number = std::strtol(id->c_str(), nullptr, 10);
        if (!get_unique_job_id(id, number, temp_name)) return false;
        return remove_earlier_forms(*id);
    }
    for (;;) {
        if (!get_new_job_id(id, number, temp_name)) return false;
        if (!any_job_file(*id)) return true;
        new_dbg_str(kTrace, "private file already exist\n");
        unlink(temp_name->c_str());
    }
}

struct JobSettings {
    Location location;
    int32_t application_type = 0;
    int32_t run_option = 0;
};

bool fill_job_file(conf_handle* handle, const JobSettings& settings, const std::string& id,
                   const char* father, int mode, int virtual_user) {
    int32_t hold_until = 0;
    if (!update_hold_until_filed(handle)) {
        new_dbg_str(kTrace, "failed to update hold until fields");
        return false;
    }
    if (!conf_get_int_field_by_const(handle, SCHED_HOLD_UNTIL, &hold_until))
        return field_error(kErrFieldRead, "sched_hold_until");
    bool held = settings.run_option == 1 || (mode != 0 && mode != kModeReplace);
    struct IntField {
        int32_t key;
        int32_t value;
        const char* name;
    } ints[] = {
        {SCHED_NEXT_SCHEDULE, settings.run_option == 1 ? hold_until : 0, "next_schedule"},
        {SCHED_STATE, held ? SCHED_STATE_SUBMITTED_HOLD : SCHED_STATE_SUBMITTED, "state"},
        {SCHED_SUBMIT_TIME, static_cast<int32_t>(std::time(nullptr)), "submit_time"},
        {SCHED_START_TIME, 0, "start_time"},
        {kContinuousColorKey, 0, "cu color"},
        {kVirtualUserKey, virtual_user, "virtual_user"},
    };
    if (!conf_set_string_field_by_const(handle, SCHED_JOB_ID, id.c_str()))
        return field_error(kErrFieldUpdate, "job_id");
    if (father != nullptr && (!conf_set_string_field_by_const(handle, SCHED_FATHER_ID, father) ||
                              !conf_set_string_field_by_const(handle, SCHED_JOB_GROUP, father)))
        return field_error(kErrFieldUpdate, "father_job_id");
    for (const IntField& field : ints)
        if (!conf_set_int_field_by_const(handle, field.key, field.value))
            return field_error(kErrFieldUpdate, field.name);
    new_dbg_str(kTrace, "virtual user in use <%d>\n", virtual_user);
    return true;
}

void wake_daemon(Location location) {
    const char* event = location == Location::kSubmit ? "VX_INTAKELAUNCHER_REFRESH_EVENT"
                                                      : "VX_RUNNERLAUNCHER_REFRESH_EVENT";
    vx::platform::event::signal_event(event);
}

int create_private_file(const std::string& job_dir, const char* prepared, conf_handle* handle,
                        const std::string& temp_name, const std::string& id, const char* father,
                        const char* owner, int mode, const JobSettings& settings,
                        int virtual_user) {
    new_dbg_str(kTrace, "creating private file with job_id = %s\n", id.c_str());
    if (!conf_set_string_field_by_const(handle, SCHED_LOCATION, location_name(settings.location)))
        return field_error(kErrFieldUpdate, "location");
    if (!fill_job_file(handle, settings, id, father, mode, virtual_user)) return 0;
    if (!job_dir.empty() && !move_prepared_dir(prepared, job_dir, owner)) return 0;
    new_dbg_str(kTrace, "creating temp private file <%s>\n", temp_name.c_str());
    std::string final_name = replace_file_suffix(temp_name, location_suffix(settings.location));
    bool written = conf_write(handle, temp_name.c_str()) != 0;
    if (!written) {
        err_add_error(kErrConfWrite, temp_name.c_str());
        new_dbg_str(kTrace, "failed to write temp private file\n");
    } else if (rename(temp_name.c_str(), final_name.c_str()) != 0) {
        system_error();
        new_dbg_str(kTrace, "failed to move temp private file to real private file\n");
        written = false;
    }
    if (!written) {
        unlink(temp_name.c_str());
        if (under(job_dir, sched_get_root_dir())) {
            gf_remove_recursive(job_dir.c_str(), 1);
        } else {
            new_dbg_str(kTrace,
                        "create_private_file : asked to delete %s which is not part of the "
                        "scheduler dir %s\n",
                        job_dir.c_str(), sched_get_root_dir());
        }
        return 0;
    }
    conf_delete_lock_file(handle);
    new_dbg_str(kTrace, "private file <%s> successfully created\n", final_name.c_str());
    bool filtered = is_filtered_type(settings.application_type);
    if (!set_filter_file(id.c_str(), ".filter", filtered) ||
        !set_filter_file(id.c_str(), ".fsched", !filtered && father != nullptr && *father != '\0'))
        return 0;
    wake_daemon(settings.location);
    return 1;
}

}  // namespace

bool admin_group_id(gid_t* gid) {
    char* value = nullptr;
    uint32_t count = 0;
    std::string name = "vantorix-admins";
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "AdminGroup", &value, &count,
                              REG_ROOT_LOCAL_MACHINE) &&
        value != nullptr && *value != '\0') {
        name = value;
    }
    new_reg_free(&value);
    err_clear_error_stack();
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    *gid = found->gr_gid;
    return true;
}

int update_hold_until_filed(conf_handle* handle) {
    new_dbg_str(kTrace, "-> update_hold_until_filed\n");
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, kHoldUntilStringKey, &text)) {
        new_dbg_str(kTrace, "failed to get string time filed \n");
        return 0;
    }
    if (text == nullptr || *text == '\0') {
        new_dbg_str(kTrace, "no string time was set\n");
        return 1;
    }
    int32_t seconds = 0;
    if (std::strcmp(text, "0") != 0) {
        zltime parsed{};
        if (!conv_string_to_zlane(text, &parsed)) {
            new_dbg_str(kTrace, "failed to convert string to zlane\n");
            return 0;
        }
        seconds = static_cast<int32_t>(conv_zephlane_to_sys(&parsed));
        new_dbg_str(kTrace, "got sys time <%d>\n", seconds);
    }
    if (!conf_set_int_field_by_const(handle, SCHED_HOLD_UNTIL, seconds)) {
        new_dbg_str(kTrace, "faild to set int time (to hold)");
        return 0;
    }
    return 1;
}

int set_hold_until_from_param(conf_handle* handle, const char* parameter) {
    const char* text = parameter != nullptr ? parameter : "";
    if (*text != '\0') new_dbg_str(kTrace, "param is <%s>\n", text);
    int number = 0;
    char word[256] = "";
    int read = std::sscanf(text, "%d %255[^\n]", &number, word);
    int32_t value = read >= 1 ? number : 0;
    if (read == 2) {
        new_dbg_str(kTrace, "got two params <%s>\n", word);
        if (std::strcmp(word, "0") == 0) {
            value = 0;
        } else {
            zltime parsed{};
            if (!conv_string_to_zlane(word, &parsed)) {
                new_dbg_str(kTrace, "failed to conv to zl time\n");
                return 0;
            }
            value = static_cast<int32_t>(conv_zephlane_to_sys(&parsed));
        }
    } else {
        word[0] = '\0';
    }
    conf_set_int_field_by_const(handle, SCHED_HOLD_UNTIL, value);
    conf_set_string_field_by_const(handle, kHoldUntilStringKey, word);
    return 1;
}

int set_filter_file(const char* id, const char* suffix, bool create) {
    const char* dir = sched_get_filter_dir();
    if (dir == nullptr) return 0;
    std::string name = join(dir, std::string(id) + suffix);
    if (unlink(name.c_str()) != 0 && errno != ENOENT) {
        new_dbg_str(kTrace, "failed to delete filter file <%s>\n", name.c_str());
        return system_error();
    }
    if (!create) return 1;
    mkdir(dir, 0755);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        new_dbg_str(kTrace, "failed to open filter file <%s>\n", name.c_str());
        return system_error();
    }
    fchmod(fd, 0666);
    close(fd);
    return 1;
}

namespace {

// Compares in a time that does not tell how much of the password matched.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

bool proved_already(const ProvedLogon* proved, const char* user, const char* domain,
                    const char* password) {
    return proved != nullptr && proved->mark_digest != nullptr && *password != '\0' &&
           !proved->password.empty() && proved->user == user && proved->domain == domain &&
           same_secret(proved->password, password);
}

constexpr int32_t kDemandUserKey = 12001;
constexpr int32_t kDemandDomainKey = 12002;
constexpr int32_t kDemandPasswordKey = 12003;

// Names compare as Linux compares them, domains without regard to case.
bool same_account(std::string_view user, std::string_view domain, std::string_view other,
                  std::string_view other_domain) {
    return user == other && domain.size() == other_domain.size() &&
           strncasecmp(domain.data(), other_domain.data(), domain.size()) == 0;
}

// What the former job of a replacing administrator runs on: its owner's
// stored password and virtual-user mark. The former job must still be
// `owner`'s; it may move between the parts of the store meanwhile.
struct StoredLogon {
    std::string password;
    int32_t virtual_user = 0;
    ~StoredLogon() { explicit_bzero(password.data(), password.size()); }
};

bool read_stored_logon(conf_handle* handle, std::string* user, std::string* domain,
                       StoredLogon* logon) {
    char* name = nullptr;
    char* name_domain = nullptr;
    char* password = nullptr;
    if (!conf_get_string_field_by_const(handle, SCHED_USER_NAME, &name) ||
        !conf_get_string_field_by_const(handle, SCHED_USER_DOMAIN, &name_domain) ||
        !conf_get_string_field_by_const(handle, SCHED_USER_PASSWORD, &password) ||
        !conf_get_int_field_by_const(handle, kVirtualUserKey, &logon->virtual_user))
        return false;
    *user = name != nullptr ? name : "";
    *domain = name_domain != nullptr ? name_domain : "";
    logon->password = password != nullptr ? password : "";
    return true;
}

bool stored_logon_of(const ReplacingAdministrator& replacing, const std::string& owner,
                     const std::string& owner_domain, StoredLogon* logon) {
    std::string id(replacing.former_id);
    if (!is_plain_job_id(id.c_str())) return field_error(kErrParam, "job_id");
    const char* private_dir = sched_get_private_dir();
    for (Location location : {Location::kSubmit, Location::kActive, Location::kArchive}) {
        std::string file = join(private_dir, id + location_suffix(location));
        if (!file_exists(file)) continue;
        conf_handle* handle = nullptr;
        if (!cconf_allocate_handle(&handle, file.c_str(), get_sched_file_table(0),
                                   get_Num_SchedFile())) {
            err_clear_error_stack();  // moved on meanwhile
            continue;
        }
        std::string former, former_domain;
        bool read = read_stored_logon(handle, &former, &former_domain, logon);
        cconf_free_handle(file.c_str());
        if (!read) return field_error(kErrFieldRead, "owner of the replaced job");
        if (same_account(former, former_domain, owner, owner_domain)) return true;
        err_add_error(kErrSec,
                      qualified(std::string(replacing.domain), std::string(replacing.user)).c_str(),
                      qualified(owner_domain, owner).c_str(), id.c_str());
        return false;
    }
    err_add_error(kErrNoJob, id.c_str());
    return false;
}

// The job stays the owner's and names the administrator who asked for it.
bool keep_owner(conf_handle* handle, const ReplacingAdministrator& replacing,
                const std::string& password) {
    return conf_set_string_field_by_const(handle, SCHED_USER_PASSWORD, password.c_str()) &&
           conf_set_string_field_by_const(handle, kDemandUserKey,
                                          std::string(replacing.user).c_str()) &&
           conf_set_string_field_by_const(handle, kDemandDomainKey,
                                          std::string(replacing.domain).c_str()) &&
           conf_set_string_field_by_const(handle, kDemandPasswordKey, "");
}

enum class SessionProof {
    kHolds,    // the session's logon proved the password against the entry as it is
    kUnbound,  // an account without a local entry: the logon holds, no proof binds it
    kStale,    // the entry changed, was locked or went since: a logon proves it again
};

// The session's earlier logon holds while the owner's shadow entry is the
// one it proved the password against, told by the digest it recorded. A
// session that could not see the entry at its logon has the password proved
// against it by its hash once, here, and records the digest.
SessionProof session_proof(const ProvedLogon& proved, const std::string& owner,
                           const std::string& password, const std::string& mark) {
    std::string* recorded = proved.mark_digest;
    if (mark.empty()) {
        bool seen = !recorded->empty() || has_local_shadow_entry(owner);
        return seen ? SessionProof::kStale : SessionProof::kUnbound;
    }
    if (!recorded->empty()) {
        std::string now = account_mark_digest(mark);
        return same_secret(now, *recorded) ? SessionProof::kHolds : SessionProof::kStale;
    }
    if (!password_matches_mark(password, mark)) return SessionProof::kStale;
    *recorded = account_mark_digest(mark);
    return recorded->empty() ? SessionProof::kStale : SessionProof::kHolds;
}

}  // namespace

int submit_intern(const char* job_buffer, const char* prepared_dir, std::string* id,
                  const char* father_id, int mode, int virtual_user, bool replace_checked,
                  const ProvedLogon* proved, const ReplacingAdministrator* replacing) {
    new_dbg_str(kTrace, "submit_intern(%s)->", id->c_str());
    if (prepared_dir == nullptr) return field_error(kErrParam, "unique_dir_name");
    if (job_buffer == nullptr) return field_error(kErrParam, "sched_info");
    if (mode == kModeReplace && (id->size() > kMaxReusedId || !is_plain_job_id(id->c_str())))
        return field_error(kErrParam, "job_id");
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return field_error(kErrAllocHandle, "");
    struct HandleGuard {
        conf_handle** handle;
        ~HandleGuard() { conf_free_handle(handle); }
    } guard{&handle};
    if (!conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()))
        return field_error(kErrSetTable, "");
    if (!conf_read_buffer_to_handle(handle, job_buffer))
        return field_error(kErrConfRead, "sched_info_buffer");
    char* user = nullptr;
    char* password = nullptr;
    char* domain = nullptr;
    if (!get_owner_credentials(handle, &user, &password, &domain)) return 0;
    std::string owner = user;
    std::string owner_domain = domain;
    new_dbg_str(kTrace, "user credentials are <%s> <%s>\n", user, domain);
    // A replacing administrator's job that names another owner runs on the
    // owner's stored password; a password its text carries counts for nothing.
    bool keeps_owner = replacing != nullptr &&
                       !same_account(owner, owner_domain, replacing->user, replacing->domain);
    StoredLogon stored;
    bool found = !keeps_owner || stored_logon_of(*replacing, owner, owner_domain, &stored);
    const char* offered = keeps_owner ? stored.password.c_str() : password;
    // The proof binds the owner's shadow entry as the password was proved
    // against it: the session's earlier logon while the entry is the one it
    // proved the password against, else a logon here against the entry read
    // before it (and still the same after). A password changed or an account
    // locked since the session's logon makes that logon here fail.
    std::string secret = offered, proved_secret, mark;
    struct SecretGuard {
        std::string* texts[3];
        ~SecretGuard() {
            for (std::string* wiped : texts) explicit_bzero(wiped->data(), wiped->size());
        }
    } secret_guard{{&secret, &proved_secret, &mark}};
    bool sessions_own = !keeps_owner && proved_already(proved, user, domain, password);
    if (sessions_own) account_mark(owner, &mark);
    SessionProof by_session =
        sessions_own ? session_proof(*proved, owner, secret, mark) : SessionProof::kStale;
    int checked = found && by_session != SessionProof::kStale;
    if (found && !checked) {
        checked = logon_against_mark(*domain != '\0' ? domain : nullptr, user, offered, &mark);
        // The session's own password, proved again: its logon holds anew.
        if (checked && sessions_own) *proved->mark_digest = account_mark_digest(mark);
    }
    // The job's first start checks the account alone when the logon's proof
    // holds (the proof is written once the id is known).
    if (checked && !mark.empty()) proved_secret = secret;
    explicit_bzero(password, std::strlen(password));
    cv_free(&user);
    cv_free(&password);
    cv_free(&domain);
    if (!found) return 0;
    if (!checked) return field_error(kErrBadCredentials, "");
    if (keeps_owner) {
        if (!keep_owner(handle, *replacing, secret)) return field_error(kErrFieldUpdate, "owner");
        virtual_user = stored.virtual_user;
    }
    // The job replaced is the owner's own, unless the caller's rights on it
    // were checked.
    if (mode == kModeReplace && !replace_checked &&
        !earlier_forms_owned_by(*id, owner, owner_domain))
        return 0;
    JobSettings settings;
    if (!conf_get_int_field_by_const(handle, SCHED_RUN_OPTION, &settings.run_option))
        return field_error(kErrFieldRead, "run_option");
    if (!conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &settings.application_type))
        return field_error(kErrFieldRead, "application type");
    settings.location = settings.run_option >= 2 && settings.run_option <= 10 ? Location::kSubmit
                                                                              : Location::kActive;
    long number = 0;
    std::string temp_name;
    if (!reserve_id(mode, id, &number, &temp_name)) return field_error(kErrFileName, "job_id");
    new_dbg_str(kTrace, "<<job_id: %s, id : %ld, name : %s\n", id->c_str(), number,
                temp_name.c_str());
    const char* base = location_dir(settings.location);
    std::string job_dir = base != nullptr ? join(base, *id) : std::string();
    bool ok = !job_dir.empty();
    if (ok && file_exists(job_dir)) {
        // A leftover directory of this id: replaced in mode 2, else only
        // taken when empty.
        ok = mode == kModeReplace ? gf_remove_recursive(job_dir.c_str(), 1) != 0
                                  : rmdir(job_dir.c_str()) == 0;
        if (!ok) err_add_error(kErrRemoveDir, job_dir.c_str());
    }
    // Whatever proof the text submitted carried is replaced by the scheduler's.
    if (ok) {
        std::string proof =
            make_logon_proof(*id, owner, owner_domain, proved_secret, mark, time(nullptr));
        ok = conf_set_string_field_by_const(handle, kLogonProofKey, proof.c_str()) != 0;
        explicit_bzero(proof.data(), proof.size());
    }
    if (ok) {
        new_dbg_str(kTrace, "<< submit_dir_name: %s free to use\n", job_dir.c_str());
        ok = create_private_file(job_dir, prepared_dir, handle, temp_name, *id, father_id,
                                 owner.c_str(), mode, settings, virtual_user);
    }
    if (!ok) {
        unlink(temp_name.c_str());
        release_job_id(number);
        return 0;
    }
    new_dbg_str(kTrace, "<-submit_intern()\n");
    return 1;
}

}  // namespace jobplanner
