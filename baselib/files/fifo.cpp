// Record queue files.
//
// The header on disk is the queue's state; the handle keeps a copy of it
// that only its own adds move. Reads and writes go to absolute offsets, so
// the handle never has to track where the descriptor stands.
#include "baselib/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/fd.h"

struct fifo_handle {
    int32_t max = 0;
    int32_t width = 0;
    int32_t in = 0;
    int32_t out = 0;
    std::string name;
    int fd = -1;
};

namespace {

constexpr char kEndMark[] = "\n\rEOF";
constexpr size_t kEndMarkSize = sizeof kEndMark - 1;

bool write_all(int fd, const void* data, size_t size, off_t offset) {
    return vx::platform::pwrite_all(fd, data, size, offset);
}

// False on a failure or at the file's end.
bool read_all(int fd, void* data, size_t size, off_t offset) {
    return vx::platform::pread_full(fd, data, size, offset) == static_cast<ssize_t>(size);
}

off_t slot_offset(const fifo_handle* queue, int slot) {
    return FIFO_HEADER_SIZE + static_cast<off_t>(slot) * queue->width;
}

bool write_header(const fifo_handle* queue) {
    char header[FIFO_HEADER_SIZE] = {};
    std::snprintf(header, sizeof header, "max:%08d#width:%08d#in:%08d#out:%08d##", queue->max,
                  queue->width, queue->in, queue->out);
    return write_all(queue->fd, header, sizeof header, 0);
}

// Takes "<label><number>#" off the front of text.
bool take_field(std::string_view& text, std::string_view label, int32_t* value) {
    if (text.substr(0, label.size()) != label) return false;
    text.remove_prefix(label.size());
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    if (text.empty() || text.front() != '#') return false;
    text.remove_prefix(1);
    return true;
}

// A header that does not parse, or whose positions lie outside the ring,
// would make later reads and writes land in the header or past the end mark.
bool parse_header(const char* header, fifo_handle* queue) {
    std::string_view text(header, strnlen(header, FIFO_HEADER_SIZE));
    if (!take_field(text, "max:", &queue->max) || !take_field(text, "width:", &queue->width) ||
        !take_field(text, "in:", &queue->in) || !take_field(text, "out:", &queue->out) ||
        text != "#") {
        return false;
    }
    if (queue->max <= 0) return true;
    return queue->in >= 0 && queue->in < queue->max && queue->out >= 0 && queue->out < queue->max;
}

// The end mark where the header's slots end: a header that names more
// slots than the file holds (or slots of a negative width) would have a
// walk try every slot it names.
bool end_mark_follows_slots(const fifo_handle* queue) {
    if (queue->max <= 0) return true;
    char mark[kEndMarkSize];
    off_t end = slot_offset(queue, queue->max);
    return end >= FIFO_HEADER_SIZE && read_all(queue->fd, mark, sizeof mark, end) &&
           std::memcmp(mark, kEndMark, kEndMarkSize) == 0;
}

void close_queue(fifo_handle* queue) {
    if (queue->fd >= 0) close(queue->fd);
    delete queue;
}

bool is_empty(const fifo_handle* queue) {
    return fifo_count(queue) <= 0;
}

// A queue record that knows its file's name; nullptr when memory is short.
fifo_handle* new_queue(const char* name) {
    auto* queue = new (std::nothrow) fifo_handle;
    if (queue == nullptr) return nullptr;
    try {
        queue->name = name;
    } catch (const std::bad_alloc&) {
        delete queue;
        return nullptr;
    }
    return queue;
}

}  // namespace

fifo_handle* fifo_create(int max, int width, const char* name) {
    if (name == nullptr || max <= 0 || width < 0) return nullptr;
    fifo_handle* queue = new_queue(name);
    if (queue == nullptr) return nullptr;
    queue->max = max;
    queue->width = width;
    queue->fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (queue->fd < 0 || !write_header(queue) ||
        !write_all(queue->fd, kEndMark, kEndMarkSize, slot_offset(queue, max))) {
        close_queue(queue);
        return nullptr;
    }
    return queue;
}

fifo_handle* fifo_create_from_file(const char* name) {
    if (name == nullptr) return nullptr;
    fifo_handle* queue = new_queue(name);
    if (queue == nullptr) return nullptr;
    char header[FIFO_HEADER_SIZE];
    queue->fd = open(name, O_RDWR | O_CLOEXEC);
    if (queue->fd < 0 || !read_all(queue->fd, header, sizeof header, 0) ||
        !parse_header(header, queue) || !end_mark_follows_slots(queue)) {
        close_queue(queue);
        return nullptr;
    }
    return queue;
}

int fifo_destroy(fifo_handle* queue, int delete_file) {
    if (queue == nullptr) return 0;
    if (queue->fd >= 0) {
        close(queue->fd);
        queue->fd = -1;
    }
    if (delete_file != 0) unlink(queue->name.c_str());
    delete queue;
    return 1;
}

int fifo_add(fifo_handle* queue, const void* record) {
    if (queue == nullptr || queue->fd < 0 || record == nullptr) return 0;
    if (queue->width <= 0) return 1;
    if (queue->max <= 0) return 0;
    if (!write_all(queue->fd, record, static_cast<size_t>(queue->width),
                   slot_offset(queue, queue->in))) {
        return 0;
    }
    queue->in = (queue->in + 1) % queue->max;
    if (queue->in == queue->out) queue->out = (queue->out + 1) % queue->max;
    return write_header(queue) ? 1 : 0;
}

int fifo_count(const fifo_handle* queue) {
    if (queue == nullptr) return -1;
    if (queue->in == queue->out || queue->max <= 0) return 0;
    int count = queue->in - queue->out;
    return count < 0 ? count + queue->max : count;
}

int fifo_first(const fifo_handle* queue) {
    if (queue == nullptr || is_empty(queue)) return -1;
    return queue->out;
}

int fifo_last(const fifo_handle* queue) {
    if (queue == nullptr || queue->max <= 0 || is_empty(queue)) return -1;
    return queue->in == 0 ? queue->max - 1 : queue->in - 1;
}

int fifo_next(const fifo_handle* queue, int slot) {
    if (queue == nullptr || slot < 0 || slot >= queue->max || slot == fifo_last(queue)) return -1;
    return (slot + 1) % queue->max;
}

int fifo_prev(const fifo_handle* queue, int slot) {
    if (queue == nullptr || slot < 0 || slot >= queue->max || slot == queue->out) return -1;
    return slot == 0 ? queue->max - 1 : slot - 1;
}

int fifo_elt(const fifo_handle* queue, int slot, void* buffer) {
    if (queue == nullptr || buffer == nullptr || slot < 0 || slot >= queue->max || queue->fd < 0 ||
        queue->width <= 0) {
        return 0;
    }
    return read_all(queue->fd, buffer, static_cast<size_t>(queue->width), slot_offset(queue, slot))
               ? 1
               : 0;
}

const char* fifo_name(const fifo_handle* queue) {
    return queue == nullptr ? nullptr : queue->name.c_str();
}

int fifo_width(const fifo_handle* queue) {
    return queue == nullptr ? -1 : queue->width;
}

int fifo_max(const fifo_handle* queue) {
    return queue == nullptr ? -1 : queue->max;
}
