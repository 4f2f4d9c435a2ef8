// The message builders: one per message, adding the fields in wire order.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "images/zl_monitor.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "session/zl_ssl.h"
#include "wire/messages.h"
#include "wire/msg_state.h"
#include "wire/network.h"

namespace {

using namespace zl;

const char* shown(const char* text) {
    return text != nullptr ? text : "*NULL*";
}

// Called before each request is built; see msg_set_request_hook.
thread_local void (*g_request_hook)(int code) = nullptr;

bool begin(int code, int cls = kClassNormal) {
    if (g_request_hook != nullptr) g_request_hook(code);
    return gm_init_message_buf(code, cls) != 0;
}

void add_short(int code, int16_t value) {
    gm_add_short_to_message(code, value);
}
void add_int(int code, int32_t value) {
    gm_add_int_to_message(code, value);
}
void add_long(int code, int32_t value) {
    gm_add_long_to_message(code, value);
}
void add_char(int code, char value) {
    gm_add_char_to_message(code, value);
}
void add_str(int code, const char* text) {
    gm_add_str_to_message(code, text);
}
void add_bytes(int code, const void* data, int length) {
    gm_add_void_to_message(code, data, length);
}

// A name in the standard form for a request: a name that cannot be
// converted travels as the null string.
void add_std_request(int code, const char* name, const char* label = nullptr) {
    auto standard = to_standard_name(name);
    if (label != nullptr)
        new_dbg_str(ZLMSG, label, shown(name), standard ? standard->c_str() : "*NULL*");
    add_str(code, standard ? standard->c_str() : nullptr);
}

// A size as decimal text to partners with big files, else a large number
// whose low part is the value.
void add_size(int code, const char* size) {
    if (m_partner_has_feature(kFeatBigFiles)) {
        add_str(code, size);
    } else {
        add_large_number(
            code, static_cast<uint32_t>(std::strtoul(size != nullptr ? size : "0", nullptr, 10)),
            0);
    }
}

void add_stamp(int code, uint32_t low, uint32_t high) {
    add_large_number(code, low, high);
}

// The two generic answer forms; false when a name could not be converted
// (UNEXPECTED_ERROR went instead).
void send_generic(int answer_code, int request_code, int status, const char* name, bool enc_flag) {
    std::optional<std::string> standard;
    if (name != nullptr) {
        standard = to_standard_name(name);
        if (!standard) {
            new_dbg_str(ZLMSG, "messages() - error from standard on %s\n", name);
            send_UNEXPECTED_ERROR(0, 1);
            return;
        }
    }
    const char* text = standard ? standard->c_str() : nullptr;
    if (static_cast<int16_t>(status) == 0) {
        if (!begin(answer_code, kClassNormal)) return;
        add_short(0, 0);
        add_short(1, static_cast<int16_t>(request_code));
        add_str(2, text);
        if (enc_flag) {
            new_dbg_str(ZLMSG, "messages() - adding enc req to OK msg\n");
            add_char(3, 1);
        }
    } else {
        if (!begin(answer_code, kClassError)) return;
        add_short(0, 0);
        add_short(1, static_cast<int16_t>(request_code));
        add_short(2, static_cast<int16_t>(status));
        add_str(3, text);
    }
    send_current_message();
}

std::string output_name() {
    const char* name = files_get_output_file_name();
    return name != nullptr ? name : "";
}

}  // namespace

