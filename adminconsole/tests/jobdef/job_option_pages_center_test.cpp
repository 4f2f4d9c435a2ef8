// A job edited on its property sheet by keyboard, page by page, submitted
// to a real controller on loopback and fetched back: the controller keeps
// what the Snapshot, Rollback, Execution, Purge Policy, Advanced and Links
// pages wrote. The controller runs its jobs as a user of the test's own, so
// the test needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "baselib/errors.h"
#include "conf_keys.h"
#include "controller_road.h"
#include "core/jobdef/job_option_pages.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "job_sheet_center.h"
#include "jobdef/advanced_prop.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/links_prop.h"
#include "jobdef/purge_prop.h"
#include "jobdef/replication_doc.h"
#include "jobdef/rollback_prop.h"
#include "jobdef/snapshot_prop.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

using conftest::Number;

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;

// The job sets node, directories, name and retries but none of the options the pages edit, so what
// the test leaves alone keeps its default. The rollback total further down counts on this.
const char kJob[] =
    "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\nSource dir=/data/source\n"
    "[ID]\nReplication Name=options\n[Recovery]\nNumber of Retries=0\n";

// A failed read gives "(unread)" and a null string gives "", so a key the handle cannot deliver is
// not mistaken for an empty value.
std::string Text(conf_handle* handle, int32_t key) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &text)) return "(unread)";
    return text != nullptr ? text : "";
}

class OptionPagesCenterTest : public JobSheetCenterTest {
  protected:
    OptionPagesCenterTest() : JobSheetCenterTest("vxopt") {}

    // Puts the keyboard focus on a page's item, as Tab would.
    static void Focus(wxWindow* page, int id) {
        // FindFocus changes as events are handled, hence the wait of up to five seconds. Keys sent
        // earlier could land in the control focused before.
        wxWindow* item = FindDialogItem(page, id);
        ASSERT_NE(item, nullptr) << id;
        item->SetFocus();
        ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == item; }, 5)) << id;
    }
    // Replaces an edit box's text by typing.
    static void TypeInto(wxWindow* page, int id, const char* text) {
        Focus(page, id);
        // With the old text selected, the first typed character replaces it; otherwise "45" would
        // be added to what the box held.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(page, id))) edit->SelectAll();
        wxUIActionSimulator().Text(text);
        wxYield();
    }
    // Space selects a radio button but toggles a check box, so a press on a check turns it on only
    // if it was off before.
    static void PressOn(wxWindow* page, int id, int key = WXK_SPACE) {
        Focus(page, id);
        PressKey(key);
    }
};

