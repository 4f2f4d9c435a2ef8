// CAdminNodePropPage_Debug: the "Debug" page of a host's property sheet,
// offered while the console traces. It shows the host's server.conf as
// plain text, without a configuration handle, and puts the edited text
// back on the host.
#pragma once

#include "controls/richeditctrlgs.h"
#include "organizer/node_page.h"

enum DebugPageControlId : int {
    IDC_DEBUG_EDITOR = 1301,
    IDC_DEBUG_UNDO,
    IDC_DEBUG_SAVE,
};
inline constexpr const char* kDebugCaption = "Debug Tab";

class ADMINCONSOLE_API CAdminNodePropPage_Debug : public CAdminNodePage {
  public:
    CAdminNodePropPage_Debug();
    ~CAdminNodePropPage_Debug() override;

    // Locates the host's file, makes the local copy and fetches the file
    // into it (a missing file leaves the copy empty). 0 keeps the page out
    // of the sheet.
    BOOL GetDebugFile();
    // The text written to the local copy and put on the host; 0 after its
    // box, the text still modified.
    BOOL Save();
    int OnSavePrompt(unsigned style) override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override { return KillActiveWithPrompt(); }
    void DoDataExchange(ui::DataExchange& dx) override;

    CRichEditCtrlGS& Editor() { return m_editor; }
    const CString& LocalPath() const { return m_localPath; }
    const CString& HostPath() const { return m_hostPath; }

  private:
    void OnUpdateButtons(wxUpdateUIEvent& event);
    bool HasSomethingToSave() const;
    bool WriteLocalCopy(bool unixHost);

    CRichEditCtrlGS m_editor;
    CString m_localPath;
    CString m_hostPath;
};
