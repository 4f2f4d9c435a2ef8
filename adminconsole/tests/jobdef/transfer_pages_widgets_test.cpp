// The Transfer, Trace, Performance, On Exit and permission pages built from
// their templates in a sheet on the X server, with fake distribution and
// rollback documents where those own the page: their controls and
// captions, hidden groups, enabling after clicks, the messages of leaving
// and saving, view-only pages, and what OK writes into the job.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/registry.h"
#include "conf_keys.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/exit_prop.h"
#include "jobdef/page_owners.h"
#include "jobdef/performance_prop.h"
#include "jobdef/permission_prop.h"
#include "jobdef/replication_doc.h"
#include "jobdef/trace_prop.h"
#include "jobdef/transfer_prop.h"
#include "shell/check_error.h"
#include "shell/dialog_groups.h"
#include "ui/property_sheet.h"

namespace {

using conftest::Number;
using conftest::Text;

using Strings = std::vector<std::string>;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// Reads a multi-string field, which the library returns as an array of pointers ended by a null
// one. A null array gives an empty list, while a failed read gives the single entry "(unread)", so
// a comparison with Strings{} passes for a field that was read and is empty, and fails for one
// that could not be read.
Strings List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    Strings out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// The cast gives null both when the id is missing and when the control has another class. Tests
// that use the result without a check rely on the page's template having that id with that class.
template <typename T = wxWindow>
T* Control(wxWindow* window, int id) {
    return dynamic_cast<T*>(FindDialogItem(window, id));
}

// A missing control counts as hidden, so a false answer does not prove that the template has the
// id. IsShown tells of the control's own flag and not of its parents: a box on a hidden panel can
// still answer true, which is why panels are asked themselves.
bool Shown(wxWindow* window, int id) {
    wxWindow* item = FindDialogItem(window, id);
    return item != nullptr && item->IsShown();
}

// In wxWidgets IsEnabled is also false when a parent is disabled, so a true answer covers the
// whole chain of windows above the control.
bool Enabled(wxWindow* window, int id) {
    wxWindow* item = FindDialogItem(window, id);
    return item != nullptr && item->IsEnabled();
}

// Disabled and read-only are separate states of an edit. This asks for both to be off, so a
// read-only edit is Enabled but not Writable, and tests check the two side by side to tell the
// states apart.
bool Writable(wxWindow* window, int id) {
    auto* edit = Control<wxTextCtrl>(window, id);
    return edit != nullptr && edit->IsEnabled() && edit->IsEditable();
}

// A click as the control sends it.
void Click(wxWindow* window, int id, bool on = true) {
    wxWindow* item = FindDialogItem(window, id);
    // An ASSERT leaves just this helper, and the test goes on after it with the failure recorded.
    ASSERT_NE(item, nullptr) << id;
    wxEventType type = wxEVT_CHECKBOX;
    // SetValue changes a box or a radio button without sending an event. The state is therefore
    // set first and the event sent by hand below, so that a handler which reads the control finds
    // the new state.
    if (auto* box = dynamic_cast<wxCheckBox*>(item)) {
        box->SetValue(on);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(item)) {
        // The argument on is not used for the state here: a radio button is turned off by choosing
        // another one of its group.
        radio->SetValue(true);
        type = wxEVT_RADIOBUTTON;
    } else {
        type = wxEVT_BUTTON;
    }
    wxCommandEvent event(type, id);
    event.SetEventObject(item);
    event.SetInt(on ? 1 : 0);
    // The handlers run inside this call, so the page can be checked on the next line. For the same
    // reason the answer to a message box that the click opens has to be queued before Click is
    // called.
    item->GetEventHandler()->ProcessEvent(event);
}

void Choose(wxWindow* window, int id, int index) {
    auto* combo = Control<wxComboBox>(window, id);
    ASSERT_NE(combo, nullptr) << id;
    // Selecting in code sends no event, so the page would not notice the change without the one
    // sent below. The index is the row in the list, which the engine and status constants are used
    // as.
    combo->SetSelection(index);
    wxCommandEvent event(wxEVT_COMBOBOX, id);
    event.SetEventObject(combo);
    event.SetInt(index);
    combo->GetEventHandler()->ProcessEvent(event);
}

void Type(wxWindow* window, int id, const char* text) {
    auto* edit = Control<wxTextCtrl>(window, id);
    ASSERT_NE(edit, nullptr) << id;
    // SetValue sends a text event, unlike the selection calls above, so nothing has to be sent by
    // hand. It also changes a read-only edit, so typing here does not prove that an operator
    // could; Writable does.
    edit->SetValue(text);
}

CString Value(wxWindow* window, int id) {
    auto* edit = Control<wxTextCtrl>(window, id);
    // The placeholder makes a check against "" fail when the edit is missing, instead of passing
    // by accident.
    return edit != nullptr ? edit->GetValue() : CString("(none)");
}

// Stands in for a distribution document. The same configuration is handed out whether or not edge_
// is set, so differences between a core and an edge page come from the flag alone. Tests set edge_
// before the page is shown and declare the owner before the page that points to it.
class FakeDistribution : public IDistributionPageOwner {
  public:
    FakeDistribution() { config_.InitCore(nullptr, FALSE); }
    CConfHandleObject* PageConfiguration() override { return &config_; }
    BOOL IsViewOnly() const override { return FALSE; }
    BOOL IsEdgeMode() const override { return edge_; }
    // The Unix controller is why the ownership box is expected on a distribution's Transfer page
    // although no job document says anything of Unix.
    BOOL IsControllerUnix() const override { return TRUE; }
    CConfHandleObject config_;
    BOOL edge_ = FALSE;
};

// Holds two separate configurations, so that a test can write through a page and then see which of
// them was changed and which was left alone.
class FakeRollback : public IRollbackTraceOwner {
  public:
    FakeRollback() {
        own_.InitSPRDRollBack(nullptr, FALSE);
        edge_.InitRollBackEdge(nullptr, FALSE);
    }
    conf_handle* RollbackTraceHandle(BOOL ownConfiguration) override {
        return ownConfiguration ? own_.GetHandle() : edge_.GetHandle();
    }
    CConfHandleObject own_, edge_;
};

// Hands out a copy of whatever the test put in context_, and records which kind of page asked. A
// test fills context_ before giving the owner to the page. The handle inside is borrowed, so the
// configuration behind it must live as long as the page.
class FakeExitOwner : public IExitPageOwner {
  public:
    BOOL GetExitPageContext(BOOL edgePage, ExitPageContext& context) override {
        askedForEdge_ = edgePage;
        context = context_;
        return TRUE;
    }
    ExitPageContext context_;
    BOOL askedForEdge_ = FALSE;
};

// Each test starts with a new upload job and an offline center. handle_ is the configuration
// inside doc_: what a test writes there before Show is what the page loads, and what it reads
// there after OnOK is what the page saved.
class TransferPagesTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so neither the toolkit nor the base fixture is
        // started without a display, and the test body does not run.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        // Offline is the starting state. A test that needs a connected controller of a certain
        // version calls Controller, and does so before it shows the page.
        communication_->m_offline = TRUE;
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        doc_.m_is_upload = 1;
        handle_ = doc_.m_context->GetHandle();
    }
    // The page must be added before the sheet is created. Tests declare the sheet first and the
    // page second, so the page is destroyed first; a wxWidgets parent deletes the children it
    // still has, which must not happen to a page on the stack.
    void Show(ui::PropertySheet& sheet, ui::PropertyPage& page) {
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        // An X server maps windows in its own time, so the event loop runs until the sheet is on
        // the screen. Focus checks and screenshots made earlier would depend on chance.
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
    }
    void Controller(double version) {
        communication_->m_offline = FALSE;
        communication_->m_remoteVersion = version;
    }
    // The flag is stored outside the fixture and is not reset after a test. Both tests of the
    // job's Trace page therefore set it first, which keeps them independent of the order in which
    // they run. The function returns void because ASSERT needs that.
    static void SetTraceFlag(int on) {
        int32_t value = on;
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "TraceFlag", REG_DWORD, &value,
                                        sizeof value, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    CReplicationDoc doc_;
    conf_handle* handle_ = nullptr;
};

