// The express client: one stream list, one session. Small files go many
// to a request, pipelined (see "Small files in batches"); a link, a large
// file or anything a batch cannot carry goes in requests of its own. The
// result file is written under the cf engine's lock, since the job engine
// reads it while the client writes it; it is rewritten at most twice a
// second and at the end. A list whose run was cut short resumes from its
// ack list: only the names not yet acknowledged go again, and a name is
// acknowledged only once its copy is on disk. A large file goes in parts
// into a partial file beside its target, which a broken session leaves
// behind: the next run checks the kept part against the source and sends
// only the rest.
#include "express_client.h"

#include <baselib.h>
#include <baselib/path_names.h>
#include <connhub.h>
#include <dirent.h>
#include <fcntl.h>
#include <keytables.h>
#include <nodelink.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/file_check.h"
#include "platform/flush.h"
#include "platform/parent_write.h"
#include "platform/partial_name.h"
#include "platform/rewrite.h"

namespace lanxfer {

namespace {

constexpr char kSuccessText[] = "Vantorix transfer operation completed successfully\n";
// The express application: the connection server hands its session over
// to the express image's server mode.
constexpr int kExpressApplication = 16;

// Rows of express.cf ("Params").
enum : int32_t {
    kReplicationDirection = 2,
    kRemoteNode = 3,
    kUserName = 4,
    kUserPassword = 5,
    kUserDomain = 6,
    kClientDebugFile = 7,
    kTransferConfigFile = 11,
    kFilesList = 12,
    kSourceRoot = 13,
    kTargetRoot = 14,
    kAckFile = 15,
    kNackFile = 16,
    kCopyLinksAsLink = 22,
    kAbortOnTransferError = 24,
    kIssuerPid = 25,
    kFinishToTransfer = 26,
    kUseSsl = 35,
    kSendTimeout = 36,
    kRecvTimeout = 37,
    kConnectTimeout = 38,
    kExpPort = 40,
    kAbortMissingFiles = 46,
    kBandwidthLimit = 47,
    kPartialCopiesTag = 48,
};

// Rows of the stream's result file ("Trans conf File").
enum : int32_t {
    kSourceFile = 655,
    kTargetFile = 656,
    kFilesCopied = 702,
    kFilesFailed = 703,
    kTotalBytes = 704,
    kExitCode = 705,
    kLastMsg = 706,
    kFinished = 707,
};

struct Secret {
    std::string text;
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

std::string text_of(conf_handle* file, int32_t key) {
    char* value = nullptr;
    return conf_get_string_field_by_const(file, key, &value) && value ? value : "";
}
int32_t int_of(conf_handle* file, int32_t key) {
    int32_t value = 0;
    conf_get_int_field_by_const(file, key, &value);
    return value;
}
bool bool_of(conf_handle* file, int32_t key) {
    int32_t value = 0;
    return conf_get_bool_field_by_const(file, key, &value) && value;
}
// A flag that holds unless the file says otherwise.
bool unless_false(conf_handle* file, int32_t key) {
    int32_t value = 1;
    return !conf_get_bool_field_by_const(file, key, &value) || value;
}

// A small file on its way in a batch: acknowledged once the batch's answer
// says it is in place.
struct BatchEntry {
    std::string name, target;
    uint64_t size = 0;
};

struct Client {
    std::string parameters_path;
    conf_handle* parameters = nullptr;
    conf_handle* result = nullptr;
    std::string result_path;
    nodelink_session* session = nullptr;
    FILE* report = nullptr;
    FILE* ack = nullptr;
    FILE* nack = nullptr;
    int issuer = -1;
    bool upload = true;
    bool tls = false;
    int send_timeout = 0;  // seconds; 0 none
    bool links_as_links = false;
    // A source gone before its turn is passed over, not failed ("Abort
    // Missing Files" FALSE).
    bool skip_missing = false;
    int32_t skipped = 0;
    int32_t failed_alone = 0;     // failures that do not stop the run (changed sources)
    uint64_t bytes_a_second = 0;  // the bandwidth limit; 0 none
    std::string source_root, target_root;
    int32_t copied = 0, failed = 0;
    uint64_t bytes = 0;
    std::chrono::steady_clock::time_point last_write;
    // Small files of an upload go in batches; off when the server refuses
    // them (one that does not know them).
    bool batches = true;
    cvm_message* filling = nullptr;  // the batch being filled
    std::vector<BatchEntry> filling_files;
    size_t filling_bytes = 0;
    std::deque<std::vector<BatchEntry>> in_flight;  // sent, answer awaited
    std::vector<BatchEntry> alone;                  // to go in requests of their own
    std::vector<BatchEntry> requeue;                // to ask for again in a later batch
    std::set<std::string> folders;                  // target folders known to be there

