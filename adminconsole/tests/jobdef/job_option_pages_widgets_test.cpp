// The Snapshot, Rollback, Advanced, Execution, Purge Policy, Links and
// Metabase stand-in pages built from their templates in a sheet on the X
// server, and the details window's transfer progress panel: ids, captions,
// layouts by version and edition, enabling after clicks, the checks made
// when a page is left, view-only pages, keys, and what OK writes.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/remote_dir_dialog.h"
#include "core/jobdef/job_option_pages.h"
#include "core/joblists/detail_doc.h"
#include "core/shell/edition_words.h"
#include "detail_fixture.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/advanced_prop.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/links_prop.h"
#include "jobdef/purge_prop.h"
#include "jobdef/replication_doc.h"
#include "jobdef/rollback_prop.h"
#include "jobdef/snapshot_prop.h"
#include "joblists/transfer_dialog.h"
#include "keytables.h"
#include "page_controls.h"
#include "shell/dialog_groups.h"
#include "shell/preferences_doc.h"
#include "ui/property_sheet.h"

namespace {

using pagetest::Checked;
using pagetest::Click;
using pagetest::Control;
using pagetest::Enabled;
using pagetest::Type;
using pagetest::Writable;

using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// A distribution with a default edge, an edge being edited or not, and
// the distribution file itself.
class FakeDistribution : public JobPageDistribution {
  public:
    BOOL IsViewOnly() const override { return viewOnly; }
    // Null stands for no edge being edited; the pages then work on the default edge.
    CConfHandleObject* EditedEdge() const override { return edge; }
    CConfHandleObject* DefaultEdge() const override { return defaultEdge; }
    conf_handle* DistributionHandle() const override { return file; }
    BOOL viewOnly = FALSE;
    CConfHandleObject* edge = nullptr;
    CConfHandleObject* defaultEdge = nullptr;
    // Like the two edges, this handle is borrowed: the test that sets it also frees it, after the
    // pages are gone.
    conf_handle* file = nullptr;
};

// Gives a page a bare handle with whatever key table the test chose, which is how reads and writes
// are made to fail below. The test keeps ownership of the handle.
class FakeRollback : public JobPageRollback {
  public:
    BOOL IsViewOnly() const override { return FALSE; }
    conf_handle* Handle() const override { return handle; }
    conf_handle* handle = nullptr;
};

// The remote browser: it records how it was asked and answers a path.
class AnsweringBrowser : public CRemoteDirDialog {
  public:
    // Notes which job the browser was connected for. The page calls this for an edge and not for
    // the center, so a null sessionFor means that the center was browsed.
    BOOL SetSatelliteSession(CConfHandleObject* config) override {
        sessionFor = config;
        return TRUE;
    }
    // Copies the settings at the moment the dialog would open and answers OK without showing a
    // window, so no test waits for input.
    int DoModal() override {
        flags = m_flags;
        title = m_title;
        root = m_rootDirectory;
        return IDOK;
    }
    void GetSelectedItems(CStringArray& paths, std::vector<int>& kinds) override {
        paths.clear();
        paths.push_back("/var/rollback");
        // One kind for the one path above.
        kinds = {0};
    }
    CString GetBrowseRootPath() const override { return "/"; }

    // Static because the page makes the dialog through the factory and the test holds no pointer
    // to it. The values stay until they are overwritten, so a test that expects null must clear
    // sessionFor first.
    static inline CConfHandleObject* sessionFor = nullptr;
    static inline unsigned flags = 0;
    static inline CString title;
    static inline CString root;
};

// Shared by all page tests: a document with default values, a console that starts offline, and
// helpers that build a sheet and look into the job's handle.
class OptionPagesUiTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        // Checked before the toolkit is started, which needs a display. GTEST_SKIP leaves this
        // function alone, so a derived SetUp has to ask IsSkipped itself.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        communication_->m_offline = TRUE;
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        // An upload between equal platforms is the starting point; tests that need a download or
        // mixed platforms change these before the page is built.
        doc_.m_is_upload = 1;
        doc_.m_same_platform = 1;
        handle_ = doc_.m_context->GetHandle();
    }
    // Makes the console look connected to a controller of this version; no connection is opened.
    // Tests call it before they build the sheet, because the layout and the gates follow the
    // version.
    void Controller(double version) {
        communication_->m_offline = FALSE;
        communication_->m_remoteVersion = version;
    }
    // The page has to be added before the sheet's window is created. Tests declare the sheet first
    // and the page second, so the page is destroyed first: wxWidgets deletes the children still
    // left in a window, and these pages are not on the heap.
    void Show(ui::PropertySheet& sheet, ui::PropertyPage& page) {
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
    }
    // Without a handle it reads the document's own. A boolean key falls through to the second
    // getter, and -99 remains as the sign of a key that could not be read.
    int Int(int32_t key, conf_handle* handle = nullptr) {
        int32_t value = -99;
        if (handle == nullptr) handle = handle_;
        if (!conf_get_int_field_by_const(handle, key, &value))
            conf_get_bool_field_by_const(handle, key, &value);
        return value;
    }
    void SetInt(int32_t key, int value) {
        ASSERT_TRUE(conf_set_int_field_by_const(handle_, key, value));
    }
    // An empty text when nothing was shown lets the comparison fail instead of reading the end of
    // an empty list.
    CString LastMessage() const {
        auto messages = MessagesShown();
        return messages.empty() ? CString() : messages.back();
    }
    CReplicationDoc doc_;
    conf_handle* handle_ = nullptr;
};

// ---- Snapshot ----

