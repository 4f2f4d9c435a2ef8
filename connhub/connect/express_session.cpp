// The express session after its hand-over, served inside the express host
// program (server mode) on the connection it was given. That program runs
// as the connected user, so the connect already happened: what the express
// client still sends are file requests, answered by this server's own
// handlers (the internal functions limited to a file's modification time),
// a symbolic link sent as a link, the pace of its sends, a file's time to
// the nanosecond, a large file in parts that a broken session can resume,
// small files many to a request both ways, and under TLS the peer-name
// check that follows its connect.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "commands/command_codes.h"
#include "commands/commands.h"
#include "commands/held_paths.h"
#include "connect/connect_family.h"
#include "connection/envelope.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "connection/thread_data.h"
#include "connhub.h"
#include "platform/file_check.h"
#include "platform/flush.h"
#include "platform/parent_write.h"
#include "platform/partial_name.h"
#include "platform/rewrite.h"

namespace connhub {

namespace {

struct ExpressRequest {
    int16_t sub_code;
    CommandHandler handler;
};

// Exactly what the express client asks for; anything else is refused.
constexpr ExpressRequest kExpressRequests[] = {
    {API_REQUEST_PUT_FILE_IN_PLACE, handle_put_file_in_place},
    {API_REQUEST_GET_FILE_IN_PLACE, handle_get_file_in_place},
    {API_REQUEST_EXIST_REMOTE_FILE, handle_exist_file},
    {API_REQUEST_MKDIR, handle_mkdir},
};

// The internal functions of a put or got file: its modification time set
// (4) and read (15).
constexpr int32_t kExpressFunctions[] = {4, 15};

// A change of a name in its folder; a read-only folder of the account's own
// gets its owner's write for the time of the change.
int in_folder_of(const std::string& path, const std::function<int()>& change) {
    return vx::platform::with_parent_write_of(path, change);
}
void remove_in_folder(const std::string& path) {
    in_folder_of(path, [&] { return unlink(path.c_str()); });
}

int refuse(int16_t code) {
    err_add_error(QMTSVR_MSGKND, static_cast<int>(code));
    return 0;
}

// The function number is read from a copy of the request: the handler
// reads the call from the original.
int serve_internal_function(thread_data* state, cvm_message* request, cvm_message* answer) {
    const void* data = nullptr;
    uint32_t size = 0;
    cvm_message* copy = nullptr;
    int16_t code = 0;
    int32_t function = -1;
    bool read = cvm_get_message_ptr(request, &data) && cvm_get_size(request, &size) &&
                cvm_read_message_to_handle(&copy, data, size) && read_code(copy, &code) &&
                read_code(copy, &code) && decode_internal_function(copy, &function);
    if (copy != nullptr) cvm_free_handle(&copy);
    if (!read) return 0;
    for (int32_t allowed : kExpressFunctions) {
        if (function == allowed) return handle_run_internal_function(state, request, answer);
    }
    err_add_error(QMTSVR_SRVGEN, "an express session runs no other internal function");
    return 0;
}

// The link is made under a name of its own beside its place and renamed
// over what is there, so nothing is ever written through an older link;
// the rename is flushed with its folder before the answer says done.
int handle_make_link(thread_data*, cvm_message* request, cvm_message* answer) {
    static std::atomic<unsigned> made{0};
    std::string name;
    std::string text;
    if (!read_string_field(request, CONNHUB_EXPRESS_LINK_NAME, &name) ||
        !read_string_field(request, CONNHUB_EXPRESS_LINK_TEXT, &text)) {
        return 0;
    }
    if (name.empty() || text.empty()) {
        err_add_error(GEN_PARAMS, "handle_make_link", "link");
        return 0;
    }
    struct stat facts {};
    if (lstat(name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
        err_add_error(QMTSVR_SRVGEN, ("a directory is in the place of the link " + name).c_str());
        return 0;
    }
    std::string temporary =
        name + ".vxlink." + std::to_string(getpid()) + "." + std::to_string(made++);
    if (in_folder_of(temporary, [&] { return symlink(text.c_str(), temporary.c_str()); }) != 0 ||
        in_folder_of(name, [&] { return rename(temporary.c_str(), name.c_str()); }) != 0 ||
        (errno = vx::platform::flush_folders_of({name})[0]) != 0) {
        int error = errno;
        remove_in_folder(temporary);
        errno = error;
        err_add_system_error(0);
        err_add_error(QMTSVR_SRVGEN, ("failed to make the link " + name).c_str());
        return 0;
    }
    return start_ok_answer(answer);
}

int handle_read_link(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    if (!read_string_field(request, CONNHUB_EXPRESS_LINK_NAME, &name)) return 0;
    struct stat facts {};
    std::string text;
    if (!name.empty() && lstat(name.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode)) {
        std::string buffer(static_cast<size_t>(facts.st_size) + 1, '\0');
        ssize_t length = readlink(name.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<size_t>(length) >= buffer.size()) {
            err_add_system_error(0);
            err_add_error(QMTSVR_SRVGEN, ("failed to read the link " + name).c_str());
            return 0;
        }
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    return start_ok_answer(answer) && put_string(answer, CONNHUB_EXPRESS_LINK_TEXT, text);
}

// A time to the nanosecond: its seconds travel as a decimal string, since
// the message's numbers hold 32 bits.
bool read_time(cvm_message* request, timespec* when) {
    std::string seconds;
    int32_t nanoseconds = -1;
    if (!read_string_field(request, CONNHUB_EXPRESS_TIME_SECONDS, &seconds) ||
        !read_int_field(request, CONNHUB_EXPRESS_TIME_NANOSECONDS, &nanoseconds))
        return false;
    int64_t whole = 0;
    const char* end = seconds.data() + seconds.size();
    auto [stop, error] = std::from_chars(seconds.data(), end, whole);
    if (seconds.empty() || error != std::errc() || stop != end || nanoseconds < 0 ||
        nanoseconds > 999999999) {
        err_add_error(GEN_PARAMS, "read_time", "time");
        return false;
    }
    when->tv_sec = static_cast<time_t>(whole);
    when->tv_nsec = nanoseconds;
    return true;
}

int file_failure(const std::string& text) {
    err_add_system_error(0);
    err_add_error(QMTSVR_SRVGEN, text.c_str());
    return 0;
}

// The put file takes its source's time, the access time as well (as the
// whole-second internal function does).
int handle_set_time(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    timespec when{};
    if (!read_string_field(request, CONNHUB_EXPRESS_FILE_NAME, &name) || !read_time(request, &when))
        return 0;
    const timespec times[2] = {when, when};
    if (name.empty() || utimensat(AT_FDCWD, name.c_str(), times, 0) != 0)
        return file_failure("failed to set the modification time of " + name);
    return start_ok_answer(answer);
}

int handle_get_time(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    if (!read_string_field(request, CONNHUB_EXPRESS_FILE_NAME, &name)) return 0;
    struct stat facts {};
    if (name.empty() || stat(name.c_str(), &facts) != 0)
        return file_failure("failed to read the modification time of " + name);
    return start_ok_answer(answer) &&
           put_string(answer, CONNHUB_EXPRESS_TIME_SECONDS,
                      std::to_string(static_cast<int64_t>(facts.st_mtim.tv_sec))) &&
           put_int(answer, CONNHUB_EXPRESS_TIME_NANOSECONDS, facts.st_mtim.tv_nsec);
}

// ---- Small files in batches ---------------------------------------------
//
// A batch carries many whole files with their modes and times. Each is
// written to a temporary beside its target; then one flush covers them
// all, the temporaries are renamed over their targets and a second flush
// makes the names last. Only then does the answer go: a file the answer
// says is in place survives a crash of this host.

struct BatchFile {
    std::string name;
    int32_t mode = 0;
    timespec time{};
    void* data = nullptr;
    uint32_t length = 0;
    ~BatchFile() { cv_free(&data); }
};

// The next file of the batch; false at the end mark (`*ended`) or on a
// malformed entry.
bool read_batch_file(cvm_message* request, BatchFile* file, bool* ended) {
    int16_t code = 0;
    if (!read_code(request, &code)) return false;
    if (code == kEndCode) {
        *ended = true;
        return false;
    }
    if (code != CONNHUB_EXPRESS_FILE_NAME) {
        err_add_error(GEN_PARAMS, "handle_put_batch", "file name");
        return false;
    }
    return read_string(request, &file->name) &&
           read_int_field(request, CONNHUB_EXPRESS_FILE_MODE, &file->mode) &&
           read_time(request, &file->time) && expect_code(request, CONNHUB_EXPRESS_PART_DATA) &&
           cvm_get_void(request, &file->data, &file->length);
}

// The missing folders above a target, each made as a make-directory request
// makes one.
bool make_parents(const std::string& target) {
    std::vector<std::string> missing;
    std::string folder = target;
    for (;;) {
        size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        folder.resize(slash);
        struct stat facts {};
        if (lstat(folder.c_str(), &facts) == 0) break;
        missing.push_back(folder);
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (!held::make_directory(*made, 0700)) return false;
    }
    return true;
}

// The failure text of one file, as a failed request would carry it.
std::string file_failure_text(int error, const std::string& text) {
    err_clear_error_stack();
    errno = error;
    err_add_system_error(0);
    err_add_error(QMTSVR_SRVGEN, text.c_str());
    std::string message = err_get_error_msg();
    err_clear_error_stack();
    return message;
}

bool stage_batch_file(vx::platform::RewriteBatch& batch, const BatchFile& file) {
    vx::platform::RewriteFacts facts;
    facts.mode = file.mode & 0777;
    facts.keep_replaced = false;
    if (file.name.empty() || file.name.back() == '/') {
        errno = EISDIR;
        return false;
    }
    if (batch.add(file.name, file.data, file.length, facts, &file.time)) return true;
    if (errno != ENOENT) return false;
    err_clear_error_stack();
    return make_parents(file.name) &&
           batch.add(file.name, file.data, file.length, facts, &file.time);
}

// A batch whose temporaries are written, waiting for its flush.
struct WrittenBatch {
    std::unique_ptr<vx::platform::RewriteBatch> files;
    std::vector<std::string> results;  // one for each file of the request
    std::vector<size_t> staged;        // the index in results of each staged file
    std::vector<std::string> targets;  // of the staged files
};

// Flushes and answers batches on a thread of its own while the session
// reads and writes the next one. One pass writes back the temporaries of
// every batch written by then and the directories the batches before them
// renamed into (the flush of a batch's names waits for the batch the
// session is writing at the time), so in a steady stream the first wait
// of a pass commits the journal for all of them, and none of it holds up
// the session. Only the batches' own files and directories are flushed,
// never what other processes left unwritten on the same file system. A batch is
// answered only once its renames are flushed, and batches are answered in
// the order they came; an answer of any other request waits until every
// batch before it is answered.
class BatchFlusher {
  public:
    explicit BatchFlusher(int socket) : socket_(socket) {}
    ~BatchFlusher() { finish(); }
    BatchFlusher(const BatchFlusher&) = delete;
    BatchFlusher& operator=(const BatchFlusher&) = delete;

    // The session thread is writing a batch: the flush of the names of the
    // batch before it waits for it, so that one flush covers both.
    void begin_staging() {
        std::lock_guard<std::mutex> lock(mutex_);
        staging_ = true;
    }
    // False when the session broke: no answer can go any more.
    bool hand_over(WrittenBatch batch) {
        std::lock_guard<std::mutex> lock(mutex_);
        staging_ = false;
        work_.notify_all();
        if (broken_ || !start()) return false;
        unrenamed_.insert(batch.targets.begin(), batch.targets.end());
        queued_.push_back(std::move(batch));
        ++unanswered_;
        work_.notify_all();
        return true;
    }
    // Whether a batch handed over still has its temporary for `target`: a
    // name listed twice waits for it, so the later write never takes the
    // place of the earlier one's temporary before its rename.
    bool holds(const std::string& target) {
        std::lock_guard<std::mutex> lock(mutex_);
        return unrenamed_.count(target) != 0;
    }
    // Every batch handed over is answered (or the session broke).
    bool wait_idle() {
        std::unique_lock<std::mutex> lock(mutex_);
        staging_ = false;
        work_.notify_all();
        idle_.wait(lock, [&] { return unanswered_ == 0; });
        return !broken_;
    }
    // The batches handed over are flushed and put in place even when no
    // answer can go: a rerun finds them there.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
            work_.notify_all();
        }
        if (worker_.joinable()) worker_.join();
        if (net_ == nullptr) return;
        // Freeing the handle would shut the session down; only the
        // duplicate goes.
        int copy = -1;
        cv_net_get_socket(net_, &copy);
        cv_net_override_socket(net_, -1);
        cv_net_free_handle(net_);
        if (copy >= 0) close(copy);
        net_ = nullptr;
    }

  private:
    // The answers go on a handle of their own over a duplicate of the
    // session's socket, so the session thread's receives never share a
    // handle with them.
    bool start() {
        if (worker_.joinable()) return true;
        int copy = fcntl(socket_, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return false;
        if (!cv_net_allocate_handle(CV_NET_TCP, &net_)) {
            close(copy);
            return false;
        }
        cv_net_override_socket(net_, copy);
        worker_ = std::thread([this] { run(); });
        return true;
    }

    void run() {
        std::vector<WrittenBatch> renamed;  // answered after the next flush
        for (;;) {
            std::vector<WrittenBatch> written;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [&] {
                    return ending_ || !queued_.empty() || (!renamed.empty() && !staging_);
                });
                if (queued_.empty() && renamed.empty()) break;
                for (WrittenBatch& batch : queued_) written.push_back(std::move(batch));
                queued_.clear();
            }
            for (WrittenBatch& batch : written) batch.files->start_writeback();
            for (WrittenBatch& batch : renamed) answer(batch, batch.files->flush_renamed());
            renamed.clear();
            for (WrittenBatch& batch : written) {
                batch.files->flush_staged();
                std::vector<int> placed = batch.files->rename_flushed();
                for (size_t i = 0; i < placed.size(); ++i)
                    if (placed[i] != 0)
                        batch.results[batch.staged[i]] =
                            file_failure_text(placed[i], "failed to put in place the file");
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    for (const std::string& target : batch.targets) unrenamed_.erase(target);
                }
                renamed.push_back(std::move(batch));
            }
        }
    }

