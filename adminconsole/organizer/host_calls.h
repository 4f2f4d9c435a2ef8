// The client library's calls on one host's session that the host pages and
// the admin wizards make to change the host: files, directories, runs,
// registry values and the mapping of the console's names onto the host.
// Pages take a HostCalls so that their save steps run against a recording
// stand-in in tests; NodelinkHostCalls is the real one.
#pragma once

#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct nodelink_session;
class wxWindow;

class ADMINCONSOLE_API HostCalls {
  public:
    virtual ~HostCalls() = default;
    // Each answers 1 on success, 0 with the reason on the error stack.
    virtual int FileExist(const std::string& remote, int* exists) = 0;
    virtual int GetFile(const std::string& remote, const std::string& local) = 0;
    virtual int PutFile(const std::string& local, const std::string& remote) = 0;
    virtual int DeleteFile(const std::string& remote) = 0;
    virtual int RenameFile(const std::string& from, const std::string& to) = 0;
    // A new directory, 0700 and the connected user's; one already there
    // fails.
    virtual int MakePrivateDirectory(const std::string& directory) = 0;
    virtual int RemoveDirectory(const std::string& directory) = 0;
    // A synchronous run; the host's log comes back as the local log.
    virtual int Execute(const std::string& image, const std::string& parameters,
                        const std::string& remoteLog, const std::string& localLog) = 0;
    // A value of the host's registry ("<key>\<value name>").
    virtual int GetRegistryValue(const std::string& keyAndName, std::string& value) = 0;
    // The session's administrator flag, as the connection server reported
    // it at logon (it reports it to organizer sessions; others read false).
    virtual bool IsAdministrator() = 0;
    // The console's own name of a file as the host names it under `root`
    // (the host's root, read and stored there when empty).
    virtual BOOL MapPath(const CString& consoleName, CString& hostName, CString& root) = 0;
};

// Whether changing a host's own files (its user definitions, its rule
// base) needs the host's root account, which the console is not logged on
// as: on a Unix host those files are root's, and the host makes the change
// with the rights of the account the console is logged on as. An account
// that is not known (empty) is left to the host to refuse.
ADMINCONSOLE_API bool HostFilesNeedRoot(bool unixHost, const CString& logonUser);
// The account a session is logged on to its host as (empty: not known).
ADMINCONSOLE_API CString SessionLogonUser(nodelink_session* session);
// What a page says, in place of its edits, to an account that may not
// change the host's files.
ADMINCONSOLE_API CString RootOnlyNote(const CString& what, const CString& logonUser);
// Shows that note in `note` (a hidden label of the page), wrapped to its
// width.
ADMINCONSOLE_API void ShowRootOnlyNoteIn(wxWindow* note, const CString& what,
                                         const CString& logonUser);

class ADMINCONSOLE_API NodelinkHostCalls : public HostCalls {
  public:
    explicit NodelinkHostCalls(nodelink_session* session) : m_session(session) {}

    int FileExist(const std::string& remote, int* exists) override;
    int GetFile(const std::string& remote, const std::string& local) override;
    int PutFile(const std::string& local, const std::string& remote) override;
    int DeleteFile(const std::string& remote) override;
    int RenameFile(const std::string& from, const std::string& to) override;
    int MakePrivateDirectory(const std::string& directory) override;
    int RemoveDirectory(const std::string& directory) override;
    int Execute(const std::string& image, const std::string& parameters,
                const std::string& remoteLog, const std::string& localLog) override;
    int GetRegistryValue(const std::string& keyAndName, std::string& value) override;
    bool IsAdministrator() override;
    BOOL MapPath(const CString& consoleName, CString& hostName, CString& root) override;

  private:
    nodelink_session* m_session;
};