TEST_F(OptionPagesUiTest, SnapshotShowsListSourceAndStyleAndFileSystemLocksTheListControls) {
    SetInt(kKeyListSource, 3);
    SetInt(kKeyUdlStyle, 0);
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyListName, "/lists/today.udl"));
    // With this edition and an upload the page takes its full layout. The fixture's own edition
    // would give the compact one.
    g_consoleGlobals.appType = kEditionJ5;
    ui::PropertySheet sheet("Job");
    CSnapshotProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_EQ(page.GetTitle(), "Snapshot");
    EXPECT_TRUE(Checked(&page, IDC_METHOD_USER_LIST));
    EXPECT_TRUE(Checked(&page, IDC_ORIGIN_CENTER_RUNTIME));
    EXPECT_TRUE(Writable(&page, IDC_LIST_NAME));
    EXPECT_TRUE(Enabled(&page, IDC_ORIGIN_CONSOLE));
    // An upload's lists come from the console or the center, not the edge.
    EXPECT_FALSE(Enabled(&page, IDC_ORIGIN_EDGE_RUNTIME));
    EXPECT_FALSE(Enabled(&page, IDC_ABORT_ON_MISSING));
    // Offline the center cannot be browsed.
    EXPECT_FALSE(Enabled(&page, IDC_SNAPSHOT_BROWSE));
    EXPECT_FALSE(page.IsCompact());
    EXPECT_TRUE(FindDialogItem(&page, IDC_SKIP_SNAPSHOT)->IsShown());
    ASSERT_NE(Control<wxSlider>(&page, IDC_CENTER_PRIORITY), nullptr);
    EXPECT_EQ(Control<wxSlider>(&page, IDC_CENTER_PRIORITY)->GetMax(), 10);
    SaveScreenshot(&sheet, "snapshot_page");

    // The two checks belong to pre-sorted lists: disabled for a plain list above, they come on
    // with this method.
    Click(&page, IDC_METHOD_PRE_SORTED);
    EXPECT_TRUE(Enabled(&page, IDC_ABORT_ON_MISSING));
    EXPECT_TRUE(Enabled(&page, IDC_APPLY_TO_TARGET));
    // The console's files are local, so Browse comes back although the console is offline.
    Click(&page, IDC_ORIGIN_CONSOLE);
    EXPECT_TRUE(Enabled(&page, IDC_SNAPSHOT_BROWSE));

    Click(&page, IDC_METHOD_FILE_SYSTEM);
    EXPECT_FALSE(Writable(&page, IDC_LIST_NAME));
    for (int id : {IDC_ORIGIN_CONSOLE, IDC_ORIGIN_CENTER_SUBMIT, IDC_ORIGIN_CENTER_RUNTIME,
                   IDC_SNAPSHOT_BROWSE, IDC_ABORT_ON_MISSING, IDC_APPLY_TO_TARGET})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    // OK with File System writes list source 0, whatever origin is still selected. The list name
    // is left in the job, so going back to a list later does not lose it.
    page.OnOK();
    EXPECT_EQ(Int(kKeyListSource), 0);
    char* name = nullptr;
    ASSERT_TRUE(conf_get_string_field_by_const(handle_, kKeyListName, &name));
    EXPECT_STREQ(name, "/lists/today.udl");
    EXPECT_TRUE(MessagesShown().empty());
}

// A job made with newer features meets an older controller. The page shows what that controller
// supports, and OK writes just that, so style and skip both go from 1 to 0 without a click.
TEST_F(OptionPagesUiTest, SnapshotGatesByVersionAndTheCompactLayout) {
    SetInt(kKeyListSource, 1);
    SetInt(kKeyUdlStyle, 1);
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeySkipSnapshot, 1));
    Controller(2.015);
    doc_.m_is_upload = 0;
    ui::PropertySheet sheet("Job");
    CSnapshotProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    // Below 2.019 a pre-sorted list shows as a plain one; below 2.022 no skip.
    EXPECT_TRUE(Checked(&page, IDC_METHOD_USER_LIST));
    EXPECT_FALSE(Enabled(&page, IDC_METHOD_PRE_SORTED));
    EXPECT_FALSE(Checked(&page, IDC_SKIP_SNAPSHOT));
    // A download's list may come from the edge at run time.
    EXPECT_TRUE(Enabled(&page, IDC_ORIGIN_EDGE_RUNTIME));
    // QMT, or a download: no generation options, the groups close up.
    EXPECT_TRUE(page.IsCompact());
    EXPECT_FALSE(FindDialogItem(&page, IDC_SKIP_SNAPSHOT)->IsShown());
    EXPECT_FALSE(FindDialogItem(&page, IDC_GENERATION_GROUP)->IsShown());
    EXPECT_EQ(FindDialogItem(&page, IDC_PRIORITY_GROUP)->GetLabel(),
              "Snapshot Generation Priority");
    // Positions are given in dialog units and converted by the page itself, because the pixels
    // depend on its font. In the compact layout the priority group moves up to where the
    // generation group was.
    const int generationTop = page.ConvertDialogToPixels(wxPoint(0, 37)).y;
    EXPECT_EQ(FindDialogItem(&page, IDC_PRIORITY_GROUP)->GetPosition().y, generationTop);
    const int originTop = page.ConvertDialogToPixels(wxPoint(0, 193)).y;
    const int closed = page.ConvertDialogToPixels(wxSize(0, 34)).y;
    // The origin group moves up by the height that was freed: from 193 to 193 - 34 = 159 dialog
    // units.
    EXPECT_EQ(FindDialogItem(&page, IDC_ORIGIN_GROUP)->GetPosition().y, originTop - closed);
    SaveScreenshot(&sheet, "snapshot_page_compact");
    page.OnOK();
    EXPECT_EQ(Int(kKeyUdlStyle), 0);
    EXPECT_EQ(Int(kKeySkipSnapshot), 0);
}

TEST_F(OptionPagesUiTest, SnapshotLeavingAListWithoutAFileNameKeepsThePage) {
    // List source 1 is a user list, the case in which the file name is required; File System would
    // let the page go.
    SetInt(kKeyListSource, 1);
    ui::PropertySheet sheet("Job");
    CSnapshotProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    Type(&page, IDC_LIST_NAME, "");
    // A false result keeps the sheet on this page. The focus goes to the box to be filled, so the
    // user can type at once.
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(LastMessage(), "Please Specify User List file name.");
    EXPECT_EQ(wxWindow::FindFocus(), FindDialogItem(&page, IDC_LIST_NAME));
    Type(&page, IDC_LIST_NAME, "/lists/a.udl");
    EXPECT_TRUE(page.OnKillActive());
}

