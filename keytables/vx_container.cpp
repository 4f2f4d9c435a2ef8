// Job containers: a directory holding one job file per job and the
// container file "<name>.mcf" that lists the jobs with their names,
// descriptions and directions; copying, renaming and removing whole
// containers; removing job files the container no longer lists.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace {

constexpr int kMaxJobs = CONTAINER_MAX_JOBS;
constexpr int kDirProtection = 511;  // 0777, less the umask
constexpr uint32_t kTrace = 0x20000;

enum ContainerKey : int32_t {
    kJobsSection = 1,
    kJobFiles = 2,
    kJobNames = 3,
    kJobDescriptions = 4,
    kJobTypes = 5,
    kContainerName = 6,
    kContainerDescription = 7,
};

const cf_key_def kContainerTable[] = {
    {kJobsSection, "Jobs", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kJobFiles, "Job files", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kJobNames, "Job names", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kJobDescriptions, "Job description", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kJobTypes, "Job types", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kContainerName, "Container name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kContainerDescription, "Container description", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD,
     nullptr},
};

int params(const char* function, const char* argument) {
    err_set_error(ERR_GEN_PARAMS, function, argument);
    return 0;
}

int memory(const char* function, int line) {
    err_add_error(ERR_GEN_MEMORY, function, "vx_container", line);
    return 0;
}

char* copy_text(const char* text) {
    return strdup(text != nullptr ? text : "");
}

void free_entry(container_job* job) {
    std::free(job->file_name);
    std::free(job->job_name);
    std::free(job->job_description);
    *job = container_job{};
}

