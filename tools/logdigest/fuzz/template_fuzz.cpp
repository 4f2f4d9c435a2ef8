// The full command's template reader over any text.
#include <cstdint>
#include <string>

#include "file_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    logdigest::FileTemplate form = logdigest::parse_template(text);
    if (!form.has_body && form.body != logdigest::kDefaultBody) __builtin_trap();
    if (!form.has_footer && !form.footer.empty()) __builtin_trap();
    return 0;
}