namespace zl {

// ---- Generic answers ------------------------------------------------------------

void send_filespec_ans(int failure, int status) {
    send_generic(kMsgFilespecAns, kMsgCheckFilespec, static_cast<int16_t>(failure) ? status : 0,
                 nullptr, false);
}

void send_OPEN_ANS(int status) {
    send_generic(kMsgOpenAns, kMsgOpenFile, status, nullptr, false);
}

void send_CREATE_ANS(int status) {
    std::string name = output_name();
    send_generic(kMsgCreateAns, kMsgCreateFile, status, name.c_str(),
                 zls_get_line_encryption_required());
}

void send_CLOSE_ANS(int status) {
    send_generic(kMsgCloseAns, kMsgCloseFile, status, nullptr, false);
}

void send_X_COMMAND_ANS(int failure, int status, int request_code) {
    send_generic(kMsgXCommandAns, request_code, static_cast<int16_t>(failure) ? status : 0, nullptr,
                 false);
}

void send_RENAME_ANS(int status) {
    send_generic(kMsgRenameAns, kMsgRename, status, nullptr, false);
}

void send_CREATE_LINK_ANS(int status) {
    std::string name = output_name();
    send_generic(kMsgCreateLinkAns, kMsgCreateLink, status, name.c_str(), false);
}

void send_CREATE_FILE_LINK_ANS(int status) {
    std::string name = output_name();
    send_generic(kMsgCreateFileLinkAns, kMsgCreateFileLink, status, name.c_str(),
                 zls_get_line_encryption_required());
}

void send_PRESERVE_ATTRIBUTES_ANS(int status, const char* name) {
    send_generic(kMsgPreserveAttributesAns, kMsgPreserveAttributes, status, name, false);
}

void send_DELETE_REMOTE_LOG_ANS(int deleted) {
    if (deleted) {
        send_generic(kMsgDeleteRemoteLogAns, kMsgDeleteRemoteLog, 0, nullptr, false);
        return;
    }
    // The error form with status 0: built here, the generic builder would
    // take a status of 0 for success.
    if (!begin(kMsgDeleteRemoteLogAns, kClassError)) return;
    add_short(0, 0);
    add_short(1, kMsgDeleteRemoteLog);
    add_short(2, 0);
    add_str(3, nullptr);
    send_current_message();
}

// ---- Connection messages --------------------------------------------------------

void send_ZLANE_CONNECT(const ConnectRequest& r) {
    if (!begin(kMsgConnect)) return;
    add_short(0, 14);
    add_short(2, kEngineMajor);
    add_short(3, kEngineMinor);
    add_long(1, kProtocolNumber);
    add_short(4, kSystemType);
    add_short(19, kOsType);
    add_str(13, kOsName);
    add_short(5, m_get_my_os_major());
    add_short(6, m_get_my_os_minor());
    add_str(7, r.remote_user);
    add_bytes(8, r.password, r.password_length);
    add_int(22, r.password_length);
    if (r.scrambled) add_char(29, 1);
    add_str(9, m_text(kLocalNode));
    add_str(10, env_get_current_username());
    add_str(11, m_text(kLocalApplication));
    add_str(12, nullptr);
    add_str(14, qual_text_r_trace());
    add_str(15, m_text(kRemoteUser));
    add_str(16, m_text(kRemoteNode));
    add_str(17, m_text(kRemoteGroup));
    int kind = m_operation_kind();
    add_str(18, kind == 1 ? "data-in" : kind == 2 ? "data-out" : kind == 4 ? "execute" : nullptr);
    add_char(20, 0);
    add_str(21, zllg_get_domain());
    add_std_request(23, r.remote_filespec);
    const char* code = m_text(kCode);
    add_str(24, code != nullptr ? cr_one_way_code(code).c_str() : nullptr);
    add_char(25, zls_get_mac_in_use() ? 1 : 0);
    add_bytes(26, zls_get_c1(), 16);
    unsigned char proof[16];
    zls_get_proof(proof);
    add_bytes(27, proof, 16);
    add_str(30, m_get_my_unique_id());
    if (zls_dh_in_use()) {
        std::string key = zls_get_dh_pub_key();
        add_str(31, key.c_str());
    }
    if (r.virtual_user) add_char(33, 1);
    add_char(34, static_cast<char>(r.standard_table));
    add_int(35, net_get_ack_interval());
    send_current_message();
}

void send_ZLANE_GO_SSL() {
    if (!begin(kMsgConnect)) return;
    add_short(0, 0);
    add_long(1, zl_ssl_go_value());
    add_short(2, -1);
    add_short(3, -1);
    add_str(8, "");
    send_current_message();
}

void send_CONNECT_ANS(int login_code) {
    if (!begin(kMsgConnectAns)) return;
    add_short(0, 6);
    add_long(1, kProtocolNumber);
    add_short(2, kEngineMajor);
    add_short(3, kEngineMinor);
    add_short(4, static_cast<int16_t>(login_code));
    add_short(5, kSystemType);
    add_str(8, kOsName);
    add_short(6, m_get_my_os_major());
    add_short(7, m_get_my_os_minor());
    add_short(9, kOsType);
    if (zl_ssl_in_use()) {
        const unsigned char* digest = zl_ssl_get_session_digest();
        int length = zl_ssl_get_session_digest_length();
        add_bytes(10, digest, length);
        add_int(11, length);
    }
    add_char(12, zls_get_mac_in_use() ? 1 : 0);
    unsigned char masked[16];
    unsigned char proof[16];
    zls_get_masked_c2(masked);
    zls_get_proof(proof);
    add_bytes(13, masked, 16);
    add_bytes(14, proof, 16);
    const char* monitor = m_text(kMonitorNode);
    if (monitor != nullptr) {
        add_str(16, monitor);
        add_str(17, m_text(kMonitorType));
        add_str(18, m_text(kMonitorLevel));
    }
    add_str(21, m_get_my_unique_id());
    if (zls_dh_in_use()) {
        std::string key = zls_get_dh_pub_key();
        add_str(22, key.c_str());
    }
    add_char(23, static_cast<char>(std_get_table()));
    send_current_message();
}

void send_CONNECT_SSL_ANS(int code) {
    if (!begin(kMsgConnectSslAns)) return;
    add_short(0, 0);
    add_short(1, static_cast<int16_t>(code));
    send_current_message();
}

void send_ZLANE_INIT(int32_t a, int32_t b) {
    if (!begin(kMsgZlaneInit)) return;
    add_short(0, 0);
    add_int(1, a);
    add_int(2, b);
    send_current_message();
}

void send_ZLANE_INIT_ANS(int32_t result, int32_t b) {
    if (!begin(kMsgZlaneInitAns)) return;
    add_short(0, 0);
    add_int(1, result);
    add_int(2, b);
    send_current_message();
}

void send_BE_MASTER(int parse_mode) {
    new_dbg_str(ZLMSG, "send be master. current_parse_mode - %d \n", parse_mode);
    if (!begin(kMsgBeMaster)) return;
    add_short(0, 4);
    add_short(2, static_cast<int16_t>(parse_mode));
    con_add_recover_record_to_message();
    const unsigned char* table = files_get_translation_table();
    if (table != nullptr) {
        add_bytes(71, table, 256);
        add_int(72, 256);
    }
    int32_t zone = get_timezone();
    add_int(73, zone);
    new_dbg_str(ZLMSG, "send_BE_MASTER() remote_timezone = <%d>\n", zone);
    send_current_message();
}

void send_CURRENT_CMD(const char* text) {
    if (!begin(kMsgCurrentCmd)) return;
    add_short(0, 0);
    add_str(1, text);
    send_current_message();
}

void send_ORIGINAL_CMD(const char* text) {
    if (!begin(kMsgOriginalCmd)) return;
    add_short(0, 0);
    add_str(1, text);
    send_current_message();
}

void send_UPDATE_CONTEXT() {
    if (!begin(kMsgUpdateContext)) return;
    add_short(0, 0);
    con_add_update_to_message();
    send_current_message();
}

void send_DELETE_CONTEXT() {
    if (!begin(kMsgDeleteContext)) return;
    add_short(0, 0);
    send_current_message();
}

void send_CLOSE_CONTEXT() {
    if (!begin(kMsgCloseContext)) return;
    add_short(0, 0);
    send_current_message();
}

// ---- File requests and their answers -----------------------------------------------

void send_check_filespec(int create_option) {
    if (!begin(kMsgCheckFilespec)) return;
    add_short(0, 1);
    add_std_request(1, files_get_to_pattern());
    add_int(2, create_option);
    send_current_message();
}

void send_CHECK_DIR(const char* directory) {
    if (!begin(kMsgCheckDir)) return;
    add_short(0, 0);
    add_std_request(1, directory);
    send_current_message();
}

void send_PARSE_NAME(const char* source_file, const char* source_spec, const char* dest_spec,
                     const char* sub_dir) {
    if (!begin(kMsgParseName)) return;
    add_short(0, 2);
    add_std_request(1, source_file, "source_file %s->%s\n");
    add_std_request(2, source_spec, "source_spec %s->%s\n");
    add_std_request(3, dest_spec, "dest_spec %s->%s\n");
    add_std_request(4, sub_dir, "sub_dir %s->%s\n");
    add_int(5, files_get_is_directory());
    add_int(6, files_get_name_case());
    send_current_message();
}

void send_PARSE_OPEN_MODEL_FILE(const char* source_file, const char* source_spec,
                                const char* model_spec, const char* sub_dir) {
    if (!begin(kMsgParseOpenModelFile)) return;
    add_short(0, 1);
    add_std_request(1, source_file, "source_file %s->%s\n");
    add_std_request(2, source_spec, "source_spec %s->%s\n");
    add_std_request(3, model_spec, "model_spec %s->%s\n");
    add_std_request(4, sub_dir, "sub_dir %s->%s\n");
    add_int(5, files_get_is_directory());
    add_int(6, files_get_name_case());
    send_current_message();
}

void send_PARSE_TEMPORARY_NAME(const char* remote_dir) {
    if (!begin(kMsgParseTemporaryName)) return;
    add_short(0, 0);
    add_std_request(1, remote_dir, "remote_dir %s->%s\n");
    send_current_message();
}

void send_FILENAME_ANS(const char* name, const char* second, int exists, int status, int32_t mtime,
                       const char* size) {
    if (status < 0 || status == 1 || status == 2) {
        send_generic(kMsgFilenameAns, kMsgParseName, status, name, false);
        return;
    }
    auto std_name = to_standard_name(name);
    auto std_second = to_standard_name(second);
    if ((name != nullptr && !std_name) || (second != nullptr && !std_second)) {
        new_dbg_str(ZLMSG, "messages() - error from standard on %s\n",
                    shown(!std_name ? name : second));
        send_UNEXPECTED_ERROR(0, 1);
        return;
    }
    if (!begin(kMsgFilenameAns)) return;
    add_short(0, 2);
    add_short(1, static_cast<int16_t>(exists));
    if (mtime != 0) add_long(4, mtime);
    if (size != nullptr) add_size(5, size);
    add_str(2, std_name ? std_name->c_str() : nullptr);
    add_str(3, std_second ? std_second->c_str() : nullptr);
    send_current_message();
}

void send_FILE_TRANSFER(const FileTransferRequest& r) {
    if (!begin(kMsgFileTransfer)) return;
    add_short(0, 5);
    add_std_request(1, r.source_file, "source_file %s->%s\n");
    add_std_request(2, r.source_spec, "source_spec %s->%s\n");
    add_std_request(3, r.dest_spec, "dest_spec %s->%s\n");
    add_std_request(4, r.sub_dir, "sub_dir %s->%s\n");
    add_std_request(5, r.temp_name, "temp_name %s->%s\n");
    add_int(23, r.name_case);
    add_long(6, r.verify_flags | (r.encrypted ? 4 : 0));
    add_long(7, r.create_attributes);
    add_bytes(8, r.description, r.description_length);
    add_short(9, r.description_length);
    add_int(10, r.file_type);
    add_long(11, r.post_crc);
    add_long(12, r.pre_crc);
    add_long(13, r.block_length);
    add_bytes(14, r.block, r.block_length);
    const Attributes& a = r.attributes;
    add_int(15, a.flags);
    if (a.flags & 4) {
        add_int(16, a.owner);
        add_int(17, a.group);
    }
    if (a.flags & 1) add_int(18, a.protection);
    if (a.flags & 8) add_long(19, a.mtime);
    add_int(20, r.encrypted ? 1 : 0);
    if (r.encrypted) {
        if (m_partner_has_feature(kFeatBigFiles)) {
            add_str(21, r.length_before_encryption.c_str());
        } else {
            add_long(21, std::atoi(r.length_before_encryption.c_str()));
        }
        if (r.challenge != nullptr) add_bytes(22, r.challenge, 16);
    }
    add_int(26, a.nt_attributes);
    if (a.flags & 8) add_stamp(24, a.creation_low, a.creation_high);
    if (a.flags & 16) add_stamp(25, a.write_low, a.write_high);
    if (!a.security.empty()) add_bytes(27, a.security.data(), static_cast<int>(a.security.size()));
    if (r.new_file_mode >= 0) add_int(kFileTransferNewFileMode, r.new_file_mode);
    if (r.partial_tag != nullptr) add_str(kFileTransferPartialTag, r.partial_tag);
    send_current_message();
}

void send_FILE_TRANSFER_ANS(const char* file_name, const char* temp_name, int32_t check,
                            int32_t success, const std::vector<err_stack_entry>* errors) {
    if (!begin(kMsgFileTransferAns)) return;
    add_short(0, 0);
    add_std_request(1, file_name, "file_name %s->%s\n");
    add_std_request(2, temp_name, "temp_name %s->%s\n");
    add_long(3, check);
    add_long(4, success);
    // In the packed error stack's own elements, which no other element of
    // the answer uses: an older partner reads past them.
    if (success != 1 && errors != nullptr && !errors->empty()) {
        size_t first = errors->size() > ERR_MAX_ENTRIES ? errors->size() - ERR_MAX_ENTRIES : 0;
        add_int(GM_ERR_STACK_VERSION, 0);
        add_int(GM_ERR_STACK_COUNT, static_cast<int32_t>(errors->size() - first));
        gm_init_message_stream(GM_ERR_STACK_CODES, GM_INT);
        for (size_t i = first; i < errors->size(); ++i)
            add_int(GM_ERR_STACK_CODES, (*errors)[i].code);
        gm_close_stream();
        gm_init_message_stream(GM_ERR_STACK_TEXTS, GM_STRING);
        for (size_t i = first; i < errors->size(); ++i) {
            const err_stack_entry& entry = (*errors)[i];
            add_str(GM_ERR_STACK_TEXTS,
                    std::string(entry.text, strnlen(entry.text, sizeof entry.text - 1)).c_str());
        }
        gm_close_stream();
    }
    send_current_message();
}

void send_CREATE_FILE(const CreateFileRequest& r) {
    if (!begin(kMsgCreateFile)) return;
    add_short(0, 7);
    add_std_request(6, r.final_name);
    add_int(5, r.directory_protection);
    add_long(2, r.verify_flags);
    add_long(3, r.create_attributes);
    add_std_request(4, r.name);
    add_int(7, r.is_directory ? 1 : 0);
    add_long(1, r.protection);
    add_bytes(8, r.description, r.description_length);
    add_short(9, r.description_length);
    add_int(10, r.file_type);
    if (r.challenge != nullptr) add_bytes(12, r.challenge, 16);
    if (r.line_encryption) add_char(11, 1);
    send_current_message();
}

void send_OPEN_FILE(const char* name, int32_t position, int32_t verify_flags) {
    if (!begin(kMsgOpenFile)) return;
    add_short(0, 1);
    add_long(1, verify_flags);
    add_long(2, position);
    add_std_request(3, name);
    send_current_message();
}

void send_OPEN_MODEL_FILE(const char* name) {
    if (!begin(kMsgOpenModelFile)) return;
    add_short(0, 0);
    add_std_request(1, name);
    send_current_message();
}

void send_CREATE_LINK(int32_t directory_protection, const char* name, const char* link) {
    if (!begin(kMsgCreateLink)) return;
    add_short(0, 1);
    add_int(3, directory_protection);
    add_std_request(1, name);
    add_std_request(2, link);
    add_str(kCreateLinkText, link);
    send_current_message();
}

void send_CREATE_FILE_LINK(const CreateFileRequest& r, const char* link) {
    if (!begin(kMsgCreateFileLink)) return;
    add_short(0, 4);
    add_int(6, r.directory_protection);
    add_long(1, r.protection);
    add_long(2, r.verify_flags);
    add_long(3, r.create_attributes);
    add_std_request(4, r.name);
    add_std_request(5, link);
    add_str(kCreateFileLinkText, link);
    if (r.challenge != nullptr) add_bytes(8, r.challenge, 16);
    if (r.line_encryption) add_char(7, 1);
    send_current_message();
}

void send_PRESERVE_ATTRIBUTES(const char* name, const char* second, const Attributes& a,
                              bool is_directory) {
    if (!begin(kMsgPreserveAttributes)) return;
    add_short(6, 4);
    add_int(7, a.flags);
    add_std_request(0, name != nullptr && *name != '\0' ? name : nullptr);
    add_std_request(3, second != nullptr && *second != '\0' ? second : nullptr);
    bool owner = (a.flags & 4) != 0;
    add_int(1, owner ? a.owner : -1);
    add_int(2, owner ? a.group : -1);
    add_int(4, owner ? a.protection : -1);
    add_int(5, owner ? a.fifth : -1);
    if ((!is_directory && (a.flags & 1)) || (is_directory && (a.flags & 2)))
        add_int(8, a.protection);
    if (a.flags & 8) add_long(9, a.mtime);
    add_int(10, a.nt_attributes);
    if (!is_directory && (a.flags & 8)) add_stamp(11, a.creation_low, a.creation_high);
    if (!is_directory && (a.flags & 16)) add_stamp(12, a.write_low, a.write_high);
    if (!a.security.empty()) add_bytes(13, a.security.data(), static_cast<int>(a.security.size()));
    send_current_message();
}

void send_CLOSE_FILE(const char* size_text) {
    if (!begin(kMsgCloseFile)) return;
    add_short(0, 0);
    if (m_partner_has_feature(kFeatBigFiles)) {
        add_str(1, size_text);
    } else {
        add_int(1, size_text != nullptr && *size_text != '\0' ? std::atoi(size_text) : -1);
    }
    send_current_message();
}

void send_DATA_BUF(const unsigned char* block, int32_t length, int16_t verify_flags,
                   int32_t post_crc, int32_t pre_crc, const char* length_text, bool encrypted) {
    new_dbg_str(ZLMSG, "send_DATA_BUF() buf_len = %d \n", length);
    if (!begin(kMsgDataBuf)) return;
    add_short(0, 1);
    add_short(1, verify_flags);
    add_long(2, post_crc);
    add_long(3, pre_crc);
    add_long(4, length);
    add_bytes(5, block, length);
    add_int(6, encrypted ? 1 : 0);
    if (encrypted) {
        if (m_partner_has_feature(kFeatBigFiles)) {
            add_str(7, length_text);
        } else {
            add_long(7, std::atoi(length_text != nullptr ? length_text : "0"));
        }
    }
    net_set_data_message(1);
    send_current_message_with_band();
    net_set_data_message(0);
}

void send_write_from_model(int32_t a, int32_t b) {
    new_dbg_str(ZLMSG, "send_write_from_model - %d \n", a);
    if (!begin(kMsgWriteFromModel)) return;
    add_short(0, 0);
    add_long(1, a);
    add_long(2, b);
    send_current_message();
}

void send_calc_n_to_m_crc(int32_t from, int32_t to) {
    if (!begin(kMsgCalcNToMCrc)) return;
    add_short(0, 0);
    add_long(1, from);
    add_long(2, to);
    send_current_message();
}

void send_QUERY_N_TO_M_CRC(int32_t from, int32_t to) {
    if (!begin(kMsgQueryNToMCrc)) return;
    add_short(0, 0);
    add_int(1, from);
    add_int(2, to);
    send_current_message();
}

void send_N_TO_M_CRC(int32_t status, int32_t count, const uint32_t* table) {
    if (!begin(kMsgNToMCrc)) return;
    add_short(0, 0);
    add_long(1, status);
    add_int(2, count);
    gm_init_message_stream(3, GM_LONG);
    for (int i = 0; i < count; ++i) {
        new_dbg_str(ZLMSG, "crc of entry %d is %d \n", i, static_cast<int32_t>(table[i]));
        add_long(3, static_cast<int32_t>(table[i]));
    }
    gm_close_stream();
    send_current_message();
}

void send_calc_crc(const char* name, int32_t position, const unsigned char* challenge,
                   bool line_encryption) {
    if (!begin(kMsgCalcCrc)) return;
    add_short(0, 2);
    add_long(1, position);
    add_std_request(2, name);
    if (challenge != nullptr) add_bytes(4, challenge, 16);
    if (line_encryption) add_char(3, 1);
    send_current_message();
}

void send_CRC(int16_t status, int32_t value, bool line_encryption) {
    if (!begin(kMsgCrc)) return;
    add_short(0, 0);
    add_long(1, value);
    add_short(2, status);
    if (line_encryption) {
        new_dbg_str(ZLMSG, "messages() - adding enc req to msg\n");
        add_char(3, 1);
    }
    send_current_message();
}

void send_VERIFY(const char* name) {
    if (!begin(kMsgVerify)) return;
    add_short(0, 0);
    add_std_request(1, name);
    send_current_message();
}

void send_VERIFY_ANS(int16_t status, int32_t value) {
    if (!begin(kMsgVerifyAns)) return;
    add_short(0, 0);
    add_short(2, status);
    add_long(1, value);
    send_current_message();
}

void send_CONFIRM(const char* a, const char* b, const char* c, int32_t value) {
    if (!begin(kMsgConfirm)) return;
    add_short(0, 0);
    add_std_request(1, a);
    add_std_request(2, b);
    add_std_request(3, c);
    add_int(4, value);
    send_current_message();
}

void send_CONFIRM_ANS(int16_t answer) {
    if (!begin(kMsgConfirmAns)) return;
    add_short(0, 0);
    add_short(1, answer);
    send_current_message();
}

void send_REPLACE(const char* a, const char* b, const char* c, int32_t mtime, const char* size) {
    if (!begin(kMsgReplace)) return;
    add_short(0, 1);
    add_std_request(1, a);
    add_std_request(2, b);
    add_std_request(3, c);
    add_long(4, mtime);
    if (size != nullptr) add_size(5, size);
    send_current_message();
}

void send_REPLACE_ANS(int16_t answer) {
    if (!begin(kMsgReplaceAns)) return;
    add_short(0, 0);
    add_short(1, answer);
    send_current_message();
}

void send_RENAME(const char* old_name, const char* new_name, int32_t new_file_mode) {
    if (!begin(kMsgRename)) return;
    add_short(0, 0);
    add_std_request(1, old_name);
    add_std_request(2, new_name);
    if (new_file_mode >= 0) add_int(kRenameNewFileMode, new_file_mode);
    send_current_message();
}

void send_RENAME_USING_HOOK(const char* image, const char* params, const char* old_name,
                            const char* new_name) {
    if (!begin(kMsgRenameUsingHook)) return;
    add_short(0, 0);
    add_std_request(1, image);
    if (params != nullptr) add_str(2, params);
    add_std_request(3, old_name);
    add_std_request(4, new_name);
    send_current_message();
}

void send_EXIST_QUERY(const char* name) {
    if (!begin(kMsgExistQuery)) return;
    add_short(0, 0);
    add_std_request(1, name);
    send_current_message();
}

void send_EXIST_ANS(int16_t answer) {
    if (!begin(kMsgExistAns)) return;
    add_short(0, 0);
    add_short(1, answer);
    send_current_message();
}

void send_TRANSLATE(int mode, const char* name) {
    if (!begin(kMsgTranslate)) return;
    add_short(0, 0);
    add_char(5, static_cast<char>(mode));
    add_std_request(6, name);
    send_current_message();
}

void send_TRANSLATE_ANS(int32_t result) {
    new_dbg_str(ZLMSG, "send_TRANSLATE_ANS() , result is %d \n", result);
    if (!begin(kMsgTranslateAns)) return;
    add_short(0, 0);
    add_int(1, result);
    send_current_message();
}

// ---- Acknowledgement window -------------------------------------------------------

void send_QUERY_NACK() {
    if (!begin(kMsgQueryNack)) return;
    add_short(0, 0);
    send_current_message();
}

void send_QUERY_ACK() {
    if (!begin(kMsgQueryAck)) return;
    add_short(0, 0);
    send_current_message();
}

void send_REST_ACK() {
    if (!begin(kMsgRestAck)) return;
    add_short(0, 0);
    send_current_message();
}

void send_NACK_ANS(int16_t category, int16_t code) {
    if (!begin(kMsgNackAns)) return;
    add_short(0, 0);
    add_short(1, category);
    add_short(2, code);
    send_current_message();
}

void send_ACK_ANS(int32_t number) {
    if (!begin(kMsgAckAns)) return;
    add_short(0, 1);
    if (m_partner_has_feature(kFeatSyncAcks)) {
        add_int(1, number);
    } else {
        add_char(1, static_cast<char>(number));
    }
    send_current_message();
}

void send_ACK(int32_t number) {
    new_dbg_str(ZLMSG, "sending ack %d\n", number);
    if (!begin(kMsgAck, kClassAck)) return;
    add_int(1, number);
    send_ack_channel_message();
}

void send_NACK() {
    new_dbg_str(ZLMSG, "sending nack\n");
    if (!begin(kMsgNack, kClassAck)) return;
    add_short(0, 0);
    send_ack_channel_message();
}

// ---- Commands and reports ----------------------------------------------------------

void send_X_COMMAND(const char* command, const char* log, const char* params, const char* queue,
                    int sync, int post, int probe) {
    new_dbg_str(ZLMSG,
                "send X_COMMAND - details will follow this line:\ncommand is:%s \noutfile name "
                "is:%s\nparameter is:%s\nqueue is :%s\n",
                shown(command), shown(log), shown(params), shown(queue));
    if (!begin(post ? kMsgXCommandPost : kMsgXCommand)) return;
    add_short(0, 1);
    add_std_request(1, command);
    add_std_request(2, log);
    add_str(3, params);
    add_str(4, queue);
    add_char(5, static_cast<char>(sync));
    add_char(6, static_cast<char>(probe));
    send_current_message();
}

void send_L_COMMAND(const char* command, const char* log, const char* params, const char* queue,
                    int sync, int probe) {
    new_dbg_str(ZLMSG,
                "send L_COMMAND - details will follow this line:\ncommand is:%s \noutfile name "
                "is:%s\nparameter is:%s\nqueue is :%s\n",
                shown(command), shown(log), shown(params), shown(queue));
    if (!begin(kMsgLCommand)) return;
    add_short(0, 1);
    add_str(1, command);
    add_str(2, log);
    add_str(3, params);
    add_str(4, queue);
    add_char(5, static_cast<char>(sync));
    add_char(6, static_cast<char>(probe));
    send_current_message();
}

void send_INFORM(const char* text, int32_t severity) {
    if (!begin(kMsgInform)) return;
    add_short(0, 1);
    add_str(1, text);
    add_int(2, severity);
    send_current_message();
}

void send_REPORT(int16_t kind) {
    if (!begin(kMsgReport)) return;
    add_short(0, 0);
    add_short(1, kind);
    send_current_message();
}

void send_SYS_MSG() {
    if (!begin(kMsgSysMsg)) return;
    add_short(0, 0);
    gm_init_message_stream(2, GM_STRING);
    int16_t count = 0;
    std::string text;
    while (pr_get_stacked_message(&text) == 0) {
        add_str(2, text.c_str());
        ++count;
    }
    std::string current = err_get_error_msg();
    current += "\n";
    add_str(2, current.c_str());
    ++count;
    gm_close_stream();
    add_short(1, count);
    send_current_message();
}

void send_TERMINATE(int16_t summary, int16_t no_recover, int16_t delete_context,
                    const int32_t* exit_array) {
    if (!begin(kMsgTerminate)) return;
    add_short(0, 0);
    add_short(1, summary);
    add_short(2, no_recover);
    add_short(3, delete_context);
    gm_init_message_stream(4, GM_INT);
    for (int i = 0; i < 3; ++i) add_int(4, exit_array != nullptr ? exit_array[i] : -1);
    gm_close_stream();
    send_current_message();
}

void send_SET_EXIT_INFO(int32_t full, int32_t short_status, int32_t clear_flag) {
    load_short_msg_st(m_get_partner_unique_id(), err_get_error_msg());
    daemon_fs_mon_server(4, "called from messages, send_SET_EXIT_INFO");
    if (!begin(kMsgSetExitInfo)) return;
    add_short(0, 0);
    add_int(1, full);
    add_int(2, short_status);
    add_int(3, clear_flag);
    gm_pack_error_stack(nullptr, 0);
    send_current_message();
}

void send_GET_ERROR_STACK(int32_t clear_flag) {
    if (!begin(kMsgGetErrorStack)) return;
    add_short(0, 0);
    add_int(1, clear_flag);
    send_current_message();
}

void send_ERROR_STACK_DESC() {
    if (!begin(kMsgErrorStackDesc)) return;
    add_short(0, 0);
    gm_pack_error_stack(nullptr, 0);
    send_current_message();
}

void send_UNEXPECTED_ERROR(int32_t module, int32_t error) {
    if (!begin(kMsgUnexpectedError, kClassError)) return;
    add_short(0, 0);
    add_long(1, module);
    add_long(2, error);
    send_current_message();
}

void send_GET_REMOTE_LOG(const char* name) {
    new_dbg_str(ZLMSG, "send_GET_REMOTE_LOG - remote log name is <%s>", shown(name));
    if (!begin(kMsgGetRemoteLog)) return;
    add_short(0, 0);
    add_std_request(1, name);
    send_current_message();
}

void send_GET_REMOTE_LOG_ANS(const unsigned char* data, int32_t length, int32_t status) {
    if (!begin(kMsgGetRemoteLogAns)) return;
    add_short(0, 0);
    add_int(1, status);
    add_int(2, length);
    add_bytes(3, data, length);
    send_current_message();
}

void send_DELETE_REMOTE_LOG(const char* name) {
    if (!begin(kMsgDeleteRemoteLog)) return;
    add_short(0, 0);
    add_std_request(1, name);
    send_current_message();
}

void msg_set_request_hook(void (*hook)(int code)) {
    g_request_hook = hook;
}

}  // namespace zl
