#define GUI_ASSERT_CAPTION "Metabase"
#include "jobdef/metabase_job_tabs.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "distributions/pages.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_page_support.h"
#include "jobdef/option_page_support.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/dialog_children.h"
#include "shell/replicationutil.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr int kGuiInitFailed = 5;          // "Error in initializing a job properties."
constexpr int kGuiSaveFailed = 19;         // "Error in saving %s properties."
constexpr int kGuiPleaseEnter = 20;        // "Please enter %s."
constexpr int kGuiValidationFailure = 23;  // "Validation Failure."

// The three top-level tabs open with this heading over a line.
#define MB_OVERRIDES_HEADING                                                                     \
    {IDC_MB_OVERRIDES_TITLE, ControlKind::Static, "Target Overrides", true, 0, {0, 2, 70, 8}}, { \
        IDC_MB_OVERRIDES_LINE, ControlKind::EtchedLine, "", false, 1, {                          \
            72, 6, 214, 1                                                                        \
        }                                                                                        \
    }

constexpr ui::ControlSpec kWebSiteControls[] = {
    MB_OVERRIDES_HEADING,
    {IDC_MB_INNER_TABS, ControlKind::Static, "", true, 2, {0, 13, 286, 97}},
};
constexpr ui::DialogTemplate kWebSiteTemplate{IDD_TAB_WEB_SITE, "", 286, 110, kWebSiteControls};

constexpr ui::ControlSpec kVirtualDirectoryControls[] = {
    MB_OVERRIDES_HEADING,
    {IDC_MB_INNER_TABS, ControlKind::Static, "", true, 2, {0, 13, 286, 97}},
};
constexpr ui::DialogTemplate kVirtualDirectoryTemplate{IDD_TAB_VIRTUAL_DIRECTORY, "", 286, 110,
                                                       kVirtualDirectoryControls};

constexpr ui::ControlSpec kAppPoolControls[] = {
    MB_OVERRIDES_HEADING,
    {IDC_MB_START_APP_POOL,
     ControlKind::CheckBox,
     "Start Application Pool after Metabase distribution",
     true,
     2,
     {7, 18, 260, 10}},
    {IDC_MB_RESTART_IIS,
     ControlKind::CheckBox,
     "Restart IIS after Metabase distribution",
     true,
     3,
     {7, 32, 260, 10},
     ui::kControlHidden},
};
constexpr ui::DialogTemplate kAppPoolTemplate{IDD_TAB_APP_POOL, "", 286, 110, kAppPoolControls};

constexpr ui::ControlSpec kGeneralControls[] = {
    {IDC_MB_START_WEB_SITE,
     ControlKind::CheckBox,
     "&Start Web Site after Metabase distribution",
     true,
     0,
     {7, 7, 260, 10}},
    {IDC_MB_PRESERVE_ID,
     ControlKind::CheckBox,
     "&Preserve source identifier on creation",
     true,
     1,
     {7, 22, 260, 10}},
    {IDC_MB_CONTINUE_ON_ID_FAILURE,
     ControlKind::CheckBox,
     "&Continue on failure (use default web site numbering)",
     true,
     2,
     {19, 35, 248, 10}},
};
constexpr ui::DialogTemplate kGeneralTemplate{IDD_TAB_WEB_SITE_GENERAL, "", 280, 80,
                                              kGeneralControls};

constexpr ui::ControlSpec kServerBindingsControls[] = {
    {IDC_MB_PRESERVE_BINDINGS,
     ControlKind::CheckBox,
     "&Preserve source Server Bindings",
     true,
     0,
     {7, 4, 200, 10}},
    {IDC_MB_BINDINGS_LIST, ControlKind::List, "", true, 1, {7, 17, 240, 58}},
    {IDC_MB_LIST_ADD, ControlKind::PushButton, "Add", true, 2, {252, 17, 16, 14}},
    {IDC_MB_LIST_REMOVE, ControlKind::PushButton, "Remove", true, 3, {252, 35, 16, 14}},
};
constexpr ui::DialogTemplate kServerBindingsTemplate{IDD_TAB_SERVER_BINDINGS, "", 280, 80,
                                                     kServerBindingsControls};

