// The message catalog. Rows of one facility stand together; within a
// facility the codes mostly run upward from the facility code plus 1, with
// gaps and a few rows out of order. Formats are printf formats.
#include "err_catalog.h"

#include <array>

namespace {

constexpr err_entry kMessages[] = {
    {0x1101, 0x1100, 3, "NOERR", "no error !!!!"},
    {0x1102, 0x1100, 3, "CNOTFOUND", "command %s is unknown"},
    {0x1103, 0x1100, 3, "AMBCOM", "command %s is ambiguous"},
    {0x1104, 0x1100, 3, "AMBKEYW", "keyword '%s' is ambiguous"},
    {0x1105, 0x1100, 3, "AMBQUAL", "qualifier '%s' is ambiguous"},
    {0x1106, 0x1100, 3, "QNOTFOUND", "qualifier '%s' is not valid"},
    {0x1107, 0x1100, 3, "QMUSTVAL", "qualifier '%s' must have a value!"},
    {0x1108, 0x1100, 3, "INVVAL", "value '%s' is not allowed for qualifier '%s'"},
    {0x1109, 0x1100, 3, "QMUST", "qualifier '%s' can not be omitted!"},
    {0x110A, 0x1100, 3, "INVQCOMB", "qualifiers '%s' and '%s' can not be specified together"},
    {0x110B, 0x1100, 3, "BQMUST",
     "qualifier '%s' must be specified with one of the following qualifiers '%s'"},
    {0x110C, 0x1100, 3, "PRSFIL", ""},
    {0x110D, 0x1100, 3, "TOOMANYP", "too many parameters specified"},
    {0x110E, 0x1100, 3, "INVALMML",
     "Too many items were specified in element no. %d, between the curly brackets. There should be "
     "maximum %d items in each element."},
    {0x110F, 0x1100, 3, "INVASMML",
     "invalid lists were specified for this qualifier. There should be %d items in each element."},
    {0x1110, 0x1100, 3, "PARAMNOT", "Parameters are not allowed in this command"},
    {0x1111, 0x1100, 3, "QNOTNEG", "qualifier '%s' cannot be negated!"},
    {0x1112, 0x1100, 3, "SYNERR", "syntax error near '%s'"},
    {0x1113, 0x1100, 3, "FILELIST", "error opening files list '%s'"},
    {0x1114, 0x1100, 3, "MISSQ", "unclosed quotation mark"},
    {0x1115, 0x1100, 3, "MISSPART", "unclosed parentheses"},
    {0x1116, 0x1100, 3, "CTRLZ", ""},
    {0x1117, 0x1100, 3, "MALLOCF", "malloc failed in cli '%s' (line %d)"},
    {0x1118, 0x1100, 3, "EMPSTR", "empty string was passed to CLI"},
    {0x1119, 0x1100, 3, "PARAMNOTLIST", "parameter number %s can not be a list of values"},
    {0x111A, 0x1100, 3, "INFO", "error at or near %s"},
    {0x111B, 0x1100, 3, "INVALP",
     "value '%s' is not allowed for qualifier '%s'.Allowed values are: %s."},
    {0x111C, 0x1100, 3, "NOVALPO",
     "value '%d' is not allowed port number. Allowed values are: 0 - 65535."},
    {0x1201, 0x1200, 3, "GENERAL", "%s"},
    {0x1202, 0x1200, 3, "PIPECREAT", "error creating pipe"},
    {0x1203, 0x1200, 4, "FORK", "error creating child process [pid %d]"},
    {0x1204, 0x1200, 3, "EXECVP", "error executing shareable image <%s>"},
    {0x1205, 0x1200, 3, "PIPEREAD", "shareable image was unexpectedly terminated"},
    {0x1206, 0x1200, 3, "PIPEWRITE", "error writing to pipe"},
    {0x1207, 0x1200, 3, "UNKNMSG", "unknown message received"},
    {0x1208, 0x1200, 3, "NOTCOMPAT", "caller and Sharable versions are not compatable"},
    {0x1209, 0x1200, 2, "PARNOTFOUND", "parnotfound"}, /* no quoted text */
    {0x120A, 0x1200, 3, "INTERR", "general API internal error"},
    {0x120B, 0x1200, 3, "PROTERR", "general API protocol error"},
    {0x120C, 0x1200, 3, "CONCHG", "failed to change user context to user <%s>"},
    {0x120D, 0x1200, 3, "WAIT", "wait for child failed"},
    {0x120E, 0x1200, 3, "INCNSNCY", "inconsitency detected in api structures, aborting..."},
    {0x120F, 0x1200, 3, "NOTACTIVE", "entry is not active"},
    {0x1210, 0x1200, 3, "GETCWD", "error getting current working directory"},
    {0x1211, 0x1200, 3, "SETCWD", "setcwd"}, /* no quoted text */
    {0x1212, 0x1200, 3, "GETUSER", "error getting current username "},
    {0x1213, 0x1200, 3, "LOGFILE", "error creating log file <%s> [user is %s]"},
    {0x1214, 0x1200, 3, "ERRLOGFILE", "error creating error log file %s [user is %s]"},
    {0x1215, 0x1200, 3, "DUPERR", "error duplicating descriptor "},
    {0x1216, 0x1200, 3, "UEXECVP", "error executing user image <%s>"},
    {0x1217, 0x1200, 3, "EXECSEC", "error executing user image <%s> - Security Violation !"},
    {0x1218, 0x1200, 3, "GETHOME", "error getting user <%s> home directory"},
    {0x1219, 0x1200, 4, "ECHILD", "echild"},       /* no quoted text */
    {0x121A, 0x1200, 3, "QIO", "qio"},             /* no quoted text */
    {0x121B, 0x1200, 3, "MBXERR", "mbxerr"},       /* no quoted text */
    {0x121C, 0x1200, 3, "LOGDEF", "logdef"},       /* no quoted text */
    {0x121D, 0x1200, 3, "GETFATDET", "getfatdet"}, /* no quoted text */
    {0x121E, 0x1200, 3, "NOSUCHFUNC", "function %d not found in shareable image"},
    {0x121F, 0x1200, 3, "IMGUNEXPTERM", "image <%s> was unexpectedly terminated"},
    {0x1220, 0x1200, 3, "USRIMGFAIL", "image <%s> exited with error code %d"},
    {0x1221, 0x1200, 3, "ENVVARSET", "failed to set envionment variable <%s>"},
    {0x1222, 0x1200, 3, "BADPAR", "got bad parameter (%s)"},
    {0x1223, 0x1200, 3, "TIMEOUT", "execute command timed out (%s)"},
    {0x1224, 0x1200, 3, "CLSHDL", "handle closing failure."},
    {0x1225, 0x1200, 3, "TERMPRC", "error in terminating process <%s>, pid <%d>."},
    {0x6701, 0x6700, 3, "GENERAL", "general"},           /* no quoted text */
    {0x6702, 0x6700, 3, "INTERNAL", "internal"},         /* no quoted text */
    {0x6703, 0x6700, 3, "UKNWNVA", "uknwnva"},           /* no quoted text */
    {0x6704, 0x6700, 3, "INITERR", "initerr"},           /* no quoted text */
    {0x6705, 0x6700, 3, "COINITERR", "coiniterr"},       /* no quoted text */
    {0x6706, 0x6700, 3, "DEFNO", "defno"},               /* no quoted text */
    {0x6707, 0x6700, 3, "DEFGET", "defget"},             /* no quoted text */
    {0x6708, 0x6700, 3, "DEFSET", "defset"},             /* no quoted text */
    {0x6709, 0x6700, 3, "MAINTHRD", "mainthrd"},         /* no quoted text */
    {0x670A, 0x6700, 3, "UNUSED", "unused"},             /* no quoted text */
    {0x670B, 0x6700, 3, "UNUSED", "unused"},             /* no quoted text */
    {0x670C, 0x6700, 3, "SESALLOC", "sesalloc"},         /* no quoted text */
    {0x670D, 0x6700, 3, "SESREL", "sesrel"},             /* no quoted text */
    {0x670E, 0x6700, 3, "SESINIT", "sesinit"},           /* no quoted text */
    {0x670F, 0x6700, 3, "SESTERM", "sesterm"},           /* no quoted text */
    {0x6710, 0x6700, 3, "SESCNT", "sescnt"},             /* no quoted text */
    {0x6711, 0x6700, 3, "SESDCNT", "sesdcnt"},           /* no quoted text */
    {0x6712, 0x6700, 3, "SESACNT", "sesacnt"},           /* no quoted text */
    {0x6713, 0x6700, 3, "SESADCNT", "sesadcnt"},         /* no quoted text */
    {0x6714, 0x6700, 3, "SESISCHK", "sesischk"},         /* no quoted text */
    {0x6715, 0x6700, 3, "SESSTAT", "sesstat"},           /* no quoted text */
    {0x6716, 0x6700, 3, "SESREFRESH", "sesrefresh"},     /* no quoted text */
    {0x6717, 0x6700, 3, "SESBROKEN", "sesbroken"},       /* no quoted text */
    {0x6718, 0x6700, 3, "SESSCHED", "sessched"},         /* no quoted text */
    {0x6719, 0x6700, 3, "SESSRET", "sessret"},           /* no quoted text */
    {0x671A, 0x6700, 3, "MANALLOC", "manalloc"},         /* no quoted text */
    {0x671B, 0x6700, 3, "MANREL", "manrel"},             /* no quoted text */
    {0x671C, 0x6700, 3, "MANG", "mang"},                 /* no quoted text */
    {0x671D, 0x6700, 3, "MANS", "mans"},                 /* no quoted text */
    {0x671E, 0x6700, 3, "MANTESTEMAIL", "mantestemail"}, /* no quoted text */
    {0x6721, 0x6700, 3, "MANGETREP", "mangetrep"},       /* no quoted text */
    {0x6722, 0x6700, 3, "BRWALLOC", "brwalloc"},         /* no quoted text */
    {0x6723, 0x6700, 3, "BRWREL", "brwrel"},             /* no quoted text */
    {0x6724, 0x6700, 3, "BRWDRV", "brwdrv"},             /* no quoted text */
    {0x6725, 0x6700, 3, "BRWSAT", "brwsat"},             /* no quoted text */
    {0x6726, 0x6700, 3, "COLALLOC", "colalloc"},         /* no quoted text */
    {0x6727, 0x6700, 3, "COLREL", "colrel"},             /* no quoted text */
    {0x6728, 0x6700, 3, "COLINIT", "colinit"},           /* no quoted text */
    {0x6729, 0x6700, 3, "COLTERM", "colterm"},           /* no quoted text */
    {0x672A, 0x6700, 3, "COLADD", "coladd"},             /* no quoted text */
    {0x672B, 0x6700, 3, "COLREM", "colrem"},             /* no quoted text */
    {0x672C, 0x6700, 3, "COLRET", "colret"},             /* no quoted text */
    {0x672D, 0x6700, 3, "COLITER", "coliter"},           /* no quoted text */
    {0x672E, 0x6700, 3, "COLCLR", "colclr"},             /* no quoted text */
    {0x672F, 0x6700, 3, "COLCNT", "colcnt"},             /* no quoted text */
    {0x6730, 0x6700, 3, "COLITMG", "colitmg"},           /* no quoted text */
    {0x6731, 0x6700, 3, "COLITMS", "colitms"},           /* no quoted text */
    {0x6732, 0x6700, 3, "COLITMIND", "colitmind"},       /* no quoted text */
    {0x6733, 0x6700, 3, "ACTCMD", "actcmd"},             /* no quoted text */
    {0x6734, 0x6700, 3, "JOBCMD", "jobcmd"},             /* no quoted text */
    {0x6735, 0x6700, 3, "TSKCREA", "tskcrea"},           /* no quoted text */
    {0x6736, 0x6700, 3, "TSKDSTR", "tskdstr"},           /* no quoted text */
    {0x6737, 0x6700, 3, "TSKINIT", "tskinit"},           /* no quoted text */
    {0x6738, 0x6700, 3, "TSKTERM", "tskterm"},           /* no quoted text */
    {0x6739, 0x6700, 3, "TSKASN", "tskasn"},             /* no quoted text */
    {0x673A, 0x6700, 3, "TSKCLN", "tskcln"},             /* no quoted text */
    {0x673B, 0x6700, 3, "TSKCLR", "tskclr"},             /* no quoted text */
    {0x673C, 0x6700, 3, "TSKRET", "tskret"},             /* no quoted text */
    {0x673D, 0x6700, 3, "TSKPROPG", "tskpropg"},         /* no quoted text */
    {0x673E, 0x6700, 3, "TSKPROPS", "tskprops"},         /* no quoted text */
    {0x673F, 0x6700, 3, "PRFALLOC", "prfalloc"},         /* no quoted text */
    {0x6740, 0x6700, 3, "PRFREL", "prfrel"},             /* no quoted text */
    {0x6741, 0x6700, 3, "PRFEXE", "prfexe"},             /* no quoted text */
    {0x6742, 0x6700, 3, "PRFPROPG", "prfpropg"},         /* no quoted text */
    {0x6743, 0x6700, 3, "PRFPROPS", "prfprops"},         /* no quoted text */
    {0x6744, 0x6700, 3, "PRFLOG", "prflog"},             /* no quoted text */
    {0x1401, 0x1400, 3, "SETUID", "setuid"},             /* no quoted text */
    {0x1402, 0x1400, 3, "SETGID", "setgid"},             /* no quoted text */
    {0x1403, 0x1400, 3, "INITGROUPS", "initgroups"},     /* no quoted text */
    {0x1404, 0x1400, 3, "SETGROUPS", "setgroups"},       /* no quoted text */
    {0x1405, 0x1400, 3, "GETPWNAM", "getpwnam"},         /* no quoted text */
    {0x1406, 0x1400, 3, "GETPWUID", "getpwuid"},         /* no quoted text */
    {0x1407, 0x1400, 3, "CHDIR", "failed to change directory to <%s>"},
    {0x1408, 0x1400, 3, "UNUSED_1", "unused_1"}, /* no quoted text */
    {0x1409, 0x1400, 3, "GETCWD", "failed to get current working directory"},
    {0x140A, 0x1400, 3, "GETHOSTNAME", "failed to get hostname"},
    {0x140B, 0x1400, 3, "GETHDIR", "gethdir"}, /* no quoted text */
    {0x140C, 0x1400, 3, "GETHOSTBYNAME", "failed to resolve hostname <%s> address"},
    {0x140D, 0x1400, 3, "GETDCERR", "Failed to retrieve domain controller name for domain <%s>."},
    {0x140E, 0x1400, 3, "GETDOMAINERR",
     "Failed to retrieve the domain information which the current machine belongs to."},
    {0x140F, 0x1400, 3, "GETUSRLGRP", "Failed to retrieve local groups for user <%s> on <%s>."},
    {0x1410, 0x1400, 3, "GETUSRGRP", "Failed to retrieve global groups for user <%s> on <%s>."},
    {0x1411, 0x1400, 3, "GETPRMGRP", "getprmgrp"}, /* no quoted text */
    {0x1412, 0x1400, 3, "GETDCSUP",
     "Failed to retrieve domain controller name, this feature is not supported in NT4."},
    {0x1501, 0x1500, 3, "MEMORY", "memory"}, /* no quoted text */
    {0x1502, 0x1500, 3, "STREAM", "Error detected in stream"},
    {0x1503, 0x1500, 3, "INCOCLI", "Inconsitency detected in cli answers"},
    {0x1504, 0x1500, 3, "GETCMD", "Error getting command name from cli"},
    {0x1505, 0x1500, 3, "GETPARAM", "Error getting parameter from standard spec"},
    {0x1506, 0x1500, 3, "GETQUAL", "Error getting qualifier from standard spec"},
    {0x1507, 0x1500, 3, "QUALUNKOWN", "qualifier code %d is unknown"},
    {0x1001, 0x1000, 4, "MEMORY", "out of memory (%s at %s-%d)"},
    {0x100C, 0x1000, 4, "CORRUPT", "corrupt"}, /* no quoted text */
    {0x1002, 0x1000, 3, "GENERAL", "%s"},
    {0x1003, 0x1000, 3, "DEC", "error decrypting encrypted string"},
    {0x1004, 0x1000, 3, "NOMORESEM", "no more semaphor entries left"},
    {0x1005, 0x1000, 4, "ERRALLOCSEM", "error allocating semaphore"},
    {0x1006, 0x1000, 3, "ERROPEN", "error opening file <%s>"},
    {0x1007, 0x1000, 3, "ERRREAD", "error reading from file <%s>"},
    {0x1008, 0x1000, 3, "ERRWRITE", "error writing to file <%s>"},
    {0x1009, 0x1000, 3, "ERRSEEK", "error seeking to pos %ls in file %s"},
    {0x100A, 0x1000, 3, "ERRCREAT", "error creating file <%s>"},
    {0x100B, 0x1000, 4, "ERRBITMAPF", "bitmap file %s is full. Call corvalen"},
    {0x100D, 0x1000, 4, "ERRSHM", "errshm"}, /* no quoted text */
    {0x100E, 0x1000, 3, "PARAMS", "invalid function parameter (<%s>/<%s>)"},
    {0x100F, 0x1000, 3, "PATHLEN", "path <%d> is too long - <%s>"},
    {0x1010, 0x1000, 3, "NOROOT", "failed to resolve installation root directory name"},
    {0x1011, 0x1000, 3, "MORINFO", "For more information, please refer to [%s]"},
    {0x1012, 0x1000, 3, "HASHDUP", "Failed to insert duplicate key into hash table <%s>"},
    {0x1013, 0x1000, 3, "GENERAL", "%s %s"},
    {0x1014, 0x1000, 3, "GENREM",
     "Please use the Manage option, %s tab, to configure %s settings."},
    {0x1015, 0x1000, 3, "GENFILE", "cannot find file name <%s>"},
    {0x1016, 0x1000, 3, "NONEWPROC",
     "Remote Edge is in Administrative Hold state which prevents it from performing as a "
     "Replication / Distribution Edge"},
    {0x1017, 0x1000, 3, "ERRSSCANF", "sscanf returned wrong number of parameters"},
    {0x1018, 0x1000, 3, "ERRSRVC", "Error %s %s Service."},
    {0x1019, 0x1000, 3, "ERRCSTMSM",
     "failed to extract element, file name <%s> due to expected length <%d> mismatch\n"},
    {0x101A, 0x1000, 3, "ERRGUI", "%s"},
    {0x101B, 0x1000, 3, "ERRHXB", "errhxb"}, /* no quoted text */
    {0x101C, 0x1000, 3, "GENSUPPORT", "unsupported parameter <%s()::%s>."},
    {0x101D, 0x1000, 3, "ERRWRITEBUF", "errwritebuf"}, /* no quoted text */
    {0x101E, 0x1000, 3, "GENERAL", "cannot %s job, while in state %s."},
    {0x101F, 0x1000, 3, "GENERAL", "cannot %s job, %s."},
    {0x1020, 0x1000, 3, "ENOUGHMEM", "enoughmem"}, /* no quoted text */
    {0x1021, 0x1000, 3, "ERRVAL", "errval"},       /* no quoted text */
    {0x1022, 0x1000, 3, "ERRENC", "errenc"},       /* no quoted text */
    {0x1023, 0x1000, 3, "ERRDEC", "errdec"},       /* no quoted text */
    {0x1024, 0x1000, 3, "ERRFLOAD", "errfload"},   /* no quoted text */
    {0x1025, 0x1000, 3, "UNSUPSRV",
     "%s is not a supported action in this current %s version.\nPlease contact Vantorix support "
     "for a newer version."},
    {0x1026, 0x1000, 3, "XML", "%s\n"},
    {0x1027, 0x1000, 3, "CORRUPT", "input file is corrupted"},
    {0x1028, 0x1000, 3, "NEWCONV", "failed in \"%s\" new to old conversion."},
    {0x1029, 0x1000, 3, "CONVLOOSE", "convloose"}, /* no quoted text */
    {0x102A, 0x1000, 3, "OLDCONV", "oldconv"},     /* no quoted text */
    {0x102B, 0x1000, 3, "TIMEFRMT", "unknown date/time format <%s>."},
    {0x1701, 0x1700, 3, "MEMORY", "error allocating dynamic memory"},
    {0x1702, 0x1700, 3, "INCNSNCY", "inconsistency detected in files module"},
    {0x1703, 0x1700, 3, "NOTACTIVE", "entry %d is not active"},
    {0x1704, 0x1700, 3, "SEEK", "error positioning file <%s>"},
    {0x1705, 0x1700, 3, "EXPAND", "error expanding <%s> to full path"},
    {0x1706, 0x1700, 3, "LINK", "error creating link <%s>"},
    {0x1707, 0x1700, 3, "NFNAM", "no filespec was specified for search"},
    {0x1708, 0x1700, 3, "PARSE", "error parsing filespec <%s>"},
    {0x1709, 0x1700, 3, "OPEN", "error opening file <%s>"},
    {0x170A, 0x1700, 3, "CLOSE", "error closing file <%s>"},
    {0x170B, 0x1700, 3, "DELETE", "error deleting file <%s>"},
    {0x170C, 0x1700, 3, "RENAME", "error renaming file <%s> to <%s>"},
    {0x170D, 0x1700, 3, "COPY", "error copying file <%s> to <%s>"},
    {0x170E, 0x1700, 3, "READ", "error reading file <%s>"},
    {0x170F, 0x1700, 3, "WRITE", "error writing file <%s>"},
    {0x1710, 0x1700, 3, "CREATE", "error creating file <%s>"},
    {0x1711, 0x1700, 3, "GETINFO", "error retrieving information on file <%s>"},
    {0x1712, 0x1700, 3, "SEARCH", "error searching for filespec <%s>"},
    {0x1713, 0x1700, 1, "SEARCHI", "search operation initiated"},
    {0x1714, 0x1700, 0, "SSEARCH", "search operation was successful"},
    {0x1715, 0x1700, 2, "NMFILES", "no more files in search stream"},
    {0x1716, 0x1700, 3, "DIRACC", "failed to access directory <%s>"},
    {0x1717, 0x1700, 2, "NOFILEFND", "no files matching filespec <%s> were found"},
    {0x1718, 0x1700, 3, "SETOWN", "error setting ownership on file <%s>"},
    {0x1719, 0x1700, 3, "SETPROT", "error setting protection on file <%s>"},
    {0x171A, 0x1700, 3, "SETTIME", "error updating file <%s> time"},
    {0x171B, 0x1700, 3, "FLUSH", "error flushing file <%s>"},
    {0x171C, 0x1700, 3, "CREFDL", "error creating fdl file <%s>"},
    {0x171D, 0x1700, 3, "OPENFDL", "error opening fdl file <%s>"},
    {0x171E, 0x1700, 3, "SEAFILOP", "failed to open search list file <%s>"},
    {0x171F, 0x1700, 3, "SEAFILOP", "failed to read search list file <%s>"},
    {0x1720, 0x1700, 3, "SETFILAT", "error changing file <%s> attributes"},
    {0x1721, 0x1700, 3, "DELDIR", "failed to remove directory <%s>"},
    {0x1722, 0x1700, 3, "EXSTDIR", "failed to find directory <%s>, directory does not exist"},
    {0x1723, 0x1700, 3, "MAKDIR", "failed to create directory <%s>"},
    {0x1724, 0x1700, 3, "OPENDIR", "failed to open directory <%s>"},
    {0x1725, 0x1700, 3, "GETFILSC", "failed to get file security <%s>"},
    {0x1726, 0x1700, 3, "SETFILSC", "failed to set file security <%s>"},
    {0x1727, 0x1700, 3, "MEMORY", "invalid argument (NULL ptr) to <%s> fuction"},
    {0x1728, 0x1700, 3, "BADPAR", "bad parameter ( function <%s> , parameter %d )"},
    {0x1729, 0x1700, 3, "LOCK", "failed to lock file <%s>"},
    {0x172A, 0x1700, 3, "TRUNC", "failed to truncate file <%s>"},
    {0x172B, 0x1700, 3, "BUF", "buffer too short ( function <%s> )"},
    {0x172C, 0x1700, 3, "PERM", "invalid permission value <%s> (should be 000-777)"},
    {0x172D, 0x1700, 3, "DELETELIST", "error reading file, unknown format <%s>"},
    {0x172E, 0x1700, 3, "WINVALID",
     "<%s> is windows invalid file name - cannot contain any of the following characters: \\  /  : "
     " *   ?   \"  <  >  |"},
    {0x172F, 0x1700, 3, "VLONGNAME",
     "failed to access file or directory, the path is too long. <%s>"},
    {0x1730, 0x1700, 3, "LONGCREATE",
     "failed to create file or directory, the path is too long. <%s>"},
    {0x1731, 0x1700, 3, "LONGCREATE", "failed to rename <%s> to <%s>, the path is too long."},
    {0x1732, 0x1700, 3, "SEARCH", "error searching for filespec <%S>"},
    {0x1733, 0x1700, 3, "DELDIR", "failed to remove directory <%S>"},
    {0x1734, 0x1700, 3, "NOACCESS", "Path <%s> exists but cannot be accessed"},
    {0x1735, 0x1700, 1, "DELETE", "File/directory <%s> was not found"},
    {0x1736, 0x1700, 3, "DELETE", "error deleting link <%s>"},
    {0x1737, 0x1700, 3, "NRELPATH", "path <%s> cannot be a relative path - must start with <%s>"},
    {0x1738, 0x1700, 3, "CREDIR", "error creating directory %s"},
    {0x1739, 0x1700, 3, "NOTIDEN", "source file <%s> and target file <%s> are not identical"},
    {0x173A, 0x1700, 3, "FILBUS",
     "source file <%s> cannot be opened - error copying ADS permissions"},
    {0x173B, 0x1700, 3, "GETFILAT", "error getting file <%s> attributes"},
    {0x173C, 0x1700, 3, "MKDFEX",
     "failed to create directory <%s>. A file with an identical name exists"},
    {0x173D, 0x1700, 3, "GETVOLINF", "failed to get volume information for directory <%s>."},
    {0x173E, 0x1700, 3, "NOUNICOD", "unsuported unicode file name <%s>."},
    {0x173F, 0x1700, 3, "BADLINK", "unreadable symbolic link <%s>"},
    {0x1740, 0x1700, 3, "GFUDL", "User Defined List <%s> does not exist"},
    {0x1801, 0x1800, 3, "INTRN", "internal error"},
    {0x1802, 0x1800, 3, "BAD_CIPHER", "Bad cipher name <%s>"},
    {0x1803, 0x1800, 3, "INTMSG", "%s"},
    {0x1804, 0x1800, 3, "NOTLOAD", "crypt library not loaded"},
    {0x1805, 0x1800, 3, "ENCFAIL", "failed to encrypt buffer"},
    {0x1806, 0x1800, 3, "DECFAIL", "failed to decrypt buffer"},
    {0x1807, 0x1800, 3, "RANDFAIL", "failed to generate random buffer"},
    {0x1808, 0x1800, 3, "DHALLOC", "failed to allocate dh session"},
    {0x1809, 0x1800, 3, "BADPAR", "bad parameter %d"},
    {0x180A, 0x1800, 3, "DHGEN", "failed to generate dh key"},
    {0x180B, 0x1800, 3, "DHP", "failed to read p"},
    {0x180C, 0x1800, 3, "DHG", "failed to read g"},
    {0x180D, 0x1800, 3, "DHCOMP", "failed to compute dh session key"},
    {0x180E, 0x1800, 3, "SNOTLOAD", "ssl library not loaded"},
    {0x180F, 0x1800, 3, "SSLALLOC", "failed to allocate ssl context"},
    {0x1810, 0x1800, 3, "SSLINIT", "failed to initialize ssl context"},
    {0x1811, 0x1800, 3, "CAPATHF", "failed to set CAfile/CApath"},
    {0x1812, 0x1800, 3, "CERT", "failed to load certificate from file %s"},
    {0x1813, 0x1800, 3, "PKEY", "failed to load private key from file %s"},
    {0x1814, 0x1800, 3, "CONN", "client failed to establish secured connection"},
    {0x1815, 0x1800, 3, "ACCONN", "server failed to establish secured connection"},
    {0x1816, 0x1800, 3, "SEND", "send operation failed"},
    {0x1817, 0x1800, 3, "RECV", "recv operation failed"},
    {0x203, 0x200, 3, "ERRMSG", "%s"},
    {0x204, 0x200, 3, "ERMSG", "%s"},
    {0x6201, 0x6200, 3, "GETJOBR", "failed to get job report"},
    {0x6202, 0x6200, 3, "MISPARAM", "Missing parameter <%s>"},
    {0x6203, 0x6200, 3, "MISSVR", "%s not specified"},
    {0x6204, 0x6200, 3, "EXECUTE", "failed to execute remote command."},
    {0x6205, 0x6200, 3, "OBJPROC", "failed to process object"},
    {0x6206, 0x6200, 3, "NAMEPREF",
     "remote node <%s> specified with \"\\\" prefix. Should be specified as <%s>"},
    {0x6207, 0x6200, 3, "OBJKND",
     "unknown object kind (code %d); check installed components versions"},
    {0x6208, 0x6200, 3, "UNUSED_6", "unused_6"}, /* no quoted text */
    {0x6209, 0x6200, 3, "CONEX", "%s <%s> does not exist"},
    {0x620A, 0x6200, 3, "UL", "User Defined List <%s> does not exist"},
    {0x620B, 0x6200, 3, "UNUSED_10", "unused_10"}, /* no quoted text */
    {0x620C, 0x6200, 3, "UNUSED_11", "unused_11"}, /* no quoted text */
    {0x620D, 0x6200, 3, "CONTROL", "failed to perform job control operation"},
    {0x620E, 0x6200, 3, "NOKEYPASS", "Failed to retrieve private key password"},
    {0x620F, 0x6200, 3, "COMMNAME",
     "Peer common name <%s> doesn't match Server SSL certificate common name"},
    {0x6210, 0x6200, 3, "KEYDEC", "Error decrypting %s private key phrase"},
    {0x6211, 0x6200, 3, "NOSSLFILE", "Error initializing SSL:\n %s <%s> does not exist"},
    {0x6212, 0x6200, 3, "BADCAPATH", "Error initializing SSL:\n CA Path <%s> is not a directory"},
    {0x6213, 0x6200, 3, "SSLINITFAIL", "Error initializing SSL"},
    {0x6214, 0x6200, 3, "CAFILEISDIR", "Error initializing SSL:\n %s <%s> is a directory"},
    {0x6215, 0x6200, 3, "LOCAL", "%s"},
    {0x6216, 0x6200, 3, "NOJOB", "no more jobs"},
    {0x6217, 0x6200, 3, "DPLYMERR",
     "Deployment user mode connection is not supported by the current %s installation.\n   It is "
     "recommended to upgrade the %s to the latest version for fully functional connection "
     "options."},
    {0x6218, 0x6200, 3, "ERNDPLYU",
     "Deployment user name must be specified in order to connect to Vantorix Server using "
     "deployment user mode."},
    {0x6601, 0x6600, 3, "INVTF", "Execution timeframe <%s> is not valid"},
    {0x6602, 0x6600, 4, "IMPRTYPE", "Job <%s> is not a replication job"},
    {0x6603, 0x6600, 4, "MSGKND", "unknown msg code (%d); check installed components versions"},
    {0x6604, 0x6600, 4, "ERR_SEV_F", "err_sev_f"}, /* no quoted text */
    {0x6605, 0x6600, 4, "OBJKND",
     "unknown object kind (code %d); check installed components versions"},
    {0x6606, 0x6600, 4, "RLBRUN",
     "Failed to submit rollback job. Another rollback instance [%s] for job [%s] is already "
     "running"},
    {0x6607, 0x6600, 4, "TRIGFILE",
     "Failed to submit trigger file scheduled job. Another scheduled job [%s] is already triggered "
     "by the same file."},
    {0x6608, 0x6600, 4, "RLBONRUN",
     "Failed to submit rollback job. Rollback can be executed only on completed jobs"},
    {0x6609, 0x6600, 4, "RLBONINST",
     "Failed to submit rollback job. Rollback not allowed for continuous update or scheduled jobs "
     "individual instances."},
    {0x660A, 0x6600, 4, "RLBONRB",
     "Failed to submit rollback job. Rollback cannot be executed on Rollback jobs."},
    {0x660B, 0x6600, 4, "RLBNOINF",
     "Failed to submit rollback job. Rollback recording was not specified for job <%s>."},
    {0x660C, 0x6600, 3, "RLBUDST",
     "Failed to submit rollback job. Use j5 mirrorrevert only to rollback J-5 upload/download "
     "jobs."},
    {0x660D, 0x6600, 3, "RLBURPL",
     "Failed to submit rollback job. Use j5 spreadrevert only to rollback distribution jobs."},
    {0x660E, 0x6600, 4, "IMPTYPE", "Job <%s> is not a distribution job"},
    {0x660F, 0x6600, 4, "INVCON", "Failed to retrieve <%s>.There are vital missing files!"},
    {0x6610, 0x6600, 4, "PROCESS_STATUS", "can't find process or exit file <%s>"},
    {0x6611, 0x6600, 4, "REQVAL", "\"%s\" is missing from server request"},
    {0x6612, 0x6600, 3, "SCONEX", "%s <%s> does not exist"},
    {0x6613, 0x6600, 3, "ANSWR", "answr"}, /* no quoted text */
    {0x6614, 0x6600, 4, "OBJNFND", "failed to retrieve %s <%s>"},
    {0x6615, 0x6600, 3, "J5INS", "J-5 is not installed on \"%s\""},
    {0x6616, 0x6600, 4, "MSGMISMATCH", "message kind <%d> not match mesage  <%d>, "},
    {0x6617, 0x6600, 4, "VUSRCTXT", "invalid user name or password"},
    {0x6618, 0x6600, 4, "FILE", "file"},     /* no quoted text */
    {0x6619, 0x6600, 4, "FILE", "file"},     /* no quoted text */
    {0x661A, 0x6600, 4, "HOST", "host"},     /* no quoted text */
    {0x661B, 0x6600, 4, "STATUS", "status"}, /* no quoted text */
    {0x661C, 0x6600, 4, "FLNM", "cannot get file name [param %s]"},
    {0x661E, 0x6600, 4, "USRCTXT", "invalid user name or password"},
    {0x661F, 0x6600, 4, "TLSSET", "tlsset"},   /* no quoted text */
    {0x6620, 0x6600, 4, "TLSGET", "tlsget"},   /* no quoted text */
    {0x6621, 0x6600, 4, "USRCTXT", "usrctxt"}, /* no quoted text */
    {0x6622, 0x6600, 4, "SVRCON", "svrcon"},   /* no quoted text */
    {0x6623, 0x6600, 4, "NOJOB", "job id <%s> was not found"},
    {0x6624, 0x6600, 3, "SUBCRD",
     "submit cannot be performed on a session which was not allocated with full credentials"},
    {0x6625, 0x6600, 3, "FLIMIT", "flimit"}, /* no quoted text */
    {0x6626, 0x6600, 3, "NOSCHED",
     "QMT scheduler is not running on %s\n -> QMT scheduler should be started on \"%s\""},
    {0x6627, 0x6600, 3, "NOAPPRV", "QMT security rejected connection from user <%s>"},
    {0x6628, 0x6600, 3, "DETAILS", "details"}, /* no quoted text */
    {0x6629, 0x6600, 3, "NOAPPRVJ5", "J-5 security rejected connection from user <%s>"},
    {0x662A, 0x6600, 3, "INRULE", "Invalid rule in QMT security file"},
    {0x662B, 0x6600, 3, "ADDGRP", "failed to add job's group <%s>"},
    {0x662C, 0x6600, 3, "SSL", "only ssl session is allowed while connecting to this server"},
    {0x662D, 0x6600, 3, "SSL", "ssl session is not allowed while connecting to this server"},
    {0x662E, 0x6600, 3, "INITSTRUCT", "initstruct"}, /* no quoted text */
    {0x662F, 0x6600, 3, "NOAPPRVGEN", "Vantorix security rejected connection from user <%s>"},
    {0x6630, 0x6600, 3, "COMMNAME",
     "Peer common name <%s> doesn't match Client SSL certificate common name"},
    {0x6631, 0x6600, 3, "NAMUNDEF",
     "Client common name for SSL verification is undefined or cannot be retrieved"},
    {0x6632, 0x6600, 3, "SSLPARAM", "Error initializing SSL parameters from file"},
    {0x6633, 0x6600, 3, "SSLALLOC", "Error initializing SSL (error in allocation)"},
    {0x6634, 0x6600, 3, "SSLINIT", "Error initializing SSL"},
    {0x6635, 0x6600, 3, "SSLACC", "Error accepting SSL connection from client"},
    {0x6636, 0x6600, 3, "NOCHILD",
     "Error creating Monitor to Continuous Update Job due to absence of Job children"},
    {0x6637, 0x6600, 3, "NOSSLFILE", "Error initializing SSL:\n %s <%s> does not exist"},
    {0x6638, 0x6600, 3, "BADCAPATH", "Error initializing SSL: CA Path <%s> is not a directory"},
    {0x6639, 0x6600, 3, "SSLFILEISDIR", "Error initializing SSL:\n %s <%s> is a directory"},
    {0x663A, 0x6600, 3, "DISTCUMC",
     "Continuous Update jobs cannot run using Multicast.\nEither select a different scheduling "
     "option or change the distribution type to Unicast."},
    {0x663B, 0x6600, 3, "RLBQMT",
     "Failed to submit rollback job. Use qmt rollback only to rollback QMT upload/download jobs."},
    {0x663C, 0x6600, 3, "RLBQMT",
     "Failed to submit rollback job. Use this rollback only to rollback J-5 distribution edge "
     "instances."},
    {0x663D, 0x6600, 3, "NOAPRVNVO",
     "Vantorix security rejected connection from user <%s>\nOnly members of the "
     "Administrators/Root group can connect to the NVO organizer."},
    {0x663E, 0x6600, 3, "SUL", "User Defined List <%s> does not exist"},
    {0x663F, 0x6600, 3, "GETUSRGRP", "Failed to retrieve groups of deployment user <%s>."},
    {0x6640, 0x6600, 3, "SRVINVCMD",
     "%s is not allowed when connecting to %s using deployment user mode."},
    {0x6641, 0x6600, 3, "SRVPOSTUP",
     "Performing post upgrade processing. This may take several minutes, depending on the amount "
     "of jobs. Please retry at a later time."},
    {0x6642, 0x6600, 3, "SRVINIT",
     "Performing scheduler initialization. Please retry at a later time."},
    {0x6643, 0x6600, 3, "SRVTREE", "failed to retrieve files tree under <%s>."},
    {0x6644, 0x6600, 3, "SRVLOAD", "failed to load <%s>.\n%s"},
    {0x6645, 0x6600, 3, "SRVLOAD", "failed to retrieve satellite credentials."},
    {0x6646, 0x6600, 3, "SRVVER", "srvver"}, /* no quoted text */
    {0x6647, 0x6600, 3, "SRVDRV", "failed to retrieve drives."},
    {0x6648, 0x6600, 3, "SRVEXEC", "failed to execute remote command."},
    {0x6649, 0x6600, 3, "SRVSUPCMB", "srvsupcmb"}, /* no quoted text */
    {0x664A, 0x6600, 3, "SRVVALCMB", "<%s> and <%s> combination is not a valid action."},
    {0x664B, 0x6600, 3, "SRVCFRM", "failed to confirm job <%s>."},
    {0x664C, 0x6600, 3, "OLDCLIENT",
     "<%s> is not a supported action in this current client version.\nPlease contact Vantorix "
     "support for a newer version."},
    {0x664D, 0x6600, 3, "RETRCFRM", "failed to retrieve preview list for job <%s>."},
    {0x664E, 0x6600, 3, "CNFRMACT", "job <%s> preview was already confirmed."},
    {0x664F, 0x6600, 3, "SATACTION", "failed to %s on remote."},
    {0x6650, 0x6600, 3, "IISGET", "failed to retrieve IIS Metabase file."},
    {0x6651, 0x6600, 3, "IISINFO", "failed to retrieve IIS Metabase information."},
    {0x6652, 0x6600, 3, "IISVALID", "failed in IIS Metabase validation."},
    {0x6653, 0x6600, 3, "INVTIME",
     "Scheduled time specified %s cannot be in the past, current time is %s."},
    {0x6654, 0x6600, 3, "ADDJOB", "failed to add job to group"},
    {0x6655, 0x6600, 3, "UNSUPIMG", "unsupported image code <%d> due to compatibility problem."},
    {0x6656, 0x6600, 3, "SRVGEN", "%s"},
    {0x6657, 0x6600, 3, "CUPSL",
     "Continuous Update jobs cannot run using Pre-Sorted File List.\nEither select a different "
     "scheduling option or change the Snapshot method."},
    {0x6801, 0x6800, 3, "RDFLD", "rdfld"}, /* no quoted text */
    {0x6802, 0x6800, 3, "WRFLD", "wrfld"}, /* no quoted text */
    {0x6803, 0x6800, 3, "FLNAME", "cannot retrieve file name [param %s]"},
    {0x6804, 0x6800, 3, "MEMORY", "memory"}, /* no quoted text */
    {0x6805, 0x6800, 3, "MVARC", "mvarc"},   /* no quoted text */
    {0x6806, 0x6800, 3, "KILPS", "kilps"},   /* no quoted text */
    {0x6807, 0x6800, 3, "RMFIL", "rmfil"},   /* no quoted text */
    {0x6808, 0x6800, 3, "ALLOCH", "cannot allocate handle [param %s]"},
    {0x6809, 0x6800, 3, "PSEXIT", "psexit"},   /* no quoted text */
    {0x680A, 0x6800, 3, "LISTITM", "listitm"}, /* no quoted text */
    {0x680B, 0x6800, 3, "DELISTI", "delisti"}, /* no quoted text */
    {0x680D, 0x6800, 3, "WTHLE", "wthle"},     /* no quoted text */
    {0x680E, 0x6800, 3, "FREEHLE", "freehle"}, /* no quoted text */
    {0x680F, 0x6800, 3, "RDHLE", "cannot read file to handle"},
    {0x6810, 0x6800, 3, "SETCOM", "setcom"}, /* no quoted text */
    {0x6811, 0x6800, 3, "GETCOM", "getcom"}, /* no quoted text */
    {0x6812, 0x6800, 3, "HDCODE", "hdcode"}, /* no quoted text */
    {0x6A01, 0x6A00, 4, "FLENM", "flenm"},   /* no quoted text */
    {0x6A02, 0x6A00, 4, "MEMORY", "memory"}, /* no quoted text */
    {0x6A03, 0x6A00, 4, "MVDIR", "mvdir"},   /* no quoted text */
    {0x6A04, 0x6A00, 4, "CTXT", "ctxt"},     /* no quoted text */
    {0x6A05, 0x6A00, 4, "RDFLD", "rdfld"},   /* no quoted text */
    {0x6C01, 0x6C00, 4, "RDFL", "rdfl"},     /* no quoted text */
    {0x6C02, 0x6C00, 4, "UPDFL", "problem updating field in handle [param %s]"},
    {0x6C03, 0x6C00, 3, "RTFN", "cannot retrieve file name [%s]"},
    {0x6C04, 0x6C00, 4, "FFU1", "ffu1"},           /* no quoted text */
    {0x6C05, 0x6C00, 3, "MKDIR", "mkdir"},         /* no quoted text */
    {0x6C06, 0x6C00, 4, "MOVE", "move"},           /* no quoted text */
    {0x6C07, 0x6C00, 4, "INSEA", "insea"},         /* no quoted text */
    {0x6C08, 0x6C00, 4, "MKSON", "mkson"},         /* no quoted text */
    {0x6C09, 0x6C00, 4, "COPY", "copy"},           /* no quoted text */
    {0x6C0A, 0x6C00, 4, "SUBMIT", "submit"},       /* no quoted text */
    {0x6C0B, 0x6C00, 4, "ALHDLE", "alhdle"},       /* no quoted text */
    {0x6C0C, 0x6C00, 4, "WTHDLE", "wthdle"},       /* no quoted text */
    {0x6C0D, 0x6C00, 4, "FRHDLE", "frhdle"},       /* no quoted text */
    {0x6C0E, 0x6C00, 4, "RDHDLE", "rdhdle"},       /* no quoted text */
    {0x6C0F, 0x6C00, 4, "SETTB", "settb"},         /* no quoted text */
    {0x6C10, 0x6C00, 4, "CTXT", "ctxt"},           /* no quoted text */
    {0x7201, 0x7200, 3, "MEMORY", "memory"},       /* no quoted text */
    {0x7202, 0x7200, 3, "RESUBSTAT", "resubstat"}, /* no quoted text */
    {0x7203, 0x7200, 3, "ALLOCHDE", "cannot allocate handle"},
    {0x7204, 0x7200, 3, "SETBL", "cannot set table"},
    {0x7205, 0x7200, 3, "CNFRD", "failed to read file <%s>"},
    {0x7206, 0x7200, 3, "CNFWRT", "failed to write config handle ( file <%s> ) "},
    {0x7207, 0x7200, 3, "CNFFRE", "cnffre"}, /* no quoted text */
    {0x7208, 0x7200, 3, "FLDRD", "failed to read field <%s> from handle"},
    {0x7209, 0x7200, 3, "FLDUPD", "failed to write field <%s> to handle"},
    {0x720A, 0x7200, 3, "PARAM", "wrong parameter value [param %s]"},
    {0x720B, 0x7200, 3, "FILENM", "cannot retrieve file name <%s>"},
    {0x720C, 0x7200, 3, "MKDIR", "cannot make dir <%s>"},
    {0x720D, 0x7200, 3, "MOVE", "failed to move file <%s> to <%s>"},
    {0x720E, 0x7200, 3, "CREA", "crea"}, /* no quoted text */
    {0x720F, 0x7200, 3, "SUBFAIL", "submit failed"},
    {0x7210, 0x7200, 3, "OWPROP", "owprop"}, /* no quoted text */
    {0x7211, 0x7200, 3, "USER", "user context problem <%s>"},
    {0x7212, 0x7200, 3, "HOST", "host"}, /* no quoted text */
    {0x7213, 0x7200, 3, "GETDIR", "cannot retrieve dir name <%s>"},
    {0x7214, 0x7200, 3, "SEARCH", "search"}, /* no quoted text */
    {0x7215, 0x7200, 3, "UNQNAM", "unqnam"}, /* no quoted text */
    {0x7216, 0x7200, 3, "CTXCHG", "failed to change user context ( domain <%s> , user <%s> )"},
    {0x7217, 0x7200, 3, "REVERT", "revert"}, /* no quoted text */
    {0x7218, 0x7200, 3, "SBM", "sbm"},       /* no quoted text */
    {0x7219, 0x7200, 3, "CRECHD", "failed to create new child job"},
    {0x721A, 0x7200, 3, "BADCRD", "failed to verify user credentials"},
    {0x721B, 0x7200, 3, "RMDIR", "failed to remove existing dir <%s>"},
    {0x721C, 0x7200, 3, "DAILY", "failed to submit by daily scheduling."},
    {0x7401, 0x7400, 4, "ALOCHDE", "alochde"}, /* no quoted text */
    {0x7402, 0x7400, 4, "SETBL", "setbl"},     /* no quoted text */
    {0x7403, 0x7400, 4, "RDFL", "rdfl"},       /* no quoted text */
    {0x7404, 0x7400, 4, "WTFL", "wtfl"},       /* no quoted text */
    {0x7405, 0x7400, 4, "FREHDE", "frehde"},   /* no quoted text */
    {0x7406, 0x7400, 4, "RDFLD", "rdfld"},     /* no quoted text */
    {0x7407, 0x7400, 4, "FLNM", "flnm"},       /* no quoted text */
    {0x7408, 0x7400, 4, "INISCH", "inisch"},   /* no quoted text */
    {0x7409, 0x7400, 4, "UNQID", "unqid"},     /* no quoted text */
    {0x740A, 0x7400, 4, "GFLNM", "gflnm"},     /* no quoted text */
    {0x740B, 0x7400, 4, "GETCOM", "getcom"},   /* no quoted text */
    {0x740C, 0x7400, 4, "SETCOM", "setcom"},   /* no quoted text */
    {0x740D, 0x7400, 4, "DELJOB", "deljob"},   /* no quoted text */
    {0x7C01, 0x7C00, 4, "RMFILE", "cannot delete file [param %s]"},
    {0x7C02, 0x7C00, 4, "INISCH", "inisch"}, /* no quoted text */
    {0x7C03, 0x7C00, 4, "RDFLD", "cannot read field from handle"},
    {0x7C04, 0x7C00, 4, "WRFLD", "wrfld"}, /* no quoted text */
    {0x7C05, 0x7C00, 4, "FLNM", "cannot retrieve file name [param %s]"},
    {0x7C06, 0x7C00, 4, "MEMORY", "memory"}, /* no quoted text */
    {0x7C07, 0x7C00, 4, "ALCHDE", "cannot allocate handle"},
    {0x7C08, 0x7C00, 4, "SETBL", "cannot set table"},
    {0x7C09, 0x7C00, 4, "RDFL", "cannot read file to handle"},
    {0x7C0A, 0x7C00, 4, "FREEHDE", "cannot free handle"},
    {0x8201, 0x8200, 4, "NOTFOUND",
     "Failed to retrieve convertion table entry. The entry <%s> does not exist"},
    {0x8202, 0x8200, 4, "FILE", "error opening configuration file <%s>"},
    {0x8203, 0x8200, 4, "FILE", "error reading configuration file <%s>"},
    {0x8204, 0x8200, 4, "FILE", "error writing configuration file"},
    {0x8205, 0x8200, 4, "ENCRYPT", "encryption failed on <%s>"},
    {0x8206, 0x8200, 4, "CONVTABL", "failed to retrieve convertion table"},
    {0x8207, 0x8200, 4, "VALUE", "illegal value: field <%s>  value <%s>"},
    {0x8208, 0x8200, 4, "TYPE", "field type mismatch for const <%d> (not %s)."},
    {0x8209, 0x8200, 4, "GENERAL", "%s %s"},
    {0x820A, 0x8200, 4, "SECTION", "section"}, /* no quoted text */
    {0x820B, 0x8200, 4, "READ", "failed to read field <%s>."},
    {0x820C, 0x8200, 4, "WRITE", "failed to write field <%s>."},
    {0x820D, 0x8200, 4, "FIND",
     "configuration module mismatch fields. could not retrieve field constant <%d>."},
    {0x820E, 0x8200, 4, "FIND", "find"}, /* no quoted text */
    {0x820F, 0x8200, 4, "FIND", "find"}, /* no quoted text */
    {0x8210, 0x8200, 4, "COMP",
     "configuration files mismatch fields : 1st - <%s> , in the 2nd - <%s>."},
    {0x8211, 0x8200, 4, "EMPTY", "configuration files is empty or currupted."},
    {0x8212, 0x8200, 4, "COPYCST",
     "Failed to copy between the configuration handles, from consts <%d> to <%d>"},
    {0x8213, 0x8200, 4, "ACCESS", "access field <%s> is denied."},
    {0x8301, 0x8300, 3, "CLE", "command line syntax error"},
    {0x8302, 0x8300, 3, "STREAM", "invalid number of transfer streams (%d)"},
    {0x8303, 0x8300, 3, "PERM", "invalid number for permission (%s) - should be 000-777"},
    {0x8304, 0x8300, 3, "PURAGE", "invalid value for \"minimal_purge_age\" (%d)"},
    {0x8305, 0x8300, 3, "STRUN", "resubmit not allowed for currently active job"},
    {0x8306, 0x8300, 3, "PRIO", "specified priority \"%d\" out of range [-1 to 10]"},
    {0x8307, 0x8300, 3, "CON", "connection to server <%s> failed"},
    {0x8308, 0x8300, 3, "UPL", "upload job defined for pre distribution download"},
    {0x8309, 0x8300, 3, "EDLEM", "edge(s) list not specified"},
    {0x830A, 0x8300, 3, "SATNA", "satellite not allowed as list source"},
    {0x830B, 0x8300, 3, "UPDIR", "share name cannot contain \"parent directory\""},
    {0x830C, 0x8300, 3, "TRGNAS", "target share must be specified with target Tarvic NAS"},
    {0x830D, 0x8300, 3, "UNS", "\"user\" not specified in command line or set in template file"},
    {0x830E, 0x8300, 3, "PNS",
     "\"password\" not specified in command line or set in template file"},
    {0x830F, 0x8300, 3, "SDNS",
     "\"source_dir\" not specified in command line or set in template file"},
    {0x8310, 0x8300, 3, "TDNS",
     "\"target_dir\" not specified in command line or set in template file"},
    {0x8311, 0x8300, 3, "NOSNAS", "source share specified without source NAS type"},
    {0x8312, 0x8300, 3, "SRCD", "source directory cannot be specified with source share"},
    {0x8313, 0x8300, 3, "NOTNAS", "target share specified without target NAS type"},
    {0x8314, 0x8300, 3, "TRGD", "target directory cannot be specified with target share"},
    {0x8315, 0x8300, 3, "SRCNAS", "source share must be specified with source Tarvic NAS"},
    {0x8316, 0x8300, 1, "DMS",
     "\"differential_min_size\" will be ignored since \"differential_transfer\" is not set"},
    {0x8317, 0x8300, 1, "RECI", "\"recipients\" ignored when \"exit_proc_type\" is not \"email\""},
    {0x8318, 0x8300, 1, "UAI",
     "\"user_attachment\" ignored when \"exit_proc_type\" is not \"email\""},
    {0x8319, 0x8300, 1, "IREPI",
     "\"email_includes_report\" ignored when \"exit_proc_type\" is not \"email\""},
    {0x831A, 0x8300, 1, "EPPI",
     "\"exit_proc_params\" ignored when \"exit_proc\" is \"email\" or \"none\""},
    {0x831B, 0x8300, 3, "ARCMAX", "specified maximum archived instances \"%d\" out of range"},
    {0x831C, 0x8300, 3, "STFNS",
     "\"sat_trigger_file\" not specified for run option with Satellite trigger file"},
    {0x831D, 0x8300, 1, "STFI",
     "\"sat_trigger_file\" ignored when run option does not require Satellite trigger file"},
    {0x831E, 0x8300, 1, "WEI", "\"weekly\" schedule ignored when run option is not \"weekly\""},
    {0x831F, 0x8300, 1, "TFI",
     "\"trigger_file\" ignored when run option does not require Controller trigger file"},
    {0x8320, 0x8300, 3, "WENS", "\"weekly\" schedule not specified for run option \"weekly\""},
    {0x8321, 0x8300, 3, "TFNS",
     "\"trigger_file\" not specified for run option with Controller trigger file"},
    {0x8322, 0x8300, 1, "OTI", "scheduled run time ignored when \"run_option\" is not \"once\""},
    {0x8323, 0x8300, 3, "OTNS",
     "run_option \"once\" selected but scheduled run time not specified"},
    {0x8324, 0x8300, 3, "GENNS", "\"%s\" not specified in command"},
    {0x8325, 0x8300, 1, "EVI",
     "schedule interval (\"every\") ignored when \"run_option\" is not \"every\""},
    {0x8326, 0x8300, 3, "EVNS",
     "\"run_option\" \"every\" selected but schedule interval (\"every\") not specified"},
    {0x8327, 0x8300, 3, "RBWOLOC", "Rollback requested without providing a recording location"},
    {0x8328, 0x8300, 3, "DAV", "\"daily\" run time is invalid"},
    {0x8329, 0x8300, 3, "GETVAL", "error in retrieving a value for API constant <%d>"},
    {0x832A, 0x8300, 3, "SETVAL", "error in setting a value for API constant <%d>"},
    {0x832B, 0x8300, 3, "WRTXML", "Failed on writting job to XML"},
    {0x832C, 0x8300, 3, "HNS",
     "satellite must be specified either on command line or in template file"},
    {0x832D, 0x8300, 3, "SETERR", "error in setting <%s>"},
    {0x832E, 0x8300, 2, "RGE", "problem retrieving \"%s\" report for job <%s> "},
    {0x832F, 0x8300, 3, "IMPJOBT", "improper job type"},
    {0x8330, 0x8300, 3, "UNSUPJT", "unsupported job type <%d>"},
    {0x8331, 0x8300, 3, "JOBINFO", "cannot retrieve job <%s> information"},
    {0x8332, 0x8300, 3, "SCJF", "error submitting job <%s> from container"},
    {0x8333, 0x8300, 3, "RUNOPT", "Invalid scheduling option - <%s>"},
    {0x8334, 0x8300, 1, "SCHKILL", "<%s> exists."},
    {0x8335, 0x8300, 1, "SCHPID", "<%s> is empty or does not exist"},
    {0x8336, 0x8300, 1, "SCHSUBDN", "Vantorix Submit server is down."},
    {0x8337, 0x8300, 1, "SCHACTDN", "Vantorix Active server is down."},
    {0x8338, 0x8300, 1, "SCHARCDN", "Vantorix Archive server is down."},
    {0x8339, 0x8300, 1, "SCHPRCDN", "Vantorix Performance server is down."},
    {0x833A, 0x8300, 1, "SCHAPIDN", "Vantorix API server is down."},
    {0x833B, 0x8300, 1, "SBMTDMND", "successfully submitted %d \"on-demand\" jobs"},
    {0x833C, 0x8300, 0, "SUSD", "successfully submitted \"on-demand job\" from job <%s>"},
    {0x833D, 0x8300, 0, "ESD", "failed to submit \"on-demand job\" from job <%s>"},
    {0x833E, 0x8300, 3, "GDF", "error loading defaults"},
    {0x833F, 0x8300, 3, "GTF", "error loading template <%s>"},
    {0x8340, 0x8300, 3, "SJ", "error submitting job"},
    {0x8341, 0x8300, 3, "RESJ", "error resubmitting job <%s>"},
    {0x8342, 0x8300, 3, "UPJ", "error updating job <%s>"},
    {0x8343, 0x8300, 3, "HJ", "error holding job <%s>"},
    {0x8344, 0x8300, 3, "RJ", "error resuming job <%s>"},
    {0x8345, 0x8300, 3, "AJ", "error aborting job <%s>"},
    {0x8346, 0x8300, 3, "DJ", "error deleting job <%s>"},
    {0x8347, 0x8300, 3, "PJ", "error purging jobs"},
    {0x8348, 0x8300, 3, "TIMEVL", "time <%s> has passed. Cannot process command."},
    {0x8349, 0x8300, 3, "ERNS", "email recipients not specified for \"email\" exit procedure"},
    {0x834A, 0x8300, 0, "SHS", "successfully displayed <%d> jobs"},
    {0x834B, 0x8300, 0, "SHO", "successfully displayed <%d> jobs out of <%d>"},
    {0x834C, 0x8300, 0, "SETS", "successfully set default controller information"},
    {0x834D, 0x8300, 0, "SUS", "job <%s> successfully submitted"},
    {0x834E, 0x8300, 0, "RS", "job <%s> successfully resubmitted; new job id is <%s>"},
    {0x834F, 0x8300, 0, "US", "job <%s> successfully updated"},
    {0x8350, 0x8300, 0, "US", "template <%s> successfully updated"},
    {0x8351, 0x8300, 0, "CS", "template <%s> successfully created"},
    {0x8352, 0x8300, 0, "HJS", "job <%s> successfully held"},
    {0x8353, 0x8300, 0, "RJS", "job <%s> successfully resumed"},
    {0x8354, 0x8300, 0, "AJS", "job <%s> successfully aborted"},
    {0x8355, 0x8300, 0, "DJS", "job <%s> successfully deleted"},
    {0x8356, 0x8300, 0, "PJS", "purge command successfully deleted <%d> jobs"},
    {0x8357, 0x8300, 0, "SWWOS", "job <%s> completed with status <%s>"},
    {0x8358, 0x8300, 3, "ERNRFL",
     "email recipients not specified for \"file list\" %s exit procedure"},
    {0x8359, 0x8300, 3, "ERNTFL",
     "template file not specified for \"file list\" %s exit procedure"},
    {0x835A, 0x8300, 3, "ERNDFL",
     "target directory not specified for \"file list\" %s exit procedure"},
    {0x835B, 0x8300, 3, "ERNACFL", "action not specified for \"file list\" %s exit procedure"},
    {0x835C, 0x8300, 3, "DEC", "error decrypting <%s>"},
    {0x835D, 0x8300, 3, "SSE", "\"ssl\" cannot be used with \"lan_transport\""},
    {0x835E, 0x8300, 3, "AFT",
     "\"include_files\" (or \"file_specs\") not specified and \"all_files\" set to false"},
    {0x835F, 0x8300, 3, "NOJOB", "no jobs matching query on \"%s\""},
    {0x8360, 0x8300, 3, "NOIOT", "either input or output templates must be specified"},
    {0x8361, 0x8300, 3, "CON", "%s"},
    {0x8362, 0x8300, 0, "CNFS", "job <%s> comparative snapshot confirmed for replication"},
    {0x8363, 0x8300, 3, "NOJOE", "either \"job_id\" or \"edge_id\" must be specified"},
    {0x8364, 0x8300, 3, "CUFR", "continuous update jobs are not supported by qmt"},
    {0x8365, 0x8300, 3, "CUFD", "continuous update download jobs are not supported"},
    {0x8366, 0x8300, 3, "FILTCONV",
     "error converting job definitions from new filter to old filter"},
    {0x8367, 0x8300, 3, "SESALLOC", "session allocation has failed"},
    {0x8368, 0x8300, 3, "SESFREE", "session deallocation has failed"},
    {0x8369, 0x8300, 3, "SESSET", "session setting \"%s\" has failed"},
    {0x836A, 0x8300, 3, "DISCON", "disconnecting from server <%s> failed"},
    {0x836B, 0x8300, 3, "ISCONNECT", "checking server <%s> connection failed."},
    {0x836C, 0x8300, 3, "NDPLYUP",
     "deployment user name must be specified in order to connect to %s using deployment user "
     "mode."},
    {0x836D, 0x8300, 3, "NDPLYUQ",
     "Qualifier 'center_deployment_user' must be specified when using 'use_deployment_mode'."},
    {0x836E, 0x8300, 0, "HJS", "job <%s> successfully Reinitialized"},
    {0x836F, 0x8300, 3, "IJ", "error reinitializing job <%s>"},
    {0x8370, 0x8300, 0, "PRVS", "job <%s> preview comparative snapshot information"},
    {0x8371, 0x8300, 3, "PRVE", "error preview job <%s>"},
    {0x8372, 0x8300, 3, "CNFE", "error confirm job <%s>"},
    {0x8373, 0x8300, 3, "NOOUTPUT", "output defaults must be specified."},
    {0x8374, 0x8300, 3, "DUF", "defaults update failed."},
    {0x8375, 0x8300, 0, "DUS", "defaults were successfully updated."},
    {0x8376, 0x8300, 3, "DAILYS", "\"daily\" run time format <%s> is invalid"},
    {0x8377, 0x8300, 3, "UNSUPOPT",
     "%s option is not supported by the current Controller/Center version.\nPlease contact support "
     "to upgrade."},
    {0x8378, 0x8300, 3, "UNSUPJ5OPT",
     "%s option is not supported by J-5.\nPlease redefine the IIS Metabase replication for this "
     "job."},
    {0x1E01, 0x1E00, 3, "BADPTR", "invalid argument"},
    {0x1E02, 0x1E00, 3, "BADSESS", "invalid session argument"},
    {0x1E03, 0x1E00, 3, "BADPROT", "invalid protocol argument"},
    {0x1E04, 0x1E00, 3, "MALLOC", "error allocating dynamic memory"},
    {0x1E05, 0x1E00, 3, "BADINFO", "invalid information type argument"},
    {0x1E06, 0x1E00, 3, "BADIO", "invalid I/O type argument"},
    {0x1E07, 0x1E00, 3, "NOHOST", "no remote host specified"},
    {0x1E08, 0x1E00, 3, "RESHOST", "failed to resolve hostname <%s>"},
    {0x1E09, 0x1E00, 3, "NOSERVICE", "no service or port specified"},
    {0x1E0A, 0x1E00, 3, "CRESOCK", "failed to create network socket"},
    {0x1E0B, 0x1E00, 3, "SERUNK", "could not resolve port setting for service <%s>"},
    {0x1E0C, 0x1E00, 3, "CONNF", "network connection error"},
    {0x1E0D, 0x1E00, 3, "SEND", "network send error"},
    {0x1E0E, 0x1E00, 3, "NOTACT", "session is not yet active"},
    {0x1E0F, 0x1E00, 3, "RECV", "network recv error"},
    {0x1E10, 0x1E00, 3, "BIND", "network bind error"},
    {0x1E11, 0x1E00, 3, "LISTEN", "network listen error"},
    {0x1E12, 0x1E00, 3, "ACCEPT", "network accept error"},
    {0x1E13, 0x1E00, 3, "INCNST", "inconsistent behaviour of network module"},
    {0x1E14, 0x1E00, 3, "SELECT", "select operation error"},
    {0x1E15, 0x1E00, 3, "INVHC", "hook code %d is invalid"},
    {0x8501, 0x8500, 3, "PARAM", "bad parameter value (%d)"},
    {0x8502, 0x8500, 3, "COMMES", "failed to establish communication to plantables server"},
    {0x8503, 0x8500, 3, "COMMER", "communication error occurred"},
    {0x8504, 0x8500, 3, "SUBMIT", "failed to submit job"},
    {0x8505, 0x8500, 3, "INITBUF", "initbuf"}, /* no quoted text */
    {0x8506, 0x8500, 3, "INSFLD", "insfld"},   /* no quoted text */
    {0x8507, 0x8500, 3, "CLNC", "clnc"},       /* no quoted text */
    {0x8508, 0x8500, 3, "SETP", "setp"},       /* no quoted text */
    {0x8509, 0x8500, 3, "WRCH", "wrch"},       /* no quoted text */
    {0x850A, 0x8500, 3, "LSCH", "lsch"},       /* no quoted text */
    {0x850B, 0x8500, 3, "LSCH", "cannot get param for request [param %s]"},
    {0x850C, 0x8500, 3, "SERVERER", "server error is :\n -%s"},
    {0x850D, 0x8500, 3, "UNKSVRER", "unknown server error occurred"},
    {0x850E, 0x8500, 3, "CONTROL", "failed to process control request"},
    {0x850F, 0x8500, 3, "UNEXP", "unexpected message received (%d)"},
    {0x8510, 0x8500, 3, "MALLOC", "malloc"}, /* no quoted text */
    {0x8511, 0x8500, 3, "GETUSRGRP", "Failed to retrieve groups of user <%s>."},
    {0x8512, 0x8500, 3, "OPUNSP", "Request <%s> is unsupported."},
    {0x8601, 0x8600, 4, "ALCHLE", "failed to allocate handle %s "},
    {0x8602, 0x8600, 4, "RDBHLE", "failed to read buffer into handle %s"},
    {0x8603, 0x8600, 4, "ITSEC", "failed to initiate section search on handle %s"},
    {0x8604, 0x8600, 4, "NSEC", "problem getting next section"},
    {0x8605, 0x8600, 4, "STTBLE", "problem setting table %s"},
    {0x8606, 0x8600, 4, "STSCN", "problem setting section %s"},
    {0x8607, 0x8600, 4, "GTFLD", "problem getting field by section %s"},
    {0x8608, 0x8600, 4, "GTFLD", "problem getting field from handle %s"},
    {0x8609, 0x8600, 4, "UVAL", "found unknown value in %s"},
    {0x860A, 0x8600, 4, "STFLD", "problem setting field to handle %s"},
    {0x860B, 0x8600, 4, "WTHLE", "problem writing handle to file %s"},
    {0x860C, 0x8600, 4, "FRHLE", "failed to free handle"},
    {0x860D, 0x8600, 4, "WRHLE", "failed to write buffer %s "},
    {0x860E, 0x8600, 4, "DRNM", "failed to get dir name %s "},
    {0x860F, 0x8600, 4, "NOJOB", "job id <%s> not found"},
    {0x8610, 0x8600, 3, "NOTSUP", "the request is not supported by this server"},
    {0x8611, 0x8600, 3, "SEC", "user <%s> is not allowed to act on user <%s> job <%s>"},
    {0x8612, 0x8600, 3, "NOGRP", "nogrp"}, /* no quoted text */
    {0x8613, 0x8600, 3, "INVCMD", "cannot abort job"},
    {0x8614, 0x8600, 3, "INVCMD", "cannot hold job"},
    {0x8615, 0x8600, 3, "INVCMD", "cannot resume job"},
    {0x8616, 0x8600, 3, "INVCMD", "invcmd"}, /* no quoted text */
    {0x8617, 0x8600, 3, "INVCMD", "invcmd"}, /* no quoted text */
    {0x8618, 0x8600, 3, "INVCMD", "cannot delete job"},
    {0x8619, 0x8600, 3, "INVCMD",
     "Submit-On-Demand operation on behalf of the demanding user is not allowed when connecting to "
     "Vantorix Server using deployment user mode"},
    {0x861A, 0x8600, 1, "DPEND",
     "The Demand Submit operation will be processed as soon as the current instance <%s> is "
     "completed."},
    {0x861B, 0x8600, 3, "INVTIME",
     "Scheduled time specified %s cannot be in the past, current time is %s."},
    {0x8701, 0x8700, 4, "COF", "cof"},           /* no quoted text */
    {0x8702, 0x8700, 3, "MALLOC", "malloc"},     /* no quoted text */
    {0x8703, 0x8700, 3, "REALLOC", "realloc"},   /* no quoted text */
    {0x8704, 0x8700, 3, "SETSEST", "setsest"},   /* no quoted text */
    {0x8705, 0x8700, 3, "GETSEST", "getsest"},   /* no quoted text */
    {0x8706, 0x8700, 3, "ALHENDL", "alhendl"},   /* no quoted text */
    {0x8707, 0x8700, 3, "SETABL", "setabl"},     /* no quoted text */
    {0x8708, 0x8700, 3, "REFILHA", "refilha"},   /* no quoted text */
    {0x8709, 0x8700, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x870A, 0x8700, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x870D, 0x8700, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x870E, 0x8700, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x870B, 0x8700, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x870C, 0x8700, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x870F, 0x8700, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x8710, 0x8700, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x8711, 0x8700, 3, "GESBOYS", "gesboys"},   /* no quoted text */
    {0x8712, 0x8700, 3, "SESBOYS", "sesboys"},   /* no quoted text */
    {0x8713, 0x8700, 3, "SETSEC", "setsec"},     /* no quoted text */
    {0x8714, 0x8700, 3, "ILESENA", "ilesena"},   /* no quoted text */
    {0x8715, 0x8700, 3, "INSECX", "insecx"},     /* no quoted text */
    {0x8716, 0x8700, 3, "REMSEC", "remsec"},     /* no quoted text */
    {0x8717, 0x8700, 3, "ILACT", "ilact"},       /* no quoted text */
    {0x8718, 0x8700, 3, "DRIEXST", "driexst"},   /* no quoted text */
    {0x8719, 0x8700, 3, "DRDNTEX", "drdntex"},   /* no quoted text */
    {0x8801, 0x8800, 4, "COF", "cof"},           /* no quoted text */
    {0x8802, 0x8800, 3, "MALLOC", "malloc"},     /* no quoted text */
    {0x8803, 0x8800, 3, "REALLOC", "realloc"},   /* no quoted text */
    {0x8804, 0x8800, 3, "STRDUP", "strdup"},     /* no quoted text */
    {0x8805, 0x8800, 3, "SETSEST", "setsest"},   /* no quoted text */
    {0x8806, 0x8800, 3, "GETSEST", "getsest"},   /* no quoted text */
    {0x8807, 0x8800, 3, "ALHENDL", "alhendl"},   /* no quoted text */
    {0x8808, 0x8800, 3, "SETABL", "setabl"},     /* no quoted text */
    {0x8809, 0x8800, 3, "REFILHA", "refilha"},   /* no quoted text */
    {0x880A, 0x8800, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x880B, 0x8800, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x880C, 0x8800, 3, "GESMLFC", "gesmlfc"},   /* no quoted text */
    {0x880D, 0x8800, 3, "SESMLFC", "sesmlfc"},   /* no quoted text */
    {0x880E, 0x8800, 3, "GESMLFC", "gesmlfc"},   /* no quoted text */
    {0x880F, 0x8800, 3, "SESMLFC", "sesmlfc"},   /* no quoted text */
    {0x8810, 0x8800, 3, "GEMLIFC", "gemlifc"},   /* no quoted text */
    {0x8811, 0x8800, 3, "SEMLIFC", "semlifc"},   /* no quoted text */
    {0x8814, 0x8800, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x8815, 0x8800, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x8816, 0x8800, 3, "GEBFBYC", "gebfbyc"},   /* no quoted text */
    {0x8817, 0x8800, 3, "SEBFBYC", "sebfbyc"},   /* no quoted text */
    {0x8812, 0x8800, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x8813, 0x8800, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x8818, 0x8800, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x8819, 0x8800, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x881A, 0x8800, 3, "GESBOYS", "gesboys"},   /* no quoted text */
    {0x881B, 0x8800, 3, "SESBOYS", "sesboys"},   /* no quoted text */
    {0x881C, 0x8800, 3, "SETSEC", "setsec"},     /* no quoted text */
    {0x881D, 0x8800, 3, "ILESENA", "ilesena"},   /* no quoted text */
    {0x881E, 0x8800, 3, "INSECX", "insecx"},     /* no quoted text */
    {0x881F, 0x8800, 3, "REMSEC", "remsec"},     /* no quoted text */
    {0x8820, 0x8800, 3, "ILACT", "ilact"},       /* no quoted text */
    {0x8821, 0x8800, 3, "DRIEXST", "driexst"},   /* no quoted text */
    {0x8822, 0x8800, 3, "DRDNTEX", "drdntex"},   /* no quoted text */
    {0x8823, 0x8800, 3, "CFWRT", "cfwrt"},       /* no quoted text */
    {0x8824, 0x8800, 3, "STRCF", "strcf"},       /* no quoted text */
    {0x8825, 0x8800, 3, "GINCOF", "gincof"},     /* no quoted text */
    {0x8826, 0x8800, 3, "DELF", "delf"},         /* no quoted text */
    {0x8828, 0x8800, 3, "GWIND", "gwind"},       /* no quoted text */
    {0x8829, 0x8800, 3, "VXSCD", "vxscd"},       /* no quoted text */
    {0x882A, 0x8800, 3, "RGKEY", "rgkey"},       /* no quoted text */
    {0x882B, 0x8800, 3, "GSERN", "gsern"},       /* no quoted text */
    {0x882D, 0x8800, 3, "GSERST", "gserst"},     /* no quoted text */
    {0x882E, 0x8800, 3, "SSERST", "sserst"},     /* no quoted text */
    {0x882F, 0x8800, 3, "RMADMD", "rmadmd"},     /* no quoted text */
    {0x8830, 0x8800, 3, "RMCOD", "rmcod"},       /* no quoted text */
    {0x8832, 0x8800, 3, "VXTMPD", "vxtmpd"},     /* no quoted text */
    {0x8833, 0x8800, 3, "VXMDD", "vxmdd"},       /* no quoted text */
    {0x882C, 0x8800, 3, "SEREN", "seren"},       /* no quoted text */
    {0x8834, 0x8800, 3, "CMODR", "cmodr"},       /* no quoted text */
    {0x8835, 0x8800, 3, "CMODW", "cmodw"},       /* no quoted text */
    {0x1F01, 0x1F00, 3, "OPEN", "open"},         /* no quoted text */
    {0x1F02, 0x1F00, 3, "LOCK", "lock"},         /* no quoted text */
    {0x1F03, 0x1F00, 3, "READ", "read"},         /* no quoted text */
    {0x1F04, 0x1F00, 3, "WRITE", "write"},       /* no quoted text */
    {0x1F05, 0x1F00, 3, "NOBINSUP", "nobinsup"}, /* no quoted text */
    {0x1F06, 0x1F00, 3, "UNKTYP", "unktyp"},     /* no quoted text */
    {0x1F07, 0x1F00, 3, "OPENKEY", "error in opening registry key <%s\\%s>"},
    {0x1F08, 0x1F00, 3, "SETKEY", "error in setting registry key <%s\\%s>"},
    {0x1F09, 0x1F00, 3, "DELKEY", "delkey"}, /* no quoted text */
    {0x1F0A, 0x1F00, 3, "FLSKEY", "error in flushing registry key <%s\\%s>"},
    {0x1F0B, 0x1F00, 3, "DELVAL", "error in deleting value for registry key <%s\\%s>"},
    {0x1F0C, 0x1F00, 3, "GETVAL", "error in retrieving the value for registry key <%s\\%s> "},
    {0x5001, 0x5000, 3, "UNUSED_1", "unused_1"}, /* no quoted text */
    {0x5002, 0x5000, 3, "UNUSED_2", "unused_2"}, /* no quoted text */
    {0x5003, 0x5000, 3, "CRC", "buffer checksum error"},
    {0x5004, 0x5000, 3, "TYPMIS", "current parameter is of type %d and not type %d"},
    {0x5005, 0x5000, 3, "NOATT", "attachment %d was not found"},
    {0x5006, 0x5000, 3, "SEND", "error sending message"},
    {0x5007, 0x5000, 3, "ATTOPEN", "error opening <%s>"},
    {0x5008, 0x5000, 3, "ATTREAD", "error reading <%s>"},
    {0x5009, 0x5000, 3, "BADHEAD", "bad header received, got code <%d> instead <%s>"},
    {0x500A, 0x5000, 3, "RECV", "error receiving message"},
    {0x500B, 0x5000, 3, "GETTEMP", "error generating temporary name"},
    {0x500C, 0x5000, 3, "ATTCRE", "error creating <%s>"},
    {0x500D, 0x5000, 3, "ATTWR", "error writing <%s>"},
    {0x500E, 0x5000, 3, "UNKTYP", "unknown message type (%d)"},
    {0x500F, 0x5000, 3, "BADVAR", "empty network variable <%s>"},
    {0x5010, 0x5000, 3, "ATTDEL", "error deleting <%s>"},
    {0x8401, 0x8400, 3, "ENUM", "enum"},         /* no quoted text */
    {0x8402, 0x8400, 3, "SET", "set"},           /* no quoted text */
    {0x8403, 0x8400, 3, "FILE", "file"},         /* no quoted text */
    {0x8404, 0x8400, 3, "ADD", "add"},           /* no quoted text */
    {0x8405, 0x8400, 3, "DELETE", "delete"},     /* no quoted text */
    {0x8406, 0x8400, 3, "TYPE", "type"},         /* no quoted text */
    {0x8901, 0x8900, 3, "ALHAN", "alhan"},       /* no quoted text */
    {0x8902, 0x8900, 3, "SETB", "setb"},         /* no quoted text */
    {0x8903, 0x8900, 3, "RDFL", "rdfl"},         /* no quoted text */
    {0x8904, 0x8900, 3, "MALL", "mall"},         /* no quoted text */
    {0x8905, 0x8900, 3, "MALLOC", "malloc"},     /* no quoted text */
    {0x8906, 0x8900, 3, "ADDCON", "addcon"},     /* no quoted text */
    {0x8907, 0x8900, 3, "CANCON", "cancon"},     /* no quoted text */
    {0x8908, 0x8900, 3, "ISCON", "iscon"},       /* no quoted text */
    {0x8909, 0x8900, 3, "UNAVAIL", "unavail"},   /* no quoted text */
    {0x890A, 0x8900, 3, "ALREAD", "alread"},     /* no quoted text */
    {0x890B, 0x8900, 3, "DISCONT", "discont"},   /* no quoted text */
    {0x890D, 0x8900, 3, "INVDRV", "invdrv"},     /* no quoted text */
    {0x890C, 0x8900, 3, "NOTEXST", "notexst"},   /* no quoted text */
    {0x8923, 0x8900, 3, "NOTEIST", "noteist"},   /* no quoted text */
    {0x890E, 0x8900, 3, "SERCNT", "sercnt"},     /* no quoted text */
    {0x890F, 0x8900, 3, "GNESEC", "gnesec"},     /* no quoted text */
    {0x8910, 0x8900, 3, "SETSEC", "setsec"},     /* no quoted text */
    {0x8911, 0x8900, 3, "SETFLD", "setfld"},     /* no quoted text */
    {0x8912, 0x8900, 3, "WRTCN", "wrtcn"},       /* no quoted text */
    {0x8913, 0x8900, 3, "CONPH", "conph"},       /* no quoted text */
    {0x8914, 0x8900, 3, "GTDMD", "gtdmd"},       /* no quoted text */
    {0x8915, 0x8900, 3, "DLLERR", "dllerr"},     /* no quoted text */
    {0x8916, 0x8900, 3, "OPNSER", "opnser"},     /* no quoted text */
    {0x8918, 0x8900, 3, "OPNMGS", "opnmgs"},     /* no quoted text */
    {0x8917, 0x8900, 3, "STRSER", "strser"},     /* no quoted text */
    {0x8919, 0x8900, 3, "SENEX", "senex"},       /* no quoted text */
    {0x891A, 0x8900, 3, "SENTRU", "sentru"},     /* no quoted text */
    {0x891B, 0x8900, 3, "QUERY", "query"},       /* no quoted text */
    {0x891C, 0x8900, 3, "CONTROL", "control"},   /* no quoted text */
    {0x8927, 0x8900, 3, "SERVGEN", "servgen"},   /* no quoted text */
    {0x891D, 0x8900, 3, "CONCT", "conct"},       /* no quoted text */
    {0x891E, 0x8900, 3, "ADDMP", "addmp"},       /* no quoted text */
    {0x891F, 0x8900, 3, "WRITE", "write"},       /* no quoted text */
    {0x8920, 0x8900, 3, "CHKSE", "chkse"},       /* no quoted text */
    {0x8921, 0x8900, 3, "NOTFO", "notfo"},       /* no quoted text */
    {0x8922, 0x8900, 3, "REFRESH", "refresh"},   /* no quoted text */
    {0x8926, 0x8900, 3, "MISSVAL", "missval"},   /* no quoted text */
    {0x8928, 0x8900, 3, "TOUCH", "touch"},       /* no quoted text */
    {0x8928, 0x8900, 3, "TOUCH", "touch"},       /* no quoted text */
    {0x9001, 0x9000, 4, "INSFLD", "insfld"},     /* no quoted text */
    {0x901E, 0x9000, 4, "COF", "cof"},           /* no quoted text */
    {0x901F, 0x9000, 3, "MALLOC", "malloc"},     /* no quoted text */
    {0x9020, 0x9000, 3, "MALLOC", "malloc"},     /* no quoted text */
    {0x9021, 0x9000, 3, "REALLOC", "realloc"},   /* no quoted text */
    {0x9022, 0x9000, 3, "STRDUP", "strdup"},     /* no quoted text */
    {0x9023, 0x9000, 3, "SETSEST", "setsest"},   /* no quoted text */
    {0x9024, 0x9000, 3, "GETSEST", "getsest"},   /* no quoted text */
    {0x9025, 0x9000, 3, "ALHENDL", "alhendl"},   /* no quoted text */
    {0x9026, 0x9000, 3, "SETABL", "setabl"},     /* no quoted text */
    {0x9027, 0x9000, 3, "REFILHA", "refilha"},   /* no quoted text */
    {0x9028, 0x9000, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x9029, 0x9000, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x902A, 0x9000, 3, "GESMLFC", "gesmlfc"},   /* no quoted text */
    {0x902B, 0x9000, 3, "SESMLFC", "sesmlfc"},   /* no quoted text */
    {0x902C, 0x9000, 3, "GESMLFC", "gesmlfc"},   /* no quoted text */
    {0x902D, 0x9000, 3, "SESMLFC", "sesmlfc"},   /* no quoted text */
    {0x902E, 0x9000, 3, "GEMLIFC", "gemlifc"},   /* no quoted text */
    {0x902F, 0x9000, 3, "SEMLIFC", "semlifc"},   /* no quoted text */
    {0x9032, 0x9000, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x9033, 0x9000, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x9034, 0x9000, 3, "GEBFBYC", "gebfbyc"},   /* no quoted text */
    {0x9035, 0x9000, 3, "SEBFBYC", "sebfbyc"},   /* no quoted text */
    {0x9030, 0x9000, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x9031, 0x9000, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x9036, 0x9000, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x9037, 0x9000, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x9038, 0x9000, 3, "GESBOYS", "gesboys"},   /* no quoted text */
    {0x9039, 0x9000, 3, "SESBOYS", "sesboys"},   /* no quoted text */
    {0x903A, 0x9000, 3, "SETSEC", "setsec"},     /* no quoted text */
    {0x903B, 0x9000, 3, "ILESENA", "ilesena"},   /* no quoted text */
    {0x905E, 0x9000, 3, "ILESENA", "ilesena"},   /* no quoted text */
    {0x905F, 0x9000, 3, "ILCTRLK", "ilctrlk"},   /* no quoted text */
    {0x903C, 0x9000, 3, "INSECX", "insecx"},     /* no quoted text */
    {0x903D, 0x9000, 3, "REMSEC", "remsec"},     /* no quoted text */
    {0x903E, 0x9000, 3, "ILACT", "ilact"},       /* no quoted text */
    {0x903F, 0x9000, 3, "DRIEXST", "driexst"},   /* no quoted text */
    {0x9040, 0x9000, 3, "DRDNTEX", "drdntex"},   /* no quoted text */
    {0x9041, 0x9000, 3, "CFWRT", "cfwrt"},       /* no quoted text */
    {0x9042, 0x9000, 3, "STRCF", "strcf"},       /* no quoted text */
    {0x9043, 0x9000, 3, "GINCOF", "gincof"},     /* no quoted text */
    {0x9044, 0x9000, 3, "DELF", "delf"},         /* no quoted text */
    {0x9046, 0x9000, 3, "GWIND", "gwind"},       /* no quoted text */
    {0x9047, 0x9000, 3, "VXSCD", "vxscd"},       /* no quoted text */
    {0x9048, 0x9000, 3, "RGKEY", "rgkey"},       /* no quoted text */
    {0x9049, 0x9000, 3, "GSERN", "gsern"},       /* no quoted text */
    {0x904B, 0x9000, 3, "GSERST", "gserst"},     /* no quoted text */
    {0x904C, 0x9000, 3, "SSERST", "sserst"},     /* no quoted text */
    {0x904D, 0x9000, 3, "RMADMD", "rmadmd"},     /* no quoted text */
    {0x904E, 0x9000, 3, "RMCOD", "rmcod"},       /* no quoted text */
    {0x9050, 0x9000, 3, "VXTMPD", "vxtmpd"},     /* no quoted text */
    {0x9051, 0x9000, 3, "VXMDD", "vxmdd"},       /* no quoted text */
    {0x904A, 0x9000, 3, "SEREN", "seren"},       /* no quoted text */
    {0x9052, 0x9000, 3, "CMODR", "cmodr"},       /* no quoted text */
    {0x9053, 0x9000, 3, "CMODW", "cmodw"},       /* no quoted text */
    {0x9005, 0x9000, 4, "INSFLD", "insfld"},     /* no quoted text */
    {0x9002, 0x9000, 4, "OFILE", "ofile"},       /* no quoted text */
    {0x9003, 0x9000, 4, "MSGKND", "msgknd"},     /* no quoted text */
    {0x9004, 0x9000, 4, "UNVAL", "unval"},       /* no quoted text */
    {0x9006, 0x9000, 4, "DEREQ", "dereq"},       /* no quoted text */
    {0x9007, 0x9000, 4, "INIBUF", "inibuf"},     /* no quoted text */
    {0x9001, 0x9000, 4, "INSFLD", "insfld"},     /* no quoted text */
    {0x9008, 0x9000, 4, "DIRNME", "dirnme"},     /* no quoted text */
    {0x9009, 0x9000, 4, "INISCH", "inisch"},     /* no quoted text */
    {0x900A, 0x9000, 4, "ALCHDE", "alchde"},     /* no quoted text */
    {0x900B, 0x9000, 4, "SETBL", "setbl"},       /* no quoted text */
    {0x900C, 0x9000, 4, "RDFLTO", "rdflto"},     /* no quoted text */
    {0x900D, 0x9000, 4, "RDFLFR", "rdflfr"},     /* no quoted text */
    {0x900E, 0x9000, 4, "UPDFLD", "updfld"},     /* no quoted text */
    {0x900F, 0x9000, 4, "WTHDE", "wthde"},       /* no quoted text */
    {0x9010, 0x9000, 4, "APPPROP", "appprop"},   /* no quoted text */
    {0x9011, 0x9000, 4, "REQVAL", "reqval"},     /* no quoted text */
    {0x9012, 0x9000, 4, "REQVAL", "reqval"},     /* no quoted text */
    {0x9013, 0x9000, 4, "BLDANS", "bldans"},     /* no quoted text */
    {0x9014, 0x9000, 4, "MEMORY", "memory"},     /* no quoted text */
    {0x9015, 0x9000, 4, "FREHDE", "frehde"},     /* no quoted text */
    {0x9016, 0x9000, 4, "INSFLE", "insfle"},     /* no quoted text */
    {0x9017, 0x9000, 4, "SETCOM", "setcom"},     /* no quoted text */
    {0x9018, 0x9000, 4, "FLDTPE", "fldtpe"},     /* no quoted text */
    {0x9019, 0x9000, 4, "FILE", "file"},         /* no quoted text */
    {0x901A, 0x9000, 4, "FILE", "file"},         /* no quoted text */
    {0x901B, 0x9000, 4, "FLNM", "flnm"},         /* no quoted text */
    {0x901D, 0x9000, 3, "NOCONT", "nocont"},     /* no quoted text */
    {0x9054, 0x9000, 3, "CLTPRB", "cltprb"},     /* no quoted text */
    {0x9055, 0x9000, 4, "SERVER", "server"},     /* no quoted text */
    {0x9056, 0x9000, 4, "GENSERVR", "genservr"}, /* no quoted text */
    {0x9057, 0x9000, 4, "CLIENT", "client"},     /* no quoted text */
    {0x9058, 0x9000, 4, "PREPR", "prepr"},       /* no quoted text */
    {0x9059, 0x9000, 4, "VERIFY", "verify"},     /* no quoted text */
    {0x905A, 0x9000, 4, "RECIEVE", "recieve"},   /* no quoted text */
    {0x905B, 0x9000, 4, "SENDMSG", "sendmsg"},   /* no quoted text */
    {0x905C, 0x9000, 4, "FLDVALU", "fldvalu"},   /* no quoted text */
    {0x905D, 0x9000, 4, "RCVFILE", "rcvfile"},   /* no quoted text */
    {0x9060, 0x9000, 4, "ALLOWED", "allowed"},   /* no quoted text */
    {0x9101, 0x9100, 4, "INSFLD", "insfld"},     /* no quoted text */
    {0x9102, 0x9100, 4, "SETMSG", "setmsg"},     /* no quoted text */
    {0x911E, 0x9100, 4, "COF", "cof"},           /* no quoted text */
    {0x911F, 0x9100, 3, "MALLOC", "malloc"},     /* no quoted text */
    {0x9120, 0x9100, 3, "MALLOC", "malloc"},     /* no quoted text */
    {0x9121, 0x9100, 3, "REALLOC", "realloc"},   /* no quoted text */
    {0x9122, 0x9100, 3, "STRDUP", "strdup"},     /* no quoted text */
    {0x9123, 0x9100, 3, "SETSEST", "setsest"},   /* no quoted text */
    {0x9124, 0x9100, 3, "GETSEST", "getsest"},   /* no quoted text */
    {0x9125, 0x9100, 3, "ALHENDL", "alhendl"},   /* no quoted text */
    {0x9126, 0x9100, 3, "SETABL", "setabl"},     /* no quoted text */
    {0x9127, 0x9100, 3, "REFILHA", "refilha"},   /* no quoted text */
    {0x9128, 0x9100, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x9129, 0x9100, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x912A, 0x9100, 3, "GESMLFC", "gesmlfc"},   /* no quoted text */
    {0x912B, 0x9100, 3, "SESMLFC", "sesmlfc"},   /* no quoted text */
    {0x912C, 0x9100, 3, "GESMLFC", "gesmlfc"},   /* no quoted text */
    {0x912D, 0x9100, 3, "SESMLFC", "sesmlfc"},   /* no quoted text */
    {0x912E, 0x9100, 3, "GEMLIFC", "gemlifc"},   /* no quoted text */
    {0x912F, 0x9100, 3, "SEMLIFC", "semlifc"},   /* no quoted text */
    {0x9132, 0x9100, 3, "GESFBYC", "gesfbyc"},   /* no quoted text */
    {0x9133, 0x9100, 3, "SESFBYC", "sesfbyc"},   /* no quoted text */
    {0x9134, 0x9100, 3, "GEBFBYC", "gebfbyc"},   /* no quoted text */
    {0x9135, 0x9100, 3, "SEBFBYC", "sebfbyc"},   /* no quoted text */
    {0x9130, 0x9100, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x9131, 0x9100, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x9136, 0x9100, 3, "GESFBYS", "gesfbys"},   /* no quoted text */
    {0x9137, 0x9100, 3, "SESFBYS", "sesfbys"},   /* no quoted text */
    {0x9138, 0x9100, 3, "GESBOYS", "gesboys"},   /* no quoted text */
    {0x9139, 0x9100, 3, "SESBOYS", "sesboys"},   /* no quoted text */
    {0x913A, 0x9100, 3, "SETSEC", "setsec"},     /* no quoted text */
    {0x913B, 0x9100, 3, "ILESENA", "ilesena"},   /* no quoted text */
    {0x913C, 0x9100, 3, "ILESEID", "ileseid"},   /* no quoted text */
    {0x913E, 0x9100, 3, "SERVERR", "serverr"},   /* no quoted text */
    {0x913D, 0x9100, 3, "ILECNTL", "ilecntl"},   /* no quoted text */
    {0x913F, 0x9100, 3, "ALRINST", "alrinst"},   /* no quoted text */
    {0x9140, 0x9100, 3, "ALRUINS", "alruins"},   /* no quoted text */
    {0x9141, 0x9100, 3, "ALRISST", "alrisst"},   /* no quoted text */
    {0x9142, 0x9100, 3, "ALRSTOP", "alrstop"},   /* no quoted text */
    {0x9143, 0x9100, 3, "ALRSTRT", "alrstrt"},   /* no quoted text */
    {0x9144, 0x9100, 3, "INSECX", "insecx"},     /* no quoted text */
    {0x9145, 0x9100, 3, "REMSEC", "remsec"},     /* no quoted text */
    {0x9146, 0x9100, 3, "ILACT", "ilact"},       /* no quoted text */
    {0x9147, 0x9100, 3, "DRIEXST", "driexst"},   /* no quoted text */
    {0x9148, 0x9100, 3, "DRDNTEX", "drdntex"},   /* no quoted text */
    {0x9149, 0x9100, 3, "CFWRT", "cfwrt"},       /* no quoted text */
    {0x914A, 0x9100, 3, "STRCF", "strcf"},       /* no quoted text */
    {0x914B, 0x9100, 3, "GINCOF", "gincof"},     /* no quoted text */
    {0x914C, 0x9100, 3, "DELF", "delf"},         /* no quoted text */
    {0x914E, 0x9100, 3, "GWIND", "gwind"},       /* no quoted text */
    {0x914F, 0x9100, 3, "VXSCD", "vxscd"},       /* no quoted text */
    {0x9150, 0x9100, 3, "RGKEY", "rgkey"},       /* no quoted text */
    {0x9151, 0x9100, 3, "GSERN", "gsern"},       /* no quoted text */
    {0x9153, 0x9100, 3, "GSERST", "gserst"},     /* no quoted text */
    {0x9154, 0x9100, 3, "SSERST", "sserst"},     /* no quoted text */
    {0x9155, 0x9100, 3, "RMADMD", "rmadmd"},     /* no quoted text */
    {0x9156, 0x9100, 3, "RMCOD", "rmcod"},       /* no quoted text */
    {0x9158, 0x9100, 3, "VXTMPD", "vxtmpd"},     /* no quoted text */
    {0x9159, 0x9100, 3, "VXMDD", "vxmdd"},       /* no quoted text */
    {0x9152, 0x9100, 3, "SEREN", "seren"},       /* no quoted text */
    {0x915A, 0x9100, 3, "CMODR", "cmodr"},       /* no quoted text */
    {0x915B, 0x9100, 3, "CMODW", "cmodw"},       /* no quoted text */
    {0x9106, 0x9100, 4, "INSFLD", "insfld"},     /* no quoted text */
    {0x9103, 0x9100, 4, "OFILE", "ofile"},       /* no quoted text */
    {0x9104, 0x9100, 4, "MSGKND", "msgknd"},     /* no quoted text */
    {0x9105, 0x9100, 4, "UNVAL", "unval"},       /* no quoted text */
    {0x9107, 0x9100, 4, "DEREQ", "dereq"},       /* no quoted text */
    {0x9108, 0x9100, 4, "INIBUF", "inibuf"},     /* no quoted text */
    {0x9101, 0x9100, 4, "INSFLD", "insfld"},     /* no quoted text */
    {0x9109, 0x9100, 4, "DIRNME", "dirnme"},     /* no quoted text */
    {0x910A, 0x9100, 4, "INISCH", "inisch"},     /* no quoted text */
    {0x910B, 0x9100, 4, "ALCHDE", "alchde"},     /* no quoted text */
    {0x910C, 0x9100, 4, "SETBL", "setbl"},       /* no quoted text */
    {0x910D, 0x9100, 4, "RDFLTO", "rdflto"},     /* no quoted text */
    {0x910E, 0x9100, 4, "RDFLFR", "rdflfr"},     /* no quoted text */
    {0x910F, 0x9100, 4, "UPDFLD", "updfld"},     /* no quoted text */
    {0x9110, 0x9100, 4, "WTHDE", "wthde"},       /* no quoted text */
    {0x9111, 0x9100, 4, "APPPROP", "appprop"},   /* no quoted text */
    {0x9112, 0x9100, 4, "REQVAL", "reqval"},     /* no quoted text */
    {0x9113, 0x9100, 4, "BLDANS", "bldans"},     /* no quoted text */
    {0x9114, 0x9100, 4, "MEMORY", "memory"},     /* no quoted text */
    {0x9115, 0x9100, 4, "FREHDE", "frehde"},     /* no quoted text */
    {0x9116, 0x9100, 4, "INSFLE", "insfle"},     /* no quoted text */
    {0x9117, 0x9100, 4, "SETCOM", "setcom"},     /* no quoted text */
    {0x9118, 0x9100, 4, "FLDTPE", "fldtpe"},     /* no quoted text */
    {0x9166, 0x9100, 4, "FLDVALU", "fldvalu"},   /* no quoted text */
    {0x9167, 0x9100, 4, "IMPVALU", "impvalu"},   /* no quoted text */
    {0x916C, 0x9100, 4, "IMPSUB", "impsub"},     /* no quoted text */
    {0x9119, 0x9100, 4, "FILE", "file"},         /* no quoted text */
    {0x911A, 0x9100, 4, "FILE", "file"},         /* no quoted text */
    {0x9165, 0x9100, 4, "DIR", "dir"},           /* no quoted text */
    {0x911B, 0x9100, 4, "FLNM", "flnm"},         /* no quoted text */
    {0x911D, 0x9100, 3, "NOCONT", "nocont"},     /* no quoted text */
    {0x915C, 0x9100, 4, "PREPR", "prepr"},       /* no quoted text */
    {0x915D, 0x9100, 4, "VERIFY", "verify"},     /* no quoted text */
    {0x915E, 0x9100, 4, "GETARGS", "getargs"},   /* no quoted text */
    {0x915F, 0x9100, 4, "EXISTDR", "existdr"},   /* no quoted text */
    {0x9160, 0x9100, 4, "EXIALDR", "exialdr"},   /* no quoted text */
    {0x9161, 0x9100, 4, "EXISTFL", "existfl"},   /* no quoted text */
    {0x9162, 0x9100, 4, "EXISTAL", "existal"},   /* no quoted text */
    {0x9169, 0x9100, 4, "ERRDLL", "errdll"},     /* no quoted text */
    {0x9163, 0x9100, 4, "EXISTDT", "existdt"},   /* no quoted text */
    {0x9164, 0x9100, 4, "EXIALDT", "exialdt"},   /* no quoted text */
    {0x9168, 0x9100, 4, "ALLOWED", "allowed"},   /* no quoted text */
    {0x916B, 0x9100, 4, "GETSATN", "getsatn"},   /* no quoted text */
    {0x916D, 0x9100, 4, "NODBELO", "nodbelo"},   /* no quoted text */
    {0x916E, 0x9100, 4, "PERMDEN", "permden"},   /* no quoted text */
    {0x916F, 0x9100, 4, "USPERMD", "uspermd"},   /* no quoted text */
    {0x1B01, 0x1B00, 3, "SOCKET", "failed to start network socket"},
    {0x1B02, 0x1B00, 3, "SOCKET", "failed to create network socket"},
    {0x1B03, 0x1B00, 3, "INPUT", "program received invalid input of type <%s>"},
    {0x1B04, 0x1B00, 3, "SEND", "failed to send multicast buffer"},
    {0x1B05, 0x1B00, 3, "RECV", "failed to receive multicast buffer"},
    {0x1B06, 0x1B00, 3, "RECV_TIMEOUT", "got timeout in receive operation"},
    {0x1B07, 0x1B00, 3, "BUFFER", "received buffer is smaller than multicast header"},
    {0x1B08, 0x1B00, 3, "BUFFER", "buffer"}, /* no quoted text */
    {0x1B09, 0x1B00, 3, "MALLOC", "error allocating dynamic memory"},
    {0x1B0A, 0x1B00, 3, "FOPEN", "fopen"}, /* no quoted text */
    {0x1B0B, 0x1B00, 3, "FNEXIST", "source file does not exist <%s>"},
    {0x1B0C, 0x1B00, 3, "EDGE", "edge"},       /* no quoted text */
    {0x9201, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x9202, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x9203, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x9204, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x9205, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x9207, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x9208, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x9209, 0x9200, 3, "SYN", "syn"},         /* no quoted text */
    {0x920A, 0x9200, 3, "SVC", "svc"},         /* no quoted text */
    {0x920B, 0x9200, 3, "SVC", "svc"},         /* no quoted text */
    {0x920C, 0x9200, 3, "SVC", "svc"},         /* no quoted text */
    {0x9301, 0x9300, 3, "PERM", "perm"},       /* no quoted text */
    {0x9302, 0x9300, 3, "NOAPPRV", "noapprv"}, /* no quoted text */
    {0x9303, 0x9300, 3, "CHKPRIV", "chkpriv"}, /* no quoted text */
    {0x9304, 0x9300, 3, "CHKSSL", "connection should %s be established using SSL"},
    {0x9401, 0x9400, 3, "FILE", "vx password database file is corrupted."},
    {0x9402, 0x9400, 3, "USER", "User <%s> does not exist in Vantorix's database."},
    {0x1901, 0x1900, 3, "FILETYPE", "file is of unknown type <%s>"},
    {0x1902, 0x1900, 3, "NOUNICOD", "nounicod"}, /* no quoted text */
    {0x1903, 0x1900, 3, "FPRINTF",
     "failed to write snapshot <%s>\n==>   please make sure there is sufficient disk space"},
    {0x1904, 0x1900, 3, "SEPERATOR",
     "user defined list got path with <%c> when local system got <%c>"},
    {0x1905, 0x1900, 3, "DUPNAME", "dupname"}, /* no quoted text */
    {0x1906, 0x1900, 3, "BADDRIVE", "user defined directory is not a mapped drive <%s>"},
    {0x1907, 0x1900, 3, "BADDIR", "baddir"}, /* no quoted text */
    {0x1908, 0x1900, 3, "FILEMISS", "file <%s> from Pre-Sorted User List is missing"},
    {0x1909, 0x1900, 3, "BADDIR", "baddir"}, /* no quoted text */
    {0x190A, 0x1900, 3, "VOLUME", "can not evaluate volume <%s>"},
    {0x190B, 0x1900, 3, "BADLINK", "badlink"}, /* no quoted text */
    {0x190C, 0x1900, 3, "NOTSORTED",
     "Error analyzing Pre-Sorted File List - the list is not properly sorted\n\t<%s%s>\n\t<%s%s>"},
    {0x190D, 0x1900, 3, "BADPERM", "failed to determine file <%s> permissions"},
    {0x1C01, 0x1C00, 3, "THREAD", "thread"},       /* no quoted text */
    {0x1C02, 0x1C00, 3, "FORK", "fork"},           /* no quoted text */
    {0x1C03, 0x1C00, 3, "THRDINFO", "thrdinfo"},   /* no quoted text */
    {0x1C04, 0x1C00, 3, "PRCTERM", "prcterm"},     /* no quoted text */
    {0x1C05, 0x1C00, 3, "MISSFILES", "missfiles"}, /* no quoted text */
    {0x1C06, 0x1C00, 3, "SRVERR", "srverr"},       /* no quoted text */
    {0x1C07, 0x1C00, 3, "NACKERR", "nackerr"},     /* no quoted text */
    {0x1C08, 0x1C00, 3, "TMPDIRI", "tmpdiri"},     /* no quoted text */
    {0x1C09, 0x1C00, 3, "SETEVENT", "setevent"},   /* no quoted text */
    {0x1C0A, 0x1C00, 3, "CRTPIPE", "crtpipe"},     /* no quoted text */
    {0x1C0B, 0x1C00, 3, "BADVAR", "badvar"},       /* no quoted text */
    {0x1C0C, 0x1C00, 3, "PIPERD", "piperd"},       /* no quoted text */
    {0x1C0D, 0x1C00, 3, "PIPEWR", "pipewr"},       /* no quoted text */
    {0x1C0E, 0x1C00, 3, "TRAN", "tran"},           /* no quoted text */
    {0x1C0F, 0x1C00, 3, "PRCKILL", "prckill"},     /* no quoted text */
    {0x1C10, 0x1C00, 3, "TMPDIRE", "tmpdire"},     /* no quoted text */
    {0x1C11, 0x1C00, 3, "CRTFILE", "crtfile"},     /* no quoted text */
    {0x1C12, 0x1C00, 3, "BADLINK", "badlink"},     /* no quoted text */
    {0x2001, 0x2000, 3, "SRCMIS", "srcmis"},       /* no quoted text */
    {0x2002, 0x2000, 3, "CRCMIS", "crcmis"},       /* no quoted text */
    {0x2003, 0x2000, 3, "BADCODE", "badcode"},     /* no quoted text */
    {0x2004, 0x2000, 3, "MISTIME", "mistime"},     /* no quoted text */
    {0x2005, 0x2000, 3, "SRVERR", "srverr"},       /* no quoted text */
    {0x2006, 0x2000, 3, "MISCRC", "miscrc"},       /* no quoted text */
    {0x2007, 0x2000, 3, "NOEQUAL", "noequal"},     /* no quoted text */
    {0x3101, 0x3100, 3, "NOCWD", "nocwd"},         /* no quoted text */
    {0x3102, 0x3100, 3, "INITERR", "Zephlane API initialization failed"},
    {0x3103, 0x3100, 3, "INTERR", "Zephlane API internal error"},
    {0x3104, 0x3100, 3, "PROTERR", "proterr"}, /* no quoted text */
    {0x3105, 0x3100, 3, "NOFUNC", "Zephlane API function unknown"},
    {0x3106, 0x3100, 3, "PARSE", "parse"},         /* no quoted text */
    {0x3107, 0x3100, 3, "REMPARSE", "remparse"},   /* no quoted text */
    {0x310F, 0x3100, 3, "NOCONFILE", "noconfile"}, /* no quoted text */
    {0x3110, 0x3100, 3, "CREATECON", "createcon"}, /* no quoted text */
    {0x3111, 0x3100, 3, "OPENCON", "opencon"},     /* no quoted text */
    {0x3112, 0x3100, 3, "SEEKCON", "seekcon"},     /* no quoted text */
    {0x3113, 0x3100, 3, "WRITECON", "writecon"},   /* no quoted text */
    {0x3114, 0x3100, 3, "READCON", "readcon"},     /* no quoted text */
    {0x3115, 0x3100, 3, "FORMATCON", "formatcon"}, /* no quoted text */
    {0x3116, 0x3100, 3, "NOSOURCE", "nosource"},   /* no quoted text */
    {0x3117, 0x3100, 3, "NODEST", "nodest"},       /* no quoted text */
    {0x3118, 0x3100, 3, "BOTHLCL", "bothlcl"},     /* no quoted text */
    {0x3119, 0x3100, 3, "BOTHRMT", "bothrmt"},     /* no quoted text */
    {0x311A, 0x3100, 3, "MODNOTMP", "modnotmp"},   /* no quoted text */
    {0x311B, 0x3100, 3, "EXNOREM", "exnorem"},     /* no quoted text */
    {0x311C, 0x3100, 3, "MALLOC", "error allocating dynamic memory"},
    {0x311D, 0x3100, 3, "UNEXP", "unexpected error occurred in file %s line %d"},
    {0x311E, 0x3100, 3, "REPACC", "repacc"},   /* no quoted text */
    {0x311F, 0x3100, 3, "REPOPEN", "repopen"}, /* no quoted text */
    {0x3120, 0x3100, 3, "INIT", "error initializing Zephlane"},
    {0x3121, 0x3100, 3, "INITFIL", "initfil"},   /* no quoted text */
    {0x3122, 0x3100, 3, "INITFL", "initfl"},     /* no quoted text */
    {0x3123, 0x3100, 3, "INITNETP", "initnetp"}, /* no quoted text */
    {0x3124, 0x3100, 3, "SUBMJOB", "error starting monitor"},
    {0x3125, 0x3100, 3, "CHDIR", "chdir"}, /* no quoted text */
    {0x3126, 0x3100, 3, "NODEUNK", "node %s is unknown"},
    {0x3127, 0x3100, 3, "SERVUNK", "Zephlane service is not defined"},
    {0x3128, 0x3100, 3, "NETLOGIN", "remote login failed on node %s"},
    {0x3129, 0x3100, 3, "NOSOCKET", "unable to create socket"},
    {0x312A, 0x3100, 3, "CONNECT", "unable to connect to node %s"},
    {0x312B, 0x3100, 3, "CONNECTTO", "connection to node %s timed out"},
    {0x312C, 0x3100, 3, "CONNECTREF", "could not connect to node %s"},
    {0x312D, 0x3100, 3, "CONNECTDWN", "node %s is currently down"},
    {0x312E, 0x3100, 3, "UNREACH", "node %s is currently unreachable"},
    {0x312F, 0x3100, 3, "SOADDR", "unable to read socket address"},
    {0x3130, 0x3100, 3, "SEND", "network error occurred during send operation"},
    {0x3131, 0x3100, 3, "RECV", "network error occurred during receive operation"},
    {0x3132, 0x3100, 3, "RECVACK", "connection to network partner timed out"},
    {0x3132, 0x3100, 3, "RECVACK", "connection to network partner timed out"},
    {0x3133, 0x3100, 3, "RECVABRT", "network partner aborted logical link"},
    {0x3134, 0x3100, 3, "ACKMIS", "acknowledgement was not received for all packets"},
    {0x3135, 0x3100, 3, "VERDIF", "network partner's version of Zephlane is not supported"},
    {0x3136, 0x3100, 3, "NOSHELL", "remote user has no shell"},
    {0x3137, 0x3100, 3, "LOGININC", "login information incorrect"},
    {0x3138, 0x3100, 3, "RCHDIR", "unable to change to home directory on node %s"},
    {0x3139, 0x3100, 3, "SUID", "context change failed on node %s. Setuid failed"},
    {0x313A, 0x3100, 3, "NOUSER", "login information incorrect"},
    {0x313B, 0x3100, 3, "SGID", "context change failed on node %s. Setgid failed"},
    {0x313C, 0x3100, 3, "FTPUSERS", "login rejected by remote node"},
    {0x313D, 0x3100, 3, "NOVSHELL", "login rejected by remote node. Invalid shell"},
    {0x313E, 0x3100, 3, "CHROOT", "context change failed on node %s. Chroot failed"},
    {0x313F, 0x3100, 3, "INITGROUPS", "initgroups"}, /* no quoted text */
    {0x3140, 0x3100, 3, "SEC", "sec"},               /* no quoted text */
    {0x3141, 0x3100, 3, "SUBM", "subm"},             /* no quoted text */
    {0x3142, 0x3100, 0, "SUBM", "Zephlane job %d successfully submitted"},
    {0x3143, 0x3100, 3, "MISMATCH", "mismatch"},   /* no quoted text */
    {0x3144, 0x3100, 2, "COMPMIS", "compmis"},     /* no quoted text */
    {0x3145, 0x3100, 3, "COMPUNK", "compunk"},     /* no quoted text */
    {0x3146, 0x3100, 2, "COMPUNK", "compunk"},     /* no quoted text */
    {0x3147, 0x3100, 3, "COMPCRC", "compcrc"},     /* no quoted text */
    {0x3148, 0x3100, 3, "UNCOMPCRC", "uncompcrc"}, /* no quoted text */
    {0x3149, 0x3100, 3, "PARSOURCE", "parsource"}, /* no quoted text */
    {0x314A, 0x3100, 3, "PARDEST", "pardest"},     /* no quoted text */
    {0x314B, 0x3100, 3, "PARDIR", "pardir"},       /* no quoted text */
    {0x314C, 0x3100, 3, "LCOMM", "lcomm"},         /* no quoted text */
    {0x314D, 0x3100, 3, "RCOMM", "rcomm"},         /* no quoted text */
    {0x314E, 0x3100, 3, "NORCOMM", "you are not allowed to issue a remote command"},
    {0x314F, 0x3100, 3, "SOURCECRC", "sourcecrc"},   /* no quoted text */
    {0x3150, 0x3100, 3, "DESTCRC", "destcrc"},       /* no quoted text */
    {0x3151, 0x3100, 2, "NETRCACC", "netrcacc"},     /* no quoted text */
    {0x3152, 0x3100, 2, "NETRCSYN", "netrcsyn"},     /* no quoted text */
    {0x3153, 0x3100, 3, "VERIFY", "verify"},         /* no quoted text */
    {0x3154, 0x3100, 3, "VERSRC", "versrc"},         /* no quoted text */
    {0x3155, 0x3100, 3, "VERDEST", "verdest"},       /* no quoted text */
    {0x3156, 0x3100, 3, "ILLMSG", "illmsg"},         /* no quoted text */
    {0x3157, 0x3100, 3, "USRNAM", "usrnam"},         /* no quoted text */
    {0x3158, 0x3100, 2, "NOFILES", "nofiles"},       /* no quoted text */
    {0x3159, 0x3100, 2, "NOTALLFILE", "notallfile"}, /* no quoted text */
    {0x315A, 0x3100, 3, "DIRDEN", "You are not allowed to access directory %s"},
    {0x315B, 0x3100, 3, "NOOVER", "you are not allowed to overwrite this file"},
    {0x315C, 0x3100, 3, "CREOUT", "failed to create output file %s"},
    {0x315D, 0x3100, 3, "CRETEMP", "failed to create temporary output file %s"},
    {0x315E, 0x3100, 3, "NOREC", "could not find recover file %s"},
    {0x315F, 0x3100, 3, "RENAME", "rename"},   /* no quoted text */
    {0x3160, 0x3100, 3, "OPEN", "open"},       /* no quoted text */
    {0x3161, 0x3100, 3, "MONITOR", "monitor"}, /* no quoted text */
    {0x3162, 0x3100, 3, "WRLIM", "file transfer size limit violation"},
    {0x3163, 0x3100, 3, "WRTOUT", "error writing output file %s"},
    {0x3164, 0x3100, 4, "NOCMDMEM", "nocmdmem"},   /* no quoted text */
    {0x3165, 0x3100, 3, "FCDPARSE", "fcdparse"},   /* no quoted text */
    {0x3166, 0x3100, 3, "NOTPRIV", "notpriv"},     /* no quoted text */
    {0x3167, 0x3100, 3, "BATCH", "batch"},         /* no quoted text */
    {0x3168, 0x3100, 3, "FCDPROT", "fcdprot"},     /* no quoted text */
    {0x3169, 0x3100, 3, "FCDSOCKET", "fcdsocket"}, /* no quoted text */
    {0x316A, 0x3100, 3, "FCDBIND", "fcdbind"},     /* no quoted text */
    {0x316B, 0x3100, 3, "FCDLISTEN", "fcdlisten"}, /* no quoted text */
    {0x316C, 0x3100, 3, "FCDACCEPT", "fcdaccept"}, /* no quoted text */
    {0x316D, 0x3100, 3, "FCDFORK", "fcdfork"},     /* no quoted text */
    {0x316E, 0x3100, 3, "FCDDUP", "fcddup"},       /* no quoted text */
    {0x316F, 0x3100, 3, "OPENINP", "error opening %s for input"},
    {0x3170, 0x3100, 3, "CHOWN", "failed to change ownership for file %s"},
    {0x3171, 0x3100, 3, "CONNOTALL", "connotall"}, /* no quoted text */
    {0x3172, 0x3100, 2, "OPENMODEL", "error opening model file %s"},
    {0x3173, 0x3100, 3, "CREDIR", "credir"}, /* no quoted text */
    {0x3174, 0x3100, 3, "SECCREDIR", "you are not allowed to create directories on remote node"},
    {0x3175, 0x3100, 3, "DIRLIST", "error building directory tree list"},
    {0x3176, 0x3100, 3, "GETSOCK", "getsock"},         /* no quoted text */
    {0x3177, 0x3100, 3, "DEASSGNSOCK", "deassgnsock"}, /* no quoted text */
    {0x3178, 0x3100, 3, "ASSGNSOCK", "assgnsock"},     /* no quoted text */
    {0x3179, 0x3100, 3, "SOCKSHARE", "sockshare"},     /* no quoted text */
    {0x317A, 0x3100, 3, "SNDFILE", "error transferring file %s"},
    {0x317B, 0x3100, 3, "BATCHSUP", "batchsup"},     /* no quoted text */
    {0x317C, 0x3100, 3, "FCDINIT", "fcdinit"},       /* no quoted text */
    {0x317D, 0x3100, 3, "READ", "read"},             /* no quoted text */
    {0x317E, 0x3100, 0, "CRESERVS", "creservs"},     /* no quoted text */
    {0x317F, 0x3100, 3, "CRESERVE", "creserve"},     /* no quoted text */
    {0x3180, 0x3100, 0, "REMSERVS", "remservs"},     /* no quoted text */
    {0x3181, 0x3100, 3, "REMSERVE", "remserve"},     /* no quoted text */
    {0x3182, 0x3100, 0, "STARTSERVS", "startservs"}, /* no quoted text */
    {0x3183, 0x3100, 3, "STARTSERVE", "startserve"}, /* no quoted text */
    {0x3184, 0x3100, 0, "STOPSERVS", "stopservs"},   /* no quoted text */
    {0x3185, 0x3100, 3, "STOPSERVE", "stopserve"},   /* no quoted text */
    {0x3186, 0x3100, 0, "FINISHED", "Zephlane operation successfully finished"},
    {0x3187, 0x3100, 3, "SECNOTSUP",
     "requested security features not supported by network partner"},
    {0x3188, 0x3100, 3, "DEFDIRERR", "could not set default directory to <%s>"},
    {0x3189, 0x3100, 3, "SECCONERR", "could not establish secured connection to remote node"},
    {0x318A, 0x3100, 3, "CERTERR", "certerr"},     /* no quoted text */
    {0x318B, 0x3100, 3, "KEYERR", "keyerr"},       /* no quoted text */
    {0x318C, 0x3100, 3, "CADIRFILE", "cadirfile"}, /* no quoted text */
    {0x318D, 0x3100, 3, "SSLREJ", "network partner rejected SSL connection request"},
    {0x318E, 0x3100, 3, "SSLCONREQ", "network partner accepts only SSL connections"},
    {0x318F, 0x3100, 3, "SERVAUTH", "failed to verify network partner"},
    {0x3190, 0x3100, 3, "FULLSERVAUTH", "failed to fully verify network partner"},
    {0x3191, 0x3100, 3, "NOSSL", "nossl"},         /* no quoted text */
    {0x3192, 0x3100, 3, "BADCIPHER", "badcipher"}, /* no quoted text */
    {0x3193, 0x3100, 3, "BADPASS", "badpass"},     /* no quoted text */
    {0x3194, 0x3100, 3, "NOSECWRITE", "you are not allowed to create security files"},
    {0x3195, 0x3100, 3, "ENCMISMATCH", "encryption settings mismatch"},
    {0x3196, 0x3100, 3, "ENCNOPHRASE", "encnophrase"}, /* no quoted text */
    {0x3197, 0x3100, 3, "ENCNOCIPHER", "encnocipher"}, /* no quoted text */
    {0x3198, 0x3100, 3, "CIPMISMATCH", "cipmismatch"}, /* no quoted text */
    {0x3199, 0x3100, 3, "PHRMISMATCH", "encryption settings mismatch"},
    {0x319A, 0x3100, 3, "CMPMISMATCH", "compressed size mismatch"},
    {0x319B, 0x3100, 3, "ENCERR", "error while encrypting <%s>"},
    {0x319C, 0x3100, 3, "DECERR", "error while decrypting <%s>"},
    {0x319D, 0x3100, 3, "RMACMISM", "message authentication (MAC) failed on remote node <%X>"},
    {0x319E, 0x3100, 3, "LMACMISM", "message authentication (MAC) failed <%X>"},
    {0x319F, 0x3100, 3, "MACABORT", "macabort"}, /* no quoted text */
    {0x31A0, 0x3100, 3, "MISLPHR", "operation requires encryption but no key is set"},
    {0x31B0, 0x3100, 3, "LUSER", "luser"}, /* no quoted text */
    {0x31B3, 0x3100, 3, "WINABORT", "Zephlane operation aborted due to user request"},
    {0x31B4, 0x3100, 1, "TRNSST", "trnsst"},   /* no quoted text */
    {0x31B5, 0x3100, 1, "TRNSEND", "trnsend"}, /* no quoted text */
    {0x31B6, 0x3100, 3, "TRNSERR", "trnserr"}, /* no quoted text */
    {0x31B7, 0x3100, 3, "NOTEXT", "network partner does not support text mode transfers"},
    {0x31B8, 0x3100, 1, "FORCBIN", "network partner forced use of binary transfer mode"},
    {0x31B9, 0x3100, 3, "LUSERMISS", "user <%s> record not found in proxy database"},
    {0x31BC, 0x3100, 2, "NOTALLQLSSUP", "notallqlssup"}, /* no quoted text */
    {0x31BD, 0x3100, 3, "REJECT", "reject"},             /* no quoted text */
    {0x31BE, 0x3100, 3, "TRANSTABLE", "error accessing translation table <%s>"},
    {0x31BF, 0x3100, 1, "ATTMKILL", "attmkill"},       /* no quoted text */
    {0x31C0, 0x3100, 3, "KILLDAEMON", "killdaemon"},   /* no quoted text */
    {0x31C1, 0x3100, 0, "DMNKILLED", "dmnkilled"},     /* no quoted text */
    {0x31C2, 0x3100, 3, "LPRECOMM", "lprecomm"},       /* no quoted text */
    {0x31C3, 0x3100, 3, "RCOMM", "rcomm"},             /* no quoted text */
    {0x31C4, 0x3100, 3, "NORPRECOMM", "norprecomm"},   /* no quoted text */
    {0x31C5, 0x3100, 3, "PRECOMMFAIL", "precommfail"}, /* no quoted text */
    {0x31C6, 0x3100, 3, "TEMPLPARF", "failed to open template parameter file %s"},
    {0x31C7, 0x3100, 3, "TEMPLFILE", "failed to open template file %s"},
    {0x31C8, 0x3100, 3, "TEMPLSAVE", "failed to save template command to %s"},
    {0x31C9, 0x3100, 3, "PRECOMMNS", "remote partner doesn't support pre transfer commands"},
    {0x31CA, 0x3100, 3, "SCRMPSW", "error scrambling password"},
    {0x31CB, 0x3100, 3, "USCRMPSW", "<%s> is not a scrambled password"},
    {0x31CC, 0x3100, 2, "NREMPSW", "network partner does not support scrambled passwords"},
    {0x31CD, 0x3100, 3, "FCBIND", "fcbind"},             /* no quoted text */
    {0x31CE, 0x3100, 3, "FCDNBIND", "fcdnbind"},         /* no quoted text */
    {0x31CF, 0x3100, 3, "NOCONBUF", "noconbuf"},         /* no quoted text */
    {0x31D0, 0x3100, 3, "POSTCOMMFAIL", "postcommfail"}, /* no quoted text */
    {0x31D1, 0x3100, 3, "DHOPEN", "error opening dh data file %s"},
    {0x31D2, 0x3100, 3, "DHREAD", "error reading dh data from %s"},
    {0x31D3, 0x3100, 3, "DHPRIME", "dhprime"}, /* no quoted text */
    {0x31D4, 0x3100, 3, "DHGEN", "dhgen"},     /* no quoted text */
    {0x31D5, 0x3100, 3, "DHPARTNER", "network partner did not send dh public key"},
    {0x31D6, 0x3100, 3, "DHPBAD", "dhpbad"},   /* no quoted text */
    {0x31D9, 0x3100, 3, "NORCOMM", "norcomm"}, /* no quoted text */
    {0x31DA, 0x3100, 3, "DELLIST", "error opening delete list <%s>"},
    {0x31DB, 0x3100, 3, "FILELIMIT",
     "Zephlane version on node \"%s\" does not support big-files (over 2GB)"},
    {0x31DC, 0x3100, 3, "SUBM", "Zephlane submission failed"},
    {0x31DD, 0x3100, 3, "NTBATCH", "%s"},
    {0x31DE, 0x3100, 3, "DLL", "dll"}, /* no quoted text */
    {0x31DF, 0x3100, 3, "DLL", "dll"}, /* no quoted text */
    {0x31E0, 0x3100, 3, "REG", "Failed to find \"%s\" (prefix is \"%s\") registry entry"},
    {0x31E1, 0x3100, 0, "PROBE", "probe"},     /* no quoted text */
    {0x31E2, 0x3100, 1, "MONITOR", "monitor"}, /* no quoted text */
    {0x31E3, 0x3100, 3, "PROBE", "Zephlane version on node \"%s\" does not support probe"},
    {0x31E6, 0x3100, 3, "SUBM", "Could not find qualifier \"%s\" for run_option=\"%s\""},
    {0x31E7, 0x3100, 3, "SUBM", "Run option \"weekly\" is NOT supported in this version."},
    {0x31E8, 0x3100, 3, "SUBM",
     "Invalid value of %d seconds for run option \"every\", value should be >= 1 minute."},
    {0x31E9, 0x3100, 1, "MONITOR", "monitor"}, /* no quoted text */
    {0x31EA, 0x3100, 3, "CONNTO", "connection timed out (%d seconds)"},
    {0x31EB, 0x3100, 3, "BADJID", "badjid"}, /* no quoted text */
    {0x31EC, 0x3100, 3, "BADCNT", "badcnt"}, /* no quoted text */
    {0x31ED, 0x3100, 3, "NOJOBS", "nojobs"}, /* no quoted text */
    {0x31EE, 0x3100, 3, "RETLOG", "retlog"}, /* no quoted text */
    {0x31EF, 0x3100, 3, "NOUSR", "nousr"},   /* no quoted text */
    {0x31F0, 0x3100, 3, "NOGRP", "nogrp"},   /* no quoted text */
    {0x31F1, 0x3100, 3, "SUBM", "subm"},     /* no quoted text */
    {0x31F2, 0x3100, 2, "WAITING", "Invalid wait-%s value, using a %dsec default"},
    {0x31F3, 0x3100, 1, "WAITING", "Waiting for Zephlane job [%s] to finish..."},
    {0x31F4, 0x3100, 3, "WAITING", "Failed to get job state, quitting timeout-waiting loop"},
    {0x31F5, 0x3100, 3, "WAITING", "Timeout expired for job [%s]"},
    {0x31F6, 0x3100, 3, "WAITING", "Zephlane job [%s] was aborted"},
    {0x31F7, 0x3100, 3, "WAITING", "Zephlane job [%s] exit with an error"},
    {0x31F8, 0x3100, 2, "WAITING", "Zephlane job [%s] completed with a warning"},
    {0x31F9, 0x3100, 1, "WAITING", "Zephlane job [%s] completed successfully"},
    {0x31FA, 0x3100, 1, "WAITING", "Zephlane job [%s] exit with status [%d]"},
    {0x31FB, 0x3100, 3, "PROBE",
     "Probe \"login\" should not be used with other probe option, use \"scan\" instead"},
    {0x9501, 0x9500, 3, "INITSERVER", "initserver"}, /* no quoted text */
    {0x9502, 0x9500, 3, "DOWNLOAD", "download"},     /* no quoted text */
    {0x9503, 0x9500, 3, "SETPARAMS", "setparams"},   /* no quoted text */
    {0x9504, 0x9500, 3, "EdgeError", "edgeerror"},   /* no quoted text */
    {0x10001, 0x10000, 3, "ILGSPEC", "ilgspec"},     /* no quoted text */
    {0x10002, 0x10000, 3, "ILGSPEC", "ilgspec"},     /* no quoted text */
    {0x10003, 0x10000, 3, "FAIL_CNV_INC", "Failed to convert Include File Specifications."},
    {0x10004, 0x10000, 3, "FAIL_CNV_EXC", "Failed to convert Exclude File Specifications."},
    {0x10005, 0x10000, 3, "SPEC_NOT_SUP",
     "Following Specifications are not supported by the current version:\n\n%s\n"},
    {0x10006, 0x10000, 1, "INC_CNV_WARN",
     "Following Include File Specifications were converted to match the current version:\n%s"},
    {0x10007, 0x10000, 1, "EXC_CNV_WARN",
     "Following Exclude File Specifications were converted to match the current version:\n%s"},
    {0x10008, 0x10000, 1, "MORINFO", "For more information, please refer to [%s]\n\n"},
    {0x10009, 0x10000, 3, "SPEC_MISMATCH",
     "The lengths of recursive and non-recursive File Specifications mismatch."},
    {0x10101, 0x10100, 3, "GEN", "%s"},
    {0x10102, 0x10100, 3, "SNP", "%s"},
    {0x10103, 0x10100, 3, "CREATE", "%s"},
    {0x10104, 0x10100, 3, "TRANS", "%s"},
    {0x10105, 0x10100, 3, "IMP", "%s"},
    {0x10106, 0x10100, 3, "DEL", "%s"},
    {0x10107, 0x10100, 3, "BRWS", "%s"},
    {0x10108, 0x10100, 3, "TOOLS", "%s"},
    {0x10109, 0x10100, 3, "IISVER",
     "IIS version 6.0 or higher is required for Metabase replication."},
    {0x1010A, 0x10100, 3, "SRVBIND", "Web Site Server Bindings are missing from Metabase."},
    {0x1010B, 0x10100, 3, "SSLBIND", "Web Site SSL Bindings are missing from Metabase."},
    {0x1010C, 0x10100, 3, "NAME", "Metabase %s name is missing."},
    {0x1010D, 0x10100, 3, "VDNAME", "Virtual Directory %s name <%s> should include a full path."},
    {0x1010E, 0x10100, 3, "CU",
     "IIS Metabase replication cannot be scheduled to run on Continuous Update.\nPlease choose "
     "either one of them."},
    {0x1010F, 0x10100, 3, "VALID", "Failed in IIS Metabase validation."},
    {0x10110, 0x10100, 3, "NOUNIX", "IIS Metabase replication is not supported on UNIX."},
    {0x10111, 0x10100, 3, "ADMINS",
     "Only members of the Administrators group can replicate IIS Metabase."},
    {0x10112, 0x10100, 3, "SUPPORT",
     "IIS Metabase replication is not supported on this center version.\nPlease contact support "
     "for a newer version."},
    {0x10113, 0x10100, 3, "CSCRIPT",
     "Microsoft Windows Scripting Host (CScript) is required for IIS Metabase replication."},
    {0x10114, 0x10100, 3, "NOSRVCOMMENT",
     "Target Web Site Server Comment is missing from Metabase."},
    {0x10115, 0x10100, 3, "SRVBINDVLD",
     "Invalid format of IIS Server Bindings <%s>.\nA valid format is: "
     "[IP_Address:Port:Host_Header_Value]."},
    {0x10116, 0x10100, 3, "SSLBINDVLD",
     "Invalid format of IIS SSL Bindings <%s>.\nA valid format is: [IP_Address:Port]."},
    {0x10117, 0x10100, 3, "IPADRSVLD",
     "Invalid format of IP Address <%s>.\nA valid format is a 32-bit numeric address written as "
     "four numbers separated by periods.\nEach number can be 0 to 255. For example: 1.160.10.240"},
    {0x10118, 0x10100, 3, "EXCLUDEDEF",
     "Error in retrieving default exclude list for IIS Metabase replication."},
    {0x10119, 0x10100, 3, "PORTFRMT",
     "Invalid format of port <%s>.\nA valid format is a number between 0 - 65535."},
    {0x1011A, 0x10100, 3, "UNKTYP", "Unknown Metabase cf field type <%d>."},
    {0x1011B, 0x10100, 3, "ALL",
     "IIS Metabase replication of all %s is not supported by J-5.\nPlease redefine the IIS "
     "Metabase replication for this job."},
    {0x10209, 0x10200, 3, "GEN", "%s"},
    {0x10201, 0x10200, 3, "QMUST", "qualifier \"%s\" must be specified."},
    {0x10202, 0x10200, 3, "EQMUST", "either \"%s\" or \"%s\" must be specified."},
    {0x10203, 0x10200, 3, "PNM",
     "'old password' of user <%s%s%s> does not match the used password."},
    {0x10204, 0x10200, 3, "LNM",
     "The lengths of the distribution list, users list, domains list and passwords list mismatch."},
    {0x10205, 0x10200, 3, "GETVU", "Error in getting users from users configuration file."},
    {0x10206, 0x10200, 3, "SETVU", "Error in saving Users Definition list."},
    {0x10207, 0x10200, 3, "DEC", "error decrypting <%s>."},
    {0x10208, 0x10200, 3, "SYNERR", "command line syntax error."},
    {0x1020A, 0x10200, 3, "SOCKSTART", "Failed to start network socket."},
    {0x1020B, 0x10200, 3, "SOCKCLEAN", "Failed to close network socket."},
    {0xFFFF, 0x300, 3, "UNKNWN", "Unknown error"},
};

// Facility table; first_index is computed from the message table.
constexpr err_facility_entry kFacilitySeed[] = {
    {0x200, "SYS", 0},
    {0x1000, "GEN", 0},
    {0x1100, "CLI", 0},
    {0x1200, "EXE", 0},
    {0x1400, "ENV", 0},
    {0x1500, "STD", 0},
    {0x1700, "FIL", 0},
    {0x1800, "CRP", 0},
    {0x1900, "MKL", 0},
    {0x1B00, "MCT", 0},
    {0x1C00, "EXP", 0},
    {0x1E00, "NET", 0},
    {0x1F00, "REG", 0},
    {0x2000, "FS", 0},
    {0x3100, "ZL", 0},
    {0x5000, "MSG", 0},
    {0x6200, "QMTCLN", 0},
    {0x6600, "QMTSVR", 0},
    {0x6700, "HXBAPI", 0},
    {0x6800, "ACTIVE SCAN", 0},
    {0x6A00, "TO ARCHIVE", 0},
    {0x6C00, "TO ACTIVE", 0},
    {0x7200, "SUBMIT", 0},
    {0x7400, "HISTORYLAUNCHER", 0},
    {0x7C00, "SCHED_GENERAL", 0},
    {0x8200, "CNF", 0},
    {0x8300, "QMTAPI", 0},
    {0x8400, "MSSHARE", 0},
    {0x8500, "SCD", 0},
    {0x8600, "SCD", 0},
    {0x8700, "SM_UTILS", 0},
    {0x8800, "EM_UTILS", 0},
    {0x300, "UNKNWN", 0},
    {0x8900, "MAP", 0},
    {0x9000, "CEM", 0},
    {0x9100, "SEM", 0},
    {0x9200, "EM_API", 0},
    {0x9300, "SEC", 0},
    {0x9400, "PSWD", 0},
    {0x9500, "DFMCST", 0},
    {0x10000, "FILTER", 0},
    {0x10100, "IISMB", 0},
    {0x10200, "UPDPWD", 0},
};

constexpr size_t kFacilityCount = std::size(kFacilitySeed);

// For every row that begins a run of one facility code, that row's index is
// stored in the facility's row.
constexpr std::array<err_facility_entry, kFacilityCount> build_facilities() {
    std::array<err_facility_entry, kFacilityCount> out{};
    for (size_t f = 0; f < kFacilityCount; ++f) out[f] = kFacilitySeed[f];
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        if (i > 0 && kMessages[i].facility == kMessages[i - 1].facility) continue;
        for (auto& facility : out) {
            if (facility.code == kMessages[i].facility)
                facility.first_index = static_cast<uint32_t>(i);
        }
    }
    return out;
}

constexpr auto kFacilities = build_facilities();

static_assert(std::size(kMessages) == 1384, "the catalog has 1384 rows");
static_assert(kFacilityCount == 43, "the catalog has 43 facilities");

}  // namespace

std::span<const err_entry> vx::err_catalog() {
    return kMessages;
}

std::span<const err_facility_entry> vx::err_facilities() {
    return kFacilities;
}
