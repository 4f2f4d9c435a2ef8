// The message readers: get_response for the generic answers,
// get_protocol_msg for every request and specific answer, get_slave_msg for
// the acknowledgement channel.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "baselib.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "local/con_file.h"
#include "local/files.h"
#include "session/zl_sec.h"
#include "wire/buffers.h"
#include "wire/messages.h"
#include "wire/msg_state.h"
#include "wire/network.h"

namespace {

using namespace zl;

constexpr int kMaxModelEntries = 7500;

// ---- Field access ------------------------------------------------------------------

int16_t get_short(int code, int16_t fallback = 0) {
    int16_t value = fallback;
    return gm_get_short_param(code, &value) ? value : fallback;
}

int32_t get_int(int code, int32_t fallback = 0) {
    int32_t value = fallback;
    return gm_get_int_param(code, &value) ? value : fallback;
}

int32_t get_long(int code, int32_t fallback = 0) {
    int32_t value = fallback;
    return gm_get_long_param(code, &value) ? value : fallback;
}

char get_char(int code, char fallback = 0) {
    char value = fallback;
    return gm_get_char_param(code, &value) ? value : fallback;
}

bool has_field(int code, int type) {
    switch (type) {
        case GM_STRING: {
            const char* text = nullptr;
            return gm_get_str_param(code, &text) != 0;
        }
        case GM_INT: {
            int32_t v;
            return gm_get_int_param(code, &v) != 0;
        }
        case GM_LONG: {
            int32_t v;
            return gm_get_long_param(code, &v) != 0;
        }
        default: {
            const void* v;
            int size;
            return gm_get_void_param_sized(code, &v, &size) != 0;
        }
    }
}

OptText get_text(int code) {
    const char* text = nullptr;
    if (!gm_get_str_param(code, &text) || text == nullptr) return std::nullopt;
    return std::string(text);
}

const unsigned char* get_bytes(int code, int* size) {
    const void* data = nullptr;
    *size = 0;
    if (!gm_get_void_param_sized(code, &data, size)) return nullptr;
    return static_cast<const unsigned char*>(data);
}

bool get_fixed(int code, unsigned char* out, int length) {
    int size = 0;
    const unsigned char* data = get_bytes(code, &size);
    if (data == nullptr || size != length) return false;
    std::memcpy(out, data, static_cast<size_t>(length));
    return true;
}

bool get_stamp(int code, uint32_t* low, uint32_t* high) {
    gf_stamp stamp{};
    if (!get_gfs_from_message(code, &stamp)) return false;
    *low = stamp.low;
    *high = stamp.high;
    return true;
}

// A size sent as text to partners with big files, else as a large number.
std::string get_size(int code, const char* fallback) {
    if (m_partner_has_feature(kFeatBigFiles)) {
        OptText text = get_text(code);
        return text ? *text : fallback;
    }
    uint32_t low = 0, high = 0;
    if (!get_stamp(code, &low, &high)) return fallback;
    return std::to_string(low);
}

// A length sent as text to partners with big files, else as a long.
std::string get_length_text(int code, const std::string& fallback) {
    if (m_partner_has_feature(kFeatBigFiles)) {
        OptText text = get_text(code);
        return text ? *text : "0";
    }
    int32_t value = 0;
    if (!gm_get_long_param(code, &value)) return fallback;
    return std::to_string(value);
}

// Converts a standard-form name of the record to the local form.
bool localize(OptText& name, int flag) {
    if (!name) return true;
    auto local = to_local_name(name->c_str(), flag);
    if (!local) {
        new_dbg_str(ZLMSG, "messages() - error from standard on %s\n", name->c_str());
        return false;
    }
    name = std::move(local);
    return true;
}

// A link's text is its bytes: taken as the partner sent it. A partner
// that sends only the standard form gives what that form keeps (it writes
// "." as "./").
bool link_as_sent(CreateFileRecord& r) {
    if (!r.link_text) return localize(r.link, 1);
    r.link = std::move(r.link_text);
    r.link_text.reset();
    return true;
}

// The flag-word rule of older layouts: bit 0 brings bit 3 with it.
int32_t old_flags(int32_t flags, bool old_layout) {
    return old_layout && (flags & 1) ? flags | 8 : flags;
}

[[noreturn]] void protocol_failure() {
    check_error(kOperationError, -1, 1);
    // In the slave's mode the policy goes on; the frame is dropped all the same.
    throw RunEnded{};
}

void mac_failure(int expected) {
    err_add_error(m_get_side() == kSideDaemon ? kZlRMacMism : kZlLMacMism, expected);
    check_error(kOperationError, -1, 23);
}

// ---- Decoders -------------------------------------------------------------------

// The reader's answer for a request whose name could not be converted, and
// the reader's result: 0, or 2 for requests the caller then skips.
int refuse_name(int code) {
    switch (code) {
        case kMsgCheckFilespec:
        case kMsgCheckDir:
            send_filespec_ans(1, 1);
            return 0;
        case kMsgCalcCrc:
            send_CRC(-1, 0, false);
            return 0;
        case kMsgParseName:
        case kMsgFileTransfer:
        case kMsgParseOpenModelFile:
            send_FILENAME_ANS(nullptr, nullptr, 0, -1, 0, nullptr);
            return 0;
        case kMsgParseTemporaryName:
            send_FILENAME_ANS(nullptr, nullptr, 0, -1, 0, nullptr);
            return 2;
        case kMsgConfirm:
        case kMsgReplace:
        case kMsgExistQuery:
        case kMsgPreserveAttributes:
            send_UNEXPECTED_ERROR(0, 1);
            return 0;
        case kMsgOpenFile:
        case kMsgOpenModelFile:
            send_OPEN_ANS(-1);
            return 0;
        case kMsgCreateFile:
            send_CREATE_ANS(-1);
            return 0;
        case kMsgVerify:
            send_VERIFY_ANS(-1, 0);
            return 0;
        case kMsgXCommand:
        case kMsgXCommandPost:
            send_X_COMMAND_ANS(1, 1, code);
            return 2;
        case kMsgRename:
        case kMsgRenameUsingHook:
            send_RENAME_ANS(-1);
            return 0;
        case kMsgCreateLink:
            send_CREATE_LINK_ANS(-1);
            return 0;
        case kMsgCreateFileLink:
            send_CREATE_FILE_LINK_ANS(-1);
            return 0;
        case kMsgTranslate:
            send_TRANSLATE_ANS(0);
            return 0;
        case kMsgGetRemoteLog:
            send_GET_REMOTE_LOG_ANS(nullptr, 0, 0);
            return 2;
        case kMsgDeleteRemoteLog:
            send_DELETE_REMOTE_LOG_ANS(0);
            return 2;
        default:
            return 0;
    }
}

void read_name_request(NameRequest& r, bool model) {
    r.version = get_short(0);
    r.source_file = get_text(1);
    r.source_spec = get_text(2);
    r.dest_spec = get_text(3);
    r.sub_dir = get_text(4);
    if (model) {
        r.source_is_dir = get_int(5, 0);
        r.name_case = r.version >= 1 ? get_int(6, 3) : 3;
    } else {
        r.source_is_dir = r.version >= 1 ? get_int(5, 0) : 0;
        r.name_case = r.version >= 2 ? get_int(6, 3) : 3;
    }
}

bool localize_names(NameRequest& r) {
    return localize(r.source_file, 1) && localize(r.source_spec, 1) && localize(r.dest_spec, 1) &&
           localize(r.sub_dir, 1);
}

void read_create_file(CreateFileRecord& r, bool link) {
    r = CreateFileRecord{};
    r.version = get_short(0);
    if (!link) {
        r.final_name = r.version >= 1 ? get_text(6) : std::nullopt;
        r.directory_protection = r.version >= 1 ? get_int(5, -1) : -1;
        r.verify_flags = old_flags(get_long(2), r.version < 5);
        r.create_attributes = get_long(3);
        r.name = get_text(4);
        r.is_directory = r.version >= 2 ? get_int(7, 0) : 0;
        if (r.version < 3) {
            r.protection = get_long(1);
        } else {
            r.protection = r.is_directory ? 0755 : 0600;
        }
        int size = 0;
        r.description = r.version >= 3 ? get_bytes(8, &size) : nullptr;
        r.description_length = r.version >= 3 ? get_short(9) : 0;
        if (r.description_length > size) r.description_length = static_cast<int16_t>(size);
        r.file_type = r.version >= 3 ? get_int(10) : 0;
        r.has_challenge = r.version >= 4 && get_fixed(12, r.challenge, 16);
        r.line_encryption = r.version >= 4 ? get_char(11) : 0;
    } else {
        r.directory_protection = r.version >= 1 ? get_int(6, -1) : -1;
        r.protection = r.version < 2 ? get_long(1) : 0644;
        r.verify_flags = old_flags(get_long(2), r.version < 4);
        r.create_attributes = get_long(3);
        r.name = get_text(4);
        r.link = get_text(5);
        r.link_text = get_text(kCreateFileLinkText);
        r.has_challenge = r.version >= 3 && get_fixed(8, r.challenge, 16);
        r.line_encryption = r.version >= 3 ? get_char(7) : 0;
    }
}

void read_preserve(PreserveRecord& r) {
    r = PreserveRecord{};
    r.version = get_short(6);
    r.flags = r.version >= 1 ? get_int(7, 4) : 4;
    r.name = get_text(0);
    r.second = get_text(3);
    r.owner = get_int(1, -1);
    r.group = get_int(2, -1);
    r.protection = get_int(4, -1);
    r.fifth = get_int(5, -1);
    if (r.version >= 1 && (r.flags & 3)) r.protection_value = get_int(8, 0);
    if (r.version >= 1 && (r.flags & 8)) r.mtime = get_long(9, 0);
    r.nt_attributes = r.version >= 2 ? get_int(10, -1) : -1;
    if (r.version >= 2) {
        get_stamp(11, &r.creation_low, &r.creation_high);
        get_stamp(12, &r.write_low, &r.write_high);
    }
    if (r.version >= 4) r.security = get_bytes(13, &r.security_length);
}

void read_file_transfer(FileTransferRecord& r) {
    r = FileTransferRecord{};
    r.version = get_short(0);
    r.source_file = get_text(1);
    r.source_spec = get_text(2);
    r.dest_spec = get_text(3);
    r.sub_dir = get_text(4);
    r.temp_dir = get_text(5);
    r.name_case = r.version >= 3 ? get_int(23, 3) : 3;
    r.verify_flags = old_flags(get_long(6), r.version < 2);
    r.create_attributes = get_long(7);
    int size = 0;
    r.description = get_bytes(8, &size);
    r.description_length = get_short(9);
    if (r.description_length > size) r.description_length = static_cast<int16_t>(size);
    r.file_type = get_int(10);
    r.post_crc = get_long(11);
    r.pre_crc = get_long(12);
    r.block_length = get_long(13);
    r.block = get_bytes(14, &r.block_size);
    r.attribute_flags = get_int(15);
    if (r.attribute_flags & 4) {
        r.owner = get_int(16, -1);
        r.group = get_int(17, -1);
    }
    if (r.attribute_flags & 1) r.protection = get_int(18);
    if (r.attribute_flags & 8) r.mtime = get_long(19);
    r.new_file_mode = get_int(kFileTransferNewFileMode, -1);
    r.encrypted = r.version >= 1 ? get_int(20, 0) : 0;
    std::string plain_length = std::to_string(r.block_length);
    r.length_before_encryption =
        r.version >= 1 && r.encrypted ? get_length_text(21, plain_length) : plain_length;
    r.has_challenge = r.version >= 1 && get_fixed(22, r.challenge, 16);
    r.nt_attributes = r.version >= 4 ? get_int(26, -1) : -1;
    if (r.version >= 4) {
        if (r.attribute_flags & 8) get_stamp(24, &r.creation_low, &r.creation_high);
        if (r.attribute_flags & 16) get_stamp(25, &r.write_low, &r.write_high);
    }
    if (r.version >= 5) r.security = get_bytes(27, &r.security_length);
    r.partial_tag = get_text(kFileTransferPartialTag);
}

// Decodes the body of a request or specific answer; the result as
// get_protocol_msg gives it.
int decode(int code, int length) {
    Records& r = msg_records();
    switch (code) {
        case kMsgConnect:
            read_connect(nullptr);
            return 1;
        case kMsgConnectAns: {
            ConnectAnsRecord& a = r.connect_ans;
            a = ConnectAnsRecord{};
            a.version = get_short(0);
            a.protocol = get_long(1);
            a.major = get_short(2);
            a.minor = get_short(3);
            a.login_code = get_short(4);
            a.system_type = get_short(5);
            a.os_name = get_text(8);
            a.os_major = get_short(6);
            a.os_minor = get_short(7);
            a.os_type = a.version >= 1 ? get_short(9) : 0;
            if (a.version >= 2) {
                int size = 0;
                const unsigned char* digest = get_bytes(10, &size);
                if (digest != nullptr) a.digest.assign(reinterpret_cast<const char*>(digest), size);
                a.digest_length = get_int(11, 0);
            }
            if (a.version >= 3) {
                a.mac = get_char(12);
                a.has_c2 = get_fixed(13, a.c2, 16);
                a.has_proof = get_fixed(14, a.proof, 16);
                a.monitor_node = get_text(16);
            }
            a.unique_id = a.version >= 4 ? get_text(21) : std::nullopt;
            a.dh_key = a.version >= 5 ? get_text(22) : std::nullopt;
            a.standard_table = a.version >= 6 ? get_char(23) : 0;
            m_set_partner_unique_id(a.unique_id ? a.unique_id->c_str() : nullptr);
            new_dbg_str(ZLMSG, "CONNECT_ANS - unique_id %s\npartner unique_id %s\n",
                        m_get_my_unique_id() != nullptr ? m_get_my_unique_id() : "*NULL*",
                        a.unique_id ? a.unique_id->c_str() : "*NULL*");
            m_set_text(kRemoteMonitorNode, nullptr);
            return 1;
        }
        case kMsgBeMaster: {
            r.be_master_version = get_short(0);
            r.be_master_parse_mode = get_short(2);
            if (!con_get_recover_record_from_message()) protocol_failure();
            r.be_master_table = nullptr;
            r.be_master_table_length = 0;
            int size = 0;
            const unsigned char* table = r.be_master_version >= 2 ? get_bytes(71, &size) : nullptr;
            if (table != nullptr) {
                int32_t declared = get_int(72, 0);
                if (size != 256 || declared != 256) protocol_failure();
                r.be_master_table = table;
                r.be_master_table_length = 256;
            }
            r.be_master_timezone = r.be_master_version >= 4 ? get_int(73, 0) : 0;
            return 1;
        }
        case kMsgUpdateContext:
            if (!con_get_update_from_message()) protocol_failure();
            return 1;
        case kMsgDeleteContext:
        case kMsgCloseContext:
        case kMsgQuerySysMsg:
        case kMsgQueryNack:
        case kMsgQueryAck:
        case kMsgRestAck:
        case kMsgErrorStackDesc:
            return 1;
        case kMsgCheckFilespec:
            r.check_filespec = get_text(1);
            r.create_option = get_short(0) >= 1 ? get_int(2, -1) : -1;
            return localize(r.check_filespec, 1) ? 1 : refuse_name(code);
        case kMsgCheckDir:
            r.check_dir = get_text(1);
            return localize(r.check_dir, 1) ? 1 : refuse_name(code);
        case kMsgCalcCrc: {
            int16_t version = get_short(0);
            r.calc_position = get_long(1);
            r.calc_name = get_text(2);
            unsigned char challenge[16];
            bool has = version >= 1 && get_fixed(4, challenge, 16);
            zls_set_received_challenge(has ? challenge : nullptr);
            zls_set_partner_encrypts(version >= 1 ? get_char(3) : 0);
            return localize(r.calc_name, 1) ? 1 : refuse_name(code);
        }
        case kMsgCrc:
            r.crc_value = get_long(1);
            r.crc_status = get_short(2);
            if (get_char(3, 0) != 0) zls_set_partner_encrypts(1);
            return 1;
        case kMsgParseName:
        case kMsgParseOpenModelFile:
            read_name_request(r.name_request, code == kMsgParseOpenModelFile);
            return localize_names(r.name_request) ? 1 : refuse_name(code);
        case kMsgFilenameAns: {
            FilenameAnsRecord& f = r.filename_ans;
            f = FilenameAnsRecord{};
            f.version = get_short(0);
            f.exists = get_short(1);
            f.mtime = f.version >= 1 ? get_long(4, 0) : 0;
            if (f.exists != 0) f.size = f.version >= 2 ? get_size(5, "0") : "0";
            f.name = get_text(2);
            f.second = get_text(3);
            if (!localize(f.name, 1) || !localize(f.second, 1)) protocol_failure();
            return 1;
        }
        case kMsgConfirm:
            r.confirm_a = get_text(1);
            r.confirm_b = get_text(2);
            r.confirm_c = get_text(3);
            r.confirm_value = get_int(4);
            return localize(r.confirm_a, 0) && localize(r.confirm_b, 1) && localize(r.confirm_c, 1)
                       ? 1
                       : refuse_name(code);
        case kMsgConfirmAns:
        case kMsgReplaceAns:
        case kMsgExistAns:
            r.answer = get_short(1);
            return 1;
        case kMsgReplace: {
            int16_t version = get_short(0);
            r.confirm_a = get_text(1);
            r.confirm_b = get_text(2);
            r.confirm_c = get_text(3);
            r.replace_mtime = version >= 1 ? get_long(4, 0) : 0;
            r.replace_size = version >= 1 ? get_size(5, "0") : "0";
            return localize(r.confirm_a, 0) && localize(r.confirm_b, 1) && localize(r.confirm_c, 1)
                       ? 1
                       : refuse_name(code);
        }
        case kMsgOpenFile: {
            int16_t version = get_short(0);
            r.open_verify_flags = old_flags(get_long(1), version == 0);
            r.open_position = get_long(2);
            r.open_name = get_text(3);
            return localize(r.open_name, 1) ? 1 : refuse_name(code);
        }
        case kMsgCreateFile: {
            read_create_file(r.create_file, false);
            zls_set_received_challenge(r.create_file.has_challenge ? r.create_file.challenge
                                                                   : nullptr);
            zls_set_partner_encrypts(r.create_file.line_encryption);
            return localize(r.create_file.final_name, 1) && localize(r.create_file.name, 1)
                       ? 1
                       : refuse_name(code);
        }
        case kMsgCreateFileLink: {
            read_create_file(r.create_file, true);
            zls_set_received_challenge(r.create_file.has_challenge ? r.create_file.challenge
                                                                   : nullptr);
            zls_set_partner_encrypts(r.create_file.line_encryption);
            return localize(r.create_file.name, 1) && link_as_sent(r.create_file)
                       ? 1
                       : refuse_name(code);
        }
        case kMsgCreateLink: {
            CreateFileRecord& c = r.create_file;
            c = CreateFileRecord{};
            c.version = get_short(0);
            c.directory_protection = c.version >= 1 ? get_int(3, -1) : -1;
            c.name = get_text(1);
            c.link = get_text(2);
            c.link_text = get_text(kCreateLinkText);
            return localize(c.name, 1) && link_as_sent(c) ? 1 : refuse_name(code);
        }
        case kMsgDataBuf: {
            DataBufRecord& d = r.data_buf;
            d.version = get_short(0);
            d.verify_flags = get_short(1);
            d.post_crc = get_long(2);
            d.pre_crc = get_long(3);
            d.length = get_long(4);
            d.block = get_bytes(5, &d.block_size);
            if (d.block == nullptr || d.length != d.block_size) protocol_failure();
            d.encrypted = d.version >= 1 ? get_int(6, 0) : 0;
            d.length_before_encryption =
                d.encrypted ? get_length_text(7, "0") : std::to_string(d.length);
            return 1;
        }
        case kMsgCloseFile: {
            if (m_partner_has_feature(kFeatBigFiles)) {
                OptText size = get_text(1);
                r.close_size = size ? *size : "";
            } else {
                int32_t value = get_int(1, -1);
                r.close_size = value < 0 ? "" : std::to_string(value);
            }
            return 1;
        }
        case kMsgTerminate: {
            r.term_summary = get_short(1);
            r.term_no_recover = get_short(2);
            r.term_delete = get_short(3);
            int size = 0;
            const unsigned char* array = get_bytes(4, &size);
            if (array != nullptr && size == 12) {
                std::memcpy(r.term_exit, array, 12);
            } else {
                r.term_exit[0] = r.term_exit[1] = r.term_exit[2] = -1;
            }
            return 1;
        }
        case kMsgInform:
            r.inform_text = get_text(1);
            r.inform_severity = get_short(0) >= 1 ? get_int(2, 3) : 3;
            return 1;
        case kMsgReport:
            r.report_kind = get_short(1);
            return 1;
        case kMsgVerify:
            r.verify_name = get_text(1);
            return localize(r.verify_name, 1) ? 1 : refuse_name(code);
        case kMsgVerifyAns:
            r.verify_status = get_short(2);
            r.verify_value = get_long(1);
            return 1;
        case kMsgLCommand:
        case kMsgXCommand:
        case kMsgXCommandPost: {
            CommandRecord& c = r.command;
            c = CommandRecord{};
            c.version = get_short(0);
            c.command = get_text(1);
            c.log = get_text(2);
            c.params = get_text(3);
            c.queue = get_text(4);
            c.sync = c.version >= 1 ? get_char(5) : 0;
            c.probe = c.version >= 1 ? get_char(6) : 0;
            if (code == kMsgLCommand) return 1;
            bool ok = localize(c.command, 1);
            if (ok && code == kMsgXCommandPost && !c.log) ok = false;
            if (ok) ok = localize(c.log, 1);
            return ok ? 1 : refuse_name(code);
        }
        case kMsgNackAns:
            r.nack_category = get_short(1);
            r.nack_code = get_short(2);
            return 1;
        case kMsgAckAns:
            if (get_short(0) >= 1) {
                r.ack_number = get_int(1, 0);
            } else {
                r.ack_number = static_cast<unsigned char>(get_char(1, 0));
            }
            return 1;
        case kMsgCurrentCmd:
        case kMsgOriginalCmd:
            r.command_line = get_text(1);
            return 1;
        case kMsgParseTemporaryName:
            r.temporary_dir = get_text(1);
            return localize(r.temporary_dir, 1) ? 1 : refuse_name(code);
        case kMsgRename:
            r.rename_old = get_text(1);
            r.rename_new = get_text(2);
            r.rename_new_file_mode = get_int(kRenameNewFileMode, -1);
            return localize(r.rename_old, 1) && localize(r.rename_new, 1) ? 1 : refuse_name(code);
        case kMsgRenameUsingHook:
            r.hook_image = get_text(1);
            r.hook_params = get_text(2);
            r.rename_old = get_text(3);
            r.rename_new = get_text(4);
            return localize(r.hook_image, 1) && localize(r.rename_old, 1) &&
                           localize(r.rename_new, 1)
                       ? 1
                       : refuse_name(code);
        case kMsgExistQuery:
            r.exist_name = get_text(1);
            return localize(r.exist_name, 1) ? 1 : refuse_name(code);
        case kMsgSysMsg:
            return 1;
        case kMsgOpenModelFile:
            r.model_name = get_text(1);
            return localize(r.model_name, 1) ? 1 : refuse_name(code);
        case kMsgCalcNToMCrc:
            r.n_from = get_long(1);
            r.n_to = get_long(2);
            return 1;
        case kMsgQueryNToMCrc:
            r.n_from = get_int(1);
            r.n_to = get_int(2);
            return 1;
        case kMsgNToMCrc: {
            r.n_status = get_long(1);
            r.n_count = get_int(2);
            if (r.n_count < 0 || r.n_count > kMaxModelEntries) protocol_failure();
            int size = 0;
            const unsigned char* table = get_bytes(3, &size);
            if (size != r.n_count * 4 || (r.n_count > 0 && table == nullptr)) protocol_failure();
            r.n_table.resize(static_cast<size_t>(r.n_count));
            if (r.n_count > 0) std::memcpy(r.n_table.data(), table, static_cast<size_t>(size));
            return 1;
        }
        case kMsgWriteFromModel:
            r.model_block = get_long(1);
            r.model_crc = get_long(2);
            return 1;
        case kMsgZlaneInit:
        case kMsgZlaneInitAns:
            r.init_a = get_int(1);
            r.init_b = get_int(2);
            return 1;
        case kMsgSetExitInfo:
            r.exit_full = get_int(1);
            r.exit_short = get_int(2);
            r.exit_clear = get_int(3);
            return 1;
        case kMsgGetErrorStack:
            r.error_stack_clear = get_int(1);
            return 1;
        case kMsgPreserveAttributes:
            read_preserve(r.preserve);
            return localize(r.preserve.name, 1) && localize(r.preserve.second, 1)
                       ? 1
                       : refuse_name(code);
        case kMsgFileTransfer: {
            read_file_transfer(r.file_transfer);
            FileTransferRecord& t = r.file_transfer;
            if (t.block_size != t.block_length) protocol_failure();
            zls_set_received_challenge(t.has_challenge ? t.challenge : nullptr);
            zls_set_partner_encrypts(t.encrypted);
            return localize(t.source_file, 1) && localize(t.source_spec, 1) &&
                           localize(t.dest_spec, 1) && localize(t.sub_dir, 1) &&
                           localize(t.temp_dir, 1)
                       ? 1
                       : refuse_name(code);
        }
        case kMsgFileTransferAns: {
            FileTransferAnsRecord& a = r.file_transfer_ans;
            a.file_name = get_text(1);
            a.temp_name = get_text(2);
            a.check = get_long(3);
            a.success = get_long(4);
            if (!localize(a.file_name, 1) || !localize(a.temp_name, 1)) protocol_failure();
            return 1;
        }
        case kMsgConnectSslAns:
            r.connect_ssl_code = get_short(1);
            return 1;
        case kMsgTranslate:
            r.translate_mode = get_char(5);
            r.translate_name = get_text(6);
            return localize(r.translate_name, 1) ? 1 : refuse_name(code);
        case kMsgTranslateAns:
            r.translate_result = get_int(1);
            return 1;
        case kMsgGetRemoteLog:
        case kMsgDeleteRemoteLog:
            r.remote_log_name = get_text(1);
            return localize(r.remote_log_name, 1) ? 1 : refuse_name(code);
        case kMsgGetRemoteLogAns: {
            r.remote_log_status = get_int(1);
            int32_t declared = get_int(2);
            int size = 0;
            const unsigned char* data = get_bytes(3, &size);
            if (declared < 0 || declared > 60000 || declared > size)
                declared = size < 60000 ? size : 60000;
            r.remote_log_data.assign(data != nullptr ? reinterpret_cast<const char*>(data) : "",
                                     data != nullptr ? static_cast<size_t>(declared) : 0);
            return 1;
        }
        case 47:
        case 52:
        case 54:
        case 56:
        case 66:
            return 1;  // older requests: read and then treated as unknown
        default:
            new_dbg_str(ZLMSG, "code = %d len = %d type = %d \n", code, length, msg_last_class());
            check_error(kOperationError, -1, 1);
            return 0;
    }
}

}  // namespace

