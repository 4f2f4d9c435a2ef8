/* xferbase: the transfer engine's additions to the foundation library.
 *
 * The transfer engine links this library beside baselib (which it includes):
 * it adds the access-control rule engine and the stack of security files,
 * the engine's password file, the engine's block compressors, VMS file
 * specifications, the cyclic file and a set of small operations. Functions
 * return 1 for success and 0 for failure with the reason on the calling
 * thread's (baselib) error stack, unless said otherwise. All state is per
 * thread unless said otherwise; texts returned as `const char*` live in the
 * calling thread's buffers until its next call of the same family. */
#ifndef XFERBASE_H
#define XFERBASE_H

#include <baselib.h>
#include <time.h>

#define XFERBASE_API __attribute__((visibility("default")))

BASELIB_EXTERN_C_BEGIN

/* Messages of the transfer engine's own catalog rows. They stand on the
 * error stack as "SEC-E-SYNTAX, <text>" and "PASSWD-E-FILEACC, <text>". */
enum {
    SEC_ERR_SYNTAX = 5633,     /* "syntax error in security file %s at line %d" */
    SEC_ERR_SYNACT = 5634,     /* "syntax error in security file %s (at accumulated actions)" */
    SEC_ERR_SYNTFR = 5635,     /* "syntax error in time frame (<%s> is invalid) at ..." */
    SEC_ERR_NOIDENT = 5636,    /* "a record with no requester was found at ..." */
    SEC_ERR_MEMORY = 5637,     /* "out of memory (at %s)" */
    SEC_ERR_OPENFILE = 5638,   /* "error opening security database (%s)" */
    SEC_ERR_ACCDEN = 5640,     /* "no privilege for attempted operation (%s); ..." */
    SEC_ERR_NOUSER = 5643,     /* "no local user given" */
    SEC_ERR_NETSYN = 5645,     /* "syntax error in TCP address ('%s') at security file %s" */
    SEC_ERR_PRINTR = 5646,     /* "internal error (%s)" */
    SEC_ERR_NOAPPLN = 5647,    /* "permission rejected at security file %s, line #%d" */
    SEC_ERR_NOAPPRS = 5648,    /* "%s" */
    SEC_ERR_NOAPPDF = 5649,    /* "no approval record was matched (last security file was %s)" */
    PASSWD_ERR_FILEACC = 6400, /* "error while handling password file %s" */
    PASSWD_ERR_NOTFND = 6401,  /* "no matching record found" */
    PASSWD_ERR_REFUSED = 6402  /* "login incorrect" */
};
/* Pushes one of the rows above (printf arguments as its text needs); 0 for
 * a code that is not one of them. */
XFERBASE_API int xb_add_error(int code, ...);

/* Settings below the maker's key (HKEY_LOCAL_MACHINE, or the current user's
 * hive in the registry's user mode): the text of a value, in a new heap
 * buffer the caller frees (cv_free), or NULL when the value is missing. The
 * error stack is left as it was. */
XFERBASE_API char* xb_get_maker_value(const char* key, const char* value_name);

/* ---- Small additions ---------------------------------------------------- */

/* Hides passwords in text (cli_hide) without disturbing the caller's parse. */
XFERBASE_API int cli_hide_with_save(char* text);
/* MD5 of text followed by name as 32 upper-case hexadecimal digits, each
 * byte low digit first; in the thread's buffer. */
XFERBASE_API const char* cr_one_way_str(const char* text, const char* name);
/* Formats the text; with the registry value WindowDebug set under
 * Zephlane\CurrentVersion it goes to the debug output and standard error.
 * Returns the number of characters formatted. */
XFERBASE_API int format_message(const char* format, ...) BASELIB_PRINTF(1, 2);
/* "ddmmyyhhmm", "ddmmyyyyhhmm" or "ddmmyyyyhhmmss", optionally followed by
 * "P": the local time value, or -1. */
XFERBASE_API time_t get_ddmmyyhhmmxx(const char* text);

typedef struct gf_user_info {
    uint32_t uid;
    uint32_t gid;
    char name[64]; /* left empty */
} gf_user_info;
/* Owner and group of the handle's file. */
XFERBASE_API int gf_get_user_info(gf_handle handle, gf_user_info* info);
/* 1 for a name whose status can be read, else 0. */
XFERBASE_API int gf_file_exist_1(const char* spec);
/* Creates base/prefixDDMMYYYYhhmmssNNNN (mode 0700) and returns its path
 * (the caller frees it with cv_free), or NULL after 20 attempts. */