    ~Client() {
        if (filling) cvm_free_handle(&filling);
        if (session) {
            nodelink_disconnect(session);
            nodelink_free_session(session);
            nodelink_free_session_handle(session);
        }
        for (FILE* file : {report, ack, nack})
            if (file) fclose(file);
        if (issuer >= 0) close(issuer);
        if (result) conf_free_handle(&result);
        if (parameters) conf_free_handle(&parameters);
    }
};

void write_result(Client& c, bool force) {
    auto now = std::chrono::steady_clock::now();
    if (!force && now - c.last_write < std::chrono::milliseconds(500)) return;
    c.last_write = now;
    conf_set_int_field_by_const(c.result, kFilesCopied, c.copied);
    conf_set_int_field_by_const(c.result, kFilesFailed, c.failed);
    cvbn* total = cvbn_allocate_handle();
    cvbn_fromasc(total, std::to_string(c.bytes).c_str());
    conf_set_big_int_field_by_const(c.result, kTotalBytes, total);
    cvbn_free_handle(total);
    conf_write(c.result, c.result_path.c_str());
}

// The end of the run: "Finished" with the exit code and its message.
int finish(Client& c, int exit_code, const std::string& message) {
    conf_set_int_field_by_const(c.result, kExitCode, exit_code);
    conf_set_ml_string_field_by_const_as_string(c.result, kLastMsg, message.c_str(), 0);
    conf_set_bool_field_by_const(c.result, kFinished, 1);
    write_result(c, true);
    if (c.report)
        fprintf(c.report, "Total: %d file(s) copied, %d failed, %llu byte(s)\n", c.copied, c.failed,
                static_cast<unsigned long long>(c.bytes));
    if (c.report && c.skipped > 0)
        fprintf(c.report, "%d file(s) no longer in the source were passed over\n", c.skipped);
    return exit_code;
}

bool issuer_gone(const Client& c) {
    if (c.issuer < 0) return false;
    pollfd watch{c.issuer, POLLIN, 0};
    return poll(&watch, 1, 0) > 0;
}

// The form of each side's names: this host's are Unix names, the peer's
// are NT names only when its server declares a Windows host. A backslash
// in a Unix name is an ordinary byte of it.
vx::names::Form peer_form(const Client& c) {
    return nodelink_is_controller_windows(c.session) ? vx::names::Form::kNT
                                                     : vx::names::Form::kUnix;
}
vx::names::Form source_form(const Client& c) {
    return c.upload ? vx::names::Form::kUnix : peer_form(c);
}
vx::names::Form target_form(const Client& c) {
    return c.upload ? peer_form(c) : vx::names::Form::kUnix;
}

// The name's place below the target root: its path below the source root,
// in the target's form. A name that is not below its root, that climbs out
// of it, or that the other side cannot spell, has no place; why says which.
bool place_below(const Client& c, const std::string& name, std::string* place, std::string* why) {
    using namespace vx::names;
    Form from = source_form(c), to = target_form(c);
    std::string_view below_root;
    if (!below(tidy_root(c.source_root, from), name, from, &below_root)) {
        *why = "the file is not below the source root <" + c.source_root + ">";
        return false;
    }
    if (climbs(below_root, from)) {
        *why = "the name climbs out of the source root";
        return false;
    }
    std::string relative;
    if (!convert(below_root, from, to, &relative)) {
        *why = std::string("the name holds a '") + separator(to) +
               "', which separates folders on the target: it cannot be kept there";
        return false;
    }
    *place = join(c.target_root, relative, to);
    return true;
}

// The folder a path lies in; "" for a name without one and for a root,
// which is no folder to make.
std::string parent_of(const std::string& path, vx::names::Form form = vx::names::Form::kUnix) {
    std::string parent(vx::names::parent_of(path, form));
    // Only a root keeps its separator at the end.
    return !parent.empty() && vx::names::is_separator(parent.back(), form) ? "" : parent;
}

// The link's text, when the name is a symbolic link to send as a link. A
// link to a directory is always one: it reaches the list only when the job
// makes such links as links (as directories they are walked into, ignored
// they are passed over), whatever it does with links to files.
bool link_text(const Client& c, const std::string& name, std::string* text) {
    struct stat facts {};
    struct stat led {};
    if (lstat(name.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) return false;
    if (!c.links_as_links && (stat(name.c_str(), &led) != 0 || !S_ISDIR(led.st_mode))) return false;
    std::string buffer(static_cast<size_t>(facts.st_size) + 1, '\0');
    ssize_t length = readlink(name.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return false;
    text->assign(buffer.data(), static_cast<size_t>(length));
    return true;
}

// One of the express session's own requests; the answer's success code
// read, or its failure text on the error stack.
bool await_answer(Client& c, cvm_message* message, bool* arrived = nullptr);
std::string broken_session(Client& c);

bool express_request(Client& c, cvm_message* message) {
    cv_net_handle* net = nodelink_get_net_session(c.session);
    return net != nullptr && cvm_send(message, net, 1) && await_answer(c, message);
}

// The answer to the oldest request sent: its success code read, or its
// failure text on the error stack; `arrived` tells a failure the server
// answered from a session that broke.
bool await_answer(Client& c, cvm_message* message, bool* arrived) {
    cv_net_handle* net = nodelink_get_net_session(c.session);
    int16_t status = 0;
    bool answered = net != nullptr && cvm_recv(message, net) && cvm_get_code(message, &status);
    if (arrived != nullptr) *arrived = answered;
    if (!answered) return false;
    if (status == 1) return true;
    char* failure = nullptr;
    if (cvm_get_string(message, &failure) && failure != nullptr) {
        err_clear_error_stack();
        err_add_text_error(failure);
    }
    cv_free(&failure);
    return false;
}

bool system_failure(const std::string& text);

// The bandwidth limit in bytes a second, written as the wide-area engine
// reads it: a number with an optional K or M, then b for bits (also when
// no letter follows) or B for bytes. Other forms (a share of the line, time
// frames) the express engine cannot apply: false.
bool bandwidth_rate(const std::string& text, uint64_t* rate) {
    size_t end = text.size();
    double unit = 0.125;
    if (end > 0 && (text[end - 1] == 'b' || text[end - 1] == 'B'))
        unit = text[--end] == 'B' ? 1 : 0.125;
    if (end > 0 && (text[end - 1] == 'K' || text[end - 1] == 'M'))
        unit *= text[--end] == 'K' ? 1024.0 : 1048576.0;
    std::string number = text.substr(0, end);
    size_t points = 0, digits = 0;
    for (char ch : number) {
        if (ch == '.')
            ++points;
        else if (ch >= '0' && ch <= '9')
            ++digits;
        else
            return false;
    }
    if (digits == 0 || points > 1 || number.back() == '.' || number.size() > 15) return false;
    double value = std::strtod(number.c_str(), nullptr) * unit;
    if (value < 1) value = 1;
    *rate = value > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<uint64_t>(value);
    return true;
}

// The side that sends the data holds its sends to the limit: on an upload
// the kernel paces this side's socket (under TLS as well), on a download
// the server is asked to pace its own sends.
bool pace_sends(Client& c) {
    if (c.bytes_a_second == 0) return true;
    if (!c.upload) {
        cvm_message* message = nullptr;
        bool paced = cvm_allocate_handle(&message) && cvm_insert_code(message, 13) &&
                     cvm_insert_code(message, CONNHUB_EXPRESS_PACE_SENDS) &&
                     cvm_set_int(message, CONNHUB_EXPRESS_PACE_RATE,
                                 static_cast<uint32_t>(c.bytes_a_second)) &&
                     express_request(c, message);
        if (message != nullptr) cvm_free_handle(&message);
        return paced;
    }
    cv_net_handle* net = nodelink_get_net_session(c.session);
    int socket = -1;
    unsigned rate = static_cast<unsigned>(c.bytes_a_second);
    if (net != nullptr && cv_net_get_socket(net, &socket) &&
        setsockopt(socket, SOL_SOCKET, SO_MAX_PACING_RATE, &rate, sizeof rate) == 0)
        return true;
    return system_failure("the session's sends cannot be held to the bandwidth limit");
}

// The tag of the job's partial copies: theirs carry it on both sides, and
// only copies of the tag are the job's own. "" for a run that gives none.
std::string g_partial_tag;

// An upload's partial copies are the server's: it is told the tag. A
// server that knows no tags keeps the form without one.
bool tag_partials(Client& c) {
    if (!c.upload || g_partial_tag.empty()) return true;
    cvm_message* message = nullptr;
    bool told = cvm_allocate_handle(&message) && cvm_insert_code(message, 13) &&
                cvm_insert_code(message, CONNHUB_EXPRESS_PARTIAL_TAG) &&
                cvm_set_string(message, CONNHUB_EXPRESS_TAG, g_partial_tag.c_str()) &&
                express_request(c, message);
    if (message != nullptr) cvm_free_handle(&message);
    if (told) return true;
    if (!nodelink_session_connected(c.session)) return false;
    err_clear_error_stack();
    return true;
}

bool connect_session(Client& c) {
    return nodelink_connect(c.session) && pace_sends(c) && tag_partials(c);
}

// A failed request may leave the session closed: the next file opens it again.
bool reconnect_if_needed(Client& c) {
    return nodelink_session_connected(c.session) || connect_session(c);
}

bool link_request(Client& c, int16_t request, const std::string& name, const std::string* text,
                  std::string* answer_text) {
    cvm_message* message = nullptr;
    bool ok =
        cvm_allocate_handle(&message) && cvm_insert_code(message, 13) &&
        cvm_insert_code(message, request) &&
        cvm_set_string(message, CONNHUB_EXPRESS_LINK_NAME, name.c_str()) &&
        (text == nullptr || cvm_set_string(message, CONNHUB_EXPRESS_LINK_TEXT, text->c_str())) &&
        express_request(c, message);
    char* read = nullptr;
    if (ok && answer_text != nullptr) {
        int16_t code = 0;
        ok = cvm_get_code(message, &code) && code == CONNHUB_EXPRESS_LINK_TEXT &&
             cvm_get_string(message, &read);
        if (ok) *answer_text = read != nullptr ? read : "";
        cv_free(&read);
    }
    if (message != nullptr) cvm_free_handle(&message);
    return ok;
}

bool send_link(Client& c, const std::string& target, const std::string& text) {
    return link_request(c, CONNHUB_EXPRESS_MAKE_LINK, target, &text, nullptr);
}

// A link got as a link: made beside its place and renamed over it, so
// nothing is written through an older link there; the rename is flushed
// with its folder, as a file's is.
bool make_local_link(const std::string& target, const std::string& text) {
    std::string temporary = target + ".vxlink." + std::to_string(getpid());
    auto as_owner_may = [&](const std::function<int()>& change) {
        return vx::platform::with_parent_write_of(target, change);
    };
    if (as_owner_may([&] { return symlink(text.c_str(), temporary.c_str()); }) == 0 &&
        as_owner_may([&] { return rename(temporary.c_str(), target.c_str()); }) == 0 &&
        (errno = vx::platform::flush_folders_of({target})[0]) == 0)
        return true;
    err_set_system_error(0);
    as_owner_may([&] { return unlink(temporary.c_str()); });
    err_add_text_error(("failed to make the link <" + target + ">").c_str());
    return false;
}

// A time request of the express session; the file's name comes first.
bool time_request(Client& c, int16_t request, const std::string& name, const timespec* when,
                  timespec* answer) {
    cvm_message* message = nullptr;
    bool ok = cvm_allocate_handle(&message) && cvm_insert_code(message, 13) &&
              cvm_insert_code(message, request) &&
              cvm_set_string(message, CONNHUB_EXPRESS_FILE_NAME, name.c_str()) &&
              (when == nullptr ||
               (cvm_set_string(message, CONNHUB_EXPRESS_TIME_SECONDS,
                               std::to_string(static_cast<int64_t>(when->tv_sec)).c_str()) &&
                cvm_set_int(message, CONNHUB_EXPRESS_TIME_NANOSECONDS,
                            static_cast<uint32_t>(when->tv_nsec)))) &&
              express_request(c, message);
    if (ok && answer != nullptr) {
        char* seconds = nullptr;
        uint32_t nanoseconds = 0;
        ok = cvm_get_string_by_code(message, CONNHUB_EXPRESS_TIME_SECONDS, &seconds) &&
             seconds != nullptr &&
             cvm_get_int_by_code(message, CONNHUB_EXPRESS_TIME_NANOSECONDS, &nanoseconds) &&
             nanoseconds <= 999999999;
        if (ok) {
            answer->tv_sec = static_cast<time_t>(std::strtoll(seconds, nullptr, 10));
            answer->tv_nsec = static_cast<long>(nanoseconds);
        }
        cv_free(&seconds);
    }
    if (message != nullptr) cvm_free_handle(&message);
    return ok;
}

// The put file takes the modification time its source had when the put
// began, to the nanosecond; a server that does not know the request has
// whole seconds only.
bool send_modify_time(Client& c, const std::string& target, const timespec& modified) {
    if (time_request(c, CONNHUB_EXPRESS_SET_TIME, target, &modified, nullptr)) return true;
    if (!nodelink_session_connected(c.session)) return false;
    err_clear_error_stack();
    int seconds = static_cast<int>(modified.tv_sec);
    return nodelink_run_internal_function(
               c.session, 4, NODELINK_PARAM_STRING, const_cast<char*>(target.c_str()),
               static_cast<int>(target.size() + 1), NODELINK_PARAM_INT, &seconds, sizeof seconds, 0,
               nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0) != 0;
}

// ---- Large files in parts ------------------------------------------------
//
// A file from this size on goes in parts, so that a broken session loses
// only the part on the way. The kept part of a partial file is taken on
// only when its MD5 equals that of the source's same prefix, and the
// partial file is named after the source's size and time, so a changed
// source is never resumed into; the whole copy is compared with the source
// (MD5 on both sides) before it replaces the target.
constexpr uint64_t kPartsFromSize = 1 << 20;
constexpr uint32_t kPartSize = 1 << 20;
constexpr size_t kPartsAhead = 4;
constexpr const char* kPartialMark = vx::platform::kExpressPartialMark;

struct Identity {
    uint64_t size = 0;
    timespec time{};
    bool operator==(const Identity& other) const {
        return size == other.size && time.tv_sec == other.time.tv_sec &&
               time.tv_nsec == other.time.tv_nsec;
    }
};

Identity identity_of(const struct stat& facts) {
    return {static_cast<uint64_t>(facts.st_size), facts.st_mtim};
}

std::string hex_digest(md5_context context) {
    MD5Final(&context);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : context.digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

// A part's check goes on: MD5 for the parts (what servers without streams
// compare), the file check for a stream.
void add_to(md5_context* context, const unsigned char* bytes, size_t count) {
    MD5Update(context, bytes, static_cast<unsigned>(count));
}
void add_to(vx::platform::FileCheck* check, const unsigned char* bytes, size_t count) {
    check->update(bytes, count);
}

// Adds the bytes [0, count) of an open file to the check.
template <class Check>
bool hash_prefix(int descriptor, uint64_t count, Check* check) {
    std::vector<unsigned char> buffer(1 << 20);
    for (uint64_t done = 0; done < count;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), count - done));
        ssize_t got = pread(descriptor, buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        add_to(check, buffer.data(), static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    return true;
}

bool parse_count(const char* text, uint64_t* value) {
    if (text == nullptr || *text == '\0') return false;
    const char* end = text + strlen(text);
    auto [stop, error] = std::from_chars(text, end, *value);
    return error == std::errc() && stop == end;
}

// Reads the answer's string field and frees the copy.
bool answer_text(cvm_message* message, int16_t code, std::string* text) {
    char* read = nullptr;
    bool ok = cvm_get_string_by_code(message, code, &read) && read != nullptr;
    if (ok) *text = read;
    cv_free(&read);
    return ok;
}

bool answer_count(cvm_message* message, int16_t code, uint64_t* value) {
    std::string text;
    return answer_text(message, code, &text) && parse_count(text.c_str(), value);
}

bool put_time(cvm_message* message, const timespec& when) {
    return cvm_set_string(message, CONNHUB_EXPRESS_TIME_SECONDS,
                          std::to_string(static_cast<int64_t>(when.tv_sec)).c_str()) &&
           cvm_set_int(message, CONNHUB_EXPRESS_TIME_NANOSECONDS,
                       static_cast<uint32_t>(when.tv_nsec));
}

cvm_message* new_request(int16_t request) {
    cvm_message* message = nullptr;
    if (cvm_allocate_handle(&message) && cvm_insert_code(message, 13) &&
        cvm_insert_code(message, request))
        return message;
    if (message != nullptr) cvm_free_handle(&message);
    return nullptr;
}

struct Request {
    cvm_message* message;
    explicit Request(int16_t code) : message(new_request(code)) {}
    ~Request() {
        if (message != nullptr) cvm_free_handle(&message);
    }
};

struct Message {
    cvm_message* message = nullptr;
    ~Message() {
        if (message != nullptr) cvm_free_handle(&message);
    }
};

void report_resume(Client& c, const std::string& name, uint64_t from, uint64_t size) {
    if (!c.report) return;
    fprintf(c.report, "Resuming <%s> at byte %llu: %llu byte(s) to send\n", name.c_str(),
            static_cast<unsigned long long>(from), static_cast<unsigned long long>(size - from));
    fflush(c.report);
}

struct Descriptor {
    int value = -1;
    ~Descriptor() {
        if (value >= 0) close(value);
    }
};

// How a transfer in parts ended: done, failed, or not tried because the
// server has no parts (an older one): the caller sends the file whole.
enum class Parts { kDone, kFailed, kWhole };

bool fail_with(const std::string& cause);

// Set when the file in hand failed because its source changed under it;
// the file's outcome reads and clears it.
bool g_source_changed = false;

Parts changed_meanwhile(const std::string& name) {
    g_source_changed = true;
    fail_with("<" + name + "> changed while it was being transferred");
    return Parts::kFailed;
}

// An upload whose source changed while it was sent: its partial copy on
// the server holds a state the source no longer has, so no later put
// resumes it (a put of the new state gets a copy of its own), and when the
// name then goes from the source while the target still holds an older
// copy, nothing would ever remove it. The server removes a partial copy
// whose check does not match at the finish, and an empty check never
// does. The file still fails as one that changed.
Parts drop_stale_copy(Client& c, const std::string& name, int16_t finish, int16_t check_field) {
    if (nodelink_session_connected(c.session)) {
        Request drop(finish);
        if (drop.message != nullptr && cvm_set_string(drop.message, check_field, ""))
            express_request(c, drop.message);
    }
    return changed_meanwhile(name);
}

// The check of the source from `offset` to `size`, going on from `prefix`,
// made by a thread of its own while the data is sent: reading the file a
// second time costs a copy from the page cache, hashing inline would cost
// the session its rate.
template <class Check>
class SourceDigest {
  public:
    SourceDigest(int descriptor, uint64_t offset, uint64_t size, const Check& prefix)
        : context_(prefix), worker_([=, this] { ok_ = hash(descriptor, offset, size); }) {}
    ~SourceDigest() {
        cancelled_ = true;
        if (worker_.joinable()) worker_.join();
    }
    SourceDigest(const SourceDigest&) = delete;
    SourceDigest& operator=(const SourceDigest&) = delete;

    // False when the file ended early.
    bool finish(Check* whole) {
        worker_.join();
        *whole = context_;
        return ok_;
    }

  private:
    bool hash(int descriptor, uint64_t offset, uint64_t size) {
        std::vector<unsigned char> buffer(1 << 20);
        while (offset < size && !cancelled_) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - offset));
            ssize_t got = pread(descriptor, buffer.data(), want, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            add_to(&context_, buffer.data(), static_cast<size_t>(got));
            offset += static_cast<uint64_t>(got);
        }
        return offset == size;
    }

    Check context_;
    std::atomic<bool> cancelled_{false};
    bool ok_ = false;
    std::thread worker_;
};

// The parts from `offset` on, a few ahead of their answers so the server
// writes one while the next is read and sent. A failed part stops the
// file, with the first failure as its cause; the answers still on their
// way are read, so the session stays in step for the next file. A session
// that broke is closed, so the next file opens it again.
bool send_parts(Client& c, const std::string& name, int source, uint64_t size, uint64_t offset) {
    std::vector<unsigned char> buffer(kPartSize);
    size_t unanswered = 0;
    std::string cause;
    auto broke = [&] {
        cause = broken_session(c);
        fail_with(cause);
        return false;
    };
    auto await_part = [&] {
        Message answer;
        --unanswered;
        bool arrived = false;
        if (!cvm_allocate_handle(&answer.message)) return broke();
        if (await_answer(c, answer.message, &arrived)) return true;
        if (!arrived) return broke();
        if (cause.empty()) cause = err_get_error_msg();
        return true;
    };
    while (cause.empty() && offset < size) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - offset));
        ssize_t got = pread(source, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            changed_meanwhile(name);
            cause = err_get_error_msg();
            break;
        }
        Request write(CONNHUB_EXPRESS_PART_WRITE);
        cv_net_handle* net = nodelink_get_net_session(c.session);
        if (write.message == nullptr || net == nullptr ||
            !cvm_set_string(write.message, CONNHUB_EXPRESS_PART_OFFSET,
                            std::to_string(offset).c_str()) ||
            !cvm_set_void(write.message, CONNHUB_EXPRESS_PART_DATA, buffer.data(),
                          static_cast<uint32_t>(got)) ||
            !cvm_send(write.message, net, 1))
            return broke();
        ++unanswered;
        offset += static_cast<uint64_t>(got);
        if (unanswered >= kPartsAhead && !await_part()) return false;
    }
    while (unanswered > 0)
        if (!await_part()) return false;
    if (cause.empty()) return true;
    return fail_with(cause);
}

// A large upload's source, opened and described. kWhole when it is not a
// regular file of at least kPartsFromSize (it goes whole, in a batch).
Parts open_large_source(const std::string& name, Descriptor* source, struct stat* facts,
                        Identity* identity) {
    source->value = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (source->value < 0 || fstat(source->value, facts) != 0) {
        system_failure("cannot open <" + name + ">");
        return Parts::kFailed;
    }
    *identity = identity_of(*facts);
    if (!S_ISREG(facts->st_mode) || identity->size < kPartsFromSize) return Parts::kWhole;
    return Parts::kDone;
}

// Opens a large upload on the server (in parts or as a stream, by the
// request kind): it answers how much of its partial file it keeps and that
// prefix's check. kWhole when the server refused but the session lives.
Parts open_upload(Client& c, int16_t request_kind, int16_t check_field, const std::string& target,
                  const Identity& identity, uint64_t* kept, std::string* check) {
    Request open_request(request_kind);
    bool opened = open_request.message != nullptr &&
                  cvm_set_string(open_request.message, CONNHUB_EXPRESS_FILE_NAME, target.c_str()) &&
                  cvm_set_string(open_request.message, CONNHUB_EXPRESS_PART_SIZE,
                                 std::to_string(identity.size).c_str()) &&
                  put_time(open_request.message, identity.time) &&
                  express_request(c, open_request.message) &&
                  answer_count(open_request.message, CONNHUB_EXPRESS_PART_KEPT, kept) &&
                  answer_text(open_request.message, check_field, check);
    if (opened) return Parts::kDone;
    return nodelink_session_connected(c.session) ? Parts::kWhole : Parts::kFailed;
}

// The upload: the server tells how much of the partial file it keeps and
// its MD5; the rest goes from there.
Parts put_in_parts(Client& c, const std::string& name, const std::string& target) {
    Descriptor source;
    struct stat facts {};
    Identity identity;
    Parts opened = open_large_source(name, &source, &facts, &identity);
    if (opened != Parts::kDone) return opened;
    uint64_t kept = 0;
    std::string digest;
    opened = open_upload(c, CONNHUB_EXPRESS_PART_OPEN, CONNHUB_EXPRESS_PART_DIGEST, target,
                         identity, &kept, &digest);
    if (opened != Parts::kDone) return opened;
    md5_context whole;
    MD5Init(&whole);
    uint64_t offset = 0;
    if (kept > 0 && kept <= identity.size && hash_prefix(source.value, kept, &whole) &&
        hex_digest(whole) == digest) {
        offset = kept;
        report_resume(c, name, offset, identity.size);
    } else {
        MD5Init(&whole);
    }
    SourceDigest<md5_context> hashing(source.value, offset, identity.size, whole);
    bool sent = send_parts(c, name, source.value, identity.size, offset);
    if (!sent && !g_source_changed) return Parts::kFailed;
    if (!sent || !hashing.finish(&whole) || fstat(source.value, &facts) != 0 ||
        !(identity_of(facts) == identity))
        return drop_stale_copy(c, name, CONNHUB_EXPRESS_PART_FINISH, CONNHUB_EXPRESS_PART_DIGEST);
    Request finish(CONNHUB_EXPRESS_PART_FINISH);
    return finish.message != nullptr &&
                   cvm_set_string(finish.message, CONNHUB_EXPRESS_PART_DIGEST,
                                  hex_digest(whole).c_str()) &&
                   express_request(c, finish.message)
               ? Parts::kDone
               : Parts::kFailed;
}

// ---- A large file as one stream -------------------------------------------
//
// An upload goes as one stream of raw bytes behind a single request, with
// no message framing, copy or CRC of its own: on a plain session the kernel
// sends them straight from the page cache (`sendfile`), under TLS they go
// through the session in large writes. The file check (GHASH, about twelve
// times as fast as MD5) stands in for the MD5 of the parts, both for the
// kept prefix of a resumed file and for the whole copy.
constexpr size_t kStreamBuffer = 4u << 20;

// Waits until the socket takes more, for at most the session's send
// time-out since the last progress.
bool wait_to_send(int socket, int timeout_seconds) {
    pollfd watch{socket, POLLOUT, 0};
    int ready = 0;
    do {
        ready = poll(&watch, 1, timeout_seconds > 0 ? timeout_seconds * 1000 : -1);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) return true;
    errno = ready == 0 ? ETIMEDOUT : errno;
    return false;
}

// The source's bytes on a plain session, from the page cache. The socket
// does not block meanwhile, so the send time-out holds.
bool send_from_file(Client& c, int socket, int source, uint64_t offset, uint64_t size,
                    bool* source_short) {
    int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    bool sent = true;
    while (sent && offset < size) {
        off_t at = static_cast<off_t>(offset);
        ssize_t moved = sendfile(socket, source, &at, std::min<uint64_t>(size - offset, 1u << 30));
        if (moved > 0) {
            offset += static_cast<uint64_t>(moved);
        } else if (moved == 0) {
            *source_short = true;
            sent = false;
        } else if (errno == EAGAIN) {
            sent = wait_to_send(socket, c.send_timeout);
        } else if (errno != EINTR) {
            sent = false;
        }
    }
    int error = errno;
    fcntl(socket, F_SETFL, flags);
    errno = error;
    return sent;
}

// Reads a source ahead of its sender: while one block is enciphered and
// sent, a thread of its own reads the next, so that the copy out of the
// page cache is no longer in the session's path. Blocks come in order.
class ReadAhead {
  public:
    ReadAhead(int source, uint64_t offset, uint64_t size)
        : source_(source), next_(offset), size_(size) {
        for (Block& block : blocks_) block.bytes.resize(kStreamBuffer);
        worker_ = std::thread([this] { run(); });
    }
    ~ReadAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block's bytes and count (0 or less: the source ended early
    // or could not be read); valid until the next call.
    const unsigned char* next(ssize_t* count) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (taken_ >= 0) {
            blocks_[taken_].full = false;  // the sender is done with it
            changed_.notify_all();
        }
        int wanted = (taken_ + 1) % kBlocks;
        changed_.wait(lock, [&] { return blocks_[wanted].full; });
        taken_ = wanted;
        *count = blocks_[wanted].count;
        return blocks_[wanted].bytes.data();
    }

