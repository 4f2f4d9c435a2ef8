// Network message elements: building a body in place, sealing it, and
// reading it back element by element. Every read is bounded by the used
// size, since bodies come from peers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "baselib/checksums.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "byte_order.h"
#include "cv_messages_internal.h"
#include "trace.h"

using vx::cvm::kHeadSize;
using vx::cvm::memory_error;
using vx::cvm::params_error;

namespace {

using vx::bytes::get16;
using vx::bytes::get32;
using vx::bytes::put16;
using vx::bytes::put32;

constexpr const char* kInside = "an element inside the message";

// An element whose header or payload would pass the used size.
int overrun_error(long long value) {
    err_set_error(CVM_ERR_BADHEAD, static_cast<int>(value), kInside);
    return 0;
}

}  // namespace

// Makes room for n more bytes: doubling while capacity - 4 < used + n.
bool vx::cvm::reserve(cvm_message* handle, uint32_t n, const char* operation) {
    if (!handle->owns_buffer) return params_error(operation, "message_buf");
    uint64_t need = uint64_t{handle->used} + n;
    if (need > CVM_MAX_MESSAGE_SIZE) return memory_error("cvm_realloc_message_buf", __LINE__);
    uint64_t capacity = handle->capacity;
    while (capacity - kHeadSize < need) capacity *= 2;
    if (capacity == handle->capacity) return true;
    void* grown = std::realloc(handle->buffer, capacity);
    if (grown == nullptr) return memory_error("cvm_realloc_message_buf", __LINE__);
    handle->buffer = static_cast<unsigned char*>(grown);
    handle->capacity = static_cast<uint32_t>(capacity);
    return true;
}

namespace {

using vx::cvm::reserve;

// Appends code, type and payload header as one item (n bytes in all, the
// header's own bytes first, then `tail` of tail_size bytes).
int append_item(cvm_message* handle, const unsigned char* head, uint32_t head_size,
                const void* tail, uint32_t tail_size, const char* operation) {
    if (handle == nullptr) return params_error(operation, "handle");
    if (handle->buffer == nullptr) return params_error(operation, "message_buf");
    if (!reserve(handle, head_size + tail_size, operation)) return 0;
    unsigned char* at = handle->buffer + handle->position;
    std::memcpy(at, head, head_size);
    if (tail_size > 0) std::memcpy(at + head_size, tail, tail_size);
    handle->position += head_size + tail_size;
    handle->used += head_size + tail_size;
    return 1;
}

int readable(const cvm_message* handle, const char* operation) {
    if (handle == nullptr) return params_error(operation, "handle");
    if (handle->buffer == nullptr) return params_error(operation, "message_buf");
    return 1;
}

uint32_t remaining(const cvm_message* handle) {
    return handle->position < handle->used ? handle->used - handle->position : 0;
}

// Checks the type byte and that `payload` bytes follow it; the position
// stays where it was when either fails.
int expect_type(cvm_message* handle, int type, uint32_t payload) {
    if (remaining(handle) < 1) return overrun_error(type);
    auto found = static_cast<signed char>(handle->buffer[handle->position]);
    if (found != type) {
        err_set_error(CVM_ERR_TYPMIS, static_cast<int>(found), type);
        return 0;
    }
    if (remaining(handle) - 1 < payload) return overrun_error(payload);
    return 1;
}

// Reads the 4-byte length of a string or binary element after checking
// that the whole element lies inside the message; the position is then on
// the data.
int read_length(cvm_message* handle, int type, uint32_t* length) {
    if (!expect_type(handle, type, 4)) return 0;
    uint32_t value = get32(handle->buffer + handle->position + 1);
    if (remaining(handle) - 5 < value) return overrun_error(value);
    handle->position += 5;
    *length = value;
    return 1;
}

int trace_mismatch(int16_t code, int expected) {
    vx_trace(DBG_BIT_GMS, "cvm: got code %d, expected %d\n", code, expected);
    return 0;
}

int allocate_handle(cvm_message** out) {
    auto* handle = new (std::nothrow) cvm_message();
    if (handle == nullptr) return memory_error("cvm_allocate_handle_intern", __LINE__);
    handle->buffer = static_cast<unsigned char*>(std::calloc(vx::cvm::kInitialCapacity, 1));
    if (handle->buffer == nullptr) {
        delete handle;
        return memory_error("cvm_allocate_handle_intern", __LINE__);
    }
    handle->capacity = vx::cvm::kInitialCapacity;
    handle->position = kHeadSize;
    handle->used = kHeadSize;
    *out = handle;
    return 1;
}

}  // namespace