XFERBASE_API char* gf_create_unique_dir(const char* base, const char* prefix);

/* Configuration handles: a deep copy, one section's copy, a section test. */
XFERBASE_API int conf_copy_handle(conf_handle* from, conf_handle** to);
XFERBASE_API int conf_copy_section(conf_handle* from, conf_handle* to, const char* name);
XFERBASE_API int conf_section_exist(conf_handle* handle, const char* name);

/* Large counts as 64-bit values. cvbn_div and cvbn_mod refuse a zero
 * divisor (GEN PARAMS). */
XFERBASE_API int cvbn_to_int64(const cvbn* number, uint64_t* value);
XFERBASE_API int cvbn_div(const cvbn* a, const cvbn* b, cvbn* result);
XFERBASE_API int cvbn_mod(const cvbn* a, const cvbn* b, cvbn* result);
XFERBASE_API int cvbn_is_number_big(const cvbn* number);

/* The simple section reader: a text file of "[name]" sections and lines,
 * loaded per thread. The search context is freed by the caller (free). */
typedef struct conf_section_search conf_section_search;
XFERBASE_API int conf_init(const char* path);
XFERBASE_API conf_section_search* conf_find_section(const char* name);
XFERBASE_API const char* conf_get_next(conf_section_search* context);
XFERBASE_API int conf_cleanup(void);

/* These hold state of the foundation's and are declared there:
 * - gm_push, gm_pop (keep the received typed message across a nested one):
 *   baselib/gm_messages.h;
 * - lln_get_first_node, lln_get_last_node, lln_get_next_node,
 *   lln_get_prev_node: baselib/lists.h;
 * - cv_net_set_send_size, cv_net_set_recv_size: baselib/cv_net.h;
 * - dbg_set_max_file_versions, dbg_set_version_size,
 *   dbg_set_version_size_check_frequency: baselib/debug.h;
 * - uid_open_bitmap_unsafe, uid_close_bitmap, uid_find_next_clear_bit,
 *   uid_set_bit_value, uid_lock: baselib/uid.h. */

/* Dial-up: there is none on this platform; every call answers 0. */
XFERBASE_API int cv_ras_init(void);
XFERBASE_API int cv_ras_clean(void);
XFERBASE_API int cv_ras_init_search(void* search);
XFERBASE_API int cv_ras_get_next_entry(void* search, char* entry, int size);
XFERBASE_API int cv_ras_close_search(void* search);
XFERBASE_API int cv_ras_allocate_handle(void** handle);
XFERBASE_API int cv_ras_free_handle(void* handle);
XFERBASE_API int cv_ras_dial_sync(void* handle, const char* entry, const char* user,
                                  const char* password);
XFERBASE_API int cv_ras_hangup(void* handle);

/* ---- Access-control rule engine (pr_) ------------------------------------ */

/* Bits of the flag word and the output flags. */
enum {
    PR_AUTHENTICATED = 0x1,
    PR_PASSWORD_OK = 0x2, /* set by the check */
    PR_STRICT = 0x4,
    PR_OUTGOING = 0x8,
    PR_NEED_LOCAL_USER = 0x10,
    PR_READ = 0x20,
    PR_WRITE = 0x40,
    PR_CONTROL = 0x80,
    PR_PURGE = 0x100,
    PR_INCOMING = 0x200,
    PR_STACKED = 0x400,
    PR_L_PASSWORD_OK = 0x800, /* set by the check */
    PR_NO_FILE = 0x1000,
    PR_EXECUTE = 0x2000,
    PR_LOGIN_PASS = 0x4000,
    PR_CENTRAL = 0x8000,
    PR_LOGIN_FILE_OPTIONAL = 0x10000,
    PR_LOGIN_MADE = 0x20000,
    PR_ENCRYPTED = 0x40000
};

/* Check modes. */
enum { PR_CHECK_NORMAL = 0, PR_CHECK_SYNTAX = 2 };

