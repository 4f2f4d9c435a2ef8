// The new-job wizard: a property sheet in wizard mode (CNewJob) that leads
// an operator through a simple upload, download or distribution job, page
// by page, and hands the values it collected to the job definition window
// when the operator presses Finish (ID_WIZFINISH). Every page paints a side
// image on its left and sets the sheet's Back, Next and Finish buttons from
// its fields; where Next and Back lead is the wizard's page flow.
#pragma once

#include <wx/bitmap.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>

#include "controls/property_page_large.h"
#include "core/jobdef/new_job_wizard_flow.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/property_sheet.h"
#include "ui/vocabulary.h"

class CNewJob;
class wxDatePickerCtrl;
class CClockPicker;

enum NewJobWizardId : int {
    IDI_NEW_JOB_WIZARD = 8012,
    // Welcome
    IDC_WIZ_WELCOME_HEADER = 1041,
    IDC_WIZ_WELCOME_TEXT = 1042,
    IDC_WIZ_WELCOME_MORE = 1626,
    // Job type
    IDC_WIZ_TYPE_HEADER = 1043,
    IDC_WIZ_UPLOAD_TEXT = 1000,
    IDC_WIZ_DOWNLOAD_TEXT = 1001,
    IDC_WIZ_DISTRIBUTION_TEXT = 1002,
    IDC_WIZ_UPLOAD = 1590,
    IDC_WIZ_DOWNLOAD = 1591,
    IDC_WIZ_DISTRIBUTION = 1592,
    // Download source credentials, source and target directories
    IDC_WIZ_DOWN_SOURCE_HEADER = 1044,
    IDC_WIZ_DOWN_SOURCE_TEXT = 1003,
    IDC_WIZ_DOWN_SOURCE_NOTE = 1045,
    IDC_WIZ_DOWN_EDGE_LABEL = 1004,
    IDC_WIZ_DOWN_EDGE = 1029,
    IDC_WIZ_DOWN_USER = 1030,
    IDC_WIZ_DOWN_PASSWORD = 1031,
    IDC_WIZ_DOWN_DOMAIN = 1032,
    IDC_WIZ_DOWN_USE_SSL = 1373,
    IDC_WIZ_DOWN_ADD_HEADER = 1046,
    IDC_WIZ_DOWN_SOURCE_DIR = 1033,
    IDC_WIZ_DOWN_TARGET_HEADER = 1047,
    IDC_WIZ_DOWN_TARGET_TEXT = 1009,
    IDC_WIZ_DOWN_TARGET_DIR = 1034,
    IDC_WIZ_DOWN_TARGET_BROWSE = 1035,
    // Upload and distribution source, credentials and target
    IDC_WIZ_SOURCE_HEADER = 1020,
    IDC_WIZ_SOURCE_TEXT = 1012,
    IDC_WIZ_SOURCE_DIR = 1021,
    IDC_WIZ_SOURCE_BROWSE = 1022,
    IDC_WIZ_TARGET_HEADER = 1048,
    IDC_WIZ_TARGET_TEXT = 1558,
    IDC_WIZ_TARGET_NOTE = 1567,
    IDC_WIZ_TARGET_DOMAIN_NOTE = 1079,
    IDC_WIZ_TARGET_EDGE_LABEL = 1597,
    IDC_WIZ_TARGET_EDGE = 1023,
    IDC_WIZ_TARGET_USER = 1024,
    IDC_WIZ_TARGET_PASSWORD = 1025,
    IDC_WIZ_TARGET_DOMAIN = 1026,
    IDC_WIZ_TARGET_USE_SSL = 1373,
    IDC_WIZ_TARGET_DIR = 1027,
    // Edges
    IDC_WIZ_EDGES_LIST = 1418,
    IDC_WIZ_EDGES_ADD = 1320,
    IDC_WIZ_EDGES_REMOVE = 1595,
    // Synchronization, scheduling, finish
    IDC_WIZ_LOGIC_HEADER = 1049,
    IDC_WIZ_MIRROR = 1593,
    IDC_WIZ_BACKUP = 1594,
    IDC_WIZ_SCHEDR_HEADER = 1050,
    IDC_WIZ_RUN_LATER = 1038,
    IDC_WIZ_SCHEDADD_HEADER = 1051,
    IDC_WIZ_DATE = 1039,
    IDC_WIZ_TIME = 1040,
    IDC_WIZ_SCHEDADD_TEXT = 1010,
    IDC_WIZ_JOBNAME_HEADER = 1052,
    IDC_WIZ_JOBNAME_TEXT = 1005,
    IDC_WIZ_JOBNAME_FEATURES = 1006,
    IDC_WIZ_JOBNAME_LINK = 1624,
};

// What every wizard page shares: its side image, its header's thin font,
// the sheet it belongs to, the page flow and the button rules.
class ADMINCONSOLE_API CWizPage : public CPropertyPageLarge {
  public:
    CWizPage(WizardPage page, int headerId, int image, int qmtImage = 0, int otherImage = 0);

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    CNewJob* GetWizard() const;
    WizardPage Page() const { return page_; }
    // The control that holds the page's title (0 for none).
    int HeaderId() const { return headerId_; }
    // Sets the sheet's buttons from the page's fields now.
    void UpdateButtons();

  protected:
    // The page's fields as the button rules read them.
    virtual WizardPageFields Fields() const;
    // What the page writes into the sheet on Next.
    virtual void StoreIntoSheet() {}
    CString TextOf(int id) const;
    void SetHeader(const CString& text);
    // Binds every edit and combo change of the page to UpdateButtons.
    void UpdateButtonsOnChanges();
    int JobType() const;

  private:
    void OnPaint(wxPaintEvent& event);
    int ImageId() const;

