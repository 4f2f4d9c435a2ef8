// Confirmation of the comparative snapshot: the planned actions of both
// picture lists as the document source_target_action_out.xml for the
// console, and the console's answer (source_target_action_in.xml) merged
// into it and applied to the picture lists.
//
// The answer comes from a console: it is parsed without network access,
// entity substitution or DTD loading, within a size limit, and only its
// "action" attributes are used. libxml2's global clean-up is never called
// here: other parts of the process use the library.
#include <keytables.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/list_reader.h"
#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "snapshot/ignore_lines.h"
#include "worklists/list_seal.h"
#include "worklists/picture_lines.h"

namespace jobengine {

namespace {

constexpr int kXmlError = 4134;
constexpr int kFileError = 515;
// 64 << 20 is 67,108,864 bytes. This is the absolute ceiling; build_integrated_xml() adds a second
// one that grows with the out document.
constexpr int64_t kLargestAnswer = 64 << 20;

// The cast converts nothing: libxml2 takes the bytes as UTF-8, so the text has to be in that form
// already.
const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// libxml2 remembers just its last error, so this has to run before another library call can
// replace it. Its messages end in a newline, which is cut off here. The constant false lets a
// caller return the result directly.
bool xml_failure() {
    const xmlError* error = xmlGetLastError();
    std::string text = error && error->message ? error->message : "No xml error";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    err_set_error(kXmlError, text.c_str());
    return false;
}

// Writes to the debug log only and sets no error; a caller that wants one on the error stack has
// to set it itself. The text goes through "%s", so a percent sign in it does no harm.
bool trace_failure(const char* text) {
    core_debug_printf("%s", text);
    return false;
}

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

// Decides whether files are listed for the job's clean-up: where this is true, the lists and both
// XML documents are left off it and stay in the job directory.
bool preserve(conf_handle* job) {
    return is_preserve_intermediate_files(job) != 0;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// An attribute's value; a plain text value is read in place (the tree's
// walks read several attributes of every element).
std::string attribute(xmlNode* node, const char* name) {
    // xmlHasProp may also hand back a default declared in a DTD, which is no real attribute node;
    // the type check below keeps such a result away from the direct read.
    xmlAttr* attr = xmlHasProp(node, x(name));
    if (!attr) return {};
    xmlNode* only = attr->children;
    if (attr->type == XML_ATTRIBUTE_NODE && only && !only->next && only->type == XML_TEXT_NODE &&
        only->content)
        return reinterpret_cast<const char*>(only->content);
    // An empty value, one split over several nodes or one holding an entity reference comes this
    // way. libxml2 returns an allocated copy, which has to be freed with xmlFree.
    xmlChar* value = xmlGetProp(node, x(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// The node type is tested first because text and comment nodes carry names of their own.
// Namespaces are not looked at.
bool is_element(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, x(name)) == 0;
}

// The last "action" child of an element (what "action[last()]" selects).
xmlNode* last_action(xmlNode* element) {
    xmlNode* found = nullptr;
    for (xmlNode* child = element->children; child; child = child->next)
        if (is_element(child, "action")) found = child;
    return found;
}

// One merged entry of the two picture lists.
struct Record {
    std::string name, size;
    char type = ' ', source = 'N', target = 'N';
};

// The picture lists read side by side, one line ahead each.
class Merger {
  public:
    Merger(char separator, bool case_sensitive)
        : separator_(separator), case_sensitive_(case_sensitive) {}

    bool open(bool register_for_cleanup) {
        for (auto [file, name] :
             {std::pair{&source_, "source_action.rpl"}, std::pair{&target_, "target_action.rpl"}}) {
            std::string path = in_job_dir(name);
            // Listed before the open is tried, so a list that cannot be opened is on the clean-up
            // list as well.
            if (register_for_cleanup)
                add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name());
            if (!file->open(path)) {
                err_set_system_error(1);
                err_set_error(kFileError, path.c_str());
                return false;
            }
        }
        return true;
    }

    // The next record; false at the end or on a failure (failed() says).
    bool next(Record* record) {
        // fill() also returns true at the end of a list and then leaves the ready flag unset, so
        // false here means a failure, while the end shows in both flags being unset.
        if (!fill(source_, &source_line_, &source_ready_, "failed to read source picute line\n") ||
            !fill(target_, &target_line_, &target_ready_, "failed to read target picute line\n"))
            return false;
        bool source = source_ready_, target = target_ready_;
        if (!source && !target) return false;
        // With just one list left there is nothing to compare; the 0 is harmless because the
        // branches below look at the missing side first.
        int order = source && target ? compare_list_names(source_line_.name, target_line_.name,
                                                          case_sensitive_, separator_)
                                     : 0;
        // The smaller name goes first and the other line waits for a later call. Equal names of
        // different type are not joined: a file "a" in the source list and a directory "a" in the
        // target list give two records, the source one first with target 'N', then the target one
        // with source 'N'.
        if (source &&
            (!target || order < 0 || (order == 0 && source_line_.type != target_line_.type))) {
            take(source_line_, record, true);
            source_ready_ = false;
        } else if (target && (!source || order > 0)) {
            take(target_line_, record, false);
            target_ready_ = false;
        } else {
            // Same name and type on both sides: one record, with size and name from the source
            // line and only the action letter from the target line. Both lines are used up, so
            // both flags are cleared.
            take(source_line_, record, true);
            record->target = target_line_.action;
            source_ready_ = target_ready_ = false;
        }
        return true;
    }
    bool failed() const { return failed_; }

  private:
    struct Line {
        char action = ' ', type = ' ';
        std::string size, name;
    };

    // Does nothing while a line is still waiting. A failure sticks: once failed_ is set, later
    // calls return false without reading. The parts are held in the line's own strings because it
    // may wait over many calls while the other list catches up.
    bool fill(ListFile& file, Line* line, bool* ready, const char* failure) {
        if (*ready || failed_) return !failed_;
        std::string_view text;
        LineRead read = file.next(&text);
        if (read == LineRead::kEnd) return true;
        PictureLine parsed;
        if (read == LineRead::kLine && parse_picture_line(text, separator_, &parsed)) {
            line->action = parsed.action;
            line->type = parsed.type;
            line->size.assign(parsed.size);
            line->name.assign(parsed.name);
            *ready = true;
            return true;
        }
        if (read != LineRead::kLine) err_set_error(kFileError, "picture list");
        core_debug_printf("%s", failure);
        failed_ = true;
        return false;
    }

    static void take(const Line& line, Record* record, bool source) {
        record->name = line.name;
        record->size = line.size;
        record->type = line.type;
        record->source = source ? line.action : 'N';
        record->target = source ? 'N' : line.action;
    }

    char separator_;
    bool case_sensitive_;
    ListFile source_, target_;
    Line source_line_, target_line_;
    bool source_ready_ = false, target_ready_ = false, failed_ = false;
};

// The out document, one directory level at a time.
class Builder {
  public:
    Builder(Merger& merger, char separator, bool case_sensitive)
        : merger_(merger), separator_(separator), case_sensitive_(case_sensitive) {}

    // Reads the first record, then lets the recursion use up the rest. A read failure looks like
    // the end of the lists to add_level(), so only failed() tells a complete tree from one that
    // was cut short.
    bool build(xmlNode* root) {
        advance();
        bool source = false, target = false;
        add_level("", root, &source, &target);
        return !merger_.failed();
    }

  private:
    // After the last record, or a failure, pending_ is empty, and that is what ends the loops on
    // all levels of add_level().
    void advance() {
        Record record;
        if (merger_.next(&record))
            pending_ = std::move(record);
        else
            pending_.reset();
    }

    // Compares byte by byte. The cast to unsigned char is needed because tolower() is undefined
    // for negative values, which bytes above 127 have where char is signed.
    bool equal_names(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char p = a[i], q = b[i];
            if (!case_sensitive_) {
                p = static_cast<char>(tolower(static_cast<unsigned char>(p)));
                q = static_cast<char>(tolower(static_cast<unsigned char>(q)));
            }
            if (p != q) return false;
        }
        return true;
    }
    std::string_view last_element(std::string_view path) const {
        size_t cut = path.rfind(separator_);
        return cut == std::string_view::npos ? path : path.substr(cut + 1);
    }

    static void set_attributes(xmlNode* node, const std::string& size, char type, char source,
                               char target) {
        // Each letter gets a terminating zero so that it can be passed as a string.
        char letters[3][2] = {{type, 0}, {source, 0}, {target, 0}};
        xmlNewProp(node, x("size"), x(size.c_str()));
        xmlNewProp(node, x("type"), x(letters[0]));
        xmlNewProp(node, x("source"), x(letters[1]));
        xmlNewProp(node, x("target"), x(letters[2]));
    }

    // Adds the records that lie in or below "level" and returns at the first one outside it, which
    // stays in pending_ for the caller. The two flags are only ever set, never cleared, and tell
    // the caller whether anything here has an action on that side.
    void add_level(const std::string& level, xmlNode* parent, bool* source_changed,
                   bool* target_changed) {
        while (pending_) {
            // A reference into pending_, which advance() and the recursion replace. What is needed
            // after that, such as child_level, is therefore a copy.
            const std::string& name = pending_->name;
            size_t cut = name.rfind(separator_);
            std::string dir =
                cut == std::string::npos ? "" : name.substr(0, cut);  // without its separator
            bool has_dir = cut != std::string::npos;
            // True when at least one more directory lies between this level and the entry. The
            // separator test keeps "ab\c\f" out of level "a", although its directory begins with
            // the same letter.
            bool below =
                level.empty()
                    ? has_dir
                    : dir.size() > level.size() && dir[level.size()] == separator_ &&
                          equal_names(std::string_view(dir).substr(0, level.size()), level);
            if (below) {
                // Goes down one directory at a time. For "a\b\f" at the top level, dir is "a\b"
                // and child_level "a"; in the call for "a", start is 2, no further separator is
                // found and child_level is "a\b"; in the call for that level, dir equals the level
                // and "f" is added as an entry.
                size_t start = level.empty() ? 0 : level.size() + 1;
                size_t end = dir.find(separator_, start);
                std::string child_level =
                    dir.substr(0, end == std::string::npos ? dir.size() : end);
                xmlNode* element = xmlNewChild(parent, nullptr, x("confirmation"), nullptr);
                // Only the last part of the path is stored; Rebuild puts the path together again
                // from the nesting. Special characters such as & need no treatment here, as
                // libxml2 escapes attribute values when it saves.
                xmlNewProp(element, x("name"), x(std::string(last_element(child_level)).c_str()));
                bool child_source = false, child_target = false;
                add_level(child_level, element, &child_source, &child_target);
                // A directory's own record is joined with its element when it comes right after
                // its contents. For level "a\b", the record "a\b" is outside the level, so the
                // inner call has left it in pending_.
                if (pending_ && equal_names(pending_->name, child_level)) {
                    Record own = *pending_;
                    // 'C' marks a directory that has no action of its own on a side while
                    // something below it has one. A letter other than 'N' is kept.
                    if (child_source && own.source == 'N') own.source = 'C';
                    if (child_target && own.target == 'N') own.target = 'C';
                    if (own.source != 'N') *source_changed = true;
                    if (own.target != 'N') *target_changed = true;
                    set_attributes(element, own.size, own.type, own.source, own.target);
                    advance();
                } else {
                    // The lists have no line for this directory, so it gets size 0 and type 'D',
                    // and its letters come from its contents alone.
                    set_attributes(element, "0", 'D', child_source ? 'C' : 'N',
                                   child_target ? 'C' : 'N');
                }
                if (child_source) *source_changed = true;
                if (child_target) *target_changed = true;
            } else if (has_dir ? equal_names(dir, level) : level.empty()) {
                // Also a reference into pending_: the element has to be complete before advance()
                // replaces the record.
                const Record& record = *pending_;
                if (record.source != 'N') *source_changed = true;
                if (record.target != 'N') *target_changed = true;
                xmlNode* element = xmlNewChild(parent, nullptr, x("confirmation"), nullptr);
                xmlNewProp(element, x("name"), x(std::string(last_element(record.name)).c_str()));
                set_attributes(element, record.size, record.type, record.source, record.target);
                advance();
            } else {
                return;
            }
        }
    }

    Merger& merger_;
    char separator_;
    bool case_sensitive_;
    std::optional<Record> pending_;
};

struct CaseRule {
    char separator = '\\';
    bool case_sensitive = false;
};

// The rule comes from the job's working mode, so building the out document and rebuilding the
// lists split and compare names alike. Only the mode "Unix" makes names case sensitive.
bool case_rule(conf_handle* job, CaseRule* rule) {
    std::string mode;
    if (!read_text(job, jcf::kWorkingMode, &mode)) return false;
    rule->separator = list_separator(mode);
    rule->case_sensitive = mode == "Unix";
    return true;
}

// Takes out each space, not just those at the ends: "A B C" becomes "ABC".
std::string without_blanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Whole or not at all: the console and a resumed run read it later.
bool save(xmlDoc* doc, const std::string& path) {
    xmlChar* text = nullptr;
    int size = 0;
    // On a failure text stays null and the file is not touched. The 1 asks for indented output, so
    // the saved document has blank text nodes between its elements when it is parsed again.
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
    bool saved = text != nullptr && size >= 0 &&
                 vx::platform::rewrite_file(path, text, static_cast<size_t>(size));
    xmlFree(text);
    if (!saved) err_set_error(kFileError, path.c_str());
    return saved;
}

bool build_out_document(conf_handle* job, const std::string& path) {
    CaseRule rule;
    std::string source_dir, target_dir, node, local_os, remote_os;
    if (!case_rule(job, &rule) || !read_text(job, jcf::kSourceDir, &source_dir) ||
        !read_text(job, jcf::kTargetDir, &target_dir) || !read_text(job, jcf::kRemoteNode, &node) ||
        !read_text(job, jcf::kLocalOS, &local_os) || !read_text(job, jcf::kRemoteOS, &remote_os))
        return trace_failure("failed in config operation\n");
    // Direction 1 makes the local machine the source. In the other direction the two platforms
    // change places below, while the directories are already given as source and target.
    bool upload = get_job_direction() == 1;
    Merger merger(rule.separator, rule.case_sensitive);
    if (!merger.open(!preserve(job))) return false;
    Doc doc(xmlNewDoc(x("1.0")));
    if (!doc) return xml_failure();
    // Element and attribute names are kept once for the whole document
    // rather than copied into each of its many nodes.
    doc->dict = xmlDictCreate();
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, x("rootConfirmation"), nullptr);
    if (!doc->dict || !root) return xml_failure();
    xmlDocSetRootElement(doc.get(), root);
    const char* center = get_local_machine_name();
    std::pair<const char*, std::string> attributes[] = {
        {"sourceName", source_dir},
        {"targetName", target_dir},
        {"edgeName", node},
        {"centerName", center ? center : ""},
        {"sourcePlatform", without_blanks(upload ? local_os : remote_os)},
        {"targetPlatform", without_blanks(upload ? remote_os : local_os)},
    };
    for (const auto& [name, value] : attributes) xmlNewProp(root, x(name), x(value.c_str()));
    if (!Builder(merger, rule.separator, rule.case_sensitive).build(root)) return false;
    if (!save(doc.get(), path)) return false;
    if (!preserve(job)) add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name());
    return true;
}

// Gives -1 when the file cannot be examined, which callers have to tell apart from an empty file.
int64_t file_size(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? static_cast<int64_t>(facts.st_size) : -1;
}

// The options that would substitute entities or load a DTD are left out on purpose; adding one
// would change what an answer can make the parser do. Blank text nodes are kept, so walks over
// children have to check for elements.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The library's own message is recorded first, since it may be gone after further calls; the path
// follows it on the error stack.
void parse_failure(const std::string& path) {
    xml_failure();
    err_set_error(ERR_GEN_GENERAL, path.c_str());
    core_debug_printf("cannot parse <%s>\n", path.c_str());
}

Doc parse(const std::string& path) {
    Doc doc(xmlReadFile(path.c_str(), nullptr, kParseOptions));
    if (!doc) parse_failure(path);
    return doc;
}

// Names have to be equal byte for byte, whatever the working mode says about case. Of the type
// only the first letter counts, and an empty type on either side matches nothing.
bool matches(xmlNode* out, const std::string& name, const std::string& type) {
    if (!is_element(out, "confirmation") || attribute(out, "name") != name) return false;
    std::string out_type = attribute(out, "type");
    return !out_type.empty() && !type.empty() && out_type[0] == type[0];
}

struct ReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderFree>;
struct NodeFree {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
};
using Node = std::unique_ptr<xmlNode, NodeFree>;

// The answer read as a stream (no tree of it is built, which halves what a
// large confirmation allocates and frees) and merged into the out tree.
// Each "confirmation" element is matched among the out elements of its
// level: the search goes on after the last match and, before it fails,
// looks again from the level's first element. Matched directories are
// entered; an element's last "action" child is copied below its match once
// the element ends. A match that fails ends the matching (the elements open
// around it get no action); the root's action still counts.
class AnswerMerge {
  public:
    AnswerMerge(xmlTextReader* reader, xmlDoc* out) : reader_(reader), out_(out) {}

