/*
 * Shows a host's SSL settings as a set of tabs, one bar for each role the host plays, and saves
 * them to two files on the host. SslPageTabs chooses the tabs from the host's components and says
 * which file each belongs to; OnInitDialog fetches the files and gives each bar the matching
 * handle. A bar reports edits through SetSettingsChanged, which enables the buttons. OnSave checks
 * the bars, lets them store into their handles and has PutFile send the files that changed.
 * m_bar_count tells how many bars are in use, and the loops here rely on it.
 */
#include "organizer/nodeproppage_ssl.h"

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_tools.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "ui/data_exchange.h"
#include "ui/run_blocking.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr unsigned kQuestionBox = MB_YESNOCANCEL | MB_ICONQUESTION;
constexpr int kControlFileApp = 1;
constexpr int kDataFileApp = 512;

// clang-format off
constexpr ControlSpec kSslPageControls[] = {
    {IDC_SSL_PAGE_TAB, ControlKind::Static, "", true, 0, {4, 4, 423, 256}},
    {IDC_SSL_PAGE_SAVE, ControlKind::PushButton, "&Save", true, 1, {300, 266, 58, 14}},
    {IDC_SSL_PAGE_UNDO_ALL, ControlKind::PushButton, "&Undo All", true, 2, {365, 266, 58, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kSslPageTemplate{0, "SSL", 431, 290, kSslPageControls};

// This and DataFileName take no arguments because the settings kind holds a plain function that is
// called for the file name, so the choice of file has to be built into the function.
const char* ControlFileName() {
    return keytables_get_ssl_config_file_name(kControlFileApp);
}

const char* DataFileName() {
    return keytables_get_ssl_config_file_name(kDataFileApp);
}

// The two kinds share the key table and differ in the name function, the file name pattern and one
// message. The initialisers are matched by position, so the order of the strings matters.
RemoteSettingsKind SslFileKind(bool dataFile) {
    return RemoteSettingsKind{kSslPageCaption,
                              dataFile ? DataFileName : ControlFileName,
                              dataFile ? "__em_node_data_ssl_%s.cf" : "__em_node_control_ssl_%s.cf",
                              {{get_SslConfFileTable(), get_Num_SslConfFile()}},
                              false,
                              "Failed to retrieve ssl settings file location.\n",
                              "\nError in retrieving ssl properties (client-server issue)\n",
                              "Error in retrieving ssl properties.\nFile [%s] was not found",
                              dataFile
                                  ? "Failed to retrieve ssl properties file from controller.\n"
                                  : "Failed to retrieve ssl properties file from the controller.\n",
                              "Failed to put SSL configuration file on server\n"};
}

// Built at first use and then shared by the pages, as is the kind in DataKindOf.
const RemoteSettingsKind& ControlKindOf() {
    static const RemoteSettingsKind kind = SslFileKind(false);
    return kind;
}

const RemoteSettingsKind& DataKindOf() {
    static const RemoteSettingsKind kind = SslFileKind(true);
    return kind;
}

// Returns a copy that owns its bytes, since the buffer utf8_str gives is gone at the end of the
// statement.
std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

}  // namespace

// Lists at most four tabs: console, two for the center and one for the edge; m_ssl_config_bars
// needs a bar for each. A host with the controller and satellite components, outside the QMT
// edition, gets "Controller, NVO Organizer/Host (Server)", "Controller (Client)" and "Satellite
// (Server)".
std::vector<SslPageTab> SslPageTabs(int components, bool qmt) {
    bool center = (components & (kComponentJ5Center | kComponentController)) != 0;
    bool edge = (components & (kComponentJ5Edge | kComponentSatellite)) != 0;
    // The J5 words win when a host has both kinds of component: Controller is used only without
    // the J5 center, or in the QMT edition. The edge words follow the same pattern.
    bool centerWords =
        qmt || ((components & kComponentController) != 0 && (components & kComponentJ5Center) == 0);
    bool edgeWords =
        qmt || ((components & kComponentSatellite) != 0 && (components & kComponentJ5Edge) == 0);
    auto centerTitle = [centerWords](CString title) {
        if (centerWords) title.Replace("Center", "Controller");
        return title;
    };
    std::vector<SslPageTab> tabs;
    if (components & (kComponentConsole | kComponentJ5Console))
        tabs.push_back({"Console (Client)", kSslConsoleClient, false});
    if (center) {
        tabs.push_back(
            {centerTitle("Center, NVO Organizer/Host (Server)"), kSslControllerServer, false});
        tabs.push_back({centerTitle("Center (Client)"), kSslControllerClient, true});
    } else {
        // The server tab exists on every host; without a center only its title is shorter, and it
        // still belongs to the control file.
        tabs.push_back({"NVO Organizer/Host (Server)", kSslControllerServer, false});
    }
    if (edge)
        tabs.push_back(
            {edgeWords ? "Satellite (Server)" : "Edge (Server)", kSslSatelliteServer, true});
    return tabs;
}

// The handlers can be bound before the buttons exist, because button clicks travel up to the page
// and are matched there by id.
CAdminNodePropPageSSL::CAdminNodePropPageSSL()
    : CAdminNodePage(kSslPageTemplate), m_data(DataKindOf()), m_control(ControlKindOf()) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, IDC_SSL_PAGE_SAVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUndoAll(); }, IDC_SSL_PAGE_UNDO_ALL);
}

