// CTreeNode: the data behind every item of the Organizer's hosts tree, a
// group (a directory under the organizer's master directory) or a host (a
// node file there holding the connection settings of that host). A host
// node fetches its node file into a local copy, connects with the stored
// credentials and writes the settings it used back, probes the host's
// installed components and starts the host's property sheet thread.
//
// The connection and the sheet thread belong to one node. A full copy (the
// propagate wizard's tree) reaches the source's connection only while the
// source keeps it, and the sheet's window only while it lives: nothing a
// copy holds can outlive what it names.
#pragma once

// The toolkit's weak reference needs <type_traits> and the whole window class first.
// clang-format off
#include <type_traits>
#include <wx/window.h>
#include <wx/weakref.h>
// clang-format on

#include <wx/arrstr.h>

#include <memory>
#include <vector>

#include "core/organizer/rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"
#include "ui/waitable.h"

struct conf_handle;
struct nodelink_object_request;
class CCommunication;
class CNodePropertySet;

inline constexpr const char* kTreeNodeCaption = "Host Tree Node";
inline constexpr DWORD kNoThread = static_cast<DWORD>(-1);

// A handle bound to the node key table whose files are the account's alone;
// null after an error box with `caption`.
ADMINCONSOLE_API conf_handle* NewNodeHandle(wxWindow* owner, const char* caption);

class ADMINCONSOLE_API CTreeNode {
  public:
    CTreeNode();
    virtual ~CTreeNode();
    CTreeNode(const CTreeNode&) = delete;
    // Kind, local node file (copied), path, name, owner, sheet window and
    // the node file's fields.
    CTreeNode& operator=(const CTreeNode& other);

    void SetNodeInfo(const CString& name, const CString& path, int kind);
    // The assignment, plus components, Unix flag, roots, thread, marks and a
    // reach to the source's connection; the copy owns neither.
    void CopyFull(const CTreeNode& other);
    // The assignment, plus components, Unix flag and roots: no connection,
    // no thread, no sheet (the reconnect's copy, the dropped item's copy).
    void CopyDetached(const CTreeNode& other);
    // A new node file handle with the other's fields; TRUE also without one.
    BOOL CopyCF(conf_handle* other);

    BOOL GetNodeFromServer();
    BOOL WriteNode();
    BOOL SetNodeOnServer();
    void FreeNode();

    BOOL ConnectToNode();
    BOOL ConnectToNode(const CString& host, const CString& user, const CString& password,
                       const CString& domain, int useSsl, int useAlternatePort, int port,
                       int explicitConnect, int showProgress, int saveFlags);
    BOOL GetCredentials(CString& user, CString& password, CString& domain, int& useSsl,
                        int& useAlternatePort, int& port, int& connectAtLaunch, int& saveFlags);
    bool IsConnected() const;
    // The port the host is reached on: its alternate port when it uses one,
    // else the installation's; 0 while neither its connection nor its
    // settings are at hand.
    int ConnectionPort() const;
    void Disconnect();
    // The node's connection (a copy's: the source's while it has one).
    CCommunication* GetConnection() const;

    int GetControllerComponents();
    bool GetComponentFlag2() const { return (m_components & kComponentController) != 0; }
    bool GetComponentFlag4() const { return (m_components & kComponentSatellite) != 0; }
    bool GetComponentFlag20() const { return (m_components & kComponentJ5Center) != 0; }
    bool GetComponentFlag40() const { return (m_components & kComponentJ5Edge) != 0; }
    bool GetComponentFlag4000() const { return (m_components & kComponentPasswordUtility) != 0; }
    bool GetComponentFlag2Only() const { return GetComponentFlag2() && !GetComponentFlag20(); }
    bool GetComponentFlag4Only() const { return GetComponentFlag4() && !GetComponentFlag40(); }
    CString GetComponentsText() const { return ComponentsText(m_components); }
    CString GetJ5ComponentsText() const { return J5ComponentsText(m_components); }

    BOOL DisplayPropertySheet();
    void CloseProp(BOOL disconnectAfterwards);
    int TerminatePropThread();
    bool HasPropertySheet() const { return m_threadId != kNoThread; }
    // Brings the open sheet forward; FALSE when there is none.
    BOOL FocusPropertySheet();
    // What the sheet's thread does as its last act.
    void OnPropertySheetEnded();

    // Propagation (the propagate wizard's): the host's property set, read
    // from the connected host and never shown, and the stored objects that
    // travel from a source host through local copies to a target host.
    BOOL GetNodeProperties(wxWindow* parent);
    BOOL SetNodeProperties(CTreeNode* source, int kinds, wxArrayString& log);
    void DeleteNodeProperties();
    CNodePropertySet* GetPropertySet() const { return m_propertySet.get(); }
    // Tests give the node a property set, or a connection, of their own.
    void SetPropertySet(std::unique_ptr<CNodePropertySet> set);
    void AdoptConnection(std::unique_ptr<CCommunication> connection);
    BOOL GetContainers(nodelink_object_request** refs, wxArrayString& dirs, int& count);
    BOOL SetContainers(const nodelink_object_request* refs, const wxArrayString& dirs, int count);
    BOOL GetTemplates(nodelink_object_request** refs, wxArrayString& paths, int& count);
    BOOL SetTemplates(const nodelink_object_request* refs, const wxArrayString& paths, int count);
    // Two container references and two object references each.
    BOOL GetDefaults(nodelink_object_request* containers, wxArrayString& dirs, int& dirCount,
                     nodelink_object_request* objects, std::vector<char*>& buffers,
                     std::vector<int>& lengths, int& bufferCount);
    BOOL SetDefaults(const nodelink_object_request* containers, const wxArrayString& dirs,
                     int dirCount, const nodelink_object_request* objects,
                     const std::vector<char*>& buffers, const std::vector<int>& lengths,
                     int bufferCount);
    static void FreeObjArray(nodelink_object_request* refs, int count);
    static void FreeMLArray(std::vector<char*>& buffers);

    int m_kind = kNodeGroup;
    CString m_name;
    CString m_localNodeFile;
    CString m_path;
    std::shared_ptr<ui::Waitable> m_threadHandle;
    DWORD m_threadId = kNoThread;
    int m_components = 0;
    CString m_rootDir;
    CString m_j5RootDir;
    CString m_osDetail;
    int m_unix = 0;
    int m_checked = 0;
    int m_untouchable = 0;
    int to_disconnect = 0;
    conf_handle* m_nodeFile = nullptr;
    int m_explicitConnect = 0;
    int m_showProgress = 1;
    int m_ownsConnection = 1;
    int m_ownsThread = 1;
    wxWindow* m_pOwner = nullptr;
    wxWeakRef<wxWindow> m_sheetWindow;

  private:
    void CopyNodeFile(const CTreeNode& other);
    void MarkSheetTerminating();
    CCommunication* EnsureConnection();
    void ReportConfigurationError() const;
    void Destroy();

    std::shared_ptr<CCommunication> m_connection;      // owned
    std::weak_ptr<CCommunication> m_sharedConnection;  // a full copy's reach
    bool m_destroyed = false;
    std::unique_ptr<CNodePropertySet> m_propertySet;
};

// The organizer session's client session; null when it is not connected.
ADMINCONSOLE_API struct nodelink_session* OrganizerSession();
