// A host's Email and Internal Processes pages against the real connection
// server on loopback: this host is the organizer and the managed
// controller, with an installation of the test's own and no scheduler
// running, and the node logs on as a member of the installation's
// AdminGroup (who may change the host's root-owned settings files).
// Message boxes are answered by the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "baselib/conf.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;
using ui::testing::GuiTest;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

namespace {

// Three buttons, so that OnSavePrompt can be told No (drop the edits) apart from Cancel (stay).
constexpr unsigned kPrompt = MB_YESNOCANCEL | MB_ICONQUESTION;

// Gives the raw bytes, for what the key tables would hide, such as a password in plain text. A
// file that cannot be opened reads as empty, so a search for absent text means something only once
// the file is known to be readable.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A settings file of the host read through its key tables.
class HostFile {
  public:
    // The tables are set before the file is read, since they tell the reader which keys to expect.
    // The outcome is kept in read_, because after a failed read the getters could still answer
    // with table defaults that look like saved values.
    HostFile(const std::string& path,
             std::initializer_list<std::pair<const cf_key_def*, int>> tables) {
        EXPECT_EQ(conf_allocate_handle(&handle_), 1);
        for (const auto& [rows, count] : tables) conf_set_table(handle_, rows, count);
        read_ = conf_read_file_to_handle(handle_, path.c_str()) == 1;
    }
    // The handle has a single owner; MailFile() and FailoverFile() return an unnamed object that
    // is built in the caller, so it is freed once.
    ~HostFile() { conf_free_handle(&handle_); }
    bool read() const { return read_; }
    // A failed lookup gives a marker text and a null value gives an empty one, so the two can be
    // told apart in a failure report.
    std::string Text(int32_t key) const {
        char* value = nullptr;
        if (conf_get_string_field_by_const(handle_, key, &value) != 1) return "<unreadable>";
        return value != nullptr ? value : "";
    }
    // A key that is not read leaves -99, a value none of the tests expect.
    int Int(int32_t key) const {
        int32_t value = -99;
        conf_get_int_field_by_const(handle_, key, &value);
        return value;
    }
    int Bool(int32_t key) const {
        int32_t value = -99;
        conf_get_bool_field_by_const(handle_, key, &value);
        return value;
    }

