// The difference file mb_job_dif.xml, built with libxml2's tree interface.
// Keys and names of the job go into XPath texts only as string literals, and
// excluded attribute names only when they are names, so that no value of the
// job can change what an expression selects.
#include "metabase/dif_file.h"

#include <keytables.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <tuple>

#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"

namespace jobengine::metabase {

namespace {

constexpr int kXmlError = 4134;
constexpr int kNoServerComment = 0x10114;   // NOSRVCOMMENT of the metabase facility
constexpr int kNoServerBindings = 0x1010A;  // SRVBIND
constexpr size_t kLargestValue = 8100;      // an XPath text, regexp or replacement
constexpr const char* kFileName = "mb_job_dif.xml";
constexpr const char* kPathAttributes =
    "@LogFileDirectory | Custom[@Name='LogFileDirectory']/@Value | @FilterPath | "
    "Custom[@Name='FilterPath']/@Value | @Path | Custom[@Name='Path']/@Value | @ScriptMaps | "
    "Custom[@Name='ScriptMaps']/@Value | @DefaultDocFooter | "
    "Custom[@Name='DefaultDocFooter']/@Value | @HttpErrors | Custom[@Name='HttpErrors']/@Value";

const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

bool fail(const std::string& text) {
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    return false;
}

bool xml_failure(const std::string& what) {
    const xmlError* error = xmlGetLastError();
    std::string text = error && error->message ? error->message : "No xml error";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    err_set_error(kXmlError, text.c_str());
    err_add_text_error(what.c_str());
    return false;
}

// A backslash before every double quote, tab, line feed and backslash.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"' || c == '\t' || c == '\n' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines, std::string_view between) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += between;
        text += lines[i];
    }
    return text;
}

std::string trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Text an XML 1.0 attribute can carry: well-formed UTF-8 (no overlong
// forms, no surrogates) of characters XML allows (tab, line feed, carriage
// return and from the blank on, without U+FFFE and U+FFFF).
bool is_xml_text(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        if (length == 0 || i + length > text.size()) return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length]) return false;
        bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                       (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed) return false;
        i += length;
    }
    return true;
}

// An attribute name usable as an XPath name test: letters, digits, "_",
// "-" and "." (not first), no prefix.
bool is_attribute_name(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    auto letter = [](unsigned char c) { return isalpha(c) || c == '_'; };
    if (!letter(name[0])) return false;
    for (unsigned char c : name)
        if (!letter(c) && !isdigit(c) && c != '-' && c != '.') return false;
    return true;
}

// The digits of a web site's key after "/LM/W3SVC/".
std::string site_identifier(const std::string& key) {
    char buffer[64] = {};
    getMbElementIdentifierStr(RPL_IIS_METABASE_WEB_SITE, key.c_str(), buffer, sizeof buffer);
    return buffer;
}

class DifBuilder {
  public:
    explicit DifBuilder(const DifDefinition& d) : d_(d) {}

    bool build(std::string* text) {
        doc_.reset(xmlNewDoc(x("1.0")));
        if (!doc_) return xml_failure("dif");
        root_ = xmlNewDocNode(doc_.get(), nullptr, x("dif"), nullptr);
        if (!root_) return xml_failure("dif");
        xmlDocSetRootElement(doc_.get(), root_);
        if (d_.element_type == RPL_IIS_METABASE_WEB_SITE && !web_site()) return false;
        if (!key_replacement()) return false;
        bool pool = d_.element_type == RPL_IIS_METABASE_APPLICATION_POOL;
        if (!pool && d_.paths_auto_conversion && !paths_conversion()) return false;
        if (!pool && d_.use_find_replace && !find_and_replace()) return false;
        if (!excludes()) return false;
        return dump(text);
    }

  private:
    struct DocFree {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };

