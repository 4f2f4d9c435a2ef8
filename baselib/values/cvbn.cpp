// Large counts in base 1,000,000. The two parts hold the value modulo
// 2^32 * 1,000,000 (the millions wrap at 32 bits), so arithmetic is done on
// the whole value with wide integers and split again.
#include "baselib/cvbn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kBase = CVBN_BASE;
constexpr u128 kModulus = (u128{1} << 32) * kBase;

uint64_t value_of(const cvbn& count) {
    return uint64_t{count.high} * kBase + count.low;
}

void assign(cvbn& count, u128 value) {
    value %= kModulus;
    count.low = static_cast<uint32_t>(value % kBase);
    count.high = static_cast<uint32_t>(value / kBase);
}

// Divides by 10 until the millions are gone; returns how often.
int scale(cvbn& count) {
    int steps = 0;
    while (count.high != 0) {
        count.low = (count.high % 10) * 100000 + count.low / 10;
        count.high /= 10;
        ++steps;
    }
    return steps;
}

enum class Digits { kOk, kBad, kOverflow };

// Reads `length` characters as decimal digits, stopping at the first other
// character as the count's text has always been read. On overflow `value`
// is `limit`.
Digits read_decimal(const char* text, size_t length, uint64_t limit, uint64_t& value) {
    value = 0;
    if (length == 0) return Digits::kBad;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return Digits::kBad;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > limit) {
            value = limit;
            return Digits::kOverflow;
        }
    }
    return Digits::kOk;
}

}  // namespace

cvbn* cvbn_allocate_handle(void) {
    auto* count = static_cast<cvbn*>(std::calloc(1, sizeof(cvbn)));
    if (count == nullptr) err_set_error(ERR_GEN_MEMORY, "cvbn_allocate_handle", "cvbn", __LINE__);
    return count;
}

void cvbn_free_handle(cvbn* count) {
    std::free(count);
}

int cvbn_set64(cvbn* count, uint32_t low_word, uint32_t high_word) {
    if (count == nullptr) return 0;
    uint64_t number = (uint64_t{high_word} << 32) | low_word;
    count->low = static_cast<uint32_t>(number % kBase);
    count->high = static_cast<uint32_t>(number / kBase);  // cut to 32 bits
    return 1;
}

int cvbn_set(cvbn* count, uint32_t low_word, uint32_t high_word) {
    return cvbn_set64(count, low_word, high_word);
}

int cvbn_set32(cvbn* count, uint32_t number) {
    return cvbn_set64(count, number, 0);
}

int cvbn_copy(cvbn* destination, const cvbn* source) {
    if (destination == nullptr || source == nullptr) return 0;
    *destination = *source;
    return 1;
}

int cvbn_add(const cvbn* a, const cvbn* b, cvbn* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return 0;
    // Both operands are read before the result is written, so the result
    // may be one of them.
    assign(*result, u128{value_of(*a)} + value_of(*b));
    return 1;
}

int cvbn_compare(const cvbn* a, const cvbn* b) {
    if (a == nullptr || b == nullptr) return 0;
    if (a->high != b->high) return a->high < b->high ? -1 : 1;
    if (a->low != b->low) return a->low < b->low ? -1 : 1;
    return 0;
}

int cvbn_sub(const cvbn* a, const cvbn* b, cvbn* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return 0;
    if (cvbn_compare(a, b) < 0) return 0;
    assign(*result, value_of(*a) - value_of(*b));
    return 1;
}

int cvbn_mult(cvbn* count, int factor) {
    if (count == nullptr) return 0;
    if (factor <= 0) {
        *count = {};
        return 1;
    }
    assign(*count, (u128{value_of(*count)} % kModulus) * static_cast<uint64_t>(factor));
    return 1;
}

int cvbn_mult_exp2(cvbn* count, int n) {
    if (count == nullptr) return 0;
    // 2^n modulo the count's range, by squaring.
    u128 power = 1, base = 2;
    for (unsigned e = n > 0 ? static_cast<unsigned>(n) : 0; e != 0; e >>= 1) {
        if (e & 1) power = power * base % kModulus;
        base = base * base % kModulus;
    }
    assign(*count, (u128{value_of(*count)} % kModulus) * power);
    return 1;
}

float cvbn_ratio(const cvbn* a, const cvbn* b) {
    if (a == nullptr || b == nullptr) return 0.0f;
    cvbn sa = *a, sb = *b;
    int steps = scale(sa) - scale(sb);
    if (sb.low == 0) return 0.0f;
    float ratio = static_cast<float>(sa.low) / static_cast<float>(sb.low);
    for (; steps > 0; --steps) ratio *= 10.0f;
    for (; steps < 0; ++steps) ratio *= 0.1f;
    return ratio;
}

int cvbn_bn_ratio(const cvbn* a, const cvbn* b, cvbn* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return 0;
    uint64_t divisor = value_of(*b);
    assign(*result, divisor == 0 ? 0 : value_of(*a) / divisor);
    return 1;
}

int cvbn_fromasc(cvbn* count, const char* text) {
    if (count == nullptr || text == nullptr) return 0;
    size_t length = std::strlen(text);
    uint64_t low = 0, high = 0;
    Digits low_read, high_read = Digits::kOk;
    if (length < 7) {
        low_read = read_decimal(text, length, kBase - 1, low);
    } else {
        low_read = read_decimal(text + length - 6, 6, kBase - 1, low);
        high_read = read_decimal(text, length - 6, UINT32_MAX, high);
        // Millions past 32 bits do not fit: the count becomes the largest.
        if (high_read == Digits::kOverflow) low = kBase - 1;
    }
    bool ok = low_read == Digits::kOk && high_read == Digits::kOk;
    count->low = static_cast<uint32_t>(low);
    count->high = static_cast<uint32_t>(high);
    return ok ? 1 : 0;
}

int cvbn_toasc(const cvbn* count, char* buffer) {
    if (count == nullptr || buffer == nullptr) return 0;
    if (count->high != 0)
        return std::snprintf(buffer, CVBN_TEXT_SIZE, "%u%06u", count->high, count->low);
    return std::snprintf(buffer, CVBN_TEXT_SIZE, "%u", count->low);
}

int cvbn_toasc_KMBytes(const cvbn* count, char* buffer) {
    if (count == nullptr || buffer == nullptr) return 0;
    int digits = cvbn_toasc(count, buffer);
    unsigned long long value = value_of(*count);
    if (digits <= 4)
        std::snprintf(buffer, CVBN_TEXT_SIZE, "%llu bytes", value);
    else if (digits <= 7)
        std::snprintf(buffer, CVBN_TEXT_SIZE, "~%llu Kbytes", value / 1024);
    else
        std::snprintf(buffer, CVBN_TEXT_SIZE, "~%llu Mbytes", value / (1024 * 1024));
    return 0;
}

int cvbn_int32_to_str(uint32_t number, char* buffer) {
    if (buffer == nullptr) return 0;
    cvbn count{};
    cvbn_set32(&count, number);
    cvbn_toasc(&count, buffer);
    return 1;
}

int cvbn_int64_to_str(uint32_t low_word, uint32_t high_word, char* buffer) {
    if (buffer == nullptr) return 0;
    cvbn count{};
    cvbn_set64(&count, low_word, high_word);
    cvbn_toasc(&count, buffer);
    return 1;
}

int cvbn_asc_is_zero(const char* text) {
    if (text == nullptr) return 0;
    cvbn count{};
    cvbn_fromasc(&count, text);
    return count.low == 0 && count.high == 0 ? 1 : 0;
}