CAdminNodePropPageSSL::~CAdminNodePropPageSSL() = default;

void CAdminNodePropPageSSL::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_SSL_PAGE_TAB, m_tab);
}

void CAdminNodePropPageSSL::EnableButtons(bool enable) {
    for (int id : {IDC_SSL_PAGE_SAVE, IDC_SSL_PAGE_UNDO_ALL}) {
        if (wxWindow* button = FindWindow(id)) button->Enable(enable);
    }
}

void CAdminNodePropPageSSL::SetSettingsChanged() {
    m_modified_flag = TRUE;
    EnableButtons(true);
}

// A host without a center or edge component has no files to fetch, which counts as success and
// leaves both handles as they were. Otherwise both fetches must succeed, and the data file is not
// tried once the control file has failed.
BOOL CAdminNodePropPageSSL::GetSSLConfFiles() {
    const int serving =
        kComponentJ5Center | kComponentController | kComponentJ5Edge | kComponentSatellite;
    if (m_node == nullptr || (m_node->m_components & serving) == 0) return TRUE;
    wxWindow* parent = IsShown() ? this : nullptr;
    return m_control.Fetch(m_node, parent) && m_data.Fetch(m_node, parent);
}

BOOL CAdminNodePropPageSSL::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    m_modified_flag = FALSE;
    if (m_node == nullptr) return FALSE;
    new_dbg_str(kConsoleTraceMask, "SSL page: components 0x%x\n", m_node->m_components);
    if (!GetSSLConfFiles()) return FALSE;
    // m_bar_count is at once the index of the bar, the number given to its tab and the count of
    // bars in use. OnSave relies on the first two agreeing when it selects a tab by the index of
    // its bar.
    for (const SslPageTab& tab : SslPageTabs(m_node->m_components, IsQMTConsole())) {
        CDialogbarSSLConfig& bar = m_ssl_config_bars[m_bar_count];
        bar.SetNode(m_node);
        bar.SetConfHandle(tab.dataFile ? m_data.Handle() : m_control.Handle());
        bar.SetComponent(tab.component);
        bar.SetApplyWindow([this] { SetSettingsChanged(); });
        m_tab.AddTab(tab.title, static_cast<uint32_t>(m_bar_count), &bar);
        if (!bar.IsDataLoaded()) {
            // The bar shows no settings: nothing on it, and nothing of the
            // page's, can be saved or undone.
            bar.Enable(false);
            EnableButtons(false);
            for (int id : {IDC_SSL_PAGE_SAVE, IDC_SSL_PAGE_UNDO_ALL}) {
                if (wxWindow* button = FindWindow(id)) button->Hide();
            }
            // Ends the setup with the remaining tabs not added. m_bar_count has not been raised
            // for this bar, so saving, undoing and prompting pass over it.
            return TRUE;
        }
        bar.ShowData(0);
        ++m_bar_count;
    }
    EnableButtons(false);
    return TRUE;
}

