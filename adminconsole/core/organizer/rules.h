// The Organizer's rules that need no display and no center: which names a
// group or host may take on the organizer, the names tried for a new one,
// the paths built from them, which password a node file keeps, the
// components a host is probed for, and the texts of the status panes and
// of the support address.
#pragma once

#include <functional>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// Node kinds of the hosts tree.
enum TreeNodeKind : int {
    kNodeGroup = 0,
    kNodeHost = 1,
};

// Component flags of a host.
enum ComponentFlag : int {
    kComponentsKnown = 0x0001,
    kComponentController = 0x0002,
    kComponentSatellite = 0x0004,
    kComponentConsole = 0x0008,
    kComponentJ5Console = 0x0010,
    kComponentJ5Center = 0x0020,
    kComponentJ5Edge = 0x0040,
    kComponentPasswordUtility = 0x4000,
};

// A name becomes one path component on the organizer: refused when empty,
// "." or "..", or when it holds "/", "\", NUL or a control character.
ADMINCONSOLE_API bool IsValidNodeName(const CString& name);

// "<parent><separator><name>": the path of a node under its group.
ADMINCONSOLE_API CString JoinNodePath(const CString& parent, wxChar separator, const CString& name);
// The path with everything after its last separator replaced by the name
// (the whole path when it holds no separator).
ADMINCONSOLE_API CString RenamedNodePath(const CString& path, wxChar separator,
                                         const CString& name);
// The part of a full name behind its last separator; the whole name when
// there is none (or the separator is 0).
ADMINCONSOLE_API CString LastPathElement(const CString& path, wxChar separator);

// How many numbered names follow the plain one: "New Group0" ..
// "New Group998", "<prefix>0" .. "<prefix>9999".
inline constexpr int kGroupNameNumbers = 999;
inline constexpr int kHostNameNumbers = 10000;
inline constexpr const char* kNewGroupName = "New Group";
inline constexpr const char* kNewHostName = "New Host";

// The first name of the sequence base, base0, base1, ... (count numbered
// ones) that `take` accepts; empty when none is. `take` answers 1 taken by
// us (done), 0 not free (go on), -1 stop (a failed check).
ADMINCONSOLE_API CString FirstFreeName(const CString& base, int count,
                                       const std::function<int(const CString& name)>& take);

// The base name of a new host: the defaults' prefix when it is not empty.
ADMINCONSOLE_API CString NewHostBaseName(const CString& prefix);

// The password a node file keeps after a connect with the save-settings
// flags: nothing unless 8 (remember) is set; then with 1 the password only
// when `confirm` agrees, with 2 the password, otherwise nothing.
ADMINCONSOLE_API CString PasswordToKeep(int saveFlags, const CString& password,
                                        const std::function<bool()>& confirm);

// One probed component: its flag, the local path of what proves it and
// whether the path lies under the J5 root.
struct ComponentProbe {
    int flag;
    CString localPath;
    int j5;
};
// The probes in the component table's order, built from this console's
// installation paths; a Unix host's program names carry no ".exe".
ADMINCONSOLE_API std::vector<ComponentProbe> BuildComponentProbes(bool unixHost);

// " Controller Satellite Console" texts of the flags, trimmed.
ADMINCONSOLE_API CString ComponentsText(int flags);
ADMINCONSOLE_API CString J5ComponentsText(int flags);

// The status panes of the Organizer.
inline constexpr const char* kOfflinePaneText = "          Offline          ";
ADMINCONSOLE_API CString OrganizerPaneText(bool connected, bool ssl, const CString& host);
ADMINCONSOLE_API CString OrganizerUserPaneText(bool hasSession, const CString& user);

// The build information in the support address's form: every line feed
// "----", every tab "&nbsp;&nbsp;&nbsp;", every blank "&nbsp;".
ADMINCONSOLE_API CString EncodeBuildInfo(const CString& text);
// "<support address>?buildinfo=<console info><center info>", encoded.
ADMINCONSOLE_API CString SupportAddress(const CString& address, const CString& consoleInfo,
                                        const CString& centerInfo);

// The connection server's port of this installation, else 2837.
ADMINCONSOLE_API int DefaultHostPort();
inline constexpr int kFallbackHostPort = 2837;
