// The job definition window against a real controller on loopback: the
// connection server over TLS and the scheduler's daemons (a test stage in
// the job engine's place). A new upload job is typed into the upload
// dialog of a definition window thread and submitted; the controller then
// has it. The job is resubmitted as a new job (134), and a view (129) of
// it opens read-only.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "controller_road.h"
#include "controls/small_dialogs.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/new_job_sheet.h"
#include "jobdef/new_replication.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"
#include "jobdef/template_dialog.h"
#include "joblists/job_window_threads.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::RunUntil;

// Fixture that runs the console's job windows against a live controller. One session serves the
// test body and, through the console globals, the windows. The windows post their progress to
// owner_, whose handler raises done_ and exited_; a test starts a window, then waits with RunUntil
// for exited_ to reach the next number before it reads what the window's callbacks left behind.
class DefinitionWindowRoad : public ui::testing::GuiTest, protected hubtest::ControllerRoad {
  protected:
    DefinitionWindowRoad() : ControllerRoad("vxdw") {}
    void SetUp() override {
        GuiTest::SetUp();
        // The base SetUp can skip the test, and a skip there does not end this function. TearDown
        // makes the same check, so nothing is torn down that was never built.
        if (IsSkipped()) return;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        stage_does("code 0");
        // The console logs on as the jobs' user: the center checks the
        // submitter's credentials.
        session_ = nodelink_allocate_session(128);
        ASSERT_NE(session_, nullptr);
        nodelink_set_session_connect_info(session_, "127.0.0.1", server->port());
        nodelink_set_session_credentials(session_, user.name().c_str(),
                                         hubtest::TestUser::kPassword, nullptr);
        nodelink_set_session_temp_dir(session_, install.path("temp").c_str());
        ASSERT_EQ(nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr),
                  1);
        ASSERT_EQ(nodelink_connect(session_), 1) << err_get_error_msg();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        // Boxes are kept, not shown: nobody is there to close them.
        g_consoleGlobals.captureMessages = 1;
        communication_ = std::make_unique<CCommunication>();
        // The object borrows session_, it does not own it: the same pointer is used directly by
        // Fetch and is ended separately in TearDown.
        communication_->m_session = session_;
        communication_->m_server = "127.0.0.1";
        nodelink_get_remote_version(session_, &communication_->m_remoteVersion);
        communication_->m_unixCenter = nodelink_is_controller_unix(session_);
        communication_->m_schedulerConnected = TRUE;
        g_consoleGlobals.pCommunication = communication_.get();
        preferences_ = std::make_unique<CPreferencesDoc>();
        for (const char* word : {"Windows", "Unix"}) {
            CPlatformPrefix entry;
            entry.platform = word;
            preferences_->m_PlatformPrefixes.push_back(entry);
        }
        g_consoleGlobals.pPreferencesDoc = preferences_.get();
        // The console's own submit; the client library's answer is kept for
        // the checks.
        JobSessionCalls calls;
        // Passes the call on unchanged and returns the library's own answer, so the dialog behaves
        // as it would without the hook. An id is recorded only when the answer is 1; for any other
        // answer the error text is taken at once, before another library call can replace it.
        calls.submit = [this](nodelink_session* session, const void* buffer, int size, char* jobId,
                              const char* list) {
            int done = nodelink_submit(session, buffer, size, jobId, list);
            if (done == 1) submitted_.push_back(jobId);
            if (done != 1) submitError_ = err_get_error_msg();
            return done;
        };
        // The calls in force before are kept so that TearDown can put them back for whatever test
        // runs next.
        previousSession_ = SetJobSessionCalls(calls);
        // Two separate counts: done_ goes up when a definition window reports its work done,
        // exited_ when a window's thread has ended, whatever the outcome. A view that is merely
        // closed therefore raises exited_ but not done_.
        owner_.Bind(ui::EVT_CONSOLE_MESSAGE, [this](ui::MessageEvent& event) {
            if (event.GetMessageNumber() == kWmCommand && event.GetWParam() == ID_DEFINITION_DONE) {
                ++done_;
            }
            if (event.GetMessageNumber() == ID_THREAD_EXITED_REPLY) ++exited_;
        });
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Window threads that still have a handle are stopped first, because they use the globals,
        // the session and the fixture members that the following lines take away.
        for (auto& record : list_) {
            if (record->handle) record->handle->EndByForce();
        }
        SetJobSessionCalls(previousSession_);
        InitConsoleGlobals();
        // The session pointer is taken out before the object is destroyed, since the session is
        // ended on its own below. The check covers a SetUp that stopped before the object was
        // made.
        if (communication_) communication_->m_session = nullptr;
        communication_.reset();
        preferences_.reset();
        hubtest::end_session(session_);
        stop_controller();
    }

    // Types into a control of the shown dialog as a person would.
    static void Type(wxWindow* dialog, int id, const std::string& text) {
        wxWindow* control = dialog->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        // Simulated keys go to whichever control has the focus, so typing must wait until the
        // focus has really arrived.
        control->SetFocus();
        ASSERT_TRUE(RunUntil([&] { return control->HasFocus(); })) << id;
        wxUIActionSimulator().Text(text.c_str());
        // The keystrokes come in as events after Text returns. The wait needs the whole value to
        // equal the text, so leftover text in the field would make it fail, as would a control
        // that is no text entry. A failed ASSERT leaves only this helper; the calling test goes
        // on.
        ASSERT_TRUE(RunUntil([&] {
            if (auto* edit = dynamic_cast<wxTextEntry*>(control)) return edit->GetValue() == text;
            return false;
        })) << id;
    }
    // Opens a window for an existing job id, in contrast to StartNewReplication, which is handed
    // list_ itself. Here the record is added by hand, so that TearDown can find the thread.
    void StartJobWindow(int mode, const std::string& id) {
        std::shared_ptr<CThreadInfo> record;
        ASSERT_TRUE(InitThreadInfo(record));
        StartJobWindowThread(mode, id.c_str(), ui::WindowRef(&owner_), record);
        list_.push_back(record);
    }
    // The controller's copy of the job.
    std::unique_ptr<CReplicationDoc> Fetch(const std::string& id) {
        // Null comes back both when the controller does not deliver the job and when its data
        // cannot be read. The buffer belongs to the library and is given back on either outcome of
        // the read, once the document has been filled.
        char* buffer = nullptr;
        int length = 0;
        if (nodelink_get_job(session_, 2, id.c_str(), &buffer, &length) != 1) return nullptr;
        auto doc = std::make_unique<CReplicationDoc>();
        BOOL read = doc->GetDataFromBuffer(buffer, FALSE);
        nodelink_free_buffer(buffer);
        // The move is required: in a conditional expression doc would otherwise be copied, which a
        // unique_ptr does not allow.
        return read ? std::move(doc) : nullptr;
    }

    nodelink_session* session_ = nullptr;
    std::unique_ptr<CCommunication> communication_;
    std::unique_ptr<CPreferencesDoc> preferences_;
    JobSessionCalls previousSession_;
    // Job ids in the order of submission; within a test, entry 0 is the first job and entry 1 the
    // next.
    std::vector<std::string> submitted_;
    std::string submitError_;
    wxEvtHandler owner_;
    ThreadList list_;
    // Both counts run on through a whole test and are not reset between windows, so the second
    // window is awaited with 2 and the third with 3.
    int done_ = 0;
    int exited_ = 0;
};

