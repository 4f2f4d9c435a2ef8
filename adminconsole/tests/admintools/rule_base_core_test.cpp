// The Rules tab without a display: the rule list's numbering and commands,
// the advanced dialog's lists, the SSL codes, the install scripts (golden
// texts, and the shell script run by /bin/sh in a scratch tree), and the
// save flow against a recording host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admintools/rule_filters.h"
#include "admintools/rules_storage.h"
#include "baselib/registry.h"
#include "core/admintools/rule_dialog_rules.h"
#include "core/admintools/rule_install_script.h"
#include "core/admintools/rule_list_model.h"
#include "core/organizer/rules.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "fake_host_calls.h"
#include "keytables.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

std::string U8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Builds a null-terminated list the way user_pair holds its filters: calloc leaves the extra last
// slot null. The array and its strdup'ed texts come from the C heap, so a pair that is given the
// list releases it in vu_free_user_pair.
char** List(std::initializer_list<const char*> texts) {
    auto** list = static_cast<char**>(calloc(texts.size() + 1, sizeof(char*)));
    size_t i = 0;
    for (const char* text : texts) list[i++] = strdup(text);
    return list;
}

// A null list and an empty one both come out as an empty vector, so tests that care about the
// difference compare the pointer with nullptr themselves.
std::vector<std::string> Strings(char* const* list) {
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

std::vector<std::string> Strings(const std::vector<CString>& texts) {
    std::vector<std::string> out;
    for (const CString& text : texts) out.push_back(U8(text));
    return out;
}

// ---- The rule list --------------------------------------------------------

// A list of rules named "r1".."rN" by their incoming user.
RuleListModel Rules(int count) {
    RuleListModel model;
    for (int i = 1; i <= count; ++i) {
        RuleRecord record = NewRuleRecord();
        std::snprintf(record->target.user_name, VU_TEXT_SIZE, "r%d", i);
        // The text is a heap copy because the record takes it over. It also lets a test tell a
        // deep copy from a shared pointer.
        record->description = strdup(("rule " + std::to_string(i)).c_str());
        model.Append(std::move(record));
    }
    return model;
}

// Spells the rules' original numbers in their present order: "r1", "r3", "r2" gives "1,3,2". The
// "+ 1" steps over the leading "r".
std::string Order(const RuleListModel& model) {
    std::string order;
    for (int i = 0; i < model.Count(); ++i) {
        if (!order.empty()) order += ",";
        order += model.At(i)->target.user_name + 1;
    }
    return order;
}

// Rows in a selection count from 0, while the target of MoveTo is a rule number counted from 1. So
// MoveTo({3}, 1, true) takes the fourth rule and puts it after the first, giving 1,4,2,3,5.
TEST(RuleListModel, EditsKeepNumberingByPosition) {
    struct Case {
        const char* name;
        void (*edit)(RuleListModel&);
        const char* order;
    } cases[] = {
        {"duplicate the last", [](RuleListModel& m) { m.Duplicate(4); }, "1,2,3,4,5,5"},
        {"duplicate a middle rule", [](RuleListModel& m) { m.Duplicate(1); }, "1,2,2,3,4,5"},
        {"remove 2 and 4",
         [](RuleListModel& m) {
             // The rows are given in descending order. Taken one after the other, removing row 3
             // first leaves row 1 where it was.
             m.Remove({3, 1});
         },
         "1,3,5"},
        {"move the first up", [](RuleListModel& m) { m.MoveUp(0); }, "1,2,3,4,5"},
        {"move the last down", [](RuleListModel& m) { m.MoveDown(4); }, "1,2,3,4,5"},
        {"move 3 up", [](RuleListModel& m) { m.MoveUp(2); }, "1,3,2,4,5"},
        {"move 3 down", [](RuleListModel& m) { m.MoveDown(2); }, "1,2,4,3,5"},
        {"4 after 1", [](RuleListModel& m) { m.MoveTo({3}, 1, true, nullptr); }, "1,4,2,3,5"},
        {"4 before 1", [](RuleListModel& m) { m.MoveTo({3}, 1, false, nullptr); }, "4,1,2,3,5"},
        {"2 after 4", [](RuleListModel& m) { m.MoveTo({1}, 4, true, nullptr); }, "1,3,4,2,5"},
        {"2 before 4", [](RuleListModel& m) { m.MoveTo({1}, 4, false, nullptr); }, "1,3,2,4,5"},
        {"2 after 5", [](RuleListModel& m) { m.MoveTo({1}, 5, true, nullptr); }, "1,3,4,5,2"},
        {"3 onto itself", [](RuleListModel& m) { m.MoveTo({2}, 3, true, nullptr); }, "1,2,3,4,5"},
        {"1 and 4 after 2",
         [](RuleListModel& m) {
             // The selection arrives as rows 3 and 0, yet rules 1 and 4 land in list order, not in
             // selection order. Without them the list is 2,3,5, and the pair goes in behind 2.
             m.MoveTo({3, 0}, 2, true, nullptr);
         },
         "2,1,4,3,5"},
        {"2 and 5 before 1",
         [](RuleListModel& m) {
             m.MoveTo({4, 1}, 1, false, nullptr);
         },
         "2,5,1,3,4"},
        {"2 and 4 after 4, which is selected",
         [](RuleListModel& m) {
             // The target is itself among the moved rules, so it cannot serve as the anchor once
             // they are lifted out. Of 1,3,5 the block goes back in where rule 4 stood, between 3
             // and 5, which gives 1,3,2,4,5.
             m.MoveTo({1, 3}, 4, true, nullptr);
         },
         "1,3,2,4,5"},
    };
    for (const Case& c : cases) {
        // A fresh model for each case keeps one edit from shifting the rows of the next.
        RuleListModel model = Rules(5);
        c.edit(model);
        EXPECT_EQ(Order(model), c.order) << c.name;
    }
}

// The return value tells whether the order changed. Putting rule 2 before rule 2 is a valid
// request that changes nothing, so it reports false just like a move past either end.
TEST(RuleListModel, NoOpMovesReportNothingAndCopiesOwnTheirTexts) {
    RuleListModel model = Rules(3);
    EXPECT_FALSE(model.MoveUp(0));
    EXPECT_FALSE(model.MoveDown(2));
    EXPECT_FALSE(model.MoveTo({1}, 2, false, nullptr));
    std::vector<int> moved;
    // Row 2 goes behind rule 1 and so ends up in row 1. The out parameter receives the new rows,
    // which is what a caller needs to select the moved rules again.
    EXPECT_TRUE(model.MoveTo({2}, 1, true, &moved));
    EXPECT_EQ(moved, std::vector<int>{1});

    ASSERT_TRUE(model.Duplicate(0));
    // Different pointers prove that the duplicate has a text of its own. After the original is
    // removed, the copy, now in row 0, must still read "rule 1".
    ASSERT_NE(model.At(0)->description, model.At(1)->description);
    EXPECT_STREQ(model.At(1)->description, "rule 1");
    model.Remove({0});
    EXPECT_STREQ(model.At(0)->description, "rule 1");

    user_pair* pairs = nullptr;
    int count = 0;
    // CopyAll hands out an array that belongs to the caller and has to go back through
    // vu_free_pairs_list together with its count.
    ASSERT_TRUE(model.CopyAll(&pairs, &count));
    ASSERT_EQ(count, model.Count());
    EXPECT_STREQ(pairs[0].description, "rule 1");
    vu_free_pairs_list(pairs, count);
}

TEST(RuleListModel, CommandStates) {
    struct Case {
        // "selected" is the number of selected rows, "mark" the row, counted from 0, that the move
        // commands go by (-1 for none), and "rows" the length of the list. With 3 rows, mark 0
        // blocks moving up and mark 2 blocks moving down. Moving to a position takes exactly one
        // selected rule and a second one to move past, hence the pair with 1 and 2 rows.
        int id, selected, mark, rows;
        bool modified, enabled;
    } cases[] = {
        {ID_RULE_NEW, 0, -1, 0, false, true},       {ID_RULE_SAVE, 0, -1, 3, false, false},
        {ID_RULE_SAVE, 0, -1, 3, true, true},       {ID_RULE_UPDATE, 1, 0, 3, false, true},
        {ID_RULE_UPDATE, 2, 0, 3, false, false},    {ID_RULE_DUPLICATE, 0, -1, 3, false, false},
        {ID_RULE_REMOVE, 2, 0, 3, false, true},     {ID_RULE_REMOVE, 0, -1, 3, false, false},
        {ID_RULE_MOVE_UP, 1, 0, 3, false, false},   {ID_RULE_MOVE_UP, 1, 2, 3, false, true},
        {ID_RULE_MOVE_DOWN, 1, 2, 3, false, false}, {ID_RULE_MOVE_DOWN, 1, 0, 3, false, true},
        {ID_RULE_MOVE_TO, 1, 0, 1, false, false},   {ID_RULE_MOVE_TO, 1, 0, 2, false, true},
        {ID_RULE_MOVE_TO, 2, 0, 3, false, false},   {ID_RULE_SELECT_ALL, 1, 0, 3, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleCommandEnabled(c.id, c.selected, c.mark, c.rows, c.modified), c.enabled)
            << c.id << " selected " << c.selected << " mark " << c.mark;
}

// ---- The rule dialogs ----------------------------------------------------

TEST(RuleDialogRules, SslCodesBothWays) {
    // The code is twice the radio index plus the apply box: radio 1 with apply 1 gives 3, and 3
    // splits back into 1 and 1.
    struct Case {
        int radio, apply, code;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(RuleSslCode(c.radio, c.apply), c.code);
        // Both start at -1, a value the conversion does not produce for these codes, so an output
        // left unwritten would show.
        int radio = -1, apply = -1;
        RuleSslFromCode(c.code, radio, apply);
        EXPECT_EQ(radio, c.radio) << c.code;
        EXPECT_EQ(apply, c.apply) << c.code;
    }
    // No radio button chosen (-1) yields 0 whatever the box says; the plain formula would give -1.
    EXPECT_EQ(RuleSslCode(-1, 1), 0);
    int radio = -1, apply = -1;
    // A code outside 0 to 3 falls back to 0 and 0 as a whole. It is not taken apart bit by bit,
    // which would have set apply to 1 for 7.
    RuleSslFromCode(7, radio, apply);
    EXPECT_EQ(radio, 0);
    EXPECT_EQ(apply, 0);
}

// The last argument asks for an exact match. Two entries that differ in case show the effect:
// "bob" is entry 1 when matched exactly, but entry 0 when case is ignored, since the first hit
// wins. No match and an empty list both give -1.
TEST(RuleDialogRules, UserEntriesMatchExactlyOnUnix) {
    valid_user users[2]{};
    std::snprintf(users[0].user_name, VU_TEXT_SIZE, "%s", "Bob");
    std::snprintf(users[1].user_name, VU_TEXT_SIZE, "%s", "bob");
    EXPECT_EQ(FindRuleUserEntry(users, 2, "bob", true), 1);
    EXPECT_EQ(FindRuleUserEntry(users, 2, "bob", false), 0);
    EXPECT_EQ(FindRuleUserEntry(users, 2, "BOB", true), -1);
    EXPECT_EQ(FindRuleUserEntry(nullptr, 0, "bob", false), -1);
}

TEST(RuleFilters, RuleWithoutListsShowsStarsAndAllAndStoresStarsOnly) {
    // Value initialization leaves all list pointers null, which is the state of a rule without any
    // filters.
    user_pair pair{};
    RuleFilterRows rows;
    LoadRuleFilters(pair, rows);
    for (auto* list : {&rows.users, &rows.domains, &rows.nodes, &rows.subnets})
        EXPECT_EQ(Strings(*list), std::vector<std::string>{"*"});
    EXPECT_EQ(Strings(rows.requesterApps), std::vector<std::string>{"all"});
    EXPECT_EQ(Strings(rows.targetApps), std::vector<std::string>{"all"});
    EXPECT_TRUE(rows.netmasks.empty());
    CString message;
    // -1 means that no list is lacking a value. The netmask list is empty here, so it is not one
    // of the lists that must be filled.
    EXPECT_EQ(FirstEmptyRuleFilter(rows, message), -1);

    // Saving is not symmetric. The "*" rows are written out as real one-entry lists, while "all"
    // for applications and an empty netmask list are stored as null pointers.
    ASSERT_TRUE(SaveRuleFilters(rows, pair));
    EXPECT_EQ(Strings(pair.requester_users), std::vector<std::string>{"*"});
    EXPECT_EQ(Strings(pair.requester_subnets), std::vector<std::string>{"*"});
    EXPECT_EQ(pair.requester_applications, nullptr);
    EXPECT_EQ(pair.target_applications, nullptr);
    EXPECT_EQ(pair.netmasks, nullptr);
    vu_free_user_pair(&pair);
}

// One shown application can stand for several stored names: "core" and "express" load as the
// single row "Job", and saving "Job" writes both back in the same order.
TEST(RuleFilters, ApplicationsRoundTrip) {
    user_pair pair{};
    pair.requester_applications = List({"core", "express"});
    pair.target_applications = List({"qmt_satellite"});
    pair.netmasks = List({"255.255.0.0"});
    // The description is no filter. It is set here to show that loading and saving leave the
    // pair's other members alone.
    pair.description = strdup("kept");
    RuleFilterRows rows;
    LoadRuleFilters(pair, rows);
    EXPECT_EQ(Strings(rows.requesterApps), std::vector<std::string>{"Job"});
    EXPECT_EQ(Strings(rows.targetApps), std::vector<std::string>{"Edge"});
    EXPECT_EQ(Strings(rows.netmasks), std::vector<std::string>{"255.255.0.0"});
    ASSERT_TRUE(SaveRuleFilters(rows, pair));
    EXPECT_EQ(Strings(pair.requester_applications), (std::vector<std::string>{"core", "express"}));
    EXPECT_EQ(Strings(pair.target_applications), std::vector<std::string>{"qmt_satellite"});
    EXPECT_STREQ(pair.description, "kept");

    // "all" overrides whatever stands beside it, so this list is stored as null although it also
    // names "API". On the target side "Satellite" is stored as "qmt_satellite", the same name that
    // was shown as "Edge" above, so two labels share one stored value.
    rows.requesterApps = {"API", "all"};
    rows.targetApps = {"Satellite", "Controller"};
    rows.netmasks.clear();
    ASSERT_TRUE(SaveRuleFilters(rows, pair));
    EXPECT_EQ(pair.requester_applications, nullptr);
    EXPECT_EQ(Strings(pair.target_applications),
              (std::vector<std::string>{"qmt_satellite", "qmt_server"}));
    EXPECT_EQ(pair.netmasks, nullptr);
    vu_free_user_pair(&pair);
}

// The component bits choose the wording and the version takes part as well. With the Center bit
// the targets read "Center" and "Edge" in place of "Controller" and "Satellite". The last case
// changes bits and version together, so it fixes the full list and its order but does not tell
// which of the two brings in a given entry.
TEST(RuleFilters, ChoicesFollowTheHostsComponents) {
    EXPECT_EQ(Strings(TargetApplicationChoices(0)),
              (std::vector<std::string>{"all", "Controller", "Satellite"}));
    EXPECT_EQ(Strings(TargetApplicationChoices(kComponentJ5Center)),
              (std::vector<std::string>{"all", "Center", "Edge"}));
    EXPECT_EQ(Strings(RequesterApplicationChoices(0, 2.0)),
              (std::vector<std::string>{"all", "Job", "QMT Console", "Command Line", "API"}));
    EXPECT_EQ(Strings(RequesterApplicationChoices(kComponentJ5Console | kComponentJ5Center, 2.03)),
              (std::vector<std::string>{"all", "Job", "QMT Console", "J-5 Console", "Manage",
                                        "Command Line", "API", "Multicast"}));
}

TEST(RuleFilters, FirstEmptyListIsReportedInOrder) {
    // requesterApps is left out on purpose. The index follows the order users 0, domains 1, nodes
    // 2, subnets 3, requester applications 4, so the first gap is 4.
    RuleFilterRows rows;
    rows.users = {"*"};
    rows.domains = {"*"};
    rows.nodes = {"*"};
    rows.subnets = {"*"};
    rows.targetApps = {"all"};
    CString message;
    EXPECT_EQ(FirstEmptyRuleFilter(rows, message), 4);
    EXPECT_EQ(U8(message), "Please enter at least one value in Requester Applications list");
    // Now two lists are empty, and the earlier one is reported with its own message in place of
    // the previous text.
    rows.users.clear();
    EXPECT_EQ(FirstEmptyRuleFilter(rows, message), 0);
    EXPECT_EQ(U8(message), "Please enter at least one value in Requester Users list");
}

// ---- The install scripts ---------------------------------------------------

RuleScriptValues Values(const std::string& root) {
    // Staging names are formed by appending the suffix to the live name, because
    // CheckRuleScriptValues refuses any other pairing. The folders match the tree that the shell
    // script tests create under their root.
    RuleScriptValues v;
    v.security = root + "/config/vx_security.cf";
    v.securityStaging = v.security + kRuleStagingSuffix;
    v.engineRules = root + "/etc/corvalen.security";
    v.engineRulesStaging = v.engineRules + kRuleStagingSuffix;
    v.engineLogin = root + "/etc/corvalen.login";
    v.engineLoginStaging = v.engineLogin + kRuleStagingSuffix;
    v.workingDirectory = root + "/temp";
    return v;
}

// Binary mode keeps line ends as they are stored, so a golden file with different line ends does
// not match. A file that cannot be opened reads as an empty text and fails the comparison.
std::string ReadGolden(const std::string& name) {
    std::string path = std::string(VX_RULE_GOLDEN_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The digit in a golden file's name is the second argument of the builder: 0 without the engine's
// files, 1 with them.
TEST(RuleInstallScript, GoldenTexts) {
    RuleScriptValues v = Values("/opt/vx");
    struct Case {
        const char* file;
        std::string text;
    } cases[] = {
        {"rules_install_0.sh", BuildRuleShellScript(v, false)},
        {"rules_install_1.sh", BuildRuleShellScript(v, true)},
        {"rules_install_0.bat", BuildRuleBatchFile(v, false)},
        {"rules_install_1.bat", BuildRuleBatchFile(v, true)},
    };
    for (const Case& c : cases) {
        // With VX_UPDATE_GOLDEN set to a non-empty value the golden files are rewritten from the
        // present output. The comparison below then reads back what was just written, so such a
        // run tests nothing; the changed files have to be read by a person.
        if (const char* update = getenv("VX_UPDATE_GOLDEN"); update != nullptr && *update) {
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before ReadGolden opens the same file.
            std::ofstream(std::string(VX_RULE_GOLDEN_DIR) + "/" + c.file, std::ios::binary)
                << c.text;
        }
        EXPECT_EQ(c.text, ReadGolden(c.file)) << c.file;
    }
    // Without the engine's files neither script names them.
    for (const std::string& text : {cases[0].text, cases[2].text})
        EXPECT_EQ(text.find("corvalen"), std::string::npos);
}

TEST(RuleInstallScript, ValuesAreQuotedOrRefused) {
    EXPECT_EQ(ShellQuote("a b"), "'a b'");
    // Nothing can be escaped inside single quotes in sh, so the quoting ends the string, adds an
    // escaped quote and opens a new string: it's becomes 'it'\''s'.
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
    RuleScriptValues good = Values("/opt/vx");
    const std::string rules = good.engineRules, login = good.engineLogin;
    // The unchanged values have to pass first; otherwise the refusals below would prove nothing
    // about the changes.
    EXPECT_TRUE(CheckRuleScriptValues(good, true, "/opt/vx/", rules, login, true));
    struct Case {
        const char* name;
        // Spoils a copy of the good values. The NUL case appends std::string(1, '\0') because
        // appending the literal "\0" would add nothing: a literal counts as ended at its first
        // NUL.
        void (*change)(RuleScriptValues&);
        bool unixHost;
    } cases[] = {
        {"line feed", [](RuleScriptValues& v) { v.security += "\nrm -rf /"; }, true},
        {"carriage return", [](RuleScriptValues& v) { v.workingDirectory += "\r"; }, true},
        {"NUL", [](RuleScriptValues& v) { v.security += std::string(1, '\0'); }, true},
        {"core file outside the root", [](RuleScriptValues& v) { v.security = "/etc/passwd"; },
         true},
        {"climbing out of the root",
         [](RuleScriptValues& v) {
             // The text starts with the root, so a plain prefix comparison would let it through;
             // the ".." steps lead out of it. The staging name is renewed along with it, so the
             // refusal does not come from a mismatched pair.
             v.security = "/opt/vx/../../etc/passwd";
             v.securityStaging = v.security + kRuleStagingSuffix;
         },
         true},
        {"staging name of another file",
         [](RuleScriptValues& v) { v.securityStaging = "/opt/vx/temp/x"; }, true},
        {"working directory outside", [](RuleScriptValues& v) { v.workingDirectory = "/tmp"; },
         true},
        {"engine file the host does not name",
         [](RuleScriptValues& v) {
             // The engine's files may lie outside the root, so they are held to the exact names
             // the host gave. The staging name fits the new value, which leaves the unknown name
             // as the reason for refusal.
             v.engineRules = "/etc/shadow";
             v.engineRulesStaging = v.engineRules + kRuleStagingSuffix;
         },
         true},
        {"engine staging name", [](RuleScriptValues& v) { v.engineLoginStaging = "/x"; }, true},
        {"double quote in a batch file",
         [](RuleScriptValues& v) {
             // A double quote would end the quoted value in the batch file. This is the one case
             // that runs with the Windows form.
             v.security = "/opt/vx/a\"b";
             v.securityStaging = v.security + kRuleStagingSuffix;
         },
         false},
    };
    for (const Case& c : cases) {
        RuleScriptValues v = good;
        c.change(v);
        EXPECT_FALSE(CheckRuleScriptValues(v, true, "/opt/vx/", rules, login, c.unixHost))
            << c.name;
    }
    // Without the engine's files their values are not looked at.
    RuleScriptValues v = good;
    // Neither the name nor its staging partner fits now, and the values still pass because the
    // flag is false. The root comes without its final slash here and with it above; both forms are
    // accepted.
    v.engineRules = "/etc/shadow";
    EXPECT_TRUE(CheckRuleScriptValues(v, false, "/opt/vx", rules, login, true));
}

// The core file and the working directory lie below the host's root as the
// host reads its names: on a Unix host "\" is a byte, on a Windows one a
// separator.
TEST(RuleInstallScript, TheRootIsReadInTheHostsForm) {
    struct Case {
        const char* root;
        // The cases differ in how "\" is read. On Unix "/opt/vx\evil" is a neighbour of
        // "/opt/vx\", not a folder in it, and "x\..\.." is one odd name that climbs nowhere. On
        // Windows the same "\..\.." leads out of "C:\vx". The root is also taken byte for byte:
        // "/opt/vx " with a blank at the end is a different folder.
        const char* inside;  // the core file's folder
        bool unixHost;
        bool taken;
    } cases[] = {
        {"/opt/vx", "/opt/vx", true, true},
        {"/opt/vx\\", "/opt/vx\\", true, true},
        {"/opt/vx\\", "/opt/vx\\evil", true, false},
        {"/opt/vx", "/opt/vx/x\\..\\..", true, true},
        {"/opt/vx ", "/opt/vx", true, false},
        {"C:\\vx", "C:\\vx", false, true},
        {"C:\\vx", "C:\\vx\\x\\..\\..", false, false},
        {"C:\\vx\\", "C:\\vx\\evil", false, true},
    };
    for (const Case& c : cases) {
        // Values joins with "/" even for the Windows cases, so the accepted ones also show that
        // "/" separates names there. The engine flag is false, which leaves the core file and the
        // working directory to decide.
        RuleScriptValues v = Values(c.inside);
        EXPECT_EQ(CheckRuleScriptValues(v, false, c.root, v.engineRules, v.engineLogin, c.unixHost),
                  c.taken)
            << c.inside << " below " << c.root;
    }
}

// The shell script run by /bin/sh over files in a scratch tree whose paths
// hold blanks, quotes, "$" and backticks.
class ShellScriptRun : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_.file("r o'o\"t $HOME `id`");
        // The empty entry creates the root itself and has to come first, because mkdir does not
        // create parents.
        for (const char* sub : {"", "/config", "/etc", "/temp"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0755), 0) << sub;
        v_ = Values(root_);
    }
    static void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
        std::ofstream(path, std::ios::binary) << text;
        // The mode is set after writing, since the one given at creation depends on the umask.
        chmod(path.c_str(), mode);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool Exists(const std::string& path) {
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link left behind counts as existing even
        // if it points nowhere.
        return lstat(path.c_str(), &st) == 0;
    }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        // The mask drops the file type and keeps the permission, set-id and sticky bits. If stat
        // fails, the zeroed struct yields 0, which matches none of the expected modes.
        return st.st_mode & 07777;
    }
    // Builds the script for the present paths, runs it to its end and returns its exit status, or
    // -1 if the shell did not exit normally. The script needs no execute bit because it is passed
    // to sh as an argument.
    int Run(bool ruleFiles) {
        std::string script = dir_.file("install.sh");
        Write(script, BuildRuleShellScript(v_, ruleFiles), 0600);
        // The script's own path holds none of the odd characters unless the scratch directory
        // does; quoting it keeps the command independent of that.
        std::string command = "/bin/sh " + ShellQuote(script) + " >/dev/null 2>&1";
        int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void StageAll() {
        Write(v_.securityStaging, "new core");
        Write(v_.engineRulesStaging, "new rules");
        Write(v_.engineLoginStaging, "new login");
    }
    void LiveAll() {
        // 0640 differs both from the 0644 of the staged file and from the 0600 used when there is
        // no old core file, so the mode found afterwards tells which rule was applied.
        Write(v_.security, "old core", 0640);
        Write(v_.engineRules, "old rules");
        Write(v_.engineLogin, "old login");
    }
    // Both kinds of helper files have to be gone: the old file set aside under "~" and the staged
    // file.
    bool NoLeftovers() const {
        for (const std::string* f : {&v_.security, &v_.engineRules, &v_.engineLogin})
            if (Exists(*f + "~") || Exists(*f + kRuleStagingSuffix)) return false;
        return true;
    }

    vxtest::TempDir dir_;
    std::string root_;
    RuleScriptValues v_;
};

TEST_F(ShellScriptRun, SuccessReplacesAllAndSetsTheModes) {
    LiveAll();
    StageAll();
    ASSERT_EQ(Run(true), 0);
    EXPECT_EQ(Read(v_.security), "new core");
    EXPECT_EQ(Read(v_.engineRules), "new rules");
    EXPECT_EQ(Read(v_.engineLogin), "new login");
    EXPECT_EQ(Mode(v_.security), 0640u);  // the old core file's mode
    EXPECT_EQ(Mode(v_.engineRules), 0644u);
    // The login file was staged with 0644, so 0600 has to come from the script and not from the
    // moved file.
    EXPECT_EQ(Mode(v_.engineLogin), 0600u);
    EXPECT_TRUE(NoLeftovers());
    EXPECT_FALSE(Exists(root_ + "/etc/passwd"));
}

TEST_F(ShellScriptRun, WithoutAnOldCoreFileItGets600) {
    // Staged as 0644 with no live file to copy a mode from, so the result 0600 is the script's own
    // choice.
    Write(v_.securityStaging, "new core", 0644);
    ASSERT_EQ(Run(false), 0);
    EXPECT_EQ(Read(v_.security), "new core");
    EXPECT_EQ(Mode(v_.security), 0600u);
    EXPECT_TRUE(NoLeftovers());
}

TEST_F(ShellScriptRun, MissingStagedEngineFileChangesNothing) {
    LiveAll();
    Write(v_.securityStaging, "new core");
    // The rules file's staged copy is the one left out. The staged core file still being there
    // afterwards shows that the script gave up before putting it in place.
    Write(v_.engineLoginStaging, "new login");
    EXPECT_EQ(Run(true), 1);
    EXPECT_EQ(Read(v_.security), "old core");
    EXPECT_EQ(Read(v_.engineLogin), "old login");
    EXPECT_TRUE(Exists(v_.securityStaging));
}

TEST_F(ShellScriptRun, FailingMoveAfterTheCoreFileRestoresAll) {
    LiveAll();
    StageAll();
    // The engine's rules file is a directory holding a non-empty directory
    // of the staged file's name: the move of the staged file fails.
    std::remove(v_.engineRules.c_str());
    ASSERT_EQ(mkdir(v_.engineRules.c_str(), 0755), 0);
    // A file moved onto a directory goes into it under its own base name, so the blocker has to
    // carry the staged file's name exactly. The obstacle does not rest on permissions and
    // therefore works for root too.
    std::string blocker = v_.engineRules + "/corvalen.security._backup_";
    ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
    Write(blocker + "/x", "x");
    EXPECT_EQ(Run(true), 1);
    // Contents and mode both have to come back. The staged core file is gone as well, so the
    // failed run does not leave the new rules lying beside the old ones.
    EXPECT_EQ(Read(v_.security), "old core");
    EXPECT_EQ(Mode(v_.security), 0640u);
    EXPECT_EQ(Read(v_.engineLogin), "old login");
    EXPECT_FALSE(Exists(v_.securityStaging));
    EXPECT_FALSE(Exists(v_.security + "~"));
}

// ---- The save flow ---------------------------------------------------------

class RuleStorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both variables have to be set before the first registry call below, so that the values
        // are written to the scratch directory and not to the machine's registry.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        root_ = dir_.file("console");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root_.c_str(),
                                        static_cast<uint32_t>(root_.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        // Follows the RootDir write, so that file names are worked out from this test's root and
        // not from one an earlier test used.
        keytables_names_clean();
        ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/temp").c_str(), 01777), 0);
        ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0755), 0);
        host_.localRoot = root_ + "/";
        host_.binariesDirectory = "";  // no engine values: the defaults
        // The slash cannot be part of a file name; the tests expect "host_one" in the names
        // derived from it.
        info_.displayName = "host/one";
        info_.unixHost = true;
        // info_ holds a mere pointer, so nodeRoot_ is declared ahead of it and outlives it.
        info_.root = &nodeRoot_;
    }
    void TearDown() override {
        storage_.CleanUp(nullptr);
        keytables_names_clean();
    }
    std::vector<std::string> Texts(const ui::ModalHook& hook) {
        std::vector<std::string> texts;
        for (const auto& message : hook.messagesShown()) texts.push_back(U8(message.text));
        return texts;
    }
    // Runs a whole save in the order the storage needs: the engine's file names, the local files,
    // then upload and install. A failure at any step ends it there.
    BOOL Save(int ruleFiles) {
        if (ruleFiles && !storage_.GetCorvalenFilesFromServer(host_, info_, nullptr)) return FALSE;
        RuleListModel rules = Rules(2);
        user_pair* pairs = nullptr;
        int count = 0;
        if (!rules.CopyAll(&pairs, &count)) return FALSE;
        BOOL written = storage_.WriteLocalFiles(pairs, count, ruleFiles, nullptr);
        // The rules can be freed before the upload, because SetRuleFilesOnServer is given no rules
        // and works from the files written just before.
        vu_free_pairs_list(pairs, count);
        return written && storage_.SetRuleFilesOnServer(host_, info_, ruleFiles, nullptr);
    }

    // Declared first and therefore destroyed last, after the storage and the fake host that refer
    // to paths in it.
    vxtest::TempDir dir_;
    std::string root_;
    FakeHostCalls host_;
    CString nodeRoot_;
    RuleHostInfo info_;
    CRuleBaseStorage storage_;
    // The core file's name on the managed host. The storage gets it by having the console's own
    // name under root_ mapped by the host.
    const std::string security_ = "/opt/vx/config/vx_security.cf";
};

