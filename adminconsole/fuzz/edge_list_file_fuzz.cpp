// The edge list file reader over any bytes: every name it gives is
// trimmed, holds no line feed or NUL and fits one line piece; what it gives
// is read again the same after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/distributions/edge_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    EdgeListFileContents contents = ReadEdgeListText(bytes);
    for (const std::string& name : contents.names) {
        if (name.empty() || name.size() > kEdgeListLineLimit) std::abort();
        if (name.find('\n') != std::string::npos || name.find('\0') != std::string::npos)
            std::abort();
        if (name.front() == ' ' || name.back() == '\r' || name.back() == '\t') std::abort();
    }
    EdgeListFileContents again = ReadEdgeListText(WriteEdgeListText(contents.names));
    if (again.names != contents.names || again.invalid) std::abort();
    return 0;
}
