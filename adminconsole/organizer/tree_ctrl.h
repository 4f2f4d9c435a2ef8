// CMyTreeCtrl: the Organizer's hosts tree. It mirrors the master directory
// kept on the organizer (directories are groups, files are hosts' node
// files), reads it one level at a time, keeps each level sorted, shows
// connected hosts in bold, offers check boxes over whole branches (the
// propagate wizard's copy of the tree), builds the "Con&sole" menu for a
// host and keeps the account's host defaults (which start from the
// organizer's default-node file).
//
// Each item's data is a CTreeNode, owned by the item.
#pragma once

#include <wx/menu.h>
#include <wx/treectrl.h>

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct conf_handle;
class CTreeNode;

inline constexpr const char* kHostsTreeCaption = "Main Hosts Tree";
inline constexpr const char* kRootItemName = "My Hosts";
inline constexpr const char* kDefaultNodeFileName = "vx_default_save.cf";
// The account's own host defaults, among the settings it keeps.
inline constexpr const char* kHostDefaultsSettingsName = "Host Defaults";

// The console menu's commands.
enum ConsoleMenuId : int {
    ID_CONSOLE_J5 = 1738,
    ID_CONSOLE_QMT = 1739,
};

// Item images.
enum TreeImage : int {
    kImageGroup = 0,
    kImageHost = 1,
    kImageRoot = 2,
};

// The colours of the tree's items, worked out from the list colours of the
// toolkit's theme (its background and text, and its selection colour), so
// that every label stays readable on every background in light and dark
// themes alike. The tints of a selected, drop-target or untouchable item
// lean from the background towards the selection colour or the text.
struct HostsTreeColours {
    wxColour background;
    wxColour text;
    wxColour disconnectedText;
    wxColour selectedGroupText;
    wxColour selectedBackground;
    wxColour dropBackground;
    wxColour untouchableBackground;
};
ADMINCONSOLE_API HostsTreeColours HostsTreeColoursFor(const wxColour& background,
                                                      const wxColour& text,
                                                      const wxColour& highlight);
// The theme's: the list's own background and text.
ADMINCONSOLE_API HostsTreeColours ThemeHostsTreeColours();

// The item's node, as the tree's item data.
class CTreeNodeData : public wxTreeItemData {
  public:
    explicit CTreeNodeData(CTreeNode* node) : node_(node) {}
    ~CTreeNodeData() override;
    CTreeNode* GetNode() const { return node_; }
    // Takes the node out: the item no longer deletes it.
    CTreeNode* Release();
    void Reset(CTreeNode* node);

  private:
    CTreeNode* node_;
};

class ADMINCONSOLE_API CMyTreeCtrl : public wxTreeCtrl {
  public:
    CMyTreeCtrl();
    CMyTreeCtrl(wxWindow* parent, wxWindowID id, long style);
    ~CMyTreeCtrl() override;
    bool Create(wxWindow* parent, wxWindowID id, long style);

    BOOL AddTreeLevel(wxTreeItemId item = wxTreeItemId());
    wxTreeItemId InsertNewItem(const wxTreeItemId& parent, CTreeNode* node);
    wxTreeItemId CreateRootItem(const CString& masterDirectory);
    void SetItemChildren(const wxTreeItemId& item, bool hasChildren);
    bool IsSubItem(const wxTreeItemId& item, const wxTreeItemId& other) const;
    wxTreeItemId CopyItem(const wxTreeItemId& source, CMyTreeCtrl* destination,
                          const wxTreeItemId& destinationParent, const wxTreeItemId& after);
    BOOL CopyTree(CMyTreeCtrl* destination);
    BOOL SetCheckAllSons(const wxTreeItemId& item, bool check);
    void ExpandAllUnder(const wxTreeItemId& item);
    void GetAllCheckedItems(std::vector<CTreeNode*>& nodes, const wxTreeItemId& item) const;
    void SetUnTouchableItem(const wxTreeItemId& item);

