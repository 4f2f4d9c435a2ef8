// The master loop.
#include "transfer/master.h"

#include <cstring>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/iter.h"
#include "core/m_type.h"
#include "core/util.h"
#include "images/zl_monitor.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/rlogin.h"
#include "transfer/recover.h"
#include "transfer/snd_file.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "wire/messages.h"
#include "wire/network.h"

namespace {

using namespace zl;

std::string directory_of(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
}

// On the daemon side the file must lie in the directories the remote
// user's rules allow (items 38, 39, 40).
bool allowed_by_rules() {
    if (m_get_side() != kSideDaemon) return true;
    std::string name = files_get_current_file_name();
    std::string directory = files_get_is_directory() ? name : directory_of(name);
    std::string rule;
    if (zllg_rule_value(38, &rule) && !rule.empty()) {
        int equal = 0;
        if (!gf_compare_file_names(directory.c_str(), rule.c_str(), &equal)) {
            pr_stack_message("gf_compare_file_names error\n");
            check_error(kFileError, 2, kFcAccess);
            return false;
        }
        if (!equal) {
            std::string below;
            int result = 0;
            if (!zllg_rule_value(40, &below) ||
                !gf_is_sub_dir(rule.c_str(), directory.c_str(), &result) || !result ||
                !gf_is_plain_text_sub_dir(rule.c_str(), directory.c_str())) {
                check_error(kFileError, 2, kFcAccess);
                return false;
            }
        }
    }
    if (zllg_rule_value(39, &rule) && !rule.empty()) {
        char full[8192] = {};
        if (!gf_expand_full_path(rule.c_str(), full, sizeof full)) {
            pr_stack_message("gf_is_sub_dir error\n");
            check_error(kFileError, 2, kFcAccess);
            return false;
        }
        if (!gf_is_plain_text_sub_dir(full, directory.c_str()) &&
            std::strcmp(full, directory.c_str()) != 0) {
            check_error(kFileError, 2, kFcAccess);
            return false;
        }
    }
    return true;
}

// Takes the next file; records it as the current file of the context.
bool next_file() {
    if (!files_next_file()) return false;
    con_set_source_filename(files_get_current_file_name());
    con_set_recover_status(kRsFileChosen);
    // While small files are in flight the context keeps the last file
    // answered: a resumed run starts after it.
    if (sf_in_flight() == 0) pr_update_context(2);
    return true;
}

// Starts the search of the next specification; false when none is left.
bool next_specification() {
    std::vector<char> item(8192);
    for (;;) {
        if (!iterator_next(item.data(), item.size())) return false;
        std::vector<char> local(std::strlen(item.data()) + 1);
        gf_extract_remote_filespec(item.data(), local.data());
        files_set_from_pattern(local.data());
        files_set_org_from_pattern(local.data());
        if (files_get_recursion() == 1 || files_get_recursion() == 2)
            log_msg("ZLANE-I-TREE, building directory tree list", 2);
        files_init_search();
        if (next_file()) return true;
    }
}

}  // namespace

namespace zl {

std::string master_expand_target_spec(const char* spec) {
    if (spec == nullptr) return {};
    const char* node = m_text(kLocalNode);
    const char* user = m_get_user();
    std::string address = m_address_text(session()->peer_address);
    address = str_trim(address.data());
    std::string combined = std::string(node != nullptr ? node : "") + "_" +
                           (user != nullptr ? user : "") + "_" +
                           (m_get_my_unique_id() != nullptr ? m_get_my_unique_id() : "");
    rep_variable table[] = {
        {'n', node}, {'u', user}, {'a', address.c_str()}, {'x', combined.c_str()}};
    char* replaced = dyn_replace_variables(spec, table, 4);
    if (replaced == nullptr) return spec;  // no memory: the name template as given
    std::string out(replaced);
    cv_free(&replaced);
    return out;
}

void master() {
    new_dbg_str(ZLMASTER, "master()\n");
    if (!files_init_file()) check_error(kInitError, 0, 1);
    if (const char* table = qual_text(kQualTranslationTable); table != nullptr) {
        if (!files_activate_translation_table(table)) check_error(kFileError, -1, kFcTranslation);
    }
    compress_init_adaptive();
    if (const char* suffixes = qual_text(kQualCompressedSuffix)) compress_set_suffixes(suffixes);
    if (m_get_side() == kSideDaemon) pr_zlane_init();
    int rc = pr_parse_source_filespec();
    if (rc != 1) check_error(kSpecError, rc, 2);
    char* target = nullptr;
    cli_get_string_value(kParamTarget, 'P', &target);
    std::string target_spec;
    if (target != nullptr) {
        std::vector<char> out(std::strlen(target) + 1);
        gf_extract_remote_filespec(target, out.data());
        target_spec = out.data();
    }
    if (qual_present(kQualParseSpecs)) target_spec = master_expand_target_spec(target_spec.c_str());
    files_set_to_pattern(target_spec.c_str());
    pr_check_temporary_dir();
    pr_check_dest_filespec();
    iterator_reset(kParamSource);
    files_set_slave_role(0);
    check_error(kEventControl, 1, kEventFiles);
    int resuming = 0;
    bool found = pr_skip_to_first(&resuming) == 1;
    pr_set_confirm(qual_present(kQualConfirm) ? 1 : 0);
    sf_open_window(1);
    while (found && pr_main_loop_needed()) {
        int recover = 0;
        int send = 0;
        pr_recovery_needed(&recover, &send);
        if (recover || send) zlw_set_file_in_progress(0);
        if ((recover || send) && !allowed_by_rules()) {
            recover = 0;
            send = 0;
        }
        if (recover) send = recover_file(0);
        load_trans_msg_st(m_get_partner_unique_id(), con_source_name().c_str(), nullptr);
        daemon_fs_mon_server(5, "called from master");
        if (send) {
            send_file();
            net_print_counters("master()");
        }
        if (next_file()) continue;
        if (files_get_remove_dirs()) files_remove_dirs();
        new_dbg_str(ZLMASTER, "master - moving to next file spec \n");
        found = next_specification();
    }
    sf_open_window(0);
    new_dbg_str(ZLMASTER, "master() - all filespecs finished \n");
    if (m_get_side() == kSideDaemon) pr_update_context(2);
    if (con_get_recover_status() < kRsAllSent) {
        zlr_print_termination_statistics();
        check_error(kEventControl, 0, kEventFiles);
        con_set_recover_status(kRsAllSent);
        pr_update_context(2);
    }
}

}  // namespace zl
