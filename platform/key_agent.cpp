// The key agent's requests and answers, and asking it.
#include "platform/key_agent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/fd.h"

namespace vx::platform::key_agent {

namespace {

// Turns key requests and answers into packets of bytes and back, and carries them between a caller
// and the agent over Unix SOCK_SEQPACKET sockets. ask encodes a request, sends it with one end of
// a fresh socket pair attached, and waits on the other end, so a reply needs no number to match it
// to its request. On the agent's side receive takes the packet and its descriptors, parse_request
// checks the bytes, and answer replies on a descriptor. Encoders and parsers come in pairs that
// must change together. Numbers of more than one byte go high byte first. The functions share no
// state, so what passes between them is in their arguments.
void put_u16(std::string* out, size_t value) {
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
    out->push_back(static_cast<char>(value & 0xFF));
}

// The shift runs 56, 48, down to 0, so the highest byte goes first, the order in which Reader::u64
// puts them together again.
void put_u64(std::string* out, uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads numbers off the front of a text; every read fails once it runs out.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool byte(uint8_t* value) {
        if (text_.empty()) return false;
        *value = static_cast<uint8_t>(text_[0]);
        text_.remove_prefix(1);
        return true;
    }
    // The bytes 0x01 0x2C give 1 << 8 | 44 = 300. A read that fails halfway has already taken the
    // first byte, so a parser gives up at the first failure instead of trying another read.
    bool u16(size_t* value) {
        uint8_t high = 0, low = 0;
        if (!byte(&high) || !byte(&low)) return false;
        *value = static_cast<size_t>(high) << 8 | low;
        return true;
    }
    bool u64(uint64_t* value) {
        *value = 0;
        for (int i = 0; i < 8; ++i) {
            uint8_t next = 0;
            if (!byte(&next)) return false;
            *value = *value << 8 | next;
        }
        return true;
    }
    // The result is a view into the caller's buffer, not a copy: it must be copied out before that
    // buffer changes or goes away. Too large a count fails and takes nothing.
    bool bytes(size_t count, std::string_view* value) {
        if (text_.size() < count) return false;
        *value = text_.substr(0, count);
        text_.remove_prefix(count);
        return true;
    }
    bool done() const { return text_.empty(); }

  private:
    std::string_view text_;
};

// Checked on the raw byte before it is cast to Kind, so no unlisted value becomes a Kind. A new
// kind has to be added here too, or parse_request refuses it.
bool known_kind(uint8_t kind) {
    return kind == static_cast<uint8_t>(Kind::kList) || kind == static_cast<uint8_t>(Kind::kSign) ||
           kind == static_cast<uint8_t>(Kind::kRsa) || kind == static_cast<uint8_t>(Kind::kLoad);
}

bool known_type(uint8_t type) {
    return type == static_cast<uint8_t>(KeyType::kEc) ||
           type == static_cast<uint8_t>(KeyType::kRsa);
}

void close_all(std::vector<int>* fds) {
    for (int fd : *fds) close(fd);
    fds->clear();
}

}  // namespace

// A signing request is version, kind, key, one length byte and the data: 32 bytes of data make a
// packet of 36. An RSA request has a padding byte after the key and a length of two bytes, so 256
// bytes of data make 262. Other kinds are the first two bytes alone.
std::string encode_request(const Request& request) {
    std::string out;
    out.push_back(static_cast<char>(kVersion));
    out.push_back(static_cast<char>(request.kind));
    if (request.kind == Kind::kSign) {
        out.push_back(static_cast<char>(request.key));
        out.push_back(static_cast<char>(request.data.size() & 0xFF));
        out += request.data;
    } else if (request.kind == Kind::kRsa) {
        out.push_back(static_cast<char>(request.key));
        out.push_back(static_cast<char>(request.padding));
        put_u16(&out, request.data.size());
        out += request.data;
    }
    return out;
}

// On false the request may be partly filled, since it is reset and its fields are read in place;
// use it only after true.
bool parse_request(std::string_view bytes, Request* request) {
    Reader in(bytes);
    uint8_t version = 0, kind = 0;
    if (!in.byte(&version) || version != kVersion || !in.byte(&kind) || !known_kind(kind))
        return false;
    *request = Request{};
    request->kind = static_cast<Kind>(kind);
    std::string_view data;
    if (request->kind == Kind::kSign) {
        uint8_t length = 0;
        if (!in.byte(&request->key) || !in.byte(&length) || length == 0 ||
            length > kMostDigestBytes || !in.bytes(length, &data))
            return false;
    } else if (request->kind == Kind::kRsa) {
        size_t length = 0;
        if (!in.byte(&request->key) || !in.byte(&request->padding) ||
            (request->padding != kPkcs1Padding && request->padding != kNoPadding) ||
            !in.u16(&length) || length == 0 || length > kMostRsaBytes || !in.bytes(length, &data))
            return false;
    }
    // Bytes left over make the whole request invalid, which also keeps a kind without fields to
    // exactly two bytes. The key's range is checked here once for all kinds; those that carry no
    // key pass with the default one.
    if (!in.done() || request->key >= kMostKeys) return false;
    request->data.assign(data);
    return true;
}

std::string encode_answer(Status status, std::string_view payload) {
    std::string out;
    out.push_back(static_cast<char>(kVersion));
    out.push_back(static_cast<char>(status));
    out.append(payload);
    return out;
}

bool parse_answer(std::string_view bytes, Status* status, std::string* payload) {
    Reader in(bytes);
    uint8_t version = 0, code = 0;
    // The range check relies on kFailed being the highest Status value; a status added after it
    // would be refused here.
    if (!in.byte(&version) || version != kVersion || !in.byte(&code) ||
        code > static_cast<uint8_t>(Status::kFailed))
        return false;
    *status = static_cast<Status>(code);
    // Two bytes have been read by now, so substr(2) cannot throw; an answer of just those two
    // gives an empty payload.
    payload->assign(bytes.substr(2));
    return true;
}

// After the count, an entry takes 20 bytes plus its file name: number, type, two 8-byte numbers
// and a 2-byte length. One key with a 10-byte name makes 31 bytes. Keys past kMostKeys are left
// out and longer names are cut to kMostNameBytes, the limits that parse_list enforces.
std::string encode_list(const std::vector<HeldKey>& keys) {
    std::string out;
    size_t count = keys.size() < kMostKeys ? keys.size() : kMostKeys;
    out.push_back(static_cast<char>(count));
    for (size_t i = 0; i < count; ++i) {
        const HeldKey& key = keys[i];
        size_t length = key.file.size() < kMostNameBytes ? key.file.size() : kMostNameBytes;
        out.push_back(static_cast<char>(key.number));
        out.push_back(static_cast<char>(key.type));
        put_u64(&out, key.device);
        put_u64(&out, key.inode);
        put_u16(&out, length);
        out.append(key.file, 0, length);
    }
    return out;
}

// All or nothing: any bad entry, or bytes after the last one, empties the list and gives false. A
// count of zero with nothing behind it is a valid, empty list.
bool parse_list(std::string_view payload, std::vector<HeldKey>* keys) {
    keys->clear();
    Reader in(payload);
    uint8_t count = 0;
    if (!in.byte(&count) || count > kMostKeys) return false;
    for (uint8_t i = 0; i < count; ++i) {
        HeldKey key;
        uint8_t type = 0;
        size_t length = 0;
        std::string_view file;
        // The order of the reads is the layout of encode_list, and the chain stops at the first
        // failure. A name with a zero byte inside is refused because it would end early wherever
        // it is used as a C string.
        if (!in.byte(&key.number) || key.number >= kMostKeys || !in.byte(&type) ||
            !known_type(type) || !in.u64(&key.device) || !in.u64(&key.inode) || !in.u16(&length) ||
            length == 0 || length > kMostNameBytes || !in.bytes(length, &file) ||
            file.find('\0') != std::string_view::npos) {
            keys->clear();
            return false;
        }
        key.type = static_cast<KeyType>(type);
        key.file.assign(file);
        keys->push_back(std::move(key));
    }
    if (!in.done()) keys->clear();
    return in.done();
}

std::string encode_loaded(uint8_t key, KeyType type) {
    std::string out;
    out.push_back(static_cast<char>(key));
    out.push_back(static_cast<char>(type));
    return out;
}

// The outputs are written only after both bytes are valid and nothing follows, so a caller's
// values survive a failure.
bool parse_loaded(std::string_view payload, uint8_t* key, KeyType* type) {
    Reader in(payload);
    uint8_t number = 0, kind = 0;
    if (!in.byte(&number) || number >= kMostKeys || !in.byte(&kind) || !known_type(kind) ||
        !in.done())
        return false;
    *key = number;
    *type = static_cast<KeyType>(kind);
    return true;
}

bool is_agent_socket(int fd) {
    int type = 0, domain = 0;
    socklen_t length = sizeof type;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return false;
    // getsockopt overwrites the length with the size it returned, so it is set again before the
    // second call.
    length = sizeof domain;
    return type == SOCK_SEQPACKET && getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
           domain == AF_UNIX;
}

// Sends one packet with one or two descriptors attached. The kernel passes duplicates, so the
// caller still owns its own and must close them.
bool send_with_descriptors(int socket, std::string_view bytes, const int* fds, size_t count) {
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    if (count == 0 || count > 2) {
        errno = EINVAL;
        return false;
    }
    iovec vector{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    // The control length has to match the real count, not the size of the buffer. On 64-bit Linux
    // one descriptor gives CMSG_LEN 20 and CMSG_SPACE 24; two give 24 for both.
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
    ssize_t sent = 0;
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the process.
    while ((sent = sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent == static_cast<ssize_t>(bytes.size())) return true;
    if (sent >= 0) errno = EPROTO;
    return false;
}

bool tell_stage(int control, int pidfd) {
    return send_with_descriptors(control, "P", &pidfd, 1);
}

bool ask(int agent, const Request& request, int extra_fd, int timeout_ms, Status* status,
         std::string* payload) {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    UniqueFd mine(ends[0]);
    UniqueFd theirs(ends[1]);
    std::string bytes = encode_request(request);
    // The reply end goes first and the optional descriptor second, so the position tells the
    // receiver which is which.
    int fds[2] = {theirs.get(), extra_fd};
    bool sent = send_with_descriptors(agent, bytes, fds, extra_fd >= 0 ? 2 : 1);
    // The encoded copy holds the request's data, so it is wiped whether or not the send worked.
    // explicit_bzero is used because a plain memset before the string's end could be optimized
    // away.
    explicit_bzero(bytes.data(), bytes.size());
    if (!sent) return false;
    // Only the agent holds the other end now: its close without an answer
    // ends the wait.
    theirs.reset();
    // A fixed deadline on the steady clock: interrupted or early waits go round the loop with what
    // is left of the time and do not start it afresh, and a change of the system's clock has no
    // effect.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string answer(kMostAnswerBytes + 1, '\0');
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd wait{mine.get(), POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        // No answer yet: the check at the top of the loop decides whether the time is up, so
        // ETIMEDOUT is set in one place.
        if (ready == 0) continue;
        // MSG_TRUNC returns the packet's real length even when it exceeds the buffer, which is how
        // an oversized answer is noticed below. MSG_DONTWAIT keeps a false wakeup from blocking
        // past the deadline.
        ssize_t got = recv(mine.get(), answer.data(), answer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return false;
        // Zero bytes mean that the other end was closed without an answer, told to the caller as
        // EPIPE; an answer that is too long or malformed gives EPROTO.
        if (got == 0 || static_cast<size_t>(got) > kMostAnswerBytes) {
            errno = got == 0 ? EPIPE : EPROTO;
            return false;
        }
        answer.resize(static_cast<size_t>(got));
        if (!parse_answer(answer, status, payload)) {
            errno = EPROTO;
            return false;
        }
        return true;
    }
}

bool receive(int agent, Received* received) {
    // Descriptors still in the list from an earlier call are closed here, so a caller that reuses
    // the object must first take out those it wants to keep.
    close_all(&received->fds);
    received->bytes.assign(kMostRequestBytes + 1, '\0');
    received->truncated = false;
    // Room for a few descriptors more than a request carries: whatever
    // arrives is taken and closed, never left open in the agent.
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))] = {};
    iovec vector{received->bytes.data(), received->bytes.size()};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    // MSG_CMSG_CLOEXEC marks the descriptors as they arrive, leaving no moment in which a program
    // started by another thread could inherit them.
    while ((got = recvmsg(agent, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got < 0) return false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // The header's own length is taken off first: on 64-bit Linux a cmsg_len of 24 less 16
        // leaves 8 bytes, two descriptors.
        size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            received->fds.push_back(fd);
        }
    }
    // A cut packet still returns true with its descriptors in the list; the caller has to look at
    // truncated before it parses the bytes.
    received->truncated = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
                          static_cast<size_t>(got) > kMostRequestBytes;
    received->bytes.resize(static_cast<size_t>(got) < received->bytes.size()
                               ? static_cast<size_t>(got)
                               : received->bytes.size());
    // An end of the connection is told from an error by errno 0. An empty packet without
    // descriptors looks the same.
    if (got == 0 && received->fds.empty()) {
        errno = 0;
        return false;
    }
    return true;
}

// Does not wait for a slow reader: with MSG_DONTWAIT a full socket makes it return false at once,
// so one client cannot hold up the agent. The descriptor stays open and remains the caller's to
// close.
bool answer(int fd, Status status, std::string_view payload) {
    std::string bytes = encode_answer(status, payload);
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    explicit_bzero(bytes.data(), bytes.size());
    return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace vx::platform::key_agent
