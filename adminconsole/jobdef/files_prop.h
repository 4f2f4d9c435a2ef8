// A job's "Files" page: the Include and Exclude tabs, each with its file
// specification list, and the job's filter options. The tabs use the old
// or the new file-specification form, chosen by the controller's version
// (the new form above 2.014 and offline), and write the other form's keys
// empty. File specifications are stored as typed: keeping them inside the
// source directory is the job engine's concern.
#pragma once

#include "controls/button_st.h"
#include "controls/property_page_large.h"
#include "controls/tab_ctrl.h"
#include "controls/tab_page.h"
#include "core/shell/console_api.h"
#include "jobdef/files_listctrl.h"
#include "jobdef/job_prop_sheet.h"
#include "ui/vocabulary.h"

class CReplicationDoc;
class CCommunication;
class JobPageDistribution;

enum FilesPageIds : int {
    IDD_FILES_PROP = 8015,
    IDD_TAB_EXCLUDE = 8016,
    IDD_TAB_INCLUDE = 8017,
    IDC_FILES_TAB = 30107,
    IDC_FILTER_OPTIONS_GROUP = 1349,
    IDC_IGNORE_UNIX_HIDDEN = 1211,
    IDC_IGNORE_WINDOWS_INVALID = 1379,
    IDC_DUPLICATE_NAMES = 1214,
    IDC_DUPLICATE_NAMES_LABEL = 30108,
    IDC_INCLUDE_LIST = 29044,
    IDC_INCLUDE_BROWSE = 29045,
    IDC_INCLUDE_ADD = 29042,
    IDC_INCLUDE_REMOVE = 29043,
    IDC_INCLUDE_LABEL = 1567,
    IDC_ALL_FILES = 1097,
    IDC_INCLUDE_RECURSIVE = 1098,
    IDC_EXCLUDE_LIST = 29046,
    IDC_EXCLUDE_BROWSE = 29049,
    IDC_EXCLUDE_ADD = 29047,
    IDC_EXCLUDE_REMOVE = 29048,
    IDC_EXCLUDE_LABEL = 1571,
};

// The browse option word of both tabs.
inline constexpr unsigned kFilesBrowseOptions = 186 | 0x3C00;

// The file specification check of a new-form list's selected row: a slash
// under a backslash separator, or a non-recursive part that does not end
// with the separator while both parts are filled. Fails the exchange after
// its message (or, for the last, unless the operator chose to clear the
// part).
ADMINCONSOLE_API void DDV_FileSpecification(ui::DataExchange* pDX, int listId, CFilesListCtrl& list,
                                            wxWindow* page);

// What both tabs share: the document, the list, its buttons and the
// browsing root.
class ADMINCONSOLE_API CFilesTab : public CTabPageES {
  public:
    CFilesTab(const ui::DialogTemplate& dialogTemplate, const char* caption, const char* traceName);

    void SetDocument(CReplicationDoc* document) { m_document = document; }
    CReplicationDoc* GetDocument() const { return m_document; }
    // A distribution's tab browses its source directory, read from the
    // distribution's own file, instead of the job document's.
    void SetDistribution(const JobPageDistribution* distribution) { m_distribution = distribution; }
    CFilesListCtrl& List() { return m_list; }
    // The form in use, decided from the connection now.
    BOOL UsesNewForm() const;
    void InitBrowserRootDirectory();
    virtual void OnOK() = 0;

    CReplicationDoc* m_document = nullptr;
    const JobPageDistribution* m_distribution = nullptr;
    CFilesListCtrl m_list;
    CButtonST m_browse;
    CButtonST m_add;
    CButtonST m_remove;

  protected:
    void ExchangeListAndButtons(ui::DataExchange& dx, int listId, int browseId, int addId,
                                int removeId);
    conf_handle* Handle() const;
    void AttachButtons(const char* itemName);
    void SetUpList(BOOL newForm);
    void OnBrowse(const char* title);
    void FailInit();
    void FailSave();
    void FocusFirstRow();

    const char* caption_;
    const char* traceName_;
    BOOL newForm_ = TRUE;
};

class ADMINCONSOLE_API CTabInclude : public CFilesTab {
  public:
    CTabInclude();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL ValidatePage() override;
    void OnOK() override;

    int m_all_files = 0;
    int m_recursive = 0;
    CString m_specifications;

  private:
    void ApplyAllFiles();
};

class ADMINCONSOLE_API CTabExclude : public CFilesTab {
  public:
    CTabExclude();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
};

class ADMINCONSOLE_API CFilesProp : public CJobPage {
  public:
    CFilesProp();
    ~CFilesProp() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnKillActive() override;
    void OnOK() override;
    // The page of a distribution's sheet: the tabs browse its source.
    void SetDistribution(const JobPageDistribution* distribution);

    BOOL m_view_only = FALSE;
    int m_ignore_unix_hidden = 0;
    int m_ignore_windows_invalid = 0;
    int m_duplicate_names = -1;
    CTabCtrlES m_tab;
    CTabInclude m_include;
    CTabExclude m_exclude;

  private:
    void ApplyLayout();
    void ShortenFilterGroup();
};
