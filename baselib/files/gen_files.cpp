// Generic-file handles: the calling thread's table, its entries' fields and
// the record of the last failure.
#include <unistd.h>

#include <cstdio>
#include <new>

#include "gen_files_internal.h"
#include "module_frame.h"

namespace vx::gf {

State::State() = default;

// Thread end: the entries go with the table. Files left open stay open, as
// gf_free_handle leaves them; directory searches and list files are closed.
State::~State() {
    for (Entry& entry : entries) {
        if (entry.search != nullptr) closedir(entry.search);
        if (entry.list_file != nullptr) std::fclose(entry.list_file);
    }
}

}  // namespace vx::gf

VX_MODULE_FRAME(gf, vx::gf::State, vx::kSlotGenFiles)

namespace vx::gf {

State* state() {
    return gf_local_vars();
}

Entry* find_entry(gf_handle handle) {
    State* s = state();
    if (s == nullptr || handle < 0 || handle >= static_cast<int>(s->entries.size())) return nullptr;
    Entry& entry = s->entries[handle];
    return entry.in_use ? &entry : nullptr;
}

Entry* checked_entry(gf_handle handle) {
    Entry* entry = find_entry(handle);
    if (entry != nullptr) return entry;
    err_add_error(GF_ERR_NOTACTIVE, handle);
    mark_error(-1, GF_ERR_NOTACTIVE, -1);
    return nullptr;
}

namespace {

void copy_newest_text(std::optional<std::string>& target) {
    try {
        target = err_get_error_text(0);
    } catch (const std::bad_alloc&) {
        target.reset();
    }
}

}  // namespace

void mark_error(gf_handle handle, int code, int os_code, const char* name1, const char* name2) {
    GF_TRACE("gf_mark_error() - handle is %d , error_code is %d , system error is %d\n", handle,
             code, os_code);
    if (name1 != nullptr) GF_TRACE("gf_mark_error() - name is <%s>\n", name1);
    if (name2 != nullptr) GF_TRACE("gf_mark_error() - second name is <%s>\n", name2);
    State* s = state();
    if (s == nullptr) return;
    s->last_status = code;
    s->last_system_status = os_code;
    Entry* entry = handle == -1 ? nullptr : find_entry(handle);
    if (entry != nullptr) {
        entry->last_status = code;
        entry->last_os_status = os_code;
    }
    if (os_code != -1) {
        if (entry == nullptr) {
            copy_newest_text(s->last_system_error);
            copy_newest_text(s->last_error);
            return;
        }
        copy_newest_text(entry->last_system_error);
    }
    copy_newest_text(entry != nullptr ? entry->last_error : s->last_error);
}

void report_memory(gf_handle handle, const char* function, int line) {
    err_add_error(ERR_GEN_MEMORY, function, "gen_files", line);
    mark_error(handle, GF_ERR_MEMORY, -1);
}

bool assign_text(std::optional<std::string>& target, const char* text) noexcept {
    try {
        if (text == nullptr) {
            target.reset();
        } else {
            target = text;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool store_text(gf_handle handle, std::optional<std::string>& target, const char* text,
                const char* function) {
    if (assign_text(target, text)) return true;
    report_memory(handle, function, __LINE__);
    return false;
}

const char* text_or_null(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

const char* text_or_empty(const std::optional<std::string>& text) {
    return text ? text->c_str() : "";
}

namespace {

bool uses_descriptors(int io_type) {
    return io_type == kIoUnix || io_type == kIoNt;
}

// open(2) flags of generic open flags. Read alone has no bit of its own.
int translate_open_flags(int flags) {
    int rt = 0;
    if (flags & GF_OPEN_WRITE) rt |= O_WRONLY;
    if (flags & GF_OPEN_READ_WRITE) rt |= O_RDWR;
    if (flags & GF_OPEN_TRUNCATE) rt |= O_TRUNC;
    if (flags & GF_OPEN_EXCLUSIVE) rt |= O_EXCL;
    if (flags & GF_OPEN_CREATE) rt |= O_CREAT;
    if (flags & GF_OPEN_APPEND) rt |= O_APPEND;
    return rt;
}

// Write-only together with read-write means read-write.
int normalise_access(int rt) {
    if ((rt & O_ACCMODE) == (O_WRONLY | O_RDWR)) rt &= ~O_WRONLY;
    return rt;
}

void reset_entry(Entry& entry) {
    if (entry.search != nullptr) closedir(entry.search);
    if (entry.list_file != nullptr) std::fclose(entry.list_file);
    entry = Entry();
}

int grow_table(State& s) {
    GF_TRACE("gf_allocate_handle() - allocating additional gf entries\n");
    size_t first_new = s.entries.size();
    try {
        s.entries.resize(first_new + kGrowBy);
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "gf_allocate_handle", "gen_files", __LINE__);
        mark_error(-1, GF_ERR_MEMORY, -1);
        return -1;
    }
    return static_cast<int>(first_new);
}

int first_free(State& s) {
    GF_TRACE("gf_allocate_handle() - searching for first free one\n");
    for (size_t i = 0; i < s.entries.size(); ++i) {
        if (!s.entries[i].in_use) return static_cast<int>(i);
    }
    err_add_error(GF_ERR_INCNSNCY);
    mark_error(-1, GF_ERR_INCNSNCY, -1);
    return -1;
}

}  // namespace

}  // namespace vx::gf

using vx::gf::checked_entry;
using vx::gf::Entry;
using vx::gf::find_entry;
using vx::gf::State;

int gf_init() {
    State* s = vx::gf::state();
    if (s == nullptr) return 0;
    if (s->set_up) {
        GF_TRACE("gf_init() - already initialized...\n");
        return 1;
    }
    s->in_use = 0;
    s->entries.clear();
    s->last_error.reset();
    s->last_system_error.reset();
    s->set_up = true;
    return 1;
}

int gf_clean() {
    State* s = vx::gf::state();
    if (s == nullptr) return 0;
    if (!s->set_up) return 1;
    for (size_t i = 0; i < s->entries.size(); ++i) {
        if (s->entries[i].in_use) gf_free_handle(static_cast<gf_handle>(i));
    }
    s->entries = std::vector<Entry>();
    s->in_use = 0;
    s->last_error.reset();
    s->last_system_error.reset();
    s->set_up = false;
    return gf_init();
}

int gf_allocate_handle(gf_handle* handle) {
    if (handle != nullptr) *handle = -1;
    State* s = vx::gf::state();
    if (s == nullptr || handle == nullptr) return 0;
    if (!s->set_up && !gf_init()) return 0;
    int index = s->in_use == static_cast<int>(s->entries.size()) ? vx::gf::grow_table(*s)
                                                                 : vx::gf::first_free(*s);
    if (index < 0) return 0;
    Entry& entry = s->entries[index];
    entry = Entry();
    entry.in_use = true;
    ++s->in_use;
    *handle = index;
    GF_TRACE("gf_allocate_handle() - returns handle %d\n", index);
    return 1;
}

int gf_free_handle(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    vx::gf::reset_entry(*entry);
    --vx::gf::state()->in_use;
    return 1;
}

int gf_set_file_name(gf_handle handle, const char* name) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    GF_TRACE("gf_set_file_name() - handle %d name <%s>\n", handle, name ? name : "NULL");
    if (!vx::gf::store_text(handle, entry->file_name, name, "gf_set_file_name")) return 0;
    entry->info_valid = false;
    return 1;
}

const char* gf_get_file_name(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    return entry != nullptr ? vx::gf::text_or_null(entry->file_name) : nullptr;
}

int gf_set_res_file_name(gf_handle handle, const char* name) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    return vx::gf::store_text(handle, entry->res_name, name, "gf_set_res_file_name") ? 1 : 0;
}

const char* gf_get_res_file_name(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    return entry != nullptr ? vx::gf::text_or_null(entry->res_name) : nullptr;
}

int gf_set_file_handle(gf_handle handle, int fd) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->fd = fd;
    return 1;
}

