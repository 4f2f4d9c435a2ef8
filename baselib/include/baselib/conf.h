/* Configuration files: key tables, configuration handles, the cf text and
 * XML forms, typed field access, enciphered fields, copies, and the
 * process-wide cache of handles.
 *
 * A handle holds one cf file as ordered sections of typed fields. A key
 * table (rows of cf_key_def) declares the sections and fields of one file
 * kind and gives each field a constant; code addresses fields by constant,
 * by section and constant, or by section and name. Functions return 1 on
 * success and 0 with the reason on the error stack unless said otherwise.
 * Pointers handed out by getters point into the handle and stay valid until
 * the field is set again, removed, re-read or the handle is cleaned. */
#ifndef BASELIB_CONF_H
#define BASELIB_CONF_H

#include <baselib/base.h>
#include <baselib/cvbn.h>

BASELIB_EXTERN_C_BEGIN

/* Row types and flags of key tables. */
enum {
    CF_TYPE_SECTION = 0,
    CF_TYPE_STRING = 1,
    CF_TYPE_INT = 2,
    CF_TYPE_BOOL = 3,
    CF_TYPE_ML_STRING = 4,
    CF_TYPE_ML_INT = 5,
    CF_TYPE_ML_BOOL = 6,
    CF_TYPE_BIG_INT = 7
};
enum {
    CF_FLAG_FIELD = 1,     /* an ordinary field */
    CF_FLAG_ENCRYPTED = 2, /* kept enciphered in the file */
    CF_FLAG_NO_READ = 4,   /* reading denied (with access checks on) */
    CF_FLAG_NO_WRITE = 8   /* writing denied (with access checks on) */
};

/* Catalog messages of the module (facility CNF). */
enum {
    CONF_ERR_NOTFOUND = 0x8201,   /* "Failed to retrieve convertion table entry. ..." */
    CONF_ERR_FILE_OPEN = 0x8202,  /* "error opening configuration file <%s>" */
    CONF_ERR_FILE_READ = 0x8203,  /* "error reading configuration file <%s>" */
    CONF_ERR_FILE_WRITE = 0x8204, /* "error writing configuration file" */
    CONF_ERR_ENCRYPT = 0x8205,    /* "encryption failed on <%s>" */
    CONF_ERR_CONVTABL = 0x8206,   /* "failed to retrieve convertion table" */
    CONF_ERR_VALUE = 0x8207,      /* "illegal value: field <%s>  value <%s>" */
    CONF_ERR_TYPE = 0x8208,       /* "field type mismatch for const <%d> (not %s)." */
    CONF_ERR_GENERAL = 0x8209,    /* "%s %s" */
    CONF_ERR_READ = 0x820B,       /* "failed to read field <%s>." */
    CONF_ERR_WRITE = 0x820C,      /* "failed to write field <%s>." */
    CONF_ERR_FIND = 0x820D,       /* "... could not retrieve field constant <%d>." */
    CONF_ERR_FIND_NAME = 0x820E,  /* "did not find field by name <%s>." */
    CONF_ERR_COMP = 0x8210,       /* "configuration files mismatch fields : ..." */
    CONF_ERR_EMPTY = 0x8211,      /* "configuration files is empty or currupted." */
    CONF_ERR_COPYCST = 0x8212,    /* "Failed to copy between the configuration handles, ..." */
    CONF_ERR_ACCESS = 0x8213      /* "access field <%s> is denied." */
};

/* One row of a key table: a section row (type 0) and then its field rows. */
typedef struct cf_key_def {
    int32_t constant;         /* -1 for none */
    const char* key_name;     /* the name in the file */
    int32_t type;             /* CF_TYPE_* */
    const char* default_text; /* string default; big-int default in digits */
    int32_t default_number;   /* int default; bool default (1 true, 0 false) */
    uint32_t flags;           /* CF_FLAG_* */
    const char* key_phrase;   /* phrase for enciphered fields, or NULL */
} cf_key_def;

/* One pair of a conversion table. */
typedef struct cf_key_conversion {
    int32_t interface_constant;
    int32_t file_constant;
} cf_key_conversion;