/* Qualifier numbers of the rules file, for pr_cli_get_value. */
enum {
    PR_Q_NODE = 0,
    PR_Q_R_NODE = 1,
    PR_Q_USER = 2,
    PR_Q_GROUP = 3,
    PR_Q_PEER_NODE = 4,
    PR_Q_ADDRESS = 5,
    PR_Q_NET_MASK = 6,
    PR_Q_TARGET_NODE = 7,
    PR_Q_TARGET_USER = 8,
    PR_Q_L_USER = 9,
    PR_Q_L_PASSWORD = 10,
    PR_Q_L_APPLICATION = 11,
    PR_Q_R_APPLICATION = 12,
    PR_Q_OPERATION = 13,
    PR_Q_OBJECT = 14,
    PR_Q_CODE = 15,
    PR_Q_CLASS = 16,
    PR_Q_AUTHENTICATED = 17,
    PR_Q_PASSWORD = 18,
    PR_Q_APPROVED = 19,
    PR_Q_OUTGOING = 20,
    PR_Q_INCOMING = 21,
    PR_Q_READ = 22,
    PR_Q_WRITE = 23,
    PR_Q_CONTROL = 24,
    PR_Q_PURGE = 25,
    PR_Q_EXECUTE = 26,
    PR_Q_COMMON_NAME = 27,
    PR_Q_EMAIL_ADDRESS = 28,
    PR_Q_SUBJECT_DN = 29,
    PR_Q_ISSUER_DN = 30,
    PR_Q_ROOT_DN = 31,
    PR_Q_CIPHER = 32,
    PR_Q_HOOK = 33,
    PR_Q_RECURSE = 34,
    PR_Q_REASON = 35,
    PR_Q_REMOTE_COMMAND = 36,
    PR_Q_OUT_DIR = 37,
    PR_Q_INP_DIR = 38,
    PR_Q_ROOT_DIR = 39,
    PR_Q_INP_INCLUDE_SUB_DIRS = 40,
    PR_Q_OUT_INCLUDE_SUB_DIRS = 41,
    PR_Q_DIR_CREATE = 42,
    PR_Q_OVERWRITE = 43,
    PR_Q_SIZE_LIMIT = 44,
    PR_Q_MONITOR = 45,
    PR_Q_TIME = 46,
    PR_Q_BANDWIDTH = 47,
    PR_Q_DEFAULT_DIRECTORY = 48,
    PR_Q_FILE_SPEC = 49,
    PR_Q_CV_SECURITY = 50,
    PR_Q_LINE_CIPHER = 51,
    PR_Q_LINE_PHRASE = 52,
    PR_Q_LINE_ENCRYPTION = 53,
    PR_Q_SCRAMBLE_CIPHER = 54,
    PR_Q_SCRAMBLE_PHRASE = 55,
    PR_Q_MAC_PHRASE = 56,
    PR_Q_KEY = 57,
    PR_Q_CERTIFICATE = 58,
    PR_Q_AUTHENTICATE = 59,
    PR_Q_ENCRYPTION = 60,
    PR_Q_CA_DIRECTORY = 61,
    PR_Q_CA_FILE = 62,
    PR_Q_IGNORE_DEFAULTS = 63,
    PR_Q_STOP_SEARCH = 64,
    PR_Q_LOGIN = 75,
    PR_Q_MON_NODE = 77,
    PR_Q_MON_TYPE = 78,
    PR_Q_MON_LEVEL = 79,
    PR_Q_MON_MUST = 80,
    PR_Q_ACTION_CIPHER = 81,
    PR_Q_ENCRYPTED = 82,
    PR_Q_DAEMON_MONITOR = 83,
    PR_Q_OLD_MONITOR = 84
};

/* The most levels of the rule-context stack: the central and login files
 * and two levels a folder of the longest path the file layer takes. */
enum { PR_STACK_LEVELS = 8000 };

/* Takes a user name and a password; nonzero when they are right. */
typedef int (*pr_password_routine)(const char* user, const char* password);

/* Criteria. Texts and addresses are kept as pointers, not copied: they must
 * stay valid until the check. Addresses are 4 bytes, first byte first. */
