// Containers (named groups of job files) and the container-like kinds (J5
// templates, rollback and J5 defaults): whether they exist, retrieving,
// storing, deleting, updating, renaming, copying and enumerating them, on
// this host or on the controller.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "keytables.h"
#include "nodelink_objects.h"
#include "platform/path_open.h"

using namespace nodelink;

namespace {

constexpr const char* kBackupSuffix = "____CRITICAL_SAVE";
constexpr size_t kFileTableStep = 500;

bool is_type(uint32_t type, std::initializer_list<uint32_t> types) {
    for (uint32_t t : types) {
        if (t == type) return true;
    }
    return false;
}

// Kinds that exist by installation: asking costs nothing.
bool exists_by_installation(uint32_t type) {
    return is_type(type, {VX_ROLLBACK_DEFAULTS_LOCAL, VX_ROLLBACK_DEFAULTS_COMMON,
                          VX_ROLLBACK_DEFAULTS_USER_SPECIFIC, VX_J5_DEFAULTS_USER_SPECIFIC,
                          VX_J5_DEFAULTS_COMMON, VX_J5_DEFAULTS_LOCAL});
}

// Kinds stored, retrieved and deleted on the controller.
bool is_stored_remotely(uint32_t type) {
    return is_type(type,
                   {VX_CONTAINER_USER_SPECIFIC, VX_CONTAINER_COMMON, VX_ROLLBACK_DEFAULTS_COMMON,
                    VX_ROLLBACK_DEFAULTS_USER_SPECIFIC, VX_J5_TEMPLATE_USER_SPECIFIC,
                    VX_J5_DEFAULTS_USER_SPECIFIC, VX_J5_TEMPLATE_COMMON, VX_J5_DEFAULTS_COMMON});
}

bool is_local_container_like(uint32_t type) {
    return is_type(type, {VX_CONTAINER_LOCAL, VX_ROLLBACK_DEFAULTS_LOCAL, VX_J5_TEMPLATE_LOCAL,
                          VX_J5_DEFAULTS_LOCAL});
}

// 4110 naming an object type, then 25093.
int bad_type(const char* function, uint32_t type) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", type);
    param_error(function, text);
    err_add_error(ERR_OBJPROC);
    return 0;
}

int does_not_exist(const nodelink_object_request* request) {
    err_set_error(ERR_CONEX, kind_word(request->object_type), name_of(request).c_str());
    return 0;
}

std::string unique_dir(const char* prefix) {
    char* made = keytables_create_unique_dir(prefix);
    std::string dir = made != nullptr ? made : "";
    keytables_free(&made);
    return dir;
}

void remove_tree(const std::string& path) {
    if (!path.empty() && !gf_remove_recursive(path.c_str(), 1)) err_clear_error_stack();
}

// The files of a retrieved container, by name and received file.
struct ContainerFile {
    std::string name;
    std::string received;
};

bool read_container_file(cvm_message* m, std::vector<ContainerFile>* files) {
    ContainerFile file;
    int16_t code = 0;
    bool has_name = false;
    bool has_file = false;
    while (next_code(m, &code) && code != API_END_OF_STRUCT) {
        bool ok = true;
        if (code == API_ANSWER_CONTAINER_FILE_NAME) {
            ok = get_string(m, &file.name);
            has_name = ok;
        } else if (code == API_ANSWER_CONTAINER_FILE) {
            ok = get_att(m, &file.received);
            has_file = ok;
        } else {
            ok = skip_unknown(m, code);
        }
        if (!ok) return false;
    }
    if (!has_name || !has_file) return protocol_error();
    if (files->size() == files->capacity()) files->reserve(files->size() + kFileTableStep);
    files->push_back(std::move(file));
    return true;
}

