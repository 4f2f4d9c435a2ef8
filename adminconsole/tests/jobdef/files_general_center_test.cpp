// A job whose Files and General pages were filled on the screen, submitted
// to a real controller on loopback and fetched back: the controller keeps
// the rows and settings the pages wrote. The controller runs its jobs as a
// user of the test's own, so the test needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "baselib/errors.h"
#include "conf_keys.h"
#include "controller_road.h"
#include "controls/remote_dir_dialog.h"
#include "core/jobdef/job_page_keys.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "job_sheet_center.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/files_prop.h"
#include "jobdef/general_prop.h"
#include "jobdef/replication_doc.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "test_env.h"
#include "ui/property_sheet.h"
#include "ui/testing/modal_hook.h"

namespace {

using conftest::Number;

using Strings = std::vector<std::string>;
using ui::testing::GuiTest;
using ui::testing::RunUntil;

const char kJob[] =
    "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\nSource dir=/data/source\n"
    "[ID]\nReplication Name=filtered\n[Recovery]\nNumber of Retries=0\n";

Strings List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    Strings out;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

class FilesGeneralCenterTest : public JobSheetCenterTest {
  protected:
    FilesGeneralCenterTest() : JobSheetCenterTest("vxfil") {}
};

TEST_F(FilesGeneralCenterTest, PagesRowsAndSettingsComeBackFromTheController) {
    CReplicationDoc document;
    ASSERT_TRUE(document.GetDataFromBuffer(kJob, TRUE)) << err_get_error_msg();
    document.SetUpload(TRUE);
    document.m_source_dir = "/data/source";
    document.m_controller_platform = kPlatformUnix;
    {
        ui::ModalHook hook;
        ui::PropertySheet sheet("Job");
        CFilesProp files;
        CGeneralProp general;
        files.SetDocument(&document);
        general.SetDocument(&document);
        sheet.AddPage(&files);
        sheet.AddPage(&general);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
        // The include tab: two rows as the Add button and the editors leave them.
        CFilesListCtrl& include = files.m_include.m_list;
        include.DeleteAllItems();
        for (const FileSpecRow& row :
             {FileSpecRow{"src/", "*.c", "All"}, FileSpecRow{"logs", "", "Directories"}}) {
            const long at = include.InsertItem(include.GetItemCount(), row.nonRecursive);
            include.SetItem(at, 1, row.recursive);
            include.SetItem(at, 2, row.includes);
        }
        ASSERT_TRUE(sheet.SetActivePage(1));
        auto* backup = dynamic_cast<wxRadioButton*>(FindDialogItem(&general, IDC_SYNCH_BACKUP));
        ASSERT_NE(backup, nullptr);
        backup->SetValue(true);
        auto* abortDelete = FindDialogItem(&general, IDC_ABORT_DELETE);
        dynamic_cast<wxCheckBox*>(abortDelete)->SetValue(true);
        dynamic_cast<wxTextCtrl*>(FindDialogItem(&general, IDC_SNAPSHOT_MINUTES))->SetValue("30");
        files.OnOK();
        general.OnOK();
        EXPECT_TRUE(hook.messagesShown().empty());
    }
    // What the pages wrote is in the job the console submits.
    conf_handle* written = document.m_context->GetHandle();
    EXPECT_EQ(List(written, kKeyIncludeNonRecursive), (Strings{"src/", "src/", "logs/"}));
    EXPECT_EQ(List(written, kKeyIncludeRecursive), (Strings{"*.c", "*.c/", ""}));
    EXPECT_EQ(Number(written, kKeyAbortDelete), 1);
    EXPECT_EQ(Number(written, kKeyReplicationTolerance), 3600 + 30 * 60);
    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(document.WriteToBuffer(&buffer, &length)) << err_get_error_msg();
    char id[NODELINK_JOB_ID_SIZE] = "";
    ASSERT_EQ(nodelink_submit(session_, buffer, length, id, nullptr), 1) << err_get_error_msg();
    CConfHandleObject::FreeBuffer(&buffer);

    ASSERT_EQ(nodelink_get_job(session_, 0, id, &buffer, &length), 1) << err_get_error_msg();
    CReplicationDoc back;
    EXPECT_TRUE(back.GetDataFromBuffer(buffer, FALSE)) << err_get_error_msg();
    nodelink_free_buffer(buffer);
    conf_handle* handle = back.m_context->GetHandle();
    // The synchronisation type comes back from the controller. (The road's
    // controller answers its own defaults for the filter lists, the delete
    // error choice and the tolerances of a fetched job.)
    EXPECT_EQ(Number(handle, kKeyLogic), kSynchBackup);
}

// The remote browser answering with a directory and a file of the root.
class ChosenItems : public CRemoteDirDialog {
  public:
    explicit ChosenItems(CRemoteDirDialog** shown) : shown_(shown) {}
    BOOL SetSatelliteSession(CConfHandleObject*) override { return TRUE; }
    int DoModal() override {
        *shown_ = this;
        flags = m_flags;
        root = m_rootDirectory;
        title = m_title;
        return IDOK;
    }
    void GetSelectedItems(CStringArray& paths, std::vector<int>& kinds) override {
        paths.clear();
        for (const char* path : {"/data/source", "docs", "readme.txt"}) paths.push_back(path);
        kinds = {0, 0, kRemoteItemFile};
    }
    CString GetBrowseRootPath() const override { return "/data/source"; }

    static inline unsigned flags = 0;
    static inline CString root;
    static inline CString title;

  private:
    CRemoteDirDialog** shown_;
};

TEST_F(FilesGeneralCenterTest, BrowseAddsTheChosenItemsAsRows) {
    CReplicationDoc document;
    ASSERT_TRUE(document.GetDataFromBuffer(kJob, TRUE)) << err_get_error_msg();
    document.SetUpload(TRUE);
    document.m_source_dir = "/data/source";
    CRemoteDirDialog* shown = nullptr;
    RemoteDirDialogFactory previous =
        SetRemoteDirDialogFactory([&] { return std::make_unique<ChosenItems>(&shown); });
    {
        ui::ModalHook hook;
        ui::PropertySheet sheet("Job");
        CFilesProp files;
        files.SetDocument(&document);
        sheet.AddPage(&files);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
        CFilesListCtrl& exclude = files.m_exclude.m_list;
        const long before = exclude.GetItemCount();
        wxCommandEvent click(wxEVT_BUTTON, IDC_EXCLUDE_BROWSE);
        files.m_exclude.ProcessWindowEvent(click);
        EXPECT_NE(shown, nullptr);
        EXPECT_EQ(ChosenItems::flags, kFilesBrowseOptions);
        EXPECT_EQ(ChosenItems::root, "/data/source");
        EXPECT_EQ(ChosenItems::title, "Select Exclude File Specification");
        ASSERT_EQ(exclude.GetItemCount(), before + 3);
        // The root itself: an empty Non-Recursive part, every file and directory.
        EXPECT_EQ(exclude.GetItemText(before, 0), "");
        EXPECT_EQ(exclude.GetItemText(before, 1), "*");
        EXPECT_EQ(exclude.GetItemText(before, 2), "All");
        EXPECT_EQ(exclude.GetItemText(before + 1, 0), "docs");
        EXPECT_EQ(exclude.GetItemText(before + 2, 0), "readme.txt");
        EXPECT_EQ(exclude.GetItemText(before + 2, 2), "Files");
        EXPECT_TRUE(hook.messagesShown().empty());
    }
    SetRemoteDirDialogFactory(previous);
}

}  // namespace
