// User and host environment: who the thread acts as, its directories, the
// host's names and addresses, the domain and group lists.
#include "baselib/env.h"

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/ntenv.h"
#include "baselib/registry.h"
#include "env_internal.h"
#include "module_frame.h"
#include "platform/registry.h"
#include "trace.h"

// Answers who the calling thread acts as, which home and working directory are recorded for it,
// how the host is named and addressed, and which groups an account is in. The module state
// remembers the chosen user, home and directory, and also owns the buffers behind several returned
// pointers, so a later call can overwrite an earlier answer. env_init fills that state from the
// system, the setters and env_chdir change it, and the getters copy it out. Account and group
// lookups share one retry loop, and host lookups pass through one resolver function that a
// replacement can take over.
VX_MODULE_FRAME(env, vx::env::EnvState, vx::kSlotEnv)

namespace vx::env {

// Can return null, so callers test the result before touching a field.
EnvState* state() {
    return env_local_vars();
}

namespace {

// Doubling from 1024 reaches this size exactly after ten steps. A lookup that still reports ERANGE
// here fails instead of growing further.
constexpr size_t kLookupBufferMax = 1 << 20;

// Runs one of the reentrant passwd or group lookups until its strings fit. The strings of the
// entry point into the buffer, so the caller owns both and must copy what it needs before the
// buffer goes. On failure the reason is left in errno.
template <typename Entry, typename Lookup>
bool lookup_with_growing_buffer(Lookup lookup, Entry* entry, std::vector<char>* buffer) {
    buffer->resize(1024);
    for (;;) {
        Entry* result = nullptr;
        int rc = lookup(entry, buffer->data(), buffer->size(), &result);
        if (rc == ERANGE && buffer->size() < kLookupBufferMax) {
            buffer->resize(buffer->size() * 2);
            continue;
        }
        if (rc != 0) {
            // These lookups return their error code rather than promising to set errno, so it is
            // stored for callers that push a system error next.
            errno = rc;
            return false;
        }
        // A name or id that does not exist is reported as success with a null result. It becomes
        // ENOENT here, so that callers see a plain failure.
        if (result == nullptr) {
            errno = ENOENT;
            return false;
        }
        return true;
    }
}

// Copies the strings out while the lookup buffer is still alive. When nothing was found, the
// output is left untouched.
bool fill_account(bool found, const passwd& entry, Account* out) {
    if (!found) return false;
    out->name = entry.pw_name;
    out->home = entry.pw_dir != nullptr ? entry.pw_dir : "";
    out->uid = entry.pw_uid;
    out->gid = entry.pw_gid;
    return true;
}

}  // namespace

bool find_account(const char* name, Account* out) {
    passwd entry{};
    std::vector<char> buffer;
    bool found = lookup_with_growing_buffer(
        [name](passwd* e, char* b, size_t n, passwd** r) { return getpwnam_r(name, e, b, n, r); },
        &entry, &buffer);
    return fill_account(found, entry, out);
}

bool find_account(uid_t uid, Account* out) {
    passwd entry{};
    std::vector<char> buffer;
    bool found = lookup_with_growing_buffer(
        [uid](passwd* e, char* b, size_t n, passwd** r) { return getpwuid_r(uid, e, b, n, r); },
        &entry, &buffer);
    return fill_account(found, entry, out);
}

// setfsuid with an id that is never valid changes nothing and tells the
// current one.
uid_t thread_uid() {
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
}
gid_t thread_gid() {
    return static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1)));
}

// The filesystem uid normally follows the effective uid, so a difference means the thread has
// switched its identity for file access. That test still works when the module state is
// unavailable.
bool is_impersonating() {
    EnvState* env = state();
    return (env != nullptr && env->saved.active) || thread_uid() != geteuid();
}

std::vector<gid_t> thread_groups() {
    // The C library's getgroups asks the kernel for the calling thread's.
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0) {
        count = getgroups(count, groups.data());
        // The second call may return fewer groups than the first announced, or fail if the set
        // grew in between. The list is cut to the real count, and a failure gives an empty list.
        groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    }
    return groups;
}

