// What a host's tools share: a work directory of one run's own on the
// host (for its log and its files), and the SSL record's host side
// over the node's own connection.
#pragma once

#include <string>

#include "core/organizer/ssl_info.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CTreeNode;
class wxWindow;
struct nodelink_session;

ADMINCONSOLE_API nodelink_session* NodeSession(CTreeNode* node);

// A directory made for one run under the host's temporary directory: the
// connection server makes it 0700 for the connected user and refuses one
// that exists, so nobody else can have placed or can read what goes in it.
// Removed with its contents when the object goes.
class ADMINCONSOLE_API HostRunDirectory {
  public:
    explicit HostRunDirectory(CTreeNode* node) : m_node(node) {}
    ~HostRunDirectory() { Remove(); }
    HostRunDirectory(const HostRunDirectory&) = delete;
    HostRunDirectory& operator=(const HostRunDirectory&) = delete;

    // FALSE with the reason on the error stack.
    BOOL Make();
    void Remove();
    const CString& Path() const { return m_path; }
    // A file of the directory.
    CString File(const CString& name) const;

  private:
    CTreeNode* m_node;
    CString m_path;
};

// The SSL record's host: the node's registry, its connection server's
// pass phrase store and its transfer engine.
class ADMINCONSOLE_API NodeSslHost : public CSSLInfoHost {
  public:
    explicit NodeSslHost(CTreeNode* node, wxWindow* parent = nullptr)
        : m_node(node), m_parent(parent), m_runDir(node) {}

    bool ReadRegistryText(const std::string& valueName, int userHive, std::string& text) override;
    bool PhrasesWithheld() override;
    bool SavePassPhrase(int component, const std::string& stored) override;
    double RemoteVersion() override;
    bool IsUnixHost() override;
    bool PrepareConfigure(std::string& phraseFile) override;
    bool RunConfigure(const SslConfigureRun& run, const std::string& phraseFile) override;
    bool RestartTransferService() override;

    void SetParent(wxWindow* parent) { m_parent = parent; }

  private:
    CTreeNode* m_node;
    wxWindow* m_parent;
    HostRunDirectory m_runDir;
};

inline constexpr const char* kSslInfoCaption = "SSL Information";
