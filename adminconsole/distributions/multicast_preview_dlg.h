// "Multicast Preview" (template 316): the files a waiting multicast
// distribution will send on the left, the selected file's edges on the
// right. The operator ignores whole files or excludes single edges of a
// file; Confirm sends the edited list (or, without edits, a plain
// confirmation) and Cancel sends nothing.
#pragma once

#include <wx/imaglist.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/splitter_wnd.h"
#include "core/distributions/multicast_list.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

class CQueryDoc;
class wxListCtrl;
class wxListEvent;

enum MulticastPreviewId : int {
    IDD_MULTICAST_PREVIEW = 316,
    IDC_MC_SOURCE_GROUP = 1550,
    IDC_MC_SOURCE_LIST = 1420,
    IDC_MC_SPLITTER = 1006,
    IDC_MC_EDGES_GROUP = 1551,
    IDC_MC_EDGES_LIST = 1419,
    IDC_MC_RESET = 1001,
    IDC_MC_HELP = 1151,
    ID_MC_TOGGLE_FILES = 1619,
    ID_MC_TOGGLE_EDGES = 32833,
};

class ADMINCONSOLE_API CMulticastPreviewDlg : public ui::Dialog {
  public:
    explicit CMulticastPreviewDlg(wxWindow* parent = nullptr);
    ~CMulticastPreviewDlg() override;

    // The list file is named by the fetch.
    void SetData(const CString& jobId, const CString& sourceDirectory, const CQueryDoc* record);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The selected files take the opposite of the first one's flag.
    void ToggleFiles();
    // The selected edges of the selected file take the opposite of the
    // first selected edge's flag.
    void ToggleEdges();
    void SelectAllEdges();
    // Reset: asks, then shows the list as fetched (the edits stay noted).
    void OnReset();
    // The file or edge menu at a row, as a click or the keyboard opens it.
    void OpenFileMenu(long row, const wxPoint& at);
    void OpenEdgeMenu(long row, const wxPoint& at);

    wxListCtrl* GetSourceList() const;
    wxListCtrl* GetEdgesList() const;
    BOOL IsModified() const { return m_modified; }
    const CString& GetListFile() const { return m_listFile; }
    // The file object of a source row (null when there is none).
    const CMCListObject* FileOfRow(long row) const;
    void ShowEdges();

  private:
    void FetchAndLoad();
    void LoadFile();
    void ClearRows();
    void SetupColumns();
    BOOL WriteList(const std::string& text);
    std::vector<long> SelectedRows(wxListCtrl* list) const;
    CMCListObject* SelectedFile() const;
    void OnSourceSelected(wxListEvent& event);
    void OnSourceRightClick(wxListEvent& event);
    void OnEdgesRightClick(wxListEvent& event);
    void OnKeys(wxKeyEvent& event);
    void OnToggleFiles(wxCommandEvent& event);
    void OnToggleEdges(wxCommandEvent& event);
    void OnResetButton(wxCommandEvent& event);
    void OnHelpButton(wxCommandEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnDestroyWindow(wxWindowDestroyEvent& event);

    CString m_jobId;
    CString m_sourceDirectory;
    const CQueryDoc* m_record = nullptr;
    CString m_listFile;
    BOOL m_loaded = FALSE;
    BOOL m_modified = FALSE;
    std::vector<std::unique_ptr<CMCListObject>> m_files;  // one a source row, by item data
    std::unique_ptr<wxImageList> m_images;
    CxSplitterWnd m_splitter;

    wxDECLARE_EVENT_TABLE();
};
