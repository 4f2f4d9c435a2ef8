// The binding line checks over arbitrary lines, against a plain reading of
// the formats: a line passes exactly when it has the form's colons, a port
// of digits whose value is at most 65535, and an empty address or four
// numbers of at most 255 between single dots in at most 15 characters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "baselib.h"
#include "keytables.h"

namespace {

bool digits_only(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

unsigned long long value_of(std::string_view digits) {
    unsigned long long value = 0;
    for (char c : digits) value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1ULL << 40);
    return value;
}

bool address_ok(std::string_view address) {
    if (address.empty()) return true;
    if (address.size() > 15) return false;
    int parts = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = address.find('.', start);
        std::string_view part =
            address.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!digits_only(part) || value_of(part) > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool expected(std::string_view line, int colons) {
    if (std::count(line.begin(), line.end(), ':') != colons) return false;
    size_t first = line.find(':');
    size_t port_end = colons == 2 ? line.find(':', first + 1) : line.size();
    std::string_view port = line.substr(first + 1, port_end - first - 1);
    return digits_only(port) && value_of(port) <= 65535 && address_ok(line.substr(0, first));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));
    int server = keytables_iis_metabase_validate_server_bindings(line.c_str());
    if (server != (expected(line, 2) ? 1 : 0)) std::abort();
    if (server == 0 && err_get_stack_depth() == 0) std::abort();
    int ssl = keytables_iis_metabase_validate_ssl_bindings(line.c_str());
    if (ssl != (expected(line, 1) ? 1 : 0)) std::abort();
    return 0;
}
