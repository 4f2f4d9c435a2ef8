// The directory scanner's parameter file (dirwatch.cf) is written by the
// job engine from a job's filters and lists: its reader, the name filter
// built from it and the lists it holds must take any bytes.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "scanner_file.h"

namespace {

struct Scratch {
    std::string dir, file;
    Scratch() {
        err_init();
        dir = vxfuzz::scratch_dir("dirwatch");
        file = dir + "/dirwatch.cf";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    std::ofstream(scratch.file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    conf_handle* handle = dirwatch::read_scanner_file(scratch.file);
    if (handle != nullptr) {
        dirwatch::Filter filter;
        std::string error;
        std::vector<std::string> names;
        for (int32_t list : {dirwatch::kDirectories, dirwatch::kJobsDirectories, dirwatch::kExclude,
                             dirwatch::kFileSpecs})
            for (const std::string& name : dirwatch::list_of(handle, list)) names.push_back(name);
        names.insert(names.end(), {"a.txt", ".hidden", "d/e.TXT", ""});
        if (dirwatch::read_filter(handle, &filter, &error)) {
            for (const std::string& name : names) {
                dirwatch::takes_file(filter, name);
                dirwatch::takes_directory(filter, name);
                dirwatch::enters_directory(filter, name, 1 + static_cast<int>(name.size() % 4));
            }
        }
        conf_free_handle(&handle);
    }
    err_clear_error_stack();
    return 0;
}
