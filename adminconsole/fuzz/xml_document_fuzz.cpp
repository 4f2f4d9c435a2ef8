// Reads random metabase listings and checks what must hold for any text:
// the parse never fails when every element name has a type, elements of a
// hidden type never reach the tree, the written form parses again, and a
// search finds only elements that match. Inputs starting with 'D' are
// wrapped in up to 1,020 levels of elements first, to keep deep trees in
// every run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/jobdef/xml_document.h"

namespace {

constexpr size_t kMaxLength = 4096;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Every name has a type; names starting with "h" are hidden.
struct AnyTypeDocument : CXmlDocument {
    AnyTypeDocument() {
        SetDisplayAttributeName("name");
        SetKeyAttributeName("location");
    }
    BOOL SetDataTypebySwitch(CXmlElement* element) override {
        element->m_DataType = CXmlDDT();
        element->m_DataType.m_strTypeName = element->m_strName;
        element->m_DataType.m_bVisible = element->m_strName.StartsWith("h") ? 0 : 1;
        return TRUE;
    }
};

void CheckTree(CXmlElement& root) {
    std::vector<CXmlElement*> pending{&root};
    while (!pending.empty()) {
        CXmlElement* element = pending.back();
        pending.pop_back();
        for (CXmlElement* child : element->m_ChildElements) {
            Check(!child->m_strName.StartsWith("h"));
            Check(child->m_pParentElement == element);
            pending.push_back(child);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxLength) return 0;
    CString xml = CString::FromUTF8(reinterpret_cast<const char*>(data), size);
    if (size >= 2 && data[0] == 'D') {
        size_t depth = static_cast<size_t>(data[1]) * 4;
        CString wrapped = "<a>";
        for (size_t i = 0; i < depth; ++i) wrapped += "<b name=\"n\">";
        wrapped += xml.Mid(2);
        for (size_t i = 0; i < depth; ++i) wrapped += "</b>";
        xml = wrapped + "</a>";
    }

    AnyTypeDocument doc;
    Check(doc.Parse(xml) == TRUE);
    CheckTree(doc.GetRootElement());

    std::vector<CXmlElement*> found;
    CXmlElement pattern;
    pattern.m_strDisplayText = doc.GetRootElement().m_strDisplayText;
    doc.SearchXmlElement(&doc.GetRootElement(), pattern, found);
    for (const CXmlElement* element : found) {
        Check(element->m_strDisplayText.CmpNoCase(pattern.m_strDisplayText) == 0);
    }

    AnyTypeDocument again;
    Check(again.Parse(doc.GetXml()) == TRUE);
    CheckTree(again.GetRootElement());
    return 0;
}