typedef struct conf_handle conf_handle;
typedef struct conf_search_context conf_search_context;

/* Handles and key tables. */
BASELIB_API int conf_allocate_handle(conf_handle** handle);
BASELIB_API int conf_allocate_handle_use_cs(conf_handle** handle, int use_cs);
BASELIB_API int conf_init_handle(conf_handle* handle);
BASELIB_API int conf_clean_handle(conf_handle* handle);
BASELIB_API int conf_free_handle(conf_handle** handle);
BASELIB_API int conf_set_table(conf_handle* handle, const cf_key_def* rows, int count);
BASELIB_API int conf_set_section(conf_handle* handle, const char* section_name,
                                 const cf_key_def* rows, int count);
BASELIB_API int conf_set_sections_by_prefix(conf_handle* handle, const char* prefix,
                                            const cf_key_def* rows, int count, int* matched);
BASELIB_API int conf_add_field_to_section(conf_handle* handle, const char* section_name,
                                          const cf_key_def* row);
BASELIB_API int conf_use_hash_table(conf_handle* handle, int on, int rows);
BASELIB_API int conf_set_lock_use_on_handle(conf_handle* handle, int flag);
BASELIB_API int conf_use_only_table_on_read(conf_handle* handle, int flag);
BASELIB_API int conf_use_only_table_on_write(conf_handle* handle, int flag);
BASELIB_API int conf_use_check_read_write_access(conf_handle* handle, int flag);
BASELIB_API int conf_is_check_read_write_access(conf_handle* handle, int* flag);
BASELIB_API int conf_set_test_mode(conf_handle* handle, int mode);
BASELIB_API int conf_get_field_index_by_const(const cf_key_def* rows, int count, int32_t constant,
                                              int* index);
/* The key name of the first row with the constant, or NULL (no error). */
BASELIB_API const char* conf_get_field_name(const cf_key_def* rows, int count, int32_t constant);
BASELIB_API int conf_dump_section(conf_handle* handle, const char* section_name, const char* label);

/* Reading: a file (under the shared lock when the handle uses lock files) or
 * a text rendered by conf_write_buffer (ending in the byte 0xFF). */
BASELIB_API int conf_read_file_to_handle(conf_handle* handle, const char* file_name);
BASELIB_API int conf_read_buffer_to_handle(conf_handle* handle, const char* text);

/* Writing: a file (always through "%s.temp" and a rename) or a new buffer
 * freed with conf_free_buffer. */
BASELIB_API int conf_write(conf_handle* handle, const char* file_name);
BASELIB_API int conf_write_buffer(conf_handle* handle, char** buffer, int* length);
BASELIB_API void conf_free_buffer(char** buffer);
BASELIB_API int conf_enable_write_with_temp(conf_handle* handle);
/* conf_write gives the file mode 0600 (for a handle without a key table
   whose text holds enciphered secrets). */
BASELIB_API int conf_set_owner_only(conf_handle* handle);
/* conf_write flushes the temporary's data before its rename and leaves the
   directory unflushed: a crash leaves the old file or the new one, whole,
   and the old one only where nothing flushed the directory since. For a
   file rewritten step after step whose every state a restart can resume. */
BASELIB_API int conf_set_flush_data_only(conf_handle* handle);
BASELIB_API int conf_disable_write_with_temp(conf_handle* handle);
BASELIB_API int conf_delete_lock_file(conf_handle* handle);

/* The XML form. */
BASELIB_API int conf_set_use_write_to_XML(conf_handle* handle, int flag);
BASELIB_API int conf_is_write_to_XML(conf_handle* handle, int* flag);
BASELIB_API int conf_set_XML_root(conf_handle* handle, const char* name);
BASELIB_API int conf_set_write_XML_header(conf_handle* handle, int flag);
BASELIB_API int conf_write_XML_prefix_root(conf_handle* handle, const char* name);
BASELIB_API int conf_write_XML_suffix_root(conf_handle* handle, const char* name);

/* Enciphered fields: stored forms are freed with conf_free_buffer. */
BASELIB_API int conf_encrypt_string(const char* text, const char* phrase, char** output);
BASELIB_API int conf_decrypt_string(const char* text, const char* phrase, char** output);
BASELIB_API int conf_set_encryption_to_handle(conf_handle* handle, const char* phrase);

