/* Generic files: handles, file operations, names and paths, file facts,
 * long paths and streams, C streams and lock-wait files.
 *
 * A generic-file handle is a small integer naming an entry of the calling
 * thread's handle table; handles are not shared between threads. Names are
 * UTF-8 Linux paths of up to GF_LONG_PATH_MAX characters; longer than the
 * system's own limit is fine, the layer walks such paths itself. The name
 * helpers also take the NT forms of specifications apart ("C:\dir\f",
 * "\\node\share\f") and accept "/" wherever they look for "\".
 *
 * Failures leave the system's text ("LNX_<errno> ...") and a FIL message on
 * the error stack; handle operations also record the failure on the handle
 * (gf_get_last_error and friends). */
#ifndef BASELIB_GEN_FILES_H
#define BASELIB_GEN_FILES_H

#include <baselib/base.h>
#include <baselib/zltime.h>
#include <stdio.h>
#include <time.h>

BASELIB_EXTERN_C_BEGIN

typedef int32_t gf_handle;

enum {
    GF_LONG_PATH_MAX = 7800,  /* characters of a name the layer accepts */
    GF_SHORT_PATH_SIZE = 260, /* buffer size gf_get_short_path insists on */
    GF_SIZE_TEXT_SIZE = 66,   /* buffer for a size as decimal text */
    GF_NO_HANDLE = -1         /* "no handle" for the error getters */
};

/* Back ends (I/O types). Both run on POSIX descriptors here. */
enum { GF_IO_UNIX = 0, GF_IO_NT = 2 };

/* Generic open flags. */
enum {
    GF_OPEN_READ = 0x1,
    GF_OPEN_WRITE = 0x2,
    GF_OPEN_READ_WRITE = 0x4,
    GF_OPEN_TRUNCATE = 0x8,
    GF_OPEN_EXCLUSIVE = 0x10,
    GF_OPEN_CREATE = 0x20,
    GF_OPEN_APPEND = 0x40,
    GF_OPEN_WRITE_THROUGH = 0x80,  /* every write reaches the disk */
    GF_OPEN_MAKE_WRITABLE = 0x200, /* create replaces a read-only file */
    GF_OPEN_KEEP_CONTENTS = 0x800, /* create does not truncate */
    GF_OPEN_DENY_WRITE = 0x1000    /* accepted; not enforced on Linux */
};

/* Messages of facility FIL. */
enum {
    GF_ERR_MEMORY = 0x1701,
    GF_ERR_INCNSNCY = 0x1702,
    GF_ERR_NOTACTIVE = 0x1703,
    GF_ERR_SEEK = 0x1704,
    GF_ERR_EXPAND = 0x1705,
    GF_ERR_OPEN = 0x1709,
    GF_ERR_CLOSE = 0x170A,
    GF_ERR_DELETE = 0x170B,
    GF_ERR_RENAME = 0x170C,
    GF_ERR_COPY = 0x170D,
    GF_ERR_READ = 0x170E,
    GF_ERR_WRITE = 0x170F,
    GF_ERR_CREATE = 0x1710,
    GF_ERR_GETINFO = 0x1711,
    GF_ERR_SEARCH = 0x1712,
    GF_ERR_NMFILES = 0x1715,
    GF_ERR_NOFILEFND = 0x1717,
    GF_ERR_SETPROT = 0x1719,
    GF_ERR_SETTIME = 0x171A,
    GF_ERR_SETFILAT = 0x1720,
    GF_ERR_EXSTDIR = 0x1722,
    GF_ERR_BADPAR = 0x1728,
    GF_ERR_LOCK = 0x1729,
    GF_ERR_TRUNC = 0x172A,
    GF_ERR_VLONGNAME = 0x172F,
    GF_ERR_NOACCESS = 0x1734,
    GF_ERR_CREDIR = 0x1738,
    GF_ERR_GETFILAT = 0x173B,
    GF_ERR_MKDFEX = 0x173C
};

