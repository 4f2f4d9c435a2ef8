// The Metabase page and its tabs on the X server, over a job file of their
// own and a fixture listing handed out by stand-ins of the client
// library's two browse calls: fields shown and written, the tabs' own keys,
// enabling, the checks made when the page is left, and browsing on the
// controller and the satellite.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/shell/key_io.h"
#include "distributions/doc.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/metabase_prop.h"
#include "jobdef/replication_doc.h"
#include "keytables.h"
#include "shell/satellite_sessions.h"
#include "ui/property_sheet.h"

namespace {

using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// The page's own keys of the job file.
constexpr int32_t kReplicationType = 139;
constexpr int32_t kElementType = 1301;
constexpr int32_t kBackup = 1327;
// Each name is followed by its key-given flag and its key, as in 1302, 1303 and 1304. The target's
// name lies 11 above the source's: 1302 + 11 = 1313 and 1305 + 11 = 1316. Tests below calculate
// with both distances.
constexpr int32_t kWebSiteSourceName = 1302;
constexpr int32_t kWebSiteSourceKeyGiven = 1303;
constexpr int32_t kWebSiteSourceKey = 1304;
constexpr int32_t kVirtualDirSourceName = 1305;
constexpr int32_t kWebSiteTargetName = 1313;
constexpr int32_t kVirtualDirTargetName = 1316;
constexpr int32_t kWebSiteReplicateAll = 1370;
constexpr int32_t kAppPoolReplicateAll = 1372;
constexpr int32_t kUserName = 602;

// One web site with two nested directories, and one application pool. The nesting lets a test see
// a whole path built up, and the pool gives the web site and directory trees something they must
// leave out.
constexpr const char* kListing =
    "<?xml version=\"1.0\"?>\n"
    "<metabase name=\"host\">\n"
    "<IIsWebService location=\"/LM/W3SVC\" name=\"W3SVC\">\n"
    "\t<IIsWebServer location=\"/LM/W3SVC/1\" name=\"Default Web Site\">\n"
    "\t\t<IIsWebVirtualDir location=\"/LM/W3SVC/1/ROOT\" name=\"ROOT\">\n"
    "\t\t\t<IIsWebVirtualDir location=\"/LM/W3SVC/1/ROOT/shop\" name=\"shop\"/>\n"
    "\t\t</IIsWebVirtualDir>\n"
    "\t</IIsWebServer>\n"
    "</IIsWebService>\n"
    "<IIsApplicationPools location=\"/LM/W3SVC/AppPools\" name=\"AppPools\">\n"
    "\t<IIsApplicationPool location=\"/LM/W3SVC/AppPools/Pool1\" name=\"Pool1\"/>\n"
    "</IIsApplicationPools>\n"
    "</metabase>\n";

// A new temporary copy of the listing, as the client library leaves one.
std::string WriteListing() {
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the six
    // X characters.
    char path[] = "/tmp/metabase_listingXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, kListing, std::strlen(kListing)),
              static_cast<ssize_t>(std::strlen(kListing)));
    close(fd);
    return path;
}

// The condition is never true, so the event loop runs for the full time and pending events are
// handled before a test looks at the controls.
void Settle(double seconds = 0.2) {
    RunUntil([] { return false; }, seconds);
}

bool Checked(wxWindow* page, int id) {
    auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(id));
    return box != nullptr && box->GetValue();
}

void Click(wxWindow* page, int id) {
    auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(id));
    ASSERT_NE(box, nullptr) << id;
    // Setting the value of a wxCheckBox sends no event. The value is therefore changed first and
    // the event an operator's click would cause is sent by hand, so that handlers find the box in
    // its new state.
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(box->GetValue());
    box->ProcessWindowEvent(event);
}

bool Enabled(wxWindow* page, int id) {
    wxWindow* item = page->FindWindow(id);
    // A wxWindow also counts as disabled when one of its parents is, so this covers controls
    // locked together with their tab.
    return item != nullptr && item->IsEnabled();
}

// A press on a box's arrow, as the operator makes it; a second press
// closes the tree again.
void Press(CTreeComboBox* box) {
    wxUIActionSimulator simulator;
    const wxRect rect = box->GetScreenRect();
    // Aims 8 pixels inside the right edge, at half height, where the arrow is. For a box from y =
    // 100 with a height of 24 that is y = 112.
    simulator.MouseMove(wxPoint(rect.GetRight() - 8, rect.y + rect.height / 2));
    // The move has to be handled before the click is sent, or the press might not reach the box.
    wxYield();
    simulator.MouseClick();
    wxYield();
    Settle(0.3);
}

