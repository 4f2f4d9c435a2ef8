// Opening the job console of the edition a connected host runs: the J5
// console for a host with the J5 center component, the QMT console for a
// controller. The console is a program of this machine, started by
// argument vector in its own directory; it finds the host and its
// credentials in a hand-off file whose path it gets in the environment
// (VX_PREV_SETTINGS_FILE) and deletes after reading (CCommunication::
// CheckPrevSettings).
//
// The hand-off file lives in $XDG_RUNTIME_DIR, else in /tmp/vantorix-<uid>
// (made 0700, refused when it is a link, not the user's, or open to
// others), under a unique name, made new with mode 0600. Its password is
// enciphered by the configuration engine. A file whose console did not
// start is deleted at once.
#pragma once

#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CTreeNode;
class wxWindow;

inline constexpr const char* kPrevSettingsVariable = "VX_PREV_SETTINGS_FILE";

enum class ConsoleKind { kNone, kJ5, kQMT };

// The console a command opens for a host of these components: a menu
// entry (J-&5, &QMT) asks for its own console only, the Open Console
// command takes the first that fits, J5 before QMT. A console whose
// program is missing on this machine never fits.
ADMINCONSOLE_API ConsoleKind ChooseConsole(int components, bool j5Program, bool qmtProgram,
                                           int commandId);

struct ConsoleHandOff {
    CString host;
    CString user;
    CString password;
    CString domain;
    int useSsl = 0;
    int useAlternatePort = 0;
    int port = 0;
};

// The directory hand-off files are made in, made when missing; FALSE with
// the reason on the error stack when it cannot be had safely.
ADMINCONSOLE_API BOOL HandOffDirectory(std::string& directory);
// Writes a new hand-off file; its absolute path in `path`. FALSE with the
// reason on the error stack, and no file left.
ADMINCONSOLE_API BOOL WriteHandOffFile(const ConsoleHandOff& settings, std::string& path);
// Starts the program with no arguments in the directory, the hand-off
// file named in its environment; false with errno set.
ADMINCONSOLE_API bool SpawnConsole(const std::string& program, const std::string& directory,
                                   const std::string& handOff);

// The Open Console command and the console menu entries for the node.
ADMINCONSOLE_API void OpenHostConsole(CTreeNode* node, int commandId, const CString& j5Program,
                                      const CString& qmtProgram, wxWindow* owner);