/* Entry types. Types 2 and 8 count as directories. */
enum {
    GF_TYPE_UNKNOWN = 0,
    GF_TYPE_FILE = 1,
    GF_TYPE_DIR = 2,
    GF_TYPE_LINK_FILE = 4,
    GF_TYPE_LINK_DIR = 8,
    GF_TYPE_LINK_OTHER = 16,
    GF_TYPE_FIFO = 17,
    GF_TYPE_DOOR = 18
};

/* NT attribute bits. Read-only is "no write bit for anyone"; hidden,
 * system and archive live in the extended attribute user.vx.attrs. */
enum {
    GF_ATTR_READONLY = 0x1,
    GF_ATTR_HIDDEN = 0x2,
    GF_ATTR_SYSTEM = 0x4,
    GF_ATTR_DIRECTORY = 0x10,
    GF_ATTR_ARCHIVE = 0x20,
    GF_ATTR_NORMAL = 0x80
};

/* An NT file time (100 ns since 1601-01-01 UTC); both halves 0: no time. */
enum { GF_STAMP_NT = 1 };
typedef struct gf_stamp {
    uint8_t kind; /* GF_STAMP_NT */
    uint32_t low;
    uint32_t high;
} gf_stamp;

/* File facts as long_stat gives them: only the type bits of mode (0x4000
 * directory, 0x8000 anything else) and the three times are filled. */
enum { GF_MODE_DIR = 0x4000, GF_MODE_FILE = 0x8000 };
typedef struct gf_stat {
    uint32_t dev;
    uint16_t ino;
    uint16_t mode;
    int16_t nlink;
    int16_t uid;
    int16_t gid;
    uint32_t rdev;
    int32_t size;
    int32_t atime; /* seconds since 1970 UTC */
    int32_t mtime;
    int32_t ctime; /* creation time, or mtime when the file has none */
} gf_stat;

/* One alternate data stream (extended attribute user.<name>): name is
 * ":<name>:$DATA", name_length bytes (a NUL follows for convenience). */
typedef struct gf_stream_record {
    uint32_t size_low;
    uint32_t size_high;
    uint32_t name_length;
    char* name;
} gf_stream_record;

/* Handle table and entry fields. */
BASELIB_API int gf_init(void);
BASELIB_API int gf_clean(void);
BASELIB_API int gf_allocate_handle(gf_handle* handle);
BASELIB_API int gf_free_handle(gf_handle handle);
BASELIB_API int gf_set_file_name(gf_handle handle, const char* name);
BASELIB_API const char* gf_get_file_name(gf_handle handle);
BASELIB_API int gf_set_res_file_name(gf_handle handle, const char* name);
BASELIB_API const char* gf_get_res_file_name(gf_handle handle);
BASELIB_API int gf_set_file_handle(gf_handle handle, int fd);
BASELIB_API int gf_get_file_handle(gf_handle handle, int* fd);
BASELIB_API int gf_set_file_open_flags(gf_handle handle, int flags);
BASELIB_API int gf_add_file_open_flags(gf_handle handle, int flags);
BASELIB_API int gf_get_file_open_flags(gf_handle handle, int* flags);
BASELIB_API int gf_set_real_open_flags(gf_handle handle, int flags);
/* Protection: permission bits for a created file; 0 means 0666 (umask). */
BASELIB_API int gf_set_file_protection(gf_handle handle, int protection);
BASELIB_API int gf_get_file_protection(gf_handle handle, int* protection);
BASELIB_API int gf_set_file_packet_size(gf_handle handle, int bytes);
BASELIB_API int gf_get_file_packet_size(gf_handle handle);
BASELIB_API int gf_get_file_position(gf_handle handle, int* position);
/* The same for positions past 2^31 - 1 packets; gf_get_file_position fails
 * for those. */
