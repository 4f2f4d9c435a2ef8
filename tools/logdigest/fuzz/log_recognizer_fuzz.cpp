// The transfer-log recogniser over any text: lines in, list lines out.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "file_list.h"
#include "file_template.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string log_path = [] {
        return vxfuzz::scratch_dir("log") + "/transfer.log";
    }();
    FILE* log = fopen(log_path.c_str(), "w");
    if (!log) return 0;
    fwrite(data, 1, size, log);
    fclose(log);
    FILE* out = fopen("/dev/null", "w");
    logdigest::FileTemplate form = logdigest::parse_template("%s|%d|%t|%q|%n|%z|%c|%j");
    for (bool full : {true, false}) {
        logdigest::ListOptions options;
        options.full = full;
        options.shell_quoted = !full;
        logdigest::ListWriter writer(out, form, options);
        writer.add_log(log_path);
        writer.add_log(log_path);
        writer.finish();
    }
    fclose(out);
    return 0;
}
