// A job's "Performance" page: how many files travel at once, which
// transfer engine carries them (the wide-area engine or the local-network
// express engine), whether they travel under SSL (either engine) and, for
// the wide-area engine, compression, a bandwidth limit, differential
// transfer and comparison after transfer; for the express engine whether
// prior security on a Unix target is kept.
#pragma once

#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "ui/vocabulary.h"

class wxSpinButton;

enum PerformancePageIds : int {
    IDD_PERFORMANCE_PROP = 132,
    IDC_STREAMS_LABEL = 1070,
    IDC_STREAMS = 1244,
    IDC_STREAMS_SPIN = 1246,
    IDC_ENGINE_LABEL = 28101,
    IDC_ENGINE = 1484,
    IDC_COMPRESSION_CAPTION = 28102,
    IDC_COMPRESSION_LINE = 1528,
    IDC_USE_COMPRESSION = 20509,
    IDC_DO_NOT_COMPRESS = 1004,
    IDC_DO_NOT_COMPRESS_TYPES = 1007,
    IDC_BANDWIDTH_CAPTION = 28103,
    IDC_BANDWIDTH_LINE = 1530,
    IDC_BANDWIDTH_NONE = 1013,
    IDC_BANDWIDTH_ABSOLUTE = 1014,
    IDC_BANDWIDTH_RELATIVE = 1015,
    IDC_BANDWIDTH_EXPRESSION = 1016,
    IDC_ABSOLUTE_BANDWIDTH = 1010,
    IDC_BANDWIDTH_UNIT = 1096,
    IDC_RELATIVE_BANDWIDTH = 1011,
    IDC_PERCENT_LABEL = 1085,
    IDC_BANDWIDTH_EXPRESSION_TEXT = 1012,
    IDC_DIFFERENTIAL_CAPTION = 28104,
    IDC_DIFFERENTIAL_LINE = 1531,
    IDC_DIFFERENTIAL = 1005,
    IDC_MIN_SIZE_LABEL = 1540,
    IDC_MIN_SIZE = 1017,
    IDC_BYTES_LABEL = 28105,
    IDC_SSL_CAPTION = 28106,
    IDC_SSL_LINE = 1537,
    IDC_USE_SSL = 1373,
    IDC_INTEGRITY_CAPTION = 28107,
    IDC_INTEGRITY_LINE = 28000,
    IDC_COMPARE = 1065,
    IDC_UNIX_SECURITY_CAPTION = 20511,
    IDC_UNIX_SECURITY_LINE = 28001,
    IDC_MAINTAIN_PRIOR_SECURITY = 1022,
};

class ADMINCONSOLE_API CPerformanceProp : public CJobPage {
  public:
    CPerformanceProp();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    BOOL m_view_only = FALSE;
    BOOL m_target_unix = FALSE;
    PerformanceValues m_values;
    int m_selected_engine = 0;

    void UpdateControlStates();

  private:
    void FillEngineList();
    void ApplyEngineView();
    void PlaceSslSection(const PerformanceView& view);
    void ApplyBandwidthFields();
    void OnDoNotCompress();
    void OnDifferential();
    void OnEngineSelected();

    wxSpinButton* m_spin = nullptr;
    int m_ssl_home = -1;  // the SSL caption's place among the wide-area sections
};
