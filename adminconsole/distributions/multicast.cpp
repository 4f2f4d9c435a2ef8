// Runs the Multicast tab of a distribution, the engine panel embedded in it and the modal packing
// dialog. The page reads all values from the distribution into m_values, hands the panel its share
// and lends the packing fields to the dialog when it opens. Edits stay in these copies until the
// page's OnOK gathers the panel's values and the checked edges and writes everything in one call.
// The page must therefore have read its values before it creates the panel. In view-only mode
// controls are locked and nothing is copied back or written.
#define GUI_ASSERT_CAPTION "Distribution Multicast Tab"

#include "distributions/multicast.h"

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "distributions/doc.h"
#include "jobdef/job_page_support.h"
#include "jobdef/option_page_support.h"
#include "shell/cb_index.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kPageCaption = "Distribution Multicast Tab";
constexpr const char* kPanelCaption = "Vantorix Multicast Engine";
constexpr const char* kPackingCaption = "Multicast Packing";
// The upper bound given for number fields that have no tighter limit of their own.
constexpr long kLargest = 2147483646;
constexpr int kMaxRetries = 1000000;
constexpr int kMaxGroupChars = 15;

// Two entries only mark places for what OnInitDialog creates: the hidden participants frame gives
// the check list its position and size, and the etched line at the bottom gives the engine panel
// its top left corner. Changing their rectangles moves those windows.
constexpr ui::ControlSpec kPageControls[] = {
    {IDC_MC_ALL_EDGES, ControlKind::CheckBox, "&All Edges", true, 0, {7, 7, 80, 10}},
    {IDC_MC_PARTICIPANTS_FRAME,
     ControlKind::Static,
     "",
     true,
     1,
     {7, 19, 130, 80},
     ui::kControlHidden},
    {-1, ControlKind::GroupBox, "Complement", true, 2, {143, 7, 198, 36}},
    {IDC_MC_EDGE_COMPLEMENT,
     ControlKind::CheckBox,
     "&Edge Level Complement",
     true,
     3,
     {150, 18, 150, 10}},
    {IDC_MC_FILE_COMPLEMENT,
     ControlKind::CheckBox,
     "&File Level Complement",
     true,
     4,
     {150, 30, 150, 10}},
    {-1, ControlKind::GroupBox, "Quorum", true, 5, {143, 45, 198, 54}},
    {IDC_MC_MINIMAL_QUORUM_LABEL,
     ControlKind::Static,
     "&Minimum Quorum:",
     true,
     6,
     {150, 57, 70, 8}},
    {IDC_MC_MINIMAL_QUORUM, ControlKind::NumberEdit, "", true, 7, {222, 55, 50, 12}},
    {IDC_MC_GATHER_WAIT_LABEL, ControlKind::Static, "&Wait Quorum For:", true, 8, {150, 71, 70, 8}},
    {IDC_MC_GATHER_WAIT, ControlKind::NumberEdit, "", true, 9, {222, 69, 50, 12}},
    {-1, ControlKind::Static, "Sec", true, 10, {276, 71, 20, 8}},
    {IDC_MC_MAXIMIZE_WAIT_LABEL,
     ControlKind::Static,
     "Wait To Ma&ximize:",
     true,
     11,
     {150, 85, 70, 8}},
    {IDC_MC_MAXIMIZE_WAIT, ControlKind::NumberEdit, "", true, 12, {222, 83, 30, 12}},
    {-1, ControlKind::Static, "%", true, 13, {256, 85, 10, 8}},
    {-1, ControlKind::GroupBox, "Files", true, 14, {7, 103, 334, 44}},
    {IDC_MC_FILE_QUORUM_LABEL, ControlKind::Static, "File &Quorum:", true, 15, {14, 115, 70, 8}},
    {IDC_MC_FILE_QUORUM, ControlKind::NumberEdit, "", true, 16, {86, 113, 50, 12}},
    {IDC_MC_TTL_LABEL, ControlKind::Static, "&TTL:", true, 17, {170, 115, 70, 8}},
    {IDC_MC_TTL, ControlKind::NumberEdit, "", true, 18, {242, 113, 50, 12}},
    {IDC_MC_MINIMUM_SIZE_LABEL,
     ControlKind::Static,
     "Minim&um File Size:",
     true,
     19,
     {14, 131, 70, 8}},
    {IDC_MC_MINIMUM_SIZE, ControlKind::NumberEdit, "", true, 20, {86, 129, 50, 12}},
    {-1, ControlKind::Static, "KB", true, 21, {140, 131, 20, 8}},
    {IDC_MC_MAXIMUM_SIZE_LABEL,
     ControlKind::Static,
     "Max&imum File Size:",
     true,
     22,
     {170, 131, 70, 8}},
    {IDC_MC_MAXIMUM_SIZE, ControlKind::NumberEdit, "", true, 23, {242, 129, 50, 12}},
    {-1, ControlKind::Static, "KB", true, 24, {296, 131, 20, 8}},
    {IDC_MC_USE_PACKING, ControlKind::CheckBox, "&Use Packing", true, 25, {14, 153, 60, 10}},
    {IDC_MC_PACKING, ControlKind::PushButton, "&Packing...", true, 26, {80, 151, 60, 14}},
    {IDC_MC_CONFIRM,
     ControlKind::CheckBox,
     "&Manually confirm multicast list ",
     true,
     27,
     {150, 153, 180, 10}},
    {-1, ControlKind::Static, "Multicast En&gine:", true, 28, {7, 171, 70, 8}},
    {IDC_MC_ENGINE, ControlKind::ComboBox, "", true, 29, {80, 169, 200, 60}},
    {IDC_MC_PANEL_FRAME, ControlKind::EtchedLine, "", true, 30, {7, 187, 334, 1}},
};
constexpr ui::DialogTemplate kPageTemplate{IDD_SPRD_MULTICAST, "Multicast", 348, 284,
                                           kPageControls};