// get_container_info: the files of the answer, received into the new
// directory `dir`, take their names there.
bool take_container_files(cvm_message* m, const std::string& dir, const char* function) {
    std::vector<ContainerFile> files;
    files.reserve(kFileTableStep);
    bool ok = true;
    int16_t code = 0;
    while (ok && next_code(m, &code)) {
        ok = code == API_ANSWER_CONTAINER_INFO ? read_container_file(m, &files)
                                               : skip_unknown(m, code);
    }
    for (const ContainerFile& file : files) {
        if (ok && !keytables_is_path_component(file.name.c_str())) {
            param_error(function, "container_file_name");
            err_add_error(ERR_OBJPROC);
            ok = false;
        }
    }
    for (const ContainerFile& file : files) {
        if (ok) ok = move_path(file.received, dir + "/" + file.name);
    }
    return ok;
}

bool store_remote(nodelink_session* session, const nodelink_object_request* request,
                  const char* source_dir) {
    if (session == nullptr) return param_error("nodelink_store_container", "session");
    std::vector<std::string> names;
    DIR* stream = ::opendir(source_dir);
    if (stream == nullptr) {
        err_set_system_error(0);
        return false;
    }
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        struct stat facts {};
        if (name.size() < 2 || name.compare(name.size() - 2, 2, "cf") != 0) continue;
        if (::lstat((std::string(source_dir) + "/" + name).c_str(), &facts) != 0 ||
            !S_ISREG(facts.st_mode))
            continue;
        names.push_back(name);
    }
    ::closedir(stream);
    Message message;
    cvm_message* m = nullptr;
    bool ok =
        prepare_query(message, API_REQUEST_SET, API_REQUEST_STORE_CONTAINER) &&
        add_request((m = message.get()), API_REQUEST_OBJECT_TYPE, API_REQUEST_OBJECT_NAME, request);
    for (size_t i = 0; ok && i < names.size(); ++i) {
        std::string path = std::string(source_dir) + "/" + names[i];
        ok = cvm_insert_code(m, API_REQUEST_CONTAINER_INFO) &&
             cvm_set_string(m, API_REQUEST_CONTAINER_FILE_NAME, names[i].c_str()) &&
             cvm_set_att(m, API_REQUEST_CONTAINER_FILE, path.c_str(), 0) &&
             cvm_insert_code(m, API_END_OF_STRUCT);
    }
    return ok && exchange(session, m);
}

// The J-5 distribution defaults and the rollback distribution's, kept as
// two files, are each account's own, as the job defaults are: each file is
// a value of the account's own registry root (the account's alone, below
// its home), read first; an account that has kept none starts from the
// installation's files in the shared J-5 preferences folder, which no
// console writes. The files are few, fixed and small, so they take the
// same account-copy code as the preferences and job defaults rather than
// a directory of their own below the home. A retrieval so hands out a
// copy (0700, files 0600, as they hold the enciphered password) that the
// caller removes when done.
struct AccountDefaults {
    uint32_t type;
    const char* files[2];
    const char* values[2];
};

constexpr AccountDefaults kAccountDefaults[] = {
    {VX_J5_DEFAULTS_LOCAL,
     {"job.cf", "core.cf"},
     {"Distribution Job", kAccountDistributionCoreValue}},
    {VX_ROLLBACK_DEFAULTS_LOCAL,
     {"job.cf", "erb.cf"},
     {"Rollback Distribution Job", "Rollback Distribution Erb"}},
};

const AccountDefaults* account_defaults(uint32_t type) {
    for (const AccountDefaults& defaults : kAccountDefaults) {
        if (defaults.type == type) return &defaults;
    }
    return nullptr;
}

