// The transfer command (image 1): parses and checks a command line, serves
// the commands that need no transfer, and prepares the context file that
// the go-ahead runs (or submits the transfer as a batch job).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/std_acc.h"
#include "core/util.h"
#include "images/images.h"
#include "images/zl_template.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/report.h"
#include "session/zl_sec.h"
#include "xferengine.h"

namespace {

using namespace zl;

struct CommandInputs {
    int32_t version = 0;
    const char* line = nullptr;
    const char* application = nullptr;
    int32_t caller_type = 0;
    const char* user = nullptr;
    const char* node = nullptr;
    const char* group = nullptr;
    const char* status_file = nullptr;
    const char* home = nullptr;
};

bool read_text(GAhandle handle, int id, const char** out) {
    *out = nullptr;
    return api_get_str_param(handle, id, out) != 0;
}

bool read_inputs(GAhandle handle, CommandInputs* in) {
    const char* unused = nullptr;
    bool ok = api_get_int_param(handle, 0, &in->version) && read_text(handle, 1, &in->line) &&
              in->line != nullptr && read_text(handle, 12, &in->application) &&
              api_get_int_param(handle, 16, &in->caller_type) && read_text(handle, 22, &in->user) &&
              read_text(handle, 23, &in->node) && read_text(handle, 24, &in->group) &&
              read_text(handle, 25, &unused) && read_text(handle, 26, &unused);
    if (!ok) return false;
    read_text(handle, 28, &in->status_file);
    read_text(handle, 10010, &in->home);
    return true;
}

[[noreturn]] void complete() {
    err_mark_command_complete();
    check_error(kEventControl, 0, 0);
    zl_end_run();
}

void apply_trace() {
    if (!qual_present(kQualTrace)) return;
    if (const char* mask = qual_text(kQualTrace)) dbg_set_debug_mask_string(mask);
}

void print_information() {
    const char* what = qual_text_or(kQualInformation, "version");
    bool all = std::strcmp(what, "all") == 0;
    if (all || std::strcmp(what, "version") == 0) {
        std::printf("\nZephlane Version Information:\n");
        std::printf("=============================\n");
        std::printf("Zephlane version is %s. Internal build version : %d.%d\n", "2.6.2 update 6",
                    kEngineMajor, kEngineMinor);
        std::printf("Zephlane compression methods supported: %d\n", kProtocolNumber);
        std::printf("Zephlane creation date : %s %s\n", __DATE__, __TIME__);
    }
    if (all || std::strcmp(what, "features") == 0) m_print_features();
    std::fflush(stdout);
}

// Exactly one of the two file specifications names a remote node.
void check_specifications() {
    char* source = nullptr;
    char* target = nullptr;
    cli_get_string_value(kParamSource, 'P', &source);
    cli_get_string_value(kParamTarget, 'P', &target);
    if (qual_present(kQualExecuteOnly)) {
        const char* node = qual_text(kQualExecuteOnly);
        bool empty = node == nullptr || *node == '\0';
        if (empty && qual_present(kQualRemoteCommand)) check_error(kCommandError, -1, 12);
        if (!empty && !qual_present(kQualRemoteCommand)) check_error(kCommandError, -1, 17);
        return;
    }
    if (source == nullptr) check_error(kCommandError, -1, 9);
    if (target == nullptr) check_error(kCommandError, -1, 10);
    bool source_remote = !remote_node_of(source).empty();
    bool target_remote = !remote_node_of(target).empty();
    if (source_remote && target_remote) check_error(kCommandError, -1, 1);
    if (!source_remote && !target_remote) check_error(kCommandError, -1, 2);
}

struct ReportChoice {
    std::string file;
    bool append = false;
};

ReportChoice choose_report() {
    ReportChoice choice;
    if (qual_present(kQualReport)) {
        const char* value = qual_text(kQualReport);
        if (value != nullptr && *value != '\0') {
            choice.file = value;
            zlr_set_report_level(zlr_get_report_level());
        }
    }
    if (const char* log = qual_text(kQualLogFile); log != nullptr && qual_present(kQualLogFile))
        choice.file = log;
    const char* mode = qual_text(kQualLogFileOpenMode);
    choice.append = mode != nullptr && std::strcmp(mode, "append") == 0;
    return choice;
}

std::string standard_of_current() {
    char* standard = std_acc_command_to_standard();
    if (standard == nullptr) return {};
    std::string out = standard;
    std::free(standard);
    return out;
}

// A recovery: the interrupted transfer's command, overridden by this one.
void prepare_recovery(ReportChoice* report) {
    std::string standard = standard_of_current();
    if (standard.empty()) {
        err_add_error(kZlUnexp, "register", __LINE__);
        check_error(kEventControl, 0, 0);
    }
    retreive_recovery_data(nullptr, 0);
    std::string previous_log = con_get_report_filename();
    std::string recovered_standard = con_get_recover_command();
    int parse_mode = con_get_parse_mode();
    cli_context_handle new_command = cli_get_context_handle();
    if (new_command == nullptr || !cli_save_context_to_handle(new_command)) {
        err_add_error(kZlMalloc);
        err_add_error(kZlUnexp, "register", __LINE__);
        check_error(kEventControl, 0, 0);
    }
    zlw_write_section("General");
    zlw_write_key("Command", "Recover");
    zlw_dump_qualifiers("R");
    cli_acc_set_command_table(static_cast<int16_t>(parse_mode));
    char* recovered = std_acc_standard_to_command(recovered_standard.c_str(), STD_OS_NT);
    if (recovered == nullptr) {
        cli_free_context_handle(new_command);
        err_add_error(kZlUnexp, "register", __LINE__);
        check_error(kEventControl, 0, 0);
    }
    std::string recovered_line = recovered;
    std::free(recovered);
    cli_acc_dcl_parse(recovered_line.c_str());
    zlw_write_command_info();
    zlw_dump_qualifiers("F");
    cli_context_handle old_command = cli_get_context_handle();
    if (old_command == nullptr || !cli_save_context_to_handle(old_command) ||
        !cli_dcl_parse_overridden_new(old_command, new_command)) {
        err_add_error(kZlUnexp, "register", __LINE__);
        check_error(kEventControl, 0, 0);
    }
    apply_trace();
    con_set_over_cmd_line(standard.c_str(), static_cast<int>(standard.size()));
    write_context_file();
    if (report->file.empty() && !previous_log.empty()) {
        report->file = previous_log;
        report->append = true;
    }
}

void run_command(GAhandle handle) {
    CommandInputs in;
    if (!read_inputs(handle, &in)) {
        err_add_error(kZlIntErr);
        return;
    }
    gf_init();
    m_set_text(kLocalApplication, in.application);
    m_set_text(kRemoteUser, in.user);
    m_set_text(kRemoteNode, in.node);
    m_set_text(kRemoteGroup, in.group);
    m_set_text(kHomeDirectory, in.home);
    cli_acc_set_command_table(1);
    std::string line = in.line;
    cli_acc_dcl_parse(line.c_str());
    if (qual_present(kQualProbe) && probe_bit(kProbeLogin)) {
        for (int bit = kProbeScan; bit <= kProbeAllCommands; ++bit) {
            if (probe_bit(bit)) {
                err_add_error(kZlProbeLogin);
                check_error(kEventControl, 0, 0);
            }
        }
    }
    apply_trace();
    if (qual_present(kQualInformation)) {
        err_mark_command_complete();
        print_information();
        check_error(kEventControl, 0, 0);
    }
    m_set_hidden_command(line.c_str());
    if (qual_present(kQualHide)) {
        std::printf("Zephlane command was:\n%s\n", zl_hidden(line.c_str()).c_str());
        std::fflush(stdout);
        complete();
    }
    if (qual_present(kQualGenerateScrambledPassword)) {
        err_mark_command_complete();
        std::string scrambled = zls_generate_scrambled_password(qual_text(kQualPassword));
        std::printf("%s\n", scrambled.c_str());
        std::fflush(stdout);
        complete();
    }
    if (qual_present(kQualScrambleKeyPhrase)) {
        err_mark_command_complete();
        zls_generate_scrambled_key_phrase();
        complete();
    }
    if (qual_present(kQualDump)) {
        err_mark_command_complete();
        dump_context_file();
        complete();
    }
    if (qual_present(kQualSuspend) || qual_present(kQualResume) || qual_present(kQualKill)) {
        complete();
    }
    if (qual_present(kQualTemplateFile)) {
        std::string built;
        int run = 0;
        if (!zlt_build_from_template(&built, &run) || built.empty() || !run) complete();
        line = built;
        cli_acc_dcl_parse(line.c_str());
        m_set_hidden_command(line.c_str());
    } else if (qual_present(kQualSaveCommand)) {
        err_mark_command_complete();
        zlt_save_command();
        complete();
    }
    bool recovery = qual_present(kQualRecover);
    if (!recovery) {
        check_specifications();
    } else {
        cli_remove_defaults();
    }
    ReportChoice report = choose_report();
    if (in.status_file != nullptr) zlw_open_status_file(in.status_file, 1);
    if (!recovery) {
        zlw_write_section("General");
        zlw_write_key("Command", "Zlane");
        zlw_write_command_info();
        zlw_dump_qualifiers("F");
    } else {
        prepare_recovery(&report);
    }
    zlw_close_status_file();
    if (!report.file.empty() && !qual_present(kQualBatch)) {
        zlr_open_log(report.file.c_str(), report.append ? "a" : "w");
        zlr_set_log_level(-1);
    }
    if (!recovery) {
        std::string standard = standard_of_current();
        if (standard.empty()) check_error(kEventControl, 0, 0);
        con_init_recovery(standard.c_str(), 1, m_get_job_unique_id());
        if (!report.file.empty()) con_set_report_filename(report.file.c_str());
        write_context_file();
    }
    m_set_text(kGroup, qual_text(kQualGroup));
    if (qual_present(kQualBatch) && in.caller_type == 0) zl_batch_submit();
    check_error(kEventControl, 0, 0);
}

}  // namespace

namespace zl {

void zl_begin_image(GAhandle handle, int image, ExitRoutine routine) {
    zl_name_facility();
    init_error_handler(handle);
    err_set_results_handle(handle);
    err_set_exit_routine(routine);
    err_set_image(image);
    check_error(kEventControl, 1, kEventExit);
}

}  // namespace zl

void xferengine_register_command(GAhandle handle) {
    dbg_init_debug("ZLANE_TRACE");
    new_dbg_str(XFERENGINE, "xferengine_register_command() - initializing...\n");
    zl_begin_image(handle, 1, kTerminatorStage1);
    try {
        if (!xferengine_startup()) {
            err_add_error(kZlInit);
            check_error(kEventControl, 0, 0);
        }
        run_command(handle);
    } catch (const RunEnded&) {
        new_dbg_str(XFERENGINE, "xferengine_register_command() - the run ended\n");
    }
    err_leave_run();
}
