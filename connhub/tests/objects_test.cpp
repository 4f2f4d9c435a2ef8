// Stored objects and containers: the set family and the queries that read
// them back, with the names a client may not use, the per-user folders and
// the common folders of the installation.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"

namespace {

using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;
using hubtest::run;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr int kUserTemplate = 0x1;
constexpr int kUserPreferences = 0x2;
constexpr int kUserContainer = 0x8;
constexpr int kCommonTemplate = 0x10;
constexpr int kCommonContainer = 0x80;

class ObjectsTest : public ::testing::Test {
  protected:
    hubtest::Installation install;
    hubtest::Server server;
    vxtest::TempDir files;

    std::unique_ptr<Client> connect(const std::string& user = "root", int minor = 27,
                                    bool deployment = false) {
        return hubtest::log_on(server.port(), files.path(), 128, user, minor, deployment);
    }

    std::string controller(const std::string& relative) {
        return install.path("controller/" + relative);
    }

    static void store_object(Request& request, int type, const std::string& name,
                             const std::string& text) {
        request.code(6).code(55).integer(81, type).bytes(80, text + "\xFF");
        if (!name.empty()) request.text(82, name);
    }

    // The names and kinds an object list answers.
    std::vector<std::pair<int, std::string>> list(Client& client, int kind) {
        Request request;
        request.code(2).code(29).integer(81, static_cast<uint32_t>(kind));
        Answer answer;
        EXPECT_EQ(run(client, request, answer), "");
        EXPECT_EQ(answer.code(), 201);
        EXPECT_EQ(answer.code(), 232);
        std::vector<std::pair<int, std::string>> listed;
        for (int16_t code = answer.code(); code == 262; code = answer.code()) {
            int type = static_cast<int>(answer.integer());
            EXPECT_EQ(answer.code(), 263);
            listed.emplace_back(type, answer.text());
            int16_t next = answer.code();
            if (next == 264) {
                answer.text();
                EXPECT_EQ(answer.code(), 259);
                answer.integer();
                next = answer.code();
            }
            EXPECT_EQ(next, 10);
        }
        return listed;
    }
};

TEST_F(ObjectsTest, ATemplateIsStoredListedAndReadBack) {
    auto client = connect();
    Request store;
    store_object(store, kUserTemplate, "daily", "[Replication]\nRemote node=far\n");
    Answer stored;
    ASSERT_EQ(run(*client, store, stored), "");
    std::string user_root = controller("users/root");
    struct stat facts {};
    ASSERT_EQ(stat(user_root.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(user_root + "/templates/daily.cf"));
    vxtest::write_file(user_root + "/templates/a.cf.cf", "[Replication]\n");
    vxtest::write_file(user_root + "/templates/plain", "[Replication]\n");

    auto listed = list(*client, kUserTemplate);
    std::set<std::string> names;
    for (const auto& [type, name] : listed) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"daily", "a.cf", "plain"}));

    Request retrieve;
    retrieve.code(2).code(26).integer(81, kUserTemplate).text(82, "daily");
    Answer retrieved;
    ASSERT_EQ(run(*client, retrieve, retrieved), "");
    EXPECT_EQ(retrieved.code(), 201);
    EXPECT_EQ(retrieved.code(), 230);
    EXPECT_EQ(retrieved.code(), 260);
    EXPECT_THAT(retrieved.bytes(), HasSubstr("Remote node=far"));

    // Preferences have one file whatever the name.
    Request preferences;
    store_object(preferences, kUserPreferences, "ignored", "[Preferences]\n");
    Answer stored_preferences;
    ASSERT_EQ(run(*client, preferences, stored_preferences), "");
    EXPECT_TRUE(fs::exists(user_root + "/preferences/preferences.cf"));

    Request missing;
    missing.code(2).code(26).integer(81, kUserTemplate).text(82, "nightly");
    Answer not_there;
    EXPECT_THAT(run(*client, missing, not_there), HasSubstr("template <nightly> does not exist"));

    Request remove;
    remove.code(6).code(31).integer(81, kUserTemplate).text(82, "daily");
    Answer removed;
    ASSERT_EQ(run(*client, remove, removed), "");
    EXPECT_FALSE(fs::exists(user_root + "/templates/daily.cf"));
}

