// Typed messages: building, taking apart, and the packed error stack.
//
// Element: code (1 byte), size (2 bytes, network order), type (1 byte),
// then the value. A stream element's size field holds, once closed, its
// count; a structure element's, the number of elements that belong to it.
// Every write is bounded by the buffer's recorded size and every read by
// the bytes received, so a lying size field fails the message instead of
// reaching past it.
#include "baselib/gm_messages.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "baselib/errors.h"
#include "baselib/general_api.h"
#include "general_api_internal.h"
#include "module_frame.h"
#include "module_list.h"
#include "trace.h"

namespace {

constexpr size_t kElementHeader = 4;
constexpr uint32_t kMaxFieldValue = 0xFFFF;
constexpr size_t kUnbounded = INT32_MAX;

struct GmState {
    uint32_t header_length = 0;
    // The message being built.
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    int32_t length = 0;
    bool failed = false;  // an element did not fit: the message is unusable
    bool closed = false;
    bool in_stream = false;
    uint8_t stream_type = 0;
    uint32_t stream_count = 0;
    size_t stream_size_pos = 0;
    bool in_struct = false;
    uint32_t struct_count = 0;
    size_t struct_size_pos = 0;
    // The message taken apart last. The handle is checked by its serial,
    // so one freed behind our back is never mistaken for ours.
    GAhandle received = -1;
    uint64_t received_serial = 0;
    bool struct_selected = false;
    uint8_t selected_code = 0;
};

// The user routines, one set for the whole process.
struct UserRoutines {
    gm_get_buffer_fn get_buffer = nullptr;
    gm_write_header_fn write_header = nullptr;
    gm_send_fn send = nullptr;
    uint32_t buffer_size = 0;  // 0: not known
};

constinit std::mutex g_routines_lock;
constinit UserRoutines g_routines;
static_assert(std::is_trivially_destructible_v<std::mutex>);

UserRoutines routines() {
    std::lock_guard<std::mutex> lock(g_routines_lock);
    return g_routines;
}

}  // namespace

VX_MODULE_FRAME(gm, GmState, vx::kSlotTypedMsg)

namespace {

void start_message(GmState* state, void* buffer, size_t capacity, int32_t length) {
    state->buffer = static_cast<uint8_t*>(buffer);
    state->capacity = capacity;
    state->length = length;
    state->failed = false;
    state->closed = false;
    state->in_stream = false;
    state->in_struct = false;
}

int fail_message(GmState* state, const char* why) {
    if (!state->failed) vx_trace(DBG_BIT_GMS, "gm - message abandoned: %s\n", why);
    state->failed = true;
    return 0;
}

void put_u16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint32_t get_u16(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 8) | at[1];
}

// Value bytes of an element; -1 when it cannot be encoded.
long element_value_size(int type, const void* value, int size) {
    switch (type) {
        case GM_CHAR:
        case GM_STREAM:
        case GM_STRUCT:
            return value != nullptr ? 1 : -1;
        case GM_SHORT:
            return value != nullptr ? 2 : -1;
        case GM_INT:
        case GM_LONG:
            return value != nullptr ? 4 : -1;
        case GM_STRING:
            return value != nullptr
                       ? static_cast<long>(std::strlen(static_cast<const char*>(value))) + 1
                       : 0;
        case GM_VOID:
            if (value == nullptr) return 0;
            return size >= 0 ? size : -1;
        default:
            return -1;
    }
}

GAhandle received_handle(GmState* state) {
    if (state == nullptr || state->received < 0) return -1;
    if (vx::api::handle_serial(state->received) != state->received_serial) {
        state->received = -1;  // freed by someone else
        return -1;
    }
    return state->received;
}

void drop_received(GmState* state) {
    GAhandle handle = received_handle(state);
    if (handle >= 0) api_free_handle(handle);
    state->received = -1;
    state->received_serial = 0;
}

int get_received(int code, int type, void* value, int* size) {
    GmState* state = gm_local_vars();
    GAhandle handle = received_handle(state);
    if (handle < 0) return 0;
    // A structure's elements are parameters (structure code x 256) + code,
    // reached by that full number or, while the structure is selected, by
    // their own code.
    int id = code;
    if (state->struct_selected) id += state->selected_code * 256;
    return api_get_param(handle, id, type, value, size);
}

// ---------------------------------------------------------------------------
// Taking a message apart

