// The console's preferences: the main window's placement, the job lists'
// columns, sort and filter, refresh and tooltip settings, the transfer and
// edge columns, where defaults, templates and containers are kept, the
// report viewer and the platform prefixes.
//
// They are one stored object of the client library: the local copy is the
// file "preferences.cf" of the console's preferences folder (the C API reads
// the same file for a console's preferences), the center's copy is the
// connected user's own. Which of the two is used comes from the key tables'
// preferences location.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct conf_handle;
struct nodelink_session;

// One job-list column: whether it is shown, its title, width in pixels and
// sort direction (0 descending, nonzero ascending).
struct CColumnRecord {
    CString keyBase;  // "State": the file's keys are "State name", "State width", "State flag"
    BOOL shown = TRUE;
    CString title;
    int width = 0;
    int sortType = 1;
};

// A transfer progress column: the constant of its name key (101, 103, ...),
// its key base, title and width.
struct CTransferColumn {
    int nameConstant;
    CString keyBase;
    CString title;
    int width;
};

struct CPlatformPrefix {
    CString platform;  // the platform's word ("Linux", "Windows NT")
    CString prefix;
};

enum : int {
    kJ5ColumnCount = 17,
    kQMTColumnCount = 15,
    kEdgeColumnCount = 14,
    kEdgeColumnRecordCount = 15,
    kTransferColumnCount = 7,
    kTransferColumnsSection = 20,
};

// The preferences' locations: kept on this console or on the center.
enum : int { kPreferencesLocal = 0, kPreferencesOnCenter = 1 };

class ADMINCONSOLE_API CPreferencesDoc {
  public:
    CPreferencesDoc();
    virtual ~CPreferencesDoc();
    CPreferencesDoc(const CPreferencesDoc&) = delete;
    CPreferencesDoc& operator=(const CPreferencesDoc&) = delete;

    // Loads the preferences of the chosen location. A copy that is missing
    // or cannot be read leaves the defaults; FALSE, with the reason on the
    // error stack, only when the stored copy cannot be fetched or parsed.
    BOOL GetPreferences();
    // Writes them to the chosen location; FALSE after "Error in saving
    // preferences" (with the error stack) when it cannot. Another console
    // of the account may have kept its own choices since this document was
    // read: the fields this one did not change are taken from the copy as
    // it is stored now, so only this console's changes go over it.
    BOOL SavePreferences();
    // Takes the location from the key tables; a center location without a
    // connection is put aside and this console's copy is used meanwhile.
    void SetPreferencesLocation();
    // Brings a location that was put aside back; TRUE when there was one.
    BOOL RestorePreferencesLocation();
    // Applies what the preferences sheet changed while it was open (the
    // location) and saves.
    void ApplyPendingSettings();

    // The prefix of the entry whose platform word is `platform` (compared
    // without case); FALSE when none is.
    BOOL GetPlatformPrefix(const CString& platform, CString& prefix) const;

    // The whole document as the stored object's text, and back; FALSE with
    // the reason on the error stack for a text that cannot be read.
    std::string ToText() const;
    BOOL FromText(const std::string& text);
    // Every field back to its default.
    void SetDefaults();

    // The location in use and the one pending from the preferences sheet.
    int GetLocation() const { return m_location; }
    void SetPendingLocation(int location) { m_pendingLocation = location; }

    // Fields.
    WINDOWPLACEMENT m_WindowPlacement{};
    std::array<CColumnRecord, kJ5ColumnCount> m_J5Columns;
    std::array<CColumnRecord, kQMTColumnCount> m_QMTColumns;
    std::vector<int> m_ColumnOrder;
    int m_SortedByColumn = 1;
    int m_StateFilterMask = 0;
    BOOL m_StateFilterModified = FALSE;
    std::vector<CString> m_SatelliteHistory;
    int m_RefreshRate = 10;
    int m_AutoRefresh = 1;
    BOOL m_TooltipFlag = TRUE;
    int m_TooltipDelay = 10;
    BOOL m_ColumnsChanged = FALSE;
    BOOL m_EdgeColumnsChanged = FALSE;
    std::array<BOOL, kEdgeColumnCount> m_EdgeColumnShown{};
    int m_EdgeFilterMask = 2015;
    int m_EdgeSortedByColumn = 1;
    // The distribution details window's edge columns in data order (State
    // first): title, width, shown flag and ascending flag; and the order
    // the operator dragged them into (empty: data order).
    std::array<CColumnRecord, kEdgeColumnRecordCount> m_EdgeColumns;
    std::vector<int> m_EdgeColumnOrder;
    std::array<CTransferColumn, kTransferColumnCount> m_TransferColumns;
    int m_DefaultsLocation = 0;
    int m_TemplateLocation = 0;
    int m_TemplateType = 0;
    int m_ContainerLocation = 0;
    int m_ContainerType = 0;
    CString m_ReportViewerPath;
    std::vector<CPlatformPrefix> m_PlatformPrefixes;
    BOOL m_ViewMode = FALSE;
    BOOL m_ReloadedOffline = FALSE;
    BOOL m_DisplayChanged = FALSE;

  protected:
    // The connected center's session; null while offline.
    virtual nodelink_session* CenterSession() const;

  private:
    uint32_t ObjectType() const;
    int ReadLocation() const;
    void Write(conf_handle* handle) const;
    void Read(conf_handle* handle);
    // Remembers the fields as read or last written, and where.
    void KeepAsRead();
    BOOL RetrieveStoredText(nodelink_session* session, std::string* text) const;
    // The stored copy's values for the fields unchanged since KeepAsRead.
    void TakeOthersChanges(nodelink_session* session);

    int m_location = kPreferencesLocal;
    int m_pendingLocation = -1;
    bool m_remoteSetAside = false;
    std::string m_readText;  // empty: never read, every field is this document's
    int m_readLocation = kPreferencesLocal;
};

// The console's preferences document, null without one (the NVO edition).
ADMINCONSOLE_API CPreferencesDoc* GetPreferencesDoc();
