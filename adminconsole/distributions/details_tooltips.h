// The distribution details window's two rich tooltips: one over the edge
// list, which tells the edge whose state icon is under the pointer, and
// one over seven fields whose text may not fit (source directory,
// transport engine, the commands and the schedule type), filled with the
// field's current text when it shows.
#pragma once

#include <wx/event.h>

#include "controls/pptooltip.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class wxListCtrl;
class wxWindow;

// String 61474: the row tooltip's markup, %1 the job id, %2 the state, %3
// the stage, %4 the completion message.
inline constexpr int IDS_EDGE_ROW_TOOLTIP = 61474;

// The row tooltip of one edge (its texts escaped).
ADMINCONSOLE_API CString EdgeRowTooltip(const CQueryDoc& edge);
// What the field tooltip says over a field showing `text`: the text itself,
// and for the schedule type each part and each day list on a line of its
// own, indented.
ADMINCONSOLE_API CString FieldTooltip(int fieldId, const CString& text);

class ADMINCONSOLE_API CDistributionDetailsTooltips : public wxEvtHandler {
  public:
    CDistributionDetailsTooltips() = default;
    CDistributionDetailsTooltips(const CDistributionDetailsTooltips&) = delete;
    CDistributionDetailsTooltips& operator=(const CDistributionDetailsTooltips&) = delete;

    // Sets both up over the dialog's list and fields; the pointer's moves
    // over them are relayed while the preferences enable tooltips. False
    // when either cannot be made.
    bool Create(wxWindow* dialog, wxListCtrl* list);
    // The row tooltip's tool takes the edge whose state icon is at `where`
    // (list client coordinates); false, with nothing to show, when none is.
    bool SetRowTool(const wxPoint& where);
    // The field tooltip's tool of that field takes its current text.
    void SetFieldTool(int fieldId);
    CPPToolTip& Rows() { return m_rows; }
    CPPToolTip& Fields() { return m_fields; }
    // Both hidden (the window closes).
    void Pop();

  private:
    void OnListMotion(wxMouseEvent& event);
    void OnFieldMotion(wxMouseEvent& event);
    int FieldToolOf(int fieldId) const;

    wxWindow* m_dialog = nullptr;
    wxListCtrl* m_list = nullptr;
    CPPToolTip m_rows;
    CPPToolTip m_fields;
};
