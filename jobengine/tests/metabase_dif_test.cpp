// The metabase difference file: its elements in their order for each element
// type and option, the values joined and escaped as the transform expects,
// the refusals, and the file written into the job directory.
#include <gtest/gtest.h>
#include <keytables.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

#include "in_process.h"
#include "metabase/dif_file.h"
#include "run/job_keys.h"

namespace {

using jobengine::metabase::build_dif_document;
using jobengine::metabase::DifDefinition;

// Only a cast, since libxml2 takes unsigned characters: nothing is copied, so the text must
// outlive the call.
const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

struct DocFree {
    // Frees the whole tree, so a node pointer taken from a Doc is valid only as long as that Doc.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// One child of "dif" as "name attr=value ..." (children as "<name ...>").
std::string describe(xmlNode* node) {
    // Attributes come out in document order and with their entities decoded, so the expected
    // strings below fix the order of the attributes as well as their values.
    std::string text = reinterpret_cast<const char*>(node->name);
    for (xmlAttr* a = node->properties; a; a = a->next) {
        // The content is a fresh allocation, copied into the text and then released with xmlFree.
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
        text += std::string(" ") + reinterpret_cast<const char*>(a->name) + "=" +
                reinterpret_cast<const char*>(value);
        xmlFree(value);
    }
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) text += " <" + describe(c) + ">";
    return text;
}

// The raw output next to its parsed form; children and names share their indexes, so names[1] is
// the element described in children[1].
struct Built {
    std::string text;
    Doc doc;
    std::vector<std::string> children;  // described, in order
    std::vector<std::string> names;
};

// Uses EXPECT and ADD_FAILURE because ASSERT macros need a function returning void. A document
// that does not parse comes back with empty lists, so callers check the size before they index.
Built build(const DifDefinition& d) {
    Built built;
    EXPECT_TRUE(build_dif_document(d, &built.text)) << err_get_error_msg();
    // NOBLANKS drops the nodes that are only indentation, and NONET keeps the parser off the
    // network.
    built.doc.reset(xmlReadMemory(built.text.data(), static_cast<int>(built.text.size()), nullptr,
                                  nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NONET));
    if (!built.doc) {
        ADD_FAILURE() << "not XML: " << built.text;
        return built;
    }
    for (xmlNode* c = xmlDocGetRootElement(built.doc.get())->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        built.children.push_back(describe(c));
        built.names.emplace_back(reinterpret_cast<const char*>(c->name));
    }
    return built;
}

// A complete definition that is accepted as it stands. The binding flags keep their defaults,
// which preserve both kinds; tests change single fields to reach the other cases.
DifDefinition web_site() {
    DifDefinition d;
    d.element_type = RPL_IIS_METABASE_WEB_SITE;
    d.source_key = "/LM/W3SVC/12";
    d.target_key = "/LM/W3SVC/4";
    d.target_parent_name = "Shop";
    d.source_dir = "C:\\web\\shop";
    d.target_dir = "D:\\sites\\shop";
    return d;
}

// Needs no target_parent_name, unlike the web site, which is refused without one.
DifDefinition virtual_directory() {
    DifDefinition d;
    d.element_type = RPL_IIS_METABASE_VIRTUAL_DIRECTORY;
    d.source_key = "/LM/W3SVC/1/ROOT/app";
    d.target_key = "/LM/W3SVC/2/ROOT/app";
    d.source_dir = "C:\\web";
    d.target_dir = "D:\\web";
    return d;
}

TEST(MetabaseDif, AWebSiteKeepingBothBindingsIsWrittenWhole) {
    Built built = build(web_site());
    const char* site = "//*[local-name()='IIsWebServer' and @Location='/LM/W3SVC/12']";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that also pins the indentation.
    EXPECT_EQ(built.text.rfind("<?xml version=\"1.0\"?>\n<dif>\n  <copy xpath=", 0), 0u)
        << built.text;
    ASSERT_EQ(built.children.size(), 5u) << built.text;
    // The union covers both places a property can stand in an export: an attribute of the element,
    // or a Custom child with that Name.
    EXPECT_EQ(built.children[0], std::string("copy xpath=") + site + "/@ServerBindings | " + site +
                                     "/Custom[@Name='ServerBindings']/@Value");
    EXPECT_EQ(built.children[1], std::string("copy xpath=") + site + "/@SecureBindings | " + site +
                                     "/Custom[@Name='SecureBindings']/@Value");
    EXPECT_EQ(built.children[2],
              std::string("select xpath=") + site + " <assign attr=ServerComment value=Shop>");
    // The site's identifier as a whole path component, 12 replaced by 4.
    EXPECT_EQ(built.children[3],
              "replace xpath=@*[regexp:test(.,'(^12$)|(^12[\\/]+)|([\\/]+12$)|([\\/]+12[\\/]+)',"
              "'false')] regexp=12 str=4 caseSensitive=false");
    // The source directory is anchored and escaped as a pattern, C:\web\shop becoming
    // ^C:\\web\\shop, while the replacement D:\sites\shop keeps its single backslashes.
    EXPECT_EQ(built.children[4],
              "replace xpath=@LogFileDirectory | Custom[@Name='LogFileDirectory']/@Value | "
              "@FilterPath | Custom[@Name='FilterPath']/@Value | @Path | "
              "Custom[@Name='Path']/@Value | @ScriptMaps | Custom[@Name='ScriptMaps']/@Value | "
              "@DefaultDocFooter | Custom[@Name='DefaultDocFooter']/@Value | @HttpErrors | "
              "Custom[@Name='HttpErrors']/@Value regexp=^C:\\\\web\\\\shop str=D:\\sites\\shop "
              "caseSensitive=false");
}

TEST(MetabaseDif, WebSiteBindingsFromTheJob) {
    DifDefinition d = web_site();
    // With neither kind preserved there are no copy elements, so select moves to the front and
    // carries the bindings as assign children.
    d.preserve_server_bindings = d.preserve_ssl_bindings = false;
    d.server_bindings = {":80:shop", "10.0.0.1:8080:"};
    d.ssl_bindings = {":443", "10.0.0.1:8443"};
    Built built = build(d);
    ASSERT_GE(built.children.size(), 1u);
    EXPECT_EQ(built.names[0], "select");
    // Values are joined by a newline and three tabs. A secure binding without a host part gains a
    // closing colon, :443 becoming :443:. The newline survives the parse only if it was written as
    // a character reference, since XML turns a literal one inside an attribute into a space.
    EXPECT_NE(built.children[0].find("<assign attr=ServerBindings value=:80:shop\n\t\t\t10.0.0.1:"
                                     "8080:> <assign attr=SecureBindings value=:443:\n\t\t\t"
                                     "10.0.0.1:8443:>"),
              std::string::npos)
        << built.children[0];

    // SSL bindings set from an empty list: removed instead, right after select.
    d.ssl_bindings.clear();
    built = build(d);
    // Checked before names[1] is read, as a failed build leaves the list empty.
    ASSERT_GE(built.names.size(), 2u);
    EXPECT_EQ(built.names[1], "remove");
    EXPECT_NE(built.children[1].find("Custom[@Name='SecureBindings']/@Value"), std::string::npos);
    EXPECT_EQ(built.children[0].find("SecureBindings"), std::string::npos);
}

TEST(MetabaseDif, ExcludesAndTheElementsOfEachType) {
    struct Case {
        const char* label;
        DifDefinition definition;
        std::vector<std::string> names;
    };
    // Three excludes give two remove elements: the blank one is skipped, and " WAMUserName " is
    // trimmed before it is used.
    DifDefinition pool = virtual_directory();
    pool.element_type = RPL_IIS_METABASE_APPLICATION_POOL;
    pool.use_find_replace = true;
    pool.replace_from = pool.replace_to = {"a"};
    pool.excludes = {"AppPoolIdentityType", "   ", " WAMUserName "};
    // Three search texts meet two replacements, so "y" has no partner and is dropped; the other
    // two pairs become search children of a single replace element, the third in the document.
    DifDefinition directory = virtual_directory();
    directory.use_find_replace = true;
    directory.replace_from = {"C:\\old", "x", "y"};
    directory.replace_to = {"D:\\new", "z"};
    directory.excludes = {"Path"};
    // With no search texts the lone "z" forms no pair, and with automatic path conversion off the
    // directories give no element either, which leaves one replace.
    DifDefinition no_pairs = virtual_directory();
    no_pairs.use_find_replace = true;
    no_pairs.replace_to = {"z"};
    no_pairs.paths_auto_conversion = false;
    // Without the exclude this definition would be refused for its missing server bindings. The
    // exclude matches whatever its case, but is written to the remove element as the job spelled
    // it. The one copy left is for the secure bindings.
    DifDefinition site_excluding = web_site();
    site_excluding.preserve_server_bindings = false;  // excluded all the same: nothing set
    site_excluding.excludes = {"serverBINDINGS"};
    for (const Case& c : std::vector<Case>{
             {"pool", pool, {"replace", "remove", "remove"}},
             {"directory", directory, {"replace", "replace", "replace", "remove"}},
             {"no pairs", no_pairs, {"replace"}},
             {"site", site_excluding, {"copy", "select", "replace", "replace", "remove"}},
         }) {
        Built built = build(c.definition);
        // Comparing the whole list catches an extra, missing or misplaced element, not just an
        // absent one.
        EXPECT_EQ(built.names, c.names) << c.label << "\n" << built.text;
    }
    Built built = build(pool);
    EXPECT_EQ(built.children.back(), "remove xpath=@WAMUserName | Custom[@Name='WAMUserName']");
    built = build(directory);
    EXPECT_EQ(built.children[2],
              "replace xpath=@* | Custom/@Value <search regexp=C:\\\\old str=D:\\new "
              "caseSensitive=false> <search regexp=x str=z caseSensitive=false>");
    built = build(site_excluding);
    EXPECT_EQ(built.children[1].find("ServerBindings"), std::string::npos);
    EXPECT_EQ(built.children.back(),
              "remove xpath=@serverBINDINGS | Custom[@Name='serverBINDINGS']");
}

TEST(MetabaseDif, KeysStandUnescapedInXPathAndEscapedInRegexp) {
    DifDefinition d = virtual_directory();
    // The key is a\b. Inside the XPath literal it stays a\b, because a backslash means nothing
    // there; in the regexp attribute it becomes a\\b so that it matches one backslash.
    d.source_key = "/LM/W3SVC/1/ROOT/a\\b";
    Built built = build(d);
    ASSERT_FALSE(built.children.empty());
    EXPECT_EQ(built.children[0],
              "replace xpath=@*[regexp:test(.,'/LM/W3SVC/1/ROOT/a\\b','false')] "
              "regexp=/LM/W3SVC/1/ROOT/a\\\\b str=/LM/W3SVC/2/ROOT/app caseSensitive=false");
}

// A quote in a key stays inside its literal: the site selector still
// selects the one element whose Location is that key.
TEST(MetabaseDif, AQuoteInAKeyCannotChangeWhatIsSelected) {
    DifDefinition d = web_site();
    // The key holds both kinds of quote, and an XPath 1.0 literal has no escape for its own
    // delimiter, so wrapping it in either quote would not do. If the quote closed the literal, the
    // "or" would become part of the condition.
    d.source_key = "/LM/W3SVC/7' or '1'='1\"";
    Built built = build(d);
    // The second element is the control: a condition that had become true for everything would
    // select it too and make the count 2.
    const char* exported =
        "<export><IIsWebServer Location=\"/LM/W3SVC/7' or '1'='1&quot;\"/>"
        "<IIsWebServer Location=\"/LM/W3SVC/8\"/></export>";
    Doc doc(xmlReadMemory(exported, static_cast<int>(strlen(exported)), nullptr, nullptr, 0));
    ASSERT_TRUE(doc);
    // Stops the test here if the output did not parse, before the root element is read through a
    // null document.
    ASSERT_GE(built.doc ? 1 : 0, 1);
    xmlNode* select = nullptr;
    for (xmlNode* c = xmlDocGetRootElement(built.doc.get())->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, x("select"))) select = c;
    ASSERT_NE(select, nullptr);
    xmlChar* xpath = xmlGetProp(select, x("xpath"));
    xmlXPathContext* context = xmlXPathNewContext(doc.get());
    xmlXPathObject* found = xmlXPathEvalExpression(xpath, context);
    ASSERT_NE(found, nullptr) << xpath;
    ASSERT_NE(found->nodesetval, nullptr);
    EXPECT_EQ(found->nodesetval->nodeNr, 1) << xpath;
    // The result, the context and the string are separate allocations, each with its own release
    // call. The context only refers to the document, which doc frees.
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    xmlFree(xpath);
}

