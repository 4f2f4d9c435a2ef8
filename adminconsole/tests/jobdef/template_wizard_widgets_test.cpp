// The template dialog over local templates of the test's own installation
// root, with boxes and nested dialogs answered by the hook; and the new-job
// wizard built from its page templates and walked for an upload, a
// download and a distribution, with keys through the X server where the
// rule is about what a person presses.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/clock_picker.h"
#include "controls/hyper_link.h"
#include "controls/small_dialogs.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/job_submission.h"
#include "jobdef/new_job_sheet.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"
#include "jobdef/template_dialog.h"
#include "keytables.h"

namespace {

class TemplateWizardTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as unset. The skip returns from here, before the toolkit or the
        // base fixture is started.
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "no DISPLAY: widget tests need an X server (scripts/test runs them "
                            "under xvfb-run)";
        }
        std::string why;
        // The toolkit has to run before any window is made. If it can't start, the assertion
        // leaves SetUp with the reason in the failure text.
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        // The sort order outlives a dialog, so without this reset a header click in one test would
        // change the row numbers another test relies on.
        SharedTemplateSort() = {};
    }

    // A local upload template named `name`.
    void SaveLocal(const char* name, bool upload = true) {
        // The template is written through the document and not through the dialog under test. The
        // fixed job name is a mark by which a test can recognize the contents after a rename. A
        // failed assertion in this helper ends only the helper, not the test that called it.
        CReplicationDoc doc;
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
        doc.m_is_upload = upload ? 1 : 0;
        doc.m_job_name = "from template";
        ASSERT_TRUE(doc.SaveTemplate(kTemplateLocal, name, FALSE, 0)) << name;
    }

    // Runs the dialog in the hook with `act` on it; the dialog's result.
    int Run(CTemplateDialog& dialog, int mode, const std::function<void(CTemplateDialog&)>& act) {
        dialog.m_mode = mode;
        // The answer is registered before DoModal, which does not return until the dialog is over;
        // `act` runs inside that call. The cast is unchecked and holds because the answer is tied
        // to IDD_TEMPLATE. Capturing by reference is fine here, since `act` outlives the call
        // below.
        hook_.AnswerDialog(IDD_TEMPLATE, [&](ui::Dialog& shown) {
            auto& d = static_cast<CTemplateDialog&>(shown);
            // Buttons are brought up to date first, so that `act` starts from the states a person
            // would see.
            d.UpdateDialogControls();
            act(d);
            // When `act` ends the dialog through OnOK, the tests get IDOK from DoModal and not
            // this value. A result of IDOK therefore shows that the dialog itself accepted the
            // input.
            return -5;
        });
        return dialog.DoModal();
    }
    // The next name dialog gives `name`.
    void AnswerName(const CString& name) {
        // The name is captured by value: the lambda runs after this helper has returned, when a
        // reference to the parameter could be dangling. Call this before the step that opens the
        // name dialog.
        hook_.AnswerDialog(IDD_NEW_EDGE, [name](ui::Dialog& shown) {
            auto& names = static_cast<CNewEdgeDlg&>(shown);
            names.m_strName = name;
            names.EndDialog(IDOK);
            return IDOK;
        });
    }
    // The names come in the order of the rows, so an index into this vector is also a row number
    // for Select.
    static std::vector<CString> Names(CTemplateDialog& d) {
        std::vector<CString> names;
        for (const TemplateRow& row : d.Rows()) names.push_back(row.name);
        return names;
    }
    // Each row is set explicitly, on or off, because the dialog may open with row 0 selected
    // already and a leftover selection would change which buttons are on. HandleSelected then lets
    // the dialog act on the finished selection.
    static void Select(CTemplateDialog& d, const std::vector<long>& rows) {
        wxListCtrl* list = d.List();
        for (long row = 0; row < list->GetItemCount(); ++row) {
            bool on = std::find(rows.begin(), rows.end(), row) != rows.end();
            list->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        d.HandleSelected();
    }
    // The match is exact in letter case. A name that is not there gives -1, which matches no row
    // in Select and so leaves nothing selected.
    static long RowNamed(CTemplateDialog& d, const CString& name) {
        std::vector<CString> names = Names(d);
        auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<long>(at - names.begin());
    }
    // The states are computed on update, so they are refreshed before being read. A control that
    // does not exist reads as disabled.
    static bool Enabled(ui::TemplateHost& d, int id) {
        d.UpdateDialogControls();
        return d.GetDlgItem(id) != nullptr && d.GetDlgItem(id)->IsEnabled();
    }
    // SetValue sends a text event, unlike ChangeValue, so the dialog reacts as it would to typing.
    static void Type(CTemplateDialog& d, const CString& text) {
        static_cast<wxTextCtrl*>(d.GetDlgItem(IDC_TEMPLATE_NAME))->SetValue(text);
    }
    std::vector<CString> Texts() const { return MessagesShown(); }
    // A picture of a window the hook made without showing it.
    static void Screenshot(wxWindow& window, const std::string& name) {
        window.Show();
        // Waits up to five seconds for the window to appear. The next wait has a condition that
        // never holds, so it just runs the event loop for 0.3 seconds and gives the window time to
        // paint.
        ui::testing::RunUntil([&] { return window.IsShownOnScreen(); }, 5);
        ui::testing::RunUntil([] { return false; }, 0.3);
        ui::testing::SaveScreenshot(&window, name);
        window.Hide();
    }
    // A local distribution template: a directory of the J5 template folder.
    void MakeDistributionTemplate(const char* name) {
        // The root must be set before the folder is asked for, as the folder lies under it. The
        // null check comes before the name is put into a std::string, which must not be built from
        // a null pointer.
        ASSERT_EQ(keytables_set_alternative_j5_root_dir(dir_.file("j5").c_str()), 1);
        const char* folder = keytables_get_j5_template_dir();
        ASSERT_NE(folder, nullptr);
        // Missing parent directories are made too. An empty directory is enough for the dialog to
        // list the template.
        std::filesystem::create_directories(std::string(folder) + "/" + name);
    }
    static CString TextOf(ui::TemplateHost& host, int id) {
        // wxTextEntry is a base of text controls and combo boxes alike but not of wxWindow, hence
        // the dynamic cast. A missing control casts to null and reads as empty text.
        auto* entry = dynamic_cast<wxTextEntry*>(host.GetDlgItem(id));
        return entry != nullptr ? CString(entry->GetValue()) : CString();
    }
};

