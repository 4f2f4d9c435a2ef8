// Runs a job's Files page: an Include tab and an Exclude tab over one shared base, plus the filter
// options below them. On opening, a tab attaches its controls, reads its keys from the document's
// conf_handle, picks the old or new list layout from the connection, and fills the list. Leaving
// the page validates the tabs; OnOK has the tabs write their keys to that same handle before the
// page writes its options. The list has to be attached before it is styled, and styled before Init
// and AddData. In view-only mode controls are disabled, except the tab control and the lists,
// which turn read-only.
#define GUI_ASSERT_CAPTION "Files"

#include "jobdef/files_prop.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include "baselib/debug.h"
#include "baselib/string_lists.h"
#include "core/jobdef/job_page_keys.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_fields.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/option_page_support.h"
#include "jobdef/replication_doc.h"
#include "shell/cb_index.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "shell/window_layout.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

// InitBrowserRootDirectory reads this key through the distribution's handle; the job's handle is
// not asked for it.
constexpr int32_t kSprdSourceDirectory = 101;  // of the distribution's own file

// The list ends at 119 (15 + 104) to leave room for the two check boxes at 123 and 136. The
// Exclude tab has no such boxes, so its list runs on to 145.
constexpr ui::ControlSpec kIncludeControls[] = {
    {IDC_INCLUDE_LABEL, ControlKind::Static, "Distribute only:", true, 0, {7, 5, 120, 8}},
    {IDC_INCLUDE_LIST, ControlKind::List, "", true, 1, {7, 15, 238, 104}},
    {IDC_INCLUDE_BROWSE, ControlKind::PushButton, "Browse", true, 2, {250, 15, 16, 14}},
    {IDC_INCLUDE_ADD, ControlKind::PushButton, "Add", true, 3, {250, 33, 16, 14}},
    {IDC_INCLUDE_REMOVE, ControlKind::PushButton, "Remove", true, 4, {250, 51, 16, 14}},
    {IDC_ALL_FILES,
     ControlKind::CheckBox,
     "&Distribute all directories and files",
     true,
     5,
     {7, 123, 200, 10}},
    {IDC_INCLUDE_RECURSIVE,
     ControlKind::CheckBox,
     "Distribute Re&cursively",
     true,
     6,
     {7, 136, 200, 10}},
};
constexpr ui::DialogTemplate kIncludeTemplate{IDD_TAB_INCLUDE, "Include", 272, 150,
                                              kIncludeControls};

constexpr ui::ControlSpec kExcludeControls[] = {
    {IDC_EXCLUDE_LABEL, ControlKind::Static, "Exclude only:", true, 0, {7, 5, 120, 8}},
    {IDC_EXCLUDE_LIST, ControlKind::List, "", true, 1, {7, 15, 238, 130}},
    {IDC_EXCLUDE_BROWSE, ControlKind::PushButton, "Browse", true, 2, {250, 15, 16, 14}},
    {IDC_EXCLUDE_ADD, ControlKind::PushButton, "Add", true, 3, {250, 33, 16, 14}},
    {IDC_EXCLUDE_REMOVE, ControlKind::PushButton, "Remove", true, 4, {250, 51, 16, 14}},
};
constexpr ui::DialogTemplate kExcludeTemplate{IDD_TAB_EXCLUDE, "Exclude", 272, 150,
                                              kExcludeControls};

// The tab area is declared as a plain Static; m_tab is attached to it by DDX_Control. The two
// check boxes come last inside the group box, so the group can be cut from below when both are
// hidden.
constexpr ui::ControlSpec kFilesControls[] = {
    {IDC_FILES_TAB, ControlKind::Static, "", true, 0, {7, 7, 280, 168}},
    {IDC_FILTER_OPTIONS_GROUP, ControlKind::GroupBox, "Filter Options", true, 1, {7, 179, 280, 56}},
    {IDC_DUPLICATE_NAMES_LABEL,
     ControlKind::Static,
     "&Handling duplicate file names:",
     true,
     2,
     {14, 193, 110, 8}},
    {IDC_DUPLICATE_NAMES, ControlKind::ComboBox, "", true, 3, {126, 191, 140, 60}},
    {IDC_IGNORE_UNIX_HIDDEN,
     ControlKind::CheckBox,
     "&Ignore Hidden Files on UNIX",
     true,
     4,
     {14, 208, 200, 10}},
    {IDC_IGNORE_WINDOWS_INVALID,
     ControlKind::CheckBox,
     "Ignore &Windows invalid file names",
     true,
     5,
     {14, 221, 200, 10}},
};
constexpr ui::DialogTemplate kFilesTemplate{IDD_FILES_PROP, "Files", 294, 242, kFilesControls};

