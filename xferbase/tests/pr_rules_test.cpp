// The rule engine: verdicts and error texts of small rules files.
#include <sys/stat.h>

#include <string>

#include "xb_fixture.h"

namespace {

int password_is_secret(const char*, const char* password) {
    return std::strcmp(password, "secret") == 0;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class RulesTest : public xbtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        rules = dir.file("rules");
        set_value("GlobalInfo\\ProxyFile", "ProxyFileName", rules);
        pr_init_params();
    }
    void TearDown() override { pr_cleanup(); }

    struct Request {
        const char* r_node = "peer1";
        const char* r_user = "alice";
        const unsigned char* l_address = nullptr;
        const unsigned char* p_address = nullptr;
        const char* l_user = nullptr;
        const char* l_password = nullptr;
        const char* operation = "data-in";
        const char* code = nullptr;
        const char* l_appl = "app";
        uint32_t flags = 0;
    };

    int check(const std::string& content, const Request& r) {
        vxtest::write_file(rules, content);
        err_clear_error_stack();
        return pr_check_security("here", r.l_address, r.r_node, r.r_user, "staff", nullptr,
                                 r.p_address, nullptr, nullptr, nullptr, r.l_user, r.l_password,
                                 r.l_appl, nullptr, r.operation, "/x", r.code, nullptr, r.flags);
    }
    int check(const std::string& content) { return check(content, Request{}); }

    std::string rules;
};

struct VerdictCase {
    const char* name;
    const char* content;
    int approved;
    const char* error;  // a part of the error text, or "" for none expected
};

TEST_F(RulesTest, VerdictsOfRulesFiles) {
    const VerdictCase cases[] = {
        {"empty file denies by default", "", 0,
         "SEC-E-NOAPPDF, no approval record was matched (last security file was "},
        {"plain approval", "requester -user=alice\nactions -approved\n", 1, ""},
        {"wildcards ignore case", "requester -user=AL* -node=peer?\nactions -approved\n", 1, ""},
        {"other requester", "requester -user=bob\nactions -approved\n", 0, "NOAPPDF"},
        {"criteria lines are alternatives",
         "requester -user=*\ncriteria -operation=data-out\ncriteria -operation=data-in\n"
         "actions -approved\n",
         1, ""},
        {"requester lines are alternatives",
         "requester -user=bob\nrequester -user=alice\nactions -approved\n", 1, ""},
        {"on lines are alternatives",
         "on -node=there\non -node=here\nrequester -user=*\n"
         "actions -approved\n",
         1, ""},
        {"criteria not met", "requester -user=*\ncriteria -operation=data-out\nactions -approved\n",
         0, "NOAPPDF"},
        {"ifnot applies when the record does not match", "requester -user=bob\nifnot -approved\n",
         1, ""},
        {"ifnot ignored when the record matches", "requester -user=alice\nifnot -approved\n", 0,
         "NOAPPDF"},
        {"denial with its reason and line",
         "# who may not\nrequester -user=*\nactions -noapproved -reason=\"go away\"\n", 0,
         "SEC-E-NOAPPRS, go away"},
        {"later records override earlier ones",
         "requester -user=*\nactions -approved\n=\nrequester -user=*\nactions -noapproved\n", 0,
         "permission rejected at security file"},
        {"stop_search ends the reading",
         "requester -user=*\nsearch -stop_search\nactions -noapproved -reason=stopped\n=\n"
         "requester -user=*\nactions -approved\n",
         0, "NOAPPRS, stopped"},
        {"ignore_defaults drops what came before",
         "requester -user=*\nactions -noapproved\n=\nrequester -user=*\nsearch -ignore_defaults\n"
         "actions -reason=fine\n",
         0, "NOAPPLN"},
        {"a syntax error skips its record", "requester -user=*\nbogus -x\nactions -approved\n", 0,
         "SEC-E-SYNTAX, syntax error in security file"},
        {"an invalid time frame is a hard error",
         "requester -user=*\ncriteria -time=\"(x:1-2\"\nactions -approved\n", 0,
         "SEC-E-SYNTFR, syntax error in time frame (<(x:1-2> is invalid)"},
        {"an address out of range is a hard error",
         "on -address=1.2.3.256\nrequester -user=*\nactions -approved\n", 0,
         "SEC-E-NETSYN, syntax error in TCP address ('1.2.3.256')"},
        {"an unknown criterion value is refused",
         "requester -user=*\ncriteria -cipher=ROT13\nactions -approved\n", 0, "SYNTAX"},
        {"continued lines join", "requester \\\n -user=alice\nactions -approved\n", 1, ""},
        // Requester lines in the plain form are matched without the parser;
        // every other form goes through it, with the same verdicts.
        {"every requester qualifier counts",
         "requester -user=alice -node=other\nactions -approved\n", 0, "NOAPPDF"},
        {"names in any case", "REQ -USER=alice -Node=peer1 -group=st*\nactions -approved\n", 1, ""},
        {"abbreviated names",
         "requester -us=bob\nactions -approved\n=\nrequester -us=alice\n"
         "actions -approved\n",
         1, ""},
        {"quoted values",
         "requester -user=\"bob\"\nactions -approved\n=\n"
         "requester -user=\"ali*\"\nactions -approved\n",
         1, ""},
        {"an unknown qualifier is a syntax error",
         "requester -user=bob -colour=red\n"
         "actions -approved\n",
         0, "SYNTAX"},
    };
    for (const VerdictCase& c : cases) {
        int result = check(c.content);
        EXPECT_EQ(result, c.approved) << c.name << ": " << errors();
        if (*c.error != '\0') {
            EXPECT_NE(errors().find(c.error), std::string::npos) << c.name << ": " << errors();
        }
    }
}

