#include "shell/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/sysmsg.h"
#include "baselib/tree_ops.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"
#include "shell/sa_dir_read.h"

namespace {

constexpr const char* kUtilities = "Utilities";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;

std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

CString SystemText(int code) {
    return CStringU(get_system_error_message(code, SYSMSG_SYSTEM));
}

bool MatchFrom(const CString& name, size_t at, const CString& mask, size_t from) {
    while (from < mask.length()) {
        wxUniChar m = mask[from];
        if (m == '*') {
            while (from < mask.length() && mask[from] == '*') ++from;
            if (from == mask.length()) return true;
            for (size_t rest = at; rest <= name.length(); ++rest) {
                if (MatchFrom(name, rest, mask, from)) return true;
            }
            return false;
        }
        if (at >= name.length()) return false;
        if (m != '?' && m != name[at]) return false;
        ++at;
        ++from;
    }
    return at == name.length();
}

// The private directory is the user's own real directory, 0700.
bool IsPrivateDirectory(const std::string& path, std::string* why) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(facts.st_mode)) {
        *why = "it is not a directory (a link or a file is in its place)";
        return false;
    }
    if (facts.st_uid != geteuid()) {
        *why = "it belongs to another user";
        return false;
    }
    if ((facts.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

BOOL GuiFileExist(const CString& path) {
    if (path.empty()) return FALSE;
    ErrorStackKeeper keep;  // a missing file is an answer, not an error
    return gf_file_exist(Utf8(path).c_str()) ? TRUE : FALSE;
}

void GuiDeletePlainFile(const CString& path) {
    if (!GuiFileExist(path)) return;
    if (!gf_delete_plain_file(Utf8(path).c_str())) {
        new_dbg_str(kConsoleTraceMask, "GuiDeletePlainFile:: [%s] stays\n%s\n", Utf8(path).c_str(),
                    err_get_error_msg());
    }
}

BOOL GuiDeleteDirectory(const CString& path) {
    if (path.empty()) {
        new_dbg_str(kConsoleTraceMask, "<-GuiDeleteDirectory:: path is empty\n");
        return FALSE;
    }
    if (!GuiFileExist(path)) {
        new_dbg_str(kConsoleTraceMask, "GuiDeleteDirectory:: dir [%s] does not exist\n",
                    Utf8(path).c_str());
        return TRUE;
    }
    if (!gf_remove_recursive(Utf8(path).c_str(), 1)) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::GuiDeleteDirectory error gf_remove_recursive\n%s\n",
                    err_get_error_msg());
        return FALSE;
    }
    return TRUE;
}

void GuiDeleteFileList(const wxArrayString& paths) {
    for (const CString& path : paths) {
        if (!GuiFileExist(path)) continue;
        if (gf_is_dir(Utf8(path).c_str()) == 1) {
            GuiDeleteDirectory(path);
        } else {
            GuiDeletePlainFile(path);
        }
    }
}

void GuiDeleteFileSpec(const CString& directory, const char* specification) {
    if (specification == nullptr || directory.empty()) {
        SetGuiAssertError(__FILE__, __LINE__, CString());
        err_add_error(ERR_GEN_PARAMS, "GuiDeleteFileSpec",
                      specification == nullptr ? "spec" : "directory");
        CheckError(nullptr, "Error in deletion parameters", kUtilities, TRUE, kErrorBox, FALSE);
        new_dbg_str(kConsoleTraceMask, "%s\n", err_get_error_msg());
        return;
    }
    CSADirRead reader;
    reader.GetDirs(CStringToUTF8(directory).c_str(), FALSE);
    reader.ClearFiles();
    reader.GetFiles(specification, TRUE, FALSE);
    for (const SAFileEntry& file : reader.Files()) GuiDeletePlainFile(file.path);
}

