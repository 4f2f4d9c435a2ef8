// The "Columns" page of the preferences sheet: which job list columns are
// shown. CColumnProp (template 336) serves the QMT and NVO editions,
// CColumnPropJ5 (template 230) the J5 edition, which also chooses the edge
// list's columns. The State columns are not on the pages: they keep their
// stored flags.
#pragma once

#include <array>
#include <span>

#include "controls/property_page_large.h"
#include "core/shell/console_api.h"

class CPreferencesDoc;

enum ColumnPropId : int {
    IDD_COLUMN_PROP = 336,
    IDD_COLUMN_PROP_J5 = 230,
    IDC_COLUMN_FILES_TRANSFERRED = 1121,
    IDC_COLUMN_DESCRIPTION = 1122,
    IDC_COLUMN_TYPE = 1123,
    IDC_COLUMN_HOST = 1124,
    IDC_COLUMN_SOURCE = 1125,
    IDC_COLUMN_TARGET = 1126,
    IDC_COLUMN_STAGE = 1127,
    IDC_COLUMN_SUBMIT_TIME = 1128,
    IDC_COLUMN_FILES_TO_TRANSFER = 1129,
    IDC_COLUMN_SCHEDULED_TIME = 1130,
    IDC_COLUMN_COMPLETION = 1131,
    IDC_COLUMN_JOB_ID = 1132,
    IDC_COLUMN_NAME = 1145,
    IDC_COLUMN_PRIORITY = 1147,
    IDC_COLUMN_MULTICAST_FILES = 1374,
    IDC_COLUMN_TRANSPORT_ENGINE = 1375,
    IDC_EDGE_COLUMNS_GROUP = 1073,
    IDC_EDGE_COLUMN_DESCRIPTION = 1133,
    IDC_EDGE_COLUMN_TYPE = 1134,
    IDC_EDGE_COLUMN_HOST = 1135,
    IDC_EDGE_COLUMN_SOURCE = 1136,
    IDC_EDGE_COLUMN_TARGET = 1137,
    IDC_EDGE_COLUMN_STAGE = 1138,
    IDC_EDGE_COLUMN_SUBMIT_TIME = 1139,
    IDC_EDGE_COLUMN_FILES_TO_TRANSFER = 1140,
    IDC_EDGE_COLUMN_FILES_TRANSFERRED = 1141,
    IDC_EDGE_COLUMN_COMPLETION = 1142,
    IDC_EDGE_COLUMN_SCHEDULED_TIME = 1143,
    IDC_EDGE_COLUMN_JOB_ID = 1144,
    IDC_EDGE_COLUMN_NAME = 1146,
    IDC_EDGE_COLUMN_PRIORITY = 1148,
};

// One check box and the column it shows: a jobs list column, or (edge) an
// edge list column numbered from 1 (0 is the edge list's State).
struct ColumnCheck {
    int checkId;
    int column;
    bool edge = false;
};

// Shared by both pages: one flag per check box, the view mode flag, the
// modified mark, and the exchange with the preferences document.
class ADMINCONSOLE_API CColumnPropBase : public CPropertyPageLarge {
  public:
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    // Enables the children again unless in view mode, then the page's own
    // apply; the sheet's OK runs it.
    virtual BOOL OnApply();
    void OnOK() override { OnApply(); }

    // The shown flags of the page's columns from the preferences, and back
    // (the changed marks of the lists set).
    void LoadFrom(const CPreferencesDoc& preferences);
    void SaveTo(CPreferencesDoc& preferences) const;

    BOOL IsModified() const { return m_modified; }
    std::span<const ColumnCheck> Checks() const { return checks_; }
    int& Flag(int checkId);

    BOOL m_viewMode = FALSE;

  protected:
    CColumnPropBase(int templateId, std::span<const ColumnCheck> checks);
    void OnColumnCheck(wxCommandEvent& event);

  private:
    bool IsJ5Template() const { return j5_; }

    bool j5_;
    std::span<const ColumnCheck> checks_;
    std::array<int, 32> flags_{};
    BOOL m_modified = FALSE;
};

class ADMINCONSOLE_API CColumnProp : public CColumnPropBase {
  public:
    CColumnProp();
};

class ADMINCONSOLE_API CColumnPropJ5 : public CColumnPropBase {
  public:
    CColumnPropJ5();
};
