// Time frames come from outside in submitted jobs (their execution window),
// security rules and bandwidth settings: any text, up to the largest body a
// request can carry, gives 1, 0 or -1 and never exhausts the stack. A
// negated group answers the opposite of the group.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"

namespace {

// Moments that put the clock units at different places: a Sunday night,
// a Monday morning, the last second of a year, a leap day.
const int32_t kMoments[] = {1704668399, 1704700800, 1735689599, 1709208000};

// The largest input libFuzzer makes unless told otherwise is 4096 bytes:
// far from what a request can carry, and from the nesting that once
// overflowed the stack.
std::vector<char*> with_request_size(int argc, char** argv) {
    static std::string max_len = "-max_len=" + std::to_string(CVM_MAX_MESSAGE_SIZE);
    std::vector<char*> args(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i) given = given || std::strncmp(argv[i], "-max_len=", 9) == 0;
    if (!given) args.insert(args.begin() + 1, max_len.data());
    args.push_back(nullptr);
    return args;
}

bool plain_group(const std::string& text) {
    size_t negations = 0;
    for (char c : text) {
        if (c == '(' || c == ')') return false;
        negations += c == '!' ? 1 : 0;
    }
    return negations < 32;  // well inside the nesting bound either way
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args = with_request_size(*argc, *argv);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

// With the top bit of the first byte set, a short piece of the input is
// repeated before the rest, up to 128 KiB of copies: deep nesting and long
// runs that mutation alone would take long to grow. (Far past the nesting
// bound, and small enough that a run stays quick: every value that does
// not read as a time costs a failed conversion.)
constexpr size_t kMaxRepeated = 128 * 1024;

std::string expression_of(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (!(data[0] & 0x80) || size < 4) return std::string(bytes + 1, size - 1);
    size_t piece = std::min<size_t>(1 + data[3] % 8, size - 4);
    size_t wanted = 1 + (static_cast<size_t>(data[1]) << 8 | data[2]);
    size_t copies = std::min(wanted, kMaxRepeated / std::max<size_t>(piece, 1));
    std::string text;
    text.reserve(copies * piece + size);
    for (size_t i = 0; i < copies; ++i) text.append(bytes + 4, piece);
    text.append(bytes + 4 + piece, size - 4 - piece);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    zltime when = {kMoments[data[0] % 4], 0};
    std::string text = expression_of(data, size);
    text = text.c_str();  // up to the first NUL, as a C string arrives

    int inside = tframe_time(text.c_str(), &when);
    if (inside < -1 || inside > 1) std::abort();
    if (text.size() < 4096 && plain_group(text)) {
        int group = tframe_time(("(" + text + ")").c_str(), &when);
        int negated = tframe_time(("!(" + text + ")").c_str(), &when);
        if (negated != (group < 0 ? -1 : 1 - group)) std::abort();
    }
    err_clear_error_stack();
    return 0;
}
