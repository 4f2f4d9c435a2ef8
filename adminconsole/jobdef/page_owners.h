// What the distribution and rollback documents give the job pages they
// share with a replication job, as interfaces: each document implements
// the one its sheet needs, and the pages never learn more of it.
#pragma once

#include "baselib/conf.h"
#include "core/jobdef/exit_settings.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CConfHandleObject;

// A distribution document as the Transfer and permission pages see it.
class ADMINCONSOLE_API IDistributionPageOwner {
  public:
    virtual ~IDistributionPageOwner() = default;
    // The configuration the pages edit: the edge's in per-edge mode, else
    // the distribution's core job configuration.
    virtual CConfHandleObject* PageConfiguration() = 0;
    virtual BOOL IsViewOnly() const = 0;
    virtual BOOL IsEdgeMode() const = 0;
    virtual BOOL IsControllerUnix() const = 0;
};

// Where an on-exit page reads and writes, and how it looks.
struct ExitPageContext {
    conf_handle* handle = nullptr;
    ExitKeySet keySet = ExitKeySet::Job;
    BOOL viewOnly = FALSE;
    CString groupCaption;  // empty: "Exit Type" stays
    ExitReportVariant reports = ExitReportVariant::Job;
    BOOL hideAttachmentBrowse = FALSE;  // a distribution's edge pages
    BOOL hideFileList = FALSE;          // an edge rollback
};

// A distribution or rollback document as its on-exit pages see it; the
// edge flag is the one the distribution sheet sets on its second page.
class ADMINCONSOLE_API IExitPageOwner {
  public:
    virtual ~IExitPageOwner() = default;
    virtual BOOL GetExitPageContext(BOOL edgePage, ExitPageContext& context) = 0;
};

// A rollback document as its Trace page sees it.
class ADMINCONSOLE_API IRollbackTraceOwner {
  public:
    virtual ~IRollbackTraceOwner() = default;
    // A distribution rollback's own configuration (ownConfiguration) or its
    // edge rollback configuration; in edge mode the shown edge's.
    virtual conf_handle* RollbackTraceHandle(BOOL ownConfiguration) = 0;
};