TEST_F(DefinitionWindowRoad, TypedUploadJobIsSubmittedResubmittedAndViewed) {
    // Each dialog runs in its thread's own modal loop: the test acts from
    // inside it.
    auto find = [](const std::string& title) {
        // The title is captured by value because the search runs later, after find has returned,
        // and is repeated until the window exists.
        return [title] { return ui::testing::FindTopLevel(title); };
    };
    bool typed = false;
    // Registered before the window is started, as the callback has to run inside the dialog's own
    // modal loop. It refers to locals of the test, which stay valid because the test waits for the
    // thread to end.
    ui::testing::WhenShown(find("Upload Definition"), [&](wxWindow* dialog) {
        Type(dialog, IDC_UP_NAME, "road-ui");
        Type(dialog, IDC_UP_SOURCE_DIR, "/data/source");
        Type(dialog, IDC_UP_EDGE, "127.0.0.1");
        // This host is the satellite too: a Unix one.
        auto* platform = static_cast<wxComboBox*>(dialog->FindWindow(IDC_UP_PLATFORM));
        platform->SetStringSelection("Unix");
        // SetStringSelection changes the combo without sending an event, so the selection event is
        // sent by hand; the dialog's reaction to it is what hides the domain field checked below.
        wxCommandEvent chosen(wxEVT_COMBOBOX, IDC_UP_PLATFORM);
        chosen.SetEventObject(platform);
        platform->GetEventHandler()->ProcessEvent(chosen);
        EXPECT_FALSE(dialog->FindWindow(IDC_UP_DOMAIN)->IsShown());
        Type(dialog, IDC_UP_USER, user.name());
        Type(dialog, IDC_UP_PASSWORD, hubtest::TestUser::kPassword);
        Type(dialog, IDC_UP_TARGET_DIR, "/data/target");
        ui::testing::SaveScreenshot(dialog, "road_upload_definition");
        // Submit must be enabled before Enter is pressed, or the key would have nothing to press.
        ASSERT_TRUE(RunUntil([&] { return dialog->FindWindow(IDOK)->IsEnabled(); }));
        typed = true;
        // Enter in the last edit presses Submit.
        g_consoleGlobals.lastMessage.clear();
        ui::testing::PressKey(WXK_RETURN);
        auto* shown = static_cast<ui::Dialog*>(dialog);
        // The wait ends early on either outcome: the dialog closes, or a message is captured while
        // it stays open. In the second case IsEnded is still false, so the failure is recorded
        // with the message, and Cancel lets the thread finish instead of leaving the outer wait to
        // run its 60 seconds.
        if (!RunUntil([&] { return shown->IsEnded() || !g_consoleGlobals.lastMessage.empty(); },
                      30) ||
            !shown->IsEnded()) {
            ADD_FAILURE() << "not submitted: " << g_consoleGlobals.lastMessage << submitError_;
            shown->SendCommand(IDCANCEL);
        }
    });
    StartNewReplication(JOB_REGULAR, 1, 0, ui::WindowRef(&owner_), &list_);
    ASSERT_TRUE(RunUntil([&] { return exited_ == 1; }, 60)) << g_consoleGlobals.lastMessage;
    // Tells a dialog that was filled in completely from one that never appeared or stopped part
    // way through the typing.
    EXPECT_TRUE(typed);
    EXPECT_EQ(done_, 1) << g_consoleGlobals.lastMessage;
    ASSERT_EQ(submitted_.size(), 1u);
    // The values are compared with the controller's copy, fetched by the returned id, not with
    // what the dialog held.
    std::unique_ptr<CReplicationDoc> job = Fetch(submitted_[0]);
    ASSERT_TRUE(job) << err_get_error_msg();
    EXPECT_EQ(job->m_job_name, "road-ui");
    EXPECT_EQ(job->m_remote_node, "127.0.0.1");
    EXPECT_EQ(job->m_source_dir, "/data/source");
    EXPECT_TRUE(job->m_is_upload);

    // Resubmitted as a new job once the first has run and been archived
    // (the center reads the job where the scheduler keeps it): the dialog
    // comes filled from the center.
    ASSERT_TRUE(RunUntil(
        [&] {
            return std::filesystem::exists(sched_root.private_file(submitted_[0] + ".archive"));
        },
        60));
    CString name;
    // The title carries the id and the word Resubmit, which sets this window apart from the view
    // of the same job opened later. Nothing is typed here: the name is only read, and OK sends the
    // job as the center filled it in.
    ui::testing::WhenShown(find("Job [" + submitted_[0] + "] - Resubmit"), [&](wxWindow* dialog) {
        name = static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_UP_NAME))->GetValue();
        ASSERT_TRUE(RunUntil([&] { return dialog->FindWindow(IDOK)->IsEnabled(); }));
        static_cast<ui::Dialog*>(dialog)->SendCommand(IDOK);
    });
    StartJobWindow(JOB_RESUBMIT_REGULAR, submitted_[0]);
    ASSERT_TRUE(RunUntil([&] { return exited_ == 2; }, 60)) << g_consoleGlobals.lastMessage;
    EXPECT_EQ(name, "road-ui") << g_consoleGlobals.lastMessage;
    EXPECT_EQ(done_, 2);
    ASSERT_EQ(submitted_.size(), 2u);
    // Resubmitting must create a second job, not start the first one again under its old id.
    EXPECT_NE(submitted_[1], submitted_[0]);

    // A view: read-only, Submit hidden, Close ends it.
    bool viewed = false;
    ui::testing::WhenShown(find("Job [" + submitted_[0] + "]"), [&](wxWindow* dialog) {
        viewed = true;
        EXPECT_FALSE(dialog->FindWindow(IDOK)->IsShown());
        EXPECT_FALSE(static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_UP_NAME))->IsEditable());
        static_cast<ui::Dialog*>(dialog)->SendCommand(IDCANCEL);
    });
    StartJobWindow(JOB_VIEW, submitted_[0]);
    ASSERT_TRUE(RunUntil([&] { return exited_ == 3; }, 60));
    EXPECT_TRUE(viewed);
    // Still 2 after three windows: closing the view counts as an exit but not as a finished
    // definition.
    EXPECT_EQ(done_, 2);
}

