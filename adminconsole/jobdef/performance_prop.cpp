// Shows and edits a job's transfer performance settings: streams, engine, compression, bandwidth,
// differential transfer, SSL and integrity. OnInitDialog reads the job handle into m_values, and
// OnOK writes m_values back. In between, the event handlers pull the controls into m_values with
// UpdateData(TRUE), adjust it, and push it out again with UpdateData(FALSE). What is visible
// follows from the engine, the bandwidth style and the target platform through PerformanceViewFor;
// what is enabled follows from the values and the engine through PerformanceEnablingFor. The
// engine index is kept apart in m_selected_engine and is folded into m_values only on saving.
#define GUI_ASSERT_CAPTION "Performance Tab"

#include "jobdef/performance_prop.h"

#include <wx/combobox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/job_page_support.h"
#include "jobdef/replication_doc.h"
#include "shell/cb_index.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Performance Tab";

// Some items share a place on purpose. The absolute, relative and expression fields all start at
// 14, 111, and the Unix security section starts at the same height as the compression section, 43.
// ApplyEngineView and ApplyBandwidthFields must therefore hide what does not apply, or the items
// would cover each other.
constexpr ui::ControlSpec kControls[] = {
    {IDC_STREAMS_LABEL, ControlKind::Static, "Concurrent &Transfers:", true, 0, {7, 9, 90, 8}},
    {IDC_STREAMS, ControlKind::NumberEdit, "", true, 1, {100, 7, 30, 12}},
    {IDC_STREAMS_SPIN, ControlKind::Static, "", true, 2, {131, 7, 10, 12}},
    {IDC_ENGINE_LABEL, ControlKind::Static, "Transfer En&gine:", true, 3, {7, 26, 90, 8}},
    {IDC_ENGINE, ControlKind::ComboBox, "", true, 4, {100, 24, 150, 60}},
    // Wide-area engine sections.
    {IDC_COMPRESSION_CAPTION, ControlKind::Static, "Compression", true, 5, {7, 43, 60, 8}},
    {IDC_COMPRESSION_LINE, ControlKind::EtchedLine, "", true, 6, {70, 47, 223, 1}},
    {IDC_USE_COMPRESSION, ControlKind::CheckBox, "Use &Compression", true, 7, {14, 55, 100, 10}},
    {IDC_DO_NOT_COMPRESS,
     ControlKind::CheckBox,
     "&Don't Compress File Types:",
     true,
     8,
     {120, 55, 166, 10}},
    {IDC_DO_NOT_COMPRESS_TYPES, ControlKind::Edit, "", false, 9, {120, 67, 166, 12}},
    {IDC_BANDWIDTH_CAPTION, ControlKind::Static, "Bandwidth", true, 10, {7, 85, 60, 8}},
    {IDC_BANDWIDTH_LINE, ControlKind::EtchedLine, "", true, 11, {70, 89, 223, 1}},
    {IDC_BANDWIDTH_NONE, ControlKind::AutoRadioButton, "&None", true, 12, {14, 97, 50, 10}},
    {IDC_BANDWIDTH_ABSOLUTE,
     ControlKind::AutoRadioButton,
     "&Absolute",
     false,
     13,
     {66, 97, 50, 10}},
    {IDC_BANDWIDTH_RELATIVE,
     ControlKind::AutoRadioButton,
     "&Relative",
     false,
     14,
     {118, 97, 50, 10}},
    {IDC_BANDWIDTH_EXPRESSION,
     ControlKind::AutoRadioButton,
     "&Expression",
     false,
     15,
     {170, 97, 60, 10}},
    {IDC_ABSOLUTE_BANDWIDTH, ControlKind::NumberEdit, "", true, 16, {14, 111, 80, 12}},
    {IDC_BANDWIDTH_UNIT, ControlKind::ComboBox, "", true, 17, {98, 111, 60, 60}},
    {IDC_RELATIVE_BANDWIDTH, ControlKind::NumberEdit, "", true, 18, {14, 111, 40, 12}},
    {IDC_PERCENT_LABEL, ControlKind::Static, "%", true, 19, {57, 113, 10, 8}},
    {IDC_BANDWIDTH_EXPRESSION_TEXT, ControlKind::Edit, "", true, 20, {14, 111, 272, 12}},
    {IDC_DIFFERENTIAL_CAPTION,
     ControlKind::Static,
     "Differential Transfer",
     true,
     21,
     {7, 129, 80, 8}},
    {IDC_DIFFERENTIAL_LINE, ControlKind::EtchedLine, "", true, 22, {90, 133, 203, 1}},
    {IDC_DIFFERENTIAL,
     ControlKind::CheckBox,
     "Di&fferential Transfer",
     true,
     23,
     {14, 141, 100, 10}},
    {IDC_MIN_SIZE_LABEL,
     ControlKind::Static,
     "Check Only &Files Larger Than:",
     true,
     24,
     {118, 142, 110, 8}},
    {IDC_MIN_SIZE, ControlKind::NumberEdit, "", true, 25, {230, 140, 44, 12}},
    {IDC_BYTES_LABEL, ControlKind::Static, "Bytes", true, 26, {276, 142, 20, 8}},
    {IDC_SSL_CAPTION, ControlKind::Static, "SSL", true, 27, {7, 159, 40, 8}},
    {IDC_SSL_LINE, ControlKind::EtchedLine, "", true, 28, {50, 163, 243, 1}},
    {IDC_USE_SSL, ControlKind::CheckBox, "Use &SSL", true, 29, {14, 171, 100, 10}},
    {IDC_INTEGRITY_CAPTION, ControlKind::Static, "Transfer Integrity", true, 30, {7, 187, 70, 8}},
    {IDC_INTEGRITY_LINE, ControlKind::EtchedLine, "", true, 31, {80, 191, 213, 1}},
    {IDC_COMPARE,
     ControlKind::CheckBox,
     "&Compare files after transfer",
     true,
     32,
     {14, 199, 150, 10}},
    // The express engine's one option, in the sections' place.
    {IDC_UNIX_SECURITY_CAPTION,
     ControlKind::Static,
     "Unix File Security",
     true,
     33,
     {7, 43, 80, 8}},
    {IDC_UNIX_SECURITY_LINE, ControlKind::EtchedLine, "", true, 34, {90, 47, 203, 1}},
    {IDC_MAINTAIN_PRIOR_SECURITY,
     ControlKind::CheckBox,
     "&Maintain prior security on target",
     true,
     35,
     {14, 55, 200, 10}},
};
constexpr ui::DialogTemplate kTemplate{IDD_PERFORMANCE_PROP, "Performance", 300, 216, kControls};