TEST(MetabaseDif, RefusalsNameTheirReason) {
    struct Case {
        const char* label;
        DifDefinition definition;
        const char* message;
    };
    // Each definition below spoils one aspect of an accepted one, so the message can be put down
    // to that change.
    DifDefinition no_comment = web_site();
    no_comment.target_parent_name.clear();
    DifDefinition no_bindings = web_site();
    no_bindings.preserve_server_bindings = false;
    DifDefinition bad_name = virtual_directory();
    // Exclude names are placed in an XPath expression, where this text would add a second branch
    // selecting every element.
    bad_name.excludes = {"Path | //*"};
    DifDefinition too_long = virtual_directory();
    // 9000 characters against a limit of 8100.
    too_long.source_dir = std::string(9000, 'd');
    // An overlong form of U+0001 and a control character: no XML could carry them.
    DifDefinition overlong = virtual_directory();
    // C0 contributes no bits and 81 contributes the value 1, so two bytes spell what UTF-8
    // requires to be written as one.
    overlong.target_key = "/LM/\xc0\x81";
    DifDefinition control = virtual_directory();
    // XML 1.0 does not allow U+0001 even as a character reference, so escaping could not help.
    control.source_key = "/LM/W3SVC/1/ROOT/a\x01";
    for (const Case& c : std::vector<Case>{
             {"comment", no_comment, "Target Web Site Server Comment is missing from Metabase."},
             {"bindings", no_bindings, "Web Site Server Bindings are missing from Metabase."},
             {"name", bad_name, "attribute <Path | //*> is not a name"},
             {"length", too_long, "longer than 8100 characters"},
             {"overlong", overlong, "not UTF-8 text XML can carry"},
             {"control", control, "not UTF-8 text XML can carry"},
         }) {
        // Empties the stack before each case, so that a message left by the one before cannot
        // satisfy the check.
        err_clear_error_stack();
        std::string text;
        EXPECT_FALSE(build_dif_document(c.definition, &text)) << c.label;
        EXPECT_NE(std::string(err_get_error_msg()).find(c.message), std::string::npos)
            << c.label << ": " << err_get_error_msg();
    }
    // Leaves no refusal behind for the tests that follow in this process.
    err_clear_error_stack();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, apart from the
// plain TEST cases above.
class MetabaseDifFile : public jobtest::InProcess {};

TEST_F(MetabaseDifFile, TheJobsSettingsGoIntoTheJobDirectory) {
    // Keys of the virtual directory's own settings, which the element type set below makes the
    // relevant ones.
    constexpr int32_t kDirSourceKey = 1307, kDirTargetKey = 1318, kDirUseDefaults = 1348,
                      kDirExcludes = 1347, kDirFindReplace = 1344, kDirFrom = 1345, kDirTo = 1346;
    job_.set_int(jcf::kIIsMetabaseElementType, RPL_IIS_METABASE_VIRTUAL_DIRECTORY);
    job_.set_text(kDirSourceKey, "/LM/W3SVC/1/ROOT/app");
    job_.set_text(kDirTargetKey, "/LM/W3SVC/3/ROOT/app");
    job_.set_text(jcf::kSourceDir, "C:\\web");
    job_.set_text(jcf::kTargetDir, "D:\\web");
    job_.set_bool(kDirUseDefaults, false);
    job_.set_lines(kDirExcludes, {"Path"});
    job_.set_bool(kDirFindReplace, true);
    job_.set_lines(kDirFrom, {"old"});
    job_.set_lines(kDirTo, {"new"});
    // Reads everything from the job and returns 1 on success, where build_dif_document takes a
    // definition and returns a bool.
    ASSERT_EQ(build_job_dif_xml_file(job_.job()), 1) << err_get_error_msg();
    std::string text = job_.read("mb_job_dif.xml");
    // These parts are looked for in the raw file, so they include the quotes around attribute
    // values; the second stands in the file as regexp="^C:\\web".
    for (const char* part : {"str=\"/LM/W3SVC/3/ROOT/app\"", "regexp=\"^C:\\\\web\"",
                             "<search regexp=\"old\" str=\"new\"", "xpath=\"@Path | Custom"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Only the final name may remain after a success.
    EXPECT_FALSE(job_.exists("mb_job_dif.xml.tmp"));
    // The file is entered with its full path in the list of things to clean up locally.
    EXPECT_NE(job_.read("local_cleanup.rpl").find(job_.path("mb_job_dif.xml")), std::string::npos);
}

}  // namespace
