/* Password scrambler.
 *
 * Keeps a password out of plain sight in memory (and in a dump) between
 * the moment it is received and the moment of the logon: a reversible
 * shuffle of the buffer in place, keyed by the caller's bytes. It is no
 * cipher and protects nothing against anyone who has this library. */
#ifndef BASELIB_SCRAMBLER_H
#define BASELIB_SCRAMBLER_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* The key text under which the process runner keeps passwords. */
#define SCRAMBLER_RUNNER_KEY "Vantorix keeps this out of plain view"
enum { SCRAMBLER_RUNNER_KEY_LENGTH = 37 };

/* Both work in place on buffers of 2 bytes or more and leave shorter ones
 * alone; my_decrypt undoes my_encrypt under the same key bytes. */
BASELIB_API void my_encrypt(void* buffer, int length, const void* key, int key_length);
BASELIB_API void my_decrypt(void* buffer, int length, const void* key, int key_length);

BASELIB_EXTERN_C_END

#endif
