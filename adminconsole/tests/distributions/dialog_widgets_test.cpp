// The distribution definition dialog and its property sheet built from
// their templates: captions and buttons by mode, the view layout, the
// enabling of the commands, the list's keys, what Submit does with each
// answer of the center, Override without a change, and the sheet's pages
// and help topics by mode, center and trace switch. Dialogs run inside the
// hook; keys go through the X server.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <string>

#include "baselib/conf.h"
#include "baselib/gen_files.h"
#include "baselib/tree_ops.h"
#include "controls/remote_dir_dialog.h"
#include "core/shell/console_globals.h"
#include "distributions/doc.h"
#include "distributions/prop_sheet.h"
#include "distributions/replication.h"
#include "fake_hub.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/files_prop.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

namespace fs = std::filesystem;

// Checks the definition dialog and its property sheet against a faked center: the fixture swaps
// the sheet, the edge name prompt and the submission for callbacks whose answers a test sets
// through fixture fields. Run opens a new dialog over the shared document and has the hook execute
// the test's lambda on it, so what one dialog leaves in the document is met by the next Run of the
// same test. Tests that need the real sheet clear its callback and reach the window from a timer
// or a WhenShown handler, because the call that opens the sheet returns only after it is closed.
constexpr int32_t kTargetDir = 55;

