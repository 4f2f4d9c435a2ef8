// The distribution property sheet: the core job with the distribution's
// own settings (core mode), or one edge's job (edge mode), on tabs. Every
// page edits the distribution document's handles directly; the sheet holds
// no job data. Its Apply button reads "&Help" and opens the shown page's
// topic, as F1 does; a view hides OK; Enter moves to the next control; the
// document remembers the page the sheet was left on, per mode.
//
// The distribution's own pages are made by the page factory their windows
// install. The pages a distribution shares with a replication job (Files,
// Rollback, Transfer, Snapshot, the permission pages, Links, both exit
// pages, Purge, Advanced, and the empty page in the metabase page's place)
// are the job's own: Files over a job document that borrows the core's or
// the edge's configuration, the others over the sheet's view of the
// distribution document (CDistributionJobPages).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/property_page_large.h"
#include "core/distributions/sheet_pages.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/option_page_support.h"
#include "jobdef/page_owners.h"
#include "ui/property_sheet.h"

class CDistributionDoc;
class CReplicationDoc;
class CJobPage;
class wxKeyEvent;

// The sheet's mode for viewing a distribution: OK is hidden.
inline constexpr int kDistributionViewMode = 142;

// A page of the distribution sheet.
class ADMINCONSOLE_API CDistributionPage : public CPropertyPageLarge {
  public:
    using CPropertyPageLarge::CPropertyPageLarge;
    virtual void SetDocument(CDistributionDoc* document) { m_document = document; }
    virtual void SetViewOnly(BOOL viewOnly) { m_view_only = viewOnly; }
    // The empty page's explanation.
    virtual void SetMessage(const CString& message) { m_message = message; }
    // The exit page that edits the core's exit commands.
    virtual void SetEdgeExit(BOOL edgeExit) { m_edge_exit = edgeExit; }
    // The permissions pages' distribution flags.
    virtual void SetDistributionFlags(BOOL first, BOOL second) {
        m_distribution_flag = first;
        m_second_distribution_flag = second;
    }
    CDistributionDoc* GetDocument() const { return m_document; }
    const CString& GetMessage() const { return m_message; }

  protected:
    CDistributionDoc* m_document = nullptr;
    BOOL m_view_only = FALSE;
    BOOL m_edge_exit = FALSE;
    BOOL m_distribution_flag = FALSE;
    BOOL m_second_distribution_flag = FALSE;
    CString m_message;
};

// Makes one of the distribution's own pages; null: the page is missing
// (an assertion) and the sheet goes without it.
using DistributionPageFactory = std::function<std::unique_ptr<CDistributionPage>(
    DistributionPage page, const CString& caption)>;
ADMINCONSOLE_API DistributionPageFactory
SetDistributionPageFactory(DistributionPageFactory factory);

// The distribution document as the shared job pages see it: in edge mode
// the current edge's job configuration, else the core job every edge
// starts from (and, for the Rollback page, the distribution's own file);
// the exit pages by the sheet's mode and the page's edge flag.
class ADMINCONSOLE_API CDistributionJobPages : public JobPageDistribution,
                                               public IDistributionPageOwner,
                                               public IExitPageOwner {
  public:
    void Attach(CDistributionDoc* document, BOOL edgeMode, BOOL viewOnly) {
        m_document = document;
        m_edge_mode = edgeMode;
        m_view_only = viewOnly;
    }

    BOOL IsViewOnly() const override;
    CConfHandleObject* EditedEdge() const override;
    CConfHandleObject* DefaultEdge() const override;
    conf_handle* DistributionHandle() const override;
    CConfHandleObject* PageConfiguration() override;
    BOOL IsEdgeMode() const override { return m_edge_mode; }
    BOOL IsControllerUnix() const override;
    // The first page: the distribution's own exit commands in core mode,
    // the edge's in edge mode; the second (edge flag): the core's, which
    // new edges start from.
    BOOL GetExitPageContext(BOOL edgePage, ExitPageContext& context) override;

  private:
    CDistributionDoc* m_document = nullptr;
    BOOL m_edge_mode = FALSE;
    BOOL m_view_only = FALSE;
};

class ADMINCONSOLE_API CDistributionPropSheet : public ui::PropertySheet {
  public:
    explicit CDistributionPropSheet(const CString& caption, wxWindow* parent = nullptr,
                                    int selectPage = 0);
    ~CDistributionPropSheet() override;

    // Hands the document to the pages and makes the exit pages. FALSE when
    // the core could not be copied or an exit page made (shown).
    BOOL InitializeProperties(int mode, CDistributionDoc* document);
    void AddPages();

    // Makes the window as it is shown, without showing it.
    BOOL CreateSheetWindow();
    int DoModal() override;
    void OnHelp();

    int m_edge_mode = 0;
    int m_view_only = 0;

    int GetHelpIdAt(int index) const;
    const std::vector<DistributionPage>& GetAddedPages() const { return added_; }
    ui::PropertyPage* GetPageOf(DistributionPage page) const;

  private:
    void OnKey(wxKeyEvent& event);
    // Remembers the shown page in the document for the next opening.
    void RememberActivePage();
    // Hands the document to one of the distribution's own pages, if made.
    CDistributionPage* OwnPage(DistributionPage page) const;

    CDistributionDoc* m_document = nullptr;
    // Declared before the pages, so that it outlives them.
    CDistributionJobPages m_job_source;
    std::vector<int> m_help_ids;
    std::vector<DistributionPage> added_;
    // The job document the Files page reads: it borrows the core's or the
    // edge's configuration object and never owns it.
    std::unique_ptr<CReplicationDoc> m_files_document;
    std::unique_ptr<CJobPage> m_files_page;
    std::array<std::unique_ptr<CDistributionPage>, kDistributionPageCount> m_pages;
    // The job pages, by the same index.
    std::array<std::unique_ptr<CJobPage>, kDistributionPageCount> m_job_pages;
};
