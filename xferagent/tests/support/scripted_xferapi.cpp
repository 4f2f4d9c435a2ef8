// A scripted command library for tests of the transfer agent and of the job
// engine's streams: zlane_do_command replays a script of events and ends
// with the script's status. The script is the file named by XFERAPI_SCRIPT,
// else "script_<name of VANTORIX_CONFIG_FILE>" in CV_HOME_DIR, else
// "script_default" there; without one the command succeeds at once. Every
// command line is appended to "xferapi_commands.log" in CV_HOME_DIR.
//
// Script lines, fields separated by tabs:
//   update <source> <target> <bytes>    event 3 kind 2
//   end <1|0> <name> [error]            event 3 kind 8
//   counters <copied> <failed> <bytes>  event 4
//   count <n>                           n counters events: 1..n files, 10 bytes each
//   other                               an event of an unknown type
//   sleep <ms>
//   wait_file <path> <ms>               waits until the file exists
//   exit <code>                         ends the process at once
//   repeat <n> <line...>                the rest of the line n times
//   status <status> [message]           event 5 and the command's result
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xferapi.h"

namespace {

zlane_user_monitor_routine g_routine = nullptr;
std::string g_last_message;

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    return fields;
}

std::string field(const std::vector<std::string>& fields, size_t index) {
    return index < fields.size() ? fields[index] : "";
}

void deliver(int event, void* data) {
    if (g_routine) g_routine(event, data);
}

std::string script_path() {
    if (const char* script = getenv("XFERAPI_SCRIPT")) return script;
    const char* home = getenv("CV_HOME_DIR");
    if (!home) return "";
    std::string name = "default";
    if (const char* config = getenv("VANTORIX_CONFIG_FILE")) {
        name = config;
        name = name.substr(name.find_last_of('/') + 1);
    }
    std::string path = std::string(home) + "/script_" + name;
    if (access(path.c_str(), R_OK) == 0) return path;
    return std::string(home) + "/script_default";
}

void record_command(const char* command_line) {
    const char* home = getenv("CV_HOME_DIR");
    if (!home) return;
    const char* config = getenv("VANTORIX_CONFIG_FILE");
    std::ofstream log(std::string(home) + "/xferapi_commands.log", std::ios::app);
    log << (config ? config : "") << '\t' << command_line << '\n';
}

void wait_for_file(const std::string& path, int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Plays one line; true with *status set when it ends the command.
bool play(const std::vector<std::string>& fields, int* status) {
    const std::string verb = field(fields, 0);
    if (verb == "update") {
        std::string source = field(fields, 1), target = field(fields, 2), bytes = field(fields, 3);
        xferapi_update_record update{};
        update.source = source.c_str();
        update.target = target.c_str();
        update.file_size = bytes.c_str();
        update.bytes_done = bytes.c_str();
        xferapi_file_event event{XFERAPI_FILE_UPDATE, &update};
        deliver(XFERAPI_EVENT_FILE, &event);
    } else if (verb == "end") {
        std::string name = field(fields, 2), error = field(fields, 3);
        xferapi_file_end_record end{name.c_str(), name.c_str(), atoi(field(fields, 1).c_str()),
                                    error.empty() ? nullptr : error.c_str()};
        xferapi_file_event event{XFERAPI_FILE_END, &end};
        deliver(XFERAPI_EVENT_FILE, &event);
    } else if (verb == "counters") {
        std::string bytes = field(fields, 3);
        xferapi_counters_record counters{};
        counters.files_transferred = atoi(field(fields, 1).c_str());
        counters.files_failed = atoi(field(fields, 2).c_str());
        counters.bytes_transferred_text = bytes.c_str();
        deliver(XFERAPI_EVENT_COUNTERS, &counters);
    } else if (verb == "count") {
        for (int i = 1; i <= atoi(field(fields, 1).c_str()); ++i) {
            std::string bytes = std::to_string(i * 10);
            xferapi_counters_record counters{};
            counters.files_transferred = i;
            counters.bytes_transferred_text = bytes.c_str();
            deliver(XFERAPI_EVENT_COUNTERS, &counters);
        }
    } else if (verb == "other") {
        int nothing = 0;
        deliver(9, &nothing);
    } else if (verb == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(atoi(field(fields, 1).c_str())));
    } else if (verb == "wait_file") {
        wait_for_file(field(fields, 1), atoi(field(fields, 2).c_str()));
    } else if (verb == "exit") {
        _exit(atoi(field(fields, 1).c_str()));
    } else if (verb == "repeat") {
        std::vector<std::string> rest(fields.begin() + std::min<size_t>(2, fields.size()),
                                      fields.end());
        for (int i = atoi(field(fields, 1).c_str()); i > 0; --i)
            if (play(rest, status)) return true;
    } else if (verb == "status") {
        *status = atoi(field(fields, 1).c_str());
        g_last_message = field(fields, 2);
        for (size_t at; (at = g_last_message.find("\\n")) != std::string::npos;)
            g_last_message.replace(at, 2, "\n");
        xferapi_end_record end{*status, g_last_message.c_str()};
        deliver(XFERAPI_EVENT_END, &end);
        return true;
    }
    return false;
}

}  // namespace

extern "C" int zlane_set_user_monitor_routine(zlane_user_monitor_routine routine) {
    g_routine = routine;
    return 1;
}

extern "C" int zlane_do_command(const char* command_line) {
    record_command(command_line);
    int status = 1;
    g_last_message.clear();
    std::ifstream script(script_path());
    std::string line;
    while (std::getline(script, line))
        if (play(split(line), &status)) return status;
    xferapi_end_record end{status, g_last_message.c_str()};
    deliver(XFERAPI_EVENT_END, &end);
    return status;
}

extern "C" const char* zlane_get_last_msg(void) {
    return g_last_message.c_str();
}
