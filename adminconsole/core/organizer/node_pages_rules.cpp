// The host pages' rules without a display: see node_pages_rules.h.
#include "core/organizer/node_pages_rules.h"

#include <algorithm>
#include <set>
#include <string>

#include "baselib/nt_security.h"
#include "core/organizer/rules.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"

namespace {

// One line of text, decoded; false when its bytes are not UTF-8.
bool DecodeLine(std::string_view bytes, CString& line) {
    // An empty result from bytes that were not empty is the sign of a failed conversion; an empty
    // line is valid and passes as empty text.
    line = CString::FromUTF8(bytes.data(), bytes.size());
    return bytes.empty() || !line.empty();
}

// Cuts any mix of carriage returns, line feeds and blanks from the end, so "abc \r" gives "abc".
// Leading blanks and tabs stay.
std::string_view CutTrailing(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    return line;
}

// The next line of `rest` (without its line feed); false at the end.
bool NextLine(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) return false;
    // A last line without a line feed is still returned whole, since the search then gives npos. A
    // line feed at the very end adds no further empty line: "a\n" is one line, "a\n\n" is two.
    std::size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return true;
}

void StoreInquireLine(int number, const CString& text, InquireAnswer& answer) {
    switch (number) {
        case 1:
            answer.osText = text;
            break;
        case 2:
            answer.rootDir = text;
            // Only one backslash goes, so "C:\" is kept as "C:".
            if (answer.rootDir.EndsWith("\\")) answer.rootDir.RemoveLast();
            break;
        case 3:
            answer.version = text;
            break;
        case 4:
            answer.osName = InquireOsName(text);
            break;
        case 5:
            answer.line5 = text;
            break;
        case 6:
            answer.osDetail = text;
            break;
        case 7:
            answer.j5RootDir = text;
            break;
        default:
            break;
    }
}

// Keys by which LoadSchedulerSettings and StoreSchedulerSettings address the handle's fields. The
// last two are accessed as booleans, and only for hosts that pass kSchedActionsVersion.
constexpr int kSuccessPurge = 106;
constexpr int kErrorPurge = 104;
constexpr int kAbortPurge = 103;
constexpr int kArchiveScan = 101;
constexpr int kActiveScan = 51;
constexpr int kMaxRunningJobs = 53;
constexpr int kSubmitScan = 31;
constexpr int kStopAllJobs = 56;
constexpr int kAllowNewProcesses = 17;

}  // namespace

// Each line is stored as soon as it is decoded, so a failure leaves the earlier ones in the
// answer. Lines past the seventh are not stored but still go through the checks for emptiness and
// UTF-8.
InquireParse ParseInquireAnswer(std::string_view bytes, InquireAnswer& answer) {
    int count = 0;
    bool skippedEmpty = false;
    std::string_view rest = bytes;
    std::string_view raw;
    while (NextLine(rest, raw)) {
        ++count;
        std::string_view cut = CutTrailing(raw);
        if (cut.empty()) {
            if (count != 1 || skippedEmpty) return InquireParse::kEmptyLine;
            skippedEmpty = true;
            count = 0;
            continue;
        }
        CString text;
        if (!DecodeLine(cut, text)) return InquireParse::kNotUtf8;
        StoreInquireLine(count, text, answer);
    }
    return count < 7 ? InquireParse::kTooFewLines : InquireParse::kOk;
}

CString InquireOsName(const CString& code) {
    if (code.empty()) return "N.A.";
    // Only the first character decides, so "4" and "45" both give "Unix".
    switch (static_cast<wxChar>(code[0])) {
        case '2':
            return "Windows NT4";
        case '3':
            return "Windows 2000/XP";
        case '4':
        case '5':
            return "Unix";
        default:
            return "N.A.";
    }
}

CString InquireHostType(const InquireAnswer& answer, bool unixHost,
                        const CString& consoleOsDescription) {
    if (unixHost) return CString::Format("%s - %s", answer.osName, answer.osDetail);
    return consoleOsDescription.empty() ? answer.osName : consoleOsDescription;
}

// The skipped index lets an entry be checked against the others without matching itself, for
// instance when only the case of its name changes.
bool HostListHolds(const std::vector<CString>& names, int skip, const CString& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (static_cast<int>(i) != skip && names[i].CmpNoCase(name) == 0) return true;
    }
    return false;
}

