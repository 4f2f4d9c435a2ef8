// Packed files from outside: unpacking must refuse what is damaged without
// reading or writing past its buffers, and write only inside its target.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "baselib.h"
#include "fuzz_harness.h"

namespace {

// Makes the target directory and writes the configuration that unpack_list is given, so that an
// input only has to replace the pack file.
struct Setup {
    std::string pack;
    std::string cf;

    Setup() {
        std::string root = vxfuzz::scratch_dir("unpack");
        pack = root + "/in.pack";
        cf = root + "/unpack.cf";
        std::string target = root + "/target";
        mkdir(target.c_str(), 0700);
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, vx_get_pack_cf_table(), vx_get_pack_cf_keys_number());
        int32_t indexes[] = {1, 2, 5};
        // The names carry no count and end at the null entry, while the indexes are counted by the
        // 3 passed below.
        char* names[] = {const_cast<char*>("a"), const_cast<char*>("d/b"), const_cast<char*>("c"),
                         nullptr};
        conf_set_string_field_by_const(handle, PACK_TARGET_PATH, target.c_str());
        conf_set_int_field_by_const(handle, PACK_BUFFER_SIZE, 4096);
        conf_set_ml_int_field_by_const(handle, PACK_FILE_INDEXES, indexes, 3, nullptr);
        conf_set_ml_string_field_by_const(handle, PACK_FILES_NAMES, names, nullptr);
        conf_write(handle, cf.c_str());
        conf_free_handle(&handle);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call and never destroyed, so the paths stay valid for the whole run.
    static Setup& setup = *new Setup;
    if (size > 1 << 16) return 0;
    // Opening with "wb" empties the file, so no tail of a longer earlier input remains.
    FILE* file = std::fopen(setup.pack.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, which must reach the file before unpack_list opens it by
    // name.
    std::fclose(file);
    unpack_list(setup.cf.c_str(), setup.pack.c_str());
    err_clear_error_stack();
    return 0;
}
