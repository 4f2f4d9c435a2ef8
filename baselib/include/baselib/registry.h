/* Registry access and variable replacement.
 *
 * Installation-wide settings live in the registry (docs/porting.md says
 * where and how). The reg_ functions work below the maker's key
 * "SOFTWARE\Corvalen\" and read into caller buffers; the new_reg_ functions
 * take full key paths and return values in new buffers. Every write is on
 * disk, and visible to every process, when the function returns. */
#ifndef BASELIB_REGISTRY_H
#define BASELIB_REGISTRY_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Value type codes of the new_reg_ functions. */
enum { REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7 };

/* Kinds of reg_set_key_value: anything else is written as binary data. */
enum { REG_KIND_STRING = 1, REG_KIND_NUMBER = 2 };

/* A level of this or more takes the key as a full path below the root. */
enum { REG_LEVEL_FULL_PATH = 10 };

/* Root flags of the new_reg_ functions. */
enum { REG_ROOT_LOCAL_MACHINE = 0, REG_ROOT_CURRENT_USER = 1 };

enum { REG_FILENAME_SIZE = 256 };

/* Catalog messages of the registry functions (each after SYS ERRMSG). */
enum {
    REG_ERR_OPENKEY = 0x1F07, /* "error in opening registry key <%s\\%s>" */
    REG_ERR_SETKEY = 0x1F08,  /* "error in setting registry key <%s\\%s>" */
    REG_ERR_DELVAL = 0x1F0B,  /* "error in deleting value for registry key <%s\\%s>" */
    REG_ERR_GETVAL = 0x1F0C   /* "error in retrieving the value for registry key <%s\\%s> " */
};

/* Relative keys, under HKEY_LOCAL_MACHINE or, in user mode, under
 * HKEY_CURRENT_USER. reg_get_key_value fails when the value does not fit
 * the buffer; *count then holds the size it needs. */
BASELIB_API int reg_get_key_value(const char* key, const char* value_name, void* buffer,
                                  uint32_t buffer_size, uint32_t* count, int level);
BASELIB_API int reg_set_key_value(const char* key, const char* value_name, int kind,
                                  const void* data, uint32_t count, int level, int volatile_key);
BASELIB_API int reg_delete_value(const char* key, const char* value_name, int level);
BASELIB_API int reg_set_user_mode(int flag);

/* Full key paths; a NULL key means the thread's default key. The buffer
 * of new_reg_get_key_value holds exactly *count bytes (an empty value gives
 * one NUL and a count of 1) followed by a NUL that is not counted; free it
 * with new_reg_free. */
BASELIB_API int new_reg_set_key(const char* key);
/* The calling thread's default key; NULL when it has none. The text stays
 * valid until the thread's next new_reg_set_key. */
BASELIB_API const char* new_reg_get_key(void);
BASELIB_API int new_reg_get_key_value(const char* key, const char* value_name, char** buffer,
                                      uint32_t* count, int root);
BASELIB_API void new_reg_free(char** buffer);
BASELIB_API int new_reg_set_key_value(const char* key, const char* value_name, uint32_t type,
                                      const void* data, uint32_t count, int root, int volatile_key);
BASELIB_API int new_reg_delete_value(const char* key, const char* value_name, int root);
BASELIB_API int new_reg_set_filename(const char* name);
/* 1 when HKEY_LOCAL_MACHINE "SOFTWARE\Vantorix" "DuplicateSocket" is the
 * 4-byte number 1: accepted sockets are then handed to child processes. */
BASELIB_API int new_reg_should_work_advance_socket(void);

/* One-letter variables ("%" and the letter) in command texts. The values
 * are put in as they are, without quoting: the commands built this way are
 * run without a shell, so a value cannot change what runs. Do not hand the
 * result to a shell. */
typedef struct rep_variable {
    char letter;       /* compared exactly: "a" and "A" differ */
    const char* value; /* NULL counts as empty */
} rep_variable;

/* A new text ("%%" gives "%", an unknown "%x" stays); free it with cv_free.
 * NULL (with an error entry) when memory is short or the text is NULL. */
BASELIB_API char* dyn_replace_variables(const char* text, const rep_variable* table, int count);
/* Copies the result into buffer, which must hold it; nothing is written
 * when the expansion fails. Prefer dyn_replace_variables. */
BASELIB_API int replace_variables(char* buffer, const char* text, const rep_variable* table,
                                  int count);

BASELIB_EXTERN_C_END

#endif
