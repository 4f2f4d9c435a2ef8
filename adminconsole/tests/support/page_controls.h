// What the widget tests of the job, distribution, rollback and host pages
// do to a page's controls, found by id the way the pages find them
// (FindDialogItem).
#pragma once

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <string>

#include "shell/dialog_groups.h"

namespace pagetest {

template <typename T>
T* Control(wxWindow* window, int id) {
    return dynamic_cast<T*>(FindDialogItem(window, id));
}

inline bool Enabled(wxWindow* page, int id) {
    wxWindow* item = FindDialogItem(page, id);
    return item != nullptr && item->IsEnabled();
}

inline bool Shown(wxWindow* page, int id) {
    wxWindow* item = FindDialogItem(page, id);
    return item != nullptr && item->IsShown();
}

inline bool Writable(wxWindow* page, int id) {
    auto* edit = Control<wxTextCtrl>(page, id);
    return edit != nullptr && edit->IsEnabled() && edit->IsEditable();
}

inline void Type(wxWindow* page, int id, const char* text) {
    auto* edit = Control<wxTextCtrl>(page, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

// A click on a radio button or a check box as the page receives it.
inline void Click(wxWindow* page, int id) {
    wxWindow* item = FindDialogItem(page, id);
    ASSERT_NE(item, nullptr) << id;
    if (auto* radio = dynamic_cast<wxRadioButton*>(item)) {
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        radio->ProcessWindowEvent(event);
    } else if (auto* check = dynamic_cast<wxCheckBox*>(item)) {
        check->SetValue(!check->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(check);
        event.SetInt(check->GetValue());
        check->ProcessWindowEvent(event);
    }
}

inline bool Checked(wxWindow* page, int id) {
    if (auto* radio = Control<wxRadioButton>(page, id)) return radio->GetValue();
    if (auto* check = Control<wxCheckBox>(page, id)) return check->GetValue();
    return false;
}

inline std::string Label(wxWindow* page, int id) {
    wxWindow* item = FindDialogItem(page, id);
    return item != nullptr ? item->GetLabel().ToStdString() : "(none)";
}

}  // namespace pagetest
