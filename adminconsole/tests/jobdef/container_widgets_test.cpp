// The containers dialogs on the screen: the containers list, the container
// editor and the two name dialogs, built from their templates over local
// containers of the test's own installation, driven through their controls
// and answered through the hook (the connection is the recording stand-in's).
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "job_session_fake.h"
#include "jobdef/container_dialog.h"
#include "jobdef/container_flows.h"
#include "jobdef/container_maint.h"
#include "jobdef/container_name_dialogs.h"
#include "jobdef/container_resources.h"
#include "jobdef/job_submission.h"
#include "jobdef/new_replication.h"
#include "jobdef/replication_doc.h"
#include "joblists/job_window_threads.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::GuiTest;

class ContainerWidgets : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::string root = dir_.path();
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        static_cast<uint32_t>(root.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        fs::create_directories(dir_.file("temp"));
        keytables_names_clean();
        err_clear_error_stack();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        preferences_ = std::make_unique<CPreferencesDoc>();
        communication_ = std::make_unique<CCommunication>();
        g_consoleGlobals.pPreferencesDoc = preferences_.get();
        g_consoleGlobals.pCommunication = communication_.get();
        service_ = NewClientContainerService();
    }
    void TearDown() override {
        InitConsoleGlobals();
        communication_.reset();
        preferences_.reset();
        keytables_names_clean();
    }
    // A saved local container of download jobs with these names.
    void MakeLocal(const char* name, std::vector<const char*> jobs) {
        ContainerEditorRunner save = [&](int, container_handle* handle, uint32_t) {
            for (const char* job : jobs) {
                CReplicationDoc doc;
                EXPECT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
                doc.m_job_name = job;
                EXPECT_EQ(SaveJobInContainer(handle, 1, -1, &doc), kContainerSaved);
            }
            return SaveContainerHandle(nullptr, handle, name, CString("about ") + name, FALSE)
                       ? IDOK
                       : IDCANCEL;
        };
        ASSERT_TRUE(LoadContainer(*service_, nullptr, kContainerActionNew, VX_CONTAINER_LOCAL, name,
                                  "", save));
    }
    static bool Enabled(ui::Dialog& dialog, int id) {
        return dialog.GetDlgItem(id) != nullptr && dialog.GetDlgItem(id)->IsEnabled();
    }
    static bool Checked(ui::Dialog& dialog, int id) {
        return static_cast<wxRadioButton*>(dialog.GetDlgItem(id))->GetValue();
    }
    static void ClickRadio(ui::Dialog& dialog, int id) {
        auto* radio = static_cast<wxRadioButton*>(dialog.GetDlgItem(id));
        radio->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, id);
        click.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(click);
    }
    static void Select(wxListCtrl* list, std::vector<long> rows) {
        for (long row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    static void Type(ui::Dialog& dialog, int id, const char* text) {
        static_cast<wxTextCtrl*>(dialog.GetDlgItem(id))->SetValue(wxString::FromUTF8(text));
    }
    // A picture of a dialog the hook answers (it is not on the screen).
    static void Screenshot(ui::Dialog& dialog, const char* name) {
        dialog.Show();
        ui::testing::RunUntil([&] { return dialog.IsShownOnScreen(); });
        ui::testing::RunUntil([] { return false; }, 0.2);
        ui::testing::SaveScreenshot(&dialog, name);
        dialog.Hide();
    }
    std::vector<CString> Texts() const {
        std::vector<CString> texts;
        for (const auto& message : hook_.messagesShown()) texts.push_back(message.text);
        return texts;
    }

    vxtest::TempDir dir_;
    std::unique_ptr<CPreferencesDoc> preferences_;
    std::unique_ptr<CCommunication> communication_;
    jobtest::FakeSessionLayer fake_;
    std::unique_ptr<ContainerService> service_;
    ui::ModalHook hook_;
};

TEST_F(ContainerWidgets, ListButtonsFollowSelectionAndConnection) {
    MakeLocal("alpha", {"a1"});
    MakeLocal("beta", {"b1", "b2"});
    const struct {
        std::vector<long> rows;
        bool connected;
        bool single, remove, submit;
    } cases[] = {
        {{}, false, false, false, false},    {{}, true, false, false, false},
        {{0}, false, true, true, false},     {{0}, true, true, true, true},
        {{0, 1}, false, false, true, false}, {{0, 1}, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows.size() << " selected, connected " << c.connected);
        fake_.connected = c.connected;
        hook_.AnswerDialog(IDD_CONTAINER_MAINT, [&](ui::Dialog& dialog) {
            auto& maint = static_cast<CContainerMaint&>(dialog);
            EXPECT_EQ(maint.ContainerList()->GetItemCount(), 2);
            EXPECT_EQ(static_cast<wxStaticText*>(dialog.GetDlgItem(IDC_CONT_COUNT))->GetLabel(),
                      "2");
            Select(maint.ContainerList(), c.rows);
            dialog.UpdateDialogControls();
            for (int id : {IDC_CONT_UPDATE, IDC_CONT_RENAME, IDC_CONT_COPY})
                EXPECT_EQ(Enabled(dialog, id), c.single) << id;
            EXPECT_EQ(Enabled(dialog, IDC_CONT_REMOVE), c.remove);
            EXPECT_EQ(Enabled(dialog, IDC_CONT_SUBMIT), c.submit);
            for (int id : {int{IDC_CONT_NEW}, int{IDCANCEL}, int{IDC_CONT_HELP}})
                EXPECT_TRUE(Enabled(dialog, id));

            std::unique_ptr<wxMenu> menu(maint.MakeContextMenu());
            EXPECT_EQ(menu->IsEnabled(ID_CONT_MENU_REMOVE), true);
            for (int id : {ID_CONT_MENU_UPDATE, ID_CONT_MENU_RENAME, ID_CONT_MENU_COPY})
                EXPECT_EQ(menu->IsEnabled(id), c.rows.size() == 1) << id;
            EXPECT_EQ(menu->IsEnabled(ID_CONT_MENU_SUBMIT), c.rows.size() == 1 && c.connected);
            if (c.rows.size() == 2 && c.connected) Screenshot(dialog, "containers_list");
            dialog.SendCommand(IDCANCEL);
            return IDCANCEL;
        });
        CContainerMaint maint;
        EXPECT_EQ(maint.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ContainerWidgets, OfflineStartShowsLocalAndKeepsTheSetting) {
    MakeLocal("alpha", {"a1"});
    preferences_->m_ContainerLocation = 1;
    preferences_->m_ContainerType = 1;
    hook_.AnswerDialog(IDD_CONTAINER_MAINT, [&](ui::Dialog& dialog) {
        EXPECT_TRUE(Checked(dialog, IDC_CONT_LOCAL));
        EXPECT_FALSE(Enabled(dialog, IDC_CONT_CENTER));
        EXPECT_FALSE(Enabled(dialog, IDC_CONT_USER_SPECIFIC));
        EXPECT_FALSE(Enabled(dialog, IDC_CONT_COMMON));
        EXPECT_EQ(static_cast<CContainerMaint&>(dialog).ContainerList()->GetItemCount(), 1);
        return IDCANCEL;
    });
    CContainerMaint maint;
    maint.DoModal();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].StartsWith("You are currently in \"Offline\" mode"));
    EXPECT_EQ(hook_.messagesShown()[0].caption, MessageCaption(kContainersListCaption));
    EXPECT_EQ(preferences_->m_ContainerLocation, 1);
}

TEST_F(ContainerWidgets, ScopeFollowsCenterAndTheChoiceIsStored) {
    fake_.connected = true;
    hook_.AnswerDialog(IDD_CONTAINER_MAINT, [&](ui::Dialog& dialog) {
        EXPECT_TRUE(Checked(dialog, IDC_CONT_LOCAL));
        EXPECT_FALSE(Enabled(dialog, IDC_CONT_COMMON));
        // Without a session the center cannot list: the error box says so.
        ClickRadio(dialog, IDC_CONT_CENTER);
        EXPECT_TRUE(Enabled(dialog, IDC_CONT_USER_SPECIFIC));
        EXPECT_TRUE(Enabled(dialog, IDC_CONT_COMMON));
        EXPECT_EQ(preferences_->m_ContainerLocation, 1);
        ClickRadio(dialog, IDC_CONT_COMMON);
        EXPECT_EQ(preferences_->m_ContainerType, 1);
        ClickRadio(dialog, IDC_CONT_LOCAL);
        EXPECT_FALSE(Enabled(dialog, IDC_CONT_COMMON));
        EXPECT_EQ(preferences_->m_ContainerLocation, 0);
        return IDCANCEL;
    });
    CContainerMaint maint;
    maint.DoModal();
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_TRUE(Texts()[0].StartsWith("Error in listing the containers."));
}

TEST_F(ContainerWidgets, ColumnClicksSortByTheEntries) {
    MakeLocal("b-two", {"1", "2"});
    MakeLocal("A-one", {"1", "2", "3"});
    MakeLocal("c-three", {"1"});
    hook_.AnswerDialog(IDD_CONTAINER_MAINT, [&](ui::Dialog& dialog) {
        wxListCtrl* list = static_cast<CContainerMaint&>(dialog).ContainerList();
        auto names = [&] {
            std::string text;
            for (long row = 0; row < list->GetItemCount(); ++row)
                text += list->GetItemText(row, 0).utf8_string() + " ";
            return text;
        };
        bool ascending = CContainerMaint::SortAscending();
        wxListEvent click(wxEVT_LIST_COL_CLICK, IDC_CONT_LIST);
        click.SetEventObject(list);
        click.m_col = 0;
        list->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(CContainerMaint::SortColumn(), 0);
        EXPECT_EQ(CContainerMaint::SortAscending(), !ascending);
        EXPECT_EQ(names(), ascending ? "c-three b-two A-one " : "A-one b-two c-three ");
        click.m_col = 2;
        list->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(names(), ascending ? "c-three b-two A-one " : "A-one b-two c-three ");
        return IDCANCEL;
    });
    CContainerMaint maint;
    maint.DoModal();
}

TEST_F(ContainerWidgets, NewContainerOpensTheEditorAndDoubleClickUpdates) {
    MakeLocal("alpha", {"a1", "a2"});
    CString captions;
    hook_.AnswerDialog(IDD_CONTAINER_NEW, [&](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "New Container");
        dialog.UpdateDialogControls();
        EXPECT_FALSE(Enabled(dialog, IDOK)) << "an empty name keeps OK disabled";
        Type(dialog, IDC_CONTAINER_NAME, "x");
        Type(dialog, IDC_CONTAINER_NEW_DESCRIPTION, "the x jobs");
        Screenshot(dialog, "container_new");
        dialog.UpdateDialogControls();
        EXPECT_TRUE(Enabled(dialog, IDOK));
        dialog.SendCommand(IDOK);
        return 0;
    });
    auto editor = [&](ui::Dialog& dialog) {
        auto& edit = static_cast<CContainerDialog&>(dialog);
        captions += dialog.GetTitle() + "|";
        captions += CString::Format("%d|", edit.JobList()->GetItemCount());
        dialog.UpdateDialogControls();
        EXPECT_FALSE(Enabled(dialog, IDC_CONTAINER_SAVE) && edit.JobList()->GetItemCount() == 0);
        dialog.SendCommand(IDCANCEL);
        return 0;
    };
    hook_.AnswerDialog(IDD_CONTAINER_DIALOG, editor);
    hook_.AnswerDialog(IDD_CONTAINER_DIALOG, editor);
    hook_.AnswerDialog(IDD_CONTAINER_MAINT, [&](ui::Dialog& dialog) {
        auto& maint = static_cast<CContainerMaint&>(dialog);
        dialog.SendCommand(IDC_CONT_NEW);
        Select(maint.ContainerList(), {0});
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, IDC_CONT_LIST);
        activated.SetEventObject(maint.ContainerList());
        activated.m_itemIndex = 0;
        maint.ContainerList()->GetEventHandler()->ProcessEvent(activated);
        return IDCANCEL;
    });
    CContainerMaint maint;
    maint.DoModal();
    EXPECT_EQ(captions, "Adding Container: x|0|Updating Container: alpha|2|");
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(fs::is_empty(dir_.file("temp")));
}