namespace vx::cvm {

int params_error(const char* operation, const char* argument) {
    err_set_error(ERR_GEN_PARAMS, operation, argument);
    return 0;
}

int memory_error(const char* operation, int line) {
    err_set_error(ERR_GEN_MEMORY, operation, "cv_messages", line);
    return 0;
}

bool append_raw(cvm_message* handle, const void* bytes, uint32_t count, const char* operation) {
    if (!reserve(handle, count, operation)) return false;
    if (count > 0) std::memcpy(handle->buffer + handle->used, bytes, count);
    handle->used += count;
    return true;
}

uint32_t body_crc(const unsigned char* buffer, uint32_t used) {
    uint32_t reg = 0;
    buffer_crc(&reg, nullptr, 0);
    if (used <= kHeadSize) return buffer_crc(&reg, buffer, 0);
    return buffer_crc(&reg, buffer + kHeadSize, used - kHeadSize);
}

bool add_attachment(cvm_message* handle, int16_t code, std::unique_ptr<Attachment> record) {
    uint32_t index = static_cast<uint32_t>(handle->attachments.size());
    unsigned char head[7];
    put16(head, static_cast<uint16_t>(code));
    head[2] = record->mode == 0 ? CVM_TYPE_TEXT_ATT : CVM_TYPE_BINARY_ATT;
    put32(head + 3, index);
    try {
        if (handle->attachments.size() == handle->table_capacity)
            handle->table_capacity += kTableStep;
        handle->attachments.reserve(handle->table_capacity);
    } catch (const std::bad_alloc&) {
        return memory_error("cvm_add_attachment", __LINE__);
    }
    if (!append_item(handle, head, sizeof head, nullptr, 0, "cvm_set_att")) return false;
    handle->attachments.push_back(std::move(record));
    return true;
}

}  // namespace vx::cvm

int cvm_allocate_handle(cvm_message** handle) {
    if (handle == nullptr) return params_error("cvm_allocate_handle", "handle");
    *handle = nullptr;
    return allocate_handle(handle);
}

int cvm_read_message_to_handle(cvm_message** handle, const void* buffer, uint32_t size) {
    if (handle == nullptr) return params_error("cvm_read_message_to_handle", "handle");
    *handle = nullptr;
    if (buffer == nullptr) return params_error("cvm_read_message_to_handle", "message_buf");
    if (size < kHeadSize) return params_error("cvm_read_message_to_handle", "size");
    auto* wrapper = new (std::nothrow) cvm_message();
    if (wrapper == nullptr) return memory_error("cvm_allocate_handle_intern", __LINE__);
    wrapper->owns_buffer = false;
    wrapper->buffer = static_cast<unsigned char*>(const_cast<void*>(buffer));
    wrapper->used = wrapper->capacity = size;
    wrapper->position = kHeadSize;
    if (get32(wrapper->buffer) != vx::cvm::body_crc(wrapper->buffer, size)) {
        delete wrapper;
        err_set_error(CVM_ERR_CRC);
        return 0;
    }
    *handle = wrapper;
    return 1;
}

int cvm_init_handle(cvm_message* handle) {
    if (handle == nullptr) return params_error("cvm_init_handle", "handle");
    if (handle->buffer == nullptr) return params_error("cvm_init_handle", "message_buf");
    handle->position = kHeadSize;
    if (handle->owns_buffer) {
        handle->used = kHeadSize;
        if (handle->capacity > vx::cvm::kReuseCapacity) {
            void* cut = std::realloc(handle->buffer, vx::cvm::kReuseCapacity);
            if (cut == nullptr) return memory_error("cvm_init_handle", __LINE__);
            handle->buffer = static_cast<unsigned char*>(cut);
            handle->capacity = vx::cvm::kReuseCapacity;
        }
    } else {
        handle->used = handle->capacity;
    }
    handle->attachments.clear();
    std::vector<unsigned char>().swap(handle->recv_buffer);
    std::vector<unsigned char>().swap(handle->att_buffer);
    return 1;
}

int cvm_free_handle(cvm_message** handle) {
    if (handle == nullptr) return params_error("cvm_free_handle", "handle");
    delete *handle;
    *handle = nullptr;
    return 1;
}

