#include "organizer/console_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/organizer/rules.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "organizer/consoleview.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/local_files.h"

#define GUI_ASSERT_CAPTION "Hosts Tree"
#include "shell/replicationutil.h"

extern char** environ;

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;

enum HandOffRow : int32_t {
    kRowSection = 1,
    kRowUser = 2,
    kRowPassword = 3,
    kRowDomain = 4,
    kRowUseSsl = 5,
    kRowUseAlternatePort = 6,
    kRowAlternatePort = 7,
};

// The rows the console reads (CControllerDoc's hand-off rows).
const cf_key_def kHandOffRows[] = {
    {kRowSection, "Controller section", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {kRowUser, "User Name", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD, nullptr},
    {kRowPassword, "Password", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD | CF_FLAG_ENCRYPTED, nullptr},
    {kRowDomain, "Domain", CF_TYPE_STRING, "", 0, CF_FLAG_FIELD, nullptr},
    {kRowUseSsl, "Use SSL", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {kRowUseAlternatePort, "Use Alternate Port", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {kRowAlternatePort, "Alternate Port", CF_TYPE_INT, "0", 0, CF_FLAG_FIELD, nullptr},
};
constexpr int kHandOffRowCount = static_cast<int>(sizeof kHandOffRows / sizeof kHandOffRows[0]);

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

void Fail(const std::string& why) {
    err_set_error(kGuiTextMessage, why.c_str());
}

// A directory of this user's that nobody else may enter, and no link.
bool PrivateDirectory(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) return false;
    return S_ISDIR(facts.st_mode) && facts.st_uid == geteuid() && (facts.st_mode & 077) == 0;
}

// The rendered settings of the host (the password enciphered by the
// configuration engine); empty after a failure on the error stack.
std::string RenderHandOff(const ConsoleHandOff& settings) {
    conf_handle* handle = nullptr;
    if (conf_allocate_handle(&handle) != 1) return std::string();
    std::string host = Utf8(settings.host);
    const char* section = host.c_str();
    char* buffer = nullptr;
    int length = 0;
    bool ok =
        conf_set_section(handle, section, kHandOffRows, kHandOffRowCount) == 1 &&
        conf_set_string_field_by_section(handle, section, kRowUser, Utf8(settings.user).c_str()) ==
            1 &&
        conf_set_string_field_by_section(handle, section, kRowPassword,
                                         Utf8(settings.password).c_str()) == 1 &&
        conf_set_string_field_by_section(handle, section, kRowDomain,
                                         Utf8(settings.domain).c_str()) == 1 &&
        conf_set_bool_field_by_section(handle, section, kRowUseSsl, settings.useSsl ? 1 : 0) == 1 &&
        conf_set_bool_field_by_section(handle, section, kRowUseAlternatePort,
                                       settings.useAlternatePort ? 1 : 0) == 1 &&
        conf_set_int_field_by_section(handle, section, kRowAlternatePort, settings.port) == 1 &&
        conf_write_buffer(handle, &buffer, &length) == 1;
    std::string text = ok && buffer != nullptr ? std::string(buffer, length) : std::string();
    if (buffer != nullptr) conf_free_buffer(&buffer);
    conf_free_handle(&handle);
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

void ShowError(wxWindow* owner, const CString& text, bool withErrorStack) {
    CheckError(owner, text, kHostsViewCaption, withErrorStack ? TRUE : FALSE, kErrorBox, FALSE);
}

CString FromKeytables(const char* path) {
    return path != nullptr ? CString(wxString::FromUTF8(path)) : CString();
}

}  // namespace

ConsoleKind ChooseConsole(int components, bool j5Program, bool qmtProgram, int commandId) {
    bool menuEntry = commandId == ID_CONSOLE_J5 || commandId == ID_CONSOLE_QMT;
    if ((components & kComponentJ5Center) && j5Program &&
        (!menuEntry || commandId == ID_CONSOLE_J5))
        return ConsoleKind::kJ5;
    if ((components & kComponentController) && qmtProgram &&
        (!menuEntry || commandId == ID_CONSOLE_QMT))
        return ConsoleKind::kQMT;
    return ConsoleKind::kNone;
}

BOOL HandOffDirectory(std::string& directory) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    bool fallback = runtime == nullptr || *runtime == '\0' || runtime[0] != '/';
    directory = fallback ? "/tmp/vantorix-" + std::to_string(geteuid()) : std::string(runtime);
    if (fallback && mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        Fail("the directory " + directory + " cannot be made: " + std::strerror(errno));
        return FALSE;
    }
    if (!PrivateDirectory(directory)) {
        Fail("the directory " + directory +
             " is a link, is not the user's own or may be entered by others");
        return FALSE;
    }
    return TRUE;
}

BOOL WriteHandOffFile(const ConsoleHandOff& settings, std::string& path) {
    path.clear();
    std::string directory;
    if (!HandOffDirectory(directory)) return FALSE;
    std::string text = RenderHandOff(settings);
    if (text.empty()) return FALSE;
    // mkostemp makes the file new (O_CREAT | O_EXCL, which never follows a
    // link) with mode 0600.
    std::string name = directory + "/vx_console_settings_XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail("the settings file cannot be made in " + directory + ": " + std::strerror(errno));
        return FALSE;
    }
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0) written = false;
    if (!written) {
        unlink(name.c_str());
        Fail("the settings file cannot be written: " + std::string(std::strerror(error)));
        return FALSE;
    }
    path = name;
    return TRUE;
}