class DistributionDialogTest : public jobtest::JobDocFixture {
  protected:
    using JobDocFixture::SetText;
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // A missing and an empty DISPLAY count alike. The check comes before the toolkit starts,
        // so a machine without an X server skips these tests instead of failing them.
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "no DISPLAY: widget tests need an X server (scripts/test runs them "
                            "under xvfb-run)";
        }
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        g_consoleGlobals.appType = kEditionJ5;
        j5_ = dir_.file("J5");
        // This is the inherited SetText. Without the using-declaration above, the overload for
        // dialog controls declared in this class would hide it.
        SetText("SOFTWARE\\Vantorix\\J5", "RootDir", j5_);
        fs::create_directories(j5_ + "/temp");
        communication_->m_server = "hub1";
        communication_->m_schedulerConnected = TRUE;
        communication_->m_remoteVersion = 2.027;
        communication_->m_offline = TRUE;  // the metabase gate passes without asking
        fake_.connected = true;
        ASSERT_TRUE(doc_.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
        // The callbacks capture the fixture and read its fields when they are called, so a test
        // can change the sheet's action or result between two openings. An empty sheetAction_
        // means the sheet is closed without a change.
        calls_.runSheet = [this](CDistributionDoc& document, const CString& caption, int) {
            sheetCaptions_.push_back(caption);
            if (sheetAction_) sheetAction_(document);
            return sheetResult_;
        };
        calls_.askEdgeName = [this](int, CString& name, wxWindow*) {
            name = nextName_;
            return IDOK;
        };
        // calls_ stays a member so that a test can copy it, clear runSheet alone and still keep
        // the faked name prompt.
        previousCalls_ = SetDistributionDialogCalls(calls_);
        JobSessionCalls session = JobCalls();
        session.sprdSubmit = [this](nodelink_session*, const char* directory, char* jobId,
                                    const char*) {
            // Noted before the answer is chosen, so refused submissions are counted as well.
            submittedDirs_.push_back(directory);
            // A refusal leaves the directory in place, which makes its removal the dialog's own
            // work and lets the test check for it.
            if (!submitAnswer_) {
                err_set_error(ERR_GEN_PARAMS, "sprd_submit", "refused");
                return 0;
            }
            // The client library removes the directory it sent.
            gf_remove_recursive(directory, 1);
            std::snprintf(jobId, NODELINK_JOB_ID_SIZE, "%s", "SPRD-7");
            return 1;
        };
        previousSession_ = SetJobSessionCalls(session);
    }
    void TearDown() override {
        // After a skip the base fixture was never set up and no callbacks were saved, so there is
        // nothing to undo.
        if (IsSkipped()) return;
        // The installed callbacks capture this fixture, so they are replaced before it is torn
        // down.
        SetJobSessionCalls(previousSession_);
        SetDistributionDialogCalls(previousCalls_);
        JobDocFixture::TearDown();
    }
    // Runs the dialog in the hook with `act` on it; the dialog's result.
    int Run(int mode, const std::function<void(CDistributionReplication&)>& act,
            const CString& jobId = CString()) {
        // Each call builds its own dialog, but all of them work on doc_. SetData has to come
        // before DoModal, as it binds the mode, the document and the job id.
        CDistributionReplication dialog;
        EXPECT_TRUE(dialog.SetData(mode, &doc_, jobId));
        hook_.AnswerDialog(IDD_DISTRIBUTION_REPLICATION, [&](ui::Dialog& shown) {
            auto& d = static_cast<CDistributionReplication&>(shown);
            // Brings the enabling of the controls up to date before the test looks at them.
            d.UpdateDialogControls();
            act(d);
            // The result -5 means that `act` left the dialog open. It lets the modal call return
            // and can't be taken for IDOK.
            return d.IsEnded() ? d.GetResult() : -5;
        });
        return dialog.DoModal();
    }
    // Recomputes the enabling first, so a test may change a text, the selection or a connection
    // flag and ask right away. A control that doesn't exist counts as disabled.
    static bool Enabled(CDistributionReplication& d, int id) {
        d.UpdateDialogControls();
        return d.GetDlgItem(id) != nullptr && d.GetDlgItem(id)->IsEnabled();
    }
    static bool Shown(CDistributionReplication& d, int id) {
        return d.GetDlgItem(id) != nullptr && d.GetDlgItem(id)->IsShown();
    }
    static void SetText(CDistributionReplication& d, int id, const char* text) {
        dynamic_cast<wxTextCtrl*>(d.GetDlgItem(id))->SetValue(text);
    }
    // Makes the selection exactly `rows`: each row is either set or cleared. With two rows listed,
    // {0} selects the first and clears the second, whatever was selected before.
    static void Select(CDistributionReplication& d, std::vector<int> rows) {
        for (int i = 0; i < d.EdgeList()->GetItemCount(); ++i)
            d.EdgeList()->SetItemState(
                i, std::find(rows.begin(), rows.end(), i) != rows.end() ? wxLIST_STATE_SELECTED : 0,
                wxLIST_STATE_SELECTED);
    }
    static int Image(CDistributionReplication& d, int row) {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(0);
        // GetItem fills in only what the mask asks for, so the image has to be named here.
        item.SetMask(wxLIST_MASK_IMAGE);
        d.EdgeList()->GetItem(item);
        return item.GetImage();
    }
    // Fills in what Submit asks for. The edges are added only when missing, because a dialog
    // opened after another one on the same document may already list them, and a second "e1" would
    // spoil the row count.
    void Complete(CDistributionReplication& d) {
        SetText(d, IDC_SPRD_SOURCE_DIR, "/data");
        SetText(d, IDC_SPRD_USER, "op");
        SetText(d, IDC_SPRD_PASSWORD, "pw");
        SetText(d, IDC_SPRD_TARGET_DIR, "/srv");
        for (const char* edge : {"e1", "e2"}) {
            if (!d.IsEdgeInList(edge)) d.AddNewEdge(d.EdgeList()->GetItemCount(), edge);
        }
    }
    std::vector<std::string> TempLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(j5_ + "/temp"))
            left.push_back(entry.path().filename());
        return left;
    }

    std::string j5_;
    CDistributionDoc doc_;
    DistributionDialogCalls calls_;
    DistributionDialogCalls previousCalls_;
    JobSessionCalls previousSession_;
    std::vector<CString> sheetCaptions_;
    std::function<void(CDistributionDoc&)> sheetAction_;
    int sheetResult_ = IDOK;
    CString nextName_ = "e3";
    bool submitAnswer_ = true;
    std::vector<std::string> submittedDirs_;
};

