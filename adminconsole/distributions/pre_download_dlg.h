// A distribution's pre-distribution downloads: download jobs that bring
// files from a satellite to the center before the distribution sends them
// out. The dialog keeps the list the caller hands it (a copy of the
// distribution's, kept by the caller only after OK): it adds, renames,
// removes and edits the downloads, each defined in the download dialog's
// pre-download variant. Names are compared without case; the list shows
// them sorted by the locale's case-sensitive order.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/conf_handle_object.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class CReplicationDoc;
class wxCommandEvent;
class wxKeyEvent;
class wxListCtrl;
class wxListEvent;
class wxUpdateUIEvent;

enum PreDownloadDialogId : int {
    IDD_PRE_DOWNLOAD = 309,
    IDC_PRE_DOWNLOAD_LIST = 1418,
    IDC_PRE_DOWNLOAD_NEW = 1414,
    IDC_PRE_DOWNLOAD_RENAME = 1417,
    IDC_PRE_DOWNLOAD_REMOVE = 1416,
    IDC_PRE_DOWNLOAD_UPDATE = 1320,
    IDC_PRE_DOWNLOAD_HELP = 1523,
    ID_PRE_DOWNLOAD_SELECT_ALL = 32884,
};

inline constexpr int kPreDownloadHelp = 72;

class ADMINCONSOLE_API CPreDownloadDlg : public ui::Dialog {
  public:
    explicit CPreDownloadDlg(wxWindow* parent = nullptr);

    // The caller's list, not owned: entries are added, renamed and deleted
    // in it directly.
    CConfObjList* m_list = nullptr;
    int m_read_only = 0;
    // New downloads start as a copy of the distribution's core job; none:
    // the user's download defaults.
    CConfHandleObject* m_core_config = nullptr;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnNew();
    void OnRename();
    void OnRemove();
    void OnUpdate();
    void SelectAll();

    // The list control's names in their rows' order.
    std::vector<CString> GetNames() const;

  private:
    wxListCtrl* List() const;
    int FirstSelected() const;
    int SelectedCount() const;
    bool NameExists(const CString& name, int skippedRow) const;
    // Sorts the rows by name; `keep` is the name to select afterwards.
    void SortItems(const CString& keep = CString());
    // The download dialog on the document; its result.
    int RunDownloadDialog(CReplicationDoc& document);
    // An edge configuration object made from the document, or null after
    // its failure was shown.
    std::unique_ptr<CConfHandleObject> ObjectFromDocument(CReplicationDoc& document);
    void FocusList(const CString& select);

    void OnButton(wxCommandEvent& event);
    void OnListKey(wxKeyEvent& event);
    void OnHelpKey(wxKeyEvent& event);
    void OnActivated(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);

    wxDECLARE_EVENT_TABLE();
};
