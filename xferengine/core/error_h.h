// Error handling, exit status and termination.
//
// Every step that can fail reports to check_error(category, status,
// command). The policy decides whether the run goes on; a run that ends
// unwinds the thread's event stack, newest first, calling each event's
// handler; the last one, the exit routine, sets the run's results and
// throws RunEnded, which the image entry catches (the daemon's exit routine
// ends the process instead).
#pragma once

#include <cstdint>

#include "frame/masks.h"
#include "xferengine.h"

namespace zl {

// Categories of check_error.
enum Category {
    kContextError = 1,
    kAbortError = 2,
    kFileError = 3,
    kWarningError = 4,
    kSpecError = 5,
    kParseError = 6,
    kNetworkError = 7,
    kOperationError = 8,
    kCommandError = 9,
    kUnexpectedError = 14,
    kInitError = 15,
    kEventControl = 16
};

// Events of the event stack.
enum Event {
    kEventExit = 0,
    kEventCommandLine = 1,
    kEventContextFile = 2,
    kEventNetwork = 3,
    kEventFiles = 4,
    kEventOpenFile = 5
};

// The exit routines an image installs as the handler of event 0.
enum ExitRoutine { kTerminator = 0, kTerminatorStage1 = 1, kTerminatorStage2 = 2 };

// Thrown by the exit routines of the command and the go-ahead once the
// run's results are on the results handle; caught by the image's entry.
struct RunEnded {};

// The engine's catalog codes (facility ZLANE, base 12544).
enum ZlCode {
    kZlFacility = 0x3100,
    kZlInitErr = 0x3102,
    kZlIntErr = 0x3103,
    kZlNoFunc = 0x3105,
    kZlParse = 0x3106,
    kZlRemParse = 0x3107,
    kZlNoConFile = 0x310F,
    kZlCreateCon = 0x3110,
    kZlOpenCon = 0x3111,
    kZlSeekCon = 0x3112,
    kZlWriteCon = 0x3113,
    kZlReadCon = 0x3114,
    kZlFormatCon = 0x3115,
    kZlNoSource = 0x3116,
    kZlNoDest = 0x3117,
    kZlBothLcl = 0x3118,
    kZlBothRmt = 0x3119,
    kZlModNoTmp = 0x311A,
    kZlExNoRem = 0x311B,
    kZlMalloc = 0x311C,
    kZlUnexp = 0x311D,
    kZlRepAcc = 0x311E,
    kZlRepOpen = 0x311F,
    kZlInit = 0x3120,
    kZlInitFil = 0x3121,
    kZlInitFl = 0x3122,
    kZlInitNetp = 0x3123,
    kZlSubmJob = 0x3124,
    kZlNodeUnk = 0x3126,
    kZlServUnk = 0x3127,
    kZlNetLogin = 0x3128,
    kZlNoSocket = 0x3129,
    kZlConnect = 0x312A,
    kZlConnectTo = 0x312B,
    kZlConnectRef = 0x312C,
    kZlConnectDwn = 0x312D,
    kZlUnreach = 0x312E,
    kZlSoAddr = 0x312F,
    kZlSend = 0x3130,
    kZlRecv = 0x3131,
    kZlRecvAck = 0x3132,
    kZlRecvAbrt = 0x3133,
    kZlAckMis = 0x3134,
    kZlVerDif = 0x3135,
    kZlNoShell = 0x3136,
    kZlLoginInc = 0x3137,
    kZlRchDir = 0x3138,
    kZlSuid = 0x3139,
    kZlNoUser = 0x313A,
    kZlSgid = 0x313B,
    kZlFtpUsers = 0x313C,
    kZlNoVShell = 0x313D,
    kZlChroot = 0x313E,
    kZlInitGroups = 0x313F,
    kZlSubmOk = 0x3142,
    kZlMismatch = 0x3143,
    kZlCompMis = 0x3144,
    kZlCompUnk = 0x3145,
    kZlCompUnkWarn = 0x3146,
    kZlCompCrc = 0x3147,
    kZlUncompCrc = 0x3148,
    kZlParSource = 0x3149,
    kZlParDest = 0x314A,
    kZlParDir = 0x314B,
    kZlLComm = 0x314C,
    kZlRComm = 0x314D,
    kZlSourceCrc = 0x314F,
    kZlDestCrc = 0x3150,
    kZlVerify = 0x3153,
    kZlVerSrc = 0x3154,
    kZlVerDest = 0x3155,
    kZlIllMsg = 0x3156,
    kZlUsrNam = 0x3157,
    kZlNoFiles = 0x3158,
    kZlNotAllFile = 0x3159,
    kZlDirDen = 0x315A,
    kZlNoOver = 0x315B,
    kZlCreOut = 0x315C,
    kZlCreTemp = 0x315D,
    kZlNoRec = 0x315E,
    kZlRename = 0x315F,
    kZlOpen = 0x3160,
    kZlMonitor = 0x3161,
    kZlWrLim = 0x3162,
    kZlWrtOut = 0x3163,
    kZlDaemonProt = 0x3168,
    kZlDaemonSocket = 0x3169,
    kZlDaemonBind = 0x316A,
    kZlDaemonListen = 0x316B,
    kZlOpenInp = 0x316F,
    kZlChown = 0x3170,
    kZlConNotAll = 0x3171,
    kZlOpenModel = 0x3172,
    kZlCreDir = 0x3173,
    kZlSecCreDir = 0x3174,
    kZlDirList = 0x3175,
    kZlSndFile = 0x317A,
    kZlDaemonInit = 0x317C,
    kZlRead = 0x317D,
    kZlFinished = 0x3186,
    kZlSecNotSup = 0x3187,
    kZlDefDirErr = 0x3188,
    kZlSecConErr = 0x3189,
    kZlSslRej = 0x318D,
    kZlSslConReq = 0x318E,
    kZlServAuth = 0x318F,
    kZlFullServAuth = 0x3190,
    kZlBadCipher = 0x3192,
    kZlNoSecWrite = 0x3194,
    kZlEncMismatch = 0x3195,
    kZlCmpMismatch = 0x319A,
    kZlEncErr = 0x319B,
    kZlDecErr = 0x319C,
    kZlRMacMism = 0x319D,
    kZlLMacMism = 0x319E,
    kZlMacAbort = 0x319F,
    kZlMisLPhr = 0x31A0,
    kZlWinAbort = 0x31B3,
    kZlTrnsErr = 0x31B6,
    kZlNoText = 0x31B7,
    kZlForcBin = 0x31B8,
    kZlLUserMiss = 0x31B9,
    kZlNotAllQlsSup = 0x31BC,
    kZlTransTable = 0x31BE,
    kZlLPreComm = 0x31C2,
    kZlRPreComm = 0x31C3,
    kZlPreCommFail = 0x31C5,
    kZlTemplParF = 0x31C6,
    kZlTemplFile = 0x31C7,
    kZlTemplSave = 0x31C8,
    kZlScrmPsw = 0x31CA,
    kZlUScrmPsw = 0x31CB,
    kZlNRemPsw = 0x31CC,
    kZlNoConBuf = 0x31CF,
    kZlPostCommFail = 0x31D0,
    kZlDhOpen = 0x31D1,
    kZlDhRead = 0x31D2,
    kZlDhPartner = 0x31D5,
    kZlNoRComm = 0x31D9,
    kZlDelList = 0x31DA,
    kZlFileLimit = 0x31DB,
    kZlSubmFailed = 0x31DC,
    kZlNtBatch = 0x31DD,
    kZlRegEntry = 0x31E0,
    kZlProbeOk = 0x31E1,
    kZlMonitorInfo = 0x31E2,
    kZlProbeNotSup = 0x31E3,
    kZlConnTo = 0x31EA,
    kZlRetLog = 0x31EE,
    kZlProbeLogin = 0x31FB
};

// The error handler's interface inside the engine (the exported C forms are
// in xferengine.h).
void err_set_exit_routine(ExitRoutine routine);
// Ends the run: unwinds the event stack (the exit routine does not return).
[[noreturn]] void zl_end_run();
// Whether the thread is inside an image run with an exit routine.
bool err_in_run();
// Marks the command complete (result parameter 20).
void err_mark_command_complete();
// What the policy decides for one outcome (the messages it adds go on the
// thread's error stack), without ending the run.
struct PolicyDecision {
    bool fatal = false;
    bool report = false;
    bool partner = false;
    bool no_logic = false;
    int no_recover = -1;  // -1: unchanged
};
PolicyDecision err_policy_decision(int category, int status, int command);

// The image that runs on this thread: 1 command, 2 go-ahead, 3 daemon, 4 child.
void err_set_image(int image);
// The image entry caught the end of its run.
void err_leave_run();
int err_get_image();

}  // namespace zl
