// BSTRs, VARIANTs, SAFEARRAYs, GUIDs and the text conversions between the
// clients' UTF-16 and the C API's UTF-8.
#include "automation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace comgate {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[*at]; moves *at past it.
char32_t decode_utf8(std::string_view text, size_t* at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(*at);
    int extra = lead < 0x80         ? 0
                : (lead >> 5) == 6  ? 1
                : (lead >> 4) == 14 ? 2
                : (lead >> 3) == 30 ? 3
                                    : -1;
    if (extra < 0 || *at + extra >= text.size()) {
        ++*at;
        return kReplacement;
    }
    if (extra == 0) return static_cast<char32_t>(byte((*at)++));
    char32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(*at + i) & 0xC0) != 0x80) {
            ++*at;
            return kReplacement;
        }
        code = (code << 6) | (byte(*at + i) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    *at += extra + 1;
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return kReplacement;
    return code;
}

void append_utf8(std::string* out, char32_t code) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

}  // namespace

bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string guid_text(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool parse_guid(std::string_view text, GUID* guid) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    uint8_t bytes[16];
    size_t at = 1;
    for (int i = 0; i < 16; ++i) {
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != '-') return false;
            ++at;
        }
        int high = hex_value(text[at]), low = hex_value(text[at + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
        at += 2;
    }
    guid->Data1 =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return true;
}

std::u16string utf16_of(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t code = decode_utf8(text, &at);
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string utf8_of(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
        }
        append_utf8(&out, code);
    }
    return out;
}

Narrow::Narrow(BSTR text) {
    if (text != nullptr) text_ = utf8_of(std::u16string_view(text, comgate_bstr_length(text)));
}

BSTR new_bstr(const char* text) {
    return text == nullptr ? nullptr : new_bstr(std::string_view(text));
}

BSTR new_bstr(std::string_view text) {
    std::u16string wide = utf16_of(text);
    return comgate_bstr_from_utf16(wide.data(), static_cast<uint32_t>(wide.size()));
}

BSTR copy_bstr(BSTR text) {
    return text == nullptr ? nullptr : comgate_bstr_from_utf16(text, comgate_bstr_length(text));
}

void set_bstr(VARIANT* out, BSTR text) {
    out->vt = VT_BSTR;
    out->bstrVal = text;
}

void set_long(VARIANT* out, LONG value) {
    out->vt = VT_I4;
    out->lVal = value;
}

void set_null(VARIANT* out) {
    out->vt = VT_NULL;
    out->lVal = 0;
}

DATE automation_date(int64_t seconds) {
    time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&when, &local);
    int64_t days = days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                   days_from_civil(1899, 12, 30);
    double fraction = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    // Automation dates before 1899-12-30 count the days back but the time forward.
    return days >= 0 ? days + fraction : days - fraction;
}

}  // namespace comgate

using namespace comgate;

extern "C" {

// A BSTR is preceded by its length in bytes and followed by a NUL.
BSTR comgate_bstr_from_utf16(const char16_t* text, uint32_t length) {
    auto* block =
        static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (length + 1) * sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    block[0] = length * sizeof(char16_t);
    auto* chars = reinterpret_cast<char16_t*>(block + 1);
    if (length > 0 && text != nullptr) std::memcpy(chars, text, length * sizeof(char16_t));
    chars[length] = 0;
    return chars;
}

BSTR comgate_bstr_from_utf8(const char* text) {
    return new_bstr(text);
}

char* comgate_bstr_to_utf8(BSTR text) {
    if (text == nullptr) return nullptr;
    std::string narrow = utf8_of(std::u16string_view(text, comgate_bstr_length(text)));
    return strdup(narrow.c_str());
}

uint32_t comgate_bstr_length(BSTR text) {
    if (text == nullptr) return 0;
    return reinterpret_cast<const uint32_t*>(text)[-1] / sizeof(char16_t);
}

void comgate_bstr_free(BSTR text) {
    if (text != nullptr) std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

void comgate_variant_init(VARIANT* value) {
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}

void comgate_variant_clear(VARIANT* value) {
    if (value == nullptr) return;
    if (value->vt == VT_BSTR) {
        comgate_bstr_free(value->bstrVal);
    } else if (value->vt == VT_DISPATCH) {
        if (value->pdispVal != nullptr) value->pdispVal->Release();
    } else if (value->vt & VT_ARRAY) {
        comgate_safearray_destroy(value->parray);
    }
    comgate_variant_init(value);
}

SAFEARRAY* comgate_safearray_create(uint32_t count) {
    auto* array = new (std::nothrow) SAFEARRAY{count, 0, nullptr};
    if (array == nullptr) return nullptr;
    array->data = new (std::nothrow) VARIANT[count > 0 ? count : 1];
    if (array->data == nullptr) {
        delete array;
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) comgate_variant_init(&array->data[i]);
    return array;
}

void comgate_safearray_destroy(SAFEARRAY* array) {
    if (array == nullptr) return;
    for (uint32_t i = 0; i < array->count; ++i) comgate_variant_clear(&array->data[i]);
    delete[] array->data;
    delete array;
}

}  // extern "C"
