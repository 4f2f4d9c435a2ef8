// The Rules tab on the screen, over a recording host: the advanced dialog's
// lists and its netmask rule, the rule dialog's texts, enabling and
// checks while typing, Cancel after a confirmed advanced dialog, the rule
// list's tool bar states and keys, and a save with its failure mark.
// Dialogs and message boxes are answered by the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "admintools/nodeproppage_rules.h"
#include "admintools/rule_dialogs.h"
#include "baselib/registry.h"
#include "controls/button_st.h"
#include "controls/list_options_ctrl.h"
#include "controls/small_dialogs.h"
#include "controls/sort_listctrl.h"
#include "core/shell/stringu.h"
#include "fake_host_calls.h"
#include "gui_test.h"
#include "keytables.h"
#include "test_env.h"
#include "text_fit.h"
#include "ui/property_sheet.h"
#include "ui/testing/modal_hook.h"

using ui::testing::GuiTest;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

namespace {

std::string U8(const CString& text) {
    return std::string(text.utf8_str().data());
}

template <typename Control>
Control* Item(ui::TemplateHost& host, int id) {
    return dynamic_cast<Control*>(host.GetDlgItem(id));
}

std::string Title(wxListCtrl* list, int column) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, item);
    return U8(item.GetText());
}

std::vector<std::string> Rows(wxListCtrl* list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row)
        rows.push_back(U8(list->GetItemText(row)));
    return rows;
}

char** List(std::initializer_list<const char*> texts) {
    auto** list = static_cast<char**>(calloc(texts.size() + 1, sizeof(char*)));
    size_t i = 0;
    for (const char* text : texts) list[i++] = strdup(text);
    return list;
}

class RulesWidgetsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        root_ = dir_.file("console");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root_.c_str(),
                                        static_cast<uint32_t>(root_.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        keytables_names_clean();
        ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/temp").c_str(), 01777), 0);
        ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0755), 0);
        owned_ = std::make_unique<FakeHostCalls>();
        host_ = owned_.get();
        host_->localRoot = root_ + "/";
        host_->binariesDirectory = "";
        info_.displayName = "node1";
        info_.unixHost = true;
        facts_.name = "node1";
        facts_.online = true;
        facts_.version = 2.03;
        facts_.unixHost = true;
    }
    void TearDown() override {
        delete sheet_;
        keytables_names_clean();
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& message : hook_.messagesShown()) texts.push_back(U8(message.text));
        return texts;
    }
    // The host's core security file holds rules for these users.
    void HostRules(std::initializer_list<const char*> users) {
        std::vector<user_pair> pairs(users.size());
        size_t i = 0;
        for (const char* user : users) {
            user_pair& pair = pairs[i++];
            pair = user_pair{};
            std::snprintf(pair.target.user_name, VU_TEXT_SIZE, "%s", user);
            pair.approve = 1;
            pair.enabled = 1;
        }
        std::string file = dir_.file("host_rules.cf");
        ASSERT_TRUE(vu_em_set_pairs(pairs.data(), static_cast<int>(pairs.size()), nullptr, nullptr,
                                    file.c_str(), 0));
        host_->files.insert(security_);
        host_->contents[security_] = vxtest::read_file(file);
    }
    CAdminNodePropPage_Rules& OpenPage() {
        page_.SetHostCalls(std::move(owned_), info_);
        EXPECT_TRUE(page_.GetSecurityFileFromServer());
        sheet_ = new ui::PropertySheet("Host [node1]");
        sheet_->AddPage(&page_);
        EXPECT_TRUE(sheet_->CreateSheet());
        sheet_->SetClientSize(sheet_->GetBestSize());
        sheet_->Show();
        EXPECT_TRUE(RunUntil([&] { return sheet_->IsShownOnScreen(); }, 5));
        page_.GetList()->m_testFacts = std::make_unique<RuleHostFacts>(facts_);
        page_.OnSetActive();
        RunUntil([] { return false; }, 0.2);
        return page_;
    }
    bool Enabled(int id) {
        page_.UpdateToolBarButtons();
        return page_.GetToolBar()->GetToolEnabled(id);
    }
    std::vector<std::string> Users() {
        std::vector<std::string> users;
        for (int row = 0; row < page_.GetList()->Model().Count(); ++row)
            users.emplace_back(page_.GetList()->Model().At(row)->target.user_name);
        return users;
    }

    vxtest::TempDir dir_;
    std::string root_;
    std::unique_ptr<FakeHostCalls> owned_;
    FakeHostCalls* host_ = nullptr;
    RuleHostInfo info_;
    RuleHostFacts facts_;
    ui::ModalHook hook_;
    ui::PropertySheet* sheet_ = nullptr;
    CAdminNodePropPage_Rules page_;
    const std::string security_ = "/opt/vx/config/vx_security.cf";
};