// A whole regular file, opened without following a link on the way that
// another account could have placed and never the last step; false with
// errno (the error stack set) when it cannot be read.
bool read_file_safely(const std::string& path, std::string* text) {
    int fd = vx::platform::open_path_safely(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        int cause = errno;
        err_set_system_error(0);
        err_add_error(ERR_GENERAL, ("cannot read " + path).c_str());
        errno = cause;
        return false;
    }
    struct stat facts {};
    bool ok = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    if (!ok) errno = EINVAL;
    char block[8192];
    for (ssize_t got = 0; ok && (got = ::read(fd, block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        ok = got > 0;
        if (ok) text->append(block, static_cast<size_t>(got));
    }
    int cause = errno;
    ::close(fd);
    if (!ok) {
        err_set_error(ERR_GENERAL, ("cannot read " + path).c_str());
        errno = cause;
    }
    return ok;
}

// Defaults a console saves: the source directory's two files become the
// account's own, and the source directory goes.
bool store_account_defaults(const AccountDefaults& defaults, const std::string& source) {
    std::string texts[2];
    bool ok = true;
    for (int i = 0; ok && i < 2; ++i)
        ok = read_file_safely(source + "/" + defaults.files[i], &texts[i]);
    for (int i = 0; ok && i < 2; ++i)
        ok = store_account_text(kAccountDefaultsKey, defaults.values[i], texts[i]);
    for (std::string& text : texts) wipe_text(&text);
    return ok && gf_remove_recursive(source.c_str(), 1) != 0;
}

// Writes a new file of `dir` (a descriptor), the caller's alone.
bool write_new_file(int dir, const char* name, const std::string& text) {
    int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += static_cast<size_t>(wrote);
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) err_set_system_error(0);
    return ok;
}

// The account's defaults, each file its own copy or else the
// installation's (a file the installation lacks stays missing), in a new
// directory for the caller.
bool retrieve_account_defaults(const AccountDefaults& defaults,
                               const nodelink_object_request* request, char* local_dir,
                               const char* function) {
    std::string installed;
    if (!local_container_dir(request, &installed)) return false;
    std::string copy = unique_dir("nodelink_defaults");
    if (copy.empty()) return false;
    int dir = ::open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = dir >= 0 && ::fchmod(dir, 0700) == 0;
    if (!ok) err_set_system_error(0);
    for (int i = 0; ok && i < 2; ++i) {
        std::string text;
        if (!retrieve_account_text(kAccountDefaultsKey, defaults.values[i], &text) &&
            !read_file_safely(installed + "/" + defaults.files[i], &text)) {
            if (errno != ENOENT) {
                ok = false;
                break;
            }
            err_clear_error_stack();
            continue;
        }
        ok = write_new_file(dir, defaults.files[i], text);
        wipe_text(&text);
    }
    if (dir >= 0) ::close(dir);
    ok = ok && copy_out(copy, local_dir, NODELINK_CONTAINER_DIR_SIZE, function, "local_dir");
    if (!ok) remove_tree(copy);
    return ok;
}

// Forgets the account's own defaults: it starts from the installation's
// again, which stay as they are.
bool delete_account_defaults(const AccountDefaults& defaults) {
    bool ok = true;
    for (const char* value : defaults.values) {
        if (!delete_account_text(kAccountDefaultsKey, value)) ok = false;
    }
    return ok;
}

// The first free backup name: the destination and the suffix, then the
// suffix and 0, 1, ...
std::string backup_name(const std::string& dest) {
    std::string name = dest + kBackupSuffix;
    for (int n = 0; gf_file_exist_no_error(name.c_str()); ++n)
        name = dest + kBackupSuffix + std::to_string(n);
    return name;
}

// A container or J5 template moves whole into its place; what was there
// is kept aside until the move has succeeded.
bool store_directory(const std::string& source, const std::string& dest) {
    std::string parent = dest.substr(0, dest.rfind('/'));
    if (gf_is_dir(parent.c_str()) != 1 && !gf_make_path(parent.c_str(), 0755)) return false;
    std::string backup;
    if (gf_file_exist_no_error(dest.c_str())) {
        backup = backup_name(dest);
        if (!gf_copy_dir(dest.c_str(), backup.c_str(), 0755, 1) ||
            !gf_remove_recursive(dest.c_str(), 1))
            return false;
    }
    if (!move_path(source, dest)) {
        if (!backup.empty() && !move_path(backup, dest))
            NL_TRACE("store_directory : the backup %s stays\n", backup.c_str());
        return false;
    }
    remove_tree(backup);
    return true;
}

bool store_local(const nodelink_object_request* request, const char* source_dir) {
    if (const AccountDefaults* own = account_defaults(request->object_type))
        return store_account_defaults(*own, source_dir);
    std::string dest;
    return local_container_dir(request, &dest) && store_directory(source_dir, dest);
}

int rename_or_copy_remote(nodelink_session* session, int action,
                          const nodelink_object_request* request,
                          const nodelink_object_request* target) {
    if (request->object_type == target->object_type && name_of(request) == name_of(target))
        return param_error("nodelink_update_container", "target");
    int code = action == VX_RENAME ? API_REQUEST_UPDATE_RENAME_CONTAINER
                                   : API_REQUEST_UPDATE_COPY_CONTAINER;
    Message message;
    cvm_message* m = nullptr;
    bool ok =
        prepare_query(message, API_REQUEST_SET, code) &&
        add_request((m = message.get()), API_REQUEST_SOURCE_OBJECT_TYPE,
                    API_REQUEST_SOURCE_OBJECT_NAME, request) &&
        add_request(m, API_REQUEST_TARGET_OBJECT_TYPE, API_REQUEST_TARGET_OBJECT_NAME, target) &&
        exchange(session, m);
    return ok ? 1 : 0;
}

int remote_to_local(nodelink_session* session, int action, const nodelink_object_request* request,
                    const nodelink_object_request* target) {
    std::string dest;
    char retrieved[NODELINK_CONTAINER_DIR_SIZE];
    if (!local_container_dir(target, &dest) ||
        !nodelink_retrieve_container(session, request, retrieved))
        return 0;
    std::string staging = unique_dir("nodelink_temp_container");
    std::string named = staging + "/" + name_of(request);
    bool ok = !staging.empty() && move_path(retrieved, named) &&
              container_rename(named.c_str(), dest.c_str());
    remove_tree(staging);
    remove_tree(retrieved);
    if (!ok) return 0;
    return action != VX_RENAME || nodelink_delete_container(session, request) ? 1 : 0;
}

int local_to_remote(nodelink_session* session, int action, const nodelink_object_request* request,
                    const nodelink_object_request* target) {
    std::string source;
    if (!local_container_dir(request, &source)) return 0;
    std::string staging = unique_dir("nodelink_temp_container");
    if (staging.empty()) return 0;
    std::string named = staging + "/" + name_of(target);
    // A copy is stored first; a renamed container leaves only once the
    // controller holds it, so a failed store loses nothing.
    bool ok = container_copy(source.c_str(), named.c_str()) &&
              nodelink_store_copy_container(session, target, named.c_str(), 0);
    remove_tree(staging);
    if (!ok) return 0;
    return action != VX_RENAME || container_remove(source.c_str()) ? 1 : 0;
}

int local_to_local(int action, const nodelink_object_request* request,
                   const nodelink_object_request* target) {
    std::string from;
    std::string to;
    if (!local_container_dir(request, &from) || !local_container_dir(target, &to)) return 0;
    if (from == to) return param_error("nodelink_update_container", "target");
    int ok = action == VX_RENAME ? container_rename(from.c_str(), to.c_str())
                                 : container_copy(from.c_str(), to.c_str());
    if (!ok && err_get_stack_depth() == 0)
        err_set_error(ERR_GENERAL, "the container could not be renamed or copied");
    return ok ? 1 : 0;
}

bool is_remote_pair_type(uint32_t type) {
    return type == VX_CONTAINER_USER_SPECIFIC || type == VX_CONTAINER_COMMON;
}

void list_local_containers(stored_object_search_context* context) {
    const char* dir = keytables_get_container_dir();
    DIR* stream = dir != nullptr ? ::opendir(dir) : nullptr;
    if (stream == nullptr) return;
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = std::string(dir) + "/" + name;
        std::string file = path + "/" + name + ".mcf";
        conf_handle* config = nullptr;
        char* description = nullptr;
        char** jobs = nullptr;
        bool ok = keytables_is_path_component(name.c_str()) &&
                  gf_file_exist_no_error(file.c_str()) && conf_allocate_handle(&config) &&
                  conf_set_table(config, GetContainerTable(), GetContainerTableNum()) &&
                  conf_read_file_to_handle(config, file.c_str()) &&
                  conf_get_string_field_by_const(config, 7, &description) &&
                  description != nullptr && conf_get_ml_string_field_by_const(config, 2, &jobs) &&
                  jobs != nullptr;
        if (ok) {
            stored_object_search_context::Record record;
            record.type = VX_CONTAINER_LOCAL;
            record.name = name;
            record.description = description;
            record.jobs_count = ml_list_count(jobs);
            context->records.push_back(std::move(record));
        }
        conf_free_handle(&config);
        err_clear_error_stack();
    }
    ::closedir(stream);
}

}  // namespace

