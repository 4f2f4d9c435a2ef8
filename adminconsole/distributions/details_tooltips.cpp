/*
 * Shows rich tooltips over the state icons in the edge list's rows and over a fixed set of fields.
 * Create sets up one tooltip control for the list and one for the dialog and binds the mouse
 * motion; a motion then rebuilds the text under the pointer before it is relayed, so a tip tells
 * what the row or field holds at that moment. Text from outside is escaped before markup is put
 * around it.
 */
#include "distributions/details_tooltips.h"

#include <wx/listctrl.h>

#include "controls/list_geometry.h"
#include "core/controls/tooltip_markup.h"
#include "core/joblists/job_tooltip_text.h"
#include "distributions/details_prefs.h"
#include "joblists/detail_panels.h"
#include "joblists/tooltip.h"
#include "keytables.h"
#include "ui/resources.h"

namespace {

namespace prefs = distribution_details;

constexpr ui::StringResource kStrings[] = {
    {IDS_EDGE_ROW_TOOLTIP,
     "<b><ct=0x0000FF>Job ID [%1]</b><br><ct=0x00AA00><hr=100%></ct><br><b>State:</b><t=2>%2<br>"
     "<b>Stage:</b><t=2>%3<br><b>Message:</b><t=1>%4<br>"},
};

// Runs while the module's statics are set up, so the string is registered before a tooltip asks
// for it. The address of anchor, a static of this module, shows which module the table belongs to.
const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.strings = kStrings});
    return true;
}();

// The fields whose tooltip tells their whole text.
constexpr int kSourceDirectory = 1387;
constexpr int kTransportEngine = 1382;
constexpr int kScheduleType = 1412;
constexpr int kFieldIds[] = {kSourceDirectory, kTransportEngine, 1413, 1414, 1415, 1416,
                             kScheduleType};
// Replaced by SetFieldTool on a motion over the field, before that motion is relayed.
constexpr const char* kPlaceholder = "This text will be changing dynamically";

// %1 .. %4 of the string replaced in one pass, so an insert holding "%2"
// stays as it is.
CString FillInserts(const CString& text, const CString (&inserts)[4]) {
    CString filled;
    for (size_t at = 0; at < text.length(); ++at) {
        const wxUniChar ch = text[at];
        // Only a % with a digit from 1 to 4 is an insert, so the one in "hr=100%" stays. With "%1
        // %2" and the inserts "a%2" and "b" the result is "a%2 b", where replacing one after the
        // other would give "ab b".
        if (ch == '%' && at + 1 < text.length() && text[at + 1] >= '1' && text[at + 1] <= '4') {
            filled += inserts[text[at + 1].GetValue() - '1'];
            ++at;
            continue;
        }
        filled += ch;
    }
    return filled;
}

// Outside text as markup: escaped, its line breaks as the markup's.
CString AsMarkup(const CString& text) {
    // Escaped first, or the break tags put in below would be escaped too. CR LF is replaced before
    // LF, so that no CR is left over.
    CString markup = EscapeMarkup(text);
    markup.Replace("\r\n", "<br>");
    markup.Replace("\n", "<br>");
    return markup;
}

}  // namespace

CString EdgeRowTooltip(const CQueryDoc& edge) {
    (void)g_registered;
    const char* format = ui::Resources::FindString(IDS_EDGE_ROW_TOOLTIP);
    const CString inserts[4] = {
        AsMarkup(edge.m_jobId),
        AsMarkup(CString::FromUTF8(enum_to_state(edge.m_state, edge.m_runType))),
        AsMarkup(edge.m_stageText), AsMarkup(edge.m_exitMessage)};
    const CString icon = CString::Format(
        "<ilst = %d>", GetJobStateImageIndex(edge.m_state, edge.m_runType, 0, edge.m_holdMode));
    return icon + FillInserts(CString::FromUTF8(format != nullptr ? format : ""), inserts);
}

