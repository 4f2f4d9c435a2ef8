// Credential matching: the widened host list, the decision and the
// enciphered password text.
#include <algorithm>

#include "credtools_fixture.h"

namespace {

using credtest::flip_case;
using credtest::local_name;
using credtest::Request;
using credtest::stack_has;

class MatchingTest : public credtest::Fixture {};

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::vector<std::string> local_addresses() {
    ml_list table = nullptr;
    get_local_ip_addr_table(&table);
    std::vector<std::string> list;
    for (char** entry = table; entry != nullptr && *entry != nullptr; ++entry)
        list.emplace_back(*entry);
    ml_free(table);
    return list;
}

TEST_F(MatchingTest, LocalNameInOtherCaseAddsEveryLocalForm) {
    std::string name = flip_case(local_name());
    Request request({name}, "alice", "", "old", "new");
    ASSERT_TRUE(extend_machine_names(&request.params)) << err_get_error_msg();
    std::vector<std::string> hosts = request.hosts();
    EXPECT_EQ(hosts.front(), name);
    EXPECT_TRUE(contains(hosts, "localhost"));
    EXPECT_TRUE(contains(hosts, "127.0.0.1"));
    for (const std::string& address : local_addresses()) EXPECT_TRUE(contains(hosts, address));
    // The name is listed once, in the form the request gave.
    EXPECT_EQ(std::count_if(
                  hosts.begin(), hosts.end(),
                  [&](const std::string& h) { return strcasecmp(h.c_str(), name.c_str()) == 0; }),
              1);
    int needed = 0;
    ASSERT_TRUE(is_passwd_update_needed_intern("old", flip_case(name).c_str(), "alice", "", 1,
                                               &request.params, &needed));
    EXPECT_EQ(needed, 1);
    ASSERT_TRUE(
        is_passwd_update_needed_intern("old", nullptr, "alice", "", 0, &request.params, &needed));
    EXPECT_EQ(needed, 1);
}

TEST_F(MatchingTest, LoopbackAddressAddsTheNameAndAddresses) {
    Request request({"127.0.0.1"}, "alice", "", "old", "new");
    ASSERT_TRUE(extend_machine_names(&request.params)) << err_get_error_msg();
    std::vector<std::string> hosts = request.hosts();
    EXPECT_TRUE(contains(hosts, "localhost"));
    EXPECT_TRUE(contains(hosts, local_name()));
    for (const std::string& address : local_addresses()) EXPECT_TRUE(contains(hosts, address));
}

TEST_F(MatchingTest, RemoteHostsOnlyLeaveTheListAndNeverMatchTheLocalMachine) {
    Request request({"192.0.2.10", "remote-host.invalid"}, "alice", "", "old", "new");
    ASSERT_TRUE(extend_machine_names(&request.params)) << err_get_error_msg();
    EXPECT_EQ(request.hosts(), (std::vector<std::string>{"192.0.2.10", "remote-host.invalid"}));
    int needed = 1;
    ASSERT_TRUE(
        is_passwd_update_needed_intern("old", nullptr, "alice", "", 0, &request.params, &needed));
    EXPECT_EQ(needed, 0);
    ASSERT_TRUE(is_passwd_update_needed_intern("old", "192.0.2.10", "alice", "", 1, &request.params,
                                               &needed));
    EXPECT_EQ(needed, 1);
}

TEST_F(MatchingTest, DecisionTable) {
    Request request({"hosta", "10.1.1.1"}, "Alice", "Corp", "Old-Pw", "New-Pw");
    struct Case {
        const char* name;
        const char* password;
        const char* machine;
        const char* user;
        const char* domain;
        int ok;
        int needed;
    } cases[] = {
        {"match", "Old-Pw", "HOSTA", "alice", "corp", 1, 1},
        {"machine by address", "Old-Pw", "10.1.1.1", "ALICE", "CORP", 1, 1},
        {"empty password", "", "hosta", "Alice", "Corp", 1, 0},
        {"already new", "New-Pw", "hosta", "Alice", "Corp", 1, 0},
        // Passwords are case-sensitive: "new-pw" is still an old password.
        {"new in other case", "new-pw", "hosta", "Alice", "Corp", 0, 0},
        {"other machine", "Old-Pw", "hostb.invalid", "Alice", "Corp", 1, 0},
        {"other user", "Old-Pw", "hosta", "bob", "Corp", 1, 0},
        {"empty domain", "Old-Pw", "hosta", "Alice", "", 1, 0},
        {"old in other case", "old-pw", "hosta", "Alice", "Corp", 0, 0},
    };
    for (const Case& c : cases) {
        err_clear_error_stack();
        int needed = -1;
        int ok = is_passwd_update_needed_intern(c.password, c.machine, c.user, c.domain, 1,
                                                &request.params, &needed);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(needed, c.needed) << c.name;
        }
        if (!c.ok) {
            EXPECT_TRUE(stack_has(CREDTOOLS_ERR_PNM)) << c.name;
            EXPECT_NE(std::string(err_get_error_msg()).find("<Corp\\Alice>"), std::string::npos)
                << err_get_error_msg();
            EXPECT_EQ(std::string(err_get_error_msg()).find("ld-Pw"), std::string::npos);
        }
    }
}

