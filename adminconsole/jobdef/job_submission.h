// The console's end of defining a job: a finished job definition handed to
// the center's connection server (submitted or resubmitted) over the
// console's session, or stored as a job file of a job container.
#pragma once

#include "baselib/conf.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"
#include "ui/vocabulary.h"

class CReplicationDoc;
class wxWindow;

// Results of the submits.
enum SubmitResult : int {
    kSubmitted = 0,
    kSubmitNotWritten = -2,    // the job could not be written or its list settings read
    kSubmitDisconnected = -4,  // refused or failed, and the center is no longer connected
    kSubmitRefused = -5,       // refused or failed, the center still connected
};
// Results of SaveJobInContainer.
enum ContainerSaveResult : int { kContainerSaved = 0, kContainerNotSaved = -3 };
// The container action that updates the job at the index; any other adds.
inline constexpr int kContainerActionUpdate = 3;

// What submission needs of a distribution document.
class ADMINCONSOLE_API DistributionSubmitSource {
  public:
    virtual ~DistributionSubmitSource() = default;
    // Writes the distribution's files into a new temporary directory made
    // for the purpose ("Submit") and gives its path.
    virtual BOOL WriteDataToDir(const CString& purpose, CString& directory) = 0;
    // The distribution's job configuration handle (its user-list settings).
    virtual conf_handle* GetJobHandle() = 0;
    // The job id the center gave on submit.
    virtual void SetJobId(const CString& jobId) = 0;
};

// Mode 133 resubmits the job `jobId`; any other mode submits a new one.
ADMINCONSOLE_API int SubmitTheReplication(int mode, CReplicationDoc* document,
                                          const CString& jobId);
// Mode 146 resubmits the distribution `jobId`; the new job id goes to the
// document.
ADMINCONSOLE_API int SubmitTheDistribution(int mode, DistributionSubmitSource* document,
                                           const CString& jobId, wxWindow* parent);
// Stores the job at the index (action 3) or as a new job of the container.
ADMINCONSOLE_API int SaveJobInContainer(container_handle* container, int action, int index,
                                        CReplicationDoc* document);
// "Center is not connected." with the choice to connect again or restart.
ADMINCONSOLE_API void HandleCenterNotConnected();
