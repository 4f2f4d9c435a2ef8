#include "shell/help.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/log.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"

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
        viewer.controller = new wxHtmlHelpController(wxHF_DEFAULT_STYLE, window);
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