TEST_F(RuleStorageTest, FetchAndTwoSavesReuseTheNames) {
    host_.files.insert(security_);
    host_.contents[security_] = "[_cf_header_]\nversion=2\n\n";
    ASSERT_TRUE(storage_.GetSecurityFileFromServer(&host_, info_, nullptr));
    EXPECT_EQ(U8(storage_.m_remote_security_file), security_);
    EXPECT_EQ(U8(storage_.m_remote_security_staging), security_ + "._backup_");
    EXPECT_NE(U8(storage_.m_local_security_file).find("host_one"), std::string::npos);

    ASSERT_TRUE(Save(1)) << err_get_error_msg();
    EXPECT_EQ(U8(storage_.m_remote_corvalen_security_file), kEngineRulesDefault);
    EXPECT_EQ(U8(storage_.m_remote_corvalen_login_file), kEngineLoginDefault);
    // The order matters: the staged files go up first and the script last, so it cannot be run
    // before its inputs are there.
    std::vector<std::string> puts = host_.CallsOf("put ");
    ASSERT_EQ(puts.size(), 4u);
    EXPECT_EQ(puts[0], "put " + security_ + "._backup_");
    EXPECT_EQ(puts[1], "put /etc/corvalen.security._backup_");
    EXPECT_EQ(puts[2], "put /etc/corvalen.login._backup_");
    const std::string script = U8(storage_.m_remote_script);
    EXPECT_EQ(puts[3], "put " + script);
    EXPECT_NE(script.find("/opt/vx/temp/__em_rules_save_host_one_"), std::string::npos);
    EXPECT_EQ(script.substr(script.size() - 3), ".sh");
    std::vector<std::string> runs = host_.CallsOf("run ");
    ASSERT_EQ(runs.size(), 1u);
    // rfind with position 0 looks at the start alone, so this is a "starts with" test. The command
    // has to name the shell because the uploaded script is passed to it as a file.
    EXPECT_EQ(runs[0].rfind("run /bin/sh ", 0), 0u) << runs[0];
    EXPECT_NE(runs[0].find(script), std::string::npos);
    EXPECT_EQ(host_.CallsOf("rmdir ").size(), 1u);

    // The local files hold the rules, the engine's too.
    std::ifstream core(U8(storage_.m_local_security_file));
    std::stringstream text;
    text << core.rdbuf();
    EXPECT_NE(text.str().find("Rule2"), std::string::npos);

    // The names are remembered across a second save without another fetch. The script's path on
    // the host, private directory included, has to come out the same as well.
    CString local = storage_.m_local_script, log = storage_.m_local_log;
    ASSERT_TRUE(Save(1));
    EXPECT_EQ(storage_.m_local_script, local);
    EXPECT_EQ(storage_.m_local_log, log);
    EXPECT_EQ(U8(storage_.m_remote_script), script);
}