int gf_get_file_handle(gf_handle handle, int* fd) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || fd == nullptr) return 0;
    *fd = entry->fd;
    return 1;
}

int gf_set_file_open_flags(gf_handle handle, int flags) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->open_flags = flags;
    if (vx::gf::uses_descriptors(entry->io_type)) {
        entry->rt_flags = vx::gf::normalise_access(vx::gf::translate_open_flags(flags));
    }
    return 1;
}

int gf_add_file_open_flags(gf_handle handle, int flags) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->open_flags |= flags;
    if (vx::gf::uses_descriptors(entry->io_type)) {
        entry->rt_flags =
            vx::gf::normalise_access(entry->rt_flags | vx::gf::translate_open_flags(flags));
    }
    return 1;
}

int gf_get_file_open_flags(gf_handle handle, int* flags) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || flags == nullptr) return 0;
    *flags = entry->open_flags;
    return 1;
}

int gf_set_real_open_flags(gf_handle handle, int flags) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    if (vx::gf::uses_descriptors(entry->io_type)) entry->rt_flags = flags;
    return 1;
}

int gf_set_file_protection(gf_handle handle, int protection) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->protection = protection;
    return 1;
}

int gf_get_file_protection(gf_handle handle, int* protection) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || protection == nullptr) return 0;
    if (!entry->info_valid && !gf_get_file_info(handle)) return 0;
    *protection = entry->protection;
    return 1;
}

