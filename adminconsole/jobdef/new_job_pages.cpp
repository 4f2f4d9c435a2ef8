/*
 * Runs the pages of the new-job wizard and carries the user's choices from one page to the next.
 * The CNewJob sheet is the shared state: the job type, the synchronization type and the run-later
 * choice are stored there and steer headers, pictures and page order, while credentials,
 * directories and the run time stay in members of their pages. On Next, UpdateData moves the
 * controls into the page's members, StoreIntoSheet passes them on, and only then is the following
 * page chosen. The Next and Back buttons follow a separate path, in which Fields() reads the live
 * controls. Overrides of OnInitDialog and OnSetActive call their base class, which does the common
 * work.
 */
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "baselib.h"
#include "controls/clock_picker.h"
#include "controls/hyper_link.h"
#include "controls/remote_dir_dialog.h"
#include "controls/resource_loader.h"
#include "core/admintools/remote_dir_model.h"
#include "core/jobdef/schedutil.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/new_job_sheet.h"
#include "jobdef/satellite_platform.h"
#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/console_titles.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

bool NewJobPageTemplatesRegistered();

namespace {

bool Connected() {
    return JobCalls().centerConnected() != FALSE;
}

// Without a communication object the name is empty, so the error message in OnBrowse can still be
// built.
CString CenterName() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr ? communication->m_server : CString();
}

// The result is null both when the page has no such control and when the control is of another
// type, so callers have to test it.
template <typename Control>
Control* Item(const CWizPage* page, int id) {
    return dynamic_cast<Control*>(page->GetDlgItem(id));
}

void ShowItem(const CWizPage* page, int id, bool show) {
    if (wxWindow* item = page->GetDlgItem(id)) item->Show(show);
}

// The combo's first satellite, when the controller reported any.
void FillEdges(CWizPage* page, int comboId) {
    auto* combo = Item<wxComboBox>(page, comboId);
    if (combo == nullptr) return;
    FillSatellitesCombo(combo);
    // The check is needed because index 0 is not valid in an empty combo. SetSelection sends no
    // event, so the buttons are not updated here but when the page becomes active.
    if (combo->GetCount() > 0) combo->SetSelection(0);
}

// Replaces a template placeholder with a control made in its place.
template <typename Make>
auto ReplacePlaceholder(CWizPage* page, int id, Make make) {
    wxWindow* placeholder = page->GetDlgItem(id);
    // decltype finds the pointer type that make returns without calling it. A page without the
    // placeholder thus yields a null pointer of the right type, and make is never run.
    decltype(make(placeholder)) made = nullptr;
    if (placeholder == nullptr) return made;
    made = make(placeholder);
    // A new child goes to the end of the tab order. Moved behind the placeholder, it comes right
    // after its label, as the template has it. The placeholder must live until its place and its
    // spec have been taken over, so Destroy comes last; until then two children share the id.
    made->MoveAfterInTabOrder(placeholder);
    ui::SetControlSpec(made, ui::ControlSpecOf(placeholder));
    placeholder->Destroy();
    return made;
}

}  // namespace

// ---- CWizPage ---------------------------------------------------------------

CWizPage::CWizPage(WizardPage page, int headerId, int image, int qmtImage, int otherImage)
    : CPropertyPageLarge(page),
      page_(page),
      headerId_(headerId),
      image_(image),
      qmtImage_(qmtImage),
      otherImage_(otherImage) {
    (void)NewJobPageTemplatesRegistered();
    // Binding in the base class gives every page its side image without code of its own.
    Bind(wxEVT_PAINT, &CWizPage::OnPaint, this);
}

// Null when the page is in no sheet or in a sheet of another class; the callers check for that.
CNewJob* CWizPage::GetWizard() const {
    return dynamic_cast<CNewJob*>(GetSheet());
}

// A page without a wizard counts as an upload page, so headers and pictures still have a defined
// state.
int CWizPage::JobType() const {
    CNewJob* wizard = GetWizard();
    return wizard != nullptr ? wizard->m_job_type : kWizUpload;
}

// wxTextEntry is not derived from wxWindow but is a second base of text fields and combos, so only
// a dynamic_cast gets from one to the other. For such controls the typed text is returned, for
// others the label, and for a missing id an empty string.
CString CWizPage::TextOf(int id) const {
    wxWindow* item = GetDlgItem(id);
    if (auto* entry = dynamic_cast<wxTextEntry*>(item)) return entry->GetValue();
    return item != nullptr ? item->GetLabel() : CString();
}