// The retries spin entry is a static placeholder, which OnInitDialog replaces with a real spin
// button. The absolute rate with its unit and the rate expression are shown in turn by
// ShowRateControls.
constexpr ui::ControlSpec kPanelControls[] = {
    {-1, ControlKind::GroupBox, "Vantorix Engine", true, 0, {0, 0, 334, 90}},
    {IDC_MCE_SERVER_TIMEOUT_LABEL,
     ControlKind::Static,
     "&Server Timeout:",
     true,
     1,
     {7, 12, 60, 8}},
    {IDC_MCE_SERVER_TIMEOUT, ControlKind::NumberEdit, "", true, 2, {70, 10, 50, 12}},
    {-1, ControlKind::Static, "Sec", true, 3, {124, 12, 20, 8}},
    {IDC_MCE_BUFFER_SIZE_LABEL, ControlKind::Static, "&Buffer Size:", true, 4, {7, 28, 60, 8}},
    {IDC_MCE_BUFFER_SIZE, ControlKind::NumberEdit, "", true, 5, {70, 26, 50, 12}},
    {-1, ControlKind::Static, "Bytes", true, 6, {124, 28, 24, 8}},
    {IDC_MCE_RETRIES_LABEL, ControlKind::Static, "&Packet Retries:", true, 7, {7, 44, 60, 8}},
    {IDC_MCE_RETRIES, ControlKind::NumberEdit, "", true, 8, {70, 42, 40, 12}},
    {IDC_MCE_RETRIES_SPIN, ControlKind::Static, "", true, 9, {112, 42, 10, 12}},
    {IDC_MCE_GROUP_LABEL, ControlKind::Static, "MC &Group:", true, 10, {7, 60, 60, 8}},
    {IDC_MCE_GROUP, ControlKind::Edit, "", true, 11, {70, 58, 70, 12}},
    {IDC_MCE_PORT_LABEL, ControlKind::Static, "MC &Port:", true, 12, {7, 76, 60, 8}},
    {IDC_MCE_PORT, ControlKind::NumberEdit, "", true, 13, {70, 74, 50, 12}},
    {-1, ControlKind::GroupBox, "Max Transfer Rate", true, 14, {160, 8, 168, 76}},
    {IDC_MCE_RATE_NONE, ControlKind::AutoRadioButton, "&None", true, 15, {167, 20, 54, 10}},
    {IDC_MCE_RATE_ABSOLUTE,
     ControlKind::AutoRadioButton,
     "&Absolute",
     false,
     16,
     {167, 34, 54, 10}},
    {IDC_MCE_RATE_EXPRESSION,
     ControlKind::AutoRadioButton,
     "&Expression",
     false,
     17,
     {167, 48, 54, 10}},
    {IDC_MCE_RATE, ControlKind::NumberEdit, "", true, 18, {225, 33, 40, 12}},
    {IDC_MCE_UNITS, ControlKind::ComboBox, "", true, 19, {268, 33, 56, 60}},
    {IDC_MCE_RATE_TEXT, ControlKind::Edit, "", true, 20, {225, 47, 99, 12}},
};
constexpr ui::DialogTemplate kPanelTemplate{IDD_MULTICAST_ENGINE, "", 334, 92, kPanelControls};