TEST_F(RuleStorageTest, EngineFilesComeFromTheHostsValues) {
    // The fake host answers the registry questions with this text, which is why it comes back as
    // the rules file's name.
    host_.binariesDirectory = "/etc/opt/vantorix/config/corvalen.any";
    ASSERT_TRUE(storage_.GetCorvalenFilesFromServer(host_, info_, nullptr));
    EXPECT_EQ(U8(storage_.m_remote_corvalen_security_file), host_.binariesDirectory);
    EXPECT_EQ(host_.CallsOf("registry ")[0],
              "registry SOFTWARE\\Corvalen\\GlobalInfo\\ProxyFile\\ProxyFileName");
    host_.failing.insert("registry SOFTWARE\\Corvalen\\GlobalInfo\\ProxyFile\\LoginFileName");
    // Emptied so that the default found afterwards can only have been set by the second call, the
    // one whose registry question fails.
    storage_.m_remote_corvalen_login_file.clear();
    ASSERT_TRUE(storage_.GetCorvalenFilesFromServer(host_, info_, nullptr));
    EXPECT_EQ(U8(storage_.m_remote_corvalen_login_file), kEngineLoginDefault);
}

TEST_F(RuleStorageTest, WithoutEngineFilesOnlyTheCoreFileIsInstalled) {
    // The fake host has no core file here and the fetch still succeeds: a host without rules is a
    // normal starting point, not an error.
    ASSERT_TRUE(storage_.GetSecurityFileFromServer(&host_, info_, nullptr));
    ASSERT_TRUE(Save(0));
    // Two uploads, the staged core file and the script. The registry is not asked at all, since
    // Save skips that step when its argument is 0.
    EXPECT_EQ(host_.CallsOf("put ").size(), 2u);
    EXPECT_TRUE(host_.CallsOf("registry ").empty());
}

