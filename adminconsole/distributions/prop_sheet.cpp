#define GUI_ASSERT_CAPTION "Distribution Properties"

#include "distributions/prop_sheet.h"


#include <new>
#include <utility>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "distributions/doc.h"
#include "jobdef/files_prop.h"
#include "shell/help.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/job_stand_ins.h"
#include "jobdef/replication_doc.h"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Distribution Properties";
constexpr int kGuiMetabaseRefused = 22;  // "IIS Metabase cannot be distributed.\n"
constexpr int kStandInTemplateBase = 4430;
constexpr const char* kEdgeExit = "Edge Exit";
constexpr const char* kCenterExit = "Center Exit";

constexpr const char* kCaptions[kDistributionPageCount] = {
    "Edge Information", "Edge General", "General",     "Files",    "IIS Metabase",
    "IIS Metabase",     "Rollback",     "Unicast",     "Transfer", "Multicast",
    "Snapshot",         "Permissions",  "Permissions", "Links",    "Execution",
    kEdgeExit,          kEdgeExit,      "Purge",       "Advanced", "Trace",
};

constexpr ui::ControlSpec kStandInControls[] = {
    {IDC_JOB_STAND_IN_TEXT,
     ControlKind::Static,
     "This page is not available in this version.",
     true,
     0,
     {7, 7, 238, 40}},
};

constexpr ui::DialogTemplate StandInTemplate(int index, const char* caption) {
    return {kStandInTemplateBase + index, caption, 252, 160, kStandInControls};
}

constexpr ui::DialogTemplate kStandIns[] = {
    StandInTemplate(0, kCaptions[0]),   StandInTemplate(1, kCaptions[1]),
    StandInTemplate(2, kCaptions[2]),   StandInTemplate(3, kCaptions[3]),
    StandInTemplate(4, kCaptions[4]),   StandInTemplate(5, kCaptions[5]),
    StandInTemplate(6, kCaptions[6]),   StandInTemplate(7, kCaptions[7]),
    StandInTemplate(8, kCaptions[8]),   StandInTemplate(9, kCaptions[9]),
    StandInTemplate(10, kCaptions[10]), StandInTemplate(11, kCaptions[11]),
    StandInTemplate(12, kCaptions[12]), StandInTemplate(13, kCaptions[13]),
    StandInTemplate(14, kCaptions[14]), StandInTemplate(15, kCaptions[15]),
    StandInTemplate(16, kCaptions[16]), StandInTemplate(17, kCaptions[17]),
    StandInTemplate(18, kCaptions[18]), StandInTemplate(19, kCaptions[19]),
};
// The core's first exit page.
constexpr ui::DialogTemplate kCenterExitStandIn = StandInTemplate(20, kCenterExit);

class StandInPage : public CDistributionPage {
  public:
    explicit StandInPage(const ui::DialogTemplate& dialogTemplate)
        : CDistributionPage(dialogTemplate) {}
    BOOL OnInitDialog() override {
        BOOL result = CDistributionPage::OnInitDialog();
        if (!m_message.empty()) {
            if (wxWindow* text = GetDlgItem(IDC_JOB_STAND_IN_TEXT)) text->SetLabel(m_message);
        }
        return result;
    }
};

DistributionPageFactory& Factory() {
    static DistributionPageFactory factory;
    return factory;
}

std::unique_ptr<CDistributionPage> MakePage(DistributionPage page, const CString& caption) {
    if (Factory()) {
        if (auto made = Factory()(page, caption)) return made;
    }
    if (caption == kCenterExit) return std::make_unique<StandInPage>(kCenterExitStandIn);
    return std::make_unique<StandInPage>(kStandIns[static_cast<int>(page)]);
}

bool TraceEnabled() {
    return (IsJ5Console() ? keytables_j5_trace_enabled() : keytables_trace_enabled()) != 0;
}

bool MetabaseAllowed() {
    CCommunication* communication = GetCommunication();
    return communication == nullptr || communication->IsMetabaseVersion();
}

CString MetabaseRefusal() {
    CString text;
    if (CCommunication* communication = GetCommunication())
        communication->GetMetabaseErrorText(text);
    return ReplaceTextJ5ToQMT(GuiFormatText(kGuiMetabaseRefused), TRUE) + text;
}

void ShowAllocationFailure(wxWindow* parent) {
    err_set_error(ERR_GEN_MEMORY, "InitializeProperties", __FILE__, __LINE__);
    CheckError(parent, CString(), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
}

}  // namespace

DistributionPageFactory SetDistributionPageFactory(DistributionPageFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

CDistributionPropSheet::CDistributionPropSheet(const CString& caption, wxWindow* parent,
                                               int selectPage)
    : ui::PropertySheet(caption, parent, selectPage) {
    for (int i = 0; i < kDistributionPageCount; ++i) {
        auto page = static_cast<DistributionPage>(i);
        if (page == DistributionPage::FirstExit || page == DistributionPage::SecondExit) continue;
        m_pages[i] = MakePage(page, kCaptions[i]);
    }
    Bind(wxEVT_CHAR_HOOK, &CDistributionPropSheet::OnKey, this);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, ID_APPLY_NOW);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, ID_APPLY_NOW);
}

