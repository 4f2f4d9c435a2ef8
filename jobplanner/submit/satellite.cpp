// The satellite trigger. A check thread opens a session to the satellite's
// connection server, looks for the trigger file, deletes it there when
// found and leaves satellite_file in the job's directory; a failure leaves
// satellite_error_file. t_life, renewed while the thread runs, tells the
// daemon the thread is alive.
//
// The job's directory and every name the job gives belong to its owner:
// the thread handles the job's files as the owner and opens its session
// from a socket of the owner's, so a job can never borrow the daemon's
// root identity (a connection server trusts root's sockets on loopback
// for any user).
#include "submit/satellite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "keytables.h"
#include "nodelink.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int32_t kSatFilenameKey = 10410;
constexpr int32_t kSatCheckInitKey = 10508;
constexpr int32_t kLastSatCheckKey = 10510;
constexpr int32_t kSatIntervalKey = 10605;
constexpr int32_t kSatHostKey = 11801;
constexpr int32_t kSatUserKey = 11802;
constexpr int32_t kSatDomainKey = 11803;
constexpr int32_t kSatPasswordKey = 11804;
constexpr int32_t kSatPortKey = 11805;
constexpr int32_t kSatAlternatePortKey = 11806;
constexpr int kSatelliteApplicationId = 512;
constexpr int kDefaultInterval = 60;

constexpr char kFiredFile[] = "satellite_file";
constexpr char kErrorFile[] = "satellite_error_file";
constexpr char kStopFile[] = "satellite_stop_file";
constexpr char kLifeFile[] = "t_life";

std::atomic<int> last_thread_id{0};
std::atomic<int> running_threads{0};

// What a check thread needs, its own copy: it shares nothing with the
// daemon's scan.
struct SatelliteCheck {
    std::string host;
    std::string user;
    std::string password;
    std::string domain;
    std::string trigger_file;
    std::string job_dir;
    std::string job_file;
    std::string id;
    int interval = kDefaultInterval;
    int session_timeout = 60;
    int port = 0;
    JobOwner owner;
    ~SatelliteCheck() { explicit_bzero(password.data(), password.size()); }
};

std::string text_field(conf_handle* handle, int32_t key, bool* ok) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &value)) *ok = false;
    return value != nullptr ? value : "";
}

// A check interval of 0 or less would make the thread ask the satellite
// without a pause: such a job is checked at the default interval.
int check_interval(int32_t stored) {
    return stored > 0 ? stored : kDefaultInterval;
}

void set_message(conf_handle* handle, const std::string& text) {
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, text.c_str(),
                                                nullptr);
}

void clear_error_exit_message(conf_handle* handle, int* changed) {
    char* current = nullptr;
    conf_get_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, &current);
    bool empty = current == nullptr || *current == '\0';
    cv_free(&current);
    if (empty) return;
    set_message(handle, "");
    *changed = 1;
}

// lstat of a file in the job's directory, as the owner.
bool stat_job_file(const std::string& dir, const char* name, const JobOwner& owner,
                   struct stat* facts) {
    ActingAs acting(owner);
    return acting.ok() && lstat(join(dir, name).c_str(), facts) == 0;
}

bool remove_job_file(const std::string& dir, const char* name, const JobOwner& owner) {
    ActingAs acting(owner);
    if (!acting.ok()) return false;
    if (unlink(join(dir, name).c_str()) == 0 || errno == ENOENT) return true;
    return system_error() != 0;
}

