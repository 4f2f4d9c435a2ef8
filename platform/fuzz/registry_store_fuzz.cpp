// The registry store's text form: any bytes either parse or are refused,
// and what parses is written back in a form that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

namespace reg = vx::platform::registry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    reg::Store store;
    if (!reg::parse_store(text, &store)) return 0;
    std::string written = reg::format_store(store);
    reg::Store again;
    if (!reg::parse_store(written, &again) || reg::format_store(again) != written) std::abort();
    return 0;
}
