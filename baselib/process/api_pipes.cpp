// Pipe messages between a father and its shareable image.
//
// Every message is a 32-bit kind in machine byte order, then its fields
// (32-bit, machine order) and bytes: 0 hello, 1 param (id, type, size,
// value), 2 go, 3 bye, 4 callback (event, size, data). A turn is hello,
// the sender's new parameters and go (a request) or bye (an answer).
// Sizes that arrive are checked before anything is read or stored.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/fd.h"
#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

// The most bytes one value or callback may bring.
constexpr int32_t kMaxValueBytes = 64 * 1024 * 1024;

bool is_image_side(const Entry& entry) {
    return entry.kind == API_KIND_SHR_SIDE;
}
int write_end(const Entry& entry) {
    return is_image_side(entry) ? entry.pipe2[1] : entry.pipe1[1];
}
int read_end(const Entry& entry) {
    return is_image_side(entry) ? entry.pipe1[0] : entry.pipe2[0];
}

void append(std::vector<uint8_t>& out, int32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

// Writes everything; a reader that went away gives EPIPE, never SIGPIPE.
bool write_all(int fd, const uint8_t* data, size_t size) {
    sigset_t pipe_signal;
    sigset_t old_mask;
    sigset_t pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    bool ok = fd >= 0 && vx::platform::write_all(fd, data, size);
    if (fd < 0) errno = EBADF;
    int code = errno;
    if (!ok && code == EPIPE && !was_pending) {
        timespec zero{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = code;
    return ok;
}

// false with errno 0 when the pipe ended early.
bool read_exact(int fd, void* buffer, size_t size) {
    errno = 0;
    return vx::platform::read_full(fd, buffer, size) == static_cast<ssize_t>(size);
}

bool read_int(int fd, int32_t* value) {
    return read_exact(fd, value, sizeof *value);
}

int read_failed(State* state, Entry& entry) {
    if (errno != 0) return fail_system(state, &entry, kErrPipeRead);
    return fail_with(state, &entry, kErrPipeRead);
}

// A value must have the size its type gives it; a text ends with its NUL.
bool value_fits_type(int32_t type, const std::vector<uint8_t>& value) {
    size_t size = value.size();
    switch (type) {
        case API_PARAM_INT:
        case API_PARAM_LONG:
            return size == 0 || size == 4;
        case API_PARAM_SHORT:
            return size == 0 || size == 2;
        case API_PARAM_CHAR:
            return size == 0 || size == 1;
        case API_PARAM_STR:
            return size == 0 || value.back() == 0;
        case API_PARAM_VOID:
            return true;
        default:
            return false;
    }
}

int read_bytes(State* state, Entry& entry, int32_t size, std::vector<uint8_t>* out) {
    if (size < 0 || size > kMaxValueBytes) return fail_with(state, &entry, kErrProtocol);
    try {
        out->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail_with(state, &entry, ERR_GEN_MEMORY, "read_turn", "api_pipes", __LINE__);
    }
    if (size > 0 && !read_exact(read_end(entry), out->data(), out->size()))
        return read_failed(state, entry);
    return 1;
}

int read_param(State* state, Entry& entry) {
    int32_t head[3];  // id, type, size
    if (!read_exact(read_end(entry), head, sizeof head)) return read_failed(state, entry);
    std::vector<uint8_t> value;
    if (!read_bytes(state, entry, head[2], &value)) return 0;
    if (!value_fits_type(head[1], value)) return fail_with(state, &entry, kErrProtocol);
    return put_param(state, entry, head[0], head[1], value.empty() ? nullptr : value.data(),
                     static_cast<int>(value.size()));
}

int read_callback(State* state, Entry& entry) {
    int32_t head[2];  // event, size
    if (!read_exact(read_end(entry), head, sizeof head)) return read_failed(state, entry);
    std::vector<uint8_t> data;
    if (!read_bytes(state, entry, head[1], &data)) return 0;
    if (entry.monitor != nullptr) {
        data.push_back(0);  // a text handed over ends with its NUL
        entry.monitor(head[0], data.data());
    }
    return 1;
}

int write_or_fail(State* state, Entry& entry, const std::vector<uint8_t>& bytes) {
    if (!write_all(write_end(entry), bytes.data(), bytes.size())) {
        // The image's end is closed: the image ended before it read the
        // turn (a library it could not load, a crash), which the father
        // tells as it does an image that ends while it waits for the answer.
        if (errno == EPIPE && !is_image_side(entry)) return fail_with(state, &entry, kErrPipeRead);
        return fail_system(state, &entry, kErrPipeWrite);
    }
    return 1;
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

int send_message(State* state, Entry& entry, int kind) {
    std::vector<uint8_t> bytes;
    append(bytes, kind);
    return write_or_fail(state, entry, bytes);
}

int send_turn(State* state, Entry& entry, int end_kind) {
    std::vector<uint8_t> bytes;
    try {
        append(bytes, kHello);
        for (size_t i = static_cast<size_t>(entry.last_received); i < entry.params.size(); ++i) {
            const Param& param = entry.params[i];
            if (!param_goes_to_child(param.id)) continue;  // passwords never travel
            append(bytes, kParam);
            append(bytes, param.id);
            append(bytes, param.type);
            append(bytes, param.size);
            if (param.value != nullptr)
                bytes.insert(bytes.end(), param.value.get(), param.value.get() + param.size);
        }
        append(bytes, end_kind);
    } catch (const std::bad_alloc&) {
        return fail_with(state, &entry, ERR_GEN_MEMORY, "send_turn", "api_pipes", __LINE__);
    }
    int ok = write_or_fail(state, entry, bytes);
    if (is_image_side(entry) || true) explicit_bzero(bytes.data(), bytes.size());
    return ok;
}

int read_turn(State* state, Entry& entry, int* end_kind) {
    for (;;) {
        int32_t kind = -1;
        if (!read_int(read_end(entry), &kind)) return read_failed(state, entry);
        switch (kind) {
            case kHello:
                break;
            case kParam:
                if (!read_param(state, entry)) return 0;
                break;
            case kCallback:
                if (!read_callback(state, entry)) return 0;
                break;
            case kGo:
            case kBye:
                entry.last_received = static_cast<int32_t>(entry.params.size());
                if (end_kind != nullptr) *end_kind = kind;
                return 1;
            default:
                return fail_with(state, &entry, kErrUnknownMessage);
        }
    }
}

void close_father_pipes(Entry& entry) {
    close_fd(&entry.pipe1[1]);
    close_fd(&entry.pipe2[0]);
}

}  // namespace vx::api

int api_write_to_channel(GAhandle handle) {
    State* state = vx::api::local_state();
    Entry* entry = vx::api::active_entry(state, handle);
    return entry != nullptr ? vx::api::send_turn(state, *entry, vx::api::kGo) : 0;
}

int api_listen_on_channel(GAhandle handle) {
    State* state = vx::api::local_state();
    Entry* entry = vx::api::active_entry(state, handle);
    return entry != nullptr ? vx::api::read_turn(state, *entry, nullptr) : 0;
}

int api_send_callback_info(GAhandle handle, int event, const void* data, int size) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (size < 0 || size > kMaxValueBytes || (data == nullptr && size > 0)) {
        return fail_with(state, entry, kErrBadPar, "api_send_callback_info");
    }
    std::vector<uint8_t> bytes;
    append(bytes, kCallback);
    append(bytes, event);
    append(bytes, size);
    const auto* at = static_cast<const uint8_t*>(data);
    if (size > 0) bytes.insert(bytes.end(), at, at + size);
    return write_or_fail(state, *entry, bytes);
}

int api_set_user_monitor_routine(GAhandle handle, api_monitor_fn routine) {
    Entry* entry = vx::api::active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    entry->monitor = routine;
    return 1;
}

int api_set_pipes(GAhandle handle, int input, int output) {
    Entry* entry = vx::api::active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    entry->pipe1[0] = input;
    entry->pipe2[1] = output;
    entry->child = true;
    return 1;
}

int api_close_pipes(GAhandle handle) {
    Entry* entry = vx::api::active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    if (entry->kind == API_KIND_SHR_SIDE) {
        vx::api::close_fd(&entry->pipe1[0]);
        vx::api::close_fd(&entry->pipe2[1]);
    } else {
        vx::api::close_father_pipes(*entry);
    }
    return 1;
}