void CWizPage::SetHeader(const CString& text) {
    if (wxWindow* header = GetDlgItem(headerId_)) header->SetLabel(text);
}

BOOL CWizPage::OnInitDialog() {
    CPropertyPageLarge::OnInitDialog();
    // A header id of 0 stands for a page without a header.
    if (headerId_ != 0) SetThinFont(this, headerId_);
    return TRUE;
}

// The job type takes precedence over the edition, and 0 means that a page has no such variant.
// CWizSource passes 155, 343 and 328: a distribution job shows 328 in both editions, an upload
// shows 155 when m_j5 is set and 343 otherwise.
int CWizPage::ImageId() const {
    CNewJob* wizard = GetWizard();
    if (otherImage_ != 0 && JobType() != kWizUpload) return otherImage_;
    if (qmtImage_ != 0 && (wizard == nullptr || !wizard->m_j5)) return qmtImage_;
    return image_;
}

void CWizPage::OnPaint(wxPaintEvent& /*event*/) {
    // The paint DC has to be created even if nothing is drawn, since on Windows it validates the
    // region; without it the paint event would come again and again.
    wxPaintDC dc(this);
    int wanted = ImageId();
    // The bitmap is kept between paints and loaded again only when another image is wanted, for
    // instance after the user went back and changed the job type. After a failed load bitmap_ is
    // not OK, so the next paint tries again.
    if (wanted != shownImage_ || !bitmap_.IsOk()) {
        CResourceLoader loader;
        bitmap_ = loader.LoadImage(wanted, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
        shownImage_ = wanted;
    }
    if (!bitmap_.IsOk()) {
        new_dbg_str(kConsoleTraceMask, "PaintBitmap: no bitmap %d (%s:%d)\n", wanted, __FILE__,
                    __LINE__);
        return;
    }
    dc.DrawBitmap(bitmap_, 0, 0);
}

// The job type may have changed since the page was last shown, so buttons and picture are brought
// up to date at each activation.
BOOL CWizPage::OnSetActive() {
    CPropertyPageLarge::OnSetActive();
    UpdateButtons();
    Refresh();
    return TRUE;
}

// The overrides start from this result and add the texts of their own controls, so the job type is
// set in one place.
WizardPageFields CWizPage::Fields() const {
    WizardPageFields fields;
    fields.jobType = JobType();
    return fields;
}

void CWizPage::UpdateButtons() {
    if (ui::PropertySheet* sheet = GetSheet()) {
        sheet->SetWizardButtons(WizardPageButtons(page_, Fields()));
    }
}

void CWizPage::UpdateButtonsOnChanges() {
    // Command events travel from a control up to its parents, so one binding on the page covers
    // all its text fields and combos. Skip lets other handlers see the event too.
    auto update = [this](wxCommandEvent& event) {
        UpdateButtons();
        event.Skip();
    };
    Bind(wxEVT_TEXT, update);
    Bind(wxEVT_COMBOBOX, update);
}

// The order matters: JobType() and m_run_later are read from the sheet, which has the user's
// choice only after StoreIntoSheet. If Download is picked on the type page, the next page is
// already looked up for a download.
int CWizPage::OnWizardNext() {
    UpdateData(TRUE);
    StoreIntoSheet();
    CNewJob* wizard = GetWizard();
    WizardPage next =
        WizardNextPage(page_, JobType(), wizard != nullptr && wizard->m_run_later != 0);
    // As in MFC, -1 keeps the wizard on this page; any other value is the id of the page to show.
    return next == kWizNoPage ? -1 : next;
}

// Going back stores nothing. The sheet keeps what the last Next put there, and the edits stay in
// the page's controls.
int CWizPage::OnWizardBack() {
    CNewJob* wizard = GetWizard();
    WizardPage back =
        WizardBackPage(page_, JobType(), wizard != nullptr && wizard->m_run_later != 0);
    return back == kWizNoPage ? -1 : back;
}

// ---- the pages ----------------------------------------------------------------

CWizWelcome::CWizWelcome() : CWizPage(kWizWelcome, IDC_WIZ_WELCOME_HEADER, 154) {}

BOOL CWizWelcome::OnInitDialog() {
    CWizPage::OnInitDialog();
    if (!IsJ5Console()) {
        SetHeader("QMT - Vantorix Deployment Suite");
        ReplaceWindowTextJ5ToQMT(IDC_WIZ_WELCOME_TEXT, this);
        ReplaceWindowTextJ5ToQMT(IDC_WIZ_WELCOME_MORE, this);
    }
    return TRUE;
}

CWizUpDown::CWizUpDown() : CWizPage(kWizUpDown, IDC_WIZ_TYPE_HEADER, 332, 153) {}

BOOL CWizUpDown::OnInitDialog() {
    CWizPage::OnInitDialog();
    if (!IsJ5Console()) {
        // The button is hidden but not removed, so the positions in the radio group, and with them
        // the values of m_job, stay the same in both editions.
        ShowItem(this, IDC_WIZ_DISTRIBUTION, false);
        ShowItem(this, IDC_WIZ_DISTRIBUTION_TEXT, false);
        ReplaceWindowChildrenTextJ5ToQMT(this);
    }
    return TRUE;
}

void CWizUpDown::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_WIZ_UPLOAD, m_job);
}

