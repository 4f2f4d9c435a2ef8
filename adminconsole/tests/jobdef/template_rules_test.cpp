// The template dialog's rules without a display: the kinds of the two
// families by place, the row order, finding a typed name, and the names a
// template may take, against a fake enumeration's rows.
#include "core/jobdef/template_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/stringu.h"
#include "jobdef/template_names.h"
#include "keytables.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

TEST(TemplateKinds, TableByPlaceAndFamily) {
    struct Case {
        TemplatePlace place;
        uint32_t replication;
        uint32_t distribution;
        int entry;
    };
    // In a place the first flag is onController and the second common. The common flag matters
    // only on the controller: both local rows expect 256, 0x10000000 and entry 0. Each
    // distribution kind is the replication kind of the same place shifted left by 20 bits, so 16
    // pairs with 0x1000000.
    const Case cases[] = {
        {{false, false}, 256, 0x10000000, 0},
        {{false, true}, 256, 0x10000000, 0},
        {{true, false}, 1, 0x100000, 1},
        {{true, true}, 16, 0x1000000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replication);
        EXPECT_EQ(ReplicationTemplateKind(c.place), c.replication);
        EXPECT_EQ(DistributionTemplateKind(c.place), c.distribution);
        EXPECT_FALSE(IsDistributionTemplateKind(static_cast<int>(c.replication)));
        EXPECT_TRUE(IsDistributionTemplateKind(static_cast<int>(c.distribution)));
        // The first argument gives only the family and the second only the place. Asked with
        // 0x1000000 for the place {true, false}, the answer is 0x100000: still a distribution
        // kind, but moved to that place.
        EXPECT_EQ(TemplateKindLike(static_cast<int>(c.replication), c.place), c.replication);
        EXPECT_EQ(TemplateKindLike(0x1000000, c.place), c.distribution);
        // With the flag false, the controller places fall back to entry 0 as well, the local one.
        EXPECT_EQ(TemplatePlaceEntry(c.place, true), c.entry);
        EXPECT_EQ(TemplatePlaceEntry(c.place, false), 0);
        EXPECT_EQ(IsLocalTemplateKind(c.replication), !c.place.onController);
        EXPECT_EQ(IsLocalTemplateKind(c.distribution), !c.place.onController);
    }
    // The mask is the three distribution kinds together: 0x100000 | 0x1000000 | 0x10000000.
    EXPECT_EQ(kDistributionTemplateMask, 0x11100000u);
    EXPECT_FALSE(SameTemplateFamily(16, 0x100000));
    EXPECT_TRUE(SameTemplateFamily(1, 256));
    EXPECT_EQ(TemplateTypeText(0x10000000), "Distribution");
    EXPECT_EQ(TemplateTypeText(-1), "Distribution");  // every bit set
    EXPECT_EQ(TemplateTypeText(16), "Replication");

    // wxWidgets reports a choice without a selection as -1, and that must read as the local place,
    // not as an index.
    EXPECT_FALSE(TemplatePlaceOfEntry(-1).onController);
    EXPECT_FALSE(TemplatePlaceOfEntry(0).onController);
    EXPECT_TRUE(TemplatePlaceOfEntry(1).onController);
    EXPECT_FALSE(TemplatePlaceOfEntry(1).common);
    EXPECT_TRUE(TemplatePlaceOfEntry(2).common);
}

TEST(TemplateRows, FindAndPrefixIgnoreCaseFirstRowDecides) {
    // Two rows differ only in letter case and one has no kind, so the checks below can tell which
    // row answered and what a row without a kind gives.
    const std::vector<TemplateRow> rows = {
        {"Nightly", 256}, {"no entry", std::nullopt}, {"nightly", 0x10000000}, {"Weekly", 1}};
    EXPECT_EQ(FindTemplate(rows, "NIGHTLY"), 256);
    EXPECT_EQ(FindTemplate(rows, "weekly"), 1);
    // The row is there, but its kind is empty, so the caller gets the same answer as for a name
    // that is not listed.
    EXPECT_EQ(FindTemplate(rows, "No Entry"), std::nullopt);
    // The whole name has to match here; the beginning of a name is the business of
    // FindTemplatePrefix.
    EXPECT_EQ(FindTemplate(rows, "Night"), std::nullopt);
    EXPECT_EQ(FindTemplate(rows, ""), std::nullopt);
    EXPECT_EQ(FindTemplate({}, "Nightly"), std::nullopt);

    // This search answers with a row index, not a kind. Rows 0 and 2 both begin with "nIG" when
    // case is ignored, and the lower index wins; -1 means no row.
    EXPECT_EQ(FindTemplatePrefix(rows, "nIG"), 0);
    EXPECT_EQ(FindTemplatePrefix(rows, "wee"), 3);
    EXPECT_EQ(FindTemplatePrefix(rows, "x"), -1);
}