// ---- Transfer ----

TEST_F(TransferPagesTest, TransferUploadToWindowsHidesUnixBoxesAndLocksTheEditsUntilOverwrite) {
    // Both directories are filled with different texts, so the value shown tells which key the
    // page chose: the satellite's for this upload.
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeySatelliteTempDir, "/sat/tmp"));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyControllerTempDir, "/ctl/tmp"));
    ui::PropertySheet sheet("Job");
    CTransferProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_EQ(Control<wxControl>(&page, IDC_TEMP_DIRECTORY_LABEL)->GetLabelText(),
              "Satellite Temporary Directory:");  // the QMT edition's words
    EXPECT_EQ(Value(&page, IDC_TEMP_DIRECTORY), "/sat/tmp");
    EXPECT_FALSE(Shown(&page, IDC_TEMP_PERMISSION));
    EXPECT_FALSE(Shown(&page, IDC_TEMP_OWNERSHIP));
    // The purge group took the boxes' two rows.
    EXPECT_LE(std::abs(Control(&page, IDC_PURGE_BEFORE_TRANSFER)->GetPosition().y -
                       page.ConvertDialogToPixels(wxPoint(0, 135 - 28)).y),
              2);
    // Overwrite off: the edits can be read but not changed.
    for (int id : {IDC_RENAME_PROCEDURE, IDC_RENAME_PARAMETER, IDC_TEMP_DIRECTORY}) {
        // Enabled together with not Writable proves that the edits are read-only and not greyed.
        EXPECT_TRUE(Enabled(&page, id)) << id;
        EXPECT_FALSE(Writable(&page, id)) << id;
    }
    EXPECT_FALSE(Enabled(&page, IDC_BROWSE_TEMP_DIRECTORY));
    Click(&page, IDC_OVERWRITE_AFTER_COMPLETION);
    EXPECT_TRUE(Writable(&page, IDC_TEMP_DIRECTORY));
    EXPECT_TRUE(Enabled(&page, IDC_BROWSE_TEMP_DIRECTORY));
    SaveScreenshot(&sheet, "transfer_page_upload");

    Type(&page, IDC_TEMP_DIRECTORY, "/sat/new");
    Type(&page, IDC_RENAME_PROCEDURE, "/usr/local/bin/rename \"$f\"");
    // OnOK is called on the page itself, so the values are written without the sheet closing, and
    // the leaving checks of the page are not part of this test.
    page.OnOK();
    EXPECT_EQ(Text(handle_, kKeySatelliteTempDir), "/sat/new");
    // The controller's directory held "/ctl/tmp" at the start. Saving an upload empties it, so the
    // job keeps a directory for one side and not for both.
    EXPECT_EQ(Text(handle_, kKeyControllerTempDir), "");
    // The quotes and the dollar sign must reach the job as typed, with no escaping on the way.
    EXPECT_EQ(Text(handle_, kKeyRenameHook), "/usr/local/bin/rename \"$f\"");
    EXPECT_EQ(Number(handle_, kKeyOverrideAfterCompletion), 1);
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(TransferPagesTest, TransferDownloadBetweenUnixHostsAndADistributionsCorePage) {
    // The reverse of the upload case: with the same kind of page and a download, the label, the
    // value read and the key written all move to the controller's side.
    doc_.m_is_upload = 0;
    doc_.m_unix_to_unix = 1;
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyControllerTempDir, "/ctl/tmp"));
    {
        ui::PropertySheet sheet("Job");
        CTransferProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        EXPECT_EQ(Control<wxControl>(&page, IDC_TEMP_DIRECTORY_LABEL)->GetLabelText(),
                  "Controller Temporary Directory:");
        EXPECT_EQ(Value(&page, IDC_TEMP_DIRECTORY), "/ctl/tmp");
        EXPECT_TRUE(Shown(&page, IDC_TEMP_PERMISSION));
        EXPECT_TRUE(Shown(&page, IDC_BROWSE_TEMP_DIRECTORY));
        // The overwrite box is not touched here, and the directory must still be saved back as it
        // was read.
        page.OnOK();
        EXPECT_EQ(Text(handle_, kKeyControllerTempDir), "/ctl/tmp");
        EXPECT_EQ(Text(handle_, kKeySatelliteTempDir), "");
    }
    // The core page hides the browse button and the edge page shows it. A new owner is made for
    // each round, so nothing the first page did can reach the second.
    for (BOOL edge : {FALSE, TRUE}) {
        FakeDistribution distribution;
        distribution.edge_ = edge;
        ui::PropertySheet sheet("Distribution");
        CTransferProp page;
        page.SetDistributionOwner(&distribution);
        Show(sheet, page);
        EXPECT_EQ(Shown(&page, IDC_BROWSE_TEMP_DIRECTORY), edge != FALSE) << edge;
        EXPECT_TRUE(Shown(&page, IDC_TEMP_OWNERSHIP));  // the controller runs Unix
    }
}

// ---- Trace ----