// Contrast with the purge page, where a failed read cancels the sheet. Here one message is shown
// and the user can go on.
TEST_F(OptionPagesUiTest, SnapshotReadFailureGoesOnWithTheValuesReadSoFar) {
    // A distribution file's table has no snapshot keys: the read stops at
    // the first.
    CConfHandleObject file;
    ASSERT_TRUE(file.InitSprd(nullptr, FALSE));
    FakeDistribution distribution;
    distribution.defaultEdge = &file;
    ui::PropertySheet sheet("Distribution");
    CSnapshotProp page;
    page.SetDistribution(&distribution);
    Show(sheet, page);
    ASSERT_EQ(MessagesShown().size(), 1u);
    EXPECT_TRUE(MessagesShown()[0].StartsWith("Error in initializing a job properties."));
    EXPECT_TRUE(Checked(&page, IDC_METHOD_FILE_SYSTEM));
    EXPECT_TRUE(Checked(&page, IDC_ORIGIN_CONSOLE));
    // This flag is on by default in a normal job. Its being clear here shows that the read ended
    // before reaching it.
    EXPECT_FALSE(Checked(&page, IDC_APPLY_TO_TARGET));
    // The page goes on and the sheet stays open.
    Click(&page, IDC_METHOD_USER_LIST);
    EXPECT_TRUE(Writable(&page, IDC_LIST_NAME));
    // A condition that is never true just lets events run for a tenth of a second, so that a
    // cancel posted by the page would have arrived before the result is checked. 0 means the sheet
    // is still open.
    RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(sheet.GetResult(), 0);
    EXPECT_TRUE(sheet.IsShown());
}

// ---- Rollback ----

TEST_F(OptionPagesUiTest, RollbackRetentionRangesAndTheDirectoryCheck) {
    // 90 minutes have to appear as 0 days, 1 hour and 30 minutes.
    SetInt(kKeyRollbackPurgeAfter, 90);
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyRollbackEnabled, 0));
    ui::PropertySheet sheet("Job");
    CRollbackProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_RETAIN_DAYS)->GetValue(), "0");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_RETAIN_HOURS)->GetValue(), "1");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_RETAIN_MINUTES)->GetValue(), "30");
    EXPECT_FALSE(Enabled(&page, IDC_RECORDING_BROWSE));
    EXPECT_FALSE(Enabled(&page, IDC_ROLLBACK_COMPRESS));
    // Rollback was stored as off, so this click turns it on and with it Browse and Compress.
    Click(&page, IDC_ROLLBACK_ENABLE);
    EXPECT_TRUE(Enabled(&page, IDC_RECORDING_BROWSE));
    EXPECT_TRUE(Enabled(&page, IDC_ROLLBACK_COMPRESS));
    SaveScreenshot(&sheet, "rollback_page");

    // The recording directory is empty in a new job. The page may be left that way while rollback
    // is off, but not once it is on.
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(LastMessage(), "Please enter a rollback recording directory.");
    EXPECT_EQ(wxWindow::FindFocus(), FindDialogItem(&page, IDC_RECORDING_DIRECTORY));
    Type(&page, IDC_RECORDING_DIRECTORY, "/var/rb");
    // Days up to 10000 although the spin stops at 365.
    Type(&page, IDC_RETAIN_DAYS, "10001");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(LastMessage(), "Please enter a number between 0 and 10000");
    Type(&page, IDC_RETAIN_DAYS, "400");
    EXPECT_TRUE(page.OnKillActive());
    page.OnOK();
    // Only the days were retyped; the 1 hour and 30 minutes still count, which makes 576000 + 90 =
    // 576090 minutes.
    EXPECT_EQ(Int(kKeyRollbackPurgeAfter), 400 * 1440 + 90);
    EXPECT_EQ(Int(kKeyRollbackEnabled), 1);
}

// An upload writes to the edge, so its recording directory is chosen there; a download's is chosen
// on the center. Both passes use the answering browser in place of the real dialog.
TEST_F(OptionPagesUiTest, RollbackBrowsesTheEdgeOfAnUploadAndTheCenterOfADownload) {
    // The previous factory is kept and put back at the end, since the replacement would otherwise
    // serve later tests in the same run.
    RemoteDirDialogFactory previous =
        SetRemoteDirDialogFactory([] { return std::make_unique<AnsweringBrowser>(); });
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyRollbackEnabled, 1));
    for (int upload : {1, 0}) {
        SCOPED_TRACE(upload);
        doc_.m_is_upload = upload;
        // Cleared for each pass: in the download pass nothing sets it, and the value from the
        // upload pass would still be there.
        AnsweringBrowser::sessionFor = nullptr;
        ui::PropertySheet sheet("Job");
        CRollbackProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        Type(&page, IDC_RECORDING_DIRECTORY, "/start");
        page.OnButtonBrowseRb();
        EXPECT_EQ(AnsweringBrowser::title, "Select a Directory");
        EXPECT_EQ(AnsweringBrowser::root, "/start");
        // The satellite bit is the one that differs between the passes; the other recording
        // options have to be set in both.
        EXPECT_EQ((AnsweringBrowser::flags & kRemoteDirSatellite) != 0, upload == 1);
        EXPECT_EQ(AnsweringBrowser::flags & kRecordingBrowseOptions, kRecordingBrowseOptions);
        EXPECT_EQ(AnsweringBrowser::sessionFor, upload ? doc_.m_context : nullptr);
        EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_RECORDING_DIRECTORY)->GetValue(), "/var/rollback");
    }
    SetRemoteDirDialogFactory(previous);
}

// A distribution keeps the flag in its own file as well as in the default edge. Editing a single
// edge must change that edge alone and leave the file's flag at 0.
TEST_F(OptionPagesUiTest, RollbackOfADistributionsDefaultEdgeWritesTheFlagTwice) {
    CReplicationDoc edgeDoc;
    ASSERT_TRUE(edgeDoc.GetDataFromBuffer(nullptr, TRUE));
    conf_handle* file = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&file));
    // The file needs the distribution key table, because its rollback flag is not the key that a
    // job uses.
    ASSERT_TRUE(
        conf_set_table(file, keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()));
    FakeDistribution distribution;
    distribution.defaultEdge = doc_.m_context;
    distribution.file = file;
    for (bool editingEdge : {false, true}) {
        SCOPED_TRACE(editingEdge);
        distribution.edge = editingEdge ? edgeDoc.m_context : nullptr;
        // The first pass sets this flag to 1, so it is cleared again; otherwise the second pass
        // could not show that an edge leaves it alone.
        ASSERT_TRUE(conf_set_bool_field_by_const(file, kKeyDistributionRollbackEnabled, 0));
        ui::PropertySheet sheet("Distribution");
        CRollbackProp page;
        page.SetDistribution(&distribution);
        Show(sheet, page);
        // Only an edge has a target to browse.
        Click(&page, IDC_ROLLBACK_ENABLE);
        EXPECT_EQ(Enabled(&page, IDC_RECORDING_BROWSE), editingEdge);
        Type(&page, IDC_RECORDING_DIRECTORY, "/rb");
        page.OnOK();
        // The page writes to the edited edge if there is one, else to the default edge, which here
        // is the fixture's document.
        conf_handle* written = editingEdge ? edgeDoc.m_context->GetHandle() : handle_;
        EXPECT_EQ(Int(kKeyRollbackEnabled, written), 1);
        EXPECT_EQ(Int(kKeyDistributionRollbackEnabled, file), editingEdge ? 0 : 1);
    }
    // Freed after the loop, when the pages that used it have been destroyed.
    conf_free_handle(&file);
}