// The position is the value: DDX_CBIndex exchanges the index, so "Error exit" is 0 and "Select
// oldest" is 2. Reordering these texts would change what an already stored choice means.
constexpr const wchar_t* kDuplicateChoices[] = {L"Error exit", L"Select newest", L"Select oldest",
                                                L"Select lexicographic first",
                                                L"Select lexicographic last"};

wxWindow* Item(wxWindow* window, int id) {
    return FindDialogItem(window, id);
}

// An id without a control is passed over silently, here and in EnableId.
void ShowId(wxWindow* window, int id, bool show) {
    if (wxWindow* item = Item(window, id)) item->Show(show);
}

void EnableId(wxWindow* window, int id, bool enable) {
    if (wxWindow* item = Item(window, id)) item->Enable(enable);
}

// Editing is deferred until the current event has been handled, because the caller is still inside
// a data exchange that is about to fail. The call is queued on the list itself, whose pending
// events are dropped with it, so the captured reference does not outlive the list.
void StartEditing(CFilesListCtrl& list, int row, int column) {
    list.CallAfter([&list, row, column] { list.EditSubItem(row, column); });
}

// Windows stands in when there is no document, so that FileSpecSeparator still gets a platform.
int ControllerPlatformOf(const CReplicationDoc* document) {
    return document != nullptr ? document->m_controller_platform : kPlatformWindows;
}

}  // namespace

void DDV_FileSpecification(ui::DataExchange* pDX, int listId, CFilesListCtrl& list,
                           wxWindow* page) {
    // Loading exchanges and old-form lists leave here: the checks below read columns 0 and 1 as
    // the non-recursive and recursive parts, which holds for the new layout alone.
    if (!pDX->m_bSaveAndValidate || !list.HasTwoTextColumns() || !list.HasComboColumn()) return;
    // Searching from -1 gives the first selected row, or -1 when none is selected, and then
    // nothing is checked.
    const long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    const wchar_t separator = list.GetFolderSeparator();
    const CString nonRecursive = list.GetItemText(row, 0);
    const CString recursive = list.GetItemText(row, 1);
    // The slash is refused under a backslash separator only: "src/a" fails there and passes under
    // '/'. The reverse case is not tested, and a backslash is a legal character in a Unix file
    // name.
    if (separator == L'\\' && nonRecursive.find(L'/') != CString::npos) {
        DisplayString(page,
                      CString::Format(L"Incorrect file specification <%s>, \nThe current file "
                                      L"specification should have only [%c] as a folders "
                                      L"separator.\n('\\' for Windows or '/' for Unix %s).\n ",
                                      nonRecursive, separator, ReplaceTextJ5ToQMT("Center")),
                      "Utilities", MB_OK | MB_ICONEXCLAMATION);
        // The edit is queued before Fail, so it is pending even if Fail leaves this function at
        // once.
        StartEditing(list, static_cast<int>(row), 0);
        pDX->Fail();
    }
    if (separator == L'\\' && recursive.find(L'/') != CString::npos) {
        DisplayString(page,
                      CString::Format(L"Incorrect file specification <%s>, \nFile specification "
                                      L"should have only [%c] as a folders separator.\n('\\' for "
                                      L"Windows or '/' for Unix).\n ",
                                      recursive, separator),
                      "Utilities", MB_OK | MB_ICONEXCLAMATION);
        StartEditing(list, static_cast<int>(row), 1);
        pDX->Fail();
    }
    // With a backslash separator, "src" beside "*.c" is questioned, while "src\" beside "*.c"
    // passes. A row with one part empty passes too, and the emptiness test also keeps Last() away
    // from an empty string.
    if (!nonRecursive.empty() && !recursive.empty() && nonRecursive.Last() != separator) {
        int answer = DisplayString(
            page,
            CString::Format(L"Incorrect file specification <%s>, \nnon-recursive part should end "
                            L"with a folder separator [%c].\n('\\' for Windows or '/' for "
                            L"Unix)\nPress OK to edit non-recursive part.\nPress Cancel to "
                            L"delete non-recursive part.\n ",
                            nonRecursive, separator),
            "Utilities", MB_OKCANCEL | MB_ICONEXCLAMATION);
        // Cancel empties the non-recursive part and returns without Fail, so the exchange goes on
        // with the recursive part alone. Otherwise the cell is opened for editing and the exchange
        // fails.
        if (answer == IDCANCEL) {
            list.SetItem(row, 0, CString());
            return;
        }
        StartEditing(list, static_cast<int>(row), 0);
        pDX->Fail();
    }
    (void)listId;
}

