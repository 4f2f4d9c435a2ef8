/*
 * Drives CXmlDocument through parsing, searching, child walking, writing and file access, then
 * checks two text helpers of the tree combo. The document tests each build their own Doc, so no
 * state passes from one test to the next. Doc has to register its element types before Parse runs,
 * because an element name without a record makes Parse return false. The write tests build a tree
 * with AddElement, turn it into text and in some cases parse that text again, which ties both
 * directions together.
 */
#include "core/jobdef/xml_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/controls/tree_combo_texts.h"

namespace {

// A document set up as the metabase page sets one up, with records for the
// element names the fixtures use.
struct Doc : CXmlDocument {
    // Records are added in the order given, so the position in the list is also the index later
    // used with GetDataTypes and returned by FindDataType. A shorter list makes the left-out names
    // unknown to Parse.
    explicit Doc(std::vector<CString> types = {"a", "b", "c", "d"}) {
        SetDisplayAttributeName("name");
        SetKeyAttributeName("location");
        for (const CString& name : types) {
            CXmlDDT record;
            record.m_strTypeName = name;
            AddDataType(record);
        }
    }
};

// Keeps the order of m_ChildElements, so one comparison checks the number of children, their names
// and their order.
std::vector<CString> ChildNames(const CXmlElement& element) {
    std::vector<CString> names;
    for (const CXmlElement* child : element.m_ChildElements) names.push_back(child->m_strName);
    return names;
}

TEST(XmlDocumentParse, DeclarationRootAndEmptyChild) {
    Doc doc;
    ASSERT_TRUE(
        doc.Parse("<?xml version=\"1.0\"?><a location=\"/LM/W3SVC\" name=\"Web Sites\">"
                  "<b name=\"x\"/></a>"));
    // Taken by reference, since the parent check below compares addresses and a copy would have
    // another one.
    CXmlElement& root = doc.GetRootElement();
    EXPECT_EQ(root.m_strName, "a");
    EXPECT_EQ(root.m_strKey, "/LM/W3SVC");
    EXPECT_EQ(root.m_strDisplayText, "Web Sites");
    // ASSERT rather than EXPECT: the lines below index the first child, which must not happen on
    // an empty vector.
    ASSERT_EQ(root.m_ChildElements.size(), 1u);
    EXPECT_EQ(root.m_ChildElements[0]->m_strDisplayText, "x");
    EXPECT_TRUE(root.m_ChildElements[0]->m_strKey.empty());
    EXPECT_EQ(root.m_ChildElements[0]->m_pParentElement, &root);
}

// The display text of the first child of a root "a", for each body.
TEST(XmlDocumentParse, DisplayTextFallbacks) {
    // In the third case the search for "name" first hits the tail of "appname", so "p" is taken
    // and "q" is not reached. In the fourth the opening quote is dropped but the closing one stays
    // in the value. In the last, with no closing quote, the value runs to the end of the
    // attributes without the slash.
    struct Case {
        const char* xml;
        const char* display;
    } cases[] = {
        {"<a><b></b></a>", "b"},                                  // no attributes: the name
        {"<a><b location=\"/LM/W3SVC/1\"/></a>", "/LM/W3SVC/1"},  // the key
        {"<a><b appname=\"p\" name=\"q\"/></a>", "p"},            // substring match wins
        {"<a><b name='q'/></a>", "q'"},                           // single quotes not understood
        {"<a><b name=\"unterminated/></a>", "unterminated"},
    };
    for (const Case& c : cases) {
        Doc doc;
        ASSERT_TRUE(doc.Parse(c.xml)) << c.xml;
        ASSERT_EQ(doc.GetRootElement().m_ChildElements.size(), 1u) << c.xml;
        EXPECT_EQ(doc.GetRootElement().m_ChildElements[0]->m_strDisplayText, c.display) << c.xml;
    }
}

TEST(XmlDocumentParse, StructureEdgeCases) {
    // In the last case the first end tag closes the root and the two further ones have nothing
    // left to close, so the later "b" is still linked under "a" instead of becoming a second root.
    struct Case {
        const char* xml;
        std::vector<CString> rootChildren;
    } cases[] = {
        // An end tag of another name still closes the open element.
        {"<a><b></c><d/></a>", {"b", "d"}},
        // A comment is skipped up to its first ">"; the rest is text.
        {"<!-- x > y --><a><b/></a>", {"b"}},
        // Unbalanced end tags stop at the root.
        {"<a></a></a></a><b/>", {"b"}},
    };
    for (const Case& c : cases) {
        Doc doc;
        ASSERT_TRUE(doc.Parse(c.xml)) << c.xml;
        EXPECT_EQ(doc.GetRootElement().m_strName, "a") << c.xml;
        EXPECT_EQ(ChildNames(doc.GetRootElement()), c.rootChildren) << c.xml;
    }
}

TEST(XmlDocumentParse, TextIsTheLastRunBeforeATag) {
    Doc doc;
    ASSERT_TRUE(doc.Parse("<a>  before <b> leaf </b> after </a>"));
    // "before" was stored when the "b" tag began and is replaced by the run ahead of the root's
    // end tag. Both results also show that surrounding blanks are trimmed.
    EXPECT_EQ(doc.GetRootElement().m_strText, "after");
    EXPECT_EQ(doc.GetRootElement().m_ChildElements[0]->m_strText, "leaf");
}

TEST(XmlDocumentParse, UnknownTypeStopsButKeepsWhatWasLinked) {
    // No record for "z", so Parse gives up there. The first "b" is already linked and the second
    // is never reached, which is why one "b" is expected and not two.
    Doc doc({"a", "b"});
    EXPECT_FALSE(doc.Parse("<a><b/><z/><b/></a>"));
    EXPECT_EQ(ChildNames(doc.GetRootElement()), std::vector<CString>{"b"});
}

TEST(XmlDocumentParse, HiddenTypeDropsItsSubtreeOnly) {
    Doc doc;
    // Set before Parse, which decides while reading whether an element is linked. The "d" under
    // "c" survives although the "d" under "b" goes: the hidden parent matters, not the child's own
    // type.
    doc.SetDataTypeVisible("b", 0);
    ASSERT_TRUE(doc.Parse("<a><b><c/><d/></b><c><d/></c></a>"));
    // This reference is used again after the second Parse, so the test relies on the root staying
    // the same object while its content is replaced.
    const CXmlElement& root = doc.GetRootElement();
    EXPECT_EQ(ChildNames(root), std::vector<CString>{"c"});
    EXPECT_EQ(ChildNames(*root.m_ChildElements[0]), std::vector<CString>{"d"});
    // Parsing again and deleting the document frees the dropped elements
    // (the leak checker of the sanitizer build would report them).
    ASSERT_TRUE(doc.Parse("<a><b><c/></b></a>"));
    EXPECT_TRUE(root.m_ChildElements.empty());
}

TEST(XmlDocumentParse, DataTypeCopiedAndLookupIgnoresCase) {
    Doc doc({"A", "WebSite"});
    doc.SetDataTypeToolTip("website", 1);
    // Index 1 is "WebSite", the second record added. Both changes come before Parse because the
    // element gets a copy of its record.
    doc.GetDataTypes()[1].m_nImage = 3;
    ASSERT_TRUE(doc.Parse("<a><website name=\"w\"/></a>"));
    const CXmlDDT& type = doc.GetRootElement().m_ChildElements[0]->m_DataType;
    EXPECT_EQ(type.m_nImage, 3);
    EXPECT_EQ(type.m_bToolTip, 1);
    EXPECT_EQ(doc.FindDataType("WEBSITE"), 1);
    // Removing an unknown name is harmless; removing "a" finds the record "A". Of two records one
    // is left.
    doc.RemoveDataType("nothing");
    doc.RemoveDataType("a");
    EXPECT_EQ(doc.FindDataType("a"), -1);
    EXPECT_EQ(doc.GetDataTypes().size(), 1u);
}

TEST(XmlDocumentParse, DeepNestingNeitherOverflowsNorLeaks) {
    // Deep enough that one stack frame per level in parsing, searching or freeing would be likely
    // to exhaust the stack.
    constexpr int kDepth = 100000;
    std::string xml = "<a>";
    for (int i = 0; i < kDepth; ++i) xml += "<b name=\"n\">";
    for (int i = 0; i < kDepth; ++i) xml += "</b>";
    xml += "</a>";
    Doc doc;
    ASSERT_TRUE(doc.Parse(CString(xml)));
    CXmlElement pattern;
    // Upper case on purpose: the elements are named "n" and must match regardless of case. The
    // root shows "a", so exactly the 100000 nested elements are found.
    pattern.m_strDisplayText = "N";
    std::vector<CXmlElement*> found;
    doc.SearchXmlElement(&doc.GetRootElement(), pattern, found);
    EXPECT_EQ(found.size(), static_cast<size_t>(kDepth));
}

// The written form indents one space per level, so it grows with the square
// of the depth: a few thousand levels show the walk without the size.
TEST(XmlDocumentWrite, DeepTreeWrittenLevelByLevel) {
    constexpr int kDepth = 3000;
    Doc doc;
    CXmlElement* parent = &doc.GetRootElement();
    parent->m_strName = "a";
    // AddElement returns the new child, which becomes the next parent, so this builds a single
    // chain and not 3000 siblings.
    for (int i = 0; i < kDepth; ++i) parent = doc.AddElement(parent, "b");
    CString xml = doc.GetXml();
    // One line break for the declaration, two for "a" and two for each "b": 2 * 3000 + 3 = 6003.
    EXPECT_EQ(xml.Freq('\n'), static_cast<size_t>(2 * kDepth + 3));
    EXPECT_TRUE(xml.EndsWith(" </b>\r\n</a>\r\n"));
    Doc again;
    ASSERT_TRUE(again.Parse(xml));
    std::vector<CXmlElement*> found;
    CXmlElement pattern;
    // The elements have no name attribute, so their display text falls back to the element name.
    pattern.m_strDisplayText = "b";
    again.SearchXmlElement(&again.GetRootElement(), pattern, found);
    EXPECT_EQ(found.size(), static_cast<size_t>(kDepth));
}

TEST(XmlDocumentSearch, DepthFirstInDocumentOrder) {
    Doc doc;
    ASSERT_TRUE(
        doc.Parse("<a><b name=\"x\" location=\"1\"><c name=\"x\" location=\"2\"/></b>"
                  "<d name=\"y\" location=\"2\"/><c name=\"X\" location=\"3\"/></a>"));
    std::vector<CXmlElement*> found;
    CXmlElement pattern;
    // A pattern with neither display text nor key matches nothing, rather than everything.
    doc.SearchXmlElement(&doc.GetRootElement(), pattern, found);
    EXPECT_TRUE(found.empty());

    pattern.m_strDisplayText = "x";
    doc.SearchXmlElement(&doc.GetRootElement(), pattern, found);
    std::vector<CString> keys;
    for (const CXmlElement* e : found) keys.push_back(e->m_strKey);
    // The nested "c" with key 2 comes before its parent's sibling, and "X" matches "x".
    EXPECT_EQ(keys, (std::vector<CString>{"1", "2", "3"}));

    // Emptied so that the size below counts the matches of the next search alone.
    found.clear();
    pattern.m_strKey = "2";  // both criteria
    doc.SearchXmlElement(&doc.GetRootElement(), pattern, found);
    // "b" has the right text but key 1, and "d" has key 2 but the text "y", so only the nested "c"
    // meets both.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->m_strName, "c");
}

TEST(XmlDocumentWalk, ChildIterationAndFind) {
    Doc doc;
    ASSERT_TRUE(doc.Parse("<a><b name=\"p\"/><c name=\"q\"/><b name=\"r\"/></a>"));
    CXmlElement* root = &doc.GetRootElement();
    // GetFirstChild starts the walk and GetNextChild continues from the position kept between the
    // calls, giving null after the last child.
    EXPECT_EQ(doc.GetFirstChild(root)->m_strDisplayText, "p");
    EXPECT_EQ(doc.GetNextChild(root)->m_strDisplayText, "q");
    EXPECT_EQ(doc.GetNextChild(root)->m_strDisplayText, "r");
    EXPECT_EQ(doc.GetNextChild(root), nullptr);
    // The first find compares display texts; the next ones compare names.
    EXPECT_EQ(doc.FindFirstChild(root, "b"), nullptr);
    // "Q" finds the display text "q" of element "c". The next find looks for an element named "Q"
    // among the rest, where only a "b" remains, so it returns null.
    EXPECT_EQ(doc.FindFirstChild(root, "Q")->m_strName, "c");
    EXPECT_EQ(doc.FindNextChild(root), nullptr);
}

TEST(XmlDocumentWrite, GoldenFourLines) {
    Doc doc;
    CXmlElement& root = doc.GetRootElement();
    root.m_strName = "a";
    root.m_strAttributes = "x=\"1\"";
    // The blanks around the name are dropped in the output, as the expected text shows.
    doc.AddElement(&root, " b ", "t");
    EXPECT_EQ(doc.GetXml(),
              "<?xml version = \"1.0\"?>\r\n"
              "<a x=\"1\">\r\n"
              " <b>t</b>\r\n"
              "</a>\r\n");
}

TEST(XmlDocumentWrite, AddElementEscapesTextOnly) {
    Doc doc;
    // Attributes are stored exactly as passed, so a caller must escape them itself. No record
    // named "n" exists, yet the element is created and selectable.
    CXmlElement* e = doc.AddElement(&doc.GetRootElement(), "n", "a<b&c", "k=\"<\"");
    EXPECT_EQ(e->m_strText, "a&lt;b&amp;c");
    EXPECT_EQ(e->m_strAttributes, "k=\"<\"");
    EXPECT_EQ(e->m_DataType.m_bSelectable, 1);
}

TEST(XmlDocumentFiles, SaveLoadsAgainAsUtf8) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/xml_document_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    CString path = CString(dir) + "/listing.xml";
    {
        // The writing document ends with this block, so what is checked afterwards can only come
        // from the file.
        Doc doc;
        CXmlElement& root = doc.GetRootElement();
        root.m_strName = "a";
        root.m_strAttributes = CString::FromUTF8("name=\"Zürich 日本\"");
        doc.AddElement(&root, "b", "", "name=\"x\"");
        ASSERT_TRUE(doc.Save(path));
    }
    Doc doc;
    ASSERT_TRUE(doc.Load(path));
    EXPECT_EQ(doc.GetRootElement().m_strDisplayText, CString::FromUTF8("Zürich 日本"));
    EXPECT_EQ(ChildNames(doc.GetRootElement()), std::vector<CString>{"b"});
    EXPECT_EQ(doc.GetFileName(), path);