TEST_F(DistributionDialogTest, ModesSetCaptionGroupAndSubmit) {
    const struct {
        int mode;
        const char* jobId;
        const char* title;
        const char* group;
        const char* submit;
    } rows[] = {
        {150, "", "Distribution Job Definition", "Distribution Source on hub1 (Center) ",
         "&Submit"},
        {146, "J1", "Distribution Job [J1]", "Distribution Source on hub1 (Center)", "&Resubmit"},
        {145, "t1", "Distribution Job Definition - Update Template (t1)",
         "Distribution Source on hub1 (Center) ", "&Update"},
    };
    // The job id is passed through SetData and has to turn up in the title: "J1" for mode 146 and
    // the template name "t1" for mode 145.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        Run(
            row.mode,
            [&](CDistributionReplication& d) {
                EXPECT_EQ(d.GetTitle(), row.title);
                // Compared to the last character: the label ends in a blank in modes 150 and 145
                // but not in mode 146.
                EXPECT_EQ(d.GetDlgItem(IDC_SPRD_SOURCE_GROUP)->GetLabel(), row.group);
                EXPECT_EQ(d.GetDlgItem(IDOK)->GetLabel(), row.submit);
                EXPECT_TRUE(Shown(d, IDC_SPRD_DOMAIN));
                EXPECT_TRUE(Enabled(d, IDC_SPRD_SCHEDULE));
            },
            row.jobId);
    }
    // A new dialog is opened after the connection is dropped, and its label names no server even
    // though m_server still holds "hub1".
    fake_.connected = false;
    Run(150, [](CDistributionReplication& d) {
        EXPECT_EQ(d.GetDlgItem(IDC_SPRD_SOURCE_GROUP)->GetLabel(), "Distribution Source (Offline)");
        EXPECT_FALSE(Enabled(d, IDC_SPRD_SOURCE_BROWSE));
    });
}

TEST_F(DistributionDialogTest, ViewModeClosesOnlyAndShowsOverridesOnly) {
    Run(
        142,
        [&](CDistributionReplication& d) {
            for (int id :
                 {int(IDOK), int(IDC_SPRD_DEFAULTS), int(IDC_SPRD_TEMPLATE), int(IDC_SPRD_HELP)})
                EXPECT_FALSE(Shown(d, id)) << id;
            EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetLabel(), "&Close");
            // The one button left takes the place of the hidden Template button, which still has
            // its position.
            EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetPosition(),
                      d.GetDlgItem(IDC_SPRD_TEMPLATE)->GetPosition());
            EXPECT_EQ(d.GetDlgItem(IDC_EDGE_OVERRIDE)->GetLabel(), "View &Override");
            EXPECT_FALSE(dynamic_cast<wxTextCtrl*>(d.GetDlgItem(IDC_SPRD_NAME))->IsEditable());
            EXPECT_FALSE(Enabled(d, IDC_SPRD_SOURCE_BROWSE));
            // The row is added directly, since New is disabled in this mode. The edge has no
            // settings in the document, which is the case the next checks need.
            d.AddNewEdge(0, "e1");
            Select(d, {0});
            EXPECT_FALSE(Enabled(d, IDC_EDGE_OVERRIDE)) << "no settings of its own to view";
            EXPECT_FALSE(Enabled(d, IDC_EDGE_NEW));
            EXPECT_FALSE(Enabled(d, IDC_EDGE_REMOVE));
            EXPECT_FALSE(Enabled(d, IDC_EDGE_IMPORT));
            // Called although its button is disabled: the handler makes the check again itself and
            // answers with a message.
            d.OnEdgeOverride();
            EXPECT_TRUE(MessagesShown().back().Contains("Edge [e1] has no override"));
        },
        "J1");
}

// The enabling of Submit, the edge commands and Export.
TEST_F(DistributionDialogTest, CommandsFollowTheListAndTheTexts) {
    Run(150, [&](CDistributionReplication& d) {
        // Submit needs edges, a source directory and a connected scheduler. The steps below add or
        // take away one condition at a time, so each refusal has a single cause.
        EXPECT_FALSE(Enabled(d, IDOK)) << "no edges";
        EXPECT_FALSE(Enabled(d, IDC_EDGE_EXPORT));
        EXPECT_TRUE(Enabled(d, IDC_EDGE_NEW));
        d.AddNewEdge(0, "e1");
        d.AddNewEdge(1, "e2");
        EXPECT_FALSE(Enabled(d, IDOK)) << "no source directory";
        EXPECT_TRUE(Enabled(d, IDC_EDGE_EXPORT));
        SetText(d, IDC_SPRD_SOURCE_DIR, "/data");
        EXPECT_TRUE(Enabled(d, IDOK));
        communication_->m_schedulerConnected = FALSE;
        EXPECT_FALSE(Enabled(d, IDOK)) << "the center's scheduler is down";
        // Put back so that the checks that follow run with the scheduler connected.
        communication_->m_schedulerConnected = TRUE;
        EXPECT_FALSE(Enabled(d, IDC_EDGE_RENAME));
        Select(d, {0});
        EXPECT_TRUE(Enabled(d, IDC_EDGE_RENAME));
        EXPECT_TRUE(Enabled(d, IDC_EDGE_OVERRIDE));
        // Rename and Override take exactly one row, while Remove and Reset also take several.
        Select(d, {0, 1});
        EXPECT_FALSE(Enabled(d, IDC_EDGE_RENAME));
        EXPECT_FALSE(Enabled(d, IDC_EDGE_OVERRIDE));
        EXPECT_TRUE(Enabled(d, IDC_EDGE_REMOVE));
        EXPECT_TRUE(Enabled(d, IDC_EDGE_RESET));
    });
}

