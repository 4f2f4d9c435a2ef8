#include "shell/help.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/splitter.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "ui/stacking.h"

namespace {

// One viewer for the process, made on first use and kept for the life of
// the process (never destroyed after the toolkit has gone): it remembers
// which book it holds and where its frame was.
struct HelpViewer {
    wxHtmlHelpController* controller = nullptr;
    CString book;
};

void ReportMissing(wxWindow* window, const CString& book) {
    CheckError(window, CString::Format("Help file [%s] was not found", book), "Help", FALSE,
               MB_OK | MB_ICONEXCLAMATION, FALSE);
}

// The help window is a window of its own, as the help viewer is on
// Windows: it has no parent (a parent dialog would take it along when it
// goes), and help opened from a modal dialog takes clicks and keys while
// the dialog goes on taking its own. The toolkit's frame would instead hold
// the whole input until it closes.
class HelpFrame : public wxHtmlHelpFrame {
  public:
    using wxHtmlHelpFrame::wxHtmlHelpFrame;
    void AddGrab() override {}
};

// The window's navigation pages other than the one shown are laid out only
// when they are first shown: until then the index and search lists keep
// the few pixels they were made with, too few for the scroll bars the
// index's entries give its list, and the toolkit complains when it first
// gives the window its size. Each page is given the notebook's size and
// laid out before the window shows (the window lays them out again when
// it takes its size).
wxNotebook* FindNotebook(wxWindow* window) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(window)) return notebook;
    for (wxWindow* child : window->GetChildren()) {
        if (wxNotebook* found = FindNotebook(child)) return found;
    }
    return nullptr;
}

void LayOutHelpWindow(wxHtmlHelpFrame* frame) {
    frame->Layout();
    wxHtmlHelpWindow* window = frame->GetHelpWindow();
    if (window == nullptr) return;
    window->Layout();
    if (wxSplitterWindow* splitter = window->GetSplitterWindow()) splitter->SizeWindows();
    wxNotebook* notebook = FindNotebook(window);
    if (notebook == nullptr) return;
    if (wxWindow* navigation = notebook->GetParent()) navigation->Layout();
    for (size_t index = 0; index < notebook->GetPageCount(); ++index) {
        wxWindow* page = notebook->GetPage(index);
        page->SetSize(notebook->GetClientSize());
        page->Layout();
    }
}

class HelpController : public wxHtmlHelpController {
  public:
    HelpController() : wxHtmlHelpController(wxHF_DEFAULT_STYLE, nullptr) {}

  protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
        auto* frame = new HelpFrame(data);
        frame->SetController(this);
        frame->SetTitleFormat(m_titleFormat);
        frame->Create(nullptr, wxID_ANY, wxEmptyString, m_FrameStyle, m_Config, m_ConfigRoot);
        frame->SetShouldPreventAppExit(m_shouldPreventAppExit);
        LayOutHelpWindow(frame);
        ui::KeepOutOfModalRuns(*frame);
        m_helpFrame = frame;
        return frame;
    }
};

HelpViewer& Viewer() {
    static HelpViewer viewer;
    return viewer;
}

// A book is a zip archive: the viewer reads into it through the archive
// file system, registered once for the process.
void RegisterArchiveFileSystem() {
    static const bool registered = [] {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        return true;
    }();
    (void)registered;
}

}  // namespace

namespace {

// The viewer holding the edition's book, loaded on first use; null (after
// the box) when the book is missing or does not load.
wxHtmlHelpController* OpenBook(wxWindow* window) {
    CString book = GetHelpFileName();
    if (!wxFileName::FileExists(book)) {
        ReportMissing(window, book);
        return nullptr;
    }
    HelpViewer& viewer = Viewer();
    if (viewer.controller == nullptr || viewer.book != book) {
        RegisterArchiveFileSystem();
        delete viewer.controller;
        viewer.controller = new HelpController;
        viewer.book.clear();
        wxLogNull quiet;  // a book that does not load is reported below
        if (!viewer.controller->AddBook(wxFileName(book))) {
            ReportMissing(window, book);
            return nullptr;
        }
        viewer.book = book;
    }
    return viewer.controller;
}

}  // namespace

void ShowHelpTopic(int contextId, wxWindow* window) {
    new_dbg_str(kConsoleTraceMask, "->ShowHelpTopic %d %s\n", contextId,
                CStringToUTF8(GetHelpFileName()).c_str());
    wxHtmlHelpController* controller = OpenBook(window);
    if (controller == nullptr) return;
    wxLogNull quiet;  // an unknown context id falls back to the contents
    if (!controller->Display(contextId)) {
        new_dbg_str(kConsoleTraceMask, "ShowHelpTopic:: no page for %d, the contents instead\n",
                    contextId);
        controller->DisplayContents();
    }
}

void ShowHelpContents(wxWindow* window) {
    if (wxHtmlHelpController* controller = OpenBook(window)) controller->DisplayContents();
}

wxHtmlHelpController* HelpViewerController() {
    return Viewer().controller;
}
