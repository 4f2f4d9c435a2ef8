// Shows and stores the purge times of a job's finished runs. One table of control ids per group
// drives the spins, the enabling and the exchange, while m_values holds the matching policies
// under the same group index. Opening reads the scheduler keys into m_values and then fills the
// controls; leaving the page pulls the controls back and refuses a group reported as zero; OK
// clears times that do not apply and writes the keys. Handle() also refreshes m_view_only, so it
// has to run before that flag is tested.
#define GUI_ASSERT_CAPTION "Purge Tab"

#include "jobdef/purge_prop.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/dialog_children.h"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;

constexpr const char* kPurgeCaption = "Purge Tab";

// One group's box, radios, edits, spin places and unit labels, from its
// top edge and its first keyboard position.
#define VX_PURGE_GROUP(groupId, title, y, order, defaultId, defaultText, afterId, afterText,        \
                       neverId, neverText, daysId, daysSpin, hoursId, hoursSpin, minutesId,         \
                       minutesSpin, labelBase)                                                      \
    {groupId, ControlKind::GroupBox, title, true, order, {7, y, 334, 60}},                          \
        {defaultId, ControlKind::AutoRadioButton, defaultText, true,                                \
         order + 1, {14, y + 12, 92, 10}},                                                          \
        {afterId, ControlKind::AutoRadioButton, afterText, false, order + 2, {14, y + 27, 92, 10}}, \
        {neverId, ControlKind::AutoRadioButton, neverText, false, order + 3, {14, y + 43, 92, 10}}, \
        {labelBase, ControlKind::Static, "Days", false, order + 4, {112, y + 15, 50, 8}},           \
        {daysId, ControlKind::NumberEdit, "", true, order + 5, {112, y + 26, 28, 12}},              \
        {daysSpin, ControlKind::Static, "", false, order + 6, {140, y + 26, 10, 12}},               \
        {labelBase + 1, ControlKind::Static, "Hours", false, order + 7, {190, y + 15, 50, 8}},      \
        {hoursId, ControlKind::NumberEdit, "", false, order + 8, {190, y + 26, 20, 12}},            \
        {hoursSpin, ControlKind::Static, "", false, order + 9, {210, y + 26, 10, 12}},              \
        {labelBase + 2, ControlKind::Static, "Min.", false, order + 10, {262, y + 15, 50, 8}},      \
        {minutesId, ControlKind::NumberEdit, "", false, order + 11, {262, y + 26, 20, 12}}, {       \
        minutesSpin, ControlKind::Static, "", false, order + 12, {                                  \
            282, y + 26, 10, 12                                                                     \
        }                                                                                           \
    }

// The spin buttons take the toolkit's own size, wider than the template's
// places: the unit labels stand above the edits.
constexpr ui::ControlSpec kPurgeControls[] = {
    VX_PURGE_GROUP(IDC_SUCCESS_GROUP, "On Success", 7, 0, IDC_SUCCESS_DEFAULT,
                   "&Use Server Defaults", IDC_SUCCESS_AFTER, "&Purge After:", IDC_SUCCESS_NEVER,
                   "&Never Purge", IDC_SUCCESS_DAYS, IDC_SUCCESS_DAYS_SPIN, IDC_SUCCESS_HOURS,
                   IDC_SUCCESS_HOURS_SPIN, IDC_SUCCESS_MINUTES, IDC_SUCCESS_MINUTES_SPIN,
                   IDC_SUCCESS_LABELS),
    VX_PURGE_GROUP(IDC_ERROR_GROUP, "On Error", 71, 13, IDC_ERROR_DEFAULT, "U&se Server Defaults",
                   IDC_ERROR_AFTER, "P&urge After:", IDC_ERROR_NEVER, "N&ever Purge",
                   IDC_ERROR_DAYS, IDC_ERROR_DAYS_SPIN, IDC_ERROR_HOURS, IDC_ERROR_HOURS_SPIN,
                   IDC_ERROR_MINUTES, IDC_ERROR_MINUTES_SPIN, IDC_ERROR_LABELS),
    VX_PURGE_GROUP(IDC_ABORT_GROUP, "On Abort", 135, 26, IDC_ABORT_DEFAULT, "Use Server &Defaults",
                   IDC_ABORT_AFTER, "Pu&rge After:", IDC_ABORT_NEVER, "Ne&ver Purge",
                   IDC_ABORT_DAYS, IDC_ABORT_DAYS_SPIN, IDC_ABORT_HOURS, IDC_ABORT_HOURS_SPIN,
                   IDC_ABORT_MINUTES, IDC_ABORT_MINUTES_SPIN, IDC_ABORT_LABELS),
};
#undef VX_PURGE_GROUP
// A group takes thirteen keyboard positions, from order to order + 12, which is why the three
// start at 0, 13 and 26. A control added to the macro has to move these starts too. The tops 7, 71
// and 135 leave 4 units between boxes 60 high.
constexpr ui::DialogTemplate kPurgeTemplate{IDD_PURGE_PROP, "Purge Policy", 348, 234,
                                            kPurgeControls};