TEST_F(ObjectsTest, NamesThatAreNotOnePathElementTouchNothing) {
    auto client = connect();
    std::string parent = controller("users/root");
    struct Case {
        std::string name;
        const char* shown;
    } cases[] = {
        {"../escaped", "template <../escaped> does not exist"},
        {"a/b", "template <a/b> does not exist"},
        {"a\\b", "template <a\\b> does not exist"},
        {"..", "template <..> does not exist"},
        {std::string("ok\0../x", 7), "template <ok> does not exist"},
    };
    for (const Case& c : cases) {
        Request request;
        request.code(6).code(55).integer(81, kUserTemplate).bytes(80, "[Replication]\n\xFF");
        request.raw_text(82, c.name);
        Answer answer;
        EXPECT_THAT(run(*client, request, answer), HasSubstr(c.shown));
    }
    EXPECT_FALSE(fs::exists(controller("users/escaped.cf")));
    EXPECT_FALSE(fs::exists(parent + "/templates/ok.cf"));

    // A name too long for a file is refused by the system, never cut short.
    std::string long_name(300, 'n');
    Request request;
    store_object(request, kUserTemplate, long_name, "[Replication]\n");
    Answer answer;
    EXPECT_NE(run(*client, request, answer), "");
    for (const auto& entry : fs::directory_iterator(parent + "/templates"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(ObjectsTest, UserFoldersBelongToTheirUserAndCommonOnesToTheInstallation) {
    hubtest::TestUser user{"vxobj"};
    if (!user.made()) GTEST_SKIP() << "needs a second user, made as root";
    auto client = connect(user.name());
    Request store;
    store_object(store, kUserTemplate, "mine", "[Replication]\n");
    Answer stored;
    ASSERT_EQ(run(*client, store, stored), "");
    struct stat facts {};
    ASSERT_EQ(stat(controller("users/" + user.name() + "/templates/mine.cf").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, user.uid());
    ASSERT_EQ(stat(controller("users").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 0u) << "users/ is root's";

    // A missing common folder is made for the installation and listed empty.
    auto common = list(*client, kCommonTemplate);
    EXPECT_TRUE(common.empty());
    ASSERT_EQ(stat(controller("common/templates").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0755u);
    EXPECT_EQ(facts.st_uid, 0u);
    // ...which a user who is no administrator cannot write into.
    Request shared;
    store_object(shared, kCommonTemplate, "everyones", "[Replication]\n");
    Answer refused;
    EXPECT_THAT(run(*client, shared, refused), HasSubstr("ermission denied"));
    EXPECT_FALSE(fs::exists(controller("common/templates/everyones.cf")));

    // A user folder that someone else made is not taken.
    hubtest::TestUser other{"vxoth"};
    ASSERT_TRUE(other.made());
    std::string planted = controller("users/" + other.name());
    fs::create_directories(planted);
    auto other_client = connect(other.name());
    Request store_other;
    store_object(store_other, kUserTemplate, "x", "[Replication]\n");
    Answer refused_other;
    EXPECT_THAT(run(*other_client, store_other, refused_other), HasSubstr("is not the user's own"));
}

TEST_F(ObjectsTest, ContainersAreStoredReplacedCopiedRenamedAndRetrieved) {
    auto client = connect();
    auto store = [&](const std::string& name, const std::vector<std::string>& file_names) {
        Request request;
        request.code(6).code(56).integer(81, kUserContainer).text(82, name);
        for (const std::string& file : file_names) {
            request.code(85).text(86, file).buffer_file(87, "[Replication]\nfile=" + file + "\n");
            request.code(10);
        }
        Answer answer;
        return run(*client, request, answer);
    };
    std::string folder = controller("users/root/containers/box");
    ASSERT_EQ(store("box", {"box.mcf", "one.cf"}), "");
    EXPECT_TRUE(fs::exists(folder + "/one.cf"));
    fs::create_directories(folder + "__CRITICAL_SAVE");
    ASSERT_EQ(store("box", {"box.mcf", "two.cf"}), "");
    EXPECT_FALSE(fs::exists(folder + "/one.cf")) << "the files are replaced";
    EXPECT_TRUE(fs::exists(folder + "/two.cf"));
    EXPECT_FALSE(fs::exists(folder + "__CRITICAL_SAVE0")) << "no backup after success";
    EXPECT_TRUE(fs::exists(folder + "__CRITICAL_SAVE")) << "someone else's folder stays";
    EXPECT_THAT(store("box", {"../two.cf"}), HasSubstr("container <../two.cf> does not exist"));

    // A link planted in the container is not sent.
    fs::create_symlink("/etc/passwd", folder + "/planted.cf");
    Request retrieve;
    retrieve.code(2).code(27).integer(81, kUserContainer).text(82, "box");
    Answer retrieved;
    ASSERT_EQ(run(*client, retrieve, retrieved), "");
    EXPECT_EQ(retrieved.code(), 201);
    EXPECT_EQ(retrieved.code(), 231);
    std::set<std::string> sent;
    for (int16_t code = retrieved.code(); code == 265; code = retrieved.code()) {
        EXPECT_EQ(retrieved.code(), 266);
        sent.insert(retrieved.text());
        EXPECT_EQ(retrieved.code(), 267);
        retrieved.attachment();
        EXPECT_EQ(retrieved.code(), 10);
    }
    EXPECT_EQ(sent, (std::set<std::string>{"box.mcf", "two.cf"}));

    // Copy, then rename onto an existing container: refused, nothing moves.
    Request copy;
    copy.code(6).code(35).integer(76, kUserContainer).text(77, "box").integer(78, kUserContainer);
    copy.text(79, "crate");
    Answer copied;
    ASSERT_EQ(run(*client, copy, copied), "");
    EXPECT_TRUE(fs::exists(controller("users/root/containers/crate/two.cf")));
    Request rename;
    rename.code(6).code(34).integer(76, kUserContainer).text(77, "box");
    rename.integer(78, kUserContainer).text(79, "crate");
    Answer refused;
    ASSERT_TRUE(client->exchange(rename, refused));
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(fs::exists(folder + "/two.cf"));

    Request exists;
    exists.code(2).code(36).integer(81, kUserContainer).text(82, "crate");
    Answer is_there;
    ASSERT_EQ(run(*client, exists, is_there), "");
    EXPECT_EQ(is_there.code(), 201);
    EXPECT_EQ(is_there.code(), 275);
    EXPECT_EQ(is_there.code(), 277);

    Request unnamed;
    unnamed.code(6).code(32).integer(81, kUserContainer);
    Answer failed_quietly;
    ASSERT_TRUE(client->exchange(unnamed, failed_quietly));
    std::string text = "unset";
    EXPECT_TRUE(failed_quietly.failed(&text));
    EXPECT_EQ(text, "") << "a container without a name fails with an empty text";
    Request remove;
    remove.code(6).code(32).integer(81, kUserContainer).text(82, "crate");
    Answer removed;
    ASSERT_EQ(run(*client, remove, removed), "");
    EXPECT_FALSE(fs::exists(controller("users/root/containers/crate")));

    Request empty_box;
    fs::create_directories(controller("users/root/containers/empty"));
    empty_box.code(2).code(27).integer(81, kUserContainer).text(82, "empty");
    Answer vital;
    EXPECT_THAT(run(*client, empty_box, vital), HasSubstr("There are vital missing files"));
}

TEST_F(ObjectsTest, TheContainerListSkipsAnUnreadableContainer) {
    auto client = connect();
    std::string common = controller("common/containers");
    fs::create_directories(common + "/good");
    vxtest::write_file(
        common + "/good/good.mcf",
        "[Jobs]\nContainer description=two jobs\nJob files=_ml_1\na.cf\nb.cf\n_ml_1\n");
    fs::create_directories(common + "/broken");
    auto listed = list(*client, kCommonContainer);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].second, "good");
}

TEST_F(ObjectsTest, AJ5TemplateFolderListsEachEntryWithItsOwnKind) {
    std::string j5 = install.set_j5_root("j5");
    std::string templates = j5 + "/center/users/root/templates";
    fs::create_directories(templates + "/box");
    vxtest::write_file(templates + "/plain.cf", "[Replication]\n");
    auto client = connect();
    auto listed = list(*client, 0x100000);
    std::set<std::pair<int, std::string>> entries(listed.begin(), listed.end());
    EXPECT_EQ(entries,
              (std::set<std::pair<int, std::string>>{{kUserTemplate, "plain"}, {0x100000, "box"}}));
}

TEST_F(ObjectsTest, OldConsolesGetConvertedContainerFiles) {
    std::string folder = controller("users/root/containers/old");
    fs::create_directories(folder);
    vxtest::write_file(folder + "/job.cf", "[Replication]\nRemote node=far\n");
    auto client = connect("root", 20);
    Request retrieve;
    retrieve.code(2).code(27).integer(81, kUserContainer).text(82, "old");
    Answer retrieved;
    ASSERT_EQ(run(*client, retrieve, retrieved), "");
    EXPECT_EQ(retrieved.code(), 201);
    EXPECT_EQ(retrieved.code(), 231);
    EXPECT_EQ(retrieved.code(), 265);
    EXPECT_EQ(retrieved.code(), 266);
    EXPECT_EQ(retrieved.text(), "job.cf");
    EXPECT_EQ(retrieved.code(), 267);
    EXPECT_THAT(vxtest::read_file(retrieved.attachment()), HasSubstr("Remote node=far"));
}

TEST_F(ObjectsTest, DeploymentUsersChangeNothing) {
    auto client = connect("root", 27, true);
    Request store;
    store_object(store, kUserTemplate, "daily", "[Replication]\n");
    Answer answer;
    EXPECT_THAT(
        run(*client, store, answer),
        HasSubstr("Any change of Defaults/Preferences/Templates/Containers is not allowed"));
    EXPECT_FALSE(fs::exists(controller("users")));
}

}  // namespace
