// Kill lists: the processes a job started, so that they can be stopped
// with the job. Each command reads, changes and writes the whole list
// under the list's exclusive lock, so programs of one job can share it.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/gen_files.h"
#include "platform/process.h"
#include "runner_internal.h"
#include "trace.h"
#include "vx_config_file.h"

namespace process = vx::platform::process;
using vx::api::Entry;
using vx::api::State;

namespace {

constexpr const char* kFileName = "kill_list.rpl";
constexpr const char* kRegular = "Regular___+";
constexpr const char* kNoRecover = "NoRecover_+";
constexpr size_t kKindLength = 11;
constexpr size_t kIdEnd = kKindLength + process::kUniqueIdLength;

constexpr cf_key_def kTable[] = {
    {1, "Kill List Params", CF_TYPE_SECTION, "", 0, CF_FLAG_FIELD, nullptr},
    {VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES, "Kill List Unique Pids And Image Names", CF_TYPE_ML_STRING,
     "", 0, CF_FLAG_FIELD, nullptr},
    {-1, nullptr, 0, nullptr, 0, 0, nullptr},
};
constexpr int kTableRows = 2;

#define KILL_TRACE(...) vx_trace(DBG_BIT_API, __VA_ARGS__)

// What a command works on besides the list.
struct Request {
    int command = 0;
    std::string id;     // adding and removing
    std::string image;  // adding, removing and killing by image
};

bool is_kill(int command) {
    return command == KILL_LIST_COMMAND_KILL || command == KILL_LIST_COMMAND_KILL_IMAGE ||
           command == KILL_LIST_COMMAND_KILL_NO_RECOVER;
}

// Whether the process runs the program an image path names (a bare image
// name is not checked: it names no file).
bool runs_image(pid_t pid, const std::string& image) {
    if (image.find('/') == std::string::npos) return true;
    char resolved[PATH_MAX];
    std::string program = vx::api::program_of(pid);
    return !program.empty() && realpath(image.c_str(), resolved) != nullptr && program == resolved;
}

// Kills the process a listed id names. False only when it still runs and
// could not be killed; a process that ended, whose pid another process has
// now, or (killing by image) that no longer runs the listed program, is
// gone for the list.
bool kill_listed(const std::string& id, const std::string& image) {
    process::Match match = process::match_unique_id(id);
    if (match != process::Match::kRunning) {
        KILL_TRACE("kill list - %s %s\n", id.c_str(),
                   match == process::Match::kGone ? "has ended" : "names another process now");
        return true;
    }
    pid_t pid = 0;
    uint64_t start = 0;
    if (!image.empty() && process::parse_unique_id(id, &pid, &start) && !runs_image(pid, image)) {
        KILL_TRACE("kill list - %s no longer runs <%s>\n", id.c_str(), image.c_str());
        return true;
    }
    GAhandle handle = -1;
    int exists = 0;
    if (!api_create_handle_from_unique_id(&handle, id.c_str(), nullptr, &exists)) {
        return exists == 0 || process::match_unique_id(id) != process::Match::kRunning;
    }
    bool killed = api_kill_process(handle, 0) != 0;
    api_free_handle(handle);
    return killed;
}

// Whether a kill command takes the line: its kind, and for a kill by image
// its image name.
bool kill_takes(const Request& request, const std::string& line) {
    if (line.size() < kIdEnd) return false;
    uint64_t start = 0;
    pid_t pid = 0;
    if (!process::parse_unique_id(
            std::string_view(line).substr(kKindLength, process::kUniqueIdLength), &pid, &start)) {
        return false;
    }
    if (request.command == KILL_LIST_COMMAND_KILL_IMAGE) {
        return line.compare(kIdEnd, std::string::npos, request.image) == 0;
    }
    const char* kind = request.command == KILL_LIST_COMMAND_KILL ? kRegular : kNoRecover;
    return line.compare(0, kKindLength, kind) == 0;
}

// Applies the command to the lines; false when the command failed (the
// lines are not written then). *changed tells whether to write them.
bool apply(const Request& request, std::vector<std::string>& lines, bool* changed) {
    if (request.command == KILL_LIST_COMMAND_ADD ||
        request.command == KILL_LIST_COMMAND_ADD_NO_RECOVER) {
        const char* kind = request.command == KILL_LIST_COMMAND_ADD ? kRegular : kNoRecover;
        lines.push_back(kind + request.id + request.image);
        *changed = true;
        return true;
    }
    if (request.command == KILL_LIST_COMMAND_REMOVE) {
        size_t before = lines.size();
        std::erase_if(lines, [&](const std::string& line) {
            return line == kRegular + request.id + request.image ||
                   line == kNoRecover + request.id + request.image;
        });
        *changed = lines.size() != before;
        return true;
    }
    bool all_killed = true;
    bool by_image = request.command == KILL_LIST_COMMAND_KILL_IMAGE;
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (!kill_takes(request, line)) {
            kept.push_back(line);
        } else if (!kill_listed(line.substr(kKindLength, process::kUniqueIdLength),
                                by_image ? request.image : std::string())) {
            all_killed = false;  // it still runs: it stays listed
            kept.push_back(line);
        }
    }
    *changed = kept.size() != lines.size();
    lines.swap(kept);
    return all_killed;
}

class KillListFile {
  public:
    KillListFile() = default;
    ~KillListFile() { conf_free_handle(&handle_); }
    KillListFile(const KillListFile&) = delete;
    KillListFile& operator=(const KillListFile&) = delete;

