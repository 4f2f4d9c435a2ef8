/*
 * Asks through the virtual OnSavePrompt before the sheet closes or the page is left; Cancel stops
 * either.
 */
#include "organizer/node_page.h"

namespace {
constexpr unsigned kPromptStyle = MB_YESNOCANCEL | MB_ICONQUESTION;
}

BOOL CAdminNodePage::OnQueryCancel() {
    return OnSavePrompt(kPromptStyle) != IDCANCEL;
}

BOOL CAdminNodePage::KillActiveWithPrompt() {
    if (OnSavePrompt(kPromptStyle) == IDCANCEL) return FALSE;
    return CPropertyPageLarge::OnKillActive();
}