// ---- Both tabs ----

CFilesTab::CFilesTab(const ui::DialogTemplate& dialogTemplate, const char* caption,
                     const char* traceName)
    : CTabPageES(dialogTemplate), caption_(caption), traceName_(traceName) {}

BOOL CFilesTab::UsesNewForm() const {
    return UsesNewFilterForm(GetCommunication());
}

// Null stands for a missing document as well as a missing context, so callers need a single test.
// A non-null result also proves that m_document is set.
conf_handle* CFilesTab::Handle() const {
    if (m_document == nullptr || m_document->m_context == nullptr) return nullptr;
    return m_document->m_context->GetHandle();
}

// The list is attached last but before the check, which reads its rows. OnInitDialog calls this on
// its own with a loading exchange just to attach the controls; later it runs as part of
// UpdateData.
void CFilesTab::ExchangeListAndButtons(ui::DataExchange& dx, int listId, int browseId, int addId,
                                       int removeId) {
    DDX_Control(&dx, browseId, m_browse);
    DDX_Control(&dx, addId, m_add);
    DDX_Control(&dx, removeId, m_remove);
    DDX_Control(&dx, listId, m_list);
    // Controllers for which IsFileSpecNoCheckVersion holds get their specifications unchecked.
    if (!IsFileSpecNoCheckVersion(GetCommunication()))
        DDV_FileSpecification(&dx, listId, m_list, this);
}

// The kSortList constants are the names by which the list knows its buttons;
// InitBrowserRootDirectory uses the same kSortListBrowse to turn browsing off.
void CFilesTab::AttachButtons(const char* itemName) {
    m_list.AttachButton(&m_remove, kSortListRemove, itemName);
    m_list.AttachButton(&m_add, kSortListAdd, itemName);
    m_list.AttachButton(&m_browse, kSortListBrowse, itemName);
}

// A distribution takes precedence over the document. Three outcomes reach SetBrowseRoot: a root to
// browse, an empty root that is still browsable, which OnBrowse answers with a message, and not
// browsable, which OnBrowse ignores silently.
void CFilesTab::InitBrowserRootDirectory() {
    CString root;
    BOOL browsable = TRUE;
    if (m_distribution != nullptr) {
        conf_handle* distribution = m_distribution->DistributionHandle();
        GUI_ASSERT_QUIT(distribution != nullptr);
        if (!ReadConfText(distribution, kSprdSourceDirectory, root)) {
            DisplayString(this, "Error in retrieving distribution source directory.", caption_,
                          MB_OK | MB_ICONERROR);
            // A failed read is not fatal: the tab stays usable with an empty root, and
            // specifications can still be typed.
            root.clear();
        }
    } else if (m_document != nullptr) {
        if (m_document->m_is_upload) {
            root = m_document->m_source_dir;
        } else {
            // A download's source is on the satellite: nothing to browse on
            // the controller.
            browsable = FALSE;
            // The button is touched only once it has a window. The list is told separately,
            // because it keeps its own record of the buttons.
            if (m_browse.GetHandle() != nullptr) m_browse.Enable(false);
            m_list.EnableButton(kSortListBrowse, FALSE);
        }
    }
    m_list.SetBrowseRoot(root, browsable);
    new_dbg_str(kConsoleTraceMask, "%s:: source dir is [%s]\n", traceName_,
                CStringToUTF8(root).c_str());
}

