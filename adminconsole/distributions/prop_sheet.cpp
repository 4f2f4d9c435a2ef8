// Assembles the property sheet for a distribution's core settings or for one of its edges,
// depending on m_edge_mode. The constructor makes most pages, InitializeProperties ties them to
// the document and adds the exit and Files pages, and AddPages puts those that suit the mode and
// the console into the sheet; the steps have to run in that order. Pages shared with a job's sheet
// reach the distribution through m_job_source, a CDistributionJobPages that picks the
// configuration they edit. The other pages come from an installed factory and may be absent, so
// their pointers are checked before use.
#define GUI_ASSERT_CAPTION "Distribution Properties"

#include "distributions/prop_sheet.h"

#include <new>
#include <utility>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "distributions/doc.h"
#include "jobdef/advanced_prop.h"
#include "jobdef/exit_prop.h"
#include "jobdef/files_prop.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/links_prop.h"
#include "jobdef/permission_prop.h"
#include "jobdef/purge_prop.h"
#include "jobdef/replication_doc.h"
#include "jobdef/rollback_prop.h"
#include "jobdef/snapshot_prop.h"
#include "jobdef/transfer_prop.h"
#include "keytables.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"

namespace {

constexpr const char* kCaption = "Distribution Properties";
constexpr int kGuiMetabaseRefused = 22;  // "IIS Metabase cannot be distributed.\n"

// Indexed by the value of DistributionPage, so a new page needs its caption at the same position.
// Some captions occur twice for different pages; identify a page by its enum value, not by its
// text.
constexpr const char* kCaptions[kDistributionPageCount] = {
    "Edge Information", "Edge General", "General",     "Files",    "IIS Metabase",
    "IIS Metabase",     "Rollback",     "Unicast",     "Transfer", "Multicast",
    "Snapshot",         "Permissions",  "Permissions", "Links",    "Execution",
    "Edge Exit",        "Edge Exit",    "Purge",       "Advanced", "Trace",
};

// A function-local static is built on first use, so a factory can be installed from another file's
// static initialiser whatever the order of initialisation.
DistributionPageFactory& Factory() {
    static DistributionPageFactory factory;
    return factory;
}

// Gives null when no factory is installed or the factory declines the page. That is only traced,
// and AddPages later leaves the page out.
std::unique_ptr<CDistributionPage> MakePage(DistributionPage page) {
    std::unique_ptr<CDistributionPage> made;
    if (Factory()) made = Factory()(page, kCaptions[static_cast<int>(page)]);
    if (!made) {
        new_dbg_str(kConsoleTraceMask, "CDistributionPropSheet: no page made for <%s>\n",
                    kCaptions[static_cast<int>(page)]);
    }
    return made;
}

// The pages the sheet shares with a replication job's sheet (the exit
// pages are made with the document, their caption depending on the mode).
std::unique_ptr<CJobPage> MakeJobPage(DistributionPage page) {
    using P = DistributionPage;
    switch (page) {
        case P::Empty:
            return std::make_unique<CEmptyProp>();
        case P::Rollback:
            return std::make_unique<CRollbackProp>();
        case P::Transfer:
            return std::make_unique<CTransferProp>();
        case P::Snapshot:
            return std::make_unique<CSnapshotProp>();
        case P::Permission:
            return std::make_unique<CPermissionProp>();
        case P::PermissionUx:
            return std::make_unique<CPermissionUxProp>();
        case P::Links:
            return std::make_unique<CLinksProp>();
        case P::Purge:
            return std::make_unique<CPurgeProp>();
        case P::Advanced:
            return std::make_unique<CAdvancedProp>();
        default:
            return nullptr;
    }
}

// Wider than MakeJobPage on purpose of the slots: Files, FirstExit and SecondExit count as job
// pages here although MakeJobPage returns null for them, which keeps the constructor from asking
// the factory. InitializeProperties makes these three. A page added to MakeJobPage has to be added
// here as well, or it is never requested from there.
bool IsJobPage(DistributionPage page) {
    using P = DistributionPage;
    switch (page) {
        case P::Files:
        case P::Empty:
        case P::Rollback:
        case P::Transfer:
        case P::Snapshot:
        case P::Permission:
        case P::PermissionUx:
        case P::Links:
        case P::FirstExit:
        case P::SecondExit:
        case P::Purge:
        case P::Advanced:
            return true;
        default:
            return false;
    }
}

bool TraceEnabled() {
    return (IsJ5Console() ? keytables_j5_trace_enabled() : keytables_trace_enabled()) != 0;
}

// Without a communication object the metabase pages are allowed; only a connected console whose
// version check fails turns them off.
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

// Hands back the previous factory so that a caller can restore it. The change affects only sheets
// constructed afterwards, since pages are made in the sheet's constructor.
DistributionPageFactory SetDistributionPageFactory(DistributionPageFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

// ---- The job pages' view of the document ----

BOOL CDistributionJobPages::IsViewOnly() const {
    // Either flag is enough, so a document marked view-only stays so even if this object was
    // attached as editable.
    return m_view_only || (m_document != nullptr && m_document->m_view_only);
}

CConfHandleObject* CDistributionJobPages::EditedEdge() const {
    return m_edge_mode && m_document != nullptr ? m_document->GetCurrentEdge() : nullptr;
}

CConfHandleObject* CDistributionJobPages::DefaultEdge() const {
    return m_document != nullptr ? m_document->m_core_context : nullptr;
}

conf_handle* CDistributionJobPages::DistributionHandle() const {
    return m_document != nullptr ? HandleOfObject(m_document->m_sprd_context) : nullptr;
}

// The edge being edited in edge mode, otherwise the core configuration. It can be null without a
// document or a current edge, so callers check the result.
CConfHandleObject* CDistributionJobPages::PageConfiguration() {
    return m_edge_mode ? EditedEdge() : DefaultEdge();
}

BOOL CDistributionJobPages::IsControllerUnix() const {
    return m_document != nullptr && m_document->m_controller_unix;
}

// Chooses among three targets. On the core sheet, the first exit page (edgePage FALSE) edits the
// distribution's own handle, and the second (edgePage TRUE) edits the core configuration under the
// caption "Edge General Exit Properties". In edge mode edgePage makes no difference: both give the
// current edge. FALSE means there is no handle to edit, even though the other fields are filled
// in.
BOOL CDistributionJobPages::GetExitPageContext(BOOL edgePage, ExitPageContext& context) {
    context.viewOnly = IsViewOnly();
    if (!m_edge_mode && !edgePage) {
        context.handle = DistributionHandle();
        context.keySet = ExitKeySet::Distribution;
        context.reports = ExitReportVariant::DistributionCenter;
        context.groupCaption = "Center Exit Properties";
        return context.handle != nullptr;
    }
    context.handle = HandleOfObject(PageConfiguration());
    context.keySet = ExitKeySet::Job;
    context.reports = ExitReportVariant::Job;
    context.groupCaption = m_edge_mode ? "Edge Exit Properties" : "Edge General Exit Properties";
    // The attachments lie on the edges, which the center cannot browse.
    context.hideAttachmentBrowse = TRUE;
    return context.handle != nullptr;
}

// ---- The sheet ----

CDistributionPropSheet::CDistributionPropSheet(const CString& caption, wxWindow* parent,
                                               int selectPage)
    : ui::PropertySheet(caption, parent, selectPage) {
    for (int i = 0; i < kDistributionPageCount; ++i) {
        auto page = static_cast<DistributionPage>(i);
        // Each page belongs to just one of the two arrays; its slot in the other stays null, which
        // GetPageOf relies on.
        if (IsJobPage(page)) {
            m_job_pages[i] = MakeJobPage(page);
        } else {
            m_pages[i] = MakePage(page);
        }
    }
    Bind(wxEVT_CHAR_HOOK, &CDistributionPropSheet::OnKey, this);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    // The button with the Apply ID serves as Help in this sheet.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, ID_APPLY_NOW);
    // Keeps that button enabled at all times, whether or not a page has changes.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, ID_APPLY_NOW);
}

CDistributionPropSheet::~CDistributionPropSheet() {
    // The pages are released here, while m_job_source still exists, because many of them were
    // given its address.
    for (int i = kDistributionPageCount - 1; i >= 0; --i) {
        m_job_pages[i].reset();
        m_pages[i].reset();
    }
    // The Files page was given a plain pointer to m_files_document, so it goes before that
    // document does.
    m_files_page.reset();
    // The borrowed configuration belongs to the distribution document.
    if (m_files_document) m_files_document->m_context = nullptr;
}

CDistributionPage* CDistributionPropSheet::OwnPage(DistributionPage page) const {
    return m_pages[static_cast<int>(page)].get();
}

// Needs m_edge_mode to be set already, as it decides which configuration the pages get. FALSE
// means the sheet is not ready for use: there was no document, the core copy could not be saved,
// or an exit page could not be allocated.
BOOL CDistributionPropSheet::InitializeProperties(int mode, CDistributionDoc* document) {
    m_document = document;
    m_view_only = mode == kDistributionViewMode ? 1 : 0;
    if (document == nullptr) return FALSE;
    document->m_view_only = m_view_only;
    if (!m_edge_mode && !document->SaveCoreCopy(document->m_core_context)) return FALSE;

    using P = DistributionPage;
    // Attached before the pages below receive its address, so that any question they ask finds the
    // document and the mode in place.
    m_job_source.Attach(document, m_edge_mode != 0, m_view_only != 0);
    for (P page : {P::Execution, P::EdgeGeneral, P::EdgeInformation}) {
        if (CDistributionPage* own = OwnPage(page)) own->SetDocument(document);
    }
    // The first exit page edits the edge's exit commands on an edge and the
    // distribution's on the core; the second the core's, for every edge.
    auto makeExit = [&](P page, ExitPageCaption caption, BOOL edgePage) {
        // The nothrow form gives null instead of an exception, so a shortage of memory can be
        // shown to the operator and reported as a plain FALSE.
        std::unique_ptr<CExitProp> made(new (std::nothrow) CExitProp(caption));
        if (!made) {
            ShowAllocationFailure(this);
            return false;
        }
        made->SetExitOwner(&m_job_source, edgePage);
        m_job_pages[static_cast<int>(page)] = std::move(made);
        return true;
    };
    if (!makeExit(P::FirstExit,
                  m_edge_mode ? ExitPageCaption::EdgeExit : ExitPageCaption::CenterExit, FALSE))
        return FALSE;
    if (!makeExit(P::SecondExit, ExitPageCaption::EdgeExit, TRUE)) return FALSE;
    for (P page : {P::Metabase, P::General, P::Trace, P::Unicast, P::Multicast}) {
        if (CDistributionPage* own = OwnPage(page)) {
            own->SetDocument(document);
            own->SetViewOnly(m_view_only);
        }
    }
    auto job = [this](P page) { return m_job_pages[static_cast<int>(page)].get(); };
    // These casts are unchecked and rely on MakeJobPage having put exactly this class into each
    // slot; changing a class there means changing it here.
    static_cast<CRollbackProp*>(job(P::Rollback))->SetDistribution(&m_job_source);
    static_cast<CSnapshotProp*>(job(P::Snapshot))->SetDistribution(&m_job_source);
    static_cast<CLinksProp*>(job(P::Links))->SetDistribution(&m_job_source);
    static_cast<CPurgeProp*>(job(P::Purge))->SetDistribution(&m_job_source);
    static_cast<CAdvancedProp*>(job(P::Advanced))->SetDistribution(&m_job_source);
    static_cast<CTransferProp*>(job(P::Transfer))->SetDistributionOwner(&m_job_source);
    static_cast<CPermissionProp*>(job(P::Permission))->SetDistributionOwner(&m_job_source);
    static_cast<CPermissionUxProp*>(job(P::PermissionUx))->SetDistributionOwner(&m_job_source);

    // The job Files page over the configuration this sheet edits.
    CConfHandleObject* edited = m_edge_mode ? document->GetCurrentEdge() : document->m_core_context;
    // CFilesProp works on a job document, so one is made around the configuration being edited.
    m_files_document.reset(new (std::nothrow) CReplicationDoc());
    // Without a configuration or the wrapper document, m_files_page stays empty and AddPages
    // leaves Files out; the call still succeeds.
    if (m_files_document && edited != nullptr) {
        // The new document's own context is freed before the borrowed one takes its place. From
        // then on the pointer has two holders, which is why the sheet's destructor sets it to
        // null.
        delete m_files_document->m_context;
        m_files_document->m_context = edited;
        m_files_document->m_is_upload = TRUE;
        m_files_document->m_view_only = m_view_only;
        m_files_document->m_controller_platform =
            document->m_controller_unix ? kPlatformUnix : kPlatformWindows;
        auto files = std::make_unique<CFilesProp>();
        files->SetDocument(m_files_document.get());
        // Its tabs browse the distribution's source directory.
        files->SetDistribution(&m_job_source);
        m_files_page = std::move(files);
    }
    return TRUE;
}

// Files is held outside the arrays and has to be asked for first. The sheet keeps ownership of the
// page returned, which is null if it was never made.
ui::PropertyPage* CDistributionPropSheet::GetPageOf(DistributionPage page) const {
    if (page == DistributionPage::Files) return m_files_page.get();
    if (CJobPage* job = m_job_pages[static_cast<int>(page)].get()) return job;
    return m_pages[static_cast<int>(page)].get();
}

// DistributionSheetPages decides from these facts which pages appear and in what order; this loop
// drops only those that do not exist.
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
            m_job_pages[static_cast<int>(entry.page)]->SetMessage(MetabaseRefusal());
        AddPage(page);
        // Follows AddPage because the index is that of the page just added: after the third page
        // the count is 3 and the index 2. Counting entries instead would shift the help IDs
        // whenever a page is skipped.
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

// Gives -1 when the window cannot be created; no page is remembered in that case.
int CDistributionPropSheet::DoModal() {
    if (!CreateSheetWindow()) return -1;
    int result = ui::PropertySheet::DoModal();
    RememberActivePage();
    return result;
}

void CDistributionPropSheet::RememberActivePage() {
    // Only the distribution's own sheet opens where it was left.
    if (m_document == nullptr || m_edge_mode) return;
    // This is a position among the pages that were added, not a DistributionPage value.
    m_document->m_last_core_page = GetActiveIndex();
}

void CDistributionPropSheet::OnHelp() {
    ShowHelpTopic(GetHelpIdAt(GetActiveIndex()), this);
}

void CDistributionPropSheet::OnKey(wxKeyEvent& event) {
    // A key that was not taken as Tab must be skipped, because wxWidgets otherwise treats it as
    // handled and the focused control never receives it.
    if (!HandleEnterAsTab(event)) event.Skip();
}
