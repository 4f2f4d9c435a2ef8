// Releasing what a run leaves in the thread's module blocks. A thread may
// run one transfer after another (the transfer agent's, the tests'), so
// every run ends with the modules as a new run expects them.
#include "core/run_state.h"

#include "baselib.h"
#include "core/m_type.h"
#include "images/zl_commands.h"
#include "images/zl_monitor.h"
#include "images/zl_template.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/filters.h"
#include "local/report.h"
#include "session/login.h"
#include "session/zl_sec.h"
#include "session/zl_ssl.h"
#include "transfer/slave.h"
#include "transfer/snd_data.h"
#include "wire/compress.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferbase.h"
#include "xferengine.h"

namespace zl {

void release_message_state() {
    std_acc_clean(1);
    zl_msg_reset();
    bu_free_all();
}

void release_transfer_state() {
    filters_free();
    zl_ssl_clean(1);
    compress_free_adaptive();
    directory_clean();
}

void release_run_state() {
    slave_end_run();
    con_clean();
    zlt_end_run();
    files_end_run();
    m_clean_texts();
    sec_clean();
    pr_cleanup();
    zl_mon_end_run();
    zlr_close();
    zllg_clean();
    zls_dh_clean();
    zlmd_end_run();
    zlw_reset();
    acc_reset();
    close_connection();
}

}  // namespace zl