TEST_F(RulesTest, DenialNamesFileLineAndRequester) {
    EXPECT_FALSE(check("requester -user=*\nactions -noapproved -reason=\"go away\"\n"));
    std::string text = errors();
    EXPECT_NE(
        text.find("SEC-E-NOAPPLN, permission rejected at security file " + rules + ", line #2"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("SEC-E-ACCDEN, no privilege for attempted operation (data-in); "
                        "requester- u:alice n:peer1 g:staff"),
              std::string::npos)
        << text;
    EXPECT_FALSE(pr_is_fatal());
}

TEST_F(RulesTest, RecordsWithoutRequesterReportOnce) {
    EXPECT_FALSE(check("actions -approved\n=\ncriteria -read\nactions -approved\n"));
    EXPECT_EQ(count_of(errors(), "SEC-E-NOIDENT"), 1u) << errors();

    Request strict;
    strict.flags = PR_STRICT;
    EXPECT_FALSE(check("actions -approved\n", strict));
    EXPECT_NE(errors().find("a record with no requester was found at security file"),
              std::string::npos);
    EXPECT_TRUE(pr_is_fatal());
}

TEST_F(RulesTest, StrictModeFailsOnAnySyntaxError) {
    Request strict;
    strict.flags = PR_STRICT;
    EXPECT_FALSE(
        check("requester -user=*\nbogus\n=\nrequester -user=*\nactions -approved\n", strict));
    EXPECT_NE(errors().find("at line 2"), std::string::npos) << errors();
    EXPECT_TRUE(pr_is_fatal());
}

TEST_F(RulesTest, PasswordVerificationDecidesWithoutApprovalLines) {
    pr_set_password_check(password_is_secret);
    pr_set_l_password_check(nullptr);
    Request request;
    request.l_user = "alice";
    request.l_password = "secret";
    EXPECT_TRUE(check("requester -user=*\nactions -reason=none\n", request)) << errors();
    EXPECT_TRUE(pr_get_output_flag(PR_PASSWORD_OK));

    request.l_password = "wrong";
    EXPECT_FALSE(check("requester -user=*\nactions -approved\n", request));
    EXPECT_TRUE(pr_is_fatal());
}

TEST_F(RulesTest, FlagCriteriaCompareTheFlagWord) {
    Request request;
    request.flags = PR_READ | PR_AUTHENTICATED;
    const char* content =
        "requester -user=*\ncriteria -read -authenticated -nowrite\nactions -approved\n";
    EXPECT_TRUE(check(content, request)) << errors();
    request.flags = PR_READ | PR_WRITE | PR_AUTHENTICATED;
    EXPECT_FALSE(check(content, request));
}

TEST_F(RulesTest, OctalAddressesAndMasks) {
    const unsigned char eight[4] = {8, 1, 2, 3};
    const unsigned char ten[4] = {10, 1, 2, 3};
    const char* content = "on -address=010.1.2.3\nrequester -user=*\nactions -approved\n";
    Request request;
    request.l_address = eight;
    EXPECT_TRUE(check(content, request)) << errors();
    request.l_address = ten;
    EXPECT_FALSE(check(content, request));
    EXPECT_TRUE(
        check("on -address=0xA.1.0.0 -net_mask=255.255.0.0\nrequester -user=*\n"
              "actions -approved\n",
              request))
        << errors();
}

TEST_F(RulesTest, PeerAddressCriteria) {
    const unsigned char local[4] = {10, 0, 0, 1};
    const unsigned char peer[4] = {192, 0, 2, 7};
    Request request;
    request.l_address = local;
    request.p_address = peer;
    EXPECT_TRUE(
        check("requester -user=*\ncriteria -peer_address=192.0.2.0 "
              "-peer_net_mask=255.255.255.0\nactions -approved\n",
              request))
        << errors();
    EXPECT_FALSE(
        check("requester -user=*\ncriteria -nopeer_address\nactions -approved\n", request));
    // Without a local address the peer's does not count.
    request.l_address = nullptr;
    EXPECT_TRUE(check("requester -user=*\ncriteria -nopeer_address\nactions -approved\n", request));
}

TEST_F(RulesTest, ThisHostsNameIsLocalhostOnlyFromHere) {
    const char* content = "requester -node=localhost -user=*\nactions -approved\n";
    Request request;
    request.r_node = "here";
    EXPECT_TRUE(check(content, request)) << errors();

    const unsigned char local[4] = {10, 0, 0, 1};
    const unsigned char far[4] = {198, 51, 100, 9};
    request.l_address = local;
    request.p_address = far;
    EXPECT_FALSE(check(content, request));
}

TEST_F(RulesTest, SubstitutedValuesCannotAddActions) {
    Request request;
    request.r_user = "x\" -approved -reason=\"y";
    EXPECT_FALSE(check("requester -user=*\nactions -noapproved -mon_node=%u\n", request));
    EXPECT_EQ(errors().find("NOAPPRS"), std::string::npos) << errors();
    pr_set_flags(PR_STACKED);
    request.flags = PR_STACKED;
    ASSERT_TRUE(check("requester -user=*\nactions -mon_node=%u\n", request)) << errors();
    pr_push_context();
    cli_parse_node* node = nullptr;
    ASSERT_TRUE(pr_cli_get_value(PR_Q_MON_NODE, 'Q', &node));
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->value, request.r_user);
    pr_clear_stack();
}

