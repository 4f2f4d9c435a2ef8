// The job property sheet: every property of one replication job on tabs.
// The sheet holds one of each job page, hands them the job document and
// shows only the pages that make sense for the job's platforms, the
// console's edition and the center (core/jobdef/job_sheet_pages.h). Its Apply
// button reads "&Help" and opens the shown page's help topic: pages store
// their values when the operator presses OK. A view hides OK. Enter moves
// to the next control.
//
// The pages are made by the page factory the job page windows install; a
// page not installed yet is a stand-in with the page's caption.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/property_page_large.h"
#include "core/jobdef/job_sheet_pages.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/property_sheet.h"

class CReplicationDoc;
class wxKeyEvent;

// A page of the job sheet: the document it reads and writes.
class ADMINCONSOLE_API CJobPage : public CPropertyPageLarge {
  public:
    using CPropertyPageLarge::CPropertyPageLarge;
    virtual void SetDocument(CReplicationDoc* document) { m_document = document; }
    // The empty page's explanation; other pages ignore it.
    virtual void SetMessage(const CString& message) { m_message = message; }
    CReplicationDoc* GetDocument() const { return m_document; }
    const CString& GetMessage() const { return m_message; }

  protected:
    CReplicationDoc* m_document = nullptr;
    CString m_message;
};

// Makes a real page; null leaves the stand-in in its place.
using JobPageFactory = std::function<std::unique_ptr<CJobPage>(JobPage page)>;
// Installs the factory; the previous one.
ADMINCONSOLE_API JobPageFactory SetJobPageFactory(JobPageFactory factory);
// The tab caption of a page.
ADMINCONSOLE_API CString JobPageCaption(JobPage page);

// Makes a job definition sheet's window (the job's and the distribution's):
// a minimise box, Help in Apply's place, OK hidden in view mode, the size
// fitted to the screen and the focus on the tabs. TRUE when it exists.
ADMINCONSOLE_API BOOL CreateJobDefinitionSheetWindow(ui::PropertySheet& sheet, bool viewOnly);

class ADMINCONSOLE_API CMyPropSheet : public ui::PropertySheet {
  public:
    explicit CMyPropSheet(const CString& caption, wxWindow* parent = nullptr, int selectPage = 0);
    ~CMyPropSheet() override;

    // Keeps the document (not owned), derives its view flags and hands it
    // to every page but the empty one.
    void SetDocument(CReplicationDoc* document);
    void AddPages();

    // Makes the window as it is shown (the Help button, no OK for a view,
    // shortened to the screen), without showing it.
    BOOL CreateSheetWindow();
    int DoModal() override;

    // The shown page's help topic.
    void OnHelp();
    int GetHelpIdAt(int index) const;
    // The page kinds in the order they were added.
    const std::vector<JobPage>& GetAddedPages() const { return added_; }
    CJobPage* GetJobPage(JobPage page) const;

  private:
    void OnKey(wxKeyEvent& event);

    std::array<std::unique_ptr<CJobPage>, kJobPageCount> m_pages;
    std::vector<int> m_help_ids;
    std::vector<JobPage> added_;
    CReplicationDoc* m_document = nullptr;
};

// Runs the sheet for the document modally, starting on `firstPage`, as a
// window of `parent`.
ADMINCONSOLE_API BOOL RunJobPropertySheet(CReplicationDoc& document, const CString& caption,
                                          int firstPage, wxWindow* parent = nullptr);