constexpr ui::ControlSpec kSslBindingsControls[] = {
    {IDC_MB_PRESERVE_BINDINGS,
     ControlKind::CheckBox,
     "&Preserve source SSL Bindings",
     true,
     0,
     {7, 4, 200, 10}},
    {IDC_MB_BINDINGS_LIST, ControlKind::List, "", true, 1, {7, 17, 240, 58}},
    {IDC_MB_LIST_ADD, ControlKind::PushButton, "Add", true, 2, {252, 17, 16, 14}},
    {IDC_MB_LIST_REMOVE, ControlKind::PushButton, "Remove", true, 3, {252, 35, 16, 14}},
};
constexpr ui::DialogTemplate kSslBindingsTemplate{IDD_TAB_SSL_BINDINGS, "", 280, 80,
                                                  kSslBindingsControls};

constexpr ui::ControlSpec kFindReplaceControls[] = {
    {IDC_MB_AUTO_CONVERSION,
     ControlKind::CheckBox,
     "&Automatically replace path",
     true,
     0,
     {7, 4, 120, 10}},
    {IDC_MB_EXTRA_FIND_REPLACE,
     ControlKind::CheckBox,
     "&Extra Find && Replace",
     true,
     1,
     {135, 4, 120, 10}},
    {IDC_MB_FIND_REPLACE_LIST, ControlKind::List, "", true, 2, {7, 17, 240, 58}},
    {IDC_MB_LIST_ADD, ControlKind::PushButton, "Add", true, 3, {252, 17, 16, 14}},
    {IDC_MB_LIST_REMOVE, ControlKind::PushButton, "Remove", true, 4, {252, 33, 16, 14}},
    {IDC_MB_LIST_UP, ControlKind::PushButton, "Up", true, 5, {252, 49, 16, 14}},
    {IDC_MB_LIST_DOWN, ControlKind::PushButton, "Down", true, 6, {252, 65, 16, 14}},
};
constexpr ui::DialogTemplate kFindReplaceTemplate{IDD_TAB_FIND_REPLACE, "", 280, 80,
                                                  kFindReplaceControls};

constexpr const wchar_t* kServerBindingColumns[] = {L"IP Address", L"TCP Port",
                                                    L"Host Header Value"};
constexpr const wchar_t* kSslBindingColumns[] = {L"IP Address", L"SSL Port"};
constexpr const wchar_t* kFindReplaceColumns[] = {L"Find What", L"Replace With"};

constexpr unsigned kListStyle = 0x4000;          // several columns
constexpr unsigned kBindingsStyles = 0x2400;     // tooltips, grid lines
constexpr unsigned kFindReplaceStyles = 0x2480;  // and no sorting: the order matters

void TraceTab(const char* where, const char* what) {
    new_dbg_str(kConsoleTraceMask, "%s:: %s\n", where, what);
}

// Runs each sub-page's operation in turn, stopping at the first that fails.
template <typename Operation>
BOOL EachTab(std::initializer_list<CTabPageES*> tabs, Operation operation) {
    for (CTabPageES* tab : tabs) {
        if (!operation(*tab)) return FALSE;
    }
    return TRUE;
}

}  // namespace

// ---- Owner ----

conf_handle* MetabaseTabOwner::Handle() const {
    if (replication != nullptr) return JobHandleOf(replication);
    if (distribution != nullptr) return HandleOfObject(EditedJobConfiguration(distribution));
    return nullptr;
}

BOOL MetabaseTabOwner::ViewOnly() const {
    if (replication != nullptr) return replication->m_view_only;
    return distribution != nullptr ? distribution->m_view_only : FALSE;
}

// ---- Every tab ----

CMetabaseTab::CMetabaseTab(const ui::DialogTemplate& dialogTemplate, const char* caption)
    : CTabPageES(dialogTemplate), m_caption(caption) {}

void CMetabaseTab::SetOwner(CReplicationDoc* replication, CDistributionDoc* distribution) {
    m_owner.replication = replication;
    m_owner.distribution = distribution;
}

conf_handle* CMetabaseTab::TakeHandle() {
    m_bViewOnly = m_owner.ViewOnly();
    conf_handle* handle = m_owner.Handle();
    GUI_ASSERT(handle != nullptr);
    return handle;
}