TEST_F(ContainerWidgets, NameDialogsCheckWhileTyping) {
    hook_.AnswerDialog(IDD_CONTAINER_NEW, [&](ui::Dialog& dialog) {
        Type(dialog, IDC_CONTAINER_NAME, "a/");
        EXPECT_EQ(Texts().size(), 1u);
        // "." passes while typing, not when OK reads it.
        Type(dialog, IDC_CONTAINER_NAME, ".");
        EXPECT_EQ(Texts().size(), 1u);
        dialog.SendCommand(IDOK);
        EXPECT_FALSE(dialog.IsEnded());
        return IDCANCEL;
    });
    CContainerNew fresh;
    EXPECT_EQ(fresh.DoModal(), IDCANCEL);
    ASSERT_EQ(Texts().size(), 2u);
    for (const CString& text : Texts()) EXPECT_TRUE(text.StartsWith("file name validation:"));
}

TEST_F(ContainerWidgets, CopyDialogOfflineOrOnTheCenter) {
    const struct {
        bool connected;
        int mode, location, scope;
        const char* title;
        bool local, center, scopeEnabled;
    } cases[] = {
        {false, kContainerCopyMode, 1, 1, "Copy Container src", true, false, false},
        {true, kContainerRenameMode, 1, 1, "Rename Container src", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fake_.connected = c.connected;
        hook_.AnswerDialog(IDD_CONTAINER_DOUBLE, [&](ui::Dialog& dialog) {
            EXPECT_EQ(dialog.GetTitle(), c.title);
            // The QMT edition's word, its mnemonic kept inside it.
            EXPECT_EQ(dialog.GetDlgItem(IDC_DOUBLE_CENTER)->GetLabel(), "Con&troller");
            EXPECT_EQ(Checked(dialog, IDC_DOUBLE_LOCAL), c.local);
            EXPECT_EQ(Enabled(dialog, IDC_DOUBLE_CENTER), c.center);
            EXPECT_EQ(Enabled(dialog, IDC_DOUBLE_COMMON), c.scopeEnabled);
            if (c.center) {
                EXPECT_TRUE(Checked(dialog, IDC_DOUBLE_COMMON));
                ClickRadio(dialog, IDC_DOUBLE_LOCAL);
                EXPECT_FALSE(Enabled(dialog, IDC_DOUBLE_USER_SPECIFIC));
            }
            dialog.UpdateDialogControls();
            EXPECT_FALSE(Enabled(dialog, IDOK));
            Type(dialog, IDC_CONTAINER_NAME, "dst");
            Screenshot(dialog, c.connected ? "container_rename" : "container_copy");
            dialog.SendCommand(IDOK);
            return 0;
        });
        CContainerDouble dialog;
        dialog.m_source_name = "src";
        dialog.m_mode = c.mode;
        dialog.m_location = c.location;
        dialog.m_scope = c.scope;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_location, 0);
        EXPECT_EQ(dialog.m_new_name, "dst");
    }
}

