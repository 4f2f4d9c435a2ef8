// The security rule base: which rule decides for a requester, and what it
// decides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

using Texts = std::vector<std::string>;

struct Rule {
    std::string target = "*@*";
    std::string local = "runner";
    bool enabled = true, approve = true, stop = false, target_valid = false;
    bool virtual_valid = false, authenticated = false;
    int ssl = 0;
    Texts valid_on{}, nodes{}, users{}, subnets{}, netmasks{}, common_names{}, timeframes{};
};

void set_list(conf_handle* h, const std::string& section, int32_t constant, Texts items) {
    if (items.empty()) return;
    std::vector<char*> pointers;
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    conf_set_ml_string_field_by_section(h, constant, pointers.data(), nullptr, section.c_str());
}

void write_rules(const std::string& file, const std::vector<Rule>& rules) {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    for (size_t i = 0; i < rules.size(); ++i) {
        const Rule& r = rules[i];
        std::string s = "Rule" + std::to_string(i + 1);
        const char* name = s.c_str();
        conf_set_section(h, name, vxs_get_rule_table(), vxs_get_rule_table_num());
        conf_set_string_field_by_section(h, name, 15, r.target.c_str());
        conf_set_string_field_by_section(h, name, 18, r.local.c_str());
        conf_set_bool_field_by_section(h, name, 2, r.enabled);
        conf_set_bool_field_by_section(h, name, 19, r.approve);
        conf_set_bool_field_by_section(h, name, 20, r.stop);
        conf_set_bool_field_by_section(h, name, 16, r.target_valid);
        conf_set_bool_field_by_section(h, name, 17, r.virtual_valid);
        conf_set_bool_field_by_section(h, name, 11, r.authenticated);
        conf_set_int_field_by_section(h, name, 21, r.ssl);
        set_list(h, s, 3, r.valid_on);
        set_list(h, s, 4, r.nodes);
        set_list(h, s, 5, r.users);
        set_list(h, s, 8, r.subnets);
        set_list(h, s, 9, r.netmasks);
        set_list(h, s, 12, r.common_names);
        set_list(h, s, 14, r.timeframes);
    }
    ASSERT_EQ(conf_write(h, file.c_str()), 1) << err_get_error_msg();
    conf_free_handle(&h);
}

// The server's address as the rule base sees it: the first IPv4 address
// off the loopback, else the loopback's.
std::string server_address() {
    ml_list addresses = nullptr;
    get_local_ip_addr_table(&addresses);
    std::string found;
    for (char** at = addresses; at != nullptr && *at != nullptr; ++at) {
        if (found.empty() || std::string(*at).rfind("127.", 0) != 0) found = *at;
        if (found.rfind("127.", 0) != 0) break;
    }
    ml_free(addresses);
    return found;
}

// The address with its last part replaced, or its third part changed.
std::string neighbour(const std::string& address, bool same_subnet) {
    size_t last = address.rfind('.');
    if (same_subnet) return address.substr(0, last) + ".7";
    size_t third = address.rfind('.', last - 1);
    int part = std::atoi(address.substr(third + 1, last - third - 1).c_str());
    return address.substr(0, third + 1) + std::to_string((part + 1) % 256) + ".7";
}

struct Decision {
    int result, matched, approved, target_valid, virtual_valid;
    std::string local;
    bool operator==(const Decision&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decision& d) {
    return out << "{" << d.result << " matched " << d.matched << " approved " << d.approved
               << " target " << d.target_valid << " virtual " << d.virtual_valid << " local '"
               << d.local << "'}";
}

class SecurityRules : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        std::string root = dir_.file("root");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        root.size() + 1, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        ASSERT_EQ(gf_make_path((root + "/config").c_str(), 0755), 1);
        file_ = keytables_get_security_file_name();
        address_ = neighbour(server_address(), true);
        info_.node = "client";
        info_.user = "Admin";
        info_.domain = "corp";
        info_.group = "staff";
        info_.address = address_.c_str();
        info_.application = "console";
        info_.target_application = "hub";
        info_.target_user = "jdoe";
        info_.os_type = 1;
    }
    void TearDown() override { keytables_names_clean(); }

    Decision decide(size_t local_size = 64) {
        Decision d{};
        char local[64] = "junk";
        d.result = vxs_user_approved(info_, local, local_size, &d.target_valid, &d.virtual_valid,
                                     &d.matched, &d.approved);
        d.local = local;
        return d;
    }
    Decision decide_with(const std::vector<Rule>& rules) {
        write_rules(file_, rules);
        return decide();
    }

    vxtest::TempDir dir_;
    std::string file_, address_;
    requester_info info_{};
};