// ---- Advanced and Execution ----

TEST_F(OptionPagesUiTest, AdvancedAlternatePortsByVersionAndCheck) {
    // Stored as on, so the test can tell that an older controller makes OK turn it off and does
    // not merely leave a default.
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyUseAlternatePorts, 1));
    {
        // The block ends the first sheet before the second is built. Its OK has cleared the flag,
        // which is why the port boxes start read-only in the second sheet.
        Controller(2.015);
        ui::PropertySheet sheet("Job");
        CAdvancedProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        for (int id : {IDC_ALTERNATE_PORTS_GROUP, IDC_USE_ALTERNATE_PORTS, IDC_INFO_PORT,
                       IDC_DATA_PORT, IDC_INFO_PORT_LABEL, IDC_DATA_PORT_LABEL})
            EXPECT_FALSE(FindDialogItem(&page, id)->IsShown()) << id;
        page.OnOK();
        EXPECT_EQ(Int(kKeyUseAlternatePorts), 0);
    }
    Controller(2.016);
    ui::PropertySheet sheet("Job");
    CAdvancedProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    SaveScreenshot(&sheet, "advanced_page");
    EXPECT_TRUE(FindDialogItem(&page, IDC_INFO_PORT)->IsShown());
    EXPECT_FALSE(Writable(&page, IDC_INFO_PORT));
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_WAN_SEND)->GetValue(), "60");
    Click(&page, IDC_USE_ALTERNATE_PORTS);
    EXPECT_TRUE(Writable(&page, IDC_INFO_PORT));
    EXPECT_TRUE(Writable(&page, IDC_DATA_PORT));

    struct Case {
        int id;
        const char* text;
        bool accepted;
    };
    // Ports run from 1 to 65535, so 0 and 65536 fall just outside and 65535 just inside. For a
    // time-out both ten-digit numbers are refused, even the one below the largest int, while nine
    // digits pass.
    const Case cases[] = {
        {IDC_INFO_PORT, "0", false},         {IDC_INFO_PORT, "65536", false},
        {IDC_DATA_PORT, "65535", true},      {IDC_LAN_RECV, "2147483647", false},
        {IDC_LAN_RECV, "2147483646", false},  // ten digits: more than a time-out holds
        {IDC_LAN_RECV, "214748364", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(&page, c.id, c.text);
        hook_.AnswerMessageBox(IDOK);
        // A refusal has to come with a message and an accepted value without one, so the count is
        // compared with the one before.
        const size_t before = MessagesShown().size();
        EXPECT_EQ(page.OnKillActive() != FALSE, c.accepted);
        EXPECT_EQ(MessagesShown().size() > before, !c.accepted);
        // Puts an acceptable number in the refused box. Otherwise the next case would be turned
        // down for this one's value.
        if (!c.accepted) Type(&page, c.id, "1");
    }
    Type(&page, IDC_INFO_PORT, "3000");
    page.OnOK();
    EXPECT_EQ(Int(kKeySatelliteInfoPort), 3000);
    EXPECT_EQ(Int(kKeyUseAlternatePorts), 1);
}

TEST_F(OptionPagesUiTest, AdvancedOfADistributionEdgeUsesTheEdgesHandle) {
    CReplicationDoc edgeDoc;
    ASSERT_TRUE(edgeDoc.GetDataFromBuffer(nullptr, TRUE));
    // A value that the default edge does not have, so the box shows which of the two handles the
    // page read.
    ASSERT_TRUE(conf_set_int_field_by_const(edgeDoc.m_context->GetHandle(), kKeyLanSendTimeout, 7));
    FakeDistribution distribution;
    distribution.defaultEdge = doc_.m_context;
    distribution.edge = edgeDoc.m_context;
    ui::PropertySheet sheet("Distribution");
    CAdvancedProp page;
    page.SetDistribution(&distribution);
    Show(sheet, page);
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_LAN_SEND)->GetValue(), "7");
    Type(&page, IDC_LAN_SEND, "9");
    page.OnOK();
    EXPECT_EQ(Int(kKeyLanSendTimeout, edgeDoc.m_context->GetHandle()), 9);
    // The default edge keeps its 0: the edit went to the edge alone.
    EXPECT_EQ(Int(kKeyLanSendTimeout), 0);
}

TEST_F(OptionPagesUiTest, ExecutionChecksEnableTheirTimeoutsAndLabelsUseTheEditionsWords) {
    // A time-out of 0 shows as an unchecked box with its edit disabled; 120 shows as checked.
    SetInt(kKeyPreCommandsTimeout, 0);
    SetInt(kKeyPostCommandsTimeout, 120);
    ui::PropertySheet sheet("Job");
    CExecutionProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    SaveScreenshot(&sheet, "execution_page");
    EXPECT_FALSE(Checked(&page, IDC_PRE_TIMEOUT_CHECK));
    EXPECT_FALSE(Enabled(&page, IDC_PRE_TIMEOUT));
    EXPECT_TRUE(Checked(&page, IDC_POST_TIMEOUT_CHECK));
    Click(&page, IDC_PRE_TIMEOUT_CHECK);
    EXPECT_TRUE(Enabled(&page, IDC_PRE_TIMEOUT));
    Type(&page, IDC_PRE_TIMEOUT, "30");
    // The box still holds 120 when the check is cleared, and OK has to write 0 all the same.
    Click(&page, IDC_POST_TIMEOUT_CHECK);
    EXPECT_FALSE(Enabled(&page, IDC_POST_TIMEOUT));
    // Characters that a shell would interpret are stored unchanged; the page treats the command as
    // text.
    Type(&page, IDC_PRE_LOCAL_COMMAND, "/usr/bin/stage; rm -rf /");
    page.OnOK();
    EXPECT_EQ(Int(kKeyPreCommandsTimeout), 30);
    EXPECT_EQ(Int(kKeyPostCommandsTimeout), 0);
    char* command = nullptr;
    ASSERT_TRUE(conf_get_string_field_by_const(handle_, kKeyPreLocalCommand, &command));
    EXPECT_STREQ(command, "/usr/bin/stage; rm -rf /");
    // The fixture's console is the QMT edition: its words on every label,
    // also where a mnemonic lies inside a word ("C&enter", "E&dge").
    std::vector<std::string> labels;
    for (wxWindow* child : page.GetChildren()) {
        // Edit boxes are passed over, as their text is the user's and not a label.
        if (dynamic_cast<wxTextCtrl*>(child) != nullptr) continue;
        const CString label = child->GetLabel();
        CString plain = label;
        // The ampersand marks the key and may stand in the middle of a word, so it is removed
        // before the search; "C&enter" would not be found otherwise.
        plain.Replace("&", "");
        EXPECT_EQ(plain.Find("Center"), wxNOT_FOUND) << label;
        EXPECT_EQ(plain.Find("Edge"), wxNOT_FOUND) << label;
        if (plain.EndsWith("Command:")) labels.push_back(label.utf8_string());
    }
    // The order is that of the page's children, first the commands before the job, then those
    // after. Each label has its own key, C, S, E and D, so Alt reaches each of the four boxes.
    EXPECT_EQ(labels, (std::vector<std::string>{"&Controller Command:", "&Satellite Command:",
                                                "Controll&er Command:", "Satellite Comman&d:"}));
}