    bool failed() const { return failed_; }

    // False when the answer is no well-formed XML.
    bool run() {
        int state = xmlTextReaderRead(reader_);
        while (state == 1) {
            int type = xmlTextReaderNodeType(reader_);
            int depth = xmlTextReaderDepth(reader_);
            if (type == XML_READER_TYPE_ELEMENT) {
                state = element(depth);
                continue;
            }
            // An element at depth n is opened as entry n of open_, counted from 0. The end of an
            // element at depth 1 therefore closes the top entry when open_ holds two: the root and
            // that element.
            if (type == XML_READER_TYPE_END_ELEMENT && depth + 1 == static_cast<int>(open_.size()))
                close();
            state = xmlTextReaderRead(reader_);
        }
        return state == 0;
    }

  private:
    struct Open {
        xmlNode* out;    // the matched out element
        xmlNode* after;  // where the search for the next child starts
        bool entered;    // its child elements are matched
        Node action;     // a copy of its last action so far
    };

    // Takes the element the reader is on and moves on: 1 while there is
    // more, 0 at the end, -1 on a failure.
    int element(int depth) {
        // The answer's root is paired with the out document's root without comparing names, and
        // its children are matched from the first one on.
        if (open_.empty()) {  // the root
            xmlNode* root = xmlDocGetRootElement(out_);
            open_.push_back({root, root->children, true, nullptr});
            return enter();
        }
        if (depth != static_cast<int>(open_.size())) return skip();  // not a child of ours
        const xmlChar* name = xmlTextReaderConstLocalName(reader_);
        // Tested before the "entered" flag and failed_, because a file's element takes an action
        // although its children are not matched, and the root's action still has to be collected
        // after a failed match.
        if (xmlStrcmp(name, x("action")) == 0) return take_action();
        if (xmlStrcmp(name, x("confirmation")) != 0 || !open_.back().entered || failed_)
            return skip();
        std::string own_name = reader_attribute("name"), type = reader_attribute("type");
        xmlNode* match = find(open_.back(), own_name, type);
        if (!match) {
            failed_ = true;
            trace_failure(
                "there is a problem with the list got to end of original and did not fined node\n");
            return skip();
        }
        // Has to come before the push, after which back() is the new entry. With out elements a,
        // b, c and the answer b, c, a, the first two are found going forward; "after" is then
        // null, and a is found by the second pass from the start.
        open_.back().after = match->next;
        // type[0] exists here because matches() accepts no empty type. For types other than 'D'
        // and 'M' the element stays open just to collect its action.
        open_.push_back({match, match->children, type[0] == 'D' || type[0] == 'M', nullptr});
        return enter();
    }

