/* notifier: the e-mail sender that a job runs as its mail exit command.
 * The program is a launcher over this core library (libnotifier.so). */
#pragma once

#define NOTIFIER_API __attribute__((visibility("default")))

extern "C" {

/* notifier <mail-cf>: sends the message the file describes, writes the
 * outcome to exit_info in VX_JOB_WORKING_DIR and returns 1 after a sent
 * message, 0 after any failure. */
NOTIFIER_API int notifier_main(int argc, char** argv);
}
