// Valid users and user pairs: reading the password file and the rule base
// whole, and writing them back through the password database tool (a
// stand-in here) and as the rule base and transfer-engine files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

using Texts = std::vector<std::string>;

valid_user user_of(const char* name, const char* domain, const char* password, int flag) {
    valid_user user{};
    std::strcpy(user.user_name, name);
    std::strcpy(user.domain, domain);
    std::strcpy(user.password, password);
    user.password_flag = flag;
    return user;
}

struct Stored {
    std::string user, password, system_password;
    bool operator==(const Stored&) const = default;
};

class ValidUsers : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        setenv("VX_TEST_CREDSTORE_ARGS", args_.c_str(), 1);
        keytables_names_clean();
        std::string root = dir_.file("root");
        set_value("SOFTWARE\\Vantorix", "RootDir", root);
        set_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                  dir_.file("engine"));
        for (const char* sub : {"/config", "/temp", "/common"})
            ASSERT_EQ(gf_make_path((root + sub).c_str(), 0755), 1);
        ASSERT_EQ(gf_make_path(dir_.file("engine").c_str(), 0755), 1);
        ASSERT_EQ(symlink(VX_CREDSTORE_STANDIN, (root + "/common/credstore").c_str()), 0);
        password_file_ = keytables_get_password_file_name();
        engine_file_ = keytables_get_cv_password_file_name();
        err_clear_error_stack();
    }
    void TearDown() override {
        unsetenv("VX_TEST_CREDSTORE_ARGS");
        keytables_names_clean();
    }
    static void set_value(const char* key, const char* name, const std::string& text) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(), text.size() + 1,
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    std::vector<Stored> stored() const {
        std::vector<Stored> out;
        FILE* in = fopen(password_file_.c_str(), "rb");
        if (in == nullptr) return out;
        password_record r{};
        while (vxp_next_record(in, &r)) {
            out.push_back({r.user_name ? r.user_name : "", r.password ? r.password : "",
                           r.system_password ? r.system_password : ""});
            cv_free(&r.user_name);
            cv_free(&r.password);
            cv_free(&r.system_password);
            cv_free(&r.comment);
        }
        fclose(in);
        return out;
    }

    vxtest::TempDir dir_;
    std::string args_ = dir_.file("credstore.args");
    std::string password_file_, engine_file_;
};

