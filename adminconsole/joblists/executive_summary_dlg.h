// The Monitor window of a job ("Job [%s] - Monitor"): the job's summary
// tree (the job and the edges it fans out to) on the left, the tree of the
// run its summary names as the last archived one on the right, a splitter
// between them, and Report, Regenerate, Previous Job and Close.
//
// It runs as the main window of the executive summary window thread
// (CNewReport); closing it asks that thread to end with a reply to the
// window that opened it.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>

#include "controls/pptooltip.h"
#include "controls/splitter_wnd.h"
#include "core/joblists/executive_summary_model.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "joblists/new_report.h"
#include "shell/thread_info.h"
#include "ui/dialog.h"

struct conf_handle;

enum ExecutiveSummaryDlgId : int {
    IDD_EXECUTIVE_SUMMARY = 8001,
    IDI_EXECUTIVE_SUMMARY = 8002,
    IDB_SUMMARY_TREE_IMAGES = 177,
    IDC_SUMMARY_CURRENT_TREE = 30028,
    IDC_SUMMARY_PREVIOUS_TREE = 30029,
    IDC_SUMMARY_PREVIOUS_BUTTON = 30030,
    IDC_SUMMARY_REPORT = 30031,
    IDC_SUMMARY_REGENERATE = 30032,
    IDC_SUMMARY_PREVIOUS_LABEL = 30045,
    IDC_SUMMARY_SPLITTER = 1006,
};

// Opens (or raises) the job details window of a node's job; the details
// windows install it. Without one a double click only traces.
using SummaryDetailsOpener = std::function<void(const SummaryNode& node, wxWindow* tree)>;
ADMINCONSOLE_API SummaryDetailsOpener SetSummaryDetailsOpener(SummaryDetailsOpener opener);

// One tree item's node.
class ADMINCONSOLE_API CESTreeNode : public wxTreeItemData {
  public:
    explicit CESTreeNode(SummaryNode node) : m_node(std::move(node)) {}
    const SummaryNode& Node() const { return m_node; }
    BOOL OpenDetails(wxWindow* tree) const;

  private:
    SummaryNode m_node;
};

class ADMINCONSOLE_API CExecutiveSummaryTreeCtrl : public wxTreeCtrl {
  public:
    CExecutiveSummaryTreeCtrl();
    ~CExecutiveSummaryTreeCtrl() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size, long style);

    // Fetches the summary of the tree's job and reads it; FALSE after the
    // error box.
    BOOL GetCFData();
    // Builds the nodes from what was read under the root.
    BOOL AddTreeLevel();
    wxTreeItemId InsertNewItem(const wxTreeItemId& parent, const SummaryNode& node);
    void DeleteChildren();
    BOOL SetJobToolTip(const wxTreeItemId& item);
    void HideToolTip();

    CString m_jobId;
    int m_tooltipDirection = 0;
    const ExecutiveSummaryData& Data() const { return m_data; }
    CPPToolTip& Tooltip() { return m_tooltip; }

  protected:
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

  private:
    void ApplyLooks(const wxTreeItemId& item, const SummaryNode& node);
    wxTreeItemId ItemAt(const wxPoint& where) const;
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    CString m_localFile;
    conf_handle* m_handle = nullptr;
    ExecutiveSummaryData m_data;
    std::unique_ptr<wxImageList> m_images;
    CPPToolTip m_tooltip;
    BOOL m_tooltipShown = FALSE;
};

class ADMINCONSOLE_API CExecutiveSummaryDlg : public ui::Dialog, public ExecutiveSummaryWindow {
  public:
    CExecutiveSummaryDlg();
    ~CExecutiveSummaryDlg() override;

    void SetJobId(const CString& jobId) { m_jobId = jobId; }
    void SetThreadInfo(const std::shared_ptr<CThreadInfo>& record) { m_record = record; }

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    // ExecutiveSummaryWindow
    wxDialog* GetWindow() override { return this; }
    BOOL OpenWindow() override;
    void CleanUp() override;

    void OnButtonPrev();
    void OnButtonReport();
    void OnButtonRegenerate();

    CExecutiveSummaryTreeCtrl& CurrentTree() { return m_currentTree; }
    CExecutiveSummaryTreeCtrl& PreviousTree() { return m_previousTree; }
    ThreadList& Viewers() { return m_threads; }

  private:
    void OnSize(wxSizeEvent& event);
    void LoadTree(CExecutiveSummaryTreeCtrl& tree);

    std::weak_ptr<CThreadInfo> m_record;
    CString m_jobId;
    BOOL m_cleanupDone = FALSE;
    ThreadList m_threads;
    CxSplitterWnd m_splitter;
    wxSize m_lastSize;
    CExecutiveSummaryTreeCtrl m_previousTree;
    CExecutiveSummaryTreeCtrl m_currentTree;
};
