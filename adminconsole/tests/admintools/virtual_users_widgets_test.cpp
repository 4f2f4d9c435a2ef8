// The User Definition page and its dialog on the screen, over a recording
// host: the dialog's rules as they are typed, the grid's rows, the tool
// bar's states, the keys, the double click on a row, the header and below
// the last row, and a save. Message boxes and the dialog are answered by
// the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "admintools/nodeproppage_vu.h"
#include "admintools/vu_add_update_virtual.h"
#include "baselib/registry.h"
#include "controls/data_grid.h"
#include "core/shell/console_globals.h"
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

class VirtualUsersWidgetsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        root_ = dir_.file("console");
        SetValue("SOFTWARE\\Vantorix", "RootDir", root_);
        SetValue("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                 root_ + "/zephlane/bin");
        keytables_names_clean();
        ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/temp").c_str(), 01777), 0);
        ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0755), 0);
        g_consoleGlobals.appType = kEditionQMT;
        owned_ = std::make_unique<FakeHostCalls>();
        host_ = owned_.get();
        host_->localRoot = root_ + "/";
        host_->workFile = "/opt/vx/config/credstore.tmp_work";
        host_->engineWorkFile = "/opt/vx/zephlane/bin/cv_passwd.tmp_work";
        host_->files = {"/opt/vx/common/credstore"};
        info_.displayName = "node1";
        info_.unixHost = true;
        info_.linuxHost = true;
        info_.platform = "Linux";
        info_.engineFlag = true;
        info_.version = 2.03;
    }
    void TearDown() override {
        delete sheet_;
        InitConsoleGlobals();
        keytables_names_clean();
    }
    static void SetValue(const char* key, const char* name, const std::string& value) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, value.c_str(),
                                        static_cast<uint32_t>(value.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    // The host's password file holds these users (name, system password
    // or password).
    void HostUsers(const std::vector<std::pair<const char*, bool>>& users) {
        for (const auto& [name, real] : users)
            ASSERT_TRUE(vxp_add_record(name, real ? nullptr : "Pw", real ? "Sys" : nullptr, nullptr,
                                       real ? 0x8 : 0));
        host_->files.insert(passwordFile_);
        host_->contents[passwordFile_] = vxtest::read_file(root_ + "/config/credstore");
    }
    CAdminNodePropPage_VU& OpenPage() {
        page_.SetHostCalls(std::move(owned_), info_);
        EXPECT_TRUE(page_.GetServerPasswordFile());
        sheet_ = new ui::PropertySheet("Host [node1]");
        sheet_->AddPage(&page_);
        EXPECT_TRUE(sheet_->CreateSheet());
        sheet_->SetClientSize(sheet_->GetBestSize());
        sheet_->Show();
        EXPECT_TRUE(RunUntil([&] { return sheet_->IsShownOnScreen(); }, 5));
        RunUntil([] { return false; }, 0.2);
        return page_;
    }
    DataSet& Data() { return page_.GetGrid()->GetDataSet(); }
    std::vector<CString> Users() {
        std::vector<CString> users;
        int field = Data().FieldIndex("User");
        for (int row = 0; row < Data().RecordCount(); ++row)
            users.push_back(Data().TextAt(row, field));
        return users;
    }
    bool Enabled(int id) {
        page_.UpdateToolBarButtons();
        return page_.GetToolBar()->GetToolEnabled(id);
    }
    void Key(int key, int shift) {
        DxGridEvent event(EVT_DXGRID, IDC_VU_GRID, kDxEventKeyDown);
        event.key = key;
        event.shift = shift;
        event.SetEventObject(page_.GetGrid());
        page_.GetGrid()->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& message : hook_.messagesShown()) texts.push_back(U8(message.text));
        return texts;
    }

    vxtest::TempDir dir_;
    std::string root_;
    std::unique_ptr<FakeHostCalls> owned_;  // until the page takes it
    FakeHostCalls* host_ = nullptr;
    VuHostInfo info_;
    ui::ModalHook hook_;
    ui::PropertySheet* sheet_ = nullptr;
    CAdminNodePropPage_VU page_;
    const std::string passwordFile_ = "/opt/vx/config/credstore";
};

// ---- The dialog ---------------------------------------------------------