// Indexed by group number, as m_values is, so the rows must stay in the order of the kPurgeGroup
// constants. The last id of a row is the "Days" label; the next two ids are "Hours" and "Min.".
constexpr PurgeGroupIds kGroupIds[] = {
    {IDC_ABORT_GROUP, IDC_ABORT_DEFAULT, IDC_ABORT_DAYS, IDC_ABORT_HOURS, IDC_ABORT_MINUTES,
     IDC_ABORT_DAYS_SPIN, IDC_ABORT_HOURS_SPIN, IDC_ABORT_MINUTES_SPIN, IDC_ABORT_LABELS},
    {IDC_ERROR_GROUP, IDC_ERROR_DEFAULT, IDC_ERROR_DAYS, IDC_ERROR_HOURS, IDC_ERROR_MINUTES,
     IDC_ERROR_DAYS_SPIN, IDC_ERROR_HOURS_SPIN, IDC_ERROR_MINUTES_SPIN, IDC_ERROR_LABELS},
    {IDC_SUCCESS_GROUP, IDC_SUCCESS_DEFAULT, IDC_SUCCESS_DAYS, IDC_SUCCESS_HOURS,
     IDC_SUCCESS_MINUTES, IDC_SUCCESS_DAYS_SPIN, IDC_SUCCESS_HOURS_SPIN, IDC_SUCCESS_MINUTES_SPIN,
     IDC_SUCCESS_LABELS},
};

// The group numbers for loops that need both the ids and the policy of a group.
constexpr int kGroups[] = {kPurgeGroupAbort, kPurgeGroupError, kPurgeGroupSuccess};

// Shared by the failed read at opening and the failed write on OK. It traces the configuration
// error, shows the given text and then has the sheet cancelled, so the caller has nothing left to
// do but return.
void ReportFailure(wxWindow* page, const CString& text) {
    new_dbg_str(kConsoleTraceMask,
                "CPurgeProp:: Error conf_get_(string/int/bool)_field_by_const %s\n",
                err_get_error_msg());
    CheckError(page, text, kPurgeCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(page);
}

}  // namespace

// The group indexes the table directly, so it must be one of the kPurgeGroup values.
const PurgeGroupIds& PurgeGroupIdsOf(int group) {
    return kGroupIds[group];
}

// A click on any radio first reads the controls, because UpdateEnabledState() looks at m_values
// and not at the buttons. If the exchange refuses a number, the enabling stays as it was.
CPurgeProp::CPurgeProp() : CJobPage(kPurgeTemplate) {
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        if (!UpdateData(TRUE)) return;
        UpdateEnabledState();
        UpdateData(FALSE);
    });
}

// Tells a page that was given no owner from one whose owner has no handle: OnOK() leaves quietly
// in the first case and asserts in the second.
BOOL CPurgeProp::HasDocument() const {
    return m_distribution != nullptr || m_document != nullptr || m_rollback != nullptr;
}

// The first owner set wins, in the order distribution, document, rollback. As a side effect
// m_view_only takes that owner's state; without an owner it keeps its value and the result is
// null.
conf_handle* CPurgeProp::Handle() {
    if (m_distribution != nullptr) {
        m_view_only = m_distribution->IsViewOnly();
        return HandleOfObject(EdgeOrDefault(m_distribution));
    }
    if (m_document != nullptr) {
        m_view_only = m_document->m_view_only;
        return JobHandleOf(m_document);
    }
    if (m_rollback != nullptr) {
        m_view_only = m_rollback->IsViewOnly();
        return m_rollback->Handle();
    }
    return nullptr;
}

