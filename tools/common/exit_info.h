/* exit_info: how a job exit tool tells the scheduler its outcome, a cf file
 * named "exit_info" in the job's working directory. Exported by
 * libvxtools.so, which links baselib alone, so a launcher can still write it
 * when a later library cannot be bound. */
#pragma once

#define VXTOOLS_API __attribute__((visibility("default")))

extern "C" {

/* Writes Exit Code and Exit Message into <dir>/exit_info; 1 or 0 with the
 * reason on the error stack. A cf value is one line: a message of several
 * lines goes whole into the Multi Line Exit Message, and Exit Message gets
 * it with each line break as a blank. */
VXTOOLS_API int vxtools_write_exit_info(const char* dir, int code, const char* message);
/* The same, with the message also as the Multi Line Exit Message. */
VXTOOLS_API int vxtools_write_exit_info_lines(const char* dir, int code, const char* message);
}
