// Dial-up connections do not exist on this platform: every operation
// answers 0, as the calls do while no dial-up library is bound.
#include "xferbase.h"

int cv_ras_init(void) {
    return 0;
}
int cv_ras_clean(void) {
    return 0;
}
int cv_ras_init_search(void*) {
    return 0;
}
int cv_ras_get_next_entry(void*, char*, int) {
    return 0;
}
int cv_ras_close_search(void*) {
    return 0;
}
int cv_ras_allocate_handle(void**) {
    return 0;
}
int cv_ras_free_handle(void*) {
    return 0;
}
int cv_ras_dial_sync(void*, const char*, const char*, const char*) {
    return 0;
}
int cv_ras_hangup(void*) {
    return 0;
}