// The encryption box is hidden and shares its rectangle with the compression box. It still takes
// part in the data exchange, so a stored encryption setting passes through the dialog unchanged.
constexpr ui::ControlSpec kPackingControls[] = {
    {IDC_PACK_TOTAL_LABEL,
     ControlKind::Static,
     "&Packed Max Total Files Size :",
     true,
     0,
     {7, 9, 110, 8}},
    {IDC_PACK_TOTAL, ControlKind::NumberEdit, "", true, 1, {120, 7, 40, 12}},
    {-1, ControlKind::Static, "MBytes", true, 2, {164, 9, 30, 8}},
    {IDC_PACK_PACKET_LABEL, ControlKind::Static, "Ma&x Packet Size:", true, 3, {7, 25, 110, 8}},
    {IDC_PACK_PACKET, ControlKind::NumberEdit, "", true, 4, {120, 23, 60, 12}},
    {-1, ControlKind::Static, "Bytes", true, 5, {184, 25, 30, 8}},
    {IDC_PACK_ENCRYPT,
     ControlKind::CheckBox,
     "Use &Encryption when Packing",
     true,
     6,
     {7, 41, 150, 10},
     ui::kControlHidden},
    {IDC_PACK_COMPRESS,
     ControlKind::CheckBox,
     "Use &Compression when Packing",
     true,
     7,
     {7, 41, 150, 10}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 8, {60, 60, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", false, 9, {115, 60, 50, 14}},
};
constexpr ui::DialogTemplate kPackingTemplate{IDD_MULTICAST_PACKING, "Packing Files", 222, 81,
                                              kPackingControls};

// The format must hold exactly one %s, which receives the current error message.
void Trace(const char* format) {
    new_dbg_str(kConsoleTraceMask, format, err_get_error_msg());
}

// The group's edit takes at most 15 characters; a longer text (set from
// outside the keyboard) is refused on saving.
void LimitGroup(ui::DataExchange& dx, const CString& group) {
    // Runs in both directions of the exchange: on loading it sets the edit's limit, on saving it
    // checks the length.
    wxWindow* edit = dx.PrepareEditCtrl(IDC_MCE_GROUP);
    if (!dx.m_bSaveAndValidate) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(edit)) text->SetMaxLength(kMaxGroupChars);
        return;
    }
    // Fifteen characters pass; sixteen bring the message and make the whole exchange fail.
    if (static_cast<int>(group.length()) <= kMaxGroupChars) return;
    DisplayString(dx.m_pDlgWnd->HostWindow(),
                  CString::Format("Enter no more than %d characters.", kMaxGroupChars),
                  kPanelCaption, MB_OK | MB_ICONEXCLAMATION);
    dx.Fail();
}

}  // namespace

// ---- Engine panel ----

CMulticastEngineVantorix::CMulticastEngineVantorix() : ui::TemplateHost(&kPanelTemplate) {
    // Only a starting value: the page replaces all of m_values with what it read before it creates
    // the panel.
    m_values.port = DefaultMulticastPort();
}