  private:
    static constexpr int kBlocks = 2;
    struct Block {
        std::vector<unsigned char> bytes;
        ssize_t count = 0;
        bool full = false;
    };

    void run() {
        for (int at = 0;; at = (at + 1) % kBlocks) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || !blocks_[at].full; });
                if (stopping_ || next_ >= size_) return;
            }
            Block& block = blocks_[at];
            size_t want =
                static_cast<size_t>(std::min<uint64_t>(block.bytes.size(), size_ - next_));
            ssize_t got = 0;
            do {
                got = pread(source_, block.bytes.data(), want, static_cast<off_t>(next_));
            } while (got < 0 && errno == EINTR);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                block.count = got;
                block.full = true;
                // A failed read is the last block: the sender stops there.
                next_ = got > 0 ? next_ + static_cast<uint64_t>(got) : size_;
            }
            changed_.notify_all();
        }
    }

    const int source_;
    uint64_t next_;
    const uint64_t size_;
    Block blocks_[kBlocks];
    int taken_ = -1;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread worker_;
};

// The same through the TLS session, in large writes (each a run of full
// records), read ahead of the session.
bool send_through_session(cv_net_handle* net, int source, uint64_t offset, uint64_t size,
                          bool* source_short) {
    if (offset >= size) return true;
    ReadAhead blocks(source, offset, size);
    while (offset < size) {
        ssize_t got = 0;
        const unsigned char* bytes = blocks.next(&got);
        if (got <= 0) {
            *source_short = true;
            return false;
        }
        if (!cv_net_send(net, bytes, static_cast<int>(got), nullptr)) return false;
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// The bytes [offset, size) of the source, raw on the session. The server
// waits for every byte announced, so a source that ended early or a send
// that failed closes the session, with the cause.
bool send_stream(Client& c, const std::string& name, int source, uint64_t offset, uint64_t size) {
    cv_net_handle* net = nodelink_get_net_session(c.session);
    int socket = -1;
    bool source_short = false;
    bool sent = net != nullptr && cv_net_get_socket(net, &socket) && socket >= 0 &&
                (c.tls ? send_through_session(net, source, offset, size, &source_short)
                       : send_from_file(c, socket, source, offset, size, &source_short));
    if (sent) return true;
    if (source_short) {
        changed_meanwhile(name);
    } else if (!c.tls) {
        system_failure("the stream of <" + name + "> could not be sent");
    }
    return fail_with(broken_session(c));
}

// The upload as one stream: the server tells how much of the partial file
// it keeps and its check; the rest goes from there. kWhole when the server
// has no streams (an older one), so the parts are tried.
Parts put_as_stream(Client& c, const std::string& name, const std::string& target) {
    Descriptor source;
    struct stat facts {};
    Identity identity;
    Parts opened = open_large_source(name, &source, &facts, &identity);
    if (opened != Parts::kDone) return opened;
    uint64_t kept = 0;
    std::string check;
    opened = open_upload(c, CONNHUB_EXPRESS_STREAM_OPEN, CONNHUB_EXPRESS_STREAM_CHECK, target,
                         identity, &kept, &check);
    if (opened != Parts::kDone) return opened;
    vx::platform::FileCheck whole;
    uint64_t offset = 0;
    if (kept > 0 && kept <= identity.size && hash_prefix(source.value, kept, &whole) &&
        !check.empty() && whole.hex() == check) {
        offset = kept;
        report_resume(c, name, offset, identity.size);
    } else {
        whole = {};
    }
    SourceDigest<vx::platform::FileCheck> hashing(source.value, offset, identity.size, whole);
    Request put(CONNHUB_EXPRESS_STREAM_PUT);
    if (put.message == nullptr ||
        !cvm_set_string(put.message, CONNHUB_EXPRESS_PART_OFFSET, std::to_string(offset).c_str()) ||
        !cvm_set_string(put.message, CONNHUB_EXPRESS_STREAM_LENGTH,
                        std::to_string(identity.size - offset).c_str()) ||
        !express_request(c, put.message))
        return Parts::kFailed;
    if (!send_stream(c, name, source.value, offset, identity.size)) return Parts::kFailed;
    Message written;
    if (!cvm_allocate_handle(&written.message) || !await_answer(c, written.message))
        return Parts::kFailed;
    if (!hashing.finish(&whole) || fstat(source.value, &facts) != 0 ||
        !(identity_of(facts) == identity))
        return drop_stale_copy(c, name, CONNHUB_EXPRESS_STREAM_FINISH,
                               CONNHUB_EXPRESS_STREAM_CHECK);
    Request finish(CONNHUB_EXPRESS_STREAM_FINISH);
    return finish.message != nullptr &&
                   cvm_set_string(finish.message, CONNHUB_EXPRESS_STREAM_CHECK,
                                  whole.hex().c_str()) &&
                   express_request(c, finish.message)
               ? Parts::kDone
               : Parts::kFailed;
}

// A file sent whole (a small one, or to a server without parts): its size
// and time are taken before the put and again after it, and a file that
// changed meanwhile fails and gets no time, so a copy that may hold blocks
// of two versions is never stamped as the source and is sent again later.
bool put_whole(Client& c, const std::string& name, const std::string& target) {
    err_clear_error_stack();
    struct stat before {
    }, after{};
    if (stat(name.c_str(), &before) != 0) return system_failure("cannot find <" + name + ">");
    if (!nodelink_put_file_in_place(c.session, name.c_str(), target.c_str(), 1)) return false;
    if (stat(name.c_str(), &after) != 0 || !(identity_of(before) == identity_of(after)))
        return changed_meanwhile(name) == Parts::kDone;
    return send_modify_time(c, target, before.st_mtim);
}

bool put_one(Client& c, const std::string& name, const std::string& target) {
    std::string text;
    if (link_text(c, name, &text)) return send_link(c, target, text);
    Parts parts = put_as_stream(c, name, target);
    if (parts != Parts::kWhole) return parts == Parts::kDone;
    err_clear_error_stack();
    parts = put_in_parts(c, name, target);
    if (parts != Parts::kWhole) return parts == Parts::kDone;
    return put_whole(c, name, target);
}

// The source as this side sees it before the put: a clear cause when it is
// gone, is no file, or cannot be opened.
bool system_failure(const std::string& text) {
    err_set_system_error(1);
    err_add_text_error(text.c_str());
    return false;
}

bool source_readable(const std::string& name) {
    struct stat facts {};
    if (stat(name.c_str(), &facts) != 0) return system_failure("cannot find <" + name + ">");
    if (!S_ISREG(facts.st_mode)) {
        err_set_error(ERR_GEN_GENERAL, ("<" + name + "> is not a regular file").c_str());
        return false;
    }
    int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return system_failure("cannot open <" + name + ">");
    close(descriptor);
    return true;
}

// The failure a file is reported with, put back after later requests that
// failed too (a put that broke the session leaves every later one failing
// with "not connected").
bool fail_with(const std::string& cause) {
    err_clear_error_stack();
    err_add_text_error(cause.empty() ? "the transfer failed for no reason given" : cause.c_str());
    return false;
}

// The target's folder, made when it is missing, before any of the file
// goes: a put into a missing folder fails only once its data has crossed.
// Each folder is asked for once a run (a work list keeps a folder's files
// together).
bool folder_ready(Client& c, const std::string& target) {
    std::string parent = parent_of(target, target_form(c));
    if (parent.empty() || c.folders.count(parent) != 0) return true;
    int exists = 1;
    if (!nodelink_file_exist(c.session, parent.c_str(), &exists) ||
        (!exists && !nodelink_mkdir(c.session, parent.c_str(), 0, 0, 0, 0)))
        return false;
    c.folders.insert(parent);
    return true;
}

bool upload_one(Client& c, const std::string& name, const std::string& target) {
    std::string text;
    if (!link_text(c, name, &text) && !source_readable(name)) return false;
    return reconnect_if_needed(c) && folder_ready(c, target) && put_one(c, name, target);
}

// The got file takes the server's modification time of its source, to the
// nanosecond where the server tells it.
bool take_modify_time(Client& c, const std::string& name, const std::string& target) {
    timespec when{};
    if (time_request(c, CONNHUB_EXPRESS_GET_TIME, name, nullptr, &when)) {
        const timespec times[2] = {when, when};
        return utimensat(AT_FDCWD, target.c_str(), times, 0) == 0 ||
               system_failure("failed to set the modification time of <" + target + ">");
    }
    if (!nodelink_session_connected(c.session)) return false;
    err_clear_error_stack();
    char size[64] = {};
    int modified = 0;
    int exists = 0;
    if (!nodelink_run_internal_function(
            c.session, 15, NODELINK_PARAM_STRING, const_cast<char*>(name.c_str()),
            static_cast<int>(name.size() + 1), NODELINK_PARAM_STRING, size, sizeof size,
            NODELINK_PARAM_INT, &modified, sizeof modified, NODELINK_PARAM_INT, &exists,
            sizeof exists, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0))
        return false;
    utimbuf times{modified, modified};
    return !exists || utime(target.c_str(), &times) == 0;
}

// The local partial file of a download, named as the server names its own.
std::string local_partial(const std::string& target, const Identity& identity) {
    size_t slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return directory + vx::platform::partial_stem(base, g_partial_tag) + kPartialMark +
           std::to_string(identity.size) + "." +
           std::to_string(static_cast<int64_t>(identity.time.tv_sec)) + "." +
           std::to_string(identity.time.tv_nsec);
}

// Partial files of the target made for another state of its source: only
// names of the target's own form "size.seconds.nanoseconds" go.
void drop_other_partials(const std::string& target, const std::string& keep) {
    size_t slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string prefix =
        vx::platform::partial_stem(slash == std::string::npos ? target : target.substr(slash + 1),
                                   g_partial_tag) +
        kPartialMark;
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = name.substr(prefix.size());
        size_t dots = 0;
        bool identity = !rest.empty() && rest.front() != '.' && rest.back() != '.';
        for (size_t at = 0; identity && at < rest.size(); ++at) {
            if (rest[at] == '.')
                ++dots;
            else if (!(rest[at] >= '0' && rest[at] <= '9') &&
                     !(rest[at] == '-' && at > 0 && rest[at - 1] == '.'))
                identity = false;
        }
        if (identity && dots == 2 && directory + name != keep) {
            std::string stale = directory + name;
            vx::platform::with_parent_write_of(stale, [&] { return unlink(stale.c_str()); });
        }
    }
    closedir(listing);
}

// The server's size, time and MD5 of the first `kept` bytes of a file.
bool remote_facts(Client& c, const std::string& name, uint64_t kept, Identity* identity,
                  std::string* digest) {
    Request facts(CONNHUB_EXPRESS_PART_FACTS);
    std::string seconds;
    uint32_t nanoseconds = 0;
    int64_t whole = 0;
    bool ok =
        facts.message != nullptr &&
        cvm_set_string(facts.message, CONNHUB_EXPRESS_FILE_NAME, name.c_str()) &&
        cvm_set_string(facts.message, CONNHUB_EXPRESS_PART_KEPT, std::to_string(kept).c_str()) &&
        express_request(c, facts.message) &&
        answer_count(facts.message, CONNHUB_EXPRESS_PART_SIZE, &identity->size) &&
        answer_text(facts.message, CONNHUB_EXPRESS_TIME_SECONDS, &seconds) &&
        cvm_get_int_by_code(facts.message, CONNHUB_EXPRESS_TIME_NANOSECONDS, &nanoseconds) &&
        nanoseconds <= 999999999 &&
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), whole).ec == std::errc() &&
        answer_text(facts.message, CONNHUB_EXPRESS_PART_DIGEST, digest);
    identity->time = {static_cast<time_t>(whole), static_cast<long>(nanoseconds)};
    return ok;
}