// New refuses a name listed in another case and one of blanks; Rename
// refuses the name unchanged; Remove asks and deletes.
TEST_F(DistributionDialogTest, NewRenameAndRemoveEdges) {
    Run(150, [&](CDistributionReplication& d) {
        d.AddNewEdge(0, "edge1");
        // Differs from the listed "edge1" only in its first letter's case, and must still be found
        // as a duplicate.
        nextName_ = "Edge1";
        d.OnNewEdge();
        EXPECT_TRUE(MessagesShown().back().Contains("An edge with the same name already exists"));
        nextName_ = "   ";
        d.OnNewEdge();
        EXPECT_EQ(MessagesShown().back(), "Cannot add an edge name which has only space/s");
        nextName_ = "a";
        d.OnNewEdge();
        CStringArray names = d.EdgeNames();
        // Asserted because the names are read by index next. The count also shows that neither
        // refused name was added.
        ASSERT_EQ(names.size(), 2u);
        // "a" was added last but stands first, so New keeps the list sorted; that is why "edge1"
        // is selected as row 1 below.
        EXPECT_EQ(names[0], "a");
        EXPECT_EQ(names[1], "edge1");
        Select(d, {1});
        nextName_ = "EDGE1";
        d.OnRenameEdge();
        EXPECT_TRUE(MessagesShown().back().Contains("<EDGE1>"));
        Select(d, {0, 1});
        // The answer is queued first, because OnRemoveEdge asks its question before it returns.
        hook_.AnswerMessageBox(IDYES);
        d.OnRemoveEdge();
        EXPECT_EQ(MessagesShown().back(), "Are you sure you want to delete those <2> edges?");
        EXPECT_EQ(d.EdgeList()->GetItemCount(), 0);
    });
}

// Keys in the list, typed through the X server.
TEST_F(DistributionDialogTest, ListKeys) {
    CDistributionReplication dialog;
    ASSERT_TRUE(dialog.SetData(150, &doc_, CString()));
    // Built and shown without a modal loop, unlike in Run, so that the test itself can send keys
    // and handle events between them.
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.AddNewEdge(0, "e1");
    dialog.AddNewEdge(1, "e2");
    dialog.Show();
    wxListCtrl* list = dialog.EdgeList();
    list->SetFocus();
    dialog.Raise();
    // Keys go to whichever window has the focus, so typing has to wait for it. The focus may be on
    // the list or on a child window of it.
    ASSERT_TRUE(ui::testing::RunUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus != nullptr && (focus == list || focus->GetParent() == list);
    }));
    // Filled before the dialog was shown, the rows are drawn once it is.
    EXPECT_EQ(ui::testing::UndrawnListRows(list), std::vector<long>{});
    ui::testing::SaveScreenshot(&dialog, "distribution_definition");
    ui::testing::PressKey('A', wxMOD_CONTROL);
    // A key takes effect only when its event is handled, so each one is followed by a wait for its
    // result and not by an immediate check.
    EXPECT_TRUE(ui::testing::RunUntil([&] { return dialog.SelectedRows().size() == 2; }));
    // Set before the key is pressed, as the name prompt is answered while Ctrl+N is being handled.
    nextName_ = "e3";
    ui::testing::PressKey('N', wxMOD_CONTROL);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return dialog.EdgeList()->GetItemCount() == 3; }));
    // The focus is put back on the list and one row is selected, so that Delete removes just that
    // row: three rows become two.
    dialog.EdgeList()->SetFocus();
    Select(dialog, {0});
    hook_.AnswerMessageBox(IDYES);
    ui::testing::PressKey(WXK_DELETE);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return dialog.EdgeList()->GetItemCount() == 2; }));
    // The selected row has just been deleted, and the sheet needs one selected edge again.
    Select(dialog, {0});
    ui::testing::PressKey(WXK_SPACE, wxMOD_CONTROL);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return sheetCaptions_.size() == 1; }));
    // The wait above doesn't stop the test when it fails, so the empty case is let through here to
    // keep from indexing an empty vector.
    EXPECT_TRUE(sheetCaptions_.empty() || sheetCaptions_[0].StartsWith("Edges Override - "));
    dialog.ClearEdgeList();
    dialog.Destroy();
}