BOOL CMulticastEngineVantorix::CreatePanel(wxWindow* parent) {
    // A panel that already has its window is left as it is, so a second call neither builds the
    // controls nor binds the handlers again.
    if (GetHandle() != nullptr) return TRUE;
    if (parent == nullptr ||
        !Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL))
        return FALSE;
    // The template's size is in dialog units, and the conversion needs the created window for its
    // font.
    SetSize(ConvertDialogToPixels(wxSize(kPanelTemplate.cx, kPanelTemplate.cy)));
    BuildControls();
    // One handler covers the range of ids from None to Expression, so the identifiers of the three
    // rate buttons must stay consecutive. The values are taken first, because ShowRateControls
    // goes by m_values.rateStyle.
    Bind(
        wxEVT_RADIOBUTTON,
        [this](wxCommandEvent&) {
            TakeValues();
            ShowRateControls();
        },
        IDC_MCE_RATE_NONE, IDC_MCE_RATE_EXPRESSION);
    // Every change is taken in at once, so the page always writes what the
    // panel shows.
    for (int id : {IDC_MCE_GROUP, IDC_MCE_SERVER_TIMEOUT, IDC_MCE_PORT, IDC_MCE_RATE,
                   IDC_MCE_BUFFER_SIZE, IDC_MCE_RETRIES, IDC_MCE_RATE_TEXT}) {
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { TakeValues(); }, id);
    }
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { TakeValues(); }, IDC_MCE_UNITS);
    // Writing the number into the edit raises its text event, which in turn calls TakeValues. That
    // is how a click on the spin button reaches m_values.packetRetries.
    Bind(wxEVT_SPIN, [this](wxSpinEvent& event) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(this, IDC_MCE_RETRIES)))
            edit->SetValue(wxString::Format("%d", event.GetPosition()));
    });
    // The panel is a child window and not a modal dialog, so its initialisation is called by hand,
    // once the controls and handlers exist.
    OnInitDialog();
    return TRUE;
}

void CMulticastEngineVantorix::TakeValues() {
    // While the controls are being filled, the text events they raise must not be taken as edits.
    if (!m_loading) UpdateData(TRUE);
}

BOOL CMulticastEngineVantorix::OnInitDialog() {
    FunctionTrace trace("CMulticastEngineVantorix::OnInitDialog()");
    // The placeholder has to be replaced before view-only mode is applied, since the new button is
    // disabled through m_spin.
    m_spin = ReplaceWithSpin(this, IDC_MCE_RETRIES_SPIN, 0, kMaxRetries);
    if (m_spin != nullptr) m_spin->SetValue(m_values.packetRetries);
    if (auto* units = dynamic_cast<wxComboBox*>(FindDialogItem(this, IDC_MCE_UNITS))) {
        for (const wchar_t* text : kRateUnitTexts) units->Append(text);
    }
    // A stored unit that is none of the list's becomes the first one, so the combo box shows a
    // selection.
    if (m_values.unitsIndex < 0) m_values.unitsIndex = 0;
    ShowRateControls();
    if (m_document != nullptr && m_document->m_view_only) {
        EnableItems(this,
                    {IDC_MCE_UNITS, IDC_MCE_RETRIES_SPIN, IDC_MCE_RATE_EXPRESSION,
                     IDC_MCE_RATE_ABSOLUTE, IDC_MCE_RATE_NONE},
                    false);
        if (m_spin != nullptr) m_spin->Enable(false);
        // Edits turn read-only and are not disabled, unlike the buttons and the unit list above.
        SetItemsWritable(this,
                         {IDC_MCE_BUFFER_SIZE, IDC_MCE_SERVER_TIMEOUT, IDC_MCE_RATE,
                          IDC_MCE_RATE_TEXT, IDC_MCE_RETRIES, IDC_MCE_GROUP, IDC_MCE_PORT},
                         false);
    }
    // Filling the first edit raises a text event while the others are still empty. Without the
    // flag, TakeValues would read those empty controls back over the values about to be shown.
    m_loading = true;
    UpdateData(FALSE);
    m_loading = false;
    return TRUE;
}

void CMulticastEngineVantorix::ShowRateControls() {
    // Hides all three first and then shows what the style needs: the number with its unit for an
    // absolute rate, the text for an expression, and nothing for None.
    ShowItems(this, {IDC_MCE_RATE, IDC_MCE_UNITS, IDC_MCE_RATE_TEXT}, false);
    ShowItems(this, {IDC_MCE_RATE, IDC_MCE_UNITS}, m_values.rateStyle == kRateAbsolute);
    ShowItem(this, IDC_MCE_RATE_TEXT, m_values.rateStyle == kRateExpression);
}

