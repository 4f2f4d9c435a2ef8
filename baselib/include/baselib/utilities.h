/* Hexadecimal text, sleep, confirmation prompt and named semaphores. */
#ifndef BASELIB_UTILITIES_H
#define BASELIB_UTILITIES_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Two digits per byte, the low four bits' digit first ("0x1F" gives "F1"),
 * upper-case, in the thread's buffer until the next call. */
BASELIB_API const char* convert_to_hex(const unsigned char* bytes, int count);
/* The same text in a new heap buffer that the caller frees (cv_free). */
BASELIB_API char* convert_to_hex_m(const unsigned char* bytes, int count);
/* The inverse: each pair of digits (either case) gives one byte; the bytes
 * and a terminating zero byte are in the thread's buffer until the next
 * call. A character that is not a hexadecimal digit counts as 0. */
BASELIB_API const unsigned char* convert_from_hex(const char* text, int digits);

/* Suspends the calling thread for that many milliseconds. */
BASELIB_API void std_os_sleep(int milliseconds);

/* Confirmation prompt on standard input and output. Each thread keeps its
 * own last answer, default answer and answer-for-all; until the thread
 * calls fs_init_confirm they are '*', 'n' and 'n'. */
BASELIB_API void fs_init_confirm(char default_answer, char answer_for_all);
BASELIB_API char fs_last_confirm_char(void);
/* Prints "question [default] " and reads a letter among `allowed`; "a"
 * followed by an allowed letter answers that letter to this and every later
 * question until the next fs_init_confirm. */
BASELIB_API char fs_confirm(const char* question, const char* allowed);

/* Named mutexes "CV_SEM_ID_%05d", shared by every process and thread that
 * initialises the same key, released when their owner ends. Each thread
 * initialises the keys it waits on (up to CV_SEM_MAX_KEYS at a time); a
 * thread may wait again on a key it owns and releases it as often. */
enum {
    CV_SEM_MAX_KEYS = 256,
    ERR_GEN_NOMORESEM = 0x1004,  /* "no more semaphor entries left" */
    ERR_GEN_ERRALLOCSEM = 0x1005 /* "error allocating semaphore" */
};
BASELIB_API int cv_sem_init(int key);
BASELIB_API int cv_sem_wait(int key);
BASELIB_API int cv_sem_release(int key);
/* Ends this thread's use of the key (releasing it when owned). */
BASELIB_API int cv_sem_close(int key);

BASELIB_EXTERN_C_END

#endif
