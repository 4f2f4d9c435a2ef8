#include "core/admintools/virtual_user_rules.h"

#include "baselib/str_utils.h"
#include "core/shell/stringu.h"

bool VirtualUserOkEnabled(const CString& user, const CString& password) {
    return !user.empty() && !password.empty();
}

int FindDuplicateUser(const std::vector<CString>& users, const std::vector<CString>& domains,
                      const CString& user, const CString& domain, bool editMode,
                      const CString& startUser, const CString& startDomain) {
    size_t count = std::min(users.size(), domains.size());
    bool itself = editMode && user == startUser && domain == startDomain;
    for (size_t i = 0; i < count; ++i) {
        if (users[i] != user || domains[i] != domain) continue;
        if (itself) continue;
        return static_cast<int>(i);
    }
    return -1;
}

bool FitsVuField(const CString& text) {
    CStringToUTF8 bytes(text);
    return bytes.c_str() != nullptr && bytes.length() <= kVuFieldMaxBytes;
}

CString VuTypeText(bool isVirtual) {
    return isVirtual ? kVuTypeVirtual : kVuTypeReal;
}

bool IsVirtualTypeText(const CString& type) {
    return type != kVuTypeReal;
}

CString VuFinalPath(const CString& root, bool unixHost, bool engineFlag) {
    CString path = root;
    if (!unixHost || !engineFlag || path.empty()) return path;
    path.RemoveLast();
    size_t slash = path.rfind('/');
    if (slash != CString::npos) path = path.substr(0, slash + 1);
    return path;
}

int VuByteOrderFlag(bool unixHost, const CString& platform) {
    if (!unixHost) return 0;
    for (const char* name : {"HPUX", "SOLARIS", "AIX"}) {
        if (platform.IsSameAs(name, false)) return 1;
    }
    return 0;
}

namespace {
bool AppendWrapped(std::string& line, const char* text, bool unixHost) {
    const char* wrapped = str_wrap_for_cli(text, unixHost ? 1 : 0);
    if (wrapped == nullptr) return false;
    line += wrapped;
    return true;
}
}  // namespace

VuLine BuildCredstoreAddLine(const valid_user& entry, const std::string& valueRef, bool unixHost,
                             std::string& line) {
    line = "add -username=";
    if (!AppendWrapped(line, entry.user_name, unixHost)) return VuLine::kWrapFailed;
    if (entry.password[0] != '\0') {
        line += " -encrypted_password";
        line += entry.password_flag ? " -password=" : " -system_password=";
        if (!AppendWrapped(line, valueRef.c_str(), unixHost)) return VuLine::kWrapFailed;
    }
    if (entry.domain[0] != '\0') {
        line += " -domain=";
        if (!AppendWrapped(line, entry.domain, unixHost)) return VuLine::kWrapFailed;
    }
    line += " -apply_to_wan_transport -write_to_temp";
    return line.size() <= kVuCommandLineMax ? VuLine::kOk : VuLine::kTooLong;
}
