/*
 * Builds and checks the texts the organizer works with: node names and paths, free names,
 * component probe paths, pane texts and the support address. The functions keep no state between
 * calls. Where a decision belongs to the caller, as in taking a name or confirming a password, it
 * comes in through a callback. Install directories and the default port come from the key tables,
 * and a missing directory travels on as an empty path.
 */
#include "core/organizer/rules.h"

#include <cstdint>

#include "core/shell/text_helpers.h"
#include "keytables.h"

// Refuses whatever could change a path's structure: either slash, and "." or ".." as the whole
// name. Dots within a name are fine, so "a.b" passes.
bool IsValidNodeName(const CString& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (wxUniChar c : name) {
        uint32_t code = c.GetValue();
        if (code < 0x20 || code == 0x7f || code == '/' || code == '\\') return false;
    }
    return true;
}

CString JoinNodePath(const CString& parent, wxChar separator, const CString& name) {
    CString path = parent;
    if (separator != 0) path += separator;
    return path + name;
}

// Replaces what follows the last separator and keeps the separator itself: "a/b/c" renamed to "x"
// gives "a/b/x". With separator 0, or none found, the whole path is replaced.
CString RenamedNodePath(const CString& path, wxChar separator, const CString& name) {
    int last = separator != 0 ? path.Find(separator, true) : wxNOT_FOUND;
    if (last == wxNOT_FOUND) return name;
    return path.Left(last + 1) + name;
}

CString LastPathElement(const CString& path, wxChar separator) {
    int last = separator != 0 ? path.Find(separator, true) : wxNOT_FOUND;
    return last == wxNOT_FOUND ? path : path.Mid(last + 1);
}

CString FirstFreeName(const CString& base, int count,
                      const std::function<int(const CString& name)>& take) {
    // Number -1 stands for the bare base name, so a count of 3 tries the base, then 0, 1 and 2
    // appended. A positive answer accepts the name, 0 moves on to the next, and a negative one
    // ends the search with an empty result.
    for (int number = -1; number < count; ++number) {
        CString name = number < 0 ? base : CString::Format("%s%d", base, number);
        int answer = take(name);
        if (answer > 0) return name;
        if (answer < 0) break;
    }
    return CString();
}

CString NewHostBaseName(const CString& prefix) {
    return prefix.empty() ? CString(kNewHostName) : prefix;
}

CString PasswordToKeep(int saveFlags, const CString& password,
                       const std::function<bool()>& confirm) {
    // Without bit 8 nothing is kept, whatever the other bits say. Bit 1 outranks bit 2: flags 11
    // still ask, 10 keep the password unasked, and 8 alone keeps nothing. A missing callback
    // counts as a refusal.
    if (!(saveFlags & 8)) return CString();
    if (saveFlags & 1) return confirm && confirm() ? password : CString();
    if (saveFlags & 2) return password;
    return CString();
}

namespace {

CString FromKeytables(const char* path) {
    return CString::FromUTF8(path != nullptr ? path : "");
}

CString Joined(const CString& directory, const CString& name) {
    // An empty directory must stay empty; otherwise the result would be "/" and the name, a path
    // at the root.
    if (directory.empty()) return CString();
    return directory.EndsWith("/") ? directory + name : directory + "/" + name;
}

CString Program(const char* name, bool unixHost) {
    CString program = CString::FromUTF8(name);
    return unixHost ? program : program + ".exe";
}

}  // namespace

std::vector<ComponentProbe> BuildComponentProbes(bool unixHost) {
    CString passwordUtility = FromKeytables(keytables_get_password_util_exe_file_name());
    // The key table's name may or may not end in ".exe", so the ending is made to fit the host,
    // compared without regard to case. An empty name stays empty.
    if (unixHost && passwordUtility.Lower().EndsWith(".exe")) {
        passwordUtility.Truncate(passwordUtility.length() - 4);
    } else if (!unixHost && !passwordUtility.empty() && !passwordUtility.Lower().EndsWith(".exe")) {
        passwordUtility += ".exe";
    }
    CString j5Console = Joined(FromKeytables(keytables_get_j5_console_dir()), "bin");
    return {
        {kComponentController,
         Joined(FromKeytables(keytables_get_controller_bin_dir()), Program("jobengine", unixHost)),
         0},
        {kComponentSatellite, Joined(FromKeytables(keytables_get_satellite_dir()), "jobs"), 0},
        {kComponentConsole,
         Joined(FromKeytables(keytables_get_console_bin_dir()), Program("operatorshell", unixHost)),
         0},
        {kComponentJ5Console, Joined(j5Console, Program("operatorshellj5", unixHost)), 1},
        {kComponentJ5Center,
         Joined(FromKeytables(keytables_get_j5_center_bin_dir()), Program("spreadhost", unixHost)),
         1},
        {kComponentJ5Edge,
         Joined(FromKeytables(keytables_get_j5_edge_bin_dir()), Program("mcastreceiver", unixHost)),
         1},
        {kComponentPasswordUtility, passwordUtility, 0},
    };
}

namespace {

// Words appear in the order of the list, not of the bits. Each brings its own blanks as
// separators, and the outer ones are trimmed at the end.
CString FlagsText(int flags, std::initializer_list<std::pair<int, const char*>> words) {
    CString text;
    for (const auto& [flag, word] : words) {
        if (flags & flag) text += word;
    }
    TrimSpaces(text);
    return text;
}

}  // namespace

CString ComponentsText(int flags) {
    return FlagsText(flags, {{kComponentController, " Controller "},
                             {kComponentSatellite, " Satellite "},
                             {kComponentConsole, " Console "}});
}

CString J5ComponentsText(int flags) {
    return FlagsText(flags, {{kComponentJ5Center, " Center "},
                             {kComponentJ5Edge, " Edge "},
                             {kComponentJ5Console, " Console "}});
}

CString OrganizerPaneText(bool connected, bool ssl, const CString& host) {
    if (!connected) return kOfflinePaneText;
    return CString::Format("%s Organizer: %s ", ssl ? "SSL" : "", host);
}

CString OrganizerUserPaneText(bool hasSession, const CString& user) {
    return CString::Format(" User: %s ", hasSession ? user : CString("N.A."));
}

CString EncodeBuildInfo(const CString& text) {
    CString encoded;
    for (wxUniChar c : text) {
        if (c == '\n') {
            encoded += "----";
        } else if (c == '\t') {
            encoded += "&nbsp;&nbsp;&nbsp;";
        } else if (c == ' ') {
            encoded += "&nbsp;";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

CString SupportAddress(const CString& address, const CString& consoleInfo,
                       const CString& centerInfo) {
    // Encoding runs over the joined text, so blanks in the address itself are replaced too.
    return EncodeBuildInfo(address + "?buildinfo=" + consoleInfo + centerInfo);
}

int DefaultHostPort() {
    uint16_t port = 0;
    // A port of 0 is treated like a failed lookup and gives the fallback.
    if (keytables_get_connhub_port_number(&port) == 1 && port != 0) return port;
    return kFallbackHostPort;
}