    static bool fits(const std::string& value, const char* what) {
        if (value.size() <= kLargestValue) return true;
        return fail(std::string("the ") + what +
                    " of the IIS Metabase difference file is longer than " +
                    std::to_string(kLargestValue) + " characters");
    }

    xmlNode* child(xmlNode* parent, const char* name) {
        xmlNode* node = xmlNewChild(parent, nullptr, x(name), nullptr);
        if (!node) xml_failure(name);
        return node;
    }

    bool attribute(xmlNode* node, const char* name, const std::string& value) {
        if (!is_xml_text(value))
            return fail(std::string("the ") + name +
                        " of the IIS Metabase difference file holds bytes that are not UTF-8 "
                        "text XML can carry");
        if (xmlNewProp(node, x(name), x(value.c_str()))) return true;
        return xml_failure(value);
    }

    // An element of "dif" with only an "xpath".
    bool simple(const char* name, const std::string& xpath) {
        if (!fits(xpath, "XPath")) return false;
        xmlNode* node = child(root_, name);
        return node && attribute(node, "xpath", xpath);
    }

    bool search_attributes(xmlNode* node, const std::string& regexp, const std::string& str) {
        return fits(regexp, "regular expression") && fits(str, "replacement") &&
               attribute(node, "regexp", regexp) && attribute(node, "str", str) &&
               attribute(node, "caseSensitive", "false");
    }

    bool replace(xmlNode* parent, const char* name, const std::string& xpath,
                 const std::string& regexp, const std::string& str) {
        if (!fits(xpath, "XPath")) return false;
        xmlNode* node = child(parent, name);
        return node && attribute(node, "xpath", xpath) && search_attributes(node, regexp, str);
    }

    std::string site_selector() const {
        return "//*[local-name()='IIsWebServer' and @Location=" + xpath_literal(d_.source_key) +
               "]";
    }

    std::string binding_selector(const char* name) const {
        std::string site = site_selector();
        return site + "/@" + name + " | " + site + "/Custom[@Name='" + name + "']/@Value";
    }

    bool excluded(const char* name) const {
        for (const std::string& line : d_.excludes)
            if (equal_ignoring_case(trimmed(line), name)) return true;
        return false;
    }

    bool web_site() {
        bool set_server = false, set_ssl = false;
        for (auto [name, preserve, set] :
             {std::tuple{"ServerBindings", d_.preserve_server_bindings, &set_server},
              std::tuple{"SecureBindings", d_.preserve_ssl_bindings, &set_ssl}}) {
            if (excluded(name)) continue;
            if (!preserve)
                *set = true;
            else if (!simple("copy", binding_selector(name)))
                return false;
        }
        if (!fits(site_selector(), "XPath")) return false;
        xmlNode* select = child(root_, "select");
        if (!select || !attribute(select, "xpath", site_selector())) return false;
        if (d_.target_parent_name.empty()) {
            err_set_error(kNoServerComment);
            return false;
        }
        if (!assign(select, "ServerComment", d_.target_parent_name)) return false;
        if (set_server) {
            if (d_.server_bindings.empty()) {
                err_set_error(kNoServerBindings);
                return false;
            }
            if (!assign(select, "ServerBindings", joined(d_.server_bindings, "\n\t\t\t")))
                return false;
        }
        if (!set_ssl) return true;
        if (d_.ssl_bindings.empty()) return simple("remove", binding_selector("SecureBindings"));
        return assign(select, "SecureBindings", joined(d_.ssl_bindings, ":\n\t\t\t") + ":");
    }

    bool assign(xmlNode* select, const char* name, const std::string& value) {
        if (!fits(value, "value")) return false;
        xmlNode* node = child(select, "assign");
        return node && attribute(node, "attr", name) && attribute(node, "value", value);
    }

    // Paths below the source directory are moved below the target directory.
    bool paths_conversion() {
        std::string regexp(1, '^');
        regexp += escaped(d_.source_dir);
        return replace(root_, "replace", kPathAttributes, regexp, d_.target_dir);
    }

