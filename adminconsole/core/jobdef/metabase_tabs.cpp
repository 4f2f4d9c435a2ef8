/*
 * Moves the IIS metabase tabs' settings between a job's configuration handle and the values the
 * tabs edit. Reads take the keys through a KeyReader chain and then shape the string lists into
 * rows; writes drop empty rows and turn the rest back into string lists. Binding strings are cut
 * and joined at colons, while find-and-replace pairs are two parallel lists matched by index.
 * CheckBindings does the same row clean-up as a write, so an index it reports refers to the
 * cleaned rows.
 */
#include "core/jobdef/metabase_tabs.h"

#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "keytables.h"

namespace {

// Cuts at most `cuts` times at ":"; false when a cut is missing, with the
// number of the missing cut.
bool SplitRow(const CString& text, size_t cuts, MetabaseRow& row, size_t* missing) {
    row.clear();
    CString rest = text;
    for (size_t cut = 0; cut < cuts; ++cut) {
        int colon = rest.Find(':');
        if (colon == wxNOT_FOUND) {
            *missing = cut;
            return false;
        }
        row.push_back(rest.Left(static_cast<size_t>(colon)));
        rest = rest.Mid(static_cast<size_t>(colon) + 1);
    }
    // Whatever follows the last cut stays whole, further colons included: with two cuts "a:80:b:c"
    // gives "a", "80" and "b:c". Empty columns count, so ":80:" gives "", "80" and "".
    row.push_back(rest);
    return true;
}

bool SplitBindings(const CStringArray& stored, size_t cuts, MetabaseRows& rows, CString* why) {
    rows.clear();
    for (const CString& text : stored) {
        MetabaseRow row;
        size_t missing = 0;
        if (!SplitRow(text, cuts, row, &missing)) {
            if (why != nullptr) *why = missing == 0 ? "corrupted data" : "corrupted data #2";
            return false;
        }
        rows.push_back(row);
    }
    return true;
}

}  // namespace

bool SplitServerBindings(const CStringArray& stored, MetabaseRows& rows, CString* why) {
    return SplitBindings(stored, 2, rows, why);
}

bool SplitSslBindings(const CStringArray& stored, MetabaseRows& rows, CString* why) {
    return SplitBindings(stored, 1, rows, why);
}

// The inverse of the split: the columns "", "80" and "" become ":80:". A row of empty columns
// would become bare colons, which is why BindingsValues::Write removes such rows first.
CStringArray JoinBindingRows(const MetabaseRows& rows) {
    CStringArray joined;
    for (const MetabaseRow& row : rows) {
        CString text;
        for (size_t i = 0; i < row.size(); ++i) text << (i == 0 ? "" : ":") << row[i];
        joined.Add(text);
    }
    return joined;
}

// Works in place, so the indexes of later rows move down. A row with no columns at all goes too,
// since the loop finds no filled cell in it.
void RemoveEmptyRows(MetabaseRows& rows) {
    std::erase_if(rows, [](const MetabaseRow& row) {
        for (const CString& cell : row) {
            if (!cell.empty()) return false;
        }
        return true;
    });
}

MetabaseRows PairFindReplace(const CStringArray& from, const CStringArray& to) {
    MetabaseRows rows;
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) rows.push_back({from[i], to[i]});
    return rows;
}

void UnpairFindReplace(const MetabaseRows& rows, CStringArray& from, CStringArray& to) {
    from.clear();
    to.clear();
    // Each row adds one entry to both lists, a missing column as an empty string, so the lists
    // keep equal length and PairFindReplace can match them by index again.
    for (const MetabaseRow& row : rows) {
        from.Add(row.size() > 0 ? row[0] : CString());
        to.Add(row.size() > 1 ? row[1] : CString());
    }
}

// The values fill the struct by position, so both lists must follow its member order.
MetabaseFindReplaceKeys FindReplaceKeysFor(BOOL virtualDirectory) {
    if (virtualDirectory) {
        return {kKeyVirtualDirAutoConversion, kKeyVirtualDirExtraFindReplace,
                kKeyVirtualDirReplaceFrom, kKeyVirtualDirReplaceTo};
    }
    return {kKeyWebSiteAutoConversion, kKeyWebSiteExtraFindReplace, kKeyWebSiteReplaceFrom,
            kKeyWebSiteReplaceTo};
}

bool WebSiteGeneralValues::Read(conf_handle* handle) {
    return KeyReader{handle}
        .Bool(kKeyStartWebSite, startWebSite)
        .Bool(kKeyPreserveWebSiteId, preserveId)
        .Bool(kKeyContinueOnWebSiteIdFailure, continueOnIdFailure)
        .ok;
}

