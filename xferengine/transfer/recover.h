// Recovery of interrupted files: the recovery mode, recover_file on the
// sending side, the receiving side's CALC_CRC, and the positioning of a run
// that starts or resumes.
#pragma once

#include <cstdint>

namespace zl {

void recover_mode();
int get_recover_mode();
void set_recover_mode(int mode);
bool recover_mode_is_force();
int recover_file(int flag);
void slave_calc_crc();

int pr_parse_source_filespec();
int pr_main_loop_needed();
int pr_skip_to_first(int* resuming);
int check_if_file_size_changed(const char* name, int* changed);
void pr_recovery_needed(int* recover, int* send);
int pr_calc_crc(const char* name, int blocks, int32_t* crc);
int pr_verify(const char* name, int32_t* crc);

}  // namespace zl