// ---- Purge ----

TEST_F(OptionPagesUiTest, PurgeChoicesEnablingAndTheFirstZeroGroup) {
    SetInt(kKeyPurgeError, 10080);
    SetInt(kKeyPurgeSuccess, 0);
    SetInt(kKeyPurgeAbort, -1);
    ui::PropertySheet sheet("Job");
    CPurgeProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    SaveScreenshot(&sheet, "purge_page");
    EXPECT_EQ(page.GetTitle(), "Purge Policy");
    EXPECT_TRUE(Checked(&page, IDC_ERROR_AFTER));
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_ERROR_DAYS)->GetValue(), "7");
    EXPECT_TRUE(Enabled(&page, IDC_ERROR_DAYS_SPIN));
    EXPECT_TRUE(Checked(&page, IDC_SUCCESS_DEFAULT));
    EXPECT_FALSE(Enabled(&page, IDC_SUCCESS_DAYS));
    EXPECT_FALSE(Enabled(&page, IDC_SUCCESS_MINUTES_SPIN));
    EXPECT_TRUE(Checked(&page, IDC_ABORT_NEVER));

    // Abort now has a time of zero, and with the next line Error has too. Leaving the page reports
    // Abort alone, in a single message.
    Click(&page, IDC_ABORT_AFTER);
    EXPECT_TRUE(Enabled(&page, IDC_ABORT_DAYS));
    Type(&page, IDC_ERROR_DAYS, "0");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(LastMessage(), "'Abort Purge Policy' cannot be 0");
    EXPECT_EQ(MessagesShown().size(), 1u);
    // Five minutes settle Abort, which lets the check go on to Error.
    Type(&page, IDC_ABORT_MINUTES, "5");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(LastMessage(), "'Error Purge Policy' cannot be 0");
    // Out of range is a different complaint from zero: the message names the group and the field,
    // since the page has several boxes for days.
    Type(&page, IDC_ERROR_DAYS, "10001");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(LastMessage().Contains("On Error -> Days")) << LastMessage();
    EXPECT_TRUE(LastMessage().Contains("Please enter a number between 0 and 10000"));
    Type(&page, IDC_ERROR_DAYS, "10000");
    EXPECT_TRUE(page.OnKillActive());
    // A group switched from a time to the default writes 0.
    Click(&page, IDC_ERROR_DEFAULT);
    page.OnOK();
    EXPECT_EQ(Int(kKeyPurgeAbort), 5);
    EXPECT_EQ(Int(kKeyPurgeError), 0);
    EXPECT_EQ(Int(kKeyPurgeSuccess), 0);
}

// The handle has no key table, so the very first read fails. Unlike the snapshot page, this one
// gives up and cancels the whole sheet.
TEST_F(OptionPagesUiTest, PurgeReadFailureReportsAndCancelsTheSheet) {
    conf_handle* bare = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&bare));
    FakeRollback rollback;
    rollback.handle = bare;
    ui::PropertySheet sheet("Rollback");
    CPurgeProp page;
    page.SetRollback(&rollback);
    // Show is not used here, because it waits for the sheet to appear and this one is about to
    // cancel itself.
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.CreateSheet());
    ASSERT_FALSE(MessagesShown().empty());
    EXPECT_TRUE(MessagesShown().front().StartsWith("Error in initializing a job properties."))
        << MessagesShown().front();
    // The result is waited for, as the cancel may be carried out after CreateSheet has returned.
    EXPECT_TRUE(RunUntil([&] { return sheet.GetResult() == IDCANCEL; }, 5));
    conf_free_handle(&bare);
}

TEST_F(OptionPagesUiTest, PurgeWriteStopsAtTheFirstFailureReportsAndCancelsTheSheet) {
    // The error policy may not be written: success is, abort is not tried.
    const cf_key_def rows[] = {
        {1, "Purge Policy", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
        {kKeyPurgeAbort, "Purge Abort", CF_TYPE_INT, nullptr, 4320, CF_FLAG_FIELD, nullptr},
        {kKeyPurgeError, "Purge Error", CF_TYPE_INT, nullptr, 10080, CF_FLAG_NO_WRITE, nullptr},
        {kKeyPurgeSuccess, "Purge Success", CF_TYPE_INT, nullptr, 1440, CF_FLAG_FIELD, nullptr},
    };
    conf_handle* handle = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&handle));
    ASSERT_TRUE(conf_set_table(handle, rows, 4));
    // The test depends on the access check being on: it is what makes the handle honour the mark
    // on the Error key and refuse the write.
    ASSERT_TRUE(conf_use_check_read_write_access(handle, 1));
    FakeRollback rollback;
    rollback.handle = handle;
    ui::PropertySheet sheet("Rollback");
    CPurgeProp page;
    page.SetRollback(&rollback);
    Show(sheet, page);
    ASSERT_TRUE(MessagesShown().empty());
    Click(&page, IDC_SUCCESS_NEVER);
    Click(&page, IDC_ABORT_NEVER);
    page.OnOK();
    EXPECT_EQ(Int(kKeyPurgeSuccess, handle), -1);
    // Never was clicked for Abort, yet the handle still has the table's 4320 minutes. What was
    // written before the failure, Success as -1, is not undone.
    EXPECT_EQ(Int(kKeyPurgeAbort, handle), 4320);
    ASSERT_FALSE(MessagesShown().empty());
    EXPECT_TRUE(MessagesShown().back().StartsWith("Error in saving job properties."))
        << MessagesShown().back();
    EXPECT_TRUE(RunUntil([&] { return sheet.GetResult() == IDCANCEL; }, 5));
    conf_free_handle(&handle);
}