TEST_F(ValidUsers, ReadFromThePasswordFile) {
    ASSERT_EQ(vxp_add_record("john@corp", "pw-1", nullptr, nullptr, 0), 1);
    ASSERT_EQ(vxp_add_record("mary", "pw-2", "sys-2", nullptr, 0), 1);
    ASSERT_EQ(vxp_add_record("sys", nullptr, "sys-3", nullptr, 0), 1);
    ASSERT_EQ(vxp_add_record("a@b@c", "pw-4", nullptr, nullptr, 0), 1);
    for (int i = 0; i < 4; ++i) {
        std::string name = "more" + std::to_string(i);
        ASSERT_EQ(vxp_add_record(name.c_str(), "pw", nullptr, nullptr, 0), 1);
    }
    valid_user* users = nullptr;
    int count = -1;
    ASSERT_EQ(vu_get_users(&users, &count), 1) << err_get_error_msg();
    ASSERT_EQ(count, 8);
    const struct {
        const char *user, *domain, *password;
        int flag;
    } expected[] = {{"john", "corp", "pw-1", 1},
                    {"mary", "", "sys-2", 1},
                    {"sys", "", "sys-3", 0},
                    {"a", "b@c", "pw-4", 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(users[i].user_name, expected[i].user);
        EXPECT_STREQ(users[i].domain, expected[i].domain);
        EXPECT_STREQ(users[i].password, expected[i].password);
        EXPECT_EQ(users[i].password_flag, expected[i].flag);
    }
    EXPECT_STREQ(users[count].user_name, "") << "the array ends with a zeroed entry";
    EXPECT_EQ(vu_free_users_list(users), 1);
    EXPECT_EQ(vu_free_users_list(nullptr), 0);

    // A damaged record is no end of the users: reading fails.
    std::string bytes = vxtest::read_file(password_file_);
    bytes[20] ^= 0x5A;
    vxtest::write_file(password_file_, bytes);
    EXPECT_EQ(vu_get_users(&users, &count), 0);
    EXPECT_EQ(users, nullptr);
}

TEST_F(ValidUsers, SetUsersRunsTheToolWithValuesOnItsInput) {
    ASSERT_EQ(vxp_add_record("mary", "pw-2", "sys-2", nullptr, 0), 1);
    valid_user users[] = {user_of("john", "corp", "pw one", 1), user_of("mary", "", "sys-2", 1),
                          user_of("sys", "", "sys-3", 0)};
    ASSERT_EQ(vu_set_users(users, 3, 0), 1) << err_get_error_msg();
    EXPECT_EQ(stored(),
              (std::vector<Stored>{
                  {"john@corp", "pw one", ""}, {"mary", "pw-2", "sys-2"}, {"sys", "", "sys-3"}}));
    EXPECT_EQ(vxtest::read_file(engine_file_), "john@corp\nmary\nsys\n");
    EXPECT_FALSE(gf_file_exist_no_error(keytables_get_password_temp_file_name()));
    struct stat facts {};
    ASSERT_EQ(stat(password_file_.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    std::string args = vxtest::read_file(args_);
    for (const char* secret : {"pw one", "pw-2", "sys-2", "sys-3"})
        EXPECT_EQ(args.find(secret), std::string::npos) << secret;
    EXPECT_NE(args.find("-password=-\n-system_password=-"), std::string::npos);
}

TEST_F(ValidUsers, AFailedRunLeavesTheRealFiles) {
    ASSERT_EQ(vxp_add_record("keep", "pw", nullptr, nullptr, 0), 1);
    vxtest::write_file(engine_file_, "keep\n");
    std::string before = vxtest::read_file(password_file_);
    valid_user users[] = {user_of("ok", "", "pw", 1), user_of("bad", "", "trailing ", 1)};
    EXPECT_EQ(vu_set_users(users, 2, 0), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("is invalid"), std::string::npos)
        << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(password_file_), before);
    EXPECT_EQ(vxtest::read_file(engine_file_), "keep\n");
    EXPECT_FALSE(gf_file_exist_no_error(keytables_get_password_temp_file_name()));
    EXPECT_FALSE(gf_file_exist_no_error(keytables_get_cv_password_temp_file_name()));
}

TEST_F(ValidUsers, LongCommandLinesAreRefusedBeforeAnythingRuns) {
    ASSERT_EQ(vxp_add_record("keep", "pw", nullptr, nullptr, 0), 1);
    std::string before = vxtest::read_file(password_file_);
    valid_user users[] = {
        user_of("ok", "", "pw", 1),
        user_of(std::string(510, 'u').c_str(), std::string(510, 'd').c_str(), "pw", 1)};
    EXPECT_EQ(vu_set_users(users, 2, 0), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("longer than 1023"), std::string::npos);
    EXPECT_FALSE(gf_file_exist_no_error(args_.c_str())) << "the tool never ran";
    EXPECT_EQ(vxtest::read_file(password_file_), before);
}

TEST_F(ValidUsers, AnEmptyListRemovesBothFiles) {
    ASSERT_EQ(vxp_add_record("gone", "pw", nullptr, nullptr, 0), 1);
    vxtest::write_file(engine_file_, "gone\n");
    valid_user none{};
    ASSERT_EQ(vu_set_users(&none, 0, 0), 1) << err_get_error_msg();
    EXPECT_FALSE(gf_file_exist_no_error(password_file_.c_str()));
    EXPECT_FALSE(gf_file_exist_no_error(engine_file_.c_str()));
    EXPECT_EQ(vu_set_users(nullptr, 0, 0), 0);
}

class Pairs : public ValidUsers {
  protected:
    std::string rule_base() const { return keytables_get_security_file_name(); }
    std::string login_ = dir_.file("login.rules");
    std::string rules_ = dir_.file("engine.rules");
};

const char* const kFixedRules =
    "====\nrequester\ncrit -operation=data-out -outgoing\ncrit -operation=data-in  -outgoing\n"
    "crit -operation=execute  -outgoing\naction -approve\n====\n";

char** list_of(Texts items) {
    char** list = nullptr;
    for (const std::string& item : items) ml_add_element(&list, item.c_str());
    return list;
}

user_pair pair_of(const char* target, const char* local, int approve, int enabled) {
    user_pair pair{};
    std::string name = target;
    size_t at = name.find('@');
    std::strcpy(pair.target.user_name, name.substr(0, at).c_str());
    std::strcpy(pair.target.domain, at != std::string::npos ? target + at + 1 : "");
    std::strcpy(pair.local.user_name, local);
    pair.approve = approve;
    pair.enabled = enabled;
    return pair;
}

TEST_F(Pairs, NoPairsWriteTheEmptyForms) {
    ASSERT_EQ(vu_em_set_pairs(nullptr, 0, login_.c_str(), rules_.c_str(), rule_base().c_str(), 1),
              1)
        << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(rule_base()), "[_cf_header_]\nversion=2\n\n");
    EXPECT_EQ(vxtest::read_file(login_), "");
    EXPECT_EQ(vxtest::read_file(rules_), kFixedRules);
    user_pair* pairs = nullptr;
    int count = -1;
    ASSERT_EQ(vu_get_user_pairs(&pairs, &count), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(Pairs, PairsGoToTheFilesTheyBelongIn) {
    user_pair pairs[] = {pair_of("john@corp", "svc", 1, 1), pair_of("*", "", 1, 1),
                         pair_of("mary", "", 1, 0), pair_of("x@a@b", "", 0, 1)};
    pairs[0].target.password_flag = 1;
    pairs[0].stop_search = 1;
    pairs[0].requester_nodes = list_of({"n1"});
    pairs[0].requester_users = list_of({"u1"});
    pairs[0].valid_on = list_of({"srv"});
    pairs[0].description = strdup("the first");
    pairs[0].requester_ssl = 3;
    ASSERT_EQ(vu_em_set_pairs(pairs, 4, login_.c_str(), rules_.c_str(), rule_base().c_str(), 1), 1)
        << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(login_),
              "====\nreq -node=\"n1\"\nreq -user=\"u1\"\ncrit -l_user=\"john@corp\" -l_pass\n"
              "action -approve -l_user=\"svc\" -class=0 \nsearch -stop\non -node=\"srv\"\n");
    EXPECT_EQ(vxtest::read_file(rules_),
              std::string(kFixedRules) +
                  "====\nrequester\ncriteria -class=0 \naction -approve \nsearch -stop\n"
                  "====\nrequester\ncriteria -class=2 \naction -approve \n");
    struct stat facts {};
    ASSERT_EQ(stat(rule_base().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    user_pair* read = nullptr;
    int count = 0;
    ASSERT_EQ(vu_get_user_pairs(&read, &count), 1) << err_get_error_msg();
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(read[0].target.user_name, "john");
    EXPECT_STREQ(read[0].target.domain, "corp");
    EXPECT_EQ(read[0].target.password_flag, 1) << "the virtual password flag comes back";
    EXPECT_STREQ(read[0].local.user_name, "svc");
    EXPECT_EQ(read[0].stop_search, 1);
    EXPECT_EQ(read[0].requester_ssl, 3);
    EXPECT_STREQ(read[0].description, "the first");
    ASSERT_NE(read[0].requester_nodes, nullptr);
    EXPECT_STREQ(read[0].requester_nodes[0], "n1");
    EXPECT_EQ(read[2].enabled, 0);
    EXPECT_EQ(read[1].target.password_flag, 0);
    EXPECT_STREQ(read[3].target.user_name, "x") << "pairs split at the first at sign";
    EXPECT_STREQ(read[3].target.domain, "a@b");
    EXPECT_EQ(vu_free_pairs_list(read, count), 1);

    // Matching splits the same text at its last at sign.
    requester_info info{};
    info.target_user = "x@a";
    info.target_domain = "b";
    char local[64];
    int target_valid, virtual_valid, matched, approved;
    ASSERT_EQ(vxs_user_approved(info, local, sizeof local, &target_valid, &virtual_valid, &matched,
                                &approved),
              1);
    EXPECT_EQ(matched, 1) << "only pair 3 fits \"x@a\" of domain \"b\"";
    EXPECT_EQ(approved, 0);
    for (user_pair& pair : pairs) vu_free_user_pair(&pair);
}

TEST_F(Pairs, TextsThatWouldWriteRulesOfTheirOwnAreRefused) {
    user_pair pair = pair_of("john", "svc", 1, 1);
    pair.requester_nodes = list_of({"n1\"\nreq"});
    EXPECT_EQ(vu_em_set_pairs(&pair, 1, login_.c_str(), rules_.c_str(), rule_base().c_str(), 1), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("refused"), std::string::npos);
    EXPECT_FALSE(gf_file_exist_no_error(login_.c_str()));
    EXPECT_FALSE(gf_file_exist_no_error(rule_base().c_str()));
    vu_free_user_pair(&pair);

    EXPECT_EQ(vu_em_set_pairs(nullptr, 0, nullptr, rules_.c_str(), rule_base().c_str(), 1), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "invalid function parameter (<vu_em_set_pairs>/<login_file>)");
    user_pair copy{};
    EXPECT_EQ(vu_copy_user_pair(nullptr, &copy), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "invalid function parameter (<vu_copy_user_pair>/<user_pairs_to_copy>)");
    EXPECT_EQ(vu_set_pairs(nullptr, 0), 0);
}

}  // namespace
