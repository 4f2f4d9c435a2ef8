/*
 * Runs the wizard's edge list page and the sheet that holds all the pages. On the edge page a
 * typed or picked name passes through m_edge, is judged against the rows already shown, and is
 * then kept only as a row of the list control until StoreIntoSheet copies the rows to the sheet.
 * The sheet creates its window once and runs it modally. GetWizardResults then merges values read
 * from the pages with those held by the sheet, so it gives full answers only after the pages have
 * stored theirs.
 */
#include "jobdef/new_job_sheet.h"

#include <wx/combobox.h>

#include <vector>

#include "controls/resource_loader.h"
#include "core/shell/console_globals.h"
#include "shell/check_error.h"
#include "shell/console_titles.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

constexpr const char* kEdgesCaption = "Wizard Distribution Tab";

}  // namespace

// ---- CWizDistributionEdgesPage ---------------------------------------------

CWizDistributionEdgesPage::CWizDistributionEdgesPage()
    : CWizPage(kWizDistributionEdges, IDC_WIZ_TARGET_HEADER, 331) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_WIZ_EDGES_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_WIZ_EDGES_REMOVE);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent& event) {
            UpdateEdgeButtons();
            event.Skip();
        },
        IDC_WIZ_TARGET_EDGE);
    // UpdateEdgeButtons reads the name back from the field's text, so the picked entry is written
    // there first. ChangeValue sends no text event, so the handler above does not run a second
    // time for the same pick.
    Bind(
        wxEVT_COMBOBOX,
        [this](wxCommandEvent& event) {
            auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_WIZ_TARGET_EDGE));
            if (combo != nullptr && event.GetSelection() >= 0) {
                m_edge = combo->GetString(static_cast<unsigned>(event.GetSelection()));
                combo->ChangeValue(m_edge);
            }
            UpdateEdgeButtons();
        },
        IDC_WIZ_TARGET_EDGE);
    Bind(wxEVT_LIST_END_LABEL_EDIT, &CWizDistributionEdgesPage::OnEndLabelEdit, this,
         IDC_WIZ_EDGES_LIST);
    Bind(
        wxEVT_LIST_KEY_DOWN,
        [this](wxListEvent& event) {
            // Delete goes through OnRemove, so it asks the same question as the Remove button.
            // Other keys are skipped on to the list's own handling.
            if (event.GetKeyCode() == WXK_DELETE) {
                OnRemove();
                return;
            }
            event.Skip();
        },
        IDC_WIZ_EDGES_LIST);
}

wxListCtrl* CWizDistributionEdgesPage::List() const {
    return dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_WIZ_EDGES_LIST));
}

BOOL CWizDistributionEdgesPage::OnInitDialog() {
    CWizPage::OnInitDialog();
    wxListCtrl* list = List();
    GUI_ASSERT_RET(list != nullptr, FALSE);
    // In-place editing needs this style; without it no label edit ends and OnEndLabelEdit is never
    // called.
    list->SetWindowStyleFlag(list->GetWindowStyleFlag() | wxLC_EDIT_LABELS);
    list->InsertColumn(0, "Edges List", wxLIST_FORMAT_LEFT, list->GetClientSize().GetWidth());
    if (auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_WIZ_TARGET_EDGE))) {
        FillSatellitesCombo(combo);
        // With at least one satellite the first is preselected and copied to m_edge, so field and
        // member agree before the first exchange. With none, m_edge stays as it was.
        if (combo->GetCount() > 0) {
            combo->SetSelection(0);
            m_edge = combo->GetString(0);
        }
    }
    return TRUE;
}

void CWizDistributionEdgesPage::DoDataExchange(ui::DataExchange& dx) {
    DDX_CBString(&dx, IDC_WIZ_TARGET_EDGE, m_edge);
}

BOOL CWizDistributionEdgesPage::OnSetActive() {
    CWizPage::OnSetActive();
    UpdateEdgeButtons();
    return TRUE;
}

