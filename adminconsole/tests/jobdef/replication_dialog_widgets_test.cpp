// The upload and download dialogs built from their templates: captions by
// mode, the controls hidden and enabled as the texts fill, the platform
// change, view mode, the pre-download variant and what OK does with each
// answer of the submit. Dialogs run inside the hook; typing goes through
// the X server where the rule is about what a person types.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/files_prop.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"
#include "joblists/job_window_threads.h"
#include "keytables.h"
#include "shell/window_layout.h"
#include "text_fit.h"
#include "ui/window_thread.h"

namespace {

// Shared ground for the dialog and sheet tests. One document, doc_, backs each dialog a test
// opens, so what one dialog writes is there for the next. calls_ is the table of submit-side
// callbacks: a test fills it, then has to call InstallCalls() for the new entries to count.
class ReplicationDialogTest : public jobtest::JobDocFixture {
  protected:
    static std::unique_ptr<CReplicationDialog> NewDialog(bool upload) {
        if (upload) return std::make_unique<CUpReplication>();
        return std::make_unique<CDownReplication>();
    }

    // The order matters: the toolkit must be up before the base fixture and the widgets, and the
    // connection state and platform words are set before any dialog reads them. The document is
    // loaded last, from no buffer, which gives the starting state of a new job.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as a missing one. The skip returns from this function only, so a
        // derived SetUp has to ask IsSkipped() before it goes on.
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "no DISPLAY: widget tests need an X server (scripts/test runs them "
                            "under xvfb-run)";
        }
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        communication_->m_server = "hub1";
        communication_->m_schedulerConnected = TRUE;
        // High enough for browsing a satellite's disk; the offline test lowers it to 2.024 to see
        // that browse button go grey.
        communication_->m_remoteVersion = 2.027;
        communication_->m_offline = TRUE;  // the metabase gate passes without asking
        fake_.connected = true;
        for (const char* word : {"Windows", "Unix"}) {
            CPlatformPrefix entry;
            entry.platform = word;
            preferences_->m_PlatformPrefixes.push_back(entry);
        }
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        // calls_ is still empty here. What was installed before is kept for TearDown to put back.
        previous_ = SetDefinitionSubmitCalls(calls_);
    }
    void TearDown() override {
        SetDefinitionSubmitCalls(previous_);
        JobDocFixture::TearDown();
    }
    // Drops the returned table on purpose: previous_ must go on holding the table from before the
    // test, however often a test installs its own.
    void InstallCalls() { SetDefinitionSubmitCalls(calls_); }

    // Runs the dialog in the hook with `act` on it; the dialog's result.
    int Run(CReplicationDialog& dialog, const std::function<void(CReplicationDialog&)>& act) {
        // The handler runs in place of a person's modal session. Its return value becomes
        // DoModal's result only when the dialog has not ended itself, so -5, which is neither IDOK
        // nor IDCANCEL, marks a dialog that act left open. A SendCommand(IDCANCEL) inside act
        // still yields IDCANCEL.
        hook_.AnswerDialog(dialog.GetLayout().templateId, [&](ui::Dialog& shown) {
            auto& d = static_cast<CReplicationDialog&>(shown);
            // Brings hidden, enabled and caption states up to date first, so act sees the dialog
            // as it would stand after its first idle update.
            d.UpdateDialogControls();
            act(d);
            return -5;
        });
        return dialog.DoModal();
    }
    // Gives null when the id is absent or belongs to another kind of control; the callers use the
    // result unchecked, so pass only ids of text fields.
    static wxTextCtrl* Edit(CReplicationDialog& d, int id) {
        return dynamic_cast<wxTextCtrl*>(d.GetDlgItem(id));
    }
    static bool Enabled(CReplicationDialog& d, int id) {
        // Refreshes the controls before reading, so a SetValue made just above is already counted.
        // A control that does not exist reads as disabled.
        d.UpdateDialogControls();
        return d.GetDlgItem(id) != nullptr && d.GetDlgItem(id)->IsEnabled();
    }
    // Unlike Enabled, this does not refresh: it reports the state as the last event left it, which
    // lets a test prove that something was hidden at once. IsShown is the control's own flag, so
    // it works in a dialog that is not on the screen.
    static bool Shown(CReplicationDialog& d, int id) {
        return d.GetDlgItem(id) != nullptr && d.GetDlgItem(id)->IsShown();
    }
    // Every text but the password.
    static void FillAllButPassword(CReplicationDialog& d) {
        // The ids come from the dialog's layout, so the same helper fills the upload and the
        // download dialog. The satellite name "sat1" is the one the refusal message is later
        // searched for.
        const CReplicationDialog::Layout& l = d.GetLayout();
        Edit(d, l.name)->SetValue("job1");
        static_cast<wxComboBox*>(d.GetDlgItem(l.edge))->SetValue("sat1");
        Edit(d, l.user)->SetValue("u");
        Edit(d, l.sourceDir)->SetValue("/src");
        Edit(d, l.targetDir)->SetValue("/dst");
    }

    CReplicationDoc doc_;
    DefinitionSubmitCalls calls_;
    DefinitionSubmitCalls previous_;
};

