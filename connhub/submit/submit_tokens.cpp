#include "submit/submit_tokens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/protocol.h"
#include "platform/runtime_dir.h"
#include "submit/submit_files.h"

namespace connhub {

namespace {

namespace platform = vx::platform;

constexpr size_t kTokenLength = 32;
constexpr const char* kPrefix = "submit.";
constexpr time_t kRecordLifetime = 24 * 3600;
constexpr size_t kLongestRecord = 4096;

// The records are the server's own: every function below reads and writes
// them as the service, never as the connected user.
bool records_dir(std::string* dir) {
    return platform::ensure_runtime_object_directory(platform::Sharing::kPrivate, dir);
}

std::string record_path(const std::string& dir, const std::string& token) {
    return dir + "/" + kPrefix + token;
}

// A record's owner and job id; false when there is none.
bool read_record(const std::string& path, std::string* owner, std::string* job_id) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text(kLongestRecord, '\0');
    ssize_t length = read(fd, text.data(), text.size());
    close(fd);
    if (length < 0) return false;
    text.resize(static_cast<size_t>(length));
    size_t end_of_owner = text.find('\n');
    *owner = text.substr(0, end_of_owner);
    job_id->clear();
    if (end_of_owner != std::string::npos) {
        size_t end_of_id = text.find('\n', end_of_owner + 1);
        if (end_of_id != std::string::npos)
            *job_id = text.substr(end_of_owner + 1, end_of_id - end_of_owner - 1);
    }
    return true;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Records of retries long past are of no use any more.
void drop_old_records(const std::string& dir) {
    std::error_code error;
    time_t oldest = time(nullptr) - kRecordLifetime;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        struct stat facts {};
        if (name.rfind(kPrefix, 0) == 0 && lstat(entry.path().c_str(), &facts) == 0 &&
            S_ISREG(facts.st_mode) && facts.st_mtime < oldest)
            unlink(entry.path().c_str());
    }
}

bool unfinished(const char* reason) {
    err_add_text_error(reason);
    return false;
}

}  // namespace

bool valid_submit_token(const std::string& token) {
    if (token.size() != kTokenLength) return false;
    for (char c : token) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

EarlierSubmit earlier_submit(const std::string& token, const std::string& owner,
                             std::string* job_id) {
    identity::AsService service;
    std::string dir, recorded_owner;
    if (!records_dir(&dir)) return EarlierSubmit::kNone;
    if (!read_record(record_path(dir, token), &recorded_owner, job_id)) return EarlierSubmit::kNone;
    if (recorded_owner != owner) {
        unfinished("the submit identifier is in use");
        return EarlierSubmit::kUnfinished;
    }
    if (!job_id->empty()) return EarlierSubmit::kDone;
    unfinished(
        "an earlier attempt of this submit did not finish: look at the job list before "
        "submitting it again");
    return EarlierSubmit::kUnfinished;
}

bool begin_submit(const std::string& token, const std::string& owner) {
    identity::AsService service;
    std::string dir;
    // Without a record the submit still goes on, as it did before there
    // were identifiers: only a retry of it is not recognised.
    if (!records_dir(&dir)) return true;
    drop_old_records(dir);
    std::string path = record_path(dir, token);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno != EEXIST || unfinished("another attempt of this submit is under way");
    bool written = write_all(fd, owner + "\n") && fsync(fd) == 0;
    close(fd);
    if (!written) unlink(path.c_str());
    return true;
}

void end_submit(const std::string& token, const std::string& owner, const std::string& job_id) {
    identity::AsService service;
    std::string dir;
    if (!records_dir(&dir)) return;
    std::string path = record_path(dir, token);
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool written = write_all(fd, owner + "\n" + job_id + "\n") && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

std::string submit_owner(const thread_data& state) {
    return state.domain + "\\" + state.user;
}

EarlierSubmit repeated_submit(const thread_data& state, const std::string& token,
                              std::string* job_id) {
    if (token.empty()) return EarlierSubmit::kNone;
    if (!valid_submit_token(token)) {
        err_add_error(GEN_PARAMS, "submit", "submit identifier");
        return EarlierSubmit::kUnfinished;
    }
    return earlier_submit(token, submit_owner(state), job_id);
}

bool submit_once(thread_data* state, const std::string& token, const std::string& scheduler_file,
                 const std::string& directory, std::string* job_id, int32_t flag) {
    std::string owner = submit_owner(*state);
    if (!token.empty() && !begin_submit(token, owner)) return false;
    if (!submit_to_scheduler(state, scheduler_file, directory, job_id, flag)) return false;
    if (!token.empty()) end_submit(token, owner, *job_id);
    return true;
}

}  // namespace connhub
