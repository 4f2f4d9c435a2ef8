// Finishing a received file.
#include "transfer/post_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "core/verify.h"
#include "images/zl_commands.h"
#include "images/zl_monitor.h"
#include "local/con_file.h"
#include "local/files.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "transfer/recover.h"
#include "transfer/snd_file.h"
#include "wire/buffers.h"
#include "wire/messages.h"

namespace {

using namespace zl;

std::string target_of(const std::string& temp, const std::string& dest) {
    return temp.empty() ? dest : temp;
}

void rename_step(const std::string& temp, const std::string& dest) {
    pr_rename_remote_retry(temp.c_str(), dest.c_str());
    char line[17000];
    std::snprintf(line, sizeof line, "ZLANE-I-RENAME, temporary output file '%s' renamed to '%s'",
                  temp.c_str(), dest.c_str());
    log_msg(line, 1);
}

// The access check and the rule-file guard of a name to be written.
bool writable(const char* name) {
    return zls_check_object(name, 3, 1) == 1 && zls_filter(name, 3);
}

}  // namespace

namespace zl {

int post_file() {
    new_dbg_str(ZLMASTER, "post_file()\n");
    zls_set_partner_encrypts(0);
    std::string source = con_source_name();
    std::string dest = con_dest_name();
    std::string temp = con_temp_name();
    int status = con_get_recover_status();
    bool directory = files_get_is_directory() != 0;
    // A link made as a link has no data to verify or translate, and its
    // attributes would be set on what it points to.
    bool link_only = sf_get_link_mode() == 1;
    if (status == kRsDataDone && !link_only) {
        bool verify = (verify_get() & kVerifyCompare) && !directory;
        if (verify) {
            log_msg("ZLANE-I-VERIFY_START, starting verification pass ...", 3);
            send_VERIFY(target_of(temp, dest).c_str());
            int32_t source_crc = 0;
            if (pr_verify(source.c_str(), &source_crc) == -1) check_error(kOperationError, 2, 8);
            if (!get_protocol_msg(kMsgVerifyAns, bu_net_buf(nullptr))) {
                check_error(kOperationError, 2, 1);
                return 0;
            }
            const Records& r = msg_records();
            if (r.verify_status == -1) check_error(kOperationError, 2, 9);
            new_dbg_str(ZLMASTER, " s_crc = %d , net_crc = %d \n", source_crc, r.verify_value);
            if (source_crc != r.verify_value) {
                check_error(kOperationError, 2, 10);
                new_dbg_str(ZLMASTER, "post file will return ZL_TRUE to indicate retransfer\n");
                con_set_position(0);
                con_set_recover_status(kRsResend);
                con_dec_num_files_should_have();
                return 1;
            }
            log_msg("ZLANE-I-VERIFY_OK, files compared successfully\n", 3);
        }
        if (files_get_file_type() == 0) {
            log_msg("ZLANE-I-TRNSST , starting text translation", 3);
            send_TRANSLATE(1, target_of(temp, dest).c_str());
            if (!get_protocol_msg(kMsgTranslateAns, bu_net_buf(nullptr))) {
                check_error(kOperationError, 2, 1);
            } else if (msg_records().translate_result != 1) {
                check_error(kOperationError, 2, 24);
            }
            log_msg("ZLANE-I-TRNSEND , text translation completed successfully", 3);
            con_set_recover_status(kRsTranslated);
            pr_update_context(2);
        }
        if (m_partner_has_feature(kFeatPreserve) && pr_get_preserve_flags() != 0) {
            Attributes attributes = pr_get_file_attributes(directory);
            send_PRESERVE_ATTRIBUTES(target_of(temp, dest).c_str(), nullptr, attributes, directory);
            int16_t answer = get_response(kMsgPreserveAttributesAns);
            if (answer != 0) check_error(kFileError, answer, kFcAttributes);
        }
    }
    status = con_get_recover_status();
    if (!directory) {
        // A temporary of -temp_dir, or the partial copy an earlier send left.
        if ((status == kRsDataDone || status == kRsTranslated) && !temp.empty()) {
            rename_step(temp, dest);
        } else if (status == kRsRenameRequested) {
            if (pr_dest_file_exists(temp.c_str())) {
                rename_step(temp, dest);
            } else {
                // Sent again from the start, where it is counted once more.
                con_set_recover_status(kRsFileChosen);
                con_dec_num_files_should_have();
                pr_update_context(2);
                char line[9000];
                std::snprintf(line, sizeof line,
                              "ZLANE-I-TEMP_NOT_EXISTS, temporary output file '%s' does not exist. "
                              "retransmitting file",
                              temp.c_str());
                log_msg(line, 1);
                return 1;
            }
        }
    }
    std::string monitor_text;
    if (qual_present(kQualDelete) && !directory) {
        if (!gf_delete_plain_file(source.c_str())) {
            check_error(kFileError, 0, kFcDelete);
        } else {
            char line[9000];
            std::snprintf(line, sizeof line, "ZLANE-I-DELETE_FILE - File '%s' deleted\n",
                          source.c_str());
            log_msg(line, 3);
            monitor_text = source + " - Source file was deleted.";
        }
    }
    con_set_recover_status(kRsFileDone);
    if (!directory) con_file_done();
    pr_update_context(2);
    load_trans_msg_st(m_get_partner_unique_id(), source.c_str(),
                      monitor_text.empty() ? nullptr : monitor_text.c_str());
    daemon_fs_mon_server(7, "called from post_file, line 336");
    return 0;
}

void slave_verify() {
    const Records& r = msg_records();
    std::string name = r.verify_name ? *r.verify_name : "";
    int32_t crc = 0;
    int result = -1;
    if (zls_check_object(name.c_str(), 1, 1) == 1)
        result = pr_verify(name.c_str(), &crc) == -1 ? -1 : 0;
    new_dbg_str(ZLSLAVE, "slave(): calculated crc in verify is %d \n", crc);
    send_VERIFY_ANS(static_cast<int16_t>(result), crc);
}

void slave_translate() {
    const Records& r = msg_records();
    std::string name = r.translate_name ? *r.translate_name : "";
    int result = 0;
    if (writable(name.c_str())) result = files_convert_if_text(r.translate_mode, name.c_str());
    send_TRANSLATE_ANS(result);
}

int apply_received_attributes(const char* name, const ReceivedAttributes& r) {
    bool directory = gf_is_dir(name) == 1;
    new_dbg_str(ZLSLAVE, "attributes of %s: flags %d protection %o mtime %d nt %d\n", name, r.flags,
                static_cast<unsigned>(r.protection), r.mtime, r.nt_attributes);
    if (r.flags & 2) gf_set_plain_file_protection(name, r.protection);
    if (!directory && (r.flags & (8 | 16))) {
        if (r.version < 2 || m_get_partner_os_type() != kOsType ||
            (r.write_low == 0 && r.write_high == 0)) {
            if (!gf_set_plain_file_modify_time(name, r.mtime)) return 0;
        } else {
            // A creation time is accepted and not applied on this system.
            gf_stamp write{GF_STAMP_NT, r.write_low, r.write_high};
            gf_stamp creation{GF_STAMP_NT, r.creation_low, r.creation_high};
            if (!gf_nt_set_plain_file_times(name, &write, &creation)) return 0;
        }
    }
    if (!directory && (r.flags & 1)) {
        if (r.nt_attributes == -1) {
            if (!gf_set_plain_file_protection(name, r.protection)) return 0;
        } else if (!gf_nt_set_file_attributes(name, static_cast<uint32_t>(r.nt_attributes))) {
            return 0;
        }
    }
    if (r.security != nullptr && r.security_length > 0) {
        std::string descriptor(reinterpret_cast<const char*>(r.security),
                               static_cast<size_t>(r.security_length));
        if (!gf_set_nt_file_security(name, descriptor.data())) return 0;
    }
    return 1;
}

void slave_preserve_attributes() {
    new_dbg_str(ZLSLAVE, "slave() : got PRESERVE_ATTRIBUTES \n");
    const PreserveRecord& r = msg_records().preserve;
    std::string name = r.name ? *r.name : "";
    if (!writable(name.c_str())) {
        send_PRESERVE_ATTRIBUTES_ANS(-1, name.c_str());
        return;
    }
    ReceivedAttributes attributes;
    attributes.version = r.version;
    attributes.flags = r.flags;
    attributes.protection = r.protection_value;
    attributes.mtime = r.mtime;
    attributes.nt_attributes = r.nt_attributes;
    attributes.creation_low = r.creation_low;
    attributes.creation_high = r.creation_high;
    attributes.write_low = r.write_low;
    attributes.write_high = r.write_high;
    attributes.security = r.security;
    attributes.security_length = r.security_length;
    if (!apply_received_attributes(name.c_str(), attributes)) {
        send_PRESERVE_ATTRIBUTES_ANS(-1, name.c_str());
        return;
    }
    send_PRESERVE_ATTRIBUTES_ANS(0, name.c_str());
}

void slave_rename() {
    new_dbg_str(ZLSLAVE, "slave() - RENAME_REQ \n");
    const Records& r = msg_records();
    std::string from = r.rename_old ? *r.rename_old : "";
    std::string to = r.rename_new ? *r.rename_new : "";
    if (!writable(to.c_str())) {
        send_RENAME_ANS(-1);
        return;
    }
    con_set_recover_status(kRsRenameRequested);
    pr_update_context(1);
    // A file that takes a name nothing held takes the mode the master gives
    // a new file; one that replaces a file keeps what it was given of it.
    struct stat existing {};
    if (r.rename_new_file_mode >= 0 && ::lstat(to.c_str(), &existing) != 0 && errno == ENOENT &&
        !gf_set_plain_file_protection(from.c_str(), r.rename_new_file_mode & 0777)) {
        send_RENAME_ANS(-1);
        return;
    }
    // The rename that makes a received file whole lasts as its data does.
    if (!gf_rename_plain_file_ex(from.c_str(), to.c_str(), GF_RENAME_MAKE_PATH) ||
        !files_flush_folder_of(to)) {
        send_RENAME_ANS(-1);
        return;
    }
    con_set_recover_status(kRsRenamed);
    pr_update_context(1);
    send_RENAME_ANS(0);
}

void slave_rename_using_hook() {
    new_dbg_str(ZLSLAVE, "slave() - RENAME_USING_HOOK \n");
    const Records& r = msg_records();
    std::string from = r.rename_old ? *r.rename_old : "";
    std::string to = r.rename_new ? *r.rename_new : "";
    std::string image = r.hook_image ? *r.hook_image : "";
    std::string params = r.hook_params ? *r.hook_params : "";
    if (!writable(to.c_str())) {
        send_RENAME_ANS(-1);
        return;
    }
    con_set_recover_status(kRsRenameRequested);
    pr_update_context(1);
    if (!zlmd_run_rename_hook(image.c_str(), params.c_str(), from.c_str(), to.c_str()) ||
        !files_flush_folder_of(to)) {
        send_RENAME_ANS(-1);
        return;
    }
    con_set_recover_status(kRsRenamed);
    pr_update_context(1);
    send_RENAME_ANS(0);
}

}  // namespace zl