bool write_all(int descriptor, const void* data, uint32_t length, uint64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t wrote = pwrite(descriptor, bytes, length, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        length -= static_cast<uint32_t>(wrote);
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}

// One part of the server's file into the partial file. A server file that
// ends before its size is one that changed meanwhile.
bool read_part(Client& c, const std::string& name, uint64_t offset, uint64_t size, int partial,
               md5_context* whole, uint32_t* got) {
    Request read(CONNHUB_EXPRESS_PART_READ);
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kPartSize, size - offset));
    int16_t code = 0;
    void* data = nullptr;
    *got = 0;
    if (read.message == nullptr ||
        !cvm_set_string(read.message, CONNHUB_EXPRESS_FILE_NAME, name.c_str()) ||
        !cvm_set_string(read.message, CONNHUB_EXPRESS_PART_OFFSET,
                        std::to_string(offset).c_str()) ||
        !cvm_set_int(read.message, CONNHUB_EXPRESS_PART_LENGTH, want) ||
        !express_request(c, read.message))
        return false;
    bool ok = cvm_get_code(read.message, &code) && code == CONNHUB_EXPRESS_PART_DATA &&
              cvm_get_void(read.message, &data, got) && *got > 0 && *got <= want;
    if (!ok)
        changed_meanwhile(name);
    else {
        MD5Update(whole, static_cast<unsigned char*>(data), *got);
        ok = write_all(partial, data, *got, offset) ||
             system_failure("cannot write the partial copy of <" + name + ">");
    }
    cv_free(&data);
    return ok;
}

