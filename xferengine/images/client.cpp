// Running a transfer command the way the host programs and the command
// library do: image 1, then image 2 on the context it prepared, each
// through the process runner in the calling thread.
#include <cstdint>
#include <cstring>
#include <string>

#include "baselib.h"
#include "core/error_h.h"
#include "core/settings.h"
#include "images/images.h"
#include "xferengine.h"

namespace {

using namespace zl;

void set_null_text(GAhandle handle, int id) {
    api_set_param(handle, id, API_PARAM_STR, nullptr, 0);
}

// A handle of the engine library run in this process.
bool image_handle(GAhandle* handle, int function) {
    if (!api_allocate_handle(handle, API_KIND_SHR)) return false;
    if (!api_set_shr_image_name(*handle, zl_library_path().c_str()) ||
        !api_set_shr_function(*handle, function)) {
        api_free_handle(*handle);
        *handle = -1;
        return false;
    }
    api_set_int_param(*handle, 0, 1);
    api_set_str_param(*handle, 12, "ZLANE");
    api_set_int_param(*handle, 16, 0);
    for (int id : {22, 23, 24, 25, 26}) set_null_text(*handle, id);
    return true;
}

int int_result(GAhandle handle, int id, int fallback) {
    int32_t value = 0;
    return api_get_int_param(handle, id, &value) ? value : fallback;
}

void text_result(GAhandle handle, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    const char* text = nullptr;
    if (!api_get_str_param(handle, 39, &text) || text == nullptr) text = err_get_error_msg();
    std::strncpy(out, text != nullptr ? text : "", static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
}

// A run that gave no results at all (a missing image, a failed start).
int no_results(int* full_status, char* message, int size) {
    if (full_status != nullptr) *full_status = 0;
    if (message != nullptr && size > 0) {
        std::strncpy(message, err_get_error_msg(), static_cast<size_t>(size) - 1);
        message[size - 1] = '\0';
    }
    return 0;
}

}  // namespace

int xferengine_run_command(const char* line, zlw_user_routine routine, int* full_status,
                           char* message, int size) {
    if (full_status != nullptr) *full_status = 0;
    if (message != nullptr && size > 0) message[0] = '\0';
    api_init();
    GAhandle command = -1;
    if (!image_handle(&command, 1)) return no_results(full_status, message, size);
    std::string text = std::string("zlane ") + (line != nullptr ? line : "");
    api_set_str_param(command, 1, text.c_str());
    api_wait_shr(command);
    int short_status = int_result(command, 3, -1);
    if (short_status < 0) {
        api_free_handle(command);
        return no_results(full_status, message, size);
    }
    // A command that was served (or refused) needs no go-ahead.
    int complete = int_result(command, 20, 0);
    if (complete || short_status != 1) {
        if (full_status != nullptr) *full_status = int_result(command, 4, 0);
        text_result(command, message, size);
        api_free_handle(command);
        return short_status;
    }
    const char* context_name = nullptr;
    api_get_str_param(command, 2, &context_name);
    std::string context = context_name != nullptr ? context_name : "";
    const void* buffer = nullptr;
    int buffer_size = 0;
    std::string image;
    if (api_get_param(command, 36, API_PARAM_VOID, &buffer, &buffer_size) && buffer != nullptr &&
        buffer_size > 0 && context.empty()) {
        image.assign(static_cast<const char*>(buffer), static_cast<size_t>(buffer_size));
    }
    api_free_handle(command);

    return xferengine_run_go_ahead(
        context.empty() ? nullptr : context.c_str(), image.empty() ? nullptr : image.data(),
        static_cast<int>(image.size()), routine, full_status, message, size);
}

int xferengine_run_go_ahead(const char* context, const void* image, int image_size,
                            zlw_user_routine routine, int* full_status, char* message, int size) {
    if (full_status != nullptr) *full_status = 0;
    if (message != nullptr && size > 0) message[0] = '\0';
    api_init();
    GAhandle go = -1;
    if (!image_handle(&go, 2)) return no_results(full_status, message, size);
    if (context == nullptr || *context == '\0') {
        set_null_text(go, 2);
    } else {
        api_set_str_param(go, 2, context);
    }
    if (image != nullptr && image_size > 0) api_set_void_param(go, 36, image, image_size);
    api_set_int_param(go, 15, 0);
    api_set_int_param(go, 18, 0);
    uint64_t address = reinterpret_cast<uintptr_t>(routine);
    if (routine != nullptr) api_set_void_param(go, 37, &address, sizeof address);
    api_wait_shr(go);
    int short_status = int_result(go, 3, -1);
    if (short_status < 0) {
        api_free_handle(go);
        return no_results(full_status, message, size);
    }
    if (full_status != nullptr) *full_status = int_result(go, 4, 0);
    text_result(go, message, size);
    api_free_handle(go);
    return short_status;
}

const char* xferengine_library_path() {
    static thread_local std::string path;
    path = zl_library_path();
    return path.c_str();
}
