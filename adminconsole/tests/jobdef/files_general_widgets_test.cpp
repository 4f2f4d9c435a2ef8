// The job's Files and General pages and the synchronisation options dialog
// built from their templates in a sheet on the X server: their controls,
// layouts by platform and version, enabling, checks with their messages,
// in-place editing and what OK writes into the job.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "conf_keys.h"
#include "controls/list_geometry.h"
#include "core/jobdef/job_page_keys.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/files_prop.h"
#include "jobdef/general_prop.h"
#include "jobdef/replication_doc.h"
#include "page_controls.h"
#include "shell/dialog_groups.h"
#include "text_fit.h"
#include "ui/dialog.h"
#include "ui/property_sheet.h"

namespace {

using conftest::Number;
using pagetest::Control;

using Strings = std::vector<std::string>;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

Strings List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    Strings out;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

void SetList(conf_handle* handle, int32_t key, const Strings& texts) {
    std::vector<char*> pointers;
    for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    ASSERT_TRUE(conf_set_ml_string_field_by_const(handle, key, pointers.data(), nullptr));
}

class FilesGeneralTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        communication_->m_offline = TRUE;
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        doc_.m_is_upload = 1;
        doc_.m_source_dir = "/data";
        handle_ = doc_.m_context->GetHandle();
    }
    // Connected (as far as the pages look) to a controller of that version.
    void Controller(double version, bool unixCenter, bool linuxCenter = false) {
        communication_->m_offline = FALSE;
        communication_->m_remoteVersion = version;
        communication_->m_unixCenter = unixCenter;
        communication_->m_linuxCenter = linuxCenter;
        communication_->m_dirSeparator = unixCenter ? "/" : "\\";
    }
    // The page alone in a sheet on the screen.
    void Show(ui::PropertySheet& sheet, ui::PropertyPage& page) {
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
    }
    CReplicationDoc doc_;
    conf_handle* handle_ = nullptr;
};