namespace nodelink {

bool local_container_dir(const nodelink_object_request* request, std::string* path) {
    const char* function = "local_container_dir";
    const char* base = nullptr;
    std::string leaf;
    switch (request->object_type) {
        case VX_CONTAINER_LOCAL:
            if (!check_component(request->object_name, function, "request->object_name"))
                return false;
            base = keytables_get_container_dir();
            leaf = request->object_name;
            break;
        case VX_J5_TEMPLATE_LOCAL:
            if (!check_component(request->object_name, function, "request->object_name"))
                return false;
            base = keytables_get_j5_template_dir();
            leaf = request->object_name;
            break;
        case VX_J5_DEFAULTS_LOCAL:
            base = keytables_get_j5_preferences_dir();
            leaf = "defaults";
            break;
        case VX_ROLLBACK_DEFAULTS_LOCAL:
            base = keytables_get_j5_preferences_dir();
            leaf = "rollback_defaults";
            break;
        default:
            return bad_type(function, request->object_type);
    }
    if (base == nullptr) return false;
    *path = std::string(base) + "/" + leaf;
    return true;
}

bool move_path(const std::string& src, const std::string& dst) {
    if (gf_rename_plain_file(src.c_str(), dst.c_str())) return true;
    // Across file systems: a copy of the tree, links kept as links.
    std::error_code error;
    namespace fs = std::filesystem;
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error || fs::remove_all(src, error) == static_cast<std::uintmax_t>(-1)) {
        err_set_error(ERR_GENERAL, ("cannot move " + src + " to " + dst).c_str());
        return false;
    }
    err_clear_error_stack();
    return true;
}

}  // namespace nodelink

