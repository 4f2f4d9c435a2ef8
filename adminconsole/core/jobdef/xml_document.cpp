/*
 * Turns the text of a listing into a tree of elements, lets callers walk and search that tree, and
 * writes a tree back out as text. Parse cuts its input into tags and text: CreateElement makes a
 * node from a start or empty tag, and an end tag moves the current-element pointer back to the
 * parent. The data type records decide whether a new node is linked into the tree or kept aside,
 * so they must be in place before parsing. DeleteContents empties the tree but leaves the records
 * and attribute names for the next parse.
 */
#include "core/jobdef/xml_document.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"

namespace {

enum TagKind { kSkippedMarkup = -1, kStartTag = 0, kEndTag = 1, kEmptyElementTag = 2 };

CString Trimmed(CString text) {
    text.Trim(true);
    text.Trim(false);
    return text;
}

void TraceFailedCall(const char* call, int line) {
    new_dbg_str(kConsoleTraceMask, "\n%s GUI call failed.\nFile: %s, Line: %d, Description: %s\n\n",
                call, "xml_document", line, err_get_error_msg());
}

// The tag buffer runs from "<" to ">"; the body is its inside without the
// brackets, the "/" of an end tag and the closing "/" of an empty tag.
// Each character is judged with the one before it (the first with '0').
int ClassifyTag(const CString& tag, CString& body) {
    // For "</Key>" the slash follows "<", so the kind becomes an end tag and the body is "Key".
    // For "<Key/>" the slash is first added to the body like any other character and is taken off
    // again once ">" follows it. The starting '0' keeps the first character from matching any of
    // the pairs.
    body.clear();
    if (tag.empty()) return kSkippedMarkup;
    int kind = kStartTag;
    wxUniChar before = '0';
    for (wxUniChar c : tag) {
        if (before == '<' && (c == '!' || c == '?')) return kSkippedMarkup;
        if (before == '<' && c == '/') {
            kind = kEndTag;
        } else if (before == '/' && c == '>') {
            kind = kEmptyElementTag;
            if (!body.empty()) body.RemoveLast();
        } else if (c != '<' && c != '>') {
            body += c;
        }
        before = c;
    }
    return kind;
}

// Both fields must agree when the pattern has both, and an empty field is ignored. A pattern with
// neither matches nothing, hence the final test.
bool Matches(const CXmlElement& element, const CXmlElement& pattern) {
    bool byKey = !pattern.m_strKey.empty();
    bool byDisplay = !pattern.m_strDisplayText.empty();
    if (byKey && element.m_strKey.CmpNoCase(pattern.m_strKey) != 0) return false;
    if (byDisplay && element.m_strDisplayText.CmpNoCase(pattern.m_strDisplayText) != 0) {
        return false;
    }
    return byKey || byDisplay;
}

CString Escaped(CString text) {
    // The ampersand has to go first. Replaced last, it would also hit the "&lt;" just made from
    // "<" and turn it into "&amp;lt;".
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    return text;
}

}  // namespace

// ---- CXmlElement ----

CXmlElement::~CXmlElement() {
    DeleteChildren();
}

void CXmlElement::DeleteChildren() {
    // Each element's children are moved onto the pending list before it is
    // deleted, so its destructor finds nothing left to delete.
    std::vector<CXmlElement*> pending;
    pending.swap(m_ChildElements);
    while (!pending.empty()) {
        CXmlElement* element = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), element->m_ChildElements.begin(),
                       element->m_ChildElements.end());
        element->m_ChildElements.clear();
        delete element;
    }
    // The position is an index into the list just emptied, so it is reset along with it.
    m_nPosition = kNoPosition;
}

void CXmlElement::Clear() {
    m_strName.clear();
    m_strKey.clear();
    m_strDisplayText.clear();
    m_strAttributes.clear();
    m_strText.clear();
    m_DataType = CXmlDDT();
}

void CXmlElement::CopyFrom(const CXmlElement& other) {
    Clear();
    m_strName = other.m_strName;
    m_strKey = other.m_strKey;
    m_strDisplayText = other.m_strDisplayText;
    m_strAttributes = other.m_strAttributes;
    m_strText = other.m_strText;
    m_DataType = other.m_DataType;
}

