#include "organizer/host_calls.h"

#include <wx/stattext.h>

#include <vector>

#include "nodelink.h"
#include "shell/center_paths.h"

namespace {
// The longest registry value the pages read from a host.
constexpr int kRegistryValueMax = 4096;
}  // namespace

bool HostFilesNeedRoot(bool unixHost, const CString& logonUser) {
    return unixHost && !logonUser.empty() && logonUser != "root";
}

CString SessionLogonUser(nodelink_session* session) {
    nodelink_session_settings settings{};
    if (session == nullptr || nodelink_get_session_settings(session, &settings) != 1 ||
        settings.user == nullptr)
        return CString();
    return CString::FromUTF8(settings.user);
}

CString RootOnlyNote(const CString& what, const CString& logonUser) {
    return CString::Format(
        "Shown only: changing %s needs the host's root account, and this console is logged on "
        "as [%s].",
        what, logonUser);
}

void ShowRootOnlyNoteIn(wxWindow* note, const CString& what, const CString& logonUser) {
    auto* label = dynamic_cast<wxStaticText*>(note);
    if (label == nullptr) return;
    label->SetLabel(RootOnlyNote(what, logonUser));
    label->Wrap(label->GetSize().GetWidth());
    label->Show();
}

int NodelinkHostCalls::FileExist(const std::string& remote, int* exists) {
    return nodelink_file_exist(m_session, remote.c_str(), exists);
}

int NodelinkHostCalls::GetFile(const std::string& remote, const std::string& local) {
    return nodelink_get_file(m_session, remote.c_str(), local.c_str(), 0);
}

int NodelinkHostCalls::PutFile(const std::string& local, const std::string& remote) {
    return nodelink_put_file(m_session, local.c_str(), remote.c_str(), 0);
}

int NodelinkHostCalls::DeleteFile(const std::string& remote) {
    return nodelink_delete_file(m_session, remote.c_str());
}

int NodelinkHostCalls::RenameFile(const std::string& from, const std::string& to) {
    return nodelink_rename_file(m_session, from.c_str(), to.c_str());
}

int NodelinkHostCalls::MakePrivateDirectory(const std::string& directory) {
    // Without the protection bit of the mask the host makes it 0700, owned
    // by the connected user.
    return nodelink_mkdir(m_session, directory.c_str(), 0700, 0, 0, 0);
}

int NodelinkHostCalls::RemoveDirectory(const std::string& directory) {
    return nodelink_rmdir(m_session, directory.c_str());
}

int NodelinkHostCalls::Execute(const std::string& image, const std::string& parameters,
                               const std::string& remoteLog, const std::string& localLog) {
    return nodelink_execute(m_session, image.c_str(), parameters.c_str(), 1, remoteLog.c_str(),
                            localLog.c_str());
}

int NodelinkHostCalls::GetRegistryValue(const std::string& keyAndName, std::string& value) {
    std::vector<char> buffer(kRegistryValueMax, '\0');
    if (nodelink_get_reg_key_value(m_session, keyAndName.c_str(), buffer.data(),
                                   static_cast<int>(buffer.size()), 0) != 1)
        return 0;
    value = buffer.data();
    return 1;
}

bool NodelinkHostCalls::IsAdministrator() {
    return nodelink_is_administrator(m_session) == 1;
}

BOOL NodelinkHostCalls::MapPath(const CString& consoleName, CString& hostName, CString& root) {
    return GetControllerKeytablesFunction(m_session, consoleName, hostName, root, 0);
}