BOOL GuiCopyPlainFile(const CString& path, CString& newPath) {
    if (path.empty()) {
        new_dbg_str(kConsoleTraceMask, "<-GuiCopyPlainFile:: path is empty\n");
        return FALSE;
    }
    if (!GuiFileExist(path)) {
        new_dbg_str(kConsoleTraceMask, "GuiCopyPlainFile:: no file [%s] \n", Utf8(path).c_str());
        return FALSE;
    }
    CString candidate = path;
    do {
        candidate += "_Copy_Of";
    } while (GuiFileExist(candidate));
    if (!gf_copy_plain_file(Utf8(path).c_str(), Utf8(candidate).c_str())) {
        new_dbg_str(kConsoleTraceMask, "replicationutil:: error gf_copy_plain_file : %s\n",
                    err_get_error_msg());
        CheckError(nullptr, CString::Format("Error in copying [%s] to [%s]", path, candidate),
                   kUtilities, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    newPath = candidate;
    new_dbg_str(kConsoleTraceMask, "<-GuiCopyPlainFile() new path is [%s]\n",
                Utf8(newPath).c_str());
    return TRUE;
}

BOOL GetConsoleWorkDirectory(CString& directory) {
    const char* temp = keytables_get_temp_dir();
    if (temp == nullptr) return FALSE;
    std::string path = std::string(temp) + "/console-" + std::to_string(geteuid());
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        AddError(CString::Format("Cannot make the console's directory <%s>.",
                                 CString(CStringU(path.c_str()))),
                 TRUE);
        return FALSE;
    }
    std::string why;
    if (!IsPrivateDirectory(path, &why)) {
        AddError(CString::Format("The console's directory <%s> is refused: %s.",
                                 CString(CStringU(path.c_str())), CString(CStringU(why.c_str()))));
        return FALSE;
    }
    directory = CStringU(path.c_str());
    return TRUE;
}

BOOL GuiUniqueName(CString& name, const CString& suffix, BOOL keep, const CString& directory) {
    CString where = directory;
    bool privateDirectory = where.empty();
    if (privateDirectory && !GetConsoleWorkDirectory(where)) {
        CheckError(nullptr, "Error in retrieving installation temporary directory.", kUtilities,
                   TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    std::string suffixUtf8 = Utf8(suffix);
    char* unique = keytables_get_unique_name_in_dir(
        Utf8(where).c_str(), suffixUtf8.empty() ? nullptr : suffixUtf8.c_str());
    if (unique == nullptr) {
        CheckError(nullptr, "Error in retrieving unique local file name", kUtilities, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    chmod(unique, 0600);
    name = CStringU(unique);
    keytables_free(&unique);
    // Outside the private directory the reserved file stays: a shared
    // directory never sees the name of a file that is gone.
    if (!keep && privateDirectory) GuiDeletePlainFile(name);
    return TRUE;
}

void TrimTrailingBlanks(char* text) {
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) {
        text[--length] = '\0';
    }
}

BOOL AddTrailingSeparator(CString& path) {
    if (path.empty()) return FALSE;
    wxUniChar last = path.Last();
    // A path that holds "/" is of the Unix form, where "\" is a byte of
    // the last name, not its separator.
    bool unixForm = path.Find('/') != wxNOT_FOUND;
    if (last == '\0' || last == '\n' || last == '/' || (last == '\\' && !unixForm)) return FALSE;
    path += unixForm ? "/" : "\\";
    return TRUE;
}

CString GetPrevDir(const CString& path, const CString& separator) {
    if (path.empty() || separator.empty()) return CString();
    int at = path.Find(separator[0], true);
    return at == wxNOT_FOUND ? CString() : path.Left(static_cast<size_t>(at));
}

CString GetFirstDir(CString& path, const CString& separator) {
    if (path.empty() || separator.empty()) return CString();
    int at = path.Find(separator);
    if (at == wxNOT_FOUND) return CString();
    CString first = at == 0 ? path.Left(1) : path.Left(static_cast<size_t>(at));
    path = path.Mid(static_cast<size_t>(at) + 1);
    new_dbg_str(kConsoleTraceMask,
                "replicationutil::GetFirstDir() - result is [%s]\nNext path is [%s]\n",
                Utf8(first).c_str(), Utf8(path).c_str());
    return first;
}

CString GetModuleDirectory() {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return CString();
    CString program = CStringU(std::string(buffer.data(), static_cast<size_t>(length)).c_str());
    int at = program.Find('/', true);
    return at == wxNOT_FOUND ? CString() : program.Left(static_cast<size_t>(at));
}

CString GetScriptExtension(BOOL unixHost) {
    return unixHost ? ".sh" : ".bat";
}

CString GetExecutableExtension(BOOL unixHost) {
    return unixHost ? "" : ".exe";
}

bool MatchesWildcard(const CString& name, const CString& mask) {
    if (mask == "*.*") return true;
    return MatchFrom(name, 0, mask, 0);
}

BOOL StreamToString(const CString& path, CString& text) {
    std::string utf8 = Utf8(path);
    int fd = open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes;
    bool ok = fd >= 0;
    while (ok) {
        char chunk[65536];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    int code = errno;
    if (fd >= 0) close(fd);
    if (!ok) {
        AddError(CString::Format("Error in reading file <%s>.\n%s\n", path, SystemText(code)));
        return FALSE;
    }
    text = CString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty()) {
        AddError(CString::Format("Error in reading file <%s>.\n%s\n", path,
                                 CString("the file is not UTF-8 text")));
        return FALSE;
    }
    return TRUE;
}

BOOL StringToStream(const CString& path, const CString& text) {
    GUI_ASSERT_RET(!path.empty(), FALSE);
    std::string utf8 = Utf8(path);
    int fd = open(utf8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    CStringToUTF8 bytes(text);
    size_t length = std::strlen(bytes.c_str());
    size_t written = 0;
    while (fd >= 0 && written < length) {
        ssize_t put = write(fd, bytes.c_str() + written, length - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    int code = errno;
    bool ok = fd >= 0 && written == length;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        CheckError(nullptr,
                   CString::Format("Error in writing file <%s>.\n%s\n", path, SystemText(code)),
                   kUtilities, FALSE, kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}