// Needs the controls attached, since it may disable the browse button. newForm_ keeps the form the
// list is being built for, so the rest of OnInitDialog does not ask the connection again.
void CFilesTab::SetUpList(BOOL newForm) {
    newForm_ = newForm;
    m_list.SetFolderSeparator(
        FileSpecSeparator(GetCommunication(), ControllerPlatformOf(m_document)));
    InitBrowserRootDirectory();
}

void CFilesTab::OnBrowse(const char* title) {
    if (!m_list.IsBrowsable()) return;
    // Reached when the root could not be read, is blank in the document, or when the tab has
    // neither a distribution nor a document.
    if (m_list.GetBrowseRoot().empty()) {
        DisplayString(this, "Unable to browse.\nSource directory was not defined.\n", caption_,
                      MB_OK | MB_ICONERROR);
        return;
    }
    m_list.Browse(m_list.GetBrowseRoot(), title, -1, -1, kFilesBrowseOptions);
}

// The operator sees the error first, then the whole sheet is cancelled, as a tab without its keys
// must not be saved. The callers return FALSE right after.
void CFilesTab::FailInit() {
    CheckError(this, GuiFormat(5), caption_, TRUE, MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(this);
}

// Cancels the sheet after a failed write. It returns normally, so callers can still release the
// lists they hold.
void CFilesTab::FailSave() {
    CheckError(this, GuiFormat(19, "job"), caption_, TRUE, MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(this);
}

// The selection matters beyond focus: DDV_FileSpecification checks the selected row, so a filled
// list starts with one. An empty list leaves the focus where it was.
void CFilesTab::FocusFirstRow() {
    if (m_list.GetItemCount() == 0) return;
    m_list.SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list.SetFocus();
}

// ---- Include tab ----

CTabInclude::CTabInclude() : CFilesTab(kIncludeTemplate, "Include Tab", "tab_include") {
    // Adds a blank row for the operator to fill in; rows left blank are dropped by
    // RemoveEmptyLines in OnOK.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.Add(CString()); }, IDC_INCLUDE_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.RemoveSelected(); }, IDC_INCLUDE_REMOVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse("Select Include File Specification"); },
        IDC_INCLUDE_BROWSE);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            // Brings the new check state into m_all_files, which ApplyAllFiles reads.
            UpdateData(TRUE);
            ApplyAllFiles();
        },
        IDC_ALL_FILES);
}

// The check boxes go first, so m_all_files and m_recursive are already current if the file
// specification check then fails the exchange.
void CTabInclude::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_ALL_FILES, m_all_files);
    DDX_Check(&dx, IDC_INCLUDE_RECURSIVE, m_recursive);
    ExchangeListAndButtons(dx, IDC_INCLUDE_LIST, IDC_INCLUDE_BROWSE, IDC_INCLUDE_ADD,
                           IDC_INCLUDE_REMOVE);
}