namespace zl {

namespace {

thread_local AckSink t_ack_sink = nullptr;

// The body of an ACK or NACK frame just read: its number into the records.
void decode_ack_frame(const unsigned char* buffer, int length, int expected) {
    MsgState& s = msg_state();
    if (!gm_disassemble_message(buffer + kHeaderSize, length - kHeaderSize)) {
        check_error(kOperationError, -1, 1);
        return;
    }
    if (s.mac_on && !zl_msg_check_ack_mac(buffer + kHeaderSize, length - kHeaderSize))
        mac_failure(expected);
    if (buffer[4] == kMsgAck) {
        msg_records().ack_number = get_int(1, 0);
    } else if (buffer[4] == kMsgNack) {
        get_short(0);
    }
}

}  // namespace

void msg_set_ack_sink(AckSink sink) {
    t_ack_sink = sink;
}

int read_answer_frame(unsigned char* buffer, int expected) {
    MsgState& s = msg_state();
    for (;;) {
        int length = get_msg(buffer);
        new_dbg_str(ZLMSG, "get_response(): net message is %d bytes \n", length);
        s.last_length = length;
        s.last_code = buffer[4];
        s.last_class = buffer[5];
        if (buffer[5] == kClassAck && t_ack_sink != nullptr &&
            (buffer[4] == kMsgAck || buffer[4] == kMsgNack)) {
            decode_ack_frame(buffer, length, expected);
            t_ack_sink(buffer);
            continue;
        }
        if (buffer[5] == kClassAck) {
            new_dbg_str(ZLMSG, "got slave message in unexpected place, ignoring\n");
            if (s.mac_on) ++s.ack_counter;
            continue;
        }
        if (buffer[4] == kMsgConnect) {
            new_dbg_str(ZLMSG, "connect message duplication\n");
            s.connect_copy.assign(buffer, buffer + length);
            s.connect_copy_length = length;
        }
        if (!gm_disassemble_message(buffer + kHeaderSize, length - kHeaderSize)) {
            // A body that does not parse to its end is never used.
            check_error(kOperationError, -1, 1);
            return -1;
        }
        if (s.mac_on && !zl_msg_check_mac(buffer + kHeaderSize, length - kHeaderSize))
            mac_failure(expected);
        return length;
    }
}

int16_t get_response(int expected) {
    unsigned char* buffer = bu_net_buf("get_response()\n");
    if (read_answer_frame(buffer, expected) < 0) return -1;
    int code = buffer[4];
    if (code == kMsgUnexpectedError) {
        int32_t module = get_long(1);
        int32_t error = get_long(2);
        new_dbg_str(ZLMSG, "module %d caused error %d\n", module, error);
        check_error(kEventControl, 0, 0);
    }
    if (code != expected) {
        new_dbg_str(ZLMSG, "get_response(): expecting %d. got %d \n", expected, code);
        check_error(kOperationError, -1, 1);
        return -1;
    }
    bool named =
        code == kMsgCreateAns || code == kMsgCreateLinkAns || code == kMsgCreateFileLinkAns;
    if (buffer[5] == kClassError) {
        int16_t status = get_short(2);
        OptText name = get_text(3);
        if (named && name && localize(name, 0)) files_set_output_file_name(name->c_str());
        return status;
    }
    new_dbg_str(ZLMSG, "got ok message\n");
    OptText name = get_text(2);
    char encryption = get_char(3, 0);
    if (named && name && localize(name, 0)) files_set_output_file_name(name->c_str());
    if ((code == kMsgCreateAns || code == kMsgCreateFileLinkAns) && encryption != 0)
        zls_set_partner_encrypts(1);
    return 0;
}

int get_protocol_msg(int expected, unsigned char* buffer) {
    new_dbg_str(ZLMSG, "get_protocol_msg(): \n");
    int length = read_answer_frame(buffer, expected);
    if (length < 0) return 0;
    int code = buffer[4];
    new_dbg_str(ZLMSG, "code = %d, code from msg = %d\n", expected, code);
    if (code == kMsgUnexpectedError) {
        Records& r = msg_records();
        r.unexpected_module = get_long(1);
        r.unexpected_error = get_long(2);
        new_dbg_str(ZLMSG, "module %d caused error %d\n", r.unexpected_module, r.unexpected_error);
        check_error(kEventControl, 0, 0);
    }
    if (expected < kMsgAnyCode && code != expected) {
        if (expected == kMsgConnectSslAns) return 0;
        check_error(kOperationError, -1, 1);
        return 0;
    }
    if (buffer[5] == kClassError) {
        msg_records().error_status = get_short(2);
        return 0;
    }
    try {
        return decode(code, length);
    } catch (const RunEnded&) {
        // A frame that the policy let pass (the slave's mode) is not used.
        if (!err_in_run()) throw;
        if (m_get_mode() != kModeSlave) throw;
        return 0;
    }
}

int get_slave_msg(int expected, unsigned char* buffer) {
    MsgState& s = msg_state();
    new_dbg_str(ZLMSG, "get_slave_msg(): \n");
    int length = get_msg(buffer);
    new_dbg_str(ZLMSG, "get_slave_msg(): net message is %d bytes \n", length);
    s.last_length = length;
    s.last_code = buffer[4];
    s.last_class = buffer[5];
    if (!gm_disassemble_message(buffer + kHeaderSize, length - kHeaderSize)) {
        check_error(kOperationError, -1, 1);
        return 0;
    }
    if (s.mac_on && !zl_msg_check_ack_mac(buffer + kHeaderSize, length - kHeaderSize))
        mac_failure(expected);
    int code = buffer[4];
    new_dbg_str(ZLMSG, "code = %d, code from msg = %d\n", expected, code);
    if (expected < kMsgAnyCode && code != expected) check_error(kOperationError, -1, 1);
    if (code == kMsgAck) {
        msg_records().ack_number = get_int(1, 0);
    } else if (code == kMsgNack) {
        get_short(0);
    } else {
        new_dbg_str(ZLMSG, "code = %d len = %d type = %d \n", code, length, buffer[5]);
        check_error(kOperationError, -1, 1);
    }
    return 1;
}

int zl_msg_decode_connect_frame(const unsigned char* frame, int length) {
    if (frame == nullptr || length < kHeaderSize || length > kWorkBufferSize ||
        frame[4] != kMsgConnect) {
        new_dbg_str(ZLMSG, "zl_msg_decode_connect_frame() - not a connect frame\n");
        return 0;
    }
    if (!gm_disassemble_message(frame + kHeaderSize, length - kHeaderSize)) {
        new_dbg_str(ZLMSG, "zl_msg_decode_connect_frame() - body does not parse\n");
        return 0;
    }
    int result = read_connect(frame);
    new_dbg_str(ZLMSG, "zl_msg_decode_connect_frame() - read_connect gave %d\n", result);
    return result;
}

const unsigned char* zl_msg_connect_copy() {
    return msg_state().connect_copy.data();
}

int read_connect(const unsigned char*) {
    ConnectRecord& c = msg_records().connect;
    c = ConnectRecord{};
    c.version = get_short(0);
    c.protocol = get_long(1);
    c.major = get_short(2);
    c.minor = get_short(3);
    c.is_go_ssl = c.major == -1 && c.minor == -1;
    if (c.is_go_ssl) return 1;
    c.system_type = get_short(4);
    c.os_major = get_short(5);
    c.os_minor = get_short(6);
    c.remote_user = get_text(7);
    int size = 0;
    const unsigned char* password = get_bytes(8, &size);
    if (password != nullptr) c.password.assign(reinterpret_cast<const char*>(password), size);
    c.node = get_text(9);
    c.current_user = get_text(10);
    c.application = get_text(11);
    c.field12 = get_text(12);
    c.os_name = get_text(13);
    c.os_type = c.version >= 3 ? get_short(19) : 0;
    if (c.version >= 5) {
        c.password_length = get_int(22, 0);
    } else {
        c.password_length =
            static_cast<int32_t>(strnlen(c.password.c_str(), c.password.size())) + 1;
    }
    if (c.password_length < 0 || c.password_length > static_cast<int32_t>(c.password.size()))
        c.password_length = static_cast<int32_t>(c.password.size());
    c.scrambled = c.version >= 8 ? get_char(29, 0) : 0;
    c.r_trace = c.version >= 1 ? get_text(14) : std::nullopt;
    if (c.version >= 2) {
        c.presented_user = get_text(15);
        c.presented_node = get_text(16);
        c.presented_group = get_text(17);
        c.operation = get_text(18);
    }
    if (c.version >= 4) {
        c.flag = get_char(20, 0);
        c.domain = get_text(21);
    }
    c.filespec = c.version >= 6 ? get_text(23) : std::nullopt;
    if (c.version >= 7) {
        c.code = get_text(24);
        c.mac = get_char(25, 0);
        c.has_c1 = get_fixed(26, c.c1, 16);
        c.has_proof = get_fixed(27, c.proof, 16);
    }
    c.unique_id = c.version >= 9 ? get_text(30) : std::nullopt;
    c.dh_key = c.version >= 10 ? get_text(31) : std::nullopt;
    c.virtual_user = c.version >= 12 ? get_char(33, 0) : 0;
    c.standard_table = c.version >= 13 ? get_char(34, 0) : 0;
    if (c.version >= 14 && has_field(35, GM_INT)) {
        c.has_ack_interval = true;
        c.ack_interval = get_int(35, 0);
    }
    m_set_partner_unique_id(c.unique_id ? c.unique_id->c_str() : nullptr);
    if (c.has_ack_interval && c.ack_interval > 0) net_set_ack_interval(c.ack_interval);
    c.filespec_failed = !localize(c.filespec, 1);
    return c.filespec_failed ? 0 : 1;
}

bool msg_take_carried_errors() {
    int32_t count = 0;
    if (!gm_get_int_param(GM_ERR_STACK_COUNT, &count) || count <= 0) return false;
    return gm_unpack_error_stack(nullptr, 0) != 0;
}

}  // namespace zl
