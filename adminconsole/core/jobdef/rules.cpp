/*
 * Turns the state of a job window into its texts and into yes-or-no answers for its submit and
 * browse buttons. DefinitionTextsFor and SubmitEnabled branch on the mode, so
 * EffectiveDefinitionMode has to be applied to it beforehand. DefinitionTextsFor starts from the
 * texts of a new job, lets the mode replace some of them, and applies the pre-download texts last.
 * Nothing is kept between calls: each answer depends on the arguments alone.
 */
#include "core/jobdef/rules.h"

#include <cmath>

namespace {

constexpr int kJobView = 129;
constexpr int kJobContainer = 130;
constexpr int kTemplateUpdate = 132;
constexpr int kJobResubmit = 133;
constexpr int kJobResubmitRegular = 134;
constexpr long kSatelliteBrowseVersion = 2025;  // thousandths

// Action 4 has no caption here because EffectiveDefinitionMode turns that window into mode 136,
// which keeps "&Submit". If it arrived in mode 130 all the same, the button would get an empty
// caption.
CString ContainerSubmitCaption(int action) {
    switch (action) {
        case kContainerInsert:
            return "&Insert";
        case kContainerClone:
            return "&Clone";
        case kContainerUpdate:
            return "&Update";
        default:
            return CString();
    }
}

// The group caption of a window that works on the connected center (or
// offline); the upload's has no trailing blank, the download's has one.
CString LiveGroupCaption(const DefinitionWindow& window) {
    if (window.upload) {
        if (!window.connected) return "Replication source (Offline)";
        return CString::Format("Replication source on %s (%s)", window.centerName,
                               window.centerWord);
    }
    if (!window.connected) return "Replication target (Offline)";
    return CString::Format("Replication target on %s (%s) ", window.centerName, window.centerWord);
}

// The caption of a window on a job the center already holds; the center is
// named in the edition's own word, as in the live caption.
CString CenterGroupCaption(const DefinitionWindow& window) {
    return CString::Format(
        window.upload ? "Replication source on %s (%s)" : "Replication target on %s (%s)",
        window.centerName, window.centerWord);
}

}  // namespace

int EffectiveDefinitionMode(int mode, int containerAction) {
    // Both values must match: (130, 4) gives 136, while (130, 2) stays 130 and (133, 4) stays 133.
    if (mode == kJobContainer && containerAction == kContainerNewJob) return 136;
    return mode;
}

DefinitionTexts DefinitionTextsFor(const DefinitionWindow& window) {
    DefinitionTexts texts;
    texts.submitCaption = "&Submit";
    texts.groupCaption = LiveGroupCaption(window);
    switch (window.mode) {
        case kJobView:
            texts.keepTitle = false;
            texts.title = CString::Format("Job [%s]", window.jobId);
            texts.hideSubmit = true;
            // Only an upload view names its center even when not connected; a download view keeps
            // the live caption, which may say "(Offline)".
            if (window.upload) texts.groupCaption = CenterGroupCaption(window);
            break;
        case kJobContainer:
            texts.keepTitle = false;
            texts.title = window.templateCaption + " - Container " + window.containerName;
            // The upload dialog's group keeps its own caption ("Replication
            // Source"): an empty one would say nothing.
            texts.groupCaption = window.upload ? CString("Replication Source") : texts.title;
            texts.submitCaption = ContainerSubmitCaption(window.containerAction);
            break;
        case kTemplateUpdate:
            texts.keepTitle = false;
            texts.title =
                CString::Format("%s - Update Template (%s)", window.templateCaption, window.jobId);
            texts.submitCaption = "&Update";
            break;
        case kJobResubmit:
        case kJobResubmitRegular:
            texts.keepTitle = false;
            texts.title = CString::Format("Job [%s] - Resubmit", window.jobId);
            texts.groupCaption = CenterGroupCaption(window);
            texts.submitCaption = window.upload ? "&Submit" : "&Resubmit";
            break;
        default:  // 131, 135, 136 and the modes that work like a new job
            break;
    }
    // Must follow the switch, so that these texts win over those of any mode. The group caption
    // and hideSubmit stay as the mode left them.
    if (window.preDownload) {
        texts.keepTitle = false;
        texts.title = "Pre Distribution Download Definition";
        texts.submitCaption = "&OK";
        texts.nameLabel = "Pre Download Name:";
        texts.hideSchedule = true;
    }
    return texts;
}

bool SubmitEnabled(int mode, bool connected, bool schedulerRunning, const FilledTexts& filled,
                   bool preDownload) {
    // A container window needs neither a connection nor a running scheduler; the other modes need
    // both.
    bool center = mode == kJobContainer || (connected && schedulerRunning);
    bool resubmit = mode == kJobResubmit || mode == kJobResubmitRegular;
    // The kept password counts only for a resubmit: with an empty password box and
    // passwordKeptOnCenter set, mode 133 passes and mode 131 does not.
    bool password = filled.password || (resubmit && filled.passwordKeptOnCenter);
    bool ends = filled.edge && filled.user && password && filled.targetDir && filled.sourceDir;
    return center && ends && (!preDownload || filled.name);
}

bool CenterBrowseEnabled(bool connected, bool readOnly) {
    return connected && !readOnly;
}

bool SatelliteBrowseEnabled(bool connected, bool readOnly, double remoteVersion) {
    // Rounding to thousandths keeps a double such as 2.025, which may be stored slightly low, from
    // failing the comparison with 2025.
    return connected && !readOnly && std::lround(remoteVersion * 1000) >= kSatelliteBrowseVersion;
}