    // A renamed batch's answer, once the flush of its names is known.
    void answer(WrittenBatch& batch, const std::vector<int>& flushed) {
        for (size_t i = 0; i < flushed.size(); ++i) {
            std::string& result = batch.results[batch.staged[i]];
            if (result.empty() && flushed[i] != 0)
                result = file_failure_text(flushed[i], "failed to put in place the file");
        }
        batch.files.reset();
        cvm_message* message = nullptr;
        bool sent = cvm_allocate_handle(&message) && start_ok_answer(message);
        for (const std::string& result : batch.results)
            sent = sent && put_string(message, CONNHUB_EXPRESS_BATCH_RESULT, result);
        sent = sent && cvm_send(message, net_, 1);
        if (message != nullptr) cvm_free_handle(&message);
        err_clear_error_stack();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sent) broken_ = true;
        --unanswered_;
        idle_.notify_all();
    }

    int socket_;
    cv_net_handle* net_ = nullptr;
    std::mutex mutex_;
    std::condition_variable work_, idle_;
    std::deque<WrittenBatch> queued_;
    std::set<std::string> unrenamed_;
    size_t unanswered_ = 0;
    bool ending_ = false, broken_ = false, staging_ = false;
    std::thread worker_;
};

// The batch's files written beside their targets and handed to the
// flusher, which answers it; kDeferred then. A malformed batch is answered
// here, after the batches before it.
constexpr int kDeferred = 2;