// ---- The advanced dialog --------------------------------------------------

TEST_F(RulesWidgetsTest, AdvancedDialogLoadsListsAndKeepsOneNetmask) {
    user_pair pair{};
    pair.requester_applications = List({"core", "express"});
    CRuleAdvancedDlg dialog(0, facts_);
    dialog.m_user_pair = &pair;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(dialog.GetTitle(), "Advanced Rule Filters");
    EXPECT_EQ(Title(dialog.List(IDC_ADV_USERS), 0), "Requester Users");
    EXPECT_EQ(Title(dialog.Netmasks(), 0), "Requester Netmasks");
    EXPECT_EQ(Rows(dialog.List(IDC_ADV_DOMAINS)), std::vector<std::string>{"*"});
    EXPECT_EQ(Rows(dialog.List(IDC_ADV_REQ_APPS)), std::vector<std::string>{"Job"});
    EXPECT_EQ(Rows(dialog.List(IDC_ADV_TARGET_APPS)), std::vector<std::string>{"all"});
    EXPECT_EQ(Rows(dialog.Netmasks()).size(), 0u);
    EXPECT_EQ(U8(dialog.Button(IDC_ADV_NODES_ADD)->GetToolTipText()), "Add node to list");

    dialog.Show();
    RunUntil([&] { return dialog.IsShownOnScreen(); }, 5);
    dialog.SendCommand(IDC_ADV_NETMASKS_ADD);
    EXPECT_EQ(dialog.Netmasks()->GetItemCount(), 1);
    EXPECT_FALSE(dialog.Button(IDC_ADV_NETMASKS_ADD)->IsEnabled());
    dialog.Netmasks()->CommitAndCloseEditors();
    dialog.SendCommand(IDC_ADV_NETMASKS_ADD);
    EXPECT_EQ(dialog.Netmasks()->GetItemCount(), 1);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "One netmask only can be defined\n");
    EXPECT_EQ(U8(hook_.messagesShown()[0].caption).rfind("node1 - ", 0), 0u);
    RunUntil([] { return false; }, 0.2);
    SaveScreenshot(&dialog, "rule_advanced_dialog");
    dialog.Netmasks()->SelectItem(0, TRUE);
    dialog.SendCommand(IDC_ADV_NETMASKS_REMOVE);
    EXPECT_EQ(dialog.Netmasks()->GetItemCount(), 0);
    EXPECT_TRUE(dialog.Button(IDC_ADV_NETMASKS_ADD)->IsEnabled());

    // An empty users list is refused and gets a new row; the record stays.
    dialog.List(IDC_ADV_USERS)->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dialog.SendCommand(IDC_ADV_USERS_REMOVE);
    EXPECT_EQ(dialog.List(IDC_ADV_USERS)->GetItemCount(), 0);
    dialog.SendCommand(IDC_RULE_OK);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[1].rfind("Please enter at least one value in Requester Users list", 0), 0u);
    EXPECT_FALSE(dialog.IsEnded());
    CSortListCtrl* users = dialog.List(IDC_ADV_USERS);
    EXPECT_EQ(users->GetItemCount(), 1);
    ASSERT_NE(users->GetEditControl(), nullptr);
    EXPECT_EQ(pair.requester_users, nullptr);
    users->GetEditControl()->SetValue("ann");
    users->EndEditLabel(false);
    RunUntil([&] { return users->GetEditControl() == nullptr; }, 2);
    dialog.SendCommand(IDC_RULE_OK);
    EXPECT_EQ(dialog.GetResult(), IDOK);
    ASSERT_NE(pair.requester_users, nullptr);
    EXPECT_STREQ(pair.requester_users[0], "ann");
    EXPECT_EQ(dialog.m_modified, 1);
    dialog.Hide();
    dialog.Destroy();
    vu_free_user_pair(&pair);
}