// The installation's administrator lets the jobs' user keep the common
// templates (the folder is root's otherwise).
void GiveCommonTemplates(hubtest::ControllerRoad& road) {
    std::string folder = road.install.path("controller/common/templates");
    std::filesystem::create_directories(folder);
    // A group of -1 tells chown to leave the group as it is, so only the owner changes. The folder
    // has to exist first; create_directories accepts one that is already there.
    ASSERT_EQ(chown(folder.c_str(), road.user.uid(), static_cast<gid_t>(-1)), 0);
}

// Keeps the order of the dialog's rows. The callers compare whole vectors, so an extra, missing or
// misplaced template fails the check.
std::vector<std::string> TemplateNames(CTemplateDialog& d) {
    std::vector<std::string> listed;
    for (const TemplateRow& row : d.Rows()) listed.push_back(row.name.ToStdString());
    return listed;
}

// Sets the state of every row, clearing those that do not match, so that an earlier selection
// cannot linger beside the new one. A name that is not listed leaves nothing selected.
// HandleSelected is called once, after the list has its final state.
void SelectTemplate(CTemplateDialog& d, const std::string& name) {
    wxListCtrl* list = d.List();
    for (long row = 0; row < list->GetItemCount(); ++row) {
        bool on = list->GetItemText(row).ToStdString() == name;
        list->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    d.HandleSelected();
}

// Copies `name` in the dialog's place, renames the copy and removes it.
void CopyRenameRemove(ui::ModalHook& hook, CTemplateDialog& d, const std::string& name) {
    // Prepares the answer to the naming dialog, so it must be called before each
    // TemplateRenameCopy. The name is captured by value because the answer is used after this
    // lambda has returned.
    auto answerName = [&](const std::string& given) {
        hook.AnswerDialog(IDD_NEW_EDGE, [given](ui::Dialog& shown) {
            static_cast<CNewEdgeDlg&>(shown).m_strName = CString::FromUTF8(given);
            shown.EndDialog(IDOK);
            return IDOK;
        });
    };
    // The list must hold just this one template at the start. The two new names sort on either
    // side of it: with "mine" the list goes from copy, mine to mine, zmoved and back to mine
    // alone, which also shows that the rename left no "copy" behind.
    ASSERT_EQ(TemplateNames(d), (std::vector<std::string>{name}));
    SelectTemplate(d, name);
    answerName("copy");
    EXPECT_TRUE(d.TemplateRenameCopy(FALSE));
    EXPECT_EQ(TemplateNames(d), (std::vector<std::string>{"copy", name}));
    SelectTemplate(d, "copy");
    answerName("zmoved");
    EXPECT_TRUE(d.TemplateRenameCopy(TRUE));
    EXPECT_EQ(TemplateNames(d), (std::vector<std::string>{name, "zmoved"}));
    SelectTemplate(d, "zmoved");
    d.OnButtonRemove();  // the captured question answers OK
    EXPECT_EQ(TemplateNames(d), (std::vector<std::string>{name}));
}

TEST_F(DefinitionWindowRoad, ControllerTemplatesAreMaintainedAndAWizardUploadIsSubmitted) {
    // Without this the session's user, who is not root, could not save the common template below.
    GiveCommonTemplates(*this);
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    doc.m_is_upload = 1;
    ASSERT_TRUE(doc.SaveTemplate(1, "mine", FALSE, 0)) << err_get_error_msg();
    // The two kinds end up in different places: "mine", saved with 1, is expected alone in the
    // list the dialog opens with, and "ours", saved with 16, alone after the third location is
    // chosen.
    ASSERT_TRUE(doc.SaveTemplate(16, "ours", FALSE, 0)) << err_get_error_msg();
    preferences_->m_TemplateLocation = 1;  // user specific
    preferences_->m_TemplateType = 0;
    {
        ui::ModalHook hook;
        // This runs in place of the template dialog's modal loop. The same hook also takes the
        // answers for the naming dialogs that CopyRenameRemove opens from inside it.
        hook.AnswerDialog(IDD_TEMPLATE, [&](ui::Dialog& shown) {
            auto& d = static_cast<CTemplateDialog&>(shown);
            CopyRenameRemove(hook, d, "mine");
            auto* place = dynamic_cast<wxChoice*>(d.GetDlgItem(IDC_TEMPLATE_LOCATION));
            EXPECT_EQ(place->GetCount(), 3u);
            place->SetSelection(2);
            // SetSelection sends no event, so the handler is called directly to load the list of
            // the newly chosen place.
            d.OnSelchangeComboTemplateLocation();
            CopyRenameRemove(hook, d, "ours");
            return IDCANCEL;
        });
        CTemplateDialog dialog;
        dialog.m_mode = kTemplateLoadMode;
        dialog.DoModal();
    }
    // Choosing entry 2 turns the pair of location 1 and type 0 into location 1 and type 1: only
    // the type tells the two controller places apart.
    EXPECT_EQ(preferences_->m_TemplateLocation, 1);
    EXPECT_EQ(preferences_->m_TemplateType, 1);  // the combo wrote the preference

    // The wizard's upload opens the upload dialog filled, which submits it.
    auto find = [](const std::string& title) {
        return [title] { return ui::testing::FindTopLevel(title); };
    };
    ui::testing::WhenShown(find("New Distribution Job"), [&](wxWindow* window) {
        auto& wizard = *static_cast<CNewJob*>(window);
        // Looks the control up on the page that is active at that moment, so each call must follow
        // the Next that brings up its page. Two steps lead to the source page, one more to the
        // target's login and another to the target directory.
        auto set = [&](int id, const std::string& text) {
            auto* entry = dynamic_cast<wxTextEntry*>(wizard.GetActivePage()->GetDlgItem(id));
            ASSERT_NE(entry, nullptr) << id;
            entry->SetValue(text);
        };
        wizard.PressWizardNext();
        wizard.PressWizardNext();
        set(IDC_WIZ_SOURCE_DIR, "/data/wizard");
        wizard.PressWizardNext();
        set(IDC_WIZ_TARGET_EDGE, "127.0.0.1");
        set(IDC_WIZ_TARGET_USER, user.name());
        set(IDC_WIZ_TARGET_PASSWORD, hubtest::TestUser::kPassword);
        wizard.PressWizardNext();
        set(IDC_WIZ_TARGET_DIR, "/data/target");
        for (int page = 0; page < 3; ++page) wizard.PressWizardNext();
        wizard.PressWizardFinish();
    });
    CString shownName;
    bool filled = false;
    ui::testing::WhenShown(find("Upload Definition"), [&](wxWindow* dialog) {
        filled = true;
        shownName = static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_UP_NAME))->GetValue();
        auto* shown = static_cast<ui::Dialog*>(dialog);
        // If Submit never becomes enabled, the dialog is cancelled so that its thread ends and the
        // test fails here with a clear reason instead of at the 60 second wait.
        if (!RunUntil([&] { return dialog->FindWindow(IDOK)->IsEnabled(); }, 10)) {
            ADD_FAILURE() << "Submit stays disabled";
            shown->SendCommand(IDCANCEL);
            return;
        }
        shown->SendCommand(IDOK);
    });
    StartNewReplication(JOB_WIZARD, 1, 0, ui::WindowRef(&owner_), &list_);
    // The wizard and the upload dialog it opens count as one window: a single exit is awaited for
    // both.
    ASSERT_TRUE(RunUntil([&] { return exited_ == 1; }, 60)) << g_consoleGlobals.lastMessage;
    EXPECT_TRUE(filled);
    // The name was typed nowhere: it is made from the target entered in the wizard, 127.0.0.1.
    EXPECT_EQ(shownName, "Upload To 127.0.0.1");
    ASSERT_EQ(submitted_.size(), 1u) << g_consoleGlobals.lastMessage << submitError_;
    std::unique_ptr<CReplicationDoc> job = Fetch(submitted_[0]);
    ASSERT_TRUE(job) << err_get_error_msg();
    EXPECT_EQ(job->m_source_dir, "/data/wizard");
    EXPECT_EQ(job->m_job_description, "Wizard generated upload replication");

    // A download from the wizard opens the download dialog filled.
    ui::testing::WhenShown(find("New Distribution Job"), [&](wxWindow* window) {
        auto& wizard = *static_cast<CNewJob*>(window);
        auto set = [&](int id, const std::string& text) {
            auto* entry = dynamic_cast<wxTextEntry*>(wizard.GetActivePage()->GetDlgItem(id));
            ASSERT_NE(entry, nullptr) << id;
            entry->SetValue(text);
        };
        wizard.PressWizardNext();
        // The direction has to be chosen before the next step, since the pages that follow must be
        // the download ones; the controls set below are looked up there.
        static_cast<wxRadioButton*>(wizard.GetActivePage()->GetDlgItem(IDC_WIZ_DOWNLOAD))
            ->SetValue(true);
        wizard.PressWizardNext();
        set(IDC_WIZ_DOWN_EDGE, "127.0.0.1");
        set(IDC_WIZ_DOWN_USER, user.name());
        set(IDC_WIZ_DOWN_PASSWORD, hubtest::TestUser::kPassword);
        wizard.PressWizardNext();
        set(IDC_WIZ_DOWN_SOURCE_DIR, "/on/satellite");
        wizard.PressWizardNext();
        set(IDC_WIZ_DOWN_TARGET_DIR, "/on/center");
        for (int page = 0; page < 3; ++page) wizard.PressWizardNext();
        wizard.PressWizardFinish();
    });
    CString downName, downSource;
    ui::testing::WhenShown(find("Download Definition"), [&](wxWindow* dialog) {
        downName = static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_DOWN_NAME))->GetValue();
        downSource = static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_DOWN_SOURCE_DIR))->GetValue();
        // Cancelled once the fields have been read: this part checks only what the wizard passes
        // on, and submits no second job.
        static_cast<ui::Dialog*>(dialog)->SendCommand(IDCANCEL);
    });
    StartNewReplication(JOB_WIZARD, 1, 0, ui::WindowRef(&owner_), &list_);
    ASSERT_TRUE(RunUntil([&] { return exited_ == 2; }, 60)) << g_consoleGlobals.lastMessage;
    EXPECT_EQ(downName, "Download From 127.0.0.1");
    EXPECT_EQ(downSource, "/on/satellite");
}