class EditorWidgets : public ContainerWidgets {
  protected:
    void SetUp() override {
        ContainerWidgets::SetUp();
        MakeLocal("box", {"j1", "j2", "j3"});
        ASSERT_TRUE(container_allocate_handle(
            &handle_, (std::string(keytables_get_container_dir()) + "/box").c_str(), "box"));
        editor_ = std::make_unique<CContainerDialog>();
        editor_->m_container = handle_;
        editor_->m_location = VX_CONTAINER_LOCAL;
        ASSERT_TRUE(editor_->CreateFromTemplate());
    }
    void TearDown() override {
        editor_->Destroy();
        editor_.release();
        container_free_handle(handle_);
        ContainerWidgets::TearDown();
    }
    container_handle* handle_ = nullptr;
    std::unique_ptr<CContainerDialog> editor_;
};

TEST_F(EditorWidgets, ButtonsFollowSelectionAndConnection) {
    EXPECT_EQ(editor_->GetTitle(), "Updating Container: box");
    const struct {
        std::vector<long> rows;
        bool connected;
        bool single, remove, submit, selectAll;
    } cases[] = {
        {{}, true, false, false, false, true},       {{1}, false, true, true, false, true},
        {{1}, true, true, true, true, true},         {{0, 2}, true, false, true, true, true},
        {{0, 1, 2}, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows.size() << " selected, connected " << c.connected);
        fake_.connected = c.connected;
        Select(editor_->JobList(), c.rows);
        editor_->UpdateDialogControls();
        for (int id : {IDC_CONTAINER_CLONE, IDC_CONTAINER_UPDATE, IDC_CONTAINER_SEND})
            EXPECT_EQ(Enabled(*editor_, id), c.single) << id;
        EXPECT_EQ(Enabled(*editor_, IDC_CONTAINER_REMOVE), c.remove);
        EXPECT_EQ(Enabled(*editor_, IDOK), c.submit);
        EXPECT_EQ(Enabled(*editor_, IDC_CONTAINER_SELECT_ALL), c.selectAll);
        for (int id : {int{IDC_CONTAINER_NEW_DOWNLOAD}, int{IDC_CONTAINER_NEW_UPLOAD},
                       int{IDC_CONTAINER_TEMPLATE}, int{IDC_CONTAINER_SAVE}, int{IDCANCEL}})
            EXPECT_TRUE(Enabled(*editor_, id)) << id;
        EXPECT_EQ(
            static_cast<wxStaticText*>(editor_->GetDlgItem(IDC_CONTAINER_STATUS))->GetLabel(),
            CString::Format("Total Number of Jobs: 3\nTotal Selected Jobs:   %zu", c.rows.size()));
        std::unique_ptr<wxMenu> menu(editor_->MakeContextMenu());
        EXPECT_EQ(menu->IsEnabled(ID_CONTAINER_MENU_UPDATE), c.rows.size() == 1);
        EXPECT_EQ(menu->IsEnabled(ID_CONTAINER_MENU_CLONE), c.rows.size() == 1);
        EXPECT_TRUE(menu->IsEnabled(ID_CONTAINER_MENU_REMOVE));
    }
    editor_->Show();
    ui::testing::SaveScreenshot(editor_.get(), "container_editor");
}