TEST(TemplateRows, SortByNameWithoutCaseOrByKindBothWays) {
    std::vector<TemplateRow> rows = {{"beta", 16}, {"Alpha", 0x100000}, {"gamma", 1}};
    auto names = [&] {
        std::string joined;
        for (const TemplateRow& row : rows) joined += std::string(row.name.utf8_str()) + " ";
        return joined;
    };
    // The comparison must give 0 for equal rows. The lambda then says "not less" both ways round,
    // which std::stable_sort needs, and such rows keep the order they had.
    auto sortBy = [&](int column, bool ascending) {
        std::stable_sort(rows.begin(), rows.end(), [&](const TemplateRow& a, const TemplateRow& b) {
            return CompareTemplates(a, b, column, ascending) < 0;
        });
    };
    sortBy(0, true);
    EXPECT_EQ(names(), "Alpha beta gamma ");
    sortBy(0, false);
    EXPECT_EQ(names(), "gamma beta Alpha ");
    // Column 1 sorts by the number of the kind: gamma 1, beta 16, Alpha 0x100000.
    sortBy(1, true);
    EXPECT_EQ(names(), "gamma beta Alpha ");
    sortBy(1, false);
    EXPECT_EQ(names(), "Alpha beta gamma ");
    EXPECT_EQ(CompareTemplates({"ABC", 1}, {"abc", 1}, 0, true), 0);

    // Kinds compare as integers without overflowing the difference.
    EXPECT_LT(CompareTemplates({"a", -2147483647 - 1}, {"b", 2147483647}, 1, true), 0);
}

TEST(TemplateRows, SharedSortFirstClickDescends) {
    TemplateSortState& state = SharedTemplateSort();
    // The state is shared by the whole process, so an earlier test may have changed it. The
    // reference stays bound to the same object, and this assignment resets it in place.
    state = {};
    ToggleTemplateSort(SharedTemplateSort(), 1);
    EXPECT_EQ(SharedTemplateSort().column, 1);
    EXPECT_FALSE(SharedTemplateSort().ascending);
    // Toggled through the reference and read through the function, to show that both reach one
    // object.
    ToggleTemplateSort(state, 1);
    EXPECT_TRUE(SharedTemplateSort().ascending);
    state = {};
}

TEST(TemplateRules, ButtonsBySelectionModeAndName) {
    struct Case {
        int mode;
        int selected;
        const char* name;
        bool listed;
        bool ok;
    };
    // Saving needs just a name, which may be new. Loading needs exactly one selected row and a
    // name that is listed, so dropping either condition turns OK off.
    const Case cases[] = {
        {kTemplateSaveMode, 0, "new", false, true},
        {kTemplateSaveMode, 2, "", false, false},
        {kTemplateLoadMode, 1, "nightly", true, true},
        {kTemplateLoadMode, 1, "nightly", false, false},
        {kTemplateLoadMode, 2, "nightly", true, false},
        {kTemplateLoadMode, 1, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.selected << " " << c.name);
        TemplateButtons buttons = TemplateButtonsFor(c.mode, c.selected, c.name, c.listed);
        EXPECT_EQ(buttons.ok, c.ok);
        // These two groups of buttons follow the number of selected rows alone: with two rows,
        // remove and submit stay on while update, copy and rename go off.
        EXPECT_EQ(buttons.removeAndSubmit, c.selected >= 1);
        EXPECT_EQ(buttons.updateCopyRename, c.selected == 1);
    }
}