TEST_F(TransferPagesTest, TraceBoxesFollowTextsAndClearingEmptiesWhatTheyGovern) {
    SetTraceFlag(1);
    // The local trace gets a text and no flag of its own, while the internal trace gets both a
    // mask and a flag. The remote trace and the qualifiers stay empty, so their edits are expected
    // to be disabled.
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyTrace, "-trace=9"));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyInternalDebugMask, "0xff"));
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyInternalDebug, 1));
    ui::PropertySheet sheet("Job");
    CTracProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    // Ticked because the trace text is not empty; the test set no other key for this box.
    EXPECT_TRUE(Control<wxCheckBox>(&page, IDC_LOCAL_TRACE)->GetValue());
    EXPECT_TRUE(Enabled(&page, IDC_LOCAL_TRACE_TEXT));
    EXPECT_FALSE(Enabled(&page, IDC_REMOTE_TRACE_TEXT));
    EXPECT_FALSE(Enabled(&page, IDC_TRANSFER_QUALIFIERS));
    SaveScreenshot(&sheet, "trace_page");

    // The two boxes clear in different ways. Unticking the internal trace empties its mask on the
    // page at once. Unticking the local trace leaves "-trace=9" in the edit, and it is the saving
    // that writes an empty text.
    Click(&page, IDC_INTERNAL_TRACE, false);
    EXPECT_EQ(Value(&page, IDC_INTERNAL_TRACE_MASK), "");  // at once
    EXPECT_FALSE(Enabled(&page, IDC_INTERNAL_TRACE_MASK));
    Click(&page, IDC_LOCAL_TRACE, false);
    EXPECT_EQ(Value(&page, IDC_LOCAL_TRACE_TEXT), "-trace=9");  // the edit keeps it
    // The box goes first, since it governs the edit: a text under an unticked box is not what gets
    // saved, as the local trace shows.
    Click(&page, IDC_ADDITIONAL_QUALIFIERS);
    Type(&page, IDC_TRANSFER_QUALIFIERS, "-x 'a b'");
    page.OnOK();
    EXPECT_EQ(Text(handle_, kKeyTrace), "");
    EXPECT_EQ(Text(handle_, kKeyInternalDebugMask), "");
    EXPECT_EQ(Number(handle_, kKeyInternalDebug), 0);
    EXPECT_EQ(Text(handle_, kKeyQualifiersTransfer), "-x 'a b'");
}

TEST_F(TransferPagesTest, TraceWritesNothingWhileTheHostTraceIsOffAndViewOnlyDisablesAll) {
    SetTraceFlag(0);
    {
        ui::PropertySheet sheet("Job");
        CTracProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        // The click is made while the host's flag is 0. Saving must then leave the key at 0 and do
        // so without a message.
        Click(&page, IDC_CORE_TRACE);
        page.OnOK();
        EXPECT_EQ(Number(handle_, kKeyDebug), 0);
        EXPECT_TRUE(MessagesShown().empty());
    }
    // The same document is reused with another flag. A second page has to be built, since the
    // first one was laid out before the flag changed.
    doc_.m_view_only = 1;
    ui::PropertySheet sheet("Job");
    CTracProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    for (int id : {IDC_CORE_TRACE, IDC_LOCAL_TRACE, IDC_INTERNAL_TRACE})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    EXPECT_FALSE(Writable(&page, IDC_INTERNAL_TRACE_MASK));
}

TEST_F(TransferPagesTest, RollbackTracePageUsesTheConfigurationItsOwnerSelects) {
    FakeRollback rollback;
    // The mask is set and the rollback trace flag is not, so the page must show a mask even though
    // its box starts without a stored tick.
    ASSERT_TRUE(
        conf_set_string_field_by_const(rollback.own_.GetHandle(), kKeyRollbackTraceMask, "0x3"));
    ui::PropertySheet sheet("Rollback");
    CTraceRollbackProp page;
    page.m_owner = &rollback;
    // Passed on to RollbackTraceHandle, where TRUE selects own_. It is set before Show, as the
    // page loads its values from the handle it gets there.
    page.m_use_own_configuration = TRUE;
    Show(sheet, page);
    EXPECT_EQ(Value(&page, IDC_INTERNAL_TRACE_MASK), "0x3");
    Click(&page, IDC_ROLLBACK_TRACE);
    Type(&page, IDC_INTERNAL_TRACE_MASK, "0x7");
    page.OnOK();
    EXPECT_EQ(Number(rollback.own_.GetHandle(), kKeyRollbackTrace), 1);
    EXPECT_EQ(Text(rollback.own_.GetHandle(), kKeyRollbackTraceMask), "0x7");
    // The other configuration must stay at 0. A page that wrote through the wrong handle would
    // pass the two checks above only by failing this one.
    EXPECT_EQ(Number(rollback.edge_.GetHandle(), kKeyRollbackTrace), 0);

    ui::PropertySheet viewSheet("Rollback");
    CTraceRollbackProp view;
    view.m_owner = &rollback;
    view.m_read_only = TRUE;
    Show(viewSheet, view);
    EXPECT_FALSE(Enabled(&view, IDC_ROLLBACK_TRACE));
    EXPECT_FALSE(Writable(&view, IDC_INTERNAL_TRACE_MASK));
}

// ---- Performance ----

