// The adaptive block coder (compression method 4): one raw deflate stream
// kept across the blocks of a run, each block ended with a sync flush, so
// that every block decodes as soon as it arrives while later blocks still
// profit from the earlier ones. A restart begins a fresh stream on both
// sides; the sender restarts after every block it could not code, and the
// receiver restarts after every stored block, so the two stay in step.
#pragma once

#include <cstdint>

namespace zl {

// Codes `length` bytes into `output`, which holds at most `length` bytes.
// *status is 4 with *output_length set when the block was coded, 0 when the
// coder gave up (inputs under 10 bytes, or output that would not be shorter
// than the input); after giving up the next call starts a fresh stream.
int ap_compress(const unsigned char* input, int length, unsigned char* output, int* output_length,
                int* status, int restart);
// Decodes one block into `output` (room for `room` bytes). Returns 1 with
// *produced set, 0 for a damaged block or one that decodes to more than
// `room` bytes; after a failure the next call starts a fresh stream.
int ap_decompress(const unsigned char* input, int length, unsigned char* output, int room,
                  int* produced, int restart);
// Releases the thread's coder state.
void ap_free();

}  // namespace zl
