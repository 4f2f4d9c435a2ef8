// The console's rich edit control for reports, logs, remote configuration
// texts and command outputs: the whole text in and out as a string (line
// breaks as carriage return and line feed), loaded from and written to
// UTF-8 files, and the character and paragraph formatting helpers over the
// toolkit's text attributes. The protected, link and bullet effects and the
// rich-text streams have no form here: those questions answer -1, their
// toggles do nothing, and a rich text ("{\rtf") is refused with a trace.
#pragma once

#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The text with every line feed that lacks one given a carriage return.
ADMINCONSOLE_API CString ToCrLfText(const CString& text);
// The text with carriage return and line feed pairs made single line feeds.
ADMINCONSOLE_API CString FromCrLfText(const CString& text);
// A font face name as the character format record keeps it: the first 31
// characters, fewer when their UTF-8 form passes 31 bytes.
ADMINCONSOLE_API std::string CutFaceName(const CString& name);
// True when the text starts with "{\rtf" in any letter case (texts longer
// than five characters only).
ADMINCONSOLE_API bool IsRichTextStart(const CString& text);

class ADMINCONSOLE_API CRichEditCtrlGS : public wxTextCtrl {
  public:
    CRichEditCtrlGS();
    CRichEditCtrlGS(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0);
    // The form a dialog's data exchange makes it in, in a template control's
    // place; always multi-line and rich.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& at,
                const wxSize& size, long style = 0);
    ~CRichEditCtrlGS() override;

    BOOL SetUnicodeText(const CString& text);
    BOOL GetUnicodeText(CString& text) const;
    BOOL LoadFile(const CString& path);
    BOOL WriteFile(const CString& path);

    using wxTextCtrl::AppendText;
    BOOL AppendText(const CString& text, BOOL arrow);
    BOOL ReplaceText(const CString& text, BOOL arrow);

    // 1 or 0 when the whole selection agrees, -1 when it is mixed.
    int IsBold() const;
    int IsItalic() const;
    int IsUnderlined() const;
    int IsStrikeOut() const;
    int IsProtected() const { return -1; }
    int IsLink() const { return -1; }
    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    void ToggleStrikeOut();
    void ToggleProtected() {}
    void ToggleLink() {}

    // Points when the selection agrees, else 0.
    int GetFontSize() const;
    void SetFontSize(int points);
    // The face when the selection agrees, else empty.
    CString GetFontName() const;
    void SetFontName(const CString& name);
    void SetTextColor(COLORREF colour);

    int IsLeftAligned() const;
    int IsRightAligned() const;
    int IsCentered() const;
    int IsJustified() const;
    int IsBulleted() const { return -1; }
    void AlignLeft();
    void AlignRight();
    void AlignCenter();
    void Justify();
    void ToggleBullet() {}

    // Wrap at the window's edge, or not at all; a line width in twips has
    // no meaning for the toolkit's control and is ignored.
    void SetWordWrap(BOOL wrap, int width);

    // Plain texts replace the content; rich texts are refused.
    void SetTextFromString(const CString& text);
    void SetTextFromBytes(const std::vector<unsigned char>& bytes);
    void LoadRTF(const CString& path);
    // The content as plain text (rich = FALSE); rich asks are refused and
    // leave the string empty.
    void GetStreamedText(CString& text, BOOL rich) const;
    void GetStreamedBytes(std::vector<unsigned char>& bytes, BOOL rich) const;
    void SaveToFile(const CString& path, BOOL rich);

  private:
    enum class Effect { Bold, Italic, Underline, StrikeOut };
    enum Alignment { kLeft = 1, kRight = 2, kCenter = 3, kJustify = 4 };

    bool HasControl(int line) const;
    // The selection, or the character before the caret when nothing is
    // selected.
    void FormatRange(long* from, long* to) const;
    int SelectionAgrees(const std::function<int(const wxTextAttr&)>& value) const;
    int EffectState(Effect effect) const;
    void ToggleEffect(Effect effect);
    int Aligned(int alignment) const;
    void SetAlignment(int alignment);
    void ApplyToSelection(const wxTextAttr& attr);
    bool CheckFile(const CString& path);
};