/* Typed getters: by constant, by section and constant, by section and name. */
BASELIB_API int conf_get_int_field_by_const(conf_handle* h, int32_t constant, int32_t* value);
BASELIB_API int conf_get_int_field_by_section(conf_handle* h, const char* section, int32_t constant,
                                              int32_t* value);
BASELIB_API int conf_get_int_field(conf_handle* h, const char* section, const char* name,
                                   int32_t* value);
BASELIB_API int conf_get_bool_field_by_const(conf_handle* h, int32_t constant, int32_t* value);
BASELIB_API int conf_get_bool_field_by_section(conf_handle* h, const char* section,
                                               int32_t constant, int32_t* value);
BASELIB_API int conf_get_bool_field(conf_handle* h, const char* section, const char* name,
                                    int32_t* value);
/* String getters give a pointer into the handle: it stays valid until the
 * field is set, removed or read again into, or the handle is freed, and no
 * longer. A handle that several threads share (one with its own critical
 * section) is read with the copying getter instead: *copy is a new text, or
 * NULL for a string without value, that the caller frees with cv_free. */
BASELIB_API int conf_get_string_field_by_const(conf_handle* h, int32_t constant, char** value);
BASELIB_API int conf_get_string_field_by_const_copy(conf_handle* h, int32_t constant, char** copy);
BASELIB_API int conf_get_string_field_by_section(conf_handle* h, const char* section,
                                                 int32_t constant, char** value);
BASELIB_API int conf_get_string_field(conf_handle* h, const char* section, const char* name,
                                      char** value);
/* *value is the caller's count; a new one (cvbn_free_handle) when NULL. */
BASELIB_API int conf_get_big_int_field_by_const(conf_handle* h, int32_t constant, cvbn** value);
BASELIB_API int conf_get_big_int_field_by_section(conf_handle* h, const char* section,
                                                  int32_t constant, cvbn** value);
BASELIB_API int conf_get_big_int_field(conf_handle* h, const char* section, const char* name,
                                       cvbn** value);
BASELIB_API int conf_get_ml_int_field_by_const(conf_handle* h, int32_t constant, int32_t** array,
                                               int32_t* count);
BASELIB_API int conf_get_ml_int_field_by_section(conf_handle* h, const char* section,
                                                 int32_t constant, int32_t** array, int32_t* count);
BASELIB_API int conf_get_ml_int_field(conf_handle* h, const char* section, const char* name,
                                      int32_t** array, int32_t* count);
BASELIB_API int conf_get_ml_bool_field_by_const(conf_handle* h, int32_t constant, int32_t** array,
                                                int32_t* count);
BASELIB_API int conf_get_ml_bool_field_by_section(conf_handle* h, const char* section,
                                                  int32_t constant, int32_t** array,
                                                  int32_t* count);
BASELIB_API int conf_get_ml_bool_field(conf_handle* h, const char* section, const char* name,
                                       int32_t** array, int32_t* count);
/* The list is NULL-terminated; NULL when the field holds none. */
BASELIB_API int conf_get_ml_string_field_by_const(conf_handle* h, int32_t constant, char*** list);
BASELIB_API int conf_get_ml_string_field_by_section(conf_handle* h, const char* section,
                                                    int32_t constant, char*** list);
BASELIB_API int conf_get_ml_string_field(conf_handle* h, const char* section, const char* name,
                                         char*** list);

/* Joined multi-line strings: new texts the caller frees with cv_free. */
BASELIB_API int conf_get_ml_string_field_by_const_as_string(conf_handle* h, int32_t constant,
                                                            char** text);
BASELIB_API int conf_get_ml_string_field_by_const_as_string_with_sep(conf_handle* h,
                                                                     int32_t constant, char** text,
                                                                     const char* separator);
BASELIB_API int conf_get_ml_string_field_by_section_as_string(conf_handle* h, const char* section,
                                                              int32_t constant, char** text);
