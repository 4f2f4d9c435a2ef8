// The new-job wizard's rules that need no window: which page Next and Back
// lead to, which wizard buttons each page offers, the edges page's add and
// rename rules, the run time made from the two pickers, and the results the
// sheet hands to the job definition window when the operator finishes.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "core/jobdef/schedutil.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The pages, named by their dialog templates, in the order the sheet adds
// them.
enum WizardPage : int {
    kWizNoPage = 0,  // Finish, or no Back
    kWizWelcome = 146,
    kWizUpDown = 147,
    kWizDownSource = 194,
    kWizDownAdd = 196,
    kWizDownTarget = 151,
    kWizSource = 149,
    kWizTarget = 150,
    kWizDistributionEdges = 317,
    kWizTargetA = 197,
    kWizLogic = 195,
    kWizSchedr = 198,
    kWizSchedAdd = 199,
    kWizJobname = 152,
};
ADMINCONSOLE_API const std::vector<WizardPage>& WizardPageOrder();

enum WizardJobType : int { kWizUpload = 0, kWizDownload = 1, kWizDistribution = 2 };

// The sheet's wizard buttons.
enum WizardButton : unsigned { kWizBack = 1, kWizNext = 2, kWizFinish = 4 };

// Where Next (or Finish, kWizNoPage) and Back lead from a page.
ADMINCONSOLE_API WizardPage WizardNextPage(WizardPage page, int jobType, bool runLater);
ADMINCONSOLE_API WizardPage WizardBackPage(WizardPage page, int jobType, bool runLater);

// What a page's buttons depend on: its own fields and, on the edges page,
// the number of rows.
struct WizardPageFields {
    int jobType = kWizUpload;
    CString edge;
    CString user;
    CString password;
    CString directory;
    int edgeRows = 0;
};
ADMINCONSOLE_API unsigned WizardPageButtons(WizardPage page, const WizardPageFields& fields);

// The edges page's Add: nothing for an empty text, a refusal for a name
// listed already (letter case aside, GUI error 13) or one of blanks only.
enum class EdgeAddResult { Nothing, Duplicate, BlanksOnly, Add };
ADMINCONSOLE_API EdgeAddResult DecideEdgeAdd(const CStringArray& rows, const CString& edge);
// An in-place rename of row `index`: a cancelled or empty edit keeps the
// row; a name any row holds, the edited one included, is a duplicate.
enum class EdgeRenameResult { Keep, Duplicate, Rename };
ADMINCONSOLE_API EdgeRenameResult DecideEdgeRename(const CStringArray& rows, const CString& text,
                                                   bool cancelled);

// The time the start-time page proposes: the controller's time read at
// connect, or the console's own when that is unknown (below 1).
ADMINCONSOLE_API time_t WizardProposedStartTime(int controllerTime, time_t now);
// The run time: the date picker's date, seconds and milliseconds with the
// time picker's hour and minute.
ADMINCONSOLE_API SYSTEMTIME WizardRunTime(const SYSTEMTIME& date, const SYSTEMTIME& time);

// The values the pages hold when the operator finishes.
struct WizardCredentials {
    CString edge;
    CString user;
    CString password;
    CString domain;
    BOOL useSsl = FALSE;  // the job's sessions to the satellite under TLS
};
struct WizardPageValues {
    int jobType = kWizUpload;  // the job type page's choice
    bool runLater = false;     // the scheduling page's check box
    int runTime = 0;           // the start-time page's value, when it was left with Next
    WizardCredentials downSource;
    CString downSourceDirectory;  // on the satellite
    CString downTargetDirectory;  // on the controller
    WizardCredentials target;
    CString sourceDirectory;  // on the controller
    CString targetDirectory;  // on the satellites
};
// What the wizard hands to the job definition window on Finish: the ends
// and credentials of the chosen direction's pages, the run-later choice
// and, when set, the start time; the sheet adds the distribution's edges
// and the synchronization choice, which their pages write into it.
struct WizardResults {
    int jobType = kWizUpload;  // 0 upload, 1 download, 2 distribution
    CString edge, user, password, domain, sourceDir, targetDir;
    BOOL useSsl = FALSE;
    CStringArray edges;
    int synchronization = 0;  // 0 mirror, 1 backup
    BOOL runLater = FALSE;
    int32_t startTime = 0;
};
// A download takes only the download pages' values, an upload or a
// distribution only the others'; the start time only when run later.
ADMINCONSOLE_API WizardResults GetWizardResults(const WizardPageValues& pages);
