// The enciphered debug log, written through the key tables library's
// enciphered log (obfuscation, not protection).
#include "run/enciphered_log.h"

#include <keytables.h>

namespace jobengine {

struct EncipheredLog {
    enc_log* log;
};

EncipheredLog* open_enciphered_log(const std::string& path) {
    enc_log* log = cvg_allocate_handle(path.c_str(), CVG_OM_APPEND);
    return log ? new EncipheredLog{log} : nullptr;
}

void write_enciphered_line(EncipheredLog* log, const std::string& line) {
    if (log) cvg_printf(log->log, "%s", line.c_str());
}

void close_enciphered_log(EncipheredLog* log) {
    if (!log) return;
    cvg_free_handle(log->log);
    delete log;
}

}  // namespace jobengine