// Falls back to the default when the value is absent, is not one of the two string types, or is
// empty. The default becomes a std::string, so it must not be null.
std::string product_setting(const char* name, const char* default_value) {
    namespace store = vx::platform::registry;
    store::Value value;
    if (store::get_value(store::Root::kLocalMachine, "SOFTWARE\\Vantorix", name, &value) !=
            store::Status::kOk ||
        (value.type != store::kTypeString && value.type != store::kTypeExpandString)) {
        return default_value;
    }
    // Stored data may carry its terminating NUL, so the text is cut at the first one. Without a
    // NUL, find gives npos and the whole data is taken.
    std::string text = value.data.substr(0, value.data.find('\0'));
    return text.empty() ? default_value : text;
}

// Only a complete, non-negative decimal number counts: "10" gives 10, while "10x", "-5" and a
// number too large for long give the default.
long product_number(const char* name, long default_value) {
    std::string text = product_setting(name, "");
    // An empty text must leave here, because strtol would stop at its end at once and the check
    // below would accept it as 0.
    if (text.empty()) return default_value;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    return (*end == '\0' && errno == 0 && value >= 0) ? value : default_value;
}

// Collects the account's groups, its primary gid included, by growing the array until getgrouplist
// accepts it. On success the vector is cut to the number found, say 3 of the 32 first offered.
bool account_groups(const Account& account, std::vector<gid_t>* groups) {
    int count = 32;
    for (;;) {
        groups->resize(static_cast<size_t>(count));
        int asked = count;
        if (getgrouplist(account.name.c_str(), account.gid, groups->data(), &count) >= 0) {
            groups->resize(static_cast<size_t>(count));
            return true;
        }
        // A failed call usually puts the needed number in count. If it is still 32 after asking
        // with 32, the next try uses 64, so the loop cannot repeat with the same size.
        if (count <= asked) count = asked * 2;  // some back ends do not say
        if (count > 65536) {
            errno = ERANGE;
            return false;
        }
    }
}

}  // namespace vx::env

using vx::env::EnvState;

namespace {

// The size comes from the array type, so this works only on real arrays such as the state's
// fields. Longer text is cut to N - 1 characters, and null is stored as an empty string.
template <size_t N>
void record(char (&buffer)[N], const char* text) {
    std::snprintf(buffer, N, "%s", text != nullptr ? text : "");
}

// Returns the bytes written including the NUL, so "abc" gives 4 and an empty text gives 1; 0 is
// left to mean failure. No size is passed, so the caller's buffer must have room for the whole
// text.
int copy_out(char* buffer, const char* text) {
    if (buffer == nullptr) return 0;
    std::strcpy(buffer, text);
    return static_cast<int>(std::strlen(text)) + 1;
}

// True means the argument is missing and the error is already pushed, so the caller just returns.
// In a chain joined by || only the first missing argument is reported.
bool params_missing(const void* argument, const char* function, const char* name) {
    if (argument != nullptr) return false;
    err_add_error(ERR_GEN_PARAMS, function, name);
    return true;
}

void report_memory(const char* function, int line) {
    err_add_error(ERR_GEN_MEMORY, function, "env", line);
}

// The resolver's own wording for its failures.
void push_resolver_error(int rc) {
    // For EAI_SYSTEM the real cause is in errno, so this has to run before another call can change
    // it.
    if (rc == EAI_SYSTEM) {
        err_add_system_error(0);
    } else {
        err_add_error(ERR_SYS_ERRMSG, gai_strerror(rc));
    }
}

// The lookup put in the resolver's place (env_set_host_lookup), if any.
std::atomic<env_host_lookup> replacement_lookup{nullptr};

// A replacement knows one address of a name, and no other name for it.
bool resolve_by(env_host_lookup lookup, const char* name, std::string* canonical,
                std::vector<in_addr>* addresses) {
    in_addr address{};
    if (!lookup(name, &address)) {
        push_resolver_error(EAI_NONAME);  // worded as the resolver words an unknown name
        return false;
    }
    canonical->assign(name);
    // Exactly one address is stored, which keeps the promise that a successful resolve never
    // leaves the list empty.
    addresses->assign(1, address);
    return true;
}

// The IPv4 addresses of a name and its canonical name; pushes the
// resolver's entry on failure.
bool resolve(const char* name, std::string* canonical, std::vector<in_addr>* addresses) {
    // The pointer is loaded once, so the test and the call use the same function even if another
    // thread replaces it meanwhile.
    if (env_host_lookup lookup = replacement_lookup.load()) {
        return resolve_by(lookup, name, canonical, addresses);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list an address again for each type it supports.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        push_resolver_error(rc);
        return false;
    }
    // The canonical name is delivered only in the first result entry; the queried name stands in
    // when there is none.
    canonical->assign(found->ai_canonname != nullptr ? found->ai_canonname : name);
    // The vector may belong to the module state and still hold the addresses of the previous
    // lookup.
    addresses->clear();
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        in_addr address = reinterpret_cast<sockaddr_in*>(at->ai_addr)->sin_addr;
        // Duplicates are dropped but the resolver's order is kept, because env_gethostbyname hands
        // out the first address.
        bool seen = std::any_of(addresses->begin(), addresses->end(),
                                [&](const in_addr& a) { return a.s_addr == address.s_addr; });
        if (!seen) addresses->push_back(address);
    }
    freeaddrinfo(found);
    return true;
}