    // Into the element just opened; an empty one is closed at once.
    int enter() {
        // The reader reports no end for an element written as <confirmation/>. Without closing it
        // here, open_ would be one entry too long and later depths would no longer fit. The
        // question has to be asked before the reader moves.
        if (xmlTextReaderIsEmptyElement(reader_)) close();
        return xmlTextReaderRead(reader_);
    }

    static xmlNode* find(const Open& level, const std::string& name, const std::string& type) {
        for (xmlNode* node = level.after; node; node = node->next)
            if (matches(node, name, type)) return node;
        // The second pass stops where the first began, so no sibling is examined twice. An element
        // repeated in the answer finds the same node again, and its later action then wins through
        // last_action().
        for (xmlNode* node = level.out->children; node && node != level.after; node = node->next)
            if (matches(node, name, type)) return node;
        return nullptr;
    }

    int take_action() {
        // Expanding makes the attributes available as a node. That node belongs to the reader and
        // is gone once it moves on, hence the copy, which is made for the out document.
        xmlNode* action = xmlTextReaderExpand(reader_);
        if (!action) return -1;
        // The element and its attributes.
        open_.back().action.reset(xmlDocCopyNode(action, out_, 2));
        if (!open_.back().action) trace_failure("failed to xmlCopyNode \n");
        return skip();
    }

