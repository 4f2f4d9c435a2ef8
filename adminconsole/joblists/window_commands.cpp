#include "joblists/window_commands.h"

#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <memory>
#include <utility>

#include "baselib.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/rep_mask.h"
#include "core/joblists/report_menu.h"
#include "core/shell/edition_words.h"
#include "jobdef/job_session_calls.h"
#include "joblists/filter_by_dlg.h"
#include "joblists/job_reports.h"
#include "joblists/job_window_threads.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/local_files.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"

namespace {

const char* const kCaption = "Jobs List";

CQueryDoc* FirstSelected(JobWindowView& view) {
    std::vector<CQueryDoc*> records = view.SelectedRecords();
    return records.empty() ? nullptr : records.front();
}

PreviewRunners& Runners() {
    static PreviewRunners runners;
    return runners;
}

PreviewCalls WithDefaults(PreviewCalls calls) {
    if (!calls.lists) {
        calls.lists = [](nodelink_session* session, const char* jobId, char* source, char* target) {
            return nodelink_get_preview_lists(session, jobId, source, target, 0);
        };
    }
    if (!calls.confirm) {
        calls.confirm = [](nodelink_session* session, const char* jobId, const char* source,
                           const char* target) {
            return nodelink_confirm_operation(session, jobId, source, target, 1, 0);
        };
    }
    return calls;
}

PreviewCalls& Calls() {
    static PreviewCalls calls = WithDefaults({});
    return calls;
}

void ShowNotAvailable() {
    DisplayString(nullptr, "The console SSL settings are not available in this console.",
                  "Console SSL Settings", MB_OK | MB_ICONINFORMATION);
}

ConsoleSettingsRunner& SettingsRunner() {
    static ConsoleSettingsRunner runner = ShowNotAvailable;
    return runner;
}

int WindowCodeOf(int command, const CQueryDoc& job) {
    switch (command) {
        case ID_JOB_PROPERTIES:
            return 129;
        case ID_JOB_RESUBMIT:
            return ResubmitWindowCode(job.m_state);
        case ID_JOB_IMMEDIATE_INSTANCE:
            return 135;
        case ID_JOB_ROLLBACK:
            return 154;
        default:
            return 0;
    }
}

// The preview of a single-target job: fetched files shown, confirmed on
// OK, deleted whatever the outcome. The dialog's result.
int PreviewActions(const CQueryDoc& job, bool j5) {
    char source[NODELINK_FILE_NAME_SIZE] = {};
    char target[NODELINK_FILE_NAME_SIZE] = {};
    const auto jobId = job.m_jobId.utf8_string();
    if (Calls().lists(CenterSession(), jobId.c_str(), source, target) != 1) {
        CheckError(nullptr,
                   j5 ? "Failed to retrieve preview data.\n" : "Preview data is incorrect\n",
                   kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
        GuiDeletePlainFile(CString::FromUTF8(source));
        GuiDeletePlainFile(CString::FromUTF8(target));
        return IDCANCEL;
    }
    const CString sourceFile = CString::FromUTF8(source);
    const CString targetFile = CString::FromUTF8(target);
    int result = IDCANCEL;
    if (Runners().preview) {
        result = Runners().preview(job, j5 ? job.m_jobId : job.m_name, sourceFile, targetFile);
    } else {
        new_dbg_str(kConsoleTraceMask, "PreviewCommand:: no preview dialog\n");
    }
    if (result == IDOK && Calls().confirm(CenterSession(), jobId.c_str(), source, target) != 1) {
        CheckError(nullptr, j5 ? "Failed to confirm preview.\n" : "Failed to confirm preview\n",
                   kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
    }
    GuiDeletePlainFile(sourceFile);
    GuiDeletePlainFile(targetFile);
    return result;
}

}  // namespace

void OpenJobWindowCommand(JobWindowView& view, int command, bool j5) {
    CQueryDoc* job = FirstSelected(view);
    if (job == nullptr) return;
    const int plain = WindowCodeOf(command, *job);
    if (plain == 0) return;
    const int code = j5 ? J5WindowCode(plain, job->m_applicationType)
                        : QmtWindowCode(plain, job->m_applicationType);
    ThreadList* list = view.Threads();
    ui::DWORD running = 0;
    if (IsThreadRunning(list, job->m_jobId, code, &running)) {
        ui::PostThreadMessage(running, {ID_THREAD_SET_FOCUS_REQUEST, 0, 0});
        return;
    }
    std::shared_ptr<CThreadInfo> record;
    if (!InitThreadInfo(record)) return;
    StartJobWindowThread(code, job->m_jobId, view.Owner(), record);
    if (list == nullptr || record->handle == nullptr) return;
    RemoveAllUnTerminatedThreadsAndProcesses(list);
    list->push_back(record);
}

PreviewRunners SetPreviewRunners(PreviewRunners runners) {
    return std::exchange(Runners(), std::move(runners));
}

PreviewCalls SetPreviewCalls(PreviewCalls calls) {
    return std::exchange(Calls(), WithDefaults(std::move(calls)));
}

void PreviewCommand(JobWindowView& view, bool j5) {
    CQueryDoc* selected = FirstSelected(view);
    if (selected == nullptr) return;
    wxBusyCursor wait;
    CQueryDoc job;
    job.Copy(selected);
    int result = IDCANCEL;
    if (j5 && job.m_applicationType == CVS_SPRD) {
        if (job.m_previewType != 0 && job.m_previewType != 1) {
            CheckError(nullptr, "Unknown preview type", kCaption, FALSE, MB_OK | MB_ICONSTOP,
                       FALSE);
            return;
        }
        if (Runners().distributionPreview) {
            result = Runners().distributionPreview(job, job.m_previewType);
        }
    } else {
        result = PreviewActions(job, j5);
    }
    if (!j5 || result == IDOK) view.DisplayList();
}

void ReportCommand(JobWindowView& view, int commandId) {
    const bool jobFile =
        commandId >= ID_REPORT_FIRST_JOB_FILE && commandId <= ID_REPORT_LAST_JOB_FILE;
    const bool stream = commandId >= ID_REPORT_FIRST_STREAM && commandId <= ID_REPORT_LAST_STREAM;
    const bool fixed = commandId >= ID_REPORT_ROLLBACK_RECORDER && commandId <= ID_REPORT_GENERAL &&
                       commandId != ID_REPORT_EXECUTIVE_SUMMARY;
    if (!jobFile && !stream && !fixed) return;
    std::vector<CQueryDoc*> records = view.SelectedRecords();
    if (records.empty()) return;
    if (records.front() == nullptr) {
        if (jobFile) {
            new_dbg_str(kConsoleTraceMask, "ReportCommand:: the selected item has no record\n");
        } else {
            GUI_VALIDATE("Error in retrieving job data from list");
        }
        return;
    }
    CQueryDoc job;
    job.Copy(records.front());
    const CStringArray* names = jobFile  ? &job.m_listTexts
                                : stream ? &job.m_transferReports
                                         : nullptr;
    std::shared_ptr<CThreadInfo> record;
    ThreadList* list = view.Threads();
    if (ReportSwitch(CString(), job.m_jobId, names, record, list, view.Owner(), commandId,
                     jobFile ? ID_REPORT_FIRST_JOB_FILE : ID_REPORT_FIRST_STREAM) &&
        record != nullptr && list != nullptr) {
        RemoveAllUnTerminatedThreadsAndProcesses(list);
        list->push_back(record);
    }
}

void SendToSupportCommand(JobWindowView& view) {
    CQueryDoc* selected = FirstSelected(view);
    if (selected == nullptr) {
        new_dbg_str(kConsoleTraceMask, "SendToSupportCommand:: no job record\n");
        return;
    }
    auto copy = std::make_unique<CQueryDoc>();
    copy->Copy(selected);
    wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (main == nullptr) return;
    // Sent, not posted: the main window is done with the copy on return.
    ui::SendToWindow(ui::WindowRef(main),
                     {kSendToSupportMessage, reinterpret_cast<uintptr_t>(copy.get()), 0});
}

void FilterBySatelliteCommand(JobListView& view, CRepMask& viewFilter,
                              CRepMask* preferencesFilter) {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    FilterByDlg dialog;
    CStringArray history;
    if (preferences != nullptr) {
        for (const CString& entry : preferences->m_SatelliteHistory) history.push_back(entry);
    }
    dialog.SetSatList(&history);
    dialog.SetFilter(preferencesFilter != nullptr ? preferencesFilter->GetSatelliteFilter()
                                                  : viewFilter.GetSatelliteFilter());
    if (dialog.DoModal() != IDOK) return;
    if (dialog.GetFilter().CmpNoCase(viewFilter.GetSatelliteFilter()) != 0) {
        viewFilter.SetSatelliteFilter(dialog.GetFilter());
        if (preferencesFilter != nullptr) preferencesFilter->Copy(&viewFilter);
    }
    if (preferences != nullptr) {
        preferences->m_SatelliteHistory.assign(dialog.GetSatList().begin(),
                                               dialog.GetSatList().end());
        preferences->SavePreferences();
    }
    view.DisplayList();
}

ConsoleSettingsRunner SetConsoleSettingsRunner(ConsoleSettingsRunner runner) {
    if (!runner) runner = ShowNotAvailable;
    return std::exchange(SettingsRunner(), std::move(runner));
}

void ConsoleSslSettingsCommand() {
    SettingsRunner()();
}
