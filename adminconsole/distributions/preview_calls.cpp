/*
 * Runs the four preview requests through one replaceable set of function objects, each called on
 * the center session inside ui::RunBlocking. The fetch functions hand the library name buffers,
 * turn the returned names into CStrings and, on success, restrict the files to their owner. The
 * send functions pass such names back, and DeleteFetchedLists removes the files when the caller
 * has finished with them. A result of 1 counts as success for every request.
 */
#include "distributions/preview_calls.h"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "core/shell/stringu.h"
#include "jobdef/job_session_calls.h"
#include "nodelink.h"
#include "shell/local_files.h"
#include "ui/run_blocking.h"

namespace {

constexpr int kTextLists = 0;

// Fills each null member, so the functions below can call through the set without testing it;
// calling an empty std::function would throw.
PreviewListCalls WithDefaults(PreviewListCalls calls) {
    if (!calls.lists) {
        calls.lists = [](nodelink_session* session, const char* jobId, char* source, char* target) {
            return nodelink_get_preview_lists(session, jobId, source, target, kTextLists);
        };
    }
    if (!calls.confirm) {
        calls.confirm = [](nodelink_session* session, const char* jobId, const char* source,
                           const char* target, int confirm) {
            return nodelink_confirm_operation(session, jobId, source, target, confirm, kTextLists);
        };
    }
    if (!calls.multicastList) {
        calls.multicastList = [](nodelink_session* session, const char* jobId, char* file) {
            return nodelink_get_preview_mc_list(session, jobId, file, kTextLists);
        };
    }
    if (!calls.multicastConfirm) {
        calls.multicastConfirm = [](nodelink_session* session, const char* jobId, const char* file,
                                    int confirm) {
            return nodelink_confirm_mc_preview_operation(session, jobId, file, confirm, kTextLists);
        };
    }
    return calls;
}

// Built on first use and shared by the whole process, so a replacement affects every later
// request.
PreviewListCalls& Calls() {
    static PreviewListCalls calls = WithDefaults({});
    return calls;
}

// A fetched file is the user's own.
void MakePrivate(const char* path) {
    if (path[0] != '\0') ::chmod(path, 0600);
}

}  // namespace

// Passing the returned set back in restores the earlier state.
PreviewListCalls SetPreviewListCalls(PreviewListCalls calls) {
    return std::exchange(Calls(), WithDefaults(std::move(calls)));
}

bool FetchPreviewLists(const CString& jobId, FetchedLists& lists) {
    const std::string id = jobId.utf8_string();
    char source[NODELINK_FILE_NAME_SIZE] = {};
    char target[NODELINK_FILE_NAME_SIZE] = {};
    const int fetched =
        ui::RunBlocking([&] { return Calls().lists(CenterSession(), id.c_str(), source, target); });
    // The buffers start zeroed and their last byte is forced to zero, so the conversion stops
    // inside the array whatever was written.
    source[NODELINK_FILE_NAME_SIZE - 1] = '\0';
    target[NODELINK_FILE_NAME_SIZE - 1] = '\0';
    // The names are stored before the result is tested because a failed request may have filled in
    // one of them: with only a source name, DeleteFetchedLists deletes that file and skips the
    // empty target.
    lists.source = CString::FromUTF8(source);
    lists.target = CString::FromUTF8(target);
    if (fetched != 1) {
        DeleteFetchedLists(lists);
        lists = {};
        return false;
    }
    MakePrivate(source);
    MakePrivate(target);
    return true;
}

bool SendPreviewLists(const CString& jobId, const FetchedLists& lists, int confirm) {
    // Named locals keep the c_str() pointers valid until RunBlocking returns. The files stay in
    // place for the caller to delete.
    const std::string id = jobId.utf8_string();
    const std::string source = lists.source.utf8_string();
    const std::string target = lists.target.utf8_string();
    return ui::RunBlocking([&] {
               return Calls().confirm(CenterSession(), id.c_str(), source.c_str(), target.c_str(),
                                      confirm);
           }) == 1;
}

void DeleteFetchedLists(const FetchedLists& lists) {
    if (!lists.source.IsEmpty()) GuiDeletePlainFile(lists.source);
    if (!lists.target.IsEmpty()) GuiDeletePlainFile(lists.target);
}

bool FetchMulticastList(const CString& jobId, CString& file) {
    const std::string id = jobId.utf8_string();
    char name[NODELINK_FILE_NAME_SIZE] = {};
    const int fetched =
        ui::RunBlocking([&] { return Calls().multicastList(CenterSession(), id.c_str(), name); });
    name[NODELINK_FILE_NAME_SIZE - 1] = '\0';
    file = CString::FromUTF8(name);
    // On failure the caller gets an empty name, and a file that was already named is deleted
    // first.
    if (fetched != 1) {
        if (!file.IsEmpty()) GuiDeletePlainFile(file);
        file.clear();
        return false;
    }
    MakePrivate(name);
    return true;
}

bool ConfirmMulticast(const CString& jobId, const CString& file) {
    const std::string id = jobId.utf8_string();
    const std::string name = file.utf8_string();
    return ui::RunBlocking([&] {
               return Calls().multicastConfirm(CenterSession(), id.c_str(),
                                               file.IsEmpty() ? nullptr : name.c_str(), 1);
           }) == 1;
}
