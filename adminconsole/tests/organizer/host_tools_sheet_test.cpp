// The host sheet's tool pages against the real connection server on
// loopback: this host is the managed controller, with an installation of
// the test's own. Run Command, the Debug page, the Tools page's gates and
// the SSL page with its pass phrase. Message boxes are answered by the
// hook.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "host_sheet_fixture.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/console_settings.h"
#include "organizer/email_config_test.h"
#include "organizer/nodeproppage_execution.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "smtp_server.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;
using ui::testing::GuiTest;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Run Command with the browser's choice given by the test.
class PickingExecution : public CAdminNodeDialog_Execution {
  public:
    CString picked;

  protected:
    BOOL ChooseExecutable(CString& path) override {
        path = picked;
        return !picked.empty();
    }
};

class HostToolsSheetTest : public consoletest::HostSheetTest {
  protected:
    HostToolsSheetTest() : HostSheetTest("vxtha", "vxtad", "vxtpl") {}

    int PageIndex(wxWindow* page) {
        for (int index = 0; index < static_cast<int>(sheet_->GetPageCount()); ++index) {
            if (sheet_->GetPage(index) == page) return index;
        }
        return -1;
    }
};

TEST_F(HostToolsSheetTest, RunCommandReportsOutputInOrderAndOnlyForAdministrators) {
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr) << Utf8(LastMessage());
    // The flag the server reports at logon (our connection server does not
    // report it to console logons yet, so the test sets it).
    node->GetConnection()->m_administrator = TRUE;
    PickingExecution dialog;
    dialog.m_node = node;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.Show();
    ASSERT_TRUE(dialog.MayRun());

    // An empty command does nothing.
    dialog.OnButtonExecutionExecute();
    EXPECT_EQ(dialog.ReportText(), "");

    auto* command = dynamic_cast<CRichEditCtrlGS*>(dialog.FindWindow(IDC_EXECUTION_COMMAND));
    ASSERT_NE(command, nullptr);
    command->SetUnicodeText("/bin/echo \"hello  world\" 'x'");
    dialog.OnButtonExecutionExecute();
    command->SetUnicodeText("\"/bin/echo\" second");
    dialog.OnButtonExecutionExecute();
    EXPECT_EQ(Utf8(dialog.ReportText()), "hello  world x\r\n\r\nsecond\r\n\r\n");

    // A program that does not exist: the error block, and no run directory
    // (with its log) is left on the host.
    command->SetUnicodeText("/nonexistent/program");
    dialog.OnButtonExecutionExecute();
    EXPECT_NE(dialog.ReportText().Find("Error in executing command."), wxNOT_FOUND);
    size_t left = 0;
    for (const auto& entry : fs::directory_iterator(install_.path("temp")))
        left += entry.path().filename().string().find("__vx_run_") == 0;
    EXPECT_EQ(left, 0u);
    SaveScreenshot(&dialog, "host_tools_run_command");

    // Load: a path with a blank comes quoted, ready for parameters.
    dialog.picked = "  /opt/my tools/run\n";
    dialog.OnButtonExecutionLoad();
    EXPECT_EQ(dialog.CommandText(), "\"/opt/my tools/run\"");
    EXPECT_EQ(dialog.m_last_path, "/opt/my tools/run");
    dialog.Destroy();
}

TEST_F(HostToolsSheetTest, RunCommandIsNotOfferedWithoutTheAdministratorFlag) {
    // Only administrators reach a host of the tree; the dialog still asks
    // for the flag the host reported at logon.
    EXPECT_EQ(Connect(plain_.name()), nullptr);
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr) << Utf8(LastMessage());
    node->GetConnection()->m_administrator = FALSE;
    CAdminNodeDialog_Execution dialog;
    dialog.m_node = node;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_FALSE(dialog.MayRun());
    auto* command = dynamic_cast<CRichEditCtrlGS*>(dialog.FindWindow(IDC_EXECUTION_COMMAND));
    command->SetUnicodeText("/bin/echo nope");
    dialog.OnButtonExecutionExecute();
    EXPECT_EQ(dialog.ReportText(), "");
    dialog.Destroy();
}

