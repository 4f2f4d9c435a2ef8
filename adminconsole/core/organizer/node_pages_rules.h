// The rules of a host's property pages that need no display and no host:
// the inquiry answer the Information page reads, the host list's
// operations, and the scheduler settings as they sit in a host's
// server.conf (purge times, the version gates, the action texts).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// ---- The inquiry answer ------------------------------------------------

// The seven answer lines the Information page uses, as far as they were
// read (a failed parse keeps what it stored before the failure).
struct InquireAnswer {
    CString osText;     // line 1, not shown
    CString rootDir;    // line 2, one trailing "\" removed
    CString version;    // line 3, not used
    CString osName;     // from line 4's first character
    CString line5;      // kept, not shown
    CString osDetail;   // line 6
    CString j5RootDir;  // line 7
};

enum class InquireParse {
    kOk,
    kEmptyLine,    // an empty line other than one leading one
    kTooFewLines,  // fewer than seven lines
    kNotUtf8,      // a line that is not UTF-8
};

// Parses the whole answer as data: lines end at a line feed, whatever
// their length; trailing carriage returns, line feeds and blanks are cut.
// One empty line in front is skipped; lines after the seventh are ignored.
ADMINCONSOLE_API InquireParse ParseInquireAnswer(std::string_view bytes, InquireAnswer& answer);
// "Windows NT4", "Windows 2000/XP", "Unix" or "N.A." by the code's first
// character.
ADMINCONSOLE_API CString InquireOsName(const CString& code);
// A Unix host: "<OS name> - <detail>"; another: the console's own
// connection's OS description, or the OS name when that is empty.
ADMINCONSOLE_API CString InquireHostType(const InquireAnswer& answer, bool unixHost,
                                         const CString& consoleOsDescription);

// ---- The host list -------------------------------------------------------

// TRUE when a name other than the one at `skip` equals `name` without
// regard to case (skip -1 compares all).
ADMINCONSOLE_API bool HostListHolds(const std::vector<CString>& names, int skip,
                                    const CString& name);
// "New Host", else the first free "New Host0" .. "New Host9999"; empty
// when every one is taken.
ADMINCONSOLE_API CString NextNewHostName(const std::vector<CString>& names);
// A host name a hosts file line can carry: not empty, none of the
// characters Windows file names forbid, no line end.
ADMINCONSOLE_API bool IsValidHostListName(const CString& name);

// One import file read: its names trimmed with blank lines skipped;
// `binary` when the file holds a NUL byte (it is then refused whole).
struct HostImport {
    std::vector<CString> names;
    bool binary = false;
    bool notUtf8 = false;
};
ADMINCONSOLE_API HostImport ReadHostImport(std::string_view bytes);
// The hosts file's and the export's bytes: each name in UTF-8 and a line
// feed, in list order.
ADMINCONSOLE_API std::string HostListBytes(const std::vector<CString>& names);
// Moves the name at `index` one place up or down; the name's new index,
// or -1 when it cannot move.
ADMINCONSOLE_API int MoveHostUp(std::vector<CString>& names, int index);
ADMINCONSOLE_API int MoveHostDown(std::vector<CString>& names, int index);

// ---- Scheduler settings ----------------------------------------------------

// The largest value a scan, count or purge field takes.
inline constexpr int32_t kSchedFieldMax = 2147483646;

// One purge row: "Never Purge" or days, hours and minutes.
struct PurgeRow {
    int never = 0;
    int days = 0;
    int hours = 0;
    int minutes = 0;
};

struct SchedulerSettings {
    PurgeRow success;
    PurgeRow error;
    PurgeRow abort;
    int archiveScan = 0;
    int activeScan = 0;
    int maxJobs = 0;
    int submitScan = 0;
    int holdAllJobs = 0;
    int preventNewProcesses = 0;
};

// Host versions from which the page reads and writes more.
inline constexpr double kSchedActionsVersion = 2.014;
inline constexpr double kGroupAdminPrivVersion = 2.021;
ADMINCONSOLE_API bool VersionAtLeast(double version, double gate);

// The row's purge time in minutes computed without overflow: -1 for
// "Never Purge"; false when the total passes kSchedFieldMax or a part is
// negative.
ADMINCONSOLE_API bool PurgeRowMinutes(const PurgeRow& row, int32_t& minutes);
// A stored purge time into the row: -1 "Never Purge", 0 "Purge After"
// with the fields kept, any other value split into days, hours, minutes.
ADMINCONSOLE_API void ApplyPurgeValue(int32_t value, PurgeRow& row);

// The handle's scheduler fields into the settings (the version gates the
// two action fields). 1, or 0 when a field cannot be read (the settings
// read before it are kept).
ADMINCONSOLE_API int LoadSchedulerSettings(conf_handle* handle, double version,
                                           SchedulerSettings& settings);
// The settings into the handle, in the page's order; 0 at the first
// failing field or a purge time that does not fit.
ADMINCONSOLE_API int StoreSchedulerSettings(conf_handle* handle, double version,
                                            const SchedulerSettings& settings);

// The second action box: its text (empty keeps the template's) and
// whether it is enabled, by component flags and host version.
struct SchedActionTexts {
    CString preventText;
    bool preventEnabled = true;
    bool holdEnabled = true;
};
ADMINCONSOLE_API SchedActionTexts SchedulerActionTexts(int componentFlags, double version);
// "Allow Local Admin to view all jobs" is enabled for an administrator of
// a host of 2.021 or newer.
ADMINCONSOLE_API bool GroupAdminPrivEnabled(bool hostAdmin, double version);
// GroupAdminPriv's text as the box's state: checked only for "1".
ADMINCONSOLE_API int GroupAdminPrivChecked(const CString& value);
