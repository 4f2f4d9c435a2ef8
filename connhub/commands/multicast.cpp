// The multicast family (top-level code 12): a distribution on another host
// starts, watches and stops the receiving side of a file multicast here,
// and starts and watches a fan-out edge. The server places the parameter
// file the client sends, starts the program with it as the connected user,
// names it by its unique process id and reads the exit file it leaves.
// Only a distribution (application id 64) asks; a process is killed or
// asked about only for its own user or an administrator.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "commands/commands.h"
#include "commands/run_handle.h"
#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "installation.h"
#include "keytables.h"
#include "worker/worker.h"

namespace connhub {

namespace {

enum MulticastCode : int16_t {
    API_REQUEST_PARAMETER_FILE = 139,
    API_REQUEST_WORKING_FOLDER = 140,
    API_REQUEST_UNIQUE_PROCESS_ID = 141,
    API_REQUEST_CREATE_MC_PROCESS = 142,
    API_REQUEST_KILL_MC_PROCESS = 143,
    API_REQUEST_CHECK_MC_PROCESS = 144,
    API_REQUEST_EXIT_FILE_NAME = 145,
    API_REQUEST_CREATE_VXDF_PROCESS = 146,
    API_REQUEST_CHECK_VXDF_PROCESS = 147,
    API_REQUEST_RECEIVER_GENERATION = 148,
    API_REQUEST_PLACE_FILE_AS = 186,
    API_ANSWER_MULTICAST = 208,
    API_ANSWER_MC_STATE = 310,
    API_ANSWER_MC_EXIT_STATUS = 311,
    API_ANSWER_MC_EXIT_MESSAGE = 312,
    API_ANSWER_MC_PROCESS_ID = 318,
    API_ANSWER_VXDF_PROCESS_ID = 319,
};

constexpr int32_t kDistributionClient = 64;
constexpr int kProcessOrExitFileMissing = 26128;
constexpr int kFileOpenFailed = 33282;
constexpr const char* kStatusPrefix = "Status From Multicast Server = ";
constexpr const char* kMessagePrefix = "Exit Message From Multicast Server = ";
constexpr const char* kNoExitMessage = "No exit message from Multicast Server";
constexpr size_t kLongestLine = 499;
constexpr size_t kLongestMessage = 999;
constexpr auto kKillPoll = std::chrono::milliseconds(500);
constexpr auto kKillPatience = std::chrono::seconds(10);
constexpr auto kExitFileSettle = std::chrono::milliseconds(1000);

bool answer_multicast(cvm_message* answer) {
    return start_ok_answer(answer, API_ANSWER_MULTICAST);
}

std::string text_of(const char* value) {
    return value != nullptr ? value : "";
}

// A received parameter file moved to its place, as the connected user.
bool place_parameter_file(cvm_message* request, const std::string& target) {
    std::string received;
    uint32_t mode = 0;
    if (!expect_code(request, API_REQUEST_PARAMETER_FILE) ||
        !read_attachment(request, &received, &mode)) {
        return false;
    }
    if (received.empty() || target.empty()) {
        err_add_error(QMTSVR_REQVAL, "parameter file");
        return false;
    }
    return gf_rename_plain_file(received.c_str(), target.c_str()) != 0;
}

// Starts the program with the quoted parameter file as the connected user
// and gives its unique process id; the program runs on by itself.
bool start_program(thread_data* state, const std::string& program,
                   const std::string& parameter_file, std::string* unique_id) {
    if (program.empty()) {
        err_add_error(QMTSVR_REQVAL, "program");
        return false;
    }
    if (!install::may_run_as_root(program, state->uid == 0)) return false;
    RunHandle handle;
    std::string parameters = "\"" + parameter_file + "\"";
    cs_enter_critical_section(worker::image_start_lock());
    bool started =
        handle.allocate() &&
        api_async_execute_user_image(
            program.c_str(), parameters.c_str(), nullptr, state->user.c_str(), nullptr,
            state->domain.empty() ? nullptr : state->domain.c_str(), nullptr, handle.get(), 0);
    cs_leave_critical_section(worker::image_start_lock());
    if (!started) {
        *handle.out() = 0;  // the runner frees a handle whose start failed
        return false;
    }
    char id[API_UNIQUE_ID_LENGTH + 1] = {};
    if (!api_get_process_unique_id(handle.get(), id)) return false;
    handle.keep_running();
    *unique_id = id;
    return true;
}

struct McExit {
    int32_t status = 0;
    std::string message;
};

// The receiver's message runs to the end of the file; the fan-out edge's
// is the rest of its (last) message line.
void parse_mc_exit_text(const std::string& text, bool message_to_end, McExit* exit) {
    size_t at = 0;
    bool in_message = false;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, std::min(next - at, kLongestLine));
        at = next;
        if (in_message) {
            exit->message += line;
            continue;
        }
        if (line.compare(0, std::strlen(kStatusPrefix), kStatusPrefix) == 0) {
            exit->status = std::atoi(line.c_str() + std::strlen(kStatusPrefix));
        } else if (line.compare(0, std::strlen(kMessagePrefix), kMessagePrefix) == 0) {
            exit->message = line.substr(std::strlen(kMessagePrefix));
            if (message_to_end) {
                in_message = true;
            } else {
                while (!exit->message.empty() &&
                       (exit->message.back() == '\n' || exit->message.back() == '\r')) {
                    exit->message.pop_back();
                }
            }
        }
    }
    if (exit->message.size() > kLongestMessage) exit->message.resize(kLongestMessage);
}