    bool read(const std::string& path, std::vector<std::string>* lines) {
        if (!conf_allocate_handle(&handle_) || !conf_set_table(handle_, kTable, kTableRows) ||
            !conf_read_file_to_handle(handle_, path.c_str())) {
            return false;
        }
        char** list = nullptr;
        if (!conf_get_ml_string_field_by_const(handle_, VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES,
                                               &list)) {
            return false;
        }
        for (char** at = list; at != nullptr && *at != nullptr; ++at) {
            if (**at != '\0') lines->emplace_back(*at);
        }
        return true;
    }

    bool write(const std::string& path, const std::vector<std::string>& lines) {
        std::vector<char*> list;
        for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
        list.push_back(nullptr);
        return conf_set_ml_string_field_by_const(handle_, VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES,
                                                 list.data(), nullptr) &&
               conf_write(handle_, path.c_str());
    }

  private:
    conf_handle* handle_ = nullptr;
};

int run_command(const std::string& directory, const Request& request) {
    if (directory.empty()) {
        KILL_TRACE("kill list - no job directory for command %d\n", request.command);
        return 0;
    }
    std::string path = directory;
    if (path.back() != '/') path += '/';
    path += kFileName;
    if (!gf_file_exist_no_error(path.c_str())) return 1;  // the job keeps no list
    // One exclusive lock over the read, the change and the write; the file
    // itself is then read and written without taking the lock again.
    vx::conf::LockFile lock;
    if (!lock.take(path.c_str(), true)) return 0;
    KillListFile file;
    std::vector<std::string> lines;
    if (!file.read(path, &lines)) {
        KILL_TRACE("kill list - cannot read <%s>\n", path.c_str());
        return 0;
    }
    bool changed = false;
    bool ok = apply(request, lines, &changed);
    if (changed && !file.write(path, lines)) {
        KILL_TRACE("kill list - cannot write <%s>\n", path.c_str());
        return 0;
    }
    if (!ok) KILL_TRACE("kill list - a listed process could not be killed\n");
    return ok ? 1 : 0;
}

// The unique id of the handle's process, kept on the handle: the process
// may have been reaped by the time its line is removed.
bool handle_unique_id(GAhandle handle, Entry& entry, std::string* id) {
    if (entry.unique_id.empty()) {
        char text[API_UNIQUE_ID_LENGTH + 1] = {};
        if (!api_get_process_unique_id(handle, text)) return false;
        entry.unique_id = text;
    }
    *id = entry.unique_id;
    return true;
}

}  // namespace

namespace vx::api {

void add_to_kill_list(GAhandle handle) {
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return;
    int command = entry->kill_list == API_KILL_LIST_NO_RECOVER ? KILL_LIST_COMMAND_ADD_NO_RECOVER
                                                               : KILL_LIST_COMMAND_ADD;
    if (!api_handle_kill_list(handle, command)) {
        KILL_TRACE("add_to_kill_list() - handle %d not listed\n", handle);
    }
}

int remove_from_kill_list(State*, GAhandle handle, Entry*) {
    return api_handle_kill_list(handle, KILL_LIST_COMMAND_REMOVE);
}

}  // namespace vx::api

const cf_key_def* vx_get_kill_list_cf_table(void) {
    return kTable;
}

int vx_get_kill_list_cf_keys_number(void) {
    return kTableRows;
}

int api_set_kill_list_ind(GAhandle handle, const char* job_directory, int indicator) {
    State* state = vx::api::local_state();
    if (state == nullptr || !state->initialised || handle < 1 ||
        static_cast<size_t>(handle) >= state->table.size()) {
        return 1;  // no check of the handle
    }
    Entry& entry = *state->table[handle];
    entry.kill_list = indicator;
    if (indicator != 0 && job_directory != nullptr) entry.kill_list_dir = job_directory;
    return 1;
}

int api_handle_kill_list(GAhandle handle, int command) {
    State* state = vx::api::local_state();
    Entry* entry = vx::api::active_entry(state, handle);
    if (entry == nullptr || command < 0 || command > KILL_LIST_COMMAND_KILL_NO_RECOVER) return 0;
    if (!is_kill(command) && entry->kill_list == API_KILL_LIST_NONE) return 1;
    try {
        Request request;
        request.command = command;
        request.image = entry->image_name;
        std::string directory = entry->kill_list_dir;
        if (command == KILL_LIST_COMMAND_KILL || command == KILL_LIST_COMMAND_KILL_NO_RECOVER) {
            directory = entry->directory.value_or("");
        } else if (!is_kill(command) && !handle_unique_id(handle, *entry, &request.id)) {
            return 0;
        }
        return run_command(directory, request);
    } catch (const std::bad_alloc&) {
        KILL_TRACE("api_handle_kill_list() - out of memory\n");
        return 0;
    }
}

int api_handle_kill_list_without_handle(int pid, const char* image_name, const char* job_directory,
                                        int command) {
    if (!is_kill(command)) {
        // Listing or unlisting another process needs its unique id, which
        // is not asked for here.
        KILL_TRACE("kill list - command %d refused without a handle (pid %d)\n", command, pid);
        return 0;
    }
    try {
        Request request;
        request.command = command;
        request.image = image_name != nullptr ? image_name : "";
        return run_command(job_directory != nullptr ? job_directory : "", request);
    } catch (const std::bad_alloc&) {
        KILL_TRACE("api_handle_kill_list_without_handle() - out of memory\n");
        return 0;
    }
}
