// Work buffers.
#include "wire/buffers.h"

#include <cstdlib>

#include "baselib.h"
#include "core/error_h.h"
#include "frame/module_frame.h"
#include "xferengine.h"

namespace {

enum { kData, kNet, kCompressed, kMessage, kModelCrc, kBufferCount };

struct BuffersState {
    unsigned char* buffers[kBufferCount] = {};
    ~BuffersState() {
        for (unsigned char*& b : buffers) {
            std::free(b);
            b = nullptr;
        }
    }
};

ZL_MODULE_FRAME(bu, BuffersState)

constexpr const char* kNames[kBufferCount] = {
    "bu_get_data_buf_addr", "bu_get_net_buf_addr", "bu_get_compressed_buf_addr",
    "bu_get_message_buf_addr", "bu_get_model_crc_buf_addr"};

unsigned char* buffer(int which, const char* label) {
    BuffersState* s = bu_local_vars();
    if (s == nullptr) return nullptr;
    if (label != nullptr) new_dbg_str(ZLMEM, "%s", label);
    if (s->buffers[which] == nullptr) {
        new_dbg_str(ZLMEM, "%s() - going to allocate first time \n", kNames[which]);
        s->buffers[which] = static_cast<unsigned char*>(std::calloc(1, zl::kWorkBufferSize));
        if (s->buffers[which] == nullptr) {
            err_add_error(zl::kZlMalloc);
            check_error(zl::kEventControl, 0, 0);
        }
    }
    return s->buffers[which];
}

}  // namespace

namespace zl {

unsigned char* bu_data_buf(const char* label) {
    return buffer(kData, label);
}
unsigned char* bu_net_buf(const char* label) {
    return buffer(kNet, label);
}
unsigned char* bu_compressed_buf(const char* label) {
    return buffer(kCompressed, label);
}
unsigned char* bu_message_buf(const char* label) {
    return buffer(kMessage, label);
}
unsigned char* bu_model_crc_buf(const char* label) {
    return buffer(kModelCrc, label);
}

}  // namespace zl

void* bu_get_data_buf_addr(const char* label) {
    return zl::bu_data_buf(label);
}
void* bu_get_net_buf_addr(const char* label) {
    return zl::bu_net_buf(label);
}
void* bu_get_compressed_buf_addr(const char* label) {
    return zl::bu_compressed_buf(label);
}
void* bu_get_message_buf_addr(const char* label) {
    return zl::bu_message_buf(label);
}
void* bu_get_model_crc_buf_addr(const char* label) {
    return zl::bu_model_crc_buf(label);
}

void bu_free_all() {
    BuffersState* s = bu_local_vars();
    if (s == nullptr) return;
    for (unsigned char*& b : s->buffers) {
        std::free(b);
        b = nullptr;
    }
}

void bu_forget_all() {
    // The pointers of a parent's buffers are dropped without freeing them:
    // they were never this run's. In this build every thread allocates its
    // own, so forgetting means freeing what the thread holds.
    bu_free_all();
}