    bool key_replacement() {
        if (d_.element_type == RPL_IIS_METABASE_WEB_SITE) {
            std::string source = site_identifier(d_.source_key);
            std::string id = digits_only(source);
            std::string pattern =
                "(^" + id + "$)|(^" + id + "[\\/]+)|([\\/]+" + id + "$)|([\\/]+" + id + "[\\/]+)";
            return replace(root_, "replace",
                           "@*[regexp:test(.," + xpath_literal(pattern) + ",'false')]",
                           escaped(source), site_identifier(d_.target_key));
        }
        return replace(root_, "replace",
                       "@*[regexp:test(.," + xpath_literal(d_.source_key) + ",'false')]",
                       escaped(d_.source_key), d_.target_key);
    }

    // A site identifier is digits only; anything else would be a fault of the
    // key reader, and is kept out of the pattern.
    static std::string digits_only(const std::string& digits) {
        std::string out;
        for (char c : digits)
            if (isdigit(static_cast<unsigned char>(c))) out += c;
        return out;
    }

    bool find_and_replace() {
        if (d_.replace_from.empty() || d_.replace_to.empty()) return true;
        xmlNode* node = child(root_, "replace");
        if (!node || !attribute(node, "xpath", "@* | Custom/@Value")) return false;
        size_t pairs = std::min(d_.replace_from.size(), d_.replace_to.size());
        for (size_t i = 0; i < pairs; ++i) {
            xmlNode* search = child(node, "search");
            if (!search ||
                !search_attributes(search, escaped(d_.replace_from[i]), d_.replace_to[i]))
                return false;
        }
        return true;
    }

    bool excludes() {
        for (const std::string& line : d_.excludes) {
            std::string name = trimmed(line);
            if (name.empty()) continue;
            if (!is_attribute_name(name))
                return fail("the excluded IIS Metabase attribute <" + name + "> is not a name");
            if (!simple("remove", "@" + name + " | Custom[@Name='" + name + "']")) return false;
        }
        return true;
    }

    bool dump(std::string* text) {
        xmlChar* buffer = nullptr;
        int size = 0;
        xmlDocDumpFormatMemory(doc_.get(), &buffer, &size, 1);
        if (!buffer) return xml_failure(kFileName);
        text->assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
        xmlFree(buffer);
        return true;
    }

    const DifDefinition& d_;
    std::unique_ptr<xmlDoc, DocFree> doc_;
    xmlNode* root_ = nullptr;
};

bool type_key(int element_type, int kind, int32_t* key) {
    *key = -1;
    return getCfConstByMetabaseType(element_type, kind, key) == 1;
}

bool read_type_text(conf_handle* job, int type, int kind, std::string* value) {
    int32_t key = -1;
    if (!type_key(type, kind, &key)) return false;
    if (key < 0) return true;
    return read_text(job, key, value);
}

bool read_type_flag(conf_handle* job, int type, int kind, bool* value) {
    int32_t key = -1;
    if (!type_key(type, kind, &key)) return false;
    if (key < 0) return true;
    return read_bool(job, key, value);
}

bool read_type_lines(conf_handle* job, int type, int kind, std::vector<std::string>* lines) {
    int32_t key = -1;
    if (!type_key(type, kind, &key)) return false;
    if (key < 0) return true;
    return read_lines(job, key, lines);
}

bool read_excludes(conf_handle* job, int type, std::vector<std::string>* excludes) {
    bool use_default = true;
    if (!read_type_flag(job, type, E_IIS_METABASE_USE_DEFAULT_ATTRS_EXCLUDES_LIST, &use_default))
        return false;
    if (!use_default)
        return read_type_lines(job, type, E_IIS_METABASE_ATTRS_EXCLUDES_LIST, excludes);
    char** lines = nullptr;
    int count = 0;
    if (!keytables_iis_metabase_get_default_excludes(&lines, &count)) return false;
    for (int i = 0; i < count; ++i) excludes->emplace_back(lines[i] ? lines[i] : "");
    keytables_iis_metabase_free_default_excludes(&lines);
    return true;
}