// Flushes the folder of `path`, so a rename in it lasts.
bool flush_folder_of(const std::string& path) {
    std::string folder(vx::names::parent_of(path, vx::names::Form::kUnix));
    if (folder.empty()) folder = ".";
    Descriptor opened;
    opened.value = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return opened.value >= 0 && fsync(opened.value) == 0;
}

// The download: the local partial file's kept part goes on when the
// server's MD5 of the same prefix matches it; the whole copy is checked
// against the server's file before it is put in place.
Parts get_in_parts(Client& c, const std::string& name, const std::string& target) {
    Identity identity;
    std::string digest;
    if (!remote_facts(c, name, 0, &identity, &digest))
        return nodelink_session_connected(c.session) ? Parts::kWhole : Parts::kFailed;
    if (identity.size < kPartsFromSize) return Parts::kWhole;
    std::string path = local_partial(target, identity);
    drop_other_partials(target, path);
    Descriptor partial;
    // In a read-only folder of the account's own, as the owner may.
    partial.value = vx::platform::with_parent_write_of(
        path, [&] { return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600); });
    struct stat facts {};
    if (partial.value < 0 || fstat(partial.value, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        system_failure("cannot open the partial copy <" + path + ">");
        return Parts::kFailed;
    }
    uint64_t kept = static_cast<uint64_t>(facts.st_size);
    md5_context whole;
    MD5Init(&whole);
    Identity now;
    uint64_t offset = 0;
    if (kept > 0 && kept <= identity.size && hash_prefix(partial.value, kept, &whole) &&
        remote_facts(c, name, kept, &now, &digest) && now == identity &&
        hex_digest(whole) == digest) {
        offset = kept;
        report_resume(c, name, offset, identity.size);
    } else {
        MD5Init(&whole);
    }
    if (!nodelink_session_connected(c.session)) return Parts::kFailed;
    err_clear_error_stack();
    if (offset < kept && ftruncate(partial.value, static_cast<off_t>(offset)) != 0) {
        system_failure("cannot cut the partial copy <" + path + ">");
        return Parts::kFailed;
    }
    for (uint32_t got = 0; offset < identity.size; offset += got) {
        if (!read_part(c, name, offset, identity.size, partial.value, &whole, &got))
            return Parts::kFailed;
    }
    // The server's whole file as it is now, against what came.
    if (!remote_facts(c, name, identity.size, &now, &digest)) return Parts::kFailed;
    if (!(now == identity) || digest != hex_digest(whole)) {
        vx::platform::with_parent_write_of(path, [&] { return unlink(path.c_str()); });
        return changed_meanwhile(name);
    }
    // Mode and time first, then the flush, the rename and the flush of the
    // folder: all of it lasts before the file is acknowledged.
    const timespec times[2] = {identity.time, identity.time};
    if (fchmod(partial.value, 0666 & ~vx::platform::current_umask()) != 0 ||
        futimens(partial.value, times) != 0 || fsync(partial.value) != 0 ||
        vx::platform::with_parent_write_of(
            target, [&] { return rename(path.c_str(), target.c_str()); }) != 0 ||
        !flush_folder_of(target)) {
        system_failure("cannot put the copy in place at <" + target + ">");
        return Parts::kFailed;
    }
    return Parts::kDone;
}

bool download_one(Client& c, const std::string& name, const std::string& target) {
    std::string parent = parent_of(target);
    if (!parent.empty() && !gf_file_exist_no_error(parent.c_str()) &&
        !gf_make_path(parent.c_str(), 0700))
        return false;
    if (!reconnect_if_needed(c)) return false;
    std::string text;
    if (c.links_as_links && !link_request(c, CONNHUB_EXPRESS_READ_LINK, name, nullptr, &text))
        return false;
    if (!text.empty()) return make_local_link(target, text);
    Parts parts = get_in_parts(c, name, target);
    if (parts != Parts::kWhole) return parts == Parts::kDone;
    err_clear_error_stack();
    return nodelink_get_file_in_place(c.session, name.c_str(), target.c_str(), 1) != 0 &&
           take_modify_time(c, name, target);
}

uint64_t size_of(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? static_cast<uint64_t>(facts.st_size) : 0;
}