    // Past the current element and all it holds.
    int skip() { return xmlTextReaderNext(reader_); }

    // The entry is taken off first, so an empty stack afterwards means that it was the root. After
    // a failed match, the copied actions of the other elements are freed here together with their
    // entries.
    void close() {
        Open level = std::move(open_.back());
        open_.pop_back();
        bool root = open_.empty();
        if (failed_ && !root) return;
        if (!level.action) {
            core_debug_printf("nothing to do with this node\n");
        } else if (xmlAddChild(level.out, level.action.get())) {
            level.action.release();
        } else {
            trace_failure("failed to xmlAddChild");
        }
        if (!root) core_debug_printf("finished level\n");
    }

    std::string reader_attribute(const char* name) {
        xmlChar* value = xmlTextReaderGetAttribute(reader_, x(name));
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }

    xmlTextReader* reader_;
    xmlDoc* out_;
    std::vector<Open> open_;  // the answer's elements open around the reader
    bool failed_ = false;
};

// The out document with the answer's actions, saved; the caller reads the
// picture lists from the tree it gets back.
Doc build_integrated_xml(const std::string& answer_path, const std::string& out_path) {
    int64_t answer_size = file_size(answer_path), out_size = file_size(out_path);
    // The relative limit allows ten times the out document plus 4096 bytes: with an out document
    // of 1000 bytes, an answer of up to 14,096. It is passed over when the out document's size is
    // unknown; parsing that document then reports the problem.
    if (answer_size < 0 || answer_size > kLargestAnswer ||
        (out_size >= 0 && answer_size > 10 * out_size + 4096)) {
        err_set_error(ERR_GEN_GENERAL,
                      ("the answer <" + answer_path + "> is larger than allowed").c_str());
        return nullptr;
    }
    Doc out = parse(out_path);
    if (!out) return nullptr;
    if (!xmlDocGetRootElement(out.get())) {
        err_set_error(ERR_GEN_GENERAL,
                      format_text("Failed to parse %s\n", out_path.c_str()).c_str());
        return nullptr;
    }
    Reader reader(xmlReaderForFile(answer_path.c_str(), nullptr, kParseOptions));
    // Declared after the document and the reader, so it is destroyed before them: action copies it
    // still holds may use names from the document's dictionary. It only stores the reader here,
    // and the null test below comes before run() uses it.
    AnswerMerge merge(reader.get(), out.get());
    if (!reader || !merge.run()) {
        parse_failure(answer_path);
        return nullptr;
    }
    // A failed match does not fail the call. Actions merged before it are kept and saved, and
    // elements without an action take over the decision from above them when the lists are
    // rebuilt.
    if (merge.failed()) core_debug_printf("failed to consolidate root level\n");
    // Replaces the out document, so a further merge starts from one that already has actions. New
    // ones are appended behind them and take precedence.
    if (!save(out.get(), out_path)) return nullptr;
    return out;
}

enum class Code { kApply, kSkip };

// Only these exact lower-case words decide. A missing attribute or an unknown word leaves the
// decision of the directory above in force.
Code code_of(const std::string& value, Code inherited) {
    if (value == "apply") return Code::kApply;
    if (value == "skip" || value == "ignore") return Code::kSkip;
    return inherited;
}

// The picture lists again from the out document: only applied actions.
class Rebuild {
  public:
    Rebuild(char separator, FILE* source, FILE* target)
        : separator_(separator), source_(source), target_(target) {}

