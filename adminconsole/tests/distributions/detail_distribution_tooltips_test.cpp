// The distribution details window's tooltip texts, without a display: the
// row tooltip (string 61474) with its tab stops and escaped inserts, and
// the field tooltips.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/controls/tooltip_markup.h"
#include "distributions/details_tooltips.h"

namespace {

// Joins the text items alone, each closed by a bar, so the expected string shows where one item
// ends and the next begins; tabs, images and rules are dropped.
CString Texts(const std::vector<MarkupItem>& items) {
    CString texts;
    for (const MarkupItem& item : items) {
        if (item.kind == MarkupItem::Text) texts += item.text + "|";
    }
    return texts;
}

TEST(DistributionDetailsTooltips, RowTooltipTellsTheEdgeWithTabsAndEscapedInserts) {
    CQueryDoc edge;
    edge.m_jobId = "00042";
    edge.m_state = 2;
    edge.m_stageText = "Transfer %2";  // an insert is not filled in again
    // Unescaped, the angle brackets would be read as markup instead of text. The line end has to
    // split the message into two text items.
    edge.m_exitMessage = "line <one>\r\nline two";
    const std::vector<MarkupItem> items = ParseTooltipMarkup(EdgeRowTooltip(edge));

    std::vector<int> tabs;
    int images = 0;
    int rules = 0;
    for (const MarkupItem& item : items) {
        if (item.kind == MarkupItem::Tab) tabs.push_back(item.value);
        if (item.kind == MarkupItem::Image) ++images;
        // Only a rule with the value 100 counts; one of another value would leave the total at 0.
        if (item.kind == MarkupItem::Rule) rules += item.value == 100 ? 1 : 0;
    }
    EXPECT_EQ(tabs, (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(images, 1) << "the row's state icon";
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(Texts(items),
              "Job ID [00042]|State:|Running|Stage:|Transfer %2|Message:|line <one>|line two|");
    ASSERT_FALSE(items.empty());
    // Looked up by kind, since an item such as the icon may stand before the first text.
    const auto header = std::find_if(items.begin(), items.end(), [](const MarkupItem& item) {
        return item.kind == MarkupItem::Text;
    });
    EXPECT_TRUE(header->bold);
    EXPECT_TRUE(header->coloured);
    EXPECT_EQ(header->colour, 0x0000FFu);
}

TEST(DistributionDetailsTooltips, FieldTooltipsTellTheWholeTextAndBreakTheScheduleType) {
    // Field 1412 is split at its colon and commas, and stays as it is when it has neither. The
    // comma in field 1387 breaks nothing; there only the angle brackets are escaped.
    const struct {
        int field;
        const char* text;
        const char* markup;
    } cases[] = {
        {1387, "/srv/<share>, two", "/srv/&lt;share&gt;, two"},
        {1413, "run.sh", "run.sh"},
        {1412, "Weekly on:Mon,Tue", "Weekly on:<br><t = 1>Mon<br><t = 1>Tue"},
        {1412, "Immediate", "Immediate"},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldTooltip(c.field, c.text), c.markup) << c.text;
}

}  // namespace
