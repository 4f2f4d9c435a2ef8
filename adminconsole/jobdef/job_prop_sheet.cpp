#include "jobdef/job_prop_sheet.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <utility>

#include "baselib.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "jobdef/job_stand_ins.h"
#include "jobdef/replication_doc.h"
#include "jobdef/replication_schedule.h"
#include "joblists/job_window_threads.h"
#include "keytables.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"

namespace {

using ui::ControlKind;

constexpr int kGuiMetabaseRefused = 22;  // "IIS Metabase cannot be distributed.\n"
constexpr int kTargetNotWindows = 65808;
constexpr int kStandInTemplateBase = 4400;

constexpr const char* kCaptions[kJobPageCount] = {
    "Transfer", "Trace",       "General",   "Files",    "IIS Metabase", "IIS Metabase",
    "Snapshot", "Performance", "Execution", "Exit",     "Permissions",  "Permissions",
    "Links",    "Advanced",    "Purge",     "Rollback",
};

constexpr ui::ControlSpec kStandInControls[] = {
    {IDC_JOB_STAND_IN_TEXT,
     ControlKind::Static,
     "This page is not available in this version.",
     true,
     0,
     {7, 7, 238, 40}},
};

constexpr ui::DialogTemplate StandInTemplate(int index) {
    return {kStandInTemplateBase + index, kCaptions[index], 252, 160, kStandInControls};
}

constexpr ui::DialogTemplate kStandInTemplates[kJobPageCount] = {
    StandInTemplate(0),  StandInTemplate(1),  StandInTemplate(2),  StandInTemplate(3),
    StandInTemplate(4),  StandInTemplate(5),  StandInTemplate(6),  StandInTemplate(7),
    StandInTemplate(8),  StandInTemplate(9),  StandInTemplate(10), StandInTemplate(11),
    StandInTemplate(12), StandInTemplate(13), StandInTemplate(14), StandInTemplate(15),
};

// A page whose window is still to come: its caption, and the empty
// page's explanation when it has one.
class StandInPage : public CJobPage {
  public:
    explicit StandInPage(JobPage page) : CJobPage(kStandInTemplates[static_cast<int>(page)]) {}
    BOOL OnInitDialog() override {
        BOOL result = CJobPage::OnInitDialog();
        if (!m_message.empty()) {
            if (wxWindow* text = GetDlgItem(IDC_JOB_STAND_IN_TEXT)) text->SetLabel(m_message);
        }
        return result;
    }
};

JobPageFactory& Factory() {
    static JobPageFactory factory;
    return factory;
}

std::unique_ptr<CJobPage> MakePage(JobPage page) {
    if (Factory()) {
        if (std::unique_ptr<CJobPage> made = Factory()(page)) return made;
    }
    return std::make_unique<StandInPage>(page);
}

bool TraceEnabled() {
    return (IsJ5Console() ? keytables_j5_trace_enabled() : keytables_trace_enabled()) != 0;
}

// The empty page's text when it stands in the metabase page's place.
CString EmptyPageMessage(EmptyPageReason reason) {
    CString refused = ReplaceTextJ5ToQMT(GuiFormatText(kGuiMetabaseRefused), TRUE);
    switch (reason) {
        case EmptyPageReason::kNotAllowed: {
            CString text;
            if (CCommunication* communication = GetCommunication()) {
                communication->GetMetabaseErrorText(text);
            }
            return refused + text;
        }
        case EmptyPageReason::kTargetUnix: {
            err_set_error(kTargetNotWindows);
            CString text = refused + wxString::FromUTF8(err_get_error_msg());
            SetError(
                "If you like to use the IIS metabase replication, please choose Windows platform "
                "for your target.");
            return text + wxString::FromUTF8(err_get_error_msg());
        }
        case EmptyPageReason::kNone:
            break;
    }
    return CString();
}

}  // namespace

JobPageFactory SetJobPageFactory(JobPageFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

CString JobPageCaption(JobPage page) {
    return kCaptions[static_cast<int>(page)];
}

CMyPropSheet::CMyPropSheet(const CString& caption, wxWindow* parent, int selectPage)
    : ui::PropertySheet(caption, parent, selectPage) {
    for (int i = 0; i < kJobPageCount; ++i) m_pages[i] = MakePage(static_cast<JobPage>(i));
    Bind(wxEVT_CHAR_HOOK, &CMyPropSheet::OnKey, this);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, ID_APPLY_NOW);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, ID_APPLY_NOW);
}

CMyPropSheet::~CMyPropSheet() {
    // The pages go before the sheet's window, last made first.
    for (int i = kJobPageCount - 1; i >= 0; --i) m_pages[i].reset();
}