TEST_F(TemplateWizardTest, LoadModeListsLocalTemplatesAndTakesACaseVariantOfARow) {
    SaveLocal("Alpha");
    SaveLocal("beta");
    preferences_->m_TemplateLocation = 1;  // preferred on the controller, but offline
    CTemplateDialog dialog;
    int result = Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Load Template");
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetLabel(), "&Load");
        auto* combo = dynamic_cast<wxChoice*>(d.GetDlgItem(IDC_TEMPLATE_LOCATION));
        // A fatal assertion leaves only this lambda; the checks after Run still execute.
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetCount(), 1u);
        EXPECT_EQ(combo->GetString(0), "Local");
        EXPECT_EQ(Names(d), (std::vector<CString>{"Alpha", "beta"}));
        EXPECT_EQ(d.GetDlgItem(IDC_TEMPLATE_COUNT)->GetLabel(), "Number of templates: 2");
        EXPECT_EQ(d.List()->GetItemText(0, 1), "Replication");
        Screenshot(d, "template_dialog_load");
        // Row 0 is selected at start; a name no row has keeps OK off.
        Type(d, "gamma");
        EXPECT_FALSE(Enabled(d, IDOK));
        // Update depends on the selected row and not on the typed name, so it stays on while OK is
        // off.
        EXPECT_TRUE(Enabled(d, IDC_TEMPLATE_UPDATE));
        Type(d, "BETA");
        EXPECT_TRUE(Enabled(d, IDOK));
        d.OnOK();
    });
    EXPECT_EQ(result, IDOK);
    // Loading hands back the name as typed, though the row reads "beta". Saving over a template,
    // in the next test, gives the listed spelling instead.
    EXPECT_EQ(dialog.m_name, "BETA");
    EXPECT_EQ(dialog.m_type, 256);
    // The preference asked for the controller, but with the console offline the choice falls back
    // to local, and the caller must be told so.
    EXPECT_EQ(dialog.m_on_controller, 0);
    // The offline note came once.
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].Contains("Only local templates are available.")) << Texts()[0];
}

TEST_F(TemplateWizardTest, SaveModeAsksBeforeOverwritingAndRefusesAWindowsName) {
    SaveLocal("Nightly");
    CTemplateDialog dialog;
    int result = Run(dialog, kTemplateSaveMode, [&](CTemplateDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Save Template");
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetLabel(), "&Save");
        Type(d, "");
        EXPECT_FALSE(Enabled(d, IDOK));
        // A local template name follows the Windows rules, so the colon is refused and the dialog
        // stays open for another try.
        Type(d, "bad:name");
        d.OnOK();
        EXPECT_FALSE(d.IsEnded());
        Type(d, "NIGHTLY");
        // The box is modal and is answered inside OnOK, so its answer has to be queued first. No
        // must leave the dialog open with nothing decided.
        hook_.AnswerMessageBox(IDNO);
        d.OnOK();
        EXPECT_FALSE(d.IsEnded());
        hook_.AnswerMessageBox(IDYES);
        d.OnOK();
    });
    EXPECT_EQ(result, IDOK);
    // These two values tell the caller that a template is being replaced and of which kind it was;
    // 256 is the local replication kind.
    EXPECT_EQ(dialog.m_overwrite, 1);
    EXPECT_EQ(dialog.m_old_type, 256);
    // The listed template is the one replaced, whatever letter case was typed.
    EXPECT_EQ(dialog.m_name, "Nightly");
    // The name is read, and checked, as it is typed and again on OK.
    std::vector<CString> texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts[0].StartsWith("file name validation:")) << texts[0];
    // One question for the No and one for the Yes. Only this text is counted, because the refused
    // name may be reported more than once.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), CString("Overwrite Template?")), 2);
}

TEST_F(TemplateWizardTest, RenameRefusesACaseVariantIgnoresTheSameNameAndMovesTheTemplate) {
    SaveLocal("Alpha");
    SaveLocal("Beta");
    CTemplateDialog dialog;
    Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        // The row is looked up by name, so the test does not depend on where the sort puts it.
        Select(d, {RowNamed(d, "Alpha")});
        AnswerName("ALPHA");
        // TRUE renames and FALSE copies. "ALPHA" finds the row being renamed, which counts as an
        // existing template, so the rename is refused.
        d.TemplateRenameCopy(TRUE);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0],
                  "Failed to rename template <Alpha> to <ALPHA>\nA template with the same name "
                  "already exists.");
        // The exact same name is no change: no second message, and the list stays as it was.
        AnswerName("Alpha");
        d.TemplateRenameCopy(TRUE);
        EXPECT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Names(d), (std::vector<CString>{"Alpha", "Beta"}));

        AnswerName("Gamma");
        EXPECT_TRUE(d.TemplateRenameCopy(TRUE));
        // The list is already refreshed when the call returns, with the new name in its sorted
        // position.
        EXPECT_EQ(Names(d), (std::vector<CString>{"Beta", "Gamma"}));
    });
    // Read back through a fresh document after the dialog has closed, which shows that the stored
    // template moved with its contents and not just the text of a row.
    CReplicationDoc moved;
    EXPECT_TRUE(moved.LoadTemplate(kTemplateLocal, "Gamma"));
    EXPECT_EQ(moved.m_job_name, "from template");
}