TEST_F(ReplicationDialogTest, NewUploadJobCaptionsAndSubmitEnabledOncePasswordTyped) {
    CUpReplication dialog;
    // Mode 136 with an empty job number is the definition of a new job, here and in the tests
    // below.
    dialog.SetData(136, &doc_, "");
    Run(dialog, [&](CReplicationDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Upload Definition");
        // "hub1" is the server name set in SetUp, and the word in brackets goes through the same
        // edition replacement as the dialog's own text.
        EXPECT_EQ(d.GetDlgItem(IDC_UP_SOURCE_GROUP)->GetLabel(),
                  "Replication source on hub1 (" + ReplaceTextJ5ToQMT("Center") + ")");
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetLabel(), "&Submit");
        EXPECT_FALSE(Shown(d, IDC_UP_FILE_SYSTEM));
        EXPECT_FALSE(Shown(d, IDC_UP_FILE_SYSTEM_LABEL));
        EXPECT_TRUE(Edit(d, IDC_UP_PASSWORD)->HasFlag(wxTE_PASSWORD));
        EXPECT_FALSE(Enabled(d, IDOK));
        FillAllButPassword(d);
        EXPECT_FALSE(Enabled(d, IDOK)) << "a password is required";
        EXPECT_TRUE(Enabled(d, IDC_UP_SOURCE_BROWSE));
        EXPECT_TRUE(Enabled(d, IDC_UP_TARGET_BROWSE));
    });

    // Typed as a person would, in a shown dialog.
    CUpReplication shown;
    // A second dialog on the same document, created and shown without a modal run so that the test
    // itself can serve the events. It therefore has to be destroyed by hand at the end.
    shown.SetData(136, &doc_, "");
    ASSERT_TRUE(shown.CreateFromTemplate());
    FillAllButPassword(shown);
    shown.Show();
    wxTextCtrl* password = Edit(shown, IDC_UP_PASSWORD);
    password->SetFocus();
    // Simulated keys go to whichever window has the keyboard, so typing must wait until the
    // password field really has it.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return password->HasFocus(); }));
    wxUIActionSimulator().Text("pw");
    // The keystrokes come back through the event queue some time after Text() returns. The
    // condition is therefore polled, and each poll refreshes the controls through Enabled.
    EXPECT_TRUE(ui::testing::RunUntil([&] { return Enabled(shown, IDOK); }));
    EXPECT_EQ(password->GetValue(), "pw");
    ui::testing::SaveScreenshot(&shown, "upload_definition");
    shown.Destroy();
}