TEST_F(TransferPagesTest, PerformanceEngineViewAndBandwidthStyles) {
    doc_.m_target_unix = 1;
    // With the express engine off, the page opens on the wide area engine. The bandwidth keys then
    // describe an absolute limit of 300 KB, which the page shows as "300" with the unit worded
    // "KBytes".
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyUseExpressTransfer, 0));
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyBandwidthStyle, kBandwidthAbsolute));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyBandwidth, "300"));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, kKeyBandwidthUnit, "KB"));
    ui::PropertySheet sheet("Job");
    CPerformanceProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    auto* engines = Control<wxComboBox>(&page, IDC_ENGINE);
    // The engine's place in this list is what Choose passes below, so a change in the order of the
    // entries would break more than the text check.
    ASSERT_EQ(engines->GetCount(), 2u);
    EXPECT_EQ(engines->GetString(0), "Wide Area Transfer Engine");
    EXPECT_EQ(engines->GetSelection(), 0);
    EXPECT_TRUE(Shown(&page, IDC_ABSOLUTE_BANDWIDTH));
    EXPECT_TRUE(Shown(&page, IDC_BANDWIDTH_UNIT));
    // The absolute and the relative bandwidth have an edit each, and the chosen style shows one of
    // them. The unit list belongs to the absolute one.
    EXPECT_FALSE(Shown(&page, IDC_RELATIVE_BANDWIDTH));
    EXPECT_EQ(Value(&page, IDC_ABSOLUTE_BANDWIDTH), "300");
    EXPECT_EQ(Control<wxComboBox>(&page, IDC_BANDWIDTH_UNIT)->GetValue(), "KBytes");
    EXPECT_FALSE(Shown(&page, IDC_MAINTAIN_PRIOR_SECURITY));
    SaveScreenshot(&sheet, "performance_page_wide_area");

    EXPECT_TRUE(Shown(&page, IDC_USE_SSL) && Enabled(&page, IDC_USE_SSL));
    // Kept to prove later that a trip to the express engine and back returns the SSL section to
    // the very same row.
    const int sslHome = FindDialogItem(&page, IDC_SSL_CAPTION)->GetPosition().y;

    // The express engine runs under TLS too: SSL stays, under the Unix
    // security section, with no gap above it.
    Choose(&page, IDC_ENGINE, kEngineExpress);
    for (int id : {IDC_USE_COMPRESSION, IDC_BANDWIDTH_NONE, IDC_COMPARE, IDC_ABSOLUTE_BANDWIDTH,
                   IDC_DIFFERENTIAL})
        EXPECT_FALSE(Shown(&page, id)) << id;
    EXPECT_TRUE(Shown(&page, IDC_MAINTAIN_PRIOR_SECURITY));
    // Hidden and disabled are separate flags in wxWidgets, so the compression box is checked for
    // both.
    EXPECT_FALSE(Enabled(&page, IDC_USE_COMPRESSION));
    for (int id : {IDC_SSL_CAPTION, IDC_SSL_LINE, IDC_USE_SSL}) EXPECT_TRUE(Shown(&page, id)) << id;
    EXPECT_TRUE(Enabled(&page, IDC_USE_SSL));
    const wxRect security = FindDialogItem(&page, IDC_MAINTAIN_PRIOR_SECURITY)->GetRect();
    const wxRect ssl = FindDialogItem(&page, IDC_SSL_CAPTION)->GetRect();
    // GetRect is relative to the parent window, so the two boxes can be compared as long as they
    // lie on the same one. The limit grows with the font: with a box 20 pixels high, the gap has
    // to be under 60.
    EXPECT_GT(ssl.GetTop(), security.GetBottom());
    EXPECT_LT(ssl.GetTop() - security.GetBottom(), security.GetHeight() * 3);
    // Ticked under the express engine, and expected to be saved as 1 at the end although the
    // engine is changed back in between.
    Click(&page, IDC_USE_SSL);
    SaveScreenshot(&sheet, "performance_page_express");

    Choose(&page, IDC_ENGINE, kEngineWideArea);
    EXPECT_EQ(FindDialogItem(&page, IDC_SSL_CAPTION)->GetPosition().y, sslHome);
    // Changing the style swaps the edits and hides the unit list. The unit is then written by the
    // page itself: "KB" from the start of the test becomes "%", and 300 becomes 25.
    Click(&page, IDC_BANDWIDTH_RELATIVE);
    EXPECT_TRUE(Shown(&page, IDC_RELATIVE_BANDWIDTH));
    EXPECT_FALSE(Shown(&page, IDC_BANDWIDTH_UNIT));
    Type(&page, IDC_RELATIVE_BANDWIDTH, "25");
    // Compression is ticked before the exclusion box that depends on it. Ticking the exclusion
    // with no types stored fills in the default list, which can then be edited.
    Click(&page, IDC_USE_COMPRESSION);
    Click(&page, IDC_DO_NOT_COMPRESS);
    EXPECT_EQ(Value(&page, IDC_DO_NOT_COMPRESS_TYPES), kDefaultDoNotCompress);
    EXPECT_TRUE(Writable(&page, IDC_DO_NOT_COMPRESS_TYPES));
    page.OnOK();
    EXPECT_EQ(Text(handle_, kKeyBandwidth), "25");
    EXPECT_EQ(Text(handle_, kKeyBandwidthUnit), "%");
    EXPECT_EQ(Text(handle_, kKeyCompression), "ap");
    EXPECT_EQ(Number(handle_, kKeyUnicastEngine), 1);
    EXPECT_EQ(Number(handle_, kKeyUseSsl), 1);
}

TEST_F(TransferPagesTest, PerformanceRangesKeepTheOperatorOnThePage) {
    ui::PropertySheet sheet("Job");
    CPerformanceProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    // These are the nearest values outside the range, one at either end; 100 below is accepted as
    // the upper limit.
    for (const char* streams : {"0", "101"}) {
        Type(&page, IDC_STREAMS, streams);
        // One answer is queued for each refusal. The box opens inside OnKillActive, so the answer
        // has to be there before the call.
        hook_.AnswerMessageBox(IDOK);
        // A false result is the page refusing to be left.
        EXPECT_FALSE(page.OnKillActive()) << streams;
    }
    ASSERT_EQ(MessagesShown().size(), 2u);
    EXPECT_EQ(hook_.messagesShown()[0].caption, MessageCaption("Performance Tab"));
    Type(&page, IDC_STREAMS, "100");
    EXPECT_TRUE(page.OnKillActive());
}

// ---- On exit ----

