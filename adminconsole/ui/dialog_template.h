// Dialog templates as data: the controls of a dialog with their ids, kinds,
// texts, group and tab order, and their rectangles in dialog units (a
// quarter of the font's average character width, an eighth of its height),
// so that layout code can keep working in the units the dialogs are drawn
// in. The tables are constant data a library registers with ui::Resources;
// ui::Dialog turns one into widgets.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "core/shell/console_api.h"

class wxWindow;

namespace ui {

enum class ControlKind {
    PushButton,
    DefPushButton,
    CheckBox,
    RadioButton,      // the dialog's code checks it
    AutoRadioButton,  // checks itself and clears the rest of its group
    ThreeState,       // check box with a third, indeterminate state
    GroupBox,
    OwnerDrawn,  // a button the dialog's code draws
    Static,
    EtchedLine,
    Edit,
    RichEdit,
    ComboBox,
    List,  // report list (columns, item data)
    Tree,
    NumberEdit,  // digits only
    PasswordEdit,
};

// Control flags beyond the kind.
enum : unsigned {
    kControlHidden = 0x1,
    kControlDisabled = 0x2,
    kControlReadOnly = 0x4,
    kControlMultiline = 0x8,  // edits hold lines; buttons and check boxes break their text
};

struct DluRect {
    int x;
    int y;
    int cx;
    int cy;
};

struct ControlSpec {
    int id;  // -1 for a label nobody addresses
    ControlKind kind;
    const char* text;  // UTF-8; '&' marks the mnemonic
    bool groupStart;   // first control of a group (radio groups, arrow-key groups)
    int tabOrder;      // place in the keyboard order, 0 first
    DluRect rect;
    unsigned flags = 0;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx;  // client size in dialog units
    int cy;
    std::span<const ControlSpec> controls;

    constexpr const ControlSpec* Find(int controlId) const {
        for (const ControlSpec& control : controls) {
            if (control.id == controlId) return &control;
        }
        return nullptr;
    }
};

// True for the kinds that act as buttons (they send a command when pressed).
constexpr bool IsButtonKind(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::OwnerDrawn;
}

// Creates the widget for one control as a child of `parent`, at the
// control's rectangle converted with the parent's dialog units.
wxWindow* CreateControl(wxWindow* parent, const ControlSpec& spec);

// The template control a widget was made from; a member bound in a
// template control's place keeps it. Null for widgets made otherwise.
ADMINCONSOLE_API const ControlSpec* ControlSpecOf(const wxWindow* widget);
ADMINCONSOLE_API void SetControlSpec(wxWindow* widget, const ControlSpec* spec);

// Creates every control of the template in keyboard order, so that Tab and
// the mnemonics walk them as the template says.
ADMINCONSOLE_API void CreateControls(wxWindow* parent, const DialogTemplate& dialog);

// The list of every dialog template the console builds windows from, so
// that checks over all of them (the text-fit test) need not know where each
// one lives. A source file that defines templates names them once, at its
// end:
//
//     const ui::CataloguedTemplates g_catalogued{&kGeneralTemplate, &kSynchTemplate};
//
// Entries stay while the module that holds them is loaded.
struct CataloguedTemplate {
    const DialogTemplate* dialog;
    const char* source;  // the file that names it
};

class ADMINCONSOLE_API CataloguedTemplates {
  public:
    CataloguedTemplates(std::initializer_list<const DialogTemplate*> templates,
                        const char* source = __builtin_FILE());
    CataloguedTemplates(std::span<const DialogTemplate> templates,
                        const char* source = __builtin_FILE());
    ~CataloguedTemplates();
    CataloguedTemplates(const CataloguedTemplates&) = delete;
    CataloguedTemplates& operator=(const CataloguedTemplates&) = delete;

    // Every catalogued template, in the order the modules named them.
    static std::vector<CataloguedTemplate> All();

  private:
    void Add(const char* source);
    std::vector<const DialogTemplate*> templates_;
};

}  // namespace ui
