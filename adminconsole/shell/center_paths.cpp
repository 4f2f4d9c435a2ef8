/*
 * Turns paths of the local installation into paths on a center's host, and asks the center for the
 * registry values this needs. Each query goes through Exchange, which writes a request file, lets
 * the client library fill a reply file, reads its lines and deletes both. The path functions take
 * the center's root from such a query unless the caller already passes one in, cut the local root
 * off and join the rest to the center's root. Failures leave their reason on the error stack, and
 * some also show a message box. The client calls are held in one replaceable set behind a lock.
 */
#include "shell/center_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "baselib/sysmsg.h"
#include "core/shell/edition_words.h"
#include "core/shell/reply_lines.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"

namespace {

constexpr const char* kUtilities = "Utilities";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr int kFileOpenError = 0x8202;  // "error opening configuration file <%s>"

std::mutex g_callsLock;
CenterCalls g_calls;

// Gives out a copy, so the lock is released before the client call itself runs. A slow inquiry
// then does not block SetCenterCalls, and a swap during the call does not pull the function away
// from it.
CenterCalls Calls() {
    std::lock_guard lock(g_callsLock);
    return g_calls;
}

int Inquire(nodelink_session* session, const char* request, const char* reply) {
    CenterCalls calls = Calls();
    return calls.inquire ? calls.inquire(session, request, reply)
                         : nodelink_inquire(session, request, reply);
}

bool IsUnixCenter(nodelink_session* session) {
    CenterCalls calls = Calls();
    return (calls.isUnix ? calls.isUnix(session) : nodelink_is_controller_unix(session)) != 0;
}

// Returns an owning string, so a caller may use c_str() on the result until the end of its full
// expression.
std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

void SetSystemError(int code) {
    err_set_error(ERR_SYS_ERRMSG, get_system_error_message(code, SYSMSG_CRT));
}

// The value name is the last part of the path here, because an inquire line carries one path: flag
// 0 gives the plain product key followed by \RootDir. GetRegistryRoot passes key and name
// separately.
CString RootKeyPath(int j5Flag) {
    return CString::Format("%s\\%s", j5Flag ? "SOFTWARE\\Vantorix\\J5" : "SOFTWARE\\Vantorix",
                           "RootDir");
}

// Tests the first three characters without regard to case, so "err" and "ERR\" both count as a
// root that could not be read.
bool IsErrText(const CString& text) {
    return text.Left(3).CmpNoCase("ERR") == 0;
}

// A center that is not Unix: this console's own paths hold "/", which the
// center's Windows form does not know.
void ToWindowsForm(CString& value) {
    // Slashes are turned first, so that doubled separators of either kind meet the second step:
    // "bin//x" becomes "bin\\x" and then "bin\x". The callers pass the path before the center's
    // root is joined on, so the root's own separators are not touched.
    value.Replace("/", "\\");
    value.Replace("\\\\", "\\");
}

void ToUnixForm(CString& value) {
    value.Replace("\\", "/");
    value.Replace("//", "/");
}

// The request: one "r <key path>" line per key, written into a new file
// of the console's private directory.
bool WriteRequest(const CString& path, const wxArrayString& keys, const char* function) {
    // O_EXCL makes the open fail if the name already exists and O_NOFOLLOW refuses a symbolic
    // link, so the request cannot land in somebody else's file. Mode 0600 keeps it to the current
    // user, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int fd = open(Utf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetSystemError(errno);
        err_add_error(kFileOpenError, Utf8(path).c_str());
        new_dbg_str(kConsoleTraceMask, "%s : failed to open inquire file\n%s\n", function,
                    err_get_error_msg());
        return false;
    }
    std::string request;
    // The key is taken by value because its slashes are rewritten; the caller's list stays as it
    // was.
    for (CString key : keys) {
        key.Replace("/", "\\");
        request += "r " + Utf8(key) + "\n";
    }
    size_t written = 0;
    while (written < request.size()) {
        ssize_t put = write(fd, request.data() + written, request.size() - written);
        // A signal may interrupt the write before any byte is out, which is no failure, so the
        // same rest is sent again. A partial write is normal too: after 40 of 100 bytes the next
        // turn starts at offset 40.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    // Kept now because close() below can change errno.
    int code = errno;
    bool ok = written == request.size();
    // close() stands first in the condition so that it runs in either case. Its own error is
    // reported when the writing went well; otherwise the earlier error is the one to keep.
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        SetSystemError(code);
        new_dbg_str(kConsoleTraceMask, "%s : failed to write answer file <%s>\n", function,
                    Utf8(path).c_str());
    }
    return ok;
}