TEST_F(TransferPagesTest, ExitPanelsFollowStatusAndTypeAndKeepWhatWasTyped) {
    // The marker stored here makes the e-mail radio the chosen one for Success, the status the
    // page opens on. The file list marker stored below under 855 shows up later, when the status
    // is changed to Abort.
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 851, "__MAIL__"));
    // The library takes an array of writable strings, so the address is a char array and not a
    // literal, and the null pointer ends the list.
    char address[] = "ops@example.org";
    char* recipients[] = {address, nullptr};
    ASSERT_TRUE(conf_set_ml_string_field_by_const(handle_, 901, recipients, nullptr));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 855, "__FULL_FILE_LIST__"));
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 1009, "EMAIL"));
    // The mask holds one bit per status. 5 is 1 + 4, and the event box is ticked for both Success
    // and Error. Unticking it for Error takes away the 4, so 1 is left to be saved.
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyEventReportMask, 5));
    ui::PropertySheet sheet("Job");
    CExitProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    // The padding spaces are part of the caption and are compared too.
    EXPECT_EQ(page.GetTitle(), "     On Exit     ");
    EXPECT_EQ(Control<wxControl>(&page, IDC_EXIT_REPORT_EVENT)->GetLabelText(), "Report to SysLog");
    EXPECT_TRUE(Control<wxRadioButton>(&page, IDC_EXIT_EMAIL)->GetValue());
    EXPECT_TRUE(page.m_email.IsShown());
    EXPECT_FALSE(page.m_custom.IsShown() || page.m_file_list.IsShown());
    EXPECT_EQ(Value(&page.m_email, IDC_EMAIL_RECIPIENTS), "ops@example.org");
    // The test stores no report selection, so this is what the page starts with: the low nine bits
    // set.
    EXPECT_EQ(page.m_email.m_reports.GetReportMask(), 0x1FFu);
    EXPECT_TRUE(Control<wxCheckBox>(&page, IDC_EXIT_REPORT_EVENT)->GetValue());
    SaveScreenshot(&sheet, "exit_page_email");

    // Success gets a second recipient; Error becomes custom, then None and
    // back, keeping its command.
    Type(&page.m_email, IDC_EMAIL_RECIPIENTS, "ops@example.org; dev@example.org,,");
    // Changing the status has to store what the visible panel holds before the next status is
    // loaded. Without that the second recipient would be gone when Success is chosen again.
    Choose(&page, IDC_EXIT_STATUS, kExitError);
    EXPECT_FALSE(page.m_email.IsShown());
    EXPECT_TRUE(Control<wxCheckBox>(&page, IDC_EXIT_REPORT_EVENT)->GetValue());
    Click(&page, IDC_EXIT_CUSTOM);
    ASSERT_TRUE(page.m_custom.IsShown());
    Type(&page.m_custom, IDC_CUSTOM_COMMAND, "/opt/on-error.sh");
    Type(&page.m_custom, IDC_CUSTOM_PARAMETERS, "--job $JOB");
    // None hides the custom panel without forgetting its fields, so a wrong click does not cost
    // the operator the command.
    Click(&page, IDC_EXIT_NONE);
    EXPECT_FALSE(page.m_custom.IsShown());
    Click(&page, IDC_EXIT_CUSTOM);
    EXPECT_EQ(Value(&page.m_custom, IDC_CUSTOM_COMMAND), "/opt/on-error.sh");
    Click(&page, IDC_EXIT_REPORT_EVENT, false);

    Choose(&page, IDC_EXIT_STATUS, kExitAbort);
    // Abort was not touched on the page, so its panel comes from the job: the file list marker,
    // with the mail choice read from "EMAIL".
    ASSERT_TRUE(page.m_file_list.IsShown());
    EXPECT_TRUE(Control<wxRadioButton>(&page.m_file_list, IDC_FILE_LIST_MAIL)->GetValue());
    EXPECT_TRUE(Shown(&page.m_file_list, IDC_FILE_LIST_RECIPIENTS));
    // Not connected: no browsing for the template or the directory.
    EXPECT_FALSE(Enabled(&page.m_file_list, IDC_FILE_LIST_TEMPLATE_BROWSE));
    // Running a command needs no recipients, so their edit disappears. The choice is saved at the
    // end as "execute", in place of "EMAIL".
    Click(&page.m_file_list, IDC_FILE_LIST_EXECUTE);
    EXPECT_FALSE(Shown(&page.m_file_list, IDC_FILE_LIST_RECIPIENTS));
    Type(&page.m_file_list, IDC_FILE_LIST_TEMPLATE, "/t/list.tpl");
    SaveScreenshot(&sheet, "exit_page_file_list");

    Choose(&page, IDC_EXIT_STATUS, kExitSuccess);
    EXPECT_EQ(Value(&page.m_email, IDC_EMAIL_RECIPIENTS), "ops@example.org,dev@example.org");
    // Leaving comes before OK, in the order the sheet uses, and must pass without a message, since
    // no answer is queued.
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(List(handle_, 901), (Strings{"ops@example.org", "dev@example.org"}));
    // Error is not the status on show at this point. Its command and parameters are written all
    // the same, so OnOK saves the stored settings of the other statuses too.
    EXPECT_EQ(Text(handle_, 853), "/opt/on-error.sh");
    EXPECT_EQ(Text(handle_, 854), "--job $JOB");
    EXPECT_EQ(Text(handle_, 1009), "execute");
    EXPECT_EQ(Text(handle_, 1010), "/t/list.tpl");
    EXPECT_EQ(Number(handle_, kKeyEventReportMask), 1);
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(TransferPagesTest, ExitLeavingWarnsWithTheFocusOnTheEmptyField) {
    ui::PropertySheet sheet("Job");
    CExitProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    // One kind of exit action: the radio button that selects it, the panel it brings up, the field
    // there that must not be empty, and the words of the warning.
    struct Case {
        int type;
        CTabPageES* panel;
        int field;
        const char* message;
    };
    const Case cases[] = {
        {IDC_EXIT_EMAIL, &page.m_email, IDC_EMAIL_RECIPIENTS, "Please enter email recipients."},
        {IDC_EXIT_CUSTOM, &page.m_custom, IDC_CUSTOM_COMMAND, "Please enter a custom procedure."},
        {IDC_EXIT_FILE_LIST, &page.m_file_list, IDC_FILE_LIST_TEMPLATE,
         "Please enter file list template file."},
    };
    // The order matters. The file list comes last and stays selected after the loop, and the steps
    // below go on from there.
    for (const Case& c : cases) {
        Click(&page, c.type);
        hook_.AnswerMessageBox(IDOK);
        EXPECT_FALSE(page.OnKillActive()) << c.message;
        ASSERT_FALSE(hook_.messagesShown().empty());
        // Messages pile up in the hook over the whole test, so the newest one is taken.
        EXPECT_EQ(hook_.messagesShown().back().text, c.message);
        EXPECT_EQ(hook_.messagesShown().back().caption, MessageCaption("On Exit Tab"));
        // The field is looked up on the panel and not on the page, and its window must be the one
        // with the focus, so the operator can type at once.
        EXPECT_EQ(wxWindow::FindFocus(), FindDialogItem(c.panel, c.field)) << c.message;
    }
    // With the template filled in, the next empty field is reported. The page asks for one thing
    // at a time.
    Type(&page.m_file_list, IDC_FILE_LIST_TEMPLATE, "/t.tpl");
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(hook_.messagesShown().back().text, "Please enter file list target directory.");
    // An address without an at sign is refused by the panel's own check.
    Click(&page, IDC_EXIT_EMAIL);
    Type(&page.m_email, IDC_EMAIL_RECIPIENTS, "ops.example.org");
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(page.OnKillActive());
    // The refused address is named in the message, which matters when a list holds several.
    EXPECT_TRUE(hook_.messagesShown().back().text.Contains("ops.example.org"));
}

TEST_F(TransferPagesTest, ExitPropagateAllAfterItsQuestionAndViewOnlyStillSwitches) {
    ui::PropertySheet sheet("Job");
    CExitProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    Choose(&page, IDC_EXIT_STATUS, kExitError);
    Click(&page, IDC_EXIT_CUSTOM);
    Type(&page.m_custom, IDC_CUSTOM_COMMAND, "/bin/notify");
    // The question is asked inside the click. Cancel must leave the other statuses as they were,
    // so Success still has no action.
    hook_.AnswerMessageBox(IDCANCEL);
    Click(&page, IDC_EXIT_PROPAGATE);
    EXPECT_EQ(page.m_settings[kExitSuccess].type, kExitNone);
    hook_.AnswerMessageBox(IDOK);
    Click(&page, IDC_EXIT_PROPAGATE);
    EXPECT_EQ(hook_.messagesShown().back().caption, MessageCaption("Exit Page"));
    // The copy is made in the page's settings in memory, and the list below then shows it for
    // Abort. The job is not written, as OnOK is not called.
    EXPECT_EQ(page.m_settings[kExitAbort].command, "/bin/notify");
    Choose(&page, IDC_EXIT_STATUS, kExitAbort);
    EXPECT_TRUE(Control<wxRadioButton>(&page, IDC_EXIT_CUSTOM)->GetValue());

    doc_.m_view_only = 1;
    // Written straight into the job, because the first page never saved. A different command also
    // proves that the view page read the job and not the other page.
    ASSERT_TRUE(conf_set_string_field_by_const(handle_, 853, "/bin/on-error"));
    ui::PropertySheet viewSheet("Job");
    CExitProp view;
    view.SetDocument(&doc_);
    Show(viewSheet, view);
    // The status list stays usable in a view-only page, as it is the one way to see the settings
    // of Error and Abort. The controls that change something are disabled.
    EXPECT_TRUE(Enabled(&view, IDC_EXIT_STATUS));
    EXPECT_FALSE(Enabled(&view, IDC_EXIT_PROPAGATE));
    EXPECT_FALSE(Enabled(&view, IDC_EXIT_CUSTOM));
    Choose(&view, IDC_EXIT_STATUS, kExitError);
    ASSERT_TRUE(view.m_custom.IsShown());
    EXPECT_EQ(Value(&view.m_custom, IDC_CUSTOM_COMMAND), "/bin/on-error");
    EXPECT_FALSE(Writable(&view.m_custom, IDC_CUSTOM_COMMAND));
    // No answer is queued here, so the view-only page has to let go without asking anything.
    EXPECT_TRUE(view.OnKillActive());
}

