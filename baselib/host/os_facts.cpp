// Operating system facts. Windows answered these from its version records;
// here the system is asked for its name, and since it is never Windows the
// answers are those of a host that is not NT.
#include "baselib/os_facts.h"

#include <sys/utsname.h>

#include "baselib/errors.h"
#include "trace.h"

namespace {

enum { kSysErmsg = 0x204 };  // SYS ERMSG, "%s"

bool null_answer(const void* answer, const char* function, const char* name) {
    if (answer != nullptr) return false;
    err_add_error(ERR_GEN_PARAMS, function, name);
    return true;
}

// The system's version, or false with the entries when it cannot be had.
bool query_version(const char* function) {
    struct utsname names {};
    if (uname(&names) != 0) {
        err_add_system_error(0);
        err_add_error(kSysErmsg, "Failed to detect NT version from system information.");
        return false;
    }
    vx_trace(DBG_BIT_STANDARD, "%s() - %s %s: not the NT platform\n", function, names.sysname,
             names.release);
    return true;
}

int not_nt(int* answer, const char* function, const char* name) {
    if (null_answer(answer, function, name) || !query_version(function)) return 0;
    *answer = 0;
    return 1;
}

}  // namespace

int sys_os_IsNT4(int* is_NT4) {
    return not_nt(is_NT4, "sys_os_IsNT4", "is_NT4");
}

int sys_os_IsW2K(int* is_W2K) {
    return not_nt(is_W2K, "sys_os_IsW2K", "is_W2K");
}

int sys_os_IsXP(int* is_XP) {
    return not_nt(is_XP, "sys_os_IsXP", "is_XP");
}

int sys_os_IsWin2003(int* is_Win2003) {
    return not_nt(is_Win2003, "sys_os_IsWin2003", "is_Win2003");
}

int sys_os_get_service_pack(int* service_pack) {
    return not_nt(service_pack, "sys_os_get_service_pack", "service_pack");
}

int sys_os_get_build_number(int* build_number) {
    if (null_answer(build_number, "sys_os_get_build_number", "build_number")) return 0;
    return query_version("sys_os_get_build_number") ? 1 : 0;
}

int sys_os_get_os_product_type(char* product_type) {
    if (null_answer(product_type, "sys_os_get_product_type", "service_pack")) return 0;
    if (!query_version("sys_os_get_os_product_type")) return 0;
    product_type[0] = '\0';
    return 1;
}
