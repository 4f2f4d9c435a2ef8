// The scheduler's port, by the installation's service setting.
#include "plantables_port.h"

#include <baselib.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace plantables {

namespace {

constexpr const char kVantorixKey[] = "SOFTWARE\\Vantorix";
constexpr const char kServiceValue[] = "ScdServiceName";
constexpr const char kDefaultService[] = "vantorix$scheduler";
constexpr uint16_t kDefaultPort = 8908;

bool digits_only(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

int sched_port_number(uint16_t* port) {
    char* value = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(kVantorixKey, kServiceValue, &value, &count,
                              REG_ROOT_LOCAL_MACHINE) &&
        value != nullptr) {
        std::string service(value);
        new_reg_free(&value);
        if (digits_only(service)) {
            long number = std::strtol(service.c_str(), nullptr, 10);
            if (number > 0 && number <= 65535) {
                *port = static_cast<uint16_t>(number);
                return 1;
            }
        }
        return cv_net_resolve_service(service.c_str(), CV_NET_TCP, port);
    }
    err_clear_error_stack();
    if (cv_net_resolve_service(kDefaultService, CV_NET_TCP, port)) return 1;
    err_clear_error_stack();
    *port = kDefaultPort;
    return 1;
}

}  // namespace plantables