TEST_F(FilesGeneralTest, NewFormRowsShowAndWriteBackWithTheOldFormEmpty) {
    SetList(handle_, kKeyIncludeNonRecursive, {"src/", "src/", "logs/"});
    SetList(handle_, kKeyIncludeRecursive, {"*.c", "*.c/", ""});
    SetList(handle_, kKeyExcludeNonRecursive, {""});
    SetList(handle_, kKeyExcludeRecursive, {"*.tmp"});
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyFileSpecs, "*.old"));
    doc_.m_unix_to_windows = 1;
    ui::PropertySheet sheet("Job");
    CFilesProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);

    auto* tab = dynamic_cast<CTabCtrlES*>(FindDialogItem(&page, IDC_FILES_TAB));
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->GetTabCount(), 2);
    CString title;
    tab->GetTabText(0, title);
    EXPECT_EQ(title, "Include");
    tab->GetTabText(1, title);
    EXPECT_EQ(title, "Exclude");
    EXPECT_TRUE(FindDialogItem(&page, IDC_IGNORE_WINDOWS_INVALID)->IsShown());
    EXPECT_TRUE(FindDialogItem(&page, IDC_IGNORE_UNIX_HIDDEN)->IsShown());

    CFilesListCtrl& include = page.m_include.m_list;
    ASSERT_EQ(include.GetColumnCount(), 3);
    ASSERT_EQ(include.GetItemCount(), 2);
    EXPECT_EQ(include.GetItemText(0, 2), "All");
    EXPECT_EQ(include.GetItemText(1, 0), "logs");
    EXPECT_EQ(include.GetItemText(1, 2), "Directories");
    EXPECT_EQ(include.GetFileSpecTooltipFormat(1), "Directories named \"logs\" in \"/data\" only.");
    EXPECT_FALSE(FindDialogItem(&page.m_include, IDC_INCLUDE_RECURSIVE)->IsShown());
    EXPECT_EQ(page.m_exclude.m_list.GetItemCount(), 1);
    SaveScreenshot(&sheet, "files_page_new_form");

    page.OnOK();
    EXPECT_EQ(List(handle_, kKeyIncludeNonRecursive), (Strings{"src/", "src/", "logs/"}));
    EXPECT_EQ(List(handle_, kKeyIncludeRecursive), (Strings{"*.c", "*.c/", ""}));
    EXPECT_EQ(List(handle_, kKeyExcludeRecursive), (Strings{"*.tmp"}));
    EXPECT_TRUE(List(handle_, kKeyExclude).empty());
    char* specs = nullptr;
    ASSERT_TRUE(conf_get_string_field_by_const(handle_, kKeyFileSpecs, &specs));
    EXPECT_STREQ(specs != nullptr ? specs : "", "");
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(FilesGeneralTest, OldFormLayoutsBelowTheNewFilterVersion) {
    Controller(2.010, false);
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyFileSpecs, "*.c;*.h, ,x"));
    SetList(handle_, kKeyExclude, {"a.tmp"});
    SetList(handle_, kKeyRecursiveExclude, {"*.bak"});
    ui::PropertySheet sheet("Job");
    CFilesProp page;
    page.SetDocument(&doc_);
    hook_.AnswerMessageBox(IDOK);  // nothing listed would be asked about; none is expected
    Show(sheet, page);
    // Neither Unix to Windows nor a Unix target: both Ignore boxes hidden.
    EXPECT_FALSE(FindDialogItem(&page, IDC_IGNORE_WINDOWS_INVALID)->IsShown());
    EXPECT_FALSE(FindDialogItem(&page, IDC_IGNORE_UNIX_HIDDEN)->IsShown());

    CFilesListCtrl& include = page.m_include.m_list;
    ASSERT_EQ(include.GetColumnCount(), 1);
    ASSERT_EQ(include.GetItemCount(), 3);
    CFilesListCtrl& exclude = page.m_exclude.m_list;
    ASSERT_EQ(exclude.GetColumnCount(), 2);
    ASSERT_EQ(exclude.GetItemCount(), 2);
    EXPECT_EQ(exclude.GetItemText(0, 1), "*.bak");
    EXPECT_TRUE(exclude.IsItemChecked(0));
    EXPECT_FALSE(exclude.IsItemChecked(1));
    include.SetItem(1, 0, "  ");

    page.OnOK();
    char* specs = nullptr;
    ASSERT_TRUE(conf_get_string_field_by_const(handle_, kKeyFileSpecs, &specs));
    EXPECT_STREQ(specs, "*.c,x");
    EXPECT_TRUE(List(handle_, kKeyIncludeNonRecursive).empty());
    EXPECT_EQ(List(handle_, kKeyExclude), (Strings{"a.tmp"}));
    EXPECT_EQ(List(handle_, kKeyRecursiveExclude), (Strings{"*.bak"}));
    EXPECT_TRUE(List(handle_, kKeyExcludeRecursive).empty());
}

TEST_F(FilesGeneralTest, FileSpecificationCheckRunsOnlyBelow2027WithItsMessages) {
    struct Case {
        double version;
        const char* nonRecursive;
        const char* recursive;
        int answer;
        bool valid;
        const char* messageStart;
    };
    const Case cases[] = {
        {2.020, "a/b\\", "*", IDOK, false,
         "Incorrect file specification <a/b\\>, \nThe current file specification"},
        {2.020, "a\\", "x/y", IDOK, false, "Incorrect file specification <x/y>, \nFile spec"},
        {2.020, "a", "*.c", IDOK, false, "Incorrect file specification <a>, \nnon-recursive"},
        {2.020, "a", "*.c", IDCANCEL, true, "Incorrect file specification <a>, \nnon-recursive"},
        {2.027, "a/b", "*.c", IDOK, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Controller(c.version, false);
        SetList(handle_, kKeyIncludeNonRecursive, {c.nonRecursive});
        SetList(handle_, kKeyIncludeRecursive, {c.recursive});
        ui::ModalHook hook;
        ui::PropertySheet sheet("Job");
        CFilesProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        hook.AnswerMessageBox(c.answer);
        EXPECT_EQ(page.m_include.ValidatePage(), c.valid ? TRUE : FALSE);
        auto messages = hook.messagesShown();
        if (c.messageStart == nullptr) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_FALSE(messages.empty());
            EXPECT_TRUE(messages[0].text.StartsWith(c.messageStart)) << messages[0].text;
            EXPECT_EQ(messages[0].caption.Find("Utilities") != wxNOT_FOUND, true);
        }
        if (c.answer == IDCANCEL) {
            EXPECT_EQ(page.m_include.m_list.GetItemText(0, 0), "");
        }
        RunUntil([] { return false; }, 0.1);  // the editor the check opened
    }
}