// The real sheets: an edge's opens on its first page though the last one
// shown before was another, and the distribution's own is titled for itself.
TEST_F(DistributionDialogTest, SheetsOpenOnTheFirstEdgePageUnderTheirOwnTitles) {
    DistributionDialogCalls real = calls_;
    // With no callback the dialog opens its real sheet. TearDown restores the previous set, so the
    // test needn't do it.
    real.runSheet = nullptr;
    SetDistributionDialogCalls(real);
    struct Seen {
        CString title;
        int page;
    };
    std::vector<Seen> seen;
    wxTimer closer;
    // Notes the shown sheet, leaves it on its last page and cancels it.
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* sheet = dynamic_cast<CDistributionPropSheet*>(window);
            if (sheet == nullptr || !sheet->IsShownOnScreen()) continue;
            // The page is noted before it is changed below, so it is the one the sheet opened on.
            seen.push_back({sheet->GetTitle(), sheet->GetActiveIndex()});
            ui::testing::SaveScreenshot(
                sheet, seen.size() == 1 ? "distribution_edge_sheet_first"
                                        : "distribution_sheet_" + std::to_string(seen.size()));
            // Leaving the sheet on its last page sets up the next round: if the position were
            // remembered, the second sheet wouldn't open on page 0.
            sheet->SetActivePage(sheet->GetPageCount() - 1);
            sheet->OnCancel();
            // Stops after one sheet; each opening starts the timer anew.
            closer.Stop();
            return;
        }
    });
    Run(150, [&](CDistributionReplication& d) {
        d.AddNewEdge(0, "e1");
        for (int round = 0; round < 2; ++round) {
            Select(d, {0});
            closer.Start(200);
            d.OnEdgeOverride();
        }
        closer.Start(200);
        d.OnProperties();
        d.ClearEdgeList();
    });
    // Two rounds of Override and one of Properties make three. Asserted because the entries are
    // read by index.
    ASSERT_EQ(seen.size(), 3u);
    for (size_t round = 0; round < 2; ++round) {
        EXPECT_EQ(seen[round].title, "Edges Override - e1");
        EXPECT_EQ(seen[round].page, 0) << "round " << round;
    }
    EXPECT_EQ(seen[2].title, "Distribution Properties");
}

// Override closed with OK: without a change the edge follows the general
// settings (image 1), with one it has its own (image 0).
TEST_F(DistributionDialogTest, OverrideKeepsOnlyRealDifferences) {
    Run(150, [&](CDistributionReplication& d) {
        d.AddNewEdge(0, "e1");
        Select(d, {0});
        d.OnEdgeOverride();
        EXPECT_EQ(sheetCaptions_.back(), "Edges Override - e1");
        // The sheet was closed with OK but changed nothing, so the edge gets no settings object in
        // the document.
        EXPECT_EQ(Image(d, 0), 1);
        EXPECT_FALSE(doc_.ExistEdge("e1"));
        // "/own" differs from the general target directory, and this one difference is enough for
        // the edge to be kept in the document.
        sheetAction_ = [](CDistributionDoc& document) {
            conf_set_string_field_by_const(document.GetCurrentEdge()->GetHandle(), kTargetDir,
                                           "/own");
        };
        d.OnEdgeOverride();
        EXPECT_EQ(Image(d, 0), 0);
        EXPECT_TRUE(doc_.ExistEdge("e1"));
        // From here on a sheet, if opened, would change nothing and be cancelled, so the result
        // below comes from Reset alone.
        sheetAction_ = nullptr;
        sheetResult_ = IDCANCEL;
        // Reset asks for confirmation, so its answer is queued first.
        hook_.AnswerMessageBox(IDYES);
        d.OnResetEdge();
        EXPECT_EQ(Image(d, 0), 1) << "Reset keeps the row";
        EXPECT_FALSE(doc_.ExistEdge("e1"));
    });
}

