// SSL key pass phrases in the registry: the state value drives the first
// value and the move from older names; the enciphered form round-trips
// under the key phrase setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Vantorix";

class SslPassKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        err_clear_error_stack();
    }

    static void set(const char* name, const std::string& text, int root = 0) {
        ASSERT_EQ(new_reg_set_key_value(kKey, name, REG_SZ, text.c_str(),
                                        static_cast<uint32_t>(text.size() + 1), root, 0),
                  1)
            << err_get_error_msg();
    }

    static std::optional<std::string> get(const char* name, int root = 0) {
        char* value = nullptr;
        uint32_t count = 0;
        if (!new_reg_get_key_value(kKey, name, &value, &count, root)) {
            err_clear_error_stack();
            return std::nullopt;
        }
        std::string text(value);
        new_reg_free(&value);
        return text;
    }

    static std::string decipher(const std::string& encoded) {
        char* plain = nullptr;
        if (!keytables_decipher_ssl_pass_phrase(encoded.c_str(), &plain)) return "<failed>";
        std::string text(plain);
        keytables_free(&plain);
        return text;
    }

    vxtest::TempDir dir_;
};

TEST_F(SslPassKeys, TheStateDecidesWhatIsStored) {
    const struct {
        const char* state;                   // nullptr: no state value
        const char* old_value;               // nullptr: no old value
        std::optional<std::string> current;  // deciphered, or the copied old text
        bool old_deleted;
        const char* state_after;
    } cases[] = {
        {nullptr, "OLDTEXT", std::nullopt, false, nullptr},
        {"3", "OLDTEXT", std::nullopt, false, "3"},
        {"7", "OLDTEXT", std::nullopt, false, "7"},
        {"1", "OLDTEXT", std::string("gulbroket"), true, "3"},
        {"2", "", std::string("gulbroket"), true, "3"},
        {"2", nullptr, std::string("gulbroket"), true, "3"},
        {"2", "OLDTEXT", std::string("OLDTEXT"), true, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state != nullptr ? c.state : "no state");
        new_reg_delete_value(kKey, "FirstTimeConsole", 0);
        new_reg_delete_value(kKey, "Brightness", 0);
        new_reg_delete_value(kKey, "console_client_password", 0);
        err_clear_error_stack();
        if (c.state != nullptr) set("FirstTimeConsole", c.state);
        if (c.old_value != nullptr) set("console_client_password", c.old_value);
        ASSERT_EQ(update_ssl_pass_key_val("FirstTimeConsole", "console_client_password",
                                          "Brightness", "gulbroket", 0, 1),
                  1)
            << err_get_error_msg();
        std::optional<std::string> current = get("Brightness");
        if (!c.current) {
            EXPECT_FALSE(current.has_value());
        } else if (*c.current == "OLDTEXT") {
            EXPECT_EQ(current, "OLDTEXT") << "moved as it was, already enciphered";
        } else {
            ASSERT_TRUE(current.has_value());
            EXPECT_EQ(decipher(*current), *c.current);
        }
        EXPECT_EQ(get("console_client_password").has_value(),
                  !c.old_deleted && c.old_value != nullptr);
        EXPECT_EQ(get("FirstTimeConsole"),
                  c.state_after ? std::optional<std::string>(c.state_after) : std::nullopt);
    }
}

TEST_F(SslPassKeys, WithoutTheDoneFlagTheWorkIsRepeatedInTheUserHive) {
    set("FirstTimeController", "2");
    set("controller_server_password", "ENCIPHERED", REG_ROOT_CURRENT_USER);
    ASSERT_EQ(update_ssl_pass_key_val("FirstTimeController", "controller_server_password",
                                      "Saturation", "gulbrosrv", 1, 0),
              1)
        << err_get_error_msg();
    EXPECT_EQ(get("Saturation", REG_ROOT_CURRENT_USER), "ENCIPHERED");
    EXPECT_FALSE(get("Saturation").has_value()) << "not in the machine's hive";
    EXPECT_EQ(get("FirstTimeController"), "2");
    ASSERT_EQ(update_ssl_pass_key_val("FirstTimeController", "controller_server_password",
                                      "Saturation", "gulbrosrv", 1, 0),
              1);
    EXPECT_EQ(decipher(*get("Saturation", REG_ROOT_CURRENT_USER)), "gulbrosrv")
        << "the old value is gone, so the default is stored again";
}

TEST_F(SslPassKeys, TheEncipheredFormFollowsTheKeyPhraseSetting) {
    char* first = nullptr;
    ASSERT_EQ(keytables_encipher_ssl_pass_phrase("gulbroket", &first), 1);
    // The 9 letters and the terminator fill two DES blocks with the frame.
    EXPECT_EQ(std::string(first).size(), 26u);
    set("SslKeyPhrase", "another phrase");
    char* second = nullptr;
    ASSERT_EQ(keytables_encipher_ssl_pass_phrase("gulbroket", &second), 1);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(decipher(second), "gulbroket");
    EXPECT_EQ(decipher(first), "<failed>") << "a value under another phrase is refused";
    keytables_free(&first);
    keytables_free(&second);

    char* pass = keytables_get_ssl_default_pass_phrase(1);
    EXPECT_STREQ(pass, "gulbrosrv");
    keytables_free(&pass);
    set("SslClientDefaultPass", "site-specific");
    pass = keytables_get_ssl_default_pass_phrase(0);
    EXPECT_STREQ(pass, "site-specific");
    keytables_free(&pass);
}

}  // namespace