TEST_F(ReplicationDialogTest, ModesSetTitleGroupAndButton) {
    // One row for each direction. The number in the title is SetData's third argument, so "00042"
    // gives "Job [00042] - Resubmit" both ways, while only the download's button says Resubmit.
    const struct {
        bool upload;
        int mode;
        const char* title;
        const char* group;
        const char* button;
    } rows[] = {
        // The QMT console's word for the center, as in a new job's caption.
        {true, 133, "Job [00042] - Resubmit", "Replication source on hub1 (Controller)", "&Submit"},
        {false, 134, "Job [00042] - Resubmit", "Replication target on hub1 (Controller)",
         "&Resubmit"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        std::unique_ptr<CReplicationDialog> dialog = NewDialog(row.upload);
        dialog->SetData(row.mode, &doc_, "00042");
        Run(*dialog, [&](CReplicationDialog& d) {
            EXPECT_EQ(d.GetTitle(), row.title);
            EXPECT_EQ(d.GetDlgItem(d.GetLayout().centerGroup)->GetLabel(), row.group);
            EXPECT_EQ(d.GetDlgItem(IDOK)->GetLabel(), row.button);
        });
    }

    // The upload Resubmit window as a person sees it.
    CUpReplication shown;
    shown.SetData(133, &doc_, "00042");
    ASSERT_TRUE(shown.CreateFromTemplate());
    shown.UpdateDialogControls();
    shown.Show();
    // The word check and the screenshot look at a real window, so wait until it is on the screen.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return shown.IsShownOnScreen(); }));
    std::vector<ui::testing::FitProblem> problems =
        ui::testing::CheckEditionWords(&shown, "upload_resubmit", false);
    EXPECT_TRUE(problems.empty()) << ui::testing::Describe(problems);
    ui::testing::SaveScreenshot(&shown, "upload_resubmit");
    shown.Destroy();
}

TEST_F(ReplicationDialogTest, OfflineDisablesSubmitAndBothBrowsesBelowVersionOnlyTheSatellites) {
    // Only the connection is taken away, and the form below is filled completely, password
    // included. Nothing else is left that could keep Submit grey.
    fake_.connected = false;
    CUpReplication dialog;
    dialog.SetData(136, &doc_, "");
    Run(dialog, [&](CReplicationDialog& d) {
        FillAllButPassword(d);
        Edit(d, IDC_UP_PASSWORD)->SetValue("pw");
        EXPECT_EQ(d.GetDlgItem(IDC_UP_SOURCE_GROUP)->GetLabel(), "Replication source (Offline)");
        EXPECT_FALSE(Enabled(d, IDOK));
        EXPECT_FALSE(Enabled(d, IDC_UP_SOURCE_BROWSE));
        EXPECT_FALSE(Enabled(d, IDC_UP_TARGET_BROWSE));
    });
    fake_.connected = true;
    // Connected again, but with a remote version below the one satellite browsing needs: 2.024
    // here against 2.027 in SetUp. Browsing the center's own disk does not depend on it.
    communication_->m_remoteVersion = 2.024;
    CDownReplication down;
    down.SetData(136, &doc_, "", 0);
    Run(down, [&](CReplicationDialog& d) {
        EXPECT_TRUE(Enabled(d, IDC_DOWN_TARGET_BROWSE));   // the center's disk
        EXPECT_FALSE(Enabled(d, IDC_DOWN_SOURCE_BROWSE));  // the satellite's
    });
}

TEST_F(ReplicationDialogTest, ChoosingUnixHidesDomainAtOnceAndCancelKeepsTheStartPlatform) {
    CDownReplication dialog;
    dialog.SetData(136, &doc_, "", 0);
    int result = Run(dialog, [&](CReplicationDialog& d) {
        auto* platform = static_cast<wxComboBox*>(d.GetDlgItem(IDC_DOWN_PLATFORM));
        ASSERT_NE(platform->FindString("Unix"), wxNOT_FOUND);
        EXPECT_TRUE(Shown(d, IDC_DOWN_DOMAIN));
        // Selecting from code sends no event in wxWidgets, so the one a person's choice would
        // raise is built and processed by hand. ProcessEvent runs the handler before it returns,
        // so the next checks need no waiting.
        platform->SetStringSelection("Unix");
        wxCommandEvent selected(wxEVT_COMBOBOX, IDC_DOWN_PLATFORM);
        selected.SetEventObject(platform);
        platform->GetEventHandler()->ProcessEvent(selected);
        // Shown does not refresh, so this passes only if the selection handler itself hid the
        // field.
        EXPECT_FALSE(Shown(d, IDC_DOWN_DOMAIN));
        EXPECT_FALSE(Shown(d, IDC_DOWN_DOMAIN_LABEL));
        // The choice reaches the document straight away, before OK. After Cancel the dialog's
        // m_satellite_platform_at_start still tells Windows, the platform it opened with.
        EXPECT_EQ(doc_.m_satellite_platform, kPlatformUnix);
        d.SendCommand(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_satellite_platform_at_start, kPlatformWindows);
}

// The center's report of a satellite: what handle_sat_info_request answers,
// with the satellite's OS word.
class ReportedPlatform {
  public:
    // Takes the current job calls and replaces only getSatelliteInfo, so the others go on as
    // before. The lambda holds this object's address, so the object must live as long as its table
    // is installed; the destructor puts the former table back. The text is kept as a pointer, so
    // pass a literal or something that outlives the object.
    explicit ReportedPlatform(const char* os) : os_(os) {
        JobSessionCalls calls = JobCalls();
        calls.getSatelliteInfo = [this](nodelink_session*, nodelink_session*, char** buffer,
                                        int* length) {
            // Counted before the answer is made, so a satellite that cannot be reached counts as
            // asked too.
            ++asked;
            if (os_ == nullptr) return 0;  // the satellite could not be reached
            conf_handle* info = nullptr;
            char* text = nullptr;
            int size = 0;
            // Builds the answer as a conf buffer that holds just the OS word in field 362. The
            // chain stops at the first step that fails, and the function then answers 0 with
            // buffer and length untouched.
            bool made = conf_allocate_handle(&info) &&
                        conf_set_table(info, keytables_get_job_cf_table(),
                                       keytables_get_job_cf_keys_number()) &&
                        conf_set_string_field_by_const(info, 362, os_) &&
                        conf_write_buffer(info, &text, &size);
            if (made) {
                *buffer = static_cast<char*>(calloc(static_cast<size_t>(size) + 1, 1));
                // The caller gets its own calloc block, one byte longer than the data so that it
                // ends in a zero. The conf library's buffer cannot be handed out, as it is
                // released just below with the library's own call.
                memcpy(*buffer, text, static_cast<size_t>(size));
                *length = size;
            }
            // Runs on success and failure alike; the pointers start as null, and a step that was
            // not reached leaves them so.
            conf_free_buffer(&text);
            conf_free_handle(&info);
            return made ? 1 : 0;
        };
        previous_ = SetJobSessionCalls(calls);
    }
    ~ReportedPlatform() { SetJobSessionCalls(previous_); }
    int asked = 0;

  private:
    const char* os_;
    JobSessionCalls previous_;
};

class SatellitePlatformTest : public ReplicationDialogTest {
  protected:
    void SetUp() override {
        ReplicationDialogTest::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the lines
        // below would run on a fixture that was never prepared.
        if (IsSkipped()) return;
        // The preferences as a new console has them: no platform words.
        preferences_->m_PlatformPrefixes.clear();
        // The comma counts the call and then returns 0, the answer on which the dialog closes with
        // IDOK.
        calls_.submit = [this](int, CReplicationDoc*, const CString&) { return ++submits_, 0; };
        // In place of the sheet: has the document work out its properties as it stands at that
        // moment and notes whether it came out as Unix to Unix. This shows if the platform was
        // settled before the sheet opened.
        calls_.showProperties = [this](CReplicationDoc& doc) {
            doc.InitializeProperties();
            sheetSawUnix_.push_back(doc.m_unix_to_unix != 0);
        };
        InstallCalls();
    }
    // An empty string means that nothing is selected, which the tests use to tell "not known yet"
    // from Windows.
    static CString Platform(CReplicationDialog& d) {
        return static_cast<wxComboBox*>(d.GetDlgItem(d.GetLayout().platform))->GetStringSelection();
    }
    // Selects the word and raises the event a person's choice would, since a selection made from
    // code raises none.
    static void Choose(CReplicationDialog& d, const char* word) {
        auto* platform = static_cast<wxComboBox*>(d.GetDlgItem(d.GetLayout().platform));
        platform->SetStringSelection(word);
        wxCommandEvent selected(wxEVT_COMBOBOX, d.GetLayout().platform);
        selected.SetEventObject(platform);
        platform->GetEventHandler()->ProcessEvent(selected);
    }
    static void FillSatellite(CReplicationDialog& d) {
        FillAllButPassword(d);
        Edit(d, d.GetLayout().password)->SetValue("pw");
    }
    int submits_ = 0;
    std::vector<bool> sheetSawUnix_;
};

// Follows one dialog through asking, refusing and asking again. A Unix center and a satellite
// reported as Unix must end as a Unix job, although the document starts out as Windows.
TEST_F(SatellitePlatformTest, ANewJobTakesItsSatellitesPlatformAndAnotherIsRefusedAtSubmit) {
    ReportedPlatform center("Unix");
    communication_->m_unixCenter = TRUE;
    CUpReplication dialog;
    dialog.SetData(136, &doc_, "");
    int result = Run(dialog, [&](CReplicationDialog& d) {
        auto* platform = static_cast<wxComboBox*>(d.GetDlgItem(IDC_UP_PLATFORM));
        // The fixture cleared the platform list, so these two entries are what the dialog falls
        // back on.
        ASSERT_EQ(platform->GetCount(), 2u);  // with the preferences' defaults
        EXPECT_EQ(platform->GetString(0), "Windows");
        EXPECT_EQ(platform->GetString(1), "Unix");
        EXPECT_EQ(Platform(d), "") << "no platform before the satellite is named";
        EXPECT_EQ(center.asked, 0) << "nobody asked before the satellite is named";
        FillSatellite(d);
        // Properties asks first: the sheet offers the Unix satellite's pages.
        d.SendCommand(IDC_UP_PROPERTIES);
        EXPECT_EQ(center.asked, 1);
        EXPECT_EQ(Platform(d), "Unix");
        EXPECT_EQ(doc_.m_satellite_platform, kPlatformUnix);
        EXPECT_FALSE(Shown(d, IDC_UP_DOMAIN));
        // Unix on both sides, and already so when the sheet opened: the question to the center
        // comes before showProperties is called.
        EXPECT_EQ(sheetSawUnix_, std::vector<bool>{true});
        d.SendCommand(IDC_UP_PROPERTIES);
        EXPECT_EQ(center.asked, 1) << "asked once per satellite";

        // The operator insists on Windows: Submit says why not and stays.
        Choose(d, "Windows");
        // The operator's choice is taken into the document without protest; the comparison with
        // the center's report is left to Submit.
        EXPECT_EQ(doc_.m_satellite_platform, kPlatformWindows);
        d.SendCommand(IDOK);
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(submits_, 0);
        // Exactly one box, and it names the satellite, the reported platform, the defined platform
        // and the way out.
        ASSERT_EQ(hook_.messagesShown().size(), 1u);
        const std::string box = hook_.messagesShown()[0].text.utf8_string();
        EXPECT_NE(box.find("<sat1> as a Unix host"), std::string::npos) << box;
        EXPECT_NE(box.find("defined for a Windows"), std::string::npos) << box;
        EXPECT_NE(box.find("choose Unix"), std::string::npos) << box;

        // Another satellite is asked about again, and its platform taken.
        static_cast<wxComboBox*>(d.GetDlgItem(IDC_UP_EDGE))->SetValue("sat2");
        // The new name makes the earlier report stale, so OK asks a second time. The report
        // replaces the operator's Windows with Unix, the two now agree, and the same OK goes
        // through to the submit.
        d.SendCommand(IDOK);
        EXPECT_EQ(center.asked, 2);
        EXPECT_EQ(Platform(d), "Unix");
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(submits_, 1);
    // Still the one box from the refusal: the second OK added none.
    EXPECT_EQ(hook_.messagesShown().size(), 1u);
}

TEST_F(SatellitePlatformTest, AnEmptyNewDialogShowsNoPlatformUntilTheCenterReportsOne) {
    // A new job's document as the defaults leave it: no satellite yet.
    auto empty = [this] {
        // Clears the members and then writes them to the job's conf handle, so that the members
        // and the stored form agree when the next dialog opens. It is called again for each
        // dialog, because the one before has put sat1 into the shared document.
        doc_.m_remote_node.clear();
        doc_.m_user_name.clear();
        doc_.m_password.clear();
        doc_.m_satellite_platform = kPlatformWindows;
        ASSERT_TRUE(doc_.WriteReplicationForm(doc_.m_context->GetHandle()));
    };
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        empty();
        // The satellite runs what a new job is defined for by default.
        ReportedPlatform center("Windows NT");
        std::unique_ptr<CReplicationDialog> dialog = NewDialog(upload);
        dialog->SetData(136, &doc_, "");
        Run(*dialog, [&](CReplicationDialog& d) {
            auto* platform = static_cast<wxComboBox*>(d.GetDlgItem(d.GetLayout().platform));
            // The document does say Windows at this point, yet the box must stay empty: a default
            // must not look like something the center reported.
            EXPECT_EQ(platform->GetSelection(), wxNOT_FOUND);
            EXPECT_EQ(platform->GetValue(), "");
            // The sheet's return loads the controls again: still none.
            d.SendCommand(d.GetLayout().properties);
            // With no satellite named there is nobody to ask about, even though Properties was
            // pressed.
            EXPECT_EQ(center.asked, 0);
            EXPECT_EQ(platform->GetValue(), "");
            EXPECT_EQ(static_cast<wxComboBox*>(d.GetDlgItem(d.GetLayout().edge))->GetValue(), "");
            // Named and asked: the report shows, though it is the default.
            FillSatellite(d);
            d.SendCommand(d.GetLayout().properties);
            // Each pass makes its own ReportedPlatform, so the count starts from 0. "Windows NT"
            // as reported shows as the list's word "Windows".
            EXPECT_EQ(center.asked, 1);
            EXPECT_EQ(Platform(d), "Windows");
            d.SendCommand(IDCANCEL);
        });
    }

    // The empty upload window as a person sees it.
    empty();
    CUpReplication shown;
    shown.SetData(136, &doc_, "");
    ASSERT_TRUE(shown.CreateFromTemplate());
    shown.Show();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return shown.IsShownOnScreen(); }));
    auto* platform = static_cast<wxComboBox*>(shown.GetDlgItem(IDC_UP_PLATFORM));
    EXPECT_TRUE(platform->IsShown());
    EXPECT_EQ(platform->GetValue(), "");
    ui::testing::SaveScreenshot(&shown, "upload_definition_empty");
    shown.Destroy();
}

TEST_F(SatellitePlatformTest, AStoredJobKeepsItsPlatformUntilSubmitAndAnUnknownOneGoesOn) {
    struct Case {
        const char* reported;  // null: the satellite cannot be reached
        int mode;
        int submits;
    };
    // A stored job defined for Windows on a satellite reported as Unix is refused; the same job
    // with the satellite out of reach is submitted, since there is nothing to compare with; a new
    // job whose satellite matches is submitted.
    const Case cases[] = {{"Unix", 133, 0}, {nullptr, 133, 1}, {"Windows NT", 136, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.reported ? c.reported : " unreachable"));
        ReportedPlatform center(c.reported);
        // A hook of its own for each case, so the count of message boxes starts at zero every
        // time.
        ui::ModalHook hook;
        submits_ = 0;
        // Sets the whole form anew, since the case before has used the same document, and writes
        // it to the conf handle that belongs to it.
        doc_.m_satellite_platform = kPlatformWindows;
        doc_.m_remote_node = "sat1";
        doc_.m_user_name = "u";
        doc_.m_password = "pw";
        doc_.m_source_dir = "/src";
        doc_.m_target_dir = "/dst";
        doc_.m_job_name = "stored";
        ASSERT_TRUE(doc_.WriteReplicationForm(doc_.m_context->GetHandle()));
        CUpReplication dialog;
        dialog.SetData(c.mode, &doc_, "00042");
        hook.AnswerDialog(IDD_UP_REPLICATION, [&](ui::Dialog& shown) {
            auto& d = static_cast<CReplicationDialog&>(shown);
            // A stored job opens as it was defined; a new one on its
            // satellite's platform.
            EXPECT_EQ(center.asked, c.mode == 136 ? 1 : 0);
            EXPECT_EQ(Platform(d), "Windows");
            d.SendCommand(IDOK);
            return 0;
        });
        dialog.DoModal();
        EXPECT_EQ(submits_, c.submits);
        // A refusal shows one box and an accepted submit none. So the unreachable satellite passes
        // without a word.
        EXPECT_EQ(hook.messagesShown().size(), c.submits == 1 ? 0u : 1u);
    }
}

