// "Distribution Preview" (template 312): the previews of a unicast
// distribution that waits for confirmation, edge by edge. Every edge's
// lists are fetched at the start; the selected edge's source and target
// trees show in the preview panes, each edge keeping its own pair and its
// edits. Confirm uploads the edited edges' lists and then confirms the
// distribution once; when an edge's lists could not be saved or uploaded
// the operator is asked first, since that edge would run as fetched.
#pragma once

#include <memory>
#include <vector>

#include "distributions/preview_calls.h"
#include "distributions/preview_dialog.h"

class wxListCtrl;
class wxListEvent;

enum PreviewDistributionId : int {
    IDD_DISTRIBUTION_PREVIEW = 312,
    IDC_DP_EDGES_GROUP = 1549,
    IDC_DP_EDGES = 1418,
    IDC_DP_RESET_EDGE = 1000,
    IDC_DP_RESET_ALL = 1152,
    IDC_DP_HELP = 1151,
};

// One edge of the distribution with its lists and, once shown, its trees.
class ADMINCONSOLE_API CPreviewObject {
  public:
    ~CPreviewObject();
    CString m_jobId;
    CString m_name;
    FetchedLists m_lists;
    CString m_targetDirectory;
    CMyPreview* m_sourceTree = nullptr;
    CMyPreview* m_targetTree = nullptr;
    bool HasTrees() const { return m_sourceTree != nullptr && m_targetTree != nullptr; }
    bool IsEdited() const;
    void DestroyTrees();
};

class ADMINCONSOLE_API CPreviewDistributionDlg : public CPreviewDialog {
  public:
    explicit CPreviewDistributionDlg(wxWindow* parent = nullptr);
    ~CPreviewDistributionDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void LoadTrees() override;

    // Shows the edge of a row of the edge list.
    void ShowEdge(long row);
    void OnResetAll();
    wxListCtrl* GetEdgeList() const;
    CPreviewObject* ObjectOfRow(long row) const;

  private:
    void FillEdgeList();
    void CleanUp();
    void LayoutEdges();
    void OnEdgeSelected(wxListEvent& event);
    void OnResetEdgeButton(wxCommandEvent& event);
    void OnResetAllButton(wxCommandEvent& event);
    void OnHelp74(wxCommandEvent& event);
    void OnSwallowCommand(wxCommandEvent& event);
    void OnSwallowUpdate(wxUpdateUIEvent& event);
    void OnSizeEdges(wxSizeEvent& event);

    std::vector<std::unique_ptr<CPreviewObject>> m_objects;  // by row item data
    int m_edgeGroupBottomMargin = 0;

    wxDECLARE_EVENT_TABLE();
};