  private:
    conf_handle* handle_ = nullptr;
    bool read_ = false;
};

HostFile MailFile(const std::string& path) {
    return HostFile(path, {{get_MailConfigTable(), get_Num_MailConfigTable()}});
}
// The failover file's keys are spread over three tables; a key can be looked up only if its table
// was set.
HostFile FailoverFile(const std::string& path) {
    return HostFile(path, {{get_FailoverTable(), get_Num_Failover()},
                           {get_FailoverSchedTable(), get_Num_FailoverSched()},
                           {get_FailoverJobTable(), get_Num_FailoverJob()}});
}

// A test runs Connect(), then OpenSheet(), then Activate() on a page. Whatever the page depends
// on, such as the console's edition, the node's components, its version or the timer intervals, is
// set before OpenSheet(). The sheet points at the node, so it has to be gone before node_ is reset
// or replaced.
class HostTabsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base class's SetUp() only returns from that function, so it has to be
        // looked for here before going on.
        if (IsSkipped()) return;
        if (!admins_.made() || !admin_.made())
            GTEST_SKIP() << "the test users are made only when the test runs as root";
        consoletest::MakeManagedController(install_, admins_.name());
        std::ofstream(install_.path("config/hosts")) << "web01\n";
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        // Set after InitConsoleGlobals(), which TearDown() also uses to put the globals back.
        // Tests that need the Failover tab choose another edition before they connect.
        g_consoleGlobals.appType = kEditionQMT;
        server_ = std::make_unique<hubtest::Server>();
        organizer_ = consoletest::NewOrganizer(*server_, install_);
        // When this fails gtest skips the test's body but still runs TearDown(), so the registry
        // key and the globals are put back.
        ASSERT_NE(organizer_->m_session, nullptr);
        master_ = install_.path("EM/master");
        fs::create_directories(master_);
        // The intervals are static and shared by all internal job tabs, so each test starts from
        // the same ones; a test that shortens them does so before its sheet is opened.
        CInternalJobTab::SetTimerIntervals(kInternalJobPollMs, 5000);
    }
    // This runs after a skipped SetUp() too, so sheet_ may still be null. The order matters: first
    // the sheet, then its node, then the organizer's session through which the node was reached,
    // and last the process-wide settings.
    void TearDown() override {
        if (sheet_ != nullptr) sheet_->Destroy();
        // The condition is never true, so this simply runs the event loop for 0.2 seconds, which
        // lets the sheet's delayed destruction happen before its node is freed.
        RunUntil([] { return false; }, 0.2);
        node_.reset();
        consoletest::EndOrganizer(organizer_);
        CInternalJobTab::SetTimerIntervals(kInternalJobPollMs, 5000);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }

    // Writes the node's file with the test's administrator and the server's port, then logs on.
    // Null means that the logon failed; node_ stays the owner either way. A second call replaces
    // the node, so the sheet opened on the first must be closed by then.
    CTreeNode* Connect() {
        const std::string path = master_ + "/127.0.0.1";
        consoletest::WriteHostNodeFile(path, admin_.name(), server_->port());
        node_ = consoletest::HostNode("127.0.0.1", path);
        return consoletest::ConnectHostNode(*node_) ? node_.get() : nullptr;
    }

    // The node is set before the pages are added and initialised. The sheet is a window, so it is
    // released with Destroy() and not with delete; sheet_ is kept for CloseSheet() or TearDown()
    // to do that.
    CTreeNodePropSheet* OpenSheet(CTreeNode* node) {
        sheet_ = new CTreeNodePropSheet("Host [127.0.0.1]");
        sheet_->SetNode(node);
        sheet_->AddPages();
        EXPECT_TRUE(sheet_->InitSheet());
        sheet_->Show();
        RunUntil([this] { return sheet_->IsShownOnScreen(); }, 5);
        return sheet_;
    }
    // Clearing sheet_ keeps TearDown() from destroying the sheet a second time. The loop then runs
    // briefly so that the pages are really gone, with their files, when this returns.
    void CloseSheet() {
        sheet_->Destroy();
        sheet_ = nullptr;
        RunUntil([] { return false; }, 0.2);
    }

    // Makes the page current (its window and, for the internal processes,
    // its tabs come with its first activation).
    bool Activate(CAdminNodePage& page) {
        // The page is found by its address and not by a fixed index, as the set of pages may
        // differ between hosts. False is returned when the sheet does not hold the page or refuses
        // to switch.
        for (int index = 0; index < static_cast<int>(sheet_->GetPageCount()); ++index) {
            if (sheet_->GetPage(index) == &page) return sheet_->SetActivePage(index);
        }
        return false;
    }

    // The ASSERT leaves only this helper: the test is marked as failed but goes on with its next
    // line.
    static void SetText(ui::TemplateHost& host, int id, const char* text) {
        auto* edit = dynamic_cast<wxTextCtrl*>(host.GetDlgItem(id));
        ASSERT_NE(edit, nullptr) << id;
        // wxTextCtrl's SetValue sends the text event, which ChangeValue would not.
        edit->SetValue(text);  // as typed: the change handlers run
    }
    // Handing an event to a wx control does not alter its state, so the state is set first, as a
    // real click would have done before the handler runs. The control must exist and match the
    // event's type, since the lookups are used unchecked.
    static void Click(wxWindow* window, int id, wxEventType type) {
        wxCommandEvent event(type, id);
        event.SetEventObject(window->FindWindow(id));
        if (type == wxEVT_RADIOBUTTON) {
            dynamic_cast<wxRadioButton*>(window->FindWindow(id))->SetValue(true);
        } else if (type == wxEVT_CHECKBOX) {
            auto* box = dynamic_cast<wxCheckBox*>(window->FindWindow(id));
            // The box is toggled, so a second click undoes the first. The event carries the new
            // state as well: a ticked box becomes false and the event's int 0, for handlers that
            // ask the event and not the control.
            box->SetValue(!box->GetValue());
            event.SetInt(box->GetValue());
        }
        window->FindWindow(id)->GetEventHandler()->ProcessEvent(event);
    }
    // False also when the id is not a radio button's, so a check that expects false does not prove
    // that the button exists.
    static bool IsChecked(ui::TemplateHost& host, int id) {
        auto* radio = dynamic_cast<wxRadioButton*>(host.GetDlgItem(id));
        return radio != nullptr && radio->GetValue();
    }
    // wxWidgets' IsShown() tells the control's own flag and not its parents', so a control on a
    // page that is not in front can still count as shown.
    static bool IsShown(ui::TemplateHost& host, int id) {
        wxWindow* control = host.GetDlgItem(id);
        return control != nullptr && control->IsShown();
    }
    // Empty when no box has been shown yet. It is mostly streamed into a failed check, where the
    // last box tends to tell the reason.
    CString LastMessage() const {
        auto shown = hook_.messagesShown();
        return shown.empty() ? CString() : shown.back().text;
    }
    // The count grows over the whole test and is not reset, so tests note it before a step and
    // compare afterwards; the noted count is also the index of the first box the step shows.
    size_t Shown() const { return hook_.messagesShown().size(); }

    hubtest::Installation install_;
    std::unique_ptr<hubtest::Server> server_;
    hubtest::TestGroup admins_{"vxiph"};
    // Declared after admins_, whose name it takes: members are built in the order of declaration,
    // and the user is removed before its group.
    hubtest::TestUser admin_{"vxipa", admins_.name()};
    ui::ModalHook hook_;
    CCommunication* organizer_ = nullptr;
    std::unique_ptr<CTreeNode> node_;
    // Not a smart pointer, because wxWidgets deletes the window itself after Destroy().
    CTreeNodePropSheet* sheet_ = nullptr;
    std::string master_;
};

