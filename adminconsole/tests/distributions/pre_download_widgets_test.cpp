// The pre-distribution downloads dialog built from its template: the list
// sorted, a taken name offered its alternative, renames refused without
// case, several removed at one question, the read-only form, and its keys
// typed through the X server.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <clocale>
#include <cstring>
#include <string>

#include "controls/small_dialogs.h"
#include "core/shell/edition_words.h"
#include "distributions/pre_download_dlg.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/replication_dialog.h"
#include "jobdef/replication_doc.h"

namespace {

// Each test fills list_ through Add, hands it to the dialog by pointer, and drives the dialog's
// own handlers. Replies to nested dialogs and message boxes are given to hook_ before the call
// that opens them, so their order must match the order in which the code under test asks. Results
// are then read on both sides: GetNames for what the dialog lists, ListNames for what the list
// holds.
class PreDownloadTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // The skip leaves SetUp at once, so neither the toolkit nor the base fixture is started
        // and the test body does not run.
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "no DISPLAY: widget tests need an X server (scripts/test runs them "
                            "under xvfb-run)";
        }
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        g_consoleGlobals.appType = kEditionJ5;
    }
    // A download of that name as the distribution keeps it.
    void Add(const char* name) {
        // The document starts from no stored data, gets only a name and the download direction,
        // and is serialised so that InitSon parses it. The ASSERTs leave just this helper, so
        // after a failure the calling test still goes on with a shorter list.
        CReplicationDoc doc;
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
        doc.m_job_name = name;
        doc.m_is_upload = 0;
        char* buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(doc.WriteToBuffer(&buffer, &length));
        auto object = std::make_unique<CConfHandleObject>();
        BOOL download = TRUE;
        ASSERT_TRUE(object->InitSon(name, buffer, nullptr, FALSE, FALSE, &download));
        CConfHandleObject::FreeBuffer(&buffer);
        list_.push_back(std::move(object));
    }
    // Names come in stored order, not the sorted order that the dialog shows.
    std::vector<CString> ListNames() const {
        std::vector<CString> names;
        for (const auto& object : list_) names.push_back(object->GetName());
        return names;
    }
    static wxListCtrl* ListOf(ui::Dialog& d) {
        return static_cast<wxListCtrl*>(d.GetDlgItem(IDC_PRE_DOWNLOAD_LIST));
    }
    // Rows are positions in the dialog's sorted view, not indexes into list_. Rows already
    // selected stay selected.
    static void Select(ui::Dialog& d, std::initializer_list<int> rows) {
        for (int row : rows) {
            ListOf(d)->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    // The download dialog answers with a name typed and OK.
    void DownloadAnswers(const char* name) {
        // One call is made for each download dialog that a test expects. The name goes into the
        // text control and OK is sent as a command, so the dialog's own handling picks it up.
        hook_.AnswerDialog(IDD_DOWN_REPLICATION, [name](ui::Dialog& d) {
            static_cast<wxTextCtrl*>(d.GetDlgItem(IDC_DOWN_NAME))->SetValue(name);
            d.SendCommand(IDOK);
            return 0;
        });
    }
    int Run(CPreDownloadDlg& dialog, const std::function<void(ui::Dialog&)>& act) {
        dialog.m_list = &list_;
        // act runs inside DoModal, while the controls exist; this is where tests select rows and
        // call handlers.
        hook_.AnswerDialog(IDD_PRE_DOWNLOAD, [&](ui::Dialog& d) {
            act(d);
            return -5;
        });
        return dialog.DoModal();
    }
    // strcoll follows the current locale, so expected orders are computed here instead of written
    // out: by plain byte order "Files2" comes before "beta", while many language locales put it
    // last.
    static std::vector<CString> Sorted(std::vector<CString> names) {
        std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) {
            return std::strcoll(a.utf8_str(), b.utf8_str()) < 0;
        });
        return names;
    }

    CConfObjList list_;
};

TEST_F(PreDownloadTest, TakenNameIsOfferedItsAlternativeAndCancelAddsNothing) {
    Add("files");
    Add("Files2");
    Add("beta");
    CPreDownloadDlg dialog;
    Run(dialog, [&](ui::Dialog& d) {
        EXPECT_EQ(dialog.GetNames(), Sorted({"files", "Files2", "beta"}));
        // Each new download first tells that the user has no defaults yet.
        DownloadAnswers("Files");
        // The first reply is for the notice about defaults, the second for the offered name.
        // "Files" clashes with "files" when case is ignored and "Files2" is taken too, so OK here
        // adds "Files3".
        hook_.AnswerMessageBox(IDOK);
        hook_.AnswerMessageBox(IDOK);
        dialog.OnNew();
        DownloadAnswers("Files");
        hook_.AnswerMessageBox(IDOK);
        // With "Files3" now in the list the offer moves on to "Files4", and Cancel drops it.
        hook_.AnswerMessageBox(IDCANCEL);
        dialog.OnNew();
        d.SendCommand(IDOK);
    });
    EXPECT_EQ(dialog.GetResult(), IDOK);
    // The accepted download is appended to the stored list, while the dialog shows it in its
    // sorted place.
    EXPECT_EQ(ListNames(), (std::vector<CString>{"files", "Files2", "beta", "Files3"}));
    EXPECT_EQ(dialog.GetNames(), Sorted({"files", "Files2", "beta", "Files3"}));
    auto messages = hook_.messagesShown();
    ASSERT_EQ(messages.size(), 4u);
    // Messages 0 and 2 are the notices about defaults; 1 and 3 carry the offers.
    EXPECT_TRUE(messages[1].text.Contains("(An alternate name is <Files3>)")) << messages[1].text;
    EXPECT_TRUE(messages[3].text.Contains("(An alternate name is <Files4>)")) << messages[3].text;
}

