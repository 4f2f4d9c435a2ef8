// Outside input of the process runner: the pipe turns a child image sends
// (read as a father's channel would read them), and command-line
// parameters split into arguments. A split result quoted again must split
// back to the same words.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../process/api_cmdline.h"
#include "baselib.h"

namespace {

void read_as_turn(const uint8_t* data, size_t size) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 17);
    bool written = write(ends[1], data, size) == static_cast<ssize_t>(size);
    close(ends[1]);
    GAhandle handle = -1;
    if (!written || !api_allocate_handle(&handle, API_KIND_SHR_SIDE)) {
        close(ends[0]);
        return;
    }
    api_set_pipes(handle, ends[0], -1);
    while (api_listen_on_channel(handle)) {
    }
    api_free_handle(handle);  // closes the read end
    err_clear_error_stack();
}

std::string quoted(const std::string& word) {
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\' || c == '\t' || c == '\n') out += '\\';
        out += c;
    }
    return out + "\"";
}

void split_and_again(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    if (!vx::api::split_command_line(text, &words)) return;
    std::string line;
    for (const std::string& word : words) line += quoted(word) + " ";
    std::vector<std::string> again;
    if (!vx::api::split_command_line(line, &again) || again != words) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    if (data[0] & 1) {
        read_as_turn(data + 1, size - 1);
    } else {
        split_and_again(data + 1, size - 1);
    }
    return 0;
}