// Submit: complete credentials needed; a refused submission keeps the
// dialog open with its rows; an accepted one closes with the new id; the
// private directory is gone either way.
TEST_F(DistributionDialogTest, SubmitOutcomes) {
    Run(150, [&](CDistributionReplication& d) {
        d.AddNewEdge(0, "e1");
        SetText(d, IDC_SPRD_SOURCE_DIR, "/data");
        // Edge and source directory are enough to enable Submit, but the handler also wants user,
        // password and target, and stops before anything is sent.
        d.OnOK();
        EXPECT_TRUE(MessagesShown().back().StartsWith("You must define user, password and target"));
        EXPECT_FALSE(d.IsEnded());
    });
    submitAnswer_ = false;
    Run(150, [&](CDistributionReplication& d) {
        Complete(d);
        d.OnOK();
        EXPECT_FALSE(d.IsEnded());
        // Two rows in any case: Complete adds "e1" only if it isn't listed already, and "e2"
        // likewise.
        EXPECT_EQ(d.EdgeList()->GetItemCount(), 2);
        EXPECT_TRUE(MessagesShown().back().StartsWith("Error in submitting job"));
    });
    // One entry after two attempts, as the one without credentials never reached the submission.
    ASSERT_EQ(submittedDirs_.size(), 1u);
    // The fake left this directory in place when it refused, so it is the dialog that has removed
    // it.
    EXPECT_FALSE(fs::exists(submittedDirs_[0]));
    submitAnswer_ = true;
    EXPECT_EQ(Run(150,
                  [&](CDistributionReplication& d) {
                      Complete(d);
                      d.OnOK();
                  }),
              IDOK);
    // The id written by the fake has been carried over into the document, which is where callers
    // find it once the dialog has closed.
    EXPECT_EQ(doc_.m_submitted_job_id, "SPRD-7");
    EXPECT_TRUE(TempLeft().empty());
    // Continuous update by multicast is refused before anything is sent.
    doc_.m_run_type = 1;
    // Together with the run type set above, this gives the refused combination. Both are set in
    // the document before the dialog opens.
    ASSERT_TRUE(conf_set_int_field_by_const(doc_.m_sprd_context->GetHandle(), 107, 0));
    Run(150, [&](CDistributionReplication& d) {
        Complete(d);
        d.OnOK();
        EXPECT_TRUE(
            MessagesShown().back().StartsWith("Continuous Update jobs cannot run using "
                                              "Multicast."));
        EXPECT_FALSE(d.IsEnded());
    });
    // Still two, one refused and one accepted: the multicast attempt was stopped before the call.
    EXPECT_EQ(submittedDirs_.size(), 2u);
}

// The remote browser: it notes where it was opened and chooses nothing.
class NotingBrowser : public CRemoteDirDialog {
  public:
    BOOL SetSatelliteSession(CConfHandleObject*) override { return TRUE; }
    int DoModal() override {
        // Noted on opening, when the caller has already set the root directory.
        roots.push_back(m_rootDirectory);
        return IDCANCEL;
    }
    void GetSelectedItems(CStringArray& paths, std::vector<int>& kinds) override {
        paths.clear();
        kinds.clear();
    }
    CString GetBrowseRootPath() const override { return "/"; }

    // Static because the factory makes a new browser for each opening and the test never holds
    // one. It therefore has to be cleared between rows.
    static inline std::vector<CString> roots;
};