bool host_name(std::string* name) {
    char buffer[256] = {};
    // The last byte is withheld from gethostname and stays zero, so even a name that fills the
    // space is terminated.
    if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
    name->assign(buffer);
    return true;
}

// The host's DNS domain: from its own name when that is qualified, else
// from its canonical name; empty when neither has one.
bool host_dns_domain(std::string* domain) {
    std::string name;
    if (!host_name(&name)) return false;
    if (name.find('.') == std::string::npos) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* found = nullptr;
        // A failed lookup is no error here: the name stays unqualified and the domain comes out
        // empty.
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
            if (found->ai_canonname != nullptr) name = found->ai_canonname;
            freeaddrinfo(found);
        }
    }
    // Everything after the first dot is the domain, so "web1.corp.example" gives "corp.example".
    size_t dot = name.find('.');
    domain->assign(dot == std::string::npos ? "" : name.substr(dot + 1));
    return true;
}

// An id without a group entry still yields a text, so it keeps its place in a group list.
std::string group_name(gid_t gid) {
    group entry{};
    std::vector<char> buffer;
    bool found = vx::env::lookup_with_growing_buffer(
        [gid](group* e, char* b, size_t n, group** r) { return getgrgid_r(gid, e, b, n, r); },
        &entry, &buffer);
    return found ? entry.gr_name : "NONE_MAPPED";
}

// The gid is written only when the group exists.
bool find_group(const char* name, gid_t* gid) {
    group entry{};
    std::vector<char> buffer;
    bool found = vx::env::lookup_with_growing_buffer(
        [name](group* e, char* b, size_t n, group** r) { return getgrnam_r(name, e, b, n, r); },
        &entry, &buffer);
    if (found) *gid = entry.gr_gid;
    return found;
}

// Every group gets one entry, the primary one first; the names every
// account belongs to end the list.
char* make_group_list(gid_t primary, const std::vector<gid_t>& groups) {
    // A comma stands before and after each name. With primary group staff and groups staff and
    // dev, the result is ",staff,dev,Everyone,LOCAL,".
    std::string list = ",";
    std::vector<gid_t> seen;
    auto add = [&](gid_t gid) {
        // Repeats are recognised by id, not by name, so two ids without a name both appear as
        // NONE_MAPPED.
        if (std::find(seen.begin(), seen.end(), gid) != seen.end()) return;
        seen.push_back(gid);
        list += group_name(gid) + ",";
    };
    add(primary);
    for (gid_t gid : groups) add(gid);
    list += "Everyone,LOCAL,";
    // Allocated with malloc because env_get_groups releases an earlier list with free. A null
    // result is left for that caller to report.
    char* copy = static_cast<char*>(std::malloc(list.size() + 1));
    if (copy != nullptr) std::memcpy(copy, list.c_str(), list.size() + 1);
    return copy;
}

}  // namespace

// ---- User and directories -------------------------------------------------

const char* env_get_current_username() {
    // The name belongs to the thread's filesystem uid, not to the user recorded by
    // env_only_set_user_name. The result points into the state, and the next call overwrites it.
    EnvState* state = vx::env::state();
    if (state == nullptr) return nullptr;
    vx::env::Account account;
    if (!vx::env::find_account(vx::env::thread_uid(), &account)) {
        err_add_system_error(0);
        return nullptr;
    }
    record(state->system_user, account.name.c_str());
    return state->system_user;
}

const char* env_get_real_username() {
    return env_get_current_username();
}