XFERBASE_API int pr_init_params(void);
XFERBASE_API int pr_set_l_node(const char* value);
XFERBASE_API int pr_set_l_address(const unsigned char* address);
XFERBASE_API int pr_set_r_node(const char* value);
XFERBASE_API int pr_set_r_user(const char* value);
XFERBASE_API int pr_set_r_group(const char* value);
XFERBASE_API int pr_set_p_node(const char* value);
XFERBASE_API int pr_set_p_address(const unsigned char* address);
XFERBASE_API int pr_set_t_node(const char* value);
XFERBASE_API int pr_set_t_user(const char* value);
XFERBASE_API int pr_set_t_group(const char* value);
XFERBASE_API int pr_set_l_user(const char* value);
XFERBASE_API int pr_set_l_password(const char* value);
XFERBASE_API int pr_set_l_appl(const char* value);
XFERBASE_API int pr_set_r_appl(const char* value);
XFERBASE_API int pr_set_operation(const char* value);
XFERBASE_API int pr_set_object(const char* value);
XFERBASE_API int pr_set_code(const char* value);
XFERBASE_API int pr_set_class(const char* value);
XFERBASE_API int pr_set_common_name(const char* value);
XFERBASE_API int pr_set_email(const char* value);
XFERBASE_API int pr_set_subject_dn(const char* value);
XFERBASE_API int pr_set_issuer_dn(const char* value);
XFERBASE_API int pr_set_root_dn(const char* value);
XFERBASE_API int pr_set_cipher(const char* value);
/* NULL checks against the present time. */
XFERBASE_API int pr_set_time(const zltime* when);
XFERBASE_API const char* pr_get_l_user(void);
XFERBASE_API const char* pr_get_r_user(void);
XFERBASE_API const char* pr_get_r_node(void);

/* Flags, modes and routines. The routines are shared by every thread. */
XFERBASE_API int pr_set_flags(uint32_t bits);
XFERBASE_API int pr_clear_flags(uint32_t bits);
XFERBASE_API int pr_get_flag(uint32_t bits);
XFERBASE_API uint32_t pr_get_flags(void);
XFERBASE_API int pr_get_output_flag(uint32_t bits);
XFERBASE_API int pr_set_password_check(pr_password_routine routine);
XFERBASE_API int pr_set_l_password_check(pr_password_routine routine);
XFERBASE_API int pr_set_check(int mode);
XFERBASE_API int pr_set_sec_file(const char* name);
XFERBASE_API int pr_set_cache_size(int lines);

/* Checks. */
XFERBASE_API int pr_check_security(const char* l_node, const unsigned char* l_address,
                                   const char* r_node, const char* r_user, const char* r_group,
                                   const char* p_node, const unsigned char* p_address,
                                   const char* t_node, const char* t_user, const char* t_group,
                                   const char* l_user, const char* l_password, const char* l_appl,
                                   const char* r_appl, const char* operation, const char* object,
                                   const char* code, const char* class_name, uint32_t flags);
XFERBASE_API int pr_static_check_security(void);
XFERBASE_API int pr_is_fatal(void);
XFERBASE_API const char* pr_get_accumulated_actions(void);
/* Reads an action qualifier (kind 'Q') of the last check, or in stacked
 * mode of the rule-context stack; 1 when present and positive. */
XFERBASE_API int pr_cli_get_value(int id, char kind, cli_parse_node** node);

/* The rule-context stack. Levels count from 0. */
XFERBASE_API int pr_push_context(void);
XFERBASE_API int pr_get_stack_depth(void);
XFERBASE_API const char* pr_get_level_file(int level);
XFERBASE_API uint32_t pr_get_level_flags(int level);
XFERBASE_API int pr_set_level_norecurse(int level);
XFERBASE_API int pr_truncate_stack(int level); /* keeps levels below `level` */
XFERBASE_API int pr_del_element(int level);
XFERBASE_API int pr_del_selected_elements(uint32_t mask);
XFERBASE_API int pr_clear_stack(void);
XFERBASE_API int pr_cleanup(void);

/* ---- Security-file stack (sec_) ------------------------------------------ */

enum {
    SEC_INPUT_DIR_CHECK = 0,
    SEC_INPUT_FILE_CHECK = 1,
    SEC_OUTPUT_DIR_CHECK = 2,
    SEC_OUTPUT_FILE_CHECK = 3,
    SEC_EXECUTE = 4,
    SEC_NO_KIND = 5
};
enum { SEC_ERROR = 0, SEC_SUCCESS = 1, SEC_VIOLATION = 2, SEC_STACK_MATCH = 4 };