    WizardPage page_;
    int headerId_;
    int image_, qmtImage_, otherImage_;
    int shownImage_ = 0;
    wxBitmap bitmap_;
};

class ADMINCONSOLE_API CWizWelcome : public CWizPage {
  public:
    CWizWelcome();
    BOOL OnInitDialog() override;
};

class ADMINCONSOLE_API CWizUpDown : public CWizPage {
  public:
    CWizUpDown();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    int m_job = kWizUpload;

  protected:
    void StoreIntoSheet() override;
};

// The two credential pages: download source and upload or distribution
// target.
class ADMINCONSOLE_API CWizCredentialsPage : public CWizPage {
  public:
    CWizCredentialsPage(WizardPage page, int headerId, int image, int qmtImage, int otherImage,
                        int edgeId, int userId, int passwordId, int domainId, int sslId);
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    WizardCredentials m_credentials;

  protected:
    WizardPageFields Fields() const override;

  private:
    int edgeId_, userId_, passwordId_, domainId_, sslId_;
};

class ADMINCONSOLE_API CWizDownSource : public CWizCredentialsPage {
  public:
    CWizDownSource();
    BOOL OnInitDialog() override;
};

class ADMINCONSOLE_API CWizTarget : public CWizCredentialsPage {
  public:
    CWizTarget();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
};

// The four directory pages; two of them browse the controller.
class ADMINCONSOLE_API CWizDirectoryPage : public CWizPage {
  public:
    CWizDirectoryPage(WizardPage page, int headerId, int image, int qmtImage, int otherImage,
                      int directoryId, int browseId = 0, const char* browseCaption = nullptr,
                      const char* browseTitle = nullptr);
    void DoDataExchange(ui::DataExchange& dx) override;
    CString m_directory;
    void OnBrowse();

  protected:
    WizardPageFields Fields() const override;

  private:
    int directoryId_;
    int browseId_;
    const char* browseCaption_;
    const char* browseTitle_;
};

class ADMINCONSOLE_API CWizDownAdd : public CWizDirectoryPage {
  public:
    CWizDownAdd();
    BOOL OnInitDialog() override;
};

class ADMINCONSOLE_API CWizDownTarget : public CWizDirectoryPage {
  public:
    CWizDownTarget();
    BOOL OnInitDialog() override;
};

class ADMINCONSOLE_API CWizSource : public CWizDirectoryPage {
  public:
    CWizSource();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
};

class ADMINCONSOLE_API CWizTargetA : public CWizDirectoryPage {
  public:
    CWizTargetA();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
};

// The distribution's edges.
class ADMINCONSOLE_API CWizDistributionEdgesPage : public CWizPage {
  public:
    CWizDistributionEdgesPage();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    wxListCtrl* List() const;
    CString m_edge;
    void OnAdd();
    void OnRemove();
    // The end of an in-place edit of `row`: TRUE when the new text is taken.
    BOOL RenameRow(long row, const CString& text, bool cancelled);
    void UpdateEdgeButtons();

  protected:
    WizardPageFields Fields() const override;
    void StoreIntoSheet() override;

  private:
    CStringArray Rows() const;
    void OnEndLabelEdit(wxListEvent& event);
};

class ADMINCONSOLE_API CWizLogic : public CWizPage {
  public:
    CWizLogic();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    int m_logic = 0;

  protected:
    void StoreIntoSheet() override;
};

class ADMINCONSOLE_API CWizSchedr : public CWizPage {
  public:
    CWizSchedr();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    int m_run_later = 0;

  protected:
    void StoreIntoSheet() override;
};

class ADMINCONSOLE_API CWizSchedAdd : public CWizPage {
  public:
    CWizSchedAdd();
    BOOL OnInitDialog() override;
    // The time value made from the pickers when the page was left with Next.
    int m_run_time = 0;
    wxDatePickerCtrl* DatePicker() const { return date_; }
    CClockPicker* TimePicker() const { return time_; }  // "H:mm"

  protected:
    void StoreIntoSheet() override;

  private:
    wxDatePickerCtrl* date_ = nullptr;
    CClockPicker* time_ = nullptr;
    SYSTEMTIME proposed_{};
};

class ADMINCONSOLE_API CWizJobname : public CWizPage {
  public:
    CWizJobname();
    BOOL OnInitDialog() override;
};

// The address the finish page's link shows: HKLM SOFTWARE\Vantorix
// SupportSite, "http://www.vantorix.com" when unset.
ADMINCONSOLE_API CString WizardSupportSite();

class ADMINCONSOLE_API CNewJob : public ui::PropertySheet {
  public:
    CNewJob(const CString& caption, wxWindow* parent = nullptr, int selectPage = 0);
    ~CNewJob() override;

    // Makes the sheet (minimise box, small icon) and runs it.
    int DoModal() override;
    BOOL CreateWizard();
    // Takes the pages' values into the sheet and hands them over.
    WizardResults GetWizardResults();

    int m_job_type = kWizUpload;
    int m_j5 = FALSE;
    int m_run_later = 0;
    int m_synchronization = 0;
    CString m_edge, m_user, m_password, m_domain, m_target_dir, m_source_dir;
    int m_start_time = 0;
    CStringArray m_edges;

    CWizWelcome m_welcome;
    CWizUpDown m_up_down;
    CWizDownSource m_down_source;
    CWizDownAdd m_down_add;
    CWizDownTarget m_down_target;
    CWizSource m_source;
    CWizTarget m_target;
    CWizDistributionEdgesPage m_edges_page;
    CWizTargetA m_target_a;
    CWizLogic m_logic;
    CWizSchedr m_schedr;
    CWizSchedAdd m_sched_add;
    CWizJobname m_jobname;
};