TEST_F(TemplateWizardTest, CopyOntoTheSameFamilyLeavesOneTemplateHoldingTheCopy) {
    // The two differ in direction, upload against download, so the direction read back at the end
    // tells whose contents survived.
    SaveLocal("Source", true);
    SaveLocal("Target", false);
    CTemplateDialog dialog;
    Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        Select(d, {RowNamed(d, "Source")});
        AnswerName("target");
        hook_.AnswerMessageBox(IDYES);
        EXPECT_TRUE(d.TemplateRenameCopy(FALSE));
        EXPECT_EQ(Texts().back(), "Overwrite existing template?");
        std::vector<CString> names = Names(d);
        // Counted without regard to case, since the row may carry either spelling; what matters is
        // that the two don't stand side by side.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const CString& n) { return n.CmpNoCase("target") == 0; }),
                  1);
        EXPECT_EQ(names.size(), 2u);
    });
    CReplicationDoc copy;
    EXPECT_TRUE(copy.LoadTemplate(kTemplateLocal, "Target"));
    // 1 is the direction of Source. Target was saved with 0, so its old contents are gone.
    EXPECT_EQ(copy.m_is_upload, 1);
}

TEST_F(TemplateWizardTest, RemoveAsksOnceWithTheCountAndSubmitGoesOnAfterAFailure) {
    // Sorted by name the rows are four, one, three, two. Rows 0 to 2 are removed below, which
    // leaves "two".
    for (const char* name : {"one", "two", "three", "four"}) SaveLocal(name);
    CTemplateDialog dialog;
    Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        // A failed submit is reported and the next template still goes.
        fake_.failing = "submit";
        Select(d, {0, 1});
        d.OnButtonSubmit();
        std::vector<CString> texts = Texts();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const CString& text) {
                                    return text.StartsWith("Error in submitting template <");
                                }),
                  2);
        // Two calls for two rows: the first failure did not stop the loop.
        EXPECT_EQ(fake_.callsNamed("submit").size(), 2u);

        Select(d, {0, 1, 2});
        // One answer is queued for three templates, as the question is put once for the whole
        // selection.
        hook_.AnswerMessageBox(IDOK);
        d.OnButtonRemove();
        EXPECT_EQ(Texts().back(), "Are you sure you want to delete those <3> templates?\n");
        EXPECT_EQ(d.List()->GetItemCount(), 1);
        // The count label has to follow the removal: four templates less three.
        EXPECT_EQ(d.GetDlgItem(IDC_TEMPLATE_COUNT)->GetLabel(), "Number of templates: 1");
    });
}

TEST_F(TemplateWizardTest, HeaderClicksSortDescendingFirstAndTheStateOutlivesTheDialog) {
    SaveLocal("b");
    SaveLocal("A");
    SaveLocal("c");
    // Builds the event of a header click by hand and gives it to the list's handler, from where it
    // travels up to the dialog. No mouse is needed and the list need not be visible.
    auto click = [](CTemplateDialog& d, int column) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, IDC_TEMPLATE_LIST);
        event.m_col = column;
        event.SetEventObject(d.List());
        d.List()->GetEventHandler()->ProcessEvent(event);
    };
    CTemplateDialog first;
    Run(first, kTemplateLoadMode, [&](CTemplateDialog& d) {
        EXPECT_EQ(Names(d), (std::vector<CString>{"A", "b", "c"}));
        click(d, 0);
        // The list starts on column 0 ascending, so the first click on that header already turns
        // it round.
        EXPECT_EQ(Names(d), (std::vector<CString>{"c", "b", "A"}));
    });
    CTemplateDialog second;
    Run(second, kTemplateLoadMode, [&](CTemplateDialog& d) {
        // A new dialog object that nobody has clicked yet still lists in descending order, because
        // the order is kept outside the dialog.
        EXPECT_EQ(Names(d), (std::vector<CString>{"c", "b", "A"}));
        click(d, 0);
        EXPECT_EQ(Names(d), (std::vector<CString>{"A", "b", "c"}));
    });
}

TEST_F(TemplateWizardTest, UpdateOpensTheJobDialogInTemplateModeAndSavesOnOk) {
    // Saved as a download, so the update has to open the download dialog; the answer below is
    // registered for that layout's id.
    SaveLocal("Edit me", false);
    CTemplateDialog dialog;
    // Declared outside the lambdas because the job dialog's title is read while it is open and
    // checked after both dialogs are done.
    CString title;
    Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        hook_.AnswerDialog(DownloadDialogLayout().templateId, [&](ui::Dialog& job) {
            title = job.GetTitle();
            auto& definition = static_cast<CReplicationDialog&>(job);
            EXPECT_EQ(definition.GetMode(), 132);
            static_cast<wxTextCtrl*>(job.GetDlgItem(definition.GetLayout().description))
                ->SetValue("changed by update");
            // The hook answers in place of the OK button, so the text just set is carried from the
            // controls to the document by hand before IDOK is returned.
            definition.GetData();
            return IDOK;
        });
        d.OnButtonTemplateUpdate();
    });
    EXPECT_TRUE(title.Contains("Update Template")) << title;
    // Loaded anew from the store, so the check sees what was saved and not what the dialog still
    // holds in memory.
    CReplicationDoc updated;
    ASSERT_TRUE(updated.LoadTemplate(kTemplateLocal, "Edit me"));
    EXPECT_EQ(updated.m_job_description, "changed by update");
}

TEST_F(TemplateWizardTest, TheJobDialogsTemplateButtonSavesALocalTemplate) {
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    CUpReplication upload;
    upload.SetData(JOB_REGULAR, &doc, CString());
    hook_.AnswerDialog(UploadDialogLayout().templateId, [&](ui::Dialog& shown) {
        // The inner answer is queued while the outer dialog is up, before the command that opens
        // the template dialog is sent. Sent first, that command would find no answer waiting.
        hook_.AnswerDialog(IDD_TEMPLATE, [&](ui::Dialog& templates) {
            Type(static_cast<CTemplateDialog&>(templates), "saved from job");
            static_cast<CTemplateDialog&>(templates).OnOK();
            return IDOK;
        });
        shown.SendCommand(IDC_TEMPLATE_BUTTON);
        // The job dialog is cancelled on purpose: the template must be kept even though the job
        // itself is given up.
        return IDCANCEL;
    });
    upload.DoModal();
    CReplicationDoc loaded;
    EXPECT_TRUE(loaded.LoadTemplate(kTemplateLocal, "saved from job"));
    EXPECT_EQ(loaded.m_is_upload, 1);
}