int handle_put_batch(cvm_message* request, BatchFlusher* flusher) {
    WrittenBatch batch;
    batch.files = std::make_unique<vx::platform::RewriteBatch>();
    flusher->begin_staging();
    for (bool ended = false;;) {
        BatchFile file;
        if (!read_batch_file(request, &file, &ended)) {
            if (ended) break;
            flusher->wait_idle();
            return 0;  // the batch's temporaries go with it
        }
        batch.results.emplace_back();
        if (flusher->holds(file.name)) flusher->wait_idle();
        if (stage_batch_file(*batch.files, file)) {
            batch.staged.push_back(batch.results.size() - 1);
            batch.targets.push_back(file.name);
        } else
            batch.results.back() = file_failure_text(errno, "failed to write " + file.name);
    }
    if (flusher->hand_over(std::move(batch))) return kDeferred;
    err_add_error(QMTSVR_SRVGEN, "the session broke before the batch could be answered");
    return 0;
}

// A batch got: the answer carries each small regular file whole with its
// mode and time. A file that is no such file (a link to send as a link, a
// large file, one that cannot be opened) is left to a request of its own,
// whose answer gives its own cause; files beyond what one answer holds
// are left to the next batch.
constexpr size_t kBatchAnswerBytes = 32u << 20;
constexpr off_t kLargestBatchFile = 1 << 20;

enum class Whole { kRead, kChanged, kAlone };

Whole read_whole(const std::string& name, bool links_as_links, std::string* data,
                 struct stat* facts) {
    struct stat link {};
    if (name.empty() ||
        (links_as_links && (lstat(name.c_str(), &link) != 0 || S_ISLNK(link.st_mode))))
        return Whole::kAlone;
    int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return Whole::kAlone;
    bool small = fstat(descriptor, facts) == 0 && S_ISREG(facts->st_mode) &&
                 facts->st_size < kLargestBatchFile;
    size_t got = 0;
    if (small) {
        // One byte more than the size, to see a file that grew.
        data->resize(static_cast<size_t>(facts->st_size) + 1);
        while (got < data->size()) {
            ssize_t read_now = read(descriptor, data->data() + got, data->size() - got);
            if (read_now < 0 && errno == EINTR) continue;
            if (read_now <= 0) {
                small = read_now == 0;
                break;
            }
            got += static_cast<size_t>(read_now);
        }
    }
    struct stat after {};
    bool same = small && fstat(descriptor, &after) == 0 &&
                got == static_cast<size_t>(facts->st_size) && after.st_size == facts->st_size &&
                after.st_mtim.tv_sec == facts->st_mtim.tv_sec &&
                after.st_mtim.tv_nsec == facts->st_mtim.tv_nsec;
    close(descriptor);
    if (!small) return Whole::kAlone;
    data->resize(got);
    return same ? Whole::kRead : Whole::kChanged;
}

bool put_whole_file(cvm_message* answer, const std::string& data, const struct stat& facts) {
    return put_string(answer, CONNHUB_EXPRESS_BATCH_RESULT, "") &&
           put_int(answer, CONNHUB_EXPRESS_FILE_MODE, facts.st_mode & 0777) &&
           put_string(answer, CONNHUB_EXPRESS_TIME_SECONDS,
                      std::to_string(static_cast<int64_t>(facts.st_mtim.tv_sec))) &&
           put_int(answer, CONNHUB_EXPRESS_TIME_NANOSECONDS, facts.st_mtim.tv_nsec) &&
           cvm_set_void(answer, CONNHUB_EXPRESS_PART_DATA, const_cast<char*>(data.data()),
                        static_cast<uint32_t>(data.size())) != 0;
}

