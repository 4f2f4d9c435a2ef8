/* logdigest: the file-list exit commands, logdigestfull and logdigest. Each
 * program is a launcher over this core library (liblogdigest.so). */
#pragma once

#define LOGDIGEST_API __attribute__((visibility("default")))

extern "C" {

/* logdigestfull <output dir> <action> <template file> [<recipient> ...]:
 * the list of the files a job transferred, mailed, executed or kept. */
LOGDIGEST_API int logdigestfull_main(int argc, char** argv);
/* logdigest: the list made from the registry's settings and mailed to one
 * recipient. */
LOGDIGEST_API int logdigest_main(int argc, char** argv);
}
