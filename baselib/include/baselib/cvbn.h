/* Large counts: byte and file counts beyond 32 bits, held as two unsigned
 * 32-bit parts in base 1,000,000 so that the decimal text is cheap to write
 * and read. The value is high * 1,000,000 + low (low always below
 * 1,000,000); the largest is 4,294,967,295,999,999. Its text is "%u%06u" of
 * high and low, or "%u" of low when high is 0.
 *
 * Functions return 1 (0 for a NULL argument) unless said otherwise. */
#ifndef BASELIB_CVBN_H
#define BASELIB_CVBN_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum {
    CVBN_BASE = 1000000,
    CVBN_TEXT_SIZE = 32 /* room for any text of cvbn_toasc and cvbn_toasc_KMBytes */
};

typedef struct cvbn {
    uint32_t low;  /* the value modulo 1,000,000 */
    uint32_t high; /* the millions */
} cvbn;

/* A heap count holding 0 (NULL and GEN MEMORY when memory is short). */
BASELIB_API cvbn* cvbn_allocate_handle(void);
BASELIB_API void cvbn_free_handle(cvbn* count);

/* Setting. A 64-bit number comes as two 32-bit words; millions beyond 32
 * bits are cut. */
BASELIB_API int cvbn_set(cvbn* count, uint32_t low_word, uint32_t high_word);
BASELIB_API int cvbn_set64(cvbn* count, uint32_t low_word, uint32_t high_word);
BASELIB_API int cvbn_set32(cvbn* count, uint32_t number);
BASELIB_API int cvbn_copy(cvbn* destination, const cvbn* source);

/* Arithmetic. The millions wrap at 2 to the 32nd. */
BASELIB_API int cvbn_add(const cvbn* a, const cvbn* b, cvbn* result);
/* 0, result untouched, when b is larger than a. */
BASELIB_API int cvbn_sub(const cvbn* a, const cvbn* b, cvbn* result);
/* -1, 0 or 1 as a is below, equal to or above b. */
BASELIB_API int cvbn_compare(const cvbn* a, const cvbn* b);
/* In place; a factor of 0 or below gives 0. */
BASELIB_API int cvbn_mult(cvbn* count, int factor);
/* Doubles in place n times. */
BASELIB_API int cvbn_mult_exp2(cvbn* count, int n);
/* a / b in single precision from their six leading digits; 0 when b is 0. */
BASELIB_API float cvbn_ratio(const cvbn* a, const cvbn* b);
/* The whole-number quotient a / b; 0 when b is 0. */
BASELIB_API int cvbn_bn_ratio(const cvbn* a, const cvbn* b, cvbn* result);

/* Texts. Buffers hold at least CVBN_TEXT_SIZE bytes. */
/* Reads a decimal text; 1 when the text is all digits and in range. */
BASELIB_API int cvbn_fromasc(cvbn* count, const char* text);
/* Returns the text's length. */
BASELIB_API int cvbn_toasc(const cvbn* count, char* buffer);
/* "1234 bytes", "~9 Kbytes" or "~50 Mbytes"; returns 0. */
BASELIB_API int cvbn_toasc_KMBytes(const cvbn* count, char* buffer);
BASELIB_API int cvbn_int32_to_str(uint32_t number, char* buffer);
BASELIB_API int cvbn_int64_to_str(uint32_t low_word, uint32_t high_word, char* buffer);
/* 1 when the text reads as 0 by cvbn_fromasc. */
BASELIB_API int cvbn_asc_is_zero(const char* text);

BASELIB_EXTERN_C_END

#endif