void CWizUpDown::StoreIntoSheet() {
    if (CNewJob* wizard = GetWizard()) wizard->m_job_type = m_job;
}

// The control ids come from the derived class, so one exchange and one set of fields serve both
// the download source and the upload target, whose templates use different ids.
CWizCredentialsPage::CWizCredentialsPage(WizardPage page, int headerId, int image, int qmtImage,
                                         int otherImage, int edgeId, int userId, int passwordId,
                                         int domainId, int sslId)
    : CWizPage(page, headerId, image, qmtImage, otherImage),
      edgeId_(edgeId),
      userId_(userId),
      passwordId_(passwordId),
      domainId_(domainId),
      sslId_(sslId) {
    // A new job reaches its satellite under TLS when the console reaches
    // the center so.
    m_credentials.useSsl = CenterSessionUsesTls();
    UpdateButtonsOnChanges();
}

BOOL CWizCredentialsPage::OnInitDialog() {
    CWizPage::OnInitDialog();
    FillEdges(this, edgeId_);
    // This brings the edge preselected by FillEdges into m_credentials, so that the member matches
    // what the combo shows before the user touches anything.
    UpdateData(TRUE);
    return TRUE;
}

void CWizCredentialsPage::DoDataExchange(ui::DataExchange& dx) {
    DDX_CBString(&dx, edgeId_, m_credentials.edge);
    DDX_Text(&dx, userId_, m_credentials.user);
    DDX_Text(&dx, passwordId_, m_credentials.password);
    DDX_Text(&dx, domainId_, m_credentials.domain);
    DDX_Check(&dx, sslId_, m_credentials.useSsl);
}

// The texts come from the controls because the members lag behind until the next UpdateData, while
// the buttons must react to every keystroke. Domain and SSL are not passed on and so have no
// influence on the buttons.
WizardPageFields CWizCredentialsPage::Fields() const {
    WizardPageFields fields = CWizPage::Fields();
    fields.edge = TextOf(edgeId_);
    fields.user = TextOf(userId_);
    fields.password = TextOf(passwordId_);
    return fields;
}

CWizDownSource::CWizDownSource()
    : CWizCredentialsPage(kWizDownSource, IDC_WIZ_DOWN_SOURCE_HEADER, 329, 341, 0,
                          IDC_WIZ_DOWN_EDGE, IDC_WIZ_DOWN_USER, IDC_WIZ_DOWN_PASSWORD,
                          IDC_WIZ_DOWN_DOMAIN, IDC_WIZ_DOWN_USE_SSL) {}

BOOL CWizDownSource::OnInitDialog() {
    CWizCredentialsPage::OnInitDialog();
    if (!IsJ5Console()) {
        for (int id :
             {static_cast<int>(IDC_WIZ_DOWN_EDGE_LABEL), static_cast<int>(IDC_WIZ_DOWN_SOURCE_TEXT),
              static_cast<int>(IDC_WIZ_DOWN_SOURCE_NOTE)}) {
            ReplaceWindowTextJ5ToQMT(id, this);
        }
    }
    return TRUE;
}