TEST_F(VirtualUsersWidgetsTest, DialogIdsTextsAndUnixRules) {
    CAddUpdateVirtual dialog;
    dialog.m_unix = 1;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(dialog.GetTitle(), "Add New User");
    EXPECT_EQ(Item<wxRadioButton>(dialog, IDC_VU_REAL)->GetLabel(), "&Real");
    EXPECT_EQ(Item<wxRadioButton>(dialog, IDC_VU_VIRTUAL)->GetLabel(), "&Virtual");
    EXPECT_FALSE(Item<wxRadioButton>(dialog, IDC_VU_REAL)->IsShown());
    EXPECT_FALSE(Item<wxTextCtrl>(dialog, IDC_VU_DOMAIN)->IsEnabled());
    EXPECT_TRUE(Item<wxRadioButton>(dialog, IDC_VU_VIRTUAL)->GetValue());
    EXPECT_EQ(dialog.m_type, 1);
    EXPECT_TRUE(Item<wxTextCtrl>(dialog, IDC_VU_PASSWORD)->HasFlag(wxTE_PASSWORD));
    // OK waits for a user and a password.
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsEnabled());
    Item<wxTextCtrl>(dialog, IDC_VU_USER)->SetValue("ann");
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsEnabled());
    Item<wxTextCtrl>(dialog, IDC_VU_PASSWORD)->SetValue("pw");
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsEnabled());
    dialog.Show();
    RunUntil([&] { return dialog.IsShownOnScreen(); }, 5);
    RunUntil([] { return false; }, 0.2);
    SaveScreenshot(&dialog, "vu_add_update_virtual");
    dialog.Hide();
    dialog.Destroy();

    // An edited user on a Windows host: its title, Real shown, its domain
    // checked.
    CAddUpdateVirtual edit;
    edit.m_editMode = 1;
    edit.m_user = "ops";
    edit.m_domain = "corp";
    ASSERT_TRUE(edit.CreateFromTemplate());
    EXPECT_EQ(edit.GetTitle(), "Update User Data");
    EXPECT_TRUE(Item<wxRadioButton>(edit, IDC_VU_REAL)->IsShown());
    EXPECT_EQ(U8(edit.m_startUser), "ops");
    EXPECT_EQ(U8(edit.m_startDomain), "corp");
    edit.Destroy();
}

TEST_F(VirtualUsersWidgetsTest, DialogChecksWhileTypingAndRefusesDuplicates) {
    CAddUpdateVirtual dialog;
    dialog.SetUsersList({"ann", "bob"}, {"", "corp"}, 2);
    ASSERT_TRUE(dialog.CreateFromTemplate());
    auto* user = Item<wxTextCtrl>(dialog, IDC_VU_USER);
    user->SetValue("a (b");
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "A combination of parentheses and spaces is illegal.");
    user->SetValue("a@b");
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_NE(Texts()[1].find("A user name cannot contain any of the following characters:"),
              std::string::npos)
        << Texts()[1];
    // Parentheses alone, or a blank alone, pass.
    user->SetValue("a(b)");
    user->SetValue("a b");
    EXPECT_EQ(Texts().size(), 2u);
    // 250 characters that need 750 bytes are refused, not cut.
    user->SetValue(CString(250, wxUniChar(0x20AC)));
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[2], "A user name cannot be longer than 519 bytes.");
    EXPECT_EQ(U8(hook_.messagesShown()[2].caption).rfind("Utilities", 0), 0u);

    user->ChangeValue("bob");
    Item<wxTextCtrl>(dialog, IDC_VU_PASSWORD)->ChangeValue("pw");
    Item<wxTextCtrl>(dialog, IDC_VU_DOMAIN)->ChangeValue("corp");
    dialog.OnOK();
    ASSERT_EQ(Texts().size(), 4u);
    EXPECT_EQ(Texts()[3], "User and Domain combination already exists!");
    EXPECT_EQ(U8(hook_.messagesShown()[3].caption).rfind(kEditUserCaption, 0), 0u);
    EXPECT_EQ(dialog.GetResult(), 0);
    Item<wxTextCtrl>(dialog, IDC_VU_DOMAIN)->ChangeValue("home");
    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), IDOK);
    EXPECT_EQ(Texts().size(), 4u);
    dialog.Destroy();
}

// ---- The data grid ------------------------------------------------------

