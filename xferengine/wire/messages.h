// The engine's wire protocol: frames, the message catalogue, the builders
// and the readers.
//
// A frame is an 8-byte header {u32 total length, u8 code, u8 class, u16
// check} in network order followed by a body of numbered typed fields whose
// field 0 is the body's layout version. With message authentication on, the
// last two fields are the MAC trailer (253: the body length before it, 254:
// 16 MAC bytes). The readers decode a frame into the record of its code;
// names travel in the standard form and are local in the records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/zltime.h"

namespace zl {

enum MsgCode : int {
    kMsgConnect = 0,
    kMsgConnectAns = 1,
    kMsgBeMaster = 2,
    kMsgUpdateContext = 3,
    kMsgDeleteContext = 4,
    kMsgCloseContext = 5,
    kMsgCheckFilespec = 6,
    kMsgFilespecAns = 7,
    kMsgCalcCrc = 8,
    kMsgCrc = 9,
    kMsgParseName = 10,
    kMsgFilenameAns = 11,
    kMsgConfirm = 12,
    kMsgConfirmAns = 13,
    kMsgReplace = 14,
    kMsgReplaceAns = 15,
    kMsgOpenFile = 16,
    kMsgOpenAns = 17,
    kMsgCreateFile = 18,
    kMsgCreateAns = 19,
    kMsgDataBuf = 20,
    kMsgCloseFile = 21,
    kMsgCloseAns = 22,
    kMsgTerminate = 23,
    kMsgInform = 24,
    kMsgReport = 25,
    kMsgVerify = 26,
    kMsgVerifyAns = 27,
    kMsgLCommand = 28,
    kMsgXCommandPost = 29,
    kMsgQueryNack = 30,
    kMsgNackAns = 31,
    kMsgQueryAck = 32,
    kMsgAckAns = 33,
    kMsgCurrentCmd = 34,
    kMsgOriginalCmd = 35,
    kMsgRestAck = 36,
    kMsgXCommandAns = 37,
    kMsgCheckDir = 39,
    kMsgParseTemporaryName = 40,
    kMsgRename = 41,
    kMsgRenameAns = 42,
    kMsgExistQuery = 43,
    kMsgExistAns = 44,
    kMsgQuerySysMsg = 45,
    kMsgSysMsg = 46,
    kMsgCreateLink = 48,
    kMsgCreateLinkAns = 49,
    kMsgCreateFileLink = 50,
    kMsgCreateFileLinkAns = 51,
    kMsgUnexpectedError = 60,
    kMsgOpenModelFile = 61,
    kMsgCalcNToMCrc = 62,
    kMsgQueryNToMCrc = 63,
    kMsgNToMCrc = 64,
    kMsgWriteFromModel = 65,
    kMsgZlaneInit = 68,
    kMsgZlaneInitAns = 69,
    kMsgSetExitInfo = 70,
    kMsgGetErrorStack = 71,
    kMsgErrorStackDesc = 72,
    kMsgPreserveAttributes = 73,
    kMsgPreserveAttributesAns = 74,
    kMsgFileTransfer = 75,
    kMsgFileTransferAns = 76,
    kMsgParseOpenModelFile = 77,
    kMsgConnectSslAns = 78,
    kMsgTranslate = 79,
    kMsgTranslateAns = 80,
    kMsgAck = 81,
    kMsgNack = 82,
    kMsgXCommand = 83,
    kMsgGetRemoteLog = 84,
    kMsgGetRemoteLogAns = 85,
    kMsgDeleteRemoteLog = 86,
    kMsgDeleteRemoteLogAns = 87,
    kMsgRenameUsingHook = 88,
    kMsgAnyCode = 250
};

enum MsgClass : int { kClassNormal = 1, kClassError = 3, kClassAck = 4 };

inline constexpr int kHeaderSize = 8;
inline constexpr int kMacSize = 16;

// ---- Frames ------------------------------------------------------------------

// The header check of bytes 0-5: low half XOR high half of their CRC-32.
uint16_t header_check(const unsigned char* header);
bool header_valid(const unsigned char* header);
void write_header(unsigned char* buffer, int code, int cls, uint32_t length);

// Starts the thread's typed-message layer with the engine's routines.
void zl_msg_init_layer();
// Sends the message being built (MAC trailer when on). 1 when sent.
int send_current_message();
int send_current_message_with_band();
void zl_msg_set_mac(int flag);
bool zl_msg_mac_on();
void zl_msg_reset_mac_counters();
void zl_msg_reset();
int zl_msg_next_file_key_index();
// A routine called with the message code before any message is built and
// sent (the master's pipelined small files are answered before any other
// request goes out); null removes it.
void msg_set_request_hook(void (*hook)(int code));
int zl_msg_connect_copy_len();
// The MAC counters, for tests.
int zl_msg_main_counter();
int zl_msg_ack_counter();

// Seams of the data-message slicer: the send of one slice and the sleep
// between slices (milliseconds). Null restores the real ones.
using SliceSend = void (*)(const unsigned char* data, int length);
using SliceSleep = void (*)(int milliseconds);
void zl_msg_set_slicer(SliceSend send, SliceSleep sleep);

// ---- Builders (each adds its fields in wire order and sends) --------------------

// Generic answers: 0 OK form, anything else the error form with that status.
void send_filespec_ans(int failure, int status);
void send_OPEN_ANS(int status);
void send_CREATE_ANS(int status);
void send_CLOSE_ANS(int status);
void send_X_COMMAND_ANS(int failure, int status, int request_code);
void send_RENAME_ANS(int status);
void send_CREATE_LINK_ANS(int status);
void send_CREATE_FILE_LINK_ANS(int status);
void send_PRESERVE_ATTRIBUTES_ANS(int status, const char* name);
void send_DELETE_REMOTE_LOG_ANS(int deleted);

struct ConnectRequest {
    const char* remote_user = nullptr;
    const unsigned char* password = nullptr;
    int32_t password_length = 0;
    const char* remote_filespec = nullptr;  // local form
    bool scrambled = false;
    bool virtual_user = false;
    int standard_table = 0;
};
void send_ZLANE_CONNECT(const ConnectRequest& request);
void send_ZLANE_GO_SSL();
void send_CONNECT_ANS(int login_code);
void send_CONNECT_SSL_ANS(int code);
void send_ZLANE_INIT(int32_t a, int32_t b);
void send_ZLANE_INIT_ANS(int32_t result, int32_t b);
void send_BE_MASTER(int parse_mode);
void send_CURRENT_CMD(const char* text);
void send_ORIGINAL_CMD(const char* text);
void send_UPDATE_CONTEXT();
void send_DELETE_CONTEXT();
void send_CLOSE_CONTEXT();
void send_check_filespec(int create_option);
void send_CHECK_DIR(const char* directory);
void send_PARSE_NAME(const char* source_file, const char* source_spec, const char* dest_spec,
                     const char* sub_dir);
void send_PARSE_OPEN_MODEL_FILE(const char* source_file, const char* source_spec,
                                const char* model_spec, const char* sub_dir);
void send_PARSE_TEMPORARY_NAME(const char* remote_dir);
void send_FILENAME_ANS(const char* name, const char* second, int exists, int status, int32_t mtime,
                       const char* size);

struct Attributes {
    int32_t flags =
        0;  // 1 file protection, 2 directory protection, 4 owner, 8 mtime, 16 write time
    int32_t owner = -1;
    int32_t group = -1;
    int32_t protection = 0;
    int32_t fifth = -1;
    int32_t mtime = 0;
    int32_t nt_attributes = -1;
    uint32_t creation_low = 0, creation_high = 0;
    uint32_t write_low = 0, write_high = 0;
    std::vector<unsigned char> security;  // empty: none
};

struct FileTransferRequest {
    const char* source_file = nullptr;
    const char* source_spec = nullptr;
    const char* dest_spec = nullptr;
    const char* sub_dir = nullptr;
    const char* temp_name = nullptr;
    int32_t name_case = 3;
    int32_t verify_flags = 0;
    int32_t create_attributes = 0;
    const unsigned char* description = nullptr;
    int16_t description_length = 0;
    int32_t file_type = 0;
    int32_t post_crc = 0;
    int32_t pre_crc = 0;
    const unsigned char* block = nullptr;
    int32_t block_length = 0;
    bool encrypted = false;
    std::string length_before_encryption;
    const unsigned char* challenge = nullptr;
    Attributes attributes;
    int32_t new_file_mode = -1;  // the mode a file new on the target takes; -1: none said
    const char* partial_tag = nullptr;  // the job's tag of its partial copies
};
void send_FILE_TRANSFER(const FileTransferRequest& request);
// A failed file's answer carries the error entries of its failure
// (`errors`), which the sender adds to its own stack.
void send_FILE_TRANSFER_ANS(const char* file_name, const char* temp_name, int32_t check,
                            int32_t success, const std::vector<err_stack_entry>* errors = nullptr);

struct CreateFileRequest {
    const char* final_name = nullptr;  // only with the new-directory indication
    int32_t directory_protection = -1;
    int32_t verify_flags = 0;
    int32_t create_attributes = 0;
    const char* name = nullptr;
    bool is_directory = false;
    int32_t protection = 0;
    const unsigned char* description = nullptr;
    int16_t description_length = 0;
    int32_t file_type = 0;
    const unsigned char* challenge = nullptr;  // 16 bytes, or null
    bool line_encryption = false;
};
void send_CREATE_FILE(const CreateFileRequest& request);
void send_OPEN_FILE(const char* name, int32_t position, int32_t verify_flags);
void send_OPEN_MODEL_FILE(const char* name);
void send_CREATE_LINK(int32_t directory_protection, const char* name, const char* link);
void send_CREATE_FILE_LINK(const CreateFileRequest& request, const char* link);
void send_PRESERVE_ATTRIBUTES(const char* name, const char* second, const Attributes& attributes,
                              bool is_directory);
void send_CLOSE_FILE(const char* size_text);
void send_DATA_BUF(const unsigned char* block, int32_t length, int16_t verify_flags,
                   int32_t post_crc, int32_t pre_crc, const char* length_text, bool encrypted);
void send_write_from_model(int32_t a, int32_t b);
void send_calc_n_to_m_crc(int32_t from, int32_t to);
void send_QUERY_N_TO_M_CRC(int32_t from, int32_t to);
void send_N_TO_M_CRC(int32_t status, int32_t count, const uint32_t* table);
void send_calc_crc(const char* name, int32_t position, const unsigned char* challenge,
                   bool line_encryption);
void send_CRC(int16_t status, int32_t value, bool line_encryption);
void send_VERIFY(const char* name);
void send_VERIFY_ANS(int16_t status, int32_t value);
void send_CONFIRM(const char* a, const char* b, const char* c, int32_t value);
void send_CONFIRM_ANS(int16_t answer);
void send_REPLACE(const char* a, const char* b, const char* c, int32_t mtime, const char* size);
void send_REPLACE_ANS(int16_t answer);
// `new_file_mode`: the mode the file takes when nothing held the new name
// (-1: as it is).
void send_RENAME(const char* old_name, const char* new_name, int32_t new_file_mode = -1);
void send_RENAME_USING_HOOK(const char* image, const char* params, const char* old_name,
                            const char* new_name);
void send_EXIST_QUERY(const char* name);
void send_EXIST_ANS(int16_t answer);
void send_TRANSLATE(int mode, const char* name);
void send_TRANSLATE_ANS(int32_t result);
void send_QUERY_NACK();
void send_QUERY_ACK();
void send_REST_ACK();
void send_NACK_ANS(int16_t category, int16_t code);
void send_ACK_ANS(int32_t number);
void send_ACK(int32_t number);
void send_NACK();
void send_X_COMMAND(const char* command, const char* log, const char* params, const char* queue,
                    int sync, int post, int probe);
void send_L_COMMAND(const char* command, const char* log, const char* params, const char* queue,
                    int sync, int probe);
void send_INFORM(const char* text, int32_t severity);
void send_REPORT(int16_t kind);
void send_SYS_MSG();
void send_TERMINATE(int16_t summary, int16_t no_recover, int16_t delete_context,
                    const int32_t* exit_array);
void send_SET_EXIT_INFO(int32_t full, int32_t short_status, int32_t clear_flag);
void send_GET_ERROR_STACK(int32_t clear_flag);
void send_ERROR_STACK_DESC();
void send_UNEXPECTED_ERROR(int32_t module, int32_t error);
void send_GET_REMOTE_LOG(const char* name);
void send_GET_REMOTE_LOG_ANS(const unsigned char* data, int32_t length, int32_t status);
void send_DELETE_REMOTE_LOG(const char* name);

// ---- Decoded records ------------------------------------------------------------

using OptText = std::optional<std::string>;

struct ConnectRecord {
    int16_t version = 0;
    int16_t major = 0, minor = 0, system_type = 0, os_type = 0, os_major = 0, os_minor = 0;
    int32_t protocol = 0;
    OptText os_name, remote_user, node, current_user, application, field12;
    std::string password;  // bytes as sent
    int32_t password_length = 0;
    char scrambled = 0;
    OptText r_trace, presented_user, presented_node, presented_group, operation;
    char flag = 0;
    OptText domain, filespec, code;
    char mac = 0;
    bool has_c1 = false, has_proof = false;
    unsigned char c1[16] = {}, proof[16] = {};
    OptText unique_id, dh_key;
    char virtual_user = 0;
    char standard_table = 0;
    bool has_ack_interval = false;
    int32_t ack_interval = 0;
    bool is_go_ssl = false;
    bool filespec_failed = false;  // the remote specification did not convert
};

struct ConnectAnsRecord {
    int16_t version = 0, major = 0, minor = 0, login_code = 0, system_type = 0, os_major = 0,
            os_minor = 0, os_type = 0;
    int32_t protocol = 0;
    OptText os_name;
    std::string digest;
    int32_t digest_length = 0;
    char mac = 0;
    bool has_c2 = false, has_proof = false;
    unsigned char c2[16] = {}, proof[16] = {};
    OptText monitor_node, unique_id, dh_key;
    char standard_table = 0;
};

struct NameRequest {  // PARSE_NAME, PARSE_OPEN_MODEL_FILE
    int16_t version = 0;
    OptText source_file, source_spec, dest_spec, sub_dir;
    int32_t source_is_dir = 0;
    int32_t name_case = 3;
};

struct FilenameAnsRecord {
    int16_t version = 0;
    int16_t exists = 0;
    int32_t mtime = 0;
    std::string size = "0";
    OptText name, second;
};

struct FileTransferRecord {
    int16_t version = 0;
    OptText source_file, source_spec, dest_spec, sub_dir, temp_dir;
    int32_t name_case = 3;
    int32_t verify_flags = 0, create_attributes = 0;
    const unsigned char* description = nullptr;
    int16_t description_length = 0;
    int32_t file_type = 0, post_crc = 0, pre_crc = 0, block_length = 0;
    const unsigned char* block = nullptr;
    int block_size = 0;
    int32_t attribute_flags = 0, owner = -1, group = -1, protection = 0, mtime = 0;
    int32_t new_file_mode = -1;
    int32_t encrypted = 0;
    std::string length_before_encryption;
    bool has_challenge = false;
    unsigned char challenge[16] = {};
    int32_t nt_attributes = -1;
    uint32_t creation_low = 0, creation_high = 0, write_low = 0, write_high = 0;
    const unsigned char* security = nullptr;
    int security_length = 0;
    OptText partial_tag;
};

struct FileTransferAnsRecord {
    OptText file_name, temp_name;
    int32_t check = 0;
    int32_t success = 0;
};

struct CreateFileRecord {
    int16_t version = 0;
    OptText final_name;
    int32_t directory_protection = -1;
    int32_t verify_flags = 0, create_attributes = 0;
    OptText name;
    int32_t is_directory = 0;
    int32_t protection = 0;
    const unsigned char* description = nullptr;
    int16_t description_length = 0;
    int32_t file_type = 0;
    bool has_challenge = false;
    unsigned char challenge[16] = {};
    char line_encryption = 0;
    OptText link;       // CREATE_FILE_LINK and CREATE_LINK
    OptText link_text;  // the link's bytes, when the partner sends them
};

// The elements that give the mode a file new on the target takes, in
// FILE_TRANSFER and RENAME; a partner that sends none leaves it as made.
inline constexpr int kFileTransferNewFileMode = 28;
inline constexpr int kRenameNewFileMode = 3;

// The element of FILE_TRANSFER that carries the job's tag of its partial
// copies; a partner that sends none has its copies named without one.
inline constexpr int kFileTransferPartialTag = 29;

// The element of CREATE_LINK and CREATE_FILE_LINK that carries a link's
// text as its bytes, beside the standard form older partners read.
inline constexpr int kCreateLinkText = 4;
inline constexpr int kCreateFileLinkText = 9;

struct DataBufRecord {
    int16_t version = 0;
    int16_t verify_flags = 0;
    int32_t post_crc = 0, pre_crc = 0, length = 0;
    const unsigned char* block = nullptr;
    int block_size = 0;
    int32_t encrypted = 0;
    std::string length_before_encryption;
};

struct PreserveRecord {
    int16_t version = 0;
    int32_t flags = 4;
    OptText name, second;
    int32_t owner = -1, group = -1, protection = -1, fifth = -1;
    int32_t protection_value = 0;
    int32_t mtime = 0;
    int32_t nt_attributes = -1;
    uint32_t creation_low = 0, creation_high = 0, write_low = 0, write_high = 0;
    const unsigned char* security = nullptr;
    int security_length = 0;
};

struct CommandRecord {  // X_COMMAND, L_COMMAND
    int16_t version = 0;
    OptText command, log, params, queue;
    char sync = 0, probe = 0;
};

struct Records {
    ConnectRecord connect;
    ConnectAnsRecord connect_ans;
    int16_t be_master_parse_mode = 0;
    int16_t be_master_version = 0;
    const unsigned char* be_master_table = nullptr;
    int32_t be_master_table_length = 0;
    int32_t be_master_timezone = 0;
    int16_t connect_ssl_code = 0;
    int32_t init_a = 0, init_b = 0;
    OptText command_line;  // CURRENT_CMD, ORIGINAL_CMD
    OptText check_filespec;
    int32_t create_option = -1;
    OptText check_dir;
    NameRequest name_request;
    OptText temporary_dir;
    FilenameAnsRecord filename_ans;
    FileTransferRecord file_transfer;
    FileTransferAnsRecord file_transfer_ans;
    CreateFileRecord create_file;
    int32_t open_verify_flags = 0, open_position = 0;
    OptText open_name;
    OptText model_name;
    PreserveRecord preserve;
    std::string close_size;
    DataBufRecord data_buf;
    int32_t model_block = 0, model_crc = 0;
    int32_t n_from = 0, n_to = 0;
    int32_t n_status = 0, n_count = 0;
    std::vector<uint32_t> n_table;
    int32_t calc_position = 0;
    OptText calc_name;
    int32_t crc_value = 0;
    int16_t crc_status = 0;
    OptText verify_name;
    int16_t verify_status = 0;
    int32_t verify_value = 0;
    OptText confirm_a, confirm_b, confirm_c;
    int32_t confirm_value = 0;
    int16_t answer = 0;  // CONFIRM_ANS, REPLACE_ANS, EXIST_ANS
    int32_t replace_mtime = 0;
    std::string replace_size = "0";
    OptText rename_old, rename_new, hook_image, hook_params;
    int32_t rename_new_file_mode = -1;
    OptText exist_name;
    char translate_mode = 0;
    OptText translate_name;
    int32_t translate_result = 0;
    int16_t nack_category = 0, nack_code = 0;
    int32_t ack_number = 0;
    CommandRecord command;
    OptText inform_text;
    int32_t inform_severity = 3;
    int16_t report_kind = 0;
    int16_t term_summary = 0, term_no_recover = 0, term_delete = 0;
    int32_t term_exit[3] = {-1, -1, -1};
    int32_t exit_full = 0, exit_short = 0, exit_clear = 0;
    int32_t error_stack_clear = 0;
    int32_t unexpected_module = 0, unexpected_error = 0;
    OptText remote_log_name;
    int32_t remote_log_status = 0;
    std::string remote_log_data;
    int16_t x_answer_request = 0;
    int16_t error_status = 0;  // the status of the last error form read
};

// The thread's records (valid until the next frame of the same code).
Records& msg_records();
// Code, class and total length of the last frame read.
// The error entries the answer just received carries, added to this
// side's stack; false when it carries none.
bool msg_take_carried_errors();
int msg_last_code();
int msg_last_class();
int msg_last_length();

// ---- Readers --------------------------------------------------------------------

int read_answer_frame(unsigned char* buffer, int expected);
// While a sink is set, an acknowledgement (ACK or NACK) that arrives before
// the answer being read is decoded and handed to it instead of being passed
// over; nullptr passes them over again.
using AckSink = void (*)(const unsigned char* frame);
void msg_set_ack_sink(AckSink sink);
int16_t get_response(int expected);
int get_protocol_msg(int expected, unsigned char* buffer);
int get_slave_msg(int expected, unsigned char* buffer);
int zl_msg_check_mac(const unsigned char* body, int body_length);
// Fills the connect record from the CONNECT or GO_SSL just decoded; 0 when
// the remote specification cannot be converted (the record is whole all the
// same, without a specification).
int read_connect(const unsigned char* buffer);
// Decodes a copy of a CONNECT frame (header and body) into the connect
// record; 0 when it does not parse.
int zl_msg_decode_connect_frame(const unsigned char* frame, int length);
// The copy of the last CONNECT frame read (bu_message_buf) and its length.
const unsigned char* zl_msg_connect_copy();
int zl_msg_check_ack_mac(const unsigned char* body, int body_length);

// Composite values with the structure header's value byte 0: a large number
// (kind 1, low and high long) and a time (seconds long, offset int).
void add_large_number(int code, uint32_t low, uint32_t high);
void add_time(int code, const struct zltime* value);

// Names in the standard form and back; nullopt when the conversion fails.
std::optional<std::string> to_standard_name(const char* local);
std::optional<std::string> to_local_name(const char* standard, int flag);

}  // namespace zl
