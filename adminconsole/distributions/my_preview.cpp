// Shows one preview list as a directory tree and lets the operator ignore or restore its elements.
// The model holds the nodes and their state; m_items leads from a node number to its tree item,
// and the NodeData in each item leads back. SetPreviewFile comes first, then GetListDescription
// loads the model and builds the items. Opening a menu notes the item's node in m_menuNode;
// OnToggle then changes the model, repaints the subtree and tells the parent window, which can
// pass the toggle on to a partner tree.
#define GUI_ASSERT_CAPTION "Preview & Confirmation"
#include "distributions/my_preview.h"

#include <sys/stat.h>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <cstdlib>

#include "baselib.h"
#include "controls/progress_dlg.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/replicationutil.h"
#include "ui/menus.h"

namespace {

// In bytes, compared strictly: a file of exactly 10000 bytes loads without the progress window,
// one of 10001 shows it if the tree was given one.
constexpr uint64_t kProgressThreshold = 10000;
constexpr int kImageCount = 13;

// The tree control owns its item data and deletes it together with the item, so BuildItems
// allocates these with new and nothing here frees them.
class NodeData : public wxTreeItemData {
  public:
    explicit NodeData(int node) : node_(node) {}
    int Node() const { return node_; }

  private:
    int node_;
};

wxColour ColourOf(COLORREF value) {
    return wxColour(GetRValue(value), GetGValue(value), GetBValue(value));
}

char CenterSeparator() {
    CCommunication* communication = GetCommunication();
    // A backslash needs a live connection to a center that is not Unix; without a connection the
    // separator is a slash. The constructor asks once, so a later connection does not change the
    // separator of an existing tree.
    if (communication != nullptr && communication->IsConnected() &&
        !communication->IsUnixCenter()) {
        return '\\';
    }
    return '/';
}

// The images by index (3 and 5 directories, 6 files, 7 to 10 ignored, 11
// and 12 the other kinds).
std::unique_ptr<wxImageList> MakeImages() {
    const wxSize size(16, 16);
    auto images = std::make_unique<wxImageList>(size.x, size.y, true, kImageCount);
    const auto art = [&](const wxArtID& id) {
        return wxArtProvider::GetBitmap(id, wxART_LIST, size);
    };
    const wxArtID ids[kImageCount] = {
        wxART_FOLDER,     wxART_FOLDER,      wxART_FOLDER,      wxART_FOLDER,
        wxART_FOLDER,     wxART_FOLDER_OPEN, wxART_NORMAL_FILE, wxART_CROSS_MARK,
        wxART_CROSS_MARK, wxART_CROSS_MARK,  wxART_CROSS_MARK,  wxART_EXECUTABLE_FILE,
        wxART_GO_FORWARD,
    };
    // Add appends, so a position in the array above becomes the image index that SetItemImage is
    // given. Inserting an entry in the middle would shift every icon after it.
    for (const wxArtID& id : ids) images->Add(art(id));
    return images;
}

}  // namespace

wxBEGIN_EVENT_TABLE(CMyPreview, wxTreeCtrl) EVT_RIGHT_DOWN(CMyPreview::OnRightDown)
    EVT_TREE_KEY_DOWN(wxID_ANY, CMyPreview::OnKeyDown) EVT_CONTEXT_MENU(CMyPreview::OnContextMenu)
        EVT_MENU(ID_PREVIEW_IGNORE, CMyPreview::OnMenuCommand) wxEND_EVENT_TABLE()

            CMyPreview::CMyPreview()
    : m_model(CenterSeparator()) {}

CMyPreview::~CMyPreview() = default;

bool CMyPreview::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                        long extraStyle) {
    const long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN |
                       wxTAB_TRAVERSAL | extraStyle;
    return wxTreeCtrl::Create(parent, id, at, size, style);
}

void CMyPreview::SetPreviewFile(const CString& path, const CString& rootName) {
    m_images = MakeImages();
    // SetImageList leaves ownership with the caller, so m_images has to keep the list alive as
    // long as the tree draws from it.
    SetImageList(m_images.get());
    m_file = path;
    m_model.SetPreviewFile(path.utf8_string(), rootName.utf8_string());
}

void CMyPreview::ShowMessages(const std::vector<PreviewMessage>& messages) {
    for (const PreviewMessage& message : messages) {
        if (message.assertion) {
            GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT", CStringToUTF8(message.text),
                            GUI_ASSERT_CAPTION);
        } else if ((message.style & MB_ICONINFORMATION) == MB_ICONINFORMATION) {
            DisplayString(this, message.text, message.caption, message.style);
        } else {
            CheckError(this, message.text, message.caption, FALSE, message.style, FALSE);
        }
    }
}