TEST_F(RuleStorageTest, FailureLogBranches) {
    ASSERT_TRUE(storage_.GetSecurityFileFromServer(&host_, info_, nullptr));
    host_.failRun = 1;
    {
        // The log came back: it is shown under the heading.
        host_.runLeavesLog = true;
        // One hook per block, so the messages counted are those of that block's save.
        ui::ModalHook hook;
        EXPECT_FALSE(Save(0));
        auto texts = Texts(hook);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Error in saving Rule Base", 0), 0u);
        EXPECT_NE(texts[0].find("the tool's reason"), std::string::npos) << texts[0];
        // The log has been taken off the host once it was fetched, so a later failure cannot show
        // an old reason.
        EXPECT_FALSE(host_.files.count(U8(storage_.m_remote_log)));
    }
    {
        // No log: nothing more is shown.
        host_.runs = 0;
        host_.runLeavesLog = false;
        ui::ModalHook hook;
        EXPECT_FALSE(Save(0));
        EXPECT_TRUE(Texts(hook).empty());
    }
    {
        // The log's existence cannot be asked.
        host_.runs = 0;
        // Unlike the block above, where the host answers that there is no log, here the question
        // itself fails and that is reported. The log's name is already known from the earlier
        // saves.
        host_.failing.insert("exist " + U8(storage_.m_remote_log));
        ui::ModalHook hook;
        EXPECT_FALSE(Save(0));
        auto texts = Texts(hook);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Error in checking execution failure reason in log.\n", 0), 0u);
        EXPECT_NE(texts[0].find("Execution error: "), std::string::npos);
    }
    // Every save removed its private directory.
    EXPECT_EQ(host_.CallsOf("rmdir ").size(), host_.CallsOf("mkdir ").size());
}