TEST_F(HostTabsTest, TheEmailPageCreatesTheHostsMailFileAndChecksTheSender) {
    CTreeNode* node = Connect();
    ASSERT_NE(node, nullptr) << CStringToUTF8(LastMessage()).c_str();
    ASSERT_TRUE(node->m_unix) << "a Linux host is a Unix host";
    const std::string mailFile = install_.path("config/vx_mail.cf");
    // The host must start without the file, so that the page shows defaults and the first
    // successful save is what creates it.
    ASSERT_FALSE(fs::exists(mailFile));
    OpenSheet(node);
    CAdminNodePropPage_EmailConfig& email = sheet_->EmailPage();
    ASSERT_TRUE(Activate(email)) << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(email.GetSettings().smtpHost, "");
    EXPECT_EQ(email.GetSettings().authenticate, 0);
    struct stat info {};
    ASSERT_EQ(stat(CStringToUTF8(email.GetLocalPath()).c_str(), &info), 0);
    // The local copy can hold the mail password, so only its owner may read or write it. The mask
    // leaves out the file type bits of st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The authentication controls are hidden and Testing sits under the
    // shrunk Configuration group, as far below it as the template puts it.
    for (int id : {IDC_EMAIL_USE_AUTHENTICATION, IDC_EMAIL_USER, IDC_EMAIL_PASSWORD,
                   IDC_EMAIL_USER_LABEL, IDC_EMAIL_PASSWORD_LABEL})
        EXPECT_FALSE(IsShown(email, id)) << id;
    wxRect group = email.GetDlgItem(IDC_EMAIL_CONFIG_GROUP)->GetRect();
    wxRect testing = email.GetDlgItem(IDC_EMAIL_TESTING_GROUP)->GetRect();
    wxRect sender = email.GetDlgItem(IDC_EMAIL_SENDER)->GetRect();
    // Dialog units depend on the font, so the template's 26 units are converted by the page itself
    // before they are compared with pixels. Two pixels are allowed for rounding.
    const int templateGap = email.ConvertDialogToPixels(wxSize(0, 136 - 110)).y;
    EXPECT_NEAR(testing.GetTop() - group.GetBottom(), templateGap, 2);
    // The group must end less than 24 dialog units below the sender field, which would fail if the
    // room for the hidden controls were still there.
    EXPECT_LT(group.GetBottom() - sender.GetBottom(), email.ConvertDialogToPixels(wxSize(0, 24)).y);
    EXPECT_LT(email.GetDlgItem(IDC_EMAIL_SAVE)->GetRect().GetBottom(), testing.GetTop());
    SaveScreenshot(sheet_, "host_email_page");

    // Typing recipients neither enables Save nor asks at the end.
    SetText(email, IDC_EMAIL_TO, "admin@example.org");
    EXPECT_FALSE(email.IsModified());

    SetText(email, IDC_EMAIL_SMTP_HOST, "smtp.example.org");
    // A sender with no "@", which the save must refuse before anything goes to the host.
    SetText(email, IDC_EMAIL_SENDER, "operator");
    EXPECT_TRUE(email.IsModified());
    size_t before = Shown();
    EXPECT_FALSE(email.OnButtonEmailSave());
    // Exactly one box: the refusal is told once, with no second message about a failed save.
    ASSERT_EQ(Shown(), before + 1);
    EXPECT_TRUE(LastMessage().StartsWith("Error in SMTP sender format (\"@\" is missing)"))
        << CStringToUTF8(LastMessage()).c_str();
    EXPECT_FALSE(fs::exists(mailFile)) << "nothing is put on the host";

    SetText(email, IDC_EMAIL_SENDER, "ops@mail.example.org");
    ASSERT_TRUE(email.OnButtonEmailSave()) << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(LastMessage(), "Email configuration was successfully saved.");
    EXPECT_FALSE(email.IsModified());
    HostFile saved = MailFile(mailFile);
    ASSERT_TRUE(saved.read());
    EXPECT_EQ(saved.Text(kMailSmtpHost), "smtp.example.org");
    EXPECT_EQ(saved.Text(kMailFrom), "ops@mail.example.org");
    // The domain is not typed anywhere; the save derives it from what follows the "@" of the
    // sender.
    EXPECT_EQ(saved.Text(kMailSenderDomain), "mail.example.org");
    EXPECT_EQ(ReadFile(mailFile).find("admin@example.org"), std::string::npos)
        << "the test recipients are never stored";

    // The path is copied while the page exists; after CloseSheet() the reference email no longer
    // refers to a living object.
    CString local = email.GetLocalPath();
    CloseSheet();
    EXPECT_FALSE(fs::exists(CStringToUTF8(local).c_str())) << "the local copy goes with the page";
}