TEST_F(FilesGeneralTest, AllFilesEmptiesAndDisablesTheIncludeList) {
    SetList(handle_, kKeyIncludeNonRecursive, {"src/"});
    SetList(handle_, kKeyIncludeRecursive, {"*.c"});
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyAllFiles, 1));
    ui::PropertySheet sheet("Job");
    CFilesProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_EQ(page.m_include.m_list.GetItemCount(), 0);
    EXPECT_FALSE(page.m_include.m_list.IsEnabled());
    page.OnOK();
    EXPECT_TRUE(List(handle_, kKeyIncludeNonRecursive).empty());
    EXPECT_TRUE(List(handle_, kKeyIncludeRecursive).empty());
    EXPECT_EQ(Number(handle_, kKeyAllFiles), 1);
}

TEST_F(FilesGeneralTest, LeavingWithNoRowsAsksAndCancelStays) {
    SetList(handle_, kKeyIncludeNonRecursive, {});
    SetList(handle_, kKeyIncludeRecursive, {});
    ui::PropertySheet sheet("Job");
    CFilesProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    ASSERT_EQ(page.m_include.m_list.GetItemCount(), 0);
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(page.OnKillActive());
    ASSERT_FALSE(MessagesShown().empty());
    const CString label = FindDialogItem(&page.m_include, IDC_ALL_FILES)->GetLabel();
    EXPECT_TRUE(MessagesShown().back().StartsWith("Note: The option of " + label +
                                                  " is un-checked, \nand no file"))
        << MessagesShown().back();
    hook_.AnswerMessageBox(IDOK);
    EXPECT_TRUE(page.OnKillActive());
}

TEST_F(FilesGeneralTest, BrowseNeedsARootAndADownloadCannotBrowse) {
    doc_.m_source_dir = "";
    {
        ui::PropertySheet sheet("Job");
        CFilesProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        wxCommandEvent click(wxEVT_BUTTON, IDC_EXCLUDE_BROWSE);
        page.m_exclude.ProcessWindowEvent(click);
        ASSERT_FALSE(MessagesShown().empty());
        EXPECT_EQ(MessagesShown().back(), "Unable to browse.\nSource directory was not defined.\n");
    }
    doc_.m_is_upload = 0;
    ui::PropertySheet sheet("Job");
    CFilesProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_FALSE(page.m_include.m_list.IsBrowsable());
    EXPECT_FALSE(page.m_exclude.m_browse.IsEnabled());
}

TEST_F(FilesGeneralTest, ViewOnlyKeepsTheTabsUsableAndListsReadOnly) {
    doc_.m_view_only = 1;
    doc_.m_target_unix = 1;
    ui::PropertySheet sheet("Job");
    CFilesProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_TRUE(page.m_tab.IsEnabled());
    EXPECT_FALSE(FindDialogItem(&page, IDC_IGNORE_UNIX_HIDDEN)->IsEnabled());
    EXPECT_TRUE(page.m_include.m_list.IsReadOnly());
    EXPECT_FALSE(page.m_exclude.m_add.IsEnabled());
    page.m_tab.SelectTab(1);
    EXPECT_EQ(page.m_tab.GetActiveTab(), 1);
    EXPECT_TRUE(page.OnKillActive());
}

TEST_F(FilesGeneralTest, KeyboardEditsANewFormRowAndEnterKeepsTheSheet) {
    SetList(handle_, kKeyExcludeNonRecursive, {"old/"});
    SetList(handle_, kKeyExcludeRecursive, {"*.o"});
    ui::PropertySheet sheet("Job");
    CFilesProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    page.m_tab.SelectTab(1);
    sheet.Raise();
    // The sheet's activation settles its own focus first.
    RunUntil([] { return false; }, 0.5);
    CFilesListCtrl& list = page.m_exclude.m_list;
    list.SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list.SetFocus();
    ASSERT_TRUE(RunUntil(
        [&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus == &list || focus == ListRowsWindow(&list);
        },
        5));
    PressKey(WXK_F2);
    wxTextCtrl* editor = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr && focus != &list;
                 focus = focus->GetParent()) {
                if ((editor = dynamic_cast<wxTextCtrl*>(focus)) != nullptr) return true;
            }
            return false;
        },
        5));
    editor->SelectAll();
    wxUIActionSimulator().Text("new/");
    PressKey(WXK_RETURN);
    ASSERT_TRUE(RunUntil([&] { return list.GetItemText(0, 0) == "new/"; }, 5));
    RunUntil([] { return false; }, 0.3);
    EXPECT_TRUE(sheet.IsShown());
    page.OnOK();
    EXPECT_EQ(List(handle_, kKeyExcludeNonRecursive), (Strings{"new/"}));
}