// The report reads as the file-list exit tools expect an express transfer
// log: each run opens with "LAN transfer to node <node>" behind a time
// stamp; each file sent gives its source, target, size and end time and a
// closing line, on which the tools take the file; a failed file gives one
// line the tools pass over.
void report_start(Client& c) {
    if (!c.report) return;
    time_t now = time(nullptr);
    char clock[16];
    strftime(clock, sizeof clock, "%H:%M:%S", localtime(&now));
    fprintf(c.report, "%s LAN transfer to node <%s>\n", clock,
            text_of(c.parameters, kRemoteNode).c_str());
    fflush(c.report);
}

void report_file(Client& c, const std::string& name, const std::string& target, uint64_t size) {
    if (!c.report) return;
    time_t now = time(nullptr);
    char ended[40];
    strftime(ended, sizeof ended, "%a %b %e %H:%M:%S %Y", localtime(&now));
    fprintf(c.report,
            "Source File name : %s\nTarget File name : %s\nFile size : %llu bytes\n"
            "Transfer ended at : %s\nFile transferred successfully\n",
            name.c_str(), target.c_str(), static_cast<unsigned long long>(size), ended);
}

void report_failure(Client& c, const std::string& name, std::string why) {
    if (!c.report) return;
    for (char& ch : why)
        if (ch == '\n' || ch == '\r') ch = ' ';
    fprintf(c.report, "Transfer failed with error for <%s>: %s\n", name.c_str(), why.c_str());
}

// What the job engine and the exit tools read goes out after each file
// sent alone and after each batch.
void flush_lists(Client& c) {
    for (FILE* file : {c.report, c.ack, c.nack})
        if (file) fflush(file);
}

// Whether the source of a file that failed is no longer there: here for
// an upload, on the server for a download (asked only after a failure).
bool source_gone(Client& c, const std::string& name) {
    if (c.upload) {
        struct stat facts {};
        return lstat(name.c_str(), &facts) != 0 && errno == ENOENT;
    }
    // Never while batches are on their way: their answers come first.
    int exists = 1;
    bool asked = c.in_flight.empty() && nodelink_session_connected(c.session) &&
                 nodelink_file_exist(c.session, name.c_str(), &exists);
    err_clear_error_stack();
    return asked && !exists;
}

// A file's outcome in the report, the ack or nack list and the counts;
// false when the run must stop (a failure with abort on errors). A job
// that skips missing files takes its source as one that may change under
// the transfer: a file whose source went away before it could be sent is
// passed over (neither copied nor failed: a later pass of the job sees that
// it is gone), and one whose source changed while it was sent fails alone,
// its copy not put in place, without stopping the run.
bool settle(Client& c, const std::string& name, const std::string& target, bool moved,
            uint64_t size, const std::string& why, bool abort_on_error, std::string* error) {
    bool changed = g_source_changed;
    g_source_changed = false;
    if (!moved && changed && c.skip_missing) {
        abort_on_error = false;
        ++c.failed_alone;
    }
    if (!moved && !changed && c.skip_missing && source_gone(c, name)) {
        ++c.skipped;
        if (c.report)
            fprintf(c.report, "Skipped <%s>: the source file no longer exists\n", name.c_str());
        return true;
    }
    if (moved) {
        report_file(c, name, target, size);
        ++c.copied;
        c.bytes += size;
        fprintf(c.ack, "%llu %s\n", static_cast<unsigned long long>(size), name.c_str());
    } else {
        report_failure(c, name, why);
        ++c.failed;
        fprintf(c.nack, "%s\n", name.c_str());
        *error = "failed to transfer <" + name + ">: " + why;
    }
    write_result(c, false);
    return moved || !abort_on_error;
}

// One file on its own, in requests of its own.
bool transfer_alone(Client& c, const std::string& name, const std::string& target, bool placed,
                    std::string why, bool abort_on_error, std::string* error) {
    err_clear_error_stack();
    g_source_changed = false;
    bool moved = placed && (c.upload ? upload_one(c, name, target) : download_one(c, name, target));
    uint64_t size = moved ? size_of(c.upload ? name : target) : 0;
    if (placed && !moved) why = err_get_error_msg();
    bool go_on = settle(c, name, target, moved, size, why, abort_on_error, error);
    flush_lists(c);
    return go_on;
}

// ---- Small files in batches ----------------------------------------------
//
// An upload's small files go many to a request, each whole with its mode
// and time, and the next batch is read and sent while the server writes
// and flushes the last one: no exchange per file. The server answers a
// batch only once its files are on disk, so an acknowledged file survives
// a crash of the target, and a batch cut off by a broken session leaves
// its files unacknowledged for the next run. A download asks for many
// files by name and gets them whole in the answer; they are flushed here
// as a batch before any is acknowledged.
constexpr size_t kBatchFiles = 512;
constexpr size_t kBatchBytes = 8u << 20;
// Batches on their way before the oldest one's answer is awaited: the
// server writes one while it flushes the one before.
constexpr size_t kBatchesAhead = 2;

enum class Small { kRead, kChanged, kOther };

// A small regular file read whole. A file whose size or time moved while
// it was read is kChanged; anything else that is no small readable file
// (a link to send as a link, a large file, one that cannot be read) goes
// alone, which reports its own cause.
Small read_small(const Client& c, const std::string& name, std::string* data, struct stat* facts) {
    struct stat link {};
    if (c.links_as_links && (lstat(name.c_str(), &link) != 0 || S_ISLNK(link.st_mode)))
        return Small::kOther;
    Descriptor source;
    source.value = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.value < 0 || fstat(source.value, facts) != 0 || !S_ISREG(facts->st_mode) ||
        static_cast<uint64_t>(facts->st_size) >= kPartsFromSize)
        return Small::kOther;
    // One byte more than the size, to see a file that grew.
    data->resize(static_cast<size_t>(facts->st_size) + 1);
    size_t got = 0;
    while (got < data->size()) {
        ssize_t read_now = read(source.value, data->data() + got, data->size() - got);
        if (read_now < 0 && errno == EINTR) continue;
        if (read_now < 0) return Small::kOther;
        if (read_now == 0) break;
        got += static_cast<size_t>(read_now);
    }
    struct stat after {};
    if (got != static_cast<size_t>(facts->st_size) || fstat(source.value, &after) != 0 ||
        !(identity_of(after) == identity_of(*facts)))
        return Small::kChanged;
    data->resize(got);
    return Small::kRead;
}

cv_net_handle* session_net(Client& c) {
    return nodelink_get_net_session(c.session);
}

// A session whose stream broke is closed, so the next request opens it
// again.
std::string broken_session(Client& c) {
    std::string cause = err_get_error_msg();
    if (cause.empty()) cause = "the session with the server broke";
    err_clear_error_stack();
    nodelink_disconnect(c.session);
    err_clear_error_stack();
    return cause;
}

bool fail_all(Client& c, const std::vector<BatchEntry>& files, const std::string& why,
              bool abort_on_error, std::string* error) {
    bool go_on = true;
    for (const BatchEntry& file : files)
        go_on = settle(c, file.name, file.target, false, 0, why, abort_on_error, error) && go_on;
    flush_lists(c);
    return go_on;
}

// The files of a batch that got no answer: the session broke.
bool fail_in_flight(Client& c, const std::vector<BatchEntry>& files, bool abort_on_error,
                    std::string* error) {
    std::string cause = broken_session(c);
    bool go_on = fail_all(c, files, cause, abort_on_error, error);
    while (!c.in_flight.empty()) {
        go_on = fail_all(c, c.in_flight.front(), cause, abort_on_error, error) && go_on;
        c.in_flight.pop_front();
    }
    return go_on;
}

// An upload's answer: one result for each file.
bool settle_put_answer(Client& c, cvm_message* answer, const std::vector<BatchEntry>& files,
                       bool abort_on_error, std::string* error) {
    bool go_on = true;
    for (const BatchEntry& file : files) {
        std::string why;
        bool read = answer_text(answer, CONNHUB_EXPRESS_BATCH_RESULT, &why);
        if (!read) why = "the server's answer does not say how the file ended";
        go_on = settle(c, file.name, file.target, read && why.empty(), file.size, why,
                       abort_on_error, error) &&
                go_on;
    }
    return go_on;
}

// One file of a download's answer staged in the local batch; false with
// the cause when it cannot be.
bool stage_got_file(cvm_message* answer, const BatchEntry& file, vx::platform::RewriteBatch* local,
                    uint64_t* size, std::string* why) {
    uint32_t mode = 0, nanoseconds = 0;
    std::string seconds;
    int64_t whole = 0;
    int16_t code = 0;
    void* data = nullptr;
    uint32_t length = 0;
    bool read =
        cvm_get_int_by_code(answer, CONNHUB_EXPRESS_FILE_MODE, &mode) &&
        answer_text(answer, CONNHUB_EXPRESS_TIME_SECONDS, &seconds) &&
        cvm_get_int_by_code(answer, CONNHUB_EXPRESS_TIME_NANOSECONDS, &nanoseconds) &&
        nanoseconds <= 999999999 &&
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), whole).ec == std::errc() &&
        cvm_get_code(answer, &code) && code == CONNHUB_EXPRESS_PART_DATA &&
        cvm_get_void(answer, &data, &length);
    if (!read) {
        cv_free(&data);
        *why = "the server's answer for the file is malformed";
        return false;
    }
    vx::platform::RewriteFacts facts;
    facts.mode = static_cast<int>(mode & 0777);
    facts.keep_replaced = false;
    const timespec when{static_cast<time_t>(whole), static_cast<long>(nanoseconds)};
    std::string parent = parent_of(file.target);
    err_clear_error_stack();
    bool staged = (parent.empty() || gf_file_exist_no_error(parent.c_str()) ||
                   gf_make_path(parent.c_str(), 0700)) &&
                  (local->add(file.target, data, length, facts, &when) ||
                   system_failure("cannot write the copy <" + file.target + ">"));
    cv_free(&data);
    *size = length;
    if (!staged) *why = err_get_error_msg();
    err_clear_error_stack();
    return staged;
}