TEST_F(TransferPagesTest, ExitPageOfARollbackOwnerUsesItsKeysAndLooks) {
    CConfHandleObject edge;
    ASSERT_TRUE(edge.InitRollBackEdge(nullptr, FALSE));
    // The key set decides what a number means. In the job's set the marker is under 851 and the
    // recipients are under 901; in this one the marker is under 801 and the recipients are under
    // 851. Mixing the sets would put addresses where an action is expected.
    ASSERT_TRUE(conf_set_string_field_by_const(edge.GetHandle(), 801, "__MAIL__"));
    FakeExitOwner owner;
    owner.context_.handle = edge.GetHandle();
    owner.context_.keySet = ExitKeySet::EdgeRollback;
    owner.context_.reports = ExitReportVariant::EdgeRollback;
    owner.context_.hideFileList = TRUE;
    owner.context_.hideAttachmentBrowse = TRUE;
    owner.context_.groupCaption = "Edge Exit Properties";
    ui::PropertySheet sheet("Rollback");
    CExitProp page(ExitPageCaption::EdgeExit);
    // The flag is handed on to the owner as edgePage, which the fake records, so the check below
    // proves that the page passed it through.
    page.SetExitOwner(&owner, TRUE);
    Show(sheet, page);
    EXPECT_TRUE(owner.askedForEdge_);
    EXPECT_EQ(page.GetTitle(), "Edge Exit");
    EXPECT_EQ(Control(&page, IDC_EXIT_GROUP)->GetLabel(), "Edge Exit Properties");
    EXPECT_FALSE(Shown(&page, IDC_EXIT_FILE_LIST));
    EXPECT_FALSE(page.m_email.m_browse.IsShown());
    // The report choices of this variant differ from the job's: 0x229 is 0x200 + 0x20 + 8 + 1, so
    // four bits are set, against nine on the job's page.
    EXPECT_EQ(page.m_email.m_reports.GetReportMask(), 0x229u);
    Type(&page.m_email, IDC_EMAIL_RECIPIENTS, "rb@example.org");
    page.OnOK();
    EXPECT_EQ(List(edge.GetHandle(), 851), Strings{"rb@example.org"});
}

TEST_F(TransferPagesTest, ExitStatusStepsWithTheArrowKeysAndBrowsingNeedsTheCenter) {
    // The name is needed for the message at the end, which quotes it. The center itself stays
    // offline, as SetUp left it.
    communication_->m_server = "host-7";
    ui::PropertySheet sheet("Job");
    CExitProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    auto* status = Control<wxComboBox>(&page, IDC_EXIT_STATUS);
    // The page starts on Success, so three presses give Error, Abort and Abort again: the last
    // status holds and the list does not wrap round.
    for (int expected : {kExitError, kExitAbort, kExitAbort}) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        // wxKeyEvent has no setter for the key code, so the public member is written.
        down.m_keyCode = WXK_DOWN;
        down.SetEventObject(status);
        status->GetEventHandler()->ProcessEvent(down);
        EXPECT_EQ(page.m_status, expected);
    }
    Click(&page, IDC_EXIT_FILE_LIST);
    hook_.AnswerMessageBox(IDOK);
    Click(&page.m_file_list, IDC_FILE_LIST_DIRECTORY_BROWSE);
    ASSERT_EQ(MessagesShown().size(), 1u);
    // The expected text goes through the same replacement of words as the page's own, so the check
    // holds whichever words the edition uses.
    EXPECT_EQ(MessagesShown()[0],
              ReplaceTextJ5ToQMT("Center [host-7] is not connected.\nPlease reconnect to center."));
    EXPECT_EQ(hook_.messagesShown()[0].caption, MessageCaption("On Exit File List"));
}

// A page that cannot read its keys says so and closes the sheet.
TEST_F(TransferPagesTest, AFailedReadClosesTheSheetWithThePagesMessage) {
    // A page to build and the message it must give. The pages are made by functions, because a
    // fresh one is needed for each round and their classes differ; the base class pointer is
    // enough to give them the document and show them.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CJobPage>()> make;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"transfer", [] { return std::make_unique<CTransferProp>(); },
         "Error in initializing a job properties.", "Transfer Tab"},
        {"trace", [] { return std::make_unique<CTracProp>(); },
         "Error in initializing a job properties.", "Trace"},
        {"performance", [] { return std::make_unique<CPerformanceProp>(); },
         "Error in retrieving job properties", "Performance Tab"},
        {"exit", [] { return std::make_unique<CExitProp>(); },
         "Error in retrieving job properties\n", "On Exit Tab"},
        {"permissions", [] { return std::make_unique<CPermissionProp>(); },
         "Error in initializing a job properties.", "Permissions Tab"},
        {"unix permissions", [] { return std::make_unique<CPermissionUxProp>(); },
         "Error in initializing a job properties.", "Unix Permissions"},
    };
    // A configuration that was initialised without the fields of a job, so reading a job key from
    // it fails.
    CConfHandleObject empty;
    ASSERT_TRUE(empty.Init());
    // The document lives longer than the local configuration, so the real one is kept here and put
    // back at the end. Otherwise doc_ would be left with a pointer to a destroyed object.
    CConfHandleObject* job = doc_.m_context;
    doc_.m_context = &empty;
    for (const Case& c : cases) {
        // A hook of its own for each round lets the messages be counted from zero. The answer is
        // queued before Show, because the page reads its keys and complains while the sheet is
        // being built.
        ui::ModalHook hook;
        hook.AnswerMessageBox(IDOK);
        ui::PropertySheet sheet("Job");
        std::unique_ptr<CJobPage> page = c.make();
        page->SetDocument(&doc_);
        Show(sheet, *page);
        // The sheet is closed through the event loop and not within Show, so the result is waited
        // for.
        EXPECT_TRUE(RunUntil([&] { return sheet.GetResult() == IDCANCEL; }, 5)) << c.name;
        ASSERT_EQ(hook.messagesShown().size(), 1u) << c.name;
        EXPECT_TRUE(hook.messagesShown()[0].text.StartsWith(c.text)) << c.name;
        EXPECT_EQ(hook.messagesShown()[0].caption, MessageCaption(c.caption)) << c.name;
    }
    doc_.m_context = job;
}

