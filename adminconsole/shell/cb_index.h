// A drop-down list's selected index as a page member (-1: none).
#pragma once

#include <wx/choice.h>
#include <wx/combobox.h>

#include "ui/data_exchange.h"

inline void DDX_CBIndex(ui::DataExchange* pDX, int id, int& index) {
    wxWindow* control = pDX->PrepareCtrl(id);
    // wxChoice and wxComboBox both derive from wxItemContainer, so one cast serves both; for
    // another control index is left alone.
    auto* items = dynamic_cast<wxItemContainer*>(control);
    if (items == nullptr) return;
    if (pDX->m_bSaveAndValidate) {
        index = items->GetSelection();
    } else if (index >= 0 && index < static_cast<int>(items->GetCount())) {
        items->SetSelection(index);
    } else {
        // With three items, an index of 3 or of -1 ends here and clears the selection.
        items->SetSelection(wxNOT_FOUND);
    }
}