CStringArray CWizDistributionEdgesPage::Rows() const {
    CStringArray rows;
    if (wxListCtrl* list = List()) {
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.push_back(list->GetItemText(row));
    }
    return rows;
}

// Adds the row count to the base page's fields, so the button rules can depend on how many edges
// are listed. A missing list counts as 0 rows.
WizardPageFields CWizDistributionEdgesPage::Fields() const {
    WizardPageFields fields = CWizPage::Fields();
    wxListCtrl* list = List();
    fields.edgeRows = list != nullptr ? list->GetItemCount() : 0;
    return fields;
}

// Call this after each change to the field or the list: it refreshes m_edge, the Add button and
// the sheet's buttons together. Add is enabled for any text, even a single blank, which is why
// OnAdd still has to sort out names made only of spaces.
void CWizDistributionEdgesPage::UpdateEdgeButtons() {
    m_edge = TextOf(IDC_WIZ_TARGET_EDGE);
    if (wxWindow* add = GetDlgItem(IDC_WIZ_EDGES_ADD)) add->Enable(!m_edge.empty());
    UpdateButtons();
}

// Pulls the field into m_edge and lets DecideEdgeAdd choose. The two refusals return early with
// the text left in place for correction, while Nothing and Add go on to refresh the buttons.
void CWizDistributionEdgesPage::OnAdd() {
    UpdateData(TRUE);
    switch (DecideEdgeAdd(Rows(), m_edge)) {
        case EdgeAddResult::Nothing:
            break;
        case EdgeAddResult::Duplicate:
            DisplayString(this, GuiFormat(13, m_edge), kEdgesCaption, MB_OK | MB_ICONEXCLAMATION);
            return;
        case EdgeAddResult::BlanksOnly:
            DisplayString(this, "Cannot add an edge name which has only space/s", kEdgesCaption,
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        case EdgeAddResult::Add: {
            wxListCtrl* list = List();
            // The row count is the index just past the end, so the name is appended: with 3 rows
            // it goes in at index 3. If the insert fails the typed name is kept.
            if (!GUI_ASSERT(list->InsertItem(list->GetItemCount(), m_edge) >= 0)) return;
            m_edge.clear();
            // Writes the emptied m_edge back, which clears the field for the next name.
            UpdateData(FALSE);
            break;
        }
    }
    UpdateEdgeButtons();
}

void CWizDistributionEdgesPage::OnRemove() {
    wxListCtrl* list = List();
    int selected = list->GetSelectedItemCount();
    if (selected > 0) {
        CString question =
            selected == 1
                ? CString("Are you sure you want to delete this edge?")
                : CString::Format("Are you sure you want to delete those <%d> edges?", selected);
        if (DisplayString(this, question, kEdgesCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            for (int i = 0; i < selected; ++i) {
                // The search restarts from the top every time because a deletion shifts the later
                // rows up. With rows 1 and 3 selected, deleting 1 turns the old row 3 into row 2,
                // which the next search finds; a list of indexes gathered beforehand would delete
                // the wrong row.
                long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
                if (row < 0) break;
                list->EnsureVisible(row);
                list->DeleteItem(row);
            }
        }
    }
    UpdateEdgeButtons();
}

// FALSE makes OnEndLabelEdit veto the edit, so both Keep and Duplicate leave the old label. Only a
// successful SetItem gives TRUE.
BOOL CWizDistributionEdgesPage::RenameRow(long row, const CString& text, bool cancelled) {
    switch (DecideEdgeRename(Rows(), text, cancelled)) {
        case EdgeRenameResult::Keep:
            return FALSE;
        case EdgeRenameResult::Duplicate:
            DisplayString(this, GuiFormat(13, text), kEdgesCaption, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        case EdgeRenameResult::Rename:
            return GUI_ASSERT(List()->SetItem(row, 0, text)) ? TRUE : FALSE;
    }
    return FALSE;
}

void CWizDistributionEdgesPage::OnEndLabelEdit(wxListEvent& event) {
    // The list takes the text itself when the edit is allowed; a refusal
    // keeps the old label.
    if (!RenameRow(event.GetIndex(), event.GetLabel(), event.IsEditCancelled())) event.Veto();
}

// Replaces the sheet's whole list, so rows removed after an earlier visit to this page do not
// linger there.
void CWizDistributionEdgesPage::StoreIntoSheet() {
    if (CNewJob* wizard = GetWizard()) wizard->m_edges = Rows();
}

// ---- CNewJob ------------------------------------------------------------------

CNewJob::CNewJob(const CString& caption, wxWindow* parent, int selectPage)
    : ui::PropertySheet(caption, parent, selectPage) {
    m_j5 = IsJ5Console() ? TRUE : FALSE;
    SetWizardMode();
    m_up_down.m_job = kWizUpload;
    m_schedr.m_run_later = m_run_later;
    for (ui::PropertyPage* page : std::vector<ui::PropertyPage*>{
             &m_welcome, &m_up_down, &m_down_source, &m_down_add, &m_down_target, &m_source,
             &m_target, &m_edges_page, &m_target_a, &m_logic, &m_schedr, &m_sched_add,
             &m_jobname}) {
        AddPage(page);
    }
}

CNewJob::~CNewJob() = default;

// Calling it again is harmless: an existing book control means the sheet is already made, so
// DoModal can follow an explicit CreateWizard without binding the key handler twice.
BOOL CNewJob::CreateWizard() {
    if (GetBookCtrl() != nullptr) return TRUE;
    // The system menu's Minimize and Restore: a minimise box.
    SetCreateStyle(wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX);
    if (!CreateSheet()) return FALSE;
    CResourceLoader loader;
    wxIcon icon = loader.LoadIcon(IDI_NEW_JOB_WIZARD, 16, 16, LR_DEFAULTCOLOR);
    if (icon.IsOk()) SetIcon(icon);
    // Enter in a field moves on to the next one instead of pressing Next.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (HandleEnterAsTab(event)) return;
        // Control is excluded because AltGr arrives as Ctrl+Alt on Windows, and a character typed
        // that way must not turn the page. Returning without Skip keeps the handled key from the
        // focused control.
        if (event.AltDown() && !event.ControlDown()) {
            int key = event.GetKeyCode();
            if (key == 'N' || key == 'n') {
                PressWizardNext();
                return;
            }
            if (key == 'B' || key == 'b') {
                PressWizardBack();
                return;
            }
        }
        event.Skip();
    });
    return TRUE;
}

int CNewJob::DoModal() {
    if (!CreateWizard()) return -1;
    return ui::PropertySheet::DoModal();
}

// The global function of the same name turns the raw page values into results, and the leading ::
// keeps this method from calling itself. The answers are then mirrored in the sheet's members.
WizardResults CNewJob::GetWizardResults() {
    WizardPageValues pages;
    pages.jobType = m_up_down.m_job;
    pages.runLater = m_schedr.m_run_later != 0;
    pages.runTime = m_sched_add.m_run_time;
    pages.downSource = m_down_source.m_credentials;
    pages.downSourceDirectory = m_down_add.m_directory;
    pages.downTargetDirectory = m_down_target.m_directory;
    pages.target = m_target.m_credentials;
    pages.sourceDirectory = m_source.m_directory;
    pages.targetDirectory = m_target_a.m_directory;
    WizardResults results = ::GetWizardResults(pages);
    m_job_type = results.jobType;
    m_run_later = results.runLater;
    // A job that runs at once leaves m_start_time as it was.
    if (m_run_later) m_start_time = results.startTime;
    m_edge = results.edge;
    m_user = results.user;
    m_password = results.password;
    m_domain = results.domain;
    m_target_dir = results.targetDir;
    m_source_dir = results.sourceDir;
    // The edges and the synchronization choice come from the sheet's own members, not from the
    // page values gathered above.
    results.edges = m_edges;
    results.synchronization = m_synchronization;
    return results;
}