int cvm_get_size(const cvm_message* handle, uint32_t* size) {
    if (handle == nullptr) return params_error("cvm_get_size", "handle");
    if (size == nullptr) return params_error("cvm_get_size", "size");
    *size = handle->used;
    return 1;
}

int cvm_get_message_ptr(const cvm_message* handle, const void** message) {
    if (handle == nullptr) return params_error("cvm_get_message_ptr", "handle");
    if (message == nullptr) return params_error("cvm_get_message_ptr", "message_ptr");
    *message = handle->buffer;
    return 1;
}

int cvm_get_number_of_attachments(const cvm_message* handle, uint32_t* count) {
    if (handle == nullptr) return params_error("cvm_get_number_of_attachments", "handle");
    if (count == nullptr)
        return params_error("cvm_get_number_of_attachments", "number_of_attachments");
    *count = static_cast<uint32_t>(handle->attachments.size());
    return 1;
}

int cvm_set_temp_dir(cvm_message* handle, const char* directory) {
    if (handle == nullptr) return params_error("cvm_set_temp_dir", "handle");
    handle->has_temp_dir = directory != nullptr;
    handle->temp_dir = directory != nullptr ? directory : "";
    return 1;
}

const char* cvm_get_temp_dir(const cvm_message* handle) {
    if (handle == nullptr || !handle->has_temp_dir) return nullptr;
    return handle->temp_dir.c_str();
}

int cvm_set_base_dir(cvm_message* handle, const char* directory) {
    if (handle == nullptr) return params_error("cvm_set_base_dir", "handle");
    handle->has_base_dir = directory != nullptr;
    handle->base_dir = directory != nullptr ? directory : "";
    return 1;
}

const char* cvm_get_base_dir(const cvm_message* handle) {
    if (handle == nullptr || !handle->has_base_dir) return nullptr;
    return handle->base_dir.c_str();
}

int cvm_set_att_buffer_size(cvm_message* handle, uint32_t size) {
    if (handle == nullptr) return params_error("cvm_set_att_buffer_size", "handle");
    if (size == 0) return params_error("cvm_set_att_buffer_size", "size");
    if (size > handle->att_buffer_size && !handle->att_buffer.empty()) {
        try {
            handle->att_buffer.resize(size + CVM_CHUNK_HEADER_SIZE);
        } catch (const std::bad_alloc&) {
            return memory_error("cvm_set_att_buffer_size", __LINE__);
        }
    }
    handle->att_buffer_size = size;
    return 1;
}

int cvm_set_recv_limits(cvm_message* handle, uint32_t max_body, int take_attachments) {
    if (handle == nullptr) return params_error("cvm_set_recv_limits", "handle");
    if (max_body < kHeadSize) return params_error("cvm_set_recv_limits", "max_body");
    handle->recv_body_limit = std::min<uint32_t>(max_body, CVM_MAX_MESSAGE_SIZE);
    handle->recv_takes_attachments = take_attachments != 0;
    return 1;
}

int cvm_set_remote_version(cvm_message* handle, double version) {
    if (handle == nullptr) return params_error("cvm_set_remote_version", "handle");
    handle->remote_version = version;
    return 1;
}

int cvm_set_int(cvm_message* handle, int16_t code, uint32_t value) {
    unsigned char item[7];
    put16(item, static_cast<uint16_t>(code));
    item[2] = CVM_TYPE_INT;
    put32(item + 3, value);
    return append_item(handle, item, sizeof item, nullptr, 0, "cvm_set_int");
}

int cvm_set_bool(cvm_message* handle, int16_t code, int value) {
    unsigned char item[4];
    put16(item, static_cast<uint16_t>(code));
    item[2] = CVM_TYPE_BOOL;
    item[3] = value != 0 ? 1 : 0;
    return append_item(handle, item, sizeof item, nullptr, 0, "cvm_set_bool");
}

int cvm_set_short(cvm_message* handle, int16_t code, uint16_t value) {
    unsigned char item[5];
    put16(item, static_cast<uint16_t>(code));
    item[2] = CVM_TYPE_SHORT;
    put16(item + 3, value);
    return append_item(handle, item, sizeof item, nullptr, 0, "cvm_set_short");
}