BASELIB_API int gf_get_file_position64(gf_handle handle, int64_t* position);
BASELIB_API int gf_set_file_io_type(gf_handle handle, int type);
BASELIB_API int gf_get_file_io_type(gf_handle handle, int* type);
BASELIB_API int gf_set_handle_inherit_mode(gf_handle handle, int flag);
BASELIB_API int gf_is_file_opened(gf_handle handle);

/* Last failures, by handle or for the thread (GF_NO_HANDLE). */
BASELIB_API int gf_get_last_status(gf_handle handle);
BASELIB_API int gf_get_last_os_status(gf_handle handle, int* code);
BASELIB_API int gf_get_last_os_status_1(gf_handle handle, int* code);
BASELIB_API int gf_get_last_error(gf_handle handle);
BASELIB_API int gf_get_last_system_error(gf_handle handle);
BASELIB_API const char* gf_get_last_error_msg(gf_handle handle);
BASELIB_API const char* gf_get_last_system_msg(gf_handle handle);

/* I/O through a handle. Positions count packets; reads and writes apply the
 * entry's translation tables (the write table changes the caller's bytes). */
BASELIB_API int gf_open_file(gf_handle handle);
BASELIB_API int gf_create_file(gf_handle handle);
BASELIB_API int gf_close_file(gf_handle handle);
BASELIB_API int gf_flush_file(gf_handle handle);
BASELIB_API int gf_read_packet(gf_handle handle, void* buffer, int* count);
BASELIB_API int gf_read_file(gf_handle handle, void* buffer, int size, int* count);
BASELIB_API int gf_write_packet(gf_handle handle, void* buffer);
BASELIB_API int gf_write_file(gf_handle handle, void* buffer, int size);
BASELIB_API int gf_set_file_position(gf_handle handle, int64_t position);
BASELIB_API int gf_truncate_file(gf_handle handle, const char* length);
BASELIB_API int gf_lock_file(gf_handle handle);
BASELIB_API int gf_unlock_file(gf_handle handle);
BASELIB_API int gf_delete_file(gf_handle handle);
BASELIB_API int gf_post_read_operations(gf_handle handle, void* buffer, int count);
BASELIB_API int gf_pre_write_operations(gf_handle handle, void* buffer, int count);

/* Operations by name. A copy goes through a temporary name beside the
 * target and keeps times, mode and user.* extended attributes. */
BASELIB_API int gf_delete_plain_file(const char* name);
BASELIB_API int gf_rename_plain_file(const char* old_name, const char* new_name);
enum { GF_RENAME_MAKE_PATH = 0x1 };
BASELIB_API int gf_rename_plain_file_ex(const char* old_name, const char* new_name, int flags);
BASELIB_API int gf_copy_plain_file_with_preserve(const char* source, const char* target);
BASELIB_API int gf_copy_plain_file(const char* source, const char* target);
BASELIB_API int gf_create_temp(const char* directory, const char* prefix, char* out, int size);
BASELIB_API int gf_truncate_plain_file(FILE* stream, const char* length);

/* Byte-0 locks (open-file-description locks): mode 0 shared, 1 exclusive
 * (which needs a stream open for writing); wait in milliseconds. */
BASELIB_API int gf_lock_plain_file(const char* name, FILE* stream, int mode, int wait, int report);
BASELIB_API int gf_nt_lock_plain_file(const char* name, int fd, int mode, int wait, int report);
BASELIB_API int gf_unlock_plain_file(FILE* stream);
BASELIB_API int gf_nt_unlock_plain_file(int fd);

/* NT attributes and NT file times. Linux cannot set a creation time: a
 * creation stamp given to the setters is accepted and left unapplied. */
BASELIB_API int gf_nt_get_attributes(gf_handle handle, uint32_t* attributes);
BASELIB_API int gf_nt_set_file_attributes(const char* name, uint32_t attributes);
BASELIB_API int gf_nt_get_file_times(gf_handle handle, gf_stamp* last_write, gf_stamp* creation);
BASELIB_API int gf_nt_get_plain_file_times(const char* name, gf_stamp* last_write,
                                           gf_stamp* creation);