TEST_F(HostTabsTest, BelowTheAuthenticationVersionTheFlagIsSavedOffAndTheOtherKeysPass) {
    const std::string mailFile = install_.path("config/vx_mail.cf");
    {
        conf_handle* handle = nullptr;
        ASSERT_EQ(conf_allocate_handle(&handle), 1);
        conf_set_table(handle, get_MailConfigTable(), get_Num_MailConfigTable());
        conf_set_string_field_by_const(handle, kMailSmtpHost, "old.example.org");
        conf_set_string_field_by_const(handle, kMailFrom, "ops@example.org");
        conf_set_string_field_by_const(handle, 6, "kept subject");
        // The file starts with the flag on, so the 0 found after the save is a real change and not
        // a default.
        conf_set_bool_field_by_const(handle, kMailAuthenticate, 1);
        conf_set_string_field_by_const(handle, kMailAuthUser, "mailer");
        conf_set_string_field_by_const(handle, kMailAuthPass, "mail-secret");
        ASSERT_EQ(conf_write(handle, mailFile.c_str()), 1);
        conf_free_handle(&handle);
    }
    CTreeNode* node = Connect();
    ASSERT_NE(node, nullptr);
    // Set after the logon and before the sheet is opened, because the page settles the
    // authentication controls as it loads. 2.026 is one thousandth below the first version that
    // allows them.
    node->GetConnection()->m_remoteVersion = 2.026;
    OpenSheet(node);
    CAdminNodePropPage_EmailConfig& email = sheet_->EmailPage();
    ASSERT_TRUE(Activate(email));
    EXPECT_EQ(email.GetSettings().smtpHost, "old.example.org");
    EXPECT_FALSE(email.GetDlgItem(IDC_EMAIL_USE_AUTHENTICATION)->IsEnabled());
    EXPECT_EQ(email.GetSettings().authenticate, 0) << "cleared below 2.027";
    EXPECT_EQ(email.GetSettings().authPass, "mail-secret") << "kept, though hidden";

    SetText(email, IDC_EMAIL_SMTP_HOST, "new.example.org");
    ASSERT_TRUE(email.OnButtonEmailSave()) << CStringToUTF8(LastMessage()).c_str();
    HostFile saved = MailFile(mailFile);
    ASSERT_TRUE(saved.read());
    EXPECT_EQ(saved.Text(kMailSmtpHost), "new.example.org");
    EXPECT_EQ(saved.Bool(kMailAuthenticate), 0);
    // User and password pass through the save although their controls are hidden and the flag is
    // cleared; only the flag itself changes.
    EXPECT_EQ(saved.Text(kMailAuthUser), "mailer");
    EXPECT_EQ(saved.Text(kMailAuthPass), "mail-secret");
    EXPECT_EQ(saved.Text(6), "kept subject");
    EXPECT_EQ(ReadFile(mailFile).find("mail-secret"), std::string::npos) << "stored enciphered";

    // A copy that cannot be read is told at once, before anything is saved
    // from it.
    std::ofstream(mailFile, std::ios::trunc) << "[Params\nSMTP Host Name=broken\n";
    size_t before = Shown();
    email.OnButtonEmailReload();
    ASSERT_GT(Shown(), before);
    // The first box after the reload is looked at, not the last, since others may follow it. The
    // ASSERT above guarantees that this index exists.
    EXPECT_TRUE(hook_.messagesShown()[before].text.StartsWith("Configuration Error."))
        << CStringToUTF8(hook_.messagesShown()[before].text).c_str();

    // Leaving the page with edits asks; Cancel keeps it.
    SetText(email, IDC_EMAIL_SMTP_HOST, "third.example.org");
    hook_.AnswerMessageBox(IDCANCEL);
    // Cancel makes OnKillActive() return false, which keeps the page active with its edits, so the
    // prompt below has something left to ask about.
    EXPECT_FALSE(email.OnKillActive());
    EXPECT_EQ(LastMessage(), "Would you like to save modified email settings?");
    hook_.AnswerMessageBox(IDNO);
    EXPECT_EQ(email.OnSavePrompt(kPrompt), IDNO);
    // No clears the modified mark but does not put the old text back: the field still holds
    // "third.example.org", as the last check of this test relies on.
    EXPECT_FALSE(email.IsModified());

    // Propagation: another host's handle is copied in and saved as it
    // stands, whatever the page's own fields hold.
    conf_handle* source = nullptr;
    ASSERT_EQ(conf_allocate_handle(&source), 1);
    conf_set_table(source, get_MailConfigTable(), get_Num_MailConfigTable());
    conf_set_string_field_by_const(source, kMailSmtpHost, "source.example.org");
    conf_set_string_field_by_const(source, kMailFrom, "source@example.org");
    email.SetPropagateMode(1);
    EXPECT_TRUE(email.ChangeDefaultCF(source));
    // The source is freed before the save, so the page must have copied the values and not kept
    // the pointer.
    conf_free_handle(&source);
    ASSERT_TRUE(email.EmailSaveDefaultsOnServer()) << CStringToUTF8(LastMessage()).c_str();
    HostFile propagated = MailFile(mailFile);
    EXPECT_EQ(propagated.Text(kMailSmtpHost), "source.example.org");
    EXPECT_EQ(propagated.Text(kMailFrom), "source@example.org");
    EXPECT_EQ(email.GetSettings().smtpHost, "third.example.org") << "the page's fields untouched";
}