// A distribution document that records what the dialog asks of it.
struct RecordedDistribution : TemplateDistribution {
    // Not owned. The record lives in the test and must outlive the document, which the dialog gets
    // from the factory and may destroy long before the test reads the calls.
    std::vector<std::string>* calls;
    explicit RecordedDistribution(std::vector<std::string>* record) : calls(record) {}
    BOOL LoadTemplate(uint32_t kind, const char* name) override {
        calls->push_back("load " + std::to_string(kind) + " " + name);
        return TRUE;
    }
    BOOL SaveTemplate(uint32_t kind, const char* name, BOOL replacing, uint32_t old) override {
        // Keeps all four arguments in order, so one string comparison covers kind, name, the
        // replacing flag and the old kind.
        calls->push_back("save " + std::to_string(kind) + " " + name + " " +
                         std::to_string(replacing) + " " + std::to_string(old));
        return TRUE;
    }
    int RunTemplateUpdate(const CString& name, wxWindow*) override {
        calls->push_back("update " + name.ToStdString());
        return IDOK;
    }
    // Without a source there are no files to distribute, so a submit of this document fails. The
    // test below uses that as its failing row.
    DistributionSubmitSource* SubmitSource() override { return nullptr; }
};

TEST_F(TemplateWizardTest, DistributionTemplatesAreListedUnderJ5AndReachTheirDocument) {
    SaveLocal("Plain");
    MakeDistributionTemplate("Spread");
    // The directory of "Spread" exists already, but outside the J5 edition the dialog lists just
    // the replication template.
    CTemplateDialog outside;
    Run(outside, kTemplateLoadMode,
        [&](CTemplateDialog& d) { EXPECT_EQ(Names(d), (std::vector<CString>{"Plain"})); });

    g_consoleGlobals.appType = kEditionJ5;
    std::vector<std::string> calls;
    // The setter returns the factory it replaces, which is put back after the run. That matters
    // here because the new one refers to `calls`, a local of this test.
    TemplateDistributionFactory previous = SetTemplateDistributionFactory(
        [&] { return std::make_unique<RecordedDistribution>(&calls); });
    CTemplateDialog dialog;
    int result = Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        ASSERT_EQ(Names(d), (std::vector<CString>{"Plain", "Spread"}));
        EXPECT_EQ(d.List()->GetItemText(1, 1), "Distribution");
        wxListItem image;
        image.SetId(1);
        // The list fills in only the parts of an item that the mask asks for, so the mask must be
        // set before GetItem.
        image.SetMask(wxLIST_MASK_IMAGE);
        d.List()->GetItem(image);
        EXPECT_EQ(image.GetImage(), kDistributionTemplateImage);

        Select(d, {1});
        d.OnButtonTemplateUpdate();
        // The order is the rule: load, let the user edit, and save when the edit ends with IDOK.
        // 268435456 is 0x10000000, the local distribution kind. The save passes 1 for replacing
        // and the same kind as the old one, since the template goes over itself.
        EXPECT_EQ(calls, (std::vector<std::string>{"load 268435456 Spread", "update Spread",
                                                   "save 268435456 Spread 1 268435456"}));
        // Its submit fails (the document gives no files): reported, and the
        // replication template is still submitted.
        Select(d, {0, 1});
        d.OnButtonSubmit();
        // Just the replication template reaches the submit call; the distribution one fails before
        // it.
        EXPECT_EQ(fake_.callsNamed("submit").size(), 1u);
        EXPECT_TRUE(Texts().back().StartsWith("Error in submitting template <Spread>"))
            << Texts().back();

        // Nothing is typed: selecting the single row is enough to give the dialog its name and
        // kind for OK.
        Select(d, {1});
        d.OnOK();
    });
    SetTemplateDistributionFactory(previous);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_type, 0x10000000);
    EXPECT_EQ(dialog.m_name, "Spread");
}

TEST_F(TemplateWizardTest, WithoutTheDistributionDocumentItsTemplatesOnlyReport) {
    g_consoleGlobals.appType = kEditionJ5;
    MakeDistributionTemplate("Spread");
    // With no factory the dialog can't get a document for this family. It must say so in one
    // message instead of opening an editor.
    TemplateDistributionFactory previous = SetTemplateDistributionFactory(nullptr);
    CTemplateDialog dialog;
    Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        Select(d, {0});
        // The one template listed is a distribution template, so row 0 leads to the factory that
        // has been taken away.
        d.OnButtonTemplateUpdate();
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_TRUE(Texts()[0].Contains("distribution document")) << Texts()[0];
        // Removing needs no document: the container goes.
        hook_.AnswerMessageBox(IDOK);
        d.OnButtonRemove();
        std::vector<jobtest::Call> deleted = fake_.callsNamed("delete_container");
        ASSERT_EQ(deleted.size(), 1u);
        // The call carries the kind as a decimal number, 0x10000000, and the name.
        EXPECT_EQ(deleted[0].args, (std::vector<std::string>{"268435456", "Spread"}));
    });
    SetTemplateDistributionFactory(previous);
}

TEST_F(TemplateWizardTest, ActivatingTheOneSelectedRowLoadsIt) {
    SaveLocal("First");
    SaveLocal("Second");
    // Sends the event that a double click or Enter on a row causes. The row index has to be filled
    // in by hand because no real click stands behind it.
    auto activate = [](CTemplateDialog& d, long row) {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, IDC_TEMPLATE_LIST);
        event.m_itemIndex = row;
        event.SetEventObject(d.List());
        d.List()->GetEventHandler()->ProcessEvent(event);
    };
    CTemplateDialog dialog;
    int result = Run(dialog, kTemplateLoadMode, [&](CTemplateDialog& d) {
        Select(d, {0, 1});
        activate(d, 1);
        EXPECT_FALSE(d.IsEnded());  // two rows: no choice
        Select(d, {1});
        // With one row selected, activation does the work of OK: the dialog ends with IDOK and
        // takes the name of the row.
        activate(d, 1);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_name, "Second");
}

