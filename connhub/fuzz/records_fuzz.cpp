// Reads what other programs leave for the connection server and the
// distribution stand-ins: the first byte picks a ring file of the
// performance sampler (header and records as they lie on disk, walked
// within a window the next bytes give) or an exit file (exit_info layout)
// of a program the stand-ins ran; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "edge_runs.h"
#include "fuzz_harness.h"
#include "query/performance.h"

namespace {

std::string g_file;

void write_file(const uint8_t* data, size_t size) {
    FILE* file = fopen(g_file.c_str(), "wb");
    if (file == nullptr) return;
    fwrite(data, 1, size, file);
    fclose(file);
}

int32_t take_int(const uint8_t** data, size_t* size) {
    int32_t value = 0;
    size_t taken = *size < sizeof value ? *size : sizeof value;
    std::memcpy(&value, *data, taken);
    *data += taken;
    *size -= taken;
    return value;
}

void walk_ring(const uint8_t* data, size_t size) {
    connhub::Window window;
    window.lower = take_int(&data, &size);
    window.upper = take_int(&data, &size);
    write_file(data, size);
    fifo_handle* ring = fifo_create_from_file(g_file.c_str());
    if (ring == nullptr) return;
    std::vector<std::string> values;
    connhub::read_perform_samples(ring, &window, &values);
    for (const std::string& value : values) {
        if (value.size() > 63) abort();  // each value keeps its 64-byte slot
    }
    fifo_destroy(ring, 0);
}

void read_exit(const uint8_t* data, size_t size) {
    write_file(data, size);
    int32_t code = 0;
    std::string message;
    spread::read_exit_file(g_file, &code, &message);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = vxfuzz::scratch_dir("records") + "/record";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        walk_ring(data + 1, size - 1);
    } else {
        read_exit(data + 1, size - 1);
    }
    err_clear_error_stack();
    return 0;
}
