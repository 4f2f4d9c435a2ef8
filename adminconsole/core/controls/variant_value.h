// A tagged value with the OLE Automation type tags, as the WidgetPack
// controls exchange lists: numbers, booleans, owned strings, a reference to
// another value, and a one-dimensional array of values with a lower bound.
// Reads and writes take an index: an array's element by index, any other
// value itself whatever the index, a reference's target first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

using VARTYPE = uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,  // a reference to another value
    VT_I1 = 16,       // a byte, read as unsigned
    VT_ARRAY = 0x2000,
};

class ADMINCONSOLE_API CVariantValue {
  public:
    CVariantValue() = default;
    CVariantValue(const CVariantValue& other);
    CVariantValue& operator=(const CVariantValue& other);
    CVariantValue(CVariantValue&& other) noexcept;
    CVariantValue& operator=(CVariantValue&& other) noexcept;
    ~CVariantValue() { Clear(); }

    VARTYPE GetType() const { return type_; }

    CVariantValue& SetEmpty();
    CVariantValue& SetBool(int value);
    CVariantValue& SetLong(int value);
    CVariantValue& SetShort(int16_t value);
    CVariantValue& SetByte(uint8_t value);
    CVariantValue& SetString(const CString& text);
    // Refers to `other`, which must outlive this value's reads.
    CVariantValue& SetReference(CVariantValue* other);
    // `count` empty elements, indexed from lowerBound.
    CVariantValue& SetArray(int lowerBound, int count);
    // Lets go of an owned string or array; the value is empty.
    void Clear();

    int GetLowerBound() const;
    int GetCount() const;

    // The item at the index (see above); null when there is none.
    CVariantValue* GetItem(int index);
    const CVariantValue* GetItem(int index) const;

    // An array, or the item at the index is one.
    BOOL IsArray(int index) const;
    BOOL IsString(int index) const;
    BOOL IsNumber(int index) const;
    BOOL IsBool(int index) const;

    CString GetString(int index) const;
    int GetInt(int index) const;
    int GetBool(int index) const;

    // The item's new string; null when there is no item.
    const CString* PutString(const CString& text, int index);
    CVariantValue* PutLong(int value, int index);
    // The item takes the number's low byte.
    void PutBool(int value, int index);

  private:
    struct Array {
        int lowerBound = 0;
        std::vector<CVariantValue> elements;
    };
    const CVariantValue* Target() const;

    VARTYPE type_ = VT_EMPTY;
    int32_t number_ = 0;  // VT_I2, VT_I4, VT_BOOL and VT_I1
    std::unique_ptr<CString> string_;
    CVariantValue* reference_ = nullptr;
    std::unique_ptr<Array> array_;
};
