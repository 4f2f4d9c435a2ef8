// The permission passes run the outside security tool over the transform's
// work list; with no list there is nothing to apply.
#include <string>

#include "transfer/transfer.h"

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" int core_security_modify(conf_handle* job, int files_pass) {
    const char* list =
        files_pass ? "source_unix_security_modify.rpl" : "source_unix_dir_security_modify.rpl";
    if (!gf_file_exist_no_error(local_file(list).c_str())) {
        core_debug_printf("core_security_modify : no <%s>, nothing to apply\n", list);
        return 1;
    }
    err_set_error(ERR_GEN_GENERAL, "core_security_modify is not available in this build");
    (void)job;
    return 0;
}