TEST_F(HostToolsSheetTest, ToolsGatesFollowTheHost) {
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr);
    OpenSheet(node);
    CAdminNodePropPage_Tools& tools = sheet_->ToolPages().ToolsPage();
    int index = PageIndex(&tools);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(sheet_->SetActivePage(index));
    SaveScreenshot(sheet_, "host_tools_tools_page");
    CCommunication* connection = node->GetConnection();
    struct Case {
        int components;
        double version;
        bool offline;
        bool migrate;
        bool password;
    };
    const Case cases[] = {
        {kComponentJ5Center, 2.026, false, false, false},
        {kComponentJ5Center, 2.027, false, true, false},
        {kComponentJ5Center, 2.001, true, true, false},
        {kComponentController, 2.03, false, false, false},
        {kComponentPasswordUtility, 2.03, false, false, true},
    };
    for (const Case& c : cases) {
        node->m_components = c.components;
        connection->m_remoteVersion = c.version;
        connection->m_offline = c.offline;
        tools.InitCtrls();
        EXPECT_EQ(tools.FindWindow(IDC_TOOLS_MIGRATION)->IsEnabled(), c.migrate) << c.version;
        EXPECT_EQ(tools.FindWindow(IDC_TOOLS_PASSWORD)->IsEnabled(), c.password) << c.components;
        EXPECT_TRUE(tools.FindWindow(IDC_TOOLS_RUN_COMMAND)->IsEnabled());
    }
    connection->m_offline = FALSE;
    // Leaving the page asks nothing.
    size_t shown = hook_.messagesShown().size();
    EXPECT_EQ(tools.OnSavePrompt(MB_YESNOCANCEL), 1);
    EXPECT_EQ(hook_.messagesShown().size(), shown);
}

TEST_F(HostToolsSheetTest, DebugPageEditsServerConfAsTextAndNeverPutsAnUnwrittenCopy) {
    uint32_t one = 1;
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "TraceFlag", REG_DWORD, &one, 4,
                                    REG_ROOT_LOCAL_MACHINE, 0),
              1);
    const std::string conf = install_.path("config/server.conf");
    const std::string before = ReadFile(conf);
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr);
    OpenSheet(node);
    CAdminNodePropPage_Debug& debug = sheet_->ToolPages().DebugPage();
    int index = PageIndex(&debug);
    ASSERT_GE(index, 0) << "the console traces: the Debug page is offered";
    ASSERT_TRUE(sheet_->SetActivePage(index));
    CString shown;
    debug.Editor().GetUnicodeText(shown);
    EXPECT_EQ(Utf8(FromCrLfText(shown)), before);
    SaveScreenshot(sheet_, "host_tools_debug_page");

    // Not modified: nothing to ask.
    EXPECT_EQ(debug.OnSavePrompt(MB_YESNOCANCEL), 1);

    debug.Editor().SetUnicodeText(CStringU((before + "# edited\n").c_str()));
    debug.Editor().MarkDirty();
    hook_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(debug.Save()) << Utf8(LastMessage());
    EXPECT_EQ(ReadFile(conf), before + "# edited\n");

    // The local copy cannot be written: the save ends there, the host's
    // file stays as it was and the prompt keeps the page.
    std::string local = Utf8(debug.LocalPath());
    fs::remove(local);
    fs::create_directory(local);
    debug.Editor().SetUnicodeText("replaced\n");
    debug.Editor().MarkDirty();
    EXPECT_FALSE(debug.Save());
    EXPECT_EQ(ReadFile(conf), before + "# edited\n");
    hook_.AnswerMessageBox(IDYES);
    EXPECT_EQ(debug.OnSavePrompt(MB_YESNOCANCEL), IDCANCEL);
    fs::remove(local);
}

TEST_F(HostToolsSheetTest, DebugPageOfAHostWithoutServerConfStartsEmpty) {
    uint32_t one = 1;
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "TraceFlag", REG_DWORD, &one, 4,
                                    REG_ROOT_LOCAL_MACHINE, 0),
              1);
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr);
    fs::remove(install_.path("config/server.conf"));
    CAdminNodePropPage_Debug debug;
    debug.SetNode(node);
    ASSERT_TRUE(debug.GetDebugFile());
    EXPECT_EQ(ReadFile(Utf8(debug.LocalPath())), "");
}