TEST_F(SatellitePlatformTest, UseSslIsTheJobsKeyBothWays) {
    // An unreachable satellite cannot contradict the platform, so OK is free to store the form and
    // the test sees only the key.
    ReportedPlatform center(nullptr);
    conf_handle* job = doc_.m_context->GetHandle();
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        // Set again on each pass, because the pass before ends with the key at 0.
        ASSERT_TRUE(conf_set_bool_field_by_const(job, 127, 1));
        std::unique_ptr<CReplicationDialog> dialog = NewDialog(upload);
        dialog->SetData(136, &doc_, "");
        Run(*dialog, [&](CReplicationDialog& d) {
            auto* box = dynamic_cast<wxCheckBox*>(d.GetDlgItem(d.GetLayout().useSsl));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->IsShown() && box->IsEnabled());
            EXPECT_TRUE(box->GetValue());
            box->SetValue(false);
            FillSatellite(d);
            d.SendCommand(IDOK);
        });
        // Starts at -1 so that a read which stored nothing could not pass for the expected 0.
        int32_t ssl = -1;
        ASSERT_TRUE(conf_get_bool_field_by_const(job, 127, &ssl));
        EXPECT_EQ(ssl, 0);
    }
    // What the Performance page writes shows in the dialog after the sheet.
    calls_.showProperties = [&](CReplicationDoc&) { conf_set_bool_field_by_const(job, 127, 1); };
    InstallCalls();
    // The download pass left the key at 0. A ticked box after Properties can therefore only come
    // from the callback that stands for the sheet, which proves that the dialog reloads when the
    // sheet returns.
    CUpReplication dialog;
    dialog.SetData(136, &doc_, "");
    Run(dialog, [&](CReplicationDialog& d) {
        d.SendCommand(IDC_UP_PROPERTIES);
        EXPECT_TRUE(dynamic_cast<wxCheckBox*>(d.GetDlgItem(IDC_UP_USE_SSL))->GetValue());
        d.SendCommand(IDCANCEL);
    });
}