TEST_F(VirtualUsersWidgetsTest, GridShowsVisibleColumnsFootersAndEvents) {
    wxFrame frame(nullptr, wxID_ANY, "Grid", wxDefaultPosition, wxSize(700, 300));
    auto* grid = new CdxDBGrid(&frame, 1097, wxPoint(0, 0), wxSize(700, 300));
    DataSet& data = grid->GetDataSet();
    data.AddField("Name", DataFieldType::kText);
    data.AddField("Count", DataFieldType::kInteger);
    data.AddField("Secret", DataFieldType::kText);
    DxGridColumn name;
    name.field = name.caption = "Name";
    name.width = 100;
    name.countFooter = true;
    name.footerFormat = "# Rows";
    DxGridColumn count;
    count.field = count.caption = "Count";
    count.width = 100;
    count.displayFormat = "# files";
    DxGridColumn secret;
    secret.field = secret.caption = "Secret";
    secret.visible = false;
    grid->SetColumns({name, count, secret});
    for (int i = 0; i < 2; ++i) {
        data.Append();
        data.SetValue("Name", CString::Format("row%d", i));
        data.SetValue("Count", static_cast<int32_t>(i + 4));
        data.SetValue("Secret", CString("hidden"));
        data.Post();
    }
    frame.Show();
    ASSERT_TRUE(RunUntil([&] { return frame.IsShownOnScreen(); }, 5));
    wxGrid* cells = grid->GetGridWindow();
    ASSERT_EQ(cells->GetNumberCols(), 2);
    ASSERT_EQ(cells->GetNumberRows(), 2);
    EXPECT_EQ(cells->GetCellValue(1, 1), "5 files");
    EXPECT_EQ(U8(grid->FooterText(0)), "2 Rows");
    EXPECT_FALSE(cells->IsEditable());
    // Users may change a cell's and a footer's text through the events.
    std::vector<int> events;
    grid->Bind(EVT_DXGRID, [&](DxGridEvent& event) {
        events.push_back(event.DispatchId());
        if (event.DispatchId() == kDxEventCellText && event.column == 0) event.text += "!";
        if (event.DispatchId() == kDxEventFooterText) event.text = "footer";
    });
    EXPECT_EQ(cells->GetCellValue(0, 0), "row0!");
    EXPECT_EQ(U8(grid->FooterText(0)), "footer");
    // The spare width goes to the visible columns in equal shares.
    int spare = cells->GetGridWindow()->GetClientSize().GetWidth() - 200;
    ASSERT_GT(spare, 0);
    grid->FitColumns();
    EXPECT_EQ(cells->GetColSize(0), 100 + spare / 2);
    EXPECT_EQ(cells->GetColSize(1), 100 + spare / 2);
    // A customisation reorders and hides columns, and says so.
    events.clear();
    grid->ApplyColumnOrder({1, ~0, ~2});
    ASSERT_EQ(cells->GetNumberCols(), 1);
    EXPECT_EQ(cells->GetColLabelValue(0), "Count");
    EXPECT_NE(std::find(events.begin(), events.end(), kDxEventColumnLayout), events.end());
    frame.Hide();
}

// ---- The page -----------------------------------------------------------

// Logged on to a Unix host as an administrator who is not root, the list
// is shown only: the host would refuse its save, so no command, key or
// question at leaving offers an edit, and the page says why.
TEST_F(VirtualUsersWidgetsTest, AnAccountThatMayNotSaveIsOfferedNoEdit) {
    HostUsers({{"alice", false}, {"zed", false}});
    info_.logonUser = "ops";
    OpenPage();
    EXPECT_FALSE(page_.MaySaveUsers());
    for (int id : {ID_VU_ADD_USER, ID_VU_USER_UPDATE, ID_VU_USER_DELETE, ID_VU_USER_APPLY})
        EXPECT_FALSE(Enabled(id)) << id;
    Data().ClearSelection();
    Data().SetSelected(0, true);
    hook_.AnswerMessageBox(IDOK);
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, IDOK);
    const std::pair<int, int> keys[] = {
        {WXK_DELETE, 0}, {WXK_SPACE, 0}, {'N', kDxCtrl}, {'S', kDxCtrl}};
    for (auto [key, shift] : keys) Key(key, shift);
    page_.OnOnDblClickDxdbgrid1();
    EXPECT_TRUE(hook_.dialogsShown().empty());
    EXPECT_TRUE(Texts().empty()) << Texts()[0];
    EXPECT_EQ(Users(), (std::vector<CString>{"alice", "zed"}));
    EXPECT_FALSE(page_.IsModified());
    EXPECT_TRUE(page_.OnKillActive()) << "nothing to ask at leaving";
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(host_->CallsOf("run").empty());

    wxWindow* note = page_.GetDlgItem(IDC_VU_ROOT_ONLY_NOTE);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->IsShown());
    EXPECT_NE(U8(note->GetLabel()).find("needs the host's root account"), std::string::npos);
    EXPECT_NE(U8(note->GetLabel()).find("[ops]"), std::string::npos);
    for (const auto& problem : ui::testing::CheckTextFit(sheet_, "vu page"))
        ADD_FAILURE() << problem.text << ": " << problem.what;
    SaveScreenshot(sheet_, "vu_page_not_root");
}