// Every item of the wide-area sections but the bandwidth fields, which
// follow the style.
constexpr std::initializer_list<int> kSectionIds = {
    IDC_COMPRESSION_CAPTION,   IDC_COMPRESSION_LINE,
    IDC_USE_COMPRESSION,       IDC_DO_NOT_COMPRESS,
    IDC_DO_NOT_COMPRESS_TYPES, IDC_BANDWIDTH_CAPTION,
    IDC_BANDWIDTH_LINE,        IDC_BANDWIDTH_NONE,
    IDC_BANDWIDTH_ABSOLUTE,    IDC_BANDWIDTH_RELATIVE,
    IDC_BANDWIDTH_EXPRESSION,  IDC_DIFFERENTIAL_CAPTION,
    IDC_DIFFERENTIAL_LINE,     IDC_DIFFERENTIAL,
    IDC_MIN_SIZE_LABEL,        IDC_MIN_SIZE,
    IDC_BYTES_LABEL,           IDC_INTEGRITY_CAPTION,
    IDC_INTEGRITY_LINE,        IDC_COMPARE};
// Hidden as one group before the fields of the current style are shown, so a field added for a
// style belongs here as well.
constexpr std::initializer_list<int> kBandwidthFieldIds = {
    IDC_ABSOLUTE_BANDWIDTH, IDC_RELATIVE_BANDWIDTH, IDC_BANDWIDTH_EXPRESSION_TEXT,
    IDC_BANDWIDTH_UNIT, IDC_PERCENT_LABEL};
constexpr std::initializer_list<int> kUnixSecurityIds = {
    IDC_UNIX_SECURITY_CAPTION, IDC_UNIX_SECURITY_LINE, IDC_MAINTAIN_PRIOR_SECURITY};
// The SSL section, which either engine shows.
constexpr std::initializer_list<int> kSslIds = {IDC_SSL_CAPTION, IDC_SSL_LINE, IDC_USE_SSL};

// Null when the item is missing or is no combo box; callers test for it.
wxComboBox* Combo(wxWindow* page, int id) {
    return dynamic_cast<wxComboBox*>(FindDialogItem(page, id));
}

void ExchangeNumber(ui::DataExchange& dx, int id, int& value, int digits, long low, long high,
                    int labelId) {
    DDX_TextInt(&dx, id, value);
    DDV_MaxCharsInt(&dx, value, digits);
    DDV_MinMaxIntField(&dx, value, low, high, kCaption, labelId);
}

}  // namespace