// ---- the wizard -------------------------------------------------------------

class NewJobWizardTest : public TemplateWizardTest {
  protected:
    // Builds the pages without a modal loop. The tests press the wizard's buttons through its
    // methods and read the state between the steps.
    void Make(CNewJob& wizard) { ASSERT_TRUE(wizard.CreateWizard()); }
    // A page that is not a CWizPage, or no page at all, gives kWizNoPage, so a comparison fails
    // cleanly instead of reading through a null pointer.
    static WizardPage Shown(CNewJob& wizard) {
        auto* page = dynamic_cast<CWizPage*>(wizard.GetActivePage());
        return page != nullptr ? page->Page() : kWizNoPage;
    }
    // The control is looked up on the active page, because an id may occur on several pages:
    // IDC_WIZ_TARGET_EDGE is on the target page and on the edges page. This name hides the
    // registry helper SetText of the base fixture, which has to be called with its class name.
    static void SetText(CNewJob& wizard, int id, const CString& text) {
        wxWindow* item = wizard.GetActivePage()->GetDlgItem(id);
        ASSERT_NE(item, nullptr) << id;
        if (auto* combo = dynamic_cast<wxComboBox*>(item)) {
            combo->SetValue(text);
        } else {
            static_cast<wxTextCtrl*>(item)->SetValue(text);
        }
    }
    // wxWidgets sends no event when a radio button or check box is set from code, so a page learns
    // of it by reading the control, for instance on Next. An id that is not on the page does
    // nothing here.
    static void Check(CNewJob& wizard, int id) {
        wxWindow* item = wizard.GetActivePage()->GetDlgItem(id);
        if (auto* radio = dynamic_cast<wxRadioButton*>(item)) radio->SetValue(true);
        if (auto* box = dynamic_cast<wxCheckBox*>(item)) box->SetValue(true);
    }
    static unsigned Buttons(CNewJob& wizard) { return wizard.GetWizardButtons(); }
    // IsShown tells the control's own flag and does not ask whether its parents are visible, so
    // this works for a wizard that was never put on the screen.
    static bool Visible(CNewJob& wizard, int id) {
        wxWindow* item = wizard.GetActivePage()->GetDlgItem(id);
        return item != nullptr && item->IsShown();
    }
};

// The two middle buttons together. Single flags are cast to unsigned where they are compared, to
// match the type of Buttons.
constexpr unsigned kBackNext = kWizBack | kWizNext;

TEST_F(NewJobWizardTest, UploadRunsItsPagesWithTheirButtonsAndBackPaths) {
    // The registry text and the TLS setting are in place before the wizard is made, so that its
    // pages can start from them.
    JobDocFixture::SetText("SOFTWARE\\Vantorix", "SupportSite", "https://support.example.org/vx");
    communication_->m_useSsl = 1;  // the console reaches the center under TLS
    CNewJob wizard("New Distribution Job");
    Make(wizard);
    EXPECT_EQ(wizard.GetActivePage()->GetDlgItem(IDC_WIZ_WELCOME_HEADER)->GetLabel(),
              "QMT - Vantorix Deployment Suite");
    ASSERT_EQ(wizard.GetPageCount(), 13);
    EXPECT_NE(wizard.GetWindowStyleFlag() & wxMINIMIZE_BOX, 0);
    EXPECT_FALSE(wizard.GetIcons().IsEmpty());
    EXPECT_EQ(wizard.GetPage(0)->GetTitle(), "Wizard  -  Welcome");
    EXPECT_EQ(Shown(wizard), kWizWelcome);
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizNext));
    // Outside the J5 edition the job type page offers upload and download.
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizUpDown);
    EXPECT_FALSE(Visible(wizard, IDC_WIZ_DISTRIBUTION));
    EXPECT_TRUE(Visible(wizard, IDC_WIZ_DOWNLOAD));
    EXPECT_EQ(Buttons(wizard), kBackNext);
    // Upload is the type selected at the start, so Next leads to the source page without any
    // choice.
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizSource);
    // Next stays off until a directory is given. Text typed into the field turns it on at once,
    // without leaving the field.
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizBack));
    wizard.PressWizardNext();  // Next is off: nothing moves
    EXPECT_EQ(Shown(wizard), kWizSource);
    SetText(wizard, IDC_WIZ_SOURCE_DIR, "/data/out");
    EXPECT_EQ(Buttons(wizard), kBackNext);
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizTarget);
    EXPECT_TRUE(Visible(wizard, IDC_WIZ_TARGET_EDGE));
    SetText(wizard, IDC_WIZ_TARGET_USER, "op");
    SetText(wizard, IDC_WIZ_TARGET_PASSWORD, "pw");
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizBack));  // the edge is missing
    SetText(wizard, IDC_WIZ_TARGET_EDGE, "sat7");
    EXPECT_EQ(Buttons(wizard), kBackNext);
    // So does the new job to its satellite, unless the operator says not.
    auto* ssl =
        dynamic_cast<wxCheckBox*>(wizard.GetActivePage()->GetDlgItem(IDC_WIZ_TARGET_USE_SSL));
    ASSERT_NE(ssl, nullptr);
    EXPECT_TRUE(ssl->IsShown() && ssl->IsEnabled());
    EXPECT_TRUE(ssl->GetValue());
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizTargetA);
    // Back and forth again: the values typed on the target page must survive, as they are not
    // entered a second time before Finish.
    wizard.PressWizardBack();
    EXPECT_EQ(Shown(wizard), kWizTarget);
    wizard.PressWizardNext();
    SetText(wizard, IDC_WIZ_TARGET_DIR, "/data/in");
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizLogic);
    // Shows up in the results as synchronization 1.
    Check(wizard, IDC_WIZ_BACKUP);
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizSchedr);
    wizard.PressWizardNext();  // not later: straight to the end
    EXPECT_EQ(Shown(wizard), kWizJobname);
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizBack | kWizFinish));
    auto* link =
        dynamic_cast<CHyperLink*>(wizard.GetActivePage()->GetDlgItem(IDC_WIZ_JOBNAME_LINK));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetURL(), "https://support.example.org/vx");
    // Back returns to the page the user came from. The page for the start time was skipped on the
    // way here, so it is skipped on the way back.
    wizard.PressWizardBack();
    EXPECT_EQ(Shown(wizard), kWizSchedr);
    wizard.PressWizardNext();
    wizard.PressWizardFinish();
    // The results are read only after Finish has been accepted.
    EXPECT_EQ(wizard.GetResult(), ui::ID_WIZFINISH);

    WizardResults results = wizard.GetWizardResults();
    EXPECT_EQ(results.jobType, kWizUpload);
    EXPECT_EQ(results.edge, "sat7");
    EXPECT_EQ(results.user, "op");
    EXPECT_EQ(results.password, "pw");
    EXPECT_EQ(results.sourceDir, "/data/out");
    EXPECT_EQ(results.targetDir, "/data/in");
    EXPECT_EQ(results.synchronization, 1);
    EXPECT_TRUE(results.useSsl);
    // The start page was passed without ticking "later".
    EXPECT_FALSE(results.runLater);
}

