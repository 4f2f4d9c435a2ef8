/*
 * Holds one value of a changing type: empty, number, bool, string, array or a reference to another
 * value. Each setter clears the old content before storing the new, so the type and the storage
 * behind it stay in step. The typed readers and the Put methods find their element through
 * GetItem, which first lets Target follow a reference. A missing element reads as zero, FALSE or
 * an empty string.
 */
#include "core/controls/variant_value.h"

#include <utility>

CVariantValue::CVariantValue(const CVariantValue& other) {
    *this = other;
}

CVariantValue& CVariantValue::operator=(const CVariantValue& other) {
    // Without this check, Clear would wipe the source before it is copied.
    if (this == &other) return *this;
    Clear();
    type_ = other.type_;
    number_ = other.number_;
    // Only the pointer is copied, so both values refer to the same target, while the string and
    // the array below are duplicated.
    reference_ = other.reference_;
    if (other.string_) string_ = std::make_unique<CString>(*other.string_);
    if (other.array_) array_ = std::make_unique<Array>(*other.array_);
    return *this;
}

CVariantValue::CVariantValue(CVariantValue&& other) noexcept {
    *this = std::move(other);
}

CVariantValue& CVariantValue::operator=(CVariantValue&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    // The exchanges leave the source as an empty value rather than one with a type but no content.
    type_ = std::exchange(other.type_, VT_EMPTY);
    number_ = std::exchange(other.number_, 0);
    reference_ = std::exchange(other.reference_, nullptr);
    string_ = std::move(other.string_);
    array_ = std::move(other.array_);
    return *this;
}

void CVariantValue::Clear() {
    type_ = VT_EMPTY;
    number_ = 0;
    reference_ = nullptr;
    string_.reset();
    array_.reset();
}

CVariantValue& CVariantValue::SetEmpty() {
    Clear();
    return *this;
}

CVariantValue& CVariantValue::SetBool(int value) {
    Clear();
    type_ = VT_BOOL;
    // Kept as the given number, not reduced to 0 or 1; GetBool returns it as stored.
    number_ = value;
    return *this;
}

CVariantValue& CVariantValue::SetLong(int value) {
    Clear();
    type_ = VT_I4;
    number_ = value;
    return *this;
}

CVariantValue& CVariantValue::SetShort(int16_t value) {
    Clear();
    type_ = VT_I2;
    number_ = value;
    return *this;
}

CVariantValue& CVariantValue::SetByte(uint8_t value) {
    Clear();
    type_ = VT_I1;
    number_ = value;
    return *this;
}

CVariantValue& CVariantValue::SetString(const CString& text) {
    auto copy = std::make_unique<CString>(text);  // the text may be this value's own
    Clear();
    type_ = VT_BSTR;
    string_ = std::move(copy);
    return *this;
}

CVariantValue& CVariantValue::SetReference(CVariantValue* other) {
    Clear();
    type_ = VT_VARIANT;
    // The target is not copied: later changes to it show through this value, and it must outlive
    // the reference.
    reference_ = other;
    return *this;
}

CVariantValue& CVariantValue::SetArray(int lowerBound, int count) {
    Clear();
    type_ = VT_ARRAY | VT_VARIANT;
    array_ = std::make_unique<Array>();
    array_->lowerBound = lowerBound;
    // A negative count gives an array without elements, as 0 does.
    array_->elements.resize(static_cast<size_t>(count > 0 ? count : 0));
    return *this;
}

int CVariantValue::GetLowerBound() const {
    const CVariantValue* target = Target();
    return target != nullptr && target->array_ ? target->array_->lowerBound : 0;
}

int CVariantValue::GetCount() const {
    const CVariantValue* target = Target();
    return target != nullptr && target->array_ ? static_cast<int>(target->array_->elements.size())
                                               : 0;
}