CWizTarget::CWizTarget()
    : CWizCredentialsPage(kWizTarget, IDC_WIZ_TARGET_HEADER, 156, 344, 331, IDC_WIZ_TARGET_EDGE,
                          IDC_WIZ_TARGET_USER, IDC_WIZ_TARGET_PASSWORD, IDC_WIZ_TARGET_DOMAIN,
                          IDC_WIZ_TARGET_USE_SSL) {}

BOOL CWizTarget::OnInitDialog() {
    CWizCredentialsPage::OnInitDialog();
    if (!IsJ5Console()) {
        for (int id : {static_cast<int>(IDC_WIZ_TARGET_TEXT), static_cast<int>(IDC_WIZ_TARGET_NOTE),
                       static_cast<int>(IDC_WIZ_TARGET_EDGE_LABEL),
                       static_cast<int>(IDC_WIZ_TARGET_DOMAIN_NOTE)}) {
            ReplaceWindowTextJ5ToQMT(id, this);
        }
    }
    return TRUE;
}

// Header and visibility are set at each activation and in both directions, since the user can go
// back and switch between upload and distribution. A hidden combo keeps its text, so Fields()
// still reports it along with the job type.
BOOL CWizTarget::OnSetActive() {
    bool distribution = JobType() == kWizDistribution;
    SetHeader(distribution ? "Distribution Job" : "Upload Job");
    // A distribution's credentials are the defaults of all its edges,
    // which the next page lists.
    for (int id :
         {static_cast<int>(IDC_WIZ_TARGET_EDGE), static_cast<int>(IDC_WIZ_TARGET_EDGE_LABEL),
          static_cast<int>(IDC_WIZ_TARGET_NOTE)}) {
        ShowItem(this, id, !distribution);
    }
    return CWizCredentialsPage::OnSetActive();
}

CWizDirectoryPage::CWizDirectoryPage(WizardPage page, int headerId, int image, int qmtImage,
                                     int otherImage, int directoryId, int browseId,
                                     const char* browseCaption, const char* browseTitle)
    : CWizPage(page, headerId, image, qmtImage, otherImage),
      directoryId_(directoryId),
      browseId_(browseId),
      browseCaption_(browseCaption),
      browseTitle_(browseTitle) {
    UpdateButtonsOnChanges();
    // A browse id of 0 means that the page has no browse button.
    if (browseId_ != 0) {
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, browseId_);
    }
}

void CWizDirectoryPage::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, directoryId_, m_directory);
}

WizardPageFields CWizDirectoryPage::Fields() const {
    WizardPageFields fields = CWizPage::Fields();
    fields.directory = TextOf(directoryId_);
    return fields;
}

// Browsing needs the connection to the Center, so without one the user gets an error under the
// page's own caption and the dialog is never created. Cancelling leaves the directory as it was
// typed.
void CWizDirectoryPage::OnBrowse() {
    if (!Connected()) {
        CheckError(this, IDS_CENTER_NOT_CONNECTED, browseCaption_, FALSE, MB_ICONERROR, FALSE, -1,
                   CenterName());
        return;
    }
    // The typed path becomes the dialog's root directory. It also has to be in m_directory in case
    // OK returns no selection, because UpdateData(FALSE) then writes the member back to the field.
    UpdateData(TRUE);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (browser) {
        browser->m_title = browseTitle_;
        browser->m_rootDirectory = m_directory;
        browser->m_flags |= REMOTE_BROWSE_CAN_NAVIGATE;
        if (browser->DoModal() == IDOK) {
            CStringArray paths;
            std::vector<int> kinds;
            browser->GetSelectedItems(paths, kinds);
            // Only the first selected path is used, as the page holds a single directory.
            if (!paths.empty()) m_directory = paths[0];
            UpdateData(FALSE);
        }
    }
    UpdateButtons();
}

CWizDownAdd::CWizDownAdd()
    : CWizDirectoryPage(kWizDownAdd, IDC_WIZ_DOWN_ADD_HEADER, 157, 0, 0, IDC_WIZ_DOWN_SOURCE_DIR) {}

// The instruction above the directory names the satellite in the
// edition's words.
BOOL CWizDownAdd::OnInitDialog() {
    CWizDirectoryPage::OnInitDialog();
    if (!IsJ5Console()) ReplaceWindowChildrenTextJ5ToQMT(this);
    return TRUE;
}

