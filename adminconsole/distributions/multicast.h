// The distribution sheet's Multicast page: which edges take part, how the
// edges that miss files are complemented, quorum and waiting, the file
// sizes sent by multicast, time-to-live, packing, confirmation and the
// engine; with the maker's engine panel embedded below it and the packing
// dialog it opens. Everything lives in the distribution's own file; the
// panel and the dialog only hold values the page hands them.
#pragma once

#include <wx/panel.h>

#include <memory>

#include "core/distributions/page_rules.h"
#include "core/shell/console_api.h"
#include "distributions/prop_sheet.h"
#include "ui/dialog.h"
#include "ui/template_host.h"
#include "ui/vocabulary.h"

class wxCheckListBox;
class wxSpinButton;

enum MulticastPageIds : int {
    IDD_SPRD_MULTICAST = 291,
    IDD_MULTICAST_ENGINE = 103,
    IDD_MULTICAST_PACKING = 310,
    kMulticastPackingHelpTopic = 71,
    // The page
    IDC_MC_ALL_EDGES = 1437,
    IDC_MC_PARTICIPANTS_FRAME = 1469,
    IDC_MC_PARTICIPANTS = 1740,
    IDC_MC_EDGE_COMPLEMENT = 1441,
    IDC_MC_FILE_COMPLEMENT = 1442,
    IDC_MC_MINIMAL_QUORUM = 1466,
    IDC_MC_GATHER_WAIT = 1420,
    IDC_MC_MAXIMIZE_WAIT = 1421,
    IDC_MC_FILE_QUORUM = 1422,
    IDC_MC_MINIMUM_SIZE = 1426,
    IDC_MC_MAXIMUM_SIZE = 1427,
    IDC_MC_TTL = 1430,
    IDC_MC_USE_PACKING = 1522,
    IDC_MC_PACKING = 1320,
    IDC_MC_CONFIRM = 1563,
    IDC_MC_ENGINE = 1440,
    IDC_MC_PANEL_FRAME = 1497,
    IDC_MC_UNICAST_NOTE = 28027,
    IDC_MC_MINIMAL_QUORUM_LABEL = 28020,
    IDC_MC_GATHER_WAIT_LABEL = 28021,
    IDC_MC_MAXIMIZE_WAIT_LABEL = 28022,
    IDC_MC_FILE_QUORUM_LABEL = 28023,
    IDC_MC_MINIMUM_SIZE_LABEL = 28024,
    IDC_MC_MAXIMUM_SIZE_LABEL = 28025,
    IDC_MC_TTL_LABEL = 28026,
    // The engine panel
    IDC_MCE_SERVER_TIMEOUT_LABEL = 28030,
    IDC_MCE_SERVER_TIMEOUT = 1496,
    IDC_MCE_BUFFER_SIZE_LABEL = 28031,
    IDC_MCE_BUFFER_SIZE = 1495,
    IDC_MCE_RETRIES_LABEL = 28032,
    IDC_MCE_RETRIES = 1499,
    IDC_MCE_RETRIES_SPIN = 1246,
    IDC_MCE_GROUP_LABEL = 28033,
    IDC_MCE_GROUP = 1500,
    IDC_MCE_PORT_LABEL = 28034,
    IDC_MCE_PORT = 1501,
    IDC_MCE_RATE_NONE = 1013,
    IDC_MCE_RATE_ABSOLUTE = 1014,
    IDC_MCE_RATE_EXPRESSION = 1016,
    IDC_MCE_RATE = 1511,
    IDC_MCE_UNITS = 1512,
    IDC_MCE_RATE_TEXT = 1513,
    // The packing dialog
    IDC_PACK_TOTAL_LABEL = 28029,
    IDC_PACK_TOTAL = 1429,
    IDC_PACK_PACKET_LABEL = 28035,
    IDC_PACK_PACKET = 1430,
    IDC_PACK_ENCRYPT = 1521,
    IDC_PACK_COMPRESS = 1522,
};

class CDistributionDoc;

class ADMINCONSOLE_API CMulticastEngineVantorix : public wxPanel, public ui::TemplateHost {
  public:
    CMulticastEngineVantorix();

    // Makes the panel's window and controls in the parent and runs
    // OnInitDialog. FALSE when it cannot be made.
    BOOL CreatePanel(wxWindow* parent);
    virtual BOOL OnInitDialog();
    void DoDataExchange(ui::DataExchange& dx) override;
    wxWindow* HostWindow() override { return this; }

    CDistributionDoc* m_document = nullptr;
    MulticastEngineValues m_values;

  private:
    void ShowRateControls();
    void TakeValues();

    wxSpinButton* m_spin = nullptr;
    bool m_loading = false;
};

class ADMINCONSOLE_API CMulticastPackingDlg : public ui::Dialog {
  public:
    explicit CMulticastPackingDlg(wxWindow* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    BOOL m_view_only = FALSE;
    int m_encrypt = 0;
    int m_compress = 0;
    int m_packet_size = 0;
    int m_total_size = 0;
};

class ADMINCONSOLE_API CDistributionPropPageMulticast : public CDistributionPage {
  public:
    CDistributionPropPageMulticast();
    ~CDistributionPropPageMulticast() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    MulticastValues m_values;
    CStringArray m_checked_names;

    wxCheckListBox* GetParticipantList() const { return m_participants; }
    CMulticastEngineVantorix* GetEnginePanel() const { return m_panel; }

  private:
    void AddUnicastNote();
    void ApplyEnabling();
    void ApplyViewOnly();
    void CheckAll();
    void OnAllEdges();
    void OnEdgeComplement();
    void OnEngine();
    void OnUsePacking();
    void OnPacking();
    BOOL ViewOnly() const;

    wxCheckListBox* m_participants = nullptr;
    CMulticastEngineVantorix* m_panel = nullptr;  // a child window, owned by the page
};
