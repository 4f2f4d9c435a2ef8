#include "organizer/tab_eraser.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "joblists/command_error.h"
#include "joblists/hold_dialog.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr int kSettingDigits = 10;

// clang-format off
constexpr ControlSpec kEraserControls[] = {
    {IDC_ERASER_DETAILS_GROUP, ControlKind::GroupBox, "Job Details", true, 0, {7, 4, 391, 146}},
    {IDC_ERASER_STATE_FRAME, ControlKind::Static, "", false, 1, {14, 16, 20, 20}},
    {IDC_ERASER_STATE, ControlKind::Static, "Initializing", false, 2, {40, 22, 180, 8}},
    {IDC_ERASER_HOLD, ControlKind::PushButton, "Hold", true, 3, {318, 16, 20, 20}},
    {IDC_ERASER_CONTINUE, ControlKind::PushButton, "Continue", true, 4, {342, 16, 20, 20}},
    {IDC_ERASER_REFRESH, ControlKind::PushButton, "Refresh", true, 5, {366, 16, 20, 20}},
    {IDC_ERASER_MESSAGE_LABEL, ControlKind::Static, "&Message:", false, 6, {14, 44, 40, 8}},
    {IDC_ERASER_MESSAGE, ControlKind::Edit, "", true, 7, {58, 42, 332, 30}, ui::kControlReadOnly | ui::kControlMultiline},
    {IDC_ERASER_REPORT_LABEL, ControlKind::Static, "Report:", false, 8, {14, 80, 40, 8}},
    {IDC_ERASER_REPORT, ControlKind::Edit, "", true, 9, {58, 78, 332, 66}, ui::kControlReadOnly | ui::kControlMultiline},
    {IDC_ERASER_PROPERTIES_GROUP, ControlKind::GroupBox, "Job Properties", true, 10, {7, 154, 391, 62}},
    {IDC_ERASER_SCAN_LABEL, ControlKind::Static, "&Scan Frequency:", false, 11, {14, 170, 84, 8}},
    {IDC_ERASER_SCAN, ControlKind::NumberEdit, "", true, 12, {100, 168, 60, 12}},
    {-1, ControlKind::Static, "Minutes", false, 13, {164, 170, 40, 8}},
    {IDC_ERASER_CLEANUP_LABEL, ControlKind::Static, "Report &Cleanup Every:", false, 14, {14, 188, 84, 8}},
    {IDC_ERASER_CLEANUP, ControlKind::NumberEdit, "", true, 15, {100, 186, 60, 12}},
    {-1, ControlKind::Static, "Minutes", false, 16, {164, 188, 40, 8}},
    {IDC_ERASER_SAVE, ControlKind::PushButton, "&Save", true, 17, {332, 196, 58, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kEraserTemplate{0, "", 405, 221, kEraserControls};

constexpr InternalJobTexts kEraserTexts{
    kEraserJobName, "Error in retrieving eraser job details.\n%s\n",
    "Failed to retrieve active eraser job report path.\n%s\n",
    "Failed to retrieve active eraser job report.\n%s\n", "Error in configuration"};
constexpr InternalJobControls kEraserTabControls{IDC_ERASER_STATE_FRAME, IDC_ERASER_STATE,
                                                 IDC_ERASER_MESSAGE, IDC_ERASER_REPORT};

// A control request table in the client library's layout: entries and the
// table from malloc, so the library can free the error texts it sets.
class ControlTable {
  public:
    ControlTable() = default;
    ControlTable(const ControlTable&) = delete;
    ControlTable& operator=(const ControlTable&) = delete;
    ~ControlTable() {
        for (control_req* entry : entries_) std::free(entry->parameters);
        if (entries_.empty()) return;
        auto** table =
            static_cast<control_req**>(std::calloc(entries_.size(), sizeof(control_req*)));
        if (table != nullptr) {
            std::memcpy(table, entries_.data(), entries_.size() * sizeof(control_req*));
            nodelink_free_control_request_table(table, static_cast<int>(entries_.size()));
            return;
        }
        for (control_req* entry : entries_) {
            std::free(entry->error_message);
            std::free(entry);
        }
    }
    bool Add(const ControlEntry& request) {
        const std::string id(request.jobId.utf8_str().data());
        if (id.size() >= NODELINK_JOB_ID_SIZE) return false;
        auto* entry = static_cast<control_req*>(std::calloc(1, sizeof(control_req)));
        if (entry == nullptr) return false;
        std::memcpy(entry->job_id, id.c_str(), id.size() + 1);
        entry->operation = request.group;
        if (!request.parameter.empty()) {
            entry->parameters = strdup(request.parameter.utf8_str());
            if (entry->parameters == nullptr) {
                std::free(entry);
                return false;
            }
        }
        entries_.push_back(entry);
        return true;
    }
    control_req** Data() { return entries_.data(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<control_req*>& Entries() const { return entries_; }

  private:
    std::vector<control_req*> entries_;
};

}  // namespace

CTabEraser::CTabEraser(wxWindow* parent)
    : CInternalJobTab(kEraserTemplate, EraserSettingsKind(), kEraserTexts, kEraserTabControls,
                      ID_REFRESH_ERASER) {
    (void)parent;  // made as a child of the tab strip when the page is created
}

const char* CTabEraser::SavePromptText() const {
    return "Would you like to save modified eraser settings?";
}

int CTabEraser::GetServerConfFile() {
    return m_file.Fetch(m_node, this);
}

int CTabEraser::GetValues() {
    if (!GetServerConfFile()) return 0;
    EraserSettings read;
    if (!LoadEraserSettings(m_file.Handle(), read)) {
        m_file.ReportConfigurationError(this);
        return 0;
    }
    m_settings = read;
    PutMembers();
    return 1;
}

int CTabEraser::SetValuesInConf() {
    if (!StoreEraserSettings(m_file.Handle(), m_settings)) {
        m_file.ReportConfigurationError(this);
        return 0;
    }
    return 1;
}

int CTabEraser::SetServerConfOnServer() {
    if (m_file.Handle() == nullptr) return 0;
    // The members follow the edits as they are typed, a refused value
    // included: the checked exchange first, so a refused value is never
    // written.
    if (GetHandle() != nullptr && !UpdateData(TRUE)) return 0;
    if (!SetValuesInConf()) return 0;
    if (!m_file.PutBack(m_node, this)) return 0;
    m_modified = FALSE;
    return 1;
}

void CTabEraser::OnButtonSave() {
    if (!SetServerConfOnServer()) return;
    DisplayString(this, "Eraser settings were successfully saved", Caption(), kInfoBox);
}

void CTabEraser::CommonCommand(const CString& command, int controlType, int holdUntil) {
    ControlTable table;
    for (const ControlEntry& entry :
         InternalJobControlEntries(kEraserJobName, controlType, holdUntil)) {
        if (!table.Add(entry)) {
            err_add_text_error("out of memory");
            CheckError(this, CString(), Caption(), TRUE, kErrorBox, FALSE);
            return;
        }
    }
    nodelink_session* session = Session();
    if (session == nullptr || nodelink_control(session, table.Data(), table.Count()) == 0) {
        ShowError("Error in command handling");
        return;
    }
    CCommandError errors;
    for (const control_req* entry : table.Entries()) {
        if (entry->result != 0) continue;
        errors.AddResult(
            command, CString::FromUTF8(entry->job_id),
            CString::FromUTF8(entry->error_message != nullptr ? entry->error_message : ""));
    }
    if (!errors.GetResults().empty()) errors.DoModal();
}

void CTabEraser::OnButtonHold() {
    CCommunication* connection = Connection();
    if (connection == nullptr || !connection->SetControllerTime()) {
        // Without the host's clock there is no time to offer: held until
        // continued.
        CommonCommand("Hold", kControlHold, 0);
        return;
    }
    CHoldDialog dialog(this);
    dialog.SetCommunication(connection);
    if (dialog.DoModal() != IDOK) return;
    CommonCommand("Hold", kControlHold, dialog.m_holdTime);
}

void CTabEraser::OnButtonContinue() {
    CommonCommand("Continue", kControlContinue, 0);
}

void CTabEraser::OnButtonRefresh() {
    GetData();
    if (m_job_ok && GetGeneralReport()) ShowReport();
    PutMembers();
}

void CTabEraser::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_ERASER_HOLD, m_hold);
    DDX_Control(&dx, IDC_ERASER_CONTINUE, m_continue);
    DDX_Control(&dx, IDC_ERASER_REFRESH, m_refresh);
    DDX_Text(&dx, IDC_ERASER_STATE, m_stateText);
    DDX_Text(&dx, IDC_ERASER_MESSAGE, m_message);
    DDX_TextInt(&dx, IDC_ERASER_SCAN, m_settings.scanFrequency);
    DDV_MaxCharsInt(&dx, m_settings.scanFrequency, kSettingDigits);
    DDV_MinMaxIntField(&dx, m_settings.scanFrequency, 0, kEraserFieldMax, Caption(), -1);
    DDX_TextInt(&dx, IDC_ERASER_CLEANUP, m_settings.reportCleanup);
    DDV_MaxCharsInt(&dx, m_settings.reportCleanup, kSettingDigits);
    DDV_MinMaxIntField(&dx, m_settings.reportCleanup, 0, kEraserFieldMax, Caption(), -1);
}

void CTabEraser::OnSettingChanged() {
    if (m_loading) return;
    UpdateData(TRUE);
    m_modified = TRUE;
}

BOOL CTabEraser::OnInitDialog() {
    PutMembers();  // binds the icon buttons in their places
    CreateStateIcon();
    SetUpIconButton(m_hold, IDI_JOB_HOLD, "Hold");
    SetUpIconButton(m_continue, IDI_JOB_CONTINUE, "Continue");
    SetUpIconButton(m_refresh, IDI_JOB_REFRESH, "Refresh");
    BindEscape();
    GetValues();
    OnButtonRefresh();
    PutMembers();
    for (int id : {IDC_ERASER_SCAN, IDC_ERASER_CLEANUP}) {
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { OnSettingChanged(); }, id);
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonSave(); }, IDC_ERASER_SAVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonHold(); }, IDC_ERASER_HOLD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonContinue(); }, IDC_ERASER_CONTINUE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonRefresh(); }, IDC_ERASER_REFRESH);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) {
        if (wxWindow* save = GetDlgItem(IDC_ERASER_SAVE)) save->Enable(m_modified != FALSE);
    });
    StartPolling();
    return TRUE;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kEraserTemplate};
}  // namespace