int handle_get_batch(thread_data*, cvm_message* request, cvm_message* answer) {
    int32_t links_as_links = 0;
    if (!read_int_field(request, CONNHUB_EXPRESS_BATCH_LINKS, &links_as_links) ||
        !start_ok_answer(answer))
        return 0;
    size_t bytes = 0;
    for (;;) {
        int16_t code = 0;
        std::string name;
        if (!read_code(request, &code)) return 0;
        if (code == kEndCode) return 1;
        if (code != CONNHUB_EXPRESS_FILE_NAME || !read_string(request, &name)) {
            err_add_error(GEN_PARAMS, "handle_get_batch", "file name");
            return 0;
        }
        if (bytes >= kBatchAnswerBytes) {
            if (!put_code(answer, CONNHUB_EXPRESS_BATCH_LATER)) return 0;
            continue;
        }
        std::string data;
        struct stat facts {};
        Whole whole = read_whole(name, links_as_links != 0, &data, &facts);
        bool put = whole == Whole::kAlone ? put_code(answer, CONNHUB_EXPRESS_BATCH_ALONE)
                   : whole == Whole::kChanged
                       ? put_string(answer, CONNHUB_EXPRESS_BATCH_RESULT,
                                    "<" + name + "> changed while it was being transferred")
                       : put_whole_file(answer, data, facts);
        if (!put) return 0;
        bytes += data.size() + name.size();
    }
}

// ---- Large files in parts ----------------------------------------------
//
// A put in parts writes into a partial file beside its target, named after
// the source's size and time, which stays when the session breaks: the next
// put of the same source goes on from its end once the client has found
// the MD5 of the kept prefix equal to its own. A source with another size or
// time gets a partial file of its own and the older one goes. The target
// is replaced only by a partial file that is whole and whose MD5 matches
// the source's. MD5 guards against stale or damaged data here, not against
// an adversary: whoever can write the partial file can write the target.

constexpr uint32_t kLargestPart = 4u << 20;
constexpr const char* kPartialMark = vx::platform::kExpressPartialMark;

bool read_count(cvm_message* request, int16_t code, uint64_t* value) {
    std::string text;
    if (!read_string_field(request, code, &text)) return false;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, *value);
    if (text.empty() || error != std::errc() || stop != end) {
        err_add_error(GEN_PARAMS, "read_count", "number");
        return false;
    }
    return true;
}

std::string hex_digest(md5_context context) {
    MD5Final(&context);
    static const char kDigits[] = "0123456789abcdef";
    std::string digest;
    for (unsigned char byte : context.digest) {
        digest.push_back(kDigits[byte >> 4]);
        digest.push_back(kDigits[byte & 15]);
    }
    return digest;
}

// The running check of a partial file: MD5 for a put in parts (what those
// clients compare), the file check for a stream, which is several times
// faster and so never holds the stream back.
class PartCheck {
  public:
    explicit PartCheck(bool fast = false) : fast_(fast) { MD5Init(&md5_); }
    bool fast() const { return fast_; }
    void update(const unsigned char* bytes, size_t count) {
        if (fast_)
            check_.update(bytes, count);
        else
            MD5Update(&md5_, bytes, static_cast<unsigned>(count));
    }
    std::string hex() const { return fast_ ? check_.hex() : hex_digest(md5_); }

  private:
    bool fast_;
    md5_context md5_{};
    vx::platform::FileCheck check_;
};

// Adds the first count bytes of an open file to a check; false when it
// holds fewer.
bool hash_prefix(int descriptor, uint64_t count, PartCheck* check) {
    std::vector<unsigned char> buffer(1 << 20);
    uint64_t done = 0;
    while (done < count) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), count - done));
        ssize_t got = pread(descriptor, buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        check->update(buffer.data(), static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    return true;
}

// The check (hex) of the first count bytes of an open file; false when it
// holds fewer.
bool digest_of(int descriptor, uint64_t count, bool fast, std::string* digest) {
    PartCheck check(fast);
    if (!hash_prefix(descriptor, count, &check)) return false;
    *digest = check.hex();
    return true;
}

struct TargetPlace {
    std::string directory;  // with its closing separator, or empty
    std::string base;
};

TargetPlace place_of(const std::string& target) {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return {"", target};
    return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

// The tag of the partial copies of the job the session writes for, as the
// client gave it: a session's partial copies carry it, and only copies of
// the tag are its own; "" for a client that gives none (the form without a
// tag).
std::string& session_partial_tag() {
    static std::string tag;  // one session per express program
    return tag;
}

std::string partial_prefix(const TargetPlace& place) {
    return vx::platform::partial_stem(place.base, session_partial_tag()) + kPartialMark;
}

std::string partial_name(const std::string& target, uint64_t size, const timespec& when) {
    TargetPlace place = place_of(target);
    return place.directory + partial_prefix(place) + std::to_string(size) + "." +
           std::to_string(static_cast<int64_t>(when.tv_sec)) + "." + std::to_string(when.tv_nsec);
}

// Whether a name after the partial prefix is an identity "size.seconds.
// nanoseconds", so a partial file of another target whose name starts the
// same is never taken for one of this target's.
bool is_identity(const std::string& text) {
    size_t dots = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        char ch = text[at];
        if (ch == '.')
            ++dots;
        else if (!(ch >= '0' && ch <= '9') && !(ch == '-' && at > 0 && text[at - 1] == '.'))
            return false;
    }
    return dots == 2 && text.front() != '.' && text.back() != '.';
}

// The partial files of the target made for sources that are no more.
void drop_other_partials(const std::string& target, const std::string& keep) {
    TargetPlace place = place_of(target);
    std::string prefix = partial_prefix(place);
    DIR* directory = opendir(place.directory.empty() ? "." : place.directory.c_str());
    if (directory == nullptr) return;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !is_identity(name.substr(prefix.size())))
            continue;
        std::string path = place.directory + name;
        if (path != keep) remove_in_folder(path);
    }
    closedir(directory);
}

// The check of a partial file kept up behind its writes by a thread of its
// own, which reads back what was written (from the page cache) while the
// session receives the next part; so the whole copy need not be read again
// at the end, and hashing costs the session no time. A part written
// anywhere but at the end stops it: the end then reads the whole file.
class RunningDigest {
  public:
    ~RunningDigest() { stop(); }

