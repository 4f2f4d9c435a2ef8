// The multicast programs' parameter file is placed by the connection
// server from a distribution's request: the fan-out edge's and the
// receivers' readers must take any bytes. What a reader accepted and
// wrote back reads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_harness.h"
#include "keytables.h"
#include "parameter_file.h"

namespace {

using Tables = std::vector<std::pair<const cf_key_def*, int>>;

struct Scratch {
    std::string dir;
    Scratch() {
        err_init();
        dir = vxfuzz::scratch_dir("fanout");
    }
    std::string write(const char* name, const char* bytes, size_t size) const {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes, size);
        return path;
    }
};

std::string written(conf_handle* handle) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle, &buffer, &length)) return {};
    std::string text(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size < 1) return 0;
    Tables tables = data[0] & 1 ? Tables{{GetMCGenericTable(), GetMCGenericNum()},
                                         {GetMCVXTable(), GetMCVXNum()}}
                                : Tables{{GetMCDFTable(), GetMCDFNum()}};
    std::string path =
        scratch.write("mc_par.rpl", reinterpret_cast<const char*>(data) + 1, size - 1);
    mcprograms::ParameterFile parameters;
    if (parameters.read(path, tables)) {
        // The edge's fields, as it takes them.
        for (int32_t key : {114, 115, 116, 123}) parameters.text(key);
        std::string first = written(parameters.get());
        if (!first.empty()) {
            std::string again = scratch.write("again.rpl", first.data(), first.size());
            mcprograms::ParameterFile reread;
            if (!reread.read(again, tables) || written(reread.get()) != first) std::abort();
        }
    }
    err_clear_error_stack();
    return 0;
}
