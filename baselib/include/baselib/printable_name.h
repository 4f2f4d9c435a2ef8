// A file name as a message shows it: line breaks, tabs and other control
// characters (and, where asked, bytes above 0x7F) written as escapes, so
// a name can neither break a line of a report or a list nor hide what it
// holds. C++ only: not part of baselib.h.
#pragma once

#include <string>
#include <string_view>

namespace vx {

enum class HighBytes {
    kKept,       // bytes above 0x7F stand as they are
    kFFEscaped,  // only 0xFF, which a configuration file cannot carry
    kEscaped,    // every byte above 0x7F
};

inline std::string printable_name(std::string_view name, HighBytes high) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(name.size());
    for (char c : name) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool escape_high = (high == HighBytes::kEscaped && byte >= 0x80) ||
                           (high == HighBytes::kFFEscaped && byte == 0xFF);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || escape_high) {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

// Whether the system's file lists (snapshot, ignore and work lists) can
// carry a name: one rule for every stage that writes or reads them. A
// control character (below 0x20, or DEL) is refused: a line break would
// forge a line, and the others would reach a terminal or a reader of the
// list as they are.
inline bool list_can_carry(std::string_view name) {
    for (char c : name) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace vx
