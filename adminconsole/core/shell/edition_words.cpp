#include "core/shell/edition_words.h"

#include "baselib/debug.h"
#include "core/shell/console_globals.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "keytables.h"

namespace {

constexpr EditionWord kNvoWords[] = {
    {"Center", "Organizer"},    {"center", "organizer"}, {"an Edge", "a Satellite"},
    {"an edge", "a satellite"}, {"Edge", "Satellite"},   {"edge", "satellite"},
};

constexpr EditionWord kQmtWords[] = {
    {"J-5", "QMT"},
    {"Distribution", "Replication"},
    {"distribution", "replication"},
    {"distribute", "replicate"},
    {"Distribute", "Replicate"},
    {"distributed", "replicated"},
    {"Distributed", "Replicated"},
    {"distributing", "replicating"},
    {"Distributing", "Replicating"},
    {"Center", "Controller"},
    {"center", "controller"},
    {"an Edge", "a Satellite"},
    {"an edge", "a satellite"},
    {"Edge", "Satellite"},
    {"edge", "satellite"},
};

constexpr const char* kUnknownEdition = "Unknown Application Type";

CString HelpBook(const char* directory, const char* name) {
    CString path = CStringU(directory != nullptr ? directory : "");
    if (!path.empty() && !path.EndsWith("/")) path += "/";
    return path + name;
}

}  // namespace

std::span<const EditionWord> EditionWordTable() {
    if (IsNVOConsole()) return kNvoWords;
    return kQmtWords;
}

CString ReplaceTextJ5ToQMT(const CString& text, BOOL force) {
    if (text.empty() || (IsJ5Console() && !force)) return text;
    CString result = text;
    for (const EditionWord& word : EditionWordTable()) {
        result.Replace(CStringU(word.from), CStringU(word.to));
    }
    if (result != text) {
        new_dbg_str(kConsoleTraceMask, "ReplaceTextJ5ToQMT: <%s> -> <%s>\n",
                    CStringToUTF8(text).c_str(), CStringToUTF8(result).c_str());
    }
    return result;
}

CString GetProductName() {
    switch (GetAppType()) {
        case kEditionQMT:
            return "QMT";
        case kEditionNVO:
            return "NVO";
        case kEditionJ5:
            return "J-5";
        default:
            return kUnknownEdition;
    }
}

CString GetEditionRegistryKey() {
    switch (GetAppType()) {
        case kEditionQMT:
            return "SOFTWARE\\Vantorix";
        case kEditionNVO:
            return "SOFTWARE\\Vantorix\\NVO";
        case kEditionJ5:
            return "SOFTWARE\\Vantorix\\J5";
        default:
            return CString();
    }
}

CString GetHelpFileName() {
    switch (GetAppType()) {
        case kEditionQMT:
            return HelpBook(keytables_get_docs_dir(), "QMT.htb");
        case kEditionNVO:
            return HelpBook(keytables_get_nvo_docs_dir(), "NVO.htb");
        case kEditionJ5:
            return HelpBook(keytables_get_j5_console_dir(), "J-5.htb");
        default:
            return kUnknownEdition;
    }
}

bool IsEditionTraceEnabled() {
    // An unset switch is the usual case: its registry entries would crowd
    // out the one entry of the failed check being reported.
    ErrorStackKeeper keep;
    return (IsJ5Console() ? keytables_j5_trace_enabled() : keytables_trace_enabled()) != 0;
}
