// The names of partial copies.
#include "platform/partial_name.h"

#include <cstdint>
#include <cstdio>

namespace vx::platform {

namespace {

constexpr size_t kHashDigits = 16;

// FNV-1a: the hash only tells names apart.
uint64_t name_hash(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Skips a run of decimal digits at `at`; false when there is none.
bool skip_digits(std::string_view text, size_t* at) {
    size_t start = *at;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') ++*at;
    return *at > start;
}

// The express engine's identity of the source as its engines write it:
// "<size>.<seconds>.<nanoseconds>", decimal, where only the seconds may be
// negative (a source time before 1970; the nanoseconds of such a time still
// count up from its second).
bool is_identity(std::string_view text) {
    size_t at = 0;
    if (!skip_digits(text, &at) || at == text.size() || text[at++] != '.') return false;
    if (at < text.size() && text[at] == '-') ++at;
    if (!skip_digits(text, &at) || at == text.size() || text[at++] != '.') return false;
    return skip_digits(text, &at) && at == text.size();
}

}  // namespace

std::string partial_tag(std::string_view job) {
    char tag[kPartialTagDigits + 1];
    // The high half of the hash of a fixed prefix and the name.
    uint64_t hash = name_hash("vx-partial:" + std::string(job));
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash >> 32));
    return tag;
}

bool is_partial_tag(std::string_view tag) {
    if (tag.size() != kPartialTagDigits) return false;
    for (char ch : tag)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

std::string partial_stem(std::string_view name, std::string_view tag) {
    std::string after = tag.empty() ? std::string() : "." + std::string(tag);
    if (1 + name.size() + after.size() + kPartialMarkMax <= kNameMax)
        return "." + std::string(name) + after;
    // "." + kept + "~" + hash + tag + mark within a name; a multi-byte
    // character is never cut through.
    size_t keep = kNameMax - kPartialMarkMax - 2 - kHashDigits - after.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    char hash[kHashDigits + 1];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(name_hash(name)));
    return "." + std::string(name.substr(0, keep)) + "~" + hash + after;
}

std::string partial_name(std::string_view name, std::string_view tag, std::string_view mark) {
    return partial_stem(name, tag) + std::string(mark);
}

std::string partial_path(std::string_view path, std::string_view tag, std::string_view mark) {
    size_t slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(folder) + partial_name(name, tag, mark);
}

std::string stem_of_partial(std::string_view name, std::string_view tag) {
    if (!is_partial_tag(tag) || name.size() < 2 || name[0] != '.') return "";
    std::string_view stem;
    std::string_view wide = kWideAreaPartialMark;
    if (ends_with(name, wide)) {
        stem = name.substr(0, name.size() - wide.size());
    } else {
        size_t mark = name.rfind(kExpressPartialMark);
        if (mark == std::string_view::npos ||
            !is_identity(name.substr(mark + std::string_view(kExpressPartialMark).size())))
            return "";
        stem = name.substr(0, mark);
    }
    // "." + at least one byte of the name + "." + tag.
    if (stem.size() < 3 + kPartialTagDigits || !ends_with(stem, tag) ||
        stem[stem.size() - kPartialTagDigits - 1] != '.')
        return "";
    return std::string(stem);
}

std::string wide_area_tag_of(std::string_view name) {
    std::string_view wide = kWideAreaPartialMark;
    if (!ends_with(name, wide) || name.size() < 3 + kPartialTagDigits + wide.size()) return "";
    std::string_view stem = name.substr(0, name.size() - wide.size());
    std::string_view tag = stem.substr(stem.size() - kPartialTagDigits);
    if (stem[stem.size() - kPartialTagDigits - 1] != '.' || !is_partial_tag(tag)) return "";
    return std::string(tag);
}

}  // namespace vx::platform
