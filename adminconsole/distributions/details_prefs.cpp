/*
 * Reaches the console's preferences document for the details window, looking it up again on each
 * call so that no pointer to it is kept. Reads fall back to a literal or, through Current, to a
 * default-built document; writes are dropped when there is no document. The setters change fields
 * in memory only, and SavePreferences is the call that has the document save them.
 */
#include "distributions/details_prefs.h"

#include "shell/preferences_doc.h"

namespace distribution_details {

bool HasPreferences() {
    return GetPreferencesDoc() != nullptr;
}

int EdgeFilterMask() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    // The same 2015 that the father queries send as their states.
    return preferences != nullptr ? preferences->m_EdgeFilterMask : 2015;
}

void SetEdgeFilterMask(int mask) {
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) preferences->m_EdgeFilterMask = mask;
}

int RefreshRate() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr ? preferences->m_RefreshRate : 0;
}

int EdgeSortedByColumn() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr ? preferences->m_EdgeSortedByColumn : 1;
}

void SetEdgeSortedByColumn(int column) {
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) {
        preferences->m_EdgeSortedByColumn = column;
    }
}

// Only reads the mark, which stays set until ClearEdgeColumnsChanged; a caller that does not clear
// it finds it again on the next call.
bool EdgeColumnsChanged() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr && preferences->m_EdgeColumnsChanged;
}

void ClearEdgeColumnsChanged() {
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) {
        preferences->m_EdgeColumnsChanged = FALSE;
    }
}

namespace {

// The defaults stand in while the console has no preferences.
const CPreferencesDoc& Defaults() {
    static const CPreferencesDoc defaults;
    return defaults;
}

// Gives a reference to the live document, so callers copy what they need instead of keeping it.
const CPreferencesDoc& Current() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr ? *preferences : Defaults();
}

bool IsEdgeColumn(int column) {
    return column >= 0 && column < kEdgeColumnRecordCount;
}

}  // namespace

int EdgeColumnCount() {
    return kEdgeColumnRecordCount;
}

// A column the preferences sheet lists (every one but State) is shown only
// while the sheet's flag for it is set, too.
EdgeColumnSetting EdgeColumn(int column) {
    EdgeColumnSetting setting;
    // An index out of range gives the bare defaults: no title, width 0, shown, ascending.
    if (!IsEdgeColumn(column)) return setting;
    const CPreferencesDoc& preferences = Current();
    const CColumnRecord& record = preferences.m_EdgeColumns[static_cast<size_t>(column)];
    setting.title = record.title;
    setting.width = record.width;
    setting.shown = record.shown != FALSE;
    // The sheet's flags leave out column 0, so they lie one lower: column 3 is shown only if its
    // record and flag 2 both say so.
    if (column > 0 && column <= kEdgeColumnCount) {
        setting.shown = setting.shown &&
                        preferences.m_EdgeColumnShown[static_cast<size_t>(column - 1)] != FALSE;
    }
    setting.ascending = record.sortType != 0;
    return setting;
}

void SetEdgeColumnWidth(int column, int width) {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (preferences != nullptr && IsEdgeColumn(column)) {
        preferences->m_EdgeColumns[static_cast<size_t>(column)].width = width;
    }
}

void SetEdgeColumnAscending(int column, bool ascending) {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (preferences != nullptr && IsEdgeColumn(column)) {
        // EdgeColumn reads any value but 0 as ascending.
        preferences->m_EdgeColumns[static_cast<size_t>(column)].sortType = ascending ? 1 : 0;
    }
}

std::vector<int> EdgeColumnsOrder() {
    // Returns a copy; a changed order is stored through SetEdgeColumnsOrder.
    return Current().m_EdgeColumnOrder;
}

void SetEdgeColumnsOrder(const std::vector<int>& order) {
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) preferences->m_EdgeColumnOrder = order;
}

bool TooltipsEnabled() {
    return Current().m_TooltipFlag != FALSE;
}

int TooltipDelaySeconds() {
    return Current().m_TooltipDelay;
}

BOOL SavePreferences() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr ? preferences->SavePreferences() : TRUE;
}

}  // namespace distribution_details
