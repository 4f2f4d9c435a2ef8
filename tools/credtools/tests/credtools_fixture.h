// What the password tools' library tests share: a private registry, a
// request record built from texts, and a look at the error stack.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "credtools.h"
#include "test_env.h"

namespace credtest {

// A request that frees itself.
struct Request {
    lp_passwd_util_params params{};
    Request(const std::vector<std::string>& hosts, const char* user, const char* domain,
            const char* old_password, const char* new_password) {
        for (const std::string& host : hosts) ml_add_element(&params.host_list, host.c_str());
        params.user_name = strdup(user);
        params.domain_name = strdup(domain);
        params.old_password = strdup(old_password);
        params.new_password = strdup(new_password);
    }
    ~Request() { credtools_free_params(&params); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    std::vector<std::string> hosts() const {
        std::vector<std::string> list;
        for (char** h = params.host_list; h != nullptr && *h != nullptr; ++h) list.emplace_back(*h);
        return list;
    }
};

inline bool stack_has(int code) {
    for (int i = 0; i < err_get_stack_depth(); ++i)
        if (err_get_error_code(i) == code) return true;
    return false;
}

inline std::string local_name() {
    char name[256] = {};
    uint32_t size = sizeof name;
    env_get_nodename(name, &size);
    return name;
}

inline std::string flip_case(std::string text) {
    for (char& c : text) {
        if (std::islower(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

class Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        err_clear_error_stack();
    }
    vxtest::TempDir dir;
};

}  // namespace credtest