TEST_F(RulesTest, CodeIsComparedThroughTheOneWayHash) {
    const char* content = "requester -user=*\ncriteria -code=opensesame\nactions -approved\n";
    std::string hash = cr_one_way_str("opensesame", "CVCD");
    Request request;
    request.code = hash.c_str();
    EXPECT_TRUE(check(content, request)) << errors();
    request.code = "opensesame";
    EXPECT_FALSE(check(content, request));
}

TEST_F(RulesTest, LocalUserRequiredUnderItsFlag) {
    Request request;
    request.flags = PR_NEED_LOCAL_USER;
    EXPECT_FALSE(check("requester -user=*\nactions -approved\n", request));
    EXPECT_NE(errors().find("SEC-E-NOUSER, no local user given"), std::string::npos);
    EXPECT_TRUE(check("requester -user=*\nactions -approved -l_user=%u\n", request)) << errors();
    cli_parse_node* node = nullptr;
    ASSERT_TRUE(pr_cli_get_value(PR_Q_L_USER, 'Q', &node));
    EXPECT_STREQ(node->value, "alice");
}

TEST_F(RulesTest, ApplicationDefaultsForTheEngine) {
    Request request;
    request.l_appl = "ZEPHLANE";
    ASSERT_TRUE(check("requester -user=*\nactions -approved\n", request)) << errors();
    EXPECT_NE(std::string(pr_get_accumulated_actions()).find("-inp_include_sub_dirs"),
              std::string::npos);
    EXPECT_TRUE(pr_cli_get_value(PR_Q_OVERWRITE, 'Q', nullptr));
    EXPECT_TRUE(pr_cli_get_value(PR_Q_RECURSE, 'Q', nullptr));
}

TEST_F(RulesTest, HooksRunWithoutAShell) {
    std::string yes = dir.file("yes.sh");
    std::string no = dir.file("no.sh");
    vxtest::write_file(yes, "#!/bin/sh\nexit 1\n");
    vxtest::write_file(no, "#!/bin/sh\nexit 0\n");
    chmod(yes.c_str(), 0755);
    chmod(no.c_str(), 0755);
    EXPECT_TRUE(check("requester -user=*\ncriteria -hook=" + yes + "\nactions -approved\n"))
        << errors();
    EXPECT_TRUE(check("requester -user=*\ncriteria -nohook=" + no + "\nactions -approved\n"))
        << errors();
    EXPECT_FALSE(check("requester -user=*\ncriteria -hook=" + no + "\nactions -approved\n"));
    EXPECT_FALSE(check("requester -user=*\ncriteria -hook=\"" + yes +
                       ";touch /tmp/x\"\nactions -approved\n"));
    EXPECT_NE(errors().find("SYNTAX"), std::string::npos) << errors();
}