int gf_set_file_packet_size(gf_handle handle, int bytes) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->packet_size = bytes;
    return 1;
}

int gf_get_file_packet_size(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    return entry != nullptr ? entry->packet_size : 0;
}

int gf_get_file_position(gf_handle handle, int* position) {
    int64_t wide = 0;
    if (position == nullptr || !gf_get_file_position64(handle, &wide)) return 0;
    if (wide > INT_MAX) {
        const auto& name = checked_entry(handle)->file_name;
        err_add_error(GF_ERR_SEEK, name ? name->c_str() : "NULL");
        return 0;
    }
    *position = static_cast<int>(wide);
    return 1;
}

int gf_get_file_position64(gf_handle handle, int64_t* position) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || position == nullptr) return 0;
    *position = entry->position;
    return 1;
}

int gf_set_file_io_type(gf_handle handle, int type) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->io_type = type;
    return 1;
}

int gf_get_file_io_type(gf_handle handle, int* type) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || type == nullptr) return 0;
    *type = entry->io_type;
    return 1;
}

int gf_set_handle_inherit_mode(gf_handle handle, int flag) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    entry->inherit = flag != 0;
    return 1;
}

int gf_is_file_opened(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    return entry != nullptr && entry->opened ? 1 : 0;
}

int gf_get_last_status(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    return entry != nullptr ? entry->last_status : -1;
}

int gf_get_last_os_status(gf_handle handle, int* code) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || code == nullptr) return 0;
    *code = entry->last_os_status;
    return 1;
}

int gf_get_last_os_status_1(gf_handle handle, int* code) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || code == nullptr) return 0;
    *code = entry->second_os_status;
    return 1;
}

int gf_get_last_error(gf_handle handle) {
    Entry* entry = find_entry(handle);
    if (entry != nullptr) return entry->last_status;
    State* s = vx::gf::state();
    return s != nullptr ? s->last_status : -1;
}

int gf_get_last_system_error(gf_handle handle) {
    Entry* entry = find_entry(handle);
    if (entry != nullptr) return entry->last_os_status;
    State* s = vx::gf::state();
    return s != nullptr ? s->last_system_status : -1;
}

const char* gf_get_last_error_msg(gf_handle handle) {
    Entry* entry = find_entry(handle);
    if (entry != nullptr) return vx::gf::text_or_empty(entry->last_error);
    State* s = vx::gf::state();
    return s != nullptr ? vx::gf::text_or_empty(s->last_error) : "";
}

const char* gf_get_last_system_msg(gf_handle handle) {
    Entry* entry = find_entry(handle);
    if (entry != nullptr) return vx::gf::text_or_empty(entry->last_system_error);
    State* s = vx::gf::state();
    return s != nullptr ? vx::gf::text_or_empty(s->last_system_error) : "";
}
