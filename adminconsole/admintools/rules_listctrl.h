// CRulesListCtrl: the rule base list of the Rules tab. One row per rule in
// the order of the host's rule search, numbered by position; each row owns
// its rule record. It offers New, Update, Duplicate, Remove, Move Up, Move
// Down, Move To and Select All, loads the rules from the local copy of the
// host's core security file and writes the local rule files on save.
#pragma once

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <memory>
#include <vector>

#include "admintools/rule_dialogs.h"
#include "core/admintools/rule_list_model.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CAdminNodePropPage_VU;
class CTreeNode;

inline constexpr int IDR_RULES_MENU = 5033;

// The list's columns, by index; shown No. first.
enum RuleColumn : int {
    kRuleColEnabled = 0,
    kRuleColAccept,
    kRuleColStop,
    kRuleColNumber,
    kRuleColInUser,
    kRuleColInDomain,
    kRuleColInType,
    kRuleColTargetUser,
    kRuleColTargetDomain,
    kRuleColDescription,
    kRuleColumns,
};
ADMINCONSOLE_API const char* RuleColumnTitle(int column);
// The column index shown at each place, left to right.
ADMINCONSOLE_API std::vector<int> RuleColumnDisplayOrder();

class ADMINCONSOLE_API CRulesListCtrl : public wxListCtrl {
  public:
    CRulesListCtrl() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                long style = 0);
    ~CRulesListCtrl() override;

    int Init();
    int GetListValues(const CString& file);
    void SetCorvalenFiles(const CString& rules, const CString& login) {
        m_corvalen_security_file = rules;
        m_corvalen_login_file = login;
    }
    int Apply(int ruleFiles);
    int IsCommandEnabled(int id);
    int GetAlternativeRules(user_pair** out, int* count, const CString& file);
    // Runs a rule command (the page forwards its tool bar's).
    void OnCommand(int id);

    void AddRule();
    void UpdateRule();
    void OnRuleDuplicate();
    BOOL DeleteRule();
    void MoveByKeyUp();
    void MoveByKeyDown();
    void MoveRule();
    void OnSelectAll();
    void RefreshLines();
    // The context menu at a point of the list's client area.
    void ShowContextMenu(const wxPoint& at);
    // Whether the row's rule is on, as its Enabled cell shows it.
    bool IsRowEnabled(int row) const;
    void ToggleEnabled(int row);

    const RuleListModel& Model() const { return m_model; }
    std::vector<int> SelectedRows() const;
    int SelectionMark() const;
    void SelectOnly(int row);

    int m_modified = 0;
    // Set for an account that may not change the host's rule base: the
    // rules are shown only, and no command, key or click changes them.
    bool m_readOnly = false;
    CString m_security_file;
    CString m_corvalen_security_file;
    CString m_corvalen_login_file;
    CAdminNodePropPage_VU* m_users_page = nullptr;
    CTreeNode* m_node = nullptr;
    CString m_alternative_file;
    int m_use_alternative = 0;
    // Tests describe the host here instead of a node.
    std::unique_ptr<RuleHostFacts> m_testFacts;

  private:
    RuleHostFacts Facts() const;
    void SetLine(int row);
    void Redraw(const std::vector<int>& selected);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnActivated(wxListEvent& event);
    int ColumnAt(int x) const;
    int ShownColumn(int column) const;

    RuleListModel m_model;
    std::unique_ptr<wxImageList> m_images;
    bool m_clickInEnabled = false;
};