void CMyPropSheet::SetDocument(CReplicationDoc* document) {
    m_document = document;
    if (document == nullptr) return;
    document->InitializeProperties();
    for (int i = 0; i < kJobPageCount; ++i) {
        if (static_cast<JobPage>(i) != JobPage::Empty) m_pages[i]->SetDocument(document);
    }
}

CJobPage* CMyPropSheet::GetJobPage(JobPage page) const {
    return m_pages[static_cast<int>(page)].get();
}

void CMyPropSheet::AddPages() {
    JobSheetFacts facts;
    facts.j5 = IsJ5Console();
    if (m_document != nullptr) {
        facts.samePlatform = m_document->m_same_platform != 0;
        facts.targetUnix = m_document->m_target_unix != 0;
        facts.unixToUnix = m_document->m_unix_to_unix != 0;
        facts.sourceUnix = m_document->m_source_unix != 0;
    }
    if (facts.j5) {
        CCommunication* communication = GetCommunication();
        facts.metabaseAllowed = communication != nullptr && communication->IsMetabaseVersion();
    }
    facts.traceEnabled = TraceEnabled();
    for (const JobPageEntry& entry : JobSheetPages(facts)) {
        CJobPage* page = GetJobPage(entry.page);
        if (entry.page == JobPage::Empty)
            page->SetMessage(EmptyPageMessage(EmptyPageReasonFor(facts)));
        AddPage(page);
        SetHelpID(m_help_ids, GetPageCount() - 1, entry.helpId);
        added_.push_back(entry.page);
    }
}

int CMyPropSheet::GetHelpIdAt(int index) const {
    return GetHelpID(m_help_ids, index);
}

BOOL CreateJobDefinitionSheetWindow(ui::PropertySheet& sheet, bool viewOnly) {
    if (sheet.GetBookCtrl() != nullptr) return TRUE;
    sheet.SetWindowStyleFlag(sheet.GetWindowStyleFlag() | wxMINIMIZE_BOX);
    if (!sheet.CreateSheet()) return FALSE;
    // The Apply button's place holds Help: the pages store their values on
    // OK, there is no Apply step.
    auto* help = new wxButton(&sheet, ID_APPLY_NOW, "&Help");
    wxSizer* inner = sheet.GetInnerSizer();
    wxSizer* buttons = nullptr;
    for (wxSizerItem* item : inner->GetChildren()) {
        if (dynamic_cast<wxStdDialogButtonSizer*>(item->GetSizer()) != nullptr) {
            buttons = item->GetSizer();
        }
    }
    if (buttons != nullptr) {
        buttons->Add(help, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
    } else {
        inner->Add(help, 0, wxALIGN_RIGHT | wxALL, 4);
    }
    if (viewOnly) {
        if (wxWindow* ok = sheet.FindWindow(wxID_OK)) ok->Hide();
    }
    sheet.LayoutDialog();
    if (GetWindowMetrixMaxCY(&sheet) > 0) ResizePropertySheet(&sheet);
    if (sheet.GetBookCtrl() != nullptr) sheet.GetBookCtrl()->SetFocus();
    return TRUE;
}

BOOL CMyPropSheet::CreateSheetWindow() {
    return CreateJobDefinitionSheetWindow(*this, m_document != nullptr && m_document->m_view_only);
}

int CMyPropSheet::DoModal() {
    if (!CreateSheetWindow()) return -1;
    int result = ui::PropertySheet::DoModal();
    // The job window reopens the sheet on the page it was left on.
    if (m_document != nullptr) m_document->m_active_page = GetActiveIndex();
    return result;
}

void CMyPropSheet::OnHelp() {
    ShowHelpTopic(GetHelpIdAt(GetActiveIndex()), this);
}

void CMyPropSheet::OnKey(wxKeyEvent& event) {
    if (!HandleEnterAsTab(event)) event.Skip();
}

BOOL RunJobPropertySheet(CReplicationDoc& document, const CString& caption, int firstPage,
                         wxWindow* parent) {
    CMyPropSheet sheet(caption, parent, firstPage);
    sheet.SetDocument(&document);
    sheet.AddPages();
    sheet.DoModal();
    return TRUE;
}

namespace {

// The job windows open this sheet and the schedule dialog.
const bool g_installed = [] {
    JobDialogRunners runners;
    runners.runPropertySheet = RunJobPropertySheet;
    runners.runSchedule = RunScheduleDialog;
    SetJobDialogRunners(std::move(runners));
    return true;
}();

}  // namespace

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_standintemplates{kStandInTemplates};
}  // namespace
