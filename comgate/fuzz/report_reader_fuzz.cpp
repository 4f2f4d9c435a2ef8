// The report reader and the report joiner over arbitrary report files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "classes.h"
#include "session_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::tmpfile();
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::string joined;
    comgate::read_report_lines(file, &joined);
    std::rewind(file);
    Iqmt_report_reader* reader = comgate::make_report_reader();
    dynamic_cast<comgate::ReportTarget*>(reader)->take_file(file);
    for (int pass = 0; pass < 2; ++pass) {
        LONG got = 1;
        size_t total = 0;
        while (got == 1) {
            VARIANT line;
            reader->read_line(&line, &got);
            total += comgate_bstr_length(line.bstrVal);
            comgate_variant_clear(&line);
        }
        if (total > size) __builtin_trap();  // a line never holds more than the file
        reader->rewind();
    }
    reader->Release();
    return 0;
}