// The handlers are bound on the page and not on the controls, because these events travel up from
// child to parent. They can thus be bound whether or not the controls exist yet.
CPerformanceProp::CPerformanceProp() : CJobPage(kTemplate) {
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDoNotCompress(); }, IDC_DO_NOT_COMPRESS);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDifferential(); }, IDC_DIFFERENTIAL);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            // The new check state must be in m_values first, since the enabling is worked out from
            // there.
            UpdateData(TRUE);
            UpdateControlStates();
        },
        IDC_USE_COMPRESSION);
    // The binding covers an id range, so the four bandwidth radio buttons need consecutive ids
    // from IDC_BANDWIDTH_NONE to IDC_BANDWIDTH_EXPRESSION.
    Bind(
        wxEVT_RADIOBUTTON,
        [this](wxCommandEvent&) {
            UpdateData(TRUE);
            ApplyBandwidthFields();
        },
        IDC_BANDWIDTH_NONE, IDC_BANDWIDTH_EXPRESSION);
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnEngineSelected(); }, IDC_ENGINE);
    // Bound without an id, as the streams spin is the page's only one. A second spin button would
    // also write into the streams box unless this were narrowed.
    Bind(wxEVT_SPIN, [this](wxSpinEvent& event) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(this, IDC_STREAMS)))
            edit->ChangeValue(wxString::Format("%d", event.GetPosition()));
    });
}

BOOL CPerformanceProp::OnInitDialog() {
    FunctionTrace trace("CPerformanceProp::OnInitDialog()");
    CJobPage::OnInitDialog();
    conf_handle* handle = JobHandleOf(m_document);
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    // Both flags are copied once here; a later change in the document does not reach an open page.
    m_view_only = m_document->m_view_only;
    m_target_unix = m_document->m_target_unix;
    if (!ReadPerformancePage(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask,
                    "CPerformanceProp::OnInitDialog:: Error GetPerformanceProperties %s\n",
                    err_get_error_msg());
        ReportPageFailure(this, "Error in retrieving job properties", kCaption);
        return FALSE;
    }
    // Filled only when empty, so a repeated initialisation adds no duplicates. The entries have to
    // be there before UpdateData(FALSE) exchanges the unit by its text.
    if (wxComboBox* units = Combo(this, IDC_BANDWIDTH_UNIT); units && units->IsListEmpty()) {
        for (const wchar_t* unit : {L"MBytes", L"Mbits", L"KBytes", L"Kbits"}) units->Append(unit);
    }
    // The range matches the 1 to 100 check on the streams number in DoDataExchange; change both
    // together.
    m_spin = ReplaceWithSpin(this, IDC_STREAMS_SPIN, 1, 100);
    if (m_spin != nullptr) m_spin->SetValue(m_values.streams);
    // The order matters: FillEngineList sets m_selected_engine, the view and the enabling are
    // derived from it, and UpdateData(FALSE) then puts it and the values into the controls.
    FillEngineList();
    ApplyEngineView();
    UpdateControlStates();
    UpdateData(FALSE);
    return TRUE;
}

BOOL CPerformanceProp::OnSetActive() {
    UpdateControlStates();
    return CJobPage::OnSetActive();
}

void CPerformanceProp::FillEngineList() {
    wxComboBox* engines = Combo(this, IDC_ENGINE);
    if (engines == nullptr) return;
    engines->Clear();
    // The selection is a position in this list, and both the list and its reading back in
    // StoreEngineSelection take the console kind. The two calls must agree on it, or a position
    // could stand for another engine.
    const EngineChoices choices = EngineChoicesFor(IsJ5Console(), m_values);
    for (const CString& name : choices.names) engines->Append(name);
    m_selected_engine = choices.selection;
    engines->SetSelection(m_selected_engine);
}

void CPerformanceProp::ApplyEngineView() {
    const PerformanceView view =
        PerformanceViewFor(m_selected_engine, m_values.bandwidthStyle, m_target_unix);
    // A combo box with nothing selected reports -1, which ends up here and falls back to the
    // wide-area engine and the list's first entry. SetSelection raises no event, so
    // OnEngineSelected is not entered again.
    if (m_selected_engine < 0 || m_selected_engine > 2) {
        m_selected_engine = kEngineWideArea;
        if (wxComboBox* engines = Combo(this, IDC_ENGINE)) engines->SetSelection(0);
    }
    ShowItems(this, kSectionIds, view.sections);
    ShowItems(this, kUnixSecurityIds, view.unixSecurity);
    ShowItems(this, kSslIds, view.ssl);
    PlaceSslSection(view);
    // The bandwidth fields are not in kSectionIds, so they need this step of their own after the
    // sections are switched.
    ApplyBandwidthFields();
}