TEST(TemplateRules, RenameAndCopyOntoExistingNames) {
    const std::vector<TemplateRow> rows = {{"Nightly", 256}, {"Weekly", 0x10000000}};
    // The last argument tells whether the new name is taken. It comes from the search that ignores
    // case, so "NIGHTLY" counts as taken by the row "Nightly" itself.
    auto step = [&](bool rename, const char* newName) {
        return DecideRenameCopy(rename, "Nightly", newName,
                                FindTemplate(rows, newName).has_value());
    };
    // The exact same name is settled before the question of whether it is taken; otherwise a
    // rename to itself would be refused and a copy would ask to overwrite its own source.
    EXPECT_EQ(step(true, "Nightly"), RenameCopyStep::Nothing);
    EXPECT_EQ(step(false, "Nightly"), RenameCopyStep::Nothing);
    EXPECT_EQ(step(true, "NIGHTLY"), RenameCopyStep::RefuseExisting);  // a case variant of itself
    EXPECT_EQ(step(true, "weekly"), RenameCopyStep::RefuseExisting);
    EXPECT_EQ(step(false, "Weekly"), RenameCopyStep::AskOverwrite);
    EXPECT_EQ(step(true, "Monthly"), RenameCopyStep::CheckName);

    // A replication copy over a replication template was replaced by the
    // store; over a distribution template the old one must go.
    EXPECT_FALSE(CopyDeletesOverwritten(256, 1));
    // Only the families count: these two kinds belong to different places, yet nothing has to be
    // deleted.
    EXPECT_FALSE(CopyDeletesOverwritten(0x100000, 0x10000000));
    EXPECT_TRUE(CopyDeletesOverwritten(256, 0x10000000));
    EXPECT_TRUE(CopyDeletesOverwritten(0x1000000, 16));
}

class TemplateNameTest : public ::testing::Test {
  protected:
    // Both directories are set before a test body runs, so the registry and run files it uses lie
    // in the temporary directory. The error stack is cleared before and after each test to keep
    // entries from carrying over.
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        err_clear_error_stack();
    }
    void TearDown() override { err_clear_error_stack(); }

    vxtest::TempDir dir_;
    ui::ModalHook hook_;
};

TEST_F(TemplateNameTest, UnsafeNamesRefusedInEveryPlace) {
    // The last name has a NUL in the middle. It is joined from pieces because a plain literal
    // converted as a C string would end at the NUL and leave just "a".
    const CString unsafe[] = {"", ".", "..", "a/b", "/", CString("a") + wxUniChar(0) + "b"};
    // After the place come two flags: the J5 edition, then a Windows controller.
    const TemplateNameContext places[] = {
        {{false, false}, false, false},  // local
        {{true, false}, true, false},    // user specific on a Linux controller
        {{true, true}, false, false},    // common on a Linux controller
        {{true, true}, false, true},     // common on a Windows controller
    };
    for (const TemplateNameContext& place : places) {
        for (const CString& name : unsafe) {
            SCOPED_TRACE(std::string(name.utf8_str()));
            // Messages pile up in the hook over the loops, so the count is taken anew for each
            // name and exactly one more is expected.
            size_t before = hook_.messagesShown().size();
            EXPECT_FALSE(CheckTemplateName(name, place));
            ASSERT_EQ(hook_.messagesShown().size(), before + 1);
            const CString shown = hook_.messagesShown().back().text;
            EXPECT_TRUE(shown.StartsWith("Error in template name validation:\n")) << shown;
        }
    }
}

TEST_F(TemplateNameTest, WindowsCharactersOnlyWhereAWindowsNameApplies) {
    struct Case {
        TemplateNameContext context;
        bool windowsRulesApply;
    };
    const Case cases[] = {
        {{{false, false}, false, false}, true},  // local replication template
        {{{false, false}, true, false}, true},   // local under J5
        {{{true, false}, false, false}, false},  // user specific on a Linux controller
        {{{true, true}, true, false}, false},    // common, J5, Linux controller
        {{{true, false}, false, true}, true},    // Windows controller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowsRulesApply);
        size_t before = hook_.messagesShown().size();
        // Spaces and dots inside a name are fine everywhere; it is a name that consists of "." or
        // ".." alone that is refused.
        EXPECT_TRUE(CheckTemplateName("daily copy..v2", c.context));
        EXPECT_EQ(CheckTemplateName("a|b:c", c.context) == TRUE, !c.windowsRulesApply);
        // The refused name holds two characters that Windows forbids, but gives one message. The
        // accepted name before it adds none.
        EXPECT_EQ(hook_.messagesShown().size() - before, c.windowsRulesApply ? 1u : 0u);
    }
}

}  // namespace