TEST_F(VirtualUsersWidgetsTest, PageListsUsersAndToolBarFollowsTheSelection) {
    HostUsers({{"alice", false}, {"ops@corp", true}, {"zed", false}});
    OpenPage();
    EXPECT_EQ(page_.GetTitle(), "User Definition");
    ASSERT_NE(page_.GetGrid(), nullptr);
    EXPECT_EQ(page_.GetGrid()->GetId(), IDC_VU_GRID);
    EXPECT_EQ(Users(), (std::vector<CString>{"alice", "ops", "zed"}));
    EXPECT_EQ(U8(Data().TextAt(1, Data().FieldIndex("Domain"))), "corp");
    EXPECT_EQ(U8(Data().TextAt(1, Data().FieldIndex("Type"))), "Real");
    EXPECT_EQ(U8(Data().TextAt(0, Data().FieldIndex("Type"))), "Virtual");
    // The password column is never shown.
    wxGrid* grid = page_.GetGrid()->GetGridWindow();
    ASSERT_EQ(grid->GetNumberCols(), 3);
    for (int col = 0; col < 3; ++col) EXPECT_NE(grid->GetColLabelValue(col), "Password");
    EXPECT_EQ(U8(page_.GetGrid()->FooterText(0)), "3 Users");
    EXPECT_EQ(U8(page_.GetToolBar()->GetToolShortHelp(ID_VU_USER_APPLY)), "Save Users");
    EXPECT_EQ(U8(VuToolTipText(ID_VU_ADD_USER, 80)), "New User");
    SaveScreenshot(sheet_, "vu_page");

    // A selected row reads with and without the focus on the list (the
    // focus moves told to the list as the toolkit tells them).
    {
        Data().ClearSelection();
        Data().SetSelected(1, true);
        const wxColour unfocused = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
        wxFocusEvent lost(wxEVT_KILL_FOCUS, grid->GetGridWindow()->GetId());
        lost.SetEventObject(grid->GetGridWindow());
        grid->GetGridWindow()->ProcessWindowEvent(lost);
        EXPECT_EQ(grid->GetSelectionForeground(), ReadableTextOn(unfocused));
        EXPECT_NE(grid->GetSelectionForeground(), wxColour(*wxWHITE)) << "the light shadow";
        SaveScreenshot(sheet_, "vu_page_selected_unfocused");
        wxFocusEvent got(wxEVT_SET_FOCUS, grid->GetGridWindow()->GetId());
        got.SetEventObject(grid->GetGridWindow());
        grid->GetGridWindow()->ProcessWindowEvent(got);
        EXPECT_EQ(grid->GetSelectionForeground(),
                  wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        Data().ClearSelection();
    }

    struct State {
        const char* name;
        std::vector<int> selected;
        bool remove, update;
    } states[] = {
        {"none", {}, false, false},
        {"one", {0}, true, true},
        {"two", {0, 2}, true, false},
    };
    for (const State& s : states) {
        Data().ClearSelection();
        for (int row : s.selected) Data().SetSelected(row, true);
        EXPECT_EQ(Enabled(ID_VU_USER_DELETE), s.remove) << s.name;
        EXPECT_EQ(Enabled(ID_VU_USER_UPDATE), s.update) << s.name;
        EXPECT_TRUE(Enabled(ID_VU_ADD_USER)) << s.name;
        EXPECT_FALSE(Enabled(ID_VU_USER_APPLY)) << s.name;
    }
    // Remove asks with the number and removes them all.
    hook_.AnswerMessageBox(IDOK);
    Key(WXK_DELETE, 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Are you sure you want to remove those <2> users?\n");
    EXPECT_EQ(Users(), (std::vector<CString>{"ops"}));
    EXPECT_TRUE(Enabled(ID_VU_USER_APPLY));
    // Ctrl+A selects every row, here through the X server.
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, IDCANCEL);
    Key('N', kDxCtrl);
    Data().ClearSelection();
    grid->SetFocus();
    RunUntil([&] { return grid->HasFocus() || grid->GetGridWindow()->HasFocus(); }, 2);
    ui::testing::PressKey('A', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return Data().SelectedCount() == 1; }, 3));
}