TEST_F(PreDownloadTest, RenameToAnotherNameInOtherCaseIsRefused) {
    Add("alpha");
    Add("beta");
    CPreDownloadDlg dialog;
    Run(dialog, [&](ui::Dialog& d) {
        Select(d, {1});  // beta
        hook_.AnswerDialog(IDD_NEW_EDGE, [](ui::Dialog& edge) {
            static_cast<CNewEdgeDlg&>(edge).m_strName = "ALPHA";
            return IDOK;
        });
        dialog.OnRename();
        EXPECT_EQ(dialog.GetNames(), (std::vector<CString>{"alpha", "beta"}));
        hook_.AnswerDialog(IDD_NEW_EDGE, [](ui::Dialog& edge) {
            static_cast<CNewEdgeDlg&>(edge).m_strName = "gamma";
            return IDOK;
        });
        // No new Select is needed: the refused rename left "beta" selected.
        dialog.OnRename();
    });
    EXPECT_EQ(ListNames(), (std::vector<CString>{"alpha", "gamma"}));
    ASSERT_GE(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.Contains("already exists"))
        << hook_.messagesShown()[0].text;
}

TEST_F(PreDownloadTest, RemovingThreeAsksOnceWithTheCount) {
    for (const char* name : {"a1", "a2", "a3", "a4"}) Add(name);
    CPreDownloadDlg dialog;
    Run(dialog, [&](ui::Dialog& d) {
        // The gap in the selection matters. Deleting rows 0, 1 and 3 in rising order without
        // allowing for the shift would take "a3" at the second step.
        Select(d, {0, 1, 3});
        hook_.AnswerMessageBox(IDYES);
        dialog.OnRemove();
        EXPECT_EQ(dialog.GetNames(), (std::vector<CString>{"a3"}));
    });
    EXPECT_EQ(ListNames(), (std::vector<CString>{"a3"}));
    auto messages = hook_.messagesShown();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              ReplaceTextJ5ToQMT("Are you sure you want to delete those <3> pre distribution "
                                 "downloads?"));
}

TEST_F(PreDownloadTest, ReadOnlyOffersOnlyViewAndClose) {
    Add("alpha");
    CPreDownloadDlg dialog;
    dialog.m_read_only = 1;
    Run(dialog, [&](ui::Dialog& d) {
        Select(d, {0});
        // Refreshes the button states after the selection, so New, Rename and Remove are shown to
        // be disabled even with a row selected.
        d.UpdateDialogControls();
        for (int id :
             {static_cast<int>(IDC_PRE_DOWNLOAD_NEW), static_cast<int>(IDC_PRE_DOWNLOAD_RENAME),
              static_cast<int>(IDC_PRE_DOWNLOAD_REMOVE), static_cast<int>(IDOK)}) {
            EXPECT_FALSE(d.GetDlgItem(id)->IsEnabled()) << id;
        }
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsShown());
        EXPECT_TRUE(d.GetDlgItem(IDC_PRE_DOWNLOAD_UPDATE)->IsEnabled());
        EXPECT_EQ(d.GetDlgItem(IDC_PRE_DOWNLOAD_UPDATE)->GetLabel(), "&View");
        EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetLabel(), "&Close");
        // The check inside the handler proves nothing if the dialog never opens, hence the flag.
        bool viewed = false;
        hook_.AnswerDialog(IDD_DOWN_REPLICATION, [&](ui::Dialog& down) {
            viewed = true;
            EXPECT_TRUE(static_cast<CReplicationDialog&>(down).IsReadOnly());
            return IDCANCEL;
        });
        dialog.OnUpdate();
        EXPECT_TRUE(viewed);
    });
}

TEST_F(PreDownloadTest, KeysOnTheList) {
    for (const char* name : {"a1", "a2", "a3"}) Add(name);
    CPreDownloadDlg dialog;
    dialog.m_list = &list_;
    // Created and shown without DoModal, so the test itself can pump events with RunUntil between
    // key presses.
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.Show();
    wxListCtrl* list = ListOf(dialog);
    list->SetFocus();
    // Typed keys go to the focused window, so the list must hold the focus before the first one is
    // sent.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return list->HasFocus(); }));
    ui::testing::PressKey('A', wxMOD_CONTROL);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return list->GetSelectedItemCount() == 3; }));
    // The reply has to be in place before Delete is pressed, as the question comes up while events
    // are pumped. No keeps all three downloads.
    hook_.AnswerMessageBox(IDNO);
    ui::testing::PressKey(WXK_DELETE);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return hook_.messagesShown().size() == 1; }));
    EXPECT_EQ(list_.size(), 3u);
    ui::testing::SaveScreenshot(&dialog, "pre_distribution_downloads");
    dialog.Destroy();
}

}  // namespace
