#include "controls/richeditctrlgs.h"

#include <wx/file.h>
#include <wx/filename.h>

#include <cerrno>

#define GUI_ASSERT_CAPTION "E8F8B7B1"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/sysmsg.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/edit_files.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"

namespace {

constexpr const char* kCaption = "E8F8B7B1";
// The texts of the invalid-name and failed-save boxes.
constexpr const char* kInvalidFileName = "Invalid file name <%s>.";
constexpr const char* kFailedToSave = "Failed to save the file <%s>.";
constexpr size_t kFaceNameBytes = 31;
constexpr int kTwipsPerPoint = 20;

void TraceFailedCall(const char* call, int line) {
    new_dbg_str(kConsoleTraceMask, "\n%s GUI call failed.\nFile: %s, Line: %d, Description: %s\n\n",
                call, __FILE__, line, err_get_error_msg());
}

void TraceRichTextRefused(const char* operation) {
    new_dbg_str(kConsoleTraceMask, "CRichEditCtrlGS::%s() - rich text is not supported\n",
                operation);
}

}  // namespace

CString ToCrLfText(const CString& text) {
    CString out;
    out.reserve(text.length() + text.length() / 16);
    wxUniChar previous = 0;
    for (wxUniChar ch : text) {
        if (ch == '\n' && previous != '\r') out += '\r';
        out += ch;
        previous = ch;
    }
    return out;
}

CString FromCrLfText(const CString& text) {
    CString out = text;
    out.Replace("\r\n", "\n");
    return out;
}

std::string CutFaceName(const CString& name) {
    std::string face;
    size_t characters = 0;
    for (wxUniChar ch : name) {
        if (characters == kFaceNameBytes) break;
        const std::string utf8 = CString(ch).utf8_string();
        if (face.size() + utf8.size() > kFaceNameBytes) break;
        face += utf8;
        ++characters;
    }
    return face;
}

bool IsRichTextStart(const CString& text) {
    return text.length() > 5 && text.Left(5).CmpNoCase("{\\rtf") == 0;
}

CRichEditCtrlGS::CRichEditCtrlGS() = default;

CRichEditCtrlGS::CRichEditCtrlGS(wxWindow* parent, wxWindowID id, const wxPoint& at,
                                 const wxSize& size, long style) {
    Create(parent, id, wxString(), at, size, style);
}

bool CRichEditCtrlGS::Create(wxWindow* parent, wxWindowID id, const wxString& text,
                             const wxPoint& at, const wxSize& size, long style) {
    return wxTextCtrl::Create(parent, id, text, at, size, style | wxTE_MULTILINE | wxTE_RICH2);
}

CRichEditCtrlGS::~CRichEditCtrlGS() = default;

bool CRichEditCtrlGS::HasControl(int line) const {
    if (GetHandle() != nullptr) return true;
    GuiAssertFailed(__FILE__, line, "GUI_ASSERT", "m_hWnd != NULL", kCaption);
    return false;
}

BOOL CRichEditCtrlGS::SetUnicodeText(const CString& text) {
    if (!HasControl(__LINE__)) return FALSE;
    new_dbg_str(kConsoleTraceMask, "CRichEditCtrlGS::SetUnicodeText() - text length (%ld).\n",
                static_cast<long>(text.length()));
    // The toolkit keeps line feeds alone; GetUnicodeText gives the pairs back.
    SetValue(FromCrLfText(text));
    new_dbg_str(kConsoleTraceMask, "CRichEditCtrlGS::SetUnicodeText() - successfully set text\n");
    return TRUE;
}

BOOL CRichEditCtrlGS::GetUnicodeText(CString& text) const {
    if (!HasControl(__LINE__)) return FALSE;
    text = ToCrLfText(GetValue());
    return TRUE;
}

bool CRichEditCtrlGS::CheckFile(const CString& path) {
    if (wxFileName::FileExists(path)) return true;
    CheckError(this, CString::Format(kInvalidFileName, path), kCaption, FALSE, MB_OK | MB_ICONERROR,
               FALSE);
    return false;
}