int nodelink_is_container(nodelink_session* session, const nodelink_object_request* request,
                          int* exists) {
    const char* function = "nodelink_is_container";
    if (request == nullptr || exists == nullptr) return param_error(function, "request");
    *exists = 0;
    uint32_t type = request->object_type;
    if (exists_by_installation(type)) {
        *exists = 1;
        return 1;
    }
    if (request->object_name == nullptr) return param_error(function, "request->object_name");
    if (type == VX_CONTAINER_LOCAL || type == VX_J5_TEMPLATE_LOCAL) {
        std::string path;
        if (!local_container_dir(request, &path)) return 0;
        *exists = gf_is_dir(path.c_str()) == 1 ? 1 : 0;
        return 1;
    }
    if (!is_type(type, {VX_CONTAINER_USER_SPECIFIC, VX_CONTAINER_COMMON,
                        VX_J5_TEMPLATE_USER_SPECIFIC, VX_J5_TEMPLATE_COMMON}))
        return bad_type(function, type);
    if (session == nullptr) return param_error(function, "session");
    Message message;
    cvm_message* m = nullptr;
    int16_t code = 0;
    bool ok = prepare_query(message, API_REQUEST_QUERY, API_REQUEST_EXIST_CONTAINER) &&
              add_request((m = message.get()), API_REQUEST_OBJECT_TYPE, API_REQUEST_OBJECT_NAME,
                          request) &&
              exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
              expect_code(m, API_ANSWER_EXIST_CONTAINER) && cvm_get_code(m, &code);
    if (!ok) return 0;
    if (code != API_ANSWER_IS_CONTAINER && code != API_ANSWER_IS_NOT_CONTAINER) {
        err_set_error(ERR_MSGKND, code);
        return 0;
    }
    *exists = code == API_ANSWER_IS_CONTAINER ? 1 : 0;
    return 1;
}

