// Block compression: every data packet is one source block compressed on
// its own behind a method byte (0 LZHUF, 1 LZW, 3 stored, 4 adaptive).
#pragma once

#include <cstdint>
#include <string>

namespace zl {

enum CompressMethod { kMethodLzhuf = 0, kMethodLzw = 1, kMethodStored = 3, kMethodAdaptive = 4 };

// Compresses `length` bytes (at most 64512) into `output` (room for length +
// 1 bytes) and returns the block's total length, method byte included. The
// input may already sit at output + 1 (read there for a stored block).
int zl_compress(const unsigned char* input, int length, unsigned char* output);
// Decodes a block of `length` bytes into `output` (room for 64512 bytes);
// the bytes produced, or -1 for a damaged block.
int zl_uncompress(const unsigned char* input, int length, unsigned char* output);
// zl_uncompress that leaves a stored block where it is: *plain points at the
// decoded bytes, inside `input` for a stored block, else in `output`.
int zl_uncompress_view(const unsigned char* input, int length, unsigned char* output,
                       const unsigned char** plain);

void compress_init_adaptive();
void compress_free_adaptive();
void compress_set_method(int method);
void compress_set_current_method(int method);
void compress_use_configured_method();
int compress_get_current_method();
int compress_get_configured_method();
void compress_set_adaptive_default();
void compress_set_suffixes(const char* list);
bool compress_name_has_suffix(const char* name);

}  // namespace zl
