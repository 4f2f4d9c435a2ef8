#include "command_common.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "baselib.h"
#include "exit_info.h"
#include "text.h"

namespace logdigest {

namespace {

constexpr const char kRegistryKey[] = "SOFTWARE\\Vantorix\\TransferLogExtractor";

bool registry_value(const char* name, std::string* bytes) {
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kRegistryKey, name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return false;
    }
    bytes->assign(value ? value : "", value ? count : 0);
    new_reg_free(&value);
    return true;
}

}  // namespace

bool trace_flag() {
    std::string bytes;
    if (!registry_value("TraceFlag", &bytes)) return false;
    for (char byte : bytes)
        if (byte != '\0') return true;
    return false;
}

bool registry_text(const char* name, std::string* value) {
    std::string bytes;
    if (!registry_value(name, &bytes)) return false;
    *value = bytes.c_str();  // up to its terminator
    return !value->empty();
}

void start_command() {
    umask(077);
    gf_init();
    err_init();
}

bool computer_name(std::string* name) {
    std::vector<char> buffer(256);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    if (!env_get_nodename(buffer.data(), &size)) return false;
    *name = buffer.data();
    return !name->empty();
}

bool start_trace(const std::string& working_dir, Trace* trace, std::string* failure) {
    if (!trace_flag()) return true;
    std::string path = vxtools::join_path(working_dir, "transfer_extractor.log");
    if (trace->open(path)) return true;
    *failure = "exit command failed : " + open_error(path);
    return false;
}

int fail(const std::string& working_dir, int status, const std::string& message) {
    vxtools_write_exit_info(working_dir.c_str(), 0, message.c_str());
    return status;
}

int succeed(const std::string& working_dir, int status) {
    vxtools_write_exit_info(working_dir.c_str(), 1, "");
    return status;
}

std::string open_error(const std::string& path) {
    return "error opening file <" + path + ">, " + strerror(errno);
}

}  // namespace logdigest