BOOL CMyPreview::GetListDescription() {
    new_dbg_str(kConsoleTraceMask, "CMyPreview::GetListDescription:: enter\n");
    DeleteAllItems();
    m_items.clear();
    // Node numbers belong to the list loaded before; a remembered one would point OnToggle at an
    // unrelated element of the new list.
    m_menuNode = -1;
    PreviewTree::Progress progress;
    struct stat info {};
    const bool large = ::stat(m_model.FilePath().c_str(), &info) == 0 &&
                       static_cast<uint64_t>(info.st_size) > kProgressThreshold;
    if (m_progress != nullptr && large) {
        if (!m_progress->IsShown()) {
            m_progress->Create(this);
            m_progress->SetTitle("Retrieving Preview Data");
        }
        m_progress->SetStatus(m_progressStatus);
        // The bar counts hundreds of bytes, which keeps large sizes within int. A file of 2000000
        // bytes gets the range 0 to 20000 and the step 200, one percent; after 500000 bytes read
        // the position is 5000.
        const int hundredths = static_cast<int>(info.st_size / 100);
        m_progress->SetRange(0, hundredths);
        m_progress->SetStep(std::max(1, static_cast<int>(info.st_size / 10000)));
        CProgressDlg* window = m_progress;
        progress = [window](uint64_t read, uint64_t) {
            window->SetPos(static_cast<int>(read / 100));
            return !window->CheckCancelButton();
        };
    }
    const PreviewTree::LoadResult result = m_model.Load(progress);
    // The items are built whatever the load returned, so m_items always matches the nodes the
    // model holds now. After a cancel the messages are dropped, as the operator ended the load
    // himself.
    BuildItems();
    if (!result.cancelled) ShowMessages(result.messages);
    new_dbg_str(kConsoleTraceMask, "CMyPreview::GetListDescription:: exit %d\n", result.ok);
    return result.ok ? TRUE : FALSE;
}

void CMyPreview::BuildItems() {
    Freeze();
    // Items are made in ascending node order and a child is appended under m_items of its parent,
    // so the model must number each parent before its children.
    m_items.assign(m_model.Size(), wxTreeItemId());
    for (size_t n = 0; n < m_model.Size(); ++n) {
        const PreviewNode& node = m_model.Node(static_cast<int>(n));
        CString label = CString::FromUTF8(node.name);
        if (node.type != FILE_TYPE_DIR) {
            // Text without leading digits counts as 0, so an empty size is still formatted and
            // shown.
            const int64_t size = std::strtoll(node.sizeText.c_str(), nullptr, 10);
            label << wxUniChar(0x2029) << "   " << FormatByteSize(size);
        }
        const PreviewIcons icons = PreviewIconsOf(node.type);
        auto* data = new NodeData(static_cast<int>(n));
        m_items[n] = node.parent < 0 ? AddRoot(label, icons.normal, icons.selected, data)
                                     : AppendItem(m_items[static_cast<size_t>(node.parent)], label,
                                                  icons.normal, icons.selected, data);
        PaintItem(static_cast<int>(n));
    }
    if (!m_items.empty()) Expand(m_items.front());
    Thaw();
}

void CMyPreview::PaintItem(int node) {
    const PreviewNode& element = m_model.Node(node);
    const wxTreeItemId& item = m_items[static_cast<size_t>(node)];
    // Being ignored outranks the action: an ignored element takes the ignored colours whatever was
    // planned for it, and restoring it brings the action's colours back.
    const PreviewColours colours =
        PreviewColoursOf(element.ignored ? kPreviewIgnored : element.action);
    SetItemBackgroundColour(item, ColourOf(colours.background));
    // Implied directories are drawn ghosted: grey on their white.
    SetItemTextColour(item, element.implied && !element.ignored
                                ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                                : ColourOf(colours.text));
    const PreviewIcons icons = PreviewIconsOf(element.type);
    // A type without icons is reported and keeps the image it was created with; its colours are
    // already set by then.
    if (icons.normal < 0) {
        CheckError(this, "Mismatch file type while displaying preview items .", kPreviewCaption,
                   FALSE, MB_OK | MB_ICONSTOP, FALSE);
        return;
    }
    SetItemImage(item, element.ignored ? icons.ignored : icons.normal, wxTreeItemIcon_Normal);
    SetItemImage(item, element.ignored ? icons.ignored : icons.selected, wxTreeItemIcon_Selected);
}

// Walks the subtree with its own stack instead of recursion, so a very deep directory chain costs
// heap and not call stack. The painting order does not matter.
void CMyPreview::PaintSubtree(int node) {
    std::vector<int> pending{node};
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        PaintItem(at);
        const std::vector<int>& children = m_model.Node(at).children;
        pending.insert(pending.end(), children.begin(), children.end());
    }
}

int CMyPreview::NodeOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return -1;
    const auto* data = dynamic_cast<const NodeData*>(GetItemData(item));
    return data != nullptr ? data->Node() : -1;
}

int CMyPreview::GetItemAction(const wxTreeItemId& item) const {
    const int node = NodeOf(item);
    return node < 0 ? -1 : m_model.Node(node).action;
}

BOOL CMyPreview::GetItemIgnore(const wxTreeItemId& item) const {
    const int node = NodeOf(item);
    return node >= 0 && m_model.Node(node).ignored ? TRUE : FALSE;
}

wxTreeItemId CMyPreview::FindPathName(const std::string& path) const {
    const int node = m_model.FindPathName(path);
    return node < 0 ? wxTreeItemId() : m_items[static_cast<size_t>(node)];
}