// Browse on the Files page's tabs opens the browser on the source directory
// typed in the distribution's window; without one it says there is none.
TEST_F(DistributionDialogTest, FilesTabsBrowseTheDistributionsSourceDirectory) {
    // The browser asks the center: the console holds a session to one.
    nltest::FakeHub hub;
    nodelink_session* session = nodelink_allocate_session(1);
    ASSERT_NE(session, nullptr);
    // Address and temp directory are given to the session before it connects.
    nodelink_set_session_connect_info(session, "127.0.0.1", hub.port());
    nodelink_set_session_temp_dir(session, (j5_ + "/temp").c_str());
    ASSERT_EQ(nodelink_connect(session), 1) << err_get_error_msg();
    communication_->m_session = session;
    DistributionDialogCalls real = calls_;
    real.runSheet = nullptr;
    SetDistributionDialogCalls(real);
    RemoteDirDialogFactory previous =
        SetRemoteDirDialogFactory([] { return std::make_unique<NotingBrowser>(); });
    const struct {
        const char* source;
        int tab;  // 0 Include, 1 Exclude
        const char* screenshot;
    } rows[] = {
        {"/data", 0, "distribution_files_include_browse"},
        {"/data", 1, nullptr},
        {"", 0, "distribution_files_no_source"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " tab " + std::to_string(row.tab));
        NotingBrowser::roots.clear();
        // The hook collects messages over all rows, so only those after this count belong to the
        // current one.
        const size_t messagesBefore = hook_.messagesShown().size();
        bool browsed = false;
        Run(150, [&](CDistributionReplication& d) {
            Complete(d);
            SetText(d, IDC_SPRD_SOURCE_DIR, row.source);
            // Registered before OnProperties, which doesn't return until the sheet is closed. The
            // first function looks for the sheet and the second one works on it.
            ui::testing::WhenShown(
                [] {
                    for (wxWindow* window : wxTopLevelWindows) {
                        auto* sheet = dynamic_cast<CDistributionPropSheet*>(window);
                        if (sheet != nullptr && sheet->IsShownOnScreen()) return window;
                    }
                    return static_cast<wxWindow*>(nullptr);
                },
                [&](wxWindow* shown) {
                    auto* sheet = static_cast<CDistributionPropSheet*>(shown);
                    auto* files =
                        dynamic_cast<CFilesProp*>(sheet->GetPageOf(DistributionPage::Files));
                    ASSERT_NE(files, nullptr);
                    // SetActivePage wants an index, so the page found by its kind is searched for
                    // among the sheet's pages.
                    for (int i = 0; i < sheet->GetPageCount(); ++i) {
                        if (sheet->GetPage(i) == files) sheet->SetActivePage(i);
                    }
                    files->m_tab.SelectTab(row.tab);
                    // The two tabs have different types, so one of them is cast to the common base
                    // to give the conditional a single type.
                    CFilesTab& tab =
                        row.tab == 0 ? static_cast<CFilesTab&>(files->m_include) : files->m_exclude;
                    // The page lays itself out as it is first shown.
                    ui::testing::RunUntil([] { return false; }, 0.5);
                    // Under J5 a distribution's tab keeps the J5 words.
                    wxWindow* label = files->m_include.GetDlgItem(IDC_INCLUDE_LABEL);
                    EXPECT_EQ(label != nullptr ? label->GetLabel() : "", "Distribute only:");
                    EXPECT_TRUE(ui::testing::ClickWhenReady(&tab.m_browse));
                    // Either outcome ends the wait: the browser in the rows with a source, a
                    // message in the row without one.
                    browsed = ui::testing::RunUntil([&] {
                        return !NotingBrowser::roots.empty() ||
                               hook_.messagesShown().size() > messagesBefore;
                    });
                    if (row.screenshot != nullptr)
                        ui::testing::SaveScreenshot(sheet, row.screenshot);
                    // Closing the sheet lets OnProperties return, and with it the lambda given to
                    // Run.
                    sheet->OnCancel();
                });
            d.OnProperties();
            d.ClearEdgeList();
        });
        // Stays false if the sheet never appeared or the click led to nothing, so the checks below
        // can't pass unnoticed on a step that didn't happen.
        EXPECT_TRUE(browsed);
        std::vector<CString> texts;
        for (size_t i = messagesBefore; i < hook_.messagesShown().size(); ++i)
            texts.push_back(hook_.messagesShown()[i].text);
        if (*row.source != '\0') {
            EXPECT_EQ(NotingBrowser::roots, std::vector<CString>{row.source});
            // The streamed text is evaluated only when the check fails, so front() isn't called on
            // an empty vector.
            EXPECT_TRUE(texts.empty()) << texts.front();
        } else {
            EXPECT_TRUE(NotingBrowser::roots.empty());
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].Find("Source directory was not defined"), wxNOT_FOUND) << texts[0];
        }
    }
    SetRemoteDirDialogFactory(previous);
    // The console lets go of the session before it is disconnected and freed, so the shared object
    // never points to freed memory.
    communication_->m_session = nullptr;
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

