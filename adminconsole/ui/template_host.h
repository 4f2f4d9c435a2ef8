// What a dialog and a property page share: a window built from a dialog
// template, whose controls are found by their ids and whose data moves
// through DoDataExchange.
#pragma once

#include "core/shell/console_api.h"
#include "ui/dialog_template.h"
#include "ui/vocabulary.h"

class wxWindow;

namespace ui {

class DataExchange;

class ADMINCONSOLE_API TemplateHost {
  public:
    virtual ~TemplateHost() = default;

    // The control of that id; null when the window has none.
    wxWindow* GetDlgItem(int id) const;
    const DialogTemplate* GetTemplate() const { return template_; }
    int GetTemplateId() const { return template_ != nullptr ? template_->id : 0; }
    const ControlSpec* GetControlSpec(int id) const;

    // Moves the data between the controls and the members: from the
    // controls when saveAndValidate is TRUE. A failed check puts the focus
    // back on the control it is about and answers FALSE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(DataExchange& dx) {}

    // Runs the update handlers (EVT_UPDATE_UI) of every control now, as the
    // idle time of the message loop does.
    void UpdateDialogControls();

    // The window itself (the dialog or the page).
    virtual wxWindow* HostWindow() = 0;
    const wxWindow* HostWindow() const { return const_cast<TemplateHost*>(this)->HostWindow(); }

  protected:
    explicit TemplateHost(const DialogTemplate* dialogTemplate) : template_(dialogTemplate) {}
    void SetTemplate(const DialogTemplate* dialogTemplate) { template_ = dialogTemplate; }
    // Creates the template's controls in the window and wires the keys.
    void BuildControls();
    // What a mnemonic or a press does to a control: a button sends its
    // command, a check box turns to its next state, a radio button is set.
    static void ActivateControl(const ControlSpec& spec, wxWindow* control);

  private:
    const DialogTemplate* template_;
};

// The template registered under this id; null when no module has it.
ADMINCONSOLE_API const DialogTemplate* FindDialogTemplate(int id);

}  // namespace ui
