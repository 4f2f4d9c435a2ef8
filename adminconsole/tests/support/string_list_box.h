// A list of strings with the toolkit's item-container interface and no
// window, for the combo-filling routines' tests without a display.
#pragma once

#include <wx/ctrlsub.h>

#include <vector>

namespace actest {

class StringListBox : public wxItemContainer {
  public:
    unsigned int GetCount() const override { return static_cast<unsigned int>(items_.size()); }
    // An index past the end throws std::out_of_range from at() instead of reading beyond the
    // vector; SetString does the same.
    wxString GetString(unsigned int n) const override { return items_.at(n); }
    void SetString(unsigned int n, const wxString& text) override { items_.at(n) = text; }
    void SetSelection(int n) override { selection_ = n; }
    int GetSelection() const override { return selection_; }

  protected:
    // The client data array and its type are ignored, so items carry text only and
    // DoGetItemClientData gives nullptr for every index.
    int DoInsertItems(const wxArrayStringsAdapter& items, unsigned int pos, void**,
                      wxClientDataType) override {
        // Adding i to pos keeps the incoming order: a and b inserted at 1 into x, y give x, a, b,
        // y.
        for (unsigned int i = 0; i < items.GetCount(); ++i) {
            items_.insert(items_.begin() + pos + i, items[i]);
        }
        // The index of the last item inserted: two items at pos 1 give 2.
        return static_cast<int>(pos + items.GetCount()) - 1;
    }
    void DoSetItemClientData(unsigned int, void*) override {}
    void* DoGetItemClientData(unsigned int) const override { return nullptr; }
    void DoClear() override { items_.clear(); }
    void DoDeleteOneItem(unsigned int pos) override { items_.erase(items_.begin() + pos); }

  private:
    std::vector<wxString> items_;
    int selection_ = wxNOT_FOUND;
};

}  // namespace actest
