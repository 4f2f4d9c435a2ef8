// The distribution sheet's General, Edge General, Execution and Trace pages
// built from their templates on the X server: ids and texts, enabling by
// version and view, the range checks that keep the page, edge mode, what OK
// writes; the job pages the sheet shares with a replication job, and the
// sheet making every page.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conf_keys.h"
#include "core/jobdef/job_option_pages.h"
#include "core/jobdef/permission_keys.h"
#include "core/jobdef/transfer_page_keys.h"
#include "distributions/doc.h"
#include "distributions/multicast.h"
#include "distributions/pages.h"
#include "distributions/prop_sheet.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/advanced_prop.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/exit_prop.h"
#include "jobdef/files_prop.h"
#include "jobdef/job_stand_ins.h"
#include "jobdef/links_prop.h"
#include "jobdef/new_replication.h"
#include "jobdef/permission_prop.h"
#include "jobdef/purge_prop.h"
#include "jobdef/rollback_prop.h"
#include "jobdef/snapshot_prop.h"
#include "jobdef/transfer_prop.h"
#include "keytables.h"
#include "page_controls.h"
#include "shell/dialog_groups.h"
#include "ui/property_sheet.h"

namespace {

using conftest::Number;
using conftest::Text;
using pagetest::Checked;
using pagetest::Click;
using pagetest::Control;
using pagetest::Enabled;
using pagetest::Label;
using pagetest::Shown;
using pagetest::Type;
using pagetest::Writable;

using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// Loads a distribution document offline with its defaults and lets a test drive one page, or the
// whole sheet, over it. A test first puts keys into the handles and sets the document's flags,
// then shows the page, works the controls, and calls OnKillActive for the checks and OnOK for the
// write. The results are read straight from the same conf handles. Center, EdgeMode and any preset
// keys therefore belong before Show, because the pages take their starting state from the document
// as it is at that time.
class DistributionPagesUiTest : public jobtest::JobDocFixture {
  protected:
    // GTEST_SKIP and the ASSERT macros return from SetUp, so without a display neither the toolkit
    // nor the base fixture is started, and gtest does not run the test body.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        // The load runs offline, and a test stays offline unless it calls Center. That is why the
        // Edge Information test finds its browse button disabled.
        communication_->m_offline = TRUE;
        ASSERT_TRUE(doc_.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
        // Taken after the load, since these are the handles of the contexts that the load has
        // filled.
        sprd_ = doc_.m_sprd_context->GetHandle();
        core_ = doc_.m_core_context->GetHandle();
    }
    // Makes the document look connected to a center of the given version. The number is what the
    // version gates compare: 2.026 still shows the cross platform group and 2.027 hides it.
    void Center(double version) {
        communication_->m_offline = FALSE;
        communication_->m_remoteVersion = version;
    }
    // Turns the document to one edge: a son is made from the core's handle, made current, and the
    // mode flag is set. The position filled in by the allocation has to go along with the object
    // into SetCurrentEdge. The son carries its own handle, so what a page writes there can be told
    // apart from the core.
    void EdgeMode() {
        ConfObjPosition at;
        edge_ = doc_.AllocateNewSonFromCoreHandle("e1", &at);
        ASSERT_NE(edge_, nullptr);
        doc_.SetCurrentEdge(edge_, at);
        doc_.m_edge_mode = 1;
    }
    // The document is set before the sheet is created, because creating the page fills its
    // controls from it. Tests declare the sheet ahead of the page, so the page object is destroyed
    // first, while its parent window still exists. The wait runs the event loop until the window
    // is really on the screen, for geometry, focus and screenshots.
    void Show(ui::PropertySheet& sheet, CDistributionPage& page) {
        page.SetDocument(&doc_);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
    }
    // Gives an empty string when no message was shown, so a StartsWith check fails cleanly instead
    // of reading the back of an empty list.
    CString LastMessage() const {
        auto messages = MessagesShown();
        return messages.empty() ? CString() : messages.back();
    }
    CDistributionDoc doc_;
    // Both handles belong to the contexts in doc_ and are borrowed here. They stand for the
    // distribution's own settings and for the core job's.
    conf_handle* sprd_ = nullptr;
    conf_handle* core_ = nullptr;
    // Stays null until EdgeMode has run. The tests that open the whole sheet keep their edge in a
    // local variable and leave this one alone.
    CConfHandleObject* edge_ = nullptr;
};

// ---- General ----

TEST_F(DistributionPagesUiTest, GeneralTemplateGatesAndWrites) {
    // The last version here that still shows the cross platform group; the next test uses 2.027
    // for the other side of the limit.
    Center(2.026);
    ui::PropertySheet sheet("Distribution");
    CDistributionPropPageGeneral page;
    Show(sheet, page);
    SaveScreenshot(&sheet, "distribution_general_page");
    EXPECT_EQ(page.GetTitle(), "General");
    EXPECT_EQ(Label(&page, IDC_SPRD_UNICAST), "&Unicast");
    EXPECT_EQ(Label(&page, IDC_SPRD_PRE_DOWNLOADS), "&Pre Distribution Downloads...");
    EXPECT_EQ(Label(&page, IDC_SPRD_CROSS_PLATFORM_GROUP), "Cr&oss Platform Indication");
    EXPECT_EQ(Control<wxComboBox>(&page, IDC_SPRD_CROSS_PLATFORM)->GetCount(), 4u);
    EXPECT_TRUE(Shown(&page, IDC_SPRD_CROSS_PLATFORM)) << "an older center asks the user";
    EXPECT_TRUE(Checked(&page, IDC_SPRD_UNICAST));
    EXPECT_TRUE(Checked(&page, IDC_SPRD_ALL_EDGES)) << "the key table's default";
    EXPECT_FALSE(Writable(&page, IDC_SPRD_MINIMUM_EDGES));
    EXPECT_FALSE(Enabled(&page, IDC_SPRD_PRE_DOWNLOADS));

    // The box starts checked, so this click clears it. A minimum count has a meaning only when not
    // all edges are required, and so the field opens now.
    Click(&page, IDC_SPRD_ALL_EDGES);
    EXPECT_TRUE(Writable(&page, IDC_SPRD_MINIMUM_EDGES));
    // Left checked up to OK on purpose: no downloads were entered, and the key is expected to be 0
    // all the same.
    Click(&page, IDC_SPRD_USE_PRE_DOWNLOADS);
    EXPECT_TRUE(Enabled(&page, IDC_SPRD_PRE_DOWNLOADS));
    Click(&page, IDC_SPRD_MULTICAST);
    // Four digits at most: 10000 passes the range but cannot be typed.
    Type(&page, IDC_SPRD_MAX_RETRIES, "9999");
    // The range check applies because All Edges was cleared above. A refusal has three visible
    // parts: OnKillActive returns false, a message names the field's label, and the focus goes
    // back to that field.
    Type(&page, IDC_SPRD_MINIMUM_EDGES, "-5");
    EXPECT_FALSE(page.OnKillActive());
    // The label in this edition's words.
    EXPECT_TRUE(LastMessage().StartsWith("Field: Minimum ")) << LastMessage();
    EXPECT_EQ(wxWindow::FindFocus(), FindDialogItem(&page, IDC_SPRD_MINIMUM_EDGES));
    Type(&page, IDC_SPRD_MINIMUM_EDGES, "3");
    EXPECT_TRUE(Checked(&page, IDC_SPRD_ABORT_EMPTY_SOURCE)) << "continuing is off by default";
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    // Multicast is stored as 0. The page started with Unicast checked, so this value shows that
    // the click reached the key.
    EXPECT_EQ(Number(sprd_, kSprdType), 0);
    EXPECT_EQ(Number(sprd_, kSprdAllEdgesRequired), 0);
    EXPECT_EQ(Number(sprd_, kSprdMinimumNodes), 3);
    EXPECT_EQ(Number(sprd_, kKeyNumberOfRetries), 9999);
    EXPECT_EQ(Number(sprd_, kSprdPerformPdDownload), 0) << "checked, but no downloads";
    // The box says abort while the keys say continue, so a checked box is written as 0. The one
    // box goes to two places, the distribution's key and the core's.
    EXPECT_EQ(Number(sprd_, kSprdContinueOnEmpty), 0);
    EXPECT_EQ(Number(core_, kKeyReplicateOnEmpty), 0);
}

TEST_F(DistributionPagesUiTest, GeneralHidesTheCrossPlatformGroupOfANewCenter) {
    Center(2.027);
    ui::PropertySheet sheet("Distribution");
    CDistributionPropPageGeneral page;
    Show(sheet, page);
    EXPECT_FALSE(Shown(&page, IDC_SPRD_CROSS_PLATFORM_GROUP));
    EXPECT_FALSE(Shown(&page, IDC_SPRD_CROSS_PLATFORM));
}

// A view leaves only the buttons that open read-only dialogs.
TEST_F(DistributionPagesUiTest, GeneralInAViewKeepsOnlyTheDialogButtons) {
    // The stored switch makes the box start checked, and the downloads button depends on the box.
    // Without it the button would be disabled for that reason, and the test would say nothing
    // about views.
    ASSERT_TRUE(conf_set_bool_field_by_const(sprd_, kSprdPerformPdDownload, 1));
    doc_.m_view_only = 1;
    ui::PropertySheet sheet("Distribution");
    CDistributionPropPageGeneral page;
    Show(sheet, page);
    SaveScreenshot(&sheet, "distribution_general_view");
    EXPECT_TRUE(Enabled(&page, IDC_SPRD_PRE_DOWNLOADS));
    EXPECT_TRUE(Enabled(&page, IDC_SPRD_RECOVERY));
    for (int id : {IDC_SPRD_UNICAST, IDC_SPRD_ALL_EDGES, IDC_SPRD_USE_PRE_DOWNLOADS,
                   IDC_SPRD_SUBSET_BROWSE, IDC_SPRD_CROSS_PLATFORM})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    EXPECT_FALSE(Writable(&page, IDC_SPRD_SUBSET_FILE));
    EXPECT_FALSE(Writable(&page, IDC_SPRD_MAX_RETRIES));
}

// ---- Edge General ----

TEST_F(DistributionPagesUiTest, EdgeGeneralFollowsTheRadioAndWritesTheEdge) {
    // The current edge and the mode flag have to be there before the page is shown, because the
    // page writes to the edge's handle in this mode.
    EdgeMode();
    Center(2.027);
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageEdgeGeneral page;
    Show(sheet, page);
    SaveScreenshot(&sheet, "distribution_edge_general_page");
    EXPECT_EQ(page.GetTitle(), "Edge General");
    // Abort and continue each own one option: ignoring missing files goes with abort, retrying
    // failed ones with continue. Choosing one radio button disables the option of the other.
    EXPECT_TRUE(Checked(&page, IDC_EDGE_ABORT_TRANSFER));
    EXPECT_TRUE(Enabled(&page, IDC_EDGE_IGNORE_MISSING));
    EXPECT_FALSE(Enabled(&page, IDC_EDGE_RETRY_FAILED));
    Click(&page, IDC_EDGE_CONTINUE_TRANSFER);
    EXPECT_FALSE(Enabled(&page, IDC_EDGE_IGNORE_MISSING));
    EXPECT_TRUE(Enabled(&page, IDC_EDGE_RETRY_FAILED)) << "a Windows center";
    Click(&page, IDC_EDGE_RETRY_FAILED);
    Click(&page, IDC_EDGE_BACKUP);
    Type(&page, IDC_SPRD_MAX_RETRIES, "12345");
    EXPECT_FALSE(page.OnKillActive()) << "four digits at most";
    Type(&page, IDC_SPRD_MAX_RETRIES, "7");
    ASSERT_TRUE(page.OnKillActive());
    // Remembered just before OK, because the backup choice is written under the same key that the
    // core has. Comparing afterwards shows that the write went to the edge's handle and not to the
    // core's.
    const int coreLogic = Number(core_, kKeyLogic);
    page.OnOK();
    conf_handle* edge = edge_->GetHandle();
    EXPECT_EQ(Number(edge, kKeyLogic), kSynchBackup);
    // Continue is stored as abort 0, and the retry box under it as 1 in a key of its own.
    EXPECT_EQ(Number(edge, kKeyAbortTransfer), 0);
    EXPECT_EQ(Number(edge, kKeyRetryNackLists), 1);
    EXPECT_EQ(Number(edge, kKeyNumberOfRetries), 7);
    EXPECT_EQ(Number(core_, kKeyLogic), coreLogic) << "the core is untouched";
}

// ---- Execution ----

TEST_F(DistributionPagesUiTest, ExecutionInEdgeModeHidesTheDistributionsCommands) {
    // A command stored in advance makes an accidental write visible: if the hidden field were
    // saved as empty text, the last check of this test would fail.
    ASSERT_TRUE(conf_set_string_field_by_const(sprd_, kSprdPreLocalCommand, "/opt/keep.sh"));
    EdgeMode();
    // A timeout above zero is what checks the box and fills the field: 120 gives a checked box
    // with the text 120. The post timeout is not set, so its box is clear and its field disabled.
    ASSERT_TRUE(conf_set_int_field_by_const(edge_->GetHandle(), kKeyPreCommandsTimeout, 120));
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageExecution page;
    Show(sheet, page);
    SaveScreenshot(&sheet, "distribution_execution_edge");
    EXPECT_FALSE(Shown(&page, IDC_EXEC_DISTRIBUTION_GROUP));
    EXPECT_FALSE(Shown(&page, IDC_EXEC_DISTRIBUTION_PRE));
    EXPECT_TRUE(Shown(&page, IDC_EXEC_EDGE_PRE));
    // A hidden window keeps its position and size, so the two groups can still be compared. In the
    // full layout the edge's group would begin below the distribution's group; a top edge above
    // that group's bottom means that it was moved up.
    EXPECT_LT(FindDialogItem(&page, IDC_EXEC_EDGE_GROUP)->GetPosition().y,
              FindDialogItem(&page, IDC_EXEC_DISTRIBUTION_GROUP)->GetPosition().y +
                  FindDialogItem(&page, IDC_EXEC_DISTRIBUTION_GROUP)->GetSize().y)
        << "the edge's group moved into the hidden group's place";
    EXPECT_TRUE(Checked(&page, IDC_EXEC_PRE_TIMEOUT_CHECK));
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_EXEC_PRE_TIMEOUT)->GetValue(), "120");
    EXPECT_FALSE(Enabled(&page, IDC_EXEC_POST_TIMEOUT));

    // The first click checks the box, which makes -1 subject to the range check. The second click
    // clears it, and the same -1 left in the field no longer keeps the page.
    Click(&page, IDC_EXEC_POST_TIMEOUT_CHECK);
    Type(&page, IDC_EXEC_POST_TIMEOUT, "-1");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(LastMessage().StartsWith("Field: Post Commands Timeout")) << LastMessage();
    Click(&page, IDC_EXEC_POST_TIMEOUT_CHECK);  // cleared: neither read nor checked
    Type(&page, IDC_EXEC_EDGE_PRE, "/opt/edge.sh");
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    // A cleared box is stored as 0, whatever text the field still holds.
    EXPECT_EQ(Number(edge_->GetHandle(), kKeyPostCommandsTimeout), 0);
    EXPECT_EQ(Text(edge_->GetHandle(), kKeyPreRemoteCommand), "/opt/edge.sh");
    EXPECT_EQ(Text(sprd_, kSprdPreLocalCommand), "/opt/keep.sh");
}