bool SpawnConsole(const std::string& program, const std::string& directory,
                  const std::string& handOff) {
    std::vector<std::string> environment;
    std::string variable = std::string(kPrevSettingsVariable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, variable.c_str(), variable.size()) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back(variable + handOff);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    int status = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    if (status == 0)
        status = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        errno = status;
        return false;
    }
    // The console runs on its own; its end is reaped so no zombie stays.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

void OpenHostConsole(CTreeNode* node, int commandId, const CString& j5Program,
                     const CString& qmtProgram, wxWindow* owner) {
    if (node == nullptr || node->m_kind != kNodeHost) return;
    ConsoleHandOff settings;
    int connectAtLaunch = 0;
    int saveFlags = 0;
    if (!node->GetCredentials(settings.user, settings.password, settings.domain, settings.useSsl,
                              settings.useAlternatePort, settings.port, connectAtLaunch,
                              saveFlags)) {
        new_dbg_str(kConsoleTraceMask, "OpenHostConsole: no credentials for [%s]\n",
                    Utf8(node->m_name).c_str());
        return;
    }
    settings.host = node->m_name;
    // The console and its program come first: a hand-off file is written
    // only for a console that is about to start.
    CString program;
    CString directory;
    switch (ChooseConsole(node->m_components, !j5Program.empty(), !qmtProgram.empty(), commandId)) {
        case ConsoleKind::kJ5:
            program = j5Program;
            directory = FromKeytables(keytables_get_j5_console_dir());
            if (!directory.empty()) directory += "/bin";
            break;
        case ConsoleKind::kQMT:
            program = qmtProgram;
            directory = FromKeytables(keytables_get_console_bin_dir());
            break;
        case ConsoleKind::kNone:
            DisplayString(owner,
                          "No controller or center components are found on host.\nConsole will "
                          "not be open.",
                          kHostsViewCaption, MB_OK | MB_ICONEXCLAMATION);
            return;
    }
    if (directory.empty()) return ShowError(owner, CString(), true);
    if (!GuiFileExist(program))
        return ShowError(owner, CString::Format("No console executable [%s] is found!\n", program),
                         false);
    std::string handOff;
    if (!WriteHandOffFile(settings, handOff)) return ShowError(owner, GuiFormat(0), true);
    if (!SpawnConsole(Utf8(program), Utf8(directory), handOff)) {
        int error = errno;
        unlink(handOff.c_str());
        CheckError(owner, CString::Format("Error in running console executable [%s]\n", program),
                   kHostsViewCaption, TRUE, kErrorBox, TRUE, error);
    }
}