void CMetabaseTab::FailReadOrWrite() {
    new_dbg_str(kConsoleTraceMask, "%s:: %s\n", m_caption, err_get_error_msg());
    CheckError(this, GuiFormat(kGuiInitFailed), m_caption, TRUE, MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(this);
}

// ---- List tabs ----

CMetabaseListTab::CMetabaseListTab(const ui::DialogTemplate& dialogTemplate, const char* caption,
                                   int checkId, bool upDown)
    : CMetabaseTab(dialogTemplate, caption), m_check_id(checkId), m_up_down(upDown) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.Add(CString()); }, IDC_MB_LIST_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.RemoveSelected(); }, IDC_MB_LIST_REMOVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.MoveUp(); }, IDC_MB_LIST_UP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.MoveDown(); }, IDC_MB_LIST_DOWN);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent& event) {
            UpdateData(TRUE);
            if (event.GetId() == m_check_id) ApplyEnabling();
        },
        wxID_ANY);
}

void CMetabaseListTab::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_MB_LIST_ADD, m_add);
    DDX_Control(&dx, IDC_MB_LIST_REMOVE, m_remove);
    if (m_up_down) {
        DDX_Control(&dx, IDC_MB_LIST_UP, m_up);
        DDX_Control(&dx, IDC_MB_LIST_DOWN, m_down);
    }
    DDX_Control(&dx, m_up_down ? IDC_MB_FIND_REPLACE_LIST : IDC_MB_BINDINGS_LIST, m_list);
}

void CMetabaseListTab::InitDlg(const wchar_t* const* columns, int count, unsigned addedStyles,
                               const CString& itemName) {
    {
        ui::DataExchange dx(this, FALSE);
        CMetabaseListTab::DoDataExchange(dx);
    }
    m_list.SetListStyle(kListStyle);
    m_list.AddListStyle(addedStyles);
    m_list.InsertColumns(columns, count);
    const int width = m_list.GetClientSize().x / count;
    for (int column = 0; column < count; ++column) m_list.SetColumnWidth(column, width);
    m_list.AttachButton(&m_add, kSortListAdd, itemName);
    m_list.AttachButton(&m_remove, kSortListRemove, itemName);
    if (m_up_down) {
        m_list.AttachButton(&m_up, kSortListUp, itemName);
        m_list.AttachButton(&m_down, kSortListDown, itemName);
    }
}

void CMetabaseListTab::FillRows(const MetabaseRows& rows) {
    for (const MetabaseRow& row : rows) {
        const long index = m_list.InsertItem(m_list.GetItemCount(), row.empty() ? "" : row[0]);
        for (size_t column = 1; column < row.size(); ++column)
            m_list.SetItem(index, static_cast<int>(column), row[column]);
    }
}

MetabaseRows CMetabaseListTab::ReadRows() {
    m_list.RemoveEmptyLines();
    MetabaseRows rows;
    const int columns = m_list.GetColumnCount();
    for (long index = 0; index < m_list.GetItemCount(); ++index) {
        MetabaseRow row;
        for (int column = 0; column < columns; ++column)
            row.push_back(m_list.GetItemText(index, column));
        rows.push_back(row);
    }
    return rows;
}

void CMetabaseListTab::ApplyListEnabling(BOOL listEnabled) {
    if (m_bViewOnly) {
        m_list.SetReadOnly();
        std::vector<wxWindow*> except{&m_list};
        EnableWindowChildren(this, FALSE, nullptr, &except);
        return;
    }
    m_list.EnableControl(listEnabled);
}

void CMetabaseListTab::EnablePage(BOOL enable) {
    CMetabaseTab::EnablePage(enable);
    if (enable) ApplyEnabling();
}

// ---- General ----

CTabWebSiteGeneral::CTabWebSiteGeneral() : CMetabaseTab(kGeneralTemplate, "Web Site General") {
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            ApplyEnabling();
        },
        IDC_MB_PRESERVE_ID);
}

BOOL CTabWebSiteGeneral::OnInitDialog() {
    FunctionTrace trace("CTabWebSiteGeneral::OnInitDialog()");
    conf_handle* handle = TakeHandle();
    if (handle == nullptr) return FALSE;
    if (!m_values.Read(handle)) {
        FailReadOrWrite();
        return FALSE;
    }
    UpdateData(FALSE);
    ApplyEnabling();
    ReplaceWindowChildrenTextJ5ToQMT(this, m_owner.IsReplication());
    return TRUE;
}

void CTabWebSiteGeneral::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_MB_START_WEB_SITE, m_values.startWebSite);
    DDX_Check(&dx, IDC_MB_PRESERVE_ID, m_values.preserveId);
    DDX_Check(&dx, IDC_MB_CONTINUE_ON_ID_FAILURE, m_values.continueOnIdFailure);
}

void CTabWebSiteGeneral::ApplyEnabling() {
    if (m_bViewOnly) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    EnableItem(this, IDC_MB_CONTINUE_ON_ID_FAILURE, m_values.preserveId != FALSE);
}