// Writes a file of the job's directory anew, as the owner, through a
// temporary and a rename; no link is followed.
bool write_job_file(const std::string& dir, const char* name, const JobOwner& owner,
                    const std::string& content) {
    ActingAs acting(owner);
    if (!acting.ok()) return false;
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return system_error() != 0;
    std::string temporary = std::string(".") + name + ".tmp";
    int fd = openat(dir_fd, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && (content.empty() || write(fd, content.data(), content.size()) ==
                                                 static_cast<ssize_t>(content.size()));
    if (fd >= 0 && close(fd) != 0) ok = false;
    ok = ok && renameat(dir_fd, temporary.c_str(), dir_fd, name) == 0;
    if (!ok) {
        system_error();
        unlinkat(dir_fd, temporary.c_str(), 0);
    }
    close(dir_fd);
    return ok;
}

// ---- The check thread ------------------------------------------------------

class CheckThread {
  public:
    explicit CheckThread(std::unique_ptr<SatelliteCheck> check) : check_(std::move(check)) {}
    ~CheckThread() { close_session(); }
    void run();

  private:
    bool create_life_sign();
    bool renew_life_sign();
    bool life_sign_is_mine();
    void remove_life_sign() { remove_job_file(check_->job_dir, kLifeFile, check_->owner); }
    bool open_session();
    void close_session();
    // The step's line, the error text and a newline, written as they stand.
    void fail(const char* step);
    bool job_left_submit_part() const { return !file_exists(check_->job_file); }
    bool stop_asked() {
        struct stat facts {};
        return stat_job_file(check_->job_dir, kStopFile, check_->owner, &facts);
    }
    void sleep_seconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

    std::unique_ptr<SatelliteCheck> check_;
    nodelink_session* session_ = nullptr;
    bool connected_ = false;
    uint32_t mark_ = 0;
};

void CheckThread::fail(const char* step) {
    std::string line = std::string(step) + err_get_error_msg() + "\n";
    write_job_file(check_->job_dir, kErrorFile, check_->owner, line);
}

bool CheckThread::create_life_sign() {
    ActingAs acting(check_->owner);
    int dir_fd =
        acting.ok() ? open(check_->job_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                    : -1;
    int fd = dir_fd >= 0 ? openat(dir_fd, kLifeFile,
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)
                         : -1;
    if (fd < 0) {
        system_error();
        if (dir_fd >= 0) close(dir_fd);
        return false;
    }
    mark_ = static_cast<uint32_t>(std::time(nullptr));
    unsigned char bytes[4] = {
        static_cast<unsigned char>(mark_), static_cast<unsigned char>(mark_ >> 8),
        static_cast<unsigned char>(mark_ >> 16), static_cast<unsigned char>(mark_ >> 24)};
    bool ok = write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) &&
              futimens(fd, nullptr) == 0;
    if (!ok) system_error();
    close(fd);
    close(dir_fd);
    if (!ok) {
        std::string line =
            std::string("satellite_thread : failed to set test mod time, error is:\n<") +
            err_get_error_msg() + ">\n";
        write_job_file(check_->job_dir, kErrorFile, check_->owner, line);
        remove_life_sign();
    }
    return ok;
}

bool CheckThread::renew_life_sign() {
    ActingAs acting(check_->owner);
    return acting.ok() && utimensat(AT_FDCWD, join(check_->job_dir, kLifeFile).c_str(), nullptr,
                                    AT_SYMLINK_NOFOLLOW) == 0;
}

// Another thread took the life sign over when it holds another mark.
bool CheckThread::life_sign_is_mine() {
    std::string content;
    if (!read_job_dir_file(check_->job_dir, kLifeFile, check_->owner, &content, 64)) return false;
    uint32_t mark = 0;
    for (size_t i = 0; i < 4 && i < content.size(); ++i)
        mark |= static_cast<uint32_t>(static_cast<unsigned char>(content[i])) << (8 * i);
    if (content.size() == 4 && mark == mark_) return true;
    remove_life_sign();
    return false;
}

bool CheckThread::open_session() {
    session_ = nodelink_allocate_session(kSatelliteApplicationId);
    if (session_ == nullptr) {
        fail("satellite_thread : failed to allocate nodelink session ");
        return false;
    }
    if (!nodelink_set_session_connect_info(session_, check_->host.c_str(), check_->port)) {
        fail("satellite_thread : failed in nodelink_set_session_connect_info ");
        return false;
    }
    int timeout = check_->session_timeout;
    if (!nodelink_set_session_connect_timeout(session_, timeout) ||
        !nodelink_set_session_send_timeout(session_, timeout) ||
        !nodelink_set_session_recv_timeout(session_, timeout)) {
        fail("satellite_thread : failed in nodelink_set_session_timeout ");
        return false;
    }
    if (!nodelink_set_session_credentials(session_, check_->user.c_str(), check_->password.c_str(),
                                          check_->domain.c_str())) {
        fail("satellite_thread : failed in nodelink_set_session_credentials ");
        return false;
    }
    // The session's socket is made as the owner: the satellite sees the
    // owner's process, never root's.
    bool connected = false;
    {
        ActingAs acting(check_->owner);
        connected = acting.ok() && nodelink_connect(session_) == 1;
    }
    if (!connected) {
        fail("satellite_thread : failed in nodelink_connect ");
        return false;
    }
    connected_ = true;
    return true;
}

void CheckThread::close_session() {
    if (session_ == nullptr) return;
    if (connected_) nodelink_disconnect(session_);
    connected_ = false;
    nodelink_free_session(session_);
    nodelink_free_session_handle(session_);
    session_ = nullptr;
}

void CheckThread::run() {
    time_t started = std::time(nullptr);
    if (!create_life_sign()) {
        if (mark_ == 0) fail("satellite_thread : failed to create life sign file ");
        return;
    }
    if (!open_session()) {
        remove_life_sign();
        return;
    }
    for (;;) {
        if (!renew_life_sign()) {
            remove_life_sign();
            break;
        }
        if (!life_sign_is_mine()) break;
        if (job_left_submit_part()) {
            remove_life_sign();
            break;
        }
        if (stop_asked()) {
            remove_job_file(check_->job_dir, kStopFile, check_->owner);
            remove_life_sign();
            break;
        }
        int exists = 0;
        if (!nodelink_file_exist(session_, check_->trigger_file.c_str(), &exists)) {
            fail("satellite_thread : failed in nodelink_file_exist ");
            remove_life_sign();
            break;
        }
        if (exists) {
            if (!nodelink_delete_file(session_, check_->trigger_file.c_str())) {
                fail("satellite_thread : failed in nodelink_delete_file ");
            } else if (!write_job_file(check_->job_dir, kFiredFile, check_->owner, "")) {
                fail("satellite_thread : failed to create local file ");
            }
            remove_life_sign();
            break;
        }
        int half = check_->interval / 2;
        // A fresh thread looks once; the next look comes with the next
        // thread, one interval after this one.
        if (std::time(nullptr) - started < half) {
            remove_life_sign();
            break;
        }
        sleep_seconds(half);
        if (!renew_life_sign()) {
            remove_life_sign();
            break;
        }
        sleep_seconds(half);
    }
    // A life sign another thread holds still shows the daemon a live check.
    renew_life_sign();
}

void satellite_thread(std::unique_ptr<SatelliteCheck> check) {
    {
        CheckThread thread(std::move(check));
        thread.run();
    }
    err_clear_error_stack();
    running_threads--;
}

}  // namespace

