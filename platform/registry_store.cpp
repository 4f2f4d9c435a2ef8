// The text form of a registry store: one line per key header or value,
// every name and text escaped so that no line break, separator or control
// byte can come from the data.
#include "platform/registry_store.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::platform::registry {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kHeader =
    "# Vantorix registry store, format 1: \"[key]\" lines, then \"name=type:data\" lines.\n";

enum class Field { kKeyPath, kName, kText };

bool must_escape(unsigned char c, Field field) {
    if (c < 0x20 || c == 0x7F || c == '%') return true;
    switch (field) {
        case Field::kKeyPath:
            return c == ']';
        case Field::kName:
            return c == '=' || c == '[' || c == '#';
        case Field::kText:
            return false;
    }
    return false;
}

void append_escaped(std::string& out, std::string_view text, Field field) {
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (must_escape(c, field)) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += ch;
        }
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int high = hex_value(text[i + 1]);
        int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return false;
        *out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return true;
}

bool parse_hex(std::string_view text, std::string* out) {
    if (text.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hex_value(text[i]);
        int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        *out += static_cast<char>(high << 4 | low);
    }
    return true;
}

bool parse_u32(std::string_view text, uint32_t* out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool is_plain_string(const Value& value) {
    if (value.type != kTypeString || value.data.empty() || value.data.back() != '\0') return false;
    return value.data.find('\0') == value.data.size() - 1;
}

uint32_t little_endian_u32(const std::string& data) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[i]);
    return value;
}

void append_data(std::string& out, const Value& value) {
    if (is_plain_string(value)) {
        out += "sz:";
        append_escaped(out, std::string_view(value.data).substr(0, value.data.size() - 1),
                       Field::kText);
        return;
    }
    if (value.type == kTypeNumber && value.data.size() == 4) {
        out += "dword:" + std::to_string(little_endian_u32(value.data));
        return;
    }
    out += value.type == kTypeBinary ? "hex:" : "hex(" + std::to_string(value.type) + "):";
    for (char ch : value.data) {
        auto c = static_cast<unsigned char>(ch);
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
    }
}

// "sz:text", "dword:n", "hex:bytes" or "hex(type):bytes".
bool parse_data(std::string_view text, Value* value) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view tag = text.substr(0, colon);
    std::string_view payload = text.substr(colon + 1);
    if (tag == "sz") {
        value->type = kTypeString;
        if (!unescape(payload, &value->data)) return false;
        value->data += '\0';
        return true;
    }
    if (tag == "dword") {
        uint32_t number = 0;
        if (!parse_u32(payload, &number)) return false;
        value->type = kTypeNumber;
        value->data.clear();
        for (int i = 0; i < 4; ++i) value->data += static_cast<char>(number >> (8 * i) & 0xFF);
        return true;
    }
    if (tag == "hex") {
        value->type = kTypeBinary;
    } else if (tag.size() > 5 && tag.substr(0, 4) == "hex(" && tag.back() == ')') {
        if (!parse_u32(tag.substr(4, tag.size() - 5), &value->type)) return false;
    } else {
        return false;
    }
    return parse_hex(payload, &value->data);
}

bool parse_line(std::string_view line, Store* store, Key** current) {
    if (line.empty() || line.front() == '#') return true;
    std::string text;
    if (line.front() == '[') {
        if (line.size() < 2 || line.back() != ']') return false;
        if (!unescape(line.substr(1, line.size() - 2), &text)) return false;
        std::string path = canonical_key_path(text);
        Key& key = store->keys[fold(path)];
        if (key.path.empty()) key.path = path;
        *current = &key;
        return true;
    }
    size_t equals = line.find('=');
    if (*current == nullptr || equals == std::string_view::npos) return false;
    NamedValue entry;
    if (!unescape(line.substr(0, equals), &entry.name)) return false;
    if (!parse_data(line.substr(equals + 1), &entry.value)) return false;
    // A later line for the same name wins, as it would in a hand-edited file.
    (*current)->values[fold(entry.name)] = std::move(entry);
    return true;
}

}  // namespace

std::string fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

std::string canonical_key_path(std::string_view path) {
    std::string canonical;
    canonical.reserve(path.size());
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            if (!canonical.empty()) canonical += '\\';
            canonical.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return canonical;
}

bool parse_store(std::string_view text, Store* out) {
    Store store;
    Key* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!parse_line(line, &store, &current)) {
            out->keys.clear();
            errno = EBADMSG;
            return false;
        }
        start = end + 1;
    }
    *out = std::move(store);
    return true;
}

std::string format_store(const Store& store) {
    std::string out(kHeader);
    for (const auto& [folded_path, key] : store.keys) {
        out += "\n[";
        append_escaped(out, key.path, Field::kKeyPath);
        out += "]\n";
        for (const auto& [folded_name, entry] : key.values) {
            append_escaped(out, entry.name, Field::kName);
            out += '=';
            append_data(out, entry.value);
            out += '\n';
        }
    }
    return out;
}

}  // namespace vx::platform::registry
