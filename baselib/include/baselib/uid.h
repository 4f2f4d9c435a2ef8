/* Unique-id bitmap files: small positive ids handed out from a bitmap kept
 * in a file, one bit per id, set while the id is in use.
 *
 * Ids are given in rising order after the last one given and wrap to 1
 * after the file's size, so a freed id is not handed out again at once. Id 0
 * is never given. Every process that opens a file with the same lock key
 * shares one named mutex (cv_sem_*), which serialises getting and clearing
 * ids. A bitmap belongs to the thread that opened it; failures leave their
 * reason on the error stack. */
#ifndef BASELIB_UID_H
#define BASELIB_UID_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* The scheduler's job ids come from this file in its configuration
 * directory. */
#define UID_JOBS_BITMAP "jobs.bitmap"

enum {
    UID_HEADER_SIZE = 124,
    UID_MODE_READ = 0,
    UID_MODE_READ_WRITE = 1,
    ERR_GEN_ERROPEN = 0x1006,   /* "error opening file <%s>" */
    ERR_GEN_ERRREAD = 0x1007,   /* "error reading from file <%s>" */
    ERR_GEN_ERRWRITE = 0x1008,  /* "error writing to file <%s>" */
    ERR_GEN_ERRCREAT = 0x100A,  /* "error creating file <%s>" */
    ERR_GEN_ERRBITMAPF = 0x100B /* "bitmap file %s is full. Call corvalen" */
};

/* An open bitmap file; freed by uid_close_bitmap. */
typedef struct uid_bitmap uid_bitmap;

/* Defaults for files created later in this process: version 1, current id
 * 1, size 999999, wrap range 9999, free in wrap 9999, percent to wrap 70.
 * uid_init restores them and returns 9999; the setters return the value. */
BASELIB_API int uid_init(void);
BASELIB_API long uid_set_size(long size);
BASELIB_API long uid_set_wrap_range(long range);
/* Prints the defaults to standard output, one per line. */
BASELIB_API void uid_dump_settings(void);

/* Opens the file (mode UID_MODE_READ or UID_MODE_READ_WRITE), creating it
 * with the defaults when it does not exist; NULL on failure. */
BASELIB_API uid_bitmap* uid_open_bitmap(const char* name, int mode, int lock_key);
/* Closes the file and this thread's use of the lock; 0 for NULL, else 1. */
BASELIB_API int uid_close_bitmap(uid_bitmap* bitmap);

/* Under the lock: the next free id after the last one given, marked in use;
 * -1 on failure (ERRBITMAPF when every id is taken). */
BASELIB_API long uid_get_new_id(uid_bitmap* bitmap);
/* Under the lock: frees an id from 1 to the size; 1 or 0. */
BASELIB_API int uid_clear_id(uid_bitmap* bitmap, long id);
/* Without the lock: 1 when the id is in use, 0 when free, -1 on failure. */
BASELIB_API int uid_check_bit(uid_bitmap* bitmap, long id);

/* Raw access for a caller that serialises by itself. uid_open_bitmap_unsafe
 * opens the file read and write without the lock, creating it with `size`
 * ids (the default size when 0 or less) when it does not exist. The search
 * gives the first clear bit from `from` upwards, wrapping once to bit 0, or
 * -1 (ERRBITMAPF when every bit is set). Setting a bit below the wrap range
 * lowers the header's free count by one. */
BASELIB_API uid_bitmap* uid_open_bitmap_unsafe(const char* name, long size);
BASELIB_API long uid_find_next_clear_bit(uid_bitmap* bitmap, long from);
BASELIB_API int uid_set_bit_value(uid_bitmap* bitmap, long bit);

/* Kept for callers that bracket their requests; they do nothing (the
 * requests lock by themselves) and return 1. */
BASELIB_API int uid_lock(uid_bitmap* bitmap);
BASELIB_API int uid_unlock(uid_bitmap* bitmap);

BASELIB_EXTERN_C_END

#endif
