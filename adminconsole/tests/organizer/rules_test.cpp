// The Organizer's rules without a display or a center: names that may
// become one path component on the organizer, the names tried for new
// groups and hosts, paths, the password a node file keeps, the component
// texts and the status and support texts.
#include "core/organizer/rules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(OrganizerRules, NodeNamesAreOnePathComponent) {
    struct Case {
        CString name;
        bool valid;
    };
    // Either slash is refused, whatever the platform, and so are control characters, 0x7f
    // included. A leading ".." is fine when more follows. The last row gives its length, 5,
    // because a plain literal would stop at the null character and leave the valid name "nul".
    const Case cases[] = {
        {"web01", true},
        {"New Group0", true},
        {"a.b", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"line\n", false},
        {"del\x7f", false},
        {CString("nul\0x", 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidNodeName(c.name), c.valid) << c.name.utf8_str().data();
    }
}

TEST(OrganizerRules, PathsFollowTheSeparator) {
    EXPECT_EQ(JoinNodePath("/opt/vx/EM/master", '/', "web"), "/opt/vx/EM/master/web");
    EXPECT_EQ(JoinNodePath("C:\\vx\\EM\\master", '\\', "web"), "C:\\vx\\EM\\master\\web");
    EXPECT_EQ(RenamedNodePath("/m/group/old", '/', "new"), "/m/group/new");
    // With no separator in the path there is no parent to keep, so the new name becomes the whole
    // path.
    EXPECT_EQ(RenamedNodePath("old", '/', "new"), "new");
    EXPECT_EQ(LastPathElement("/m/group/host", '/'), "host");
    EXPECT_EQ(LastPathElement("host", '/'), "host");
    // A separator of 0 matches nothing, and the path comes back whole.
    EXPECT_EQ(LastPathElement("/m/host", 0), "/m/host");
}

// The names tried, against a set of taken ones.
CString FirstFree(const CString& base, int count, const std::set<CString>& taken,
                  std::vector<CString>* tried = nullptr) {
    // The callback answers 1 for a free name and 0 for a taken one. Each name is noted before the
    // answer, so the list also holds the names that were refused.
    return FirstFreeName(base, count, [&](const CString& name) {
        if (tried) tried->push_back(name);
        return taken.count(name) ? 0 : 1;
    });
}

TEST(OrganizerRules, NewGroupAndHostNames) {
    struct Case {
        CString base;
        int count;
        std::set<CString> taken;
        CString expected;
    };
    // The bare name and every numbered one are taken, which leaves the search nothing to return
    // but an empty name.
    std::set<CString> allGroups{"New Group"};
    for (int i = 0; i < kGroupNameNumbers; ++i) allGroups.insert(CString::Format("New Group%d", i));
    std::set<CString> allHosts{"web"};
    for (int i = 0; i < kHostNameNumbers; ++i) allHosts.insert(CString::Format("web%d", i));
    const Case cases[] = {
        {kNewGroupName, kGroupNameNumbers, {}, "New Group"},
        {kNewGroupName, kGroupNameNumbers, {"New Group", "New Group0"}, "New Group1"},
        {kNewGroupName, kGroupNameNumbers, allGroups, ""},
        {"web", kHostNameNumbers, {"web", "web0", "web1"}, "web2"},
        {"web", kHostNameNumbers, allHosts, ""},
        {NewHostBaseName(""), kHostNameNumbers, {"New Host"}, "New Host0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstFree(c.base, c.count, c.taken), c.expected) << c.base.utf8_str().data();
    }
    std::vector<CString> tried;
    FirstFree(kNewGroupName, kGroupNameNumbers, allGroups, &tried);
    // The bare name comes first, then the numbers 0 to 998: 1 + 999 = 1000 names.
    ASSERT_EQ(tried.size(), 1000u);
    EXPECT_EQ(tried.back(), "New Group998");
    tried.clear();
    FirstFree("web", kHostNameNumbers, allHosts, &tried);
    // For hosts the numbers run from 0 to 9999, so "web9999" is the 10001st name tried.
    EXPECT_EQ(tried.back(), "web9999");

    // A failed check stops the search.
    int calls = 0;
    // A negative answer means that the check itself failed. Going on would repeat the failure for
    // thousands of names, so the search returns an empty name after one call.
    EXPECT_EQ(FirstFreeName("web", kHostNameNumbers,
                            [&](const CString&) {
                                ++calls;
                                return -1;
                            }),
              "");
    EXPECT_EQ(calls, 1);
}

TEST(OrganizerRules, PasswordKeptBySaveFlags) {
    struct Case {
        int flags;
        bool agree;
        CString kept;
    };
    // Of these values 10 keeps the password unasked, 9 keeps it only on a yes, and the others keep
    // nothing even where the answer would be yes.
    const Case cases[] = {
        {10, false, "secret"}, {9, true, "secret"}, {9, false, ""}, {12, true, ""},
        {8, true, ""},         {2, true, ""},       {0, true, ""},
    };
    for (const Case& c : cases) {
        int asked = 0;
        CString kept = PasswordToKeep(c.flags, "secret", [&] {
            ++asked;
            return c.agree;
        });
        EXPECT_EQ(kept, c.kept) << c.flags;
        // Counting the calls shows that the question is put once for 9 and not at all where the
        // flags alone decide.
        EXPECT_EQ(asked, c.flags == 9 ? 1 : 0) << c.flags;
    }
}

TEST(OrganizerRules, ComponentTexts) {
    EXPECT_EQ(ComponentsText(0), "");
    // kComponentsKnown only says that the host was probed and adds no word.
    EXPECT_EQ(ComponentsText(kComponentsKnown | kComponentController | kComponentSatellite),
              "Controller  Satellite");
    EXPECT_EQ(ComponentsText(kComponentConsole), "Console");
    EXPECT_EQ(J5ComponentsText(kComponentJ5Edge | kComponentJ5Console), "Edge  Console");
    // Bits that are not J5 ones are ignored by this text, as the controller bit is here.
    EXPECT_EQ(J5ComponentsText(kComponentController), "");
}

TEST(OrganizerRules, PanesAndSupportAddress) {
    // Offline wins over the other two arguments: neither SSL nor the name appears.
    EXPECT_EQ(OrganizerPaneText(false, true, "center"), "          Offline          ");
    EXPECT_EQ(OrganizerPaneText(true, true, "center"), "SSL Organizer: center ");
    EXPECT_EQ(OrganizerPaneText(true, false, "center"), " Organizer: center ");
    EXPECT_EQ(OrganizerUserPaneText(true, "ops"), " User: ops ");
    EXPECT_EQ(OrganizerUserPaneText(false, "ops"), " User: N.A. ");
    // A space becomes one &nbsp;, a tab three and a line break four dashes.
    EXPECT_EQ(EncodeBuildInfo("QMT 2.6\nbuild\t7"), "QMT&nbsp;2.6----build&nbsp;&nbsp;&nbsp;7");
    // The two texts are joined as they are. The dashes between them come from the line break that
    // ends the first.
    EXPECT_EQ(SupportAddress("https://support.example/ask", "Console 1\n", "Center x"),
              "https://support.example/ask?buildinfo=Console&nbsp;1----Center&nbsp;x");
}

}  // namespace