void Pick(CTreeComboBox* box, const char* display, const char* key) {
    CXmlElement pattern;
    pattern.m_strDisplayText = display;
    pattern.m_strKey = key;
    // Both the shown text and the key must match, since the text alone need not be unique in a
    // tree. No starting item is given.
    wxTreeItemId item = box->GetTree()->SearchElement(wxTreeItemId(), &pattern);
    ASSERT_TRUE(item.IsOk()) << display;
    box->GetTree()->SelectItem(item);
    // Takes the selected item over into the box, as a choice in the open tree would, without using
    // the mouse.
    box->PickSelected();
    Settle();
}

CStringArray Array(std::initializer_list<const char*> texts) {
    CStringArray array;
    for (const char* text : texts) array.Add(text);
    return array;
}

using Texts = std::vector<std::string>;

// Uses the same search as Pick but selects nothing, so a test can also ask for entries that should
// be absent.
bool Listed(CTreeComboBox* box, const char* display, const char* key) {
    CXmlElement pattern;
    pattern.m_strDisplayText = display;
    pattern.m_strKey = key;
    return box->GetTree()->SearchElement(wxTreeItemId(), &pattern).IsOk();
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Joins the cells of a row with a bar, so that empty cells stay visible: a row with only a port
// reads "|443|".
std::vector<std::string> Rows(CSortListCtrl& list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        std::string text;
        for (int column = 0; column < list.GetColumnCount(); ++column)
            text += (column == 0 ? "" : "|") + list.GetItemText(row, column).ToStdString();
        rows.push_back(text);
    }
    return rows;
}

// Runs the page over a job document of its own, with the two browse calls and the logon prompt
// replaced by recorders. A test stores keys through handle_, shows the page, works its controls
// and then reads the same keys again. The flags failBrowse_ and answer_ are read at the moment of
// each call, so a test can change them while the page is open.
class MetabasePageTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        // Skipping leaves SetUp before the base fixture is prepared, and TearDown is still run
        // after it. That is why TearDown repeats this test and returns early.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        communication_->m_offline = TRUE;
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        doc_.m_is_upload = 1;  // the source is on the controller, the target on the satellite
        // Borrowed from the document and not freed here; it is fetched after the read that
        // prepares the document.
        handle_ = doc_.m_context->GetHandle();
        MetabaseBrowseCalls calls;
        // Both calls end in Hand and differ only in the word they record, which is how a test
        // tells where the page browsed.
        calls.browse = [this](nodelink_session*, char* name, int size) {
            return Hand("controller", name, size);
        };
        calls.browseSatellite = [this](nodelink_session*, nodelink_session*, char* name, int size) {
            return Hand("satellite", name, size);
        };
        previous_ = SetMetabaseBrowseCalls(calls);
        // Fills in a complete logon and returns answer_, so setting that to IDCANCEL plays an
        // operator who gives up.
        previousPrompt_ = SetCredentialsPrompt([this](SatelliteCredentials& credentials) {
            ++prompts_;
            credentials.user = "user";
            credentials.password = "secret";
            credentials.host = "sat1";
            return answer_;
        });
    }
    void TearDown() override {
        if (std::getenv("DISPLAY") == nullptr) return;
        // The replaced calls and the prompt hold a pointer to this fixture, so they must be taken
        // out before it is destroyed.
        SetMetabaseBrowseCalls(previous_);
        SetCredentialsPrompt(previousPrompt_);
        JobDocFixture::TearDown();
    }
    // Records the request before it may fail, so a failed browse still counts as made. Otherwise
    // it follows the library's way: a new file for each call, its name copied into the caller's
    // buffer within the given size, and 1 for success.
    int Hand(const std::string& where, char* name, int size) {
        browsed_.push_back(where);
        if (failBrowse_) return 0;
        const std::string file = WriteListing();
        handed_.push_back(file);
        std::snprintf(name, static_cast<size_t>(size), "%s", file.c_str());
        return 1;
    }
    // Distributes a web site from "Default Web Site" to "Copy".
    void StoreWebSiteJob() {
        // The writes are chained and the result is looked at once, at the end of the chain.
        ASSERT_TRUE(KeyWriter{handle_}
                        .Int(kReplicationType, 2)
                        .Int(kElementType, 0)
                        .Text(kWebSiteSourceName, "Default Web Site")
                        .Text(kWebSiteTargetName, "Copy")
                        .ok);
    }
    // A template so that job and distribution pages share it. The caller must have given the page
    // its document already, because the page shows that document's values once the sheet is up.
    template <typename Page>
    void Show(ui::PropertySheet& sheet, Page& page) {
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
        Settle();
    }
    void ShowJobPage(ui::PropertySheet& sheet, CMetabaseProp& page) {
        page.SetDocument(&doc_);
        Show(sheet, page);
    }
    int Int(int32_t key) {
        int value = -99;
        // Tries the key as a number and then, with a new reader, as a yes/no field, so tests need
        // not know which kind a key is. If neither works, -99 comes back, which no test expects.
        KeyReader reader{handle_};
        if (!reader.Int(key, value).ok) KeyReader{handle_}.Bool(key, value);
        return value;
    }
    CString Text(int32_t key) {
        // The starting text keeps a key that could not be read apart from one that holds an empty
        // string.
        CString value = "(unread)";
        KeyReader{handle_}.Text(key, value);
        return value;
    }
    std::vector<std::string> Strings(int32_t key) {
        CStringArray value;
        KeyReader{handle_}.Strings(key, value);
        return {value.begin(), value.end()};
    }
    CString LastMessage() const {
        // Gives an empty text when no box was shown, so a check on the message fails cleanly
        // instead of reading past an empty list.
        auto messages = MessagesShown();
        return messages.empty() ? CString() : messages.back();
    }

    CReplicationDoc doc_;
    conf_handle* handle_ = nullptr;
    MetabaseBrowseCalls previous_;
    CredentialsPrompt previousPrompt_;
    std::vector<std::string> browsed_;
    // Paths of the listing files in the order they were handed out, to compare with the file the
    // page says it uses.
    std::vector<std::string> handed_;
    bool failBrowse_ = false;
    int answer_ = IDOK;
    int prompts_ = 0;
};