int satellite_threads_running() {
    return running_threads;
}

int satellite_session_timeout(int interval) {
    return interval >= 80 ? interval - 20 : 60;
}

int satellite_port(bool use_alternate, int alternate_port, int connhub_port) {
    return use_alternate && alternate_port > 0 ? alternate_port : connhub_port;
}

int init_sat_check(conf_handle* handle, const char* id) {
    auto check = std::make_unique<SatelliteCheck>();
    bool ok = true;
    check->host = text_field(handle, kSatHostKey, &ok);
    check->user = text_field(handle, kSatUserKey, &ok);
    check->password = text_field(handle, kSatPasswordKey, &ok);
    check->domain = text_field(handle, kSatDomainKey, &ok);
    check->trigger_file = text_field(handle, kSatFilenameKey, &ok);
    int32_t interval = 0, alternate_port = 0, use_alternate = 0;
    ok = ok && conf_get_int_field_by_const(handle, kSatIntervalKey, &interval) &&
         conf_get_bool_field_by_const(handle, kSatAlternatePortKey, &use_alternate);
    if (!ok) return 0;
    uint16_t connhub_port = 0;
    keytables_get_connhub_port_number(&connhub_port);
    // An unreadable alternate port falls back to the connection server's.
    if (use_alternate && !conf_get_int_field_by_const(handle, kSatPortKey, &alternate_port))
        alternate_port = 0;
    check->port = satellite_port(use_alternate != 0, alternate_port, connhub_port);
    check->interval = check_interval(interval);
    check->session_timeout = satellite_session_timeout(check->interval);
    check->id = id;
    check->job_dir = join(sched_get_submit_dir(), id);
    check->job_file = join(sched_get_private_dir(), std::string(id) + ".submit");
    check->owner = job_owner(handle);
    int thread_id = ++last_thread_id;
    if (thread_id <= 0) thread_id = last_thread_id = 1;
    running_threads++;
    try {
        std::thread(satellite_thread, std::move(check)).detach();
    } catch (const std::system_error& error) {
        running_threads--;
        err_add_error(kErrSysMsg, error.what());
        return 0;
    }
    return thread_id;
}

