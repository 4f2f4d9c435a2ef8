#include "shell/version_numbers.h"

#include <charconv>
#include <cstring>
#include <string>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"

namespace {

// Far below a thousandth and far above the error of a sum of thousandths.
constexpr double kVersionTolerance = 1e-9;

// The number with that many decimals, '.' whatever the locale.
std::string FixedText(double value, int decimals) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace

double GetVersion(int fraction, int whole) {
    double version = whole + fraction * 0.001;
    new_dbg_str(kConsoleTraceMask, "replicationutil::GetVersion() version is [%s]\n",
                FixedText(version, 6).c_str());
    return version;
}

double GetVersion(const CString& text) {
    CStringToUTF8 utf8(text);
    const char* begin = utf8.c_str() != nullptr ? utf8.c_str() : "";
    new_dbg_str(kConsoleTraceMask, "replicationutil::->GetVersion() STRING version is [%s]\n",
                begin);
    const char* end = begin + std::strlen(begin);
    const char* at = begin;
    while (at < end && (*at == ' ' || (*at >= '\t' && *at <= '\r'))) ++at;
    if (at < end && *at == '+') ++at;
    double version = 0;
    if (std::from_chars(at, end, version, std::chars_format::general).ec != std::errc()) {
        version = 0;
    }
    new_dbg_str(kConsoleTraceMask, "replicationutil::GetVersion() STRING atof is [%s]\n",
                FixedText(version, 6).c_str());
    return version;
}

CString GetVersionString(int fraction, int whole) {
    return GetVersionString(GetVersion(fraction, whole));
}

CString GetVersionString(double version) {
    std::string text = FixedText(version, 3);
    new_dbg_str(kConsoleTraceMask, "replicationutil::GetVersionString() version is [%s]\n",
                text.c_str());
    return CStringU(text.c_str());
}

bool IsVersionAtLeast(double centerVersion, double required) {
    return centerVersion + kVersionTolerance >= required;
}

BOOL GuiCheckControllerVersion(std::optional<double> centerVersion, double required,
                               const CString& text, const CString& caption, wxWindow* parent) {
    new_dbg_str(kConsoleTraceMask, "->replicationutil::GuiCheckControllerVersion() \n");
    if (!centerVersion || IsVersionAtLeast(*centerVersion, required)) {
        new_dbg_str(kConsoleTraceMask, "<-replicationutil::GuiCheckControllerVersion() \n");
        return TRUE;
    }
    CheckError(parent, text, caption, FALSE, MB_OK | MB_ICONERROR, FALSE);
    return FALSE;
}
