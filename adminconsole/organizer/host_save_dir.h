// A private directory on a host for the secrets one save hands to a program
// it runs there (credstore's "-password=@<path>"): made under the host's
// temporary directory at the start of a save, 0700 and the connected
// user's, and removed with everything in it at the save's end. Its name is
// computed once and kept; a directory of that name already there fails
// the save, so nobody else's directory is ever used.
#pragma once

#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class HostCalls;

class ADMINCONSOLE_API HostSaveDir {
  public:
    // `prefix` names the directory's user ("vu" for the virtual users).
    explicit HostSaveDir(const CString& prefix) : m_prefix(prefix) {}

    // Computes the name once (the host's temporary directory mapped under
    // `root`, "__em_<prefix>_save_", the host's name part and a random
    // part); FALSE with the reason on the error stack. Nothing on the host
    // changes.
    BOOL ComputeName(HostCalls& host, const CString& displayName, CString& root, bool unixHost);
    // The host path of the index-th value file of a save (index from 1).
    CString ValuePath(int index) const;
    // The host path of a file of that name in the directory.
    CString FilePath(const CString& name) const;
    // Makes the directory; FALSE with the reason on the error stack.
    BOOL Make(HostCalls& host);
    // Writes the value into a new local 0600 file, puts it at `hostPath`
    // (a ValuePath) and deletes the local copy.
    BOOL PutValue(HostCalls& host, const std::string& value, const CString& hostPath);
    // Removes the directory and what is left in it; nothing when this save
    // did not make it.
    void Remove(HostCalls& host);

    const CString& Path() const { return m_path; }
    bool IsMade() const { return m_made; }

  private:
    CString m_prefix;
    CString m_path;
    CString m_separator = "/";
    bool m_made = false;
};