CWizDownTarget::CWizDownTarget()
    : CWizDirectoryPage(kWizDownTarget, IDC_WIZ_DOWN_TARGET_HEADER, 158, 342, 0,
                        IDC_WIZ_DOWN_TARGET_DIR, IDC_WIZ_DOWN_TARGET_BROWSE,
                        "Wizard Download Target Tab", "Select a Target Directory") {}

BOOL CWizDownTarget::OnInitDialog() {
    CWizDirectoryPage::OnInitDialog();
    if (!IsJ5Console()) ReplaceWindowTextJ5ToQMT(IDC_WIZ_DOWN_TARGET_TEXT, this);
    return TRUE;
}

CWizSource::CWizSource()
    : CWizDirectoryPage(kWizSource, IDC_WIZ_SOURCE_HEADER, 155, 343, 328, IDC_WIZ_SOURCE_DIR,
                        IDC_WIZ_SOURCE_BROWSE, "Wizard Upload Source Tab",
                        "Select a Source Directory") {}

BOOL CWizSource::OnInitDialog() {
    CWizDirectoryPage::OnInitDialog();
    if (!IsJ5Console()) ReplaceWindowChildrenTextJ5ToQMT(this);
    return TRUE;
}

BOOL CWizSource::OnSetActive() {
    SetHeader(JobType() == kWizDistribution ? "Distribution Job" : "Upload Job");
    return CWizDirectoryPage::OnSetActive();
}

// The header id and the three images are those of CWizTarget, so both target pages look alike.
CWizTargetA::CWizTargetA()
    : CWizDirectoryPage(kWizTargetA, IDC_WIZ_TARGET_HEADER, 156, 344, 331, IDC_WIZ_TARGET_DIR) {}

BOOL CWizTargetA::OnInitDialog() {
    CWizDirectoryPage::OnInitDialog();
    if (!IsJ5Console()) ReplaceWindowChildrenTextJ5ToQMT(this);
    return TRUE;
}

BOOL CWizTargetA::OnSetActive() {
    SetHeader(JobType() == kWizDistribution ? "Distribution Job" : "Upload Job");
    return CWizDirectoryPage::OnSetActive();
}

CWizLogic::CWizLogic() : CWizPage(kWizLogic, IDC_WIZ_LOGIC_HEADER, 325) {}

BOOL CWizLogic::OnInitDialog() {
    CWizPage::OnInitDialog();
    ReplaceWindowChildrenTextJ5ToQMT(this);
    return TRUE;
}

void CWizLogic::DoDataExchange(ui::DataExchange& dx) {
    // The stored value is the position in the group: 0 for mirror, 1 for backup. Swapping the two
    // buttons in the template would swap their meaning in the sheet.
    DDX_Radio(&dx, IDC_WIZ_MIRROR, m_logic);
}

void CWizLogic::StoreIntoSheet() {
    if (CNewJob* wizard = GetWizard()) wizard->m_synchronization = m_logic;
}

CWizSchedr::CWizSchedr() : CWizPage(kWizSchedr, IDC_WIZ_SCHEDR_HEADER, 160) {}

BOOL CWizSchedr::OnInitDialog() {
    CWizPage::OnInitDialog();
    if (!IsJ5Console()) ReplaceWindowChildrenTextJ5ToQMT(this);
    return TRUE;
}

void CWizSchedr::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_WIZ_RUN_LATER, m_run_later);
}

void CWizSchedr::StoreIntoSheet() {
    if (CNewJob* wizard = GetWizard()) wizard->m_run_later = m_run_later;
}

CWizSchedAdd::CWizSchedAdd() : CWizPage(kWizSchedAdd, IDC_WIZ_SCHEDADD_HEADER, 160) {
    InitDateControls();
}