    // Walks the tree depth first and hands each directory's decision down as the default for its
    // contents. If a directory says "skip" and a file in it says "apply", the file is written and
    // its siblings without an action are not.
    void level(xmlNode* parent, const std::string& path, Code source_code, Code target_code,
               bool* source_written, bool* target_written) {
        for (xmlNode* element = parent->children; element; element = element->next) {
            if (!is_element(element, "confirmation")) continue;
            std::string name = attribute(element, "name"), type = attribute(element, "type");
            std::string source = attribute(element, "source"),
                        target = attribute(element, "target");
            std::string size = attribute(element, "size");
            Code own_source = source_code, own_target = target_code;
            if (xmlNode* action = last_action(element)) {
                own_source = code_of(attribute(action, "sourceAction"), source_code);
                own_target = code_of(attribute(action, "targetAction"), target_code);
            }
            std::string own_path = path.empty() ? name : path + separator_ + name;
            char type_letter = type.empty() ? ' ' : type[0];
            if (type_letter == 'D' || type_letter == 'M') {
                bool below_source = false, below_target = false;
                // The contents are written before the directory's own line, which is the order in
                // which Builder joins a directory with its element.
                level(element, own_path, own_source, own_target, &below_source, &below_target);
                // A skipped source directory still gets its line when something below it was
                // written. That sets source_written for the level above in turn, so the lines of
                // the directories around it follow up to the top.
                if (below_source) own_source = Code::kApply;
            }
            write(source_, own_source, source, type_letter, size, own_path, source_written);
            write(target_, own_target, target, type_letter, size, own_path, target_written);
        }
    }

