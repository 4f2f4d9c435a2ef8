#include "core/jobdef/file_spec_rows.h"

#include <cstdlib>
#include <cstring>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"

namespace {

bool IsWild(const CString& part) {
    return part.find_first_of(L"?*") != CString::npos;
}

// A record of the row; NULL when memory runs out (the record is freed).
api_filter_spec* RecordOf(const FileSpecRow& row) {
    auto* record = static_cast<api_filter_spec*>(std::calloc(1, sizeof(api_filter_spec)));
    if (record == nullptr) return nullptr;
    record->non_recursive = strdup(row.nonRecursive.utf8_string().c_str());
    record->recursive = strdup(row.recursive.utf8_string().c_str());
    if (record->non_recursive == nullptr || record->recursive == nullptr) {
        std::free(record->non_recursive);
        std::free(record->recursive);
        std::free(record);
        return nullptr;
    }
    ComboIncludesToInts(row.includes, record->files, record->dirs);
    return record;
}

// A part as the operator sees it. A job file may hold bytes that are no
// UTF-8 (written by hand or by an older tool): they show byte for byte
// rather than as an empty part, so saving never drops the entry. The
// toolkit's decoder takes some such bytes (four-byte forms past the last
// code point) as characters it cannot write back, so a decoding holding
// one counts as none.
bool NotDecoded(const CString& text) {
    for (const wxUniChar c : text) {
        if (c.GetValue() > 0x10FFFF) return true;
    }
    return text.empty();
}

CString PartText(const char* part) {
    if (part == nullptr || *part == '\0') return CString();
    CString text = CString::FromUTF8(part);
    if (NotDecoded(text)) text = CString::From8BitData(part);
    return text;
}

}  // namespace

CString IntsToComboIncludes(int files, int dirs) {
    if (files && !dirs) return kIncludesFiles;
    if (dirs && !files) return kIncludesDirectories;
    return kIncludesAll;
}

BOOL ComboIncludesToInts(const CString& text, int& files, int& dirs) {
    files = 0;
    dirs = 0;
    if (text.CmpNoCase(kIncludesAll) == 0) {
        files = dirs = 1;
    } else if (text.CmpNoCase(kIncludesFiles) == 0) {
        files = 1;
    } else if (text.CmpNoCase(kIncludesDirectories) == 0) {
        dirs = 1;
    } else {
        new_dbg_str(kConsoleTraceMask, "files_listctrl::ComboIncludesToInts() - unknown <%s>\n",
                    CStringToUTF8(text).c_str());
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask,
                "files_listctrl::ComboIncludesToInts() - combo_text <%s> -> files <%d, dirs <%d>\n",
                CStringToUTF8(text).c_str(), files, dirs);
    return TRUE;
}

CString GetFileSpecTooltipFormat(const FileSpecRow& row, const CString& root, wchar_t separator) {
    const CString& n = row.nonRecursive;
    const CString& r = row.recursive;
    if (row.includes.empty() || (n.empty() && r.empty())) return CString();
    CString shownRoot = root.empty() ? CString(L"[Source Directory]") : root;
    CString includes = row.includes;
    if (includes.CmpNoCase(kIncludesAll) == 0)
        includes = CString::Format(L"%s & %s", kIncludesFiles, kIncludesDirectories);
    CString text;
    if (r.empty()) {
        text = CString::Format(
            IsWild(n) ? L"%s matching \"%s\" in \"%s\" only." : L"%s named \"%s\" in \"%s\" only.",
            includes, n, shownRoot);
    } else if (n.empty()) {
        text = CString::Format(IsWild(r) ? L"%s matching \"%s\" in \"%s\" and its subdirectories."
                                         : L"%s named \"%s\" in \"%s\" and its subdirectories.",
                               includes, r, shownRoot);
    } else {
        const wchar_t* verb = IsWild(r) ? L"matching" : L"named";
        const wchar_t* form =
            IsWild(n) ? L"%s %s \"%s\" in directories matching \"%s%c%s\" and their subdirectories."
                      : L"%s %s \"%s\" in \"%s%c%s\" and its subdirectories.";
        text = CString::Format(form, includes, verb, r, shownRoot, separator, n);
    }
    new_dbg_str(kConsoleTraceMask,
                "files_listctrl::GetFileSpecTooltipFormat() - sTooltipFormat is [%s]\n",
                CStringToUTF8(text).c_str());
    return text;
}

BOOL FileSpecRowsFromLists(char* const* nonRecursive, char* const* recursive,
                           std::vector<FileSpecRow>& rows) {
    if (nonRecursive == nullptr || nonRecursive[0] == nullptr) {
        new_dbg_str(kConsoleTraceMask, "files_listctrl:: non rec ML is NULL\n");
        return TRUE;
    }
    if (recursive == nullptr || recursive[0] == nullptr) {
        new_dbg_str(kConsoleTraceMask, "files_listctrl:: rec ML is NULL\n");
        return TRUE;
    }
    api_filter_spec** records = nullptr;
    if (!basic_filter_to_api_filter(nonRecursive, recursive, &records)) return FALSE;
    for (api_filter_spec** record = records; *record != nullptr; ++record) {
        const api_filter_spec& spec = **record;
        new_dbg_str(kConsoleTraceMask, "spec <%s><%s> files = <%d> dirs = <%d>\n",
                    spec.non_recursive, spec.recursive, spec.files, spec.dirs);
        rows.push_back({PartText(spec.non_recursive), PartText(spec.recursive),
                        IntsToComboIncludes(spec.files, spec.dirs)});
    }
    free_api_filter_list(&records);
    return TRUE;
}

BOOL FileSpecListsFromRows(const std::vector<FileSpecRow>& rows, char separator,
                           ml_list* nonRecursive, ml_list* recursive, bool* outOfMemory) {
    bool ignored = false;
    bool& memory = outOfMemory != nullptr ? *outOfMemory : ignored;
    memory = false;
    *nonRecursive = nullptr;
    *recursive = nullptr;
    auto** records =
        static_cast<api_filter_spec**>(std::calloc(rows.size() + 1, sizeof(api_filter_spec*)));
    if (records == nullptr) {
        memory = true;
        return err_add_error(ERR_GEN_MEMORY, "CFilesListCtrl::GetData(ML &non_rec, ML &rec)",
                             __FILE__, __LINE__),
               FALSE;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        records[i] = RecordOf(rows[i]);
        if (records[i] == nullptr) {
            free_api_filter_list(&records);
            memory = true;
            return err_add_error(ERR_GEN_MEMORY, "CFilesListCtrl::GetData(ML &non_rec, ML &rec)",
                                 __FILE__, __LINE__),
                   FALSE;
        }
    }
    new_dbg_str(kConsoleTraceMask,
                "files_listctrl::GetData(ML &non_rec, ML &rec, CHAR_GUI dir_sep)() - after loop\n");
    BOOL written = api_filter_to_basic_filter(records, nonRecursive, recursive,
                                              separator != 0 ? separator : '\\')
                       ? TRUE
                       : FALSE;
    free_api_filter_list(&records);
    if (!written) {
        ml_free(*nonRecursive);
        ml_free(*recursive);
        *nonRecursive = nullptr;
        *recursive = nullptr;
    }
    return written;
}

void OldFormSpecifications(const CStringArray& rows, CStringArray& specifications) {
    specifications.clear();
    for (const CString& row : rows) {
        CString trimmed = row;
        trimmed.Trim(true).Trim(false);
        if (!trimmed.empty()) specifications.push_back(row);
    }
}