// The stack's text carried as one entry: the reason of a failed exchange.
void CarryStack(const char* function) {
    // The text is copied before err_set_error changes the stack it came from.
    std::string text = err_get_error_msg() != nullptr ? err_get_error_msg() : "";
    // A failure that left no text still gets an entry, so the caller finds a reason on the stack.
    if (text.empty()) {
        SetGuiAssertError(__FILE__, __LINE__,
                          "Unknown Internal Error(nodelink.dll:nodelink_inquire)");
    } else {
        err_set_error(kGuiTextMessage, text.c_str());
    }
    new_dbg_str(kConsoleTraceMask, "%s():: failed in nodelink_inquire <%s>\n", function,
                err_get_error_msg());
}

// Sends the keys and reads the reply lines; both work files are gone when
// it returns, whatever happened.
bool Exchange(nodelink_session* session, const wxArrayString& keys, const char* function,
              std::vector<std::string>* lines) {
    CString reply;
    CString request;
    // Nothing has been written yet, so a failure here has nothing to delete. The request name must
    // not exist as a file at this point, since WriteRequest insists on creating it.
    if (!GuiUniqueName(reply, "__reply_local.cf", FALSE) ||
        !GuiUniqueName(request, "__inquire_local.cf", FALSE)) {
        return false;
    }
    if (!WriteRequest(request, keys, function)) {
        // A write that broke off leaves a partial file behind.
        GuiDeletePlainFile(request);
        return false;
    }
    // Zero means failure. The reply is deleted as well, as the call may have begun to write it.
    if (!Inquire(session, Utf8(request).c_str(), Utf8(reply).c_str())) {
        GuiDeletePlainFile(request);
        GuiDeletePlainFile(reply);
        CarryStack(function);
        return false;
    }
    // The lines must be in memory before the reply file is deleted.
    bool read = ReadReplyLines(Utf8(reply).c_str(), lines);
    GuiDeletePlainFile(request);
    GuiDeletePlainFile(reply);
    if (!read) {
        new_dbg_str(kConsoleTraceMask, "%s : failed to open reply file\n%s\n", function,
                    err_get_error_msg());
        std::string text = err_get_error_msg();
        err_set_error(kGuiTextMessage, text.c_str());
    }
    return read;
}

}  // namespace

CenterCalls SetCenterCalls(CenterCalls calls) {
    std::lock_guard lock(g_callsLock);
    // After the swap the parameter holds the former set, which is returned so that a caller can
    // put it back later.
    std::swap(g_calls, calls);
    return calls;
}

bool IsLinuxCenter(nodelink_session* session) {
    if (session == nullptr) return false;
    CenterCalls calls = Calls();
    const char* os =
        calls.osVersion ? calls.osVersion(session) : nodelink_get_os_version_string(session);
    // Compares five characters without regard to case: "linux 5" matches, "SunOS" does not, and
    // neither does a null text.
    return os != nullptr && strncasecmp(os, "Linux", 5) == 0;
}

// Tries the registry first. If the value is missing, the J5 root falls back to the key tables,
// while flag 0 shows the installation message and gives an empty root, which the callers must
// allow for.
CString GetRegistryRoot(int j5Flag) {
    const char* key = j5Flag ? "SOFTWARE\\Vantorix\\J5" : "SOFTWARE\\Vantorix";
    char* buffer = nullptr;
    uint32_t count = 0;
    CString root;
    if (new_reg_get_key_value(key, "RootDir", &buffer, &count, REG_ROOT_LOCAL_MACHINE)) {
        root = CStringU(buffer);
        AddTrailingSeparator(root);
        new_dbg_str(kConsoleTraceMask, "GetRegistryRoot:: root from registry is [%s]\n",
                    Utf8(root).c_str());
    } else if (j5Flag) {
        const char* j5Root = keytables_get_j5_root_dir();
        root = CStringU(j5Root != nullptr ? j5Root : "");
        AddTrailingSeparator(root);
    } else {
        CheckError(nullptr,
                   CString::Format("Error in installation.\nError in retrieving registry key:[%s]",
                                   "RootDir"),
                   kUtilities, TRUE, kErrorBox, TRUE);
    }
    // Reached on every branch; root already has its own copy of the text.
    new_reg_free(&buffer);
    return root;
}

