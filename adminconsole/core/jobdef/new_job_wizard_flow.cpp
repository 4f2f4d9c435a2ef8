/*
 * Decides how the new-job wizard moves and what it yields, with no state but the fixed page list.
 * Next and Back follow that list one step at a time, except where the job type or the run-later
 * choice skips pages. The two directions are written separately and have to stay mirror images, or
 * Back would lead to a page the operator never saw. The buttons follow from the fields of the
 * current page, and the finished values are narrowed to those of the chosen job type.
 */
#include "core/jobdef/new_job_wizard_flow.h"

#include "core/shell/text_helpers.h"

const std::vector<WizardPage>& WizardPageOrder() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Adjacent walks this order, so moving an entry changes the routes that have no
    // case of their own in WizardNextPage or WizardBackPage.
    static const std::vector<WizardPage> order = {
        kWizWelcome,    kWizUpDown, kWizDownSource, kWizDownAdd,
        kWizDownTarget, kWizSource, kWizTarget,     kWizDistributionEdges,
        kWizTargetA,    kWizLogic,  kWizSchedr,     kWizSchedAdd,
        kWizJobname};
    return order;
}

namespace {

WizardPage Adjacent(WizardPage page, int step) {
    const std::vector<WizardPage>& order = WizardPageOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] != page) continue;
        // Signed arithmetic lets a step back from index 0 give -1, which the range check then
        // catches.
        long next = static_cast<long>(i) + step;
        if (next < 0 || next >= static_cast<long>(order.size())) return kWizNoPage;
        return order[static_cast<size_t>(next)];
    }
    return kWizNoPage;
}

bool Filled(const CString& text) {
    return !text.empty();
}

unsigned BackAndNextWhen(bool ready) {
    return ready ? kWizBack | kWizNext : kWizBack;
}

}  // namespace

// A download runs through kWizDownSource, kWizDownAdd and kWizDownTarget, then jumps to kWizLogic
// over the pages of the other types. An upload goes from kWizTarget straight to kWizTargetA; a
// distribution visits kWizDistributionEdges in between.
WizardPage WizardNextPage(WizardPage page, int jobType, bool runLater) {
    switch (page) {
        case kWizUpDown:
            return jobType == kWizDownload ? kWizDownSource : kWizSource;
        case kWizDownTarget:
            return kWizLogic;
        case kWizTarget:
            return jobType == kWizUpload ? kWizTargetA : kWizDistributionEdges;
        case kWizSchedr:
            return runLater ? kWizSchedAdd : kWizJobname;
        case kWizJobname:
            return kWizNoPage;
        default:
            return Adjacent(page, 1);
    }
}

WizardPage WizardBackPage(WizardPage page, int jobType, bool runLater) {
    switch (page) {
        case kWizWelcome:
            return kWizNoPage;
        // The page before this one in the list is kWizDownTarget, a download page, so the plain
        // step back would leave the route.
        case kWizSource:
            return kWizUpDown;
        case kWizTargetA:
            return jobType == kWizUpload ? kWizTarget : kWizDistributionEdges;
        case kWizLogic:
            return jobType == kWizDownload ? kWizDownTarget : kWizTargetA;
        case kWizJobname:
            return runLater ? kWizSchedAdd : kWizSchedr;
        default:
            return Adjacent(page, -1);
    }
}

unsigned WizardPageButtons(WizardPage page, const WizardPageFields& fields) {
    bool credentials = Filled(fields.user) && Filled(fields.password);
    switch (page) {
        case kWizWelcome:
            return kWizNext;
        case kWizJobname:
            return kWizBack | kWizFinish;
        case kWizDownSource:
            return BackAndNextWhen(credentials && Filled(fields.edge));
        case kWizTarget:
            // A distribution's edges come from the next page; these are the
            // defaults of all of them.
            return BackAndNextWhen(credentials &&
                                   (fields.jobType == kWizDistribution || Filled(fields.edge)));
        case kWizSource:
        case kWizTargetA:
        case kWizDownAdd:
        case kWizDownTarget:
            return BackAndNextWhen(Filled(fields.directory));
        case kWizDistributionEdges:
            return BackAndNextWhen(fields.edgeRows > 0);
        default:
            return kWizBack | kWizNext;
    }
}

namespace {

bool Listed(const CStringArray& rows, const CString& name) {
    for (const CString& row : rows) {
        if (row.CmpNoCase(name) == 0) return true;
    }
    return false;
}

}  // namespace

EdgeAddResult DecideEdgeAdd(const CStringArray& rows, const CString& edge) {
    if (edge.empty()) return EdgeAddResult::Nothing;
    if (Listed(rows, edge)) return EdgeAddResult::Duplicate;
    CString trimmed = edge;
    TrimSpaces(trimmed);
    if (trimmed.empty()) return EdgeAddResult::BlanksOnly;
    return EdgeAddResult::Add;
}

EdgeRenameResult DecideEdgeRename(const CStringArray& rows, const CString& text, bool cancelled) {
    if (cancelled || text.empty()) return EdgeRenameResult::Keep;
    return Listed(rows, text) ? EdgeRenameResult::Duplicate : EdgeRenameResult::Rename;
}

time_t WizardProposedStartTime(int controllerTime, time_t now) {
    return controllerTime < 1 ? now : static_cast<time_t>(controllerTime);
}

SYSTEMTIME WizardRunTime(const SYSTEMTIME& date, const SYSTEMTIME& time) {
    // A date picker at 10:15:42 and a time picker at 08:30:05 give 08:30:42 on the chosen date.
    SYSTEMTIME result = date;
    result.wHour = time.wHour;
    result.wMinute = time.wMinute;
    return result;
}

WizardResults GetWizardResults(const WizardPageValues& pages) {
    WizardResults results;
    results.jobType = pages.jobType;
    results.runLater = pages.runLater ? TRUE : FALSE;
    if (pages.runLater) results.startTime = pages.runTime;
    // Stays null for a job type outside the three known ones; the results then keep their empty
    // directories and credentials.
    const WizardCredentials* credentials = nullptr;
    if (pages.jobType == kWizDownload) {
        credentials = &pages.downSource;
        results.targetDir = pages.downTargetDirectory;
        results.sourceDir = pages.downSourceDirectory;
    } else if (pages.jobType == kWizUpload || pages.jobType == kWizDistribution) {
        credentials = &pages.target;
        results.targetDir = pages.targetDirectory;
        results.sourceDir = pages.sourceDirectory;
    }
    if (credentials != nullptr) {
        results.edge = credentials->edge;
        results.user = credentials->user;
        results.password = credentials->password;
        results.domain = credentials->domain;
        results.useSsl = credentials->useSsl;
    }
    return results;
}