// The order is attach, read the keys, style and fill the list, set the enabled state, then show
// the members. A failed read cancels the sheet before the list is built.
BOOL CTabInclude::OnInitDialog() {
    FunctionTrace trace("CTabInclude::OnInitDialog()");
    {
        // Attaches the controls only. A full UpdateData(FALSE) here would show the members'
        // initial zeros, as the keys have not been read yet.
        ui::DataExchange dx(this, FALSE);
        ExchangeListAndButtons(dx, IDC_INCLUDE_LIST, IDC_INCLUDE_BROWSE, IDC_INCLUDE_ADD,
                               IDC_INCLUDE_REMOVE);
    }
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_bViewOnly = m_document->m_view_only;
    IncludeKeys keys;
    if (!ReadIncludeKeys(handle, keys)) {
        new_dbg_str(kConsoleTraceMask,
                    "CTabInclude::OnInitDialog:: Error conf_get_(string/int/bool)_field_by_const "
                    "%s\n",
                    "include keys");
        FailInit();
        return FALSE;
    }
    m_all_files = keys.allFiles;
    m_recursive = keys.recursive;
    m_specifications = keys.specifications;
    SetUpList(UsesNewForm());
    AttachButtons("an include file specification");
    if (newForm_) {
        new_dbg_str(kConsoleTraceMask,
                    "CTabInclude::OnInitDialog:: 2 columns for m_include_list\n");
        // Init builds the columns for the style in force, so the style is set first and the rows
        // are added after both.
        m_list.SetListStyle(se2Columns | se3ColumnCombo | seToolTips | seGridLines);
        m_list.Init();
        // With the all-files option on, the new-form list starts empty even if parts are stored. A
        // failed fill is traced and the tab still opens.
        if (!m_all_files && !m_list.AddData(keys.nonRecursive, keys.recursiveParts)) {
            new_dbg_str(kConsoleTraceMask,
                        "tab_include::CTabInclude::OnInitDialog() - error "
                        "m_include_list.AddData\n");
        }
        // In this form recursion is stated per row by the Recursive column, so the one check box
        // for the whole list has no role.
        ShowId(this, IDC_INCLUDE_RECURSIVE, false);
    } else {
        new_dbg_str(kConsoleTraceMask, "CTabInclude::OnInitDialog:: old form for m_include_list\n");
        m_list.SetListStyle(seLabelEdit);
        m_list.Init();
        CStringArray specifications;
        // The old form keeps its specifications in a single string; it is split into rows here and
        // joined again with commas in OnOK.
        CString_to_CStringArray(m_specifications, specifications);
        m_list.AddData(specifications, m_recursive);
    }
    ApplyAllFiles();
    // A job's tabs take the edition's words even under J5 ("Distribute"
    // names a distribution's work, not a job's).
    ReplaceWindowChildrenTextJ5ToQMT(this, m_distribution == nullptr ? TRUE : FALSE);
    FocusFirstRow();
    UpdateData(FALSE);
    return TRUE;
}

// Called at opening and after each click on the all-files box. m_all_files has to be current,
// since the box itself is not consulted.
void CTabInclude::ApplyAllFiles() {
    if (m_bViewOnly) {
        m_list.SetReadOnly();
        // The list is spared from disabling, so its rows can still be scrolled and selected, while
        // SetReadOnly stops edits.
        std::vector<wxWindow*> except{&m_list};
        EnableWindowChildren(this, FALSE, nullptr, &except);
        return;
    }
    const bool listOn = !m_all_files;
    m_list.EnableControl(listOn);
    EnableId(this, IDC_INCLUDE_RECURSIVE, listOn);
    // Comes after EnableControl, so that the browse button of a download job stays off whatever
    // enabling the list does to its buttons.
    if (listOn && !m_list.IsBrowsable()) m_browse.Enable(false);
}

BOOL CTabInclude::ValidatePage() {
    if (m_bViewOnly) {
        new_dbg_str(kConsoleTraceMask,
                    "tab_include::CTabInclude::ValidatePage() - no validation is needed on view "
                    "mode\n");
        return TRUE;
    }
    if (!CTabPageES::ValidatePage()) return FALSE;
    // No rows and no all-files option means a job that transfers nothing. That is allowed, but
    // only after the operator confirms it; Cancel returns FALSE and keeps the page open.
    if (m_list.GetItemCount() == 0 && !m_all_files) {
        wxWindow* box = Item(this, IDC_ALL_FILES);
        // The message quotes the label as it stands on the screen, so it follows any change of
        // wording made by ReplaceWindowChildrenTextJ5ToQMT.
        const CString label = box != nullptr ? box->GetLabel() : CString();
        const CString text = CString::Format(
            L"Note: The option of %s is un-checked, \nand no file specifications were "
            L"added.\nAs a result no files will be transferred.\n\nPress OK to continue.\nPress "
            L"Cancel to edit the Include File Specification.",
            label);
        if (DisplayString(this, text, caption_, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) {
            new_dbg_str(kConsoleTraceMask, "tab_include:: CANCEL The scenario of unchecked.... \n");
            return FALSE;
        }
    }
    return TRUE;
}

void CTabInclude::OnOK() {
    FunctionTrace trace("CTabInclude::OnOK()");
    // A tab without a window was never filled from the keys. Saving it would replace the stored
    // specifications with the members' initial values.
    if (GetHandle() == nullptr) return;
    GUI_ASSERT_QUIT(!m_bViewOnly);
    if (!UpdateData(TRUE)) return;
    conf_handle* handle = Handle();
    GUI_ASSERT_QUIT(handle != nullptr);
    // Has to come before GetData, so that blank rows do not reach the keys.
    m_list.RemoveEmptyLines();
    // The new form is written if the connection calls for it and the list was also built with its
    // combo column. If the two disagree, the old-form branch is taken.
    const BOOL newForm = UsesNewForm() && m_list.HasComboColumn();
    ml_list nonRecursive = nullptr, recursive = nullptr;
    CString specifications;
    if (newForm) {
        if (!m_list.GetData(&nonRecursive, &recursive, 0)) {
            new_dbg_str(kConsoleTraceMask,
                        "tab_include::CTabInclude::OnOK() - error m_include_list.GetData\n");
            return;
        }
    } else {
        CStringArray rows;
        // FALSE has no effect here: GetData filters by the check box column, which the include
        // list's old layout lacks.
        m_list.GetData(rows, FALSE);
        // Rows "a" and "b" become "a,b"; no rows give an empty string.
        for (size_t i = 0; i < rows.size(); ++i) specifications += (i ? L"," : L"") + rows[i];
    }
    // The arguments of the form not in use go along empty: null lists in the old form, an empty
    // string in the new one.
    if (!WriteIncludeKeys(handle, newForm, m_all_files, m_recursive, specifications, nonRecursive,
                          recursive)) {
        new_dbg_str(kConsoleTraceMask,
                    "CTabInclude::OnOK:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    "include keys");
        FailSave();
    }
    // Reached after a failed write as well, so the lists are released on both outcomes.
    ml_free(nonRecursive);
    ml_free(recursive);
}

// ---- Exclude tab ----

CTabExclude::CTabExclude() : CFilesTab(kExcludeTemplate, "Exclude Tab", "tab_exclude") {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.Add(CString()); }, IDC_EXCLUDE_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.RemoveSelected(); }, IDC_EXCLUDE_REMOVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse("Select Exclude File Specification"); },
        IDC_EXCLUDE_BROWSE);
}

