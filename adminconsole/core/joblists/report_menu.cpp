/*
 * Builds the report menu of a job and resolves a chosen command id or report name back to a report
 * file. Stream and job file items carry ids made from a range's first id plus their position, so
 * ReportFileFor must get the same array, in the same order, that the menu was built from.
 * JobFileNames prepares the names for the Job Files submenu, and MakeReportViewerCommand puts
 * together the arguments for an external viewer without starting it.
 */
#include "core/joblists/report_menu.h"

#include <array>
#include <climits>

#include "baselib.h"
#include "core/joblists/report_kinds.h"
#include "core/shell/edition_words.h"

namespace {

// Both ends of a range are usable ids, hence the 1 added. The menu builders and ReportFileFor
// share these counts, so every listed item can be resolved.
constexpr int kStreamIdCount = ID_REPORT_LAST_STREAM - ID_REPORT_FIRST_STREAM + 1;
constexpr int kJobFileIdCount = ID_REPORT_LAST_JOB_FILE - ID_REPORT_FIRST_JOB_FILE + 1;

// ReportFileFor searches these rows twice, first by id and then by name without regard to case.
struct ReportTableRow {
    int id;
    const char* name;  // the report name also accepted
    const char* file;
};

// The reports a command id or name selects; Send to Support and the job
// files are the menu owner's.
constexpr std::array<ReportTableRow, 12> kReportTable = {{
    {ID_REPORT_GENERAL, "General", "report.log"},
    {ID_REPORT_TRANSFER, "Transfer", "transfer.log"},
    {ID_REPORT_LOCAL_PRE, "Local Pre Command", "pre_local_commands.log"},
    {ID_REPORT_REMOTE_PRE, "Remote Pre Command", "pre_remote_commands.log"},
    {ID_REPORT_LOCAL_POST, "Local Post Command", "post_local_commands.log"},
    {ID_REPORT_REMOTE_POST, "Remote Post Command", "post_remote_commands.log"},
    {ID_REPORT_DELETED_FILES, "Deleted Files", "deleted_files.log"},
    {ID_REPORT_EXCLUDED_FILES, "Excluded Files", "ignore_files_report.log"},
    {ID_REPORT_ROLLBACK_RECORDER, "Rollback Recorder", "recorder_report.log"},
    {ID_REPORT_ROLLBACK_RELOADER, "Rollback Reloader", "reloader_report.log"},
    {ID_REPORT_MONITOR, "Monitor", kExecutiveSummaryConfigReport},
    {ID_REPORT_EXECUTIVE_SUMMARY, kExecutiveSummaryTextReport, kExecutiveSummaryTextReport},
}};

// Under the rollback wording the local and remote rows read the same, so only the id tells them
// apart.
struct CommandItem {
    uint32_t bit;
    int id;
    const char* text;
    const char* rollbackText;  // null: the same text
};

// After General and Transfer, in the menu's order (local pre, local post,
// remote pre, remote post, ...).
constexpr std::array<CommandItem, 8> kLaterItems = {{
    {REPORT_KIND_LOCAL_PRE, ID_REPORT_LOCAL_PRE, "&Local Pre Command", "Ro&llback Pre Command"},
    {REPORT_KIND_LOCAL_POST, ID_REPORT_LOCAL_POST, "L&ocal Post Command", "R&ollback Post Command"},
    {REPORT_KIND_REMOTE_PRE, ID_REPORT_REMOTE_PRE, "&Remote Pre Command", "Ro&llback Pre Command"},
    {REPORT_KIND_REMOTE_POST, ID_REPORT_REMOTE_POST, "R&emote Post Command",
     "R&ollback Post Command"},
    {REPORT_KIND_DELETED_FILES, ID_REPORT_DELETED_FILES, "&Deleted Files", nullptr},
    {REPORT_KIND_EXCLUDED_FILES, ID_REPORT_EXCLUDED_FILES, "E&xcluded Files", nullptr},
    {REPORT_KIND_ROLLBACK_RECORDER, ID_REPORT_ROLLBACK_RECORDER, "Roll&back Recorder", nullptr},
    {REPORT_KIND_ROLLBACK, ID_REPORT_ROLLBACK_RELOADER, "Rollback Relo&ader", nullptr},
}};

// Covers the bits 0x001 to 0x200. REPORT_KIND_EDGES_GENERAL (0x400) lies outside, so it alone does
// not bring up Send to Support.
constexpr uint32_t kAllReportBits = 0x3FF;

ReportMenuItem Command(int id, const CString& text) {
    ReportMenuItem item;
    item.id = id;
    item.text = text;
    return item;
}

ReportMenuItem Submenu(const CString& text, std::vector<ReportMenuItem> items) {
    ReportMenuItem item;
    item.text = text;
    item.submenu = std::move(items);
    return item;
}

// Without streams Transfer is a plain command that leads to the one transfer log; with streams it
// becomes a submenu with one item for each.
ReportMenuItem TransferItem(const CStringArray& streams) {
    if (streams.empty()) return Command(ID_REPORT_TRANSFER, "&Transfer");
    std::vector<ReportMenuItem> items;
    for (size_t n = 0; n < streams.size(); ++n) {
        // A further item would get an id beyond the range, which ReportFileFor would no longer
        // take for a stream.
        if (static_cast<int>(n) >= kStreamIdCount) {
            new_dbg_str(kConsoleTraceMask, "CreateReportMenu:: %d streams, only %d listed\n",
                        static_cast<int>(streams.size()), kStreamIdCount);
            break;
        }
        // Ids count from 0 and labels from 1: the third stream has the first id plus 2 and reads
        // "Stream 3".
        items.push_back(Command(ID_REPORT_FIRST_STREAM + static_cast<int>(n),
                                CString::Format("Stream %d", static_cast<int>(n) + 1)));
    }
    return Submenu("&Transfer", std::move(items));
}

std::vector<ReportMenuItem> JobFileItems(const CStringArray& files) {
    std::vector<ReportMenuItem> items;
    for (size_t n = 0; n < files.size(); ++n) {
        if (static_cast<int>(n) >= kJobFileIdCount) {
            new_dbg_str(kConsoleTraceMask, "CreateReportMenu:: %d job files, only %d listed\n",
                        static_cast<int>(files.size()), kJobFileIdCount);
            break;
        }
        // The label may differ from the file name after escaping, so a choice has to be resolved
        // by its id and not by its text.
        items.push_back(
            Command(ID_REPORT_FIRST_JOB_FILE + static_cast<int>(n), MenuLabelOfName(files[n])));
    }
    return items;
}

// The number at the first digit of the text, as a decimal; -1 without a
// digit, INT_MAX for one beyond any list.
long long StreamNumberOf(const CString& name) {
    size_t at = 0;
    while (at < name.length() && !(name[at] >= '0' && name[at] <= '9')) ++at;
    if (at == name.length()) return -1;
    // "Stream 12" gives 12 and "a7b3" gives 7, since reading stops at the first character after
    // the digits.
    long long number = 0;
    for (; at < name.length() && name[at] >= '0' && name[at] <= '9'; ++at) {
        number = number * 10 + (name[at] - '0');
        // Tested after each digit, so the product stays far below the limit of long long however
        // many digits follow.
        if (number > INT_MAX) return INT_MAX;
    }
    return number;
}

BOOL StreamsMissing() {
    new_dbg_str(kConsoleTraceMask, "ReportSwitch:: streams array is empty or NULL\n");
    return FALSE;
}

BOOL StreamsTooFew() {
    new_dbg_str(kConsoleTraceMask, "ReportSwitch:: streams array is less then it should\n");
    return FALSE;
}

// The quotes only keep paths with spaces readable in the trace text; the argument list is built
// separately.
void AppendQuoted(CString& text, const CString& part) {
    if (!text.IsEmpty()) text += " ";
    text += "\"" + part + "\"";
}

}  // namespace

