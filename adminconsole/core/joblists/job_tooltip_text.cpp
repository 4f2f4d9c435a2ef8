#include "core/joblists/job_tooltip_text.h"

#include "core/controls/tooltip_markup.h"
#include "keytables.h"

namespace {

constexpr int kRollbackKinds = 0x700;
constexpr int kDistributionRollbackKind = 0x80;
constexpr int kRunTypeContinuous = 1;
constexpr int kTransferDisplayStage = 6;

}  // namespace

JobTooltipRecord::~JobTooltipRecord() = default;

int GetJobStateImageIndex(int state, int runType, int kind, int holdMode) {
    switch (state) {
        case 0:
        case 1:
        case 3:
        case 4:
        case 5:
            return state;
        case 2:
            if (kind & kRollbackKinds) return 13;
            if (kind & kDistributionRollbackKind) return 15;
            return 2;
        case 6:
            if (kind & kRollbackKinds) return 14;
            if (kind & kDistributionRollbackKind) return 16;
            return runType == kRunTypeContinuous ? 11 : 6;
        case 7:
            return runType == kRunTypeContinuous ? 10 : 7;
        case 8:
            switch (holdMode) {
                case 1:
                    return 17;
                case 2:
                    return 19;
                case 3:
                    return 18;
                default:
                    return 1;
            }
        case 9:
            return 8;
        case 10:
            return 9;
        default:
            return 6;
    }
}

void AddToTooltip(CString& markup, const CString& label, const CString& value, int tab) {
    if (markup.empty() || value.empty()) return;
    markup +=
        CString::Format(" <b>%s:<t = %d></b>%s<br>", EscapeMarkup(label), tab, EscapeMarkup(value));
}

CString BuildJobTooltipMarkup(const JobTooltipRecord& job) {
    const char* state = enum_to_state(job.State(), job.RunType());
    CString markup = CString::Format(
        "<ilst = %d><t = 1><b><ct = 0x0000FF>Job ID [%s]</b><br><ct = 0x00AA00><hr = "
        "100%%></ct><br> <b>State:<t = 2></b>%s<br> <b>Stage:<t = 2></b>%s<br>",
        GetJobStateImageIndex(job.State(), job.RunType(), job.Kind(), job.HoldMode()),
        EscapeMarkup(job.JobIdText()), EscapeMarkup(CString::FromUTF8(state ? state : "")),
        EscapeMarkup(job.StageText()));
    AddToTooltip(markup, "Message", job.Message(), 1);
    if (job.DisplayStage() >= kTransferDisplayStage) {
        AddToTooltip(markup, "Transfer by Files", job.ProgressText(true), 1);
        AddToTooltip(markup, "Transfer by Size", job.ProgressText(false), 1);
    }
    return markup;
}