// A download's answer: each file whole, written here beside its target and
// flushed with the rest of its batch before any is acknowledged; a file
// left to go alone, or to the next batch, waits for that.
bool settle_get_answer(Client& c, cvm_message* answer, const std::vector<BatchEntry>& files,
                       bool abort_on_error, std::string* error) {
    vx::platform::RewriteBatch local;
    std::vector<BatchEntry> staged;
    bool go_on = true, malformed = false;
    for (BatchEntry file : files) {
        int16_t code = 0;
        std::string why;
        if (malformed || !cvm_get_code(answer, &code)) code = 0;  // the rest fail
        if (code == CONNHUB_EXPRESS_BATCH_ALONE) {
            c.alone.push_back(file);
            continue;
        }
        if (code == CONNHUB_EXPRESS_BATCH_LATER) {
            c.requeue.push_back(file);
            continue;
        }
        char* text = nullptr;
        bool has_result = code == CONNHUB_EXPRESS_BATCH_RESULT && cvm_get_string(answer, &text);
        why = has_result && text != nullptr ? text : "";
        cv_free(&text);
        if (!has_result) {
            malformed = true;
            why = "the server's answer does not say how the file ended";
        } else if (why.empty() && stage_got_file(answer, file, &local, &file.size, &why)) {
            staged.push_back(file);
            continue;
        } else if (c.skip_missing && !why.empty()) {
            // Whether its source is gone can be asked only on an idle
            // session: it goes alone, after the batches.
            c.alone.push_back(file);
            continue;
        }
        go_on = settle(c, file.name, file.target, false, 0, why, abort_on_error, error) && go_on;
    }
    std::vector<int> placed = local.commit();
    for (size_t i = 0; i < staged.size(); ++i) {
        std::string why;
        if (placed[i] != 0) {
            errno = placed[i];
            system_failure("cannot put the copy in place at <" + staged[i].target + ">");
            why = err_get_error_msg();
            err_clear_error_stack();
        }
        go_on = settle(c, staged[i].name, staged[i].target, placed[i] == 0, staged[i].size, why,
                       abort_on_error, error) &&
                go_on;
    }
    return go_on;
}

// The answer of the oldest batch sent. A server that refuses batches gets
// this batch's files one at a time, and no batches from then on.
bool receive_batch(Client& c, bool abort_on_error, std::string* error) {
    std::vector<BatchEntry> files = std::move(c.in_flight.front());
    c.in_flight.pop_front();
    Message answer;
    cv_net_handle* net = session_net(c);
    int16_t status = 0;
    if (!cvm_allocate_handle(&answer.message) || net == nullptr || !cvm_recv(answer.message, net) ||
        !cvm_get_code(answer.message, &status))
        return fail_in_flight(c, files, abort_on_error, error);
    if (status != 1) {
        c.batches = false;
        err_clear_error_stack();
        c.alone.insert(c.alone.end(), files.begin(), files.end());
        return true;
    }
    bool go_on = c.upload ? settle_put_answer(c, answer.message, files, abort_on_error, error)
                          : settle_get_answer(c, answer.message, files, abort_on_error, error);
    flush_lists(c);
    return go_on;
}

// Sends the batch being filled; the answer of the oldest is then awaited
// once more than kBatchesAhead are on their way, so the server always has
// the next batch to write while it flushes.
bool send_batch(Client& c, bool abort_on_error, std::string* error) {
    if (c.filling_files.empty()) return true;
    std::vector<BatchEntry> files = std::move(c.filling_files);
    c.filling_files.clear();
    c.filling_bytes = 0;
    Message batch;
    batch.message = c.filling;
    c.filling = nullptr;
    err_clear_error_stack();
    if (!reconnect_if_needed(c)) {
        std::string cause = err_get_error_msg();
        return fail_all(c, files, cause, abort_on_error, error);
    }
    cv_net_handle* net = session_net(c);
    if (net == nullptr || !cvm_send(batch.message, net, 1))
        return fail_in_flight(c, files, abort_on_error, error);
    c.in_flight.push_back(std::move(files));
    while (c.in_flight.size() > kBatchesAhead)
        if (!receive_batch(c, abort_on_error, error)) return false;
    return true;
}

bool add_to_download(Client& c, const BatchEntry& file, bool abort_on_error, std::string* error);

// Everything of the batches settled, the files they left to go alone or
// to ask again included, before a request of another kind goes on the
// session or the run ends.
bool settle_batches(Client& c, bool abort_on_error, std::string* error) {
    for (;;) {
        if (!c.requeue.empty()) {
            std::vector<BatchEntry> again = std::move(c.requeue);
            c.requeue.clear();
            for (const BatchEntry& file : again)
                if (!add_to_download(c, file, abort_on_error, error)) return false;
        } else if (!c.filling_files.empty()) {
            if (!send_batch(c, abort_on_error, error)) return false;
        } else if (!c.in_flight.empty()) {
            if (!receive_batch(c, abort_on_error, error)) return false;
        } else if (!c.alone.empty()) {
            std::vector<BatchEntry> alone = std::move(c.alone);
            c.alone.clear();
            for (const BatchEntry& file : alone)
                if (!transfer_alone(c, file.name, file.target, true, "", abort_on_error, error))
                    return false;
        } else {
            return true;
        }
    }
}

// A batch that cannot be built (no memory for it) goes no further: its
// files go alone.
void drop_filling(Client& c) {
    if (c.filling != nullptr) cvm_free_handle(&c.filling);
    c.filling = nullptr;
    c.alone.insert(c.alone.end(), c.filling_files.begin(), c.filling_files.end());
    c.filling_files.clear();
    c.filling_bytes = 0;
}

bool add_to_batch(Client& c, const BatchEntry& file, const std::string& data,
                  const struct stat& facts, bool abort_on_error, std::string* error) {
    if (c.filling == nullptr) c.filling = new_request(CONNHUB_EXPRESS_PUT_BATCH);
    bool added = c.filling != nullptr &&
                 cvm_set_string(c.filling, CONNHUB_EXPRESS_FILE_NAME, file.target.c_str()) &&
                 cvm_set_int(c.filling, CONNHUB_EXPRESS_FILE_MODE,
                             static_cast<uint32_t>(facts.st_mode & 0777)) &&
                 put_time(c.filling, facts.st_mtim) &&
                 cvm_set_void(c.filling, CONNHUB_EXPRESS_PART_DATA, const_cast<char*>(data.data()),
                              static_cast<uint32_t>(data.size()));
    if (!added) {
        drop_filling(c);
        c.alone.push_back(file);
        err_clear_error_stack();
        return true;
    }
    c.filling_files.push_back(file);
    c.filling_bytes += data.size() + file.target.size();
    if (c.filling_files.size() < kBatchFiles && c.filling_bytes < kBatchBytes) return true;
    return send_batch(c, abort_on_error, error);
}

// A download's file asked for by name; the answer brings it whole.
bool add_to_download(Client& c, const BatchEntry& file, bool abort_on_error, std::string* error) {
    if (!c.batches) {
        c.alone.push_back(file);
        return true;
    }
    if (c.filling == nullptr) {
        c.filling = new_request(CONNHUB_EXPRESS_GET_BATCH);
        if (c.filling != nullptr &&
            !cvm_set_int(c.filling, CONNHUB_EXPRESS_BATCH_LINKS, c.links_as_links ? 1 : 0))
            cvm_free_handle(&c.filling);
    }
    if (c.filling == nullptr ||
        !cvm_set_string(c.filling, CONNHUB_EXPRESS_FILE_NAME, file.name.c_str())) {
        drop_filling(c);
        c.alone.push_back(file);
        err_clear_error_stack();
        return true;
    }
    c.filling_files.push_back(file);
    if (c.filling_files.size() < kBatchFiles) return true;
    return send_batch(c, abort_on_error, error);
}

// One file; false when the run must stop (a failure with abort on errors).
bool transfer_one(Client& c, const std::string& name, bool abort_on_error, std::string* error) {
    std::string target, why;
    bool placed = place_below(c, name, &target, &why);
    // A download's answers leave files to go alone or to ask for again
    // until the batches settle: once they make a batch, the batches settle
    // first, so what waits stays that of a batch, not of the list.
    if (placed && !c.upload && c.batches && c.alone.size() + c.requeue.size() >= kBatchFiles &&
        !settle_batches(c, abort_on_error, error))
        return false;
    if (placed && !c.upload && c.batches)
        return add_to_download(c, {name, target, 0}, abort_on_error, error);
    if (placed && c.upload && c.batches) {
        std::string data;
        struct stat facts {};
        Small small = read_small(c, name, &data, &facts);
        if (small == Small::kRead)
            return add_to_batch(c, {name, target, data.size()}, data, facts, abort_on_error, error);
        if (small == Small::kChanged) {
            changed_meanwhile(name);
            bool go_on =
                settle(c, name, target, false, 0, err_get_error_msg(), abort_on_error, error);
            flush_lists(c);
            return go_on;
        }
    }
    if (!settle_batches(c, abort_on_error, error)) return false;
    conf_set_string_field_by_const(c.result, kSourceFile, name.c_str());
    conf_set_string_field_by_const(c.result, kTargetFile, target.c_str());
    return transfer_alone(c, name, target, placed, why, abort_on_error, error);
}

// The names of a list, one a line, read one at a time (a "\r" before the
// line end dropped, empty lines passed over): a list of any length costs
// the same. A list that is not there holds no names; one that cannot be
// opened or read to its end is told apart from one that ended.
class NameList {
  public:
    explicit NameList(const std::string& path) : in_(fopen(path.c_str(), "re")) {
        if (in_ == nullptr && errno != ENOENT) error_ = errno;
    }
    ~NameList() {
        if (in_ != nullptr) fclose(in_);
        free(line_);
    }
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;

    bool next(std::string* name) {
        ssize_t got = 0;
        while (in_ != nullptr && (got = getline(&line_, &capacity_, in_)) >= 0) {
            size_t length = static_cast<size_t>(got);
            if (length > 0 && line_[length - 1] == '\n') --length;
            if (length > 0 && line_[length - 1] == '\r') --length;
            if (length == 0) continue;
            name->assign(line_, length);
            return true;
        }
        if (in_ != nullptr && ferror(in_) && error_ == 0) error_ = errno != 0 ? errno : EIO;
        return false;
    }
    // 0, or the errno of an open or a read that failed.
    int error() const { return error_; }