TEST_F(DistributionPagesUiTest, ExecutionInAViewIsReadOnly) {
    doc_.m_view_only = 1;
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageExecution page;
    Show(sheet, page);
    // Outside edge mode the distribution's commands stay visible in a view; they just cannot be
    // changed.
    EXPECT_TRUE(Shown(&page, IDC_EXEC_DISTRIBUTION_PRE));
    EXPECT_FALSE(Writable(&page, IDC_EXEC_DISTRIBUTION_PRE));
    EXPECT_FALSE(Writable(&page, IDC_EXEC_CENTER_POST));
    EXPECT_FALSE(Enabled(&page, IDC_EXEC_PRE_TIMEOUT_CHECK));
    EXPECT_FALSE(Enabled(&page, IDC_EXEC_POST_TIMEOUT_CHECK));
}

// ---- Trace ----

TEST_F(DistributionPagesUiTest, TraceStageRangeAndEdgeMode) {
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageTrace page;
    Show(sheet, page);
    SaveScreenshot(&sheet, "distribution_trace_page");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_TRACE_SPRD_MASK)->GetValue(), "VX_SPRD");
    // The highest stage is 18: 19 keeps the page and 18 lets it go.
    Type(&page, IDC_TRACE_STAGE, "19");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(LastMessage().Contains("Run to Stage")) << LastMessage();
    Type(&page, IDC_TRACE_STAGE, "18");
    // The two settings end up in different handles: the stage in the distribution, this box as the
    // debug key of the core.
    Click(&page, IDC_TRACE_CORE);
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(Number(sprd_, kSprdStopBeforeStage), 18);
    EXPECT_EQ(Number(core_, kKeyDebug), 1);
}