int width_of(int type) {
    switch (type) {
        case GM_CHAR:
            return 1;
        case GM_SHORT:
            return 2;
        case GM_INT:
        case GM_LONG:
            return 4;
        default:
            return 0;
    }
}

struct Reader {
    const uint8_t* data;
    size_t length;
    size_t pos = 0;
    GAhandle handle;

    bool has(size_t bytes) const { return length - pos >= bytes; }
};

struct Element {
    uint8_t code;
    uint32_t size;
    int type;
};

bool read_element_header(Reader& reader, Element& element) {
    if (!reader.has(kElementHeader)) return false;
    const uint8_t* at = reader.data + reader.pos;
    element.code = at[0];
    element.size = get_u16(at + 1);
    element.type = static_cast<int8_t>(at[3]);
    reader.pos += kElementHeader;
    return true;
}

// A number in network order, of the element type's width, in host order.
void number_to_host(int type, const uint8_t* from, uint8_t* to) {
    if (type == GM_SHORT) {
        uint16_t value;
        std::memcpy(&value, from, 2);
        value = ntohs(value);
        std::memcpy(to, &value, 2);
    } else if (type == GM_INT || type == GM_LONG) {
        uint32_t value;
        std::memcpy(&value, from, 4);
        value = ntohl(value);
        std::memcpy(to, &value, 4);
    } else {
        to[0] = from[0];
    }
}

bool store_scalar(Reader& reader, int id, const Element& element) {
    static constexpr int kApiType[] = {API_PARAM_CHAR, API_PARAM_SHORT, API_PARAM_INT,
                                       API_PARAM_LONG};
    if (element.size != static_cast<uint32_t>(width_of(element.type)) ||
        !reader.has(element.size)) {
        return false;
    }
    uint8_t host[4];
    number_to_host(element.type, reader.data + reader.pos, host);
    reader.pos += element.size;
    return api_set_param(reader.handle, id, kApiType[element.type], host, 0) != 0;
}

bool store_string(Reader& reader, int id, const Element& element) {
    if (!reader.has(element.size)) return false;
    const char* text = nullptr;
    if (element.size > 0) {
        text = reinterpret_cast<const char*>(reader.data + reader.pos);
        if (text[element.size - 1] != '\0') return false;  // unterminated
    }
    reader.pos += element.size;
    return api_set_param(reader.handle, id, API_PARAM_STR, text, 0) != 0;
}

bool store_bytes(Reader& reader, int id, const Element& element) {
    if (!reader.has(element.size)) return false;
    const uint8_t* bytes = element.size > 0 ? reader.data + reader.pos : nullptr;
    reader.pos += element.size;
    return api_set_param(reader.handle, id, API_PARAM_VOID, bytes,
                         static_cast<int>(element.size)) != 0;
}

