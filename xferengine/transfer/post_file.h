// Finishing a received file: verification, translation, attributes, the
// rename of the temporary output and the deletion of the source (sending
// side), and the receiving side's handlers of those requests.
#pragma once

#include <cstdint>

namespace zl {

// Attributes a received file gets (PRESERVE_ATTRIBUTES, FILE_TRANSFER).
struct ReceivedAttributes {
    int version = 1;    // 2 and above: NT file times when given
    int32_t flags = 0;  // 1 file protection, 2 protection, 8 and 16 times
    int32_t protection = 0;
    int32_t mtime = 0;
    int32_t nt_attributes = -1;
    uint32_t creation_low = 0, creation_high = 0, write_low = 0, write_high = 0;
    const unsigned char* security = nullptr;
    int security_length = 0;
};
// Times, then attributes, then the security record; 1 when all applied.
int apply_received_attributes(const char* name, const ReceivedAttributes& attributes);

// 1: the file is to be sent again from its beginning; 0: it is done.
int post_file();

void slave_verify();
void slave_translate();
void slave_preserve_attributes();
void slave_rename();
void slave_rename_using_hook();

}  // namespace zl