    // Goes on from a check of the file's first `hashed` bytes.
    void start(int descriptor, const PartCheck& prefix, uint64_t hashed) {
        stop();
        descriptor_ = descriptor;
        context_ = prefix;
        hashed_ = written_ = hashed;
        failed_ = ending_ = false;
        valid_ = true;
        worker_ = std::thread([this] { run(); });
    }
    // A part written at `offset`, `length` bytes.
    void wrote(uint64_t offset, uint64_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (offset == written_)
            written_ += length;
        else
            valid_ = false;
        changed_.notify_all();
    }
    // The hex check of the first `size` bytes, when it could be kept up to
    // there; the thread ends either way.
    bool finish(uint64_t size, std::string* digest) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return !valid_ || failed_ || hashed_ >= written_; });
        }
        bool kept = valid_ && !failed_ && hashed_ == size;
        stop();
        if (kept) *digest = context_.hex();
        return kept;
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
            changed_.notify_all();
        }
        if (worker_.joinable()) worker_.join();
    }

  private:
    void run() {
        std::vector<unsigned char> buffer(1 << 20);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || !valid_ || hashed_ < written_; });
            if (ending_ || !valid_) break;
            uint64_t from = hashed_;
            size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), written_ - from));
            lock.unlock();
            ssize_t got = pread(descriptor_, buffer.data(), want, static_cast<off_t>(from));
            if (got > 0) context_.update(buffer.data(), static_cast<size_t>(got));
            lock.lock();
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) failed_ = true;
            if (got > 0) hashed_ += static_cast<uint64_t>(got);
            done_.notify_all();
            if (failed_) break;
        }
        done_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_, done_;
    std::thread worker_;
    int descriptor_ = -1;
    PartCheck context_;
    uint64_t hashed_ = 0, written_ = 0;
    bool valid_ = false, failed_ = false, ending_ = false;
};

struct OpenPart {
    int descriptor = -1;
    bool fast = false;  // a stream's, checked with the file check
    bool grew = false;  // written to since it was opened
    std::string path, target;
    uint64_t size = 0;
    timespec time{};
    RunningDigest digest;
    void close_part() {
        digest.stop();
        if (descriptor >= 0) close(descriptor);
        descriptor = -1;
    }
};

OpenPart& open_part() {
    static OpenPart part;  // one session per express program
    return part;
}

// A partial copy that cannot be written. On a full disk it is kept while
// it grows, so a run once the disk has room goes on from it; a run that
// could not add a byte to it removes it, so a disk too small for the file
// is not kept full by a copy that cannot be finished (and the run's other
// files get its room).
int full_disk_failure(OpenPart& part) {
    int error = errno;
    std::string path = part.path;
    if ((error == ENOSPC || error == EDQUOT) && !part.grew) {
        part.close_part();
        remove_in_folder(path);
    }
    errno = error;
    return file_failure("failed to write the partial copy " + path +
                        (part.descriptor < 0 ? " (removed: the disk has no room for it)" : ""));
}

// Opens the partial file of a put in parts or of a stream (`fast`: the
// file check in place of the MD5) and answers what it keeps.
int open_partial(cvm_message* request, cvm_message* answer, bool fast) {
    OpenPart& part = open_part();
    part.close_part();
    std::string target;
    uint64_t size = 0;
    timespec when{};
    if (!read_string_field(request, CONNHUB_EXPRESS_FILE_NAME, &target) ||
        !read_count(request, CONNHUB_EXPRESS_PART_SIZE, &size) || !read_time(request, &when))
        return 0;
    if (place_of(target).base.empty()) {
        err_add_error(GEN_PARAMS, "handle_part_open", "file name");
        return 0;
    }
    std::string path = partial_name(target, size, when);
    drop_other_partials(target, path);
    int descriptor = in_folder_of(
        path, [&] { return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600); });
    if (descriptor < 0) return file_failure("failed to open the partial copy " + path);
    struct stat facts {};
    uint64_t kept = 0;
    bool usable = fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode);
    if (usable) {
        kept = static_cast<uint64_t>(facts.st_size);
        if (kept > size) usable = ftruncate(descriptor, 0) == 0 && (kept = 0, true);
    }
    PartCheck prefix(fast);
    if (!usable || !hash_prefix(descriptor, kept, &prefix)) {
        close(descriptor);
        return file_failure("failed to read the partial copy " + path);
    }
    std::string digest = prefix.hex();
    part.digest.start(descriptor, prefix, kept);
    part.descriptor = descriptor;
    part.fast = fast;
    part.grew = false;
    part.path = path;
    part.target = target;
    part.size = size;
    part.time = when;
    return start_ok_answer(answer) &&
           put_string(answer, CONNHUB_EXPRESS_PART_KEPT, std::to_string(kept)) &&
           put_string(answer, fast ? CONNHUB_EXPRESS_STREAM_CHECK : CONNHUB_EXPRESS_PART_DIGEST,
                      digest);
}

int handle_part_open(thread_data*, cvm_message* request, cvm_message* answer) {
    return open_partial(request, answer, false);
}

int handle_stream_open(thread_data*, cvm_message* request, cvm_message* answer) {
    return open_partial(request, answer, true);
}