    EXPECT_FALSE(doc.Load(CString(dir) + "/missing.xml"));
    EXPECT_FALSE(doc.Save(CString(dir) + "/no/such/dir.xml"));
    // The file goes first, since rmdir removes only an empty directory.
    std::remove((CString(dir) + "/listing.xml").utf8_str());
    rmdir(dir);
}

TEST(XmlDocumentFiles, LoadJoinsLinesWithoutSeparator) {
    char path[] = "/tmp/xml_document_lineXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "<a>\r\n\t<b>one\ntwo</b>\n</a>\n";
    // Writes without the terminating null, which sizeof counts and which is not part of the XML.
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    Doc doc;
    ASSERT_TRUE(doc.Load(path));
    // Line ends vanish without leaving a blank, so a word broken over two lines is joined: "one"
    // and "two" become "onetwo".
    EXPECT_EQ(doc.GetRootElement().m_ChildElements[0]->m_strText, "onetwo");
    unlink(path);
}

}  // namespace

namespace {

TEST(TreeComboTexts, CaptionAndTooltip) {
    // Only a comma followed by a blank separates entries, so "b,c" stays on one line and three
    // lines result.
    EXPECT_EQ(ComboCaptionToEditText("a, b,c, d"), "a\r\nb,c\r\nd");
    // The first argument ends up in the ilst tag, and the angle brackets of the name are escaped
    // so that they show as text.
    const CString site = MetabaseElementTooltip(2, "<Shop>", "/LM/W3SVC/7");
    EXPECT_TRUE(site.StartsWith("<ilst = 2><t = 1><b><ct = 0x0000FF>&lt;Shop&gt;</b>"));
    EXPECT_NE(site.Find("7<br>"), wxNOT_FOUND);
    // The path ends in a word here, not in a number, and no identifier is shown.
    EXPECT_EQ(MetabaseElementTooltip(0, "pools", "/LM/W3SVC/AppPools").Find("Identifier"),
              wxNOT_FOUND);
    // An identifier longer than any fixed buffer still shows whole.
    const CString digits(wxUniChar('9'), 200);
    EXPECT_NE(MetabaseElementTooltip(1, "big", "/LM/W3SVC/" + digits).Find(digits + "<br>"),
              wxNOT_FOUND);
}

}  // namespace