// A permission key that cannot be written cancels the sheet: the job is
// not submitted with part of its permission keys.
TEST_F(TransferPagesTest, WindowsPermissionsWriteFailureCancelsTheSheet) {
    ui::PropertySheet sheet("Job");
    CPermissionProp page;
    page.SetDocument(&doc_);
    // The page loads from the good configuration first, and the empty one is put in afterwards.
    // Loading then works and the writing alone fails, which is the case wanted here.
    Show(sheet, page);
    CConfHandleObject empty;
    ASSERT_TRUE(empty.Init());
    CConfHandleObject* job = doc_.m_context;
    doc_.m_context = &empty;
    // Two messages are expected from one OnOK, so two answers are queued.
    hook_.AnswerMessageBox(IDOK);
    hook_.AnswerMessageBox(IDOK);
    page.OnOK();
    // Put back before the event loop runs again, so that closing the sheet works with the
    // document's real configuration.
    doc_.m_context = job;
    EXPECT_TRUE(RunUntil([&] { return sheet.GetResult() == IDCANCEL; }, 5));
    const std::vector<CString> texts = MessagesShown();
    // The two texts are nearly the same: the first has a space before its line break and the
    // second has none. The order is therefore part of the check.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(
        texts[0].StartsWith(ReplaceTextJ5ToQMT("Error in setting distribution job properties \n")));
    EXPECT_TRUE(
        texts[1].StartsWith(ReplaceTextJ5ToQMT("Error in setting distribution job properties\n")));
}

// ---- Permissions ----

TEST_F(TransferPagesTest, WindowsPermissionsAlternateStreamsByVersionAndUnixTargetLayout) {
    // Type 1 is shown as a ticked box with the fixed name "AFP_Resource", which cannot be edited
    // at this version. The value 3 for the shares ticks both the disk and the special shares box,
    // and is written back as 3.
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyAdsDetectionType, 1));
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyCopyShares, 3));
    Controller(2.010);
    {
        ui::PropertySheet sheet("Job");
        CPermissionProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        EXPECT_TRUE(Control<wxCheckBox>(&page, IDC_ADS_CHECK)->GetValue());
        EXPECT_EQ(Value(&page, IDC_ADS_TEXT), "AFP_Resource");
        EXPECT_FALSE(Writable(&page, IDC_ADS_TEXT));
        EXPECT_TRUE(Control<wxCheckBox>(&page, IDC_DISK_SHARES)->GetValue());
        EXPECT_TRUE(Control<wxCheckBox>(&page, IDC_SPECIAL_SHARES)->GetValue());
        EXPECT_FALSE(Shown(&page, IDC_SET_UNIX_GROUP));
        Click(&page, IDC_PRESERVE_ROOT);
        // Unticking empties the name at once and saves the type as 0.
        Click(&page, IDC_ADS_CHECK, false);
        EXPECT_EQ(Value(&page, IDC_ADS_TEXT), "");
        SaveScreenshot(&sheet, "permission_page_windows");
        page.OnOK();
        EXPECT_EQ(Number(handle_, kKeyAdsDetectionType), 0);
        EXPECT_EQ(Number(handle_, kKeyCopyShares), 3);
        EXPECT_EQ(Number(handle_, kKeyCopyRootSecurity), 1);
    }
    Controller(2.016);
    // The alternate stream controls are hidden for a Unix target, so the page must leave the
    // stored 3 alone. Saving a hidden box as unticked would turn it into 0.
    ASSERT_TRUE(conf_set_int_field_by_const(handle_, kKeyAdsDetectionType, 3));
    doc_.m_target_unix = 1;
    ui::PropertySheet sheet("Job");
    CPermissionProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    for (int id : {IDC_OPTIONS_GROUP, IDC_SHARES_GROUP, IDC_ROOT_GROUP, IDC_ADS_TEXT})
        EXPECT_FALSE(Shown(&page, id)) << id;
    EXPECT_TRUE(Shown(&page, IDC_SET_UNIX_GROUP));
    // With the Windows groups gone, the Unix group moves up to 10 dialog units from the top. Two
    // pixels of rounding are allowed.
    EXPECT_LE(std::abs(Control(&page, IDC_SET_UNIX_GROUP)->GetPosition().y -
                       page.ConvertDialogToPixels(wxPoint(0, 10)).y),
              2);
    // The two root boxes exclude each other.
    Click(&page, IDC_SET_ROOT_PERMISSION);
    EXPECT_TRUE(Enabled(&page, IDC_ROOT_PERMISSION));
    EXPECT_FALSE(Enabled(&page, IDC_FILES_PERMISSION));
    // 8 is not an octal digit, so the mode is refused on leaving the page. 750 has digits from 0
    // to 7 and passes.
    Type(&page, IDC_ROOT_PERMISSION, "800");
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(hook_.messagesShown().back().text, "Invalid permissions format.\n");
    Type(&page, IDC_ROOT_PERMISSION, "750");
    EXPECT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(Text(handle_, kKeyRootPermission), "750");
    EXPECT_EQ(Number(handle_, kKeySetRootPermission), 1);
    // The first page saved this as 1 in the same job, so the second one opened with the root's
    // security preserved. Ticking the root permission cleared it, and the 0 here proves that the
    // two are not saved together.
    EXPECT_EQ(Number(handle_, kKeyCopyRootSecurity), 0);
    EXPECT_EQ(Number(handle_, kKeyAdsDetectionType), 3);
}

