// The difference file puts job values (keys, names, directories, attribute
// names) into XPath texts that the transform evaluates: whatever they hold,
// a file that is written must be XML whose every "xpath" compiles, and the
// web site selector must select exactly the element whose Location is the
// source key. Values XML cannot carry must be refused, never written.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "metabase/dif_file.h"

namespace {

const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Fields of the input, separated by NUL bytes; lists by line feeds.
struct Fields {
    explicit Fields(std::string_view input) : rest(input) {}
    std::string next() {
        size_t end = rest.find('\0');
        std::string field(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return field;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::string field = next();
        for (size_t start = 0; start < field.size();) {
            size_t end = field.find('\n', start);
            if (end == std::string::npos) end = field.size();
            out.push_back(field.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    std::string_view rest;
};

void check_xpaths(xmlNode* node, xmlXPathContext* context) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (xmlChar* xpath = xmlGetProp(node, x("xpath"))) {
            xmlXPathCompExpr* compiled = xmlXPathCtxtCompile(context, xpath);
            if (!compiled) abort();
            xmlXPathFreeCompExpr(compiled);
            xmlFree(xpath);
        }
        check_xpaths(node->children, context);
    }
}

// The select element's XPath on an export holding the source key's site and
// another one selects the first only.
void check_site_selector(xmlNode* select, const std::string& key) {
    xmlDoc* exported = xmlNewDoc(x("1.0"));
    xmlNode* root = xmlNewDocNode(exported, nullptr, x("export"), nullptr);
    xmlDocSetRootElement(exported, root);
    xmlNewProp(xmlNewChild(root, nullptr, x("IIsWebServer"), nullptr), x("Location"),
               x(key.c_str()));
    xmlNewProp(xmlNewChild(root, nullptr, x("IIsWebServer"), nullptr), x("Location"),
               x((key + "x").c_str()));
    xmlXPathContext* context = xmlXPathNewContext(exported);
    xmlChar* xpath = xmlGetProp(select, x("xpath"));
    xmlXPathObject* found = xmlXPathEvalExpression(xpath, context);
    if (!found || !found->nodesetval || found->nodesetval->nodeNr != 1 ||
        found->nodesetval->nodeTab[0] != root->children)
        abort();
    xmlXPathFreeObject(found);
    xmlFree(xpath);
    xmlXPathFreeContext(context);
    xmlFreeDoc(exported);
}

void silent(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (xmlSetGenericErrorFunc(nullptr, silent), true);
    (void)quiet;
    if (size == 0) return 0;
    jobengine::metabase::DifDefinition d;
    d.element_type = data[0] % 3;
    d.preserve_server_bindings = data[0] & 4;
    d.preserve_ssl_bindings = data[0] & 8;
    d.paths_auto_conversion = data[0] & 16;
    d.use_find_replace = data[0] & 32;
    Fields fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    d.source_key = fields.next();
    d.target_key = fields.next();
    d.target_parent_name = fields.next();
    d.source_dir = fields.next();
    d.target_dir = fields.next();
    d.server_bindings = fields.lines();
    d.ssl_bindings = fields.lines();
    d.replace_from = fields.lines();
    d.replace_to = fields.lines();
    d.excludes = fields.lines();

    std::string text;
    if (!jobengine::metabase::build_dif_document(d, &text)) {
        err_clear_error_stack();
        return 0;
    }
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    // Values XML cannot carry are refused by the builder: what it wrote parses.
    if (!doc) abort();
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathRegisterNs(context, x("regexp"), x("http://exslt.org/regular-expressions"));
    xmlNode* root = xmlDocGetRootElement(doc);
    check_xpaths(root->children, context);
    xmlXPathFreeContext(context);
    if (d.element_type == 0)
        for (xmlNode* node = root->children; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, x("select")))
                check_site_selector(node, d.source_key);
    xmlFreeDoc(doc);
    return 0;
}
