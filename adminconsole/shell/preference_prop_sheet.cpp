// The preferences sheet's pages (layouts of our own) and its OK.
#include "shell/preference_prop_sheet.h"

#include "core/shell/console_globals.h"
#include "joblists/shared_dialogs.h"
#include "shell/ddx.h"
#include "shell/preferences_doc.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

// Upper limit, in seconds, of both the refresh rate and the tooltip delay.
constexpr int kMaxSeconds = 3600;

constexpr ui::ControlSpec kGeneralControls[] = {
    {IDC_PREF_REFRESH_LABEL,
     ControlKind::Static,
     "&Refresh rate (seconds):",
     true,
     0,
     {7, 9, 100, 8}},
    {IDC_PREF_REFRESH_RATE, ControlKind::NumberEdit, "", true, 1, {110, 7, 40, 14}},
    {IDC_PREF_AUTO_REFRESH, ControlKind::CheckBox, "&Auto refresh", true, 2, {7, 27, 140, 10}},
    {IDC_PREF_TOOLTIP_FLAG, ControlKind::CheckBox, "Show &tooltips", true, 3, {7, 45, 140, 10}},
    {IDC_PREF_TOOLTIP_DELAY_LABEL,
     ControlKind::Static,
     "Tooltip &delay (seconds):",
     true,
     4,
     {7, 63, 100, 8}},
    {IDC_PREF_TOOLTIP_DELAY, ControlKind::NumberEdit, "", true, 5, {110, 61, 40, 14}},
};

// In both radio pairs the console's button comes before the center's. That order gives the 0 and 1
// kept in m_location and m_defaultsLocation, so swapping two buttons would swap the meaning of the
// choice.
constexpr ui::ControlSpec kLocationControls[] = {
    {-1, ControlKind::GroupBox, "Preferences", true, 0, {7, 7, 220, 40}},
    {IDC_PREF_LOCATION_LOCAL,
     ControlKind::AutoRadioButton,
     "On this &console",
     true,
     1,
     {15, 19, 200, 10}},
    {IDC_PREF_LOCATION_CENTER,
     ControlKind::AutoRadioButton,
     "On the C&enter",
     false,
     2,
     {15, 32, 200, 10}},
    {-1, ControlKind::GroupBox, "Job defaults", true, 3, {7, 52, 220, 40}},
    {IDC_PREF_DEFAULTS_LOCAL,
     ControlKind::AutoRadioButton,
     "On this c&onsole",
     true,
     4,
     {15, 64, 200, 10}},
    {IDC_PREF_DEFAULTS_CENTER,
     ControlKind::AutoRadioButton,
     "On the Ce&nter",
     false,
     5,
     {15, 77, 200, 10}},
    {IDC_PREF_VIEWER_LABEL, ControlKind::Static, "Report &viewer:", true, 6, {7, 100, 220, 8}},
    {IDC_PREF_VIEWER_PATH, ControlKind::Edit, "", true, 7, {7, 110, 220, 14}},
};

constexpr ui::DialogTemplate kGeneralTemplate{IDD_PREFERENCES_GENERAL, "General", 234, 131,
                                              kGeneralControls};
constexpr ui::DialogTemplate kLocationTemplate{IDD_PREFERENCES_LOCATION, "Location", 234, 131,
                                               kLocationControls};

// Registration happens during static initialization. The second template is registered only when
// the first call returns true.
const bool g_registered =
    RegisterSharedDialog(kGeneralTemplate) && RegisterSharedDialog(kLocationTemplate);

}  // namespace

CPreferencesGeneralPage::CPreferencesGeneralPage() : ui::PropertyPage(IDD_PREFERENCES_GENERAL) {
    (void)g_registered;
}

// Both range checks come right after the transfer of their field, so they test the value just
// moved. The refresh rate must be 1 to 3600, while the tooltip delay may also be 0.
void CPreferencesGeneralPage::DoDataExchange(ui::DataExchange& dx) {
    DDX_TextInt(&dx, IDC_PREF_REFRESH_RATE, m_refreshRate);
    DDV_MinMaxIntField(&dx, m_refreshRate, 1, kMaxSeconds, "Preferences", IDC_PREF_REFRESH_LABEL);
    DDX_Check(&dx, IDC_PREF_AUTO_REFRESH, m_autoRefresh);
    DDX_Check(&dx, IDC_PREF_TOOLTIP_FLAG, m_tooltipFlag);
    DDX_TextInt(&dx, IDC_PREF_TOOLTIP_DELAY, m_tooltipDelay);
    DDV_MinMaxIntField(&dx, m_tooltipDelay, 0, kMaxSeconds, "Preferences",
                       IDC_PREF_TOOLTIP_DELAY_LABEL);
}