TEST_F(FilesGeneralTest, GeneralDefaultsTolerancesAndWriteBack) {
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyPreCommandsTolerance, 3599));
    ui::PropertySheet sheet("Job");
    CGeneralProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_TRUE(Control<wxRadioButton>(&page, IDC_SYNCH_MIRROR)->GetValue());
    EXPECT_TRUE(Control<wxRadioButton>(&page, IDC_ABORT_ON_TRANSFER_ERROR)->GetValue());
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_MAX_RETRIES)->GetValue(), "25");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_SNAPSHOT_HOURS)->GetValue(), "1");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_SNAPSHOT_MINUTES)->GetValue(), "0");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_PRE_COMMANDS_HOURS)->GetValue(), "0");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_PRE_COMMANDS_MINUTES)->GetValue(), "59");
    EXPECT_EQ(Control<wxComboBox>(&page, IDC_REPORT_STYLE)->GetStringSelection(), "Log");
    SaveScreenshot(&sheet, "general_page");
    page.OnOK();
    EXPECT_EQ(Number(handle_, kKeyPreCommandsTolerance), 3540);
    EXPECT_EQ(Number(handle_, kKeyReplicationTolerance), 3600);
    EXPECT_EQ(Number(handle_, kKeyNumberOfRetries), 25);

    Control<wxTextCtrl>(&page, IDC_SNAPSHOT_MINUTES)->SetValue("60");
    page.OnOK();
    ASSERT_FALSE(MessagesShown().empty());
    EXPECT_TRUE(MessagesShown().back().Contains("0")) << MessagesShown().back();
    EXPECT_EQ(Number(handle_, kKeyReplicationTolerance), 3600);
}

TEST_F(FilesGeneralTest, GeneralRetryAndIgnoreFollowTheGateAndThePlatform) {
    struct Case {
        double version;
        bool unixCenter, linuxCenter;
        bool retryWhenContinue, ignoreWhenAbort;
    };
    const Case cases[] = {
        {2.027, false, false, true, true},
        {2.027, true, false, false, true},
        {2.027, true, true, true, true},  // this system's Linux controller
        {2.026, false, false, false, false},
    };
    g_consoleGlobals.appType = kEditionJ5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Controller(c.version, c.unixCenter, c.linuxCenter);
        ui::PropertySheet sheet("Job");
        CGeneralProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        EXPECT_EQ(FindDialogItem(&page, IDC_IGNORE_MISSING)->IsEnabled(), c.ignoreWhenAbort);
        EXPECT_FALSE(FindDialogItem(&page, IDC_RETRY_FAILED)->IsEnabled());
        auto* cont = Control<wxRadioButton>(&page, IDC_CONTINUE_ON_TRANSFER_ERROR);
        cont->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, IDC_CONTINUE_ON_TRANSFER_ERROR);
        click.SetEventObject(cont);
        cont->ProcessWindowEvent(click);
        EXPECT_EQ(FindDialogItem(&page, IDC_RETRY_FAILED)->IsEnabled(), c.retryWhenContinue);
        EXPECT_FALSE(FindDialogItem(&page, IDC_IGNORE_MISSING)->IsEnabled());
        EXPECT_TRUE(FindDialogItem(&page, IDC_RETRY_FAILED)->IsShown());
    }
}

// A continuous-update job never stops its snapshot at an item it cannot
// list: the box says so beside its choice, which the job keeps as set.
TEST_F(FilesGeneralTest, GeneralSnapshotAbortSaysContinuousJobsGoOn) {
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyAbortSnapshotter, 1));
    ui::PropertySheet sheet("Job");
    CGeneralProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_NE(pagetest::Label(&page, IDC_ABORT_SNAPSHOT_ACCESS).find("'Continuous Update'"),
              std::string::npos)
        << pagetest::Label(&page, IDC_ABORT_SNAPSHOT_ACCESS);
    auto problems = ui::testing::CheckTextFit(&page, "general_page");
    EXPECT_TRUE(problems.empty()) << ui::testing::Describe(problems);
    SaveScreenshot(&sheet, "general_page_snapshot_abort");
    EXPECT_TRUE(pagetest::Checked(&page, IDC_ABORT_SNAPSHOT_ACCESS));
    page.OnOK();
    EXPECT_EQ(Number(handle_, kKeyAbortSnapshotter), 1);
}