// Reads and deletes the exit file, as the connected user.
bool take_exit_file(const std::string& path, bool message_to_end, McExit* exit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err_add_system_error(0);
        err_add_error(kFileOpenFailed, path.c_str());
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    parse_mc_exit_text(text, message_to_end, exit);
    unlink(path.c_str());
    return true;
}

bool exists(const std::string& path) {
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

// ---- handlers ----------------------------------------------------------------

int handle_create_mc_process(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string folder;
    int32_t generation = 0;
    if (!read_string_field(request, API_REQUEST_WORKING_FOLDER, &folder)) return 0;
    std::string parameter_file = folder + "/mc_par.rpl";
    if (!place_parameter_file(request, parameter_file) ||
        !read_int_field(request, API_REQUEST_RECEIVER_GENERATION, &generation)) {
        return 0;
    }
    std::string program = text_of(generation == 1 ? keytables_get_mc_srv_image_name()
                                                  : keytables_get_g2_mc_srv_image_name());
    std::string unique_id;
    return start_program(state, program, parameter_file, &unique_id) && answer_multicast(answer) &&
                   put_string(answer, API_ANSWER_MC_PROCESS_ID, unique_id)
               ? 1
               : 0;
}

int handle_kill_mc_process(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string unique_id;
    if (!read_string_field(request, API_REQUEST_UNIQUE_PROCESS_ID, &unique_id) ||
        !may_touch_process(*state, unique_id)) {
        return 0;
    }
    RunHandle handle;
    if (!api_create_handle_from_unique_id(handle.out(), unique_id.c_str(), nullptr, nullptr) ||
        !api_kill_process(handle.get(), 0)) {
        return 0;
    }
    auto killed_at = std::chrono::steady_clock::now();
    for (;;) {
        int image_state = 0;
        int exit_code = 0;
        if (!api_get_image_state_and_exit_code(handle.get(), &image_state, &exit_code) ||
            image_state != 0) {
            break;
        }
        if (std::chrono::steady_clock::now() - killed_at > kKillPatience) {
            dbg_str("image not responding to kill...\n");
            break;
        }
        std::this_thread::sleep_for(kKillPoll);
    }
    err_clear_error_stack();
    return answer_multicast(answer) ? 1 : 0;
}

// What a check answers when the program left no exit file yet: its state
// and exit code as the process runner knows them.
bool process_facts(thread_data* state, const std::string& unique_id, int32_t* image_state,
                   McExit* exit) {
    if (!may_touch_process(*state, unique_id)) return false;
    RunHandle handle;
    if (!api_create_handle_from_unique_id(handle.out(), unique_id.c_str(), nullptr, nullptr)) {
        return false;
    }
    handle.keep_running();
    int found_state = 0;
    int exit_code = 0;
    if (!api_get_image_state_and_exit_code(handle.get(), &found_state, &exit_code)) return false;
    *image_state = found_state;
    exit->status = exit_code;
    exit->message = kNoExitMessage;
    return true;
}

int handle_check_mc_process(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string unique_id;
    std::string exit_file;
    if (!read_string_field(request, API_REQUEST_UNIQUE_PROCESS_ID, &unique_id) ||
        !read_string_field(request, API_REQUEST_EXIT_FILE_NAME, &exit_file)) {
        return 0;
    }
    int32_t image_state = 1;
    McExit exit;
    if (exists(exit_file)) {
        std::this_thread::sleep_for(kExitFileSettle);  // the receiver may still be writing
        if (!take_exit_file(exit_file, true, &exit)) return 0;
    } else if (!process_facts(state, unique_id, &image_state, &exit)) {
        return 0;
    }
    return answer_multicast(answer) && put_int(answer, API_ANSWER_MC_STATE, image_state) &&
                   put_int(answer, API_ANSWER_MC_EXIT_STATUS, exit.status) &&
                   put_string(answer, API_ANSWER_MC_EXIT_MESSAGE, exit.message)
               ? 1
               : 0;
}

int handle_create_vxdf_process(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string received;
    uint32_t mode = 0;
    if (!expect_code(request, API_REQUEST_PARAMETER_FILE) ||
        !read_attachment(request, &received, &mode)) {
        return 0;
    }
    char* place = nullptr;
    if (!cvm_get_string_by_code(request, API_REQUEST_PLACE_FILE_AS, &place)) return 0;
    std::string target = text_of(place);
    cv_free(&place);
    if (received.empty() || target.empty()) {
        err_add_error(QMTSVR_REQVAL, "parameter file");
        return 0;
    }
    std::string unique_id;
    return gf_rename_plain_file(received.c_str(), target.c_str()) &&
                   start_program(state, text_of(keytables_get_fanoutedge_image_name()), target,
                                 &unique_id) &&
                   answer_multicast(answer) &&
                   put_string(answer, API_ANSWER_VXDF_PROCESS_ID, unique_id)
               ? 1
               : 0;
}

int handle_check_vxdf_process(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string unique_id;
    std::string exit_file;
    if (!read_string_field(request, API_REQUEST_UNIQUE_PROCESS_ID, &unique_id) ||
        !read_string_field(request, API_REQUEST_EXIT_FILE_NAME, &exit_file)) {
        return 0;
    }
    McExit exit;
    if (exists(exit_file)) {
        if (!take_exit_file(exit_file, false, &exit)) return 0;
    } else {
        int32_t image_state = 0;
        if (!process_facts(state, unique_id, &image_state, &exit)) {
            err_add_error(kProcessOrExitFileMissing, exit_file.c_str());
            return 0;
        }
    }
    return answer_multicast(answer) && put_int(answer, API_ANSWER_MC_EXIT_STATUS, exit.status) &&
                   put_string(answer, API_ANSWER_MC_EXIT_MESSAGE, exit.message)
               ? 1
               : 0;
}

}  // namespace

int deencaps_multicast(thread_data* state, cvm_message* request, cvm_message* answer) {
    if (state->appl_id != kDistributionClient) {
        dbg_str("multicast request from application %d refused\n", state->appl_id);
        return 0;
    }
    int16_t kind = 0;
    if (!read_code(request, &kind)) return 0;
    switch (kind) {
        case API_REQUEST_CREATE_MC_PROCESS:
            return handle_create_mc_process(state, request, answer);
        case API_REQUEST_KILL_MC_PROCESS:
            return handle_kill_mc_process(state, request, answer);
        case API_REQUEST_CHECK_MC_PROCESS:
            return handle_check_mc_process(state, request, answer);
        case API_REQUEST_CREATE_VXDF_PROCESS:
            return handle_create_vxdf_process(state, request, answer);
        case API_REQUEST_CHECK_VXDF_PROCESS:
            return handle_check_vxdf_process(state, request, answer);
        default:
            return skip_unknown(request, kind) ? 1 : 0;
    }
}

}  // namespace connhub
