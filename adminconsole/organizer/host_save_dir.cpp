#include "organizer/host_save_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "organizer/host_calls.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"

namespace {

CString RandomPart() {
    std::random_device device;
    return CString::Format("%08x%08x", device(), device());
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

BOOL HostSaveDir::ComputeName(HostCalls& host, const CString& displayName, CString& root,
                              bool unixHost) {
    if (!m_path.empty()) return TRUE;
    CString temp;
    if (!host.MapPath(CStringU(keytables_get_temp_dir()), temp, root)) return FALSE;
    m_separator = unixHost ? "/" : "\\";
    if (!temp.EndsWith(m_separator)) temp += m_separator;
    m_path = temp + "__em_" + m_prefix + "_save_" + FileNamePart(displayName) + "_" + RandomPart();
    return TRUE;
}

CString HostSaveDir::ValuePath(int index) const {
    return FilePath(CString::Format("v%d", index));
}

CString HostSaveDir::FilePath(const CString& name) const {
    return m_path + m_separator + name;
}

BOOL HostSaveDir::Make(HostCalls& host) {
    m_made = false;
    if (m_path.empty()) {
        err_set_error(ERR_GEN_PARAMS, "HostSaveDir::Make", "name");
        return FALSE;
    }
    if (host.MakePrivateDirectory(std::string(CStringToUTF8(m_path).c_str())) != 1) {
        new_dbg_str(kConsoleTraceMask, "HostSaveDir::Make failed for [%s]\n",
                    CStringToUTF8(m_path).c_str());
        return FALSE;
    }
    m_made = true;
    return TRUE;
}

BOOL HostSaveDir::PutValue(HostCalls& host, const std::string& value, const CString& hostPath) {
    if (!m_made) {
        err_set_error(ERR_GEN_PARAMS, "HostSaveDir::PutValue", "directory");
        return FALSE;
    }
    CString local;
    // The reservation makes the file new and 0600 in the console's private
    // directory.
    if (!GuiUniqueName(local, "__em_value.cf", TRUE)) return FALSE;
    int fd = open(CStringToUTF8(local).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    bool written = fd >= 0 && WriteAll(fd, value + "\n");
    if (fd >= 0 && close(fd) != 0) written = false;
    if (!written) {
        err_set_error(ERR_GEN_PARAMS, "HostSaveDir::PutValue", "value file");
        GuiDeletePlainFile(local);
        return FALSE;
    }
    int put = host.PutFile(std::string(CStringToUTF8(local).c_str()),
                           std::string(CStringToUTF8(hostPath).c_str()));
    GuiDeletePlainFile(local);
    return put == 1;
}

void HostSaveDir::Remove(HostCalls& host) {
    if (!m_made) return;
    m_made = false;
    if (host.RemoveDirectory(std::string(CStringToUTF8(m_path).c_str())) != 1)
        new_dbg_str(kConsoleTraceMask, "HostSaveDir::Remove failed for [%s]\n",
                    CStringToUTF8(m_path).c_str());
}