// Serves both directions: UpdateData(FALSE) fills the controls from m_values and UpdateData(TRUE)
// reads them back. It runs in the second direction after each change, not just on OK.
void CMulticastEngineVantorix::DoDataExchange(ui::DataExchange& dx) {
    ExchangeNumber(dx, IDC_MCE_SERVER_TIMEOUT, m_values.serverTimeout, 9, 0, kLargest,
                   kPanelCaption, IDC_MCE_SERVER_TIMEOUT_LABEL);
    ExchangeNumber(dx, IDC_MCE_BUFFER_SIZE, m_values.bufferSize, 10, 0, kLargest, kPanelCaption,
                   IDC_MCE_BUFFER_SIZE_LABEL);
    ExchangeNumber(dx, IDC_MCE_RETRIES, m_values.packetRetries, 6, 0, kMaxRetries, kPanelCaption,
                   IDC_MCE_RETRIES_LABEL);
    // The text must be exchanged before LimitGroup, which checks the length of the value just
    // read.
    DDX_Text(&dx, IDC_MCE_GROUP, m_values.group);
    LimitGroup(dx, m_values.group);
    ExchangeNumber(dx, IDC_MCE_PORT, m_values.port, 9, 0, kLargest, kPanelCaption,
                   IDC_MCE_PORT_LABEL);
    // The three buttons are exchanged as one index counted from None, so their order in the
    // template has to match the rate style constants.
    DDX_Radio(&dx, IDC_MCE_RATE_NONE, m_values.rateStyle);
    // Exchanged even while another rate style hides the edit, so switching the style back and
    // forth keeps the number. The same holds for the unit and the expression below.
    ExchangeNumber(dx, IDC_MCE_RATE, m_values.absoluteRate, 9, 0, kLargest, kPanelCaption,
                   IDC_MCE_RATE_ABSOLUTE);
    DDX_CBIndex(&dx, IDC_MCE_UNITS, m_values.unitsIndex);
    DDX_Text(&dx, IDC_MCE_RATE_TEXT, m_values.rateExpression);
}

// ---- Packing dialog ----

CMulticastPackingDlg::CMulticastPackingDlg(wxWindow* parent)
    : ui::Dialog(kPackingTemplate, parent) {
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { ShowHelpTopic(kMulticastPackingHelpTopic, this); });
}

BOOL CMulticastPackingDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The caller must set m_view_only and the four values before DoModal, as they are read here
    // once.
    if (m_view_only) {
        EnableItems(this, {IDC_PACK_ENCRYPT, IDC_PACK_COMPRESS}, false);
        SetItemsWritable(this, {IDC_PACK_PACKET, IDC_PACK_TOTAL}, false);
        // With OK hidden, the remaining button is renamed to Close and made the default, so that
        // Enter has a button to act on.
        ShowItem(this, IDOK, false);
        if (wxWindow* cancel = FindDialogItem(this, IDCANCEL)) {
            cancel->SetLabel("&Close");
            if (auto* button = dynamic_cast<wxButton*>(cancel)) button->SetDefault();
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CMulticastPackingDlg::DoDataExchange(ui::DataExchange& dx) {
    // The total is entered in megabytes, from 0 to 4096, while the packet size below is in bytes
    // and has a lower bound of 64512.
    ExchangeNumber(dx, IDC_PACK_TOTAL, m_total_size, 4, 0, 4096, kPackingCaption,
                   IDC_PACK_TOTAL_LABEL);
    ExchangeNumber(dx, IDC_PACK_PACKET, m_packet_size, 9, 64512, 268435455, kPackingCaption,
                   IDC_PACK_PACKET_LABEL);
    DDX_Check(&dx, IDC_PACK_ENCRYPT, m_encrypt);
    DDX_Check(&dx, IDC_PACK_COMPRESS, m_compress);
}

void CMulticastPackingDlg::OnOK() {
    // Ending as a cancel tells the caller that there is nothing to copy back.
    if (m_view_only) {
        EndDialog(IDCANCEL);
        return;
    }
    ui::Dialog::OnOK();
}

// ---- Multicast page ----

CDistributionPropPageMulticast::CDistributionPropPageMulticast()
    : CDistributionPage(kPageTemplate) {
    // The controls need not exist yet: their command events travel up to the page and are matched
    // by id there.
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAllEdges(); }, IDC_MC_ALL_EDGES);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEdgeComplement(); }, IDC_MC_EDGE_COMPLEMENT);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUsePacking(); }, IDC_MC_USE_PACKING);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPacking(); }, IDC_MC_PACKING);
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnEngine(); }, IDC_MC_ENGINE);
}

CDistributionPropPageMulticast::~CDistributionPropPageMulticast() = default;

