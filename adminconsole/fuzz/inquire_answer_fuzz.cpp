// Feeds any bytes as a host's inquiry answer to the Information page's
// parser: any line lengths, invalid UTF-8, NUL bytes, format characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/organizer/node_pages_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    InquireAnswer answer;
    InquireParse result = ParseInquireAnswer(bytes, answer);
    if (result == InquireParse::kOk && answer.osText.empty()) abort();  // line 1 is never empty
    const CString& name = answer.osName;
    if (!name.empty() && name != "Windows NT4" && name != "Windows 2000/XP" && name != "Unix" &&
        name != "N.A.")
        abort();
    (void)InquireHostType(answer, true, CString());
    return 0;
}