// Follows one reference only, not a chain. The result is null for a reference set to null, so
// callers test it before use.
const CVariantValue* CVariantValue::Target() const {
    return type_ == VT_VARIANT ? reference_ : this;
}

const CVariantValue* CVariantValue::GetItem(int index) const {
    const CVariantValue* target = Target();
    // A value that is no array stands for its own single item, whatever the index.
    if (target == nullptr || !target->array_) return target;
    // Index checks on the value's own elements, in 64 bits so that no
    // bound and index overflow into range.
    long long offset = static_cast<long long>(index) - target->array_->lowerBound;
    // With a lower bound of 1 and 3 elements, indexes 1 to 3 give offsets 0 to 2; index 0 gives -1
    // and index 4 gives 3, both refused.
    if (offset < 0 || offset >= static_cast<long long>(target->array_->elements.size()))
        return nullptr;
    // The element is returned as it is; if it is itself a reference, that is not followed here.
    return &target->array_->elements[static_cast<size_t>(offset)];
}

CVariantValue* CVariantValue::GetItem(int index) {
    // Reuses the const lookup, so that reading and writing resolve an index alike.
    return const_cast<CVariantValue*>(std::as_const(*this).GetItem(index));
}

BOOL CVariantValue::IsArray(int index) const {
    const CVariantValue* target = Target();
    // An array answers TRUE even for an index outside it; the index matters only for other values.
    if (target != nullptr && (target->type_ & VT_ARRAY)) return TRUE;
    const CVariantValue* item = GetItem(index);
    return item != nullptr && (item->type_ & VT_ARRAY) != 0;
}

BOOL CVariantValue::IsString(int index) const {
    const CVariantValue* item = GetItem(index);
    return item != nullptr && item->type_ == VT_BSTR;
}

BOOL CVariantValue::IsNumber(int index) const {
    const CVariantValue* item = GetItem(index);
    return item != nullptr &&
           (item->type_ == VT_I2 || item->type_ == VT_I4 || item->type_ == VT_I1);
}

BOOL CVariantValue::IsBool(int index) const {
    const CVariantValue* item = GetItem(index);
    return item != nullptr && item->type_ == VT_BOOL;
}

CString CVariantValue::GetString(int index) const {
    const CVariantValue* item = GetItem(index);
    return item != nullptr && item->type_ == VT_BSTR && item->string_ ? *item->string_ : CString();
}

int CVariantValue::GetInt(int index) const {
    const CVariantValue* item = GetItem(index);
    if (item == nullptr) return 0;
    switch (item->type_) {
        case VT_I2:
            return static_cast<int16_t>(item->number_);
        case VT_I4:
            return item->number_;
        case VT_I1:
            // Read back unsigned, matching SetByte: 200 stays 200 and does not become -56.
            return static_cast<uint8_t>(item->number_);
        default:
            // Strings, bools and arrays are not converted to a number.
            return 0;
    }
}

int CVariantValue::GetBool(int index) const {
    const CVariantValue* item = GetItem(index);
    return item != nullptr && item->type_ == VT_BOOL ? item->number_ : 0;
}

// Overwrites the element, or the whole value when it is no array, whatever type it had; through a
// reference, the target is changed. The returned pointer belongs to the item and lasts only until
// the item is set or cleared again. An index outside an array changes nothing and gives null.
const CString* CVariantValue::PutString(const CString& text, int index) {
    CVariantValue* item = GetItem(index);
    if (item == nullptr) return nullptr;
    item->SetString(text);
    return item->string_.get();
}

CVariantValue* CVariantValue::PutLong(int value, int index) {
    CVariantValue* item = GetItem(index);
    if (item == nullptr) return nullptr;
    item->SetLong(value);
    return item;
}

void CVariantValue::PutBool(int value, int index) {
    // Only the low byte is kept: -1 is stored as 255 and 256 as 0.
    if (CVariantValue* item = GetItem(index)) item->SetBool(value & 0xFF);
}