TEST_F(EditorWidgets, RefreshRereadsTheHandleAndRowsStayJobIndexes) {
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    doc.m_job_name = "added";
    doc.m_is_upload = TRUE;
    ASSERT_EQ(SaveJobInContainer(handle_, 1, -1, &doc), kContainerSaved);
    ASSERT_TRUE(ui::PostToWindow(ui::WindowRef(editor_.get()),
                                 {kWmCommand, static_cast<uintptr_t>(ID_CONTAINER_REFRESH), 0}));
    ASSERT_TRUE(ui::testing::RunUntil([&] { return editor_->JobList()->GetItemCount() == 4; }));
    wxListCtrl* list = editor_->JobList();
    for (long row = 0; row < 4; ++row) {
        container_job* entry = nullptr;
        ASSERT_TRUE(get_container_job_data(handle_, static_cast<int>(row), &entry));
        EXPECT_EQ(list->GetItemText(row, 1), wxString::FromUTF8(entry->job_name));
    }
    EXPECT_EQ(list->GetItemText(3, 1), "added");

    // A header click sorts nothing.
    wxListEvent click(wxEVT_LIST_COL_CLICK, IDC_CONTAINER_JOBS);
    click.SetEventObject(list);
    click.m_col = 1;
    list->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(list->GetItemText(0, 1), "j1");
}

