#include "joblists/tooltip.h"

#include <wx/imaglist.h>

#include <algorithm>

#include "controls/list_geometry.h"
#include "resources/console_resource_ids.h"

namespace {

constexpr int kEffectGradient = 10;
// Rows up to this index show their tooltip below the pointer, later ones
// above it, so it stays inside the list.
constexpr long kLastRowShownBelow = 7;
// The space the list leaves on each side of a row's image.
constexpr int kIconMargin = 5;

// The state icon of a row: the image at the start of its first column,
// with the margins the list draws around it.
bool StateIconRect(wxListCtrl* list, long row, wxRect* icon) {
    wxRect bounds;
    if (!list->GetItemRect(row, bounds, wxLIST_RECT_BOUNDS)) return false;
    int width = 16;
    int height = 16;
    if (wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL)) {
        images->GetSize(0, width, height);
    }
    const int firstColumn = list->GetColumnCount() > 0 ? list->GetColumnWidth(0) : bounds.width;
    *icon =
        wxRect(bounds.x, bounds.y, std::min(width + 2 * kIconMargin, firstColumn), bounds.height);
    return true;
}

}  // namespace

void SetJobTooltipLooks(CPPToolTip& tooltip) {
    tooltip.SetBehaviour(1);
    tooltip.SetEffectBk(kEffectGradient, 2);
    tooltip.SetColor(PPTOOLTIP_COLOR_BK_BEGIN, 0xC8FFFF);
    tooltip.SetColor(PPTOOLTIP_COLOR_BK_MID, 0xAAEEFF);
    tooltip.SetColor(PPTOOLTIP_COLOR_BK_END, 0x8AE8FF);
}

long JobStateIconAt(wxListCtrl* list, const wxPoint& where, wxRect* icon) {
    // The one row under the pointer, instead of trying every row's icon.
    const long row = ListHitTest(list, where, nullptr);
    if (row < 0 || !StateIconRect(list, row, icon) || !icon->Contains(where)) return -1;
    return row;
}

bool SetStateIconTool(CPPToolTip& tooltip, long row, const wxRect& icon, const CString& markup) {
    PPTOOLTIP_INFO tool;
    if (!tooltip.GetTool(0, tool)) return false;
    tool.sTooltip = markup;
    tool.rectBounds = icon;
    tool.nDirection = row <= kLastRowShownBelow ? PPTOOLTIP_RIGHT_BOTTOM : PPTOOLTIP_RIGHT_TOP;
    tool.nMask |= PPTOOLTIP_MASK_DIRECTION;
    tooltip.SetTool(0, tool);
    return true;
}

void InitJobsToolTip(wxWindow* list, CPPToolTip* tooltip, int autoPopMs) {
    if (list == nullptr || tooltip == nullptr) return;
    tooltip->Create(list);
    SetJobTooltipLooks(*tooltip);
    tooltip->SetAutoPopDelay(autoPopMs);
    tooltip->SetImageList(IDB_JOB_STATES, 16, 16, 16, RGB(255, 0, 255));
    tooltip->AddTool(list, "Tooltip for jobs", IDI_LIST_TOOLTIP);
}

void ShowJobListTooltip(unsigned /*mouseFlags*/, const wxPoint& where, wxListCtrl* list,
                        wxWindow* /*unused*/, CPPToolTip* tooltip, BOOL tooltipsEnabled,
                        BOOL* shown) {
    if (!tooltipsEnabled || list == nullptr || tooltip == nullptr || shown == nullptr) return;
    if (!list->GetClientRect().Contains(where) || list->GetItemCount() == 0) {
        *shown = FALSE;
        return;
    }
    wxRect icon;
    const long row = JobStateIconAt(list, where, &icon);
    const JobTooltipRecord* job =
        row >= 0 ? reinterpret_cast<const JobTooltipRecord*>(list->GetItemData(row)) : nullptr;
    if (job == nullptr) {
        *shown = FALSE;
        return;
    }
    *shown = TRUE;
    SetStateIconTool(*tooltip, row, icon, BuildJobTooltipMarkup(*job));
}
