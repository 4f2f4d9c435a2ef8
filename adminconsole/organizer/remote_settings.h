// The remote settings round trip of a host's pages: a settings file of the
// host is fetched into a local work copy (0600, made new), read into a
// configuration handle bound to the file's key tables, edited through the
// handle, written back to the copy and put back on the host under its own
// path. The scheduler page, the eraser and failover tabs share it; each
// kind brings its caption, its file, its tables and its texts.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct conf_handle;
struct cf_key_def;
class CTreeNode;
class wxWindow;

struct RemoteSettingsTable {
    const cf_key_def* rows;
    int count;
};

struct RemoteSettingsKind {
    const char* caption;
    const char* (*localFile)();  // the local installation's path of the file
    const char* suffix;          // the local copy's name, %s the node's name
    std::vector<RemoteSettingsTable> tables;
    bool lockUse;
    const char* locationText;
    const char* clientServerText;
    const char* notFoundText;  // %s the host path
    const char* fetchText;
    const char* putText;  // %s the local copy's path
};

ADMINCONSOLE_API const RemoteSettingsKind& SchedulerSettingsKind();
ADMINCONSOLE_API const RemoteSettingsKind& EraserSettingsKind();
ADMINCONSOLE_API const RemoteSettingsKind& FailoverSettingsKind();

class ADMINCONSOLE_API CRemoteSettingsFile {
  public:
    explicit CRemoteSettingsFile(const RemoteSettingsKind& kind) : m_kind(kind) {}
    // Deletes the local copy and its ".lock" companion, frees the handle.
    ~CRemoteSettingsFile();
    CRemoteSettingsFile(const CRemoteSettingsFile&) = delete;
    CRemoteSettingsFile& operator=(const CRemoteSettingsFile&) = delete;

    // The fetch: TRUE with a handle read from the host's file; a failure is
    // shown over `parent` and leaves no local copy.
    BOOL Fetch(CTreeNode* node, wxWindow* parent);
    // The handle written to the local copy and put on the host.
    BOOL PutBack(CTreeNode* node, wxWindow* parent);

    conf_handle* Handle() const { return m_handle; }
    const CString& LocalPath() const { return m_localPath; }
    const CString& HostPath() const { return m_hostPath; }
    const RemoteSettingsKind& Kind() const { return m_kind; }
    // Shows "Configuration Error." with the error stack.
    void ReportConfigurationError(wxWindow* parent) const;

  private:
    BOOL Fail(wxWindow* parent, const CString& text, bool deleteCopy);
    void DeleteLocalCopy();
    BOOL BindHandle();

    const RemoteSettingsKind& m_kind;
    conf_handle* m_handle = nullptr;
    CString m_localPath;
    CString m_hostPath;
};