// The text after the last "/" (the whole text when it has none).
std::string last_component(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_regular(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// The entries of a directory but "." and "..".
std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return names;
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

}  // namespace

struct container_handle {
    int modified = 0;
    int job_count = 0;
    int open = 0;
    conf_handle* config = nullptr;
    char* name = nullptr;
    char* directory = nullptr;
    container_job jobs[CONTAINER_MAX_JOBS] = {};
    // Each path function's result stays the handle's, so threads holding
    // handles of their own never share a buffer.
    std::string container_file;
    std::string job_file;
    std::string new_job_file;
};

extern "C" {

KEYTABLES_API const cf_key_def* GetContainerTable(void) {
    return kContainerTable;
}

KEYTABLES_API int32_t GetContainerTableNum(void) {
    return static_cast<int32_t>(sizeof kContainerTable / sizeof kContainerTable[0]);
}

KEYTABLES_API int keytables_is_path_component(const char* name) {
    if (name == nullptr || *name == '\0') return 0;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    return std::strchr(name, '/') == nullptr ? 1 : 0;
}

KEYTABLES_API const char* get_container_filename(container_handle* handle) {
    if (handle == nullptr) {
        params("get_container_filename", "handle");
        return nullptr;
    }
    handle->container_file = std::string(handle->directory) + "/" + handle->name + ".mcf";
    return handle->container_file.c_str();
}

KEYTABLES_API const char* get_container_job_filename(container_handle* handle, int index) {
    if (handle == nullptr || index < 0 || index >= handle->job_count) {
        params("get_container_job_filename", handle == nullptr ? "handle" : "index");
        return nullptr;
    }
    const char* base = handle->jobs[index].file_name;
    if (!keytables_is_path_component(base)) {
        params("get_container_job_filename", "job_file_name");
        return nullptr;
    }
    handle->job_file = std::string(handle->directory) + "/" + base + ".cf";
    return handle->job_file.c_str();
}

KEYTABLES_API const char* create_container_job_filename(container_handle* handle,
                                                        const char* base_name) {
    if (handle == nullptr || !keytables_is_path_component(base_name)) {
        params("create_container_job_filename", handle == nullptr ? "handle" : "job_file_name");
        return nullptr;
    }
    handle->new_job_file = std::string(handle->directory) + "/" + base_name + ".cf";
    return handle->new_job_file.c_str();
}

KEYTABLES_API int get_container_job_names(container_handle* handle) {
    if (handle == nullptr || handle->config == nullptr)
        return params("get_container_job_names", handle == nullptr ? "handle" : "context");
    char** files = nullptr;
    if (!conf_get_ml_string_field_by_const(handle->config, kJobFiles, &files)) return 0;
    int count = ml_list_count(files);
    if (count > kMaxJobs) {
        err_set_error(ERR_GEN_GENERAL,
                      "the container lists more than 1000 job files, more than it may hold");
        return 0;
    }
    for (int i = 0; i < handle->job_count; ++i) free_entry(&handle->jobs[i]);
    handle->job_count = 0;
    for (int i = 0; i < count; ++i) {
        if (!keytables_is_path_component(files[i]))
            return params("get_container_job_names", "job_file_name");
        handle->jobs[i].file_name = copy_text(files[i]);
        handle->jobs[i].present = 1;
        handle->job_count = i + 1;
        if (handle->jobs[i].file_name == nullptr)
            return memory("get_container_job_names", __LINE__);
    }
    char** names = nullptr;
    char** descriptions = nullptr;
    char** types = nullptr;
    if (!conf_get_ml_string_field_by_const(handle->config, kJobNames, &names) ||
        !conf_get_ml_string_field_by_const(handle->config, kJobDescriptions, &descriptions) ||
        !conf_get_ml_string_field_by_const(handle->config, kJobTypes, &types))
        return 0;
    int name_count = ml_list_count(names);
    int description_count = ml_list_count(descriptions);
    int type_count = ml_list_count(types);
    for (int i = 0; i < count; ++i) {
        container_job& job = handle->jobs[i];
        if (i < name_count && (job.job_name = copy_text(names[i])) == nullptr)
            return memory("get_container_job_names", __LINE__);
        if (i < description_count && (job.job_description = copy_text(descriptions[i])) == nullptr)
            return memory("get_container_job_names", __LINE__);
        // Only the exact text "TRUE" is an upload.
        job.job_type = i < type_count && std::strcmp(types[i], "TRUE") == 0 ? 1 : 0;
    }
    return 1;
}

KEYTABLES_API int container_allocate_handle(container_handle** out, const char* directory,
                                            const char* name) {
    if (out == nullptr) return params("container_allocate_handle", "handle");
    *out = nullptr;
    if (directory == nullptr) return params("container_allocate_handle", "directory");
    if (!keytables_is_path_component(name))
        return params("container_allocate_handle", "container_name");
    auto* handle = new (std::nothrow) container_handle();
    if (handle == nullptr) return memory("container_allocate_handle", __LINE__);
    handle->directory = copy_text(directory);
    handle->name = copy_text(name);
    *out = handle;
    if (handle->directory == nullptr || handle->name == nullptr)
        return memory("container_allocate_handle", __LINE__);
    if (!conf_allocate_handle(&handle->config) ||
        !conf_set_table(handle->config, kContainerTable, GetContainerTableNum()))
        return 0;
    const char* file = get_container_filename(handle);
    if (gf_file_exist_no_error(file) &&
        (!conf_read_file_to_handle(handle->config, file) || !get_container_job_names(handle)))
        return 0;
    handle->open = 1;
    return 1;
}

KEYTABLES_API int container_free_handle(container_handle* handle) {
    if (handle == nullptr) return params("container_free_handle", "handle");
    for (int i = 0; i < handle->job_count; ++i) free_entry(&handle->jobs[i]);
    std::free(handle->directory);
    std::free(handle->name);
    conf_free_handle(&handle->config);
    delete handle;
    return 1;
}

KEYTABLES_API int create_container_dir(container_handle* handle) {
    if (handle == nullptr) return params("create_container_dir", "handle");
    if (gf_is_dir(handle->directory) == 1) return 1;
    return gf_make_path(handle->directory, kDirProtection);
}

KEYTABLES_API int close_container_file(container_handle* handle) {
    if (handle == nullptr) return params("close_container_file", "handle");
    if (!handle->open) return 1;
    if (!create_container_dir(handle)) return 0;
    int result = 1;
    if (handle->modified && handle->config != nullptr) {
        const char* file = get_container_filename(handle);
        result = conf_write(handle->config, file);
        if (!result)
            new_dbg_str(kTrace, "close_container_file - error - conf_write() <%s> \n", file);
    }
    conf_free_handle(&handle->config);
    handle->open = 0;
    return result;
}

KEYTABLES_API int get_container_name(container_handle* handle, char** name) {
    if (handle == nullptr || name == nullptr) return params("get_container_name", "handle");
    *name = handle->name;
    return 1;
}

KEYTABLES_API int set_container_name(container_handle* handle, const char* text) {
    if (handle == nullptr || handle->config == nullptr)
        return params("set_container_name", handle == nullptr ? "handle" : "context");
    if (!conf_set_string_field_by_const(handle->config, kContainerName, text)) return 0;
    handle->modified = 1;
    return 1;
}

KEYTABLES_API int get_container_description(container_handle* handle, char** text) {
    if (handle == nullptr || handle->config == nullptr || text == nullptr)
        return params("get_container_description", handle == nullptr ? "handle" : "context");
    return conf_get_string_field_by_const(handle->config, kContainerDescription, text);
}

KEYTABLES_API int set_container_description(container_handle* handle, const char* text) {
    if (handle == nullptr || handle->config == nullptr)
        return params("set_container_description", handle == nullptr ? "handle" : "context");
    if (!conf_set_string_field_by_const(handle->config, kContainerDescription, text)) return 0;
    handle->modified = 1;
    return 1;
}

KEYTABLES_API const char* get_container_directory_name(container_handle* handle) {
    return handle != nullptr ? handle->directory : nullptr;
}

KEYTABLES_API int get_container_number_of_jobs(container_handle* handle) {
    return handle != nullptr ? handle->job_count : 0;
}

KEYTABLES_API int add_container_job(container_handle* handle, const char* file_name,
                                    const char* job_name, const char* description, int type) {
    if (handle == nullptr) return params("add_container_job", "handle");
    if (!keytables_is_path_component(file_name))
        return params("add_container_job", "job_file_name");
    if (handle->job_count >= kMaxJobs) return 0;
    container_job& job = handle->jobs[handle->job_count];
    job.file_name = copy_text(file_name);
    job.job_name = copy_text(job_name);
    job.job_description = copy_text(description);
    job.job_type = type;
    job.present = 1;
    if (job.file_name == nullptr || job.job_name == nullptr || job.job_description == nullptr) {
        free_entry(&job);
        return memory("add_container_job", __LINE__);
    }
    ++handle->job_count;
    handle->modified = 1;
    return 1;
}

KEYTABLES_API int update_container_job(container_handle* handle, const char* job_name,
                                       const char* description, int index) {
    if (handle == nullptr) return params("update_container_job", "handle");
    if (index < 0 || index >= handle->job_count) return params("update_container_job", "index");
    container_job& job = handle->jobs[index];
    char* name = copy_text(job_name);
    char* text = copy_text(description);
    if (name == nullptr || text == nullptr) {
        std::free(name);
        std::free(text);
        return memory("update_container_job", __LINE__);
    }
    std::free(job.job_name);
    std::free(job.job_description);
    job.job_name = name;
    job.job_description = text;
    job.present = 1;
    handle->modified = 1;
    return 1;
}

KEYTABLES_API int remove_container_job(container_handle* handle, int index) {
    if (handle == nullptr) return params("remove_container_job", "handle");
    if (index < 0 || index >= handle->job_count) return params("remove_container_job", "index");
    handle->jobs[index].present = 0;
    handle->modified = 1;
    return 1;
}

KEYTABLES_API int container_arrange_job_table(container_handle* handle) {
    if (handle == nullptr) return params("container_arrange_job_table", "handle");
    int kept = 0;
    for (int i = 0; i < handle->job_count; ++i) {
        if (!handle->jobs[i].present) {
            free_entry(&handle->jobs[i]);
            continue;
        }
        if (kept != i) {
            handle->jobs[kept] = handle->jobs[i];
            handle->jobs[i] = container_job{};
        }
        ++kept;
    }
    handle->job_count = kept;
    return 1;
}

KEYTABLES_API const char* container_get_job(container_handle* handle, int index) {
    if (handle == nullptr || index < 0 || index >= handle->job_count) return nullptr;
    return handle->jobs[index].file_name;
}

KEYTABLES_API int get_container_job_data(container_handle* handle, int index,
                                         container_job** entry) {
    if (handle == nullptr || entry == nullptr) return params("get_container_job_data", "handle");
    if (index < 0 || index >= handle->job_count) return params("get_container_job_data", "index");
    *entry = &handle->jobs[index];
    return 1;
}

KEYTABLES_API int set_container_job_names(container_handle* handle) {
    if (handle == nullptr || handle->config == nullptr)
        return params("set_container_job_names", handle == nullptr ? "handle" : "context");
    std::vector<char*> files;
    std::vector<char*> names;
    std::vector<char*> descriptions;
    std::vector<char*> types;
    static char kUpload[] = "TRUE";
    static char kDownload[] = "FALSE";
    static char kEmpty[] = "";
    for (int i = 0; i < handle->job_count; ++i) {
        const container_job& job = handle->jobs[i];
        files.push_back(job.file_name != nullptr ? job.file_name : kEmpty);
        names.push_back(job.job_name != nullptr ? job.job_name : kEmpty);
        descriptions.push_back(job.job_description != nullptr ? job.job_description : kEmpty);
        types.push_back(job.job_type != 0 ? kUpload : kDownload);
    }
    for (auto* list : {&files, &names, &descriptions, &types}) list->push_back(nullptr);
    if (!conf_set_ml_string_field_by_const(handle->config, kJobFiles, files.data(), nullptr) ||
        !conf_set_ml_string_field_by_const(handle->config, kJobNames, names.data(), nullptr) ||
        !conf_set_ml_string_field_by_const(handle->config, kJobDescriptions, descriptions.data(),
                                           nullptr) ||
        !conf_set_ml_string_field_by_const(handle->config, kJobTypes, types.data(), nullptr))
        return 0;
    handle->modified = 1;
    return 1;
}

KEYTABLES_API int change_container_name(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return 0;
    std::string old_name = last_component(from);
    std::string new_name = last_component(to);
    if (!keytables_is_path_component(new_name.c_str())) return 0;
    std::string old_file = std::string(to) + "/" + old_name + ".mcf";
    std::string new_file = std::string(to) + "/" + new_name + ".mcf";
    if (old_file != new_file && !gf_rename_plain_file(old_file.c_str(), new_file.c_str())) return 0;
    container_handle* handle = nullptr;
    int ok = container_allocate_handle(&handle, to, new_name.c_str()) &&
             set_container_name(handle, new_name.c_str()) && close_container_file(handle);
    if (handle != nullptr) container_free_handle(handle);
    return ok ? 1 : 0;
}

KEYTABLES_API int container_copy(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        new_dbg_str(kTrace, "error - 'from' or 'to' directories are NULL\n");
        return 0;
    }
    if (gf_is_dir(from) != 1) {
        new_dbg_str(kTrace, "error - gf_is_dir() <%s> is not a dir\n", from);
        return 0;
    }
    if (::access(from, R_OK | X_OK) != 0) {
        new_dbg_str(kTrace, "error - access for reading <%s> \n", from);
        return 0;
    }
    if (gf_is_dir(to) != 1 && !gf_make_path(to, kDirProtection)) {
        new_dbg_str(kTrace, "error - mkdir <%s> \n", to);
        return 0;
    }
    // Regular files only: a link in a container would copy what it points at.
    for (const std::string& name : list_dir(from)) {
        std::string source = std::string(from) + "/" + name;
        if (!is_regular(source)) continue;
        gf_copy_plain_file(source.c_str(), (std::string(to) + "/" + name).c_str());
    }
    return change_container_name(from, to);
}

KEYTABLES_API int container_rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return 0;
    if (!gf_rename_plain_file(from, to)) return 0;
    return change_container_name(from, to);
}