int nodelink_retrieve_container(nodelink_session* session, const nodelink_object_request* request,
                                char* local_dir) {
    const char* function = "nodelink_retrieve_container";
    if (request == nullptr || local_dir == nullptr) return param_error(function, "request");
    int found = 0;
    if (!nodelink_is_container(session, request, &found)) return 0;
    if (!found) return does_not_exist(request);
    uint32_t type = request->object_type;
    if (const AccountDefaults* own = account_defaults(type))
        return retrieve_account_defaults(*own, request, local_dir, function) ? 1 : 0;
    if (is_local_container_like(type)) {
        std::string path;
        return local_container_dir(request, &path) &&
                       copy_out(path, local_dir, NODELINK_CONTAINER_DIR_SIZE, function, "local_dir")
                   ? 1
                   : 0;
    }
    if (!is_stored_remotely(type)) return bad_type(function, type);
    if (session == nullptr) return param_error(function, "session");
    // The files arrive in their new directory, and are named there.
    std::string dir = unique_dir("nodelink_container");
    if (dir.empty()) return 0;
    Message message;
    cvm_message* m = nullptr;
    bool ok =
        prepare_query(message, API_REQUEST_QUERY, API_REQUEST_RETRIEVE_CONTAINER) &&
        cvm_set_temp_dir((m = message.get()), dir.c_str()) && cvm_set_base_dir(m, dir.c_str()) &&
        add_request(m, API_REQUEST_OBJECT_TYPE, API_REQUEST_OBJECT_NAME, request) &&
        exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
        expect_code(m, API_ANSWER_RETRIEVE_CONTAINER) && take_container_files(m, dir, function) &&
        copy_out(dir, local_dir, NODELINK_CONTAINER_DIR_SIZE, function, "local_dir");
    if (!ok) remove_tree(dir);
    return ok ? 1 : 0;
}

int nodelink_store_copy_container(nodelink_session* session, const nodelink_object_request* request,
                                  const char* source_dir, int local) {
    const char* function = "nodelink_store_container";
    if (request == nullptr) return param_error(function, "request");
    if (source_dir == nullptr) return param_error(function, "source_dir");
    if (local) {
        if (!is_local_container_like(request->object_type))
            return bad_type(function, request->object_type);
        return store_local(request, source_dir) ? 1 : 0;
    }
    if (!is_stored_remotely(request->object_type)) return bad_type(function, request->object_type);
    return store_remote(session, request, source_dir) ? 1 : 0;
}

int nodelink_store_container(nodelink_session* session, const nodelink_object_request* request,
                             const char* source_dir) {
    if (request == nullptr) return param_error("nodelink_store_container", "request");
    return nodelink_store_copy_container(session, request, source_dir,
                                         is_local_container_like(request->object_type) ? 1 : 0);
}

int nodelink_delete_container(nodelink_session* session, const nodelink_object_request* request) {
    const char* function = "nodelink_delete_container";
    if (request == nullptr) return param_error(function, "request");
    int found = 0;
    if (!nodelink_is_container(session, request, &found)) return 0;
    if (!found) {
        does_not_exist(request);  // not an error: the message stays for the caller
        return 1;
    }
    uint32_t type = request->object_type;
    if (const AccountDefaults* own = account_defaults(type))
        return delete_account_defaults(*own) ? 1 : 0;
    if (is_local_container_like(type)) {
        std::string path;
        return local_container_dir(request, &path) && container_remove(path.c_str()) ? 1 : 0;
    }
    if (!is_stored_remotely(type)) return bad_type(function, type);
    if (session == nullptr) return param_error(function, "session");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_SET, API_REQUEST_DELETE_CONTAINER) &&
              add_request((m = message.get()), API_REQUEST_OBJECT_TYPE, API_REQUEST_OBJECT_NAME,
                          request) &&
              exchange(session, m);
    return ok ? 1 : 0;
}