namespace {

int append_counted(cvm_message* handle, int16_t code, int type, const void* data, uint32_t length,
                   const char* operation) {
    unsigned char head[7];
    put16(head, static_cast<uint16_t>(code));
    head[2] = static_cast<unsigned char>(type);
    put32(head + 3, length);
    return append_item(handle, head, sizeof head, data, length, operation);
}

}  // namespace

int cvm_set_string(cvm_message* handle, int16_t code, const char* text) {
    size_t length = text != nullptr ? std::strlen(text) + 1 : 0;
    if (length > CVM_MAX_MESSAGE_SIZE) return params_error("cvm_set_string", "value");
    return append_counted(handle, code, CVM_TYPE_STRING, text, static_cast<uint32_t>(length),
                          "cvm_set_string");
}

int cvm_set_void(cvm_message* handle, int16_t code, const void* data, uint32_t length) {
    if (data == nullptr && length != 0) return params_error("cvm_set_void", "value");
    return append_counted(handle, code, CVM_TYPE_VOID, data, length, "cvm_set_void");
}

int cvm_insert_code(cvm_message* handle, int16_t code) {
    unsigned char item[2];
    put16(item, static_cast<uint16_t>(code));
    return append_item(handle, item, sizeof item, nullptr, 0, "cvm_insert_code");
}

int cvm_sign_message(cvm_message* handle) {
    if (!readable(handle, "cvm_sign_message")) return 0;
    if (!handle->owns_buffer) return params_error("cvm_sign_message", "message_buf");
    put32(handle->buffer, vx::cvm::body_crc(handle->buffer, handle->used));
    return 1;
}

int cvm_get_code(cvm_message* handle, int16_t* code) {
    if (!readable(handle, "cvm_get_code")) return 0;
    if (code == nullptr) return params_error("cvm_get_code", "item_code");
    if (remaining(handle) < 2) return overrun_error(2);
    *code = static_cast<int16_t>(get16(handle->buffer + handle->position));
    handle->position += 2;
    return 1;
}

int cvm_get_int(cvm_message* handle, uint32_t* value) {
    if (!readable(handle, "cvm_get_int")) return 0;
    if (value == nullptr) return params_error("cvm_get_int", "value");
    if (!expect_type(handle, CVM_TYPE_INT, 4)) return 0;
    *value = get32(handle->buffer + handle->position + 1);
    handle->position += 5;
    return 1;
}

int cvm_get_bool(cvm_message* handle, int* value) {
    if (!readable(handle, "cvm_get_bool")) return 0;
    if (value == nullptr) return params_error("cvm_get_bool", "value");
    if (!expect_type(handle, CVM_TYPE_BOOL, 1)) return 0;
    *value = handle->buffer[handle->position + 1] != 0 ? 1 : 0;
    handle->position += 2;
    return 1;
}

int cvm_get_short(cvm_message* handle, uint16_t* value) {
    if (!readable(handle, "cvm_get_short")) return 0;
    if (value == nullptr) return params_error("cvm_get_short", "value");
    if (!expect_type(handle, CVM_TYPE_SHORT, 2)) return 0;
    *value = get16(handle->buffer + handle->position + 1);
    handle->position += 3;
    return 1;
}

namespace {

// A heap copy of the element's data with a NUL behind it, so that a string
// sent without its terminator still ends inside the copy.
int copy_data(cvm_message* handle, uint32_t length, void** out, const char* operation) {
    *out = nullptr;
    if (length == 0) return 1;
    auto* copy = static_cast<unsigned char*>(std::malloc(size_t{length} + 1));
    const unsigned char* data = handle->buffer + handle->position;
    handle->position += length;
    if (copy == nullptr) return memory_error(operation, __LINE__);
    std::memcpy(copy, data, length);
    copy[length] = 0;
    *out = copy;
    return 1;
}

}  // namespace

int cvm_get_string(cvm_message* handle, char** text) {
    if (!readable(handle, "cvm_get_string")) return 0;
    if (text == nullptr) return params_error("cvm_get_string", "value");
    *text = nullptr;
    uint32_t length = 0;
    if (!read_length(handle, CVM_TYPE_STRING, &length)) return 0;
    void* copy = nullptr;
    int ok = copy_data(handle, length, &copy, "cvm_get_string");
    *text = static_cast<char*>(copy);
    return ok;
}

