// A real controller on loopback for the console's rollback tests: the
// distribution stand-ins play the job engine, the scheduler runs the
// distribution and rollback programs of the build, and a run's recording is
// made by the real recorder, so a rollback submitted here runs to its end.
// The controller runs its jobs as a user of the test's own, so the tests
// need root. The test target defines SPREADHOST, SPREADREVERT, EDGEREVERT,
// SPREAD_FIXTURE, CHANGELOGGER and RESTORER.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/listctrl.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/env.h"
#include "baselib/errors.h"
#include "controller_road.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distribution_job.h"
#include "gui_test.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/new_replication.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "rollbacks/calls.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/submit_dlg.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace rollbackroad {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr char kRolledBack[] = "3";

// Returns the text after "key=" on the first line that starts with the key, whatever section it
// stands in. The newline put in front lets a key on the very first line match, and keeps "Id" from
// matching inside "Job Id=". With "A=1\r\nB=2" and key "A", the search hits at 0, the value starts
// at 3, the next newline is at 5, and "1\r" loses its carriage return to give "1". A missing key
// and an empty value both come back as "".
inline std::string CfValue(const std::string& text, const std::string& key) {
    const std::string lines = "\n" + text;
    size_t at = lines.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    // On a last line without a newline, find gives npos; npos minus at is still larger than what
    // is left, and substr cuts it to the end of the text.
    std::string value = lines.substr(at, lines.find('\n', at) - at);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

// Joins the boxes the hook caught into one string, for the message of a failing expectation.
inline std::string Messages(const ui::ModalHook& hook) {
    std::string shown;
    for (const auto& message : hook.messagesShown()) shown += message.text.ToStdString() + " | ";
    return shown;
}

// Base of the rollback tests. SubmitReplication and Distribute give the scheduler a job and return
// its id, Ended waits for its archive, RecordRun makes the recording to roll back, and
// RunJobWindow with Submit sends the rollback, whose id lands in submitted_. The console globals
// point at this object's own members while a test runs, so TearDown has to detach them before the
// members are destroyed.
class RollbackRoadTest : public ui::testing::GuiTest, protected hubtest::ControllerRoad {
  protected:
    explicit RollbackRoadTest(const char* name) : ControllerRoad(name) {}

    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base's SetUp only returns from that function, so it has to be asked for
        // here before a controller is started.
        if (IsSkipped()) return;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        // Jobs run under another user than the test, and that user has to reach the files below
        // this directory.
        fs::permissions(files_.path(), fs::perms(0777));
        const std::string j5 = install.set_j5_root("J5");
        InstallStandIns(j5);
        fs::create_directories(j5 + "/temp");
        // The sticky bit lets any user create files here while only a file's owner, the
        // directory's owner or root may remove them.
        fs::permissions(j5 + "/temp", fs::perms(01777));
        session_ = hubtest::connect_user_session(*server, user.name(), hubtest::TestUser::kPassword,
                                                 files_.path());
        // A failed assertion leaves SetUp at once, so the console state below is only built on a
        // live session.
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionJ5;
        // The connection object is filled in by hand instead of going through the connect dialog;
        // it borrows session_, which this fixture opened and ends itself.
        communication_.m_server = "127.0.0.1";
        communication_.m_remoteVersion = 2.027;
        communication_.m_linuxCenter = TRUE;
        communication_.m_unixCenter = TRUE;
        communication_.m_schedulerConnected = TRUE;
        communication_.m_session = session_;
        g_consoleGlobals.pCommunication = &communication_;
        g_consoleGlobals.pPreferencesDoc = &preferences_;
        JobSessionCalls calls;
        // Console code that asks through this hook whether the center is connected gets a constant
        // yes; the other hooks of the struct keep their defaults.
        calls.centerConnected = [] { return TRUE; };
        previousSession_ = SetJobSessionCalls(calls);
        // The library's own submissions, with the new job's id kept.
        RollbackCalls rollback;
        // The id is kept only after a nonzero result, so a refused submission leaves submitted_ as
        // it was. The lambda holds this fixture's address and must be taken out again before the
        // fixture goes.
        rollback.rollbackSubmit = [this](nodelink_session* session, const void* buffer, int size,
                                         char* jobId, const char* users) {
            const int sent = nodelink_rollback_submit(session, buffer, size, jobId, users);
            if (sent) submitted_ = jobId;
            return sent;
        };
        // The second way to submit a rollback, from a directory instead of a buffer. Both wrappers
        // write the same submitted_, so the last successful one wins.
        rollback.sprdRollbackSubmit = [this](nodelink_session* session, const char* directory,
                                             char* jobId, const char* users) {
            const int sent = nodelink_submit_sprd_rollback(session, directory, jobId, users);
            if (sent) submitted_ = jobId;
            return sent;
        };
        previousRollback_ = SetRollbackCalls(rollback);
    }
    // Undoes SetUp from the outside in: first the hooks that capture this object, then the global
    // pointers to its members, then the session, and last the controller that the session talks
    // to. A skipped test returns early, since a skip in SetUp comes before any of this was
    // installed.
    void TearDown() override {
        if (IsSkipped()) return;
        SetRollbackCalls(previousRollback_);
        SetJobSessionCalls(previousSession_);
        g_consoleGlobals.pCommunication = nullptr;
        g_consoleGlobals.pPreferencesDoc = nullptr;
        // The session is ended separately below, so the connection object must not keep a pointer
        // to it.
        communication_.m_session = nullptr;
        InitConsoleGlobals();
        hubtest::end_session(session_);
        stop_controller();
    }

    // The scheduler runs the distribution coordinator, the rollback
    // programs and the reloader of the build, from the controller's folders
    // and from the J5 ones; the stand-ins' fixture plays the job engine.
    void InstallStandIns(const std::string& j5) {
        fs::remove(install.path("controller/bin/jobengine"));
        for (const std::string& bin : {install.path("controller/bin"), j5 + "/center/bin"}) {
            fs::create_directories(bin);
            fs::create_symlink(SPREAD_FIXTURE, bin + "/jobengine");
            // Each program is linked under its own file name, so "/build/x/prog" becomes "prog" in
            // the folder.
            for (const char* program : {SPREADHOST, SPREADREVERT, EDGEREVERT})
                fs::create_symlink(program, bin + "/" + fs::path(program).filename().string());
        }
        for (const std::string& common : {install.path("common"), j5 + "/common"}) {
            fs::create_directories(common);
            fs::create_symlink(RESTORER, common + "/restorer");
        }
    }

    // A job file from its text, with the user's logon to the satellite (the
    // password enciphered, as a console writes it) and this controller's
    // connection server as the satellite.
    std::string JobFile(const std::string& text, bool withScheduling) {
        // Numbers of fields in the job table set below; they mean nothing in the recorder's table
        // that RecordRun uses.
        constexpr int32_t kUserName = 602, kPassword = 603, kSatellitePort = 622;
        conf_handle* job = nullptr;
        char* buffer = nullptr;
        int length = 0;
        // The chain stops at the first call that fails. Its order matters: the handle comes first,
        // the tables are set before the text is read through them, and the logon and port are set
        // after the read, so that they go on top of what the text gave. The scheduling table is
        // added only on request, for text that carries scheduling sections. EXPECT is used because
        // ASSERT cannot return from a function with a result.
        EXPECT_TRUE(
            conf_allocate_handle(&job) &&
            conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
            (!withScheduling ||
             conf_set_table(job, get_plantables_file_table(), get_Num_PlantablesFile())) &&
            conf_read_buffer_to_handle(job, text.c_str()) &&
            conf_set_string_field_by_const(job, kUserName, user.name().c_str()) &&
            conf_set_string_field_by_const(job, kPassword, hubtest::TestUser::kPassword) &&
            conf_set_int_field_by_const(job, kSatellitePort, server->port()) &&
            conf_write_buffer(job, &buffer, &length))
            << err_get_error_msg();
        // Copied by length before the buffer is freed; after a failure that left no buffer the
        // result is an empty string.
        std::string written =
            buffer != nullptr ? std::string(buffer, static_cast<size_t>(length)) : std::string();
        conf_free_buffer(&buffer);
        conf_free_handle(&job);
        return written;
    }
    static std::string Recorded(const std::string& target, const std::string& recordings,
                                const std::string& replication = "") {
        return "[Replication]\n" + replication + "Target dir=" + target +
               "\n[RollBack]\nRB enabled=TRUE\nRB recording_dir=" + recordings + "\n";
    }

    std::string SubmitReplication(const std::string& target, const std::string& recordings) {
        std::string job = JobFile(Recorded(target, recordings, "Remote node=127.0.0.1\n") +
                                      "[ID]\nReplication Name=road\n"
                                      "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
                                      "[Recovery]\nNumber of Retries=0\n\xFF",
                                  true);
        // Initialising from "" zeroes the whole array, so a submission that writes nothing returns
        // an empty id after the expectation has failed.
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_submit(session_, job.data(), static_cast<int>(job.size()), id, nullptr),
                  1)
            << err_get_error_msg();
        return id;
    }

    // A distribution to the edges, some with a target of their own.
    std::string Distribute(const Strings& edges, const std::string& target,
                           const std::string& recordings,
                           const std::map<std::string, std::string>& ownTargets) {
        const std::string dir = files_.file("distribution");
        fs::create_directories(dir);
        // The job file of the distribution itself is written as plain text; the logon and the port
        // come only with core.cf, which passes through JobFile.
        vxtest::write_file(
            dir + "/job.cf",
            "[Submit Information]\n" + hubtest::cf_lines("Distribution list", edges) +
                "Distribution type=1\n[Id]\nDistribution name=road shops\n"
                "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
                "[Recovery]\nNumber of Retries=0\n[RollBack]\nRB enabled=TRUE\n\xFF");
        vxtest::write_file(
            dir + "/core.cf",
            JobFile(Recorded(target, recordings) + "[ID]\nReplication Name=core\n\xFF", false));
        // The file's name is the edge's name and its only setting is the target directory. Edges
        // without an entry in ownTargets get no file here.
        for (const auto& [edge, own] : ownTargets)
            vxtest::write_file(dir + "/" + edge + ".cf",
                               "[Replication]\nTarget dir=" + own + "\n\xFF");
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_sprd_submit(session_, dir.c_str(), id, nullptr), 1)
            << err_get_error_msg();
        return id;
    }

    std::string ArchiveDir(const std::string& id) const {
        return sched_root.sched_root() + "/archive/" + id;
    }
    // The scheduler's private record of an archived job, a file apart from the directory
    // ArchiveDir names.
    std::string Record(const std::string& id) const {
        return vxtest::read_file(sched_root.private_file(id + ".archive"));
    }
    // Ended, with its directory and its verdict archived.
    bool Ended(const std::string& id) const {
        const std::string record = sched_root.private_file(id + ".archive");
        return vxtest::eventually(
            [&] {
                // The three checks cover files that need not appear together: the record, the
                // archived job.cf, and an exit code inside the record. The record's existence is
                // tested before it is read. Any exit code will do, so true means ended, not
                // succeeded; ExitCode tells which.
                return fs::exists(record) && fs::exists(ArchiveDir(id) + "/job.cf") &&
                       !CfValue(vxtest::read_file(record), "Application Exit Code").empty();
            },
            120000);
    }
    // The lines of a multi-line value of a job file.
    static Strings MlValue(const std::string& file, const std::string& key) {
        // The value after "key=" is an end mark, and the lines up to its next appearance are the
        // values. From "Job Id list=END\n12\n13\nEND\n" the mark is "END" and the result is "12"
        // and "13". Without the key the result is empty. Unlike CfValue this strips no carriage
        // return, so one stays on the values.
        const std::string text = "\n" + vxtest::read_file(file);
        Strings values;
        size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return values;
        at += key.size() + 2;
        size_t end = text.find('\n', at);
        const std::string mark = text.substr(at, end - at);
        while (end != std::string::npos) {
            const size_t next = text.find('\n', end + 1);
            // On the last line next is npos, which as a length takes the rest of the text; the
            // loop then ends, even if the mark never came.
            const std::string line =
                text.substr(end + 1, next == std::string::npos ? next : next - end - 1);
            if (line == mark) break;
            values.push_back(line);
            end = next;
        }
        return values;
    }
    // What the scheduler knows of a job and of its edges, for a failure's
    // message.
    std::string Facts(const std::string& id, bool withEdges = true) const {
        std::string facts;
        // The edges' facts come first, each through a call with withEdges false, which keeps the
        // recursion one level deep. Both the active and the archived directory are tried, as the
        // job may be in either when a test fails.
        if (withEdges) {
            for (const std::string& dir :
                 {sched_root.sched_root() + "/active/" + id, ArchiveDir(id)})
                for (const std::string& edge : MlValue(dir + "/job.cf", "Job Id list"))
                    facts += Facts(edge, false);
        }
        for (const char* suffix : {".submit", ".active", ".archive"}) {
            const std::string file = sched_root.private_file(id + suffix);
            if (fs::exists(file)) facts += file + ":\n" + vxtest::read_file(file) + "\n";
        }
        for (const std::string& dir : {sched_root.sched_root() + "/active/" + id, ArchiveDir(id)}) {
            // With an error code, a directory that does not exist gives an empty range instead of
            // an exception, so a job in only one of the two places still reports.
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(dir, ignored)) {
                facts += entry.path().string() + "\n";
                // Other files are listed by path only; their contents stay out of the message.
                if (entry.path().extension() == ".cf" || entry.path().extension() == ".log")
                    facts += vxtest::read_file(entry.path().string()) + "\n";
            }
        }
        return facts;
    }
    // Text, not a number; empty as long as the record holds no exit code, so wait on Ended first.
    std::string ExitCode(const std::string& id) const {
        return CfValue(Record(id), "Application Exit Code");
    }

    // What a run on the satellite recorded: the real recorder packs the
    // original of "<satellite>.txt" of the target under the name the run's
    // job file gives its recording, then the run changes the file.
    void RecordRun(const std::string& jobFile, const std::string& satellite,
                   const std::string& target, const std::string& recordings,
                   const std::string& originalId) {
        const std::string text = vxtest::read_file(jobFile);
        char node[256] = {};
        // One byte less than the array, so the zero at its end survives whatever length is
        // written.
        uint32_t size = sizeof node - 1;
        ASSERT_EQ(env_get_nodename(node, &size), 1);
        // The name is built from the node, the satellite, the saved job id and the submit time,
        // with "0" standing in for a missing time. Node "host", satellite "shop1", saved id "12"
        // and no submit time give "host_shop1_12_0". The values come from the job file of the run,
        // so that file must exist before this is called.
        const std::string unique =
            std::string(node) + "_" + satellite + "_" + CfValue(text, "RB Saved job id") + "_" +
            (CfValue(text, "Submit time").empty() ? std::string("0")
                                                  : CfValue(text, "Submit time"));
        const std::string work = files_.file("run-" + satellite);
        fs::create_directories(work);
        fs::create_directories(target);
        vxtest::write_file(target + "/" + satellite + ".txt", "before");
        // The file is the job's user's before the run, as a job's target
        // would be: the rollback, run as that user, gives back its owner.
        HandToTheUser({target});
        // An assertion that fails inside HandToTheUser leaves only that function, so the failure
        // has to be checked here to stop this one.
        if (HasFatalFailure()) return;
        vxtest::write_file(work + "/source_action.rpl", "R F 6 " + satellite + ".txt\n");
        conf_handle* file = nullptr;
        const std::string parameters = work + "/recorder_parms.rpl";
        // These numbers index the recorder's own parameter table. The recorder gets all its input
        // from this file, so conf_write must have succeeded before the command is started.
        ASSERT_TRUE(conf_allocate_handle(&file) &&
                    conf_set_table(file, GetRolbckRecTable(), GetRolbckRecNum()) &&
                    conf_set_int_field_by_const(file, 1, 1) &&
                    conf_set_string_field_by_const(file, 2, work.c_str()) &&
                    conf_set_string_field_by_const(file, 3, recordings.c_str()) &&
                    conf_set_string_field_by_const(file, 4, originalId.c_str()) &&
                    conf_set_string_field_by_const(file, 13, target.c_str()) &&
                    conf_set_string_field_by_const(file, 17, unique.c_str()) &&
                    conf_write(file, parameters.c_str()));
        conf_free_handle(&file);
        // The call waits for the recorder to finish, so the original is packed before the file is
        // changed below; its report is shown if it exits with anything but 0.
        const std::string command = std::string(CHANGELOGGER) + " '" + parameters + "'";
        ASSERT_EQ(std::system(command.c_str()), 0)
            << vxtest::read_file(work + "/recorder_report.log");
        // The new content differs from the original, so reading the file later shows whether the
        // rollback took effect.
        vxtest::write_file(target + "/" + satellite + ".txt", "after");
    }
    // The rollback runs as the job's user over what the recorder left:
    // the user's, with its group.
    void HandToTheUser(const Strings& dirs) {
        for (const std::string& dir : dirs) {
            // The colon with no group after it makes chown use the user's login group.
            const std::string command = "chown -R " + user.name() + ": '" + dir + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }

    // The job window thread of the mode over the job, its rollback dialog
    // answered by `answer`; the dialog's result.
    int RunJobWindow(int mode, const std::string& jobId,
                     std::function<int(CRollBackSubmitDlg&)> answer) {
        // Stays -1 if the dialog never opens, which no ordinary dialog result should be confused
        // with.
        int result = -1;
        // The answer must be registered before the thread runs, because the dialog opens inside
        // RunModelessDialog.
        hook_.AnswerDialog(IDD_ROLLBACK_SUBMIT, [&](ui::Dialog& shown) {
            auto* dialog = dynamic_cast<CRollBackSubmitDlg*>(&shown);
            EXPECT_NE(dialog, nullptr);
            result = dialog != nullptr ? answer(*dialog) : -1;
            // The same value closes the dialog and is handed back to the test.
            return result;
        });
        auto thread = std::make_shared<CNewReplication>();
        thread->SetJobInfo(mode, CStringU(jobId.c_str()), ui::WindowRef());
        EXPECT_EQ(thread->RunModelessDialog(), 1) << Messages(hook_);
        // Catches a dialog nobody prepared for, which would otherwise pass unnoticed.
        EXPECT_TRUE(hook_.unansweredDialogs().empty());
        return result;
    }
    // Presses Submit, as the operator does once Submit is enabled.
    int Submit(CRollBackSubmitDlg& dialog) {
        EXPECT_TRUE(dialog.CanSubmit());
        // The click is handled synchronously, so the submit wrappers have already run when
        // submitted_ is looked at below.
        wxCommandEvent click(wxEVT_BUTTON, IDC_RB_SUBMIT);
        click.SetEventObject(dialog.FindWindow(IDC_RB_SUBMIT));
        dialog.ProcessWindowEvent(click);
        EXPECT_FALSE(submitted_.empty()) << Messages(hook_);
        return submitted_.empty() ? IDCANCEL : IDOK;
    }
    static std::string Title(const wxTopLevelWindow& window) {
        return window.GetTitle().ToStdString();
    }
    static std::string Label(const wxWindow& window, int id) {
        // A missing control reads "(none)", so a test can tell it from one with an empty label.
        wxWindow* control = window.FindWindow(id);
        return control != nullptr ? control->GetLabel().ToStdString() : "(none)";
    }
    // One string per row, its first two columns joined as "first|second"; a dialog without an edge
    // list gives no rows.
    static Strings Rows(CRollBackSubmitDlg& dialog) {
        Strings rows;
        wxListCtrl* list = dialog.EdgeList();
        for (long row = 0; list != nullptr && row < list->GetItemCount(); ++row)
            rows.push_back(list->GetItemText(row, 0).ToStdString() + "|" +
                           list->GetItemText(row, 1).ToStdString());
        return rows;
    }

    // Declared first among the members, so it is destroyed last and the files outlive the objects
    // below.
    vxtest::TempDir files_;
    nodelink_session* session_ = nullptr;
    CCommunication communication_;
    CPreferencesDoc preferences_;
    JobSessionCalls previousSession_;
    RollbackCalls previousRollback_;
    ui::ModalHook hook_;
    // Empty until a rollback submission succeeds; nothing in the fixture clears it afterwards.
    std::string submitted_;
};

}  // namespace rollbackroad