std::string StoredPhrase(const std::string& phrase) {
    char* encoded = nullptr;
    EXPECT_EQ(keytables_encipher_ssl_pass_phrase(phrase.c_str(), &encoded), 1);
    std::string text = encoded != nullptr ? encoded : "";
    keytables_free(&encoded);
    return text;
}

std::string KeptPhrase(const char* name, int root) {
    char* value = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &count, root) != 1) return "";
    char* plain = nullptr;
    keytables_decipher_ssl_pass_phrase(value, &plain);
    std::string text = plain != nullptr ? plain : "";
    keytables_free(&plain);
    new_reg_free(&value);
    return text;
}

void KeepPhrase(const char* name, const std::string& phrase, int root) {
    std::string stored = StoredPhrase(phrase);
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, stored.c_str(),
                                    static_cast<uint32_t>(stored.size() + 1), root, 0),
              1);
}

TEST_F(HostToolsSheetTest, SslPageSavesAComponentWithItsPassPhraseAndRetriesAFailedPut) {
    const std::string data = install_.path("config/SSL/ssl_data.conf");
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr) << Utf8(LastMessage());
    // Root's own socket: the host keeps the phrases in root's store, which
    // only root's connection may read.
    CCommunication* connection = node->GetConnection();
    nodelink_session* own = connection->m_session;
    connection->m_session = hubtest::connect_root_session(server_, install_);
    ASSERT_NE(connection->m_session, nullptr);
    struct Restore {
        CCommunication* connection;
        nodelink_session* own;
        ~Restore() {
            hubtest::end_session(connection->m_session);
            connection->m_session = own;
        }
    } restore{connection, own};
    // The test installation's keys are not locked: the phrases kept for
    // them are the test's, set once the connections stand.
    KeepPhrase("Saturation", "server phrase", REG_ROOT_CURRENT_USER);
    KeepPhrase("Color", "client phrase", REG_ROOT_CURRENT_USER);
    node->m_components = kComponentsKnown | kComponentController;
    OpenSheet(node);
    CAdminNodePropPageSSL& ssl = sheet_->ToolPages().SslPage();
    int index = PageIndex(&ssl);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(sheet_->SetActivePage(index));
    ASSERT_EQ(ssl.BarCount(), 2) << Utf8(LastMessage());
    EXPECT_EQ(ssl.TabControl().GetPageText(0), "Controller, NVO Organizer/Host (Server)");
    EXPECT_EQ(ssl.TabControl().GetPageText(1), "Controller (Client)");
    CDialogbarSSLConfig& client = ssl.Bar(1);
    EXPECT_EQ(Utf8(client.Info().m_private_key_phrase), "client phrase");
    EXPECT_FALSE(client.FindWindow(IDC_SSL_PHRASE_NOTE)->IsShown()) << "root sees the phrase";
    ASSERT_TRUE(ssl.TabControl().SelectTab(1));
    SaveScreenshot(sheet_, "host_tools_ssl_page");

    auto* phrase = dynamic_cast<wxTextCtrl*>(client.FindWindow(IDC_SSL_KEY_PHRASE));
    auto* name = dynamic_cast<wxTextCtrl*>(client.FindWindow(IDC_SSL_COMMON_NAME));
    ASSERT_NE(phrase, nullptr);
    phrase->SetValue("new client phrase");
    name->SetValue("edge.example");
    EXPECT_TRUE(sheet_->FindWindow(IDC_SSL_PAGE_SAVE)->IsEnabled());
    hook_.AnswerMessageBox(IDOK);
    ASSERT_EQ(ssl.OnSave(), 1) << Utf8(LastMessage());
    EXPECT_EQ(LastMessage(), "SSL Configuration was successfully saved");
    EXPECT_NE(ReadFile(data).find("Server Expected Common Name=edge.example"), std::string::npos)
        << ReadFile(data);
    EXPECT_EQ(KeptPhrase("Color", REG_ROOT_CURRENT_USER), "new client phrase");
    EXPECT_EQ(KeptPhrase("Saturation", REG_ROOT_CURRENT_USER), "server phrase") << "untouched";

    // A put that fails keeps the file pending: the next save puts it even
    // without a further change.
    const std::string saved = ReadFile(data);
    fs::remove(data);
    fs::create_directory(data);
    name->SetValue("other.example");
    EXPECT_EQ(ssl.OnSave(), 0);
    EXPECT_TRUE(ssl.IsPending(true));
    fs::remove(data);
    vxtest::write_file(data, saved);
    hook_.AnswerMessageBox(IDOK);
    ASSERT_EQ(ssl.OnSave(), 1) << Utf8(LastMessage());
    EXPECT_FALSE(ssl.IsPending(true));
    EXPECT_NE(ReadFile(data).find("other.example"), std::string::npos);
    sheet_->Destroy();
    sheet_ = nullptr;
    RunUntil([] { return false; }, 0.2);
}

