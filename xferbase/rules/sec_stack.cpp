// The stack of security files along a path: the central rules file, then
// for every directory on the way down its own ".cv_sec" and its parent's
// file about it, each evaluated by the rule engine and kept as a level.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "xb_internal.h"

namespace {

constexpr char kExtension[] = ".cv_sec";

struct SecState {
    bool initialised = false;
    int last_kind = SEC_NO_KIND;
};

SecState& sec_state() {
    thread_local SecState st;
    return st;
}

bool same_family(int before, int now) {
    auto family = [](int kind) {
        if (kind == SEC_INPUT_DIR_CHECK || kind == SEC_INPUT_FILE_CHECK) return 0;
        if (kind == SEC_OUTPUT_DIR_CHECK || kind == SEC_OUTPUT_FILE_CHECK) return 1;
        if (kind == SEC_EXECUTE) return 2;
        return -1;
    };
    return family(before) >= 0 && family(before) == family(now);
}

uint32_t operation_bit(int kind) {
    switch (kind) {
        case SEC_INPUT_DIR_CHECK:
        case SEC_INPUT_FILE_CHECK:
            return PR_READ;
        case SEC_OUTPUT_DIR_CHECK:
        case SEC_OUTPUT_FILE_CHECK:
            return PR_WRITE;
        default:
            return PR_EXECUTE;
    }
}

// Adds one file as the next level. While levels are being synchronised
// (*sync >= 0), a level that already holds the same file is kept.
int add_to_stack(const std::string& file, int* sync) {
    if (*sync >= 0 && *sync < pr_get_stack_depth()) {
        const char* held = pr_get_level_file(*sync);
        if (held != nullptr && file == held) {
            ++*sync;
            return SEC_STACK_MATCH;
        }
        pr_truncate_stack(*sync);
    }
    if (!pr_set_sec_file(file.c_str())) return SEC_ERROR;
    struct stat status {};
    if (xb::lstat_long_name(file, &status) != 0) pr_set_flags(PR_NO_FILE);  // read as an empty file
    int result = sec_check_and_push();
    if (*sync >= 0) ++*sync;
    return result != 0 ? SEC_SUCCESS : SEC_ERROR;
}

bool current_directory(std::string* path) {
    char buffer[GF_LONG_PATH_MAX + 1];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        err_add_system_error(0);
        return false;
    }
    *path = buffer;
    return true;
}

// Every security file of the path, from the root down.
bool add_path_files(const std::string& path, int kind, int* sync) {
    size_t previous = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        if (previous != std::string::npos) {
            std::string part = path.substr(previous + 1, i - previous - 1);
            if (add_to_stack(path.substr(0, previous + 1) + "." + part + kExtension, sync) ==
                SEC_ERROR)
                return false;
        }
        bool last = i + 1 == path.size();
        if (!(last && kind == SEC_INPUT_DIR_CHECK) &&
            add_to_stack(path.substr(0, i + 1) + kExtension, sync) == SEC_ERROR)
            return false;
        previous = i;
    }
    if (kind == SEC_INPUT_FILE_CHECK || kind == SEC_OUTPUT_FILE_CHECK || kind == SEC_EXECUTE) {
        size_t slash = path.find_last_of('/');
        std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (add_to_stack(directory + "." + name + kExtension, sync) == SEC_ERROR) return false;
    }
    return true;
}

}  // namespace

int sec_init(void) {
    SecState& st = sec_state();
    if (st.initialised)
        pr_clear_stack();
    else
        st.initialised = true;
    st.last_kind = SEC_NO_KIND;
    return 1;
}

int sec_clean(void) {
    SecState& st = sec_state();
    if (pr_get_stack_depth() > 0) pr_clear_stack();
    st.initialised = false;
    return 1;
}

int sec_check_and_push(void) {
    return pr_static_check_security() && pr_push_context() ? 1 : 0;
}

int sec_check_approved(void) {
    return pr_cli_get_value(PR_Q_APPROVED, 'Q', nullptr) ? SEC_SUCCESS : SEC_VIOLATION;
}

int sec_check_security(const char* path, int kind, int keep, int recurse) {
    if (path == nullptr) return SEC_ERROR;
    pr_set_flags(PR_STACKED);
    pr_clear_flags(PR_LOGIN_PASS);
    SecState& st = sec_state();
    if (!st.initialised && !sec_init()) return SEC_ERROR;

    std::string spec = path;
    if (spec.empty() && !current_directory(&spec)) return SEC_ERROR;
    if (spec.size() > GF_LONG_PATH_MAX) {
        std::string reason =
            "path too long (" + std::to_string(spec.size()) + " bytes): " + spec;
        xb_add_error(SEC_ERR_OPENFILE, reason.c_str());
        return SEC_ERROR;
    }
    bool directory_kind = kind == SEC_INPUT_DIR_CHECK || kind == SEC_OUTPUT_DIR_CHECK;
    if (directory_kind && spec.back() != '/') spec += '/';

    bool reuse = keep && same_family(st.last_kind, kind);
    st.last_kind = kind;
    int sync = -1;
    if (!reuse) {
        pr_clear_stack();
        pr_set_sec_file(nullptr);
        if (!sec_check_and_push()) return SEC_ERROR;
    } else {
        sync = 0;
        if (pr_get_stack_depth() > 0 && (pr_get_level_flags(0) & PR_CENTRAL)) ++sync;
    }
    if (!recurse && pr_get_stack_depth() > 0) pr_set_level_norecurse(0);
    pr_set_flags(operation_bit(kind));

    if (!add_path_files(spec, kind, &sync)) return SEC_ERROR;
    if (sync >= 0 && pr_get_stack_depth() > sync) pr_truncate_stack(sync);
    return sec_check_approved();
}
