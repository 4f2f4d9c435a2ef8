// A job's report in a window of the console's own: the fetched file as
// read-only text with a find bar (Ctrl+F, F3 and Shift+F3, Enter in the
// find field, Match case). It is what shows a report when no viewer program
// is set, or when the one set will not start.
//
// The window is placed over the window that asked for it and lives on its
// own; its handle (a Waitable) is active while it is open, and ending the
// handle closes it, so a thread list ends it like a viewer process.
#pragma once

#include <wx/frame.h>

#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/thread_messages.h"
#include "ui/waitable.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

enum ReportWindowId : int {
    IDC_REPORT_TEXT = 1,
    IDC_REPORT_FIND = 2,
    IDC_REPORT_FIND_NEXT = 3,
    IDC_REPORT_FIND_PREVIOUS = 4,
    IDC_REPORT_MATCH_CASE = 5,
    IDC_REPORT_FIND_STATUS = 6,
};

class ADMINCONSOLE_API CReportWindow : public wxFrame {
  public:
    // Reads the file and shows it; null (errno set) when the file cannot be
    // read or no window can be made.
    static CReportWindow* Open(const CString& localFile, const CString& title,
                               wxWindow* near = nullptr);

    // Looks for the text from the selection on (forward) or back, wrapping
    // round once; selects and shows it. False, with the status line saying
    // so, when the report does not hold it.
    bool Find(const CString& text, bool forward);
    void SetFindText(const CString& text);
    void SetMatchCase(bool on);

    wxTextCtrl* Text() const { return text_; }
    CString StatusText() const;

  private:
    CReportWindow(wxWindow* near, const CString& title, const CString& contents);
    void OnKey(wxKeyEvent& event);
    void FindFromBar(bool forward);

    wxTextCtrl* text_ = nullptr;
    wxTextCtrl* find_ = nullptr;
    wxCheckBox* matchCase_ = nullptr;
    wxStaticText* status_ = nullptr;
};

// The handle of an open report window: active while the window is, ended
// by closing it.
ADMINCONSOLE_API std::shared_ptr<ui::Waitable> ShowReportInWindow(const CString& localFile,
                                                                  const CString& title,
                                                                  const ui::WindowRef& near);
// The window a handle stands for; null once it has closed.
ADMINCONSOLE_API CReportWindow* ReportWindowOf(const std::shared_ptr<ui::Waitable>& handle);