TEST_F(RuleStorageTest, RefusalsAndUploadFailures) {
    {
        ui::ModalHook hook;
        // No fetch has taken place, so the storage knows no remote names and refuses with a
        // message. The at(0) in the check throws if nothing was shown, which fails the test
        // instead of reading past the end.
        EXPECT_FALSE(storage_.SetRuleFilesOnServer(host_, info_, 0, nullptr));
        EXPECT_EQ(Texts(hook).at(0).rfind("Error in saving Rule Base files", 0), 0u);
    }
    ASSERT_TRUE(storage_.GetSecurityFileFromServer(&host_, info_, nullptr));
    {
        host_.failing.insert("put " + security_ + "._backup_");
        ui::ModalHook hook;
        EXPECT_FALSE(Save(0));
        // The failed upload was that of the staging name, but the message names the live file, the
        // one the user knows.
        EXPECT_EQ(Texts(hook).at(0).rfind("Error in saving Rule Base file [" + security_ + "]", 0),
                  0u);
        // After a failed upload nothing may be run on the host.
        EXPECT_TRUE(host_.CallsOf("run ").empty());
    }
}

TEST_F(RuleStorageTest, FetchFailures) {
    struct Case {
        // The fake host's text for the call that is to fail, its verb followed by its argument.
        std::string failing;
        const char* text;
    } cases[] = {
        {"map ", "Failed to retrieve security settings file location.\n"},
        {"exist " + security_, "Error in retrieving security properties (client-server issue)\n"},
        {"get " + security_, "Failed to retrieve security file from controller.\n"},
    };
    for (const Case& c : cases) {
        // Host and storage are new for each case, because the failing calls and the remembered
        // names would otherwise carry over into the next one.
        FakeHostCalls host = host_;
        host.files.insert(security_);
        CRuleBaseStorage storage;
        CString root;
        RuleHostInfo info = info_;
        // The copied info still points to the fixture's root text, so it gets one of its own.
        info.root = &root;
        std::string failing = c.failing;
        // The mapping is asked with the console's local path, while the other two calls name the
        // file on the host.
        if (failing == "map ") failing += root_ + "/config/vx_security.cf";
        host.failing.insert(failing);
        ui::ModalHook hook;
        EXPECT_FALSE(storage.GetSecurityFileFromServer(&host, info, nullptr)) << c.text;
        auto texts = Texts(hook);
        ASSERT_EQ(texts.size(), 1u) << c.text;
        EXPECT_EQ(texts[0].rfind(c.text, 0), 0u) << texts[0];
        // TearDown cleans up the fixture's storage only, so this local one has to do it here.
        storage.CleanUp(nullptr);
    }
}

}  // namespace
