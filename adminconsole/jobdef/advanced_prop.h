// A job's "Advanced" page: the time-outs of the job's internal, LAN and WAN
// communication and the edge's alternate communication ports; and its
// "Execution" page: the commands run before and after replication on the
// center and on the edge, with their parameters and time-outs. Both read
// the job's configuration handle when they start and write it on OK.
//
// The commands are stored as typed: only the job engine runs them, as an
// argument vector without a shell.
#pragma once

#include "core/jobdef/job_option_pages.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/option_page_support.h"

enum AdvancedPageIds : int {
    IDD_ADVANCED_PROP = 227,
    IDC_GENERAL_CONNECT = 30022,
    IDC_GENERAL_RECV = 30023,
    IDC_GENERAL_SEND = 30024,
    IDC_LAN_CONNECT = 30028,
    IDC_LAN_SEND = 30029,
    IDC_LAN_RECV = 30030,
    IDC_WAN_CONNECT = 30031,
    IDC_WAN_RECV = 30032,
    IDC_WAN_SEND = 30035,
    IDC_INFO_PORT = 30129,
    IDC_DATA_PORT = 30130,
    IDC_USE_ALTERNATE_PORTS = 30133,
    IDC_ALTERNATE_PORTS_GROUP = 25002,
    // The labels that name the fields in the range message.
    IDC_GENERAL_GROUP = 30200,
    IDC_LAN_GROUP = 30201,
    IDC_WAN_GROUP = 30202,
    IDC_GENERAL_CONNECT_LABEL = 30203,
    IDC_GENERAL_RECV_LABEL = 30204,
    IDC_GENERAL_SEND_LABEL = 30205,
    IDC_LAN_CONNECT_LABEL = 30206,
    IDC_LAN_RECV_LABEL = 30207,
    IDC_LAN_SEND_LABEL = 30208,
    IDC_WAN_CONNECT_LABEL = 30209,
    IDC_WAN_RECV_LABEL = 30210,
    IDC_WAN_SEND_LABEL = 30211,
    IDC_INFO_PORT_LABEL = 30212,
    IDC_DATA_PORT_LABEL = 30213,
};

enum ExecutionPageIds : int {
    IDD_EXECUTION_PROP = 133,
    IDC_PRE_LOCAL_COMMAND = 1035,
    IDC_PRE_LOCAL_PARAMETER = 1037,
    IDC_PRE_REMOTE_COMMAND = 1036,
    IDC_PRE_REMOTE_PARAMETER = 1012,
    IDC_POST_LOCAL_COMMAND = 1013,
    IDC_POST_LOCAL_PARAMETER = 1014,
    IDC_POST_REMOTE_COMMAND = 1015,
    IDC_POST_REMOTE_PARAMETER = 1016,
    IDC_POST_TIMEOUT_CHECK = 1405,
    IDC_POST_TIMEOUT = 1402,
    IDC_PRE_TIMEOUT_CHECK = 1404,
    IDC_PRE_TIMEOUT = 1403,
};

class ADMINCONSOLE_API CAdvancedProp : public CJobPage {
  public:
    CAdvancedProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    // A distribution's sheet hands its document instead of a job's.
    void SetDistribution(JobPageDistribution* distribution) { m_distribution = distribution; }
    void ApplyAlternatePortsRule();

    BOOL m_view_only = FALSE;
    AdvancedValues m_values;

  private:
    conf_handle* Handle();

    JobPageDistribution* m_distribution = nullptr;
};

class ADMINCONSOLE_API CExecutionProp : public CJobPage {
  public:
    CExecutionProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    void UpdateEnabledState();

    BOOL m_view_only = FALSE;
    ExecutionValues m_values;
};