// The SSL page of a host, opened over `session` in place of the node's own
// (null: the node's own); the sheet stays open until CloseSheet.
class SslPageTest : public HostToolsSheetTest {
  protected:
    CAdminNodePropPageSSL& OpenSslPage(CTreeNode* node) {
        OpenSheet(node);
        CAdminNodePropPageSSL& ssl = sheet_->ToolPages().SslPage();
        sheet_->SetActivePage(PageIndex(&ssl));
        return ssl;
    }
    void CloseSheet() {
        sheet_->Destroy();
        sheet_ = nullptr;
        RunUntil([] { return false; }, 0.2);
    }
};

TEST_F(SslPageTest, AnAdministratorSetsPhrasesThroughTheServerAndNeverReadsThemBack) {
    const std::string control = install_.path("config/SSL/ssl_control.conf");
    // The administrator's own session, over TLS; the host keeps no phrase
    // yet (its components use their built-in keys).
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr) << Utf8(LastMessage());
    node->m_components = kComponentsKnown | kComponentController;

    CAdminNodePropPageSSL& ssl = OpenSslPage(node);
    ASSERT_EQ(ssl.BarCount(), 2) << Utf8(LastMessage());
    EXPECT_TRUE(hook_.messagesShown().empty()) << Utf8(LastMessage());
    EXPECT_EQ(Utf8(ssl.Bar(0).Info().m_private_key_phrase), "");
    EXPECT_FALSE(sheet_->FindWindow(IDC_SSL_PAGE_SAVE)->IsEnabled()) << "nothing changed yet";
    SaveScreenshot(sheet_, "host_tools_ssl_page_administrator");

    // The server's own key: the phrase goes to the service's store.
    CDialogbarSSLConfig& server = ssl.Bar(0);
    auto text = [&](int id) { return dynamic_cast<wxTextCtrl*>(server.FindWindow(id)); };
    auto* alternate = dynamic_cast<wxCheckBox*>(server.FindWindow(IDC_SSL_USE_ALTERNATE));
    ASSERT_NE(alternate, nullptr);
    alternate->SetValue(true);
    wxCommandEvent checked(wxEVT_CHECKBOX, IDC_SSL_USE_ALTERNATE);
    checked.SetEventObject(alternate);
    checked.SetInt(1);
    alternate->ProcessWindowEvent(checked);
    // Root's servers open the files these name: an administrator who is
    // not root names none outside the SSL folder, and the refusal says so.
    text(IDC_SSL_CERTIFICATE)->SetValue("/etc/vx/server.pem");
    text(IDC_SSL_PRIVATE_KEY)->SetValue("/etc/vx/server.key");
    text(IDC_SSL_KEY_PHRASE)->SetValue("admin's phrase");
    EXPECT_TRUE(sheet_->FindWindow(IDC_SSL_PAGE_SAVE)->IsEnabled());
    EXPECT_EQ(ssl.OnSave(), 0);
    EXPECT_NE(Utf8(LastMessage()).find("lie in " + install_.path("config/SSL")), std::string::npos)
        << Utf8(LastMessage());
    EXPECT_EQ(ReadFile(control).find("/etc/vx/"), std::string::npos) << ReadFile(control);
    // Files root put in the SSL folder are taken.
    const std::string certificate = install_.path("config/SSL/server.pem");
    fs::copy_file(install_.path("config/SSL/qmt_server_cert.pem"), certificate);
    fs::copy_file(install_.path("config/SSL/qmt_server_key.pem"),
                  install_.path("config/SSL/server.key"));
    text(IDC_SSL_CERTIFICATE)->SetValue(certificate);
    text(IDC_SSL_PRIVATE_KEY)->SetValue(install_.path("config/SSL/server.key"));
    hook_.AnswerMessageBox(IDOK);
    ASSERT_EQ(ssl.OnSave(), 1) << Utf8(LastMessage());
    EXPECT_EQ(LastMessage(), "SSL Configuration was successfully saved");
    EXPECT_EQ(KeptPhrase("Saturation", REG_ROOT_CURRENT_USER), "admin's phrase");
    EXPECT_NE(ReadFile(control).find(certificate), std::string::npos) << ReadFile(control);
    CloseSheet();

    // The service's phrases are root's to read: the next sheet shows the
    // administrator none, and the kept one stays as it was.
    CAdminNodePropPageSSL& again = OpenSslPage(node);
    ASSERT_EQ(again.BarCount(), 2) << Utf8(LastMessage());
    EXPECT_EQ(Utf8(again.Bar(0).Info().m_private_key_phrase), "");
    EXPECT_EQ(KeptPhrase("Saturation", REG_ROOT_CURRENT_USER), "admin's phrase");
    // The page says what the empty field does, and does it: with the
    // alternate files kept, a save without a phrase typed keeps the stored
    // one.
    CDialogbarSSLConfig& kept = again.Bar(0);
    wxWindow* note = kept.FindWindow(IDC_SSL_PHRASE_NOTE);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->IsShown());
    EXPECT_EQ(note->GetLabel(), kSslPhraseKeptNote);
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(kept.FindWindow(IDC_SSL_USE_ALTERNATE))->GetValue());
    SaveScreenshot(sheet_, "host_tools_ssl_page_phrase_kept");
    const std::string renewed = install_.path("config/SSL/server-renewed.pem");
    fs::copy_file(certificate, renewed);
    dynamic_cast<wxTextCtrl*>(kept.FindWindow(IDC_SSL_CERTIFICATE))->SetValue(renewed);
    hook_.AnswerMessageBox(IDOK);
    ASSERT_EQ(again.OnSave(), 1) << Utf8(LastMessage());
    EXPECT_EQ(LastMessage(), "SSL Configuration was successfully saved");
    EXPECT_NE(ReadFile(control).find(renewed), std::string::npos) << ReadFile(control);
    EXPECT_EQ(KeptPhrase("Saturation", REG_ROOT_CURRENT_USER), "admin's phrase");
    CloseSheet();

    // A kept value that is no phrase is never read for an administrator
    // either: the page opens without a message.
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "Saturation", REG_SZ, "not a phrase", 13,
                                    REG_ROOT_CURRENT_USER, 0),
              1);
    size_t shown = hook_.messagesShown().size();
    CAdminNodePropPageSSL& unread = OpenSslPage(node);
    EXPECT_EQ(hook_.messagesShown().size(), shown) << Utf8(LastMessage());
    EXPECT_EQ(unread.BarCount(), 2);
    CloseSheet();
}