int nodelink_update_container(nodelink_session* session, int action,
                              const nodelink_object_request* request,
                              const nodelink_object_request* target, const char* temp_dir) {
    const char* function = "nodelink_update_container";
    if (request == nullptr || request->object_name == nullptr)
        return param_error(function, "request");
    bool moves = action == VX_RENAME || action == VX_COPY;
    if (moves && (target == nullptr || target->object_name == nullptr))
        return param_error(function, "target");
    if (!moves && action != VX_UPDATE) return param_error(function, "action");
    if (action == VX_UPDATE && request->object_type == VX_CONTAINER_LOCAL) return 1;
    if (session == nullptr && (request->object_type != VX_CONTAINER_LOCAL || !moves ||
                               target->object_type != VX_CONTAINER_LOCAL))
        return param_error(function, "session");
    int request_exists = 0;
    int target_exists = 0;
    if (!nodelink_is_container(session, request, &request_exists)) return 0;
    if (moves && !nodelink_is_container(session, target, &target_exists)) return 0;

    if (action == VX_UPDATE) {
        if (temp_dir == nullptr) return param_error(function, "temp_dir");
        if (!request_exists) return does_not_exist(request);
        if (gf_is_dir(temp_dir) != 1) return param_error(function, "temp_dir");
        return nodelink_store_container(session, request, temp_dir);
    }
    if (!request_exists) return does_not_exist(request);
    if (target_exists) {
        err_set_error(ERR_GENERAL, (std::string(kind_word(target->object_type)) + " <" +
                                    name_of(target) + "> already exists")
                                       .c_str());
        return 0;
    }
    bool request_remote = is_remote_pair_type(request->object_type);
    bool target_remote = is_remote_pair_type(target->object_type);
    bool request_local = request->object_type == VX_CONTAINER_LOCAL;
    bool target_local = target->object_type == VX_CONTAINER_LOCAL;
    if (!request_remote && !request_local) return bad_type(function, request->object_type);
    if (!target_remote && !target_local) return bad_type(function, target->object_type);
    if (request_remote && target_remote)
        return rename_or_copy_remote(session, action, request, target);
    if (request_remote) return remote_to_local(session, action, request, target);
    if (target_remote) return local_to_remote(session, action, request, target);
    return local_to_local(action, request, target);
}

stored_object_search_context* nodelink_init_stored_container_enum(nodelink_session* session,
                                                                  uint32_t type_mask) {
    const char* function = "nodelink_init_stored_container_enum";
    auto* context = new (std::nothrow) stored_object_search_context();
    if (context == nullptr) {
        memory_error(function, __LINE__);
        return nullptr;
    }
    bool ok = true;
    if (type_mask & VX_CONTAINER_LOCAL) {
        list_local_containers(context);
    } else if (type_mask & (VX_CONTAINER_USER_SPECIFIC | VX_CONTAINER_COMMON)) {
        Message message;
        cvm_message* m = nullptr;
        ok = (session != nullptr || param_error(function, "session")) &&
             prepare_query(message, API_REQUEST_QUERY, API_REQUEST_OBJECT_LIST) &&
             cvm_set_int((m = message.get()), API_REQUEST_OBJECT_TYPE, type_mask) &&
             exchange(session, m) && expect_code(m, API_ANSWER_QUERY) &&
             expect_code(m, API_ANSWER_OBJECT_LIST) && read_object_records(m, context);
    } else {
        ok = param_error(function, "type_mask");
    }
    if (ok) return context;
    delete context;
    return nullptr;
}

nodelink_stored_container* nodelink_get_next_stored_container(
    stored_object_search_context* context) {
    if (context == nullptr || context->position >= context->records.size()) return nullptr;
    const auto& record = context->records[context->position++];
    // One block: the record, then its two texts.
    size_t name_size = record.name.size() + 1;
    size_t size = sizeof(nodelink_stored_container) + name_size + record.description.size() + 1;
    auto* result = static_cast<nodelink_stored_container*>(std::malloc(size));
    if (result == nullptr) {
        memory_error("nodelink_get_next_stored_container", __LINE__);
        return nullptr;
    }
    char* texts = reinterpret_cast<char*>(result + 1);
    std::memcpy(texts, record.name.c_str(), name_size);
    std::memcpy(texts + name_size, record.description.c_str(), record.description.size() + 1);
    result->object_type = record.type;
    result->name = texts;
    result->description = texts + name_size;
    result->jobs_count = record.jobs_count;
    return result;
}

int nodelink_restart_stored_container_enum(stored_object_search_context* context) {
    return nodelink_restart_stored_object_enum(context);
}

int nodelink_close_stored_container_enum(stored_object_search_context* context) {
    return nodelink_close_stored_object_enum(context);
}
