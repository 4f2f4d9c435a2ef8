/* Record queue files: a bounded ring of fixed-width records in a file.
 *
 * The file holds a 200-byte text header ("max:%08d#width:%08d#in:%08d#out:%08d##"
 * padded with NUL bytes), max slots of width bytes and the end mark "\n\rEOF".
 * One slot always stays empty, so a ring of max slots keeps max - 1 records;
 * adding to a full ring drops the oldest record. Every add rewrites the
 * header, so a handle made later from the file continues where the writer
 * stopped. The functions report through their results only. */
#ifndef BASELIB_FIFO_H
#define BASELIB_FIFO_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum { FIFO_HEADER_SIZE = 200 };

/* An open queue file; freed by fifo_destroy. */
typedef struct fifo_handle fifo_handle;

/* Creates (or opens without truncating) the file with an empty ring of max
 * slots of width bytes; NULL when the file cannot be written, max is not
 * positive or width is negative. */
BASELIB_API fifo_handle* fifo_create(int max, int width, const char* name);
/* Opens an existing queue file from its header; NULL when it cannot be
 * opened or its header is not whole and consistent. */
BASELIB_API fifo_handle* fifo_create_from_file(const char* name);
/* Closes the file, removes it when delete_file is non-zero, frees the
 * handle; 0 for a NULL handle, else 1. */
BASELIB_API int fifo_destroy(fifo_handle* queue, int delete_file);

/* Appends one record of width bytes; 1 or 0. */
BASELIB_API int fifo_add(fifo_handle* queue, const void* record);
/* Number of records; -1 for a NULL handle. */
BASELIB_API int fifo_count(const fifo_handle* queue);

/* Walking: from fifo_last back with fifo_prev, or from fifo_first on with
 * fifo_next, until -1; each walk visits fifo_count records (none when the
 * queue is empty: both ends are then -1). */
BASELIB_API int fifo_first(const fifo_handle* queue);
BASELIB_API int fifo_last(const fifo_handle* queue);
BASELIB_API int fifo_next(const fifo_handle* queue, int slot);
BASELIB_API int fifo_prev(const fifo_handle* queue, int slot);
/* Reads the record of a slot (width bytes) into buffer; 1 when whole. */
BASELIB_API int fifo_elt(const fifo_handle* queue, int slot, void* buffer);

BASELIB_API const char* fifo_name(const fifo_handle* queue);
BASELIB_API int fifo_width(const fifo_handle* queue);
BASELIB_API int fifo_max(const fifo_handle* queue);

BASELIB_EXTERN_C_END

#endif
