#define GUI_ASSERT_CAPTION "Links Tab"

#include "jobdef/links_prop.h"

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

constexpr const char* kLinksCaption = "Links Tab";

constexpr ui::ControlSpec kLinksControls[] = {
    {-1, ControlKind::GroupBox, "Link to Files", true, 0, {7, 7, 160, 58}},
    {IDC_FILE_LINKS_IGNORE, ControlKind::AutoRadioButton, "&Ignore", true, 1, {14, 20, 140, 10}},
    {IDC_FILE_LINKS_CREATE,
     ControlKind::AutoRadioButton,
     "Create &Links",
     false,
     2,
     {14, 34, 140, 10}},
    {IDC_FILE_LINKS_COPY,
     ControlKind::AutoRadioButton,
     "Create &Files",
     false,
     3,
     {14, 48, 140, 10}},
    {-1, ControlKind::GroupBox, "Link to Directories", true, 4, {173, 7, 168, 76}},
    {IDC_DIRECTORY_LINKS_IGNORE,
     ControlKind::AutoRadioButton,
     "I&gnore",
     true,
     5,
     {180, 20, 150, 10}},
    {IDC_DIRECTORY_LINKS_CREATE,
     ControlKind::AutoRadioButton,
     "&Create Links",
     false,
     6,
     {180, 34, 150, 10}},
    {IDC_DIRECTORY_LINKS_COPY,
     ControlKind::AutoRadioButton,
     "Create &Directories",
     false,
     7,
     {180, 48, 150, 10}},
    {IDC_FOLLOW_DIRECTORY_LINKS,
     ControlKind::CheckBox,
     "Follow &Symbolic Links to Directories",
     true,
     8,
     {190, 64, 148, 10}},
};
constexpr ui::DialogTemplate kLinksTemplate{IDD_LINKS_PROP, "Links", 348, 234, kLinksControls};

constexpr ui::ControlSpec kEmptyControls[] = {
    {IDC_EMPTY_TEXT, ControlKind::Static, "", true, 0, {7, 7, 334, 120}, ui::kControlMultiline},
};
constexpr ui::DialogTemplate kEmptyTemplate{IDD_EMPTY_PROP, "Metabase", 348, 234, kEmptyControls};

constexpr int kLinkRadios[] = {IDC_FILE_LINKS_IGNORE,      IDC_FILE_LINKS_CREATE,
                               IDC_FILE_LINKS_COPY,        IDC_DIRECTORY_LINKS_IGNORE,
                               IDC_DIRECTORY_LINKS_CREATE, IDC_DIRECTORY_LINKS_COPY};

void ReportFailure(wxWindow* page, const CString& text, const char* trace) {
    new_dbg_str(kConsoleTraceMask, "%s %s\n", trace, err_get_error_msg());
    CheckError(page, text, kLinksCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(page);
}

}  // namespace

CLinksProp::CLinksProp() : CJobPage(kLinksTemplate) {
    for (int id : kLinkRadios) {
        Bind(
            wxEVT_RADIOBUTTON,
            [this](wxCommandEvent&) {
                UpdateData(TRUE);
                UpdateEnabledState();
            },
            id);
    }
}

conf_handle* CLinksProp::Handle() {
    if (m_distribution != nullptr) {
        m_view_only = m_distribution->IsViewOnly();
        m_mixed_platforms = FALSE;
        return HandleOfObject(EdgeOrDefault(m_distribution));
    }
    if (m_document == nullptr) return nullptr;
    m_view_only = m_document->m_view_only;
    m_mixed_platforms = m_document->m_same_platform ? FALSE : TRUE;
    return JobHandleOf(m_document);
}

BOOL CLinksProp::OnInitDialog() {
    FunctionTrace trace("CLinksProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!ReadLinksKeys(handle, m_mixed_platforms, m_values)) {
        ReportFailure(this, GuiFormat(5), "CLinksProp::OnInitDialog - read failed");
        return FALSE;
    }
    UpdateEnabledState();
    UpdateData(FALSE);
    return TRUE;
}

void CLinksProp::UpdateEnabledState() {
    if (m_view_only) {
        EnableWindowChildren(this, FALSE);
        return;
    }
    EnableItem(this, IDC_FOLLOW_DIRECTORY_LINKS, m_values.directories == kLinkCopy);
    EnableItem(this, IDC_FILE_LINKS_CREATE, !m_mixed_platforms);
    EnableItem(this, IDC_DIRECTORY_LINKS_CREATE, !m_mixed_platforms);
}

void CLinksProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_DIRECTORY_LINKS_IGNORE, m_values.directories);
    DDX_Radio(&dx, IDC_FILE_LINKS_IGNORE, m_values.files);
    DDX_Check(&dx, IDC_FOLLOW_DIRECTORY_LINKS, m_values.followDirectories);
}

void CLinksProp::OnOK() {
    FunctionTrace trace("CLinksProp::OnOK()");
    conf_handle* handle = Handle();
    if (m_view_only) return;
    if (!UpdateData(TRUE)) return;
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteLinksKeys(handle, m_values)) {
        ReportFailure(this, GuiFormat(19, "job"), "CLinksProp::OnOK - write failed");
        return;
    }
    CPropertyPageLarge::OnOK();
}

CEmptyProp::CEmptyProp() : CJobPage(kEmptyTemplate) {}

BOOL CEmptyProp::OnInitDialog() {
    CPropertyPageLarge::OnInitDialog();
    m_text.SetLabelText(m_message);
    m_text.m_height = kEmptyTextHeight;
    m_text.ChangeFont(TRUE);
    m_text.Wrap(m_text.GetSize().GetWidth());
    return TRUE;
}

void CEmptyProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_EMPTY_TEXT, m_text);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kLinksTemplate, &kEmptyTemplate};
}  // namespace