// ---- The rule dialog ------------------------------------------------------

TEST_F(RulesWidgetsTest, RuleDialogTextsEnablingAndChecksWhileTyping) {
    user_pair pair{};
    pair.enabled = 1;
    pair.approve = 1;
    facts_.version = 2.02;  // below the SSL condition's version
    CAddUpdateRules dialog(facts_);
    dialog.m_user_pair = &pair;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(dialog.GetTitle(), "Add New Rule");
    EXPECT_EQ(Item<wxCheckBox>(dialog, IDC_RULE_ENABLE)->GetLabel(), "E&nable Rule");
    EXPECT_EQ(Item<wxCheckBox>(dialog, IDC_RULE_STOP)->GetLabel(),
              "S&top searching for additional matching rules");
    EXPECT_FALSE(dialog.GetDlgItem(IDC_RULE_IN_DOMAIN)->IsEnabled());  // a Unix host
    EXPECT_FALSE(dialog.GetDlgItem(IDC_RULE_SSL_APPLY)->IsEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_RULE_WITH_SSL)->IsEnabled());
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(dialog.GetDlgItem(IDC_RULE_OK)->IsEnabled());

    auto* user = Item<wxComboBox>(dialog, IDC_RULE_IN_USER);
    user->SetValue("a@b");
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("A user name cannot contain any of the following characters:"),
              std::string::npos);
    user->SetValue("ann");
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(dialog.GetDlgItem(IDC_RULE_OK)->IsEnabled());

    // Reject: no target user.
    Item<wxRadioButton>(dialog, IDC_RULE_REJECT)->SetValue(true);
    wxCommandEvent reject(wxEVT_RADIOBUTTON, IDC_RULE_REJECT);
    dialog.GetDlgItem(IDC_RULE_REJECT)->GetEventHandler()->ProcessEvent(reject);
    EXPECT_FALSE(dialog.GetDlgItem(IDC_RULE_TARGET_USER)->IsEnabled());
    // A switched off rule: only Enable Rule, Cancel and OK stay.
    Item<wxCheckBox>(dialog, IDC_RULE_ENABLE)->SetValue(false);
    wxCommandEvent off(wxEVT_CHECKBOX, IDC_RULE_ENABLE);
    dialog.GetDlgItem(IDC_RULE_ENABLE)->GetEventHandler()->ProcessEvent(off);
    EXPECT_FALSE(dialog.GetDlgItem(IDC_RULE_ADVANCED)->IsEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_RULE_STOP)->IsEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(IDCANCEL)->IsEnabled());
    dialog.Show();
    RunUntil([&] { return dialog.IsShownOnScreen(); }, 5);
    RunUntil([] { return false; }, 0.2);
    SaveScreenshot(&dialog, "rule_dialog");

    dialog.SendCommand(IDC_RULE_OK);
    EXPECT_EQ(dialog.GetResult(), IDOK);
    EXPECT_STREQ(pair.target.user_name, "ann");
    EXPECT_EQ(pair.approve, 0);
    EXPECT_EQ(pair.enabled, 0);
    EXPECT_EQ(pair.requester_ssl, 0);
    dialog.Hide();
    dialog.Destroy();
    vu_free_user_pair(&pair);
}

