// A private directory on a host for the secrets one save hands to a program
// it runs there (credstore's "-password=@<path>"): made under the host's
// temporary directory at the start of a save, 0700 and the connected
// user's, and removed with everything in it at the save's end. Its name is
// computed once and kept; a directory of that name already there fails
// the save, so nobody else's directory is ever used.
#pragma once

#include <string>
#include <vector>

#include "core/console_api.h"
#include "core/cstring.h"
#include "ui/vocabulary.h"

class HostCalls;

class ADMINCONSOLE_API HostSaveDir {
  public:
    // `prefix` names the directory's user ("vu" for the virtual users).
    explicit HostSaveDir(const CString& prefix) : m_prefix(prefix) {}

    // Computes the name when empty (the host's temporary directory mapped
    // under `root`, the prefix, the host's name part and a random part)
    // and makes the directory; FALSE with the reason on the error stack.
    BOOL Make(HostCalls& host, const CString& displayName, CString& root, bool unixHost);
    // Writes the value into a new local 0600 file, puts it into the
    // directory and deletes the local copy; the value's path on the host.
    BOOL PutValue(HostCalls& host, const std::string& value, CString& hostPath);
    // Removes the directory and what is left in it; nothing when it was not
    // made by this save.
    void Remove(HostCalls& host);

    const CString& Path() const { return m_path; }
    bool IsMade() const { return m_made; }

  private:
    CString m_prefix;
    CString m_path;
    CString m_separator = "/";
    int m_files = 0;
    bool m_made = false;
};