BOOL CRichEditCtrlGS::LoadFile(const CString& path) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CRichEditCtrlGS::LoadFile");
    if (!HasControl(__LINE__)) return FALSE;
    if (!CheckFile(path)) return FALSE;
    if (!StreamToRichEdit(path, *this)) {
        TraceFailedCall("StreamToRichEdit(strFilename, *this)", __LINE__);
        return FALSE;
    }
    // The file's line ends, whatever they were, as the control keeps them.
    SetValue(FromCrLfText(GetValue()));
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CRichEditCtrlGS::LoadFile");
    return TRUE;
}

BOOL CRichEditCtrlGS::WriteFile(const CString& path) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CRichEditCtrlGS::WriteFile");
    if (!HasControl(__LINE__)) return FALSE;
    CString text;
    GetUnicodeText(text);
    if (!StringToStream(path, text)) {
        TraceFailedCall("StringToStream(text, strFilename)", __LINE__);
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CRichEditCtrlGS::WriteFile");
    return TRUE;
}

BOOL CRichEditCtrlGS::AppendText(const CString& text, BOOL arrow) {
    if (!HasControl(__LINE__)) return FALSE;
    CString whole;
    GetUnicodeText(whole);
    if (arrow) whole += "--> ";
    whole += text;
    SetUnicodeText(whole);
    if (GetNumberOfLines() > 0) ShowPosition(GetLastPosition());
    return TRUE;
}

BOOL CRichEditCtrlGS::ReplaceText(const CString& text, BOOL arrow) {
    if (!HasControl(__LINE__)) return FALSE;
    SetUnicodeText(CString());
    return AppendText(text, arrow);
}

void CRichEditCtrlGS::FormatRange(long* from, long* to) const {
    GetSelection(from, to);
    if (*from == *to) {
        // Nothing selected: the format the next typed character takes.
        if (*from > 0) --*from;
        *to = *from + 1;
    }
}

int CRichEditCtrlGS::SelectionAgrees(const std::function<int(const wxTextAttr&)>& value) const {
    long from = 0;
    long to = 0;
    FormatRange(&from, &to);
    const long last = GetLastPosition();
    int agreed = -2;
    for (long position = from; position < to && position < last; ++position) {
        wxTextAttr attr;
        if (!const_cast<CRichEditCtrlGS*>(this)->GetStyle(position, attr)) continue;
        const int current = value(attr);
        if (agreed == -2) {
            agreed = current;
        } else if (agreed != current) {
            return -1;
        }
    }
    if (agreed == -2) {
        // An empty control: its default style.
        agreed = value(GetDefaultStyle());
    }
    return agreed;
}

int CRichEditCtrlGS::EffectState(Effect effect) const {
    return SelectionAgrees([effect](const wxTextAttr& attr) {
        switch (effect) {
            case Effect::Bold:
                return attr.HasFontWeight() && attr.GetFontWeight() >= wxFONTWEIGHT_BOLD ? 1 : 0;
            case Effect::Italic:
                return attr.HasFontItalic() && attr.GetFontStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
            case Effect::Underline:
                return attr.HasFontUnderlined() && attr.GetFontUnderlined() ? 1 : 0;
            case Effect::StrikeOut:
                return attr.HasFontStrikethrough() && attr.GetFontStrikethrough() ? 1 : 0;
        }
        return 0;
    });
}

void CRichEditCtrlGS::ApplyToSelection(const wxTextAttr& attr) {
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    if (from == to) {
        SetDefaultStyle(attr);
        return;
    }
    SetStyle(from, to, attr);
}