// This tab has no values of its own to exchange, just the list and its buttons.
void CTabExclude::DoDataExchange(ui::DataExchange& dx) {
    ExchangeListAndButtons(dx, IDC_EXCLUDE_LIST, IDC_EXCLUDE_BROWSE, IDC_EXCLUDE_ADD,
                           IDC_EXCLUDE_REMOVE);
}

// Follows the include tab's order, without an all-files option: the list stays on unless the
// document is view-only.
BOOL CTabExclude::OnInitDialog() {
    FunctionTrace trace("CTabExclude::OnInitDialog()");
    {
        ui::DataExchange dx(this, FALSE);
        ExchangeListAndButtons(dx, IDC_EXCLUDE_LIST, IDC_EXCLUDE_BROWSE, IDC_EXCLUDE_ADD,
                               IDC_EXCLUDE_REMOVE);
    }
    conf_handle* handle = Handle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_bViewOnly = m_document->m_view_only;
    ExcludeKeys keys;
    if (!ReadExcludeKeys(handle, keys)) {
        new_dbg_str(kConsoleTraceMask,
                    "CTabExclude::OnInitDialog:: Error conf_get_(string/int/bool)_field_by_const "
                    "%s\n",
                    "exclude keys");
        FailInit();
        return FALSE;
    }
    SetUpList(UsesNewForm());
    AttachButtons("an exclude file specification");
    if (newForm_) {
        new_dbg_str(kConsoleTraceMask,
                    "CTabExclude::OnInitDialog:: 2 columns for m_exclude_list\n");
        m_list.SetListStyle(se2Columns | se3ColumnCombo | seToolTips | seGridLines);
        m_list.Init();
        if (!m_list.AddData(keys.nonRecursive, keys.recursiveParts)) {
            new_dbg_str(kConsoleTraceMask,
                        "tab_exclude::CTabExclude::OnInitDialog() - error "
                        "m_exclude_list.AddData\n");
        }
    } else {
        new_dbg_str(kConsoleTraceMask,
                    "CTabExclude::OnInitDialog:: seCheckBox column for m_exclude_list\n");
        m_list.SetListStyle(seCheckBox);
        m_list.Init();
        // The two stored lists share one control. Recursive rows get a checked box and the others
        // an unchecked one, and OnOK separates them again by that box.
        m_list.AddData(keys.recursiveExclude, TRUE);
        m_list.AddData(keys.exclude, FALSE);
    }
    FocusFirstRow();
    if (m_bViewOnly) {
        m_list.SetReadOnly();
        std::vector<wxWindow*> except{&m_list};
        EnableWindowChildren(this, FALSE, nullptr, &except);
    }
    UpdateData(FALSE);
    return TRUE;
}