// With the wide-area sections the SSL section keeps its place among them;
// alone it moves up under what the express engine shows, so no gap opens
// above it.
void CPerformanceProp::PlaceSslSection(const PerformanceView& view) {
    wxWindow* caption = FindDialogItem(this, IDC_SSL_CAPTION);
    wxWindow* sectionsTop = FindDialogItem(this, IDC_COMPRESSION_CAPTION);
    if (caption == nullptr || sectionsTop == nullptr) return;
    // The home position is taken on the first call, before anything has moved. Read later, it
    // could be the moved-up position, and the section would not find its way back.
    if (m_ssl_home < 0) m_ssl_home = caption->GetPosition().y;
    int top = m_ssl_home;
    if (!view.sections) {
        top = sectionsTop->GetPosition().y;
        wxWindow* last = FindDialogItem(this, IDC_MAINTAIN_PRIOR_SECURITY);
        wxWindow* engine = FindDialogItem(this, IDC_ENGINE);
        // If the engine box ends at 60, the sections start at 70 and the Unix option ends at 120,
        // the section goes to 120 + 10 = 130. Without the Unix option it takes the sections' own
        // top, 70.
        if (view.unixSecurity && last != nullptr && engine != nullptr) {
            // The gap the template leaves between the engine and a section.
            top = last->GetRect().GetBottom() +
                  (sectionsTop->GetPosition().y - engine->GetRect().GetBottom());
        }
    }
    // The move is the distance from where the caption is now, so repeating it with the same view
    // moves nothing. Caption, line and check box shift together: from 130 back to a home of 280 is
    // 150 down.
    MoveWindows(0, top - caption->GetPosition().y, std::vector<int>(kSslIds), this);
}

void CPerformanceProp::ApplyBandwidthFields() {
    const PerformanceView view =
        PerformanceViewFor(m_selected_engine, m_values.bandwidthStyle, m_target_unix);
    // Everything is hidden first, so the previous style's field cannot remain under the new one.
    // For an engine other than the wide-area one it stays that way.
    ShowItems(this, kBandwidthFieldIds, false);
    if (m_selected_engine != kEngineWideArea) return;
    ShowItems(this, {IDC_ABSOLUTE_BANDWIDTH, IDC_BANDWIDTH_UNIT}, view.absolute);
    ShowItems(this, {IDC_RELATIVE_BANDWIDTH, IDC_PERCENT_LABEL}, view.relative);
    ShowItems(this, {IDC_BANDWIDTH_EXPRESSION_TEXT}, view.expression);
}

void CPerformanceProp::UpdateControlStates() {
    // Nothing can be enabled before the controls exist. A page that is not yet initialised but
    // already has its engine box is let through.
    if (!IsInitialised() && GetDlgItem(IDC_ENGINE) == nullptr) return;
    // View-only overrides every other rule: all children are disabled and the values are not
    // consulted.
    if (m_view_only) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    // Works from m_values and m_selected_engine, not from the controls, so a handler has to call
    // UpdateData(TRUE) beforehand.
    const PerformanceEnabling enabling = PerformanceEnablingFor(m_values, m_selected_engine);
    EnableItems(
        this,
        {IDC_USE_COMPRESSION, IDC_DIFFERENTIAL, IDC_BANDWIDTH_UNIT, IDC_BANDWIDTH_NONE,
         IDC_BANDWIDTH_ABSOLUTE, IDC_BANDWIDTH_RELATIVE, IDC_BANDWIDTH_EXPRESSION, IDC_COMPARE},
        enabling.wideAreaOptions);
    EnableItems(this, {IDC_USE_SSL}, enabling.ssl);
    EnableItems(this, {IDC_DO_NOT_COMPRESS}, enabling.doNotCompressBox);
    SetItemsWritable(this, {IDC_DO_NOT_COMPRESS_TYPES}, enabling.doNotCompressWritable);
    SetItemsWritable(this, {IDC_MIN_SIZE}, enabling.minSizeWritable);
    SetItemsWritable(
        this, {IDC_ABSOLUTE_BANDWIDTH, IDC_RELATIVE_BANDWIDTH, IDC_BANDWIDTH_EXPRESSION_TEXT},
        enabling.bandwidthWritable);
}

void CPerformanceProp::OnDoNotCompress() {
    UpdateData(TRUE);
    // Unticking drops the typed list. Ticking fills in the default list only when there is none,
    // so a list read from the job is kept.
    if (!m_values.doNotCompressFlag)
        m_values.doNotCompress.clear();
    else if (m_values.doNotCompress.empty())
        m_values.doNotCompress = kDefaultDoNotCompress;
    UpdateControlStates();
    UpdateData(FALSE);
}