TEST_F(HostToolsSheetTest, MailTestDeliversThroughTheHostsSenderAndLeavesNothing) {
    tooltest::SmtpServer sink("plain", install_.path("sink"));
    ASSERT_NE(sink.port(), 0) << "the SMTP fixture did not start";
    fs::create_symlink(VX_NOTIFIER, install_.path("controller/bin/notifier"));
    // The sender's launcher loads its libraries from the installation's
    // common directory.
    for (const auto& entry : fs::directory_iterator(VX_LIB_DIR)) {
        fs::path link = fs::path(install_.path("common")) / entry.path().filename();
        if (entry.path().extension() == ".so" && !fs::exists(link))
            fs::create_symlink(entry.path(), link);
    }
    CTreeNode* node = Connect(admin_.name());
    ASSERT_NE(node, nullptr);
    // The sender runs as the connected user: root's own session, who may
    // run the build tree's program.
    CCommunication* connection = node->GetConnection();
    nodelink_session* own = connection->m_session;
    connection->m_session = hubtest::connect_root_session(server_, install_);
    ASSERT_NE(connection->m_session, nullptr);
    struct Restore {
        CCommunication* connection;
        nodelink_session* own;
        ~Restore() {
            hubtest::end_session(connection->m_session);
            connection->m_session = own;
        }
    } restore{connection, own};

    conf_handle* page = nullptr;
    ASSERT_EQ(conf_allocate_handle(&page), 1);
    conf_set_table(page, get_MailConfigTable(), get_Num_MailConfigTable());
    int saves = 0;
    MailTestRequest request;
    request.node = node;
    request.pageHandle = page;
    request.to = "one@example.test; two@example.test";
    request.smtpHost = CString::Format("127.0.0.1:%d", sink.port());
    request.sender = "console@example.test";
    request.pageModified = true;
    request.save = [&] { ++saves; };
    hook_.AnswerMessageBox(IDYES);
    RunMailConfigTest(request);
    EXPECT_NE(LastMessage().Find("successfully executed"), wxNOT_FOUND) << Utf8(LastMessage());
    EXPECT_EQ(saves, 1);
    std::string mail = sink.mail();
    EXPECT_NE(mail.find("one@example.test"), std::string::npos) << mail;
    EXPECT_NE(mail.find("two@example.test"), std::string::npos) << mail;
    EXPECT_NE(mail.find("for job <12345> status SUCCESS"), std::string::npos) << mail;
    size_t left = 0;
    for (const auto& entry : fs::directory_iterator(install_.path("temp")))
        left += entry.path().filename().string().find("__vx_run_") == 0;
    EXPECT_EQ(left, 0u);

    // A server that takes nothing: the sender reports, and the test shows
    // its output instead of a success.
    request.smtpHost = "127.0.0.1:" + std::to_string(tooltest::closed_port());
    request.pageModified = false;
    RunMailConfigTest(request);
    EXPECT_NE(LastMessage().Find("Error in testing email configuration"), wxNOT_FOUND)
        << Utf8(LastMessage());

    // A sender without an at sign is refused before anything runs.
    request.sender = "console";
    RunMailConfigTest(request);
    EXPECT_NE(LastMessage().Find("\"@\" is missing"), wxNOT_FOUND);
    conf_free_handle(&page);
}

