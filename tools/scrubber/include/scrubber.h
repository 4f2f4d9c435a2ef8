/* scrubber: the eraser, the program of the controller's internal eraser
 * job. It is a launcher over this core library (libscrubber.so). */
#pragma once

#define SCRUBBER_API __attribute__((visibility("default")))

extern "C" {

/* One scan of the erase files in the eraser directory: removes what has
 * expired, keeps report.log and writes exit_info in VX_JOB_WORKING_DIR.
 * Returns 3 on success, 1 on failure. */
SCRUBBER_API int scrubber_main(int argc, char** argv);
}
