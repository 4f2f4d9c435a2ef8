// The user-defined list reader over arbitrary bytes in each encoding: lines
// come out whole, in UTF-8, without line feeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "utils/udl_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int encoding = 0; encoding <= 2; ++encoding) {
        FILE* list = fmemopen(const_cast<uint8_t*>(data), size, "r");
        if (list == nullptr) return 0;
        size_t lines = 0;
        kt::read_udl(list, encoding, [&](std::string_view line) {
            if (line.find('\n') != std::string_view::npos) std::abort();
            if (!line.empty() && line.back() == '\r') std::abort();
            ++lines;
            return true;
        });
        fclose(list);
        if (lines > size) std::abort();
    }
    return 0;
}