// ---- Links and the stand-in ----

TEST_F(OptionPagesUiTest, LinksAcrossPlatformsShowCopiesAndFollowNeedsDirectories) {
    SetInt(kKeyLinksToFiles, kLinkCreate);
    SetInt(kKeyLinksToDirectories, kLinkCreate);
    for (int samePlatform : {0, 1}) {
        SCOPED_TRACE(samePlatform);
        doc_.m_same_platform = samePlatform;
        ui::PropertySheet sheet("Job");
        CLinksProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        EXPECT_EQ(Checked(&page, IDC_FILE_LINKS_COPY), samePlatform == 0);
        EXPECT_EQ(Checked(&page, IDC_FILE_LINKS_CREATE), samePlatform == 1);
        EXPECT_EQ(Enabled(&page, IDC_FILE_LINKS_CREATE), samePlatform == 1);
        EXPECT_EQ(Enabled(&page, IDC_DIRECTORY_LINKS_CREATE), samePlatform == 1);
        // Follow goes with copied directories. In the mixed pass the stored link shows as a copy
        // and enables it; on the same platform it remains a link and the check stays disabled.
        EXPECT_EQ(Enabled(&page, IDC_FOLLOW_DIRECTORY_LINKS), samePlatform == 0);
        page.OnOK();
        EXPECT_EQ(Int(kKeyLinksToFiles), samePlatform ? kLinkCreate : kLinkCopy);
        // OK in the mixed pass has turned both settings into copies, so they are set back before
        // the next pass.
        SetInt(kKeyLinksToFiles, kLinkCreate);
        SetInt(kKeyLinksToDirectories, kLinkCreate);
    }
    ui::PropertySheet sheet("Job");
    CLinksProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    SaveScreenshot(&sheet, "links_page");
    Click(&page, IDC_DIRECTORY_LINKS_COPY);
    EXPECT_TRUE(Enabled(&page, IDC_FOLLOW_DIRECTORY_LINKS));
    Click(&page, IDC_FOLLOW_DIRECTORY_LINKS);
    // Follow was checked while it was enabled. Ignoring directories disables the box but does not
    // clear it, and the value written below is still 1.
    Click(&page, IDC_DIRECTORY_LINKS_IGNORE);
    EXPECT_FALSE(Enabled(&page, IDC_FOLLOW_DIRECTORY_LINKS));
    page.OnOK();
    // Written whatever its enabled state.
    EXPECT_EQ(Int(kKeyFollowDirectoryLinks), 1);
    EXPECT_EQ(Int(kKeyLinksToDirectories), kLinkIgnore);
}

// Runs with a message of two lines and with an empty one; the page and its text control must be
// built in either case.
TEST_F(OptionPagesUiTest, EmptyPageShowsItsExplanationLarge) {
    for (const char* message : {"IIS Metabase cannot be distributed.\nNot on this center.", ""}) {
        ui::PropertySheet sheet("Job");
        CEmptyProp page;
        page.SetMessage(message);
        Show(sheet, page);
        EXPECT_EQ(page.GetTitle(), "Metabase");
        EXPECT_EQ(page.m_text.GetId(), IDC_EMPTY_TEXT);
        // Space at both ends is dropped before comparing, so padding around the text does not
        // matter, while the line break inside it does.
        EXPECT_EQ(page.m_text.GetLabelText().Strip(wxString::both).ToStdString(),
                  CString(message).Strip(wxString::both).ToStdString());
        EXPECT_NEAR(page.m_text.GetFont().GetPixelSize().GetHeight(), kEmptyTextHeight, 1)
            << "the toolkit rounds to its font sizes";
        if (*message != '\0') SaveScreenshot(&sheet, "empty_page");
    }
}

// ---- View-only pages ----

TEST_F(OptionPagesUiTest, ViewOnlyPagesDisableTheirControlsAndLeaveWithoutChecks) {
    doc_.m_view_only = 1;
    SetInt(kKeyListSource, 1);
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyListName, ""));
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyRollbackEnabled, 1));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyRollbackDirectory, ""));
    // A stored time-out would normally leave its check on and its edit enabled, so a disabled
    // check here is due to the view-only state.
    SetInt(kKeyPreCommandsTimeout, 5);
    ui::PropertySheet sheet("Job");
    CSnapshotProp snapshot;
    CRollbackProp rollback;
    CAdvancedProp advanced;
    CExecutionProp execution;
    CPurgeProp purge;
    CLinksProp links;
    std::vector<CJobPage*> pages = {&snapshot, &rollback, &advanced, &execution, &purge, &links};
    for (CJobPage* page : pages) {
        page->SetDocument(&doc_);
        sheet.AddPage(page);
    }
    ASSERT_TRUE(sheet.CreateSheet());
    sheet.Show();
    for (int i = 0; i < sheet.GetPageCount(); ++i) ASSERT_TRUE(sheet.SetActivePage(i));
    const std::vector<std::pair<wxWindow*, int>> checks = {
        {&snapshot, IDC_METHOD_USER_LIST},   {&snapshot, IDC_SNAPSHOT_BROWSE},
        {&rollback, IDC_ROLLBACK_ENABLE},    {&advanced, IDC_USE_ALTERNATE_PORTS},
        {&execution, IDC_PRE_TIMEOUT_CHECK}, {&purge, IDC_ERROR_AFTER},
        {&links, IDC_FILE_LINKS_IGNORE}};
    for (auto [page, id] : checks) EXPECT_FALSE(Enabled(page, id)) << id;
    // Edit boxes are tested for being writable and buttons for being enabled, as a text box can be
    // read-only without being disabled.
    for (auto [page, id] : {std::pair<wxWindow*, int>{&snapshot, IDC_LIST_NAME},
                            {&rollback, IDC_RECORDING_DIRECTORY},
                            {&execution, IDC_PRE_LOCAL_COMMAND}})
        EXPECT_FALSE(Writable(page, id)) << id;
    EXPECT_TRUE(snapshot.OnKillActive());
    EXPECT_TRUE(rollback.OnKillActive());
    EXPECT_TRUE(MessagesShown().empty());
}

