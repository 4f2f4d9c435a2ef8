// The "Metabase" page of the rollback sheet: start the web site, start the
// application pool and restart IIS (a hidden switch, still read and
// written) after a rollback restored metabase settings.
#pragma once

#include "baselib/conf.h"
#include "controls/property_page_large.h"
#include "core/rollbacks/metabase_rollback.h"
#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

enum IISRollbackPageIds : int {
    IDD_IIS_ROLLBACK_PROP = 8011,
    IDC_RB_START_WEB_SITE = 30114,
    IDC_RB_START_APP_POOL = 30115,
    IDC_RB_RESTART_IIS = 30116,
};

// A rollback document as this page sees it; the rollback sheet answers
// for its replication or distribution rollback document.
class ADMINCONSOLE_API IMetabaseRollbackOwner {
  public:
    virtual ~IMetabaseRollbackOwner() = default;
    // Chosen with ChooseMetabaseRollbackConfiguration.
    virtual conf_handle* MetabaseRollbackHandle() = 0;
    virtual BOOL IsMetabaseRollbackViewOnly() = 0;
};

class ADMINCONSOLE_API CIISRollbackPropPage : public CPropertyPageLarge {
  public:
    CIISRollbackPropPage();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    // Set by the sheet before the page is created.
    IMetabaseRollbackOwner* m_owner = nullptr;
    MetabaseRollbackValues m_values;
    BOOL m_view_only = FALSE;
};