// For the name Key and the text Key="a" X="b" the match is at 0, the value starts at 0 + 3 + 2 = 5
// and ends at the next quote, giving a. The fixed step of two characters needs the equals sign and
// the opening quote to stand right after the name. A missing attribute gives an empty string, and
// a value without a closing quote runs to the end of the text.
CString CXmlElement::GetAttribute(const CString& name) const {
    int at = m_strAttributes.Find(name + "=");
    if (at == wxNOT_FOUND) return CString();
    size_t start = static_cast<size_t>(at) + name.length() + 2;  // past '=' and the quote
    if (start >= m_strAttributes.length()) return CString();
    CString rest = m_strAttributes.Mid(start);
    int quote = rest.Find('"');
    return quote == wxNOT_FOUND ? rest : rest.Left(static_cast<size_t>(quote));
}

// ---- CXmlDocument: loading and parsing ----

CXmlDocument::CXmlDocument() : m_pCurElement(&m_RootElement) {}

CXmlDocument::~CXmlDocument() {
    DeleteContents();
}

void CXmlDocument::DeleteContents() {
    m_RootElement.DeleteChildren();
    // Dropped elements are not in the root's child lists, so DeleteChildren on the root does not
    // reach them. Visible elements parsed inside a dropped one hang below it and go with it here.
    m_DroppedElements.clear();  // each frees its own subtree without recursing
    m_RootElement.Clear();
    m_RootElement.m_strFindText.clear();
    m_RootElement.m_nPosition = CXmlElement::kNoPosition;
    m_RootElement.m_pParentElement = nullptr;
    // The current pointer may still point at an element freed above, so it has to return to the
    // root before the next parse.
    m_pCurElement = &m_RootElement;
}

void CXmlDocument::MoveToParent() {
    // The root has no parent, so a surplus end tag, or the root's own, leaves the pointer where it
    // is.
    if (m_pCurElement->m_pParentElement != nullptr) m_pCurElement = m_pCurElement->m_pParentElement;
}

BOOL CXmlDocument::Parse(const CString& xml) {
    FunctionTrace trace("CXmlDocument::Parse");
    DeleteContents();
    m_strXml = xml;
    CString tag;
    CString text;
    CString body;
    bool inTag = false;
    for (wxUniChar c : xml) {
        if (c == '<') {
            tag += c;
            // Text is given to the current element when the next tag opens, replacing what it had.
            // In <a>hi<b>x</b>yo</a>, a first gets "hi", b gets "x", and then a ends with "yo":
            // only the run after the last child stays.
            m_pCurElement->m_strText = Trimmed(text);
            text.clear();
            inTag = true;
        } else if (c == '>') {
            tag += c;
            int kind = ClassifyTag(tag, body);
            tag.clear();
            inTag = false;
            if (kind == kEndTag) {
                // The name in the end tag is not compared with the open element; an end tag closes
                // one level whatever it is called.
                MoveToParent();
            } else if (kind == kStartTag || kind == kEmptyElementTag) {
                if (!CreateElement(body, kind == kEmptyElementTag)) return FALSE;
            }
        } else if (inTag) {
            tag += c;
        } else {
            text += c;
        }
    }
    return TRUE;
}

BOOL CXmlDocument::CreateElement(const CString& body, BOOL emptyElement) {
    // An unnamed root means that this is the first element of the document. It fills the root
    // member instead of a new node, and it needs no data type record, since the lookup below is
    // for the other elements.
    bool isRoot = m_RootElement.m_strName.empty();
    std::unique_ptr<CXmlElement> created;
    CXmlElement* element = &m_RootElement;
    if (!isRoot) {
        created = std::make_unique<CXmlElement>();
        element = created.get();
        element->m_pParentElement = m_pCurElement;
    }
    int space = body.Find(' ');
    element->m_strName = space == wxNOT_FOUND ? body : body.Left(static_cast<size_t>(space));
    element->m_strAttributes =
        space == wxNOT_FOUND ? CString() : Trimmed(body.Mid(static_cast<size_t>(space) + 1));
    if (!element->m_strAttributes.empty()) {
        element->m_strKey = element->GetAttribute(m_strKeyAttribute);
        element->m_strDisplayText = element->GetAttribute(m_strDisplayAttribute);
    }
    // An element with neither a display attribute nor a key ends up showing its own name, so that
    // there is something to display and for FindFirstChild to compare.
    if (element->m_strDisplayText.empty()) element->m_strDisplayText = element->m_strKey;
    if (element->m_strDisplayText.empty()) element->m_strDisplayText = element->m_strText;
    if (element->m_strDisplayText.empty()) element->m_strDisplayText = element->m_strName;

    if (!isRoot) {
        // Until it is linked, the element belongs to the local unique_ptr, so returning here frees
        // it. The current pointer has not moved yet and does not refer to it.
        if (!SetDataTypebySwitch(element)) {
            TraceFailedCall("SetDataTypebySwitch(pElement)", __LINE__);
            return FALSE;
        }
        if (element->m_DataType.m_bVisible) {
            m_pCurElement->m_ChildElements.push_back(created.release());
        } else {
            m_DroppedElements.push_back(std::move(created));
        }
        // A dropped element becomes current too, so its content is parsed below it and its end tag
        // finds the way back through its parent pointer. The raw pointer stays valid because only
        // ownership moved, not the object.
        m_pCurElement = element;
    }
    // An empty tag has no end tag to follow, so the step back is taken now. Without it, the next
    // sibling would become its child.
    if (emptyElement) MoveToParent();
    return TRUE;
}