TEST_F(HostToolsSheetTest, ConsoleSettingsSaveTheConsolesOwnClientRecordAndPhrase) {
    const std::string control = install_.path("config/SSL/ssl_control.conf");
    const std::string before = ReadFile(control);
    KeepPhrase("Brightness", "console phrase", REG_ROOT_LOCAL_MACHINE);
    CConsoleSettings dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.Show();
    CDialogbarSSLConfig& bar = dialog.Bar();
    ASSERT_TRUE(bar.IsDataLoaded()) << Utf8(LastMessage());
    EXPECT_EQ(Utf8(bar.Info().m_private_key_phrase), "console phrase");
    EXPECT_FALSE(dialog.FindWindow(IDC_CONSOLE_SETTINGS_SAVE)->IsEnabled());
    SaveScreenshot(&dialog, "host_tools_console_settings");
    auto* phrase = dynamic_cast<wxTextCtrl*>(bar.FindWindow(IDC_SSL_KEY_PHRASE));
    auto* name = dynamic_cast<wxTextCtrl*>(bar.FindWindow(IDC_SSL_COMMON_NAME));
    phrase->SetValue("changed phrase");
    name->SetValue("center.example");
    EXPECT_TRUE(dialog.FindWindow(IDC_CONSOLE_SETTINGS_SAVE)->IsEnabled());
    hook_.AnswerMessageBox(IDOK);
    ASSERT_EQ(dialog.OnSave(), 1) << Utf8(LastMessage());
    EXPECT_EQ(KeptPhrase("Brightness", REG_ROOT_LOCAL_MACHINE), "changed phrase");
    EXPECT_NE(ReadFile(control).find("Server Expected Common Name=center.example"),
              std::string::npos);
    // Undo reloads what was saved.
    phrase->SetValue("not saved");
    dialog.OnUndo();
    EXPECT_EQ(phrase->GetValue(), "changed phrase");
    dialog.Destroy();
    vxtest::write_file(control, before);
}

