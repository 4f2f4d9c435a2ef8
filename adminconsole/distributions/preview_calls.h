// The client library's preview requests as the preview dialogs and the
// details window make them (always the text form of the lists), with room
// for tests' stand-ins, and the local list files they leave: private to
// the user (0600) and deleted by whoever fetched them, whatever the outcome.
#pragma once

#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

struct nodelink_session;

struct PreviewListCalls {
    std::function<int(nodelink_session*, const char* jobId, char* source, char* target)> lists;
    // confirm 0 uploads the edited lists without confirming the job.
    std::function<int(nodelink_session*, const char* jobId, const char* source, const char* target,
                      int confirm)>
        confirm;
    std::function<int(nodelink_session*, const char* jobId, char* file)> multicastList;
    // `file` null: a confirmation without a list.
    std::function<int(nodelink_session*, const char* jobId, const char* file, int confirm)>
        multicastConfirm;
};
// A member left null keeps the library's own; the calls in place before.
ADMINCONSOLE_API PreviewListCalls SetPreviewListCalls(PreviewListCalls calls);

// The two lists of a waiting job in local files; false (with the error on
// the stack, and nothing left behind) when they cannot be fetched.
struct FetchedLists {
    CString source;
    CString target;
};
ADMINCONSOLE_API bool FetchPreviewLists(const CString& jobId, FetchedLists& lists);
// Sends the lists: the job's confirmation (confirm 1) or an upload (0).
ADMINCONSOLE_API bool SendPreviewLists(const CString& jobId, const FetchedLists& lists,
                                       int confirm);
ADMINCONSOLE_API void DeleteFetchedLists(const FetchedLists& lists);

// The multicast list of a waiting distribution in a local file.
ADMINCONSOLE_API bool FetchMulticastList(const CString& jobId, CString& file);
// The distribution's confirmation, with the edited list (or none: empty).
ADMINCONSOLE_API bool ConfirmMulticast(const CString& jobId, const CString& file);
