// What the upload and download job dialogs show and allow, as functions of
// the window mode, the connection and the texts typed: the window title,
// the caption of the group box of the controller's end, the caption of the
// submit button, and when that button and the two browse buttons are
// enabled. The dialogs apply these; tests check them without a display.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The container actions of a container window (mode 130).
enum ContainerAction : int {
    kContainerInsert = 1,
    kContainerClone = 2,
    kContainerUpdate = 3,
    kContainerNewJob = 4,  // handled as a new job from the defaults
};

// The mode the dialog works in: a container window asked for a new job
// works as a new job from the defaults.
ADMINCONSOLE_API int EffectiveDefinitionMode(int mode, int containerAction);

struct DefinitionWindow {
    int mode = 0;             // the effective mode
    int containerAction = 0;  // mode 130 only
    bool upload = true;
    bool preDownload = false;  // the download dialog defining a pre-distribution download
    bool connected = false;
    CString centerName;       // the connected center's host name
    CString centerWord;       // the edition's word for the center
    CString templateCaption;  // the dialog template's caption
    CString containerName;    // mode 130
    CString jobId;            // the job id, or the template's name in mode 132
};

struct DefinitionTexts {
    bool keepTitle = true;  // the template's caption stays the title
    CString title;
    CString groupCaption;  // the controller's end: source (upload) or target (download)
    bool hideSubmit = false;
    CString submitCaption;
    CString nameLabel;  // empty: the template's own
    bool hideSchedule = false;
};

ADMINCONSOLE_API DefinitionTexts DefinitionTextsFor(const DefinitionWindow& window);

// Which of the five ends of the job (and the name) hold text.
struct FilledTexts {
    bool edge = false;
    bool user = false;
    bool password = false;
    bool targetDir = false;
    bool sourceDir = false;
    bool name = false;
    // The job is another account's, whose password the center keeps and
    // tells nobody else.
    bool passwordKeptOnCenter = false;
};

// The submit button: a container window, or a center whose scheduler runs,
// and all five texts filled (a password is required, unless the center
// keeps the password of the job resubmitted); a pre-distribution download
// also needs its name.
ADMINCONSOLE_API bool SubmitEnabled(int mode, bool connected, bool schedulerRunning,
                                    const FilledTexts& filled, bool preDownload);
// Browsing the center's disk.
ADMINCONSOLE_API bool CenterBrowseEnabled(bool connected, bool readOnly);
// Browsing a satellite's disk, which the center serves from 2.025 on.
ADMINCONSOLE_API bool SatelliteBrowseEnabled(bool connected, bool readOnly, double remoteVersion);