CString NextNewHostName(const std::vector<CString>& names) {
    // Lowered once: the list may hold thousands of names.
    std::set<CString> taken;
    for (const CString& name : names) taken.insert(name.Lower());
    // The callback answers 1 for free and 0 for taken, never a negative value, so the search runs
    // until a name is free or the numbers are used up. With "new host" and "New Host0" in the list
    // the result is "New Host1".
    return FirstFreeName(kNewHostName, kHostNameNumbers,
                         [&](const CString& name) { return taken.count(name.Lower()) ? 0 : 1; });
}

bool IsValidHostListName(const CString& name) {
    // HostListBytes writes one name per line, so a line end inside a name would split it into two
    // hosts.
    if (name.empty() || name.find_first_of("\r\n") != CString::npos) return false;
    CStringToUTF8 utf8(name);
    return utf8.c_str() != nullptr && gf_is_windows_filename_valid(utf8.c_str()) != 0;
}

HostImport ReadHostImport(std::string_view bytes) {
    HostImport import;
    // Checked before any line is read, so a binary file yields no names at all.
    if (bytes.find('\0') != std::string_view::npos) {
        import.binary = true;
        return import;
    }
    std::string_view rest = bytes;
    std::string_view raw;
    while (NextLine(rest, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        CString name;
        // One undecodable line drops the names gathered so far; the caller gets the whole list or
        // none of it.
        if (!DecodeLine(raw, name)) {
            import.notUtf8 = true;
            import.names.clear();
            return import;
        }
        TrimSpaces(name);
        if (!name.empty()) import.names.push_back(name);
    }
    return import;
}

std::string HostListBytes(const std::vector<CString>& names) {
    std::string bytes;
    for (const CString& name : names) {
        bytes += name.utf8_string();
        bytes += '\n';
    }
    return bytes;
}

int MoveHostUp(std::vector<CString>& names, int index) {
    // The first entry cannot move up. The index returned is where the name now stands, so a
    // selection can follow it.
    if (index < 1 || index >= static_cast<int>(names.size())) return -1;
    std::swap(names[index - 1], names[index]);
    return index - 1;
}

int MoveHostDown(std::vector<CString>& names, int index) {
    if (index < 0 || index + 1 >= static_cast<int>(names.size())) return -1;
    std::swap(names[index], names[index + 1]);
    return index + 1;
}

// The small tolerance lets a version that floating-point arithmetic left a hair below the gate
// still pass, while the gates' steps of 0.001 stay distinct: 2.013 does not reach 2.014.
bool VersionAtLeast(double version, double gate) {
    return version + 1e-9 >= gate;
}

bool PurgeRowMinutes(const PurgeRow& row, int32_t& minutes) {
    if (row.never) {
        minutes = -1;
        return true;
    }
    if (row.days < 0 || row.hours < 0 || row.minutes < 0) return false;
    // The sum is made in 64 bits because the days alone can pass the int range once multiplied by
    // 1440. One day, 2 hours and 3 minutes give 1440 + 120 + 3 = 1563. On a refusal the output is
    // left untouched.
    int64_t total = int64_t{row.days} * 1440 + int64_t{row.hours} * 60 + row.minutes;
    if (total > kSchedFieldMax) return false;
    minutes = static_cast<int32_t>(total);
    return true;
}

// The inverse of PurgeRowMinutes: 1563 becomes 1 day, 2 hours and 3 minutes. For -1 and 0 the
// three parts keep their previous values, and only the never flag changes.
void ApplyPurgeValue(int32_t value, PurgeRow& row) {
    if (value == -1) {
        row.never = 1;
        return;
    }
    row.never = 0;
    if (value == 0) return;
    int64_t total = value;
    row.days = static_cast<int>(total / 1440);
    row.hours = static_cast<int>(total % 1440 / 60);
    row.minutes = static_cast<int>(total % 60);
}

int LoadSchedulerSettings(conf_handle* handle, double version, SchedulerSettings& settings) {
    // Cleared ahead of the first read, so the never flags are 0 even when the load fails.
    settings.success.never = settings.error.never = settings.abort.never = 0;
    int32_t purge[3] = {};
    int32_t plain[4] = {};
    const int purgeKeys[3] = {kSuccessPurge, kErrorPurge, kAbortPurge};
    const int plainKeys[4] = {kArchiveScan, kActiveScan, kMaxRunningJobs, kSubmitScan};
    for (int i = 0; i < 3; ++i) {
        if (!conf_get_int_field_by_const(handle, purgeKeys[i], &purge[i])) return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (!conf_get_int_field_by_const(handle, plainKeys[i], &plain[i])) return 0;
    }
    // The plain values are stored before the action fields are read, the purge times only after
    // them. A failure at an action field thus leaves new scan values beside the old purge parts.
    settings.archiveScan = plain[0];
    settings.activeScan = plain[1];
    settings.maxJobs = plain[2];
    settings.submitScan = plain[3];
    // For an older host the two action settings keep whatever the caller had in them.
    if (VersionAtLeast(version, kSchedActionsVersion)) {
        int32_t stop = 0;
        int32_t allow = 1;
        if (!conf_get_bool_field_by_const(handle, kStopAllJobs, &stop) ||
            !conf_get_bool_field_by_const(handle, kAllowNewProcesses, &allow))
            return 0;
        settings.holdAllJobs = stop ? 1 : 0;
        // The file holds permission and the page shows prevention, so the value is inverted here
        // and again in StoreSchedulerSettings: a stored 0 shows as 1.
        settings.preventNewProcesses = allow ? 0 : 1;
    }
    ApplyPurgeValue(purge[0], settings.success);
    ApplyPurgeValue(purge[1], settings.error);
    ApplyPurgeValue(purge[2], settings.abort);
    return 1;
}

// Fields are set one at a time with no rollback; after a return of 0 the handle may hold part of
// the new settings.
int StoreSchedulerSettings(conf_handle* handle, double version, const SchedulerSettings& settings) {
    const PurgeRow* rows[3] = {&settings.success, &settings.error, &settings.abort};
    const int purgeKeys[3] = {kSuccessPurge, kErrorPurge, kAbortPurge};
    for (int i = 0; i < 3; ++i) {
        int32_t minutes = 0;
        if (!PurgeRowMinutes(*rows[i], minutes)) return 0;
        if (!conf_set_int_field_by_const(handle, purgeKeys[i], minutes)) return 0;
    }
    if (!conf_set_int_field_by_const(handle, kArchiveScan, settings.archiveScan) ||
        !conf_set_int_field_by_const(handle, kActiveScan, settings.activeScan) ||
        !conf_set_int_field_by_const(handle, kMaxRunningJobs, settings.maxJobs) ||
        !conf_set_int_field_by_const(handle, kSubmitScan, settings.submitScan))
        return 0;
    // An older host counts as success here, with its two action fields left alone.
    if (!VersionAtLeast(version, kSchedActionsVersion)) return 1;
    if (!conf_set_bool_field_by_const(handle, kStopAllJobs, settings.holdAllJobs ? 1 : 0) ||
        !conf_set_bool_field_by_const(handle, kAllowNewProcesses,
                                      settings.preventNewProcesses ? 0 : 1))
        return 0;
    return 1;
}

SchedActionTexts SchedulerActionTexts(int flags, double version) {
    SchedActionTexts texts;
    const bool j5 = (flags & (kComponentJ5Console | kComponentJ5Center | kComponentJ5Edge)) != 0;
    if (VersionAtLeast(version, kSchedActionsVersion)) {
        // Edge is tested first, so a host with both Edge and Satellite gets the Edge text.
        if (flags & kComponentJ5Edge) {
            texts.preventText = "Prevent new Edge processes";
        } else if (flags & kComponentSatellite) {
            texts.preventText = "Prevent new Satellite processes";
        } else {
            // With neither Edge nor Satellite the box is disabled. A J5 Console or Center leaves
            // the text empty, which keeps the template's.
            if (!(flags & (kComponentJ5Console | kComponentJ5Center)))
                texts.preventText = "Prevent new Satellite processes";
            texts.preventEnabled = false;
        }
        return texts;
    }
    // Below the gate both boxes are disabled, and any J5 component leaves the text empty.
    if (!j5) texts.preventText = "Enable new Satellite processes";
    texts.preventEnabled = false;
    texts.holdEnabled = false;
    return texts;
}

bool GroupAdminPrivEnabled(bool hostAdmin, double version) {
    return hostAdmin && VersionAtLeast(version, kGroupAdminPrivVersion);
}

int GroupAdminPrivChecked(const CString& value) {
    // The comparison is with the exact text, so "01" or "true" leaves the box unchecked.
    return value == "1" ? 1 : 0;
}