TEST_F(ReplicationDialogTest, ViewModeLeavesPropertiesScheduleAndClose) {
    doc_.m_view_only = 1;
    doc_.m_password = "secret";
    int schedules = 0;
    BOOL viewOnly = FALSE;
    // Keeps the read-only flag it is handed, so the test can see that a view opens the schedule as
    // a view too.
    calls_.showSchedule = [&](CReplicationDoc&, BOOL readOnly) {
        ++schedules;
        viewOnly = readOnly;
    };
    InstallCalls();
    CUpReplication dialog;
    dialog.SetData(129, &doc_, "00042");
    Run(dialog, [&](CReplicationDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Job [00042]");
        EXPECT_FALSE(Shown(d, IDOK));
        EXPECT_FALSE(Shown(d, IDC_UP_DEFAULTS));
        EXPECT_FALSE(Shown(d, IDC_TEMPLATE_BUTTON));
        EXPECT_FALSE(Shown(d, IDC_UP_HELP));
        EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetLabel(), "&Close");
        // Close moves to the place of the template button. That button is hidden but still exists,
        // so its position can be compared.
        EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetPosition(),
                  d.GetDlgItem(IDC_TEMPLATE_BUTTON)->GetPosition());
        EXPECT_TRUE(Enabled(d, IDC_UP_PROPERTIES));
        EXPECT_TRUE(Enabled(d, IDC_UP_SCHEDULE));
        EXPECT_TRUE(Enabled(d, IDCANCEL));
        EXPECT_FALSE(Enabled(d, IDC_UP_SOURCE_BROWSE));
        EXPECT_FALSE(Edit(d, IDC_UP_NAME)->IsEditable());
        wxTextCtrl* password = Edit(d, IDC_UP_PASSWORD);
        EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD)) << "a view shows dots";
        d.SendCommand(IDC_UP_SCHEDULE);
        // Enter on a view presses Close, never Submit.
        d.SendCommand(IDOK);
    });
    // Read from the dialog itself: IDOK was sent, but a view ends as cancelled.
    EXPECT_EQ(dialog.GetResult(), IDCANCEL);
    EXPECT_EQ(schedules, 1);
    EXPECT_TRUE(viewOnly);
    EXPECT_TRUE(fake_.callsNamed("submit").empty());
}