bool read_definition(conf_handle* job, DifDefinition* d) {
    int32_t type = 1;
    if (!read_int(job, jcf::kIIsMetabaseElementType, &type)) return false;
    d->element_type = type;
    if (!read_type_text(job, type, E_IIS_METABASE_SOURCE_KEY, &d->source_key) ||
        !read_type_text(job, type, E_IIS_METABASE_TARGET_KEY, &d->target_key) ||
        !read_excludes(job, type, &d->excludes) ||
        !read_text(job, jcf::kSourceDir, &d->source_dir) ||
        !read_text(job, jcf::kTargetDir, &d->target_dir) ||
        !read_type_flag(job, type, E_IIS_APPLY_PATHS_AUTO_CONVERSION, &d->paths_auto_conversion) ||
        !read_type_flag(job, type, E_IIS_USE_FIND_REPLACE, &d->use_find_replace) ||
        !read_type_lines(job, type, E_IIS_PATHS_REPLACE_FROM, &d->replace_from) ||
        !read_type_lines(job, type, E_IIS_PATHS_REPLACE_TO, &d->replace_to))
        return false;
    if (type != RPL_IIS_METABASE_WEB_SITE) return true;
    return read_text(job, jcf::kIIsMetabaseEntityTargetParentName, &d->target_parent_name) &&
           read_bool(job, jcf::kPreserveSourceServerBindings, &d->preserve_server_bindings) &&
           read_bool(job, jcf::kPreserveSourceSSLBindings, &d->preserve_ssl_bindings) &&
           read_lines(job, jcf::kServerBindingsList, &d->server_bindings) &&
           read_lines(job, jcf::kSSLBindingsList, &d->ssl_bindings);
}

// Written beside and renamed over, so no half-written file is ever read.
bool write_file(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    FILE* file = gf_noninheritfopen(temp.c_str(), "w");
    if (!file) {
        err_set_system_error(1);
        return fail("cannot create <" + temp + ">");
    }
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    if (fclose(file) != 0 || !written) {
        err_set_system_error(1);
        std::remove(temp.c_str());
        return fail("cannot write <" + temp + ">");
    }
    return gf_rename_plain_file(temp.c_str(), path.c_str()) != 0;
}

}  // namespace

std::string xpath_literal(std::string_view text) {
    auto quoted = [](std::string_view part, char quote) {
        std::string out(1, quote);
        out.append(part);
        out += quote;
        return out;
    };
    if (text.find('\'') == std::string_view::npos) return quoted(text, '\'');
    if (text.find('"') == std::string_view::npos) return quoted(text, '"');
    // Runs of single quotes go between double quotes, the rest between single.
    std::string out = "concat(";
    for (size_t start = 0; start < text.size();) {
        bool quotes = text[start] == '\'';
        size_t end = quotes ? text.find_first_not_of('\'', start) : text.find('\'', start);
        if (end == std::string_view::npos) end = text.size();
        out += quoted(text.substr(start, end - start), quotes ? '"' : '\'');
        out += ',';
        start = end;
    }
    out.back() = ')';
    return out;
}

bool build_dif_document(const DifDefinition& definition, std::string* text) {
    return DifBuilder(definition).build(text);
}

}  // namespace jobengine::metabase

extern "C" int build_job_dif_xml_file(conf_handle* job) {
    using namespace jobengine;
    metabase::DifDefinition definition;
    std::string text;
    if (!metabase::read_definition(job, &definition) ||
        !metabase::build_dif_document(definition, &text))
        return 0;
    std::string path = join_path(get_local_job_dir(), metabase::kFileName);
    if (!metabase::write_file(path, text)) return 0;
    if (!is_preserve_intermediate_files(job))
        add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name());
    return 1;
}