CString FieldTooltip(int fieldId, const CString& text) {
    CString markup = EscapeMarkup(text);
    // Spreads a schedule over several lines: "Weekly on:Mon,Tue" gets a break after "on:" and
    // another in place of the comma.
    if (fieldId == kScheduleType) {
        markup.Replace(",", "<br><t = 1>");
        markup.Replace("on:", "on:<br><t = 1>");
    }
    return markup;
}

bool CDistributionDetailsTooltips::Create(wxWindow* dialog, wxListCtrl* list) {
    if (dialog == nullptr || list == nullptr) return false;
    m_dialog = dialog;
    m_list = list;
    InitJobsToolTip(list, &m_rows, prefs::TooltipDelaySeconds() * 1000);
    m_rows.SetNotify(dialog);
    if (!m_fields.Create(dialog)) return false;
    SetJobTooltipLooks(m_fields);
    m_fields.SetNotify(dialog);
    for (int id : kFieldIds) {
        wxWindow* field = dialog->FindWindow(id);
        if (field == nullptr) continue;
        m_fields.AddTool(field, kPlaceholder);
        field->Bind(wxEVT_MOTION, &CDistributionDetailsTooltips::OnFieldMotion, this);
    }
    // The rows are drawn, and the pointer seen, by the list's inner window.
    ListRowsWindow(list)->Bind(wxEVT_MOTION, &CDistributionDetailsTooltips::OnListMotion, this);
    return true;
}

bool CDistributionDetailsTooltips::SetRowTool(const wxPoint& where) {
    if (m_list == nullptr || m_list->GetItemCount() == 0) return false;
    wxRect icon;
    const long row = JobStateIconAt(m_list, where, &icon);
    if (row < 0) return false;
    // The item data must point to a CQueryDoc that lives as long as its row; a row without one
    // gets no tip.
    const auto* edge = reinterpret_cast<const CQueryDoc*>(m_list->GetItemData(row));
    return edge != nullptr && SetStateIconTool(m_rows, row, icon, EdgeRowTooltip(*edge));
}

int CDistributionDetailsTooltips::FieldToolOf(int fieldId) const {
    PPTOOLTIP_INFO tool;
    for (int index = 0; m_fields.GetTool(index, tool); ++index) {
        if (tool.window != nullptr && tool.window->GetId() == fieldId) return index;
    }
    return -1;
}

void CDistributionDetailsTooltips::SetFieldTool(int fieldId) {
    const int index = FieldToolOf(fieldId);
    PPTOOLTIP_INFO tool;
    if (index < 0 || !m_fields.GetTool(index, tool)) return;
    // The tool is fetched, given its new text and put back, so its other settings stay as they
    // were.
    tool.sTooltip = FieldTooltip(fieldId, GetShownText(tool.window));
    m_fields.SetTool(index, tool);
}

void CDistributionDetailsTooltips::OnListMotion(wxMouseEvent& event) {
    event.Skip();
    if (!prefs::TooltipsEnabled()) return;
    // Motion in the inner window comes in that window's coordinates, while SetRowTool and the
    // relay work in the list's.
    const wxPoint where = event.GetEventObject() == m_list
                              ? event.GetPosition()
                              : ListPointFromRows(m_list, event.GetPosition());
    if (SetRowTool(where)) {
        m_rows.RelayEvent(m_list, where);
    } else {
        m_rows.Pop();
    }
}

void CDistributionDetailsTooltips::OnFieldMotion(wxMouseEvent& event) {
    event.Skip();
    if (!prefs::TooltipsEnabled()) return;
    auto* field = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (field == nullptr) return;
    // The text has to be renewed before the relay, which may bring up the tip.
    SetFieldTool(field->GetId());
    m_fields.RelayEvent(field, event.GetPosition());
}

void CDistributionDetailsTooltips::Pop() {
    m_rows.Pop();
    m_fields.Pop();
}
