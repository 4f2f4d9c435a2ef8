#include "core/jobdef/exit_settings.h"

#include "core/shell/key_io.h"

namespace {

// Per key set: the Success key of each setting; Error and Abort follow at
// the distances of the set.
struct KeyRow {
    int32_t reports, recipients, attachments, fileListRecipients, fileListAction, fileListDirectory,
        fileListTemplate, command, parameters;
};

constexpr KeyRow kSuccessKeys[] = {
    {803, 901, 903, 1004, 1001, 1003, 1002, 851, 852},  // job file
    {722, 571, 573, 744, 741, 743, 742, 551, 552},      // distribution
    {752, 851, 853, 904, 901, 903, 902, 801, 802},      // edge rollback
    {652, 751, 753, 784, 781, 783, 782, 555, 556},      // distribution rollback
};

}  // namespace

ExitKeys ExitKeysFor(ExitKeySet keySet, int status) {
    const KeyRow& row = kSuccessKeys[static_cast<int>(keySet)];
    // Report kinds step by 1, e-mail lists by 3, file-list keys by 4 and the
    // exit command with its parameters by 2.
    return {row.reports + status,
            row.recipients + 3 * status,
            row.attachments + 3 * status,
            row.fileListRecipients + 4 * status,
            row.fileListAction + 4 * status,
            row.fileListDirectory + 4 * status,
            row.fileListTemplate + 4 * status,
            row.command + 2 * status,
            row.parameters + 2 * status};
}

int EventReportBit(int status) {
    static constexpr int kBits[kExitStatusCount] = {1, 4, 2};
    return status >= 0 && status < kExitStatusCount ? kBits[status] : 0;
}

int ExitTypeOfCommand(const CString& command) {
    if (command.empty()) return kExitNone;
    if (command == kMailExitCommand) return kExitEmail;
    if (command == kFileListExitCommand) return kExitFileList;
    return kExitCustom;
}

BOOL GetExitProperties(conf_handle* handle, ExitSettings& settings, ExitKeySet keySet) {
    int mask = 0;
    KeyReader read{handle};
    if (!read.Int(kKeyEventReportMask, mask).ok) return FALSE;
    for (int status = 0; status < kExitStatusCount; ++status) {
        ExitStatusSettings& s = settings[status];
        const ExitKeys keys = ExitKeysFor(keySet, status);
        s.reportEvent = (mask & EventReportBit(status)) != 0;
        read.Strings(keys.attachments, s.attachments)
            .Strings(keys.recipients, s.recipients)
            .Int(keys.reports, s.reports)
            .Text(keys.fileListAction, s.fileListAction)
            .Strings(keys.fileListRecipients, s.fileListRecipients)
            .Text(keys.fileListDirectory, s.fileListDirectory)
            .Text(keys.fileListTemplate, s.fileListTemplate)
            .Text(keys.command, s.command);
        if (!read.ok) return FALSE;
        s.type = ExitTypeOfCommand(s.command);
        if (s.type == kExitCustom) {
            if (!read.Text(keys.parameters, s.parameters).ok) return FALSE;
        } else {
            s.command.clear();
        }
    }
    return TRUE;
}

BOOL SetExitProperties(conf_handle* handle, const ExitSettings& settings, ExitKeySet keySet) {
    int mask = 0;
    KeyWriter write{handle};
    for (int status = 0; status < kExitStatusCount; ++status) {
        const ExitStatusSettings& s = settings[status];
        const ExitKeys keys = ExitKeysFor(keySet, status);
        write.Int(keys.reports, s.reports)
            .Strings(keys.recipients, s.recipients)
            .Strings(keys.attachments, s.attachments)
            .Strings(keys.fileListRecipients, s.fileListRecipients)
            .Text(keys.fileListAction, s.fileListAction)
            .Text(keys.fileListDirectory, s.fileListDirectory)
            .Text(keys.fileListTemplate, s.fileListTemplate);
        switch (s.type) {
            case kExitNone:
                write.Text(keys.command, CString());
                break;
            case kExitEmail:
                if (!s.recipients.empty()) write.Text(keys.command, kMailExitCommand);
                break;
            case kExitCustom:
                write.Text(keys.command, s.command).Text(keys.parameters, s.parameters);
                break;
            case kExitFileList:
                write.Text(keys.command, kFileListExitCommand);
                break;
            default:
                break;
        }
        if (!write.ok) return FALSE;
        if (s.reportEvent) mask |= EventReportBit(status);
    }
    return write.Int(kKeyEventReportMask, mask).ok;
}

void PropagateExitSettings(ExitSettings& settings, int fromStatus) {
    const ExitStatusSettings from = settings[fromStatus];
    for (int status = 0; status < kExitStatusCount; ++status) {
        if (status == fromStatus) continue;
        ExitStatusSettings& to = settings[status];
        to.type = from.type;
        to.reportEvent = from.reportEvent;
        switch (from.type) {
            case kExitEmail:
                to.reports = from.reports;
                to.attachments = from.attachments;
                to.recipients = from.recipients;
                break;
            case kExitCustom:
                to.command = from.command;
                to.parameters = from.parameters;
                break;
            case kExitFileList:
                to.fileListAction = from.fileListAction;
                to.fileListTemplate = from.fileListTemplate;
                to.fileListDirectory = from.fileListDirectory;
                to.fileListRecipients = from.fileListRecipients;
                break;
            default:
                break;
        }
    }
}

CString JoinRecipients(const CStringArray& recipients) {
    return JoinWith(recipients, ",");
}

CStringArray SplitRecipients(const CString& text) {
    return SplitAt(text, ",;");
}

int FileListActionIndex(const CString& word) {
    if (word.CmpNoCase("email") == 0) return 1;
    if (word.CmpNoCase("execute") == 0) return 2;
    return 0;
}

CString FileListActionWord(int index) {
    if (index == 1) return "email";
    if (index == 2) return "execute";
    return "none";
}

uint32_t ExitReportMaskFor(ExitReportVariant variant) {
    const bool rollback = variant == ExitReportVariant::DistributionRollback ||
                          variant == ExitReportVariant::EdgeRollback;
    uint32_t mask = variant == ExitReportVariant::EdgeRollback ? 0x3FF : 0x1FF;
    if (rollback) mask &= ~0x016u;
    if (rollback || variant == ExitReportVariant::DistributionCenter) mask &= ~0x1C0u;
    return mask;
}