// Changes the recorded name and nothing else. A null name leaves the old one in place and still
// counts as success.
int env_only_set_user_name(const char* name) {
    EnvState* state = vx::env::state();
    if (state == nullptr) return 0;
    if (name != nullptr) record(state->user_name, name);
    return 1;
}

int env_only_set_home_dir(const char* directory) {
    EnvState* state = vx::env::state();
    if (state == nullptr) return 0;
    if (directory != nullptr) record(state->home_dir, directory);
    return 1;
}

// Only records the text; the directory of the process is changed by env_chdir.
int env_set_cwd(const char* directory) {
    EnvState* state = vx::env::state();
    if (state == nullptr) return 0;
    if (directory != nullptr) record(state->cwd, directory);
    return 1;
}

// A non-empty CV_HOME_DIR wins over the argument. Unlike env_only_set_home_dir, a null directory
// is not ignored here but recorded as an empty string.
int env_set_home_dir(const char* directory) {
    EnvState* state = vx::env::state();
    if (state == nullptr) return 0;
    const char* forced = std::getenv("CV_HOME_DIR");
    record(state->home_dir, forced != nullptr && *forced != '\0' ? forced : directory);
    return 1;
}

// The name is recorded before its home directory is looked up, so a return of 0 for an unknown
// home comes with the new name already in place.
int env_set_user_name(const char* name) {
    if (params_missing(name, "env_set_user_name", "name")) return 0;
    if (!env_only_set_user_name(name)) return 0;
    const char* home = ntenv_get_home_dir(name);
    if (home == nullptr) return 0;
    return env_only_set_home_dir(home);
}

int env_set_user(const char* name) {
    if (name == nullptr) name = env_get_current_username();
    if (name == nullptr) return 0;
    return env_set_user_name(name);
}

// The user comes first, because env_chdir_to_home uses the home directory that env_set_user has
// just recorded.
int env_set_user_context(const char* name, const char* directory) {
    if (!env_set_user(name)) return 0;
    if (directory != nullptr) return env_chdir(directory);
    return env_chdir_to_home();
}

// The returned name points into the state and lasts until the next env_get_current_username. When
// no home directory is found, the result is 0 although the name has been set.
int env_get_user_context(const char** name, const char** home) {
    if (params_missing(name, "env_get_user_context", "user_name") ||
        params_missing(home, "env_get_user_context", "home_dir")) {
        return 0;
    }
    const char* user = env_get_current_username();
    if (user == nullptr) return 0;
    *name = user;
    *home = ntenv_get_home_dir(user);
    return *home != nullptr ? 1 : 0;
}

int env_get_user_home_dir(const char* user, char* buffer) {
    if (params_missing(buffer, "env_get_user_home_dir", "home_dir")) return 0;
    const char* home = ntenv_get_home_dir(user);
    if (home == nullptr) return 0;
    std::strcpy(buffer, home);
    return 1;
}

// If no home directory is found for the user, the recorded one becomes empty unless CV_HOME_DIR
// supplies it.
int env_reset_home_dir(const char* user) {
    return env_set_home_dir(ntenv_get_home_dir(user));
}

// Gives the recorded user, which may differ from the identity the thread acts under. The result
// counts the NUL, so even an empty name returns 1.
int env_get_user_name(char* buffer) {
    EnvState* state = vx::env::state();
    return state != nullptr ? copy_out(buffer, state->user_name) : 0;
}

int env_get_home_dir(char* buffer) {
    EnvState* state = vx::env::state();
    return state != nullptr ? copy_out(buffer, state->home_dir) : 0;
}

// Returns the directory last recorded, without asking the system as env_getcwd does.
int env_get_cwd(char* buffer) {
    EnvState* state = vx::env::state();
    return state != nullptr ? copy_out(buffer, state->cwd) : 0;
}