XFERBASE_API int sec_init(void);
XFERBASE_API int sec_clean(void);
/* 0 error, 1 approved, 2 violation. */
XFERBASE_API int sec_check_security(const char* path, int kind, int keep, int recurse);
XFERBASE_API int sec_check_approved(void);
XFERBASE_API int sec_check_and_push(void);

/* ---- Password file (ps_, cvph_) ------------------------------------------ */

enum {
    PS_USER_MAX = 39,
    PS_HASH_MAX = 39,
    PS_SYSTEM_PASSWORD_MAX = 40,
    PS_COMMENT_MAX = 159,
    PS_DEFAULT_BUCKETS = 9127
};
/* Record flags. The last two are never stored. */
enum { PS_FLAG_EXPIRED = 0x1, PS_FLAG_EXPIRES = 0x2, PS_FLAG_HASHED = 0x4, PS_FLAG_ENCIPHER = 0x8 };

typedef struct ps_record {
    char user[PS_USER_MAX + 1];
    char password[PS_HASH_MAX + 1]; /* the hash */
    unsigned char system_password[PS_SYSTEM_PASSWORD_MAX];
    int32_t system_password_length;
    char comment[PS_COMMENT_MAX + 1];
    zltime expiration;
    uint32_t flags;
} ps_record;

/* Enciphers or deciphers in into out (*out_length: room in, bytes out)
 * with the named cipher and pass phrase; nonzero on success. */
typedef int (*ps_cipher_routine)(const unsigned char* in, int in_length, unsigned char* out,
                                 int* out_length, const char* cipher, const char* phrase,
                                 int phrase_length);

XFERBASE_API int ps_set_encrypt_routine(ps_cipher_routine encipher, ps_cipher_routine decipher);
XFERBASE_API int ps_set_temp_work_mode(int mode);
XFERBASE_API int ps_check_record(const char* user, int* found);
XFERBASE_API int ps_read_record(const char* user, int* found, ps_record* record);
/* system_password: text with PS_FLAG_ENCIPHER (NULL prompts), else the
 * enciphered bytes as they are. expiration may be NULL. */
XFERBASE_API int ps_add_record(const char* user, const char* password, const void* system_password,
                               int system_password_length, const zltime* expiration,
                               const char* comment, uint32_t flags);
XFERBASE_API int ps_modify_record(const char* user, const char* password,
                                  const void* system_password, int system_password_length,
                                  const zltime* expiration, const char* comment,
                                  uint32_t flags_to_add, uint32_t flags_to_remove);
XFERBASE_API int ps_remove_record(const char* pattern);
XFERBASE_API int ps_list(const char* pattern);
XFERBASE_API const char* ps_read_system_password_crypt(const char* user);
XFERBASE_API int ps_check_login(const char* user, const char* password, int report);
XFERBASE_API int ps_local_password_check(const char* user, const char* password);
XFERBASE_API int cvph_set_hash_size(int buckets);
XFERBASE_API int cvph_rehash(void);

/* ---- Block compressors (lzw_, lh_) ------------------------------------- */

/* LZW, 12-bit codes. A block is compressed by init_lzw_compress and one
 * lzw_compress on the same data; the codes go to out (room for length + 3
 * bytes); the result counts them plus 1 for the caller's method mark, or is
 * length + 5 when the block does not shrink. init_lzw_compress gives 2 when
 * memory runs out. A block is expanded by init_lzw_uncompress (its second
 * argument is not used) and one lzw_uncompress with the same length; the
 * result is the number of bytes in out (at most 64512, or `room` for the
 * sized form), -1 for a damaged block (GEN CORRUPT). */
XFERBASE_API int init_lzw_compress(const unsigned char* data);
XFERBASE_API int lzw_compress(const unsigned char* data, int length, unsigned char* out);
XFERBASE_API int init_lzw_uncompress(const unsigned char* in, int unused, unsigned char* out);
XFERBASE_API int lzw_uncompress(const unsigned char* in, int length, unsigned char* out);
XFERBASE_API int lzw_uncompress_sized(const unsigned char* in, int length, unsigned char* out,
                                      int room);

/* LZHUF: a block below 65536 bytes into out (room for length + 8 bytes):
 * the length (16-bit little-endian) and the bit stream; the result is the
 * bytes written, or length + 7 when the stream reaches nine tenths of the
 * input. Expanding gives the bytes produced (at most 64512, or `room`), -1
 * for a damaged or short block (GEN CORRUPT). */
