#include "shell/console_titles.h"

#include <wx/app.h>
#include <wx/ctrlsub.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>

#include "baselib/debug.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"

namespace {

constexpr const char* kCaption = "Replication Routines";

struct ObjectTitle {
    uint32_t kind;
    const char* scope;
    const char* what;
};

constexpr ObjectTitle kObjectTitles[] = {
    {0x1, "VX USER SPECIFIC", " TEMPLATES"},
    {0x2, "VX USER SPECIFIC", " PREFERENCES"},
    {0x4, "VX USER SPECIFIC", " DEFAULTS"},
    {0x8, "VX USER SPECIFIC", " CONTAINERS"},
    {0x10, "VX COMMON", " TEMPLATES"},
    {0x20, "VX COMMON", " PREFERENCES"},
    {0x40, "VX COMMON", " DEFAULTS"},
    {0x80, "VX COMMON", " CONTAINERS"},
    {0x100, "VX LOCAL", " TEMPLATES"},
    {0x200, "VX LOCAL", " PREFERENCES"},
    {0x400, "VX LOCAL", " DEFAULTS"},
    {0x800, "VX LOCAL", " CONTAINERS"},
    {0x10000, "J-5 LOCAL ROLLBACK", " DEFAULTS"},
    {0x20000, "J-5 COMMON ROLLBACK", " DEFAULTS"},
    {0x40000, "J-5 USER SPECIFIC ROLLBACK", " DEFAULTS"},
    {0x80000, "J-5 LOCAL CORE", " DEFAULTS"},
    {0x100000, "J-5 USER SPECIFIC", " TEMPLATES"},
    {0x200000, "J-5 USER SPECIFIC", " PREFERENCES"},
    {0x400000, "J-5 USER SPECIFIC", " DEFAULTS"},
    {0x800000, "J-5 USER SPECIFIC", " CONTAINERS"},
    {0x1000000, "J-5 COMMON", " TEMPLATES"},
    {0x2000000, "J-5 COMMON", " PREFERENCES"},
    {0x4000000, "J-5 COMMON", " DEFAULTS"},
    {0x8000000, "J-5 COMMON", " CONTAINERS"},
    {0x10000000, "J-5 LOCAL", " TEMPLATES"},
    {0x20000000, "J-5 LOCAL", " PREFERENCES"},
    {0x40000000, "J-5 LOCAL", " DEFAULTS"},
    {0x80000000, "J-5 LOCAL", " CONTAINERS"},
};

CCommunication* ConnectedCenter() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr && communication->IsConnected() ? communication : nullptr;
}

}  // namespace

CString ApplicationTitleText() {
    CCommunication* center = ConnectedCenter();
    return " " + (center != nullptr ? center->m_server : CString("Offline")) + " - " +
           GetProductName();
}

BOOL CreateApplicationTitle() {
    if (wxTheApp == nullptr) return FALSE;
    wxWindow* mainWindow = wxTheApp->GetTopWindow();
    if (mainWindow == nullptr) return FALSE;
    mainWindow->SetLabel(ApplicationTitleText());
    return TRUE;
}

CString GetStoredObjectTitle(uint32_t kind) {
    for (const ObjectTitle& title : kObjectTitles) {
        if (title.kind == kind) return CString(title.scope) + title.what;
    }
    return "Unknown Object Type";
}

BOOL GetPlatformPrefix(int platformCode, CString& text) {
    if (platformCode == kPlatformWindows || platformCode == kPlatformUnix) {
        text = platformCode == kPlatformWindows ? "Windows" : "Unix";
        return TRUE;
    }
    new_dbg_str(kConsoleTraceMask, "GetPlatformPrefix: improper platform code \n");
    DisplayString(nullptr, CString::Format("Improper platform code [%d]", platformCode), kCaption,
                  MB_OK | MB_ICONERROR);
    return FALSE;
}

// IsUnixPlatform is defined with the job records (core/joblists/query_doc.cpp).

double GetMinVersion() {
    double version = kConsoleVersion;
    if (CCommunication* center = ConnectedCenter()) {
        version = std::min(kConsoleVersion, center->m_remoteVersion);
    }
    new_dbg_str(kConsoleTraceMask, "<-replicationroutines::GetMinVersion() is [%f]\n", version);
    return version;
}

void FillSatellitesCombo(wxItemContainer* combo) {
    if (combo == nullptr) return;
    CCommunication* communication = GetCommunication();
    char** names = nullptr;
    int count = 0;
    nodelink_session* session = communication != nullptr ? communication->m_session : nullptr;
    if (!nodelink_get_licensed_satellite_list(session, &names, &count)) {
        if (ConnectedCenter() != nullptr) {
            CheckError(nullptr, CString(), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        }
        return;
    }
    for (int i = 0; i < count && names != nullptr; ++i) {
        if (names[i] != nullptr) combo->Append(CStringU(names[i]));
    }
    nodelink_free_licensed_satellite_list(names, count);
}

void FillPlatformsCombo(wxItemContainer* combo) {
    if (combo == nullptr) return;
    while (combo->GetCount() > 0) combo->Delete(0);
    // The words of the platforms a job knows come first: the preferences'
    // list is empty unless an installation filled it, and a job for a Unix
    // satellite must be possible without it.
    auto listed = [combo](const CString& word) {
        for (unsigned i = 0; i < combo->GetCount(); ++i) {
            if (combo->GetString(i).CmpNoCase(word) == 0) return true;
        }
        return false;
    };
    for (const char* word : {"Windows", "Unix"}) combo->Append(word);
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (preferences == nullptr) return;
    for (const CPlatformPrefix& entry : preferences->m_PlatformPrefixes) {
        if (!entry.platform.empty() && !listed(entry.platform)) combo->Append(entry.platform);
    }
}

BOOL SetThinFont(wxWindow* dialog, int controlId) {
    wxWindow* control = dialog != nullptr ? dialog->FindWindow(controlId) : nullptr;
    if (control == nullptr) return TRUE;
    // A page title reads in the dialog's own font, at the theme's size and
    // weight, in the theme's text colour: a smaller or lighter face is a
    // few grey pixels on GTK's themes, not a title anyone can read.
    wxFont font = dialog->GetFont();
    if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    control->SetFont(font);
    control->Refresh();
    return TRUE;
}