// root works in both directions. Empty, it is fetched from the center and handed back, so a caller
// that passes it again saves an exchange; it must then belong to the same j5Flag. For example,
// with the local root "/opt/a/" and the center root "/usr/b/", "/opt/a/bin/Tool.exe" becomes
// "/usr/b/bin/tool" on a Unix center other than Linux, and "/usr/b/bin/Tool" on Linux.
BOOL GetControllerKeytablesFunction(nodelink_session* session, const CString& value,
                                    CString& result, CString& root, int j5Flag) {
    if (session == nullptr) {
        new_dbg_str(kConsoleTraceMask, "->GetControllerKeytablesFunction() session is NULL\n");
        return FALSE;
    }
    if (value.empty()) {
        err_set_error(ERR_GEN_PARAMS, "GetControllerKeytablesFunction", "misc_function");
        err_add_text_error(CStringToUTF8(GuiFormat(12)).c_str());
        return FALSE;
    }
    if (root.empty()) {
        CString centerRoot;
        if (!GetControllerRegistryKey(session, RootKeyPath(j5Flag), centerRoot)) {
            new_dbg_str(kConsoleTraceMask,
                        "GetControllerKeytablesFunction() error in GetControllerRegistryKey [%s]\n",
                        Utf8(RootKeyPath(j5Flag)).c_str());
            return FALSE;
        }
        AddTrailingSeparator(centerRoot);
        root = centerRoot;
    }
    CString path = value;
    // The local root has to be cut off before the separators and the case change, because
    // afterwards it might no longer match.
    if (CString local = GetRegistryRoot(j5Flag); !local.empty()) path.Replace(local, "");
    if (IsUnixCenter(session)) {
        ToUnixForm(path);
        // A path containing "SSL" in capitals keeps its case on all Unix centers. Lowering comes
        // before the next line, so ".EXE" is cut off too wherever the case is lowered.
        if (!path.Contains("SSL") && !IsLinuxCenter(session)) path.MakeLower();
        path.Replace(".exe", "");
    } else {
        ToWindowsForm(path);
    }
    result = root + path;
    new_dbg_str(kConsoleTraceMask, "<-GetControllerKeytablesFunction() [%s]\n",
                Utf8(result).c_str());
    return TRUE;
}

// Converts a batch with at most one exchange. values are rewritten in place to their relative
// form, while results gets one entry per value at the same index. A value whose root is missing
// gives "ERR" there and the call still answers TRUE, so the caller must look at each entry.
BOOL GetControllerKeytablesFunctions(nodelink_session* session, wxArrayString& values,
                                     const std::vector<int>& j5Flags, wxArrayString& results,
                                     wxArrayString& roots) {
    const char* missing = session == nullptr ? "session"
                          : values.empty()   ? "misc_functions"
                          : j5Flags.empty()  ? "j5_flags"
                                             : nullptr;
    // Each value reads the flag at its own index, so too few flags are refused; extra ones are
    // ignored.
    if (missing == nullptr && j5Flags.size() < values.size()) missing = "j5_flags";
    if (missing != nullptr) {
        err_set_error(ERR_GEN_PARAMS, "GetControllerKeytablesFunctions", missing);
        new_dbg_str(kConsoleTraceMask, "<-GetControllerKeytablesFunctions() %s\n", missing);
        return FALSE;
    }
    // Slot 0 is the plain root and slot 1 the J5 one. A caller that brings its own roots must keep
    // this order and supply each slot that its flags select.
    if (roots.empty()) {
        wxArrayString keys;
        keys.Add(RootKeyPath(0));
        keys.Add(RootKeyPath(1));
        wxArrayString centerRoots;
        std::vector<int> found;
        if (!GetControllerRegistryKeys(session, keys, centerRoots, found)) {
            new_dbg_str(kConsoleTraceMask,
                        "GetControllerKeytablesFunctions() error in GetControllerRegistryKey "
                        "[%s]\n",
                        Utf8(keys[0]).c_str());
            return FALSE;
        }
        for (size_t i = 0; i < 2; ++i) {
            // Success above means one reply per key, so both slots exist. An unreadable root keeps
            // its bare "ERR", which the loop below looks for.
            if (found[i] == 1) AddTrailingSeparator(centerRoots[i]);
        }
        roots = centerRoots;
    }
    bool unixCenter = IsUnixCenter(session);
    bool keepCase = unixCenter && IsLinuxCenter(session);
    // Read once for the whole batch rather than once per value.
    CString locals[] = {GetRegistryRoot(0), GetRegistryRoot(1)};
    for (size_t i = 0; i < values.size(); ++i) {
        const CString& local = locals[j5Flags[i] ? 1 : 0];
        if (!local.empty()) values[i].Replace(local, "");
        if (unixCenter) {
            ToUnixForm(values[i]);
            if (!keepCase) values[i].MakeLower();
        } else {
            ToWindowsForm(values[i]);
        }
    }
    results.clear();
    for (size_t i = 0; i < values.size(); ++i) {
        const CString& root = roots[j5Flags[i] ? 1 : 0];
        if (IsErrText(root)) {
            results.Add("ERR");
            new_dbg_str(kConsoleTraceMask,
                        "GetControllerKeytablesFunctions() - Error - no root for misc function "
                        "<%s>\n",
                        Utf8(values[i]).c_str());
        } else {
            results.Add(root + values[i]);
            new_dbg_str(kConsoleTraceMask,
                        "GetControllerKeytablesFunctions() - Good function -  <%s>\n",
                        Utf8(results.back()).c_str());
        }
    }
    return TRUE;
}

