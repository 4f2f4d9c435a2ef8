// The XML form of a handle (written only; the engine has no XML reader).
#include "vx_config_render.h"

namespace vx::conf {

namespace {

// Used by render_xml when the handle has no xml_root of its own.
constexpr const char* kDefaultRoot = "Configuration_XML_Root";
// Each of these characters turns into "_" in a tag. The set is also printed inside an XML comment,
// so it must not gain two hyphens in a row.
constexpr std::string_view kIllegal = "][!$*+,;=@{}()|~<>?/\"'&\\";
constexpr const char* kCommentStart =
    "<!--The specified xml text was in original not well-formed.\n";

// "--" may not stand inside an XML comment: names shown there get a space
// between consecutive hyphens.
std::string comment_safe(std::string_view name) {
    // The test looks at the last character written, not the last one read, so longer runs are
    // split too: "a---b" becomes "a- - -b".
    std::string out;
    for (char c : name) {
        if (c == '-' && !out.empty() && out.back() == '-') out.push_back(' ');
        out.push_back(c);
    }
    return out;
}

// Case is ignored because XML reserves the prefix in every mix of cases, so "XmlData" matches as
// well as "xml".
bool starts_with_xml(std::string_view name) {
    return name.size() >= 3 && equal_nocase(name.substr(0, 3), "xml");
}

}  // namespace

// Makes a name usable as an element name; each rule that changes it adds a
// comment explaining the change.
void XML_Well_Formed_Tag(std::string_view name, std::string* tag, std::string* comments) {
    *tag = std::string(name);
    comments->clear();
    // An empty name gives an empty tag and no comments; returning here also keeps the digit test
    // below from looking at a first character that does not exist.
    if (name.empty()) return;
    // The comments quote the name as it was passed in, while the rules below change the tag step
    // by step. "1st item" becomes "1st_item" and then "_1st_item", with one comment about the
    // digit.
    std::string shown = comment_safe(name);
    if (starts_with_xml(*tag)) {
        tag->insert(0, "_");
        *comments += kCommentStart + std::string("The original name [") + shown +
                     "] contained the name \"xml\", which is reserved and must be lowercase.\n"
                     "To avoid that, a character ' _ ' was added at the beginning.-->\n";
    }
    // Blanks are replaced without a comment, and before the illegal characters are looked for, so
    // a name that only holds blanks is not reported as invalid.
    for (char& c : *tag) {
        if (c == ' ') c = '_';
    }
    if ((*tag)[0] >= '0' && (*tag)[0] <= '9') {
        tag->insert(0, "_");
        *comments += kCommentStart + std::string("The original name [") + shown +
                     "] started with a number.\n"
                     "To avoid that, a character ' _ ' was added at the beginning.-->\n";
    }
    // One comment covers the whole name, however many characters were replaced: "a&b<c" becomes
    // "a_b_c" with a single explanation.
    bool replaced = false;
    for (char& c : *tag) {
        if (kIllegal.find(c) != std::string_view::npos) c = '_', replaced = true;
    }
    if (replaced) {
        *comments += kCommentStart + std::string("The original name [") + shown +
                     "] contained invalid characters.\n"
                     "A name which contains one of the characters: {  " +
                     std::string(kIllegal) +
                     "  } is illegal.\nThose characters were replaced by ' _ '. -->\n";
    }
}

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at the start of TEXT that
// XML allows, or 0: C0 controls other than tab, line feed and carriage
// return, broken or overlong sequences, surrogates and U+FFFE/U+FFFF have
// no place in an XML document, not even as character references.
size_t xml_character(std::string_view text) {
    // Bytes are compared as unsigned, since plain char may be signed and a lead byte such as 0xC3
    // would then be negative. TEXT must not be empty, as byte 0 is read at once.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only codes past
    // U+10FFFF; they get length 0, as does a stray continuation byte.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || text.size() < length) return 0;
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
    // C3 A9 that is 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Smallest code that needs each length, indexed by length. E0 80 80 decodes to 0, below 0x800,
    // and is refused as overlong.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    bool allowed = code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
                   code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

}  // namespace

// The five markup characters become entities; what XML cannot hold at all
// (controls, bytes that are not UTF-8) becomes U+FFFD, so the document
// stays readable by any XML parser.
std::string XML_Well_Formed_Value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t at = 0; at < value.size();) {
        size_t length = xml_character(value.substr(at));
        // Only one byte is passed over, so reading picks up again at the next possible lead byte.
        // A cut-off E2 82 at the end therefore gives two replacement characters.
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        switch (value[at]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Characters of several bytes arrive here too, since their lead byte matches no
                // case, and are copied whole.
                out.append(value.substr(at, length));
        }
        at += length;
    }
    return out;
}