// Reads a stream into one byte parameter under its own code. `consumed`
// gets the number of elements it took, the stream element included.
bool read_stream(Reader& reader, const Element& stream, uint32_t& consumed) {
    consumed = 1;
    if (!reader.has(1)) return false;
    int type = reader.data[reader.pos++];
    if (type > GM_STRING) return false;
    uint32_t count = stream.size;
    if (count == 0) return true;  // an empty stream gives no parameter
    size_t unit = type == GM_STRING ? 1 : static_cast<size_t>(width_of(type));
    std::vector<uint8_t> array;
    try {
        array.resize(count * unit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t filled = 0;
    uint32_t taken = 0;
    while (reader.pos < reader.length && taken < count) {
        Element element{};
        if (!read_element_header(reader, element)) return false;
        if (element.code != stream.code || element.type != type) return false;
        if (type != GM_STRING && element.size != unit) return false;
        if (!reader.has(element.size) || array.size() - filled < element.size) return false;
        if (type == GM_STRING) {
            if (element.size > 0)
                std::memcpy(&array[filled], reader.data + reader.pos, element.size);
            taken += element.size;
        } else {
            number_to_host(type, reader.data + reader.pos, &array[filled]);
            ++taken;
        }
        filled += element.size;
        reader.pos += element.size;
        ++consumed;
    }
    return api_set_param(reader.handle, stream.code, API_PARAM_VOID,
                         filled > 0 ? array.data() : nullptr, static_cast<int>(filled)) != 0;
}

bool read_elements(Reader& reader) {
    bool in_struct = false;
    uint32_t struct_code = 0;
    uint32_t remaining = 0;
    while (reader.pos < reader.length) {
        Element element{};
        if (!read_element_header(reader, element)) return false;
        if (element.type < 0 || element.type > GM_STRUCT) return false;
        if (element.type == GM_STRUCT) {
            if (!reader.has(1)) return false;
            ++reader.pos;  // the caller's value byte
            struct_code = element.code;
            remaining = element.size;
            in_struct = remaining > 0;
            continue;
        }
        int id = in_struct ? static_cast<int>(struct_code * 256 + element.code) : element.code;
        uint32_t consumed = 1;
        bool ok;
        switch (element.type) {
            case GM_STRING:
                ok = store_string(reader, id, element);
                break;
            case GM_VOID:
                ok = store_bytes(reader, id, element);
                break;
            case GM_STREAM:
                ok = read_stream(reader, element, consumed);
                break;
            default:
                ok = store_scalar(reader, id, element);
                break;
        }
        if (!ok) return false;
        if (in_struct) {
            remaining = consumed >= remaining ? 0 : remaining - consumed;
            in_struct = remaining > 0;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Building

int open_group(GmState* state, int code, int type, uint8_t value) {
    if (state == nullptr || state->buffer == nullptr) return 0;
    bool& open = type == GM_STREAM ? state->in_stream : state->in_struct;
    if (open) return fail_message(state, "streams and structures do not nest in their own kind");
    uint32_t& counter = type == GM_STREAM ? state->stream_count : state->struct_count;
    open = true;
    counter = 0;
    return gm_add_to_message(code, type, &value, 1);
}

int close_group(int type) {
    GmState* state = gm_local_vars();
    if (state == nullptr || state->buffer == nullptr) return 0;
    bool& open = type == GM_STREAM ? state->in_stream : state->in_struct;
    if (!open) return 0;
    open = false;
    if (state->failed) return 0;
    uint32_t counter = type == GM_STREAM ? state->stream_count : state->struct_count;
    size_t at = type == GM_STREAM ? state->stream_size_pos : state->struct_size_pos;
    put_u16(state->buffer + at, counter - 1);  // the group's own element counted itself
    return 1;
}

int add_number(int code, int type, uint32_t host) {
    if (type == GM_SHORT) {
        uint16_t value = htons(static_cast<uint16_t>(host));
        return gm_add_to_message(code, type, &value, 2);
    }
    uint32_t value = htonl(host);
    return gm_add_to_message(code, type, &value, 4);
}

// Reads the structure `code` with the given getters, the earlier selection
// kept.
template <typename Body>
int in_struct(int code, Body body) {
    GmState* state = gm_local_vars();
    if (state == nullptr) return 0;
    bool was_selected = state->struct_selected;
    uint8_t was_code = state->selected_code;
    gm_start_struct(code);
    int found = body();
    state->struct_selected = was_selected;
    state->selected_code = was_code;
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and buffers

void gm_init(gm_get_buffer_fn get_buffer, gm_write_header_fn write_header, gm_send_fn send,
             uint32_t header_length) {
    gm_init_sized(get_buffer, write_header, send, header_length, 0);
}

void gm_init_sized(gm_get_buffer_fn get_buffer, gm_write_header_fn write_header, gm_send_fn send,
                   uint32_t header_length, uint32_t buffer_size) {
    {
        std::lock_guard<std::mutex> lock(g_routines_lock);
        g_routines = UserRoutines{get_buffer, write_header, send, buffer_size};
    }
    GmState* state = gm_local_vars();
    if (state != nullptr) state->header_length = header_length;
}

void gm_init_message(void* buffer) {
    GmState* state = gm_local_vars();
    if (state != nullptr) start_message(state, buffer, kUnbounded, 0);
}

void gm_init_message_sized(void* buffer, uint32_t size) {
    GmState* state = gm_local_vars();
    if (state != nullptr) start_message(state, buffer, std::min<size_t>(size, kUnbounded), 0);
}

int gm_init_message_buf(int code, int type) {
    GmState* state = gm_local_vars();
    if (state == nullptr) return 0;
    UserRoutines user = routines();
    void* buffer = user.get_buffer != nullptr ? user.get_buffer() : nullptr;
    if (buffer == nullptr) {
        vx_trace(DBG_BIT_GMS, "gm_get_user_buffer() - No buffer space available. aborting...\n");
        return 0;
    }
    size_t capacity = user.buffer_size != 0 ? user.buffer_size : kUnbounded;
    if (state->header_length > capacity) {
        vx_trace(DBG_BIT_GMS, "gm_init_message_buf() - header longer than the buffer\n");
        return 0;
    }
    if (user.write_header != nullptr) {
        user.write_header(buffer, static_cast<unsigned char>(code & 0xFF),
                          static_cast<signed char>(type), 0);
    }
    start_message(state, buffer, capacity, static_cast<int32_t>(state->header_length));
    return 1;
}

int gm_close_message() {
    GmState* state = gm_local_vars();
    if (state == nullptr || state->buffer == nullptr || state->closed) return 0;
    state->closed = true;
    if (state->failed) return 0;
    gm_send_fn send = routines().send;
    if (send == nullptr) {
        vx_trace(DBG_BIT_GMS, "gm_close_message() - no send routine\n");
        return 0;
    }
    return send(state->buffer, state->length);
}

int gm_end_message() {
    GmState* state = gm_local_vars();
    if (state == nullptr) return -1;
    state->closed = true;
    return state->failed ? -1 : state->length;
}

void* gm_get_message_buf() {
    GmState* state = gm_local_vars();
    return state != nullptr ? state->buffer : nullptr;
}

int gm_get_message_len() {
    GmState* state = gm_local_vars();
    return state != nullptr ? state->length : 0;
}

// ---------------------------------------------------------------------------
// Adding elements

int gm_add_to_message(int code, int type, const void* value, int size) {
    GmState* state = gm_local_vars();
    if (state == nullptr || state->buffer == nullptr) return 0;
    if (state->failed) return 0;
    long value_size = element_value_size(type, value, size);
    if (value_size < 0 || value_size > static_cast<long>(kMaxFieldValue)) {
        return fail_message(state, "element cannot be encoded");
    }
    auto bytes = static_cast<uint32_t>(value_size);
    size_t at = static_cast<size_t>(state->length);
    if (state->capacity < at || state->capacity - at < kElementHeader + bytes) {
        return fail_message(state, "buffer too small");
    }
    // Counts of the open groups; each must still fit its size field once
    // the group's own element is taken off.
    uint32_t stream_count = state->stream_count;
    if (state->in_stream) stream_count += (type == GM_STRING || type == GM_VOID) ? bytes : 1;
    uint32_t struct_count = state->struct_count + (state->in_struct ? 1 : 0);
    if (stream_count > kMaxFieldValue + 1 || struct_count > kMaxFieldValue + 1) {
        return fail_message(state, "too many elements in a stream or structure");
    }
    state->stream_count = stream_count;
    state->struct_count = struct_count;

    uint8_t* out = state->buffer + at;
    out[0] = static_cast<uint8_t>(code & 0xFF);
    put_u16(out + 1, bytes);
    if (type == GM_STREAM) state->stream_size_pos = at + 1;
    if (type == GM_STRUCT) state->struct_size_pos = at + 1;
    out[3] = static_cast<uint8_t>(type);
    if (bytes > 0) std::memcpy(out + kElementHeader, value, bytes);
    state->length += static_cast<int32_t>(kElementHeader + bytes);
    return 1;
}

int gm_add_char_to_message(int code, char value) {
    return gm_add_to_message(code, GM_CHAR, &value, 1);
}

int gm_add_short_to_message(int code, int16_t value) {
    return add_number(code, GM_SHORT, static_cast<uint16_t>(value));
}

int gm_add_int_to_message(int code, int32_t value) {
    return add_number(code, GM_INT, static_cast<uint32_t>(value));
}

int gm_add_long_to_message(int code, int32_t value) {
    return add_number(code, GM_LONG, static_cast<uint32_t>(value));
}

int gm_add_str_to_message(int code, const char* text) {
    return gm_add_to_message(code, GM_STRING, text, 0);
}

int gm_add_void_to_message(int code, const void* value, int size) {
    return gm_add_to_message(code, GM_VOID, value, size);
}

int gm_add_date_to_message(int code, const zltime* value) {
    return add_zltime_to_message(code, value);
}

int gm_add_old_date_to_message(int code, const zltime_old* value) {
    return add_zltime_old_to_message(code, value);
}

int gm_init_message_stream(int code, int element_type) {
    GmState* state = gm_local_vars();
    if (state == nullptr || state->buffer == nullptr) return 0;
    if (element_type < GM_CHAR || element_type > GM_STRING) {
        return fail_message(state, "stream of an unknown type");
    }
    state->stream_type = static_cast<uint8_t>(element_type);
    return open_group(state, code, GM_STREAM, state->stream_type);
}

int gm_close_stream() {
    return close_group(GM_STREAM);
}

int gm_init_struct(int code, int value) {
    return open_group(gm_local_vars(), code, GM_STRUCT, static_cast<uint8_t>(value));
}

int gm_close_struct() {
    return close_group(GM_STRUCT);
}

// ---------------------------------------------------------------------------
// Reading

int gm_disassemble_message(const void* data, int length) {
    GmState* state = gm_local_vars();
    if (state == nullptr) return 0;
    state->struct_selected = false;
    drop_received(state);
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    GAhandle handle;
    if (!api_allocate_handle(&handle, API_KIND_SHR)) return 0;
    state->received = handle;
    state->received_serial = vx::api::handle_serial(handle);
    Reader reader{static_cast<const uint8_t*>(data), static_cast<size_t>(length), 0, handle};
    if (!read_elements(reader)) {
        vx_trace(DBG_BIT_GMS, "gm_disassemble_message() - malformed message at byte %zu\n",
                 reader.pos);
        return 0;
    }
    return 1;
}

GAhandle gm_push(void) {
    GmState* state = gm_local_vars();
    GAhandle handle = received_handle(state);
    if (state != nullptr) {
        state->received = -1;
        state->received_serial = 0;
    }
    return handle;
}

void gm_pop(GAhandle saved) {
    GmState* state = gm_local_vars();
    if (state == nullptr) return;
    drop_received(state);
    if (saved < 0) return;
    state->received = saved;
    state->received_serial = vx::api::handle_serial(saved);
}

int gm_get_char_param(int code, char* value) {
    return get_received(code, API_PARAM_CHAR, value, nullptr);
}

int gm_get_short_param(int code, int16_t* value) {
    return get_received(code, API_PARAM_SHORT, value, nullptr);
}

int gm_get_int_param(int code, int32_t* value) {
    return get_received(code, API_PARAM_INT, value, nullptr);
}

int gm_get_long_param(int code, int32_t* value) {
    return get_received(code, API_PARAM_LONG, value, nullptr);
}

int gm_get_str_param(int code, const char** value) {
    const void* found = nullptr;
    int size = 0;
    if (!get_received(code, API_PARAM_STR, &found, &size)) return 0;
    // A parameter of another type (a number or bytes a peer sent where a
    // text belongs) has no NUL of its own: read as a text, it would be read
    // past its end.
    const auto* text = static_cast<const char*>(found);
    if (text != nullptr && (size <= 0 || text[size - 1] != '\0')) return 0;
    if (value != nullptr) *value = text;
    return 1;
}

int gm_get_void_param(int code, const void** value) {
    return get_received(code, API_PARAM_VOID, value, nullptr);
}

int gm_get_void_param_sized(int code, const void** value, int* size) {
    return get_received(code, API_PARAM_VOID, value, size);
}

int gm_get_date_param(int code, zltime* value) {
    return get_zltime_from_message(code, value);
}

int gm_get_old_date_param(int code, zltime_old* value) {
    return get_zltime_old_from_message(code, value);
}

void gm_start_struct(int code) {
    GmState* state = gm_local_vars();
    if (state == nullptr) return;
    state->struct_selected = true;
    state->selected_code = static_cast<uint8_t>(code & 0xFF);
}

void gm_stop_struct() {
    GmState* state = gm_local_vars();
    if (state != nullptr) state->struct_selected = false;
}

void gm_clean() {
    GmState* state = gm_local_vars();
    if (state == nullptr) return;
    drop_received(state);
    state->struct_selected = false;
}

// ---------------------------------------------------------------------------
// The packed error stack

int gm_pack_error_stack(void* buffer, int start) {
    if (start) gm_init_message_sized(buffer, GM_PACKED_ERROR_STACK_MAX);
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count = 0;
    if (!err_get_stack_desc(&entries, &bytes, &count) || entries == nullptr) count = 0;
    int ok = gm_add_int_to_message(GM_ERR_STACK_VERSION, 0) &&
             gm_add_int_to_message(GM_ERR_STACK_COUNT, count);
    if (ok && count > 0) {
        ok = gm_init_message_stream(GM_ERR_STACK_CODES, GM_INT);
        for (int i = 0; ok && i < count; ++i)
            ok = gm_add_int_to_message(GM_ERR_STACK_CODES, entries[i].code);
        ok = ok && gm_close_stream() && gm_init_message_stream(GM_ERR_STACK_TEXTS, GM_STRING);
        for (int i = 0; ok && i < count; ++i) {
            const err_stack_entry& entry = entries[i];
            std::string text(entry.text, strnlen(entry.text, sizeof entry.text - 1));
            ok = gm_add_str_to_message(GM_ERR_STACK_TEXTS, text.c_str());
        }
        ok = ok && gm_close_stream();
    }
    if (!ok) return -1;
    return start ? gm_end_message() : 0;
}

int gm_unpack_error_stack(const void* data, int length) {
    if (data != nullptr) {
        int result = gm_disassemble_message(data, length);
        if (!result) {
            gm_clean();
            return result;
        }
    }
    gm_stop_struct();
    int32_t count = 0;
    const void* codes = nullptr;
    const void* texts = nullptr;
    int codes_size = 0;
    int texts_size = 0;
    if (!gm_get_int_param(GM_ERR_STACK_COUNT, &count) ||
        (count != 0 && (!gm_get_void_param_sized(GM_ERR_STACK_CODES, &codes, &codes_size) ||
                        !gm_get_void_param_sized(GM_ERR_STACK_TEXTS, &texts, &texts_size)))) {
        vx_trace(DBG_BIT_ERRMSG, "gm_unpack_error_stack() - no error stack in the message\n");
        gm_clean();
        return 0;
    }
    vx_trace(DBG_BIT_ERRMSG, "gm_unpack_error_stack() - %d entries\n", count);
    const auto* text_bytes = static_cast<const char*>(texts);
    size_t text_pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        size_t code_at = static_cast<size_t>(i) * sizeof(int32_t);
        if (code_at + sizeof(int32_t) > static_cast<size_t>(codes_size)) break;
        if (text_pos >= static_cast<size_t>(texts_size)) break;
        const char* text = text_bytes + text_pos;
        size_t room = static_cast<size_t>(texts_size) - text_pos;
        size_t text_length = strnlen(text, room);
        text_pos += text_length + 1;
        err_stack_entry entry;
        std::memcpy(&entry.code, static_cast<const uint8_t*>(codes) + code_at, sizeof entry.code);
        size_t kept = std::min<size_t>(text_length, ERR_ENTRY_TEXT_SIZE - 1);
        std::memcpy(entry.text, text, kept);
        entry.text[kept] = '\0';
        vx_trace(DBG_BIT_ERRMSG, "gm_unpack_error_stack() - entry %d: %d %s\n", i, entry.code,
                 entry.text);
        err_add_raw_error(&entry);
    }
    gm_clean();
    return 1;
}

// ---------------------------------------------------------------------------
// Time values

int add_zltime_to_message(int code, const zltime* value) {
    if (value == nullptr) return 0;
    return gm_init_struct(code, 1) && gm_add_long_to_message(0, value->seconds) &&
           gm_add_int_to_message(1, value->offset) && gm_close_struct();
}

int get_zltime_from_message(int code, zltime* value) {
    if (value == nullptr) return 0;
    int32_t seconds = 0;
    int32_t offset = 0;
    int found = in_struct(
        code, [&] { return gm_get_long_param(0, &seconds) && gm_get_int_param(1, &offset); });
    if (found) *value = zltime{seconds, offset};
    return found;
}

int add_zltime_old_to_message(int code, const zltime_old* value) {
    if (value == nullptr) return 0;
    const int32_t fields[] = {value->tm_sec,  value->tm_min,  value->tm_hour,
                              value->tm_mday, value->tm_mon,  value->tm_year,
                              value->tm_wday, value->tm_yday, value->tm_isdst};
    int ok = gm_init_struct(code, 1);
    for (int i = 0; ok && i < 9; ++i) ok = gm_add_int_to_message(i, fields[i]);
    return ok && gm_close_struct();
}

int get_zltime_old_from_message(int code, zltime_old* value) {
    if (value == nullptr) return 0;
    int32_t fields[9];
    int found = in_struct(code, [&] {
        for (int i = 0; i < 9; ++i) {
            if (!gm_get_int_param(i, &fields[i])) return 0;
        }
        return 1;
    });
    if (found) {
        *value = zltime_old{fields[0], fields[1], fields[2], fields[3], fields[4],
                            fields[5], fields[6], fields[7], fields[8]};
    }
    return found;
}