void CRichEditCtrlGS::ToggleEffect(Effect effect) {
    const bool set = EffectState(effect) != 1;
    wxTextAttr attr;
    switch (effect) {
        case Effect::Bold:
            attr.SetFontWeight(set ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
            break;
        case Effect::Italic:
            attr.SetFontStyle(set ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
            break;
        case Effect::Underline:
            attr.SetFontUnderlined(set);
            break;
        case Effect::StrikeOut:
            attr.SetFontStrikethrough(set);
            break;
    }
    ApplyToSelection(attr);
}

int CRichEditCtrlGS::IsBold() const {
    return EffectState(Effect::Bold);
}
int CRichEditCtrlGS::IsItalic() const {
    return EffectState(Effect::Italic);
}
int CRichEditCtrlGS::IsUnderlined() const {
    return EffectState(Effect::Underline);
}
int CRichEditCtrlGS::IsStrikeOut() const {
    return EffectState(Effect::StrikeOut);
}
void CRichEditCtrlGS::ToggleBold() {
    ToggleEffect(Effect::Bold);
}
void CRichEditCtrlGS::ToggleItalic() {
    ToggleEffect(Effect::Italic);
}
void CRichEditCtrlGS::ToggleUnderline() {
    ToggleEffect(Effect::Underline);
}
void CRichEditCtrlGS::ToggleStrikeOut() {
    ToggleEffect(Effect::StrikeOut);
}

int CRichEditCtrlGS::GetFontSize() const {
    // Sizes compared in twips, as the character format record holds them.
    const int twips = SelectionAgrees([](const wxTextAttr& attr) {
        return attr.HasFontPointSize() ? attr.GetFontSize() * kTwipsPerPoint : 0;
    });
    return twips < 0 ? 0 : twips / kTwipsPerPoint;
}

void CRichEditCtrlGS::SetFontSize(int points) {
    wxTextAttr attr;
    attr.SetFontPointSize(points);
    ApplyToSelection(attr);
}

CString CRichEditCtrlGS::GetFontName() const {
    CString first;
    bool mixed = false;
    bool seen = false;
    SelectionAgrees([&](const wxTextAttr& attr) {
        const CString face = attr.HasFontFaceName() ? attr.GetFontFaceName() : CString();
        if (!seen) {
            first = face;
            seen = true;
        } else if (face != first) {
            mixed = true;
        }
        return 0;
    });
    return mixed ? CString() : CString::FromUTF8(CutFaceName(first));
}

void CRichEditCtrlGS::SetFontName(const CString& name) {
    wxTextAttr attr;
    attr.SetFontFaceName(CString::FromUTF8(CutFaceName(name)));
    ApplyToSelection(attr);
}

void CRichEditCtrlGS::SetTextColor(COLORREF colour) {
    wxTextAttr attr;
    attr.SetTextColour(wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    ApplyToSelection(attr);
}

int CRichEditCtrlGS::Aligned(int alignment) const {
    const int agreed = SelectionAgrees([](const wxTextAttr& attr) {
        switch (attr.HasAlignment() ? attr.GetAlignment() : wxTEXT_ALIGNMENT_LEFT) {
            case wxTEXT_ALIGNMENT_RIGHT:
                return static_cast<int>(kRight);
            case wxTEXT_ALIGNMENT_CENTRE:
                return static_cast<int>(kCenter);
            case wxTEXT_ALIGNMENT_JUSTIFIED:
                return static_cast<int>(kJustify);
            default:
                return static_cast<int>(kLeft);
        }
    });
    if (agreed < 0) return -1;
    return agreed == alignment ? 1 : 0;
}

void CRichEditCtrlGS::SetAlignment(int alignment) {
    static const wxTextAttrAlignment kAlignments[] = {
        wxTEXT_ALIGNMENT_LEFT, wxTEXT_ALIGNMENT_LEFT, wxTEXT_ALIGNMENT_RIGHT,
        wxTEXT_ALIGNMENT_CENTRE, wxTEXT_ALIGNMENT_JUSTIFIED};
    wxTextAttr attr;
    attr.SetAlignment(kAlignments[alignment]);
    // Alignment belongs to whole paragraphs: widen the range to theirs.
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    long column = 0;
    long line = 0;
    if (PositionToXY(from, &column, &line)) from = XYToPosition(0, line);
    if (PositionToXY(to, &column, &line)) to = XYToPosition(0, line) + GetLineLength(line);
    if (from < to) SetStyle(from, to, attr);
}

int CRichEditCtrlGS::IsLeftAligned() const {
    return Aligned(kLeft);
}
int CRichEditCtrlGS::IsRightAligned() const {
    return Aligned(kRight);
}
int CRichEditCtrlGS::IsCentered() const {
    return Aligned(kCenter);
}
int CRichEditCtrlGS::IsJustified() const {
    return Aligned(kJustify);
}
void CRichEditCtrlGS::AlignLeft() {
    SetAlignment(kLeft);
}
void CRichEditCtrlGS::AlignRight() {
    SetAlignment(kRight);
}
void CRichEditCtrlGS::AlignCenter() {
    SetAlignment(kCenter);
}
void CRichEditCtrlGS::Justify() {
    SetAlignment(kJustify);
}

void CRichEditCtrlGS::SetWordWrap(BOOL wrap, int /*width*/) {
    long style = GetWindowStyleFlag() & ~(wxTE_DONTWRAP | wxTE_WORDWRAP);
    SetWindowStyleFlag(style | (wrap ? wxTE_WORDWRAP : wxTE_DONTWRAP));
}

void CRichEditCtrlGS::SetTextFromString(const CString& text) {
    if (IsRichTextStart(text)) {
        TraceRichTextRefused("SetTextFromString");
        return;
    }
    SetUnicodeText(text);
}

void CRichEditCtrlGS::SetTextFromBytes(const std::vector<unsigned char>& bytes) {
    const CString text =
        CString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes.size() > 5 &&
        IsRichTextStart(CString::From8BitData(reinterpret_cast<const char*>(bytes.data()), 6))) {
        TraceRichTextRefused("SetTextFromBytes");
        return;
    }
    SetUnicodeText(text);
}

void CRichEditCtrlGS::LoadRTF(const CString& path) {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CRichEditCtrlGS::LoadRTF");
    if (!CheckFile(path)) return;
    CString text;
    if (!StreamToString(path, text)) {
        CheckError(this,
                   CString::Format("Error in opening file <%s>.\n%s\n", path,
                                   CString::FromUTF8(err_get_error_msg())),
                   kCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
        return;
    }
    SetTextFromString(text);
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CRichEditCtrlGS::LoadRTF");
}

void CRichEditCtrlGS::GetStreamedText(CString& text, BOOL rich) const {
    text.clear();
    if (rich) {
        TraceRichTextRefused("GetStreamedText");
        return;
    }
    GetUnicodeText(text);
}

void CRichEditCtrlGS::GetStreamedBytes(std::vector<unsigned char>& bytes, BOOL rich) const {
    bytes.clear();
    CString text;
    GetStreamedText(text, rich);
    const std::string utf8 = text.utf8_string();
    bytes.assign(utf8.begin(), utf8.end());
}

void CRichEditCtrlGS::SaveToFile(const CString& path, BOOL rich) {
    if (rich) {
        TraceRichTextRefused("SaveToFile");
        return;
    }
    wxFile file;
    if (!file.Create(path, true)) {
        CheckError(
            this,
            CString::Format("Error in opening file <%s>.\n%s\n", path,
                            CString::FromUTF8(get_system_error_message(errno, SYSMSG_SYSTEM))),
            kCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
        return;
    }
    CString text;
    GetUnicodeText(text);
    const std::string utf8 = text.utf8_string();
    if (file.Write(utf8.data(), utf8.size()) != utf8.size()) {
        CheckError(this, CString::Format(kFailedToSave, path), kCaption, FALSE,
                   MB_OK | MB_ICONERROR, FALSE);
    }
}