TEST_F(VirtualUsersWidgetsTest, AddEditAndSaveThroughTheKeys) {
    OpenPage();
    EXPECT_EQ(Data().RecordCount(), 0);
    EXPECT_TRUE(Enabled(ID_VU_ADD_USER));
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, [](ui::Dialog& shown) {
        auto& dialog = dynamic_cast<CAddUpdateVirtual&>(shown);
        EXPECT_EQ(dialog.m_unix, 1);
        Item<wxTextCtrl>(dialog, IDC_VU_USER)->ChangeValue("John Smith");
        Item<wxTextCtrl>(dialog, IDC_VU_PASSWORD)->ChangeValue("Js-Pw 1");
        dialog.OnOK();
        return dialog.GetResult();
    });
    Key('N', kDxCtrl);
    ASSERT_EQ(Users(), (std::vector<CString>{"John Smith"}));
    // A name as long as the dialog takes reaches the grid whole.
    const CString longName(250, 'n');
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, [&](ui::Dialog& shown) {
        auto& dialog = dynamic_cast<CAddUpdateVirtual&>(shown);
        Item<wxTextCtrl>(dialog, IDC_VU_USER)->ChangeValue(longName);
        Item<wxTextCtrl>(dialog, IDC_VU_PASSWORD)->ChangeValue("pw");
        dialog.OnOK();
        return dialog.GetResult();
    });
    Key('N', kDxCtrl);
    ASSERT_EQ(Users(), (std::vector<CString>{"John Smith", longName}));
    EXPECT_TRUE(Texts().empty());
    Data().MoveTo(1);
    Data().Delete();
    Data().SetFocusedRow(0);
    Data().ClearSelection();
    Data().SetSelected(0, true);
    EXPECT_EQ(U8(Data().TextAt(0, Data().FieldIndex("Type"))), "Virtual");
    EXPECT_EQ(Data().SelectedCount(), 1);
    EXPECT_TRUE(page_.IsModified());
    // Space edits the focused user with its stored values.
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, [](ui::Dialog& shown) {
        auto& dialog = dynamic_cast<CAddUpdateVirtual&>(shown);
        EXPECT_EQ(dialog.m_editMode, 1);
        EXPECT_EQ(U8(dialog.m_password), "Js-Pw 1");
        Item<wxTextCtrl>(dialog, IDC_VU_PASSWORD)->ChangeValue("Js-Pw 2");
        dialog.OnOK();
        return dialog.GetResult();
    });
    Key(WXK_SPACE, 0);
    EXPECT_EQ(U8(page_.GetRecordData("Password")), "Js-Pw 2");

    // Enter on the grid edits, Enter on the tool bar adds.
    const size_t asked = hook_.dialogsShown().size();
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, [](ui::Dialog& shown) {
        EXPECT_EQ(dynamic_cast<CAddUpdateVirtual&>(shown).m_editMode, 1);
        return IDCANCEL;
    });
    page_.GetGrid()->GetGridWindow()->SetFocus();
    RunUntil([&] { return wxWindow::FindFocus() != nullptr; }, 2);
    ui::testing::PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([&] { return hook_.dialogsShown().size() == asked + 1; }, 3));
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, [](ui::Dialog& shown) {
        EXPECT_EQ(dynamic_cast<CAddUpdateVirtual&>(shown).m_editMode, 0);
        return IDCANCEL;
    });
    page_.GetToolBar()->SetFocus();
    RunUntil([&] { return wxWindow::FindFocus() != nullptr; }, 2);
    ui::testing::PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([&] { return hook_.dialogsShown().size() == asked + 2; }, 3));

    Key('S', kDxCtrl);
    auto texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "User definition list was successfully saved.");
    EXPECT_FALSE(page_.IsModified());
    ASSERT_EQ(host_->CallsOf("run ").size(), 1u);
    EXPECT_EQ(host_->CallsOf("run ")[0].find("Js-Pw"), std::string::npos);
    for (const std::string& text : texts) EXPECT_EQ(text.find("Js-Pw"), std::string::npos);
}

