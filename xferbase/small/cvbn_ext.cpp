// Large counts as 64-bit values: conversion, quotient and remainder.
#include "xferbase.h"

namespace {

uint64_t value_of(const cvbn* number) {
    return uint64_t{number->high} * CVBN_BASE + number->low;
}

void store(cvbn* result, uint64_t value) {
    cvbn_set64(result, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
}

// The operands of a division; a zero divisor is refused, not trapped.
bool division_operands(const char* function, const cvbn* a, const cvbn* b, cvbn* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        err_add_error(ERR_GEN_PARAMS, function, "NULL argument");
        return false;
    }
    if (value_of(b) == 0) {
        err_add_error(ERR_GEN_PARAMS, function, "division by zero");
        return false;
    }
    return true;
}

}  // namespace

int cvbn_to_int64(const cvbn* number, uint64_t* value) {
    if (number == nullptr || value == nullptr) return 0;
    *value = value_of(number);
    return 1;
}

int cvbn_div(const cvbn* a, const cvbn* b, cvbn* result) {
    if (!division_operands("cvbn_div", a, b, result)) return 0;
    store(result, value_of(a) / value_of(b));
    return 1;
}

int cvbn_mod(const cvbn* a, const cvbn* b, cvbn* result) {
    if (!division_operands("cvbn_mod", a, b, result)) return 0;
    store(result, value_of(a) % value_of(b));
    return 1;
}

int cvbn_is_number_big(const cvbn* number) {
    return number != nullptr && value_of(number) > 0xFFFFFFFFull ? 1 : 0;
}