TEST_F(EditorWidgets, RemoveThenSaveKeepsTheOthers) {
    Select(editor_->JobList(), {1});
    hook_.AnswerMessageBox(IDYES);
    editor_->SendCommand(IDC_CONTAINER_REMOVE);
    EXPECT_EQ(Texts().back(), "Are you sure you want to remove container job [j2]?");
    EXPECT_EQ(editor_->JobList()->GetItemCount(), 2);
    editor_->SendCommand(IDC_CONTAINER_SAVE);
    EXPECT_TRUE(editor_->IsEnded());
    EXPECT_EQ(editor_->GetResult(), IDOK);
    container_handle* reread = nullptr;
    ASSERT_TRUE(container_allocate_handle(
        &reread, (std::string(keytables_get_container_dir()) + "/box").c_str(), "box"));
    EXPECT_EQ(get_container_number_of_jobs(reread), 2);
    container_free_handle(reread);
}

TEST_F(EditorWidgets, EnterInTheDescriptionSubmitsNothing) {
    fake_.connected = true;
    int submitted = 0;
    editor_->SetJobSubmitter([&](CReplicationDoc&) {
        ++submitted;
        return 0;
    });
    Select(editor_->JobList(), {0, 1, 2});
    editor_->Show();
    auto* description = static_cast<wxTextCtrl*>(editor_->GetDlgItem(IDC_CONTAINER_DESCRIPTION));
    description->SetFocus();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return wxWindow::FindFocus() == description; }));
    ui::testing::PressKey(WXK_RETURN);
    // The key after Enter shows when Enter has been handled.
    ui::testing::PressKey('X');
    ASSERT_TRUE(ui::testing::RunUntil([&] { return description->GetValue().EndsWith("x"); }));
    EXPECT_EQ(submitted, 0);
    EXPECT_FALSE(editor_->IsEnded());
}