TEST_F(DistributionPagesUiTest, TraceInEdgeModeLeavesTheDistributionAlone) {
    // A value unlike the default, so that the check after OK can tell whether the key was left
    // alone or written over.
    ASSERT_TRUE(conf_set_int_field_by_const(sprd_, kSprdStopBeforeStage, 5));
    EdgeMode();
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageTrace page;
    Show(sheet, page);
    for (int id : {IDC_TRACE_SPRD, IDC_TRACE_SPRD_MASK, IDC_TRACE_STAGE})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    // The one box that is changed here must reach the edge's key and leave the core's at 0. A page
    // that wrote to the core in edge mode would fail on the second of these checks.
    Click(&page, IDC_TRACE_CST);
    ASSERT_TRUE(page.OnKillActive()) << "a disabled stage is not checked";
    page.OnOK();
    EXPECT_EQ(Number(sprd_, kSprdStopBeforeStage), 5);
    EXPECT_EQ(Number(edge_->GetHandle(), kKeyCstDebug), 1);
    EXPECT_EQ(Number(core_, kKeyCstDebug), 0);
}

// ---- Unicast ----

TEST_F(DistributionPagesUiTest, UnicastEngineGroupsAndCompression) {
    // The two keys disagree on purpose. Engine 0 is stored, yet the express switch decides what
    // the list shows, and it selects entry 1.
    ASSERT_TRUE(conf_set_int_field_by_const(core_, kKeyUnicastEngine, 0));
    ASSERT_TRUE(conf_set_bool_field_by_const(core_, kKeyUseExpressTransfer, 1));
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageUnicast page;
    Show(sheet, page);
    auto* engines = Control<wxComboBox>(&page, IDC_UNI_ENGINE);
    ASSERT_NE(engines, nullptr);
    EXPECT_EQ(engines->GetCount(), 2u);
    EXPECT_EQ(engines->GetSelection(), 1) << "Use Express Transfer picks the local engine";
    // Each engine has its own group of controls. The security box stands for the local engine's
    // group and the compression box for the other's, so one being shown implies that the other is
    // hidden.
    EXPECT_TRUE(Shown(&page, IDC_UNI_MAINTAIN_SECURITY));
    EXPECT_FALSE(Shown(&page, IDC_UNI_COMPRESSION));
    // Either engine's sessions to the edges may go under TLS: the box is
    // there, right under the local engine's group.
    wxWindow* ssl = FindDialogItem(&page, IDC_UNI_SSL);
    wxWindow* security = FindDialogItem(&page, IDC_UNI_MAINTAIN_SECURITY);
    ASSERT_TRUE(Shown(&page, IDC_UNI_SSL));
    EXPECT_GT(ssl->GetPosition().y, security->GetRect().GetBottom());
    // Being below is not enough: less than 40 pixels of gap shows that the box was moved up to the
    // group and did not keep a place further down the page.
    EXPECT_LT(ssl->GetPosition().y - security->GetRect().GetBottom(), 40);
    SaveScreenshot(&sheet, "distribution_unicast_page_express");

    // SetSelection changes a wxComboBox without sending an event, so the page would not notice.
    // The test sends the selection event itself, with the control as its source, as a choice by
    // hand would.
    engines->SetSelection(0);
    wxCommandEvent chosen(wxEVT_COMBOBOX, IDC_UNI_ENGINE);
    chosen.SetEventObject(engines);
    engines->ProcessWindowEvent(chosen);
    SaveScreenshot(&sheet, "distribution_unicast_page");
    EXPECT_FALSE(Shown(&page, IDC_UNI_MAINTAIN_SECURITY));
    EXPECT_TRUE(Shown(&page, IDC_UNI_COMPRESSION));
    EXPECT_TRUE(Shown(&page, IDC_UNI_SSL));
    // The box follows the engine: it now has to stand under the minimum size field, the lowest one
    // compared here, instead of under the security box.
    EXPECT_GT(ssl->GetPosition().y, FindDialogItem(&page, IDC_UNI_MIN_SIZE)->GetRect().GetBottom());
    EXPECT_FALSE(Enabled(&page, IDC_UNI_DO_NOT_COMPRESS_BOX)) << "compression is off";
    // The controls open in steps. Compression enables the exclusion box, and checking that box
    // fills in the default list and makes the field writable.
    Click(&page, IDC_UNI_COMPRESSION);
    EXPECT_TRUE(Enabled(&page, IDC_UNI_DO_NOT_COMPRESS_BOX));
    Click(&page, IDC_UNI_DO_NOT_COMPRESS_BOX);
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_UNI_DO_NOT_COMPRESS)->GetValue(),
              wxString(kDefaultDoNotCompress));
    EXPECT_TRUE(Writable(&page, IDC_UNI_DO_NOT_COMPRESS));

    EXPECT_FALSE(Shown(&page, IDC_UNI_RELATIVE));
    // The choice of a bandwidth limit decides which field is there at all: the relative value with
    // its percent sign is shown and the absolute one stays hidden.
    Click(&page, IDC_UNI_BANDWIDTH_RELATIVE);
    EXPECT_TRUE(Shown(&page, IDC_UNI_RELATIVE));
    EXPECT_TRUE(Shown(&page, IDC_UNI_PERCENT));
    EXPECT_FALSE(Shown(&page, IDC_UNI_ABSOLUTE));
    // Relative is a percentage, so 101 is refused by its range while 40 passes. The bad value is
    // replaced before the streams are tried, otherwise it would be this field that keeps the page
    // a second time.
    Type(&page, IDC_UNI_RELATIVE, "101");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(LastMessage().StartsWith("Field: Relative")) << LastMessage();
    Type(&page, IDC_UNI_RELATIVE, "40");
    Type(&page, IDC_UNI_STREAMS, "0");
    EXPECT_FALSE(page.OnKillActive()) << "one stream at least";
    Type(&page, IDC_UNI_STREAMS, "100");
    ASSERT_TRUE(page.OnKillActive());
    // Clicked after OnKillActive has already accepted the page. The 1 expected below therefore
    // depends on the box being picked up later than that call.
    Click(&page, IDC_UNI_SSL);
    page.OnOK();
    EXPECT_EQ(Number(core_, kKeyUseSsl), 1);
    // The number in the key is not the position in the list: entry 0 is stored as engine 1.
    EXPECT_EQ(Number(core_, kKeyUnicastEngine), 1);
    EXPECT_EQ(Number(core_, kKeyTransferStreams), 100);
    EXPECT_EQ(Text(core_, kKeyCompression), "ap");
    // The limit is split over two keys, the amount as text and its unit beside it: 40 and the
    // percent sign.
    EXPECT_EQ(Text(core_, kKeyBandwidth), "40");
    EXPECT_EQ(Text(core_, kKeyBandwidthUnit), "%");
}

