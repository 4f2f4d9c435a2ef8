// Feeds reply files of a center's inquire request to the console's reply
// reader: any bytes, any line lengths, no line end at all.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/reply_lines.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = vxfuzz::scratch_dir("console-reply") + "/reply.rpl";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) abort();
    size_t written = 0;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) abort();
        written += static_cast<size_t>(n);
    }
    close(fd);
    std::vector<std::string> lines;
    if (!ReadReplyLines(path.c_str(), &lines)) abort();  // the file is there and readable
    for (const std::string& line : lines) {
        if (line.size() > 999) abort();
        if (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            abort();
    }
    err_clear_error_stack();
    return 0;
}