TEST_F(MetabasePageTest, ShowsTheStoredWebSiteAndWritesItsFieldsAndOnlyItsOwnTabKeys) {
    StoreWebSiteJob();
    // Bindings must not be preserved for the list to be open to editing. The second entry leaves
    // out the address and the host name, so its row has a port only.
    ASSERT_TRUE(KeyWriter{handle_}
                    .Bool(kKeyPreserveServerBindings, FALSE)
                    .Strings(kKeyServerBindingsList, Array({"10.0.0.1:80:www", ":443:"}))
                    .ok);
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);

    EXPECT_TRUE(Checked(&page, IDC_MB_DISTRIBUTE));
    EXPECT_FALSE(Checked(&page, IDC_MB_NO_WEB_SITE_FILES));
    EXPECT_EQ(page.m_type_list.GetSelection(), kTypeWebSite);
    // Four entries for three stored types, since the last is application pools with the
    // replicate-all flag.
    EXPECT_EQ(page.m_type_list.GetCount(), 4u);
    EXPECT_EQ(page.m_type_list.GetString(3), " All Application Pools");
    EXPECT_TRUE(page.m_tab_web_site.IsShown());
    EXPECT_EQ(page.Box(kSourceSide)->GetText(), "Default Web Site");
    EXPECT_EQ(page.Box(kTargetSide)->GetText(), "Copy");
    EXPECT_TRUE(page.Box(kSourceSide)->HasIcon());
    CSortListCtrl& bindings = page.m_tab_web_site.m_TabServerBindings.m_list;
    EXPECT_EQ(Rows(bindings), (std::vector<std::string>{"10.0.0.1|80|www", "|443|"}));
    EXPECT_TRUE(bindings.IsEnabled());
    SaveScreenshot(&sheet, "metabase_page_web_site");
    page.m_tab_web_site.m_tab.SetSelection(1);
    Settle();
    SaveScreenshot(&sheet, "metabase_page_server_bindings");

    // One pair on each Find && Replace tab: each goes to its own keys.
    CTabFindReplace& webSite = page.m_tab_web_site.m_TabFindReplace;
    CTabFindReplace& virtualDir = page.m_tab_virtual_directory.m_TabFindReplace;
    // InsertItem fills the first column and returns the row, which SetItem needs for the second.
    // Both tabs are of one class, so different pairs are used to show that each writes to its own
    // keys.
    webSite.m_list.SetItem(webSite.m_list.InsertItem(0, "C:\\site"), 1, "D:\\site");
    virtualDir.m_list.SetItem(virtualDir.m_list.InsertItem(0, "C:\\dir"), 1, "D:\\dir");
    Click(&page, IDC_MB_BACKUP);
    // Leaving the page must succeed before OnOK is called; the keys are looked at only after both.
    ASSERT_TRUE(page.OnKillActive()) << LastMessage();
    page.OnOK();
    EXPECT_EQ(Int(kReplicationType), 2);
    EXPECT_EQ(Int(kElementType), 0);
    EXPECT_EQ(Int(kBackup), 1);
    EXPECT_EQ(Text(kWebSiteSourceName), "Default Web Site");
    EXPECT_EQ(Strings(kKeyServerBindingsList), (Texts{"10.0.0.1:80:www", ":443:"}));
    EXPECT_EQ(Strings(kKeyWebSiteReplaceFrom), Texts{"C:\\site"});
    EXPECT_EQ(Strings(kKeyWebSiteReplaceTo), Texts{"D:\\site"});
    EXPECT_EQ(Strings(kKeyVirtualDirReplaceFrom), Texts{"C:\\dir"});
    EXPECT_EQ(Strings(kKeyVirtualDirReplaceTo), Texts{"D:\\dir"});
}