TEST_F(DistributionPagesUiTest, UnicastInAViewIsReadOnly) {
    doc_.m_view_only = 1;
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageUnicast page;
    Show(sheet, page);
    for (int id : {IDC_UNI_ENGINE, IDC_UNI_COMPRESSION, IDC_UNI_BANDWIDTH_NONE, IDC_UNI_SSL})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    EXPECT_FALSE(Writable(&page, IDC_UNI_STREAMS));
}

// A new distribution's edges are reached under TLS when the console reaches
// the center so, as a new job's satellite is; the wizard's box, which starts
// from the same session, is what the person chose.
TEST_F(DistributionPagesUiTest, ANewDistributionTakesTlsFromTheCenterSession) {
    // SetJobWindowParts returns the parts that were installed before. Putting in an empty set and
    // restoring the old one at once is how the test gets at the factory without leaving anything
    // changed.
    JobWindowParts installed = SetJobWindowParts(JobWindowParts{});
    SetJobWindowParts(installed);
    ASSERT_TRUE(installed.newDistribution);
    for (int sessionSsl : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "session ssl " << sessionSsl);
        // Set before the window is made and its defaults are read, since the new document takes
        // its TLS value from the session at that time.
        communication_->m_useSsl = sessionSsl;
        std::unique_ptr<DistributionWindow> window = installed.newDistribution();
        ASSERT_TRUE(window->ReadDefaults());
        // The document is reached through the window, so the window has to live longer than the
        // page. It is declared first in the loop body and thus destroyed last.
        CDistributionDoc* doc = window->Document();
        ASSERT_NE(doc, nullptr);
        ui::PropertySheet sheet("Distribution");
        CDistributionProppageUnicast page;
        page.SetDocument(doc);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
        EXPECT_EQ(Checked(&page, IDC_UNI_SSL), sessionSsl == 1);
        if (sessionSsl == 1) SaveScreenshot(&sheet, "distribution_unicast_new_over_tls");

        WizardResults results;
        // Both answers are applied in both sessions. With TLS in the session the FALSE has to win
        // over the default, and without it the TRUE has to, so neither result can come from the
        // session alone.
        results.useSsl = FALSE;
        ASSERT_TRUE(window->ApplyWizardResults(results, "hub1"));
        EXPECT_EQ(Number(doc->m_core_context->GetHandle(), kKeyUseSsl), 0);
        results.useSsl = TRUE;
        ASSERT_TRUE(window->ApplyWizardResults(results, "hub1"));
        EXPECT_EQ(Number(doc->m_core_context->GetHandle(), kKeyUseSsl), 1);
    }
}

// ---- Multicast ----

void SetLines(conf_handle* handle, int32_t key, std::vector<std::string> lines) {
    std::vector<char*> list;
    for (auto& line : lines) list.push_back(line.data());
    list.push_back(nullptr);
    ASSERT_TRUE(conf_set_ml_string_field_by_const(handle, key, list.data(), nullptr));
}
// Copies a stored list into strings. The pointer starts as null and the loop tests it before
// reading, so a key that yields no list comes back as an empty vector.
std::vector<std::string> Lines(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    conf_get_ml_string_field_by_const(handle, key, &list);
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}
// The marks in the order of the rows. They can be read while the list is disabled, which the
// checks on All Edges depend on.
std::vector<bool> ChecksOf(wxCheckListBox* list) {
    std::vector<bool> checks;
    for (unsigned i = 0; i < list->GetCount(); ++i) checks.push_back(list->IsChecked(i));
    return checks;
}

