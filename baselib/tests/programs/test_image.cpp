// A shareable image for the runner tests.
//   0 echo:     parameter 1 (text) comes back as parameter 2 with "!" added;
//               writes "image out" and "image err" to its standard output
//               and error
//   1 fail:     fails with its own message
//   2 sleep:    sleeps parameter 1 seconds
//   3 callback: sends callback 7 with the text "hello", then succeeds
//   4 secrets:  parameter 2 tells whether a password reached the image
#include <unistd.h>

#include <cstdio>
#include <string>

#include "baselib.h"
#include "baselib/shr_entry.h"

namespace {

int echo(GAhandle handle) {
    const char* text = nullptr;
    if (!api_get_str_param(handle, 1, &text)) return 0;
    std::printf("image out\n");
    std::fflush(stdout);
    std::fprintf(stderr, "image err\n");
    std::string answer = std::string(text) + "!";
    return api_set_str_param(handle, 2, answer.c_str());
}

int fail(GAhandle) {
    err_add_error(API_ERR_GENERAL, "the image failed on purpose");
    return 0;
}

int nap(GAhandle handle) {
    int32_t seconds = 0;
    api_get_int_param(handle, 1, &seconds);
    sleep(static_cast<unsigned>(seconds));
    return 1;
}

int callback(GAhandle handle) {
    return api_send_callback_info(handle, 7, "hello", 6);
}

int secrets(GAhandle handle) {
    const void* scrambled = nullptr;
    const char* clear = nullptr;
    bool any = api_get_void_param(handle, API_PAR_PASSWORD, &scrambled) ||
               api_get_str_param(handle, API_PAR_CLEAR_PASSWORD, &clear);
    return api_set_str_param(handle, 2, any ? "yes" : "no");
}

}  // namespace

extern "C" {
const shr_image_function shr_functions[] = {echo, fail, nap, callback, secrets};
const int shr_function_count = 5;
}
