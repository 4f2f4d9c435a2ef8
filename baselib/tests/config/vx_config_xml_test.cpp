// The XML form of a handle.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>

#include "conf_table.h"
#include "test_env.h"

namespace {

using namespace vxtest;

std::string render_xml(conf_handle* h, int* length_out = nullptr) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(h, &buffer, &length)) return "<failed>";
    std::string text(buffer);
    if (length_out) *length_out = length;
    conf_free_buffer(&buffer);
    return text;
}

bool well_formed(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "conf.xml", nullptr,
                                  XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
}

TEST(ConfXmlTest, EmptyHandleAndEndBytes) {
    Conf h(false);
    ASSERT_TRUE(conf_set_use_write_to_XML(h, 1));
    int length = 0;
    std::string xml = render_xml(h, &length);
    EXPECT_EQ(xml.rfind("<?xml version='1.0'?>\n<!-- This XML file was produced by Vantorix-->\n"
                        "<!-- XML Processor Built at ",
                        0),
              0u);
    EXPECT_NE(xml.find(" -->\n<Configuration_XML_Root>\n</Configuration_XML_Root>\n"),
              std::string::npos);
    EXPECT_EQ(length, static_cast<int>(xml.size()) - 1);  // the final line feed is not counted
    EXPECT_TRUE(well_formed(xml));

    ASSERT_TRUE(conf_set_write_XML_header(h, 0));
    ASSERT_TRUE(conf_set_XML_root(h, "Root"));
    ASSERT_TRUE(conf_write_XML_prefix_root(h, "Outer"));
    ASSERT_TRUE(conf_write_XML_suffix_root(h, "Outer"));
    EXPECT_EQ(render_xml(h), "<Outer>\n<Root>\n</Root>\n</Outer>\n");
}

TEST(ConfXmlTest, NamesAndValues) {
    Conf h(false);
    ASSERT_TRUE(conf_read_buffer_to_handle(h,
                                           "[xml data]\n2nd value=a<b & \"c\"\n"
                                           "odd--> name=1\n"
                                           "list=_ml_text_M\n<one>\n_ml_text_M\n\xFF"));
    ASSERT_TRUE(conf_set_use_write_to_XML(h, 1));
    ASSERT_TRUE(conf_set_write_XML_header(h, 0));
    std::string xml = render_xml(h);
    EXPECT_NE(xml.find("<_xml_data>\n\t<_2nd_value>a&lt;b &amp; &quot;c&quot;</_2nd_value>\n"
                       "<!--The specified xml text was in original not well-formed.\n"
                       "The original name [2nd value] started with a number.\n"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("\t<list>\n\t   <line>&lt;one&gt;</line>\n\t</list>\n"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("A name which contains one of the characters: {  "
                       "][!$*+,;=@{}()|~<>?/\"'&\\  } is illegal.\n"
                       "Those characters were replaced by ' _ '. -->\n"),
              std::string::npos)
        << xml;
    // "--" never reaches a comment, so the document stays well-formed.
    EXPECT_NE(xml.find("[odd- -> name]"), std::string::npos) << xml;
    EXPECT_TRUE(well_formed(xml)) << xml;
}

// Controls and bytes that are not UTF-8 cannot stand in XML at all: they
// become U+FFFD; well-formed UTF-8 (up to four bytes) passes as it is.
TEST(ConfXmlTest, ValuesXmlCannotHoldAreReplaced) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"tab\tok", "tab\tok"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"\x1B[0m", "\xEF\xBF\xBD[0m"},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"latin1 \xE9t\xE9", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD"},
        {"cut \xE6\x97", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"<&>", "&lt;&amp;&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Conf h(false);
        ASSERT_TRUE(
            conf_read_buffer_to_handle(h, (std::string("[s]\nv=") + c.value + "\n").c_str()));
        ASSERT_TRUE(conf_set_use_write_to_XML(h, 1));
        std::string xml = render_xml(h);
        EXPECT_NE(xml.find(std::string("<v>") + c.expected + "</v>"), std::string::npos) << xml;
        EXPECT_TRUE(well_formed(xml)) << xml;
    }
}

TEST(ConfXmlTest, FileEndsWithLineEnd) {
    TempDir dir;
    std::string path = dir.file("out.xml");
    Conf h;
    ASSERT_TRUE(conf_set_use_write_to_XML(h, 1));
    ASSERT_TRUE(conf_write(h, path.c_str())) << error_text();
    std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_NE(bytes.find("<Params>\r\n\t<name>default</name>\r\n"), std::string::npos);
}

}  // namespace