TEST_F(DistributionPagesUiTest, MulticastParticipantsAndTheComplements) {
    SetLines(sprd_, kSprdDistributionList, {"edge1", "edge2", "edge3"});
    // Participants are matched against the distribution's edges without regard to case, so EDGE1
    // checks the row edge1. The name that is no edge gets no row and is gone from the stored list
    // after OK.
    SetLines(sprd_, kSprdMulticastParticipants, {"EDGE1", "gone"});
    // With this switch off the stored participants count and the list is open. With it on, each
    // row would be checked and the list disabled.
    ASSERT_TRUE(conf_set_bool_field_by_const(sprd_, kSprdAllMulticastParticipants, 0));
    ui::PropertySheet sheet("Distribution");
    CDistributionPropPageMulticast page;
    Show(sheet, page);
    SaveScreenshot(&sheet, "distribution_multicast_page");
    wxCheckListBox* list = page.GetParticipantList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetId(), IDC_MC_PARTICIPANTS);
    EXPECT_EQ(ChecksOf(list), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(list->IsEnabled());
    EXPECT_EQ(Control<wxComboBox>(&page, IDC_MC_ENGINE)->GetString(0), kMulticastEngineText);
    ASSERT_NE(page.GetEnginePanel(), nullptr);
    EXPECT_TRUE(page.GetEnginePanel()->IsShown()) << "engine 0 shows its panel";
    // The page says that its settings change nothing here, where the whole
    // note can be read.
    auto* note = dynamic_cast<wxStaticText*>(page.FindWindow(IDC_MC_UNICAST_NOTE));
    ASSERT_NE(note, nullptr);
    wxString said = note->GetLabel();
    // The label carries line breaks where the note was wrapped to the page's width. Turning them
    // back into spaces makes it comparable with the unwrapped text.
    said.Replace("\n", " ");
    EXPECT_EQ(said.ToStdString(), kUnicastNoteText);
    // The note has to lie wholly within the visible page and below the engine panel, so a longer
    // text or a taller panel fails here.
    EXPECT_LE(note->GetRect().GetBottom(), page.GetClientSize().y);
    EXPECT_GE(note->GetRect().GetTop(), page.GetEnginePanel()->GetRect().GetBottom());

    // Setting All Edges checks each row and disables the list.
    Click(&page, IDC_MC_ALL_EDGES);
    EXPECT_EQ(ChecksOf(list), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(list->IsEnabled());
    Click(&page, IDC_MC_EDGE_COMPLEMENT);  // on by default: now clear
    Click(&page, IDC_MC_ALL_EDGES);        // clear: the complement comes back
    EXPECT_TRUE(list->IsEnabled());
    EXPECT_TRUE(Checked(&page, IDC_MC_EDGE_COMPLEMENT));
    // Check changes a row without sending an event. The page therefore has to read the marks from
    // the list itself when it needs them.
    list->Check(1, false);
    list->Check(2, false);
    Click(&page, IDC_MC_EDGE_COMPLEMENT);  // clear: All Edges is set, as clicking it does
    EXPECT_TRUE(Checked(&page, IDC_MC_ALL_EDGES));
    EXPECT_EQ(ChecksOf(list), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(list->IsEnabled());
    // Clearing All Edges opens the list again but leaves the three marks set. Removing row 1 then
    // gives edge1 and edge3, which is what is expected in the key after OK.
    Click(&page, IDC_MC_ALL_EDGES);
    list->Check(1, false);

    // The lower limit of the quorum: 0 is refused and 1 passes. The wait is tried at its upper
    // limit in the same way, with 101 and then 100.
    Type(&page, IDC_MC_FILE_QUORUM, "0");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(LastMessage().StartsWith("Field: File Quorum")) << LastMessage();
    Type(&page, IDC_MC_FILE_QUORUM, "1");
    Type(&page, IDC_MC_MAXIMIZE_WAIT, "101");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(LastMessage().StartsWith("Field: Wait To Maximize")) << LastMessage();
    Type(&page, IDC_MC_MAXIMIZE_WAIT, "100");
    // The group field is a child of the engine panel, so the panel and not the page is given as
    // its parent. The panel copies the text into m_values with the change, before any
    // OnKillActive.
    Type(page.GetEnginePanel(), IDC_MCE_GROUP, "239.1.2.3");
    EXPECT_EQ(page.GetEnginePanel()->m_values.group, L"239.1.2.3") << "taken in at once";
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    // The names are written as the distribution's list spells them: edge1 in small letters,
    // although EDGE1 was stored.
    EXPECT_EQ(Lines(sprd_, kSprdMulticastParticipants),
              (std::vector<std::string>{"edge1", "edge3"}));
    EXPECT_EQ(Number(sprd_, kSprdAllMulticastParticipants), 0);
    EXPECT_EQ(Number(sprd_, kSprdFileQuorum), 1);
    EXPECT_EQ(Number(sprd_, kSprdMaximizeWait), 100);
    EXPECT_EQ(Text(sprd_, kSprdMulticastGroup), "239.1.2.3");
}

TEST_F(DistributionPagesUiTest, MulticastPanelHiddenForAnotherEngineStillWrites) {
    // The panel belongs to engine 0. Any setting that reaches the keys in this test passes through
    // a panel the operator does not see.
    ASSERT_TRUE(conf_set_int_field_by_const(sprd_, kSprdMulticastEngine, 1));
    ASSERT_TRUE(conf_set_int_field_by_const(sprd_, kSprdRateStyle, kRateAbsolute));
    // Differs in case from the spelling the page writes, so it matches no entry and the selection
    // falls to the first one. On OK that entry is written: the key ends as MBSec while the number
    // 75 is kept.
    ASSERT_TRUE(conf_set_string_field_by_const(sprd_, kSprdRateUnits, "kbsec"));
    ASSERT_TRUE(conf_set_string_field_by_const(sprd_, kSprdRate, "75"));
    ui::PropertySheet sheet("Distribution");
    CDistributionPropPageMulticast page;
    Show(sheet, page);
    CMulticastEngineVantorix* panel = page.GetEnginePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(Control<wxComboBox>(panel, IDC_MCE_UNITS)->GetSelection(), 0)
        << "units compare exactly";
    EXPECT_TRUE(Shown(panel, IDC_MCE_RATE));
    EXPECT_FALSE(Shown(panel, IDC_MCE_RATE_TEXT));
    // Going to no limit and back hides the field and shows it again. The 75 survives because it is
    // held in m_values and not just in the control.
    Click(panel, IDC_MCE_RATE_NONE);
    EXPECT_FALSE(Shown(panel, IDC_MCE_RATE));
    EXPECT_EQ(panel->m_values.absoluteRate, 75) << "the value stays in the members";
    Click(panel, IDC_MCE_RATE_ABSOLUTE);
    // OK is called with no OnKillActive before it, so the values written are those the panel
    // already holds.
    page.OnOK();
    EXPECT_EQ(Text(sprd_, kSprdRate), "75");
    EXPECT_EQ(Text(sprd_, kSprdRateUnits), "MBSec");
    EXPECT_EQ(Number(sprd_, kSprdMulticastEngine), 1);
}

TEST_F(DistributionPagesUiTest, MulticastInAViewKeepsTheListWhileAllEdgesIsClear) {
    SetLines(sprd_, kSprdDistributionList, {"edge1"});
    // Clear, so that the list stays enabled: even in a view it follows All Edges, while the boxes
    // around it are closed.
    ASSERT_TRUE(conf_set_bool_field_by_const(sprd_, kSprdAllMulticastParticipants, 0));
    // The packing button needs this switch, just as the downloads button on the General page needs
    // its own.
    ASSERT_TRUE(conf_set_bool_field_by_const(sprd_, kSprdPackFiles, 1));
    doc_.m_view_only = 1;
    ui::PropertySheet sheet("Distribution");
    CDistributionPropPageMulticast page;
    Show(sheet, page);
    EXPECT_TRUE(page.GetParticipantList()->IsEnabled());
    EXPECT_TRUE(Enabled(&page, IDC_MC_PACKING));
    for (int id : {IDC_MC_ALL_EDGES, IDC_MC_EDGE_COMPLEMENT, IDC_MC_USE_PACKING, IDC_MC_ENGINE})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    EXPECT_FALSE(Writable(&page, IDC_MC_TTL));
    EXPECT_FALSE(Writable(page.GetEnginePanel(), IDC_MCE_GROUP));
    EXPECT_FALSE(Enabled(page.GetEnginePanel(), IDC_MCE_RATE_NONE));
}

// Packing: the ranges name their labels; a view shows only "&Close".
TEST_F(DistributionPagesUiTest, PackingRangesAndView) {
    CMulticastPackingDlg dialog;
    // Valid starting values put in before the template is built, so that each refusal below comes
    // from the one field that was changed.
    dialog.m_total_size = 7;
    dialog.m_packet_size = 64512;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(dialog.GetTitle(), "Packing Files");
    EXPECT_FALSE(Shown(&dialog, IDC_PACK_ENCRYPT));
    Type(&dialog, IDC_PACK_PACKET, "64511");
    // The dialog stands alone here, without a sheet to leave, so UpdateData is called directly. It
    // reads the controls, runs the range checks and returns false on the first refusal.
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    EXPECT_TRUE(LastMessage().StartsWith("Field: Max Packet Size")) << LastMessage();
    // The lowest packet size let through. With it back in place the second refusal can name the
    // total, where 4097 is above the range.
    Type(&dialog, IDC_PACK_PACKET, "64512");
    Type(&dialog, IDC_PACK_TOTAL, "4097");
    EXPECT_FALSE(dialog.UpdateData(TRUE)) << "four digits fit, the range refuses";
    EXPECT_TRUE(LastMessage().StartsWith("Field: Packed Max Total Files Size")) << LastMessage();

    // A second dialog, because the view flag has to be set before the controls are created. In a
    // view OK is hidden, and the cancel button remains with a new label as the one way out.
    CMulticastPackingDlg view;
    view.m_view_only = TRUE;
    ASSERT_TRUE(view.CreateFromTemplate());
    EXPECT_FALSE(Shown(&view, IDOK));
    EXPECT_EQ(Label(&view, IDCANCEL), "&Close");
    EXPECT_FALSE(Enabled(&view, IDC_PACK_COMPRESS));
    EXPECT_FALSE(Writable(&view, IDC_PACK_TOTAL));
}

// ---- Edge Information ----

TEST_F(DistributionPagesUiTest, EdgeInformationReloadsAndWritesTheEdge) {
    EdgeMode();
    conf_handle* edge = edge_->GetHandle();
    // Stored before the page is shown, to have something that differs from the typed text when the
    // page reloads.
    ASSERT_TRUE(conf_set_string_field_by_const(edge, kKeyEdgeUserName, "stored"));
    ASSERT_TRUE(conf_set_string_field_by_const(edge, kKeyEdgeTargetDir, "/srv/e1"));
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageEdgeInfo page;
    Show(sheet, page);
    SaveScreenshot(&sheet, "distribution_edge_info_page");
    EXPECT_EQ(Label(&page, IDC_EDGE_INFO_NAME), "e1");
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_EDGE_INFO_USER)->GetValue(), "stored");
    // The style makes the text control show placeholders in place of the characters typed.
    EXPECT_TRUE(FindDialogItem(&page, IDC_EDGE_INFO_PASSWORD)->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(Enabled(&page, IDC_EDGE_INFO_BROWSE)) << "offline";

    Type(&page, IDC_EDGE_INFO_USER, "typed");
    // Activating the page loads it from the edge again and drops text that was not yet written.
    // The whole-sheet test below has to take care of this too.
    page.OnSetActive();
    EXPECT_EQ(Control<wxTextCtrl>(&page, IDC_EDGE_INFO_USER)->GetValue(), "stored")
        << "an activation shows what the edge holds";
    Type(&page, IDC_EDGE_INFO_USER, "ops");
    Type(&page, IDC_EDGE_INFO_PASSWORD, "s3cret");
    Type(&page, IDC_EDGE_INFO_TARGET, "/srv/new");
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(Text(edge, kKeyEdgeUserName), "ops");
    EXPECT_EQ(Text(edge, kKeyEdgePassword), "s3cret");
    EXPECT_EQ(Text(edge, kKeyEdgeTargetDir), "/srv/new");
    // The password may not turn up in any message, so the complete list is searched and not just
    // the newest one.
    for (const CString& message : MessagesShown()) EXPECT_FALSE(message.Contains("s3cret"));
}

TEST_F(DistributionPagesUiTest, EdgeInformationInAViewAndWithoutAnEdge) {
    EdgeMode();
    doc_.m_view_only = 1;
    {
        ui::PropertySheet sheet("Distribution");
        CDistributionProppageEdgeInfo page;
        Show(sheet, page);
        for (int id : {IDC_EDGE_INFO_USER, IDC_EDGE_INFO_PASSWORD, IDC_EDGE_INFO_DOMAIN,
                       IDC_EDGE_INFO_TARGET})
            EXPECT_FALSE(Writable(&page, id)) << id;
        EXPECT_FALSE(Enabled(&page, IDC_EDGE_INFO_BROWSE));
    }
    // No edge is given as a null object together with the end of the edge list, while the mode
    // flag stays on. The page still appears, and reports what it could not find by name.
    doc_.SetCurrentEdge(nullptr, doc_.EdgeList().end());
    ui::PropertySheet sheet("Distribution");
    CDistributionProppageEdgeInfo page;
    Show(sheet, page);
    // The page's name in this edition's words.
    EXPECT_TRUE(LastMessage().StartsWith("Error in initializing \"")) << LastMessage();
    EXPECT_TRUE(LastMessage().Contains("selected_son_object")) << LastMessage();
}

// ---- Through the sheet, saved and read back ----

// Shows the page on the sheet, so that it starts; the previous page is
// left as the operator leaves it.
// The sheet on the screen as it is, saved under the name.
void Picture(CDistributionPropSheet& sheet, const char* name) {
    sheet.Show();
    ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
    // The condition is never true, so this simply runs the event loop for 0.3 seconds and lets the
    // window finish painting before the picture is taken.
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(&sheet, name);
}

// SetActivePage takes an index, and a page's index changes with edge mode and the kind of center,
// so the page is looked up by its pointer. If the page being left refuses, or the page is not on
// the sheet, the expectation fails, but the pointer is returned all the same.
ui::PropertyPage* Visit(CDistributionPropSheet& sheet, DistributionPage which) {
    ui::PropertyPage* page = sheet.GetPageOf(which);
    bool shown = false;
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
        if (sheet.GetPage(i) == page) shown = sheet.SetActivePage(i);
    }
    EXPECT_TRUE(shown);
    return page;
}

