// The console's IIS metabase browser reads a host's metabase listing as a
// small XML file into a tree of elements and shows it in tree combo boxes.
// The reader is a character-by-character scanner made for that listing, not
// a general XML parser: its limits (attributes found by substring, markup
// starting "<!" or "<?" skipped to its first ">", an element type without a
// record stopping the parse) are what the listings and the pages rely on.
// Deleting, searching and writing walk the tree with explicit stacks, so a
// listing of any depth neither overflows the stack nor leaks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// One element type: how the tree shows and offers elements of that name.
struct CXmlDDT {
    CString m_strTypeName;  // element name it applies to, compared ignoring case
    int m_nImage = 0;       // normal and selected image in the tree's image list
    int m_bSelectable = 1;  // may be picked in a tree combo box
    int m_bVisible = 1;     // linked into the tree, with its subtree
    int m_bToolTip = 0;     // the tree shows a rich tooltip for it
};

class ADMINCONSOLE_API CXmlElement {
  public:
    // A clear iteration position: no child is next.
    static constexpr size_t kNoPosition = static_cast<size_t>(-1);

    CXmlElement() = default;
    virtual ~CXmlElement();
    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    // Empties the five strings and resets the data type to the default.
    void Clear();
    // Copies the other's strings and data type; children, parent and
    // iteration position stay this element's own.
    void CopyFrom(const CXmlElement& other);
    // The value of name="..." in the attribute text; the first place where
    // the name stands followed by "=" wins, even inside a longer name.
    CString GetAttribute(const CString& name) const;
    // Deletes every element below this one, one at a time.
    void DeleteChildren();

    CString m_strName;
    CString m_strKey;
    CString m_strDisplayText;
    CString m_strAttributes;
    CString m_strText;
    CXmlDDT m_DataType;
    std::vector<CXmlElement*> m_ChildElements;  // owned
    CXmlElement* m_pParentElement = nullptr;
    size_t m_nPosition = kNoPosition;
    CString m_strFindText;
};

class ADMINCONSOLE_API CXmlDocument {
  public:
    CXmlDocument();
    virtual ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Reads the file (the given path becomes the document's file name),
    // drops its line breaks and tabs and parses it: 1, or 0 on failure.
    BOOL Load(const CString& path = CString());
    // 1, or 0 when an element has no data type record; the elements linked
    // before it stay in the tree.
    BOOL Parse(const CString& xml);
    void DeleteContents();

    void SetFileName(const CString& name) { m_XmlFileName = name; }
    const CString& GetFileName() const { return m_XmlFileName; }
    void SetDisplayAttributeName(const CString& name) { m_strDisplayAttribute = name; }
    const CString& GetDisplayAttributeName() const { return m_strDisplayAttribute; }
    void SetKeyAttributeName(const CString& name) { m_strKeyAttribute = name; }
    const CString& GetKeyAttributeName() const { return m_strKeyAttribute; }
    CXmlElement& GetRootElement() { return m_RootElement; }
    const CString& GetXmlText() const { return m_strXml; }

    // Element data types.
    virtual BOOL SetDataTypebySwitch(CXmlElement* element);
    int FindDataType(const CString& name) const;
    void SetDataTypes(const std::vector<CXmlDDT>& types) { m_DataTypes = types; }
    void AddDataType(const CXmlDDT& type) { m_DataTypes.push_back(type); }
    void RemoveDataType(const CString& name);
    void SetDataTypeSelectable(const CString& name, int flag);
    void SetDataTypeVisible(const CString& name, int flag);
    void SetDataTypeToolTip(const CString& name, int flag);
    void SetAllSelectable(int flag);
    void SetAllVisible(int flag);
    void SetAllToolTip(int flag);
    std::vector<CXmlDDT>& GetDataTypes() { return m_DataTypes; }

    // Walking one element's children with its iteration position.
    CXmlElement* GetFirstChild(CXmlElement* element);
    CXmlElement* GetNextChild(CXmlElement* element);
    CXmlElement* FindFirstChild(CXmlElement* element, const CString& text);
    CXmlElement* FindNextChild(CXmlElement* element);
    // Appends every element below start (not start itself) whose key and
    // display text match the pattern's non-empty ones, parents first.
    void SearchXmlElement(CXmlElement* start, const CXmlElement& pattern,
                          std::vector<CXmlElement*>& found);

    // Writing.
    CXmlElement* AddElement(CXmlElement* parent, const CString& name,
                            const CString& text = CString(), const CString& attributes = CString());
    CString GetXml();
    void WriteElement(const CXmlElement* element, CString& out);
    // Writes GetXml as UTF-8: 1, or 0 when the file cannot be written.
    BOOL Save(const CString& path);

  private:
    BOOL CreateElement(const CString& body, BOOL emptyElement);
    void MoveToParent();
    CXmlDDT* FindRecord(const CString& name);

    int m_nLevel = -1;
    CString m_strXml;
    CXmlElement m_RootElement;
    CXmlElement* m_pCurElement = nullptr;
    std::vector<CXmlDDT> m_DataTypes;
    CString m_XmlFileName;
    CString m_strDisplayAttribute;
    CString m_strKeyAttribute;
    // Elements of a type that is not visible: outside the tree, but current
    // while their content parses, so they are kept here until the contents go.
    std::vector<std::unique_ptr<CXmlElement>> m_DroppedElements;
};