namespace {

// The comments follow the finished start tag, because XML allows no comment inside a tag; they
// become the first content of the element.
bool open_element(Output* out, std::string_view name) {
    std::string tag, comments;
    XML_Well_Formed_Tag(name, &tag, &comments);
    return out->append("<") && out->append(tag) && out->append(">\n") && out->append(comments);
}

// Expects texts already filled by field_texts, so flagged values arrive in enciphered form. A list
// becomes one <line> per element; its block marker belongs to the text form and is not written
// here.
int write_field_xml(Output* out, const conf_field* field, const FieldTexts& texts) {
    std::string tag, comments;
    XML_Well_Formed_Tag(field->name, &tag, &comments);
    bool text = texts.type == CF_TYPE_STRING;
    if (texts.type != CF_TYPE_ML_STRING && texts.type != CF_TYPE_ML_INT &&
        texts.type != CF_TYPE_ML_BOOL) {
        std::string value = text ? XML_Well_Formed_Value(texts.value) : std::string(texts.value);
        return out->append("\t<") && out->append(tag) && out->append(">") && out->append(value) &&
               out->append("</") && out->append(tag) && out->append(">\n") && out->append(comments);
    }
    // Once an append fails, ok stays false and the remaining appends are skipped. An empty list
    // still gets its start and end tags.
    bool ok = out->append("\t<") && out->append(tag) && out->append(">\n");
    for (const auto& element : texts.elements) {
        std::string value =
            texts.type == CF_TYPE_ML_STRING ? XML_Well_Formed_Value(element) : element;
        ok = ok && out->append("\t   <line>") && out->append(value) && out->append("</line>\n");
    }
    return ok && out->append("\t</") && out->append(tag) && out->append(">\n") &&
           out->append(comments);
}

int write_section_xml(conf_handle* h, Output* out, conf_section* section, bool* enciphered) {
    std::string tag, comments;  // comments of section names are not written
    XML_Well_Formed_Tag(section->name, &tag, &comments);
    if (!out->append("<") || !out->append(tag) || !out->append(">\n")) return 0;
    for (const auto& field : section->fields) {
        if (skipped(h, field->read_mark)) continue;
        FieldTexts texts;
        // field_texts also sets *enciphered when a value was enciphered, which conf_write later
        // hands on to replace_file. A failure here ends the whole rendering, and write_intern then
        // returns no buffer.
        if (!field_texts(h, section, field.get(), &texts, enciphered) ||
            !write_field_xml(out, field.get(), texts))
            return 0;
    }
    return out->append("</") && out->append(tag) && out->append(">\n");
}

// The tag is derived again from the name, so it matches the start tag only if both calls get the
// same name.
bool close_element(Output* out, std::string_view name, bool with_comments) {
    std::string tag, comments;
    XML_Well_Formed_Tag(name, &tag, &comments);
    return out->append("</") && out->append(tag) && out->append(">\n") &&
           (!with_comments || out->append(comments));
}

}  // namespace

// The order is fixed: header, prefix start tag, root with its sections, suffix end tag. The prefix
// only opens an element and the suffix only closes one, so a document balanced in itself needs
// both with the same name, or neither.
int render_xml(conf_handle* h, Output* out, bool* enciphered) {
    if (h->xml_header) {
        // This has to come before any other output, as an XML declaration is valid only at the
        // very start. The date and time are those of compilation, so they do not change from write
        // to write.
        std::string header = std::string("<?xml version='1.0'?>\n") +
                             "<!-- This XML file was produced by Vantorix-->\n" +
                             "<!-- XML Processor Built at " + __DATE__ + " " + __TIME__ + " -->\n";
        if (!out->append(header)) return 0;
    }
    if (h->xml_prefix && !open_element(out, *h->xml_prefix)) return 0;
    std::string root = h->xml_root ? *h->xml_root : kDefaultRoot;
    if (!open_element(out, root)) return 0;
    for (const auto& section : h->sections) {
        if (skipped(h, section->read_mark)) continue;
        if (!write_section_xml(h, out, section.get(), enciphered)) return 0;
    }
    // No comments here, since open_element already wrote them for the root; the suffix below
    // writes its own.
    if (!close_element(out, root, false)) return 0;
    return !h->xml_suffix || close_element(out, *h->xml_suffix, true);
}

}  // namespace vx::conf

using namespace vx::conf;

// Any nonzero flag selects XML. The choice holds for conf_write and conf_write_buffer alike, as
// both render through write_intern.
int conf_set_use_write_to_XML(conf_handle* h, int flag) {
    if (h == nullptr) return params("conf_set_use_write_to_XML", "handle");
    h->write_xml = flag != 0;
    return 1;
}

int conf_is_write_to_XML(conf_handle* h, int* flag) {
    if (h == nullptr) return params("conf_is_write_to_XML", "handle");
    if (flag == nullptr) return params("conf_is_write_to_XML", "flag");
    *flag = h->write_xml ? 1 : 0;
    return 1;
}

int conf_set_XML_root(conf_handle* h, const char* name) {
    if (h == nullptr) return params("conf_set_XML_root", "handle");
    if (name == nullptr) return params("conf_set_XML_root", "name");
    // Storing the name may allocate and so throw, hence the call through guarded; the comma
    // expression makes the lambda return 1 after the assignment.
    return guarded("conf_set_XML_root", __LINE__, [&] { return h->xml_root = name, 1; });
}

// With the flag at 0 the declaration and both header comments are left out, as is needed when the
// output is to be placed inside another document.
int conf_set_write_XML_header(conf_handle* h, int flag) {
    if (h == nullptr) return params("conf_set_write_XML_header", "handle");
    h->xml_header = flag != 0;
    return 1;
}

// Unlike the root, a null name is not refused here but handed to copy_text.
int conf_write_XML_prefix_root(conf_handle* h, const char* name) {
    if (h == nullptr) return params("conf_write_XML_prefix_root", "handle");
    return guarded("conf_write_XML_prefix_root", __LINE__,
                   [&] { return h->xml_prefix = copy_text(name), 1; });
}

int conf_write_XML_suffix_root(conf_handle* h, const char* name) {
    if (h == nullptr) return params("conf_write_XML_suffix_root", "handle");
    return guarded("conf_write_XML_suffix_root", __LINE__,
                   [&] { return h->xml_suffix = copy_text(name), 1; });
}