// ---- data types ----

CXmlDDT* CXmlDocument::FindRecord(const CString& name) {
    int index = FindDataType(name);
    // The pointer goes into the vector and holds only until a record is added, removed or
    // replaced.
    return index < 0 ? nullptr : &m_DataTypes[static_cast<size_t>(index)];
}

BOOL CXmlDocument::SetDataTypebySwitch(CXmlElement* element) {
    const CXmlDDT* record = FindRecord(element->m_strName);
    if (record == nullptr) return FALSE;
    // The element gets its own copy of the record. Flags changed afterwards through the
    // SetDataType functions act on elements parsed later, not on those already in the tree.
    element->m_DataType = *record;
    return TRUE;
}

// The first record with the name wins. AddDataType does not check for duplicates, so a second
// record of the same name has no effect until RemoveDataType takes out the first.
int CXmlDocument::FindDataType(const CString& name) const {
    for (size_t i = 0; i < m_DataTypes.size(); ++i) {
        if (m_DataTypes[i].m_strTypeName.CmpNoCase(name) == 0) return static_cast<int>(i);
    }
    return -1;
}

void CXmlDocument::RemoveDataType(const CString& name) {
    int index = FindDataType(name);
    if (index >= 0) m_DataTypes.erase(m_DataTypes.begin() + index);
}

void CXmlDocument::SetDataTypeSelectable(const CString& name, int flag) {
    if (CXmlDDT* record = FindRecord(name)) record->m_bSelectable = flag;
}

void CXmlDocument::SetDataTypeVisible(const CString& name, int flag) {
    if (CXmlDDT* record = FindRecord(name)) record->m_bVisible = flag;
}

void CXmlDocument::SetDataTypeToolTip(const CString& name, int flag) {
    if (CXmlDDT* record = FindRecord(name)) record->m_bToolTip = flag;
}

void CXmlDocument::SetAllSelectable(int flag) {
    for (CXmlDDT& record : m_DataTypes) record.m_bSelectable = flag;
}

void CXmlDocument::SetAllVisible(int flag) {
    for (CXmlDDT& record : m_DataTypes) record.m_bVisible = flag;
}

void CXmlDocument::SetAllToolTip(int flag) {
    for (CXmlDDT& record : m_DataTypes) record.m_bToolTip = flag;
}

// ---- walking and searching ----

CXmlElement* CXmlDocument::GetFirstChild(CXmlElement* element) {
    // The position is the index of the child to return next. With three children this call returns
    // child 0 and stores 1; GetNextChild then returns child 1 and stores 2, returns child 2 and
    // clears the position, and after that returns null. As the element itself holds the position,
    // two walks over the same element at once disturb each other.
    element->m_nPosition = CXmlElement::kNoPosition;
    if (element->m_ChildElements.empty()) return nullptr;
    element->m_nPosition = element->m_ChildElements.size() > 1 ? 1 : CXmlElement::kNoPosition;
    return element->m_ChildElements.front();
}

CXmlElement* CXmlDocument::GetNextChild(CXmlElement* element) {
    size_t at = element->m_nPosition;
    if (at == CXmlElement::kNoPosition || at >= element->m_ChildElements.size()) {
        element->m_nPosition = CXmlElement::kNoPosition;
        return nullptr;
    }
    element->m_nPosition =
        at + 1 < element->m_ChildElements.size() ? at + 1 : CXmlElement::kNoPosition;
    return element->m_ChildElements[at];
}

