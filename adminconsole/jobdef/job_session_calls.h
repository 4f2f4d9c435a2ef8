// The client library calls of the job document, the satellite sessions and
// job submission. Each goes through this table so that tests can put
// stand-ins in place (recorded calls, scripted answers); a member left null
// keeps the client library's own.
#pragma once

#include <functional>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

struct nodelink_session;
struct nodelink_object_request;
struct nodelink_session_settings;

struct JobSessionCalls {
    // Whether the console's connection to the center is up
    // (CCommunication::IsConnected of the console's connection).
    std::function<BOOL()> centerConnected;

    std::function<int(nodelink_session*, const nodelink_object_request*, const char* buffer,
                      int size)>
        storeObject;
    // *buffer is freed with nodelink_free_object_buf.
    std::function<int(nodelink_session*, const nodelink_object_request*, char** buffer, int* size)>
        retrieveObject;
    std::function<int(nodelink_session*, const nodelink_object_request*)> deleteContainer;

    std::function<int(nodelink_session*, const void* buffer, int size, char* jobId,
                      const char* userListFile)>
        submit;
    std::function<int(nodelink_session*, char* jobId, const void* buffer, int size,
                      const char* userListFile)>
        resubmit;

    std::function<int(nodelink_session*, const char* directory, char* jobId,
                      const char* userListFile)>
        sprdSubmit;
    std::function<int(nodelink_session*, const char* directory, const char* jobId, char* newJobId,
                      const char* userListFile)>
        sprdResubmit;

    std::function<nodelink_session*(int applicationId)> allocateSession;
    std::function<int(nodelink_session*, const char* host, int port)> setConnectInfo;
    std::function<int(nodelink_session*, const char* user, const char* password,
                      const char* domain)>
        setCredentials;
    std::function<int(nodelink_session*, int seconds)> setSendTimeout;
    std::function<int(nodelink_session*, int seconds)> setRecvTimeout;
    std::function<int(nodelink_session*, int seconds)> setConnectTimeout;
    std::function<int(nodelink_session*, int useSsl)> setUseSsl;
    std::function<int(nodelink_session*)> freeSession;
    std::function<int(nodelink_session*)> freeSessionHandle;
    std::function<int(nodelink_session*, nodelink_session_settings*)> getSessionSettings;
    // What the center learns of a satellite through the satellite's
    // session; *buffer is freed with nodelink_free_buffer.
    std::function<int(nodelink_session* center, nodelink_session* satellite, char** buffer,
                      int* length)>
        getSatelliteInfo;
};

// Puts `calls` in place (null members: the library's own) and returns the
// table that was in place before.
ADMINCONSOLE_API JobSessionCalls SetJobSessionCalls(JobSessionCalls calls);
// The table in use, every member set.
ADMINCONSOLE_API const JobSessionCalls& JobCalls();
// The wait cursor over a remote call, while a window application runs
// (tests without a display have none).
class ADMINCONSOLE_API RemoteCallCursor {
  public:
    RemoteCallCursor();
    ~RemoteCallCursor();
    RemoteCallCursor(const RemoteCallCursor&) = delete;
    RemoteCallCursor& operator=(const RemoteCallCursor&) = delete;

  private:
    bool shown_ = false;
};

// The console's session to the center; null without a connection object.
ADMINCONSOLE_API nodelink_session* CenterSession();
