// The cleanup list reader over arbitrary bytes: whole lines, no entry that
// holds a line end, and ".." components flagged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "utils/cleanup_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* list = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (list == nullptr) return 0;
    kt::CleanupEntry entry;
    while (kt::next_cleanup_entry(list, &entry)) {
        if (entry.path.empty() || entry.path.find('\n') != std::string::npos) std::abort();
        if (entry.path.find("/../") != std::string::npos && !entry.refused) std::abort();
    }
    fclose(list);
    return 0;
}