CXmlElement* CXmlDocument::FindFirstChild(CXmlElement* element, const CString& text) {
    element->m_nPosition = CXmlElement::kNoPosition;
    element->m_strFindText = text;
    const auto& children = element->m_ChildElements;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]->m_strDisplayText.CmpNoCase(text) == 0) {
            element->m_nPosition = i + 1 < children.size() ? i + 1 : CXmlElement::kNoPosition;
            return children[i];
        }
    }
    return nullptr;
}

CXmlElement* CXmlDocument::FindNextChild(CXmlElement* element) {
    while (CXmlElement* child = GetNextChild(element)) {
        if (child->m_strName.CmpNoCase(element->m_strFindText) == 0) return child;
    }
    return nullptr;
}

void CXmlDocument::SearchXmlElement(CXmlElement* start, const CXmlElement& pattern,
                                    std::vector<CXmlElement*>& found) {
    if (pattern.m_strKey.empty() && pattern.m_strDisplayText.empty()) return;
    // Children are pushed last first so that they come off in document order.
    std::vector<CXmlElement*> pending(start->m_ChildElements.rbegin(),
                                      start->m_ChildElements.rend());
    while (!pending.empty()) {
        CXmlElement* element = pending.back();
        pending.pop_back();
        // A match does not end the descent: its children are pushed as well, so matches nested in
        // a match are also found. For A containing B, followed by C, the order is A, B, C.
        if (Matches(*element, pattern)) {
            new_dbg_str(kConsoleTraceMask,
                        "CXmlDocument::SearchXmlElement() - found search - %s : %s\n",
                        CStringToUTF8(pattern.m_strDisplayText).c_str(),
                        CStringToUTF8(pattern.m_strKey).c_str());
            found.push_back(element);
        }
        pending.insert(pending.end(), element->m_ChildElements.rbegin(),
                       element->m_ChildElements.rend());
    }
}

// ---- writing ----

CXmlElement* CXmlDocument::AddElement(CXmlElement* parent, const CString& name, const CString& text,
                                      const CString& attributes) {
    // The parent owns the new element once it is pushed. Only the fields that WriteElement reads
    // are filled. The text is escaped here because writing puts it out as stored, while the
    // attributes are taken as finished name="value" text.
    auto* element = new CXmlElement;
    element->m_strName = Trimmed(name);
    element->m_strText = Escaped(text);
    element->m_strAttributes = attributes;
    parent->m_ChildElements.push_back(element);
    return element;
}

CString CXmlDocument::GetXml() {
    CString out = "<?xml version = \"1.0\"?>\r\n";
    // Opening an element raises the level first, so starting at -1 puts the root at level 0 with
    // no indent.
    m_nLevel = -1;
    WriteElement(&m_RootElement, out);
    return out;
}

void CXmlDocument::WriteElement(const CXmlElement* element, CString& out) {
    struct Frame {
        const CXmlElement* element;
        size_t next;
    };
    auto open = [&](const CXmlElement* e) {
        ++m_nLevel;
        out.Append(' ', static_cast<size_t>(m_nLevel));
        out << "<" << e->m_strName;
        if (!e->m_strAttributes.empty()) out << " " << e->m_strAttributes;
        out << ">";
        out << (e->m_strText.empty() ? CString("\r\n") : e->m_strText);
    };
    auto close = [&](const CXmlElement* e) {
        // An element with text is closed on the same line, so only one without text needs the
        // indent. Root a with a child b holding x gives "<a>", then " <b>x</b>", then "</a>", each
        // on its own line.
        if (e->m_strText.empty()) out.Append(' ', static_cast<size_t>(m_nLevel));
        out << "</" << e->m_strName << ">\r\n";
        --m_nLevel;
    };
    std::vector<Frame> stack;
    open(element);
    stack.push_back({element, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.element->m_ChildElements.size()) {
            // The child is fetched and the index advanced before the push, because the push may
            // move the stack's storage and leave the reference to the top frame dangling.
            const CXmlElement* child = top.element->m_ChildElements[top.next++];
            open(child);
            stack.push_back({child, 0});
        } else {
            close(top.element);
            stack.pop_back();
        }
    }
}
