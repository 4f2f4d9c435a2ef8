#include "shell/installation.h"

#include <dlfcn.h>
#include <string.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"
#include "shell/version_info.h"

namespace {

constexpr const char* kUtilities = "Utilities";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr const char* kProductKey = "SOFTWARE\\Vantorix";

// The layout of the editions' own installations: <parent>/QMT beside
// <parent>/J5 and <parent>/NVO.
constexpr const char* kQmtRootName = "QMT";

std::string Utf8(const CString& text) {
    CStringToUTF8 utf8(text);
    return utf8.c_str() != nullptr ? utf8.c_str() : "";
}

void SetAlternative(int (*set)(const char*), const CString& dir) {
    if (!set(Utf8(dir).c_str())) {
        new_dbg_str(kConsoleTraceMask, "SetAlternateRootDirectories() - %s not taken\n%s\n",
                    Utf8(dir).c_str(), err_get_error_msg());
    }
}

// A library whose DllRegisterServer is missing or failed.
void ShowRegistrationFailure(const CString& path) {
    CheckError(nullptr, CString::Format("Failed to register <%s>", path), kUtilities, TRUE,
               kErrorBox, FALSE);
}

CString LastLoaderError() {
    const char* text = dlerror();
    return CStringU(text != nullptr ? text : "");
}

// The file's modification time as ctime gives it, without the line end;
// "N.A." when it cannot be read.
CString ModificationText(const CString& path) {
    ErrorStackKeeper keep;
    time_t seconds = 0;
    char text[32] = {};
    if (!gf_get_plain_file_modify_time(Utf8(path).c_str(), &seconds) ||
        ctime_r(&seconds, text) == nullptr) {
        return "N.A.";
    }
    text[strcspn(text, "\n")] = '\0';
    return CStringU(text);
}

}  // namespace

BOOL IsContinuousUpdateEnabled() {
    if (IsJ5Console()) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::IsContinuousUpdateEnabled() - always ENABLED under J-5\n");
        return TRUE;
    }
    ErrorStackKeeper keep;  // a missing value is an answer, not an error
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(nullptr, "ContinuousUpdateFlag", &value, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::IsContinuousUpdateEnabled() - NOT ENABLED\n");
        return FALSE;
    }
    new_reg_free(&value);
    new_dbg_str(kConsoleTraceMask, "replicationutil::IsContinuousUpdateEnabled() - ENABLED\n");
    return TRUE;
}

BOOL SetAlternateRootDirectories() {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "replicationutil::SetAlternateRootDirectories()");
    CString root = CStringU(keytables_get_root_dir());
    if (root.empty()) {
        CheckError(nullptr, CString(), kUtilities, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    int slash = root.Find('/', true);
    CString last = slash == wxNOT_FOUND ? root : root.Mid(static_cast<size_t>(slash) + 1);
    if (last == kQmtRootName) {
        CString parent = root.Left(root.length() - 3);
        SetAlternative(keytables_set_alternative_zlane_dir, root + "/Corvalen/Zephlane");
        SetAlternative(keytables_set_alternative_j5_root_dir, parent + "J5");
        SetAlternative(keytables_set_alternative_nvo_root_dir, parent + "NVO");
    } else {
        SetAlternative(keytables_set_alternative_zlane_dir, root + "/zephlane/bin");
        SetAlternative(keytables_set_alternative_j5_root_dir, root + "/J5");
    }
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "replicationutil::SetAlternateRootDirectories()");
    return TRUE;
}

