// The file-system producer: one search per directory, one item at a time,
// each item's size, times and permission value, and its list line.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "ml_context.h"
#include "ml_search.h"

namespace ml {

namespace {

thread_local int t_last_search_errno = 0;
thread_local bool t_listing_refused = false;

std::string join(const std::string& directory, const std::string& name) {
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Short-form times: files carry theirs, everything else 0 and 0.
void short_times(const Facts& facts, int type, uint64_t* mtime, uint64_t* ctime) {
    *mtime = *ctime = 0;
    if (type != GF_TYPE_FILE) return;
    *mtime = static_cast<uint32_t>(facts.mtime);
    *ctime = static_cast<uint32_t>(facts.ctime);
}

// A link listed as a link has no times of its own in the short form, so
// its creation time carries the CRC-32 of the text it holds instead: the
// comparison tells a link turned elsewhere by that field, and a link made
// again with the same text stays equal.
void link_times(const std::string& path, char type, LineFields* fields) {
    if (type != 'l' && type != 'm' && type != 'u') return;
    char text[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), text, sizeof text);
    if (length <= 0) return;  // a socket or device: no text
    updcrc(nullptr, 0);
    fields->ctime = updcrc(reinterpret_cast<unsigned char*>(text), static_cast<unsigned>(length));
}

// A directory's size means nothing on Linux (it changes with its entries);
// links and special files have no content of their own.
uint64_t listed_size(const Facts& facts, int type) {
    return type == GF_TYPE_FILE ? facts.size : 0;
}

std::string size_text(const Facts& facts, int type) {
    return std::to_string(listed_size(facts, type));
}

// The CRC-32 of the file's security descriptor with its control word
// cleared, then of its attribute bits when asked for.
bool nt_checksum(const ml_context* context, const std::string& path, bool full, uint32_t* value) {
    *value = 0;
    if (!context->detect_acl || !context->ntfs) return true;
    void* descriptor = nullptr;
    int32_t length = 0;
    if (!gf_get_nt_file_security(path.c_str(), &descriptor, &length, full ? 1 : 0)) {
        err_add_error(ML_ERR_BADPERM, path.c_str());
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(descriptor);
    if (length >= 4) bytes[2] = bytes[3] = 0;
    updcrc(nullptr, 0);
    *value = updcrc(bytes, static_cast<unsigned int>(length) & 0xFFFF);
    gf_free_nt_file_sec_desc(descriptor);
    if (context->detect_nt_attributes) {
        gf_handle handle = -1;
        uint32_t attributes = 0;
        if (!gf_allocate_handle(&handle)) return false;
        bool ok =
            gf_set_res_file_name(handle, path.c_str()) && gf_nt_get_attributes(handle, &attributes);
        gf_free_handle(handle);
        if (!ok) return false;
        unsigned char raw[4];
        uint32_t masked = attributes & 0xB7;
        for (int i = 0; i < 4; ++i) raw[i] = static_cast<unsigned char>(masked >> (8 * i));
        *value = updcrc(raw, 4);
    }
    return true;
}

}  // namespace

void put_size_text(const Facts& facts, int type, char* text, size_t room) {
    auto result = std::to_chars(text, text + room - 1, listed_size(facts, type));
    *result.ptr = '\0';
}

bool permissions_read_file(const ml_context* context) {
    return (context->security_format == SecurityFormat::kNT && context->detect_acl &&
            context->ntfs) ||
           full_unix_security(context);
}

bool permissions(const ml_context* context, const std::string& path, const Facts& facts, int type,
                 uint32_t* main, uint32_t* second) {
    *main = *second = 0;
    switch (context->security_format) {
        case SecurityFormat::kNT: {
            bool reduced_main = context->second.file != nullptr || !context->advanced_features;
            if (!nt_checksum(context, path, !reduced_main, main)) return false;
            return context->second.file == nullptr || nt_checksum(context, path, true, second);
        }
        case SecurityFormat::kUnix:
            if (full_unix_security(context)) {
                if (!unix_security_value(context, path, facts, type, main)) return false;
                *second = *main;
                return true;
            }
            *main = *second = unix_permission(context, facts, type);
            return true;
        case SecurityFormat::kCrossPlatform:
            if (context->form == EntryForm::kReduced)
                *main = *second = unix_permission(context, facts, type);
            return true;
        default:
            return true;
    }
}

// A link to a file listed as a file arrives as a copy of that file: its
// line carries the file's size and times, so that the copy compares equal
// to it and a changed file is sent again.
Facts shown_facts(const ml_context* context, const Facts& facts, int* type) {
    if (*type != GF_TYPE_LINK_FILE || context->link_files != 2) return facts;
    Facts file = facts;
    *type = file.type = GF_TYPE_FILE;
    file.size = facts.followed_size;
    file.mtime = facts.followed_mtime;
    file.mtime_ft = facts.followed_mtime_ft;
    file.ctime = facts.followed_ctime;
    file.ctime_ft = facts.followed_ctime_ft;
    return file;
}

// The line of one item from its facts.
bool list_item(ml_context* context, const std::string& path, const Facts& facts, int type,
               const LineFields* known, uint32_t second_permission, bool ul_form) {
    int shown_type = type;
    const Facts shown = shown_facts(context, facts, &shown_type);
    LineFields fields;
    if (known != nullptr) {
        fields = *known;
    } else {
        fields.size = size_text(shown, shown_type);
        if (context->time_format == TimeFormat::kNT) {
            fields.mtime = shown.mtime_ft;
            fields.ctime = shown.ctime_ft;
        } else {
            short_times(shown, shown_type, &fields.mtime, &fields.ctime);
        }
        if (!permissions(context, path, facts, type, &fields.permission, &second_permission))
            return false;
    }
    fields.type = ML_file_type_enum_to_char(type);
    if (type == GF_TYPE_LINK_FILE && context->link_files == 2) fields.type = 'f';
    if (type == GF_TYPE_LINK_DIR && context->link_dirs == 2) fields.type = 'd';
    if (context->time_format != TimeFormat::kNT) link_times(path, fields.type, &fields);
    if (fields.type == 'f' || fields.type == 'l') {
        uint64_t mtime = context->time_format == TimeFormat::kNT
                             ? shown.mtime_ft
                             : static_cast<uint64_t>(shown.mtime);
        if (newer_than_cutoff(context, mtime))
            return ML_print_ignored_file(context, path.c_str(), fields.type, 'b') != 0;
    }
    fields.name = relative_name(context, path);
    return write_item(context, fields, second_permission, ul_form);
}

int last_search_errno() {
    return t_last_search_errno;
}

bool take_listing_refused() {
    bool refused = t_listing_refused;
    t_listing_refused = false;
    return refused;
}

bool enters_links(const ml_context* context) {
    return context->follow_links || context->link_dirs == 2;
}

bool link_left_out(ml_context* context, const std::string& path, int type) {
    if (type != GF_TYPE_LINK_DIR || context->link_dirs != 2 || link_inside_base(context, path))
        return false;
    debug("link <%s> to a directory the walk does not enter left out\n", path.c_str());
    return true;
}

bool link_ignored(const ml_context* context, int type) {
    return (type == GF_TYPE_LINK_FILE || type == GF_TYPE_LINK_OTHER) && context->link_files != 1 &&
           context->link_files != 2;
}

bool dir_link_ignored(const ml_context* context, int type) {
    return type == GF_TYPE_LINK_DIR && context->link_dirs != 1 && context->link_dirs != 2;
}

bool link_to_no_file(const ml_context* context, int type) {
    return type == GF_TYPE_LINK_OTHER && context->link_files == 2;
}

namespace {

// The device and inode of the folder at path, through links; false when
// it is none.
bool folder_id(const std::string& path, std::pair<uint64_t, uint64_t>* id) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    *id = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

}  // namespace

void enter_folder(ml_context* context, const std::string& path) {
    std::pair<uint64_t, uint64_t> id{~uint64_t{0}, ~uint64_t{0}};  // unknown: matches nothing
    folder_id(path, &id);
    context->open_folders.push_back(id);
}

void leave_folder(ml_context* context) {
    if (!context->open_folders.empty()) context->open_folders.pop_back();
}

bool link_inside_base(const ml_context* context, const std::string& path) {
    char resolved[PATH_MAX];
    char base[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr ||
        realpath(context->base.c_str(), base) == nullptr)
        return false;
    std::string target = resolved;
    std::string root = base;
    std::string link_dir = path.substr(0, path.find_last_of('/'));
    char parent[PATH_MAX];
    if (realpath(link_dir.empty() ? "/" : link_dir.c_str(), parent) == nullptr) return false;
    std::string where = parent;
    bool inside = root == "/" || target.compare(0, root.size() + 1, root + "/") == 0;
    // A link to the directory that holds it, or to any of its ancestors,
    // would walk forever.
    bool ancestor =
        where == target || where.compare(0, target.size() + 1, target + "/") == 0 || target == "/";
    if (!inside || ancestor) return false;
    // Nor may it lead to a folder the walk is in: reached through other
    // links, that folder need not be an ancestor by its own path.
    std::pair<uint64_t, uint64_t> id;
    if (!folder_id(path, &id)) return false;
    for (const auto& open : context->open_folders) {
        if (open == id) {
            debug("link <%s> leads to a folder the walk is in: not entered\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace ml

int FS_init(ml_context* context) {
    if (context == nullptr) return 0;
    int32_t hidden = 1;
    int32_t follow = 0;
    int32_t files = 0;
    int32_t dirs = 0;
    if (!conf_get_bool_field_by_const(context->conf, 14, &hidden)) {
        ml::debug("unable to get - ignore unix hidden files\n");
        return 0;
    }
    if (!conf_get_bool_field_by_const(context->conf, 17, &follow)) {
        ml::debug("unable to get - follow unix links to directory\n");
        return 0;
    }
    if (!conf_get_int_field_by_const(context->conf, 15, &files)) files = 0;
    if (!conf_get_int_field_by_const(context->conf, 16, &dirs)) dirs = 0;
    context->ignore_hidden = hidden != 0;
    context->follow_links = follow != 0;
    context->link_files = files;
    context->link_dirs = dirs;
    return 1;
}

int FS_init_search(ml_search** handle, const char* spec, int* more) {
    if (handle == nullptr || spec == nullptr || more == nullptr) return 0;
    std::string directory = spec;
    if (directory.size() >= 2 && directory.compare(directory.size() - 2, 2, "/*") == 0)
        directory.resize(directory.size() - 1);
    auto* search = new (std::nothrow) ml_search;
    if (search == nullptr) {
        ml::memory_error("FS_init_search", "snapshotlib/fs", __LINE__);
        return 0;
    }
    search->directory = directory;
    search->item_dir = directory.back() == '/' ? directory : directory + "/";
    search->dir = opendir(directory.c_str());
    if (search->dir == nullptr) {
        ml::t_last_search_errno = errno;
        err_add_system_error(0);
        err_add_error(GF_ERR_SEARCH, spec);
        ml::debug("search error at FS_init_search\n");
        delete search;
        return 0;
    }
    ml::t_last_search_errno = 0;
    *handle = search;
    *more = 1;
    return 1;
}

namespace {

// An item whose name no list can carry is an item that cannot be listed:
// it stops the run, or is left out and named in the ignored-files list.
int untranslatable(ml_context* context, const std::string& path) {
    if (context->abort_on_error) {
        ml::refuse_name(path);
        return 0;
    }
    ml::debug("file <%s> skipped: its name cannot be listed\n",
              ml::printable_name(path, true).c_str());
    if (!ml::print_unlistable(context, path)) return 0;
    context->item_skip = true;
    return 1;
}

// An item whose facts cannot be read.
int unreadable_item(ml_context* context, const std::string& path, int error) {
    if (context->abort_on_error || (error != EACCES && error != EPERM)) {
        errno = error;
        err_add_system_error(0);
        err_add_error(ML_ERR_FILETYPE, path.c_str());
        return 0;
    }
    if (!ML_print_ignored_file(context, path.c_str(), 'u', 'a')) return 0;
    context->item_skip = true;
    return 1;
}

}  // namespace

int FS_get_next_item(ml_search* handle, ml_context* context, int* more) {
    if (handle == nullptr || context == nullptr || more == nullptr) return 0;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(handle->dir);
        if (entry == nullptr) {
            if (errno != 0) {
                err_add_system_error(0);
                err_add_error(GF_ERR_SEARCH, handle->directory.c_str());
                return 0;
            }
            *more = 0;
            return 1;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        // A hidden directory is never entered, so what lies below it is left
        // out with it.
        if (name[0] == '.' && context->ignore_hidden) continue;
        // The item's strings keep their room from one item to the next; the
        // full path is made only for a message.
        context->item_name.assign(name);
        context->item_dir.assign(handle->item_dir);
        context->item_type = GF_TYPE_UNKNOWN;
        auto path = [&] { return handle->item_dir + context->item_name; };
        if (!ml::valid_name(context, context->item_name)) return untranslatable(context, path());
        size_t length = handle->item_dir.size() + context->item_name.size();
        if (length > ML_PATH_MAX) {
            err_add_error(ML_ERR_PATHLEN, static_cast<int>(length), path().c_str());
            return 0;
        }
        if (!ml::read_facts_at(dirfd(handle->dir), name, &handle->facts)) {
            if (errno == ENOENT) continue;  // gone since it was listed
            return unreadable_item(context, path(), errno);
        }
        context->item_type = handle->facts.type;
        // No engine carries a pipe, a socket or a device: passed over, but
        // named once the filter has kept it.
        context->item_special = handle->facts.special || handle->facts.type == GF_TYPE_FIFO;
        return 1;
    }
}

int FS_get_details(ml_context* context, ml_search* handle, ml_dir_entry* entries, int index) {
    if (context == nullptr || handle == nullptr || entries == nullptr) return 0;
    ml_dir_entry& entry = entries[index];
    entry.name = strdup(context->item_name.c_str());
    if (entry.name == nullptr) {
        ml::memory_error("FS_get_details", "snapshotlib/fs", __LINE__);
        return 0;
    }
    entry.type = context->item_type;
    if (context->form == EntryForm::kReduced) return 1;
    const ml::Facts& facts = handle->facts;
    int shown_type = entry.type;
    const ml::Facts shown = ml::shown_facts(context, facts, &shown_type);
    ml::put_size_text(shown, shown_type, entry.size, sizeof entry.size);
    uint64_t mtime = 0;
    uint64_t ctime = 0;
    if (context->time_format == TimeFormat::kNT) {
        mtime = shown.mtime_ft;
        ctime = shown.ctime_ft;
    } else {
        ml::short_times(shown, shown_type, &mtime, &ctime);
    }
    entry.mtime_high = static_cast<uint32_t>(mtime >> 32);
    entry.mtime_low = static_cast<uint32_t>(mtime);
    entry.ctime_high = static_cast<uint32_t>(ctime >> 32);
    entry.ctime_low = static_cast<uint32_t>(ctime);
    if (context->form == EntryForm::kFull) {
        std::string path;
        if (ml::permissions_read_file(context))
            path = ml::join(context->listing_dir, context->item_name);
        if (!ml::permissions(context, path, facts, entry.type, &entry.permission,
                             &entry.permission2))
            return 0;
    }
    return 1;
}

int FS_list_line(ml_context* context, ml_dir_entry* entries, int index) {
    if (context == nullptr || entries == nullptr) return 0;
    const ml_dir_entry& entry = entries[index];
    // One path buffer for every line of the walk.
    thread_local std::string path;
    path.assign(context->listing_dir);
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(entry.name);
    ml::Facts facts;
    if (context->form == EntryForm::kReduced) {
        if (!ml::read_facts(path, &facts)) {
            err_add_system_error(0);
            ml::debug("fail in FS_determine_file_size() <%s>\n", path.c_str());
            return 0;
        }
        return ml::list_item(context, path, facts, entry.type, nullptr, 0, false) ? 1 : 0;
    }
    ml::LineFields fields;
    fields.size = entry.size;
    fields.mtime = (uint64_t{entry.mtime_high} << 32) | entry.mtime_low;
    fields.ctime = (uint64_t{entry.ctime_high} << 32) | entry.ctime_low;
    fields.permission = entry.permission;
    facts.mtime_ft = fields.mtime;
    facts.mtime = static_cast<int64_t>(fields.mtime);
    return ml::list_item(context, path, facts, entry.type, &fields, entry.permission2, false) ? 1
                                                                                              : 0;
}

int FS_post_search(ml_context*, ml_search* handle) {
    if (handle == nullptr) return 1;
    if (handle->dir != nullptr) closedir(handle->dir);
    delete handle;
    return 1;
}

int FS_is_rec(ml_context* context, ml_dir_entry* entries, int index, int* descend) {
    if (context == nullptr || entries == nullptr || descend == nullptr) return 0;
    const ml_dir_entry& entry = entries[index];
    bool directory = entry.type == GF_TYPE_DIR;
    if (entry.type == GF_TYPE_LINK_DIR && ml::enters_links(context))
        directory = ml::link_inside_base(context, ml::join(context->listing_dir, entry.name));
    *descend = directory && (context->recurse || context->filter_version > 0) && !entry.skip;
    return 1;
}

int handle_access_error(ml_context* context, const char* spec, char type) {
    if (context == nullptr || spec == nullptr) return 0;
    std::string directory = spec;
    size_t cut = directory.find_last_of('/');
    if (cut != std::string::npos && directory.compare(cut, std::string::npos, "/*") == 0)
        directory.resize(cut);
    if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    if (directory != context->base) {
        ml::t_listing_refused = true;
        return ML_print_ignored_file(context, directory.c_str(), type, 'a');
    }
    err_add_error(ML_ERR_BADDIR, context->base.c_str(),
                  "Please verify access permissions of parent of base directory for user (and "
                  "domain)");
    return 0;
}