TEST_F(OptionPagesCenterTest, EveryPageEditedByKeyboardComesBackFromTheController) {
    CReplicationDoc document;
    ASSERT_TRUE(document.GetDataFromBuffer(kJob, TRUE)) << err_get_error_msg();
    document.SetUpload(TRUE);
    document.m_source_dir = "/data/source";
    document.m_controller_platform = kPlatformUnix;
    document.m_satellite_platform = kPlatformUnix;
    // On demand: the job waits for the operator.
    document.m_cv_activity.run_option = kRunOnDemand;
    {
        // Declared before the sheet and so destroyed after it: the hook is in place for the
        // sheet's whole life.
        ui::ModalHook hook;
        CMyPropSheet sheet("Upload Properties");
        sheet.SetDocument(&document);
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        sheet.Show();
        sheet.Raise();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
        const std::vector<JobPage>& pages = sheet.GetAddedPages();
        // Finds a page by kind, since its index depends on what AddPages put in. The lambda
        // returns a value, so it cannot use ASSERT; it records the failure and returns null for
        // the caller to assert on.
        auto show = [&](JobPage kind) -> wxWindow* {
            for (size_t i = 0; i < pages.size(); ++i) {
                if (pages[i] == kind) {
                    EXPECT_TRUE(sheet.SetActivePage(static_cast<int>(i)));
                    return sheet.GetJobPage(kind);
                }
            }
            ADD_FAILURE() << "page " << static_cast<int>(kind) << " not in the sheet";
            return nullptr;
        };
        // None of this pages is a stand-in any more.
        for (JobPage kind : {JobPage::Snapshot, JobPage::Rollback, JobPage::Execution,
                             JobPage::Purge, JobPage::Advanced, JobPage::Links})
            EXPECT_NE(dynamic_cast<CPropertyPageLarge*>(sheet.GetJobPage(kind))->GetTemplate()->id,
                      4400 + static_cast<int>(kind));

        wxWindow* page = show(JobPage::Snapshot);
        ASSERT_NE(page, nullptr);
        // The method goes first: the origin buttons are disabled while File System is chosen, and
        // a disabled button cannot take the focus.
        PressOn(page, IDC_METHOD_USER_LIST);
        // A list the center reads when the job runs: one on this console
        // would travel with the submission.
        PressOn(page, IDC_ORIGIN_CENTER_RUNTIME);
        TypeInto(page, IDC_LIST_NAME, "/lists/nightly.udl");
        TypeInto(page, IDC_SNAPSHOT_BANDWIDTH, "512");

        page = show(JobPage::Rollback);
        ASSERT_NE(page, nullptr);
        PressOn(page, IDC_ROLLBACK_ENABLE);
        // Once rollback is enabled the page refuses to be left without a recording directory, so
        // this must be typed before the next page is shown.
        TypeInto(page, IDC_RECORDING_DIRECTORY, "/var/rollback");
        TypeInto(page, IDC_RETAIN_HOURS, "5");

        page = show(JobPage::Execution);
        ASSERT_NE(page, nullptr);
        TypeInto(page, IDC_PRE_LOCAL_COMMAND, "/usr/local/bin/prepare");
        TypeInto(page, IDC_POST_REMOTE_PARAMETER, "--done now");
        // The check comes before its time-out: the edit is disabled until then, and an unchecked
        // time-out is written as 0.
        PressOn(page, IDC_PRE_TIMEOUT_CHECK);
        TypeInto(page, IDC_PRE_TIMEOUT, "45");

        page = show(JobPage::Purge);
        ASSERT_NE(page, nullptr);
        PressOn(page, IDC_ABORT_NEVER);
        TypeInto(page, IDC_SUCCESS_DAYS, "2");

        page = show(JobPage::Advanced);
        ASSERT_NE(page, nullptr);
        TypeInto(page, IDC_WAN_SEND, "90");
        // The port boxes are read-only until this check is on.
        PressOn(page, IDC_USE_ALTERNATE_PORTS);
        TypeInto(page, IDC_DATA_PORT, "6000");

        page = show(JobPage::Links);
        ASSERT_NE(page, nullptr);
        PressOn(page, IDC_DIRECTORY_LINKS_COPY);
        // Follow is enabled while directory links are copied, so the copy button is pressed first.
        PressOn(page, IDC_FOLLOW_DIRECTORY_LINKS);
        ui::testing::SaveScreenshot(&sheet, "job_sheet_links");

        sheet.OnOK();
        EXPECT_EQ(sheet.GetResult(), IDOK);
        for (const auto& message : hook.messagesShown()) ADD_FAILURE() << message.text;
    }
    // The sheet and its pages are gone by now; what is read here is what OK left in the document's
    // own handle.
    conf_handle* written = document.m_context->GetHandle();
    struct Expected {
        int32_t key;
        int value;
    };
    // List source 3 with style 0 is a plain user list read on the center at run time. Rollback
    // keeps the default 7 days and gains 5 hours: 10080 + 300 = 10380 minutes. Purge stores
    // "never" as -1 and 2 days as 2880.
    const Expected numbers[] = {
        {kKeyListSource, 3},
        {kKeyUdlStyle, 0},
        {kKeyRollbackEnabled, 1},
        {kKeyRollbackPurgeAfter, 7 * 1440 + 5 * 60},
        {kKeyPreCommandsTimeout, 45},
        {kKeyPurgeAbort, -1},
        {kKeyPurgeSuccess, 2 * 1440},
        {kKeyWanSendTimeout, 90},
        {kKeyUseAlternatePorts, 1},
        {kKeySatelliteDataPort, 6000},
        {kKeyLinksToDirectories, kLinkCopy},
        {kKeyFollowDirectoryLinks, 1},
    };
    for (const Expected& e : numbers) EXPECT_EQ(Number(written, e.key), e.value) << e.key;
    EXPECT_EQ(Text(written, kKeyListName), "/lists/nightly.udl");
    EXPECT_EQ(Text(written, kKeyRollbackDirectory), "/var/rollback");

    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(document.WriteToBuffer(&buffer, &length)) << err_get_error_msg();
    char id[NODELINK_JOB_ID_SIZE] = "";
    ASSERT_EQ(nodelink_submit(session_, buffer, length, id, nullptr), 1) << err_get_error_msg();
    // The two buffers have different owners: one written by the document goes back through
    // FreeBuffer, one fetched from the controller through nodelink_free_buffer. The same pointer
    // then serves for the fetch.
    CConfHandleObject::FreeBuffer(&buffer);

    ASSERT_EQ(nodelink_get_job(session_, 1, id, &buffer, &length), 1) << err_get_error_msg();
    CReplicationDoc back;
    // EXPECT rather than ASSERT, so the fetched buffer is released even when parsing fails.
    EXPECT_TRUE(back.GetDataFromBuffer(buffer, FALSE)) << err_get_error_msg();
    nodelink_free_buffer(buffer);
    conf_handle* handle = back.m_context->GetHandle();
    // The same table as before the submission: if the first pass held, a mismatch here arose on
    // the way to the controller and back.
    for (const Expected& e : numbers) EXPECT_EQ(Number(handle, e.key), e.value) << e.key;
    EXPECT_EQ(Text(handle, kKeyListName), "/lists/nightly.udl");
    EXPECT_EQ(Text(handle, kKeyRollbackDirectory), "/var/rollback");
    EXPECT_EQ(Text(handle, kKeyPreLocalCommand), "/usr/local/bin/prepare");
    EXPECT_EQ(Text(handle, kKeyPostRemoteParameter), "--done now");
    EXPECT_EQ(Text(handle, kKeySnapshotBandwidth), "512");
}

}  // namespace