KEYTABLES_API int container_remove(const char* directory) {
    if (directory == nullptr) return 0;
    return gf_remove_recursive(directory, 1);
}

KEYTABLES_API int container_job_files_remove(container_handle* handle) {
    if (handle == nullptr || handle->config == nullptr)
        return params("container_job_files_remove", handle == nullptr ? "handle" : "context");
    int count = handle->job_count;
    if (!get_container_job_names(handle)) return 0;
    if (count > handle->job_count) count = handle->job_count;
    std::string container_file = get_container_filename(handle);
    std::vector<std::string> kept{container_file};
    for (int i = 0; i < count; ++i) {
        const char* file = get_container_job_filename(handle, i);
        if (file != nullptr) kept.emplace_back(file);
    }
    for (const std::string& name : list_dir(handle->directory)) {
        std::string path = std::string(handle->directory) + "/" + name;
        if (!is_regular(path)) continue;  // only the container's own files go
        bool listed = false;
        for (const std::string& keep : kept) listed = listed || keep == path;
        if (listed) continue;
        gf_handle file = 0;
        if (!gf_allocate_handle(&file)) return 0;
        bool ok = gf_set_file_name(file, path.c_str());
        if (ok && gf_is_file_opened(file)) {
            new_dbg_str(kTrace,
                        "error -  gf_is_file_opened() return that job is running nad open \n");
            ok = false;
        }
        gf_free_handle(file);
        if (!ok || !gf_delete_plain_file(path.c_str())) return 0;
    }
    return 1;
}

}  // extern "C"
