#include "organizer/nodeproppage_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "ui/data_exchange.h"

#define GUI_ASSERT_CAPTION "Information Tab"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr int kGuiOpenFileError = 30;  // "%s\nFailed to open file <%s>.\n%s\n"

// clang-format off
constexpr ControlSpec kInfoControls[] = {
    {-1, ControlKind::GroupBox, "", true, 0, {7, 7, 416, 150}},
    {-1, ControlKind::Static, "Host Type", false, 1, {16, 22, 110, 8}},
    {IDC_INFO_HOST_TYPE, ControlKind::Edit, "", false, 2, {130, 20, 284, 12}, ui::kControlReadOnly},
    {-1, ControlKind::Static, "QMT Version", false, 3, {16, 40, 110, 8}},
    {IDC_INFO_VERSION, ControlKind::Edit, "", false, 4, {130, 38, 284, 12}, ui::kControlReadOnly},
    {-1, ControlKind::Static, "Version Date", false, 5, {16, 58, 110, 8}},
    {IDC_INFO_VERSION_DATE, ControlKind::Edit, "", false, 6, {130, 56, 284, 12}, ui::kControlReadOnly},
    {-1, ControlKind::Static, "QMT Root Directory", false, 7, {16, 76, 110, 8}},
    {IDC_INFO_ROOT_DIR, ControlKind::Edit, "", false, 8, {130, 74, 284, 12}, ui::kControlReadOnly},
    {-1, ControlKind::Static, "QMT Installed Components", false, 9, {16, 94, 110, 8}},
    {IDC_INFO_COMPONENTS, ControlKind::Edit, "", false, 10, {130, 92, 284, 12}, ui::kControlReadOnly},
    {IDC_INFO_J5_ROOT_DIR_LABEL, ControlKind::Static, "J-5 Root Directory", false, 11, {16, 112, 110, 8}},
    {IDC_INFO_J5_ROOT_DIR, ControlKind::Edit, "", false, 12, {130, 110, 284, 12}, ui::kControlReadOnly},
    {IDC_INFO_J5_COMPONENTS_LABEL, ControlKind::Static, "J-5 Installed Components", false, 13, {16, 130, 110, 8}},
    {IDC_INFO_J5_COMPONENTS, ControlKind::Edit, "", false, 14, {130, 128, 284, 12}, ui::kControlReadOnly},
};
// clang-format on

constexpr ui::DialogTemplate kInfoTemplate{0, "Information", 430, 290, kInfoControls};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// The whole file; false with errno when it cannot be opened or read.
bool ReadWhole(const CString& path, std::string& bytes) {
    int fd = open(Utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    int saved = errno;
    close(fd);
    errno = saved;
    return n == 0;
}

}  // namespace

CAdminNodePropPage_Info::CAdminNodePropPage_Info() : CAdminNodePage(kInfoTemplate) {}

void CAdminNodePropPage_Info::GetSessionInfo() {
    GUI_ASSERT_QUIT(m_node != nullptr);
    CCommunication* connection = m_node->GetConnection();
    GUI_ASSERT_QUIT(connection != nullptr);
    connection->GetControllerInformation();
    // Our connection servers send their build date as the version text;
    // the version itself is the number they gave at connect.
    m_version = connection->m_remoteVersion > 0 ? CString::Format("%g", connection->m_remoteVersion)
                                                : connection->m_serverVersionText;
    m_versionDate = connection->m_serverBuildDate.empty() ? connection->m_serverVersionText
                                                          : connection->m_serverBuildDate;
}

int CAdminNodePropPage_Info::GetInquireInfo() {
    GUI_ASSERT_RET(m_node != nullptr && m_node->GetConnection() != nullptr, 0);
    CString request = CString::Format("%s%s%s", CString::FromUTF8(keytables_get_config_dir()), "/",
                                      "vx_basic_vars.dat");
    CString answer;
    if (!GuiUniqueName(answer, CString::Format("__em_info_tab_%s.cf", m_node->m_name), TRUE))
        return 0;
    if (nodelink_inquire(m_node->GetConnection()->m_session, Utf8(request).c_str(),
                         Utf8(answer).c_str()) != 1) {
        GuiDeletePlainFile(answer);
        CheckError(nullptr,
                   CString::Format("Error in retrieving host [%s] information\n", m_node->m_name),
                   kInfoCaption, TRUE, kErrorBox, FALSE);
        return 0;
    }
    int result = AnalyseReplyFile(answer);
    GuiDeletePlainFile(answer);
    if (!result) {
        CheckError(nullptr,
                   CString::Format("Error in retrieving host [%s] information\nInformation file "
                                   "is corrupted.",
                                   m_node->m_name),
                   kInfoCaption, TRUE, kErrorBox, FALSE);
        return 0;
    }
    return 1;
}

int CAdminNodePropPage_Info::AnalyseReplyFile(const CString& path) {
    if (!GuiFileExist(path)) return 0;
    std::string bytes;
    if (!ReadWhole(path, bytes)) {
        int error = errno;
        AddError(GuiFormat(kGuiOpenFileError, CString("Failed to open information file"), path,
                           CString::FromUTF8(strerror(error))),
                 TRUE, error);
        return 0;
    }
    InquireParse parsed = ParseInquireAnswer(bytes, m_answer);
    if (parsed != InquireParse::kOk) {
        AddError(CString::Format("error reading from file <%s>", path));
        return 0;
    }
    if (m_node != nullptr) m_node->m_osDetail = m_answer.osDetail;
    CString consoleOs = g_consoleGlobals.pCommunication != nullptr
                            ? g_consoleGlobals.pCommunication->m_osVersion
                            : CString();
    m_hostType = InquireHostType(m_answer, m_node != nullptr && m_node->m_unix, consoleOs);
    return 1;
}

BOOL CAdminNodePropPage_Info::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    if (m_node != nullptr) {
        m_components = m_node->GetComponentsText();
        m_j5Components = m_node->GetJ5ComponentsText();
    }
    if (m_j5Components.empty()) {
        for (int id : {IDC_INFO_J5_ROOT_DIR_LABEL, IDC_INFO_J5_ROOT_DIR,
                       IDC_INFO_J5_COMPONENTS_LABEL, IDC_INFO_J5_COMPONENTS}) {
            if (wxWindow* control = GetDlgItem(id)) control->Hide();
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CAdminNodePropPage_Info::DoDataExchange(ui::DataExchange& dx) {
    if (dx.m_bSaveAndValidate) return;  // nothing here is edited
    dx.Text(IDC_INFO_HOST_TYPE, m_hostType);
    dx.Text(IDC_INFO_VERSION, m_version);
    dx.Text(IDC_INFO_VERSION_DATE, m_versionDate);
    dx.Text(IDC_INFO_ROOT_DIR, m_answer.rootDir);
    dx.Text(IDC_INFO_COMPONENTS, m_components);
    dx.Text(IDC_INFO_J5_ROOT_DIR, m_answer.j5RootDir);
    dx.Text(IDC_INFO_J5_COMPONENTS, m_j5Components);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kInfoTemplate};
}  // namespace