void CTabExclude::OnOK() {
    FunctionTrace trace("CTabExclude::OnOK()");
    if (GetHandle() == nullptr) return;
    if (!UpdateData(TRUE)) return;
    GUI_ASSERT_QUIT(!m_bViewOnly);
    conf_handle* handle = Handle();
    GUI_ASSERT_QUIT(handle != nullptr);
    m_list.RemoveEmptyLines();
    const BOOL newForm = UsesNewForm() && m_list.HasComboColumn();
    // The pair changes meaning with the form: non-recursive and recursive parts in the new form,
    // recursive and plain exclusions in the old one.
    ml_list first = nullptr, second = nullptr;
    BOOL written = FALSE;
    if (newForm) {
        if (!m_list.GetData(&first, &second, 0)) {
            new_dbg_str(kConsoleTraceMask,
                        "tab_exclude::CTabExclude::OnOK() - error m_exclude_list.GetData\n");
            return;
        }
        written = WriteExcludeKeys(handle, TRUE, nullptr, nullptr, first, second);
        ml_free(first);
        ml_free(second);
    } else {
        m_list.GetData(&first, TRUE);
        m_list.GetData(&second, FALSE);
        // The plain exclusions go ahead of the recursive ones in this call, hence second before
        // first.
        written = WriteExcludeKeys(handle, FALSE, second, first, nullptr, nullptr);
        // Lists from the single-list GetData are released with Free_Ml, those from the
        // parallel-list GetData above with ml_free. The two must not be exchanged.
        Free_Ml(&first);
        Free_Ml(&second);
    }
    if (!written) {
        new_dbg_str(kConsoleTraceMask,
                    "CTabExclude::OnOK:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    "exclude keys");
        FailSave();
    }
}

// ---- Files page ----

CFilesProp::CFilesProp() : CJobPage(kFilesTemplate) {}

CFilesProp::~CFilesProp() = default;

// Covers the page's own controls; the tabs exchange their data separately, when they validate or
// save.
void CFilesProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_FILES_TAB, m_tab);
    DDX_Check(&dx, IDC_IGNORE_UNIX_HIDDEN, m_ignore_unix_hidden);
    DDX_Check(&dx, IDC_IGNORE_WINDOWS_INVALID, m_ignore_windows_invalid);
    DDX_CBIndex(&dx, IDC_DUPLICATE_NAMES, m_duplicate_names);
}