// The test's thread acts as `account` (its user, group and groups, as a
// console started by that account has them) while the object lives, but
// for Root scopes; the raw calls change this thread only, so the server's
// threads stay root's. The saved user stays root's to come back.
class ActingAs {
  public:
    explicit ActingAs(const std::string& account) {
        passwd* entry = getpwnam(account.c_str());
        if (entry == nullptr) return;
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
        int count = 64;
        groups_.resize(count);
        if (getgrouplist(account.c_str(), gid_, groups_.data(), &count) < 0) return;
        groups_.resize(count);
        acting_ = Enter();
    }
    ~ActingAs() { Leave(); }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool acting() const { return acting_ && geteuid() == uid_; }

    // Root again for what the test does itself (a screenshot in root's
    // build tree).
    class Root {
      public:
        explicit Root(ActingAs& as) : as_(as) { as_.Leave(); }
        ~Root() { as_.Enter(); }
        Root(const Root&) = delete;
        Root& operator=(const Root&) = delete;

      private:
        ActingAs& as_;
    };

  private:
    bool Enter() {
        return syscall(SYS_setgroups, groups_.size(), groups_.data()) == 0 &&
               syscall(SYS_setresgid, gid_, gid_, -1) == 0 &&
               syscall(SYS_setresuid, uid_, uid_, -1) == 0;
    }
    static void Leave() {
        syscall(SYS_setresuid, 0, 0, -1);
        syscall(SYS_setresgid, 0, 0, -1);
        syscall(SYS_setgroups, 0, nullptr);
    }
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<gid_t> groups_;
    bool acting_ = false;
};

// The console's own settings for an account that is not root: the file and
// the store are root's, so the dialog goes through this machine's
// connection server, which takes an administrator's changes and refuses a
// plain account's.
class ConsoleSettingsTest : public HostToolsSheetTest {
  protected:
    void SetUp() override {
        HostToolsSheetTest::SetUp();
        if (IsSkipped()) return;
        // The console finds this machine's server on the installation's port.
        install_.set_setting("VxServiceName", std::to_string(server_.port()));
        control_ = install_.path("config/SSL/ssl_control.conf");
        before_ = ReadFile(control_);
    }
    static wxTextCtrl* Text(CDialogbarSSLConfig& bar, int id) {
        return dynamic_cast<wxTextCtrl*>(bar.FindWindow(id));
    }
    std::string control_;
    std::string before_;
};

TEST_F(ConsoleSettingsTest, AnAdministratorSavesTheFileAndPhraseThroughTheServer) {
    KeepPhrase("Brightness", "console phrase", REG_ROOT_LOCAL_MACHINE);
    {
        ActingAs acting(admin_.name());
        ASSERT_TRUE(acting.acting());
        CConsoleSettings dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate());
        dialog.Show();
        EXPECT_TRUE(hook_.messagesShown().empty()) << Utf8(LastMessage());
        EXPECT_TRUE(dialog.SavesThroughServer());
        CDialogbarSSLConfig& bar = dialog.Bar();
        ASSERT_TRUE(bar.IsDataLoaded()) << Utf8(LastMessage());
        EXPECT_EQ(Utf8(bar.Info().m_private_key_phrase), "console phrase") << "read as before";
        EXPECT_FALSE(dialog.FindWindow(IDC_CONSOLE_SETTINGS_SAVE)->IsEnabled());
        Text(bar, IDC_SSL_KEY_PHRASE)->SetValue("administrator's phrase");
        Text(bar, IDC_SSL_COMMON_NAME)->SetValue("center.example");
        EXPECT_TRUE(dialog.FindWindow(IDC_CONSOLE_SETTINGS_SAVE)->IsEnabled());
        {
            ActingAs::Root root(acting);
            SaveScreenshot(&dialog, "console_settings_administrator");
        }
        hook_.AnswerMessageBox(IDOK);
        ASSERT_EQ(dialog.OnSave(), 1) << Utf8(LastMessage());
        EXPECT_EQ(LastMessage(), "SSL Configuration was successfully saved");
        EXPECT_FALSE(dialog.FindWindow(IDC_CONSOLE_SETTINGS_SAVE)->IsEnabled());
        dialog.Destroy();
    }
    const std::string after = ReadFile(control_);
    EXPECT_NE(after.find("Server Expected Common Name=center.example"), std::string::npos) << after;
    EXPECT_EQ(KeptPhrase("Brightness", REG_ROOT_LOCAL_MACHINE), "administrator's phrase");
    struct stat facts {};
    ASSERT_EQ(stat(control_.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 0u) << "the file stays root's";
    EXPECT_EQ(facts.st_mode & 07777, 0644u);
    // Nothing of the copy the console sent is left in its work directory.
    for (const auto& entry : fs::recursive_directory_iterator(install_.path("temp")))
        EXPECT_EQ(entry.path().filename().string().find("_ssl_control.conf"), std::string::npos)
            << entry.path();
}

