/* The file packer: packs the files named in a list into one packed file of
 * compressed blocks, and unpacks chosen files of a packed file into a
 * target directory with their last-write times.
 *
 * A pack cf file, read through the pack key table, carries a run's
 * parameters and receives its progress ("Files Index" of "Files Total" and
 * a "Process Message"), so another process can follow the run.
 *
 * Packed file: a sequence of blocks, each a 16-byte header (payload length,
 * index of the file in hand, compression method 0 or 4, continuation: the
 * bytes of an earlier file's data that begin the content) and its payload.
 * A block's content holds at most "Buffer size" bytes of 84-byte file
 * headers (84, index, NT time low and high, seconds since 1970, size as
 * decimal text) each followed by that file's data. All numbers are 32-bit
 * big-endian; a file must be smaller than 2 GB. Packs are never encrypted:
 * "Encrypt Data" is read and has no effect. */
#ifndef BASELIB_FILE_PACKER_H
#define BASELIB_FILE_PACKER_H

#include <baselib/base.h>
#include <baselib/conf.h>

BASELIB_EXTERN_C_BEGIN

/* Constants of the pack key table. */
enum {
    PACK_PARAMS = 119, /* section "Pack Params" */
    PACK_LIST_NAME = 120,
    PACK_OUTPUT_FILE = 121,
    PACK_NUMBER_OF_FILES = 122,
    PACK_BUFFER_SIZE = 123,
    PACK_TARGET_PATH = 124,
    PACK_FILE_INDEXES = 125,
    PACK_FILES_NAMES = 126,
    PACK_ENCRYPT_DATA = 127,
    PACK_CROSS_PLATFORM = 128,
    PACK_COMPRESS_DATA = 129,
    PACK_FIRST_FILE_INDEX = 130,
    PACK_PROCESSING_PARAMS = 150, /* section "Processing Params" */
    PACK_PROCESS_STATUS = 151,
    PACK_PROCESS_MESSAGE = 152,
    PACK_FILES_INDEX = 153,
    PACK_FILES_TOTAL = 154,
    PACK_BYTES_PACKED = 155,
    PACK_BYTES_TOTAL = 156
};

enum {
    PACK_BLOCK_HEADER_SIZE = 16,
    PACK_FILE_HEADER_SIZE = 84,
    PACK_MAX_BUFFER_SIZE = 64 << 20 /* largest "Buffer size" taken */
};

/* The pack key table and its row count (19). */
BASELIB_API const cf_key_def* vx_get_pack_cf_table(void);
BASELIB_API int vx_get_pack_cf_keys_number(void);

/* Packs the files that "List Name" names into "Output File"; 1 or 0. The
 * output replaces an earlier file only when the pack is complete. */
BASELIB_API int pack_list(const char* cf_name);
/* Unpacks the files of "File Indexes" (ascending) under "Target Path" with
 * the names of "Files Names" (relative, no "..", no links on the way;
 * missing directories are made); 1 when the packed file was read to its
 * end or every listed file was unpacked. Each file is written to
 * ".<name>.vxunpack" beside it and renamed into place when whole; such a
 * temporary left by an unpack that was killed is removed and made afresh
 * by the next unpack of the file. */
BASELIB_API int unpack_list(const char* cf_name, const char* packed_name);

BASELIB_EXTERN_C_END

#endif
