// A job whose Performance, On Exit and Unix permission pages were filled
// on the screen, submitted to a real controller on loopback and fetched
// back: the controller keeps the keys the pages wrote. The controller runs
// its jobs as a user of the test's own, so the test needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "baselib/errors.h"
#include "conf_keys.h"
#include "controller_road.h"
#include "core/jobdef/exit_settings.h"
#include "core/jobdef/permission_keys.h"
#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "job_sheet_center.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/exit_prop.h"
#include "jobdef/performance_prop.h"
#include "jobdef/permission_prop.h"
#include "jobdef/replication_doc.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "test_env.h"
#include "ui/property_sheet.h"
#include "ui/testing/modal_hook.h"

namespace {

using conftest::Number;
using conftest::Text;

using Strings = std::vector<std::string>;
using ui::testing::GuiTest;
using ui::testing::RunUntil;

// The job sets no bandwidth, exit or permission key, so the values compared at the end of the test
// come from the pages and not from this text.
const char kJob[] =
    "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\nSource dir=/data/source\n"
    "[ID]\nReplication Name=limited\n[Recovery]\nNumber of Retries=0\n";

// A failed read gives the marker "(unread)", so it can't pass for an empty list. A null list
// pointer counts as empty. The loop moves the pointer itself and frees nothing.
Strings List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    Strings out;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// Gives null when the window has no such item and also when the item is of another class than
// asked for.
template <typename T = wxWindow>
T* Control(wxWindow* window, int id) {
    return dynamic_cast<T*>(FindDialogItem(window, id));
}

// A click as the control sends it.
void Click(wxWindow* window, int id, bool on = true) {
    wxWindow* item = FindDialogItem(window, id);
    // A failed ASSERT leaves this helper only; the test goes on with the failure recorded.
    ASSERT_NE(item, nullptr) << id;
    wxEventType type = wxEVT_CHECKBOX;
    // SetValue on a check box or radio button sends no event in wxWidgets, so the page would not
    // notice the change without the event built below.
    if (auto* box = dynamic_cast<wxCheckBox*>(item)) {
        box->SetValue(on);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(item)) {
        // A radio button can only be switched on here; the parameter "on" then reaches just the
        // event's number.
        radio->SetValue(true);
        type = wxEVT_RADIOBUTTON;
    }
    // Handlers are bound by event type and id, so the type has to match the kind of control found
    // above.
    wxCommandEvent event(type, id);
    event.SetEventObject(item);
    event.SetInt(on ? 1 : 0);
    // ProcessEvent runs the handlers before it returns, so the next step of a test already sees
    // the page's reaction.
    item->GetEventHandler()->ProcessEvent(event);
}

// No event is built by hand here: wxTextCtrl sends its text event from SetValue itself.
void Type(wxWindow* window, int id, const char* text) {
    auto* edit = Control<wxTextCtrl>(window, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

class TransferPagesCenterTest : public JobSheetCenterTest {
  protected:
    TransferPagesCenterTest() : JobSheetCenterTest("vxtrp") {}
};

TEST_F(TransferPagesCenterTest, BandwidthErrorMailAndUnixPermissionsComeBackFromTheController) {
    CReplicationDoc document;
    ASSERT_TRUE(document.GetDataFromBuffer(kJob, TRUE)) << err_get_error_msg();
    // Direction and platforms are fixed before InitializeProperties and before a page gets the
    // document.
    document.SetUpload(TRUE);
    document.m_controller_platform = kPlatformUnix;
    document.m_satellite_platform = kPlatformUnix;
    document.InitializeProperties();
    {
        // The hook is in place before the sheet exists, and the end of this block expects that no
        // message box came up, so no page refused its values.
        ui::ModalHook hook;
        ui::PropertySheet sheet("Job");
        CPerformanceProp performance;
        CExitProp exit;
        CPermissionUxProp permissions;
        // The order here gives the page numbers used below: performance 0, exit 1, permissions 2.
        for (CJobPage* page : std::initializer_list<CJobPage*>{&performance, &exit, &permissions}) {
            page->SetDocument(&document);
            sheet.AddPage(page);
        }
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
        // A wide-area job limited to 2 Mbits.
        auto* engine = Control<wxComboBox>(&performance, IDC_ENGINE);
        // A new job stands on the Express engine, under which the bandwidth section is hidden, so
        // the engine is switched first. SetSelection sends no event either, hence the one sent by
        // hand.
        engine->SetSelection(kEngineWideArea);
        wxCommandEvent chosen(wxEVT_COMBOBOX, IDC_ENGINE);
        chosen.SetEventObject(engine);
        engine->GetEventHandler()->ProcessEvent(chosen);
        Click(&performance, IDC_BANDWIDTH_ABSOLUTE);
        Type(&performance, IDC_ABSOLUTE_BANDWIDTH, "2");
        Control<wxComboBox>(&performance, IDC_BANDWIDTH_UNIT)->SetValue("Mbits");
        // Error mails the operators.
        ASSERT_TRUE(sheet.SetActivePage(1));
        auto* status = Control<wxComboBox>(&exit, IDC_EXIT_STATUS);
        // The exit settings are kept per status. The page has to be told of the switch to Error
        // before the e-mail choice, which is checked under the Error keys at the end.
        status->SetSelection(kExitError);
        wxCommandEvent switched(wxEVT_COMBOBOX, IDC_EXIT_STATUS);
        switched.SetEventObject(status);
        status->GetEventHandler()->ProcessEvent(switched);
        Click(&exit, IDC_EXIT_EMAIL);
        // The recipients edit belongs to the nested m_email page, not to the exit page itself. The
        // text holds two addresses split by a semicolon and comes back as a list of two.
        Type(&exit.m_email, IDC_EMAIL_RECIPIENTS, "ops@example.org;oncall@example.org");
        // Ownership kept, fixed file permissions.
        ASSERT_TRUE(sheet.SetActivePage(2));
        Click(&permissions, IDC_PRESERVE_OWNERSHIP);
        Click(&permissions, IDC_SET_FILES_PERMISSION);
        Type(&permissions, IDC_FILES_PERMISSION, "640");
        // No other page is activated after this one, so its leave check is called directly, before
        // the OnOK calls.
        ASSERT_TRUE(permissions.OnKillActive());
        for (CJobPage* page : std::initializer_list<CJobPage*>{&performance, &exit, &permissions})
            page->OnOK();
        EXPECT_TRUE(hook.messagesShown().empty());
    }
    // The controller builds an e-mail exit's mail file from its mail settings.
    vxtest::write_file(sched_root.root() + "/config/vx_mail.cf",
                       "[Params]\nSMTP Host Name=smtp.example\n");
    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(document.WriteToBuffer(&buffer, &length)) << err_get_error_msg();
    char id[NODELINK_JOB_ID_SIZE] = "";
    // The controller's id for the new job is written into this array, and the fetch below asks for
    // the job by it.
    ASSERT_EQ(nodelink_submit(session_, buffer, length, id, nullptr), 1) << err_get_error_msg();
    // This buffer came from the document and goes back through CConfHandleObject; the fetched one
    // below came from nodelink and has its own free call. The two must not be swapped, though one
    // pointer serves both.
    CConfHandleObject::FreeBuffer(&buffer);

    // Level 1: the whole job file, not the list's basic keys.
    ASSERT_EQ(nodelink_get_job(session_, 1, id, &buffer, &length), 1) << err_get_error_msg();
    CReplicationDoc back;
    // EXPECT and not ASSERT, so that the buffer is freed below even when the job can't be parsed.
    EXPECT_TRUE(back.GetDataFromBuffer(buffer, FALSE)) << err_get_error_msg();
    nodelink_free_buffer(buffer);
    conf_handle* handle = back.m_context->GetHandle();
    // The page's "2" and "Mbits" are stored as the absolute style, the text "2" and the short unit
    // "Mb".
    EXPECT_EQ(Number(handle, kKeyBandwidthStyle), kBandwidthAbsolute);
    EXPECT_EQ(Text(handle, kKeyBandwidth), "2");
    EXPECT_EQ(Text(handle, kKeyBandwidthUnit), "Mb");
    // The key numbers depend on owner and status, so they are looked up and not written out here.
    const ExitKeys error = ExitKeysFor(ExitKeySet::Job, kExitError);
    EXPECT_EQ(Text(handle, error.command), kMailExitCommand);
    EXPECT_EQ(List(handle, error.recipients), (Strings{"ops@example.org", "oncall@example.org"}));
    EXPECT_EQ(Number(handle, kKeyPreserveUnixOwnership), 1);
    EXPECT_EQ(Number(handle, kKeySetFilesPermission), 1);
    EXPECT_EQ(Text(handle, kKeyFilesPermission), "640");
}

}  // namespace
