// A modal dialog built from a dialog template. DoModal makes the window and
// its controls, runs OnInitDialog (which loads the controls through
// DoDataExchange), and returns what EndDialog was given. The buttons with the
// ids IDOK and IDCANCEL, Enter and Escape, and closing the window reach
// OnOK and OnCancel; update handlers (EVT_UPDATE_UI) run whenever the dialog
// goes idle.
#pragma once

#include <wx/dialog.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/template_host.h"
#include "ui/vocabulary.h"

namespace ui {

class ADMINCONSOLE_API Dialog : public wxDialog, public TemplateHost {
  public:
    // The template registered under that id.
    explicit Dialog(int templateId, wxWindow* parent = nullptr);
    explicit Dialog(const DialogTemplate& dialogTemplate, wxWindow* parent = nullptr);
    ~Dialog() override;

    // Shows the dialog and waits for it to end: the result of EndDialog, or
    // -1 when the dialog could not be made (no template of that id).
    virtual int DoModal();
    // Ends the dialog with any result (the dialogs' own codes included).
    void EndDialog(int result);
    // Makes the window and its controls and runs OnInitDialog, without
    // showing anything. FALSE when there is no template.
    BOOL CreateFromTemplate();

    virtual BOOL OnInitDialog();
    // Saves and checks the controls, then ends with IDOK.
    virtual void OnOK();
    virtual void OnCancel();

    // The command of a control id, as pressing that button sends it.
    void SendCommand(int id);
    // The id Enter presses when the focus is not on a button: the default
    // push button's, else IDOK.
    int GetDefaultId() const;
    // The result EndDialog was given; 0 before it.
    int GetResult() const { return result_; }
    bool IsEnded() const { return ended_; }

    wxWindow* HostWindow() override { return this; }
    // A window thread's own dialog shows as a window of its own.
    bool Show(bool show = true) override;

  protected:
    // The window the dialog is made for, before it is made (a modeless
    // dialog learns its owner late).
    void SetParentWindow(wxWindow* parent) { parent_ = parent; }

  private:
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnOkButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);

    wxWindow* parent_;
    int templateId_;
    bool ended_ = false;
    int result_ = 0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace ui