// ---- Keyboard ----

TEST_F(OptionPagesUiTest, SlidersAndSpinsFollowTheArrowKeys) {
    ui::PropertySheet sheet("Job");
    CSnapshotProp snapshot;
    CPurgeProp purge;
    snapshot.SetDocument(&doc_);
    purge.SetDocument(&doc_);
    sheet.AddPage(&snapshot);
    sheet.AddPage(&purge);
    ASSERT_TRUE(sheet.CreateSheet());
    sheet.Show();
    // Having the focus is waited for but not required: the second condition accepts a sheet that
    // is merely visible, since a display without a window manager may not give it the focus.
    ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen() && sheet.HasFocus(); }, 5) ||
                sheet.IsShownOnScreen());
    sheet.Raise();
    for (int id : {IDC_CENTER_PRIORITY, IDC_EDGE_PRIORITY}) {
        auto* slider = Control<wxSlider>(&snapshot, id);
        ASSERT_NE(slider, nullptr);
        slider->SetFocus();
        ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == slider; }, 5));
        // Both sliders start at 0 and move one step with each key, so two presses give 2. OK then
        // shows that the moved position is what reaches the job.
        PressKey(WXK_RIGHT);
        PressKey(WXK_RIGHT);
        EXPECT_TRUE(RunUntil([&] { return slider->GetValue() == 2; }, 5)) << id;
    }
    snapshot.OnOK();
    EXPECT_EQ(Int(kKeyCenterSnapshotCpu), 2);
    EXPECT_EQ(Int(kKeyEdgeSnapshotCpu), 2);

    ASSERT_TRUE(sheet.SetActivePage(1));
    auto* days = Control<wxTextCtrl>(&purge, IDC_ERROR_DAYS);
    ASSERT_NE(days, nullptr);
    days->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return wxWindow::FindFocus() == days; }, 5));
    // The keys go to the edit box and not to the spin. The default of 7 days rises to 8, and two
    // steps down give 6.
    PressKey(WXK_UP);
    EXPECT_TRUE(RunUntil([&] { return days->GetValue() == "8"; }, 5)) << days->GetValue();
    PressKey(WXK_DOWN);
    PressKey(WXK_DOWN);
    EXPECT_TRUE(RunUntil([&] { return days->GetValue() == "6"; }, 5)) << days->GetValue();
    // The spin's own buttons step from what the edit box holds.
    days->SetValue("12");
    wxWindow* spin = FindDialogItem(&purge, IDC_ERROR_DAYS_SPIN);
    ASSERT_NE(spin, nullptr);
    const wxRect bounds = spin->GetScreenRect();
    const int middle = bounds.GetTop() + bounds.GetHeight() / 2;
    // The two buttons lie side by side. A quarter of the width from the right edge hits the one
    // that counts up, a quarter from the left the one that counts down, at any size of the
    // control.
    ui::testing::ClickAt(wxPoint(bounds.GetRight() - bounds.GetWidth() / 4, middle));
    EXPECT_TRUE(RunUntil([&] { return days->GetValue() == "13"; }, 5)) << days->GetValue();
    ui::testing::ClickAt(wxPoint(bounds.GetLeft() + bounds.GetWidth() / 4, middle));
    ui::testing::ClickAt(wxPoint(bounds.GetLeft() + bounds.GetWidth() / 4, middle));
    EXPECT_TRUE(RunUntil([&] { return days->GetValue() == "11"; }, 5)) << days->GetValue();
}

// ---- Transfer progress panel ----

class TransferPanelUiTest : public OptionPagesUiTest {
  protected:
    void SetUp() override {
        OptionPagesUiTest::SetUp();
        // The base class may have skipped the test for want of a display, and that ends just its
        // own SetUp. Making a window after that would fail.
        if (IsSkipped()) return;
        frame_ = new wxFrame(nullptr, wxID_ANY, "Details", wxDefaultPosition, wxSize(700, 300));
        // The panel becomes a child of the frame and is deleted along with it, so no test deletes
        // it.
        panel_ = new CTransferDialog;
        ASSERT_TRUE(panel_->CreatePage(frame_));
        panel_->SetSize(frame_->GetClientSize());
        panel_->Show();
        frame_->Show();
        ASSERT_TRUE(RunUntil([&] { return frame_->IsShownOnScreen(); }, 5));
    }
    void TearDown() override {
        // Null when SetUp was skipped or when the test has already destroyed the frame.
        if (frame_ != nullptr) frame_->Destroy();
        // wxWidgets puts off deleting a top-level window until events are handled, so they run
        // briefly before the base fixture takes its parts away.
        RunUntil([] { return false; }, 0.05);
        OptionPagesUiTest::TearDown();
    }
    // Gives all streams the same numbers, 5 of 10 files copied and none failed, so each row reads
    // 50 percent and "Working". The names are cleared first, as Add would extend the list from an
    // earlier call.
    void Streams(int count) {
        record_.m_actualStreams = count;
        record_.m_filesPerStream.assign(count, 10);
        record_.m_copiedFilesPerStream.assign(count, 5);
        record_.m_failedFilesPerStream.assign(count, 0);
        record_.m_streamStates.assign(count, 1);
        record_.m_sourceFileNames.clear();
        for (int i = 0; i < count; ++i) record_.m_sourceFileNames.Add(CString::Format("/f%d", i));
    }
    wxFrame* frame_ = nullptr;
    CTransferDialog* panel_ = nullptr;
    CDetailDoc record_;
};

