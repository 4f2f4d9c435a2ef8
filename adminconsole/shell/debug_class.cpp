/*
 * Opens and closes a trace file according to settings read from the machine-wide registry. Open
 * first ends an earlier trace, then requires the edition's key, makes it the default key and reads
 * the settings from a subkey. Only a missing edition key makes it fail; absent settings or a file
 * that cannot be opened just leave tracing off. The debug calls take no handle, so open_ alone
 * records whether this object has output to close.
 */
#include "shell/debug_class.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "shell/check_error.h"

namespace {

// Copies the raw bytes, with any NUL inside them, and frees the registry's buffer before
// returning. On failure *data is unchanged.
bool ReadValue(const std::string& key, const char* name, std::string* data) {
    char* buffer = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key.c_str(), name, &buffer, &count, REG_ROOT_LOCAL_MACHINE)) {
        return false;
    }
    data->assign(buffer, count);
    new_reg_free(&buffer);
    return true;
}

// Whether HKLM holds the key: a read of any value tells a missing key from
// a missing value by the message it leaves.
bool MachineKeyExists(const std::string& key) {
    // An empty key counts as missing, without a registry read.
    if (key.empty()) return false;
    ErrorStackKeeper keep;
    std::string ignored;
    if (ReadValue(key, "TraceFlag", &ignored)) return true;
    // Only an open-key error means that the key is missing. Any other failure, such as an absent
    // TraceFlag, still counts as a key that is there.
    for (int n = 0; n < err_get_stack_depth(); ++n) {
        if (err_get_error_code(n) == REG_ERR_OPENKEY) return false;
    }
    return true;
}

std::string ReadText(const std::string& key, const char* name) {
    ErrorStackKeeper keep;
    std::string data;
    if (!ReadValue(key, name, &data)) return std::string();
    return std::string(data.c_str());  // up to the value's own NUL
}

int32_t ReadNumber(const std::string& key, const char* name) {
    ErrorStackKeeper keep;
    std::string data;
    int32_t number = 0;
    // A value of any size but four bytes is ignored and gives 0, the same as a missing one.
    if (ReadValue(key, name, &data) && data.size() == sizeof number) {
        std::memcpy(&number, data.data(), sizeof number);
    }
    return number;
}

const char* EditionLogsDir() {
    if (IsJ5Console()) return keytables_get_j5_logs_dir();
    if (IsNVOConsole()) return keytables_get_nvo_logs_dir();
    return keytables_get_logs_dir();
}

// A dot anywhere counts as an extension: "job" becomes "job.log", while "job.txt" stays as it is.
CString TraceFileName(const CString& name) {
    CString file = name.empty() ? CString("console") : name;
    if (file.Find('.') == wxNOT_FOUND) file += ".log";
    return file;
}

}  // namespace

CString MissingEditionText(const CString& key) {
    CString text = CString::Format("Installation Error.\nRegistry key [%s] is missing", key);
    if (IsNVOConsole())
        return text + ": the NVO edition is not installed on this machine.\nRegister it with its "
                      "root directory as the value RootDir of that key (the README's console "
                      "section shows how), or start operatorshell without --edition=nvo.";
    if (IsJ5Console())
        return text + ": the J-5 edition is not installed on this machine.\nRegister it with its "
                      "root directory as the value RootDir of that key, or start operatorshell "
                      "for the QMT edition.";
    return text + ": the system is not installed on this machine.\nInstall it, or set "
                  "VX_REGISTRY_DIR to the registry of an installation.";
}

CDebugClass::~CDebugClass() {
    Close();
}

BOOL CDebugClass::Open(const CString& name, const char* mode) {
    Close();
    CStringToUTF8 editionKey(GetEditionRegistryKey());
    std::string key = editionKey.c_str();
    if (!MachineKeyExists(key)) {
        CheckError(nullptr, MissingEditionText(GetEditionRegistryKey()), CString(), FALSE,
                   MB_OK | MB_ICONSTOP, FALSE);
        return FALSE;
    }
    // Comes after the existence test, so a missing edition leaves the default key unchanged.
    new_reg_set_key(key.c_str());

    std::string settings = key + "\\" + kConsoleTraceSubkey;
    std::string mask = ReadText(settings, "TraceMask");
    if (mask.empty()) return TRUE;  // tracing is off
    std::string directory = ReadText(settings, "TraceDirectory");
    if (directory.empty()) {
        const char* logs = EditionLogsDir();
        directory = logs != nullptr ? logs : "";
    }
    if (directory.empty()) return TRUE;
    if (directory.back() != '/') directory += '/';
    CString path = CStringU(directory.c_str()) + TraceFileName(name);
    CStringToUTF8 pathUtf8(path);

    // With a size of 0 or less, neither limit is touched.
    if (int32_t size = ReadNumber(settings, "TraceMaxSize"); size > 0) {
        dbg_set_max_file_versions(2);
        dbg_set_version_size(size);
    }
    // Only the first letter counts; a null mode or any other letter starts the file anew.
    bool append = mode != nullptr && mode[0] == 'a';
    if (append) {
        // The "e" asks for close-on-exec, so programs started from here do not inherit the file.
        FILE* file = std::fopen(pathUtf8.c_str(), "ae");
        if (file == nullptr) return TRUE;  // no trace is no reason to stop the thread
        dbg_set_debug_output(file);
    } else if (!dbg_set_debug_output_filename(pathUtf8.c_str())) {
        return TRUE;
    }
    dbg_set_debug_mask_string(mask.c_str());
    // Set only once the output is in place. On the earlier returns it stays false, and Close then
    // does nothing.
    open_ = true;
    fileName_ = path;
    new_dbg_str(kConsoleTraceMask, "->%s trace opened\n", pathUtf8.c_str());
    return TRUE;
}

void CDebugClass::Close() {
    if (!open_) return;
    // The last line needs both the open output and the file name, so it comes before either is
    // given up.
    new_dbg_str(kConsoleTraceMask, "<-%s trace closed\n", CStringToUTF8(fileName_).c_str());
    dbg_close_debug_output();
    open_ = false;
    fileName_.clear();
}