int cvm_get_string_and_length(cvm_message* handle, char** text, uint32_t* length) {
    if (!readable(handle, "cvm_get_string_and_length")) return 0;
    if (text == nullptr || length == nullptr)
        return params_error("cvm_get_string_and_length", "value");
    *text = nullptr;
    *length = 0;
    uint32_t size = 0;
    if (!read_length(handle, CVM_TYPE_STRING, &size)) return 0;
    const unsigned char* data = handle->buffer + handle->position;
    uint32_t bytes = size > 0 && data[size - 1] == 0 ? size - 1 : size;
    void* copy = nullptr;
    int ok = copy_data(handle, size, &copy, "cvm_get_string_and_length");
    *text = static_cast<char*>(copy);
    if (ok) *length = bytes;
    return ok;
}

int cvm_get_string_noalloc(cvm_message* handle, char* buffer, uint32_t buffer_size) {
    if (!readable(handle, "cvm_get_string_noalloc")) return 0;
    if (buffer == nullptr || buffer_size == 0)
        return params_error("cvm_get_string_noalloc", "value");
    uint32_t start = handle->position;
    uint32_t length = 0;
    if (!read_length(handle, CVM_TYPE_STRING, &length)) return 0;
    const unsigned char* data = handle->buffer + handle->position;
    bool terminated = length > 0 && data[length - 1] == 0;
    uint64_t need = uint64_t{length} + (terminated ? 0 : 1);
    if (need > buffer_size) {
        handle->position = start;
        err_set_error(CVM_ERR_BADHEAD, static_cast<int>(length), "a string that fits the buffer");
        return 0;
    }
    std::memcpy(buffer, data, length);
    if (!terminated) buffer[length] = 0;
    handle->position += length;
    return 1;
}

int cvm_get_void(cvm_message* handle, void** data, uint32_t* length) {
    if (!readable(handle, "cvm_get_void")) return 0;
    if (data == nullptr || length == nullptr) return params_error("cvm_get_void", "value");
    *data = nullptr;
    *length = 0;
    uint32_t size = 0;
    if (!read_length(handle, CVM_TYPE_VOID, &size)) return 0;
    int ok = copy_data(handle, size, data, "cvm_get_void");
    if (ok) *length = size;
    return ok;
}

int cvm_skip_element(cvm_message* handle) {
    if (!readable(handle, "cvm_skip_element")) return 0;
    if (remaining(handle) < 1) return overrun_error(1);
    auto type = static_cast<signed char>(handle->buffer[handle->position]);
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    int flag = 0;
    void* copy = nullptr;
    char* text = nullptr;
    int ok = 0;
    switch (type) {
        case CVM_TYPE_INT:
            return cvm_get_int(handle, &u32);
        case CVM_TYPE_BOOL:
            return cvm_get_bool(handle, &flag);
        case CVM_TYPE_SHORT:
            return cvm_get_short(handle, &u16);
        case CVM_TYPE_STRING:
            ok = cvm_get_string(handle, &text);
            cv_free(&text);
            return ok;
        case CVM_TYPE_VOID:
            ok = cvm_get_void(handle, &copy, &u32);
            cv_free(&copy);
            return ok;
        case CVM_TYPE_TEXT_ATT:
        case CVM_TYPE_BINARY_ATT:
            ok = cvm_get_att(handle, &text, &u32);
            cv_free(&text);
            return ok;
        default:
            vx_trace(DBG_BIT_GMS, "unknown cvm type %d\n", type);
            if (remaining(handle) < 2) return overrun_error(2);
            handle->position += 2;
            return 1;
    }
}

int cvm_verify_type(cvm_message* handle, int expected) {
    int16_t code = 0;
    if (!cvm_get_code(handle, &code)) return 0;
    return code == expected ? 1 : trace_mismatch(code, expected);
}

int cvm_get_int_by_code(cvm_message* handle, int expected, uint32_t* value) {
    return cvm_verify_type(handle, expected) && cvm_get_int(handle, value);
}

int cvm_get_bool_by_code(cvm_message* handle, int expected, int* value) {
    return cvm_verify_type(handle, expected) && cvm_get_bool(handle, value);
}

int cvm_get_string_by_code(cvm_message* handle, int expected, char** text) {
    return cvm_verify_type(handle, expected) && cvm_get_string(handle, text);
}

int cvm_get_string_noalloc_by_code(cvm_message* handle, int expected, char* buffer,
                                   uint32_t buffer_size) {
    return cvm_verify_type(handle, expected) && cvm_get_string_noalloc(handle, buffer, buffer_size);
}