TEST_F(RulesWidgetsTest, CancelAfterAdvancedOkKeepsTheRecordsLists) {
    user_pair pair{};
    pair.enabled = 1;
    pair.approve = 1;
    std::snprintf(pair.target.user_name, VU_TEXT_SIZE, "%s", "bob");
    pair.requester_nodes = List({"node-a"});
    hook_.AnswerDialog(IDD_RULE_ADVANCED, [](ui::Dialog& shown) {
        auto& advanced = dynamic_cast<CRuleAdvancedDlg&>(shown);
        advanced.List(IDC_ADV_NODES)->SetItemText(0, "node-b");
        advanced.OnMyOk();
        return advanced.GetResult();
    });
    CAddUpdateRules dialog(facts_);
    dialog.m_update = 1;
    dialog.m_user_pair = &pair;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(dialog.GetTitle(), "Update Rule");
    dialog.OnAdvanced();
    ASSERT_NE(pair.requester_nodes, nullptr);
    EXPECT_STREQ(pair.requester_nodes[0], "node-b");
    dialog.OnCancel();
    ASSERT_NE(pair.requester_nodes, nullptr);
    EXPECT_STREQ(pair.requester_nodes[0], "node-a");
    EXPECT_EQ(pair.requester_users, nullptr);
    dialog.Destroy();
    vu_free_user_pair(&pair);
}

TEST_F(RulesWidgetsTest, UnixUsersAreChosenByExactName) {
    valid_user users[2]{};
    std::snprintf(users[0].user_name, VU_TEXT_SIZE, "%s", "Bob");
    std::snprintf(users[1].user_name, VU_TEXT_SIZE, "%s", "bob");
    users[1].password_flag = 1;
    facts_.users = users;
    facts_.userCount = 2;
    user_pair pair{};
    std::snprintf(pair.target.user_name, VU_TEXT_SIZE, "%s", "bob");
    pair.approve = 1;
    pair.enabled = 1;
    CAddUpdateRules dialog(facts_);
    dialog.m_update = 1;
    dialog.m_user_pair = &pair;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(Item<wxComboBox>(dialog, IDC_RULE_IN_USER)->GetSelection(), 1);
    // Only real users can be transformed to.
    EXPECT_EQ(Item<wxComboBox>(dialog, IDC_RULE_TARGET_USER)->GetCount(), 1u);
    dialog.Destroy();
}

// ---- The page ------------------------------------------------------------

TEST_F(RulesWidgetsTest, PageListsRulesAndFollowsTheSelection) {
    HostRules({"ann", "bob", "cid"});
    OpenPage();
    CRulesListCtrl* list = page_.GetList();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(Title(list, 0), "No.");
    EXPECT_EQ(Title(list, 1), "Enabled");
    EXPECT_EQ(U8(list->GetItemText(1, 0)), "2");
    EXPECT_EQ(U8(list->GetItemText(1, 4)), "bob");
    EXPECT_TRUE(Enabled(ID_RULE_NEW));
    EXPECT_FALSE(Enabled(ID_RULE_UPDATE));
    EXPECT_FALSE(Enabled(ID_RULE_SAVE));
    list->SelectOnly(0);
    EXPECT_TRUE(Enabled(ID_RULE_UPDATE));
    EXPECT_FALSE(Enabled(ID_RULE_MOVE_UP));
    EXPECT_TRUE(Enabled(ID_RULE_MOVE_DOWN));
    SaveScreenshot(sheet_, "rules_page");

    list->MoveByKeyDown();
    EXPECT_EQ(Users(), (std::vector<std::string>{"bob", "ann", "cid"}));
    EXPECT_TRUE(Enabled(ID_RULE_SAVE));
    // Move To: rule 3 after rule 1.
    list->SelectOnly(2);
    hook_.AnswerDialog(IDD_MOVE_RULE, [](ui::Dialog& shown) {
        auto& move = dynamic_cast<CMoveDlg&>(shown);
        move.m_nBeforeAfter = 1;
        move.m_strPosition = "1";
        move.EndDialog(IDOK);
        return IDOK;
    });
    list->MoveRule();
    EXPECT_EQ(Users(), (std::vector<std::string>{"bob", "cid", "ann"}));

    // Remove asks first.
    list->SelectOnly(0);
    hook_.AnswerMessageBox(IDYES);
    EXPECT_TRUE(list->DeleteRule());
    EXPECT_EQ(Texts().back(), "Are you sure you want to delete rule number [1]?");
    EXPECT_EQ(Users(), (std::vector<std::string>{"cid", "ann"}));

    // The next activation reloads the host's copy.
    page_.OnSetActive();
    EXPECT_EQ(Users(), (std::vector<std::string>{"ann", "bob", "cid"}));
}

