// The data of the IIS metabase job tabs, without the toolkit: which job-file
// keys each tab reads and writes, the stored binding strings against the
// rows the lists show, the find-and-replace pairs and the checks made
// before a job is saved.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// Job-file keys of the "IIS Metabase Replication" section.
enum MetabaseTabKey : int32_t {
    kKeyStartWebSite = 1330,
    kKeyPreserveWebSiteId = 1331,
    kKeyContinueOnWebSiteIdFailure = 1332,
    kKeyPreserveServerBindings = 1333,
    kKeyServerBindingsList = 1334,
    kKeyPreserveSslBindings = 1335,
    kKeySslBindingsList = 1336,
    kKeyWebSiteAutoConversion = 1337,
    kKeyWebSiteExtraFindReplace = 1338,
    kKeyWebSiteReplaceFrom = 1339,
    kKeyWebSiteReplaceTo = 1340,
    kKeyVirtualDirAutoConversion = 1343,
    kKeyVirtualDirExtraFindReplace = 1344,
    kKeyVirtualDirReplaceFrom = 1345,
    kKeyVirtualDirReplaceTo = 1346,
    kKeyStartAppPool = 1351,
    kKeyRestartIisAfterAppPool = 1352,
};

// A list row: the columns as the list shows them.
using MetabaseRow = std::vector<CString>;
using MetabaseRows = std::vector<MetabaseRow>;

// Stored "address:port:host header" strings into three-column rows. A string
// without a first ":" ("corrupted data") or a second one ("corrupted data
// #2") stops the fill; the rows before it stay and *why says which.
ADMINCONSOLE_API bool SplitServerBindings(const CStringArray& stored, MetabaseRows& rows,
                                          CString* why = nullptr);
// "address:port" strings into two-column rows, split at the first ":".
ADMINCONSOLE_API bool SplitSslBindings(const CStringArray& stored, MetabaseRows& rows,
                                       CString* why = nullptr);
// Each row's columns joined by ":".
ADMINCONSOLE_API CStringArray JoinBindingRows(const MetabaseRows& rows);
// Rows whose every column is empty go.
ADMINCONSOLE_API void RemoveEmptyRows(MetabaseRows& rows);

// Row i pairs from[i] with to[i]; the rows stop at the shorter list.
ADMINCONSOLE_API MetabaseRows PairFindReplace(const CStringArray& from, const CStringArray& to);
// The "Find What" and "Replace With" columns back into the two lists; a row
// with an empty "Find What" is kept.
ADMINCONSOLE_API void UnpairFindReplace(const MetabaseRows& rows, CStringArray& from,
                                        CStringArray& to);

struct MetabaseFindReplaceKeys {
    int32_t autoConversion;
    int32_t extraFindReplace;
    int32_t replaceFrom;
    int32_t replaceTo;
};
// A virtual directory's tab has its own four keys; a web site's the others.
ADMINCONSOLE_API MetabaseFindReplaceKeys FindReplaceKeysFor(BOOL virtualDirectory);

struct ADMINCONSOLE_API WebSiteGeneralValues {
    int startWebSite = TRUE;
    int preserveId = FALSE;
    int continueOnIdFailure = FALSE;
    bool Read(conf_handle* handle);
    bool Write(conf_handle* handle) const;
};

struct ADMINCONSOLE_API BindingsValues {
    int preserve = TRUE;
    MetabaseRows rows;
    // Server bindings (three columns) or SSL bindings (two).
    bool Read(conf_handle* handle, bool ssl, CString* why = nullptr);
    bool Write(conf_handle* handle, bool ssl);
};

struct ADMINCONSOLE_API FindReplaceValues {
    int autoConversion = TRUE;
    int extraFindReplace = FALSE;
    MetabaseRows rows;
    bool Read(conf_handle* handle, BOOL virtualDirectory);
    bool Write(conf_handle* handle, BOOL virtualDirectory);
};

struct ADMINCONSOLE_API AppPoolValues {
    int restartIis = FALSE;  // no control shows it, but it is read and written
    int startAppPool = TRUE;
    bool Read(conf_handle* handle);
    bool Write(conf_handle* handle) const;
};

enum class BindingsVerdict { kAccepted, kNeedEntries, kRejected };
// Before a save, with empty rows removed: preserved bindings are not
// checked; otherwise server bindings need at least one row and every row
// must pass the key tables' check (SSL bindings may be empty). *rejected is
// the first refused row.
ADMINCONSOLE_API BindingsVerdict CheckBindings(BindingsValues& values, bool ssl,
                                               size_t* rejected = nullptr);
