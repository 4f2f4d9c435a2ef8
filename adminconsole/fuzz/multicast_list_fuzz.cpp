// The multicast list reader over any bytes: every file it keeps has as
// many flags as edges, no negative edge, and writes back to lines that
// read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/distributions/multicast_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const MulticastListRead read = ReadMulticastList(bytes);
    std::vector<const CMCListObject*> files;
    for (const CMCListObject& file : read.files) {
        if (file.edges.size() != file.excluded.size() || file.path.empty()) std::abort();
        for (int edge : file.edges) {
            if (edge < 0) std::abort();
        }
        if (!file.edges.empty()) files.push_back(&file);
    }
    const MulticastListRead again = ReadMulticastList(WriteMulticastList(files));
    if (again.corruptLines != 0 || again.files.size() != files.size()) std::abort();
    return 0;
}
