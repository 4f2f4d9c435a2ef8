// metabase_road_check USER PASSWORD-FILE CONTROLLER-PORT TEMPLATE: the IIS
// metabase pages against the road's controller, which runs Linux and so has
// no IIS. Connected to the controller's connection server (TLS) as USER,
// in the edition that offers metabase jobs: the center refuses them, the
// job sheet (over the local job template TEMPLATE) and the distribution
// sheet are made and shown without their Metabase page, and the template's
// job sent with metabase settings set by hand is refused at submit with
// the center's reason. Prints "refused: <reason>". Each step is printed;
// the first failure ends with 1. Needs a display. Never installed.
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "distributions/prop_sheet.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/job_submission.h"
#include "jobdef/replication_doc.h"
#include "keytables.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "ui/window_thread.h"

namespace {

constexpr int32_t kReplicationType = 139;
constexpr int32_t kElementType = 1301;
constexpr int32_t kWebSiteSourceName = 1302;
constexpr int32_t kWebSiteTargetName = 1313;
constexpr const char* kNoIis = "IIS metabase replication is not available on this host";

void Say(const std::string& text) {
    std::printf("metabase road: %s\n", text.c_str());
    std::fflush(stdout);
}

int Fail(const std::string& step, const ui::ModalHook& hook) {
    std::fprintf(stderr, "metabase road: %s failed\n", step.c_str());
    const char* stack = err_get_error_msg();
    if (stack != nullptr && *stack != '\0') std::fprintf(stderr, "  errors: %s\n", stack);
    for (const auto& message : hook.messagesShown())
        std::fprintf(stderr, "  box: %s\n", message.text.utf8_str().data());
    return 1;
}

using roadcheck::Settle;

template <typename Page>
bool Holds(const std::vector<Page>& pages, Page page) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

bool JobSheetHidesThePage(CReplicationDoc& job) {
    CMyPropSheet sheet("road job");
    sheet.SetDocument(&job);
    sheet.AddPages();
    if (!sheet.CreateSheetWindow()) return false;
    sheet.Show();
    Settle();
    const auto& pages = sheet.GetAddedPages();
    Say("job sheet: " + std::to_string(pages.size()) + " pages, " +
        (Holds(pages, JobPage::Empty) ? "the metabase stand-in" : "no stand-in"));
    sheet.Hide();
    return !Holds(pages, JobPage::Metabase);
}

bool DistributionSheetHidesThePage() {
    CDistributionDoc distribution;
    if (!distribution.ReadDefaults()) return false;
    CDistributionPropSheet sheet("road distribution");
    if (!sheet.InitializeProperties(0, &distribution)) return false;
    sheet.AddPages();
    if (!sheet.CreateSheetWindow()) return false;
    sheet.Show();
    Settle();
    const auto& pages = sheet.GetAddedPages();
    Say("distribution sheet: " + std::to_string(pages.size()) + " pages, " +
        (Holds(pages, DistributionPage::Empty) ? "the metabase stand-in" : "no stand-in"));
    sheet.Hide();
    return !Holds(pages, DistributionPage::Metabase);
}

int Run(const char* user, const CString& password, int port, const char* templateName) {
    ui::ModalHook hook;
    auto* communication = roadcheck::NewConnection(user, password, port);
    if (!communication->RestartCommunication()) return Fail("connecting to the controller", hook);
    communication->CheckSchedulerConnected();
    Say("connected to the controller");
    CPreferencesDoc preferences;
    g_consoleGlobals.pPreferencesDoc = &preferences;

    if (communication->IsMetabaseVersion())
        return Fail("the center's refusal of metabase jobs", hook);
    CString why;
    communication->GetMetabaseErrorText(why);
    Say("the center refuses metabase jobs: " + why.utf8_string());

    CReplicationDoc job;
    if (!job.LoadTemplate(keytables_get_template_location(0, 0), templateName))
        return Fail("reading the job template", hook);
    job.m_password = password;
    job.m_job_name = "road-metabase-job";
    if (!JobSheetHidesThePage(job)) return Fail("the job sheet without its Metabase page", hook);
    if (!DistributionSheetHidesThePage())
        return Fail("the distribution sheet without its Metabase page", hook);

    // What the hidden page would have stored.
    conf_handle* handle = job.m_context->GetHandle();
    if (!KeyWriter{handle}
             .Int(kReplicationType, 2)
             .Int(kElementType, 0)
             .Text(kWebSiteSourceName, "Default Web Site")
             .Text(kWebSiteTargetName, "Copy")
             .ok)
        return Fail("setting the metabase fields", hook);
    const int submitted = SubmitTheReplication(JOB_REGULAR, &job, CString());
    if (submitted == kSubmitted) return Fail("the refusal of the metabase job", hook);
    const auto shown = hook.messagesShown();
    if (shown.empty() || !shown.back().text.Contains(kNoIis))
        return Fail("the center's reason for the refusal", hook);
    std::printf("refused: %s\n", kNoIis);
    std::fflush(stdout);
    g_consoleGlobals.pPreferencesDoc = nullptr;
    communication->Disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s USER PASSWORD-FILE CONTROLLER-PORT TEMPLATE\n", argv[0]);
        return 2;
    }
    return roadcheck::RunOnDisplay("metabase road", argv[0], argv[2], [&](const CString& password) {
        // The edition whose sheets offer the Metabase page.
        g_consoleGlobals.appType = kEditionJ5;
        return Run(argv[1], password, std::atoi(argv[3]), argv[4]);
    });
}