BOOL GetControllerRegistryKey(nodelink_session* session, const CString& keyPath, CString& value) {
    new_dbg_str(kConsoleTraceMask, "->GetControllerRegistryKey()\n");
    if (session == nullptr || keyPath.empty()) {
        const char* missing = session == nullptr ? "session" : "reg_key";
        new_dbg_str(kConsoleTraceMask, "GetControllerRegistryKey() %s\n",
                    session == nullptr ? "session is NULL" : "reg key is empty");
        err_set_error(ERR_GEN_PARAMS, "GetControllerRegistryKey", missing);
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask, "GetControllerRegistryKey() - querying reg key [%s]\n",
                Utf8(keyPath).c_str());
    wxArrayString keys;
    keys.Add(keyPath);
    std::vector<std::string> lines;
    if (!Exchange(session, keys, "GetControllerRegistryKey", &lines)) return FALSE;
    if (lines.empty()) {
        err_set_error(kGuiTextMessage, "the center's reply is empty");
        return FALSE;
    }
    // The reply is stored before it is tested, so for a missing key the caller gets FALSE and
    // finds "ERR" in value. The two trims take the blanks off the right and the left end.
    value = CStringU(lines.front().c_str());
    value.Trim(true).Trim(false);
    if (value.CmpNoCase("ERR") == 0) {
        CString text = CString::Format("Center Registry key [%s] does not exist", keyPath);
        new_dbg_str(kConsoleTraceMask, "Utils::GetControllerRegistryKey:: %s\n",
                    Utf8(text).c_str());
        CheckError(nullptr, text, kUtilities, FALSE, kErrorBox, FALSE);
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask, "<-GetControllerRegistryKey()\n");
    return TRUE;
}

// Unlike the single query, a key the center cannot read is no failure here: its value stays "ERR"
// and its found flag is 0. The call fails on a bad argument, a failed exchange, or a number of
// replies that differs from the number of keys.
BOOL GetControllerRegistryKeys(nodelink_session* session, const wxArrayString& keyPaths,
                               wxArrayString& values, std::vector<int>& found) {
    if (session == nullptr || keyPaths.empty()) {
        const char* missing = session == nullptr ? "session" : "reg_keys";
        new_dbg_str(kConsoleTraceMask, "GetControllerRegistryKeys() %s\n",
                    session == nullptr ? "session is NULL" : "reg key is empty");
        err_set_error(ERR_GEN_PARAMS, "GetControllerRegistryKeys", missing);
        return FALSE;
    }
    std::vector<std::string> lines;
    if (!Exchange(session, keyPaths, "GetControllerRegistryKeys", &lines)) return FALSE;
    values.clear();
    found.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        CString line = CStringU(lines[i].c_str());
        bool missing = line.CmpNoCase("ERR") == 0;
        found.push_back(missing ? 0 : 1);
        // There can be more lines than keys, so the index is checked before a key is named in the
        // trace.
        if (missing && i < keyPaths.size()) {
            new_dbg_str(
                kConsoleTraceMask, "Utils::GetControllerRegistryKeys:: %s\n",
                Utf8(CString::Format("Center Registry key [%s] does not exist", keyPaths[i]))
                    .c_str());
        }
        values.Add(line);
    }
    // With two keys and one reply, the message lists the second key as "ERROR". values and found
    // keep what did arrive, even though the answer is FALSE.
    if (values.size() != keyPaths.size()) {
        CString text = "There are missing registry keys on center:\n";
        for (size_t i = 0; i < keyPaths.size(); ++i) {
            text += CString::Format("[%s]   :   [%s]\n", keyPaths[i],
                                    i < values.size() ? values[i] : CString("ERROR"));
        }
        CheckError(nullptr, text, kUtilities, FALSE, kErrorBox, FALSE);
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask, "<-GetControllerRegistryKeys()\n");
    return TRUE;
}