TEST_F(MetabasePageTest, ListTabsKeepRowsBeforeAMalformedOneAndRefuseBadRows) {
    StoreWebSiteJob();
    ASSERT_TRUE(
        KeyWriter{handle_}
            .Bool(kKeyPreserveServerBindings, FALSE)
            .Strings(kKeyServerBindingsList, Array({"10.0.0.1:80:www", "broken", "10.0.0.2:81:"}))
            .Bool(kKeyPreserveSslBindings, FALSE)
            .Strings(kKeySslBindingsList, Array({"10.0.0.1:443"}))
            .ok);
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);
    CSortListCtrl& bindings = page.m_tab_web_site.m_TabServerBindings.m_list;
    CSortListCtrl& ssl = page.m_tab_web_site.m_TabSSLBindings.m_list;
    EXPECT_EQ(Rows(bindings), Texts{"10.0.0.1|80|www"});
    EXPECT_EQ(Rows(ssl), Texts{"10.0.0.1|443"});

    // Column 1 is the port, and a word there is refused. The number is put back below so that the
    // later checks can pass.
    bindings.SetItem(0, 1, "http");
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(LastMessage().StartsWith("Validation Failure.")) << LastMessage();
    bindings.SetItem(0, 1, "80");
    // No SSL bindings pass; a pair without its "Find What" is kept.
    ssl.DeleteAllItems();
    CSortListCtrl& findReplace = page.m_tab_web_site.m_TabFindReplace.m_list;
    findReplace.SetItem(findReplace.InsertItem(0, ""), 1, "D:\\only");
    // An empty SSL list is accepted here, unlike an empty list of server bindings, which keeps the
    // operator on the page.
    ASSERT_TRUE(page.OnKillActive()) << LastMessage();
    page.OnOK();
    // What is stored is what the list showed: one row, without the entry "broken" and the one that
    // followed it.
    EXPECT_EQ(Strings(kKeyServerBindingsList), Texts{"10.0.0.1:80:www"});
    EXPECT_EQ(Strings(kKeySslBindingsList), Texts{});
    EXPECT_EQ(Strings(kKeyWebSiteReplaceFrom), Texts{""});
    EXPECT_EQ(Strings(kKeyWebSiteReplaceTo), Texts{"D:\\only"});
}

TEST_F(MetabasePageTest, DistributeClearedDisablesAllButItselfAndOkWritesOnlyTheType) {
    StoreWebSiteJob();
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);
    EXPECT_TRUE(page.Box(kSourceSide)->IsDropDownEnabled());

    // The stored type 2 opened the page with this box set, so the click clears it.
    Click(&page, IDC_MB_DISTRIBUTE);
    EXPECT_TRUE(Enabled(&page, IDC_MB_DISTRIBUTE));
    for (int id : {IDC_MB_NO_WEB_SITE_FILES, IDC_MB_BACKUP, IDC_MB_TYPE})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    EXPECT_FALSE(page.Box(kSourceSide)->IsDropDownEnabled());
    EXPECT_FALSE(page.Box(kTargetSide)->IsDropDownEnabled());
    EXPECT_FALSE(Enabled(&page.m_tab_web_site.m_TabGeneral, IDC_MB_START_WEB_SITE));
    SaveScreenshot(&sheet, "metabase_page_not_distributed");
    // Leaving the page checks nothing now; OK keeps every name.
    page.Box(kSourceSide)->SetText("");
    // With the box set, the empty source name would be refused here.
    EXPECT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(Int(kReplicationType), 0);
    // The source box is empty at this point, yet the stored name stays, because only the
    // replication type is written while nothing is distributed.
    EXPECT_EQ(Text(kWebSiteSourceName), "Default Web Site");
    EXPECT_EQ(Text(kWebSiteTargetName), "Copy");

    // Setting the box again has to unlock what clearing it locked, without the page being opened
    // anew.
    Click(&page, IDC_MB_DISTRIBUTE);
    EXPECT_TRUE(Enabled(&page, IDC_MB_BACKUP));
    EXPECT_TRUE(page.Box(kSourceSide)->IsDropDownEnabled());
}

