// Key tables of a host's settings files: server, SSL, failover, performance, status,
// kill lists, eraser, console files and the tables kept for outside programs.
#include "keytables.h"
#include "tables/table_export.h"

namespace {

const cf_key_def server_conf_rows[] = {
    {0, "Vantorix Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Auto startup on Boot", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {2, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Console Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {5, "Console Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {6, "Core Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {7, "Core Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {8, "Express Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {9, "Express Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10, "File Sync Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11, "File sync Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {12, "Use SSL", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {13, "Console SSL", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {14, "Core SSL", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {15, "Express Use SSL", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {16, "FS SSL", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {17, "Allow new process creation", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {18, "Jobs Hash Table Size", CF_TYPE_INT, nullptr, 2000, CF_FLAG_FIELD, nullptr},
    {19, "Cache Cleanup Scan Frequency", CF_TYPE_INT, nullptr, 600, CF_FLAG_FIELD, nullptr},
    {30, "Scheduler Submit Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {31, "Scan Frequency", CF_TYPE_INT, nullptr, 15, CF_FLAG_FIELD, nullptr},
    {32, "Auto startup on Boot", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {33, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {34, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {35, "Cache Cleanup Scan Frequency", CF_TYPE_INT, nullptr, 600, CF_FLAG_FIELD, nullptr},
    {50, "Scheduler Active Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {51, "Scan Frequency", CF_TYPE_INT, nullptr, 5, CF_FLAG_FIELD, nullptr},
    {52, "Auto startup on Boot", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {53, "Max Running Jobs", CF_TYPE_INT, nullptr, 500, CF_FLAG_FIELD, nullptr},
    {54, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {55, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {56, "Stop All Jobs", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {57, "Cache Cleanup Scan Frequency", CF_TYPE_INT, nullptr, 600, CF_FLAG_FIELD, nullptr},
    {100, "Scheduler Archive Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {101, "Scan Frequency", CF_TYPE_INT, nullptr, 600, CF_FLAG_FIELD, nullptr},
    {102, "Auto startup on Boot", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {103, "Abort Purge Policy", CF_TYPE_INT, nullptr, 120, CF_FLAG_FIELD, nullptr},
    {104, "Error Purge Policy", CF_TYPE_INT, nullptr, 1440, CF_FLAG_FIELD, nullptr},
    {105, "Warning Purge Policy", CF_TYPE_INT, nullptr, 4320, CF_FLAG_FIELD, nullptr},
    {106, "Success Purge Policy", CF_TYPE_INT, nullptr, 240, CF_FLAG_FIELD, nullptr},
    {107, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {108, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {109, "Cache Cleanup Scan Frequency", CF_TYPE_INT, nullptr, 600, CF_FLAG_FIELD, nullptr},
    {120, "Performance Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {121, "Auto startup on Boot", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {122, "Paths List", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {123, "Log Period", CF_TYPE_INT, nullptr, 3600, CF_FLAG_FIELD, nullptr},
    {124, "Scan Interval", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {125, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {126, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {127, "Debug Period", CF_TYPE_INT, nullptr, 3600, CF_FLAG_FIELD, nullptr},
    {150, "Scheduler API Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {151, "Auto startup on Boot", CF_TYPE_INT, nullptr, 1, CF_FLAG_FIELD, nullptr},
    {152, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {153, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {154, "Update Action", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {155, "Cache Cleanup Scan Frequency", CF_TYPE_INT, nullptr, 600, CF_FLAG_FIELD, nullptr},
    {156, "Running Status", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {200, "Eraser Internal Job", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {201, "Eraser Scan Frequency", CF_TYPE_INT, nullptr, 360, CF_FLAG_FIELD, nullptr},
    {202, "Eraser Auto startup on Boot", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {203, "Eraser Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {204, "Eraser Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {205, "Eraser Report Cleanup Time", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {206, "Eraser Max Purge Retries", CF_TYPE_INT, nullptr, 10, CF_FLAG_FIELD, nullptr},
};

const cf_key_def ssl_conf_rows[] = {
    {0, "Server SSL Configuration", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Server Use alternative cert and key", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {2, "Server Certificate File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Server Private Key File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Server Use alternative CA", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {5, "Server Use CA File", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {6, "Server CA File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {7, "Server CA Directory", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {8, "Server Cipher", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {9, "Client Expected Common Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10, "Client Authentication Type", CF_TYPE_INT, nullptr, 2, CF_FLAG_FIELD, nullptr},
    {30, "Client SSL Configuration", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {31, "Client Use alternative cert and key", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {32, "Client Certificate File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {33, "Client Private Key File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {34, "Client Use alternative CA", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {35, "Client Use CA File", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {36, "Client CA File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {37, "Client CA Directory", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {38, "Client Cipher", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {39, "Server Expected Common Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {40, "Server Authentication Type", CF_TYPE_INT, nullptr, 2, CF_FLAG_FIELD, nullptr},
};

const cf_key_def manage_rows[] = {
    {0, "General Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Platform", CF_TYPE_STRING, "Unknown Platform", 0, CF_FLAG_FIELD, nullptr},
    {2, "Version QMT", CF_TYPE_STRING, "Unknown Version", 0, CF_FLAG_FIELD, nullptr},
    {3, "Build Date QMT", CF_TYPE_STRING, "Unknown Date", 0, CF_FLAG_FIELD, nullptr},
    {4, "Root Directory QMT", CF_TYPE_STRING, "Unknown Path", 0, CF_FLAG_FIELD, nullptr},
    {5, "Components Mask QMT", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {6, "Version J-5", CF_TYPE_STRING, "Unknown Version", 0, CF_FLAG_FIELD, nullptr},
    {7, "Build Date J-5", CF_TYPE_STRING, "Unknown Date", 0, CF_FLAG_FIELD, nullptr},
    {8, "Root Directory J-5", CF_TYPE_STRING, "Unknown Path", 0, CF_FLAG_FIELD, nullptr},
    {9, "Components Mask J-5", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {100, "Schedule Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {101, "Submit Freq", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {102, "Archive Freq", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {103, "Active Freq", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {104, "Maximum Active Jobs", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {105, "Purge After Success", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {106, "Purge After Error", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {107, "Purge After Abort", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {108, "Administrator View All Jobs", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {109, "Hold All Active Jobs", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {110, "Allow New Processes", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {200, "Email Configuration", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {201, "SMTP Host", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {202, "SMTP Sender", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {203, "SMTP Test Recipient", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {204, "SMTP Use Authentication", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {205, "SMTP Authentication User", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {206, "SMTP Authentication Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {220, "Internal Process Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {221, "Internal Process Scan Frequency", CF_TYPE_INT, nullptr, 360, CF_FLAG_FIELD, nullptr},
    {222, "Internal Process Auto startup on Boot", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {223, "Internal Process Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {224, "Internal Process Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {225, "Internal Process Report Cleanup Time", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {226, "Internal Process Max Purge Retries", CF_TYPE_INT, nullptr, 10, CF_FLAG_FIELD, nullptr},
    {227, "Internal Process State", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {228, "Internal Process Hold", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {229, "Internal Process Hold Until", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {230, "Failover Server Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {231, "Failover Server Auto startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {232, "Failover Server Controller", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {233, "Failover Server Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {234, "Failover Server User", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {235, "Failover Server Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {236, "Failover Server Use Alt Port", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {237, "Failover Server Alternate Port", CF_TYPE_INT, nullptr, 2837, CF_FLAG_FIELD, nullptr},
    {238, "Failover Server Report Cleanup", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {239, "Failover Server Run Option", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {240, "Failover Server Run Every", CF_TYPE_INT, nullptr, 120, CF_FLAG_FIELD, nullptr},
    {250, "SSL Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {251, "Ctrl Server Use Alt Certificate", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {252, "Ctrl Server Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {253, "Ctrl Server Cert Private Key", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {254, "Ctrl Server Cert Private Phrase", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {255, "Ctrl Server CA Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {256, "Ctrl Server CA Common Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {257, "Ctrl Server CA Cert Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {258, "Ctrl Server CA Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {259, "Ctrl Server CA Cert Path", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {260, "Sat Server Use Alt Certificate", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {261, "Sat Server Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {262, "Sat Server Cert Private Key", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {263, "Sat Server Cert Private Phrase", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {264, "Sat Server CA Method", CF_TYPE_INT, nullptr, 2, CF_FLAG_FIELD, nullptr},
    {265, "Sat Server CA Common Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {266, "Sat Server CA Cert Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {267, "Sat Server CA Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {268, "Sat Server CA Cert Path", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {269, "Ctrl Client Use Alt Certificate", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {270, "Ctrl Client Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {271, "Ctrl Client Cert Private Key", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {272, "Ctrl Client Cert Private Phrase", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {273, "Ctrl Client CA Method", CF_TYPE_INT, nullptr, 2, CF_FLAG_FIELD, nullptr},
    {274, "Ctrl Client CA Common Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {275, "Ctrl Client CA Cert Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {276, "Ctrl Client CA Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {277, "Ctrl Client CA Cert Path", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {278, "Ctrl Client Encryption Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {279, "Cons Client Use Alt Certificate", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {280, "Cons Client Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {281, "Cons Client Cert Private Key", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {282, "Cons Client Cert Private Phrase", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {283, "Cons Client CA Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {284, "Cons Client CA Common Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {285, "Cons Client CA Cert Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {286, "Cons Client CA Cert File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {287, "Cons Client CA Cert Path", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {288, "Cons Client Encryption Method", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {290, "Performance Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {291, "Performance Interval", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {292, "Performance Log Size", CF_TYPE_INT, nullptr, 3600, CF_FLAG_FIELD, nullptr},
    {293, "Performance Paths", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def failover_rows[] = {
    {0, "Failover", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Generate Failover", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def failover_sched_rows[] = {
    {10400, "Job Scheduling Policy", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10401, "Run Option", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10402, "Hold Until", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10403, "Every Minutes", CF_TYPE_INT, "0", 120, CF_FLAG_FIELD, nullptr},
    {10404, "Daily Hour", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10405, "Daily Minute", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10406, "Weekly", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10407, "Run Concurrently", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10408, "Terminate After", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10409, "Filename", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10410, "Satellite Filename", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10411, "Run Type", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10412, "Continuous Update Color", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10413, "Run an on demand job", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {10414, "Max Syncronyze delay", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {11800, "Satellite Info", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11801, "Satellite", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11802, "Satellite User Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11803, "Satellite User Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11804, "Satellite User Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
};

const cf_key_def failover_job_rows[] = {
    {50, "Replication", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {51, "IsUpload", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {52, "Source dir", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {53, "File specs", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {54, "Remote node", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {55, "Target dir", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {58, "All Files", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {62, "Exclude", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {63, "Recursive Exclude", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {66, "Acl detect", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {86, "preserve UNIX file permission change", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {87, "preserve UNIX file ownership change", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {97, "transfer uid", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {98, "transfer gid", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {99, "transfer suid", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {100, "transfer sgid", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {106, "Transfer Multi Streams Number", CF_TYPE_INT, nullptr, 2, CF_FLAG_FIELD, nullptr},
    {107, "Use Express Transfer", CF_TYPE_BOOL, "TRUE", 1, CF_FLAG_FIELD, nullptr},
    {108, "Unicast Engine", CF_TYPE_INT, nullptr, 2, CF_FLAG_FIELD, nullptr},
    {137, "Delete Before Transfer", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {140, "Debug Options", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {141, "Debug", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {142, "snapshotter Debug", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {143, "CST Debug", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {144, "Internal Debug", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {145, "Internal Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {200, "Pre Commands", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {203, "Remote Command", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {600, "Zephlane Qualifiers", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {602, "User Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {603, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {604, "Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {619, "Satellite Temp Dir", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {620, "Abort Transfer on Error", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {1200, "Failover job", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1201, "FO cleanup", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {622, "Satellite info Port", CF_TYPE_INT, nullptr, 2837, CF_FLAG_FIELD, nullptr},
    {623, "Use Alternate Ports", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def performance_def_rows[] = {
    {0, "Performance Definition", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Predefined Objects", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Use List", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def performance_obj_def_rows[] = {
    {10, "Performance Object Definition", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11, "Predefined Counters", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {12, "Predefined Instances", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {13, "Use List", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def performance_rows[] = {
    {0, "Performance Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Performance Paths", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Performance Description", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Performance Scales", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def performance_sampling_rows[] = {
    {30, "Performance Sampling", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {31, "Performance File Names", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {32, "Performance Interval", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {33, "Performance Log Size", CF_TYPE_INT, nullptr, 3600, CF_FLAG_FIELD, nullptr},
};

const cf_key_def active_status_rows[] = {
    {0, "Active Status", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Running Jobs Number", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def process_name_rows[] = {
    {0, "Processes", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Process_names", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def remote_kill_list_rows[] = {
    {0, "Session Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Machine", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "User", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {5, "Timeout", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {6, "Use Alternate Port", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {7, "Port", CF_TYPE_INT, nullptr, 2837, CF_FLAG_FIELD, nullptr},
    {100, "Process Information", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {101, "Process IDs", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {102, "Process Image Types", CF_TYPE_ML_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {103, "Process Kill Modes", CF_TYPE_ML_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def eraser_rows[] = {
    {0, "Eraser Params", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "User Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {3, "Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Node to Erase in", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {5, "Use SSL Indication", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {6, "Send Timeout", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {7, "Receive Timeout", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {8, "Connect Timeout", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {9, "Download Indication", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {10, "Purge Time", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11, "Purge List", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {12, "Purge List Root Directory", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {13, "Number of Retries ", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {14, "Activating Job Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {15, "Activating Job ID", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {16, "Activating Job Time", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {17, "Purged Entity", CF_TYPE_STRING, "rollback recording", 0, CF_FLAG_FIELD, nullptr},
    {18, "Unique File Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {19, "Eraser Port", CF_TYPE_INT, nullptr, 2837, CF_FLAG_FIELD, nullptr},
    {20, "AutoErase for non-existing", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def eraser_prog_rows[] = {
    {0, "Eraser Program Params", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Activate Trace", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Report Cleanup Time", CF_TYPE_INT, nullptr, 60, CF_FLAG_FIELD, nullptr},
    {5, "Deletion Retries Number", CF_TYPE_INT, nullptr, 10, CF_FLAG_FIELD, nullptr},
};

const cf_key_def update_passwd_rows[] = {
    {0, "Vx Update Passwd Params", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Host Names", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "User Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Domain Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Old Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {5, "New Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {6, "Include Local Machine", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def host_section_rows[] = {
    {0, "Host Section", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Platform", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Version", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def em_node_rows[] = {
    {60, "Node General", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {62, "Node Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {61, "Ip Address", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {63, "Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {64, "Description", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {65, "Continent", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {66, "Country", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {67, "State", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {68, "City", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {69, "Platform", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {70, "Installed Components", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {71, "User Group", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {72, "Connect At Launch", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {73, "Logon User", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {74, "Logon Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {75, "Logon Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {76, "Use SSL", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    // Remember the settings and ask before keeping the password (8 + 1), as
    // the consoles' own connections do: no host keeps one unasked.
    {77, "Save Settings", CF_TYPE_INT, nullptr, 9, CF_FLAG_FIELD, nullptr},
    {78, "Use Alternate Port", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {79, "Alternate Port", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def location_rows[] = {
    {10, "Location", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11, "Defaults location", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {12, "Template location", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {13, "Template type", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {14, "Container location", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {15, "Container type", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def platform_rows[] = {
    {20, "Platform", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {21, "Platform Type", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {22, "Prefix", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def em_vantorix_rows[] = {
    {10, "QMT Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {0, "Auto Startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {11, "Disconnect Idle Consoles", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def em_submit_rows[] = {
    {20, "QMT Submit Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {0, "Auto Startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {21, "Scan Frequency", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def em_active_rows[] = {
    {30, "QMT Active Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {0, "Auto Startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {31, "Scan Frequency", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {32, "Max Number of Running Jobs", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def em_archive_rows[] = {
    {40, "QMT Archive Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {0, "Auto Startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {41, "Scan Frequency", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {42, "Success Purge Policy", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {43, "Abort Purge Policy", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {44, "Failure Purge Policy", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def em_zlane_rows[] = {
    {50, "Zephlane Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {0, "Auto Startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
};

const cf_key_def em_drive_map_rows[] = {
    {70, "Vantorix DriveMap Server", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {0, "Auto Startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {71, "Auto Refresh", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
};

const cf_key_def em_scheduler_rows[] = {
    {60, "QMT Scheduler", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {0, "Auto Startup", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
};

const cf_key_def filesyncer_rows[] = {
    {0, "Sync Params", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Source File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Target File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Use Central CRC", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {4, "Source CRC", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {5, "Target CRC", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {6, "Answer File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {7, "Buffer Size", CF_TYPE_INT, nullptr, 64512, CF_FLAG_FIELD, nullptr},
    {8, "Client Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {9, "Client Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10, "Server Debug File", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11, "Server Debug Mask", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {12, "Check CRC", CF_TYPE_BOOL, "TRUE", 0, CF_FLAG_FIELD, nullptr},
    {13, "Remote Host", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {14, "Remote Domain", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {15, "Remote User", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {16, "Remote Password", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
    {17, "Error Message", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {18, "Number Of Transferred Buffers", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {19, "Cross Platform", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {20, "Source File Size", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {21, "Verify Total CRC", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {22, "Only Make Local CRC", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {23, "Source Total CRC", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

}  // namespace

extern "C" {
KT_EXPORT_TABLE(get_ServerConfFileTable, get_Num_ServerConfFile, server_conf_rows)
KT_EXPORT_TABLE(get_SslConfFileTable, get_Num_SslConfFile, ssl_conf_rows)
KT_EXPORT_TABLE(get_ManageTable, get_Num_ManageTable, manage_rows)
KT_EXPORT_TABLE(get_FailoverTable, get_Num_Failover, failover_rows)
KT_EXPORT_TABLE(get_FailoverSchedTable, get_Num_FailoverSched, failover_sched_rows)
KT_EXPORT_TABLE(get_FailoverJobTable, get_Num_FailoverJob, failover_job_rows)
KT_EXPORT_TABLE(get_PerformanceDefTable, get_Num_PerformanceDef, performance_def_rows)
KT_EXPORT_TABLE(get_PerformanceObjDefTable, get_Num_PerformanceObjDef, performance_obj_def_rows)
KT_EXPORT_TABLE(get_PerformanceTable, get_Num_Performance, performance_rows)
KT_EXPORT_TABLE(get_PerformanceSamplingTable, get_Num_PerformanceSampling,
                performance_sampling_rows)
KT_EXPORT_TABLE(GetActiveStatusTable, GetActiveStatusNum, active_status_rows)
KT_EXPORT_TABLE(GetProcessNameTable, GetProcessNameNum, process_name_rows)
KT_EXPORT_TABLE(get_RemoteKillList, get_Num_RemoteKillList, remote_kill_list_rows)
KT_EXPORT_TABLE(GetEraserTable, GetEraserNum, eraser_rows)
KT_EXPORT_TABLE(GetEraserProgTable, GetEraserProgNum, eraser_prog_rows)
KT_EXPORT_TABLE(GetVxUpdatePasswdTable, GetVxUpdatePasswdNum, update_passwd_rows)
KT_EXPORT_TABLE(keytables_get_host_section_table, keytables_get_host_section_number,
                host_section_rows)
KT_EXPORT_TABLE(keytables_get_em_node_table, keytables_get_em_node_table_keys_number, em_node_rows)
KT_EXPORT_TABLE(keytables_get_location_table, keytables_get_location_keys_number, location_rows)
KT_EXPORT_TABLE(keytables_get_platform_table, keytables_get_platform_keys_number, platform_rows)
KT_EXPORT_TABLE(get_EmVantorixTable, get_Num_EmVantorixTable, em_vantorix_rows)
KT_EXPORT_TABLE(get_EmSubmitTable, get_Num_EmSubmitTable, em_submit_rows)
KT_EXPORT_TABLE(get_EmActiveTable, get_Num_EmActiveTable, em_active_rows)
KT_EXPORT_TABLE(get_EmArchiveTable, get_Num_EmArchiveTable, em_archive_rows)
KT_EXPORT_TABLE(get_EmZlaneTable, get_Num_EmZlaneTable, em_zlane_rows)
KT_EXPORT_TABLE(get_EmDriveMapTable, get_Num_EmDriveMapTable, em_drive_map_rows)
KT_EXPORT_TABLE(get_EmSchedulerTable, get_Num_EmSchedulerTable, em_scheduler_rows)
KT_EXPORT_TABLE(filesyncer_cf_table, filesyncer_cf_keys_number, filesyncer_rows)
}