TEST_F(MatchingTest, EmptyDomainMatchesOnlyEmptyDomain) {
    Request request({"hosta"}, "alice", "", "old", "new");
    int needed = 0;
    ASSERT_TRUE(
        is_passwd_update_needed_intern("old", "hosta", "alice", "", 1, &request.params, &needed));
    EXPECT_EQ(needed, 1);
    ASSERT_TRUE(
        is_passwd_update_needed_intern("old", "hosta", "alice", "x", 1, &request.params, &needed));
    EXPECT_EQ(needed, 0);
}

TEST_F(MatchingTest, LongValuesAreComparedWhole) {
    std::string user(300, 'u');
    std::string password(4000, 'p');
    Request request({"hosta"}, user.c_str(), "", password.c_str(), "new");
    int needed = 0;
    ASSERT_TRUE(is_passwd_update_needed_intern(password.c_str(), "hosta", user.c_str(), "", 1,
                                               &request.params, &needed));
    EXPECT_EQ(needed, 1);
    // Differing only past the old copy limits is another user or password.
    std::string other_user = user + "x";
    ASSERT_TRUE(is_passwd_update_needed_intern(password.c_str(), "hosta", other_user.c_str(), "", 1,
                                               &request.params, &needed));
    EXPECT_EQ(needed, 0);
    std::string other_password = password + "x";
    EXPECT_FALSE(is_passwd_update_needed_intern(other_password.c_str(), "hosta", user.c_str(), "",
                                                1, &request.params, &needed));
    // A machine name longer than any address text (a file's resource path
    // may hold one) is another machine, read whole.
    std::string machine = "10.1.1.1" + std::string(300, '9');
    needed = -1;
    ASSERT_TRUE(is_passwd_update_needed_intern(password.c_str(), machine.c_str(), user.c_str(), "",
                                               1, &request.params, &needed));
    EXPECT_EQ(needed, 0);
}

TEST_F(MatchingTest, EncipheredTextRoundTrip) {
    char text[3001], plain[3001];
    for (const char* password : {"x", "Secret1", "with space and ü"}) {
        ASSERT_TRUE(encrypt_passwd(password, text, sizeof text)) << err_get_error_msg();
        EXPECT_EQ(std::string(text).find(password), std::string::npos);
        EXPECT_EQ(std::string(text).find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"),
                  std::string::npos);
        ASSERT_TRUE(decrypt_passwd(text, plain, sizeof plain)) << err_get_error_msg();
        EXPECT_STREQ(plain, password);
    }
    ASSERT_TRUE(decrypt_passwd("", plain, sizeof plain));
    EXPECT_STREQ(plain, "");
    // The text is the cf engine's form under its default phrase.
    char* cf_form = nullptr;
    ASSERT_TRUE(encrypt_passwd("Secret1", text, sizeof text));
    ASSERT_TRUE(conf_decrypt_string(text, "Devidi", &cf_form));
    EXPECT_STREQ(cf_form, "Secret1");
    cv_free(&cf_form);
}

TEST_F(MatchingTest, DamagedTextsFailNamingTheStep) {
    char plain[3001];
    EXPECT_FALSE(decrypt_passwd("not 5-bit text!", plain, sizeof plain));
    EXPECT_TRUE(stack_has(CREDTOOLS_ERR_ENCRYPT));
    EXPECT_NE(std::string(err_get_error_msg()).find("nl_DecodeBlock"), std::string::npos);
    char* other = nullptr;
    ASSERT_TRUE(conf_encrypt_string("Secret1", "AnotherPhrase", &other));
    EXPECT_FALSE(decrypt_passwd(other, plain, sizeof plain));
    EXPECT_NE(std::string(err_get_error_msg()).find("cv_desdec"), std::string::npos);
    cv_free(&other);
    // A buffer too small fails rather than cutting the password.
    char text[3001], small[4];
    ASSERT_TRUE(encrypt_passwd("Secret1", text, sizeof text));
    EXPECT_FALSE(decrypt_passwd(text, small, sizeof small));
}

TEST_F(MatchingTest, KeyPhraseSettingIsUsed) {
    std::string phrase = "SiteOwnPhrase";
    ASSERT_TRUE(new_reg_set_key_value("SOFTWARE\\Vantorix", "ConfKeyPhrase", REG_SZ, phrase.c_str(),
                                      static_cast<uint32_t>(phrase.size() + 1),
                                      REG_ROOT_LOCAL_MACHINE, 0));
    char text[3001];
    ASSERT_TRUE(encrypt_passwd("Secret1", text, sizeof text));
    char* plain = nullptr;
    ASSERT_TRUE(conf_decrypt_string(text, phrase.c_str(), &plain));
    EXPECT_STREQ(plain, "Secret1");
    cv_free(&plain);
}

TEST_F(MatchingTest, ExtractUserDomain) {
    struct Case {
        const char* text;
        const char* user;
        const char* domain;
    } cases[] = {{"corp\\alice", "alice", "corp"},
                 {"alice", "alice", ""},
                 {"a\\b\\c", "b\\c", "a"},
                 {"\\alice", "alice", ""},
                 {"", "", ""}};
    for (const Case& c : cases) {
        char user[64], domain[64];
        ASSERT_TRUE(extract_user_domain(c.text, user, sizeof user, domain, sizeof domain));
        EXPECT_STREQ(user, c.user) << c.text;
        EXPECT_STREQ(domain, c.domain) << c.text;
    }
}

}  // namespace