TEST_F(DistributionPagesUiTest, ADistributionEditedThroughThePagesReadsBack) {
    // Set before the sheet adds its pages. The two tests that need the Trace page write this
    // value, and the job pages test, which does not visit that page, does without it.
    const int32_t trace = 1;
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "TraceFlag", REG_DWORD, &trace,
                                    sizeof trace, REG_ROOT_LOCAL_MACHINE, 0),
              1);
    SetLines(sprd_, kSprdDistributionList, {"e1", "e2"});
    // The position is kept along with the edge, since SetCurrentEdge asks for both when the second
    // sheet is opened.
    ConfObjPosition at;
    CConfHandleObject* e1 = doc_.AllocateNewSonFromCoreHandle("e1", &at);
    ASSERT_NE(e1, nullptr);
    // As the definition dialog makes an edge: an upload to its node.
    constexpr int32_t kIsUpload = 51, kRemoteNode = 54;
    ASSERT_TRUE(conf_set_bool_field_by_const(e1->GetHandle(), kIsUpload, 1));
    ASSERT_TRUE(conf_set_string_field_by_const(e1->GetHandle(), kRemoteNode, "e1"));
    {
        CDistributionPropSheet sheet("Distribution Job Definition");
        // The sheet needs this order: the document first, then the pages chosen from it, then the
        // window that shows them.
        ASSERT_TRUE(sheet.InitializeProperties(150, &doc_));
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        wxWindow* page = Visit(sheet, DistributionPage::General);
        Click(page, IDC_SPRD_MULTICAST);
        Click(page, IDC_SPRD_ALL_EDGES);
        Type(page, IDC_SPRD_MINIMUM_EDGES, "2");
        Type(page, IDC_SPRD_MAX_RETRIES, "5");
        page = Visit(sheet, DistributionPage::EdgeGeneral);
        Click(page, IDC_EDGE_BACKUP);
        page = Visit(sheet, DistributionPage::Unicast);
        Click(page, IDC_UNI_COMPRESSION);
        page = Visit(sheet, DistributionPage::Multicast);
        Type(page, IDC_MC_TTL, "64");
        page = Visit(sheet, DistributionPage::Execution);
        Type(page, IDC_EXEC_CENTER_PRE, "/opt/pre.sh");
        Type(page, IDC_EXEC_DISTRIBUTION_POST, "/opt/after.sh");
        page = Visit(sheet, DistributionPage::Trace);
        Type(page, IDC_TRACE_STAGE, "7");
        // Leaving Trace sends its stage through the page's own check, as for the pages before it,
        // so OK does not find an unchecked page in front.
        Visit(sheet, DistributionPage::General);
        sheet.OnOK();
    }
    doc_.SetCurrentEdge(e1, at);
    doc_.m_edge_mode = 1;
    {
        CDistributionPropSheet sheet("Edges Override - e1");
        // The mode is held twice, in the document for the pages and in the sheet for the choice of
        // pages, and both have to agree.
        sheet.m_edge_mode = 1;
        ASSERT_TRUE(sheet.InitializeProperties(150, &doc_));
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        wxWindow* page = Visit(sheet, DistributionPage::EdgeInformation);
        Type(page, IDC_EDGE_INFO_USER, "ops");
        Type(page, IDC_EDGE_INFO_TARGET, "/srv/e1");
        page = Visit(sheet, DistributionPage::EdgeGeneral);
        Click(page, IDC_EDGE_PURGE);
        page = Visit(sheet, DistributionPage::Execution);
        Type(page, IDC_EXEC_EDGE_PRE, "/opt/e1.sh");
        // Not back to Edge Information: showing it again reloads the edge.
        sheet.OnOK();
    }
    doc_.m_edge_mode = 0;
    // The message after the arrows is evaluated only when the check fails, so front is not called
    // on an empty list.
    EXPECT_TRUE(MessagesShown().empty()) << MessagesShown().front();

    // The distribution's files are written under the J5 installation.
    const std::string j5 = dir_.file("J5");
    // The root has to be registered and its temp directory has to exist before the write, which
    // puts the files below it and returns their directory in written.
    SetText("SOFTWARE\\Vantorix\\J5", "RootDir", j5);
    std::filesystem::create_directories(j5 + "/temp");
    CString written;
    ASSERT_TRUE(doc_.WriteDataToDir(nullptr, written, TRUE)) << LastMessage();
    // A fresh document, so the values below come from the files and not from what the pages left
    // in memory.
    CDistributionDoc back;
    ASSERT_TRUE(back.GetDataFromDir(written, TRUE, TRUE, TRUE));
    conf_handle* sprd = back.m_sprd_context->GetHandle();
    conf_handle* core = back.m_core_context->GetHandle();
    DistributionGeneralValues general;
    ASSERT_TRUE(ReadDistributionGeneral(sprd, general));
    EXPECT_EQ(general.kind, kDistributionMulticast);
    EXPECT_EQ(general.allEdgesRequired, 0);
    EXPECT_EQ(general.minimumEdges, 2);
    EXPECT_EQ(general.maxRetries, 5);
    GeneralPageValues coreGeneral;
    // The core is read with the edge's reader, since both keep these settings under the same keys.
    // Backup here and purge on the edge further down show that the two sheets did not write into
    // each other.
    ASSERT_TRUE(ReadEdgeGeneral(core, coreGeneral));
    EXPECT_EQ(coreGeneral.logic, kSynchBackup);
    EXPECT_EQ(Text(core, kKeyCompression), "ap");
    EXPECT_EQ(Number(sprd, kSprdTimeToLive), 64);
    // Commands are split by owner: the center's goes to the core, the distribution's to the
    // distribution's handle and the edge's to the edge's own handle.
    EXPECT_EQ(Text(core, kKeyPreLocalCommand), "/opt/pre.sh");
    EXPECT_EQ(Text(sprd, kSprdPostRemoteCommand), "/opt/after.sh");
    EXPECT_EQ(Number(sprd, kSprdStopBeforeStage), 7);

    CConfHandleObject* edge = back.FindObjectInList(back.EdgeList(), "e1", nullptr);
    ASSERT_NE(edge, nullptr);
    EdgeInfoValues info;
    ASSERT_TRUE(ReadEdgeInfo(edge->GetHandle(), info));
    EXPECT_EQ(info.user, L"ops");
    EXPECT_EQ(info.targetDirectory, L"/srv/e1");
    GeneralPageValues edgeGeneral;
    ASSERT_TRUE(ReadEdgeGeneral(edge->GetHandle(), edgeGeneral));
    EXPECT_EQ(edgeGeneral.logic, kSynchPurgeOnly);
    EXPECT_EQ(Text(edge->GetHandle(), kKeyPreRemoteCommand), "/opt/e1.sh");
    std::filesystem::remove_all(written.ToStdString());
}