TEST_F(MetabasePageTest, TabEnablingFollowsTheirCheckBoxes) {
    StoreWebSiteJob();
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);
    CTabWebSiteGeneral& general = page.m_tab_web_site.m_TabGeneral;
    // This option has a meaning only while the site's id is preserved, so it opens with that box.
    EXPECT_FALSE(Enabled(&general, IDC_MB_CONTINUE_ON_ID_FAILURE));
    Click(&general, IDC_MB_PRESERVE_ID);
    EXPECT_TRUE(Enabled(&general, IDC_MB_CONTINUE_ON_ID_FAILURE));

    CTabWebsiteServerBindings& bindings = page.m_tab_web_site.m_TabServerBindings;
    EXPECT_FALSE(bindings.m_list.IsEnabled());  // preserved by default
    // Works the other way round from the other two boxes: clearing it opens the list, as there is
    // nothing to edit while the bindings are preserved.
    Click(&bindings, IDC_MB_PRESERVE_BINDINGS);
    EXPECT_TRUE(bindings.m_list.IsEnabled());

    // Taken from the directory tab although the job is for a web site, so enabling is seen to work
    // on a tab that is not the chosen type's.
    CTabFindReplace& findReplace = page.m_tab_virtual_directory.m_TabFindReplace;
    EXPECT_FALSE(findReplace.m_list.IsEnabled());
    Click(&findReplace, IDC_MB_EXTRA_FIND_REPLACE);
    EXPECT_TRUE(findReplace.m_list.IsEnabled());
}

TEST_F(MetabasePageTest, ViewOnlyShowsEverythingAndChangesNothing) {
    StoreWebSiteJob();
    // Set before the page is shown, so that the page is built in its locked state.
    doc_.m_view_only = 1;
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);
    EXPECT_EQ(page.Box(kSourceSide)->GetText(), "Default Web Site");
    EXPECT_TRUE(page.Box(kSourceSide)->IsReadOnly());
    EXPECT_FALSE(page.MayBrowse(kSourceSide));
    for (int id : {IDC_MB_DISTRIBUTE, IDC_MB_BACKUP, IDC_MB_TYPE})
        EXPECT_FALSE(Enabled(&page, id)) << id;
    EXPECT_TRUE(page.m_tab_web_site.m_TabServerBindings.m_list.IsReadOnly());
    EXPECT_FALSE(Enabled(&page.m_tab_web_site.m_TabGeneral, IDC_MB_START_WEB_SITE));
    // The application pool tab is not the one for this job's type, but it is locked all the same.
    EXPECT_FALSE(Enabled(&page.m_tab_app_pool, IDC_MB_START_APP_POOL));
    // The page can still be left: viewing must not trap the operator.
    EXPECT_TRUE(page.OnKillActive());
}

