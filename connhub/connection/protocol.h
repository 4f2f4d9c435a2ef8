// Codes of the connection server's requests and answers: request families,
// the connect family's kinds and elements, the common answer codes.
#pragma once

#include <cstdint>

namespace connhub {

// Top-level codes of a request: the family.
enum RequestFamily : int16_t {
    kFamilySubmit = 1,
    kFamilyQuery = 2,
    kFamilyControl = 3,
    kFamilyConnect = 5,
    kFamilySet = 6,
    kFamilyMulticast = 12,
    kFamilyCommands = 13,
};

// Codes every answer may use.
enum AnswerCode : int16_t {
    API_FAILURE = 0,  // string: the error stack's text
    API_SUCCESS = 1,
    API_RECORD_END = 10,  // closes one record of a list
    API_ANSWER_ERROR_MSG = 252,
    API_KEEP_ALIVE = 1600,
};

// Kinds of the connect family.
enum ConnectKind : int16_t {
    kConnectRequest = 50,
    kHelloRequest = 52,
    kSslErrorRequest = 53,
    kSslAdditionalCheck = 54,
};

// Elements of the connect family's requests.
enum ConnectElement : int16_t {
    API_REQUEST_MAJ_VERSION = 98,
    API_REQUEST_MIN_VERSION = 99,
    API_REQUEST_USER_NAME = 100,
    API_REQUEST_PASSWORD = 101,
    API_REQUEST_DOMAIN = 102,
    API_REQUEST_USE_SSL = 103,
    API_REQUEST_USE_TMP_DIR = 104,
    API_REQUEST_APPL_ID = 120,
    API_REQUEST_REQUESTER_NODE = 151,
    API_REQUEST_REQUESTER_USERNAME = 152,
    API_REQUEST_REQUESTER_DOMAIN = 153,
    API_REQUEST_REQUESTER_GROUP = 154,
    API_REQUEST_REQUESTER_IP = 155,
    API_REQUEST_REQUESTER_OS_TYPE = 160,
    API_REQUEST_SAVE_CONTROLLER_SRV_SSL_KEY_PASS = 700,
    API_REQUEST_SAVE_CONTROLLER_CLIENT_SSL_KEY_PASS = 701,
    API_REQUEST_SAVE_SATELLITE_SRV_SSL_KEY_PASS = 702,
    API_REQUEST_SAVE_CONSOLE_CLN_SSL_KEY_PASS = 703,
    API_REQUEST_DEPLOYMENT_MODE_FLAG = 1700,
    API_REQUEST_DEPLOYMENT_USER = 1701,
    API_REQUEST_DEPLOYMENT_DOMAIN = 1702,
};

// Elements of the connect answer.
enum ConnectAnswer : int16_t {
    API_CONTROLLER_SCALE = 290,
    API_ANSWER_CONTROLLER_OS = 291,
    API_ANSWER_VERSION_STRING = 292,
    API_ANSWER_MAJ_VERSION = 293,
    API_ANSWER_MIN_VERSION = 294,
    API_ANSWER_VERSION_UPDATE = 295,
    API_ANSWER_BUILD_STAMP = 296,
    API_ANSWER_IS_ADMIN = 297,
    API_ANSWER_OS_VERSION = 298,
};

// Application ids: the kind of client that logs on.
enum ApplicationId : int32_t {
    kApplConsole = 1,
    kApplCli = 2,
    kApplApi = 4,
    kApplEmgr = 8,
    kApplExpress = 16,
    kApplEmgrCli = 32,
    kApplSprd = 64,
    kApplCore = 128,
    kAppl256 = 256,
    kAppl512 = 512,
    kApplFileSync = 1024,
    kApplJ5Plain = 2048,
    kApplJ5Console = 4096,
    kApplJ5Cli = 8192,
    kApplOrganizer = 16384,
};

// The server's own version, as it reports it to clients.
inline constexpr int kServerMajor = 2;
inline constexpr int kServerMinor = 27;
inline constexpr int kJ5Major = 3;
inline constexpr int kJ5Minor = 6;
inline constexpr const char* kVersionText = "QMT 2.6";
inline constexpr const char* kJ5VersionText = "J-5 3.6";
inline constexpr const char* kProductVersion = "2.6";
// 291: the platform code of a Unix host.
inline constexpr int kControllerOsUnix = 0;
inline constexpr int kControllerScale = 10;

// Messages of the server (facility QMTSVR).
enum ServerMessage : int {
    QMTSVR_MSGKND = 26115,
    QMTSVR_OBJKND = 26117,
    QMTSVR_INVCON = 26127,
    QMTSVR_PROCESS_STATUS = 26128,
    QMTSVR_REQVAL = 26129,
    QMTSVR_SCONEX = 26130,
    QMTSVR_OBJNFND = 26132,
    QMTSVR_J5INS = 26133,
    QMTSVR_MSGMISMATCH = 26134,
    QMTSVR_VUSRCTXT = 26135,
    QMTSVR_FLNM = 26140,
    QMTSVR_USRCTXT = 26142,
    QMTSVR_NOJOB = 26147,
    QMTSVR_SUBCRD = 26148,
    QMTSVR_NOSCHED = 26150,
    QMTSVR_NOAPPRV = 26151,
    QMTSVR_NOAPPRVJ5 = 26153,
    QMTSVR_INRULE = 26154,
    QMTSVR_SSL_ONLY = 26156,
    QMTSVR_SSL_REFUSED = 26157,
    QMTSVR_NOAPPRVGEN = 26159,
    QMTSVR_COMMNAME = 26160,
    QMTSVR_NAMUNDEF = 26161,
    QMTSVR_SSLPARAM = 26162,
    QMTSVR_SSLALLOC = 26163,
    QMTSVR_SSLINIT = 26164,
    QMTSVR_SSLACC = 26165,
    QMTSVR_NOSSLFILE = 26167,
    QMTSVR_BADCAPATH = 26168,
    QMTSVR_SSLFILEISDIR = 26169,
    QMTSVR_NOAPRVNVO = 26173,
    QMTSVR_GETUSRGRP = 26175,
    QMTSVR_SRVINVCMD = 26176,
    QMTSVR_SRVPOSTUP = 26177,
    QMTSVR_SRVINIT = 26178,
    QMTSVR_SRVTREE = 26179,
    QMTSVR_SRVLOAD_LIB = 26180,
    QMTSVR_SRVLOAD = 26181,
    QMTSVR_SRVDRV = 26183,
    QMTSVR_SRVEXEC = 26184,
    QMTSVR_SRVVALCMB = 26186,
    QMTSVR_SRVCFRM = 26187,
    QMTSVR_OLDCLIENT = 26188,
    QMTSVR_RETRCFRM = 26189,
    QMTSVR_CNFRMACT = 26190,
    QMTSVR_SATACTION = 26191,
    QMTSVR_INVTIME = 26195,
    QMTSVR_UNSUPIMG = 26197,
    QMTSVR_SRVGEN = 26198,
};

// Messages of other facilities the server raises.
enum OtherMessage : int {
    SYS_ERRMSG = 515,
    GEN_MEMORY = 4097,
    GEN_GENERAL = 4098,
    GEN_PARAMS = 4110,
    GEN_GENERAL2 = 4115,
    GEN_JOB_STATE = 4126,
    GEN_JOB_CANNOT = 4127,
    EXE_NOSUCHFUNC = 4638,
    EXE_USRIMGFAIL = 4640,
    FIL_OPEN = 5897,
    FIL_COPY = 5901,
    FIL_READ = 5902,
    FIL_WRITE = 5903,
    FIL_NOFILEFND = 5911,
    FIL_DELDIR = 5921,
    FIL_EXSTDIR = 5922,
    FIL_MAKDIR = 5923,
};

}  // namespace connhub