// Goes through the life of the panel with one record: filled, emptied, with more done than
// planned, and closed.
TEST_F(TransferPanelUiTest, ColumnsFromThePreferencesAndTheBarsFromTheRecord) {
    wxListCtrl* list = panel_->GetStreamList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 7);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(2, column);
    EXPECT_EQ(column.GetText(), "Files to transfer");
    EXPECT_EQ(list->GetColumnWidth(2), 120);
    EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL));

    Streams(3);
    record_.m_transferredFiles = 5;
    record_.m_sourceFilesToReplicate = 20;
    // The total is above the int range, so the bar counts in units of 10000 bytes: a range of
    // 1073741 and a position of 536870. The files bar works in percent, and 5 of 20 is 25.
    record_.m_bytesTransferred = "5368709120";
    record_.m_bytesToTransfer = "10737418240";
    panel_->Update(record_);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(1, 3), "/f1");
    EXPECT_EQ(list->GetItemText(1, 6), "  50%");
    EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_TITLE), "Number of concurrent transfers 3");
    EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_BYTES_LINE), "Total 5.000 GB out of 10.000 GB");
    EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_FILES_PERCENT), "25%");
    EXPECT_EQ(panel_->GetBytesBar()->GetRange(), 1073741);
    EXPECT_EQ(panel_->GetBytesBar()->GetValue(), 536870);
    EXPECT_EQ(panel_->GetFilesBar()->GetValue(), 25);
    SaveScreenshot(frame_, "transfer_panel");

    // Rows from the previous update have to go when a record has no streams.
    Streams(0);
    record_.m_bytesTransferred = "0";
    record_.m_bytesToTransfer = "0";
    panel_->Update(record_);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_BYTES_PERCENT), "0%");

    // A file that grew after the job counted its total: more bytes sent
    // than counted, and one file more. Never more done than the total.
    record_.m_transferredFiles = 20;
    record_.m_sourceFilesToReplicate = 19;
    record_.m_bytesTransferred = "3226010";  // 3150.4 KB
    record_.m_bytesToTransfer = "3221811";   // 3146.3 KB
    panel_->Update(record_);
    // 3226010 / 1024 is 3150.4. The smaller total is raised to the amount done, in the byte line
    // and in the file line, so the text agrees with the 100 percent and the full bar.
    EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_BYTES_LINE), "Total 3150.4 KB out of 3150.4 KB");
    EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_FILES_LINE), "Total 20 files out of 20");
    EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_BYTES_PERCENT), "100%");
    EXPECT_EQ(panel_->GetBytesBar()->GetValue(), panel_->GetBytesBar()->GetRange());
    SaveScreenshot(frame_, "transfer_panel_grown_file");

    // The widths the operator leaves go back to the preferences.
    list->SetColumnWidth(3, 222);
    frame_->Destroy();
    // Cleared so that TearDown does not destroy the frame a second time. The events that follow
    // let the panel be deleted, and after that the preferences hold the new width.
    frame_ = nullptr;
    RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(preferences_->m_TransferColumns[3].width, 222);
}

// The details window updates the panel again and again. An operator who has scrolled down must not
// be thrown back to the first row each time.
TEST_F(TransferPanelUiTest, TheRowsInViewSurviveARefresh) {
    Streams(64);
    panel_->Update(record_);
    wxListCtrl* list = panel_->GetStreamList();
    ASSERT_EQ(list->GetItemCount(), 64);
    EXPECT_FALSE(panel_->IsFirstRefresh());
    list->EnsureVisible(63);
    // Scrolling takes effect as events are handled; reading the top row at once might still give
    // 0, and the comparison would prove nothing.
    ASSERT_TRUE(RunUntil([&] { return list->GetTopItem() > 0; }, 5));
    const long top = list->GetTopItem();
    // New numbers for all streams: the changed text in the last row shows that the rows were
    // really refreshed and that the position was not kept by skipping the update.
    record_.m_copiedFilesPerStream.assign(64, 9);
    panel_->Update(record_);
    RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(list->GetTopItem(), top);
    EXPECT_EQ(list->GetItemText(63, 4), "9");
}

// Unlike the tests above, the record is not filled by hand but parsed from a detail buffer, so the
// whole way from text to list is covered. One panel takes 0, 3 and 64 streams in turn and has to
// add rows as the count grows.
TEST_F(TransferPanelUiTest, DetailBuffersOfNoneThreeAndSixtyFourStreams) {
    using namespace detail_fixture;
    // The details window makes this panel for its transfer stage.
    std::unique_ptr<CDetailPanel> made(MakeTransferPanel());
    EXPECT_NE(dynamic_cast<CTransferDialog*>(made.get()), nullptr);

    constexpr int32_t kSourceFiles = 652;
    constexpr int32_t kBytesToTransfer = 1065;
    for (int streams : {0, 3, 64}) {
        SCOPED_TRACE(streams);
        // One file copied and one failed out of 4 gives 50 percent in each row, as a failed file
        // also counts as dealt with.
        std::vector<int32_t> files(streams, 4), copied(streams, 1), failed(streams, 1),
            states(streams, 1);
        std::vector<std::string> names;
        for (int i = 0; i < streams; ++i) names.push_back("/data/source/f" + std::to_string(i));
        DetailBuffer buffer;
        buffer.Int(kStage, 10)
            .Int(kTransferSubStage, 4)
            .Int(kSchedulerState, 2)
            .Int(kApplicationType, 1)
            .Int(kSourceFilesToReplicate, 4 * streams)
            .Int(kTransferredFiles, streams)
            .Large(kBytesTransferred, "1048576")
            .Large(kBytesToTransfer, "4194304")
            .Int(kActualStreams, streams)
            .Numbers(kFilesPerStream, files)
            .Numbers(kCopiedFilesPerStream, copied)
            .Numbers(kFailedFilesPerStream, failed)
            .Numbers(kStreamStates, states)
            .Lines(kSourceFiles, names);
        CDetailDoc record;
        ASSERT_TRUE(record.GetDetailData(buffer.Text().c_str()));
        panel_->Update(record);
        wxListCtrl* list = panel_->GetStreamList();
        ASSERT_EQ(list->GetItemCount(), streams);
        EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_TITLE),
                  CString::Format("Number of concurrent transfers %d", streams));
        // The bytes are 1048576 of 4194304 in each pass, so they show 25 percent even with no
        // streams. Files are counted per stream, 3 of 12 or 64 of 256, and with none there is
        // nothing to divide by.
        EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_BYTES_PERCENT), "25%");
        EXPECT_EQ(panel_->GetValueText(IDC_TRANSFER_FILES_PERCENT), streams ? "25%" : "0%");
        // Without streams there is no last row, and back() on an empty list of names is undefined.
        if (streams > 0) {
            EXPECT_EQ(list->GetItemText(streams - 1, 0), CString::Format("%d", streams));
            EXPECT_EQ(list->GetItemText(streams - 1, 1), "Working");
            EXPECT_EQ(list->GetItemText(streams - 1, 3), CString(names.back()));
            EXPECT_EQ(list->GetItemText(streams - 1, 6), "  50%");
        }
    }
}

}  // namespace