CPreferencesLocationPage::CPreferencesLocationPage() : ui::PropertyPage(IDD_PREFERENCES_LOCATION) {}

void CPreferencesLocationPage::DoDataExchange(ui::DataExchange& dx) {
    // The exchange names the first button of the pair, and the member holds the index of the
    // chosen one.
    DDX_Radio(&dx, IDC_PREF_LOCATION_LOCAL, m_location);
    DDX_Radio(&dx, IDC_PREF_DEFAULTS_LOCAL, m_defaultsLocation);
    DDX_Text(&dx, IDC_PREF_VIEWER_PATH, m_viewerPath);
}

// The pages are members of the sheet, so the addresses given to AddPage stay good as long as the
// sheet does. Without a preferences document the pages keep the starting values of their members.
CPreferencePropSheet::CPreferencePropSheet(const CString& caption, wxWindow* parent, int selectPage)
    : ui::PropertySheet(caption, parent, selectPage) {
    AddPage(&m_general);
    AddPage(&m_location);
    AddPage(&ColumnsPage());
    if (CPreferencesDoc* preferences = GetPreferencesDoc()) LoadPages(*preferences);
}

// The constructor, LoadPages and DoOK all get the column page here, so the page added is also the
// one filled and saved. The other column member stays unused in that edition.
CColumnPropBase& CPreferencePropSheet::ColumnsPage() {
    if (IsJ5Console()) return m_columnsJ5;
    return m_columns;
}

void CPreferencePropSheet::LoadPages(const CPreferencesDoc& preferences) {
    ColumnsPage().LoadFrom(preferences);
    m_general.m_refreshRate = preferences.m_RefreshRate;
    // Flags are brought to 0 or 1 for the check boxes and radio pairs, so any nonzero stored value
    // shows as set.
    m_general.m_autoRefresh = preferences.m_AutoRefresh ? 1 : 0;
    m_general.m_tooltipFlag = preferences.m_TooltipFlag ? 1 : 0;
    m_general.m_tooltipDelay = preferences.m_TooltipDelay;
    m_location.m_location = preferences.GetLocation() == kPreferencesOnCenter ? 1 : 0;
    m_location.m_defaultsLocation = preferences.m_DefaultsLocation ? 1 : 0;
    m_location.m_viewerPath = preferences.m_ReportViewerPath;
}

// The base class goes first and settles the result. The document is touched only when that result
// is IDOK, so a sheet that stays open changes nothing in it.
void CPreferencePropSheet::OnOK() {
    ui::PropertySheet::OnOK();
    if (GetResult() == IDOK) DoOK();
}

// Copies every page before looking at the location, because both ways out save the document and
// must find the new values in it. Returns FALSE when there is no document.
BOOL CPreferencePropSheet::DoOK() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (!preferences) return FALSE;
    preferences->m_RefreshRate = m_general.m_refreshRate;
    preferences->m_AutoRefresh = m_general.m_autoRefresh;
    preferences->m_TooltipFlag = m_general.m_tooltipFlag ? TRUE : FALSE;
    preferences->m_TooltipDelay = m_general.m_tooltipDelay;
    preferences->m_DefaultsLocation = m_location.m_defaultsLocation;
    preferences->m_ReportViewerPath = m_location.m_viewerPath;
    ColumnsPage().SaveTo(*preferences);
    int location = m_location.m_location ? kPreferencesOnCenter : kPreferencesLocal;
    // A changed location goes through the pending setting, which records the choice and then saves
    // to the new place. Calling SavePreferences here as well would store the same text twice.
    if (location != preferences->GetLocation()) {
        preferences->SetPendingLocation(location);
        preferences->ApplyPendingSettings();
        return TRUE;
    }
    return preferences->SavePreferences();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kGeneralTemplate, &kLocationTemplate};
}  // namespace