void CTabWebSiteGeneral::EnablePage(BOOL enable) {
    CMetabaseTab::EnablePage(enable);
    if (enable) ApplyEnabling();
}

BOOL CTabWebSiteGeneral::SavePage() {
    FunctionTrace trace("CTabWebSiteGeneral::SavePage()");
    if (m_bViewOnly || GetHandle() == nullptr) return TRUE;
    err_clear_error_stack();
    conf_handle* handle = m_owner.Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!m_values.Write(handle)) {
        // The Metabase page shows the stack with its own save message.
        AddError(GuiFormat(kGuiSaveFailed, "job"));
        return FALSE;
    }
    return TRUE;
}

// ---- Server and SSL bindings ----

CBindingsTab::CBindingsTab(const ui::DialogTemplate& dialogTemplate, const char* caption, bool ssl,
                           const wchar_t* const* columns, int count, const char* itemName,
                           const char* traceName)
    : CMetabaseListTab(dialogTemplate, caption, IDC_MB_PRESERVE_BINDINGS, false),
      m_ssl(ssl),
      m_columns(columns),
      m_column_count(count),
      m_item_name(itemName),
      m_trace_name(traceName) {}

BOOL CBindingsTab::OnInitDialog() {
    FunctionTrace trace("CBindingsTab::OnInitDialog()");
    InitDlg(m_columns, m_column_count, kBindingsStyles, m_item_name);
    conf_handle* handle = TakeHandle();
    if (handle == nullptr) return FALSE;
    CString why;
    if (!m_values.Read(handle, m_ssl, &why)) {
        FailReadOrWrite();
        return FALSE;
    }
    FillRows(m_values.rows);
    if (!why.empty()) TraceTab(m_trace_name, why.utf8_str());
    UpdateData(FALSE);
    ApplyEnabling();
    return TRUE;
}

void CBindingsTab::DoDataExchange(ui::DataExchange& dx) {
    CMetabaseListTab::DoDataExchange(dx);
    DDX_Check(&dx, IDC_MB_PRESERVE_BINDINGS, m_values.preserve);
}

void CBindingsTab::ApplyEnabling() {
    ApplyListEnabling(!m_values.preserve);
}

BOOL CBindingsTab::ValidatePage() {
    if (!CMetabaseTab::ValidatePage()) return FALSE;
    if (m_bViewOnly || GetHandle() == nullptr) return TRUE;
    m_values.rows = ReadRows();
    return CheckRows();
}

BOOL CBindingsTab::SavePage() {
    FunctionTrace trace("CBindingsTab::SavePage()");
    if (m_bViewOnly || GetHandle() == nullptr) return TRUE;
    UpdateData(TRUE);
    m_values.rows = ReadRows();
    conf_handle* handle = m_owner.Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!m_values.Write(handle, m_ssl)) {
        FailReadOrWrite();
        return FALSE;
    }
    return TRUE;
}

CTabWebsiteServerBindings::CTabWebsiteServerBindings()
    : CBindingsTab(kServerBindingsTemplate, "Server Bindings", false, kServerBindingColumns, 3,
                   "a server binding", "CTabWebsiteServerBindings") {}

BOOL CTabWebsiteServerBindings::SetServerBindings(const MetabaseRows& rows) {
    FillRows(rows);
    return TRUE;
}

BOOL CTabWebsiteServerBindings::GetServerBindings(MetabaseRows& rows) {
    rows = ReadRows();
    return TRUE;
}

BOOL CTabWebsiteServerBindings::CheckServerBindings() {
    size_t rejected = 0;
    switch (CheckBindings(m_values, false, &rejected)) {
        case BindingsVerdict::kAccepted:
            return TRUE;
        case BindingsVerdict::kNeedEntries:
            DisplayString(
                this, GuiFormat(kGuiPleaseEnter, "IIS Metabase Web Site Server Bindings Value/s"),
                "Server Bindings", MB_OK | MB_ICONWARNING);
            return FALSE;
        case BindingsVerdict::kRejected:
            new_dbg_str(kConsoleTraceMask, "CTabWebsiteServerBindings::CheckServerBindings:: %s\n",
                        err_get_error_msg());
            CheckError(this, GuiFormat(kGuiValidationFailure), "Server Bindings", TRUE,
                       MB_OK | MB_ICONERROR, FALSE);
            return FALSE;
    }
    return FALSE;
}