// Each refusal keeps the operator on the page with its own message.
TEST_F(MetabasePageTest, LeavingThePageChecksNamesThenTheTabs) {
    struct Case {
        int type;
        const char* source;
        const char* target;
        bool preserveBindings;
        const char* message;
    };
    // Missing names come before path errors: "shop" has no slash, but with an empty target the
    // target is what is reported. Once both names are there, the paths are checked. The tabs come
    // last, as in the row where valid names meet an empty list of bindings that is not preserved.
    const Case cases[] = {
        {kTypeWebSite, "", "Copy", true, "Please enter Web Site Source Name."},
        {kTypeWebSite, "Site", "", true, "Please enter Web Site Target Name."},
        {kTypeVirtualDirectory, "shop", "", true, "Please enter Virtual Directory Target Name."},
        {kTypeVirtualDirectory, "shop", "Copy/shop", true, "Validation Failure."},
        {kTypeVirtualDirectory, "Site/shop", "flat", true, "Validation Failure."},
        {kTypeWebSite, "Site", "Copy", false,
         "Please enter IIS Metabase Web Site Server Bindings Value/s."},
        {kTypeApplicationPool, "", "Pool2", true, "Please enter Application Pool Source Name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Picks the key of the source name for the type: 1302, 1305 or 1308. Adding 11 below gives
        // the matching target, for example 1305 + 11 = 1316.
        const int32_t name = c.type == kTypeVirtualDirectory ? kVirtualDirSourceName
                             : c.type == kTypeWebSite        ? kWebSiteSourceName
                                                             : 1308;
        // The handle is shared by all cases, so each one writes its type, both names and the
        // preserve flag again and does not depend on the case before.
        ASSERT_TRUE(KeyWriter{handle_}
                        .Int(kReplicationType, 2)
                        .Int(kElementType, c.type)
                        .Text(name, c.source)
                        .Text(name + 11, c.target)
                        .Bool(kKeyPreserveServerBindings, c.preserveBindings)
                        .ok);
        ui::PropertySheet sheet("Job");
        CMetabaseProp page;
        ShowJobPage(sheet, page);
        EXPECT_FALSE(page.OnKillActive());
        EXPECT_TRUE(LastMessage().StartsWith(c.message)) << LastMessage();
        // The two path errors begin alike, so the rest of the message has to show the side. A
        // source of "shop" is the one at fault in its row; in the other, "Site/shop" is fine and
        // the target "flat" is not.
        if (CString(c.message) == "Validation Failure.") {
            EXPECT_TRUE(LastMessage().Contains("should include a full path")) << LastMessage();
            EXPECT_TRUE(LastMessage().Contains(CString(c.source) == "shop" ? "source" : "target"));
        }
    }
}

TEST_F(MetabasePageTest, BrowsesTheControllerOnceAndPicksAKeyedName) {
    StoreWebSiteJob();
    // Declared outside the block so that the path is still known once the page is gone.
    std::string listing;
    {
        ui::PropertySheet sheet("Job");
        CMetabaseProp page;
        ShowJobPage(sheet, page);
        CTreeComboBox* source = page.Box(kSourceSide);
        Press(source);
        // The first opening of the box starts the browse; the source of an upload is on the
        // controller, so no logon is involved.
        ASSERT_EQ(browsed_, std::vector<std::string>{"controller"});
        EXPECT_TRUE(source->IsLoaded());
        EXPECT_TRUE(source->IsTreeOpen());
        SaveScreenshot(&sheet, "metabase_page_source_tree");
        // Web sites only: their directories and the pools are not listed.
        EXPECT_TRUE(Listed(source, "Default Web Site", "/LM/W3SVC/1"));
        EXPECT_FALSE(Listed(source, "ROOT", "/LM/W3SVC/1/ROOT"));
        EXPECT_FALSE(Listed(source, "Pool1", "/LM/W3SVC/AppPools/Pool1"));
        Pick(source, "Default Web Site", "/LM/W3SVC/1");
        // Presses the arrow a second time to show that a loaded box does not browse again.
        Press(source);
        EXPECT_EQ(browsed_.size(), 1u);  // fetched once per page
        listing = page.ListingFile(kSourceSide).ToStdString();
        EXPECT_EQ(listing, handed_.at(0));

        ASSERT_TRUE(page.OnKillActive()) << LastMessage();
        page.OnOK();
        // A picked name carries its key, so both the flag and the key go into the job.
        EXPECT_EQ(Int(kWebSiteSourceKeyGiven), 1);
        EXPECT_EQ(Text(kWebSiteSourceKey), "/LM/W3SVC/1");

        // The target of an upload is on the satellite.
        source->CloseUp();
        Press(page.Box(kTargetSide));
        EXPECT_EQ(browsed_.back(), "satellite");
        // The logon was asked for once, on the way to the satellite.
        EXPECT_EQ(prompts_, 1);

        // A name typed by hand must be listed, in any case, and loses the key.
        source->GetEdit()->SetValue("Nowhere");
        Settle();
        // The listing fetched earlier is what the typed name is held against; a name it lacks
        // keeps the operator on the page.
        EXPECT_FALSE(page.OnKillActive());
        EXPECT_EQ(LastMessage(), "Source name <Nowhere> does not exist.");
        source->GetEdit()->SetValue("default web site");
        Settle();
        EXPECT_TRUE(page.OnKillActive()) << LastMessage();
        page.OnOK();
        EXPECT_EQ(Int(kWebSiteSourceKeyGiven), 0);
        EXPECT_EQ(Text(kWebSiteSourceKey), "");
        // The file must last as long as the page, which uses it for checks after the tree is
        // closed.
        EXPECT_TRUE(Exists(listing));
    }
    // The listing goes with the page.
    EXPECT_FALSE(Exists(listing));
}

TEST_F(MetabasePageTest, AllApplicationPoolsOpenLockedAndTypeChangesClearTheReplicateAllFlags) {
    // Stored type 1 opens the page with the box for leaving out web site files set; type 2, used
    // by the other jobs here, opens it cleared. The web site flag is stored as well, although it
    // does not belong to the chosen type.
    ASSERT_TRUE(KeyWriter{handle_}
                    .Int(kReplicationType, 1)
                    .Int(kElementType, 2)
                    .Bool(kAppPoolReplicateAll, TRUE)
                    .Bool(kWebSiteReplicateAll, TRUE)
                    .ok);
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);
    EXPECT_EQ(page.m_type_list.GetSelection(), kTypeAllApplicationPools);
    EXPECT_TRUE(Checked(&page, IDC_MB_NO_WEB_SITE_FILES));
    EXPECT_TRUE(page.m_tab_all_app_pools.IsShown());
    // This type covers all pools and so has no names: both the lock and the empty text below
    // follow from that.
    EXPECT_FALSE(page.Box(kSourceSide)->IsDropDownEnabled());
    EXPECT_EQ(page.Box(kSourceSide)->GetText(), "");
    EXPECT_FALSE(page.Box(kSourceSide)->HasIcon());
    SaveScreenshot(&sheet, "metabase_page_all_pools");
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(Int(kReplicationType), 1);
    EXPECT_EQ(Int(kElementType), 2);
    EXPECT_EQ(Int(kAppPoolReplicateAll), 1);
    EXPECT_EQ(Int(kWebSiteReplicateAll), 1);  // kept until the type changes

    // The operator picks Virtual Directory: every flag goes, the boxes open.
    page.m_type_list.SetCurSel(kTypeVirtualDirectory);
    Settle();
    EXPECT_TRUE(page.m_tab_virtual_directory.IsShown());
    EXPECT_TRUE(page.Box(kSourceSide)->IsDropDownEnabled());
    // Directory names are whole paths, so the box changes the way it shows a choice along with the
    // type.
    EXPECT_TRUE(page.Box(kSourceSide)->IsPathMode());
    page.Box(kSourceSide)->GetEdit()->SetValue("Default Web Site/ROOT");
    page.Box(kTargetSide)->GetEdit()->SetValue("Copy/ROOT");
    Settle();
    // Typed paths pass because each contains a slash. Nothing was browsed, so there is no listing
    // that the source would have to appear in.
    ASSERT_TRUE(page.OnKillActive()) << LastMessage();
    page.OnOK();
    EXPECT_EQ(Int(kElementType), 1);
    // Both flags are now written as 0, including the one for web sites that the page had carried
    // along unchanged.
    EXPECT_EQ(Int(kAppPoolReplicateAll), 0);
    EXPECT_EQ(Int(kWebSiteReplicateAll), 0);
    EXPECT_EQ(Text(kVirtualDirSourceName), "Default Web Site/ROOT");
    EXPECT_EQ(Text(kVirtualDirTargetName), "Copy/ROOT");
}