TEST_F(NewJobWizardTest, DownloadResultsComeOnlyFromTheDownloadPages) {
    CNewJob wizard("New Distribution Job");
    Make(wizard);
    wizard.PressWizardNext();
    wizard.PressWizardNext();
    // Typed on the upload path and then abandoned. The value stays in its control, and the results
    // below must not pick it up.
    SetText(wizard, IDC_WIZ_SOURCE_DIR, "/upload/source");
    wizard.PressWizardBack();
    EXPECT_EQ(Shown(wizard), kWizUpDown);
    Check(wizard, IDC_WIZ_DOWNLOAD);
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizDownSource);
    SetText(wizard, IDC_WIZ_DOWN_EDGE, "sat9");
    SetText(wizard, IDC_WIZ_DOWN_USER, "u");
    // Edge and user alone are not enough; the password is still missing.
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizBack));
    SetText(wizard, IDC_WIZ_DOWN_PASSWORD, "p");
    EXPECT_EQ(Buttons(wizard), kBackNext);  // the domain may stay empty
    // Without TLS to the center the box starts clear; the operator may tick it.
    auto* ssl = dynamic_cast<wxCheckBox*>(wizard.GetActivePage()->GetDlgItem(IDC_WIZ_DOWN_USE_SSL));
    ASSERT_NE(ssl, nullptr);
    EXPECT_FALSE(ssl->GetValue());
    Check(wizard, IDC_WIZ_DOWN_USE_SSL);
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizDownAdd);
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizBack));  // on first arrival too
    SetText(wizard, IDC_WIZ_DOWN_SOURCE_DIR, "/on/sat");
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizDownTarget);
    SetText(wizard, IDC_WIZ_DOWN_TARGET_DIR, "/on/center");
    // Browsing offline says so and changes nothing.
    wxCommandEvent browse(wxEVT_BUTTON, IDC_WIZ_DOWN_TARGET_BROWSE);
    // The click goes to the button's own handler and up to the page from there, so the handler
    // runs before the next line.
    wizard.GetActivePage()
        ->GetDlgItem(IDC_WIZ_DOWN_TARGET_BROWSE)
        ->GetEventHandler()
        ->ProcessEvent(browse);
    ASSERT_FALSE(Texts().empty());
    EXPECT_TRUE(Texts().back().Contains("is not connected")) << Texts().back();
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizLogic);
    // The logic page is shared by the job types. Back has to lead to the download target here,
    // while the upload path came to it from kWizTargetA.
    wizard.PressWizardBack();
    EXPECT_EQ(Shown(wizard), kWizDownTarget);
    // From the download target the three steps are logic, scheduling and job name, where Finish is
    // on.
    wizard.PressWizardNext();
    wizard.PressWizardNext();
    wizard.PressWizardNext();
    wizard.PressWizardFinish();
    ASSERT_EQ(wizard.GetResult(), ui::ID_WIZFINISH);

    WizardResults results = wizard.GetWizardResults();
    EXPECT_EQ(results.jobType, kWizDownload);
    EXPECT_EQ(results.edge, "sat9");
    // Not "/upload/source": the job type decides which pages the results are read from.
    EXPECT_EQ(results.sourceDir, "/on/sat");
    EXPECT_EQ(results.targetDir, "/on/center");
    EXPECT_TRUE(results.useSsl);
}