bool IsRollbackReportJob(int applicationType) {
    return applicationType == 128 || applicationType == 256 || applicationType == 1024;
}

std::vector<ReportMenuItem> BuildReportMenuItems(const ReportMenuInput& input) {
    std::vector<ReportMenuItem> items;
    const auto bits = static_cast<uint32_t>(input.existingReports);
    // The wording follows the application type here, not the REPORT_KIND_ROLLBACK bit as in
    // ReportRowsForMask; that bit only adds the reloader item.
    const bool rollback = IsRollbackReportJob(input.applicationType);
    if ((bits & REPORT_KIND_GENERAL) != 0) items.push_back(Command(ID_REPORT_GENERAL, "&General"));
    if ((bits & REPORT_KIND_TRANSFER) != 0) items.push_back(TransferItem(input.transferReports));
    for (const CommandItem& row : kLaterItems) {
        if ((bits & row.bit) == 0) continue;
        const char* text = rollback && row.rollbackText != nullptr ? row.rollbackText : row.text;
        items.push_back(Command(row.id, text));
    }
    // Depends on the run type alone: a job with no reports and run type 1 still gets Monitor, but
    // no separator or Send to Support.
    if ((input.runType & 0x1) != 0) items.push_back(Command(ID_REPORT_MONITOR, "&Monitor"));
    if ((bits & kAllReportBits) != 0) {
        ReportMenuItem separator;
        separator.separator = true;
        items.push_back(separator);
        items.push_back(Command(ID_REPORT_SEND_TO_SUPPORT, "&Send to Support"));
    }
    if (!input.jobFiles.empty()) {
        items.push_back(Submenu("&Job Files", JobFileItems(input.jobFiles)));
    }
    return items;
}

