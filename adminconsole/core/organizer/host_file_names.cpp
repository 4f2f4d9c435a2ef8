#include "core/organizer/host_file_names.h"

namespace {
bool IsKept(wxUniChar c) {
    if (!c.IsAscii()) return false;
    char ascii = static_cast<char>(c.GetValue());
    return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') ||
           (ascii >= '0' && ascii <= '9') || ascii == '.' || ascii == '-' || ascii == '_';
}
}  // namespace

CString FileNamePart(const CString& text) {
    CString part;
    bool onlyDots = true;
    for (wxUniChar c : text) {
        part += IsKept(c) ? c : wxUniChar('_');
        if (c != '.') onlyDots = false;
    }
    if (onlyDots) part = CString(part.length(), '_');
    return part;
}