  private:
    static void write(FILE* file, Code code, const std::string& letter, char type,
                      const std::string& size, const std::string& path, bool* written) {
        // 'N' stands for no action on this side, so such an entry gets no line in this list even
        // when it is applied.
        if (code != Code::kApply || letter.empty() || letter[0] == 'N') return;
        // For an element "b" inside "a" with letter 'C', type 'D' and size 0, the line is "C D 0
        // a\b".
        fprintf(file, "%c %c %s %s\n", letter[0], type, size.c_str(), path.c_str());
        *written = true;
    }

    char separator_;
    FILE* source_;
    FILE* target_;
};

bool rebuild_picture_lists(conf_handle* job, xmlDoc* doc) {
    CaseRule rule;
    if (!case_rule(job, &rule)) return false;
    std::string source_path = in_job_dir("source_action.rpl"),
                target_path = in_job_dir("target_action.rpl");
    // The new lists are written beside the old ones, and both are finished before the first is
    // renamed, so a failure up to that point leaves the existing lists as they were.
    std::string source_temp = source_path + "_tmp", target_temp = target_path + "_tmp";
    FILE* source = gf_noninheritfopen(source_temp.c_str(), "w");
    FILE* target = gf_noninheritfopen(target_temp.c_str(), "w");
    if (!preserve(job)) {
        add_to_cleanup_list(source_temp.c_str(), get_local_cleanup_file_name());
        add_to_cleanup_list(target_temp.c_str(), get_local_cleanup_file_name());
    }
    // The result of fclose() counts because buffered output may fail only when it is flushed. The
    // call stands before "&& closed" so that the second file is closed even if the first one
    // failed. The pointers are cleared, so a repeated call does nothing.
    auto close_both = [&] {
        bool closed = true;
        if (source) closed = fclose(source) == 0 && closed;
        if (target) closed = fclose(target) == 0 && closed;
        source = target = nullptr;
        return closed;
    };
    if (!source || !target) {
        close_both();
        return trace_failure("failed to open source/target action files\n");
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) {
        close_both();
        return trace_failure("failed to handle root level\n");
    }
    // Without an action on the root, everything is applied by default. With one, a side is applied
    // only if it says "apply": at this level a missing or unknown word means skip, as there is
    // nothing above to inherit from.
    Code source_code = Code::kApply, target_code = Code::kApply;
    if (xmlNode* action = last_action(root)) {
        source_code = attribute(action, "sourceAction") == "apply" ? Code::kApply : Code::kSkip;
        target_code = attribute(action, "targetAction") == "apply" ? Code::kApply : Code::kSkip;
    }
    bool source_written = false, target_written = false;
    Rebuild(rule.separator, source, target)
        .level(root, "", source_code, target_code, &source_written, &target_written);
    if (!close_both()) return trace_failure("failed to close files\n");
    for (auto [from, to] :
         {std::pair{&source_temp, &source_path}, std::pair{&target_temp, &target_path}}) {
        if (!gf_rename_plain_file(from->c_str(), to->c_str())) {
            core_debug_printf("failed to rename <%s> to <%s>\n%s\n", from->c_str(), to->c_str(),
                              error_text().c_str());
            return trace_failure("failed to close files\n");
        }
    }
    // The transformation reads them as the seal has them.
    if (!seal_written_lists({"source_action.rpl", "target_action.rpl"}, false))
        return trace_failure("failed to keep the action files on the disk\n");
    return true;
}

}  // namespace

}  // namespace jobengine

