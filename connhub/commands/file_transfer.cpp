// Fetching, storing and deleting files for a client.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "commands/held_paths.h"
#include "connect/identity.h"
#include "connection/message_io.h"
#include "connection/peer.h"
#include "connection/protocol.h"
#include "installation.h"
#include "keytables.h"
#include "platform/fd.h"
#include "platform/rewrite.h"
#include "sessions/sessions.h"

namespace connhub {

namespace {

// How long a file that another program holds may keep its name.
constexpr auto kActiveFileWindow = std::chrono::seconds(10);

bool file_exists(const std::string& name) {
    bool exists = !name.empty() && gf_file_exist_no_error(name.c_str()) == 1;
    err_clear_error_stack();
    return exists;
}

bool no_such_file(const std::string& name) {
    err_add_error(FIL_NOFILEFND, name.c_str());
    return false;
}

bool answer_file(cvm_message* answer, int16_t code, const std::string& file, int32_t mode) {
    return readable_for_answer(file) && start_ok_answer(answer) &&
           cvm_set_att(answer, code, file.c_str(), static_cast<uint32_t>(mode));
}

// A controller fetches a satellite's file for its client into a local file
// that goes once the answer has gone.
bool fetch_from_satellite(thread_data* state, const std::string& credentials,
                          const std::string& name, int32_t mode, std::string* local) {
    char* unique = keytables_get_unique_name();
    if (unique == nullptr) return false;
    *local = unique;
    keytables_free(&unique);
    state->files_after_answer.push_back(*local);
    return fetch_satellite_file(credentials, name, *local, mode);
}

// ---- the host's settings files ----------------------------------------------
//
// They are root's; an administrator fetches and replaces them through the
// service. What the service reads goes to the client through a copy the
// user owns; what the client sent is read with the user's rights and
// written by the service, so neither side's files are reached through the
// other's names.

constexpr off_t kLongestSettingsFile = 16 * 1024 * 1024;

// The installation's name of the settings file the client named, when an
// administrator named one; else empty.
std::string administrators_settings_file(const thread_data& state, const std::string& name) {
    std::string file = install::host_settings_file(name);
    return !file.empty() && is_host_administrator(state) ? file : std::string();
}

// The whole of a regular file, never through a link.
bool read_regular_file(const std::string& name, std::string* content) {
    vx::platform::UniqueFd fd(open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!fd.valid() || fstat(fd.get(), &facts) != 0) {
        err_add_system_error(0);
        err_add_error(FIL_OPEN, name.c_str());
        return false;
    }
    if (!S_ISREG(facts.st_mode) || facts.st_size > kLongestSettingsFile) {
        err_add_text_error((name + " is not a settings file of this host").c_str());
        return false;
    }
    content->clear();
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0 || content->size() + static_cast<size_t>(got) >
                           static_cast<size_t>(kLongestSettingsFile)) {
            if (got < 0) err_add_system_error(0);
            err_add_error(FIL_READ, name.c_str());
            explicit_bzero(buffer, sizeof buffer);
            return false;
        }
        content->append(buffer, static_cast<size_t>(got));
        explicit_bzero(buffer, static_cast<size_t>(got));
    }
}

// A copy of the settings file, read as the service, in a new file of the
// connected user's (0600) that goes once the answer has gone.
bool copy_for_answer(thread_data* state, cvm_message* request, const std::string& name,
                     std::string* copy) {
    std::string content;
    {
        identity::AsService service;
        if (!read_regular_file(name, &content)) return false;
    }
    // The failover job's logon on the standby is root's alone to read.
    if (state->uid != 0 && install::is_failover_file(name)) {
        std::string shown;
        bool blanked = install::failover_for_administrator(content, &shown);
        explicit_bzero(content.data(), content.size());
        if (!blanked) return false;
        content = std::move(shown);
    }
    const char* dir = cvm_get_temp_dir(request);
    std::string pattern =
        (dir != nullptr && *dir != '\0' ? std::string(dir) : install::temp_dir()) +
        "/settings_XXXXXX";
    vx::platform::UniqueFd fd(mkostemp(pattern.data(), O_CLOEXEC));
    bool written = fd.valid() && vx::platform::write_all(fd.get(), content.data(), content.size());
    explicit_bzero(content.data(), content.size());
    if (fd.valid()) state->files_after_answer.push_back(pattern);
    if (!written) {
        err_add_system_error(0);
        err_add_error(FIL_WRITE, pattern.c_str());
        return false;
    }
    *copy = pattern;
    return true;
}

// Replaces the settings file with what the client sent: the file keeps its
// owner, group and mode; a new one is root's, owner-only when it holds
// secrets. Root's servers act on what these files name, so an
// administrator who is not root may not name a place of root's in them,
// nor re-point root's failover job (a blank logon, as such an
// administrator fetched it, keeps root's).
bool replace_as_service(const thread_data& state, const std::string& received,
                        const std::string& name) {
    std::string content;
    if (!read_regular_file(received, &content)) return false;
    identity::AsService service;
    if (std::string refusal = state.uid != 0 ? install::settings_refusal(name, content) : "";
        !refusal.empty()) {
        explicit_bzero(content.data(), content.size());
        err_add_text_error((name + " is not changed: " + refusal).c_str());
        return false;
    }
    if (state.uid != 0 && install::is_failover_file(name)) {
        std::string stored;
        bool filled = install::failover_with_roots_logon(content, &stored);
        explicit_bzero(content.data(), content.size());
        if (!filled) return false;
        content = std::move(stored);
    }
    vx::platform::RewriteFacts facts;
    struct stat old {};
    if (lstat(name.c_str(), &old) != 0) {
        facts.uid = 0;
        facts.gid = 0;
        facts.mode = install::is_secret_settings_file(name) ? 0600 : 0644;
    }
    vx::platform::FileRewrite rewrite;
    bool done = rewrite.open(name, facts) && rewrite.write(content.data(), content.size()) &&
                rewrite.commit();
    explicit_bzero(content.data(), content.size());
    if (!done) {
        err_add_system_error(0);
        err_add_error(FIL_WRITE, name.c_str());
    }
    return done;
}

}  // namespace

