// The verify flags (how received data are checked and flushed) and the
// file-definition settings (how VMS file descriptions are kept).
#pragma once

namespace zl {

int verify_get();
void verify_clear();
void verify_set(int flags);
// Adds bits; an added 8 (flush each packet) also adds 1 (sync).
void verify_add(int bits);
// The verify flags of a specification from the verify and flush_rate
// qualifiers.
void verify_from_command();

int fdl_get_description_kind();
int fdl_get_create_kind();
void fdl_set_create_kind(int kind);
void fdl_setup_from_command();

}  // namespace zl
