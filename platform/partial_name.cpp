// The names of partial copies.
#include "platform/partial_name.h"

#include <cstdint>
#include <cstdio>

namespace vx::platform {

namespace {

constexpr size_t kHashDigits = 16;

// FNV-1a over the whole name: the hash only tells long names apart.
uint64_t name_hash(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string partial_stem(std::string_view name) {
    if (1 + name.size() + kPartialMarkMax <= kNameMax) return "." + std::string(name);
    // "." + kept + "~" + hash + mark within a name; a multi-byte character
    // is never cut through.
    size_t keep = kNameMax - kPartialMarkMax - 2 - kHashDigits;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    char hash[kHashDigits + 1];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(name_hash(name)));
    return "." + std::string(name.substr(0, keep)) + "~" + hash;
}

std::string partial_name(std::string_view name, std::string_view mark) {
    return partial_stem(name) + std::string(mark);
}

std::string partial_path(std::string_view path, std::string_view mark) {
    size_t slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(folder) + partial_name(name, mark);
}

std::string stem_of_partial(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return "";
    std::string_view wide = kWideAreaPartialMark;
    if (name.size() > wide.size() + 1 && name.substr(name.size() - wide.size()) == wide)
        return std::string(name.substr(0, name.size() - wide.size()));
    std::string_view express = kExpressPartialMark;
    size_t mark = name.rfind(express);
    if (mark == std::string_view::npos || mark < 2) return "";
    std::string_view identity = name.substr(mark + express.size());
    size_t dots = 0;
    for (char ch : identity) {
        if (ch == '.')
            ++dots;
        else if (ch < '0' || ch > '9')
            return "";
    }
    return dots == 2 ? std::string(name.substr(0, mark)) : "";
}

}  // namespace vx::platform