BASELIB_API int gf_nt_set_file_times(gf_handle handle, const gf_stamp* last_write,
                                     const gf_stamp* creation);
BASELIB_API int gf_nt_set_plain_file_times(const char* name, const gf_stamp* last_write,
                                           const gf_stamp* creation);
BASELIB_API int gf_nt_set_plain_file_modification_time(const char* name, uint32_t low,
                                                       uint32_t high);

/* Names and paths as text. Results go to the caller's buffer, which must
 * hold the file name's length plus one. */
BASELIB_API char* gf_extract_first_element_ptr(const char* text, char separator);
BASELIB_API char* gf_extract_last_element_ptr(const char* text, char separator);
BASELIB_API int gf_extract_text_filename_with_sep(const char* spec, char* out, char separator);
BASELIB_API int gf_extract_text_filename(const char* spec, char* out);
BASELIB_API int gf_extract_filename(const char* spec, char* out);
BASELIB_API int gf_extract_file_extension(const char* spec, char* out);
BASELIB_API int gf_extract_file_no_extension(const char* spec, char* out);
BASELIB_API int gf_extract_text_path_with_sep(const char* spec, char* out, char separator);
BASELIB_API int gf_extract_text_path(const char* spec, char* out);
BASELIB_API int gf_extract_path(const char* spec, char* out);
BASELIB_API int gf_extract_dir_name(const char* spec, char* out);
BASELIB_API int gf_extract_prev_dir(const char* path, char* out);
BASELIB_API int gf_extract_device_name(const char* spec);
BASELIB_API int gf_extract_remote_filespec(const char* spec, char* out);
BASELIB_API int gf_extract_remote_node_name(const char* spec, char* out);
BASELIB_API int gf_is_full_path(const char* text);

/* Full names, comparisons, directory creation and the image search. */
BASELIB_API int gf_expand_full_path(const char* spec, char* out, int size);
BASELIB_API int gf_compare_file_names(const char* name1, const char* name2, int* equal);
BASELIB_API int gf_is_plain_text_sub_dir(const char* base, const char* name);
BASELIB_API int gf_is_sub_dir(const char* base, const char* name, int* result);
BASELIB_API int gf_make_path(const char* directory, int protection);
/* search_path: directories separated by ":"; NULL searches the program's
 * own directory, then PATH. The result stays valid until the next call. */
BASELIB_API const char* gf_find_image(const char* search_path, const char* name, int fallback);

/* File facts by name. */
BASELIB_API int gf_file_exist(const char* name);
BASELIB_API int gf_file_exist_no_error(const char* name);
BASELIB_API int gf_user_file_exist(const char* name);
BASELIB_API int gf_is_dir(const char* name);
BASELIB_API int gf_is_regular(const char* name);
BASELIB_API int gf_get_plain_file_size(const char* name, char* out);
BASELIB_API int gf_get_plain_file_protection(const char* name, int* mode);
BASELIB_API int gf_set_plain_file_protection(const char* name, int mode);
BASELIB_API int gf_get_plain_file_modify_time(const char* name, time_t* seconds);
BASELIB_API int gf_set_plain_file_modify_time(const char* name, time_t seconds);
BASELIB_API int gf_get_plain_file_creation_time(const char* name, time_t* seconds);
enum { GF_ACCESS_WRITE = 0x2 };
BASELIB_API int gf_check_access(const char* name, int flags, int* out_flags);