TEST_F(RulesTest, MissingCentralFile) {
    ASSERT_TRUE(reg_delete_value("GlobalInfo\\ProxyFile", "ProxyFileName", 0));
    pr_set_password_check(password_is_secret);
    err_clear_error_stack();
    EXPECT_TRUE(pr_check_security("here", nullptr, "peer1", "alice", nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, "alice", "secret", nullptr, nullptr,
                                  "data-in", nullptr, nullptr, nullptr, 0))
        << errors();
    EXPECT_FALSE(pr_check_security("here", nullptr, "peer1", "alice", nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, "alice", "secret", nullptr, nullptr,
                                   "data-in", nullptr, nullptr, nullptr, PR_STRICT));
    EXPECT_NE(errors().find("SEC-E-OPENFILE, error opening security database (ProxyFileName)"),
              std::string::npos)
        << errors();
}

TEST_F(RulesTest, SyntaxCheckModeReadsEveryLine) {
    pr_set_check(PR_CHECK_SYNTAX);
    EXPECT_TRUE(check("requester -user=nobody\nactions -noapproved\n"));
    pr_set_check(PR_CHECK_SYNTAX);
    Request strict;
    strict.flags = PR_STRICT;
    EXPECT_FALSE(check("requester -user=nobody\nactions -nosuch\n", strict));
}

TEST_F(RulesTest, LoginPassReadsTheLoginFileStrictly) {
    std::string login = dir.file("login");
    set_value("GlobalInfo\\ProxyFile", "LoginFileName", login);
    vxtest::write_file(rules, "requester -user=*\nactions -approved -l_user=guest\n");
    vxtest::write_file(login, "requester -user=alice\nactions -l_user=alice -class=gold\n");
    pr_set_r_node("peer1");
    pr_set_r_user("alice");
    pr_set_operation("login");
    pr_set_flags(PR_LOGIN_PASS | PR_NEED_LOCAL_USER);
    ASSERT_TRUE(pr_static_check_security()) << errors();
    EXPECT_EQ(pr_get_stack_depth(), 2);
    EXPECT_FALSE(pr_get_flag(PR_STACKED));

    vxtest::write_file(login, "requester -user=alice\nactions -bogus\n");
    err_clear_error_stack();
    EXPECT_FALSE(pr_static_check_security());
    EXPECT_EQ(pr_get_stack_depth(), 0);
    EXPECT_NE(errors().find("SYNTAX"), std::string::npos) << errors();
}

TEST_F(RulesTest, StackOperationsCheckTheirLevel) {
    EXPECT_FALSE(pr_del_element(0));
    EXPECT_NE(errors().find("SEC-E-PRINTR, internal error (del_element)"), std::string::npos);
    pr_set_flags(PR_STACKED);
    for (int i = 0; i < 3; ++i) {
        vxtest::write_file(rules,
                           "requester -user=*\nactions -reason=level" + std::to_string(i) + "\n");
        ASSERT_TRUE(pr_static_check_security()) << errors();
        ASSERT_TRUE(pr_push_context());
    }
    EXPECT_EQ(pr_get_stack_depth(), 3);
    ASSERT_TRUE(pr_del_element(1));
    EXPECT_EQ(pr_get_stack_depth(), 2);
    cli_parse_node* node = nullptr;
    EXPECT_TRUE(pr_cli_get_value(PR_Q_REASON, 'Q', &node));
    EXPECT_STREQ(node->value, "level2");
    ASSERT_TRUE(pr_set_level_norecurse(0));
    EXPECT_TRUE(pr_cli_get_value(PR_Q_REASON, 'Q', &node));
    EXPECT_STREQ(node->value, "level0");
    EXPECT_TRUE(pr_del_selected_elements(PR_CENTRAL));
    EXPECT_EQ(pr_get_stack_depth(), 0);
    EXPECT_FALSE(pr_cli_get_value(PR_Q_REASON, 'Q', &node));
    EXPECT_NE(errors().find("get_value2"), std::string::npos);
}

}  // namespace
