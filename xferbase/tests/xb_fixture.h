// A test's own registry, system directory and temporary tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "test_env.h"
#include "xferbase.h"

namespace xbtest {

class Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        setenv("VX_SYSTEM_DIR", dir.file("system").c_str(), 1);
        unsetenv("ZLANE_MODE");
        err_clear_error_stack();
    }

    // A text value below the maker's key.
    static void set_value(const char* key, const char* name, const std::string& text) {
        ASSERT_TRUE(reg_set_key_value(key, name, REG_KIND_STRING, text.c_str(),
                                      static_cast<uint32_t>(text.size() + 1), 0, 0))
            << err_get_error_msg();
    }

    static std::string errors() { return err_get_error_msg(); }

    vxtest::TempDir dir;
};

}  // namespace xbtest