XFERBASE_API int lh_compress(const unsigned char* in, int length, unsigned char* out);
XFERBASE_API int lh_uncompress(const unsigned char* in, int length, unsigned char* out);
XFERBASE_API int lh_uncompress_sized(const unsigned char* in, int length, unsigned char* out,
                                     int room);

/* ---- Cyclic file (cyc_file_) ---------------------------------------------
 * A queue of buffers in a ring from byte 1000 to byte S of a file, shared by
 * processes under the lock "<path>.lock". Buffers read are new memory that
 * the caller frees (free). */
typedef struct cyc_file_handle cyc_file_handle;
XFERBASE_API int cyc_file_allocate_handle(cyc_file_handle** handle);
XFERBASE_API int cyc_file_init_handle(cyc_file_handle* handle, const char* path, uint32_t size,
                                      uint32_t extension);
XFERBASE_API int cyc_file_free_handle(cyc_file_handle* handle);
XFERBASE_API int cyc_file_write_buffer_to_file(cyc_file_handle* handle, const void* data,
                                               uint32_t length, int* extended);
/* An empty queue gives no buffer and length 0. */
XFERBASE_API int cyc_file_read_buffer_from_file(cyc_file_handle* handle, void** buffer,
                                                uint32_t* length);
XFERBASE_API int cyc_file_buffers_left(cyc_file_handle* handle);
XFERBASE_API int cyc_file_read_specific_buffer(cyc_file_handle* handle, uint32_t number,
                                               void** buffer, uint32_t* length, uint32_t* position);
XFERBASE_API int cyc_file_remove_oldest_buffers(cyc_file_handle* handle, uint32_t count);
XFERBASE_API int cyc_file_realloc(cyc_file_handle* handle, uint32_t new_size, uint32_t extension,
                                  int in_place);
XFERBASE_API int cyc_file_realloc_file(cyc_file_handle* handle, uint32_t new_size,
                                       uint32_t extension, int in_place);
XFERBASE_API int cyc_file_was_file_extended(cyc_file_handle* handle, int* flag);
XFERBASE_API int cyc_file_get_free_space(cyc_file_handle* handle, uint32_t* free_space);
XFERBASE_API int cyc_file_get_size(cyc_file_handle* handle, uint32_t* size, uint32_t* extension);
XFERBASE_API int cyc_file_get_pointers(cyc_file_handle* handle, uint32_t* head_number,
                                       uint32_t* head_position, uint32_t* tail_number,
                                       uint32_t* tail_position);
XFERBASE_API int cyc_file_set_pointers(cyc_file_handle* handle, uint32_t head_number,
                                       uint32_t head_position, uint32_t tail_number,
                                       uint32_t tail_position);
XFERBASE_API int cyc_file_reset_file(cyc_file_handle* handle);

/* ---- VMS file specifications and file-definition files ------------------
 * Loading the library adds operating-system type 1 (VMS) to the standard
 * form (std_filespec_to_standard after init_standard(1)) and the escape of
 * bytes 200 to 255 behind "!FSP!#E02<marker>#", switched per thread by the
 * encoding level (0: off). */
XFERBASE_API int std_set_encoding_level(int level);
/* On (not 0) while the calling thread's names are this host's Linux names:
 * the escape then takes ":" too, which the Unix form would read as the end
 * of a node. Off by default, as for VMS and NT specifications. */
XFERBASE_API int std_set_linux_names(int on);
XFERBASE_API int std_get_encoding_level(void);
/* The description of a file handle (at most 40960 bytes), and its
 * companion file "<file>.fdl" (mode 0644). */
XFERBASE_API int gf_allocate_fdl_buf(gf_handle handle);
XFERBASE_API int gf_set_fdl_description(gf_handle handle, const void* data, int length);
XFERBASE_API int gf_get_rms_fdl_description(gf_handle handle, const void** data, int* length);
XFERBASE_API int gf_get_fdl_fdl_description(gf_handle handle, const void** data, int* length);
XFERBASE_API int gf_create_fdl_and_file(gf_handle handle);
/* Encapsulated files are not supported: both answer 0. */
XFERBASE_API int gf_create_encap_file(gf_handle handle);
XFERBASE_API int gf_get_encap_fdl_description(gf_handle handle, const void** data, int* length);

BASELIB_EXTERN_C_END

#endif
