#include "shell/distribution_details_prefs.h"

#include "shell/preferences_doc.h"

namespace distribution_details {

bool HasPreferences() {
    return GetPreferencesDoc() != nullptr;
}

int EdgeFilterMask() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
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

bool EdgeColumnsChanged() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr && preferences->m_EdgeColumnsChanged;
}

void ClearEdgeColumnsChanged() {
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) {
        preferences->m_EdgeColumnsChanged = FALSE;
    }
}

BOOL SavePreferences() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    return preferences != nullptr ? preferences->SavePreferences() : TRUE;
}

}  // namespace distribution_details