BOOL CDistributionPropPageMulticast::ViewOnly() const {
    // Either the page or its document can forbid changes. A page without a document goes by its
    // own flag.
    return m_view_only || (m_document != nullptr && m_document->m_view_only);
}

BOOL CDistributionPropPageMulticast::OnInitDialog() {
    FunctionTrace trace("CDistributionPropPageMulticast::OnInitDialog()");
    CDistributionPage::OnInitDialog();
    // Both the document and its context may be missing. The assertion below then stops the
    // initialisation before a control is filled, and m_participants and m_panel are not created.
    conf_handle* distribution = m_document != nullptr && m_document->m_sprd_context != nullptr
                                    ? m_document->m_sprd_context->GetHandle()
                                    : nullptr;
    GUI_ASSERT_RET(distribution != nullptr, FALSE);

    wxWindow* frame = FindDialogItem(this, IDC_MC_PARTICIPANTS_FRAME);
    // The check list takes the hidden frame's rectangle. Being created after the template's
    // controls, it would come last in the tab order, so it is moved behind the All Edges box.
    m_participants = new wxCheckListBox(
        this, IDC_MC_PARTICIPANTS, frame != nullptr ? frame->GetPosition() : wxDefaultPosition,
        frame != nullptr ? frame->GetSize() : wxDefaultSize, 0, nullptr,
        wxLB_EXTENDED | wxLB_HSCROLL | wxLB_NEEDED_SB | wxBORDER_SUNKEN);
    if (wxWindow* allEdges = FindDialogItem(this, IDC_MC_ALL_EDGES))
        m_participants->MoveAfterInTabOrder(allEdges);

    // Everything below depends on these values: the panel's copy, the participants with their
    // checks and the enabling. A failed read therefore ends the initialisation and cancels the
    // sheet.
    if (!ReadMulticast(distribution, m_values)) {
        Trace(
            "CDistributionPropPageMulticast:: Error conf_get_(string/int/bool)_field_by_const "
            "%s\n");
        CheckError(this, "Error in initialize distribution job\n", kPageCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    if (auto* engines = dynamic_cast<wxComboBox*>(FindDialogItem(this, IDC_MC_ENGINE))) {
        // Added only to an empty list, so the engine appears once. Its index 0 is what
        // ApplyEnabling compares with.
        if (engines->GetCount() == 0) engines->Append(kMulticastEngineText);
    }

    m_panel = new CMulticastEngineVantorix();
    // Document and values must be in place before CreatePanel, which fills the controls and
    // applies view-only mode before it returns.
    m_panel->m_document = m_document;
    m_panel->m_values = m_values.panel;
    if (!m_panel->CreatePanel(this)) {
        // Without its window the panel has no parent to destroy it, so it is deleted here. A panel
        // that was created belongs to the page as its child. The null pointer is what the other
        // methods test for.
        delete m_panel;
        m_panel = nullptr;
        err_set_error(ERR_GEN_MEMORY, "OnInitDialog", __FILE__, __LINE__);
        CheckError(this, CString(), kPageCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    // The panel sits below the page's own controls.
    if (wxWindow* line = FindDialogItem(this, IDC_MC_PANEL_FRAME))
        m_panel->Move(line->GetPosition().x, line->GetPosition().y + line->GetSize().y + 4);
    // Comes after the panel was moved, because the note is placed from the panel's final position.
    AddUnicastNote();

    // One flag for each entry of distributionList, in the same order. The check goes to the line
    // Append returns.
    const std::vector<bool> checks = ParticipantChecks(m_values);
    for (size_t i = 0; i < m_values.distributionList.size(); ++i) {
        const int line = m_participants->Append(m_values.distributionList[i]);
        m_participants->Check(line, checks[i]);
    }
    ApplyEnabling();
    ApplyViewOnly();
    UpdateData(FALSE);
    return TRUE;
}

// The distribution coordinator here sends every edge its files by
// unicast: the page's values are kept in the distribution's file, for a
// controller that can use them, but the page says that they change nothing.
void CDistributionPropPageMulticast::AddUnicastNote() {
    const wxPoint at(m_panel->GetPosition().x,
                     m_panel->GetPosition().y + m_panel->GetSize().y + 6);
    wxWindow* line = FindDialogItem(this, IDC_MC_PANEL_FRAME);
    // As wide as the wider of line and panel, but at least 200 pixels: a line of 500 above a panel
    // of 480 gives 500. Wrap then breaks the text at that width.
    const int width = std::max({line != nullptr ? line->GetSize().x : 0, m_panel->GetSize().x, 200});
    auto* note = new wxStaticText(this, IDC_MC_UNICAST_NOTE, kUnicastNoteText, at,
                                  wxSize(width, -1));
    note->Wrap(width);
}

void CDistributionPropPageMulticast::ApplyEnabling() {
    // With all edges taking part there is nothing to pick, so the list is greyed but stays visible
    // with its checks.
    if (m_participants != nullptr) m_participants->Enable(!m_values.allEdges);
    EnableItem(this, IDC_MC_PACKING, m_values.pack != 0);
    // Only engine 0 has a panel. For another stored engine the panel is hidden, yet it exists and
    // its values are still written on OK.
    if (m_panel != nullptr) m_panel->Show(m_values.engine == 0);
}

void CDistributionPropPageMulticast::ApplyViewOnly() {
    if (!ViewOnly()) return;
    // The Packing button is left out on purpose of this list: it follows the Use Packing box, and
    // the dialog it opens has a view-only mode of its own.
    EnableItems(this,
                {IDC_MC_ALL_EDGES, IDC_MC_EDGE_COMPLEMENT, IDC_MC_FILE_COMPLEMENT,
                 IDC_MC_USE_PACKING, IDC_MC_CONFIRM, IDC_MC_ENGINE},
                false);
    // These edits become read-only instead of disabled.
    SetItemsWritable(this,
                     {IDC_MC_FILE_QUORUM, IDC_MC_MINIMAL_QUORUM, IDC_MC_MAXIMUM_SIZE,
                      IDC_MC_GATHER_WAIT, IDC_MC_MAXIMIZE_WAIT, IDC_MC_MINIMUM_SIZE, IDC_MC_TTL},
                     false);
}

void CDistributionPropPageMulticast::CheckAll() {
    // Clicks can arrive when the initialisation stopped before the list was made.
    if (m_participants == nullptr) return;
    for (unsigned i = 0; i < m_participants->GetCount(); ++i) m_participants->Check(i, true);
}

void CDistributionPropPageMulticast::OnAllEdges() {
    // The click is read into m_values first, then the rule is applied to them, and the last
    // UpdateData shows whatever it changed. In the other order the old values would undo the click
    // on the screen.
    UpdateData(TRUE);
    if (AllEdgesClicked(m_values)) CheckAll();
    ApplyEnabling();
    UpdateData(FALSE);
}

void CDistributionPropPageMulticast::OnEdgeComplement() {
    UpdateData(TRUE);
    // The rule decides from the new values whether all participants have to be checked. The steps
    // are those of OnAllEdges.
    if (EdgeComplementClicked(m_values)) CheckAll();
    ApplyEnabling();
    UpdateData(FALSE);
}

void CDistributionPropPageMulticast::OnEngine() {
    // Choosing an engine changes no other value, so nothing is written back to the controls. Only
    // the panel's visibility follows.
    UpdateData(TRUE);
    ApplyEnabling();
}

void CDistributionPropPageMulticast::OnUsePacking() {
    // The new state of the box has to reach m_values before ApplyEnabling can switch the Packing
    // button by it.
    UpdateData(TRUE);
    ApplyEnabling();
}

void CDistributionPropPageMulticast::OnPacking() {
    // The four packing values have no controls on the page. They live in m_values, pass through
    // the dialog's members and come back only on OK, and reach the distribution with the page's
    // own OnOK.
    CMulticastPackingDlg dialog(this);
    dialog.m_view_only = ViewOnly();
    dialog.m_encrypt = m_values.packEncrypt;
    dialog.m_compress = m_values.packCompress;
    dialog.m_packet_size = m_values.packBufferSize;
    dialog.m_total_size = m_values.packSize;
    if (dialog.DoModal() != IDOK || ViewOnly()) return;
    m_values.packEncrypt = dialog.m_encrypt;
    m_values.packCompress = dialog.m_compress;
    m_values.packBufferSize = dialog.m_packet_size;
    m_values.packSize = dialog.m_total_size;
}

void CDistributionPropPageMulticast::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_MC_ALL_EDGES, m_values.allEdges);
    // An engine the list does not hold shows no selection and is kept.
    int engine = m_values.engine;
    // Exchanged through a local, so that reading "no selection" does not overwrite the stored
    // number. If engine 3 is stored and the list has one entry, saving reads -1 and
    // m_values.engine stays 3.
    DDX_CBIndex(&dx, IDC_MC_ENGINE, engine);
    if (engine >= 0) m_values.engine = engine;
    DDX_Check(&dx, IDC_MC_EDGE_COMPLEMENT, m_values.edgeComplement);
    DDX_Check(&dx, IDC_MC_FILE_COMPLEMENT, m_values.fileComplement);
    DDX_Check(&dx, IDC_MC_USE_PACKING, m_values.pack);
    DDX_Check(&dx, IDC_MC_CONFIRM, m_values.confirm);
    // The file quorum starts at 1, while the other number fields of the page accept 0.
    ExchangeNumber(dx, IDC_MC_FILE_QUORUM, m_values.fileQuorum, 9, 1, kLargest, kPageCaption,
                   IDC_MC_FILE_QUORUM_LABEL);
    ExchangeNumber(dx, IDC_MC_MINIMAL_QUORUM, m_values.minimalQuorum, 9, 0, kLargest, kPageCaption,
                   IDC_MC_MINIMAL_QUORUM_LABEL);
    ExchangeNumber(dx, IDC_MC_GATHER_WAIT, m_values.gatherWait, 9, 0, kLargest, kPageCaption,
                   IDC_MC_GATHER_WAIT_LABEL);
    // A percentage, hence the upper bound of 100.
    ExchangeNumber(dx, IDC_MC_MAXIMIZE_WAIT, m_values.maximizeWait, 3, 0, 100, kPageCaption,
                   IDC_MC_MAXIMIZE_WAIT_LABEL);
    ExchangeNumber(dx, IDC_MC_MINIMUM_SIZE, m_values.minimumFileSize, 10, 0, kLargest, kPageCaption,
                   IDC_MC_MINIMUM_SIZE_LABEL);
    ExchangeNumber(dx, IDC_MC_MAXIMUM_SIZE, m_values.maximumFileSize, 10, 0, kLargest, kPageCaption,
                   IDC_MC_MAXIMUM_SIZE_LABEL);
    ExchangeNumber(dx, IDC_MC_TTL, m_values.timeToLive, 9, 0, kLargest, kPageCaption,
                   IDC_MC_TTL_LABEL);
}

void CDistributionPropPageMulticast::OnOK() {
    FunctionTrace trace("CDistributionPropPageMulticast::OnOK()");
    // A page that was never opened has no values to write, and writing its defaults would replace
    // those in the distribution.
    if (!IsInitialised() || ViewOnly()) return;
    // A field that fails its check stops the save here, before the distribution is touched and
    // before the base class's OnOK.
    if (!UpdateData(TRUE)) return;
    conf_handle* distribution = m_document->m_sprd_context->GetHandle();
    // Built anew on each save, so names from an earlier attempt do not stay in the list. The names
    // go along in list order, and m_values itself does not hold the checks.
    m_checked_names.clear();
    for (unsigned i = 0; m_participants != nullptr && i < m_participants->GetCount(); ++i) {
        if (m_participants->IsChecked(i)) m_checked_names.push_back(m_participants->GetString(i));
    }
    // The panel takes in each change as it happens, so its m_values are current and need no
    // UpdateData here.
    GUI_ASSERT_QUIT(m_panel != nullptr);
    // The panel's values are written whether it is shown or not.
    m_values.panel = m_panel->m_values;
    // Writes the page's, the panel's and the packing values together with the checked names. On
    // failure the sheet is cancelled and the base class's OnOK is not reached.
    if (!WriteMulticast(distribution, m_values, m_checked_names)) {
        Trace(
            "CDistributionPropPageMulticast:: Error conf_set_(string/int/bool)_field_by_const "
            "%s\n");
        CheckError(this, "Error in saving distribution job\n", kPageCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        PostCancelToSheet(this);
        return;
    }
    CDistributionPage::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// A template added to this file has to be listed here too, or those checks will not see it.
const ui::CataloguedTemplates g_catalogued_templates{&kPageTemplate, &kPanelTemplate, &kPackingTemplate};
}  // namespace