/* File facts of a handle's result name (read once by gf_get_file_info). */
BASELIB_API int gf_get_file_info(gf_handle handle);
BASELIB_API int gf_get_file_size(gf_handle handle, char* out);
BASELIB_API int gf_get_modification_time(gf_handle handle, zltime* time);
BASELIB_API int gf_get_creation_time(gf_handle handle, zltime* time);
BASELIB_API int gf_get_changed_status_time(gf_handle handle, zltime* time);
BASELIB_API int gf_get_nt_modification_time(gf_handle handle, uint32_t* low, uint32_t* high);
BASELIB_API int gf_get_nt_creation_time(gf_handle handle, uint32_t* low, uint32_t* high);
BASELIB_API int gf_get_file_age_by_handle(gf_handle handle, time_t* seconds);
BASELIB_API int gf_is_handle_dir(gf_handle handle);
BASELIB_API int gf_is_handle_regular(gf_handle handle);
BASELIB_API int gf_is_handle_link(gf_handle handle);
BASELIB_API int gf_is_handle_fifo(gf_handle handle);
BASELIB_API int gf_is_handle_door(gf_handle handle);
BASELIB_API int gf_is_handle_linked_to_regular(gf_handle handle);
BASELIB_API int gf_is_handle_linked_to_dir(gf_handle handle);

/* Long and short forms: on Linux both are the name itself. */
BASELIB_API int gf_path_to_wpath(const char* path, char* out);
BASELIB_API int gf_wpath_to_path(const char* wpath, char* out);
BASELIB_API int gf_get_short_path(const char* name, char* out, int size);
BASELIB_API int long_stat(const char* name, gf_stat* record, int report);
BASELIB_API int long_stat_wrap(const char* name, gf_stat* record);
BASELIB_API int long_access(const char* name, int mode);

/* Alternate data streams ("name:stream"): extended attributes user.*. */
BASELIB_API int gf_get_plain_file_streams(const char* name, gf_stream_record*** list, int* count);
BASELIB_API int gf_free_streams(gf_stream_record** list, int count);
BASELIB_API int gf_is_streams(const char* name);
BASELIB_API int gf_rename_stream(const char* source, const char* target);

/* Entry types. */
BASELIB_API int gf_get_file_attr(const char* name, int* type);
BASELIB_API int gf_get_attr_from_handle(gf_handle handle, int* type);
BASELIB_API int gf_is_link(const char* name);
BASELIB_API int gf_get_file_uic(const char* name, int* uic);
BASELIB_API int gf_guess_file_type(const char* name);

/* C streams, all close-on-exec. The "w" forms take UTF-8 names too. */
BASELIB_API FILE* gf_noninheritfopen(const char* name, const char* mode);
BASELIB_API FILE* gf_noninherit_wfopen(const char* name, const char* mode);
BASELIB_API FILE* gf_fopen(const char* name, const char* mode);
BASELIB_API int gf_fclose(FILE* stream);
/* mode 1 binary, else text (CR LF read as LF); *buffer is freed with free. */
BASELIB_API int gf_plain_file_to_buffer(const char* name, int mode, char** buffer, int32_t* length);

/* Directory listings (one name a line; heap results freed with free,
 * arrays element by element), leading pieces of paths, the CRC-32 of a
 * whole file (0 for an empty one) and the log check: gf_check_error_in_log
 * replaces the error stack by the log's text when the log holds any, else
 * by the stack's own joined text. */
BASELIB_API int gf_user_file_exists_not_empty(const char* name, int* flag);
BASELIB_API void gf_check_error_in_log(const char* log_name);
BASELIB_API int gf_get_file_list_as_buffer(const char* directory, char** buffer, int32_t* length,
                                           int full_names);
BASELIB_API int gf_get_file_list(const char* directory, char*** list, int* count, int full_names);
BASELIB_API int gf_get_next_partial_path(const char* base, const char* full, char* out,
                                         char separator);
BASELIB_API int gf_get_n_first_elements_str(const char* path, int n, char separator, char** result);
BASELIB_API int gf_calc_file_crc(gf_handle handle, int32_t* crc);

/* Lock-wait files: lock byte 0 of an open lock file, waiting as long as
 * another holder conflicts. mode 0 shared, 1 exclusive. */
BASELIB_API int gf_lock_wait_file(FILE* stream, int mode);
BASELIB_API int gf_unlock_wait_file(FILE* stream);

BASELIB_EXTERN_C_END

#endif