BOOL CFilesProp::OnInitDialog() {
    FunctionTrace trace("CFilesProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    GUI_ASSERT_RET(m_document != nullptr && m_document->m_context != nullptr, FALSE);
    conf_handle* handle = m_document->m_context->GetHandle();
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_view_only = m_document->m_view_only;
    FilesPageOptions options;
    if (!ReadFilesPageOptions(handle, options)) {
        new_dbg_str(kConsoleTraceMask,
                    "CFilesProp::OnInitDialog:: Error conf_get_(string/int/bool)_field_by_const "
                    "%s\n",
                    "filter options");
        CheckError(this, GuiFormat(5), "Files", TRUE, MB_OK | MB_ICONERROR, FALSE);
        PostCancelToSheet(this);
        return FALSE;
    }
    m_duplicate_names = options.duplicateNames;
    m_ignore_unix_hidden = options.ignoreUnixHidden;
    m_ignore_windows_invalid = options.ignoreWindowsInvalid;
    // The choices must be in the box before UpdateData(FALSE) below, which selects one by index.
    if (auto* combo = dynamic_cast<wxComboBox*>(Item(this, IDC_DUPLICATE_NAMES))) {
        for (const wchar_t* choice : kDuplicateChoices) combo->Append(choice);
    }
    {
        // Attaches the tab control alone, because AddTab needs it before the remaining controls
        // are loaded.
        ui::DataExchange dx(this, FALSE);
        DDX_Control(&dx, IDC_FILES_TAB, m_tab);
    }
    // The document is set before the tab is added, as the tab's OnInitDialog gives up without a
    // handle.
    m_include.SetDocument(m_document);
    m_tab.AddTab("Include", 0, &m_include);
    m_exclude.SetDocument(m_document);
    m_tab.AddTab("Exclude", 1, &m_exclude);
    ApplyLayout();
    if (m_view_only) {
        // The tab control stays enabled so that both tabs can still be looked at; they disable
        // their own controls.
        std::vector<wxWindow*> except{&m_tab};
        EnableWindowChildren(this, FALSE, nullptr, &except);
    }
    UpdateData(FALSE);
    // Asking the include tab is enough, because SetDistribution gives both tabs the same pointer.
    ReplaceWindowChildrenTextJ5ToQMT(this, m_include.m_distribution == nullptr ? TRUE : FALSE);
    return TRUE;
}

// Must be called before the page is initialised: the tabs consult the pointer in their
// OnInitDialog to choose the browsing root.
void CFilesProp::SetDistribution(const JobPageDistribution* distribution) {
    m_include.SetDistribution(distribution);
    m_exclude.SetDistribution(distribution);
}

// The combo box's height serves as the measure of one hidden check box row. A height of 21 takes
// 42 off the group; without the combo box the group keeps its size.
void CFilesProp::ShortenFilterGroup() {
    wxWindow* combo = Item(this, IDC_DUPLICATE_NAMES);
    const int height = combo != nullptr ? GetWindowHeight(combo) : 0;
    DeflateWindow(this, IDC_FILTER_OPTIONS_GROUP, 0, 0, 0, 2 * height);
}

// A Unix-to-Windows job shows both boxes, a job with just a Unix target shows the hidden-files
// box, and other jobs show neither. The Windows box therefore never appears alone, and the group
// is shortened only when both are gone.
void CFilesProp::ApplyLayout() {
    const bool windowsInvalid = m_document->m_unix_to_windows != 0;
    const bool unixHidden = windowsInvalid || m_document->m_target_unix != 0;
    ShowId(this, IDC_IGNORE_WINDOWS_INVALID, windowsInvalid);
    ShowId(this, IDC_IGNORE_UNIX_HIDDEN, unixHidden);
    if (!windowsInvalid && !unixHidden) ShortenFilterGroup();
}

// The page's own exchange comes first, then the exclude tab, then the include tab. The first
// failure stops the rest, so the question about an empty include list is not asked while an
// exclude row is wrong.
BOOL CFilesProp::OnKillActive() {
    if (m_view_only) return CPropertyPageLarge::OnKillActive();
    if (!UpdateData(TRUE)) return FALSE;
    if (!m_exclude.ValidatePage() || !m_include.ValidatePage()) return FALSE;
    return CPropertyPageLarge::OnKillActive();
}

void CFilesProp::OnOK() {
    FunctionTrace trace("CFilesProp::OnOK()");
    if (!UpdateData(TRUE)) return;
    // Tabs save themselves into the shared handle first; one that has no window is left out.
    if (m_exclude.GetHandle() != nullptr) m_exclude.OnOK();
    if (m_include.GetHandle() != nullptr) m_include.OnOK();
    if (m_view_only) return;
    GUI_ASSERT_QUIT(m_document != nullptr && m_document->m_context != nullptr);
    conf_handle* handle = m_document->m_context->GetHandle();
    GUI_ASSERT_QUIT(handle != nullptr);
    // The values fill the structure by position: duplicate names, Unix hidden files, Windows
    // invalid names.
    FilesPageOptions options{m_duplicate_names, m_ignore_unix_hidden, m_ignore_windows_invalid};
    if (!WriteFilesPageOptions(handle, options)) {
        new_dbg_str(kConsoleTraceMask,
                    "CFilesProp::OnOK:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    "filter options");
        CheckError(this, GuiFormat(19, "job"), "Files", TRUE, MB_OK | MB_ICONERROR, FALSE);
        PostCancelToSheet(this);
        return;
    }
    // The base class is told only after the options have been written.
    CPropertyPageLarge::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// Addresses are handed over here; the templates are constants at namespace scope and last as long
// as the program.
const ui::CataloguedTemplates g_catalogued_templates{&kIncludeTemplate, &kExcludeTemplate,
                                                     &kFilesTemplate};
}  // namespace