// The pages the sheet shares with a replication job, filled on the screen:
// on the core the core job's settings, the distribution's own exit commands
// and its rollback switch; on an edge that edge's alone.
TEST_F(DistributionPagesUiTest, TheJobPagesWriteTheCoreTheEdgeAndTheDistribution) {
    // Brings in the Unix permission page and the Links page in place of the plain permission page;
    // the test fills both on the core sheet.
    doc_.m_controller_unix = 1;
    SetLines(sprd_, kSprdDistributionList, {"e1"});
    ConfObjPosition at;
    CConfHandleObject* e1 = doc_.AllocateNewSonFromCoreHandle("e1", &at);
    ASSERT_NE(e1, nullptr);
    constexpr int32_t kIsUpload = 51, kRemoteNode = 54;
    ASSERT_TRUE(conf_set_bool_field_by_const(e1->GetHandle(), kIsUpload, 1));
    ASSERT_TRUE(conf_set_string_field_by_const(e1->GetHandle(), kRemoteNode, "e1"));
    // Both exit pages are of one class and differ by their place on the sheet. The custom choice
    // is clicked first, and the command is typed into the nested window m_custom, which holds that
    // field.
    auto customExit = [&](CDistributionPropSheet& sheet, DistributionPage which,
                          const char* command) {
        auto* exit = dynamic_cast<CExitProp*>(Visit(sheet, which));
        ASSERT_NE(exit, nullptr);
        Click(exit, IDC_EXIT_CUSTOM);
        Type(&exit->m_custom, IDC_CUSTOM_COMMAND, command);
    };
    {
        CDistributionPropSheet sheet("Distribution Job Definition");
        ASSERT_TRUE(sheet.InitializeProperties(150, &doc_));
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        wxWindow* page = Visit(sheet, DistributionPage::Rollback);
        Click(page, IDC_ROLLBACK_ENABLE);
        Type(page, IDC_RECORDING_DIRECTORY, "/var/recordings");
        page = Visit(sheet, DistributionPage::Transfer);
        Click(page, IDC_OVERWRITE_AFTER_COMPLETION);
        page = Visit(sheet, DistributionPage::PermissionUx);
        // On the core sheet the four preserve and set boxes are offered. The edge sheet below has
        // to hide the first of them.
        for (int id : {IDC_PRESERVE_UNIX_PERMISSION, IDC_PRESERVE_OWNERSHIP,
                       IDC_PRESERVE_ATTRIBUTES, IDC_SET_DIR_PERMISSION})
            EXPECT_TRUE(Shown(page, id) && Enabled(page, id)) << id;
        Click(page, IDC_PRESERVE_UNIX_PERMISSION);
        Click(page, IDC_PRESERVE_OWNERSHIP);
        // The two preserve choices open the fields that depend on them, so this checks the link
        // between the controls before anything is saved.
        EXPECT_TRUE(Enabled(page, IDC_SUID) && Enabled(page, IDC_UID));
        page = Visit(sheet, DistributionPage::Links);
        EXPECT_TRUE(Enabled(page, IDC_FILE_LINKS_CREATE) &&
                    Enabled(page, IDC_DIRECTORY_LINKS_CREATE));
        Click(page, IDC_FILE_LINKS_CREATE);
        Click(page, IDC_DIRECTORY_LINKS_CREATE);
        customExit(sheet, DistributionPage::FirstExit, "/opt/center-exit.sh");
        customExit(sheet, DistributionPage::SecondExit, "/opt/edge-exit.sh");
        page = Visit(sheet, DistributionPage::Purge);
        Click(page, IDC_SUCCESS_NEVER);
        page = Visit(sheet, DistributionPage::Advanced);
        Type(page, IDC_GENERAL_CONNECT, "77");
        Picture(sheet, "distribution_sheet_advanced_core");
        sheet.OnOK();
    }
    doc_.SetCurrentEdge(e1, at);
    doc_.m_edge_mode = 1;
    {
        CDistributionPropSheet sheet("Edges Override - e1");
        sheet.m_edge_mode = 1;
        ASSERT_TRUE(sheet.InitializeProperties(150, &doc_));
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        wxWindow* page = Visit(sheet, DistributionPage::Advanced);
        // A click toggles, so the box is clicked only if it is clear. The test does not depend on
        // the default; the port fields are typed into after that.
        if (!Checked(page, IDC_USE_ALTERNATE_PORTS)) Click(page, IDC_USE_ALTERNATE_PORTS);
        Type(page, IDC_INFO_PORT, "4101");
        Type(page, IDC_DATA_PORT, "4102");
        Picture(sheet, "distribution_sheet_advanced_edge");
        // On one edge the page keeps only the permissions it sets.
        page = Visit(sheet, DistributionPage::PermissionUx);
        EXPECT_FALSE(Shown(page, IDC_PRESERVE_UNIX_PERMISSION));
        ASSERT_TRUE(Shown(page, IDC_SET_FILES_PERMISSION) &&
                    Enabled(page, IDC_SET_FILES_PERMISSION));
        // The box has to be checked before its permission field can be written, which the next
        // line confirms.
        Click(page, IDC_SET_FILES_PERMISSION);
        ASSERT_TRUE(Writable(page, IDC_FILES_PERMISSION));
        Type(page, IDC_FILES_PERMISSION, "640");
        customExit(sheet, DistributionPage::FirstExit, "/opt/e1-exit.sh");
        sheet.OnOK();
    }
    doc_.m_edge_mode = 0;
    EXPECT_TRUE(MessagesShown().empty()) << MessagesShown().front();

    const std::string j5 = dir_.file("J5");
    SetText("SOFTWARE\\Vantorix\\J5", "RootDir", j5);
    std::filesystem::create_directories(j5 + "/temp");
    CString written;
    ASSERT_TRUE(doc_.WriteDataToDir(nullptr, written, TRUE)) << LastMessage();
    CDistributionDoc back;
    ASSERT_TRUE(back.GetDataFromDir(written, TRUE, TRUE, TRUE));
    // The files can go at once: the document has been read, and the checks below use what it holds
    // in memory.
    std::filesystem::remove_all(written.ToStdString());
    conf_handle* sprd = back.m_sprd_context->GetHandle();
    conf_handle* core = back.m_core_context->GetHandle();
    CConfHandleObject* edge = back.FindObjectInList(back.EdgeList(), "e1", nullptr);
    ASSERT_NE(edge, nullptr);
    // The same exit page writes to different places. On the core sheet the first exit goes to the
    // distribution under 551 and the second to the core under 851; on the edge sheet the first
    // goes to the edge under 851.
    constexpr int32_t kJobExitSuccess = 851, kSprdExitSuccess = 551;

    // One click on the rollback box sets two switches, this one in the distribution and the
    // enabled value in the core that is read next.
    EXPECT_EQ(Number(sprd, kKeyDistributionRollbackEnabled), 1);
    EXPECT_EQ(Text(sprd, kSprdExitSuccess), "/opt/center-exit.sh");
    RollbackValues rollback;
    ASSERT_TRUE(ReadRollbackKeys(core, rollback));
    EXPECT_EQ(rollback.enabled, 1);
    EXPECT_EQ(rollback.directory, L"/var/recordings");
    EXPECT_EQ(Number(core, kKeyOverrideAfterCompletion), 1);
    EXPECT_EQ(Number(core, kKeyPreserveUnixPermission), 1);
    EXPECT_EQ(Number(core, kKeyPreserveUnixOwnership), 1);
    LinksValues links;
    ASSERT_TRUE(ReadLinksKeys(core, FALSE, links));
    EXPECT_EQ(links.files, kLinkCreate);
    EXPECT_EQ(links.directories, kLinkCreate);
    EXPECT_EQ(Text(core, kJobExitSuccess), "/opt/edge-exit.sh");
    // Choosing never is stored as -1, not as 0.
    EXPECT_EQ(Number(core, kKeyPurgeSuccess), -1);
    EXPECT_EQ(Number(core, kKeyGeneralConnectTimeout), 77);
    // The alternate ports were set on the edge sheet alone, so the core still has them off while
    // the edge has them on with 4101 and 4102.
    EXPECT_EQ(Number(core, kKeyUseAlternatePorts), 0);

    // The edge was made before the core changed: only its own page's
    // values differ from what it started with.
    conf_handle* own = edge->GetHandle();
    EXPECT_EQ(Number(own, kKeyUseAlternatePorts), 1);
    EXPECT_EQ(Number(own, kKeySatelliteInfoPort), 4101);
    EXPECT_EQ(Number(own, kKeySatelliteDataPort), 4102);
    EXPECT_EQ(Number(own, kKeySetFilesPermission), 1);
    EXPECT_EQ(Text(own, kKeyFilesPermission), "640");
    EXPECT_EQ(Number(own, kKeyPreserveUnixOwnership), 0);
    EXPECT_EQ(Text(own, kJobExitSuccess), "/opt/e1-exit.sh");
    EXPECT_NE(Number(own, kKeyGeneralConnectTimeout), 77);
}