BASELIB_API int conf_get_ml_string_field_by_section_as_string_with_sep(
    conf_handle* h, const char* section, int32_t constant, char** text, const char* separator);
BASELIB_API int conf_get_ml_string_field_as_string(conf_handle* h, const char* section,
                                                   const char* name, char** text);

/* Typed setters. A NULL block marker makes one from the local time. */
BASELIB_API int conf_set_int_field_by_const(conf_handle* h, int32_t constant, int32_t value);
BASELIB_API int conf_set_int_field_by_section(conf_handle* h, const char* section, int32_t constant,
                                              int32_t value);
BASELIB_API int conf_set_int_field(conf_handle* h, const char* section, const char* name,
                                   int32_t value);
BASELIB_API int conf_set_bool_field_by_const(conf_handle* h, int32_t constant, int32_t value);
BASELIB_API int conf_set_bool_field_by_section(conf_handle* h, const char* section,
                                               int32_t constant, int32_t value);
BASELIB_API int conf_set_bool_field(conf_handle* h, const char* section, const char* name,
                                    int32_t value);
BASELIB_API int conf_set_string_field_by_const(conf_handle* h, int32_t constant, const char* value);
BASELIB_API int conf_set_string_field_by_section(conf_handle* h, const char* section,
                                                 int32_t constant, const char* value);
BASELIB_API int conf_set_string_field(conf_handle* h, const char* section, const char* name,
                                      const char* value);
BASELIB_API int conf_set_big_int_field_by_const(conf_handle* h, int32_t constant,
                                                const cvbn* value);
BASELIB_API int conf_set_big_int_field_by_section(conf_handle* h, const char* section,
                                                  int32_t constant, const cvbn* value);
BASELIB_API int conf_set_big_int_field(conf_handle* h, const char* section, const char* name,
                                       const cvbn* value);
BASELIB_API int conf_set_ml_string_field_by_const(conf_handle* h, int32_t constant,
                                                  char* const* list, const char* marker);
BASELIB_API int conf_set_ml_string_field_by_section(conf_handle* h, int32_t constant,
                                                    char* const* list, const char* marker,
                                                    const char* section);
BASELIB_API int conf_set_ml_string_field(conf_handle* h, const char* section, const char* name,
                                         char* const* list, const char* marker);
BASELIB_API int conf_set_ml_int_field_by_const(conf_handle* h, int32_t constant,
                                               const int32_t* array, int32_t count,
                                               const char* marker);
BASELIB_API int conf_set_ml_int_field_by_section(conf_handle* h, int32_t constant,
                                                 const int32_t* array, int32_t count,
                                                 const char* marker, const char* section);
BASELIB_API int conf_set_ml_int_field(conf_handle* h, const char* section, const char* name,
                                      const int32_t* array, int32_t count, const char* marker);
BASELIB_API int conf_set_ml_bool_field_by_const(conf_handle* h, int32_t constant,
                                                const int32_t* array, int32_t count,
                                                const char* marker);
BASELIB_API int conf_set_ml_bool_field_by_section(conf_handle* h, int32_t constant,
                                                  const int32_t* array, int32_t count,
                                                  const char* marker, const char* section);
BASELIB_API int conf_set_ml_bool_field(conf_handle* h, const char* section, const char* name,
                                       const int32_t* array, int32_t count, const char* marker);

/* Split setters: the text is cut at line feeds, carriage returns and the
 * separator. */
BASELIB_API int conf_set_ml_string_field_by_const_as_string(conf_handle* h, int32_t constant,
                                                            const char* text, const char* marker);
BASELIB_API int conf_set_ml_string_field_by_const_as_string_by_separator(
    conf_handle* h, int32_t constant, const char* text, const char* marker, char separator);
BASELIB_API int conf_set_ml_string_field_by_section_as_string(conf_handle* h, int32_t constant,
                                                              const char* text, const char* marker,
                                                              const char* section);
BASELIB_API int conf_set_ml_string_field_by_section_as_string_with_sep(
    conf_handle* h, int32_t constant, const char* text, const char* marker, const char* section,
    char separator);

/* Generic access, removal, renaming. */
BASELIB_API int conf_get_field_by_const(conf_handle* h, int32_t constant, void** value,
                                        int32_t* type);
