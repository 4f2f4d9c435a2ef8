// The ignore lists come from the snapshot producer, on the satellite in a
// download: their sort must take any bytes and end, and a list it accepts
// must come out with every line safe, in the comparison's order, and stay
// as it is when sorted again.
#include <baselib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_harness.h"
#include "jobengine.h"
#include "snapshot/ignore_lines.h"

namespace {

struct Setup {
    std::string path;
    Setup() {
        err_init();
        path = vxfuzz::scratch_dir("ignoresort") + "/ignore.rpl";
    }
};

void write(const std::string& path, std::string_view text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

std::string read(const std::string& path) {
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) abort();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

void check_sorted(std::string_view text, bool unix_mode) {
    char separator = jobengine::list_separator(unix_mode ? "Unix" : "Windows");
    std::string_view previous;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) abort();  // every line ends
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        jobengine::IgnoreLine record;
        if (!jobengine::parse_ignore_line(line, separator, &record)) abort();
        if (!first &&
            jobengine::compare_list_names(previous, record.name, unix_mode, separator) > 0)
            abort();
        previous = record.name;
        first = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1) return 0;
    bool unix_mode = data[0] & 1;
    const char* mode = unix_mode ? "Unix" : "Windows";
    write(setup.path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (sort_and_replace_ignore_file(setup.path.c_str(), mode)) {
        std::string sorted = read(setup.path);
        check_sorted(sorted, unix_mode);
        if (!sort_and_replace_ignore_file(setup.path.c_str(), mode)) abort();
        if (read(setup.path) != sorted) abort();
    }
    err_clear_error_stack();
    return 0;
}