TEST_F(EditorWidgets, ResizingKeepsTheButtonsBesideTheGrowingList) {
    wxWindow* selectAll = editor_->GetDlgItem(IDC_CONTAINER_SELECT_ALL);
    wxWindow* save = editor_->GetDlgItem(IDC_CONTAINER_SAVE);
    wxPoint selectAllAt = selectAll->GetPosition();
    wxPoint saveAt = save->GetPosition();
    wxSize listSize = editor_->JobList()->GetSize();
    editor_->SetClientSize(editor_->GetClientSize() + wxSize(100, 50));
    wxSizeEvent resized(editor_->GetSize(), editor_->GetId());
    resized.SetEventObject(editor_.get());
    editor_->GetEventHandler()->ProcessEvent(resized);
    EXPECT_EQ(editor_->JobList()->GetSize(), listSize + wxSize(100, 50));
    EXPECT_EQ(selectAll->GetPosition(), selectAllAt + wxSize(100, 50));
    EXPECT_EQ(save->GetPosition(), saveAt + wxSize(0, 50));
}

// A job window that keeps a window open until it is ended.
class JobWindowStandIn : public JobDefinitionThread {
  public:
    void SetNewJobInfo(int, int, int, const ui::WindowRef&) override {}
    void SetContainerJobInfo(int action, const CString& job, const CString&, BOOL, int direction,
                             const ui::WindowRef& owner) override {
        this->action = action;
        this->job = job;
        this->direction = direction;
        this->owner = owner;
    }
    void SetJobInfo(int, const CString&, const ui::WindowRef&) override {}

    int action = 0;
    int direction = 0;
    CString job;
    ui::WindowRef owner;
    ui::WindowRef window;

  protected:
    BOOL InitInstance() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Upload Properties");
        window = ui::WindowRef(frame);
        frame->Show();
        return TRUE;
    }
};

TEST_F(EditorWidgets, JobWindowsWriteIntoTheHandleAndEndWithTheEditor) {
    std::shared_ptr<JobWindowStandIn> started;
    JobDefinitionThreadFactory previous = SetJobDefinitionThreadFactory([&] {
        started = std::make_shared<JobWindowStandIn>();
        return started;
    });
    auto timeout = ui::WindowThreadEndTimeout();
    ui::SetWindowThreadEndTimeout(std::chrono::milliseconds(200));
    editor_->SendCommand(IDC_CONTAINER_NEW_UPLOAD);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->GetContainerHandle(), handle_);
    EXPECT_EQ(started->action, 1);
    EXPECT_EQ(started->job, "-1");
    EXPECT_EQ(started->direction, 1);
    EXPECT_EQ(started->owner.Get(), editor_.get());
    ASSERT_EQ(editor_->m_thread_list.size(), 1u);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return started->window.Get() != nullptr; }));

    editor_->SendCommand(IDCANCEL);
    EXPECT_TRUE(editor_->IsEnded());
    EXPECT_TRUE(started->IsFinished()) << "no job window outlives the editor";
    EXPECT_TRUE(editor_->m_thread_list.empty());
    ui::SetWindowThreadEndTimeout(timeout);
    SetJobDefinitionThreadFactory(std::move(previous));
}

}  // namespace
