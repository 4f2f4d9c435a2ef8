/* Buffer compressor.
 *
 * A dictionary coder of the LZW family whose blocks are stored in packed
 * files, so its format never changes: a 16-bit little-endian count of codes,
 * then 12-bit codes packed two to three bytes (0-255 single bytes, 256-3966
 * dictionary strings, 3967-4094 runs that repeat what followed the previous
 * occurrence of the string just coded, 4095 the string added one step
 * before). The dictionary holds 3711 strings and recycles the oldest leaf.
 *
 * Each thread has one dictionary per direction. Blocks compressed one after
 * the other without a reset share it, and must be decompressed in the same
 * order on one thread without a reset. A block that came back with method 0
 * leaves the compressor's next block to start from a fresh dictionary:
 * decompress that next block with the reset flag set.
 *
 * zlib also exports a function named `compress`. A process has one binding
 * for the name: the definition of the first loaded library that has it.
 * baselib lists zlib as a dependency of its own, so a program that links
 * baselib and leaves zlib to follow it (the project's build always does)
 * loads baselib first and gets baselib's `compress`; zlib's one-shot
 * deflate remains reachable as `compress2`, which baselib does not define.
 * A program that names zlib ahead of baselib on its link line gets zlib's
 * instead, and must not call this one. baselib's own callers always reach
 * its own code. zlib.h and this header declare `compress` differently, so
 * no source file can include both. */
#ifndef BASELIB_COMPRESS_H
#define BASELIB_COMPRESS_H

#ifdef ZLIB_H
#error "baselib/compress.h and zlib.h both declare compress(): include them in different files"
#endif

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum {
    COMPRESS_METHOD_STORED = 0, /* not compressed: the caller keeps the bytes as they are */
    COMPRESS_METHOD_LZW = 4,    /* compressed in this format */
    COMPRESS_MAX_INPUT = 65535, /* longest block: counts and run lengths are 16-bit */
    COMPRESS_OUTPUT_EXTRA = 16  /* the output buffer holds the input length plus this */
};

/* Dictionaries of the calling thread: init allocates them (once) and makes
 * both directions start fresh; free releases them. compress and
 * vx_decompress allocate them on first use when init was not called. Both
 * return 1, init 0 when memory is short. */
BASELIB_API int compress_init_nodes(void);
BASELIB_API int compress_free_nodes(void);

/* Compresses length bytes into output (room for length +
 * COMPRESS_OUTPUT_EXTRA bytes). Sets *method to COMPRESS_METHOD_LZW and
 * *compressed_size to the block's size; or sets *method to
 * COMPRESS_METHOD_STORED, leaving *compressed_size alone, when the data does
 * not compress, is shorter than 10 bytes or longer than COMPRESS_MAX_INPUT.
 * A non-zero reset starts from a fresh dictionary. Returns 1; 0 only for
 * missing arguments or when the thread has no state. */
BASELIB_API int compress(const unsigned char* input, int32_t length, unsigned char* output,
                         int32_t* compressed_size, int32_t* method, int32_t reset);

/* Decodes a block of block_size bytes made by compress. *length holds the
 * room in output on entry and the number of bytes produced on return. A
 * damaged or truncated block, or one that does not fit the output, is
 * refused with 0 and an error; the next block then starts fresh. A non-zero
 * reset starts from a fresh dictionary. */
BASELIB_API int vx_decompress(const unsigned char* block, int32_t block_size, unsigned char* output,
                              int32_t* length, int32_t reset);

BASELIB_EXTERN_C_END

#endif