BASELIB_API int conf_get_field_type(conf_handle* h, const char* section, const char* name,
                                    int32_t* type);
BASELIB_API int conf_remove_field(conf_handle* h, const char* section, const char* name);
BASELIB_API int conf_remove_section(conf_handle* h, const char* name);
BASELIB_API int conf_rename_section(conf_handle* h, const char* old_name, const char* new_name);

/* Search contexts: names of sections (the header passed over) and fields.
 * The handle must not gain or lose sections or fields meanwhile. */
BASELIB_API int conf_init_section_search_context(conf_handle* h, conf_search_context** context);
BASELIB_API int conf_get_next_section(conf_search_context* context, const char** name);
BASELIB_API int conf_init_field_search_context(conf_handle* h, const char* section,
                                               conf_search_context** context);
BASELIB_API int conf_get_next_field(conf_search_context* context, const char** name);
BASELIB_API int conf_free_search_context(conf_search_context* context);

/* Copies, conversion tables and differences. */
BASELIB_API int conf_copy_string_field_by_const(conf_handle* from, int32_t from_constant,
                                                conf_handle* to, int32_t to_constant);
BASELIB_API int conf_copy_int_field_by_const(conf_handle* from, int32_t from_constant,
                                             conf_handle* to, int32_t to_constant);
BASELIB_API int conf_copy_bool_field_by_const(conf_handle* from, int32_t from_constant,
                                              conf_handle* to, int32_t to_constant);
BASELIB_API int conf_copy_big_int_field_by_const(conf_handle* from, int32_t from_constant,
                                                 conf_handle* to, int32_t to_constant);
BASELIB_API int conf_copy_ml_string_field_by_const(conf_handle* from, int32_t from_constant,
                                                   conf_handle* to, int32_t to_constant);
BASELIB_API int conf_copy_ml_int_field_by_const(conf_handle* from, int32_t from_constant,
                                                conf_handle* to, int32_t to_constant);
BASELIB_API int conf_copy_ml_bool_field_by_const(conf_handle* from, int32_t from_constant,
                                                 conf_handle* to, int32_t to_constant);
BASELIB_API int conf_copy_handle_by_table(conf_handle* from, conf_handle* to,
                                          const cf_key_def* rows, int count);
BASELIB_API int conf_copy_handle_by_table_by_fields(conf_handle* from, conf_handle* to,
                                                    const cf_key_def* rows, int count,
                                                    const int* selected);
BASELIB_API int conf_copy_handle_consts_table_by_conversion_table(
    conf_handle* from, conf_handle* to, const cf_key_def* rows, int count,
    const cf_key_conversion* pairs, int pair_count, const int32_t* constants, int constant_count,
    int forward);
/* Writes the reduced table into out (room for count rows); returns its
 * row count, 0 on failure. */
BASELIB_API int conf_create_dynamic_table(const cf_key_def* rows, int count, cf_key_def* out,
                                          const int32_t* constants, int constant_count);
/* *flags: one int per row, 1 where the handles differ (freed with cv_free). */
BASELIB_API int conf_get_deferent_fields(conf_handle* first, conf_handle* second,
                                         const cf_key_def* rows, int count, int** flags, int* any);

/* The process-wide cache of handles, one per file name. Holders release a
 * handle with cconf_free_handle, never conf_free_handle. */
BASELIB_API int cconf_init(int rows);
BASELIB_API int cconf_cleanup(void);
BASELIB_API int cconf_dump(void);
BASELIB_API int cconf_allocate_handle(conf_handle** handle, const char* file_name,
                                      const cf_key_def* rows, int count);
BASELIB_API int cconf_free_handle(const char* file_name);
BASELIB_API int cconf_remove_handle(const char* file_name);
BASELIB_API int cconf_write_handle(const char* file_name);
/* *removed (a string list, or NULL) names the entries removed. */
BASELIB_API int cconf_scan_and_clean(char*** removed);
BASELIB_API int cconf_set_lock_critical_section(int flag);
BASELIB_API int cconf_use_only_table(int flag);

BASELIB_EXTERN_C_END

#endif