// Returns 1 on success and 0 on failure, after the collected error text has been written to the
// job's report.
extern "C" int build_confirmation_xml(conf_handle* job) {
    std::string path = jobengine::in_job_dir("source_target_action_out.xml");
    if (jobengine::build_out_document(job, path)) return 1;
    core_debug_printf("failed to build integrated xml\n");
    core_report_line("%s\n", jobengine::error_text().c_str());
    return 0;
}

extern "C" int consolidate_confirmation_xml(conf_handle* job) {
    std::string answer = jobengine::in_job_dir("source_target_action_in.xml");
    std::string out = jobengine::in_job_dir("source_target_action_out.xml");
    // No answer is not a failure: the picture lists are kept as they stand and sealed, and the out
    // document is not read.
    if (!gf_file_exist_no_error(answer.c_str())) {
        err_clear_error_stack();
        core_debug_printf("no updates for confirmation\n");
        // The connection server may have put the console's own picture
        // lists in the comparison's place: those are the run's now.
        if (!jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, false)) {
            core_report_line("Failed to keep the confirmed lists on the disk: %s\n",
                             strerror(errno));
            return 0;
        }
        return 1;
    }
    // Listed before the merge, so the answer is on the clean-up list even when it turns out to be
    // unusable.
    if (!jobengine::preserve(job))
        add_to_cleanup_list(answer.c_str(), get_local_cleanup_file_name());
    // The merged tree is handed straight on to the rebuilding of the lists, which saves parsing
    // the document that was just written.
    jobengine::Doc integrated = jobengine::build_integrated_xml(answer, out);
    if (!integrated) {
        core_debug_printf("failed to build integrated xml\n");
        core_report_line("Failed to integrate xml\n%s", jobengine::error_text().c_str());
        return 0;
    }
    if (!jobengine::rebuild_picture_lists(job, integrated.get())) {
        core_debug_printf("failed to build source and target actions\n");
        core_report_line("Failed to consolidate xml\n%s", jobengine::error_text().c_str());
        return 0;
    }
    return 1;
}