TEST_F(ReplicationDialogTest, OkActsOnEachSubmitAnswer) {
    const struct {
        int mode;
        int answer;
        int result;           // 0: the dialog stays open
        const char* message;  // null: none of the dialog's own
        int reconnects;
    } rows[] = {
        {136, 0, IDOK, nullptr, 0},
        {136, -4, 0, nullptr, 1},
        {136, -2, 0, "Error creating context file", 0},
        {134, -5, 0, nullptr, 0},
        {130, -3, 0, "Error creating context file name", 0},
        {130, 0, IDOK, nullptr, 0},
        {132, -9, IDOK, nullptr, 0},  // a template update only closes
    };
    // Each row is one OK. For example {136, -4} submits once, calls centerNotConnected once, shows
    // no box of its own and stays open, while {130, -3} stores in the container instead, stays
    // open and shows the file name error.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << " answer " << row.answer);
        int submits = 0, stores = 0, reconnects = 0;
        // Both callbacks give the row's answer and count separately, so a mode that takes the
        // wrong way shows up in the counts as well as in the result.
        calls_.submit = [&](int, CReplicationDoc*, const CString&) {
            ++submits;
            return row.answer;
        };
        calls_.saveInContainer = [&](container_handle*, int, int, CReplicationDoc*) {
            ++stores;
            return row.answer;
        };
        calls_.centerNotConnected = [&] { ++reconnects; };
        InstallCalls();
        ui::ModalHook hook;
        CUpReplication dialog;
        dialog.SetData(row.mode, &doc_, "00042");
        // No container is needed behind this: the replaced saveInContainer ignores what it is
        // given.
        dialog.SetJobWindowParams(nullptr, kContainerInsert, 0);
        hook.AnswerDialog(IDD_UP_REPLICATION, [](ui::Dialog& d) {
            // The form is not filled here. SendCommand runs the command directly, whatever state
            // the button is in.
            d.SendCommand(IDOK);
            return 0;
        });
        // The handler returns 0, so a result of 0 means that OK did not end the dialog.
        EXPECT_EQ(dialog.DoModal(), row.result);
        EXPECT_EQ(reconnects, row.reconnects);
        EXPECT_EQ(stores, row.mode == 130 ? 1 : 0);
        // The condition covers both modes: 130 stores in the container and 132 does neither, so
        // both expect 0 submits and the other modes 1.
        EXPECT_EQ(submits, row.mode == 130 || row.mode == 132 ? 0 : 1);
        auto messages = hook.messagesShown();
        if (row.message == nullptr) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].text.StartsWith(row.message)) << messages[0].text;
        }
    }
}

TEST_F(ReplicationDialogTest, MetabaseOnContinuousUpdateIsRefused) {
    // Field 139 is the job's type, and a value other than 0 here makes it a metabase job. With
    // m_offline set in SetUp the center's permission is not in question, so the refusal comes from
    // the continuous schedule alone.
    ASSERT_TRUE(conf_set_int_field_by_const(doc_.m_context->GetHandle(), 139, 1));
    doc_.m_run_type = RUN_TYPE_CONTINUOUS;
    int submits = 0;
    calls_.submit = [&](int, CReplicationDoc*, const CString&) { return ++submits, 0; };
    InstallCalls();
    CUpReplication dialog;
    dialog.SetData(136, &doc_, "");
    Run(dialog, [&](CReplicationDialog& d) { d.SendCommand(IDOK); });
    EXPECT_EQ(submits, 0);
    ASSERT_EQ(MessagesShown().size(), 1u);
    EXPECT_TRUE(MessagesShown()[0].StartsWith("Metabase replication cannot be scheduled"));

    // A center that does not allow metabase jobs: the type goes back to 0.
    communication_->m_offline = FALSE;
    // Online with a Unix center the permission fails and the type is reset to 0. The job is then
    // no longer a metabase job, so the schedule that was refused above, still continuous, is now
    // accepted and submitted once.
    communication_->m_unixCenter = TRUE;
    CUpReplication again;
    again.SetData(136, &doc_, "");
    Run(again, [&](CReplicationDialog& d) { d.SendCommand(IDOK); });
    EXPECT_EQ(submits, 1);
    int32_t type = -1;
    ASSERT_TRUE(conf_get_int_field_by_const(doc_.m_context->GetHandle(), 139, &type));
    EXPECT_EQ(type, 0);
}

TEST_F(ReplicationDialogTest, PreDownloadVariantChecksItsNameAndClosesWithoutTheCenter) {
    int submits = 0;
    calls_.submit = [&](int, CReplicationDoc*, const CString&) { return ++submits, 0; };
    InstallCalls();
    CDownReplication dialog;
    // Set before SetData and before the dialog is built, as title, button and labels depend on it.
    dialog.m_pre_download = TRUE;
    dialog.SetData(136, &doc_, "", 0);
    int result = Run(dialog, [&](CReplicationDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Pre Distribution Download Definition");
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetLabel(), "&OK");
        EXPECT_EQ(d.GetDlgItem(IDC_JOB_NAME_LABEL)->GetLabel(), "Pre Download Name:");
        EXPECT_FALSE(Shown(d, IDC_DOWN_SCHEDULE));
        FillAllButPassword(d);
        // Emptying the name raises no complaint: the count of four messages below leaves no room
        // for one. It only greys OK.
        Edit(d, IDC_DOWN_NAME)->SetValue("");
        Edit(d, IDC_DOWN_PASSWORD)->SetValue("pw");
        EXPECT_FALSE(Enabled(d, IDOK)) << "the name is needed";
        // Each of these is checked as it is set and brings one message, three in all. The fourth
        // comes from the OK that finds ".." still in the field.
        for (const char* bad : {"a:b", ".", ".."}) {
            Edit(d, IDC_DOWN_NAME)->SetValue(bad);
        }
        // The button asks only whether the name is filled; whether it is valid is decided on the
        // text change and again on OK.
        EXPECT_TRUE(Enabled(d, IDOK));
        d.SendCommand(IDOK);  // ".." still there: refused again
        EXPECT_FALSE(d.IsEnded());
        Edit(d, IDC_DOWN_NAME)->SetValue("files");
        d.SendCommand(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The variant ends with IDOK but hands nothing to the center; its name goes into the document
    // instead.
    EXPECT_EQ(submits, 0);
    std::vector<CString> messages = MessagesShown();
    ASSERT_EQ(messages.size(), 4u);
    for (const CString& text : messages) {
        EXPECT_TRUE(text.StartsWith(
            ReplaceTextJ5ToQMT("Error in pre distribution download name validation:")))
            << text;
    }
    EXPECT_EQ(doc_.m_job_name, "files");
}

}  // namespace

namespace {

class JobSheetTest : public ReplicationDialogTest {};

TEST_F(JobSheetTest, J5UploadToUnixShowsTheEmptyPageWithItsReasonAndHelpInApplysPlace) {
    // The page set depends on the edition and on the direction and platforms in the document, so
    // all of these are set before AddPages.
    g_consoleGlobals.appType = kEditionJ5;
    doc_.m_is_upload = 1;
    doc_.m_controller_platform = kPlatformWindows;
    doc_.m_satellite_platform = kPlatformUnix;
    CMyPropSheet sheet("Upload Properties");
    sheet.SetDocument(&doc_);
    sheet.AddPages();
    ASSERT_TRUE(sheet.CreateSheetWindow());
    std::vector<CString> titles;
    for (int i = 0; i < sheet.GetPageCount(); ++i) titles.push_back(sheet.GetPage(i)->GetTitle());
    EXPECT_EQ(titles,
              (std::vector<CString>{"General", "Files", "Metabase", "Rollback", "Performance",
                                    "Snapshot", "Transfer", "Permissions", "Execution",
                                    "     On Exit     ", "Purge Policy", "Advanced"}));
    EXPECT_TRUE(sheet.GetJobPage(JobPage::Empty)
                    ->GetMessage()
                    .Contains("please choose Windows platform for your target."));
    EXPECT_EQ(sheet.GetJobPage(JobPage::General)->GetDocument(), &doc_);
    // The Empty page only shows its message and is given no document, unlike the pages that edit
    // the job.
    EXPECT_EQ(sheet.GetJobPage(JobPage::Empty)->GetDocument(), nullptr);
    // The Help button carries the Apply button's id, so it is found under ID_APPLY_NOW.
    wxWindow* help = sheet.FindWindow(ID_APPLY_NOW);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetLabel(), "&Help");
    EXPECT_TRUE(sheet.FindWindow(wxID_OK)->IsShown());
    EXPECT_EQ(sheet.GetHelpIdAt(1), 46);
    EXPECT_EQ(sheet.GetHelpIdAt(2), 76);
}

TEST_F(JobSheetTest, ViewHidesOkAndClosingRecordsTheActivePage) {
    doc_.m_view_only = 1;
    CMyPropSheet sheet("Download Properties");
    sheet.SetDocument(&doc_);
    sheet.AddPages();
    // Must be arranged before DoModal, which does not return until the sheet closes; the steps run
    // inside its modal loop. The page is recorded even though the sheet is left through Cancel.
    ui::testing::WhenShown(&sheet, [&] {
        EXPECT_FALSE(sheet.FindWindow(wxID_OK)->IsShown());
        sheet.SetActivePage(3);
        ui::testing::SaveScreenshot(&sheet, "job_property_sheet");
        sheet.OnCancel();
    });
    sheet.DoModal();
    EXPECT_EQ(doc_.m_active_page, 3);
}

}  // namespace