TEST_F(ConsoleSettingsTest, APlainAccountIsToldOnceAndChangesNothing) {
    // No phrase was ever kept: the record starts without one.
    {
        ActingAs acting(plain_.name());
        ASSERT_TRUE(acting.acting());
        hook_.AnswerMessageBox(IDOK);
        CConsoleSettings dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate());
        dialog.Show();
        ASSERT_EQ(hook_.messagesShown().size(), 1u);
        EXPECT_NE(LastMessage().Find("needs an administrator of this machine"), wxNOT_FOUND)
            << Utf8(LastMessage());
        CDialogbarSSLConfig& bar = dialog.Bar();
        ASSERT_TRUE(bar.IsDataLoaded()) << "the settings are shown";
        EXPECT_EQ(Utf8(bar.Info().m_private_key_phrase), "");
        EXPECT_FALSE(dialog.MaySave());
        Text(bar, IDC_SSL_KEY_PHRASE)->SetValue("plain phrase");
        Text(bar, IDC_SSL_COMMON_NAME)->SetValue("rogue.example");
        EXPECT_FALSE(dialog.FindWindow(IDC_CONSOLE_SETTINGS_SAVE)->IsEnabled());
        EXPECT_TRUE(dialog.FindWindow(IDC_CONSOLE_SETTINGS_UNDO)->IsEnabled());
        {
            ActingAs::Root root(acting);
            SaveScreenshot(&dialog, "console_settings_plain_account");
        }
        EXPECT_EQ(dialog.OnSave(), 0);
        EXPECT_EQ(hook_.messagesShown().size(), 1u) << "told once";
        dialog.Destroy();
    }
    EXPECT_EQ(ReadFile(control_), before_);
    char* value = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(new_reg_get_key_value("SOFTWARE\\Vantorix", "Brightness", &value, &count,
                                    REG_ROOT_LOCAL_MACHINE),
              0)
        << "no phrase kept";
    new_reg_free(&value);
    err_clear_error_stack();
}

TEST(SslPageTabs, ByComponentsAndEdition) {
    auto titles = [](int components, bool qmt) {
        std::string joined;
        for (const SslPageTab& tab : SslPageTabs(components, qmt))
            joined += Utf8(tab.title) + "(" + std::to_string(tab.component) +
                      (tab.dataFile ? "d" : "c") + ");";
        return joined;
    };
    EXPECT_EQ(titles(kComponentConsole, false),
              "Console (Client)(0c);NVO Organizer/Host (Server)(1c);");
    EXPECT_EQ(titles(kComponentJ5Center, false),
              "Center, NVO Organizer/Host (Server)(1c);Center (Client)(2d);");
    EXPECT_EQ(titles(kComponentJ5Center, true),
              "Controller, NVO Organizer/Host (Server)(1c);Controller (Client)(2d);");
    EXPECT_EQ(titles(kComponentController, false),
              "Controller, NVO Organizer/Host (Server)(1c);Controller (Client)(2d);");
    EXPECT_EQ(titles(kComponentSatellite, false),
              "NVO Organizer/Host (Server)(1c);Satellite (Server)(3d);");
    EXPECT_EQ(titles(kComponentJ5Edge, false),
              "NVO Organizer/Host (Server)(1c);Edge (Server)(3d);");
}

}  // namespace