bool write_all(int descriptor, const unsigned char* data, uint32_t length, uint64_t offset) {
    while (length > 0) {
        ssize_t wrote = pwrite(descriptor, data, length, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        length -= static_cast<uint32_t>(wrote);
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}

int handle_part_write(thread_data*, cvm_message* request, cvm_message* answer) {
    OpenPart& part = open_part();
    uint64_t offset = 0;
    void* data = nullptr;
    uint32_t length = 0;
    if (!read_count(request, CONNHUB_EXPRESS_PART_OFFSET, &offset) ||
        !expect_code(request, CONNHUB_EXPRESS_PART_DATA) || !cvm_get_void(request, &data, &length))
        return 0;
    struct stat facts {};
    bool ok = true;
    if (part.descriptor < 0) {
        err_add_error(QMTSVR_SRVGEN, "no partial copy is open");
        ok = false;
    } else if (fstat(part.descriptor, &facts) != 0) {
        ok = file_failure("failed to read the partial copy " + part.path) != 0;
    } else if (offset > static_cast<uint64_t>(facts.st_size) || length > part.size ||
               offset > part.size - length) {
        err_add_error(GEN_PARAMS, "handle_part_write", "offset");
        ok = false;
    } else if ((offset < static_cast<uint64_t>(facts.st_size) &&
                ftruncate(part.descriptor, static_cast<off_t>(offset)) != 0) ||
               !write_all(part.descriptor, static_cast<unsigned char*>(data), length, offset)) {
        ok = full_disk_failure(part) != 0;
    }
    if (ok) part.digest.wrote(offset, length);
    if (ok) part.grew = true;
    cv_free(&data);
    return ok && start_ok_answer(answer);
}

// Flushes the folder of `path`, so a rename in it lasts.
bool flush_folder_of(const std::string& path) {
    TargetPlace place = place_of(path);
    int folder = open(place.directory.empty() ? "." : place.directory.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    bool flushed = fsync(folder) == 0;
    close(folder);
    return flushed;
}

// The partial file whole and matching its source's check: it takes the
// source's time and the caller's mode, is flushed, renamed over the target,
// and the rename is flushed with its folder, so the answer that says done
// survives a crash. A stream's data went to the disk while it came, so
// this flush is short.
int handle_part_finish(thread_data*, cvm_message* request, cvm_message* answer) {
    OpenPart& part = open_part();
    std::string expected;
    if (part.descriptor < 0) {
        err_add_error(QMTSVR_SRVGEN, "no partial copy is open");
        return 0;
    }
    if (!read_string_field(request,
                           part.fast ? CONNHUB_EXPRESS_STREAM_CHECK : CONNHUB_EXPRESS_PART_DIGEST,
                           &expected))
        return 0;
    struct stat facts {};
    std::string digest;
    bool sized =
        fstat(part.descriptor, &facts) == 0 && static_cast<uint64_t>(facts.st_size) == part.size;
    if (sized && !part.digest.finish(part.size, &digest) &&
        !digest_of(part.descriptor, part.size, part.fast, &digest))
        sized = false;
    bool whole = sized && !digest.empty() && digest == expected;
    if (!whole) {
        part.close_part();
        remove_in_folder(part.path);
        err_add_error(QMTSVR_SRVGEN,
                      ("the copy of " + part.target + " does not match its source").c_str());
        return 0;
    }
    const timespec times[2] = {part.time, part.time};
    bool placed = fchmod(part.descriptor, 0666 & ~vx::platform::current_umask()) == 0 &&
                  futimens(part.descriptor, times) == 0 && fsync(part.descriptor) == 0;
    part.close_part();
    if (!placed ||
        in_folder_of(part.target, [&] { return rename(part.path.c_str(), part.target.c_str()); }) !=
            0 ||
        !flush_folder_of(part.target))
        return file_failure("failed to put the copy in place at " + part.target);
    return start_ok_answer(answer);
}

// ---- A large file as one stream ------------------------------------------
//
// The bytes of a stream come raw behind its request, with no message
// framing, copy or CRC of their own: the kernel moves them from the session
// into the partial file (`splice`), the check thread reads them back from
// the page cache, and every few megabytes the written range is handed to
// the disk, so dirty data never piles up and the final flush is short.

constexpr uint64_t kWriteBehindStep = 8u << 20;

// Hands a file's written data to the disk a step at a time: a step is
// started once written, and the one before it is waited for, so at most
// two steps are ever unwritten. Failures show in the final flush.
class WriteBehind {
  public:
    WriteBehind(int descriptor, uint64_t from)
        : descriptor_(descriptor), handed_(from - from % kWriteBehindStep) {}
    void wrote_up_to(uint64_t end) {
        while (end - handed_ >= kWriteBehindStep) {
            sync_file_range(descriptor_, static_cast<off_t>(handed_), kWriteBehindStep,
                            SYNC_FILE_RANGE_WRITE);
            if (handed_ >= kWriteBehindStep)
                sync_file_range(descriptor_, static_cast<off_t>(handed_ - kWriteBehindStep),
                                kWriteBehindStep,
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                    SYNC_FILE_RANGE_WAIT_AFTER);
            handed_ += kWriteBehindStep;
        }
    }

  private:
    int descriptor_;
    uint64_t handed_;
};

enum class Stream { kWritten, kUnwritten, kEnded };

// Reads and drops what is left of a stream whose bytes cannot be written
// (from the session, or the pipe they were on), so the session stays in
// step; false when the session ended first.
bool drain_stream(int from, uint64_t left, bool socket) {
    std::vector<char> buffer(1 << 20);
    while (left > 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), left));
        ssize_t got = socket ? recv(from, buffer.data(), want, 0) : read(from, buffer.data(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        left -= static_cast<uint64_t>(got);
    }
    return true;
}

struct Pipe {
    int ends[2] = {-1, -1};
    ~Pipe() {
        for (int end : ends)
            if (end >= 0) close(end);
    }
};

// The stream's bytes from the session into the file through a pipe, with
// no copy through this process. kUnwritten with *error when the file
// refused them (what is left is drained); kEnded when the session ended
// first. `unsupported` when this socket cannot splice (nothing was read).
Stream splice_stream(int socket, OpenPart& part, uint64_t offset, uint64_t length,
                     bool* unsupported, int* error) {
    Pipe pipe;
    *unsupported = pipe2(pipe.ends, O_CLOEXEC) != 0;
    if (*unsupported) return Stream::kEnded;
    fcntl(pipe.ends[1], F_SETPIPE_SZ, 1 << 20);
    WriteBehind behind(part.descriptor, offset);
    const uint64_t start = offset, end = offset + length;
    while (offset < end) {
        ssize_t in = splice(socket, nullptr, pipe.ends[1], nullptr,
                            std::min<uint64_t>(end - offset, 1u << 20), SPLICE_F_MOVE);
        if (in < 0 && errno == EINTR) continue;
        if (in < 0 && errno == EINVAL && offset == start) {
            *unsupported = true;
            return Stream::kEnded;
        }
        if (in <= 0) return Stream::kEnded;
        for (ssize_t left = in; left > 0;) {
            loff_t at = static_cast<loff_t>(offset);
            ssize_t out = splice(pipe.ends[0], nullptr, part.descriptor, &at,
                                 static_cast<size_t>(left), SPLICE_F_MOVE);
            if (out < 0 && errno == EINTR) continue;
            if (out <= 0) {
                *error = out < 0 ? errno : EIO;
                uint64_t unread = end - offset - static_cast<uint64_t>(left);
                return drain_stream(pipe.ends[0], static_cast<uint64_t>(left), false) &&
                               drain_stream(socket, unread, true)
                           ? Stream::kUnwritten
                           : Stream::kEnded;
            }
            part.digest.wrote(offset, static_cast<uint64_t>(out));
            offset += static_cast<uint64_t>(out);
            left -= out;
            behind.wrote_up_to(offset);
        }
    }
    return Stream::kWritten;
}

// The same through a buffer, for a session socket that cannot splice.
Stream copy_stream(int socket, OpenPart& part, uint64_t offset, uint64_t length, int* error) {
    std::vector<unsigned char> buffer(1 << 20);
    WriteBehind behind(part.descriptor, offset);
    uint64_t end = offset + length;
    while (offset < end) {
        ssize_t got =
            recv(socket, buffer.data(), std::min<uint64_t>(buffer.size(), end - offset), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Stream::kEnded;
        if (!write_all(part.descriptor, buffer.data(), static_cast<uint32_t>(got), offset)) {
            *error = errno != 0 ? errno : EIO;
            return drain_stream(socket, end - offset - static_cast<uint64_t>(got), true)
                       ? Stream::kUnwritten
                       : Stream::kEnded;
        }
        part.digest.wrote(offset, static_cast<uint64_t>(got));
        offset += static_cast<uint64_t>(got);
        behind.wrote_up_to(offset);
    }
    return Stream::kWritten;
}

// The first answer lets the bytes come; the second says whether they were
// all written.
int handle_stream_put(thread_data* state, cvm_message* request, cvm_message* answer) {
    OpenPart& part = open_part();
    uint64_t offset = 0, length = 0;
    if (!read_count(request, CONNHUB_EXPRESS_PART_OFFSET, &offset) ||
        !read_count(request, CONNHUB_EXPRESS_STREAM_LENGTH, &length))
        return 0;
    struct stat facts {};
    int socket = -1;
    if (part.descriptor < 0 || !part.fast) {
        err_add_error(QMTSVR_SRVGEN, "no stream is open");
        return 0;
    }
    if (fstat(part.descriptor, &facts) != 0)
        return file_failure("failed to read the partial copy " + part.path);
    if (offset > static_cast<uint64_t>(facts.st_size) || offset > part.size ||
        length != part.size - offset) {
        err_add_error(GEN_PARAMS, "handle_stream_put", "offset");
        return 0;
    }
    if (offset < static_cast<uint64_t>(facts.st_size)) {
        // The kept part did not match: the check starts again from the cut.
        PartCheck prefix(true);
        if (ftruncate(part.descriptor, static_cast<off_t>(offset)) != 0 ||
            !hash_prefix(part.descriptor, offset, &prefix))
            return file_failure("failed to cut the partial copy " + part.path);
        part.digest.start(part.descriptor, prefix, offset);
    }
    if (!cv_net_get_socket(state->tcp, &socket) || socket < 0) return 0;
    cvm_init_handle(answer);
    if (!start_ok_answer(answer) || !cvm_send(answer, state->tcp, 1)) return 0;
    cvm_init_handle(answer);
    int error = 0;
    bool unsupported = false;
    Stream ended = splice_stream(socket, part, offset, length, &unsupported, &error);
    if (unsupported) ended = copy_stream(socket, part, offset, length, &error);
    if (ended == Stream::kEnded) {
        part.close_part();
        err_add_error(QMTSVR_SRVGEN, "the session ended in the middle of a stream");
        return 0;
    }
    if (ended == Stream::kUnwritten) {
        if (fstat(part.descriptor, &facts) == 0 && static_cast<uint64_t>(facts.st_size) > offset)
            part.grew = true;
        errno = error;
        return full_disk_failure(part);
    }
    return start_ok_answer(answer);
}

// A regular file of this side, opened to be read in parts.
int open_to_read(const std::string& name, struct stat* facts) {
    int descriptor = name.empty() ? -1 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0 && fstat(descriptor, facts) == 0 && S_ISREG(facts->st_mode))
        return descriptor;
    if (descriptor >= 0) close(descriptor);
    file_failure("failed to open the regular file " + name);
    return -1;
}

int handle_part_facts(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    uint64_t kept = 0;
    if (!read_string_field(request, CONNHUB_EXPRESS_FILE_NAME, &name) ||
        !read_count(request, CONNHUB_EXPRESS_PART_KEPT, &kept))
        return 0;
    struct stat facts {};
    int descriptor = open_to_read(name, &facts);
    if (descriptor < 0) return 0;
    std::string digest;
    bool read = digest_of(descriptor, std::min<uint64_t>(kept, facts.st_size), false, &digest);
    close(descriptor);
    if (!read) return file_failure("failed to read " + name);
    return start_ok_answer(answer) &&
           put_string(answer, CONNHUB_EXPRESS_PART_SIZE, std::to_string(facts.st_size)) &&
           put_string(answer, CONNHUB_EXPRESS_TIME_SECONDS,
                      std::to_string(static_cast<int64_t>(facts.st_mtim.tv_sec))) &&
           put_int(answer, CONNHUB_EXPRESS_TIME_NANOSECONDS, facts.st_mtim.tv_nsec) &&
           put_string(answer, CONNHUB_EXPRESS_PART_DIGEST, digest);
}

int handle_part_read(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    uint64_t offset = 0;
    int32_t length = 0;
    if (!read_string_field(request, CONNHUB_EXPRESS_FILE_NAME, &name) ||
        !read_count(request, CONNHUB_EXPRESS_PART_OFFSET, &offset) ||
        !read_int_field(request, CONNHUB_EXPRESS_PART_LENGTH, &length))
        return 0;
    if (length <= 0 || static_cast<uint32_t>(length) > kLargestPart) {
        err_add_error(GEN_PARAMS, "handle_part_read", "length");
        return 0;
    }
    struct stat facts {};
    int descriptor = open_to_read(name, &facts);
    if (descriptor < 0) return 0;
    std::vector<unsigned char> data(static_cast<size_t>(length));
    size_t done = 0;
    while (done < data.size()) {
        ssize_t got = pread(descriptor, data.data() + done, data.size() - done,
                            static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(descriptor);
            return file_failure("failed to read " + name);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    close(descriptor);
    return start_ok_answer(answer) && cvm_set_void(answer, CONNHUB_EXPRESS_PART_DATA, data.data(),
                                                   static_cast<uint32_t>(done)) != 0;
}

// The job's bandwidth limit on what this side sends. The session's sends
// go out in slices of a twentieth of a second's worth, each when the
// average allows it; a pause (the client busy between files) earns no
// burst beyond half a second.
struct SendPace {
    double bytes_a_second = 0;
    std::chrono::steady_clock::time_point start;
    double sent = 0;
};

SendPace& send_pace() {
    static SendPace pace;  // one session per express program
    return pace;
}

void wait_for_room(SendPace& pace, int bytes) {
    using namespace std::chrono;
    auto now = steady_clock::now();
    auto due = pace.start + duration_cast<steady_clock::duration>(
                                duration<double>(pace.sent / pace.bytes_a_second));
    if (now - due > milliseconds(500)) {
        pace.start = now;
        pace.sent = 0;
    }
    pace.sent += bytes;
    std::this_thread::sleep_until(
        pace.start +
        duration_cast<steady_clock::duration>(duration<double>(pace.sent / pace.bytes_a_second)));
}

int paced_send(cv_net_handle* handle, void* data, int size, int* count) {
    SendPace& pace = send_pace();
    int slice = std::max(1, static_cast<int>(pace.bytes_a_second / 20));
    const char* bytes = static_cast<const char*>(data);
    int done = 0;
    while (done < size) {
        int piece = std::min(size - done, slice);
        wait_for_room(pace, piece);
        int moved = 0;
        if (!cv_net_send_sync(handle, bytes + done, piece, &moved)) {
            if (count != nullptr) *count = done + moved;
            return 0;
        }
        done += piece;
    }
    if (count != nullptr) *count = done;
    return 1;
}

int handle_partial_tag(cvm_message* request, cvm_message* answer) {
    std::string tag;
    if (!read_string_field(request, CONNHUB_EXPRESS_TAG, &tag)) return 0;
    if (!vx::platform::is_partial_tag(tag)) {
        err_add_error(GEN_PARAMS, "handle_partial_tag", "tag");
        return 0;
    }
    session_partial_tag() = tag;
    return start_ok_answer(answer);
}

int handle_pace_sends(thread_data* state, cvm_message* request, cvm_message* answer) {
    int32_t rate = 0;
    if (!read_int_field(request, CONNHUB_EXPRESS_PACE_RATE, &rate)) return 0;
    if (rate <= 0) {
        err_add_error(GEN_PARAMS, "handle_pace_sends", "rate");
        return 0;
    }
    SendPace& pace = send_pace();
    pace.bytes_a_second = rate;
    pace.start = std::chrono::steady_clock::now();
    pace.sent = 0;
    if (!cv_net_set_hook_routine(state->tcp, CV_NET_HOOK_SEND, paced_send) ||
        !cv_net_set_hook_state(state->tcp, 1))
        return 0;
    return start_ok_answer(answer);
}

int serve_request(thread_data* state, cvm_message* request, cvm_message* answer,
                  BatchFlusher* flusher) {
    int16_t family = 0;
    int16_t sub_code = 0;
    if (!read_code(request, &family) || !read_code(request, &sub_code)) return 0;
    if (family == kFamilyCommands && sub_code == CONNHUB_EXPRESS_PUT_BATCH)
        return handle_put_batch(request, flusher);
    flusher->wait_idle();
    if (family == kFamilyConnect) {
        // The connection server handed the session over only once the
        // client's certificate passed its name check; no name is expected
        // here, so the check answers clean.
        return sub_code == kSslAdditionalCheck ? handle_ssl_additional_check(state, answer)
                                               : refuse(sub_code);
    }
    if (family != kFamilyCommands) return refuse(family);
    for (const ExpressRequest& entry : kExpressRequests) {
        if (entry.sub_code == sub_code) return entry.handler(state, request, answer);
    }
    if (sub_code == API_REQUEST_INTERNAL_FUNCTION) {
        return serve_internal_function(state, request, answer);
    }
    if (sub_code == CONNHUB_EXPRESS_MAKE_LINK) return handle_make_link(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_READ_LINK) return handle_read_link(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PACE_SENDS) return handle_pace_sends(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PARTIAL_TAG) return handle_partial_tag(request, answer);
    if (sub_code == CONNHUB_EXPRESS_SET_TIME) return handle_set_time(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_GET_BATCH) return handle_get_batch(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_GET_TIME) return handle_get_time(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PART_OPEN) return handle_part_open(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PART_WRITE) return handle_part_write(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PART_FINISH || sub_code == CONNHUB_EXPRESS_STREAM_FINISH)
        return handle_part_finish(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_STREAM_OPEN) return handle_stream_open(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_STREAM_PUT) return handle_stream_put(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PART_FACTS) return handle_part_facts(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PART_READ) return handle_part_read(state, request, answer);
    return refuse(sub_code);
}

// Whether the peer ended the session between two requests: an orderly
// close, or a reset of a client that went away.
bool peer_gone(int socket) {
    char byte = 0;
    for (;;) {
        ssize_t peeked = recv(socket, &byte, 1, MSG_PEEK);
        if (peeked > 0) return false;
        if (peeked == 0) return true;
        if (errno == EINTR) continue;
        return errno == ECONNRESET || errno == EPIPE;
    }
}

bool fill_state(thread_data* state, cv_net_handle* connection) {
    passwd entry{};
    passwd* found = nullptr;
    char text[4096];
    if (getpwuid_r(getuid(), &entry, text, sizeof text, &found) != 0 || found == nullptr) {
        err_add_system_error(0);
        err_add_error(QMTSVR_SRVGEN, "the express session's user is unknown");
        return false;
    }
    state->user = found->pw_name;
    state->uid = getuid();
    state->gid = getgid();
    state->appl_id = kApplExpress;
    state->tcp = connection;
    state->connected = true;
    return true;
}

int serve_session(thread_data* state, cvm_message* request, cvm_message* answer) {
    int socket = -1;
    if (!cv_net_get_socket(state->tcp, &socket) || socket < 0) return 0;
    BatchFlusher flusher(socket);
    for (;;) {
        if (peer_gone(socket)) return 1;
        if (!cvm_recv(request, state->tcp)) return 0;
        cvm_init_handle(answer);
        int served = serve_request(state, request, answer, &flusher);
        if (served == kDeferred) continue;
        if (!served) set_error_in_buf(answer);
        err_clear_error_stack();
        if (!cvm_send(answer, state->tcp, 1)) return 0;
    }
}

}  // namespace

}  // namespace connhub

extern "C" int serve_express_session(cv_net_handle* connection, const char* attachment_dir) {
    using namespace connhub;
    if (connection == nullptr) {
        err_add_error(GEN_PARAMS, "serve_express_session", "connection");
        return 0;
    }
    if (attachment_dir == nullptr || *attachment_dir == '\0') {
        err_add_error(GEN_PARAMS, "serve_express_session", "attachment_dir");
        return 0;
    }
    thread_data state;
    cvm_message* request = nullptr;
    cvm_message* answer = nullptr;
    // The names the client gives are taken as they stand (no base
    // directory): the kernel checks each access as this process's user.
    int result = fill_state(&state, connection) && cvm_allocate_handle(&request) &&
                 cvm_set_temp_dir(request, attachment_dir) && cvm_allocate_handle(&answer) &&
                 serve_session(&state, request, answer);
    if (request != nullptr) cvm_free_handle(&request);
    if (answer != nullptr) cvm_free_handle(&answer);
    state.tcp = nullptr;  // the caller's
    return result;
}