namespace {

// The sheet's tab strip with more tabs than it shows: a click on its right
// scroll arrow goes a page on until the last one, Ctrl+PgDn and Ctrl+PgUp
// go through the sheet's pages from inside the Files page's Include and
// Exclude notebook, as a person does it through the X server.
TEST_F(JobSheetTest, EveryTabIsReachableWithTheMouseAndCtrlPageDownFromAnInnerNotebook) {
    g_consoleGlobals.appType = kEditionJ5;
    doc_.m_is_upload = 1;
    doc_.m_controller_platform = kPlatformWindows;
    doc_.m_satellite_platform = kPlatformUnix;
    CMyPropSheet sheet("Upload Properties");
    sheet.SetDocument(&doc_);
    sheet.AddPages();
    // The values are gathered while the sheet is open and compared after it has closed. The -1 is
    // no page number, so a step that was not reached fails its comparison.
    std::vector<int> byArrow;
    int afterPageDown = -1;
    int innerAfterPageDown = -1;
    int afterPageUp = -1;
    int wrapped = -1;
    ui::testing::WhenShown(&sheet, [&] {
        wxBookCtrlBase* book = sheet.GetBookCtrl();
        // Narrows the sheet, keeping its height, until the tabs no longer fit and the strip shows
        // its scroll arrows.
        sheet.SetSize(sheet.FromDIP(wxSize(560, -1)).x, sheet.GetSize().y);
        // A condition that is never true makes this a plain pause in which events are still
        // served, so the new layout is in place before it is measured.
        ui::testing::RunUntil([] { return false; }, 0.5);
        const wxRect strip = book->GetScreenRect();
        // A point just inside the strip's top right corner, where the right arrow is drawn; the
        // offsets are scaled for the display's resolution.
        const wxPoint rightArrow(strip.GetRight() - sheet.FromDIP(8), strip.y + sheet.FromDIP(14));
        // One click for each page, one more than is needed to get from the first to the last, so
        // the final click also shows that the strip stops there and does not wrap.
        for (int click = 0; click < sheet.GetPageCount(); ++click) {
            ui::testing::ClickAt(rightArrow);
            ui::testing::RunUntil([] { return false; }, 0.3);
            byArrow.push_back(book->GetSelection());
        }
        ui::testing::SaveScreenshot(&sheet, "job_sheet_last_tab_by_arrow");

        // Into the Files page's inner notebook, then the keys.
        sheet.SetActivePage(1);
        auto* inner = dynamic_cast<wxNotebook*>(sheet.GetPage(1)->GetDlgItem(IDC_FILES_TAB));
        ASSERT_NE(inner, nullptr);
        // The keys must start from the inner notebook, since it would be the first to take
        // Ctrl+PgDn for its own pages.
        inner->SetFocus();
        ui::testing::RunUntil([] { return false; }, 0.3);
        ui::testing::PressKey(WXK_PAGEDOWN, wxMOD_CONTROL);
        ui::testing::RunUntil([] { return false; }, 0.3);
        afterPageDown = book->GetSelection();
        innerAfterPageDown = inner->GetSelection();
        ui::testing::PressKey(WXK_PAGEUP, wxMOD_CONTROL);
        ui::testing::RunUntil([] { return false; }, 0.3);
        afterPageUp = book->GetSelection();
        // Back on the first page, so the next Ctrl+PgUp has no page before it and has to go round
        // to the last.
        sheet.SetActivePage(0);
        ui::testing::PressKey(WXK_PAGEUP, wxMOD_CONTROL);
        ui::testing::RunUntil([] { return false; }, 0.3);
        wrapped = book->GetSelection();
        sheet.OnCancel();
    });
    sheet.DoModal();
    ASSERT_EQ(byArrow.size(), static_cast<size_t>(sheet.GetPageCount()));
    for (size_t i = 0; i + 1 < byArrow.size(); ++i) {
        // Click i, counted from 0, should land on page i + 1. With twelve pages click 0 gives page
        // 1 and click 10 gives page 11; the last click is checked separately below.
        EXPECT_EQ(byArrow[i], std::min<int>(static_cast<int>(i) + 1, sheet.GetPageCount() - 1))
            << "click " << i;
    }
    EXPECT_EQ(byArrow.back(), sheet.GetPageCount() - 1) << "the last tab, past the sixth";
    EXPECT_EQ(afterPageDown, 2) << "Ctrl+PgDn from the inner notebook moves the sheet";
    EXPECT_EQ(innerAfterPageDown, 0) << "and leaves the inner notebook's page";
    EXPECT_EQ(afterPageUp, 1);
    EXPECT_EQ(wrapped, sheet.GetPageCount() - 1) << "Ctrl+PgUp on the first page wraps round";
}

}  // namespace