CDistributionPropSheet::~CDistributionPropSheet() {
    for (int i = kDistributionPageCount - 1; i >= 0; --i) m_pages[i].reset();
    m_files_page.reset();
    // The borrowed configuration belongs to the distribution document.
    if (m_files_document) m_files_document->m_context = nullptr;
}

BOOL CDistributionPropSheet::InitializeProperties(int mode, CDistributionDoc* document) {
    m_document = document;
    m_view_only = mode == kDistributionViewMode ? 1 : 0;
    if (document == nullptr) return FALSE;
    document->m_view_only = m_view_only;
    if (!m_edge_mode && !document->SaveCoreCopy(document->m_core_context)) return FALSE;

    using P = DistributionPage;
    auto makeExit = [&](P page, const CString& caption) {
        auto made = MakePage(page, caption);
        if (!made) {
            ShowAllocationFailure(this);
            return false;
        }
        made->SetDocument(document);
        made->SetViewOnly(m_view_only);
        m_pages[static_cast<int>(page)] = std::move(made);
        return true;
    };
    for (P page : {P::Execution, P::EdgeGeneral, P::EdgeInformation})
        m_pages[static_cast<int>(page)]->SetDocument(document);
    if (!makeExit(P::FirstExit, m_edge_mode ? kEdgeExit : kCenterExit)) return FALSE;
    if (!makeExit(P::SecondExit, kEdgeExit)) return FALSE;
    m_pages[static_cast<int>(P::SecondExit)]->SetEdgeExit(TRUE);
    for (P page :
         {P::Files, P::Metabase, P::General, P::Purge, P::PermissionUx, P::Permission, P::Links,
          P::Snapshot, P::Trace, P::Unicast, P::Transfer, P::Multicast, P::Rollback, P::Advanced})
        m_pages[static_cast<int>(page)]->SetDocument(document);
    for (P page : {P::Purge, P::Permission, P::Links, P::Rollback})
        m_pages[static_cast<int>(page)]->SetViewOnly(m_view_only);
    m_pages[static_cast<int>(P::PermissionUx)]->SetDistributionFlags(TRUE, TRUE);
    m_pages[static_cast<int>(P::Permission)]->SetDistributionFlags(TRUE, FALSE);

    // The job Files page over the configuration this sheet edits.
    CConfHandleObject* edited = m_edge_mode ? document->GetCurrentEdge() : document->m_core_context;
    m_files_document.reset(new (std::nothrow) CReplicationDoc());
    if (m_files_document && edited != nullptr) {
        delete m_files_document->m_context;
        m_files_document->m_context = edited;
        m_files_document->m_is_upload = TRUE;
        m_files_document->m_view_only = m_view_only;
        m_files_document->m_controller_platform =
            document->m_controller_unix ? kPlatformUnix : kPlatformWindows;
        m_files_page = std::make_unique<CFilesProp>();
        m_files_page->SetDocument(m_files_document.get());
    }
    return TRUE;
}

ui::PropertyPage* CDistributionPropSheet::GetPageOf(DistributionPage page) const {
    if (page == DistributionPage::Files && m_files_page) return m_files_page.get();
    return m_pages[static_cast<int>(page)].get();
}

void CDistributionPropSheet::AddPages() {
    DistributionSheetFacts facts;
    facts.edgeMode = m_edge_mode != 0;
    facts.controllerUnix = m_document != nullptr && m_document->m_controller_unix != 0;
    facts.metabaseAllowed = MetabaseAllowed();
    facts.traceEnabled = TraceEnabled();
    for (const DistributionPageEntry& entry : DistributionSheetPages(facts)) {
        ui::PropertyPage* page = GetPageOf(entry.page);
        if (page == nullptr) continue;
        if (entry.page == DistributionPage::Empty)
            m_pages[static_cast<int>(entry.page)]->SetMessage(MetabaseRefusal());
        AddPage(page);
        SetHelpID(m_help_ids, GetPageCount() - 1, entry.helpId);
        added_.push_back(entry.page);
    }
}

int CDistributionPropSheet::GetHelpIdAt(int index) const {
    return GetHelpID(m_help_ids, index);
}

BOOL CDistributionPropSheet::CreateSheetWindow() {
    return CreateJobDefinitionSheetWindow(*this, m_view_only != FALSE);
}

int CDistributionPropSheet::DoModal() {
    if (!CreateSheetWindow()) return -1;
    int result = ui::PropertySheet::DoModal();
    RememberActivePage();
    return result;
}

void CDistributionPropSheet::RememberActivePage() {
    if (m_document == nullptr) return;
    (m_edge_mode ? m_document->m_last_edge_page : m_document->m_last_core_page) = GetActiveIndex();
}

void CDistributionPropSheet::OnHelp() {
    ShowHelpTopic(GetHelpIdAt(GetActiveIndex()), this);
}

void CDistributionPropSheet::OnKey(wxKeyEvent& event) {
    if (!HandleEnterAsTab(event)) event.Skip();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kCenterExitStandIn};
const ui::CataloguedTemplates g_catalogued_standins{kStandIns};
}  // namespace