// Writes the handle to the local file first, because the put sends that file. The pending flag is
// cleared only after the host has taken it.
BOOL CAdminNodePropPageSSL::PutFile(bool dataFile) {
    CRemoteSettingsFile& file = dataFile ? m_data : m_control;
    if (file.Handle() == nullptr) return FALSE;
    if (conf_write(file.Handle(), nullptr) != 1) {
        CheckError(this,
                   dataFile ? "Failed to save SSL settings file locally.\n"
                            : "Failed to save ssl settings file locally.\n",
                   kSslPageCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    nodelink_session* session = NodeSession(m_node);
    // The lambda below captures these strings by reference, so they must live until RunBlocking
    // has returned. Without a session the put is skipped and reported like a failed one.
    std::string local = Utf8(file.LocalPath());
    std::string host = Utf8(file.HostPath());
    if (session == nullptr || ui::RunBlocking([&] {
                                  return nodelink_put_file(session, local.c_str(), host.c_str(), 0);
                              }) != 1) {
        CheckError(this, "Failed to put SSL configuration file on server\n", kSslPageCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    (dataFile ? m_dataPending : m_controlPending) = false;
    return TRUE;
}

// Checks all bars before the first one stores anything, so a mistake on the last tab does not
// leave the earlier ones half saved. The tab that failed is brought to the front.
int CAdminNodePropPageSSL::OnSave() {
    for (int index = 0; index < m_bar_count; ++index) {
        if (!m_ssl_config_bars[index].ValidateData()) {
            m_tab.SelectTab(index);
            return 0;
        }
    }
    for (int index = 0; index < m_bar_count; ++index) {
        CDialogbarSSLConfig& bar = m_ssl_config_bars[index];
        BOOL changed = FALSE;
        if (!bar.SaveData(&changed)) return 0;
        if (!changed) continue;
        // Must agree with the dataFile marks in SslPageTabs; a component listed differently here
        // would send the wrong file.
        bool dataFile =
            bar.Component() == kSslControllerClient || bar.Component() == kSslSatelliteServer;
        // Kept until a put succeeds, so a failed put is retried by the next
        // save even with no further change.
        (dataFile ? m_dataPending : m_controlPending) = true;
    }
    // If the control file goes through and the data file fails, only the data file is still
    // pending, so the next save does not send the control file again for nothing.
    if (m_controlPending && !PutFile(false)) return 0;
    if (m_dataPending && !PutFile(true)) return 0;
    DisplayString(this, "SSL Configuration was successfully saved", kSslPageCaption, kInfoBox);
    m_modified_flag = FALSE;
    EnableButtons(false);
    return 1;
}

// Reloads each bar without fetching the files again, so it needs no connection. A bar that fails
// to load keeps what it shows.
void CAdminNodePropPageSSL::OnUndoAll() {
    for (int index = 0; index < m_bar_count; ++index) {
        CDialogbarSSLConfig& bar = m_ssl_config_bars[index];
        if (bar.LoadData()) bar.ShowData(0);
    }
    m_modified_flag = FALSE;
    EnableButtons(false);
}

// Asks the bars themselves and not m_modified_flag. The call stands to the left of the "or", so
// each bar is asked even after one has said yes. The style passed in is not used; the box offers
// Yes, No and Cancel.
int CAdminNodePropPageSSL::OnSavePrompt(unsigned) {
    bool modified = false;
    for (int index = 0; index < m_bar_count; ++index)
        modified = m_ssl_config_bars[index].IsDataModified() || modified;
    if (!modified) return IDOK;
    int answer = DisplayString(this, "Would you like to save modified SSL settings?",
                               kSslPageCaption, kQuestionBox);
    if (answer != IDYES) {
        m_modified_flag = FALSE;
        return answer;
    }
    // A bar that fails its check answers IDCANCEL, as a failed save does, so the caller can keep
    // the sheet open with that tab in front.
    for (int index = 0; index < m_bar_count; ++index) {
        if (!m_ssl_config_bars[index].ValidateData()) {
            m_tab.SelectTab(index);
            return IDCANCEL;
        }
    }
    return OnSave() ? IDOK : IDCANCEL;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kSslPageTemplate};
}  // namespace