namespace {

// SYSTEMTIME counts months from 1 and wxDateTime from 0, so March goes from 3 to 2 here, and
// FromDateTime adds the 1 again.
wxDateTime ToDateTime(const SYSTEMTIME& time) {
    return wxDateTime(time.wDay, static_cast<wxDateTime::Month>(time.wMonth - 1), time.wYear,
                      time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

// Only the date, the hour and the minute come from the picker; the rest, such as the seconds, is
// taken from keep. With 14:20:35 proposed and 16:05 chosen, the result is 16:05:35.
SYSTEMTIME FromDateTime(const wxDateTime& when, const SYSTEMTIME& keep) {
    SYSTEMTIME time = keep;
    time.wYear = static_cast<uint16_t>(when.GetYear());
    time.wMonth = static_cast<uint16_t>(when.GetMonth() + 1);
    time.wDay = static_cast<uint16_t>(when.GetDay());
    time.wHour = static_cast<uint16_t>(when.GetHour());
    time.wMinute = static_cast<uint16_t>(when.GetMinute());
    return time;
}

}  // namespace

BOOL CWizSchedAdd::OnInitDialog() {
    CWizPage::OnInitDialog();
    if (!IsJ5Console()) ReplaceWindowChildrenTextJ5ToQMT(this);
    CCommunication* communication = GetCommunication();
    // Offline the controller's time is unknown (below 1): the console's own
    // is proposed instead of the start of the epoch.
    time_t proposed = WizardProposedStartTime(
        communication != nullptr ? communication->GetControllerTime() : 0, time(nullptr));
    // The proposed time stays in a member because StoreIntoSheet needs it later as the source of
    // the fields that the pickers do not give.
    ConvertTimeToSystemTime(&proposed, proposed_);
    wxDateTime when = ToDateTime(proposed_);
    date_ = ReplacePlaceholder(this, IDC_WIZ_DATE, [&](wxWindow* at) {
        return new wxDatePickerCtrl(this, IDC_WIZ_DATE, when, at->GetPosition(), at->GetSize(),
                                    wxDP_DROPDOWN | wxDP_SHOWCENTURY);
    });
    time_ = ReplacePlaceholder(this, IDC_WIZ_TIME, [&](wxWindow* at) {
        // The console's own picker: the toolkit's shows the locale's time
        // with seconds and takes no format.
        auto* picker = new CClockPicker;
        picker->Create(this, IDC_WIZ_TIME, at->GetPosition(), at->GetSize(), 0);
        // Hours run from 0 to 23 without a leading zero, as in 9:05.
        picker->SetFormat("H:mm");
        picker->SetValue(when);
        return picker;
    });
    return TRUE;
}

void CWizSchedAdd::StoreIntoSheet() {
    // The pickers are null until OnInitDialog has run, and also if the template lacks a
    // placeholder. In that case m_run_time keeps its value.
    if (date_ == nullptr || time_ == nullptr) return;
    // Each picker gives a complete date and time, but only one half of each is the user's choice.
    // WizardRunTime makes one time of them, with the date as the first argument and the clock as
    // the second.
    SYSTEMTIME date = FromDateTime(date_->GetValue(), proposed_);
    SYSTEMTIME clock = FromDateTime(time_->GetValue(), proposed_);
    time_t value = 0;
    ConvertSystemTimeToTime(WizardRunTime(date, clock), value);
    m_run_time = static_cast<int>(value);
}

CWizJobname::CWizJobname() : CWizPage(kWizJobname, IDC_WIZ_JOBNAME_HEADER, 161) {}

BOOL CWizJobname::OnInitDialog() {
    CWizPage::OnInitDialog();
    if (!IsJ5Console()) ReplaceWindowChildrenTextJ5ToQMT(this);
    CString site = WizardSupportSite();
    ReplacePlaceholder(this, IDC_WIZ_JOBNAME_LINK, [&](wxWindow* at) {
        // The same string is passed twice, so the address the user reads is also the one that is
        // opened.
        return new CHyperLink(this, IDC_WIZ_JOBNAME_LINK, site, site, at->GetPosition());
    });
    return TRUE;
}

CString WizardSupportSite() {
    // The setting is optional: its absence must not leave a registry error
    // on the stack for whoever reports next.
    ErrorStackKeeper keep;
    char* value = nullptr;
    uint32_t size = 0;
    CString site;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "SupportSite", &value, &size,
                              REG_ROOT_LOCAL_MACHINE) &&
        value != nullptr) {
        // The size only limits the search for the terminating zero: a value stored as "abc" plus
        // zero with size 4 gives 3 characters, and one without a zero is not read past its end.
        // The text is copied into site before the buffer is released.
        site = CString::FromUTF8(value, strnlen(value, size));
        new_reg_free(&value);
    }
    // A missing, null or empty setting leads to the built-in address, so the link on the last page
    // always has a target.
    return site.empty() ? CString("http://www.vantorix.com") : site;
}