TEST_F(NewJobWizardTest, DistributionTakesCredentialsAloneAndItsEdgesPageChecksNames) {
    // Set before the wizard is made: the edition decides the welcome text and whether the
    // distribution type is offered.
    g_consoleGlobals.appType = kEditionJ5;
    CNewJob wizard("New Distribution Job");
    Make(wizard);
    EXPECT_EQ(wizard.GetActivePage()->GetDlgItem(IDC_WIZ_WELCOME_HEADER)->GetLabel(),
              "J-5 - Vantorix Spread Director");
    wizard.PressWizardNext();
    EXPECT_TRUE(Visible(wizard, IDC_WIZ_DISTRIBUTION));
    Check(wizard, IDC_WIZ_DISTRIBUTION);
    wizard.PressWizardNext();
    // The source page is the one used for uploads, with a heading that follows the chosen type.
    EXPECT_EQ(wizard.GetActivePage()->GetDlgItem(IDC_WIZ_SOURCE_HEADER)->GetLabel(),
              "Distribution Job");
    SetText(wizard, IDC_WIZ_SOURCE_DIR, "/dist");
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizTarget);
    // A distribution has many edges and a page of their own for them, so the target page asks for
    // credentials alone and must not wait for the hidden edge field.
    EXPECT_FALSE(Visible(wizard, IDC_WIZ_TARGET_EDGE));
    SetText(wizard, IDC_WIZ_TARGET_USER, "u");
    SetText(wizard, IDC_WIZ_TARGET_PASSWORD, "p");
    EXPECT_EQ(Buttons(wizard), kBackNext);
    wizard.PressWizardNext();
    // Fatal, because what follows works directly on the edges page and would mean little if
    // another page were active.
    ASSERT_EQ(Shown(wizard), kWizDistributionEdges);
    CWizDistributionEdgesPage& edges = wizard.m_edges_page;
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizBack));
    EXPECT_FALSE(edges.GetDlgItem(IDC_WIZ_EDGES_ADD)->IsEnabled());

    SetText(wizard, IDC_WIZ_TARGET_EDGE, " sat1 ");
    EXPECT_TRUE(edges.GetDlgItem(IDC_WIZ_EDGES_ADD)->IsEnabled());
    edges.OnAdd();
    EXPECT_EQ(edges.List()->GetItemText(0), " sat1 ");  // as typed
    // After an edge is added the field is emptied, which turns Add off again, while the first row
    // in the list turns Next on.
    EXPECT_EQ(TextOf(edges, IDC_WIZ_TARGET_EDGE), "");
    EXPECT_FALSE(edges.GetDlgItem(IDC_WIZ_EDGES_ADD)->IsEnabled());
    EXPECT_EQ(Buttons(wizard), kBackNext);

    // Differs from the first row in letter case only. The spaces are kept, and the message shows
    // them between the angle brackets.
    SetText(wizard, IDC_WIZ_TARGET_EDGE, " SAT1 ");
    edges.OnAdd();
    EXPECT_EQ(Texts().back(),
              "Failed to add edge < SAT1 > to the distribution list. An edge with the same name "
              "already exists.");
    SetText(wizard, IDC_WIZ_TARGET_EDGE, "  ");
    // OnAdd is called directly, so the check on the name is tested whatever state the button is
    // in.
    edges.OnAdd();
    EXPECT_EQ(Texts().back(), "Cannot add an edge name which has only space/s");
    SetText(wizard, IDC_WIZ_TARGET_EDGE, "sat2");
    edges.OnAdd();
    // The two refusals added nothing: the rows are " sat1 " and "sat2".
    ASSERT_EQ(edges.List()->GetItemCount(), 2);
    EXPECT_FALSE(edges.RenameRow(1, "SAT2", false));  // its own name in other letter case
    EXPECT_FALSE(edges.RenameRow(1, "", false));
    EXPECT_TRUE(edges.RenameRow(1, "sat3", false));
    EXPECT_EQ(edges.List()->GetItemText(1), "sat3");

    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizTargetA);
    // The wizard's own list is filled once the edges page is left with Next. It keeps the order of
    // the rows and includes the rename to "sat3".
    ASSERT_EQ(wizard.m_edges.size(), 2u);
    EXPECT_EQ(wizard.m_edges[0], " sat1 ");
    EXPECT_EQ(wizard.m_edges[1], "sat3");
    wizard.PressWizardBack();
    EXPECT_EQ(Shown(wizard), kWizDistributionEdges);
    Screenshot(wizard, "new_job_wizard_edges");

    // Both rows are selected, as the removal takes the whole selection and asks once with the
    // count.
    for (long row : {0L, 1L}) {
        edges.List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    hook_.AnswerMessageBox(IDYES);
    edges.OnRemove();
    EXPECT_EQ(Texts().back(), "Are you sure you want to delete those <2> edges?");
    EXPECT_EQ(edges.List()->GetItemCount(), 0);
    // An empty list turns Next off again, as on first arrival.
    EXPECT_EQ(Buttons(wizard), static_cast<unsigned>(kWizBack));
}

TEST_F(NewJobWizardTest, OfflineStartTimeIsTheConsolesAndTheRunTimeTakesHourAndMinute) {
    CNewJob wizard("New Distribution Job");
    Make(wizard);
    // Jumps straight to the scheduling page by its index, as the pages before it don't matter to
    // this test.
    ASSERT_TRUE(wizard.SetActivePage(wizard.FindPageOfTemplate(kWizSchedr)));
    Check(wizard, IDC_WIZ_RUN_LATER);
    wizard.PressWizardNext();
    ASSERT_EQ(Shown(wizard), kWizSchedAdd);
    CWizSchedAdd& page = wizard.m_sched_add;
    ASSERT_NE(page.DatePicker(), nullptr);
    ASSERT_NE(page.TimePicker(), nullptr);
    // Just the year is compared, to show that the proposed date is taken from the console's clock.
    EXPECT_EQ(page.DatePicker()->GetValue().GetYear(), wxDateTime::Now().GetYear());

    page.DatePicker()->SetValue(wxDateTime(14, wxDateTime::Mar, 2031, 0, 0, 0));
    // The date part here, 1 January 2000, must be ignored, just as the midnight of the date picker
    // is. Put together, the run time is 14 March 2031, 18:45.
    page.TimePicker()->SetValue(wxDateTime(1, wxDateTime::Jan, 2000, 18, 45, 0));
    wizard.PressWizardNext();
    EXPECT_EQ(Shown(wizard), kWizJobname);
    wizard.PressWizardBack();
    EXPECT_EQ(Shown(wizard), kWizSchedAdd);
    // The run time was computed when Next left the page. It is converted to local time because the
    // pickers hold local time. In struct tm months count from 0, so March is 2, and years count
    // from 1900.
    time_t run = page.m_run_time;
    struct tm local {};
    localtime_r(&run, &local);
    EXPECT_EQ(local.tm_year + 1900, 2031);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour, 18);
    EXPECT_EQ(local.tm_min, 45);
    WizardResults results = wizard.GetWizardResults();
    EXPECT_TRUE(results.runLater);
    EXPECT_EQ(results.startTime, page.m_run_time);
}