// A job saved from its dialog as a local and as a controller template is
// reloaded through the template window (131): the upload dialog opens with
// the template's job.
TEST_F(DefinitionWindowRoad, SavedTemplatesReloadThroughTheTemplateWindow) {
    // Location is the preference the template window opens with, kind is the matching place given
    // to SaveTemplate. The two must agree, or the window would list a place where the template was
    // not saved.
    struct Case {
        int location;
        uint32_t kind;
        const char* name;
    };
    const Case cases[] = {{0, 256, "local one"}, {1, 1, "center one"}};
    auto find = [](const std::string& title) {
        return [title] { return ui::testing::FindTopLevel(title); };
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is started, because it decides which place is listed when the
        // window opens.
        preferences_->m_TemplateLocation = c.location;
        preferences_->m_TemplateType = 0;
        CReplicationDoc doc;
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
        doc.m_is_upload = 1;
        // The job gets the template's name, so the name shown in the upload dialog proves which
        // template was loaded.
        doc.m_job_name = c.name;
        doc.m_source_dir = "/from/template";
        ASSERT_TRUE(doc.SaveTemplate(c.kind, c.name, FALSE, 0)) << err_get_error_msg();

        std::vector<std::string> listed;
        ui::testing::WhenShown(find("Load Template"), [&](wxWindow* window) {
            auto& d = *static_cast<CTemplateDialog*>(window);
            // The names are read before OnOK, while the window and its rows still exist.
            listed = TemplateNames(d);
            SelectTemplate(d, c.name);
            d.OnOK();
        });
        CString name, source;
        ui::testing::WhenShown(find("Upload Definition"), [&](wxWindow* dialog) {
            name = static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_UP_NAME))->GetValue();
            source = static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_UP_SOURCE_DIR))->GetValue();
            static_cast<ui::Dialog*>(dialog)->SendCommand(IDCANCEL);
        });
        StartNewReplication(JOB_TEMPLATE, 1, 0, ui::WindowRef(&owner_), &list_);
        // The exit count carries over from the first case, so the second one has to wait for 2;
        // waiting for 1 again would be met at once, before its window had run.
        ++runs;
        ASSERT_TRUE(RunUntil([&] { return exited_ == runs; }, 60)) << g_consoleGlobals.lastMessage;
        // One name in each case: in the second, the local template saved a moment earlier must not
        // appear in the controller's list.
        EXPECT_EQ(listed, (std::vector<std::string>{c.name}));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(source, "/from/template");
    }
}

}  // namespace