// ProcessEvent runs the parent's handler before it returns, so whatever the handler may ask the
// tree for has to be stored before this call.
void CMyPreview::Notify(int command) {
    wxCommandEvent event(wxEVT_MENU, command);
    event.SetEventObject(this);
    if (GetParent() != nullptr) GetParent()->GetEventHandler()->ProcessEvent(event);
}

BOOL CMyPreview::PrepareItemMenu(const wxTreeItemId& item) {
    const int node = NodeOf(item);
    if (node < 0) return FALSE;
    SelectItem(item);
    const PreviewNode& element = m_model.Node(node);
    // A file without an action has nothing to ignore and gets no menu. A directory without one
    // still does, because ignoring it covers the elements below. The selection has moved in both
    // cases, while m_menuNode changes only when a menu follows.
    if (element.action == kPreviewNoAction && element.type != FILE_TYPE_DIR) return FALSE;
    m_model.MarkEdited();
    m_menuNode = node;
    Notify(ID_PREVIEW_TOTALS);
    return TRUE;
}

void CMyPreview::OpenItemMenu(const wxTreeItemId& item, const wxPoint& at) {
    if (!PrepareItemMenu(item)) return;
    const PreviewNode& element = m_model.Node(m_menuNode);
    std::unique_ptr<wxMenu> menu(ui::LoadPopupMenu(IDR_PREVIEW_MENU, 0));
    if (!menu) menu = std::make_unique<wxMenu>();
    const CString text = element.ignored ? "Undo" : "Ignore";
    if (menu->GetMenuItemCount() > 0) {
        wxMenuItem* first = menu->FindItemByPosition(0);
        // The template's first entry gives way to one whose text fits the item's state, Undo or
        // Ignore. Destroy also deletes the removed entry, which Remove would leave to the caller.
        menu->Destroy(first);
    }
    menu->Insert(0, ID_PREVIEW_IGNORE, text);
    PopupMenu(menu.get(), at);
}

void CMyPreview::OnRightDown(wxMouseEvent& event) {
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                                 wxTREE_HITTEST_ONITEMSTATEICON)) != 0) {
        OpenItemMenu(item, event.GetPosition());
    }
}

void CMyPreview::OnKeyDown(wxTreeEvent& event) {
    const wxKeyEvent& key = event.GetKeyEvent();
    // The modifiers must be Shift alone, so Ctrl+Shift+F10 is not a menu request. Skipping other
    // keys leaves arrow keys and the like to the tree itself.
    const bool menuKey = key.GetKeyCode() == WXK_MENU ||
                         (key.GetKeyCode() == WXK_F10 && key.GetModifiers() == wxMOD_SHIFT);
    if (!menuKey) {
        event.Skip();
        return;
    }
    const wxTreeItemId item = GetSelection();
    wxRect rect;
    // An item scrolled out of view has no rectangle, and then no menu opens.
    if (item.IsOk() && GetBoundingRect(item, rect, true)) {
        OpenItemMenu(item, rect.GetBottomLeft());
    }
}

void CMyPreview::OnContextMenu(wxContextMenuEvent& event) {
    // The keyboard's request (no mouse position) is handled by OnKeyDown;
    // a mouse one by OnRightDown.
    (void)event;
}

void CMyPreview::OnMenuCommand(wxCommandEvent&) {
    OnToggle();
}

void CMyPreview::OnToggle() {
    if (m_menuNode < 0) return;
    const PreviewTree::Toggle toggle = m_model.ToggleItem(m_menuNode);
    if (toggle.item < 0) return;
    new_dbg_str(kConsoleTraceMask, "CMyPreview::OnToggle:: %s now %d\n", toggle.path.c_str(),
                !toggle.previousState);
    PaintSubtree(toggle.item);
    Refresh();
    Notify(ID_PREVIEW_TOTALS);
    if (!toggle.notifyPartner) return;
    // Stored before the notification, because the parent reads both through their getters while it
    // handles the command.
    m_lastPath = toggle.path;
    m_lastPreviousState = toggle.previousState ? TRUE : FALSE;
    Notify(ID_PREVIEW_PARTNER_TOGGLE);
}

// Sends the totals command only. Sending the partner command from here too would make two linked
// trees answer each other's toggles.
void CMyPreview::SetPathNameIgnore(const std::string& path, BOOL previousState) {
    const int node = m_model.SetPathNameIgnore(path, previousState != FALSE);
    if (node < 0) return;
    PaintSubtree(node);
    Refresh();
    Notify(ID_PREVIEW_TOTALS);
}

BOOL CMyPreview::Save(const CString& path) {
    new_dbg_str(kConsoleTraceMask, "CMyPreview::Save:: enter\n");
    PreviewMessage failure;
    if (m_model.Save(path.utf8_string(), &failure)) return TRUE;
    err_set_error(kGuiTextMessage, CStringToUTF8(failure.text).c_str());
    new_dbg_str(kConsoleTraceMask, "CMyPreview::Save:: %s\n", CStringToUTF8(failure.text).c_str());
    return FALSE;
}