TEST_F(HostTabsTest, TheFailoverTabFollowsTheEditionAndTheHost) {
    struct Case {
        const char* name;
        int edition;
        int addComponents;
        bool failover;
    };
    // The tab needs both an edition other than QMT and the J5 center on the controller; the first
    // two cases each lack one of the two.
    const Case cases[] = {
        {"QMT console", kEditionQMT, kComponentJ5Center, false},
        {"J5 console, controller without the J5 center", kEditionJ5, 0, false},
        {"J5 console, J5 center", kEditionJ5, kComponentJ5Center, true},
        {"NVO console, J5 center", kEditionNVO, kComponentJ5Center, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_consoleGlobals.appType = c.edition;
        CTreeNode* node = Connect();
        ASSERT_NE(node, nullptr);
        // The bits are added to those the logon reported, so a case with 0 leaves the host's own
        // components as they are. This has to come after Connect(), which makes a new node, and
        // before the sheet builds its tabs.
        node->m_components |= c.addComponents;
        OpenSheet(node);
        CAdminNodePropPage_InternalProcesses& page = sheet_->InternalProcessesPage();
        ASSERT_TRUE(Activate(page)) << CStringToUTF8(LastMessage()).c_str();
        EXPECT_EQ(page.TabControl().GetTabCount(), c.failover ? 2 : 1);
        EXPECT_EQ(page.HasFailoverTab(), c.failover);
        // 92 is the eraser tab's topic. That tab is in front after activation, whether or not
        // there is a second one.
        EXPECT_EQ(page.CurrentHelpContext(), 92);
        CloseSheet();
        // The sheet is closed first because it refers to the node; the next case then logs on
        // afresh.
        node_.reset();
    }
}

TEST_F(HostTabsTest, TheEraserTabSavesItsSettingsAndNeverWritesARefusedValue) {
    CTreeNode* node = Connect();
    ASSERT_NE(node, nullptr);
    OpenSheet(node);
    CAdminNodePropPage_InternalProcesses& page = sheet_->InternalProcessesPage();
    ASSERT_TRUE(Activate(page));
    CTabEraser& eraser = page.EraserTab();
    // No scheduler runs here: the message box of the tab tells so, and the
    // connection being up, polling goes on.
    EXPECT_TRUE(eraser.GetMessage().StartsWith("Error in retrieving eraser job details."))
        << CStringToUTF8(eraser.GetMessage()).c_str();
    EXPECT_FALSE(eraser.IsPollStopped());
    EXPECT_TRUE(eraser.PollTimer().IsRunning());
    // 10000 milliseconds is what the fixture's kInternalJobPollMs amounts to.
    EXPECT_EQ(eraser.PollTimer().GetInterval(), 10000);
    EXPECT_EQ(eraser.GetSettings().scanFrequency, 360);
    SaveScreenshot(sheet_, "host_eraser_tab");

    const std::string conf = install_.path("config/server.conf");
    SetText(eraser, IDC_ERASER_SCAN, "120");
    SetText(eraser, IDC_ERASER_CLEANUP, "30");
    EXPECT_TRUE(eraser.IsModified());
    // Both fields are saved by the one call, and the modified mark is cleared only because the
    // save succeeded.
    eraser.OnButtonSave();
    EXPECT_EQ(LastMessage(), "Eraser settings were successfully saved");
    EXPECT_FALSE(eraser.IsModified());
    {
        // A new HostFile for each look, since it reads the file once, when it is constructed.
        HostFile saved(conf, {{get_ServerConfFileTable(), get_Num_ServerConfFile()}});
        EXPECT_EQ(saved.Int(kEraserScanFrequency), 120);
        EXPECT_EQ(saved.Int(kEraserReportCleanup), 30);
        EXPECT_EQ(saved.Int(31), 15) << "the scheduler's fields pass unchanged";
    }

    // The range check refuses as it is typed; the member holds the refused
    // value, and Save refuses it again instead of writing it.
    size_t before = Shown();
    // This is the largest 32-bit int: it can still be read as a number, so it is the range check
    // that refuses it and not the conversion.
    SetText(eraser, IDC_ERASER_SCAN, "2147483647");
    EXPECT_GT(Shown(), before) << "refused as typed";
    before = Shown();
    eraser.OnButtonSave();
    ASSERT_GT(Shown(), before);
    EXPECT_NE(LastMessage(), "Eraser settings were successfully saved");
    {
        HostFile saved(conf, {{get_ServerConfFileTable(), get_Num_ServerConfFile()}});
        // The file must still hold the 120 of the save before, neither the refused value nor a
        // clipped one.
        EXPECT_EQ(saved.Int(kEraserScanFrequency), 120);
    }

    // Escape asks Yes/No and the tab stays.
    before = Shown();
    // The answer is queued before the key is sent, because the box opens while the event is being
    // processed.
    hook_.AnswerMessageBox(IDNO);
    // The key goes to the edit field, where the focus would be; wxWidgets passes this kind of
    // event up through the parents, so the tab gets to see it.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(eraser.GetDlgItem(IDC_ERASER_SCAN));
    eraser.GetDlgItem(IDC_ERASER_SCAN)->GetEventHandler()->ProcessEvent(escape);
    ASSERT_EQ(Shown(), before + 1);
    EXPECT_EQ(hook_.messagesShown()[before].text,
              "Would you like to save modified eraser settings?");
    EXPECT_EQ(hook_.messagesShown()[before].type, unsigned{MB_YESNO | MB_ICONQUESTION});
    // No drops the edit, the refused value included, so closing the sheet later has nothing to ask
    // for.
    EXPECT_FALSE(eraser.IsModified());
    EXPECT_TRUE(eraser.IsShown());
    EXPECT_TRUE(sheet_->IsShown());
}

TEST_F(HostTabsTest, TheTabsPromptsChainAndCancelKeepsTheHostConnected) {
    g_consoleGlobals.appType = kEditionJ5;
    install_.write_server_conf();
    std::ofstream(install_.path("config/failover.cf")) << "[Failover]\nGenerate Failover=0\n";
    CTreeNode* node = Connect();
    ASSERT_NE(node, nullptr);
    node->m_components |= kComponentJ5Center;
    OpenSheet(node);
    CAdminNodePropPage_InternalProcesses& page = sheet_->InternalProcessesPage();
    ASSERT_TRUE(Activate(page));
    ASSERT_TRUE(page.HasFailoverTab()) << CStringToUTF8(LastMessage()).c_str();
    // Both tabs are edited, so that each has a question of its own to ask.
    SetText(page.EraserTab(), IDC_ERASER_SCAN, "90");
    SetText(page.FailoverTab(), IDC_FAILOVER_CLEANUP, "45");

    // Stands for a disconnect that waits on the prompts. Cancel has to take it back to 0, or the
    // host would be disconnected in spite of it.
    node->to_disconnect = 1;
    size_t before = Shown();
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(page.OnSavePrompt(0), IDCANCEL);
    EXPECT_EQ(Shown(), before + 1) << "Cancel on the eraser asks nothing more";
    EXPECT_EQ(node->to_disconnect, 0);

    // Two answers are queued, one for each tab's box, and are used in order.
    hook_.AnswerMessageBox(IDNO);
    hook_.AnswerMessageBox(IDNO);
    // Two times No comes back as IDOK: for the caller it means "go on", unlike the IDCANCEL above.
    EXPECT_EQ(page.OnSavePrompt(0), IDOK);
    // One box from the cancelled round and two from this one make three, so index before + 2 is
    // the Failover tab's question.
    ASSERT_EQ(Shown(), before + 3);
    EXPECT_EQ(hook_.messagesShown()[before + 2].text,
              "Would you like to save modified 'Failover' settings?");
    EXPECT_FALSE(page.EraserTab().IsModified());
    EXPECT_FALSE(page.FailoverTab().IsModified());

    // F1 on the Failover tab opens its topic (the test installation has no
    // help book, which the box says).
    page.TabControl().SelectTab(1);
    // 93 in place of the eraser's 92: the help topic follows the tab in front.
    EXPECT_EQ(page.CurrentHelpContext(), 93);
    before = Shown();
    wxKeyEvent f1(wxEVT_KEY_DOWN);
    f1.m_keyCode = WXK_F1;
    page.TabControl().GetEventHandler()->ProcessEvent(f1);
    ASSERT_EQ(Shown(), before + 1);
    EXPECT_NE(LastMessage().Find("Help file"), wxNOT_FOUND) << CStringToUTF8(LastMessage()).c_str();
}

TEST_F(HostTabsTest, TheFailoverTabEditsTheHostsFailoverFile) {
    g_consoleGlobals.appType = kEditionJ5;
    // The second interval is cut from 5000 to 50 milliseconds, so that the running details are
    // refreshed well within the wait near the end of this test. It has to be done before the sheet
    // is opened.
    CInternalJobTab::SetTimerIntervals(kInternalJobPollMs, 50);
    const std::string file = install_.path("config/failover.cf");
    // Run type 1 makes this a continuous update whatever the option; the 90 minutes are there to
    // show that an apply keeps them.
    std::ofstream(file) << "[Failover]\nGenerate Failover=1\n"
                           "[Job Scheduling Policy]\nRun Option=10\nRun Type=1\nEvery Minutes=90\n"
                           "[Replication]\nRemote node=standby01\n";
    fs::permissions(file, fs::perms(0600));
    CTreeNode* node = Connect();
    ASSERT_NE(node, nullptr);
    node->m_components |= kComponentJ5Center;
    OpenSheet(node);
    CAdminNodePropPage_InternalProcesses& page = sheet_->InternalProcessesPage();
    ASSERT_TRUE(Activate(page));
    ASSERT_TRUE(page.HasFailoverTab());
    page.TabControl().SelectTab(1);
    CTabFailover& failover = page.FailoverTab();
    ASSERT_EQ(failover.GetSettings().server, "standby01") << CStringToUTF8(LastMessage()).c_str();

    // Continuous update: no shown choice selected, no days to edit.
    EXPECT_EQ(failover.GetSettings().choice, kRunContinuous);
    EXPECT_FALSE(IsChecked(failover, IDC_FAILOVER_RUN_IMMEDIATELY));
    EXPECT_FALSE(IsChecked(failover, IDC_FAILOVER_RUN_EVERY));
    EXPECT_FALSE(IsShown(failover, IDC_FAILOVER_DAYS));
    EXPECT_TRUE(IsShown(failover, IDC_FAILOVER_RUNNING_GROUP));
    EXPECT_TRUE(failover.GetDlgItem(IDC_FAILOVER_SERVER)->IsEnabled());
    // The port field follows the alternate ports box, which the file leaves off, while the server
    // field follows the enable box.
    EXPECT_FALSE(failover.GetDlgItem(IDC_FAILOVER_PORT)->IsEnabled());
    EXPECT_TRUE(failover.GetMessage().StartsWith("Error in retrieving failover job details."));
    SaveScreenshot(sheet_, "host_failover_tab");

    // The standby's logon is root's to set: an administrator's apply that
    // types a password is refused with the reason, and the file stays.
    const std::string original = ReadFile(file);
    SetText(failover, IDC_FAILOVER_PASSWORD, "fo-secret");
    failover.OnButtonApply();
    EXPECT_NE(LastMessage().Find("root's to set"), wxNOT_FOUND)
        << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(ReadFile(file), original);
    // With the field empty again the apply no longer sets a logon and goes through.
    SetText(failover, IDC_FAILOVER_PASSWORD, "");
    failover.OnButtonApply();
    EXPECT_FALSE(failover.IsModified()) << CStringToUTF8(LastMessage()).c_str();
    {
        HostFile saved = FailoverFile(file);
        ASSERT_TRUE(saved.read());
        EXPECT_EQ(saved.Int(kFailoverRunType), 1) << "continuous stays";
        // The 90 minutes were split into 1 hour and 30 minutes on loading and are put together
        // again on the apply. The type stays 1 although neither radio button is selected.
        EXPECT_EQ(saved.Int(kFailoverEveryMinutes), 90);
        EXPECT_EQ(saved.Text(kFailoverRemoteNode), "standby01");
    }
    EXPECT_EQ(ReadFile(file).find("fo-secret"), std::string::npos);

    // Run every 1 day 1 hour.
    Click(&failover, IDC_FAILOVER_RUN_EVERY, wxEVT_RADIOBUTTON);
    EXPECT_TRUE(IsShown(failover, IDC_FAILOVER_DAYS));
    SetText(failover, IDC_FAILOVER_DAYS, "1");
    SetText(failover, IDC_FAILOVER_HOURS, "1");
    SetText(failover, IDC_FAILOVER_MINUTES, "0");
    failover.OnButtonApply();
    {
        HostFile saved = FailoverFile(file);
        EXPECT_EQ(saved.Int(kFailoverRunOption), 2);
        EXPECT_EQ(saved.Int(kFailoverRunType), 0);
        // 1 day and 1 hour make 1440 + 60 = 1500 minutes. Option 2 with type 0 stands for "every",
        // and the type 1 of the continuous update is gone.
        EXPECT_EQ(saved.Int(kFailoverEveryMinutes), 1500);
        EXPECT_EQ(saved.Bool(kFailoverOnDemand), 0);
    }

    // Refused values are never written.
    const std::string before = ReadFile(file);
    // 10001 days would be 14,401,440 minutes, which fits an int, so it is the limit on the days
    // themselves that refuses it.
    for (auto [id, text] : {std::pair{IDC_FAILOVER_DAYS, "10001"}}) {
        size_t shown = Shown();
        SetText(failover, id, text);
        EXPECT_GT(Shown(), shown);
        failover.OnButtonApply();
        EXPECT_EQ(ReadFile(file), before);
        // A valid number is put back so that the port checks below meet no other refused field.
        SetText(failover, id, "1");
    }
    auto* port = static_cast<wxTextCtrl*>(failover.GetDlgItem(IDC_FAILOVER_PORT));
    // The stored port is kept as text, to be restored exactly after the refused attempt.
    const std::string stored_port = port->GetValue().utf8_string();
    Click(&failover, IDC_FAILOVER_USE_PORT, wxEVT_CHECKBOX);
    EXPECT_TRUE(failover.GetDlgItem(IDC_FAILOVER_PORT)->IsEnabled());
    // One above 65535, the highest port a 16-bit number can hold.
    SetText(failover, IDC_FAILOVER_PORT, "65536");
    failover.OnButtonApply();
    EXPECT_NE(LastMessage().Find("65535"), wxNOT_FOUND) << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(ReadFile(file), before);
    // The standby's ports are root's too: put back as stored.
    SetText(failover, IDC_FAILOVER_PORT, stored_port.c_str());
    // The second click toggles the box off again. Left on, it would make the next apply a change
    // of the ports, which this administrator may not make.
    Click(&failover, IDC_FAILOVER_USE_PORT, wxEVT_CHECKBOX);

    // Disabling failover: the connection controls go dim at once, the
    // running details go after the apply, and the poll asks nothing.
    Click(&failover, IDC_FAILOVER_ENABLE, wxEVT_CHECKBOX);
    EXPECT_FALSE(failover.GetDlgItem(IDC_FAILOVER_SERVER)->IsEnabled());
    // Still shown, because the running details follow the applied state and not the box.
    EXPECT_TRUE(IsShown(failover, IDC_FAILOVER_RUNNING_GROUP));
    failover.OnButtonApply();
    // The group is hidden by a later timer tick and not inside the apply, so the loop has to run
    // for it.
    EXPECT_TRUE(RunUntil([&] { return !IsShown(failover, IDC_FAILOVER_RUNNING_GROUP); }, 5));
    EXPECT_FALSE(failover.RunningDetailsTimer().IsRunning());
    {
        HostFile saved = FailoverFile(file);
        EXPECT_EQ(saved.Int(kFailoverGenerate), 0);
        EXPECT_EQ(saved.Bool(kFailoverUseAlternatePorts), 0);
    }
    const CString message = failover.GetMessage();
    // GetData() returns 1 without asking the host. An attempt would have failed, with no scheduler
    // running, and could have changed the message.
    EXPECT_EQ(failover.GetData(), 1);
    EXPECT_EQ(failover.GetMessage(), message) << "not asked while failover is off";
}

TEST_F(HostTabsTest, PollingStopsOnceTheHostIsGone) {
    // Polling every 50 milliseconds lets the failing poll come soon after the disconnect instead
    // of after ten seconds.
    CInternalJobTab::SetTimerIntervals(50, 5000);
    CTreeNode* node = Connect();
    ASSERT_NE(node, nullptr);
    OpenSheet(node);
    CAdminNodePropPage_InternalProcesses& page = sheet_->InternalProcessesPage();
    ASSERT_TRUE(Activate(page));
    CTabEraser& eraser = page.EraserTab();
    // Polls have already failed at this point, as no scheduler runs, but the connection is up, so
    // the gate stays open.
    EXPECT_FALSE(eraser.IsPollStopped());
    // The session loses its host, as when the host goes away.
    nodelink_disconnect(node->GetConnection()->m_session);
    // The test makes no call itself: the tab's own timer has to run into the dead connection and
    // shut the gate.
    EXPECT_TRUE(RunUntil([&] { return eraser.IsPollStopped(); }, 10))
        << "a failed poll on a dead connection stops polling";
    const CString message = eraser.GetMessage();
    EXPECT_TRUE(message.StartsWith("Error in retrieving eraser job details."))
        << CStringToUTF8(message).c_str();
    // A stopped poll answers 1 and not an error, which leaves the message of the last failed poll
    // in place.
    EXPECT_EQ(eraser.GetData(), 1) << "no more calls to the host";

    // Without the host's clock Hold asks no time: it is sent at once (and
    // fails here, which one box says).
    size_t before = Shown();
    eraser.OnButtonHold();
    // dialogsShown() covers the whole test, so empty means that no dialog was opened at any point.
    EXPECT_TRUE(hook_.dialogsShown().empty()) << "no hold dialog";
    ASSERT_EQ(Shown(), before + 1);
    EXPECT_TRUE(LastMessage().StartsWith("Error in command handling"))
        << CStringToUTF8(LastMessage()).c_str();
}

}  // namespace