int env_getcwd(char* buffer, int size) {
    if (params_missing(buffer, "env_getcwd", "buf")) return 0;
    if (size <= 0 || getcwd(buffer, static_cast<size_t>(size)) == nullptr) {
        // getcwd was not called for such a size, so errno is given a reason of its own before the
        // system error is pushed.
        if (size <= 0) errno = ERANGE;
        err_add_system_error(0);
        err_add_error(ENV_ERR_GETCWD);
        // The buffer ends up as an empty string on failure, provided it has room for one byte.
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    return 1;
}

int env_chdir(const char* path) {
    EnvState* state = vx::env::state();
    if (state == nullptr || params_missing(path, "env_chdir", "path")) return 0;
    // The working directory belongs to the whole process, so this moves all its threads.
    if (chdir(path) != 0) {
        err_add_system_error(0);
        err_add_error(ENV_ERR_CHDIR, path);
        return 0;
    }
    vx_trace(DBG_BIT_ENV, "env_chdir() - now in <%s>\n", path);
    std::vector<char> now(4096);
    // The path is read back because the argument may be relative or lead through a link: ".." from
    // /a/b is recorded as /a. If reading fails, the old record stays and the call still succeeds.
    if (getcwd(now.data(), now.size()) != nullptr) record(state->cwd, now.data());
    return 1;
}

int env_chdir_to_home() {
    EnvState* state = vx::env::state();
    if (state == nullptr) return 0;
    // Copied first, because env_chdir writes to the same state.
    std::string home = state->home_dir;
    return env_chdir(home.c_str());
}

int env_init() {
    const char* user = env_get_current_username();
    if (user == nullptr) return 0;
    // The returned pointer leads into a buffer of the state that later calls may refill, so the
    // name is copied.
    std::string name = user;
    if (!env_only_set_user_name(name.c_str())) return 0;
    // A user without a home directory does not stop the start: null leaves the recorded home as it
    // was.
    if (!env_only_set_home_dir(ntenv_get_home_dir(name.c_str()))) return 0;
    char cwd[ENV_CWD_SIZE];
    if (!env_getcwd(cwd, sizeof cwd)) return 0;
    return env_set_cwd(cwd);
}

// Builds an unused path from directory, prefix and eight random letters or digits, and creates no
// file. The caller owns the returned string and releases it with free.
char* env_tempnam(const char* directory, const char* prefix) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct stat info {};
    // A directory that is null, empty, missing or not a directory is replaced by the system's
    // temporary directory.
    std::string base = directory != nullptr && *directory != '\0' && stat(directory, &info) == 0 &&
                               S_ISDIR(info.st_mode)
                           ? directory
                           : P_tmpdir;
    if (base.back() != '/') base += '/';
    base += prefix != nullptr ? prefix : "";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != sizeof random) break;
        std::string name = base;
        // sizeof counts the terminating NUL of the alphabet, so one is taken off to choose among
        // its 62 characters only.
        for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        // lstat does not follow links, so a dangling link also counts as taken. Only ENOENT proves
        // the name is free; another error leads to a new attempt.
        if (lstat(name.c_str(), &info) == 0 || errno != ENOENT) continue;
        char* copy = strdup(name.c_str());
        if (copy == nullptr) report_memory("env_tempnam", __LINE__);
        return copy;
    }
    err_add_system_error(0);
    return nullptr;
}

// ---- Logical names and mode -----------------------------------------------

int env_get_logical_name(const char* name, const char** value) {
    EnvState* state = vx::env::state();
    if (state == nullptr || name == nullptr || value == nullptr) return 0;
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    // The value is copied into the state, so later changes to the environment do not affect the
    // returned pointer, but the next call here does. Text longer than the field is cut.
    record(state->logical_value, text);
    *value = state->logical_value;
    return 1;
}

namespace {

// The first line of a file, at most length - 2 characters, without its
// line end.
bool first_line(const std::string& path, char* buffer, int length) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return false;
    // With a length of 2, fgets would get room for the NUL alone and could read no character, so
    // such buffers are refused. An empty file fails too, while an empty first line succeeds with
    // an empty text.
    bool got = length > 2 && std::fgets(buffer, length - 1, file) != nullptr;
    std::fclose(file);
    if (!got) return false;
    buffer[std::strcspn(buffer, "\r\n")] = '\0';
    return true;
}

}  // namespace

// Looks in three places in order: the environment, a file of that name in the user's home
// directory, then one in /etc. An empty variable counts as unset, and text that does not fit is
// cut.
int env_get_env_file(const char* name, char* buffer, int length) {
    if (name == nullptr || buffer == nullptr || length <= 0) return 0;
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
        std::snprintf(buffer, static_cast<size_t>(length), "%s", value);
        return 1;
    }
    // Not finding a user or home directory is no failure here, only a reason to go on to /etc, so
    // errors pushed by these lookups are taken back.
    vx::env::ErrorStackSnapshot before;
    const char* user = env_get_current_username();
    const char* home = user != nullptr ? ntenv_get_home_dir(user) : nullptr;
    before.restore();
    if (home != nullptr && first_line(std::string(home) + "/" + name, buffer, length)) return 1;
    if (first_line(std::string("/etc/") + name, buffer, length)) return 1;
    // Leaves a valid empty string for callers that read the buffer after a 0.
    buffer[0] = '\0';
    return 0;
}