bool WebSiteGeneralValues::Write(conf_handle* handle) const {
    return KeyWriter{handle}
        .Bool(kKeyStartWebSite, startWebSite)
        .Bool(kKeyPreserveWebSiteId, preserveId)
        .Bool(kKeyContinueOnWebSiteIdFailure, continueOnIdFailure)
        .ok;
}

// *why is the only sign of malformed bindings, as the result is still true; it is not touched when
// the strings are well formed, so the caller should pass it in empty. A failed key read returns
// false and keeps the old rows.
bool BindingsValues::Read(conf_handle* handle, bool ssl, CString* why) {
    CStringArray stored;
    KeyReader reader{handle};
    reader.Bool(ssl ? kKeyPreserveSslBindings : kKeyPreserveServerBindings, preserve)
        .Strings(ssl ? kKeySslBindingsList : kKeyServerBindingsList, stored);
    if (!reader.ok) return false;
    // A malformed string keeps the rows before it; the page stays open.
    if (ssl) {
        SplitSslBindings(stored, rows, why);
    } else {
        SplitServerBindings(stored, rows, why);
    }
    return true;
}

bool BindingsValues::Write(conf_handle* handle, bool ssl) {
    RemoveEmptyRows(rows);
    return KeyWriter{handle}
        .Bool(ssl ? kKeyPreserveSslBindings : kKeyPreserveServerBindings, preserve)
        .Strings(ssl ? kKeySslBindingsList : kKeyServerBindingsList, JoinBindingRows(rows))
        .ok;
}

bool FindReplaceValues::Read(conf_handle* handle, BOOL virtualDirectory) {
    const MetabaseFindReplaceKeys keys = FindReplaceKeysFor(virtualDirectory);
    CStringArray from;
    CStringArray to;
    KeyReader reader{handle};
    reader.Bool(keys.extraFindReplace, extraFindReplace)
        .Bool(keys.autoConversion, autoConversion)
        .Strings(keys.replaceFrom, from)
        .Strings(keys.replaceTo, to);
    if (!reader.ok) return false;
    rows = PairFindReplace(from, to);
    return true;
}

bool FindReplaceValues::Write(conf_handle* handle, BOOL virtualDirectory) {
    const MetabaseFindReplaceKeys keys = FindReplaceKeysFor(virtualDirectory);
    // Has to come before the two lists are built, or a row with both columns empty would be stored
    // as an empty pair. A row with just one column filled stays.
    RemoveEmptyRows(rows);
    CStringArray from;
    CStringArray to;
    UnpairFindReplace(rows, from, to);
    return KeyWriter{handle}
        .Bool(keys.extraFindReplace, extraFindReplace)
        .Bool(keys.autoConversion, autoConversion)
        .Strings(keys.replaceFrom, from)
        .Strings(keys.replaceTo, to)
        .ok;
}

bool AppPoolValues::Read(conf_handle* handle) {
    return KeyReader{handle}
        .Bool(kKeyRestartIisAfterAppPool, restartIis)
        .Bool(kKeyStartAppPool, startAppPool)
        .ok;
}

bool AppPoolValues::Write(conf_handle* handle) const {
    return KeyWriter{handle}
        .Bool(kKeyRestartIisAfterAppPool, restartIis)
        .Bool(kKeyStartAppPool, startAppPool)
        .ok;
}

BindingsVerdict CheckBindings(BindingsValues& values, bool ssl, size_t* rejected) {
    RemoveEmptyRows(values.rows);
    if (values.preserve) return BindingsVerdict::kAccepted;
    if (values.rows.empty())
        return ssl ? BindingsVerdict::kAccepted : BindingsVerdict::kNeedEntries;
    const CStringArray lines = JoinBindingRows(values.rows);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The line is the joined text that a write would store, so the check judges the stored
        // form and not the separate columns.
        CStringToUTF8 line(lines[i]);
        const int valid = ssl ? keytables_iis_metabase_validate_ssl_bindings(line.c_str())
                              : keytables_iis_metabase_validate_server_bindings(line.c_str());
        if (!valid) {
            // For the rows good, empty, bad, the clean-up leaves two and the bad one is reported
            // as 1, not 2.
            if (rejected != nullptr) *rejected = i;
            return BindingsVerdict::kRejected;
        }
    }
    return BindingsVerdict::kAccepted;
}