// With the directory "/j/12", the path "/j/12/logs/a.txt" gives "logs/a.txt". A path that does not
// start with the directory is kept whole.
CStringArray JobFileNames(const CString& directory, const std::vector<JobDirectoryEntry>& entries) {
    CStringArray names;
    for (const JobDirectoryEntry& entry : entries) {
        if (entry.kind != 1) continue;
        // The text after the directory and one separator.
        CString name = entry.path;
        if (name.StartsWith(directory)) {
            name = name.Mid(directory.length());
            if (!name.IsEmpty() && (name[0] == '/' || name[0] == '\\')) name = name.Mid(1);
        }
        // The name is empty when the entry is the directory itself. Lock files are left out
        // whatever the case of their ending.
        if (name.IsEmpty() || name.Lower().EndsWith(".lock")) continue;
        names.push_back(name);
    }
    return names;
}

// In a menu label a single "&" marks the access key and a tab starts the shortcut text, so a file
// "R&D" must be passed as "R&&D" to show its real name.
CString MenuLabelOfName(const CString& name) {
    CString label;
    for (wxUniChar c : name) {
        if (c == '&') {
            label += "&&";
        } else if (c == '\t') {
            label += ' ';
        } else {
            label += c;
        }
    }
    return label;
}

// Tries the id as a stream or job file, then the id in the table, then the name in the table, and
// last a number within the name. The first that applies decides. Whenever FALSE is returned,
// reportFile is left empty.
BOOL ReportFileFor(int commandId, const CString& reportName, const CStringArray& transferReports,
                   int firstStreamId, CString& reportFile) {
    reportFile.clear();
    // The job files' range is the longer one.
    const int idCount =
        firstStreamId == ID_REPORT_FIRST_JOB_FILE ? kJobFileIdCount : kStreamIdCount;
    // firstStreamId also tells what transferReports holds: job file names when it is
    // ID_REPORT_FIRST_JOB_FILE. An id in the range but past the array's end fails at once, without
    // trying the name.
    if (commandId >= firstStreamId && commandId < firstStreamId + idCount) {
        if (transferReports.empty()) return StreamsMissing();
        const size_t index = static_cast<size_t>(commandId - firstStreamId);
        if (index >= transferReports.size()) return StreamsTooFew();
        reportFile = transferReports[index];
        return TRUE;
    }
    for (const ReportTableRow& row : kReportTable) {
        if (row.id != 0 && row.id == commandId) {
            reportFile = row.file;
            return TRUE;
        }
    }
    // A separate pass, so that a matching id in any row wins over a matching name in an earlier
    // one.
    for (const ReportTableRow& row : kReportTable) {
        if (row.name != nullptr && reportName.CmpNoCase(row.name) == 0) {
            reportFile = row.file;
            return TRUE;
        }
    }
    const long long number = StreamNumberOf(reportName);
    if (number < 0) return FALSE;
    if (transferReports.empty()) return StreamsMissing();
    // The number counts from 1, so it may equal the size. This bound also keeps the cast to int
    // below from losing anything.
    if (number > static_cast<long long>(transferReports.size())) return StreamsTooFew();
    // The entry is found by its text, not its position: "Stream 7" looks for "007". The loop runs
    // to the end, so the last entry containing it wins.
    const CString digits = CString::Format("%.03d", static_cast<int>(number));
    for (const CString& entry : transferReports) {
        if (entry.Contains(digits)) reportFile = entry;
    }
    return reportFile.IsEmpty() ? FALSE : TRUE;
}

ReportViewerCommand MakeReportViewerCommand(const CString& configuredViewer, bool viewerExists,
                                            const CString& localFile) {
    ReportViewerCommand command;
    // The caller finds out whether the viewer exists; without a usable one the command goes back
    // as constructed, with no program or arguments.
    if (configuredViewer.IsEmpty() || !viewerExists) return command;
    command.configured = true;
    command.programName = configuredViewer;
    // The program comes first and each path is an argument of its own, in UTF-8, so spaces in them
    // need no quoting.
    command.argv = {configuredViewer.utf8_string(), localFile.utf8_string()};
    AppendQuoted(command.traceText, configuredViewer);
    AppendQuoted(command.traceText, localFile);
    return command;
}