int fs_user_mode() {
    EnvState* state = vx::env::state();
    if (state == nullptr) return 0;
    if (!state->mode_read) {
        // Set before the reading, so a missing setting is not searched for again. Changes to
        // ZLANE_MODE after the first call go unnoticed while this state lives.
        state->mode_read = 1;
        if (!env_get_env_file("ZLANE_MODE", state->mode_text, sizeof state->mode_text)) {
            state->mode_text[0] = '\0';
        }
        state->user_mode = strcasecmp(state->mode_text, "user") == 0 ? 1 : 0;
    }
    // A setting that starts with a slash also means user mode: "USER" and "/opt/x" both give 1,
    // "system" gives 0.
    if (state->mode_text[0] == '/') return 1;
    return state->user_mode;
}

int fs_read_zephlane_root(char* buffer, int size) {
    if (params_missing(buffer, "fs_read_zephlane_root", "buffer") || size <= 0) return 0;
    if (const char* mode = std::getenv("ZLANE_MODE");
        mode != nullptr && std::strcmp(mode, "user") == 0) {
        // The mode must be switched before the registry is read below. Only the exact word "user"
        // in the environment counts here, while fs_user_mode ignores case and also reads files.
        reg_set_user_mode(1);
    }
    uint32_t count = 0;
    if (!reg_get_key_value("Zephlane\\CurrentVersion", "Binaries Directory", buffer,
                           static_cast<uint32_t>(size), &count, 1)) {
        return 0;
    }
    // A value stored without its NUL still ends inside the buffer.
    buffer[count < static_cast<uint32_t>(size) ? count : static_cast<uint32_t>(size) - 1] = '\0';
    return 1;
}

// Nothing is looked up: the text passed in is copied, and the result counts its NUL.
int env_get_zephlanebin_dir(const char* text, char* buffer) {
    if (text == nullptr) return 0;
    return copy_out(buffer, text);
}

// ---- Host names and addresses ---------------------------------------------

int env_get_nodename(char* buffer, uint32_t* size) {
    if (params_missing(buffer, "env_get_nodename", "buffer") ||
        params_missing(size, "env_get_nodename", "size")) {
        return 0;
    }
    std::string name;
    if (!host_name(&name)) {
        err_add_system_error(0);
        err_add_error(ENV_ERR_GETHOSTNAME);
        return 0;
    }
    // Cuts the name at the first dot, so "web1.corp" becomes "web1". Without a dot, find gives
    // npos and the minimum keeps the whole name.
    name.resize(std::min(name.find('.'), name.size()));
    // The size is the buffer's room on entry. For "web1" a smaller room than 5 fails and reports
    // 5, the NUL included, while success reports 4, the length without it.
    if (name.size() + 1 > *size) {
        *size = static_cast<uint32_t>(name.size() + 1);
        errno = ENAMETOOLONG;
        err_add_system_error(0);
        err_add_error(ENV_ERR_GETHOSTNAME);
        return 0;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size());
    return 1;
}

int env_gethostbyname(const char* name, struct hostent** host, struct in_addr* address) {
    EnvState* state = vx::env::state();
    if (state == nullptr || params_missing(name, "env_gethostbyname", "name") ||
        params_missing(address, "env_gethostbyname", "address")) {
        return 0;
    }
    if (host != nullptr) *host = nullptr;
    // A dotted address is converted without asking the resolver. The call then succeeds with a
    // null host, which callers have to expect.
    if (inet_pton(AF_INET, name, address) == 1) return 1;
    // The hostent handed out points into this record, so its contents last only until the next
    // lookup that uses the same state.
    vx::env::HostRecord& record_of = state->host;
    try {
        if (!resolve(name, &record_of.name, &record_of.addresses)) {
            err_add_error(ENV_ERR_GETHOSTBYNAME, name);
            return 0;
        }
        // The entries point at the elements of the address vector, which resolve has just refilled
        // and may have moved, so the list is rebuilt each time and ended with null.
        record_of.address_list.clear();
        for (in_addr& a : record_of.addresses) {
            record_of.address_list.push_back(reinterpret_cast<char*>(&a));
        }
        record_of.address_list.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        report_memory("env_gethostbyname", __LINE__);
        return 0;
    }
    hostent& entry = record_of.entry;
    entry.h_name = record_of.name.data();
    entry.h_aliases = record_of.aliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = sizeof(in_addr);
    entry.h_addr_list = record_of.address_list.data();
    *address = record_of.addresses.front();
    if (host != nullptr) *host = &entry;
    vx_trace(DBG_BIT_ENV, "env_gethostbyname() - <%s> is %s\n", name, inet_ntoa(*address));
    return 1;
}