int handle_delete_file(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    if (!read_string_field(request, API_REQUEST_DELETE_REMOTE_FN, &name)) return 0;
    if (name.empty()) {
        err_add_error(GEN_PARAMS, "handle_delete_file", "file name");
        return 0;
    }
    if (!held::delete_file(name)) return 0;
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_DELETE_FILE);
}

int handle_get_file(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string name;
    int32_t mode = 0;
    std::string credentials;
    bool has_credentials = false;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_GET_FILE_NAME:
                return read_string(request, &name) ? Field::kRead : Field::kFailed;
            case API_REQUEST_GET_FILE_TYPE:
                return read_int(request, &mode) ? Field::kRead : Field::kFailed;
            case API_REQUEST_SAT_CREDENTIALS:
                has_credentials = true;
                return read_bytes(request, &credentials) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    bool served = false;
    std::string settings =
        read && !has_credentials ? administrators_settings_file(*state, name) : std::string();
    if (!settings.empty()) {
        std::string copy;
        served = copy_for_answer(state, request, settings, &copy) &&
                 answer_file(answer, API_ANSWER_GET_FILE, copy, mode);
        if (!served) err_add_error(QMTSVR_FLNM, name.c_str());
    } else if (read && !has_credentials) {
        if (!file_exists(name)) {
            no_such_file(name);
            err_add_error(QMTSVR_FLNM, name.c_str());
        } else {
            served = answer_file(answer, API_ANSWER_GET_FILE, name, mode);
        }
    } else if (read) {
        std::string local;
        if (fetch_from_satellite(state, credentials, name, mode, &local)) {
            served = answer_file(answer, API_ANSWER_GET_FILE, local, mode);
        } else {
            err_add_error(QMTSVR_FLNM, name.c_str());
        }
    }
    wipe(credentials);
    return served ? 1 : 0;
}

int handle_get_active_file(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    int32_t mode = 0;
    int32_t timeout = 0;
    if (!read_string_field(request, API_REQUEST_GET_FILE_NAME, &name) ||
        !read_int_field(request, API_REQUEST_GET_FILE_TYPE, &mode) ||
        !read_int_field(request, API_REQUEST_GET_ACTIVE_TIMEOUT, &timeout)) {
        return 0;
    }
    dbg_str("handle_get_active_file: <%s>, time-out %d\n", name.c_str(), timeout);
    if (!file_exists(name)) return no_such_file(name);
    // The writer may hold the file a moment: its name is taken from it as
    // soon as the rename succeeds, so it writes no more into what is sent.
    std::string taken = name + "_tmp";
    auto until = std::chrono::steady_clock::now() + kActiveFileWindow;
    std::minstd_rand pause(static_cast<unsigned>(time(nullptr)));
    while (!held::rename_file(name, taken)) {
        if (std::chrono::steady_clock::now() >= until) return 0;
        err_clear_error_stack();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause() % 100));
    }
    return answer_file(answer, API_ANSWER_GET_FILE, taken, mode);
}

int handle_get_file_in_place(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string source;
    std::string target;
    int32_t mode = 0;
    if (!read_string_field(request, API_REQUEST_GET_FILE_NAME, &source) ||
        !read_int_field(request, API_REQUEST_GET_FILE_TYPE, &mode) ||
        !read_string_field(request, API_REQUEST_GET_FILE_NAME, &target)) {
        return 0;
    }
    if (!file_exists(source)) return no_such_file(source);
    return readable_for_answer(source) && start_ok_answer(answer) &&
           cvm_set_att_with_target_fn(answer, API_ANSWER_GET_IN_PLACE, source.c_str(),
                                      target.c_str(), 1, 0, 0, 0, 0, static_cast<uint32_t>(mode));
}

int handle_put_file(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string name;
    std::string received;
    if (!read_string_field(request, API_REQUEST_PUT_FILE_NAME, &name) ||
        !expect_code(request, API_REQUEST_PUT_FILE_DATA) ||
        !read_attachment(request, &received, nullptr)) {
        return 0;
    }
    if (name.empty() || received.empty()) {
        err_add_error(GEN_PARAMS, "handle_put_file", "file name");
        return 0;
    }
    if (std::string settings = administrators_settings_file(*state, name); !settings.empty()) {
        bool replaced = replace_as_service(*state, received, settings);
        unlink(received.c_str());
        if (!replaced) return 0;
    } else if (!held::rename_file(received, name)) {
        unlink(received.c_str());
        return 0;
    }
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_PUT_FILE);
}

int handle_put_file_in_place(thread_data*, cvm_message* request, cvm_message* answer) {
    if (!expect_code(request, API_REQUEST_PUT_FILE_DATA)) return 0;
    char* name = nullptr;
    char* failure = nullptr;
    uint32_t mode = 0;
    uint32_t status = 0;
    int read = cvm_get_att_and_status(request, &name, &mode, &status, &failure);
    if (read && status == CVM_ATT_WRITE_FAILED) {
        err_clear_error_stack();
        err_add_text_error(failure != nullptr ? failure : "");
    }
    cv_free(&name);
    cv_free(&failure);
    if (!read || status == CVM_ATT_WRITE_FAILED) return 0;
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_PUT_IN_PLACE);
}

}  // namespace connhub
