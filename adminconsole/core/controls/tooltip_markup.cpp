/*
 * Turns tooltip markup into a flat list of items and escapes plain text for use in it. The parser
 * walks the markup once, collecting characters until a recognised tag ends the run; the run then
 * becomes one item with the bold and colour state in force. That is why text is flushed before a
 * tag changes the state or adds its own item. What is not recognised goes into the text character
 * by character.
 */
#include "core/controls/tooltip_markup.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

struct Tag {
    CString name;
    bool closing = false;
    bool hasValue = false;
    CString value;
};

// The tag between '<' and '>' (exclusive), as "name" or "name = value".
bool ReadTag(const CString& body, Tag* tag) {
    CString text = body;
    text.Trim(true).Trim(false);
    if (text.empty()) return false;
    if (text[0] == '/') {
        tag->closing = true;
        text = text.Mid(1);
        text.Trim(false);
    }
    // Splits at the first equals sign: "ILST = 3" gives the name "ilst" and the value "3". The
    // name is lowered, so tags match in either case.
    const int equals = text.Find('=');
    if (equals >= 0) {
        tag->hasValue = true;
        tag->value = text.Mid(static_cast<size_t>(equals) + 1);
        tag->value.Trim(true).Trim(false);
        text = text.Left(static_cast<size_t>(equals));
        text.Trim(true);
    }
    tag->name = text.Lower();
    // A body such as "= 3" has no name and is refused.
    return !tag->name.empty();
}

// A decimal or 0x hexadecimal number, clamped to int; false when the text
// is not one (a trailing % is allowed when `percent`).
bool ReadNumber(CString text, bool percent, long long* number) {
    if (percent && text.EndsWith("%")) text.RemoveLast();
    int base = 10;
    if (text.StartsWith("0x") || text.StartsWith("0X")) {
        base = 16;
        text = text.Mid(2);
    }
    // Ten digits at most, counted after the 0x prefix, keep the sum far inside 64 bits even in
    // base 16. A sign is not a digit, so negative numbers are refused.
    if (text.empty() || text.length() > 10) return false;
    long long value = 0;
    for (wxUniChar ch : text) {
        int digit;
        if (ch >= '0' && ch <= '9') {
            digit = static_cast<int>(ch.GetValue() - '0');
        } else if (base == 16 && ch >= 'a' && ch <= 'f') {
            digit = static_cast<int>(ch.GetValue() - 'a' + 10);
        } else if (base == 16 && ch >= 'A' && ch <= 'F') {
            digit = static_cast<int>(ch.GetValue() - 'A' + 10);
        } else {
            return false;
        }
        value = value * base + digit;
    }
    *number = std::min<long long>(value, INT_MAX);
    return true;
}

// Holds the state of a single run: finished items, pending text, bold depth and colour.
class Parser {
  public:
    std::vector<MarkupItem> Run(const CString& markup) {
        size_t at = 0;
        while (at < markup.length()) {
            const wxUniChar ch = markup[at];
            if (ch == '<') {
                const size_t end = markup.find('>', at + 1);
                // When the tag is refused, only the '<' is taken as text and the scan goes on
                // right behind it. In "a < b <b>x</b>" the first '<' pairs with the '>' of "<b>"
                // and fails, yet "<b>" is still found afterwards.
                if (end != CString::npos && Apply(markup.substr(at + 1, end - at - 1))) {
                    at = end + 1;
                    continue;
                }
            } else if (ch == '&') {
                size_t used = 0;
                const wxUniChar resolved = Entity(markup, at, &used);
                // A length of 0 means no entity matched, and the '&' is kept as text.
                if (used != 0) {
                    text_ += resolved;
                    // Skips the whole entity, so its result is not read again: "&amp;lt;" shows as
                    // "&lt;", not as '<'.
                    at += used;
                    continue;
                }
            }
            text_ += ch;
            ++at;
        }
        // Text after the last tag has nothing else to finish it.
        Flush();
        return std::move(items_);
    }

  private:
    static wxUniChar Entity(const CString& markup, size_t at, size_t* used) {
        static const struct {
            const char* name;
            char ch;
        } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
        for (const auto& entity : kEntities) {
            const CString name(entity.name);
            if (markup.compare(at, name.length(), name) == 0) {
                *used = name.length();
                return entity.ch;
            }
        }
        *used = 0;
        return 0;
    }

    // True when the tag is one of the markup's; the text before it is
    // finished first.
    bool Apply(const CString& body) {
        Tag tag;
        if (!ReadTag(body, &tag)) return false;
        long long number = 0;
        if (tag.closing) {
            if (tag.hasValue) return false;
            if (tag.name == "b") {
                Flush();
                // Bold is a depth, so in "<b><b>x</b>y</b>" the y is still bold. The floor of 0
                // keeps a stray closing tag from cancelling a later "<b>".
                bold_ = std::max(bold_ - 1, 0);
                return true;
            }
            if (tag.name == "ct") {
                // Back to the default colour, however many were set.
                Flush();
                colour_.reset();
                return true;
            }
            return false;
        }
        if (tag.name == "b" && !tag.hasValue) {
            Flush();
            ++bold_;
            return true;
        }
        if (tag.name == "br" && !tag.hasValue) {
            Push(MarkupItem::Break, 0);
            return true;
        }
        if (!tag.hasValue) return false;
        if (tag.name == "ct" && ReadNumber(tag.value, false, &number)) {
            Flush();
            colour_ = static_cast<uint32_t>(number) & 0xFFFFFFu;
            return true;
        }
        if (tag.name == "ilst" && ReadNumber(tag.value, false, &number)) {
            Push(MarkupItem::Image, static_cast<int>(number));
            return true;
        }
        if (tag.name == "t" && ReadNumber(tag.value, false, &number)) {
            Push(MarkupItem::Tab, static_cast<int>(number));
            return true;
        }
        if (tag.name == "hr" && ReadNumber(tag.value, true, &number)) {
            // A rule is at most the full width: 150% becomes 100.
            Push(MarkupItem::Rule, static_cast<int>(std::min<long long>(number, 100)));
            return true;
        }
        return false;
    }

    void Push(MarkupItem::Kind kind, int value) {
        // The pending text comes first, so that items keep the order of the markup.
        Flush();
        MarkupItem item;
        item.kind = kind;
        item.value = value;
        items_.push_back(std::move(item));
    }

    void Flush() {
        // Adjacent tags leave no empty text items between them.
        if (text_.empty()) return;
        MarkupItem item;
        item.text = text_;
        item.bold = bold_ > 0;
        item.coloured = colour_.has_value();
        item.colour = colour_.value_or(0);
        items_.push_back(std::move(item));
        text_.clear();
    }

    std::vector<MarkupItem> items_;
    // Optional, because 0 is a real colour (black) and must differ from no colour set.
    std::optional<uint32_t> colour_;
    CString text_;
    int bold_ = 0;
};

}  // namespace

std::vector<MarkupItem> ParseTooltipMarkup(const CString& markup) {
    // A new parser for each call, so unclosed tags do not carry over to the next text.
    return Parser().Run(markup);
}

CString EscapeMarkup(const CString& text) {
    CString escaped;
    escaped.reserve(text.length());
    // One pass over the source, so the ampersands of the inserted entities are not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c".
    for (wxUniChar ch : text) {
        if (ch == '<') {
            escaped += "&lt;";
        } else if (ch == '>') {
            escaped += "&gt;";
        } else if (ch == '&') {
            escaped += "&amp;";
        } else {
            escaped += ch;
        }
    }
    return escaped;
}
