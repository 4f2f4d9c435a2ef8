// Date, duration, time-zone, time-frame and count texts come from command
// lines and files: none may crash or overrun, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "baselib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    const char* p = text.c_str();

    zltime value{};
    if (conv_string_to_zlane(p, &value) == 1 && p[0] >= '0' && p[0] <= '9' &&
        (value.seconds < ZL_MIN_DATE || value.seconds > ZL_MAX_DATE))
        __builtin_trap();  // a digit date is always inside the valid range

    int32_t seconds = 0;
    conv_string_to_seconds(p, &seconds);
    time_t base = 1000000000;
    compute_relative_date_with_base(p, &base);
    int kind = 0;
    conv_string_to_timezone(p, &kind, &seconds);
    check_time_string_format(p);
    conv_vms_string_to_time_t(p);
    for (int style = 0; style <= 6; ++style) {
        time_t out = 0;
        conv_string_to_zltime(p, &out, style);
    }

    cvbn count{};
    cvbn_fromasc(&count, p);
    char buffer[CVBN_TEXT_SIZE];
    cvbn_toasc(&count, buffer);
    cvbn_toasc_KMBytes(&count, buffer);
    return 0;
}