// The sheet's pages and topics by mode, center and trace switch; Help on
// the shown page; the page it was left on.
TEST_F(DistributionDialogTest, SheetPagesAndHelp) {
    const struct {
        int edgeMode;
        BOOL unixCenter;
        bool trace;
        std::vector<std::string> titles;
    } rows[] = {
        {0,
         FALSE,
         false,
         {"General", "Edge General", "Files", "IIS Metabase", "Rollback", "Unicast", "Transfer",
          "Multicast", "Snapshot", "Permissions", "Execution", "Center Exit", "Edge Exit",
          "Purge Policy", "Advanced"}},
        {0,
         TRUE,
         true,
         {"General", "Edge General", "Files", "IIS Metabase", "Rollback", "Unicast", "Transfer",
          "Multicast", "Snapshot", "Permissions", "Links", "Execution", "Center Exit", "Edge Exit",
          "Purge Policy", "Advanced", "Trace"}},
        {1,
         FALSE,
         true,
         {"Edge Information", "Edge General", "Files", "IIS Metabase", "Rollback", "Unicast",
          "Transfer", "Permissions", "Execution", "Edge Exit", "Advanced", "Trace"}},
    };
    // Creates one edge and makes it current for the whole loop; the row in edge mode shows its
    // settings.
    ConfObjPosition at;
    CConfHandleObject* edge = doc_.AllocateNewSonFromCoreHandle("e1", &at);
    ASSERT_NE(edge, nullptr);
    doc_.SetCurrentEdge(edge, at);
    for (const auto& row : rows) {
        // The page counts 15, 17 and 12 differ, so the trace identifies the row.
        SCOPED_TRACE(row.titles.size());
        const int32_t trace = row.trace ? 1 : 0;
        // Written before the sheet is built, since the flag decides whether it gets a Trace page.
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "TraceFlag", REG_DWORD, &trace,
                                        sizeof trace, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        doc_.m_controller_unix = row.unixCenter;
        CDistributionPropSheet sheet("Distribution Job Definition");
        // The mode is set first, then the properties are initialised, the pages added and the
        // window created; the list of pages depends on the mode and on the document's kind of
        // center.
        sheet.m_edge_mode = row.edgeMode;
        ASSERT_TRUE(sheet.InitializeProperties(150, &doc_));
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        std::vector<std::string> titles;
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            titles.push_back(sheet.GetPage(i)->GetTitle().ToStdString());
        EXPECT_EQ(titles, row.titles);
        // Index 2 is Files in all three rows, although the first page differs in edge mode.
        EXPECT_EQ(sheet.GetHelpIdAt(2), 46);
        // The last page is Trace when the switch is on, with topic 40 for an edge and 49 for the
        // distribution; otherwise it is Advanced with topic 16.
        EXPECT_EQ(sheet.GetHelpIdAt(sheet.GetPageCount() - 1),
                  row.trace ? (row.edgeMode ? 40 : 49) : 16);
        EXPECT_EQ(sheet.FindWindow(12321)->GetLabel(), "&Help");
        EXPECT_TRUE(sheet.FindWindow(wxID_OK)->IsShown());
        if (row.unixCenter) {
            sheet.Show();
            ui::testing::RunUntil([&] { return sheet.IsShownOnScreen(); }, 5);
            ui::testing::SaveScreenshot(&sheet, "distribution_sheet_core");
            sheet.Hide();
        }
    }
    // Comes last because view mode is also marked in doc_, as the final check shows, and the
    // sheets above need a document that can be edited.
    CDistributionPropSheet view("Distribution Job Definition");
    ASSERT_TRUE(view.InitializeProperties(142, &doc_));
    view.AddPages();
    ASSERT_TRUE(view.CreateSheetWindow());
    EXPECT_FALSE(view.FindWindow(wxID_OK)->IsShown());
    EXPECT_EQ(doc_.m_view_only, 1);
}

}  // namespace
