// The enciphered debug log. The key tables library's enciphered log
// (cvg_allocate_handle, cvg_printf) is not in this build yet: until it is,
// no enciphered log can be opened, the start-up says "Unable to open debug
// file" and the run goes on without trace. ClearDebug "clear" gives the
// plain form.
#include "run/enciphered_log.h"

#include <baselib.h>

namespace jobengine {

EncipheredLog* open_enciphered_log(const std::string&) {
    err_set_error(ERR_GEN_GENERAL, "the enciphered log is not available in this build");
    return nullptr;
}

void write_enciphered_line(EncipheredLog*, const std::string&) {}

void close_enciphered_log(EncipheredLog*) {}

}  // namespace jobengine
