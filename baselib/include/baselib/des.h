/* DES-enciphered values, the 5-bit text encoding, and freeing heap results.
 *
 * A value is framed with its length and a check word, enciphered with DES in
 * ECB mode under a key made from a key phrase, and stored as 5-bit text
 * (the characters 0-9 and A-V). This is obfuscation of stored values, not
 * protection: anyone with the phrase reads them. */
#ifndef BASELIB_DES_H
#define BASELIB_DES_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum {
    DES_MAX_PLAIN = 32767, /* longest plain value in bytes */
    DES_MAX_CIPHER = 65535 /* longest cipher text accepted by cv_desdec */
};

/* Frees the heap result whose address is *pointer and sets *pointer to NULL.
 * Takes the address of any pointer variable (void** by convention). */
BASELIB_API void cv_free(void* pointer_address);
BASELIB_API void cv_desfree(void* pointer_address);

/* Enciphers plain_length bytes (0 to DES_MAX_PLAIN) under a non-empty key
 * phrase into a new buffer (*cipher, freed with cv_free); returns its size,
 * a multiple of 8, or -1 with the reason on the error stack. */
BASELIB_API int cv_desenc(const void* plain, int16_t plain_length, const char* key_phrase,
                          unsigned char** cipher);
/* Deciphers and checks a frame; *plain (freed with cv_free) holds the plain
 * bytes at its start. Returns their count, or -1 (and *plain NULL). */
BASELIB_API int cv_desdec(const unsigned char* cipher, int32_t cipher_size, const char* key_phrase,
                          unsigned char** plain);

/* 5-bit text: out must hold floor(8 * count / 5) + 2 characters (5 when
 * count is below 2); writes the text and its NUL, returns 0. */
BASELIB_API int nl_EncodeBlock(char* out, const unsigned char* bytes, int count);
/* Decodes count characters into floor(5 * count / 8) bytes (out must hold
 * one more) and returns that number; -1 when a character lies outside the
 * alphabet or an argument is missing. */
BASELIB_API int nl_DecodeBlock(unsigned char* out, const char* text, int count);

BASELIB_EXTERN_C_END

#endif
