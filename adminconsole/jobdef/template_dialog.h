// The template dialog (template 229): the one window through which an
// operator saves a job under a template name (save mode, 155) or starts a
// job from a template (load mode, 156), and in either mode updates, copies,
// renames, removes and submits templates. Replication templates are stored
// objects of the client library, distribution templates containers; each
// lives locally, on the controller for the user, or on the controller for
// all users.
//
// The distribution document belongs to the distribution's own windows: the
// dialog reaches it through TemplateDistribution, made by the factory they
// install; until then distribution templates are listed and removed, and
// every other operation on one reports that the document is not there.
#pragma once

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/auto_combo_edit.h"
#include "core/jobdef/template_rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

struct nodelink_stored_object;
struct stored_object_search_context;
class DistributionSubmitSource;

enum TemplateDialogId : int {
    IDD_TEMPLATE = 229,
    IDC_TEMPLATE_LOCATION = 22008,
    IDC_TEMPLATE_NAME = 1234,
    IDC_TEMPLATE_LIST = 1217,
    IDC_TEMPLATE_UPDATE = 22011,
    IDC_TEMPLATE_COPY = 22010,
    IDC_TEMPLATE_RENAME = 22009,
    IDC_TEMPLATE_REMOVE = 1273,
    IDC_TEMPLATE_SUBMIT = 22007,
    IDC_TEMPLATE_HELP = 22012,
    IDC_TEMPLATE_COUNT = 1241,
    IDI_TEMPLATE = 337,
    IDS_TEMPLATE_OFFLINE = 57358,
};

// The list's image strip, by name: its number is the executive summary's.
inline constexpr const char* kTemplateKindsBitmap = "TemplateKinds";
// The images of the strip.
enum : int { kDistributionTemplateImage = 2, kReplicationTemplateImage = 3 };
// The template dialog's help topic.
inline constexpr int kTemplateHelpContext = 24;

// What the template dialog needs of a distribution document.
class ADMINCONSOLE_API TemplateDistribution {
  public:
    virtual ~TemplateDistribution() = default;
    virtual BOOL LoadTemplate(uint32_t objectKind, const char* name) = 0;
    virtual BOOL SaveTemplate(uint32_t objectKind, const char* name, BOOL replacing,
                              uint32_t oldObjectKind) = 0;
    // The distribution job dialog set up for a template update (mode 145)
    // and run: its result, IDCANCEL when the set-up refused.
    virtual int RunTemplateUpdate(const CString& name, wxWindow* parent) = 0;
    // The document as submission reads it.
    virtual DistributionSubmitSource* SubmitSource() = 0;
};
using TemplateDistributionFactory = std::function<std::unique_ptr<TemplateDistribution>()>;
// Installs the factory; the one in place before.
ADMINCONSOLE_API TemplateDistributionFactory
SetTemplateDistributionFactory(TemplateDistributionFactory factory);

// The console's template location preference (the preferences document's
// two values), which the dialog starts from and writes back.
ADMINCONSOLE_API TemplatePlace GetTemplatePlacePreference();
ADMINCONSOLE_API void SetTemplatePlacePreference(TemplatePlace place);

class ADMINCONSOLE_API CTemplateDialog : public ui::Dialog {
  public:
    explicit CTemplateDialog(wxWindow* parent = nullptr);
    ~CTemplateDialog() override;

    int m_mode = kTemplateSaveMode;
    CString m_name;
    int m_type = 0;
    CString m_count_text;
    int m_overwrite = 0;
    int m_old_type = -1;
    int m_show_distribution = 1;
    int m_on_controller = 0;
    int m_common = 0;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    BOOL FillList();
    // The kind of the first row named `name` (letter case aside).
    BOOL FindTemplate(const CString& name, int& kind) const;
    BOOL CheckTemplateName(const CString& name);
    // The name of the listed template `name` finds, as it is stored.
    CString ListedName(const CString& name) const;

    wxListCtrl* List() const;
    TemplatePlace Place() const { return {m_on_controller != 0, m_common != 0}; }
    // The rows as the rules see them, in list order.
    std::vector<TemplateRow> Rows() const;

    // The handlers, callable by tests as the buttons call them.
    void OnSelchangeComboTemplateLocation();
    void OnButtonTemplateUpdate();
    BOOL TemplateRenameCopy(BOOL bRename);
    void OnButtonRemove();
    void OnButtonSubmit();
    void OnButtonHelpTemplate();
    void HandleSelected();

  private:
    void InitCombo();
    void SetEditList();
    void CloseEnumerations();
    BOOL AppendEntries(stored_object_search_context* enumeration);
    void SortList();
    void SelectRow(int index, bool focusList);
    void FocusName();
    std::vector<long> SelectedRows() const;
    const nodelink_stored_object* EntryOf(long row) const;
    BOOL DeleteTemplate(uint32_t kind, const CString& name);
    BOOL StoreCopy(int kind, const CString& newName, int overwrittenKind);

    void OnListItem(wxListEvent& event);
    void OnListActivated(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnAutoComplete(wxCommandEvent& event);
    void OnNameChange(wxCommandEvent& event);
    void OnUpdateButtons(wxUpdateUIEvent& event);

    stored_object_search_context* m_enum = nullptr;
    stored_object_search_context* m_j5_enum = nullptr;
    // The entries the rows point at, freed with the enumerations.
    std::vector<nodelink_stored_object*> entries_;
    CACEdit m_edit;
    std::unique_ptr<wxImageList> images_;
    bool initialised_ = false;
};