TEST_F(FilesGeneralTest, GeneralQmtHidesRetryAndViewLeavesTheOptionsButtons) {
    doc_.m_view_only = 1;
    ui::PropertySheet sheet("Job");
    CGeneralProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_FALSE(FindDialogItem(&page, IDC_RETRY_FAILED)->IsShown());
    EXPECT_TRUE(FindDialogItem(&page, IDC_SYNCH_OPTIONS)->IsEnabled());
    EXPECT_TRUE(FindDialogItem(&page, IDC_RECOVERY_OPTIONS)->IsEnabled());
    EXPECT_FALSE(FindDialogItem(&page, IDC_SYNCH_MIRROR)->IsEnabled());
    EXPECT_FALSE(FindDialogItem(&page, IDC_ABORT_DELETE)->IsEnabled());
}

TEST_F(FilesGeneralTest, SynchOptionsGroupsGateAndWrites) {
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyMinimalPurgeAge, 90061));
    Controller(2.023, false);
    ui::PropertySheet sheet("Job");
    CGeneralProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    Control<wxRadioButton>(&page, IDC_SYNCH_BACKUP)->SetValue(true);
    bool checked = false;
    hook_.AnswerDialog(IDD_SYNCH_ADVANCED, [&](ui::Dialog& dialog) {
        checked = true;
        EXPECT_TRUE(FindDialogItem(&dialog, IDC_REPLACE_RULE)->IsEnabled());
        EXPECT_FALSE(FindDialogItem(&dialog, IDC_PURGE_FILES_ONLY)->IsEnabled());
        EXPECT_TRUE(FindDialogItem(&dialog, IDC_TRANSFER_RECENT)->IsEnabled());
        EXPECT_EQ(Control<wxTextCtrl>(&dialog, IDC_PURGE_DAYS)->GetValue(), "1");
        // The age is taken only while its check box makes the edits writable.
        auto* recent = Control<wxCheckBox>(&dialog, IDC_TRANSFER_RECENT);
        recent->SetValue(true);
        wxCommandEvent check(wxEVT_CHECKBOX, IDC_TRANSFER_RECENT);
        check.SetEventObject(recent);
        recent->ProcessWindowEvent(check);
        Control<wxTextCtrl>(&dialog, IDC_TRANSFER_HOURS)->ChangeValue("2");
        wxCommandEvent ok(wxEVT_BUTTON, IDOK);
        dialog.ProcessWindowEvent(ok);
        return IDOK;
    });
    wxCommandEvent click(wxEVT_BUTTON, IDC_SYNCH_OPTIONS);
    page.ProcessWindowEvent(click);
    EXPECT_TRUE(checked);
    EXPECT_EQ(Number(handle_, kKeyMinimalPurgeAge), 90060);
    EXPECT_EQ(Number(handle_, kKeyTransferRecentAge), 7200);
    EXPECT_EQ(Number(handle_, kKeyUseTransferRecent), 1);

    // Offline the 2.023 gate is not passed; view-only shows Close.
    communication_->m_offline = TRUE;
    doc_.m_view_only = 1;
    CSynchAdvancedDlg dialog(&page);
    dialog.m_document = &doc_;
    dialog.m_synch_type = kSynchMirror;
    bool viewed = false;
    hook_.AnswerDialog(IDD_SYNCH_ADVANCED, [&](ui::Dialog& shown) {
        viewed = true;
        EXPECT_FALSE(FindDialogItem(&shown, IDC_TRANSFER_RECENT)->IsEnabled());
        EXPECT_FALSE(FindDialogItem(&shown, IDOK)->IsShown());
        EXPECT_EQ(FindDialogItem(&shown, IDCANCEL)->GetLabel(), "&Close");
        EXPECT_TRUE(FindDialogItem(&shown, IDCANCEL)->IsEnabled());
        return IDCANCEL;
    });
    dialog.DoModal();
    EXPECT_TRUE(viewed);
}

}  // namespace