// The values are read before any control is touched, so a failed read leaves with nothing filled
// in. The enabling follows the spins because it addresses them by id as well.
BOOL CPurgeProp::OnInitDialog() {
    FunctionTrace trace("CPurgeProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!ReadPurgeKeys(handle, m_values)) {
        ReportFailure(this, GuiFormat(5));
        return FALSE;
    }
    // The template holds empty statics where the spins go. These limits are the spins' own: the
    // day spin is given 365, while DoDataExchange() accepts a number of days up to 10000.
    for (const PurgeGroupIds& ids : kGroupIds) {
        ReplaceWithBuddySpin(this, ids.daysSpin, ids.days, 0, 365);
        ReplaceWithBuddySpin(this, ids.hoursSpin, ids.hours, 0, 23);
        ReplaceWithBuddySpin(this, ids.minutesSpin, ids.minutes, 0, 59);
    }
    UpdateEnabledState();
    UpdateData(FALSE);
    return TRUE;
}

// Works from m_values, so the caller must have read the controls first. In view-only mode the
// children are disabled wholesale and the choices no longer matter; otherwise a group's edits and
// spins are open just while its choice is "Purge After".
void CPurgeProp::UpdateEnabledState() {
    if (m_view_only) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    for (int group : kGroups) {
        const PurgeGroupIds& ids = kGroupIds[group];
        const bool after = m_values[group].choice == kPurgeAfter;
        for (int id :
             {ids.days, ids.hours, ids.minutes, ids.daysSpin, ids.hoursSpin, ids.minutesSpin})
            EnableItem(this, id, after);
    }
}

// The radios are exchanged before the numbers, and the days of the three groups before their hours
// and minutes. The group box and unit label ids go along so that a range message can name the
// field, for example "On Error" and "Hours" from labels + 1.
void CPurgeProp::DoDataExchange(ui::DataExchange& dx) {
    for (int group : kGroups) DDX_Radio(&dx, kGroupIds[group].firstRadio, m_values[group].choice);
    for (int group : kGroups) {
        ExchangeNumber(dx, kGroupIds[group].days, m_values[group].days, 5, 0, 10000, kPurgeCaption,
                       kGroupIds[group].group, kGroupIds[group].labels);
    }
    for (int group : kGroups) {
        const PurgeGroupIds& ids = kGroupIds[group];
        ExchangeNumber(dx, ids.hours, m_values[group].hours, 2, 0, 23, kPurgeCaption, ids.group,
                       ids.labels + 1);
        ExchangeNumber(dx, ids.minutes, m_values[group].minutes, 2, 0, 59, kPurgeCaption, ids.group,
                       ids.labels + 2);
    }
}

// Keeps the operator on the page when a number is out of range or a group's time is zero. A
// negative result of FirstZeroPurgeGroup() means there is nothing to report; otherwise the focus
// goes to the days of the group named in the message.
BOOL CPurgeProp::OnKillActive() {
    if (!UpdateData(TRUE)) return FALSE;
    const int group = FirstZeroPurgeGroup(m_values);
    if (group >= 0) {
        DisplayString(this, ZeroPurgeMessage(group), kPurgeCaption, MB_OK | MB_ICONERROR);
        FocusEdit(this, kGroupIds[group].days);
        return FALSE;
    }
    return TRUE;
}

// Handle() comes first because it refreshes m_view_only, which decides whether anything is stored
// at all.
void CPurgeProp::OnOK() {
    FunctionTrace trace("CPurgeProp::OnOK()");
    conf_handle* handle = Handle();
    if (m_view_only) return;
    if (!UpdateData(TRUE)) return;
    // A time left over from an earlier choice is not stored: "Never Purge" with 3 days still in
    // the edit is written as 0 days, 0 hours, 0 minutes.
    for (PurgePolicy& policy : m_values) {
        if (policy.choice != kPurgeAfter) policy.days = policy.hours = policy.minutes = 0;
    }
    if (!HasDocument()) return;
    GUI_ASSERT_QUIT(handle != nullptr);
    // On failure the base OnOK() is skipped, as the page has already asked for the sheet to be
    // cancelled.
    if (!WritePurgeKeys(handle, m_values)) {
        ReportFailure(this, GuiFormat(19, "job"));
        return;
    }
    CPropertyPageLarge::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kPurgeTemplate};
}  // namespace
