// The automation types in C++: BSTR ownership, text conversion, GUIDs and
// the VARIANT forms every class hands out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "comgate.h"
#include "exported.h"

namespace comgate {

COMGATE_INTERNAL bool operator==(const GUID& a, const GUID& b);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
COMGATE_INTERNAL std::string guid_text(const GUID& guid);
// The braced form above, in either case; false for anything else.
COMGATE_INTERNAL bool parse_guid(std::string_view text, GUID* guid);

inline constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID kIidClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// UTF-8 and UTF-16 both ways; invalid input becomes U+FFFD.
COMGATE_INTERNAL std::u16string utf16_of(std::string_view text);
COMGATE_INTERNAL std::string utf8_of(std::u16string_view text);

// A BSTR's text toward the C API: a null BSTR stays null, an empty one is
// "". Sized to what the text needs.
class COMGATE_INTERNAL Narrow {
  public:
    explicit Narrow(BSTR text);
    const char* get() const { return text_ ? text_->c_str() : nullptr; }
    size_t size() const { return text_ ? text_->size() : 0; }

  private:
    std::optional<std::string> text_;
};

// A new BSTR of a C API text (null stays null).
COMGATE_INTERNAL BSTR new_bstr(const char* text);
COMGATE_INTERNAL BSTR new_bstr(std::string_view text);
COMGATE_INTERNAL BSTR copy_bstr(BSTR text);

// VARIANT results: the previous content is overwritten, not freed (the
// automation rule for [out] arguments).
COMGATE_INTERNAL void set_bstr(VARIANT* out, BSTR text);
COMGATE_INTERNAL void set_long(VARIANT* out, LONG value);
COMGATE_INTERNAL void set_null(VARIANT* out);

// Seconds since 1970 (UTC) as an automation date in local time.
COMGATE_INTERNAL DATE automation_date(int64_t seconds);

}  // namespace comgate