// Logged on to a Unix host as an administrator who is not root, the rule
// base is shown only: the host's files are root's, so no command, key,
// click or question at leaving offers a change, and the page says why.
TEST_F(RulesWidgetsTest, AnAccountThatMayNotSaveIsOfferedNoChange) {
    HostRules({"ann", "bob"});
    info_.logonUser = "ops";
    OpenPage();
    EXPECT_FALSE(page_.MaySaveRules());
    CRulesListCtrl* list = page_.GetList();
    list->SelectOnly(0);
    for (int id : {ID_RULE_NEW, ID_RULE_UPDATE, ID_RULE_DUPLICATE, ID_RULE_REMOVE,
                   ID_RULE_MOVE_DOWN, ID_RULE_SAVE})
        EXPECT_FALSE(Enabled(id)) << id;
    hook_.AnswerMessageBox(IDYES);
    hook_.AnswerDialog(IDD_ADD_UPDATE_RULES, IDCANCEL);
    const std::pair<int, int> keys[] = {{WXK_DELETE, wxMOD_NONE},
                                        {WXK_SPACE, wxMOD_NONE},
                                        {'N', wxMOD_CONTROL},
                                        {WXK_DOWN, wxMOD_CONTROL},
                                        {'M', wxMOD_CONTROL}};
    for (auto [code, modifiers] : keys) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.m_controlDown = modifiers == wxMOD_CONTROL;
        list->GetEventHandler()->ProcessEvent(key);
    }
    list->ToggleEnabled(0);
    list->UpdateRule();
    page_.OnSaveRules();
    EXPECT_TRUE(hook_.dialogsShown().empty());
    EXPECT_TRUE(Texts().empty()) << Texts()[0];
    EXPECT_EQ(Users(), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_TRUE(list->IsRowEnabled(0));
    EXPECT_EQ(list->m_modified, 0);
    EXPECT_TRUE(page_.OnKillActive()) << "nothing to ask at leaving";
    EXPECT_TRUE(host_->CallsOf("put ").empty());

    wxWindow* note = page_.GetDlgItem(IDC_RULES_ROOT_ONLY_NOTE);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->IsShown());
    EXPECT_NE(U8(note->GetLabel()).find("[ops]"), std::string::npos);
    // The note fits (the list's headers keep the widths of its columns).
    for (const auto& problem : ui::testing::CheckTextFit(sheet_, "rules page"))
        EXPECT_NE(problem.id, IDC_RULES_ROOT_ONLY_NOTE) << problem.what;
    SaveScreenshot(sheet_, "rules_page_not_root");
}

TEST_F(RulesWidgetsTest, NewRuleByKeyAndSaveInstallsIt) {
    OpenPage();
    hook_.AnswerDialog(IDD_ADD_UPDATE_RULES, [](ui::Dialog& shown) {
        auto& rule = dynamic_cast<CAddUpdateRules&>(shown);
        Item<wxComboBox>(rule, IDC_RULE_IN_USER)->SetValue("eve");
        rule.SendCommand(IDC_RULE_OK);
        return rule.GetResult();
    });
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'N';
    key.m_controlDown = true;
    page_.GetList()->GetEventHandler()->ProcessEvent(key);
    ASSERT_EQ(Users(), std::vector<std::string>{"eve"});
    EXPECT_EQ(page_.GetList()->m_modified, 1);

    page_.OnSaveRules();
    EXPECT_EQ(Texts().back(), "Rule base was successfully saved");
    EXPECT_EQ(page_.GetList()->m_modified, 0);
    EXPECT_EQ(host_->CallsOf("put ").size(), 2u);
    EXPECT_EQ(host_->CallsOf("run /bin/sh ").size(), 1u);

    // A failed install keeps the edits marked unsaved.
    host_->failRun = 2;
    host_->runLeavesLog = true;
    page_.OnSaveRules();
    EXPECT_EQ(page_.GetList()->m_modified, 1);
    EXPECT_NE(Texts().back(), "Rule base was successfully saved");
}

}  // namespace