int env_get_node_addr(const char* name, struct in_addr* address) {
    return env_gethostbyname(name, nullptr, address);
}

int env_get_node_and_addr(char* buffer, int size, struct in_addr* address) {
    if (params_missing(buffer, "env_get_node_and_addr", "buffer") || size <= 0) return 0;
    std::string name;
    if (!host_name(&name)) {
        err_add_system_error(0);
        err_add_error(ENV_ERR_GETHOSTNAME);
        return 0;
    }
    hostent* host = nullptr;
    in_addr found{};
    if (!env_gethostbyname(name.c_str(), &host, &found)) return 0;
    // The host is null when the machine's own name reads as an address, and then that name is
    // used. A result longer than the buffer is cut.
    std::snprintf(buffer, static_cast<size_t>(size), "%s",
                  host != nullptr ? host->h_name : name.c_str());
    if (address != nullptr) *address = found;
    return 1;
}

int convert_machine_name_to_ip_addr(const char* name, char* text) {
    if (params_missing(name, "convert_machine_name_to_ip_addr", "name") ||
        params_missing(text, "convert_machine_name_to_ip_addr", "text")) {
        return 0;
    }
    std::strcpy(text, name);
    // Only names beginning with a letter are resolved; one beginning with a digit is taken as an
    // address already.
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return 1;
    in_addr address{};
    if (!env_get_node_addr(name, &address)) return 0;
    // The address is stored in network order, so its bytes in memory are in written order on every
    // machine.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    std::sprintf(text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return 1;
}

int env_set_host_lookup(env_host_lookup lookup) {
    // Passing null brings the system resolver back.
    replacement_lookup.store(lookup);
    return 1;
}

int get_local_ip_addr_table(ml_list* list) {
    if (params_missing(list, "get_local_ip_addr_table", "list")) return 0;
    ifaddrs* table = nullptr;
    if (getifaddrs(&table) != 0) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_GENERAL, "Failed to get IP address table.");
        return 0;
    }
    int result = 1;
    for (ifaddrs* at = table; at != nullptr && result; at = at->ifa_next) {
        // Interfaces may have no address at all, so the pointer is tested before its family is
        // read. Only IPv4 entries are listed.
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, text, sizeof text) != nullptr) {
            // A failed insertion ends the loop with a partly filled list, which stays with the
            // caller to free.
            result = ml_add_element(list, text);
        }
    }
    freeifaddrs(table);
    return result;
}

int is_localhost_in_list(char* const* hosts, char* const* addresses, int* flag) {
    if (params_missing(hosts, "is_localhost_in_list", "host_list") ||
        params_missing(flag, "is_localhost_in_list", "is_local")) {
        return 0;
    }
    *flag = 0;
    ml_list local = nullptr;
    if (addresses == nullptr) {
        // Without a list from the caller, the machine's own addresses are used. They are held in a
        // separate variable, so that only this list is freed and never the caller's.
        if (!get_local_ip_addr_table(&local)) {
            ml_free(local);
            return 0;
        }
        addresses = local;
    }
    try {
        for (char* const* host = hosts; *host != nullptr && !*flag; ++host) {
            // Large enough for either form: the host as written, or a dotted address with its NUL.
            std::string text(std::strlen(*host) + INET_ADDRSTRLEN, '\0');
            vx::env::ErrorStackSnapshot before;
            if (!convert_machine_name_to_ip_addr(*host, text.data())) {
                // A host that cannot be resolved is no failure of the whole check, so the errors
                // from its lookup are taken back.
                before.restore();  // compared as written
                std::strcpy(text.data(), *host);
            }
            int found = 0;
            if (ml_find_insensitive_item(addresses, text.c_str(), &found) && found) *flag = 1;
        }
    } catch (const std::bad_alloc&) {
        ml_free(local);
        report_memory("is_localhost_in_list", __LINE__);
        return 0;
    }
    ml_free(local);
    return 1;
}