void write_satellite_stop_file(conf_handle* handle, const char* id) {
    int32_t initialised = 0;
    if (!conf_get_int_field_by_const(handle, kSatCheckInitKey, &initialised)) {
        new_dbg_str(kTrace, "failed to get sat_check_init field\n");
        set_message(handle, err_get_error_msg());
        return;
    }
    if (initialised != 0)
        write_job_file(join(sched_get_submit_dir(), id), kStopFile, job_owner(handle), "");
}

}  // namespace jobplanner

using namespace jobplanner;

int cns_sat_trigger(conf_handle* handle, const char* job_id, int32_t* fire_time, int check,
                    int* changed) {
    if (handle == nullptr || job_id == nullptr || fire_time == nullptr || changed == nullptr ||
        !is_plain_job_id(job_id)) {
        err_add_error(kErrParams, "cns_sat_trigger", "");
        return 0;
    }
    time_t now = std::time(nullptr);
    std::string dir = join(sched_get_submit_dir(), job_id);
    JobOwner owner = job_owner(handle);
    auto failure = [&] {
        set_message(handle, err_get_error_msg());
        *changed = 1;
        *fire_time = 0;
        return 0;
    };
    struct stat facts {};
    if (stat_job_file(dir, kFiredFile, owner, &facts)) {
        if (!remove_job_file(dir, kFiredFile, owner)) return failure();
        *fire_time = static_cast<int32_t>(now);
        clear_error_exit_message(handle, changed);
        return 1;
    }
    std::string error_text;
    if (take_job_file(dir, kErrorFile, owner, &error_text)) {
        set_message(handle, error_text.substr(0, error_text.find('\n')));
        *changed = 1;
        *fire_time = 0;
        return 0;
    }
    if (!check) {
        *fire_time = 0;
        return 1;
    }
    int32_t initialised = 0, interval = 0, last = 0;
    if (!conf_get_int_field_by_const(handle, kSatCheckInitKey, &initialised) ||
        !conf_get_int_field_by_const(handle, kSatIntervalKey, &interval))
        return failure();
    interval = check_interval(interval);
    if (initialised != 0) {
        if (stat_job_file(dir, kLifeFile, owner, &facts)) {
            conf_set_int_field_by_const(handle, kLastSatCheckKey,
                                        static_cast<int32_t>(facts.st_mtime));
            *changed = 1;
            // Alive while its life sign is younger than one interval.
            if (now - facts.st_mtime <= interval) return 1;
        } else if (stat_job_file(dir, kErrorFile, owner, &facts)) {
            conf_set_int_field_by_const(handle, kLastSatCheckKey,
                                        static_cast<int32_t>(facts.st_mtime));
            *changed = 1;
        }
    }
    if (!conf_get_int_field_by_const(handle, kLastSatCheckKey, &last)) return failure();
    if (now - last < interval) {
        *fire_time = 0;
        return 1;
    }
    int thread_id = init_sat_check(handle, job_id);
    if (thread_id == 0) return failure();
    if (!conf_set_int_field_by_const(handle, kSatCheckInitKey, thread_id) ||
        !conf_set_int_field_by_const(handle, kLastSatCheckKey, static_cast<int32_t>(now)))
        return failure();
    *fire_time = 0;
    *changed = 1;
    clear_error_exit_message(handle, changed);
    return 1;
}