CTabSSLBindings::CTabSSLBindings()
    : CBindingsTab(kSslBindingsTemplate, "SSL Bindings", true, kSslBindingColumns, 2,
                   "an SSL binding", "CTabSSLBindings") {}

BOOL CTabSSLBindings::SetSSLBindings(const MetabaseRows& rows) {
    FillRows(rows);
    return TRUE;
}

BOOL CTabSSLBindings::GetSSLBindings(MetabaseRows& rows) {
    rows = ReadRows();
    return TRUE;
}

BOOL CTabSSLBindings::CheckSSLBindings() {
    if (CheckBindings(m_values, true) == BindingsVerdict::kAccepted) return TRUE;
    new_dbg_str(kConsoleTraceMask, "CTabSSLBindings::CheckSSLBindings:: %s\n", err_get_error_msg());
    CheckError(this, GuiFormat(kGuiValidationFailure), "SSL Bindings", TRUE, MB_OK | MB_ICONERROR,
               FALSE);
    return FALSE;
}

// ---- Find and replace ----

CTabFindReplace::CTabFindReplace(BOOL virtualDirectory)
    : CMetabaseListTab(kFindReplaceTemplate, "Find && Replace", IDC_MB_EXTRA_FIND_REPLACE, true),
      m_virtual_directory(virtualDirectory) {}

BOOL CTabFindReplace::OnInitDialog() {
    FunctionTrace trace("CTabFindReplace::OnInitDialog()");
    InitDlg(kFindReplaceColumns, 2, kFindReplaceStyles, "a find and replace pair");
    conf_handle* handle = TakeHandle();
    if (handle == nullptr) return FALSE;
    if (!m_values.Read(handle, m_virtual_directory)) {
        FailReadOrWrite();
        return FALSE;
    }
    SetFindReplace(m_values.rows);
    UpdateData(FALSE);
    ApplyEnabling();
    return TRUE;
}

void CTabFindReplace::DoDataExchange(ui::DataExchange& dx) {
    CMetabaseListTab::DoDataExchange(dx);
    DDX_Check(&dx, IDC_MB_AUTO_CONVERSION, m_values.autoConversion);
    DDX_Check(&dx, IDC_MB_EXTRA_FIND_REPLACE, m_values.extraFindReplace);
}

BOOL CTabFindReplace::SetFindReplace(const MetabaseRows& rows) {
    FillRows(rows);
    return TRUE;
}

BOOL CTabFindReplace::GetFindReplace(MetabaseRows& rows) {
    rows = ReadRows();
    for (const MetabaseRow& row : rows) {
        if (row.empty() || row[0].empty())
            TraceTab("CTabFindReplace::GetFindReplace", "empty from");
    }
    return TRUE;
}

void CTabFindReplace::ApplyEnabling() {
    ApplyListEnabling(m_values.extraFindReplace);
}

BOOL CTabFindReplace::SavePage() {
    FunctionTrace trace("CTabFindReplace::SavePage()");
    if (m_bViewOnly || GetHandle() == nullptr) return TRUE;
    UpdateData(TRUE);
    GetFindReplace(m_values.rows);
    conf_handle* handle = m_owner.Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!m_values.Write(handle, m_virtual_directory)) {
        FailReadOrWrite();
        return FALSE;
    }
    return TRUE;
}

// ---- Application pool ----

CTabAppPool::CTabAppPool() : CMetabaseTab(kAppPoolTemplate, "Application Pool") {}

BOOL CTabAppPool::OnInitDialog() {
    FunctionTrace trace("CTabAppPool::OnInitDialog()");
    conf_handle* handle = TakeHandle();
    if (handle == nullptr) return FALSE;
    if (!m_values.Read(handle)) {
        FailReadOrWrite();
        return FALSE;
    }
    UpdateData(FALSE);
    ReplaceWindowChildrenTextJ5ToQMT(this, m_owner.IsReplication());
    return TRUE;
}

void CTabAppPool::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_MB_START_APP_POOL, m_values.startAppPool);
    DDX_Check(&dx, IDC_MB_RESTART_IIS, m_values.restartIis);
}

BOOL CTabAppPool::SavePage() {
    FunctionTrace trace("CTabAppPool::SavePage()");
    if (m_bViewOnly || GetHandle() == nullptr) return TRUE;
    UpdateData(TRUE);
    conf_handle* handle = m_owner.Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!m_values.Write(handle)) {
        FailReadOrWrite();
        return FALSE;
    }
    return TRUE;
}

