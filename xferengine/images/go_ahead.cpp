// The go-ahead (image 2): one transfer run from the context file that the
// transfer command prepared, and the engine start-up that the command and
// the go-ahead run first.
#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/std_acc.h"
#include "core/util.h"
#include "images/images.h"
#include "images/zl_commands.h"
#include "images/zl_monitor.h"
#include "images/zl_template.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "local/zl_interactive.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/rlogin.h"
#include "session/zl_sec.h"
#include "session/zl_ssl.h"
#include "transfer/master.h"
#include "transfer/recover.h"
#include "transfer/slave.h"
#include "transfer/snd_data.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferengine.h"

namespace {

using namespace zl;

// The go-ahead's inputs.
struct GoAheadInputs {
    int32_t version = 0;
    const char* context_name = nullptr;
    const void* context_buffer = nullptr;
    int context_length = 0;
    const char* application = nullptr;
    int32_t job_id = 0;
    int32_t salt = 0;
    const char* user = nullptr;
    const char* node = nullptr;
    const char* group = nullptr;
    const char* home = nullptr;
    uint64_t window = 0;
    uint64_t routine = 0;
};

bool read_text(GAhandle handle, int id, const char** out) {
    *out = nullptr;
    return api_get_str_param(handle, id, out) != 0;
}

// Parameters 33 and 37: a number of 4 or 8 bytes, 0 when absent.
uint64_t read_address(GAhandle handle, int id) {
    const void* value = nullptr;
    int size = 0;
    if (!api_get_param(handle, id, API_PARAM_VOID, &value, &size) || value == nullptr || size < 4)
        return 0;
    uint64_t address = 0;
    std::memcpy(&address, value, size >= 8 ? 8 : 4);
    return address;
}

bool read_inputs(GAhandle handle, GoAheadInputs* in) {
    int32_t ignored = 0;
    const char* text = nullptr;
    bool ok = api_get_int_param(handle, 0, &in->version) &&
              read_text(handle, 2, &in->context_name) && read_text(handle, 12, &in->application) &&
              api_get_int_param(handle, 16, &ignored) &&
              api_get_int_param(handle, 18, &in->job_id) &&
              api_get_int_param(handle, 15, &in->salt) && read_text(handle, 22, &in->user) &&
              read_text(handle, 23, &in->node) && read_text(handle, 24, &in->group) &&
              read_text(handle, 25, &text) && read_text(handle, 26, &text);
    if (!ok) return false;
    const void* buffer = nullptr;
    int size = 0;
    if (api_get_param(handle, 36, API_PARAM_VOID, &buffer, &size) && buffer != nullptr &&
        size > 0) {
        in->context_buffer = buffer;
        in->context_length = size;
    }
    if (in->job_id == 0) {
        const char* env = std::getenv("CV_JOB_UNIQUE_ID");
        if (env != nullptr && std::strlen(env) <= 32) in->job_id = std::atoi(env);
    }
    read_text(handle, 10010, &in->home);
    in->window = read_address(handle, 33);
    in->routine = read_address(handle, 37);
    return true;
}

std::string local_command_of(const std::string& standard, int parse_mode) {
    cli_acc_set_command_table(static_cast<int16_t>(parse_mode));
    char* command = std_acc_standard_to_command(standard.c_str(), STD_OS_NT);
    if (command == nullptr) return {};
    std::string out = command;
    std::free(command);
    return out;
}

std::string standard_of_current() {
    char* standard = std_acc_command_to_standard();
    if (standard == nullptr) return {};
    std::string out = standard;
    std::free(standard);
    return out;
}

// Steps 8 and 9: the command from the context file, merged with the
// overriding command of a recovery.
void rebuild_command() {
    std::string over = con_get_over_command();
    int parse_mode = con_get_parse_mode();
    if (!over.empty()) {
        std::string command = local_command_of(over, parse_mode);
        if (command.empty()) {
            err_add_error(kZlMalloc);
            check_error(kEventControl, 0, 0);
        }
        cli_acc_dcl_parse(command.c_str());
        cli_remove_defaults();
        m_set_run_mode(2);
    }
    std::string recovered = local_command_of(con_get_recover_command(), parse_mode);
    if (recovered.empty()) {
        err_add_error(kZlUnexp, "go_ahead", __LINE__);
        check_error(kEventControl, 0, 0);
    }
    if (m_get_run_mode() == 2) {
        cli_acc_dcl_parse_overriden(recovered.c_str());
    } else {
        cli_acc_dcl_parse(recovered.c_str());
    }
    m_set_hidden_command(recovered.c_str());
}

void apply_trace() {
    if (!qual_present(kQualTrace)) return;
    int32_t after = 0;
    if (qual_number(kQualTraceAfter, &after) && qual_present(kQualTraceAfter)) {
        con_set_trace_after(after);
        return;
    }
    if (const char* mask = qual_text(kQualTrace)) dbg_set_debug_mask_string(mask);
}

void apply_report_settings() {
    if (!qual_present(kQualReport)) {
        zlr_set_report(0);
    } else if (qual_text(kQualReport) == nullptr || *qual_text(kQualReport) == '\0') {
        zlr_set_report(1);
    } else {
        zlr_set_report(1);
        zlr_set_report_level(-1);
    }
    if (qual_present(kQualSilent)) zlr_set_quiet(1);
    if (zli_prompts_off() && qual_present(kQualLogFile)) {
        if (const char* log = qual_text(kQualLogFile)) {
            zlr_open_log(log, "a");
            zlr_set_log_level(-1);
        }
    }
}

void change_directory() {
    std::string cwd = con_get_local_cwd();
    char current[4096] = {};
    if (cwd.empty() || (::getcwd(current, sizeof current) != nullptr && cwd == current)) return;
    std::string line = "ZLANE-I-SET_CWD, setting current working directory to '" + cwd + "'";
    log_msg(line.c_str(), 2);
    if (!env_chdir(cwd.c_str())) check_error(kCommandError, 2, 7);
}

void set_up_recovery() {
    recover_mode();
    if (get_recover_mode() == 1 && con_get_recover_status() > kRsNew) {
        con_restart();
        pr_update_context(2);
    }
}

void print_header() {
    std::string shown = zl_hidden(m_get_hidden_command());
    switch (m_get_run_mode()) {
        case 0:
            zlr_print_start_header(shown.c_str());
            break;
        case 1:
            zlr_print_continue_header(shown.c_str());
            break;
        default: {
            std::string over = zl_hidden(con_get_over_command().c_str());
            zlr_print_recover_header(over.c_str(), shown.c_str());
            break;
        }
    }
}

// The remote node: `execute_only`'s value, else the source's node, else
// the target's.
std::string remote_node() {
    if (qual_present(kQualExecuteOnly)) return qual_text_or(kQualExecuteOnly, "");
    char* source = nullptr;
    char* target = nullptr;
    cli_get_string_value(kParamSource, 'P', &source);
    cli_get_string_value(kParamTarget, 'P', &target);
    std::string node = remote_node_of(source);
    if (node.empty()) node = remote_node_of(target);
    return node;
}

void apply_session_settings() {
    int32_t value = 0;
    net_set_keep_alive_timer(qual_number(kQualKeepAliveTimer, &value) ? value : 300);
    if (qual_present(kQualRecvTimeout) && qual_number(kQualRecvTimeout, &value))
        net_set_recv_timeout(value);
    if (qual_present(kQualSendTimeout) && qual_number(kQualSendTimeout, &value))
        net_set_send_timeout(value);
    if (qual_present(kQualAckInterval) && qual_number(kQualAckInterval, &value)) {
        new_dbg_str(ZLFLOW, "xferengine_go_ahead() - setting ack interval to %d\n", value);
        net_set_ack_interval(value);
    }
}

void start_monitoring(bool has_node) {
    if (!has_node) return;
    bool wanted = engine_number("ClientMonitoring", 0) != 0 || qual_present(kQualNewMonitor);
    if (!wanted || qual_present(kQualProbe)) return;
    zl_mon_set_monitor_flag(1);
    if (load_and_map_api_mon_dll(m_get_job_unique_id() != 0 ? kMonJob : kMonOperation) != 1) {
        zl_mon_set_monitor_flag(0);
    }
}

void apply_line_security() {
    if (qual_present(kQualDh)) {
        if (!zls_init_dh(qual_text(kQualDhPrimesDir))) check_error(kEventControl, 0, 0);
    }
    m_set_text(kCode, qual_text(kQualCode));
    bool requested = false;
    if (const char* cipher = qual_text(kQualLineCipher)) zls_set_line_cipher(cipher);
    if (const char* phrase = qual_text(kQualLinePhrase);
        phrase != nullptr && qual_present(kQualLinePhrase)) {
        zls_set_line_phrase(phrase);
        requested = true;
    }
    if (qual_present(kQualLineEncryption)) {
        zls_set_line_encryption_required(1);
        requested = true;
    }
    if (qual_present(kQualMacPhrase)) {
        const char* phrase = qual_text_or(kQualMacPhrase, "default");
        zls_set_mac_in_use(1);
        zls_set_mac_phrase(strcasecmp(phrase, "default") == 0 ? default_mac_phrase().c_str()
                                                              : phrase);
    } else if (!zls_mac_phrase_set()) {
        zls_set_mac_phrase(default_mac_phrase().c_str());
    }
    unsigned char c1[16];
    zls_choose_random(c1);
    zls_set_c1(c1);
    if (requested && zls_get_line_encryption_required() && !zls_line_key_or_dh() &&
        !zl_ssl_in_use())
        check_error(kCommandError, -1, 15);
}

void apply_type() {
    const char* type = qual_text(kQualType);
    if (type == nullptr) {
        files_set_transfer_type(2);
    } else if (strcasecmp(type, "binary") == 0) {
        files_set_transfer_type(1);
    } else if (strcasecmp(type, "vmsc") == 0) {
        files_set_transfer_type(3);
    } else if (strcasecmp(type, "text") == 0) {
        if (!m_partner_has_feature(kFeatText)) {
            err_add_error(kZlNoText);
            check_error(kEventControl, 0, 0);
        }
        files_set_transfer_type(0);
    } else if (!m_partner_has_feature(kFeatText)) {
        err_add_error(kZlForcBin);
        pr_log_error_stack();
        files_set_transfer_type(1);
    } else {
        files_set_transfer_type(2);
    }
}

void connect_and_identify() {
    connect_to_remote();
    if (zl_ssl_in_use()) pr_zlane_handshake_ssl();
    pr_zlane_handshake();
    pr_zlane_init();
    apply_type();
}

[[noreturn]] void receive_files(const std::string& node) {
    if (qual_present(kQualProbe) && !m_partner_has_feature(kFeatProbe)) {
        err_add_error(kZlProbeNotSup, node.c_str());
        check_error(kEventControl, 0, 0);
    }
    send_BE_MASTER(con_get_parse_mode());
    std::string current = standard_of_current();
    send_CURRENT_CMD(current.c_str());
    if (m_get_run_mode() == 2) {
        std::string original = con_get_recover_command();
        new_dbg_str(XFERENGINE, "send originals - %s , %d \n", "<hidden>",
                    static_cast<int>(original.size()));
        send_ORIGINAL_CMD(original.c_str());
    }
    new_dbg_str(XFERENGINE, "xferengine():after send be master \n");
    m_set_mode(kModeSlave);
    slave();
}

void run_go_ahead(GAhandle handle) {
    GoAheadInputs in;
    if (!read_inputs(handle, &in)) {
        err_add_error(kZlIntErr);
        return;
    }
    int32_t present = 0;
    if (api_get_int_param(handle, 21, &present)) {
        const char* log = nullptr;
        if (read_text(handle, 17, &log) && log != nullptr) {
            new_dbg_str(XFERENGINE, "xferengine() - going to write log to <%s>\n", log);
            zlr_open_log(log, "a");
        }
    }
    m_set_text(kLocalApplication, in.application);
    m_set_job_unique_id(in.job_id);
    m_set_done_salt(in.salt);
    m_set_text(kRemoteUser, in.user);
    m_set_text(kRemoteNode, in.node);
    m_set_text(kRemoteGroup, in.group);
    m_set_text(kHomeDirectory, in.home);
    zlw_set_window(in.window);
    zlw_set_user_routine(in.routine);

    if (in.context_buffer != nullptr) {
        con_set_context_buffer_flag(1);
        retreive_recovery_data(static_cast<const unsigned char*>(in.context_buffer),
                               in.context_length);
    } else {
        con_init(in.context_name);
        retreive_recovery_data(nullptr, 0);
    }
    check_error(kEventControl, 1, kEventContextFile);
    if (con_get_recover_status() == kRsNew) {
        m_set_run_mode(0);
        con_set_recover_status(kRsStarted);
        pr_update_context(2);
    } else {
        m_set_run_mode(1);
        if (con_get_recover_status() == kRsComplete) {
            new_dbg_str(XFERENGINE, "xferengine(): all completed in context file \n");
            check_error(kEventControl, 0, 0);
        }
    }
    rebuild_command();
    apply_trace();
    apply_report_settings();
    change_directory();
    set_up_recovery();
    print_header();
    if (const char* table = qual_text(kQualTranslationTable)) files_load_translation_table(table);
    std::string node = remote_node();
    zllg_set_remote_node(node.empty() ? nullptr : node.c_str());
    apply_session_settings();
    bool remote = !node.empty();
    if (!remote) {
        m_set_mode(kModeLocal);
    } else {
        pr_check_security_to_remote();
        start_monitoring(true);
        if (zl_ssl_get_quals()) zl_ssl_set_in_use(1);
        apply_line_security();
        connect_and_identify();
    }
    int32_t packet = 0;
    if (qual_present(kQualNetPacketSize) && qual_number(kQualNetPacketSize, &packet))
        net_set_slice_size(packet);
    int status = con_get_recover_status();
    if (remote && status >= kRsStarted && status <= kRsLocalPreDone) zlmd_pre_commands();
    int role = kModeMaster;
    if (!qual_present(kQualExecuteOnly)) {
        char* source = nullptr;
        cli_get_string_value(kParamSource, 'P', &source);
        if (source != nullptr && std::strstr(source, "\\\\") != nullptr) role = kModeSlave;
    }
    if (role == kModeSlave) receive_files(node);
    m_set_mode(remote ? kModeMaster : kModeLocal);
    if (!qual_present(kQualExecuteOnly)) {
        if (con_get_recover_status() < kRsAllSent) master();
    } else if (con_get_recover_status() < kRsAllSent) {
        con_set_recover_status(kRsAllSent);
        pr_update_context(2);
    }
    if (remote) zlmd_post_commands();
    new_dbg_str(XFERENGINE, "after posttran\n");
    con_set_recover_status(kRsComplete);
    pr_update_context(2);
    new_dbg_str(XFERENGINE, "after update context\n");
    err_mark_command_complete();
    check_error(kEventControl, 0, 0);
}

}  // namespace