BOOL RegSvr32(const CString& libraryPath) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "replicationutil::RegSvr32()");
    void* library = nullptr;
    try {
        dlerror();
        library = dlopen(Utf8(libraryPath).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            CString reason = LastLoaderError();
            SetError(reason);
            CheckError(nullptr, GuiFormat(32, libraryPath, reason), kUtilities, FALSE, kErrorBox,
                       FALSE);
            return FALSE;
        }
        using RegisterServer = int32_t (*)();
        auto registerServer = reinterpret_cast<RegisterServer>(dlsym(library, "DllRegisterServer"));
        if (registerServer == nullptr) {
            SetError(LastLoaderError());
            ShowRegistrationFailure(libraryPath);
            dlclose(library);
            return FALSE;
        }
        int32_t result = registerServer();
        if (result < 0) {
            SetError(CString::Format("DllRegisterServer answered 0x%08X",
                                     static_cast<uint32_t>(result)));
            ShowRegistrationFailure(libraryPath);
            dlclose(library);
            return FALSE;
        }
        dlclose(library);
    } catch (...) {
        if (library != nullptr) dlclose(library);
        new_dbg_str(kConsoleTraceMask, "replicationutil::RegSvr32() - in catch(...) \n");
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "replicationutil::RegSvr32()");
    return TRUE;
}

BOOL GuiCheckFunction(const void* routine, const char* routineName, const char* libraryName,
                      BOOL show) {
    if (routine != nullptr && routine != kUnboundRoutine) {
        new_dbg_str(kConsoleTraceMask, "<-GuiCheckFunction::\n");
        return TRUE;
    }
    const char* name = routineName != nullptr ? routineName : "";
    const char* file = libraryName != nullptr ? libraryName : "";
    new_dbg_str(kConsoleTraceMask, "replicationutil:: routine %s of %s is missing\n", name, file);
    CString library = CStringU(file);
    CString path =
        CString::Format("%s%s%s", CString(CStringU(keytables_get_common_dir())), "/", library);
    CString text = GuiFormat(43, CString(CStringU(name)), library) + "\n" +
                   GuiFormat(28, library, path, ModificationText(path));
    new_dbg_str(kConsoleTraceMask, "replicationutil:: %s\n", Utf8(text).c_str());
    if (show) {
        CheckError(nullptr, text, kUtilities, FALSE, kErrorBox, FALSE);
    } else {
        SetError(text);
    }
    return FALSE;
}

BOOL SaveSslKeyPassword(const CString& password) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "replicationutil::SaveSslKeyPassword()");
    CStringToUTF8 plain(password);
    if (plain.c_str() == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "SaveSslKeyPassword", "password");
        return FALSE;
    }
    char* encoded = nullptr;
    int enciphered = keytables_encipher_ssl_pass_phrase(plain.c_str(), &encoded);
    explicit_bzero(const_cast<char*>(plain.c_str()), plain.length());
    if (!enciphered || encoded == nullptr) {
        // Nothing to store is a failure: the console would go on with an
        // old pass phrase, or none, as if this one had been kept.
        AddError("Failed to encipher the SSL key password for Controller Client");
        keytables_free(&encoded);
        return FALSE;
    }
    std::string text = encoded;
    keytables_free(&encoded);
    bool written = new_reg_set_key_value(kProductKey, "Brightness", REG_SZ, text.c_str(),
                                         static_cast<uint32_t>(text.size() + 1),
                                         REG_ROOT_LOCAL_MACHINE, 0) != 0;
    explicit_bzero(text.data(), text.size());
    if (!written) {
        new_dbg_str(kConsoleTraceMask, "Failed to save SSL key password for Controller Client\n");
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "replicationutil::SaveSslKeyPassword()");
    return TRUE;
}

CString GetDLLPath() {
    return CStringU(keytables_get_common_dir()) + "/libadminconsole.so";
}

BOOL GetDLLVersionInfo(CVFXVersionRes& record) {
    return GetDLLVersionInfo(record, GetDLLPath());
}

BOOL GetDLLVersionInfo(CVFXVersionRes& record, const CString& modulePath) {
    CVFXVersionInfo reader(1200, 1033);
    if (reader.ReadVersionStrings(record, modulePath)) return TRUE;
    new_dbg_str(kConsoleTraceMask, "replicationutil::GetDLLVersionInfo() - no version of [%s]\n",
                Utf8(modulePath).c_str());
    return FALSE;
}
