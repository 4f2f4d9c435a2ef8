// "Preview" (template 202): the source list and the target list of one job
// waiting for confirmation, side by side in two preview trees under a
// colour legend, with each side's totals. Confirm saves both edited lists
// back into their files; a list that cannot be saved keeps the dialog open.
// Cancel leaves the files as they were. The callers fetch the lists and
// send the confirmation; this dialog only shows and edits.
#pragma once

#include <wx/timer.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "distributions/my_preview.h"
#include "ui/dialog.h"

class CProgressDlg;
class CQueryDoc;

enum PreviewDialogId : int {
    IDD_PREVIEW = 202,
    IDC_PREVIEW_LEGEND = 1149,
    IDC_LEGEND_IGNORE = 1144,
    IDC_LEGEND_TRANSFER = 1145,
    IDC_LEGEND_REPLACE = 1153,
    IDC_LEGEND_PERMISSIONS = 1146,
    IDC_LEGEND_PRE_DELETION = 1147,
    IDC_LEGEND_POST_DELETION = 1150,
    IDC_PREVIEW_GROUP = 1546,
    IDC_PREVIEW_SOURCE_LABEL = 1148,
    IDC_PREVIEW_TARGET_LABEL = 1005,
    IDC_PREVIEW_SOURCE_TREE = 1622,
    IDC_PREVIEW_TARGET_TREE = 1621,
    IDC_PREVIEW_CONFIRM = 1548,
    IDC_PREVIEW_CANCEL = 1547,
    IDC_PREVIEW_RESET = 1000,
    IDC_PREVIEW_HELP = 1143,
    IDT_PREVIEW_LOAD = 5,
    IDI_PREVIEW = 248,
};

class ADMINCONSOLE_API CPreviewDialog : public ui::Dialog {
  public:
    explicit CPreviewDialog(wxWindow* parent = nullptr);
    CPreviewDialog(int templateId, wxWindow* parent);
    ~CPreviewDialog() override;

    void SetData(const CString& jobId, const CString& sourceRoot, const CString& targetRoot,
                 const CString& sourceFile, const CString& targetFile,
                 const CQueryDoc* caller = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    // The load that the timer runs once the dialog is on the screen.
    virtual void LoadTrees();
    // Reset: asks, then reloads both trees from their unchanged files.
    void OnReset();
    BOOL IsLoaded() const { return m_loaded; }
    CMyPreview* GetSourceTree() const { return m_sourceTree; }
    CMyPreview* GetTargetTree() const { return m_targetTree; }
    CString GetSourceTotals() const { return m_sourceTotals; }
    CString GetTargetTotals() const { return m_targetTotals; }
    wxTimer& GetLoadTimer() { return m_loadTimer; }

  protected:
    // A new pair of trees in the given places (the source's and the
    // target's); null when one cannot be made.
    CMyPreview* MakeTree(int id, const wxRect& place);
    // Loads the current pair under one progress window; FALSE when either
    // list failed or the operator cancelled.
    BOOL LoadCurrentPair();
    void ShowTotals();
    void ResetCurrentPair();
    void LayoutPreview();
    // The place the base's layout gives each tree.
    wxRect SourcePlace() const;
    wxRect TargetPlace() const;
    void OnPartnerToggle(wxCommandEvent& event);
    void OnTotals(wxCommandEvent& event);
    void OnLoadTimer(wxTimerEvent& event);
    void PaintLegend();

    CString m_jobId;
    CString m_sourceRoot;
    CString m_targetRoot;
    CString m_sourceFile;
    CString m_targetFile;
    const CQueryDoc* m_caller = nullptr;
    CString m_legend[6];
    CString m_sourceTotals;
    CString m_targetTotals;
    CMyPreview* m_sourceTree = nullptr;
    CMyPreview* m_targetTree = nullptr;
    BOOL m_loaded = FALSE;
    CString m_caption = "Preview";
    // The margins the groups keep to the client's right and bottom edges.
    int m_legendRightMargin = 0;
    int m_groupRightMargin = 0;
    int m_groupBottomMargin = 0;
    wxTimer m_loadTimer;

  private:
    void OnSizeEvent(wxSizeEvent& event);
    void OnUpdateConfirm(wxUpdateUIEvent& event);
    void OnConfirmButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnResetButton(wxCommandEvent& event);
    void OnHelpButton(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