// ---- The sheet ----

// Every page of either sheet is the real page of its kind, and shows
// itself without a message; the metabase page's place holds the empty page
// with the center's reason when the center has no metabase.
TEST_F(DistributionPagesUiTest, TheSheetMakesEveryPage) {
    const int32_t trace = 1;
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "TraceFlag", REG_DWORD, &trace,
                                    sizeof trace, REG_ROOT_LOCAL_MACHINE, 0),
              1);
    using P = DistributionPage;
    // Names the class of a page so that a whole sheet can be compared as a list of words. The
    // first cast that fits decides, so a class derived from another one listed here has to be
    // tested before its base. A page of no listed class gives a word that no row expects.
    auto kindOf = [](ui::PropertyPage* page) -> std::string {
        if (dynamic_cast<CDistributionPropPageGeneral*>(page)) return "general";
        if (dynamic_cast<CDistributionProppageEdgeGeneral*>(page)) return "edge general";
        if (dynamic_cast<CDistributionProppageEdgeInfo*>(page)) return "edge information";
        if (dynamic_cast<CDistributionProppageExecution*>(page)) return "execution";
        if (dynamic_cast<CDistributionProppageTrace*>(page)) return "trace";
        if (dynamic_cast<CDistributionProppageUnicast*>(page)) return "unicast";
        if (dynamic_cast<CDistributionPropPageMulticast*>(page)) return "multicast";
        if (dynamic_cast<CFilesProp*>(page)) return "files";
        if (dynamic_cast<CEmptyProp*>(page)) return "empty";
        if (dynamic_cast<CRollbackProp*>(page)) return "rollback";
        if (dynamic_cast<CTransferProp*>(page)) return "transfer";
        if (dynamic_cast<CSnapshotProp*>(page)) return "snapshot";
        if (dynamic_cast<CPermissionUxProp*>(page)) return "unix permissions";
        if (dynamic_cast<CPermissionProp*>(page)) return "permissions";
        if (dynamic_cast<CLinksProp*>(page)) return "links";
        if (dynamic_cast<CExitProp*>(page)) return "exit";
        if (dynamic_cast<CPurgeProp*>(page)) return "purge";
        if (dynamic_cast<CAdvancedProp*>(page)) return "advanced";
        return "other";
    };
    // The expected pages in sheet order. The Unix core sheet has 17. The Windows one has 16, with
    // the plain permission page and without links. The edge sheet has 12: it begins with the
    // edge's information, has a single exit page, and leaves out multicast, snapshot, links and
    // purge.
    const struct {
        int edgeMode;
        int unixCenter;
        std::vector<std::string> kinds;
    } rows[] = {
        {0,
         1,
         {"general", "edge general", "files", "empty", "rollback", "unicast", "transfer",
          "multicast", "snapshot", "unix permissions", "links", "execution", "exit", "exit",
          "purge", "advanced", "trace"}},
        {0,
         0,
         {"general", "edge general", "files", "empty", "rollback", "unicast", "transfer",
          "multicast", "snapshot", "permissions", "execution", "exit", "exit", "purge", "advanced",
          "trace"}},
        {1,
         1,
         {"edge information", "edge general", "files", "empty", "rollback", "unicast", "transfer",
          "unix permissions", "execution", "exit", "advanced", "trace"}},
    };
    // A center of this system: no IIS, so no metabase page.
    Center(2.027);
    // Stays set for all three rows, so the metabase page is refused in each. What changes with the
    // row is m_controller_unix in the document, which goes with the permission page chosen.
    communication_->m_unixCenter = TRUE;
    ConfObjPosition at;
    CConfHandleObject* e1 = doc_.AllocateNewSonFromCoreHandle("e1", &at);
    ASSERT_NE(e1, nullptr);
    // Done once for the three rows. The core rows have a current edge too, and the mode flags
    // alone decide whether the sheet is about it.
    doc_.SetCurrentEdge(e1, at);
    for (const auto& row : rows) {
        // The number of pages differs in each row, 17, 16 and 12, so it is enough to tell in a
        // failure which row was running.
        SCOPED_TRACE(row.kinds.size());
        doc_.m_edge_mode = row.edgeMode;
        doc_.m_controller_unix = row.unixCenter;
        CDistributionPropSheet sheet(row.edgeMode ? "Edges Override - e1"
                                                  : "Distribution Job Definition");
        sheet.m_edge_mode = row.edgeMode;
        ASSERT_TRUE(sheet.InitializeProperties(150, &doc_));
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
        std::vector<std::string> kinds;
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            // Activating a page makes it start, so a page that cannot load would show a message,
            // and the last check of the test would catch it.
            ASSERT_TRUE(sheet.SetActivePage(i));
            kinds.push_back(kindOf(sheet.GetPage(i)));
            EXPECT_EQ(FindDialogItem(sheet.GetPage(i), IDC_JOB_STAND_IN_TEXT), nullptr)
                << sheet.GetPage(i)->GetTitle();
        }
        EXPECT_EQ(kinds, row.kinds);
        auto* empty = dynamic_cast<CEmptyProp*>(sheet.GetPageOf(P::Empty));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->GetMessage().StartsWith("IIS Metabase cannot be"))
            << empty->GetMessage();
        EXPECT_TRUE(empty->GetMessage().Contains("a Windows center")) << empty->GetMessage();
        // The title stays that of the metabase page although the page in this place is the empty
        // one. Its index is 3 in each of the rows.
        EXPECT_EQ(sheet.GetPage(3)->GetTitle(), "Metabase");
        if (row.unixCenter && !row.edgeMode) {
            ASSERT_TRUE(sheet.SetActivePage(3));
            SaveScreenshot(&sheet, "distribution_sheet_metabase_refused");
        }
        sheet.Hide();
    }
    doc_.m_edge_mode = 0;
    // Checked once after the loop, so it covers the starting of the pages in all three sheets.
    EXPECT_TRUE(MessagesShown().empty()) << MessagesShown().front();
}

}  // namespace
