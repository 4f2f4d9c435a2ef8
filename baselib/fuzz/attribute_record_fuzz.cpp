// Attribute records arrive from other hosts: whatever their bytes, applying
// one must read nothing past the length its head gives, and either apply a
// well-formed record or refuse it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "fuzz_harness.h"

namespace {

const std::string& target() {
    static const std::string& name = *new std::string([] {
        std::string path = vxfuzz::scratch_dir("record") + "/target";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) close(fd);
        return path;
    }());
    return name;
}

void put_le32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A head that keeps the record inside the input, so that only the
    // security data's own fields decide what is read.
    std::vector<unsigned char> record(GF_NT_RECORD_HEAD + size);
    put_le32(record.data(), GF_FS_FLAGS_LINUX);
    put_le32(record.data() + 4, 0);
    put_le32(record.data() + 8, static_cast<uint32_t>(size));
    if (size != 0) std::memcpy(record.data() + GF_NT_RECORD_HEAD, data, size);
    gf_set_nt_file_attributes(target().c_str(), record.data());
    chmod(target().c_str(), 0600);
    err_clear_error_stack();
    return 0;
}