// ---- Domain and groups ----------------------------------------------------

int env_get_current_domain(const char** domain) {
    if (params_missing(domain, "env_get_current_domain", "domain")) return 0;
    // The domain is worked out only while none has been set, so an override made earlier is kept.
    if (!ntenv_is_current_domain_initialized()) {
        std::string found;
        if (!host_dns_domain(&found)) {
            err_add_system_error(0);
            err_add_error(ENV_ERR_GETHOSTNAME);
            return 0;
        }
        // A host without a DNS domain uses its computer name instead.
        ntenv_set_current_domain(found.empty() ? vx::env::computer_name() : found.c_str());
    }
    *domain = vx::env::current_domain_text();
    return 1;
}

int env_set_current_domain(const char* domain) {
    return ntenv_override_current_domain(domain);
}

int env_net_get_dc_name_for_specified_domain(const char* domain, char* buffer, int size) {
    // This query always fails with "not supported" and leaves the buffer as it was.
    errno = EOPNOTSUPP;
    err_add_system_error(0);
    err_add_error(ENV_ERR_GETDCERR, domain != nullptr ? domain : "");
    return 0;
}

int env_net_get_my_machine_dc_and_domain_name(char* controller, int controller_size, char* domain,
                                              int domain_size) {
    // Fails in the same way whatever is passed, and writes to neither buffer, so
    // env_net_get_my_machine_domain_name can pass null for the controller.
    errno = EOPNOTSUPP;
    err_add_system_error(0);
    err_add_error(ENV_ERR_GETDOMAINERR);
    return 0;
}

int env_net_get_my_machine_domain_name(char* domain, int size) {
    return env_net_get_my_machine_dc_and_domain_name(nullptr, 0, domain, size);
}

int env_get_groups(char** list, int by_user, const char* user, const char* domain) {
    if (params_missing(list, "env_get_groups", "list")) return 0;
    // The old list is freed first, so on entry the pointer must be null or come from malloc, as a
    // list from an earlier call does.
    std::free(*list);
    *list = nullptr;
    try {
        if (!by_user) {
            *list = make_group_list(vx::env::thread_gid(), vx::env::thread_groups());
        } else {
            if (params_missing(user, "env_get_groups", "user_name")) return 0;
            // Accounts of every kind come from the name service, whatever
            // the domain; it only names the place in a failure.
            bool local = domain == nullptr || std::strcmp(domain, vx::env::computer_name()) == 0;
            vx::env::Account account;
            std::vector<gid_t> groups;
            // Either step leaves its reason in errno, which the system error pushed next depends
            // on.
            if (!vx::env::find_account(user, &account) ||
                !vx::env::account_groups(account, &groups)) {
                err_add_system_error(0);
                std::string server = std::string("\\\\") + vx::env::computer_name();
                err_add_error(local ? ENV_ERR_GETUSRLGRP : ENV_ERR_GETUSRGRP, user,
                              local ? server.c_str() : domain);
                return 0;
            }
            *list = make_group_list(account.gid, groups);
        }
    } catch (const std::bad_alloc&) {
        *list = nullptr;
    }
    // Both a failed malloc in make_group_list and a caught bad_alloc arrive here as null, so they
    // share one report.
    if (*list == nullptr) {
        report_memory("env_get_groups", __LINE__);
        return 0;
    }
    vx_trace(DBG_BIT_ENV, "env_get_groups() - %s\n", *list);
    return 1;
}

int env_IsAdmin() {
    // The filesystem uid decides, so a root process acting as an ordinary user is not an
    // administrator by this test.
    if (vx::env::thread_uid() == 0) return 1;
    std::string name = vx::env::product_setting("AdminGroup", "vantorix-admins");
    gid_t admins = 0;
    // If the configured group does not exist, nobody but root is an administrator.
    if (!find_group(name.c_str(), &admins)) return 0;
    // The primary group is compared separately, because the supplementary list need not contain
    // it.
    if (vx::env::thread_gid() == admins) return 1;
    std::vector<gid_t> groups = vx::env::thread_groups();
    return std::find(groups.begin(), groups.end(), admins) != groups.end() ? 1 : 0;
}
