// The link settings.
#include "local/slink.h"

#include "frame/module_frame.h"

namespace {

struct LinkState {
    int file_mode = 2;
    int dir_mode = 0;
};

ZL_MODULE_FRAME(slink, LinkState)

}  // namespace

namespace zl {

void slink_set_file_mode(int mode) {
    if (LinkState* s = slink_local_vars()) s->file_mode = mode;
}

int slink_get_file_mode() {
    LinkState* s = slink_local_vars();
    return s != nullptr ? s->file_mode : 2;
}

void slink_set_dir_mode(int mode) {
    if (LinkState* s = slink_local_vars()) s->dir_mode = mode;
}

int slink_get_dir_mode() {
    LinkState* s = slink_local_vars();
    return s != nullptr ? s->dir_mode : 0;
}

}  // namespace zl