  private:
    FILE* in_ = nullptr;
    char* line_ = nullptr;
    size_t capacity_ = 0;
    int error_ = 0;
};

// The next name of an ack list ("<size> <name>" lines).
bool next_acknowledged(NameList& acks, std::string* name) {
    std::string line;
    while (acks.next(&line)) {
        size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        name->assign(line, blank + 1, std::string::npos);
        return true;
    }
    return false;
}

bool list_failure(int error, const std::string& what) {
    errno = error;
    return system_failure(what);
}

// ---- A resumed run -------------------------------------------------------
//
// An interrupted run goes on from its ack list: the names acknowledged
// already are counted as copied, and the rest of the list, in the list's
// order, goes into the "_recover" list, which this run sends. The ack list
// follows the list's order, but not exactly: the files of a batch that go
// alone or are asked for again settle after later ones, and each resumed
// run appends its own acks, the names that failed early in the list among
// them, after those of the runs before. So the two lists are walked side by
// side through a window: the next kAckWindow names of the ack list are
// held, a name of the list found among them is done (and the window takes
// the next ack in its place), any other is kept. Acks the window holds
// when a walk ends settled out of the list's order, behind names the walk
// had passed: the next walk, over what this one kept, matches them. A walk
// that matches none drops the window: names the list does not hold (a line
// a crash cut short). Memory stays that of the window at any length of the
// lists; an ack list in the list's order costs one walk, and each run that
// appended to it or group of files that settled late about one more.
constexpr size_t kAckWindow = 8 * kBatchFiles;

// The names of `list` not acknowledged in `ack`, in the list's order, into
// `recover`; `*done` counts those acknowledged. False with the cause on the
// error stack when a list cannot be read or written.
bool names_left(const std::string& list, const std::string& ack, const std::string& recover,
                int32_t* done) {
    NameList acks(ack);
    std::unordered_map<std::string, uint32_t> window;
    size_t held = 0;
    std::string name;
    auto refill = [&] {
        while (held < kAckWindow && next_acknowledged(acks, &name)) {
            ++window[name];
            ++held;
        }
    };
    refill();
    std::string from = list, partial = recover + ".part";
    for (;;) {
        if (acks.error() != 0)
            return list_failure(acks.error(), "cannot read the ack list <" + ack + ">");
        NameList in(from);
        FILE* out = fopen(partial.c_str(), "we");
        if (out == nullptr) return list_failure(errno, "cannot write the list <" + partial + ">");
        size_t matched = 0;
        bool wrote = true;
        while (in.next(&name)) {
            auto found = held > 0 ? window.find(name) : window.end();
            if (found == window.end()) {
                wrote = fwrite(name.data(), 1, name.size(), out) == name.size() &&
                        fputc('\n', out) != EOF && wrote;
                continue;
            }
            if (--found->second == 0) window.erase(found);
            --held;
            ++matched;
            ++*done;
            refill();
        }
        int written = wrote && fflush(out) == 0 ? 0 : errno != 0 ? errno : EIO;
        if (fclose(out) != 0 && written == 0) written = errno != 0 ? errno : EIO;
        if (in.error() != 0) {
            unlink(partial.c_str());
            return list_failure(in.error(), "cannot read the list <" + from + ">");
        }
        if (written != 0 || rename(partial.c_str(), recover.c_str()) != 0) {
            int error = written != 0 ? written : errno;
            unlink(partial.c_str());
            return list_failure(error, "cannot write the list <" + recover + ">");
        }
        from = recover;
        if (matched == 0) {
            window.clear();
            held = 0;
            refill();
        }
        if (held == 0 && acks.error() == 0) return true;
    }
}

// The list this run sends: the whole list, or for a run that goes on from
// an ack list the "_recover" list of its names not yet acknowledged
// (`*recover_list`, removed once the run is through). False with the cause
// on the error stack.
bool list_to_send(Client& c, std::string* send, std::string* recover_list) {
    *send = text_of(c.parameters, kFilesList);
    std::string ack = text_of(c.parameters, kAckFile);
    if (!gf_file_exist_no_error(ack.c_str()) || bool_of(c.parameters, kFinishToTransfer))
        return true;
    *recover_list = *send + "_recover";
    if (!names_left(*send, ack, *recover_list, &c.copied)) return false;
    *send = *recover_list;
    return true;
}

bool open_session(Client& c) {
    conf_handle* p = c.parameters;
    Secret password;
    password.text = text_of(p, kUserPassword);
    c.session = nodelink_allocate_session(kExpressApplication);
    std::string node = text_of(p, kRemoteNode), user = text_of(p, kUserName),
                domain = text_of(p, kUserDomain);
    int32_t send = int_of(p, kSendTimeout), receive = int_of(p, kRecvTimeout),
            connect = int_of(p, kConnectTimeout);
    c.tls = bool_of(p, kUseSsl);
    c.send_timeout = send > 0 ? send : 0;
    return c.session &&
           nodelink_set_session_connect_info(c.session, node.c_str(), int_of(p, kExpPort)) &&
           nodelink_set_session_credentials(c.session, user.c_str(), password.text.c_str(),
                                            domain.empty() ? nullptr : domain.c_str()) &&
           (!bool_of(p, kUseSsl) || nodelink_set_session_ssl(c.session, 1, 0, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr)) &&
           (send <= 0 || nodelink_set_session_send_timeout(c.session, send)) &&
           (receive <= 0 || nodelink_set_session_recv_timeout(c.session, receive)) &&
           (connect <= 0 || nodelink_set_session_connect_timeout(c.session, connect)) &&
           nodelink_set_session_temp_dir(c.session, parent_of(c.result_path).c_str()) &&
           connect_session(c);
}

bool open_files(Client& c) {
    std::string report = text_of(c.parameters, kClientDebugFile);
    if (!report.empty()) c.report = gf_noninheritfopen(report.c_str(), "a");
    c.ack = gf_noninheritfopen(text_of(c.parameters, kAckFile).c_str(), "a");
    c.nack = gf_noninheritfopen(text_of(c.parameters, kNackFile).c_str(), "a");
    return c.ack && c.nack;
}

bool read_parameters(Client& c) {
    return conf_allocate_handle(&c.parameters) &&
           conf_set_table(c.parameters, vxe_get_cf_table(), vxe_get_cf_keys_number()) &&
           conf_read_file_to_handle(c.parameters, c.parameters_path.c_str()) &&
           conf_allocate_handle(&c.result) && conf_set_lock_use_on_handle(c.result, 1) &&
           conf_set_table(c.result, keytables_get_trans_cf_table(),
                          keytables_get_trans_cf_keys_number());
}

int run(Client& c) {
    c.result_path = text_of(c.parameters, kTransferConfigFile);
    c.upload = int_of(c.parameters, kReplicationDirection) != 2;
    c.links_as_links = bool_of(c.parameters, kCopyLinksAsLink);
    c.skip_missing = !unless_false(c.parameters, kAbortMissingFiles);
    c.source_root = text_of(c.parameters, kSourceRoot);
    c.target_root = text_of(c.parameters, kTargetRoot);
    int32_t issuer = int_of(c.parameters, kIssuerPid);
    if (issuer > 0) c.issuer = static_cast<int>(syscall(SYS_pidfd_open, issuer, 0));
    if (!open_files(c))
        return finish(c, 2, std::string("cannot open the ack lists: ") + err_get_error_msg());
    g_partial_tag = text_of(c.parameters, kPartialCopiesTag);
    if (!vx::platform::is_partial_tag(g_partial_tag)) g_partial_tag.clear();
    std::string limit = text_of(c.parameters, kBandwidthLimit);
    if (!limit.empty() && !bandwidth_rate(limit, &c.bytes_a_second))
        return finish(c, 2,
                      "the express engine cannot apply the bandwidth limit <" + limit +
                          ">: it takes a rate, such as 10MB (bytes) or 10Mb (bits) a second");
    report_start(c);
    if (c.report && c.bytes_a_second)
        fprintf(c.report, "Bandwidth limit <%s>: %llu bytes a second\n", limit.c_str(),
                static_cast<unsigned long long>(c.bytes_a_second));
    std::string send, recover_list;
    if (!list_to_send(c, &send, &recover_list)) return finish(c, 2, err_get_error_msg());
    write_result(c, true);
    if (!open_session(c)) return finish(c, 2, err_get_error_msg());
    bool abort_on_error = bool_of(c.parameters, kAbortOnTransferError);
    std::string error;
    NameList names(send);
    std::string name;
    while (names.next(&name)) {
        if (issuer_gone(c)) return 0;
        if (!transfer_one(c, name, abort_on_error, &error)) return finish(c, 2, error);
    }
    if (names.error() != 0) {
        list_failure(names.error(), "cannot read the list <" + send + ">");
        return finish(c, 2, err_get_error_msg());
    }
    if (!settle_batches(c, abort_on_error, &error)) return finish(c, 2, error);
    if (!recover_list.empty()) gf_delete_plain_file(recover_list.c_str());
    conf_set_bool_field_by_const(c.parameters, kFinishToTransfer, 1);
    conf_write(c.parameters, c.parameters_path.c_str());
    return c.failed == c.failed_alone || !abort_on_error ? finish(c, 0, kSuccessText)
                                                         : finish(c, 2, error);
}

}  // namespace

int run_client() {
    err_init();
    gf_init();
    cv_net_init();
    nodelink_init();
    const char* path = getenv("VXE_CONFIG_FILE");
    if (!path || !*path) {
        fputs("LAN transfer initialization error: didn't get configuration file name as env var\n",
              stdout);
        return 1;
    }
    Client client;
    client.parameters_path = path;
    if (!read_parameters(client)) {
        printf("LAN transfer initialization error: %s\n", err_get_error_msg());
        return 1;
    }
    return run(client);
}

}  // namespace lanxfer
