// Propagation of a host's settings to other hosts (the propagate wizard's):
// the kinds of settings, the property set a node reads them into, and the
// log texts. The source node's property set is read, the target node's
// written: scheduler, mail, users and rules through the pages of the
// target's never-shown property sheet, containers, templates and defaults
// as stored objects carried through local copies that live only within
// one SetNodeProperties call (CTreeNode, organizer/node_properties.cpp).
#pragma once

#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CTreeNodePropSheet;

// The kinds of settings, bits of SetNodeProperties's kinds; applied in the
// order of kPropagationOrder.
enum PropagationKind : int {
    MANAGE_SCHEDULER = 0x2,
    MANAGE_EMAIL_CONFIGURATION = 0x4,
    MANAGE_USER_DEFINITION = 0x8,
    MANAGE_RULES = 0x10,
    MANAGE_DEFAULTS_COMMON = 0x40,
    MANAGE_TEMPLATE_COMMON = 0x80,
    MANAGE_CONTAINER_COMMON = 0x100,
};
inline constexpr int kPropagationOrder[] = {
    MANAGE_SCHEDULER,        MANAGE_EMAIL_CONFIGURATION, MANAGE_USER_DEFINITION, MANAGE_RULES,
    MANAGE_CONTAINER_COMMON, MANAGE_TEMPLATE_COMMON,     MANAGE_DEFAULTS_COMMON,
};

// A host supports rollback defaults above this version.
inline constexpr double kRollbackDefaultsVersion = 2.009;

// What propagation asks of a property set: each call takes the source's
// settings of one kind onto this set's host, TRUE when the host took them.
class ADMINCONSOLE_API CNodePropertySet {
  public:
    virtual ~CNodePropertySet();
    virtual BOOL SaveScheduler(CNodePropertySet& source) = 0;
    virtual BOOL SaveEmail(CNodePropertySet& source) = 0;
    virtual BOOL SaveUsers(CNodePropertySet& source) = 0;
    virtual BOOL SaveRules(CNodePropertySet& source) = 0;
    // The sheet behind the set; null for a set of a test's.
    virtual CTreeNodePropSheet* Sheet() { return nullptr; }
};

// The set of a host's property sheet in propagation mode: its pages read
// the host's settings as for the sheet, and the sheet is never shown.
class ADMINCONSOLE_API CSheetPropertySet : public CNodePropertySet {
  public:
    explicit CSheetPropertySet(std::unique_ptr<CTreeNodePropSheet> sheet);
    ~CSheetPropertySet() override;
    BOOL SaveScheduler(CNodePropertySet& source) override;
    BOOL SaveEmail(CNodePropertySet& source) override;
    BOOL SaveUsers(CNodePropertySet& source) override;
    BOOL SaveRules(CNodePropertySet& source) override;
    CTreeNodePropSheet* Sheet() override { return m_sheet.get(); }

  private:
    std::unique_ptr<CTreeNodePropSheet> m_sheet;
};

// The log texts of each kind: the start, the failure and the skip on a host
// without the controller component (none for the kinds every host takes).
struct PropagationTexts {
    const char* saving;
    const char* error;
    const char* edgeOnly;
};
ADMINCONSOLE_API PropagationTexts PropagationTextsOf(int kind);
// A log line: the target's name, ":  " and the text.
ADMINCONSOLE_API CString PropagationLogLine(const CString& target, const CString& text);