TEST_F(TransferPagesTest, UnixPermissionsClicksClearWhatTheyExcludeAndOkClearsIds) {
    doc_.m_target_unix = 1;
    doc_.m_same_platform = 1;
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyPreserveUnixPermission, 1));
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyTransferSuid, 1));
    // The key is set without a name, and the box is expected to read back off because of that.
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyReplicateExtendedAttributes, 1));
    ui::PropertySheet sheet("Job");
    CPermissionUxProp page;
    page.SetDocument(&doc_);
    Show(sheet, page);
    EXPECT_FALSE(Control<wxCheckBox>(&page, IDC_PRESERVE_ATTRIBUTES)->GetValue());
    // The SUID box depends on preserving the permissions, which the job has on.
    EXPECT_TRUE(Enabled(&page, IDC_SUID));
    EXPECT_FALSE(Enabled(&page, IDC_FILES_PERMISSION));
    SaveScreenshot(&sheet, "permission_page_unix");

    // One click sets off a chain: preserving is unticked, which disables the SUID box, and saving
    // then writes 0 for both, although the job had 1 for each.
    Click(&page, IDC_SET_FILES_PERMISSION);
    EXPECT_FALSE(Control<wxCheckBox>(&page, IDC_PRESERVE_UNIX_PERMISSION)->GetValue());
    EXPECT_FALSE(Enabled(&page, IDC_SUID));
    EXPECT_TRUE(Enabled(&page, IDC_FILES_PERMISSION));
    Click(&page, IDC_PRESERVE_ATTRIBUTES);
    Type(&page, IDC_ATTRIBUTE_NAMES, "user.tag, security.selinux");
    page.OnOK();
    EXPECT_EQ(Number(handle_, kKeyTransferSuid), 0);
    EXPECT_EQ(Number(handle_, kKeyPreserveUnixPermission), 0);
    EXPECT_EQ(Number(handle_, kKeySetFilesPermission), 1);
    // "user.tag, security.selinux" is split at the comma and the space is dropped, so the names
    // are stored as two entries.
    EXPECT_EQ(List(handle_, kKeyExtendedAttributeNames), (Strings{"user.tag", "security.selinux"}));
    EXPECT_EQ(Number(handle_, kKeyReplicateExtendedAttributes), 1);
}

// The extended-attributes box says what the job does: ticked with no name
// the sheet's OK is refused with what to type, named it is saved and reads
// back ticked; an old job file with the key set and no name reads back off
// and saves off.
TEST_F(TransferPagesTest, UnixPermissionsExtendedAttributesBoxReadsBackAsSaved) {
    doc_.m_target_unix = 1;
    doc_.m_same_platform = 1;
    ASSERT_TRUE(conf_set_bool_field_by_const(handle_, kKeyReplicateExtendedAttributes, 1));
    // Sends OK to the sheet instead of calling the page's OnOK, because the refusal tested here
    // happens on the sheet's way to closing and would be missed by a direct call.
    auto pressOk = [](ui::PropertySheet& sheet) {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        sheet.GetEventHandler()->ProcessEvent(ok);
    };
    {
        ui::PropertySheet sheet("Job");
        CPermissionUxProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        EXPECT_FALSE(Control<wxCheckBox>(&page, IDC_PRESERVE_ATTRIBUTES)->GetValue());
        Click(&page, IDC_PRESERVE_ATTRIBUTES);
        EXPECT_TRUE(hook_.messagesShown().empty()) << "a click alone is not refused";
        EXPECT_TRUE(Writable(&page, IDC_ATTRIBUTE_NAMES));
        hook_.AnswerMessageBox(IDOK);
        pressOk(sheet);
        // A refused OK leaves the sheet open with no IDOK result, so the same sheet can be
        // corrected and tried again below.
        EXPECT_NE(sheet.GetResult(), IDOK);
        ASSERT_EQ(hook_.messagesShown().size(), 1u);
        EXPECT_EQ(hook_.messagesShown()[0].text, kAttributeNamesMissing);
        EXPECT_EQ(hook_.messagesShown()[0].caption, MessageCaption("Unix Permissions"));
        EXPECT_TRUE(RunUntil(
            [&] { return wxWindow::FindFocus() == FindDialogItem(&page, IDC_ATTRIBUTE_NAMES); }, 5))
            << "the names edit takes the focus";
        SaveScreenshot(&sheet, "permission_page_unix_attributes_refused");
        Type(&page, IDC_ATTRIBUTE_NAMES, "user.vx.colour");
        // No answer is queued for the second try: a further message would show up in the count at
        // the end of the test.
        pressOk(sheet);
        EXPECT_EQ(sheet.GetResult(), IDOK);
    }
    EXPECT_EQ(Number(handle_, kKeyReplicateExtendedAttributes), 1);
    EXPECT_EQ(List(handle_, kKeyExtendedAttributeNames), (Strings{"user.vx.colour"}));
    {
        ui::PropertySheet sheet("Job");
        CPermissionUxProp page;
        page.SetDocument(&doc_);
        Show(sheet, page);
        EXPECT_TRUE(Control<wxCheckBox>(&page, IDC_PRESERVE_ATTRIBUTES)->GetValue());
        EXPECT_EQ(Value(&page, IDC_ATTRIBUTE_NAMES), "user.vx.colour");
        // Unticking empties the names and saves the box off.
        Click(&page, IDC_PRESERVE_ATTRIBUTES, false);
        pressOk(sheet);
        EXPECT_EQ(sheet.GetResult(), IDOK);
    }
    EXPECT_EQ(Number(handle_, kKeyReplicateExtendedAttributes), 0);
    // An empty list and not "(unread)": the names were cleared and the field can still be read.
    EXPECT_EQ(List(handle_, kKeyExtendedAttributeNames), Strings{});
    // Still the one message from the refusal. The hook counts over the whole test, so the later
    // saves passed without a word.
    EXPECT_EQ(hook_.messagesShown().size(), 1u);
}

TEST_F(TransferPagesTest, PermissionPagesForOneEdgeOfADistribution) {
    FakeDistribution distribution;
    distribution.edge_ = TRUE;
    {
        ui::PropertySheet sheet("Distribution");
        CPermissionProp page;
        page.SetDistributionOwner(&distribution);
        Show(sheet, page);
        EXPECT_FALSE(Shown(&page, IDC_PRESERVE_NTFS));
        // Without the NTFS row the group shrinks from 42 dialog units to two thirds of that, 28,
        // give or take two pixels.
        EXPECT_LE(std::abs(Control(&page, IDC_OPTIONS_GROUP)->GetSize().y -
                           page.ConvertDialogToPixels(wxSize(0, 42)).y * 2 / 3),
                  2);
    }
    ui::PropertySheet sheet("Distribution");
    CPermissionUxProp page;
    page.SetDistributionOwner(&distribution);
    Show(sheet, page);
    for (int id : {IDC_PRESERVE_UNIX_PERMISSION, IDC_SUID, IDC_SGID, IDC_OWNERSHIP_GROUP,
                   IDC_ATTRIBUTES_GROUP, IDC_ROOT_GROUP})
        EXPECT_FALSE(Shown(&page, id)) << id;
    // The rows close up: the directory row takes the preserve row's place
    // and the root row follows the file row.
    auto near = [&](int id, int units) {
        return std::abs(Control(&page, id)->GetPosition().y -
                        page.ConvertDialogToPixels(wxPoint(0, units)).y) <= 2;
    };
    // The three rows that remain are 16 units apart: 19, 35 and 51. A gap left by a hidden row
    // would push the later ones off these places.
    EXPECT_TRUE(near(IDC_SET_DIR_PERMISSION, 19));
    EXPECT_TRUE(near(IDC_SET_FILES_PERMISSION, 35));
    EXPECT_TRUE(near(IDC_SET_ROOT_PERMISSION, 51));
    EXPECT_TRUE(Shown(&page, IDC_PRESERVE_ROOT));
}

}  // namespace
