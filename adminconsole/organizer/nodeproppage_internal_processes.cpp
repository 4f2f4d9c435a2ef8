#include "organizer/nodeproppage_internal_processes.h"

#include "core/shell/console_globals.h"
#include "organizer/tree_node.h"
#include "ui/data_exchange.h"
#include "shell/help.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kTabPromptStyle = MB_YESNOCANCEL | MB_ICONQUESTION;

constexpr ControlSpec kInternalProcessesControls[] = {
    {IDC_INTERNAL_PROCESSES_TAB, ControlKind::Static, "", true, 0, {4, 4, 423, 269}},
};

constexpr ui::DialogTemplate kInternalProcessesTemplate{0, "Internal Processes", 431, 277,
                                                        kInternalProcessesControls};

}  // namespace

CAdminNodePropPage_InternalProcesses::CAdminNodePropPage_InternalProcesses()
    : CAdminNodePage(kInternalProcessesTemplate) {}

void CAdminNodePropPage_InternalProcesses::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_INTERNAL_PROCESSES_TAB, m_tab);
}

bool CAdminNodePropPage_InternalProcesses::FailoverApplies() const {
    if (IsQMTConsole()) return false;
    return m_node == nullptr || !m_node->GetComponentFlag2Only();
}

BOOL CAdminNodePropPage_InternalProcesses::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    m_eraser.SetNode(m_node);
    if (m_tab.AddTab("Eraser", 0, &m_eraser) >= 0) m_helpContexts.push_back(kHelpEraserTab);
    if (FailoverApplies()) {
        m_failover.SetNode(m_node);
        if (m_tab.AddTab("Failover", 1, &m_failover) >= 0) {
            m_helpContexts.push_back(kHelpFailoverTab);
            m_failoverShown = true;
        }
    }
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelpKey(); });
    m_tab.Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers()) return OnHelpKey();
        event.Skip();
    });
    return TRUE;
}

int CAdminNodePropPage_InternalProcesses::CurrentHelpContext() const {
    int index = m_tab.GetHandle() != nullptr ? m_tab.GetActiveTab() : -1;
    if (index < 0 || index >= static_cast<int>(m_helpContexts.size())) return -1;
    return m_helpContexts[static_cast<size_t>(index)];
}

void CAdminNodePropPage_InternalProcesses::OnHelpKey() {
    int context = CurrentHelpContext();
    if (context != -1) ShowHelpTopic(context, this);
}

int CAdminNodePropPage_InternalProcesses::OnSavePrompt(unsigned) {
    // A tab that was never made has nothing modified and answers at once.
    for (CInternalJobTab* tab :
         {static_cast<CInternalJobTab*>(&m_eraser), static_cast<CInternalJobTab*>(&m_failover)}) {
        if (tab->OnSavePrompt(kTabPromptStyle) == IDCANCEL) {
            if (m_node != nullptr) m_node->to_disconnect = 0;
            return IDCANCEL;
        }
    }
    return IDOK;
}

BOOL CAdminNodePropPage_InternalProcesses::OnKillActive() {
    return KillActiveWithPrompt();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kInternalProcessesTemplate};
}  // namespace