namespace zl {

// The facility's name in texts: "ZLANE-E-...", once per thread.
void zl_name_facility() {
    static thread_local bool renamed = false;
    if (renamed) return;
    if (err_change_facility(kZlFacility, "ZLANE")) renamed = true;
}

}  // namespace zl

int xferengine_startup() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    zl_name_facility();
    cli_init();
    cli_acc_set_command_table(1);
    zlr_reset();
    zlt_end_run();
    directory_init();
    con_init(nullptr);
    zl_msg_init_layer();
    network_init();
    zls_reset();
    zllg_clean();
    acc_reset();
    files_init_file();
    m_reset_defaults();
    m_set_partner_major(0);
    m_set_partner_minor(1);
    m_set_job_unique_id(0);
    if (!std_acc_init(STD_OS_UNIX)) return 0;
    char node[64] = {};
    struct in_addr address {};
    if (env_get_node_and_addr(node, 51, &address)) {
        m_set_text(kLocalNode, node);
        m_set_local_address(reinterpret_cast<const unsigned char*>(&address.s_addr));
    }
    const char* domain = nullptr;
    if (env_get_current_domain(&domain) && domain != nullptr && *domain != '\0') {
        m_set_text(kDomain, domain);
    }
    err_clear_error_stack();
    return 1;
}

void xferengine_go_ahead(GAhandle handle) {
    dbg_init_debug("ZLANE_TRACE");
    zl_begin_image(handle, 2, kTerminatorStage2);
    try {
        if (!xferengine_startup()) {
            err_add_error(kZlInit);
            check_error(kEventControl, 0, 0);
        }
        run_go_ahead(handle);
    } catch (const RunEnded&) {
        new_dbg_str(XFERENGINE, "xferengine_go_ahead() - the run ended\n");
    }
    err_leave_run();
}