TEST_F(VirtualUsersWidgetsTest, DoubleClickOpensOnlyOnTheFocusedRow) {
    HostUsers({{"alice", false}, {"bob", false}});
    OpenPage();
    wxGrid* grid = page_.GetGrid()->GetGridWindow();
    wxRect cell = page_.GetGrid()->CellRect(0, "User");
    ASSERT_FALSE(cell.IsEmpty());
    wxWindow* cells = grid->GetGridWindow();
    wxRect row = grid->CellToRect(0, 0);
    wxPoint onRow = cells->ClientToScreen(wxPoint(row.x + 200, row.y + row.height / 2));
    wxPoint header = grid->GetGridColLabelWindow()->GetScreenPosition() + wxPoint(20, 5);
    wxPoint below = cells->ClientToScreen(wxPoint(20, grid->CellToRect(1, 0).GetBottom() + 30));
    wxUIActionSimulator mouse;
    int expected = 0;
    for (const auto& [where, opens] :
         {std::pair{header, false}, std::pair{below, false}, std::pair{onRow, true}}) {
        hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, IDCANCEL);
        mouse.MouseMove(where);
        RunUntil([] { return false; }, 0.2);
        mouse.MouseDblClick();
        if (opens) ++expected;
        RunUntil([&] { return static_cast<int>(hook_.dialogsShown().size()) > expected; }, 1);
        EXPECT_EQ(static_cast<int>(hook_.dialogsShown().size()), expected)
            << where.x << "," << where.y;
        Data().SetFocusedRow(0);
    }
}

TEST_F(VirtualUsersWidgetsTest, OldHostDisablesEverythingButKeysReachTheHandlers) {
    info_.version = 2.007;
    HostUsers({{"alice", false}});
    OpenPage();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0],
              "Host [node1] does not support user definition.\nPlease contact Vantorix Support for "
              "available upgrades.\n");
    for (int id : {ID_VU_ADD_USER, ID_VU_USER_UPDATE, ID_VU_USER_DELETE, ID_VU_USER_APPLY})
        EXPECT_FALSE(Enabled(id)) << id;
    // Space asks nothing; Delete and Ctrl+N still change the grid; Ctrl+S
    // meets the save's refusal.
    Key(WXK_SPACE, 0);
    EXPECT_TRUE(hook_.dialogsShown().empty());
    hook_.AnswerMessageBox(IDOK);
    Key(WXK_DELETE, 0);
    EXPECT_EQ(Data().RecordCount(), 0);
    hook_.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, IDCANCEL);
    Key('N', kDxCtrl);
    EXPECT_EQ(hook_.dialogsShown().size(), 1u);
    Key('S', kDxCtrl);
    EXPECT_EQ(Texts().back(), Texts()[0]);
    EXPECT_TRUE(host_->CallsOf("run").empty());
}

TEST_F(VirtualUsersWidgetsTest, SavePromptOnLeaving) {
    HostUsers({{"alice", false}});
    OpenPage();
    hook_.AnswerMessageBox(IDOK);
    Key(WXK_DELETE, 0);
    ASSERT_TRUE(page_.IsModified());
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(page_.OnKillActive());
    EXPECT_EQ(Texts().back(), "Would you like to save modified user definition list?");
    // Yes with a save that fails keeps the page and the edits.
    host_->failing = {"exist /opt/vx/common/credstore"};
    hook_.AnswerMessageBox(IDYES);
    EXPECT_FALSE(page_.OnKillActive());
    EXPECT_TRUE(page_.IsModified());
    hook_.AnswerMessageBox(IDNO);
    EXPECT_TRUE(page_.OnKillActive());
    EXPECT_FALSE(page_.IsModified());
    EXPECT_EQ(Data().RecordCount(), 0) << "No discards the flag, not the grid";
}

}  // namespace