TEST_F(MetabasePageTest, VirtualDirectoryPicksShowTheWholePath) {
    ASSERT_TRUE(KeyWriter{handle_}.Int(kReplicationType, 2).Int(kElementType, 1).ok);
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);
    CTreeComboBox* source = page.Box(kSourceSide);
    Press(source);
    ASSERT_TRUE(source->IsLoaded());
    EXPECT_FALSE(Listed(source, "Pool1", "/LM/W3SVC/AppPools/Pool1"));
    Pick(source, "shop", "/LM/W3SVC/1/ROOT/shop");
    // The box joins the shown names from the web site down to the chosen directory. The service
    // entry above the site is not part of the path.
    EXPECT_EQ(source->GetText(), "Default Web Site/ROOT/shop");
    page.Box(kTargetSide)->GetEdit()->SetValue("Copy/shop");
    Settle();
    ASSERT_TRUE(page.OnKillActive()) << LastMessage();
    page.OnOK();
    EXPECT_EQ(Text(kVirtualDirSourceName), "Default Web Site/ROOT/shop");
    // The key lies two above the name, 1305 + 2 = 1307, and holds the picked entry's own location.
    EXPECT_EQ(Text(kVirtualDirSourceName + 2), "/LM/W3SVC/1/ROOT/shop");
}

