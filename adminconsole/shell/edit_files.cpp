#include "shell/edit_files.h"

#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"

namespace {

constexpr const char* kUtilities = "Utilities";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;

void TraceFailedCall(const char* call, int line) {
    new_dbg_str(kConsoleTraceMask, "\n%s GUI call failed.\nFile: %s, Line: %d, Description: %s\n\n",
                call, __FILE__, line, err_get_error_msg());
}

BOOL LoadText(const CString& path, wxTextCtrl& control) {
    CString text;
    if (!StreamToString(path, text)) {
        TraceFailedCall("StreamToString(filename, str)", __LINE__);
        return FALSE;
    }
    control.SetValue(text);
    return TRUE;
}

// Every line end as carriage return and line feed: a lone line feed or a
// lone carriage return becomes the pair, a pair stays one.
CString WithWindowsLineEnds(const CString& text) {
    CString out;
    out.reserve(text.length() + text.length() / 16);
    for (size_t i = 0; i < text.length(); ++i) {
        wxUniChar c = text[i];
        if (c == '\r') {
            out << "\r\n";
            if (i + 1 < text.length() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out << "\r\n";
        } else {
            out << c;
        }
    }
    return out;
}

// The parameter check's entries: an empty assertion and the argument.
void RecordBadParameter(const char* function, const char* parameter, int line) {
    SetGuiAssertError(__FILE__, line, CString());
    err_add_error(ERR_GEN_PARAMS, function, parameter);
}

// `function` names the caller in the error entries; a missing control is
// shown only for a rich edit box.
BOOL SaveText(wxTextCtrl* control, const CString& path, const char* function, bool rich) {
    if (control == nullptr) {
        if (!rich) {
            new_dbg_str(kConsoleTraceMask, "replicationutil:: ctrl is NULL\n");
            return FALSE;
        }
        RecordBadParameter(function, "richedit_ctrl", __LINE__);
        CheckError(nullptr, "MFC rich-edit-control problem", kUtilities, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    if (path.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil:: file name is empty\n");
        RecordBadParameter(function, "filename", __LINE__);
        CheckError(nullptr, "Error - log file name is empty", kUtilities, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    if (!StringToStream(path, WithWindowsLineEnds(control->GetValue()))) {
        TraceFailedCall("StringToStream(text, filename)", __LINE__);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL StreamToRichEdit(const CString& path, wxTextCtrl& control) {
    return LoadText(path, control);
}

BOOL StreamToEdit(const CString& path, wxTextCtrl& control) {
    return LoadText(path, control);
}

BOOL RichEditToStream(wxTextCtrl* control, const CString& path) {
    return SaveText(control, path, "RichEditToStream", true);
}

BOOL EditToStream(wxTextCtrl* control, const CString& path) {
    return SaveText(control, path, "EditToStream", false);
}

BOOL SetInitDirectory(wxFileDialog& dialog, CString& path) {
    CString dir = path;
    do {
        dir = GetPrevDir(dir, "/");
    } while (!dir.empty() && !GuiFileExist(dir));
    if (!dir.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil::SetInitDirectory() - file/dir %s exist\n",
                    CStringToUTF8(dir).c_str());
        path = dir;
        dialog.SetDirectory(path);
    }
    new_dbg_str(kConsoleTraceMask, "replicationutil::SetInitDirectory() - init dir is [%s]\n",
                CStringToUTF8(path).c_str());
    return TRUE;
}
