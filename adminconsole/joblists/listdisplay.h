// The J5 edition's jobs list view: 17 columns, a ten-pane stage bar, a
// refresh counter, and Reconnect and Disconnect that restart the query
// thread's session twice and once. The query-result notice 0x8200 is
// accepted and ignored.
#pragma once

#include "joblists/ctrl.h"

class ADMINCONSOLE_API CListDisplay : public CJobListCtrl {
  public:
    CListDisplay();

    void OnConnect() override;
    void OnReconnect() override;
    void OnDisconnectController() override;

    int GetRefreshCounter() const { return m_refreshCounter; }
    BOOL IsReconnected() const { return m_reconnected; }

  protected:
    CString PreferencesTitle() const override { return "Preferences"; }
    wxWindow* PreferencesParent() override { return this; }
    CString FilterSaveFailureText() const override { return "Error in changing filter mask"; }
    std::span<const int> StagePaneIds() const override;
    int StageControlId(int position) const override;
    void OnListEmptiedByRefresh() override { m_refreshCounter = 0; }
    void OnRefreshPosted() override { ++m_refreshCounter; }

  private:
    int m_refreshCounter = 0;
    BOOL m_reconnected = FALSE;
};
