// CAdminNodePropPage_Info: the "Information" page of a host's property
// sheet, read-only: the host's platform, its connection server's version
// and build date, its installation directory and components, and its J5
// directory and components when it has some.
#pragma once

#include "core/organizer/node_pages_rules.h"
#include "organizer/node_page.h"

enum InfoPageControlId : int {
    IDC_INFO_HOST_TYPE = 1301,
    IDC_INFO_VERSION,
    IDC_INFO_VERSION_DATE,
    IDC_INFO_ROOT_DIR,
    IDC_INFO_COMPONENTS,
    IDC_INFO_J5_ROOT_DIR,
    IDC_INFO_J5_COMPONENTS,
    IDC_INFO_J5_ROOT_DIR_LABEL,
    IDC_INFO_J5_COMPONENTS_LABEL,
};

inline constexpr const char* kInfoCaption = "Information Tab";

class ADMINCONSOLE_API CAdminNodePropPage_Info : public CAdminNodePage {
  public:
    CAdminNodePropPage_Info();

    void GetSessionInfo();
    int GetInquireInfo();
    int AnalyseReplyFile(const CString& path);

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    const InquireAnswer& GetAnswer() const { return m_answer; }
    const CString& GetHostType() const { return m_hostType; }
    const CString& GetVersion() const { return m_version; }

  private:
    InquireAnswer m_answer;
    CString m_hostType;
    CString m_version;
    CString m_versionDate;
    CString m_components;
    CString m_j5Components;
};