void CPerformanceProp::OnDifferential() {
    UpdateData(TRUE);
    // Without differential transfer the size threshold goes back to 0, and UpdateData(FALSE) below
    // shows that.
    if (!m_values.differential) m_values.differentialMinSize = 0;
    UpdateControlStates();
    UpdateData(FALSE);
    // Focus and selection come last: the edit box has to be made writable first, and rewriting its
    // text would undo the selection.
    if (m_values.differential) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(this, IDC_MIN_SIZE))) {
            edit->SetFocus();
            edit->SelectAll();
        }
    }
}

void CPerformanceProp::OnEngineSelected() {
    // Takes in what was typed before the view changes, so that UpdateData(FALSE) below does not
    // put older values over it.
    UpdateData(TRUE);
    if (wxComboBox* engines = Combo(this, IDC_ENGINE)) m_selected_engine = engines->GetSelection();
    ApplyEngineView();
    UpdateControlStates();
    UpdateData(FALSE);
}

// Runs in both directions, and for all fields whichever engine or style is shown, so a hidden
// field's value is carried along. The check boxes, texts and choices come before the first range
// check, so they have already been exchanged when a number is refused.
void CPerformanceProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_USE_COMPRESSION, m_values.compression);
    DDX_Check(&dx, IDC_DO_NOT_COMPRESS, m_values.doNotCompressFlag);
    DDX_Text(&dx, IDC_DO_NOT_COMPRESS_TYPES, m_values.doNotCompress);
    // The style is the button's position counted from IDC_BANDWIDTH_NONE, as with MFC's DDX_Radio:
    // None is 0, Absolute 1, Relative 2, Expression 3.
    DDX_Radio(&dx, IDC_BANDWIDTH_NONE, m_values.bandwidthStyle);
    DDX_CBString(&dx, IDC_BANDWIDTH_UNIT, m_values.bandwidthUnit);
    DDX_Text(&dx, IDC_BANDWIDTH_EXPRESSION_TEXT, m_values.bandwidthExpression);
    DDX_Check(&dx, IDC_DIFFERENTIAL, m_values.differential);
    DDX_Check(&dx, IDC_USE_SSL, m_values.ssl);
    DDX_Check(&dx, IDC_COMPARE, m_values.compare);
    DDX_Check(&dx, IDC_MAINTAIN_PRIOR_SECURITY, m_values.maintainPriorSecurity);
    DDX_CBIndex(&dx, IDC_ENGINE, m_selected_engine);
    // Three digits alone would admit 250; the range check is what refuses it.
    ExchangeNumber(dx, IDC_STREAMS, m_values.streams, 3, 1, 100, IDC_STREAMS_LABEL);
    ExchangeNumber(dx, IDC_MIN_SIZE, m_values.differentialMinSize, 10, 0, 2147483646,
                   IDC_MIN_SIZE_LABEL);
    ExchangeNumber(dx, IDC_RELATIVE_BANDWIDTH, m_values.relativeBandwidth, 3, 0, 100,
                   IDC_BANDWIDTH_RELATIVE);
    // Here the digit limit is the tighter one: nine digits end at 999999999, well below the upper
    // bound. The minimum size above allows ten digits and can reach its bound.
    ExchangeNumber(dx, IDC_ABSOLUTE_BANDWIDTH, m_values.absoluteBandwidth, 9, 0, 2147483646,
                   IDC_BANDWIDTH_ABSOLUTE);
}

void CPerformanceProp::OnOK() {
    FunctionTrace trace("CPerformanceProp::OnOK()");
    // A page that was never initialised has not read the job, so writing its m_values would
    // replace the job's settings with unread ones. A view-only page writes nothing either.
    if (!IsInitialised() || m_view_only) return;
    // A refused number ends the save here, before the job handle is touched.
    if (!UpdateData(TRUE)) return;
    // Must precede the write, because WritePerformancePage is given m_values and not the engine
    // index.
    StoreEngineSelection(IsJ5Console(), m_selected_engine, m_values);
    conf_handle* handle = JobHandleOf(m_document);
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WritePerformancePage(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CPerformanceProp::OnOK:: Error %s\n", err_get_error_msg());
        ReportPageFailure(this, GuiFormat(19, "job"), kCaption);
        // Leaves without CJobPage::OnOK, which is reached only after a successful write.
        return;
    }
    CJobPage::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// Built during static initialisation. It is handed the address of kTemplate, which has static
// storage and so stays valid for the whole run.
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