namespace {

using ui::testing::RunUntil;

// A definition window thread as the console runs one for a job typed from
// scratch: a hidden anchor, then the upload dialog as the thread's event.
class FromScratchThread : public ui::WindowThread {
  public:
    // The document is borrowed: it must outlive the thread, which the test ensures by waiting for
    // the thread to finish.
    explicit FromScratchThread(CReplicationDoc* document) : document_(document) {}
    bool ended = false;

  protected:
    BOOL InitInstance() override {
        (new wxFrame(nullptr, wxID_ANY, "anchor"))->Hide();
        // Only queued here, so InitInstance can return first and the dialog runs from the thread's
        // own event loop. EndThread comes after DoModal, so the thread lives exactly as long as
        // its definition window.
        CallAfter([this] {
            CUpReplication dialog;
            dialog.SetData(JOB_REGULAR, document_, "");
            dialog.DoModal();
            ended = true;
            EndThread(0);
        });
        return TRUE;
    }

  private:
    CReplicationDoc* document_;
};

void* TransientParentOf(wxWindow* window) {
    using Call = void* (*)(void*);
    // Looks the GTK function up by name among the loaded libraries, once, at the first call. This
    // needs no GTK headers in the test.
    static const auto call =
        reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "gtk_window_get_transient_for"));
    // Null can mean three things: the function was not found, there is no window, or the window
    // has no transient parent. The caller's comparison with a real handle fails in each case.
    return call != nullptr && window != nullptr ? call(window->GetHandle()) : nullptr;
}

// The Properties sheet of a job typed from scratch belongs to its
// definition window, whichever window had the keyboard before: it stays
// over that window, not over the console's main window.
TEST_F(ReplicationDialogTest, ThePropertiesSheetOfANewJobBelongsToItsDefinitionWindow) {
    // Beside the definition window, so that raising it leaves the
    // definition's buttons under the pointer.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Console main", wxPoint(0, 0), wxSize(280, 180));
    // As the application's top window this frame is what wxWidgets falls back on for a dialog
    // without a parent, which makes it the wrong owner the test must be able to tell apart.
    wxTheApp->SetTopWindow(main);
    main->Show();
    RunUntil([&] { return main->IsShownOnScreen(); });
    // Filled by the callbacks below and compared after the windows have closed. From then on the
    // dialog and sheet pointers serve as identities only and must not be dereferenced.
    void* owner = nullptr;
    void* definitionHandle = nullptr;
    wxWindow* parent = nullptr;
    wxWindow* definitionWindow = nullptr;
    bool sheetSeen = false;
    // The definition window is made by the thread as the console makes it,
    // and shown here in place of its modal run.
    hook_.AnswerDialog(IDD_UP_REPLICATION, [&](ui::Dialog& definition) {
        definitionWindow = &definition;
        // The main window covers 280 by 180 from the corner, so at 320, 220 the two do not
        // overlap.
        definition.Move(320, 220);
        definition.Show();
        RunUntil([&] { return definition.IsShownOnScreen(); });
        definitionHandle = definition.GetHandle();
        // The console's window keeps the keyboard, as a window manager that
        // prevents focus stealing leaves it.
        main->Raise();
        main->SetFocus();
        RunUntil([] { return false; }, 0.3);
        // Arranged before the click, because the click opens a modal sheet and the code after it
        // waits until that sheet is closed. The callback notes the owner and then closes the sheet
        // itself.
        ui::testing::WhenShown(
            [] { return ui::testing::FindTopLevel("Upload Properties"); },
            [&](wxWindow* shown) {
                owner = TransientParentOf(shown);
                parent = shown->GetParent();
                ui::testing::SaveScreenScreenshot("job_sheet_over_its_definition");
                sheetSeen = true;
                static_cast<wxDialog*>(shown)->Close();
            });
        // Succeeds once the callback has seen the sheet; the limit keeps a sheet that never
        // appears from hanging the test.
        EXPECT_TRUE(ui::testing::ClickAndServe(
            definition.FindWindow(IDC_UP_PROPERTIES), [&] { return sheetSeen; }, 20));
        RunUntil([] { return false; }, 0.3);
        // Becomes the result of the thread's DoModal, after which the thread ends itself.
        return IDCANCEL;
    });
    auto thread = std::make_shared<FromScratchThread>(&doc_);
    ASSERT_TRUE(thread->Resume());
    ASSERT_TRUE(RunUntil([&] { return thread->IsFinished(); }, 60));
    // Without a sheet the pointers below would say nothing, so stop here with the plain reason.
    ASSERT_TRUE(sheetSeen);
    EXPECT_EQ(owner, definitionHandle) << "the sheet stays over its definition window";
    EXPECT_NE(owner, main->GetHandle());
    EXPECT_EQ(parent, definitionWindow);
    main->Destroy();
    // Destroy on a frame only schedules the deletion; serving events for a moment lets it happen
    // before the next test.
    RunUntil([] { return false; }, 0.2);
}

}  // namespace