    void CreateConsoleMenu(CTreeNode* node, wxMenu* menu) const;
    void CreateConsoleMenuInToolBar(wxMenu* menu) const;
    static void RemoveConsoleMenu(wxMenu* menu);

    // The host defaults are each account's own, as its preferences are:
    // its own copy when it has kept one, else the organizer's default-node
    // file, which only starts an account and which no console writes (it
    // is the installation's, in a folder only root may write).
    BOOL LoadDefaultNode();
    conf_handle* GetDefaultNode() const { return m_defaultNode; }
    // Keeps the handle (the tree's own when null) as the account's own
    // host defaults.
    BOOL KeepDefaultNode(conf_handle* handle = nullptr);
    // The tree keeps this handle from now on (the edited copy of the host
    // defaults); the one it held is freed.
    void ReplaceDefaultNode(conf_handle* handle);

    void RefreshItem(const wxTreeItemId& item);
    // The selected item (the focused one of a tree of several selections).
    wxTreeItemId SelectedItem() const;
    CTreeNode* GetSelectedNode() const;
    int GetSelectedNodeKind() const;
    bool IsRootSelected() const;
    wxTreeItemId FindChildItem(const wxTreeItemId& item, const CString& name) const;
    void DeleteChildItems(const wxTreeItemId& item);
    CTreeNode* GetNode(const wxTreeItemId& item) const;
    // Groups before hosts, each by name.
    void SortChildrenByKind(const wxTreeItemId& item);

    const CString& GetJ5ConsolePath() const { return m_j5ConsolePath; }
    const CString& GetQMTConsolePath() const { return m_qmtConsolePath; }
    void SetConsolePaths(const CString& j5, const CString& qmt);
    bool GetLabelEditCancelled() const { return m_labelEditCancelled; }
    void SetLabelEditCancelled(bool cancelled) { m_labelEditCancelled = cancelled; }
    wxChar GetSeparator() const { return m_separator; }
    BOOL IsControllerUnix() const { return m_controllerUnix; }
    BOOL IsControllerWindows() const { return m_controllerWindows; }

    // The check boxes (state images 0 clear, 1 checked), for the
    // propagate wizard's tree.
    void EnableCheckBoxes();
    bool HasCheckBoxes() const { return m_checkBoxes; }
    bool IsItemChecked(const wxTreeItemId& item) const;

    // Bold, text and background colour of the visible items from their
    // nodes (connected hosts bold, selected and untouchable items marked).
    void UpdateItemLooks();
    void UpdateItemLook(const wxTreeItemId& item);
    void SetDropHighlightItem(const wxTreeItemId& item);
    wxTreeItemId GetDropHighlightItem() const { return m_dropHighlight; }

  protected:
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

  private:
    void Init();
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEditKey(wxKeyEvent& event);
    void SetItemCheck(const wxTreeItemId& item, bool check);
    wxTreeItemId InsertNewItem(const wxTreeItemId& parent, CTreeNode* node, bool append);
    BOOL ReadMasterDirectory();
    // The account's own host defaults into the handle; false when it has
    // kept none (or they cannot be read).
    bool ReadOwnDefaultNode();
    void AddEntries(const wxTreeItemId& parent, const struct nodelink_tree_entry* entries,
                    int count);

    wxChar m_separator = 0;
    bool m_labelEditCancelled = false;
    CString m_j5ConsolePath;
    CString m_qmtConsolePath;
    conf_handle* m_defaultNode = nullptr;
    BOOL m_controllerUnix = FALSE;
    BOOL m_controllerWindows = FALSE;
    wxColour m_normalBackground;
    wxColour m_normalText;
    wxColour m_disconnectedText;
    wxColour m_selectedGroupText;
    wxColour m_selectedBackground;
    wxColour m_dropBackground;
    wxColour m_untouchableBackground;
    CString m_defaultNodeLocal;
    CString m_defaultNodeRemote;
    CString m_masterDirectory;
    wxTreeItemId m_dropHighlight;
    bool m_checkBoxes = false;
    bool m_editHooked = false;
};