TEST_F(MetabasePageTest, BrowseFailuresLeaveTheBoxUnloaded) {
    StoreWebSiteJob();
    ui::PropertySheet sheet("Job");
    CMetabaseProp page;
    ShowJobPage(sheet, page);
    // Read when the browse is made, so it can be set after the page is shown.
    failBrowse_ = true;
    Press(page.Box(kSourceSide));
    EXPECT_FALSE(page.Box(kSourceSide)->IsLoaded());
    EXPECT_FALSE(page.Box(kSourceSide)->IsTreeOpen());
    EXPECT_TRUE(LastMessage().StartsWith("Error in browsing Metabase source name"))
        << LastMessage();

    // A cancelled satellite logon says nothing and browses nothing.
    const size_t shown = MessagesShown().size();
    answer_ = IDCANCEL;
    Press(page.Box(kTargetSide));
    // The prompt did appear once. The cancel ended the attempt there: no further message, and the
    // failed controller browse is still the only one recorded.
    EXPECT_EQ(prompts_, 1);
    EXPECT_EQ(MessagesShown().size(), shown);
    EXPECT_EQ(browsed_, Texts{"controller"});
    EXPECT_FALSE(page.Box(kTargetSide)->IsLoaded());
}

TEST_F(MetabasePageTest, ADistributionBrowsesItsTargetOnTheEdgeOnlyInEdgeMode) {
    CDistributionDoc distribution;
    ASSERT_TRUE(distribution.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
    // The core pass has to come first, because the edge and the edge mode set in the second pass
    // stay in the shared document.
    for (bool edgeMode : {false, true}) {
        SCOPED_TRACE(edgeMode ? "edge" : "core");
        browsed_.clear();
        if (edgeMode) {
            ConfObjPosition at;
            // The edge is added and made the current one before edge mode is turned on and the
            // page is shown, since the page then works on that edge's handle.
            CConfHandleObject* edge = distribution.AllocateNewSonFromCoreHandle("edge1", &at);
            ASSERT_NE(edge, nullptr);
            distribution.SetCurrentEdge(edge, at);
            distribution.m_edge_mode = 1;
        }
        // The handle the page edits in this pass. Keys are stored and read back through it, and
        // not through the fixture's handle_, which belongs to another document.
        conf_handle* edited = edgeMode ? distribution.GetCurrentEdge()->GetHandle()
                                       : distribution.m_core_context->GetHandle();
        ASSERT_TRUE(KeyWriter{edited}
                        .Int(kReplicationType, 2)
                        .Int(kElementType, 0)
                        .Text(kWebSiteSourceName, "Default Web Site")
                        .Text(kUserName, "user")
                        .ok);
        ui::PropertySheet sheet("Distribution");
        CDistributionMetabaseProp page;
        page.SetDocument(&distribution);
        Show(sheet, page);
        // Without edge mode no single satellite is being edited, so there is no one place to
        // browse for the target.
        EXPECT_EQ(page.MayBrowse(kTargetSide), edgeMode ? TRUE : FALSE);
        Press(page.Box(kSourceSide));
        page.Box(kSourceSide)->CloseUp();
        // In the core pass this press must have no effect, which the recorded calls confirm.
        Press(page.Box(kTargetSide));
        EXPECT_EQ(browsed_, edgeMode ? (Texts{"controller", "satellite"}) : Texts{"controller"});
        // A target name can be typed either way.
        page.Box(kTargetSide)->GetEdit()->SetValue("Copy");
        Settle();
        // The source name passes because it is in the listing just fetched, and the typed target
        // is not looked up.
        ASSERT_TRUE(page.OnKillActive()) << LastMessage();
        page.OnOK();
        CString target;
        KeyReader{edited}.Text(kWebSiteTargetName, target);
        EXPECT_EQ(target, "Copy");
    }
}

TEST_F(MetabasePageTest, TheJobSheetMakesThisPageInTheMetabasePlace) {
    CMyPropSheet sheet("Job");
    // The sheet is never shown. The cast gives null for a page of any other class, so this ties
    // the place in the sheet to the page tested here.
    EXPECT_NE(dynamic_cast<CMetabaseProp*>(sheet.GetJobPage(JobPage::Metabase)), nullptr);
}

}  // namespace
