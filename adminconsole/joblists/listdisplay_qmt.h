// The QMT and NVO editions' jobs list view: 15 columns, a six-pane stage
// bar whose controls all carry id 2009, the satellite filter pane, and an
// update pass of its own for message 0x8200 (a query the sender holds).
#pragma once

#include "joblists/ctrl.h"
#include "ui/waitable.h"

class ADMINCONSOLE_API CListDisplayQMT : public CJobListCtrl {
  public:
    CListDisplayQMT();

    void OnDisplayList(struct query_context* query) override;
    // Also stops the update pass of message 0x8200 and gives it a bounded
    // wait to end.
    void PostNcDestroy() override;
    // The last update pass started by message 0x8200 (null when none
    // could start).
    const std::shared_ptr<ui::Waitable>& GetPassThread() const { return m_passThread; }

  protected:
    // The sheet is the console's Preferences, whichever list opens it.
    CString PreferencesTitle() const override { return "Preferences"; }
    CString FilterSaveFailureText() const override { return "Error in saving preferences"; }
    std::span<const int> StagePaneIds() const override;
    int StageControlId(int) const override { return ID_QMT_STAGE_CONTROL; }

  private:
    std::shared_ptr<ui::Waitable> m_passThread;
};