// ---- Web site ----

CTabWebSite::CTabWebSite() : CMetabaseTab(kWebSiteTemplate, "Web Site") {}

void CTabWebSite::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_MB_INNER_TABS, m_tab);
}

BOOL CTabWebSite::OnInitDialog() {
    FunctionTrace trace("CTabWebSite::OnInitDialog()");
    CMetabaseTab::OnInitDialog();
    m_bViewOnly = m_owner.ViewOnly();
    for (CMetabaseTab* tab : std::initializer_list<CMetabaseTab*>{
             &m_TabGeneral, &m_TabServerBindings, &m_TabSSLBindings, &m_TabFindReplace})
        tab->SetOwner(m_owner.replication, m_owner.distribution);
    m_tab.AddTab("General", 0, &m_TabGeneral);
    m_tab.AddTab("Server Bindings", 1, &m_TabServerBindings);
    m_tab.AddTab("SSL Bindings", 2, &m_TabSSLBindings);
    m_tab.AddTab("Find && Replace", 3, &m_TabFindReplace);
    ReplaceWindowChildrenTextJ5ToQMT(this, m_owner.IsReplication());
    return TRUE;
}

BOOL CTabWebSite::ValidatePage() {
    if (!CMetabaseTab::ValidatePage()) {
        TraceTab("CTabWebSite::ValidatePage", "could not validate current tabs");
        return FALSE;
    }
    if (!EachTab({&m_TabFindReplace, &m_TabSSLBindings, &m_TabServerBindings, &m_TabGeneral},
                 [](CTabPageES& tab) { return tab.ValidatePage(); })) {
        TraceTab("CTabWebSite::ValidatePage", "could not validate intern tabs");
        return FALSE;
    }
    return TRUE;
}

BOOL CTabWebSite::SavePage() {
    struct Named {
        CTabPageES* tab;
        const char* name;
    };
    for (const Named& sub :
         {Named{&m_TabGeneral, "m_TabGeneral"}, Named{&m_TabServerBindings, "m_TabServerBindings"},
          Named{&m_TabSSLBindings, "m_TabSSLBindings"},
          Named{&m_TabFindReplace, "m_TabFindReplace"}}) {
        if (!sub.tab->SavePage()) {
            TraceTab("CTabWebSite::SavePage - could not save", sub.name);
            return FALSE;
        }
    }
    return TRUE;
}

void CTabWebSite::EnablePage(BOOL enable) {
    for (CTabPageES* tab : std::initializer_list<CTabPageES*>{
             &m_TabGeneral, &m_TabFindReplace, &m_TabSSLBindings, &m_TabServerBindings})
        tab->EnablePage(enable);
    if (GetHandle() == nullptr) return;
    std::vector<wxWindow*> except{&m_tab};
    EnableWindowChildren(this, enable, nullptr, &except);
}

// ---- Virtual directory ----

CTabVirtualDirectory::CTabVirtualDirectory()
    : CMetabaseTab(kVirtualDirectoryTemplate, "Virtual Directory") {}

void CTabVirtualDirectory::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_MB_INNER_TABS, m_tab);
}

BOOL CTabVirtualDirectory::OnInitDialog() {
    FunctionTrace trace("CTabVirtualDirectory::OnInitDialog()");
    CMetabaseTab::OnInitDialog();
    m_bViewOnly = m_owner.ViewOnly();
    m_TabFindReplace.SetOwner(m_owner.replication, m_owner.distribution);
    m_tab.AddTab("Find && Replace", 0, &m_TabFindReplace);
    ReplaceWindowChildrenTextJ5ToQMT(this, m_owner.IsReplication());
    return TRUE;
}

BOOL CTabVirtualDirectory::ValidatePage() {
    if (!CMetabaseTab::ValidatePage()) return FALSE;
    return m_TabFindReplace.ValidatePage();
}

BOOL CTabVirtualDirectory::SavePage() {
    if (!m_TabFindReplace.SavePage()) {
        TraceTab("CTabVirtualDirectory::SavePage - could not save", "m_TabFindReplace");
        return FALSE;
    }
    return TRUE;
}

void CTabVirtualDirectory::EnablePage(BOOL enable) {
    m_TabFindReplace.EnablePage(enable);
    if (GetHandle() == nullptr) return;
    std::vector<wxWindow*> except{&m_tab};
    EnableWindowChildren(this, enable, nullptr, &except);
}
