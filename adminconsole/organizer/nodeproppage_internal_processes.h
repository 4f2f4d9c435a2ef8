// CAdminNodePropPage_InternalProcesses: the "Internal Processes" page of a
// host's property sheet. It edits nothing itself: it holds the "Eraser"
// tab and, where failover applies, the "Failover" tab, routes help to the
// current tab, and asks each tab to save before the page is left or the
// sheet cancelled. The tabs read their data when the page is first shown.
#pragma once

#include <vector>

#include "controls/tab_ctrl.h"
#include "organizer/node_page.h"
#include "organizer/tab_eraser.h"
#include "organizer/tab_failover.h"

enum InternalProcessesControlId : int {
    IDC_INTERNAL_PROCESSES_TAB = 1341,
};

inline constexpr int kHelpEraserTab = 92;
inline constexpr int kHelpFailoverTab = 93;

class ADMINCONSOLE_API CAdminNodePropPage_InternalProcesses : public CAdminNodePage {
  public:
    CAdminNodePropPage_InternalProcesses();

    // Asks the eraser tab, then the failover tab; IDCANCEL (2) when one was
    // cancelled (the host then stays connected), else 1. The style is the
    // tabs' own.
    int OnSavePrompt(unsigned style) override;
    BOOL OnKillActive() override;
    void OnHelpKey() override;

    CTabCtrlES& TabControl() { return m_tab; }
    CTabEraser& EraserTab() { return m_eraser; }
    CTabFailover& FailoverTab() { return m_failover; }
    bool HasFailoverTab() const { return m_failoverShown; }
    // The help context of the current tab (-1 without tabs).
    int CurrentHelpContext() const;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

  private:
    // Failover applies unless the console is the QMT edition or the host
    // has the controller without the J5 center.
    bool FailoverApplies() const;

    CTabCtrlES m_tab;
    CTabEraser m_eraser;
    CTabFailover m_failover;
    std::vector<int> m_helpContexts;
    bool m_failoverShown = false;
};
