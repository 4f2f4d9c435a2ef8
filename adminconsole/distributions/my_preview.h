// The preview tree: one side's preview list shown as a directory tree
// coloured by action, with implied directories greyed. The operator's item
// menu ignores an element and its subtree (or restores it); the tree tells
// its parent window when its totals may have moved (command 1620) and when
// the partner tree must follow a toggle (command 1619), both sent with the
// tree as the event's object. Save writes the edited list back.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <memory>
#include <vector>

#include "core/distributions/preview_list.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CProgressDlg;

enum PreviewTreeId : int {
    ID_PREVIEW_PARTNER_TOGGLE = 1619,
    ID_PREVIEW_TOTALS = 1620,
    ID_PREVIEW_IGNORE = 32833,
    IDR_PREVIEW_MENU = 179,
};

class ADMINCONSOLE_API CMyPreview : public wxTreeCtrl {
  public:
    // The separator of the connected center's paths ("/" for a Unix one).
    CMyPreview();
    ~CMyPreview() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                long extraStyle = 0);

    void SetPreviewFile(const CString& path, const CString& rootName);
    // Loads the file into the tree; FALSE (after its messages) when it
    // could not be read whole or the operator cancelled the progress window.
    BOOL GetListDescription();
    // The dialog's reset: totals 0, loading, not edited.
    void ResetTree() { m_model.Reset(); }

    // The progress window a load of a large file shows (made on first
    // need, with this status line); null: none.
    void SetProgress(CProgressDlg* progress, const CString& status = CString()) {
        m_progress = progress;
        m_progressStatus = status;
    }
    int64_t GetSize() const { return m_model.GetSize(); }
    int GetFilesCount() const { return m_model.GetFilesCount(); }
    bool IsEdited() const { return m_model.IsEdited(); }
    const CString& GetFilePath() const { return m_file; }

    // The element last toggled (for command 1619).
    const std::string& GetLastPath() const { return m_lastPath; }
    BOOL GetLastPreviousState() const { return m_lastPreviousState; }
    // The partner's half of a toggle (command 1619 of the other tree).
    void SetPathNameIgnore(const std::string& path, BOOL previousState);

    // Writes the edited list into `path` (an unedited tree leaves it as it
    // is). On failure the reason is on the error stack.
    BOOL Save(const CString& path);

    // The tree item of an element path; not IsOk() when there is none.
    wxTreeItemId FindPathName(const std::string& path) const;
    int GetItemAction(const wxTreeItemId& item) const;
    BOOL GetItemIgnore(const wxTreeItemId& item) const;
    // What opening the item menu of an item does before the menu shows:
    // selects it, remembers it, marks the tree edited and sends 1620. FALSE
    // for an item that has no menu.
    BOOL PrepareItemMenu(const wxTreeItemId& item);
    // The item menu of an item, as a right click or the keyboard opens it.
    void OpenItemMenu(const wxTreeItemId& item, const wxPoint& at);
    // The menu's command on the item whose menu was opened last.
    void OnToggle();
    const PreviewTree& Model() const { return m_model; }

  private:
    int NodeOf(const wxTreeItemId& item) const;
    void BuildItems();
    void PaintItem(int node);
    void PaintSubtree(int node);
    void Notify(int command);
    void ShowMessages(const std::vector<PreviewMessage>& messages);
    void OnRightDown(wxMouseEvent& event);
    void OnKeyDown(wxTreeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenuCommand(wxCommandEvent& event);

    PreviewTree m_model;
    CString m_file;
    std::vector<wxTreeItemId> m_items;  // by node
    std::unique_ptr<wxImageList> m_images;
    CProgressDlg* m_progress = nullptr;
    CString m_progressStatus;
    int m_menuNode = -1;
    std::string m_lastPath;
    BOOL m_lastPreviousState = FALSE;

    wxDECLARE_EVENT_TABLE();
};