const Decision kNoMatch{1, 0, 0, 0, 0, ""};

TEST_F(SecurityRules, WithoutARuleBaseEveryoneIsAccepted) {
    EXPECT_EQ(decide(), (Decision{1, 0, 0, 1, 0, ""}));
}

TEST_F(SecurityRules, TargetAccountPatternsSplitAtTheLastAtSign) {
    Rule any_domain{.target = "*@*", .local = "l1", .target_valid = true};
    Rule no_domain{.target = "*", .local = "l2", .virtual_valid = true};
    EXPECT_EQ(decide_with({no_domain}), (Decision{1, 1, 1, 0, 1, "l2"}));
    info_.target_domain = "corp";
    EXPECT_EQ(decide_with({no_domain}), kNoMatch) << "\"*\" wants an empty target domain";
    EXPECT_EQ(decide_with({any_domain}), (Decision{1, 1, 1, 1, 0, "l1"}));
    info_.target_user = "j@doe";
    EXPECT_EQ(decide_with({Rule{.target = "j@doe@corp"}}).matched, 1);
}

TEST_F(SecurityRules, LaterRulesOverrideUnlessOneStopsTheSearch) {
    Rule first{.local = "first", .approve = false};
    Rule second{.local = "second"};
    EXPECT_EQ(decide_with({first, second}), (Decision{1, 1, 1, 0, 0, "second"}));
    first.stop = true;
    EXPECT_EQ(decide_with({first, second}), (Decision{1, 1, 0, 0, 0, "first"}));
    Rule disabled{.local = "off", .enabled = false};
    EXPECT_EQ(decide_with({disabled}), kNoMatch);
}

TEST_F(SecurityRules, CriteriaOfTheRequester) {
    const struct {
        const char* what;
        Rule rule;
        int os_type;
        int matched;
    } cases[] = {
        {"user case-sensitive for OS type 0", Rule{.users = {"admin"}}, 0, 0},
        {"user ignoring case otherwise", Rule{.users = {"admin"}}, 1, 1},
        {"node by name", Rule{.nodes = {"CLI*"}}, 1, 1},
        {"node elsewhere", Rule{.nodes = {"other"}}, 1, 0},
        {"subnet pattern", Rule{.subnets = {"*.7"}}, 1, 1},
        {"valid on this server", Rule{.valid_on = {server_address()}}, 1, 1},
        {"valid on another server", Rule{.valid_on = {"elsewhere"}}, 1, 0},
        {"a broken time frame is outside", Rule{.timeframes = {"(x:"}}, 1, 0},
        {"SSL requesters only", Rule{.ssl = 1}, 1, 0},
        {"requesters without SSL only", Rule{.ssl = 3}, 1, 1},
        {"authenticated requesters only", Rule{.authenticated = true}, 1, 0},
        {"certain TLS peers only", Rule{.common_names = {"*.example"}}, 1, 0},
    };
    for (const auto& c : cases) {
        info_.os_type = c.os_type;
        EXPECT_EQ(decide_with({c.rule}).matched, c.matched) << c.what;
    }
    // A rule for requesters without SSL leaves the reason a refusal would
    // give.
    err_clear_error_stack();
    decide_with({Rule{.ssl = 3}});
    EXPECT_STREQ(err_get_error_text(0), "connection should  be established using SSL");

    info_.uses_ssl = 1;
    info_.authenticated = 1;
    info_.common_name = "peer.example";
    for (Rule rule :
         {Rule{.ssl = 1}, Rule{.authenticated = true}, Rule{.common_names = {"*.example"}}})
        EXPECT_EQ(decide_with({rule}).matched, 1);
    err_clear_error_stack();
    decide_with({Rule{.ssl = 1}});
    EXPECT_STREQ(err_get_error_text(0), "connection should not be established using SSL");
}

TEST_F(SecurityRules, NetmaskComparesWithTheServersAddress) {
    Rule rule{.netmasks = {"255.255.255.0"}};
    EXPECT_EQ(decide_with({rule}).matched, 1);
    std::string far = neighbour(server_address(), false);
    info_.address = far.c_str();
    EXPECT_EQ(decide_with({rule}).matched, 0);
    Rule octal{.netmasks = {"0377.0xff.0.0"}};  // 255.255.0.0 as C literals
    EXPECT_EQ(decide_with({octal}).matched, 1);
    Rule broken{.netmasks = {"255.255.0"}};
    EXPECT_EQ(decide_with({broken}).matched, 0);
}

TEST_F(SecurityRules, ALocalUserThatDoesNotFitFails) {
    write_rules(file_, {Rule{.local = "a-rather-long-account"}});
    EXPECT_EQ(decide(8).result, 0);
}

}  // namespace