// The run time reads "H:mm" whatever the locale's clock, and a time typed
// and not yet left is the one Next takes; every page's title is in the
// page's own font, size and weight, in the theme's colour.
TEST_F(NewJobWizardTest, RunTimeReadsHourAndMinutesAndPageTitlesReadAtTheDialogsSize) {
    CNewJob wizard("New Distribution Job");
    Make(wizard);
    // Really shown, unlike in the tests above, because the width of the field and the pictures
    // need a window that has been laid out on the screen.
    wizard.Show();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return wizard.IsShownOnScreen(); }));
    ASSERT_TRUE(wizard.SetActivePage(wizard.FindPageOfTemplate(kWizSchedr)));
    Check(wizard, IDC_WIZ_RUN_LATER);
    wizard.PressWizardNext();
    ASSERT_EQ(Shown(wizard), kWizSchedAdd);
    CWizSchedAdd& page = wizard.m_sched_add;
    CClockPicker* clock = page.TimePicker();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetFormat(), "H:mm");
    wxTextCtrl* field = clock->GetTextCtrl();
    ASSERT_NE(field, nullptr);
    const wxString proposed = field->GetValue();
    // Hours and minutes: no seconds, no AM or PM.
    EXPECT_EQ(proposed.Freq(':'), 1) << proposed.utf8_str();
    // Five characters are the longest that "H:mm" can give, as in "23:59".
    EXPECT_LE(proposed.length(), 5u) << proposed.utf8_str();
    // Hour 7, minute 5, second 33: the hour gets no leading zero, the minutes keep theirs and the
    // seconds are dropped.
    clock->SetValue(wxDateTime(7, 5, 33));
    EXPECT_EQ(field->GetValue(), "7:05");
    // Measured in the field's own font, with one of the longest times, so the text is not cut off.
    EXPECT_GE(field->GetClientSize().x, field->GetTextExtent("23:59").x)
        << "the field shows a whole time";
    ui::testing::SaveScreenshot(&wizard, "new_job_wizard_run_time");
    page.DatePicker()->SetValue(wxDateTime(14, wxDateTime::Mar, 2031, 0, 0, 0));
    // Written into the text field and not through the picker. If Next took the picker's last
    // value, the run time would be 7:05 instead of 6:30.
    field->SetValue("6:30");
    wizard.PressWizardNext();
    ASSERT_EQ(Shown(wizard), kWizJobname);
    time_t run = page.m_run_time;
    struct tm local {};
    localtime_r(&run, &local);
    EXPECT_EQ(local.tm_hour, 6);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_EQ(local.tm_mday, 14);

    for (int i = 0; i < wizard.GetPageCount(); ++i) {
        auto* shown = dynamic_cast<CWizPage*>(wizard.GetPage(i));
        // Pages that are not a CWizPage or have no header id are passed over, as there is no title
        // to measure.
        if (shown == nullptr || shown->HeaderId() == 0) continue;
        // The page is made active before its title is examined, so that whatever it does on being
        // shown has already happened.
        ASSERT_TRUE(wizard.SetActivePage(i));
        wxWindow* title = shown->FindWindow(shown->HeaderId());
        ASSERT_NE(title, nullptr) << shown->Page();
        const wxFont font = title->GetFont();
        EXPECT_EQ(font.GetPointSize(), shown->GetFont().GetPointSize()) << shown->Page();
        EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL) << shown->Page();
        // False means that no colour was set on the title, so it takes the theme's and stays
        // readable when the theme changes.
        EXPECT_FALSE(title->UseForegroundColour()) << shown->Page();
        if (shown->Page() == kWizSchedr)
            ui::testing::SaveScreenshot(&wizard, "new_job_wizard_scheduling_title");
    }
    wizard.Hide();
}

TEST_F(NewJobWizardTest, KeysMoveThePagesAndCancelOpensNothing) {
    CNewJob wizard("New Distribution Job");
    Make(wizard);
    wizard.SetActivePage(wizard.FindPageOfTemplate(kWizSource));
    std::vector<WizardPage> seen;
    // Registered before DoModal, which blocks until the wizard closes; the lambda runs from inside
    // that loop once the window is up.
    ui::testing::WhenShown(&wizard, [&] {
        wxWindow* edit = wizard.GetActivePage()->GetDlgItem(IDC_WIZ_SOURCE_DIR);
        edit->SetFocus();
        // Simulated keys go to whichever window has the focus, so nothing is typed until the field
        // has it.
        ui::testing::RunUntil([&] { return wxWindow::FindFocus() == edit; }, 5);
        wxUIActionSimulator keys;
        keys.Text("/d");
        // Keys arrive through the X server some time after they are sent, so each step waits for
        // its effect. A wait that runs out is not a failure by itself; the wrong page then shows
        // up in `seen`.
        ui::testing::RunUntil([&] { return Buttons(wizard) == kBackNext; }, 5);
        ui::testing::SaveScreenshot(&wizard, "new_job_wizard_source");
        ui::testing::RunUntil([&] { return Buttons(wizard) == kBackNext; }, 5);
        ui::testing::PressKey(WXK_RETURN);  // moves the focus, not the page
        ui::testing::RunUntil([&] { return wxWindow::FindFocus() != edit; }, 5);
        // Recorded after the focus has left the field. Had Enter pressed Next, this entry would be
        // the target page.
        seen.push_back(Shown(wizard));
        // Alt+N and Alt+B work through the letters marked in the button labels.
        ui::testing::PressKey('N', wxMOD_ALT);
        ui::testing::RunUntil([&] { return Shown(wizard) != kWizSource; }, 5);
        seen.push_back(Shown(wizard));
        ui::testing::PressKey('B', wxMOD_ALT);
        ui::testing::RunUntil([&] { return Shown(wizard) == kWizSource; }, 5);
        seen.push_back(Shown(wizard));
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        // Cancel ends the modal loop, so DoModal returns below. Without it the test would wait
        // there.
        wizard.FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(cancel);
    });
    int result = wizard.DoModal();
    ui::testing::RunUntil([] { return false; }, 0.3);  // the hook's timer goes
    EXPECT_NE(result, ui::ID_WIZFINISH);
    // Source after Enter, target after Alt+N, and source again after Alt+B.
    EXPECT_EQ(seen, (std::vector<WizardPage>{kWizSource, kWizTarget, kWizSource}));
    // Cancelling asks nothing and reports nothing, even though a directory had been typed.
    EXPECT_TRUE(hook_.dialogsShown().empty());
    EXPECT_TRUE(Texts().empty());
}

}  // namespace
