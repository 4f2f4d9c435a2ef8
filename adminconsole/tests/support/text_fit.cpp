/*
 * Finds text that a wxWidgets window would draw cut off and reports it, with an empty result when
 * everything fits. CheckTextFit walks the window tree with Checker, which picks the measurement by
 * control class: GTK's own minimum for labels and buttons, the text's extent plus a margin for
 * headers and status panes. Other entry points measure list cells, search captions for given
 * words, step through a property sheet's pages and compare grid footers with their columns.
 * GlibCriticalCounter stands apart: it diverts stderr to a temporary file and picks GLib's
 * warnings out of it. Measurements come from live controls, so the window must be created and laid
 * out first.
 */
#include "text_fit.h"

#include <dlfcn.h>
#include <unistd.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/simplebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "controls/data_grid.h"
#include "gui_test.h"
#include "ui/dialog_template.h"
#include "ui/property_sheet.h"

namespace ui::testing {

namespace {

// The few GTK calls the check needs, found in the process (the
// toolkit has loaded them) so that the tests build without their headers.
using PreferredWidthFn = void (*)(void* widget, int* minimum, int* natural);
using PreferredHeightForWidthFn = void (*)(void* widget, int width, int* minimum, int* natural);
using BinChildFn = void* (*)(void* bin);
using TypeCheckFn = unsigned long (*)();
using InstanceIsAFn = int (*)(void* instance, unsigned long type);

// Gives null when no loaded library exports the name, so each pointer is tested before it is
// called.
template <typename Fn>
Fn Lookup(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// Sizes are in pixels. When the widget is itself the text, or its label cannot be reached,
// textWidth equals width; CheckSized relies on that to tell the two cases apart.
struct GtkSize {
    int width = 0;
    int height = 0;
    int textWidth = 0;  // the text alone
};

// What GTK needs to draw the control's text uncut: the widget's minimum
// width (the text with the indicator, padding and border around it), and
// the minimum height of the text itself at the width it gets (a label that
// wraps needs its wrapped lines; a button's or check box's text its line).
// A button may be smaller than the theme's minimum size as long as its text
// fits with a little room: GTK then only shrinks the padding.
bool ToolkitMinimum(wxWindow* control, GtkSize* size) {
    // The lookups run once, on the first call, and their results are kept for the life of the
    // process, a null included.
    static auto width = Lookup<PreferredWidthFn>("gtk_widget_get_preferred_width");
    static auto heightForWidth =
        Lookup<PreferredHeightForWidthFn>("gtk_widget_get_preferred_height_for_width");
    static auto binChild = Lookup<BinChildFn>("gtk_bin_get_child");
    static auto isLabel = Lookup<TypeCheckFn>("gtk_label_get_type");
    static auto instanceIsA = Lookup<InstanceIsAFn>("g_type_check_instance_is_a");
    void* widget = control->GetHandle();
    // False means that the control could not be measured, not that it fits; CheckSized then passes
    // over it without a report.
    if (width == nullptr || heightForWidth == nullptr || widget == nullptr) return false;
    int minimum = 0;
    int natural = 0;
    width(widget, &minimum, &natural);
    size->width = minimum;
    size->textWidth = minimum;
    // A control narrower than its minimum is measured at the minimum, so a lack of width is not
    // reported a second time as extra height from wrapping.
    const int has = std::max(minimum, control->GetSize().x);
    void* text = widget;
    // The text of a button or check box is its child label.
    if (binChild != nullptr && isLabel != nullptr && instanceIsA != nullptr &&
        !instanceIsA(widget, isLabel())) {
        // If the child is not a plain label, for instance a box holding a picture and a label,
        // text stays the widget and the whole minimum counts.
        void* child = binChild(widget);
        if (child != nullptr && instanceIsA(child, isLabel())) text = child;
    }
    int height = 0;
    if (text == widget) {
        heightForWidth(widget, has, &height, &natural);
    } else {
        // The difference between the two minimums is what surrounds the label. With a widget
        // minimum of 60, a label minimum of 40 and a control 100 wide, 20 goes to the surroundings
        // and the label's height is asked for at 80.
        int labelMinimum = 0;
        width(text, &labelMinimum, &natural);
        size->textWidth = labelMinimum;
        // The label gets what the indicator, padding and border leave.
        heightForWidth(text, std::max(labelMinimum, has - (minimum - labelMinimum)), &height,
                       &natural);
    }
    size->height = height;
    return true;
}

// Copies the bytes, because the buffer that utf8_str() returns may not outlive the expression.
std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str().data());
}

// Pixels to dialog units of the control's parent, rounded up.
int DluX(wxWindow* control, int pixels) {
    // Dialog units depend on the font of the window that does the conversion, here the parent, or
    // the control itself when it has none.
    wxWindow* parent = control->GetParent() != nullptr ? control->GetParent() : control;
    // Converting 400 units at once keeps the fraction that a single unit would lose to rounding.
    // If they come to 700 px, 10 px give (4000 + 699) / 700 = 6 units, rounded up from 5.7.
    const int unit = parent->ConvertDialogToPixels(wxSize(400, 0)).x;  // 100 characters
    return unit > 0 ? (pixels * 400 + unit - 1) / unit : 0;
}
int DluY(wxWindow* control, int pixels) {
    wxWindow* parent = control->GetParent() != nullptr ? control->GetParent() : control;
    // A character is 8 units high, so 800 units are 100 character heights. If they come to 1600
    // px, 5 px give (4000 + 1599) / 1600 = 3 units.
    const int unit = parent->ConvertDialogToPixels(wxSize(0, 800)).y;
    return unit > 0 ? (pixels * 800 + unit - 1) / unit : 0;
}

// Holds the findings of one walk, all filed under the same window name. The caller runs Walk and
// then reads problems; a second Walk would add to them.
class Checker {
  public:
    explicit Checker(std::string name) : name_(std::move(name)) {}

    // Checks the parent before its children. Hidden children are measured too, unlike in
    // WalkWords, so a control that is shown only later is still covered.
    void Walk(wxWindow* window) {
        Check(window);
        for (wxWindow* child : window->GetChildren()) {
            // Top-level windows inside are other windows, checked on their own.
            if (child->IsTopLevel()) continue;
            Walk(child);
        }
    }

    std::vector<FitProblem> problems;

  private:
    // Negative ids, which the toolkit hands out to windows created without one, are all reported
    // as -1, so that generated numbers do not reach the report.
    void Add(wxWindow* control, const char* kind, const wxString& text, const std::string& what) {
        problems.push_back(
            {name_, control->GetId() >= 0 ? control->GetId() : -1, kind, Utf8(text), what});
    }

    // Labels, check boxes, radio buttons, buttons and group box captions:
    // GTK's own minimum against the control's size.
    void CheckSized(wxWindow* control, const char* kind) {
        const wxString text = control->GetLabel();
        if (text.empty()) return;
        GtkSize need;
        if (!ToolkitMinimum(control, &need)) return;
        // A button's border and the least padding that keeps its text off it
        // (a button that shows a picture beside its text needs its whole
        // minimum).
        if (dynamic_cast<wxButton*>(control) != nullptr && need.textWidth < need.width) {
            // The text plus 4 px on each side replaces GTK's minimum. With a text of 50 and a
            // minimum of 80 the button needs 58, so one 60 px wide passes. If the label could not
            // be measured apart, textWidth equals width and the full minimum stands.
            need.width = need.textWidth + 2 * 4;
        }
        const wxSize has = control->GetSize();
        // Both shortages are collected in one string, so a control that is too narrow and too low
        // gives one problem, and an empty string means that it fits.
        std::ostringstream what;
        if (need.width > has.x) {
            what << "width " << has.x << " px, needs " << need.width << " px (+"
                 << DluX(control, need.width - has.x) << " dlu)";
        }
        // A group box's height holds its controls; only its caption counts.
        if (need.height > has.y && dynamic_cast<wxStaticBox*>(control) == nullptr) {
            if (!what.str().empty()) what << "; ";
            what << "height " << has.y << " px, needs " << need.height << " px (+"
                 << DluY(control, need.height - has.y) << " dlu)";
        }
        if (!what.str().empty()) Add(control, kind, text, what.str());
    }

    void CheckList(wxListCtrl* list) {
        // Only the report view has column headers.
        if (!list->InReportView()) return;
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, item);
            const wxString text = item.GetText();
            const int width = list->GetColumnWidth(column);
            if (text.empty() || width <= 0) continue;  // a hidden column
            // The header draws its text inside a margin on both sides.
            const int need = list->GetTextExtent(text).x + 2 * 6;
            if (need > width) {
                Add(list, "column header", text,
                    "column " + std::to_string(column) + " is " + std::to_string(width) +
                        " px, needs " + std::to_string(need) + " px");
            }
        }
    }

    void CheckGrid(wxGrid* grid) {
        // The headers are drawn in their own window with the label font, which may differ from the
        // cells' font, so the text is measured with exactly that pair.
        wxClientDC dc(grid->GetGridColLabelWindow());
        dc.SetFont(grid->GetLabelFont());
        for (int column = 0; column < grid->GetNumberCols(); ++column) {
            const wxString text = grid->GetColLabelValue(column);
            const int width = grid->GetColSize(column);
            if (text.empty() || width <= 0 || !grid->IsColShown(column)) continue;
            // Allows 4 px on each side: a caption 60 px wide needs a column of 68.
            const int need = dc.GetTextExtent(text).x + 2 * 4;
            if (need > width) {
                Add(grid, "column header", text,
                    "column " + std::to_string(column) + " is " + std::to_string(width) +
                        " px, needs " + std::to_string(need) + " px");
            }
        }
    }

    void CheckStatusBar(wxStatusBar* bar) {
        for (int field = 0; field < bar->GetFieldsCount(); ++field) {
            const wxString text = bar->GetStatusText(field);
            wxRect rect;
            // Strip works on a copy, so a pane of blanks is skipped while the blanks around a real
            // text still count in its measured width.
            if (text.Strip(wxString::both).empty() || !bar->GetFieldRect(field, rect)) continue;
            const int need = bar->GetTextExtent(text).x + 2 * 2;
            if (need > rect.width) {
                Add(bar, "status pane", text,
                    "pane " + std::to_string(field) + " is " + std::to_string(rect.width) +
                        " px, needs " + std::to_string(need) + " px");
            }
        }
    }

    // A combo box keeps the toolkit's own height, which may reach past the
    // group box it stands in.
    void CheckInFrame(wxWindow* combo) {
        wxWindow* parent = combo->GetParent();
        if (parent == nullptr) return;
        const wxRect rect = combo->GetRect();
        // A group box may be a sibling of the controls drawn inside it rather than their parent,
        // so frames are looked for among the siblings. Both rectangles are then in the parent's
        // coordinates and can be compared directly.
        for (wxWindow* sibling : parent->GetChildren()) {
            auto* box = dynamic_cast<wxStaticBox*>(sibling);
            if (box == nullptr || !box->IsShown() || !combo->IsShown()) continue;
            const wxRect frame = box->GetRect();
            // A box counts as the combo's frame only if the combo starts inside it; one that
            // merely overlaps the box from outside is not reported.
            if (!frame.Contains(rect.GetTopLeft())) continue;
            // The frame's line is drawn inside its rectangle.
            const int bottom = frame.GetBottom() - 2;
            const int right = frame.GetRight() - 2;
            std::ostringstream what;
            // GetBottom is the last pixel inside the rectangle. A frame at y 10 with height 50
            // ends at 59, so the limit is 57, and a combo ending at 60 reaches 3 px below it.
            if (rect.GetBottom() > bottom) {
                what << "reaches " << rect.GetBottom() - bottom << " px (+"
                     << DluY(combo, rect.GetBottom() - bottom) << " dlu) below the frame \""
                     << Utf8(box->GetLabel()) << "\"";
            }
            if (rect.GetRight() > right) {
                if (!what.str().empty()) what << "; ";
                what << "reaches " << rect.GetRight() - right << " px right of the frame \""
                     << Utf8(box->GetLabel()) << "\"";
            }
            // The window's name stands in the text field, since what overflows here is the box and
            // not its text.
            if (!what.str().empty()) Add(combo, "combo box", combo->GetName(), what.str());
        }
    }

    // The first matching class decides and the rest are not tried. A window of a class not listed
    // gets no check of its own, but Walk still goes on to its children.
    void Check(wxWindow* window) {
        if (auto* grid = dynamic_cast<wxGrid*>(window)) return CheckGrid(grid);
        if (auto* list = dynamic_cast<wxListCtrl*>(window)) return CheckList(list);
        if (auto* bar = dynamic_cast<wxStatusBar*>(window)) return CheckStatusBar(bar);
        if (dynamic_cast<wxComboBox*>(window) != nullptr || dynamic_cast<wxChoice*>(window)) {
            return CheckInFrame(window);
        }
        if (dynamic_cast<wxCheckBox*>(window) != nullptr) return CheckSized(window, "check box");
        if (dynamic_cast<wxRadioButton*>(window) != nullptr) {
            return CheckSized(window, "radio button");
        }
        if (dynamic_cast<wxStaticBox*>(window) != nullptr) return CheckSized(window, "group box");
        if (dynamic_cast<wxStaticText*>(window) != nullptr) return CheckSized(window, "label");
        if (auto* button = dynamic_cast<wxButton*>(window)) {
            // Buttons that show a picture carry no text to fit.
            if (button->GetBitmapLabel().IsOk()) return;
            return CheckSized(window, "button");
        }
    }

    std::string name_;
};

}  // namespace

// A null window gives an empty list, the same as a window where everything fits.
std::vector<FitProblem> CheckTextFit(wxWindow* top, const std::string& name) {
    Checker checker(name);
    if (top != nullptr) checker.Walk(top);
    return checker.problems;
}

// Measures the cells' contents, which CheckTextFit leaves out. An empty headers list takes in
// every column; otherwise a column is read only if its title matches one of them exactly.
std::vector<FitProblem> CheckListCells(wxListCtrl* list, const std::string& name,
                                       const std::vector<std::string>& headers) {
    std::vector<FitProblem> problems;
    int pictureWidth = 0;
    int pictureHeight = 0;
    // The pictures of an image list share one size, so the first one's will do for all rows.
    // Without a list the width stays 0.
    if (wxImageList* pictures = list->GetImageList(wxIMAGE_LIST_SMALL))
        pictures->GetSize(0, pictureWidth, pictureHeight);
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, header);
        const std::string title = header.GetText().utf8_string();
        if (!headers.empty() && std::find(headers.begin(), headers.end(), title) == headers.end())
            continue;
        for (long row = 0; row < list->GetItemCount(); ++row) {
            wxListItem cell;
            cell.SetId(row);
            cell.SetColumn(column);
            // The picture has to be asked for as well: otherwise the cell's image stays at its
            // default of -1 and the room it takes would not be subtracted.
            cell.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
            if (!list->GetItem(cell) || cell.GetText().empty()) continue;
            // Takes off 8 px for the cell's margins and, if there is a picture, its width and a 2
            // px gap. A 100 px column with a 16 px picture leaves 74: a text of 74 passes, one of
            // 75 is reported.
            int room = list->GetColumnWidth(column) - 8;
            if (cell.GetImage() >= 0) room -= pictureWidth + 2;
            const int needed = list->GetTextExtent(cell.GetText()).x;
            if (needed <= room) continue;
            std::ostringstream what;
            what << "column \"" << title << "\" has " << room << " px for the text, it needs "
                 << needed;
            // The id field holds the row number here, not a window id.
            problems.push_back({name, static_cast<int>(row), "list cell",
                                cell.GetText().utf8_string(), what.str()});
        }
    }
    return problems;
}

// Writes one line per problem, such as: Options: label -1 "Name": width 40 px, needs 52 px (+7
// dlu). No problems give an empty string, so the result can serve directly as a failure message.
std::string Describe(const std::vector<FitProblem>& problems) {
    std::ostringstream out;
    for (const FitProblem& problem : problems) {
        out << problem.window << ": " << problem.kind << " " << problem.id << " \"" << problem.text
            << "\": " << problem.what << "\n";
    }
    return out.str();
}

namespace {

// Matches case exactly and accepts a hit only where no letter touches it, apart from a plural s.
// Digits and punctuation count as boundaries, so "Edge2" holds "Edge".
bool HoldsWord(const wxString& text, const wxString& word) {
    for (size_t at = text.find(word); at != wxString::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !wxIsalpha(text[at - 1]);
        const size_t end = at + word.length();
        // "Edges" is the word too; "Edgeless" would not be.
        const bool endsWord =
            end >= text.length() || !wxIsalpha(text[end]) ||
            (text[end] == 's' && (end + 1 >= text.length() || !wxIsalpha(text[end + 1])));
        // A hit inside a longer word does not end the search: in "Edgeless Edge" the one at 0
        // fails on the l after it, and the one at 9 is found.
        if (startsWord && endsWord) return true;
    }
    return false;
}

void CheckWords(wxWindow* window, const std::string& name, const std::vector<wxString>& words,
                std::vector<FitProblem>* problems) {
    // Each text is kept with the kind it is reported under; the branches below only collect, and
    // the loop at the end does the comparing.
    std::vector<std::pair<const char*, wxString>> texts;
    // These controls hold values rather than captions, so a listed word in them is not a finding.
    if (dynamic_cast<wxTextCtrl*>(window) != nullptr || dynamic_cast<wxComboBox*>(window) ||
        dynamic_cast<wxChoice*>(window)) {
        return;
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(window)) {
        // The view is tested in the loop condition, so a list in another view adds no texts but
        // still ends in this branch.
        for (int column = 0; list->InReportView() && column < list->GetColumnCount(); ++column) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, item);
            texts.emplace_back("column header", item.GetText());
        }
    } else if (auto* grid = dynamic_cast<wxGrid*>(window)) {
        for (int column = 0; column < grid->GetNumberCols(); ++column)
            texts.emplace_back("column header", grid->GetColLabelValue(column));
    } else if (auto* book = dynamic_cast<wxBookCtrlBase*>(window)) {
        // A book without tabs (a wizard's) shows no page texts.
        for (size_t page = 0;
             dynamic_cast<wxSimplebook*>(book) == nullptr && page < book->GetPageCount(); ++page)
            texts.emplace_back("tab", book->GetPageText(page));
    } else if (auto* bar = dynamic_cast<wxStatusBar*>(window)) {
        for (int field = 0; field < bar->GetFieldsCount(); ++field)
            texts.emplace_back("status pane", bar->GetStatusText(field));
    } else if (window->IsTopLevel()) {
        // For a frame or dialog the label is its title. WalkWords skips top-level children, so
        // this is reached only for the window the walk began with.
        texts.emplace_back("title", window->GetLabel());
    } else if (dynamic_cast<wxStaticText*>(window) != nullptr || dynamic_cast<wxButton*>(window) ||
               dynamic_cast<wxCheckBox*>(window) || dynamic_cast<wxRadioButton*>(window) ||
               dynamic_cast<wxStaticBox*>(window)) {
        texts.emplace_back("text", window->GetLabel());
    }
    // Every pair of text and word that matches is a problem of its own, so a caption holding two
    // of the words is reported twice.
    for (const auto& [kind, text] : texts) {
        for (const wxString& word : words) {
            if (!HoldsWord(text, word)) continue;
            problems->push_back({name, window->GetId() >= 0 ? window->GetId() : -1, kind,
                                 Utf8(text), "holds \"" + Utf8(word) + "\""});
        }
    }
}

// The starting window is read whether it is shown or not; the test for visibility applies to its
// children, and a hidden child takes its whole subtree with it.
void WalkWords(wxWindow* window, const std::string& name, const std::vector<wxString>& words,
               std::vector<FitProblem>* problems) {
    CheckWords(window, name, words, problems);
    for (wxWindow* child : window->GetChildren()) {
        // What does not show is no one's to read (a book's other pages are
        // read as they are shown).
        if (child->IsTopLevel() || !child->IsShown()) continue;
        WalkWords(child, name, words, problems);
    }
}

}  // namespace

std::vector<FitProblem> CheckEditionWords(wxWindow* top, const std::string& name, bool j5) {
    // HoldsWord tells upper from lower case, hence both spellings; plurals need no entry because
    // it accepts a final s.
    static const std::vector<wxString> kJ5Words = {
        "Edge", "edge", "Center", "center", "Distribution", "distribution", "J-5"};
    std::vector<FitProblem> problems;
    // The J-5 edition's own texts name satellites in places, so only the
    // other editions' windows are read.
    if (top != nullptr && !j5) WalkWords(top, name, kJ5Words, &problems);
    return problems;
}

std::vector<FitProblem> CheckShownWindow(wxWindow* window, const std::string& name) {
    SaveScreenshot(window, name);
    return CheckTextFit(window, name);
}

// Activates the pages in turn, because the word check reads only what is shown. An empty shows
// function lets every page through; otherwise a page it refuses is neither activated nor checked.
std::vector<FitProblem> VisitSheetPages(ui::PropertySheet& sheet, const std::string& name,
                                        const std::function<bool(ui::PropertyPage*)>& shows,
                                        bool j5) {
    std::vector<FitProblem> problems;
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
        if (shows && !shows(sheet.GetPage(i))) continue;
        // A page that cannot be activated is a problem in itself, and the visit goes on with the
        // next one.
        if (!sheet.SetActivePage(i)) {
            problems.push_back(
                {name, -1, "page", Utf8(sheet.GetPage(i)->GetTitle()), "could not be shown"});
            continue;
        }
        // The number is the page's index in the sheet, so skipped pages leave gaps: visiting pages
        // 0 and 2 gives names ending in -0 and -2.
        SaveScreenshot(&sheet, name + "-" + std::to_string(i));
        const std::string page = name + " page \"" + Utf8(sheet.GetPage(i)->GetTitle()) + "\"";
        for (FitProblem& problem : CheckTextFit(sheet.GetPage(i), page)) {
            problems.push_back(std::move(problem));
        }
        for (FitProblem& problem : CheckEditionWords(sheet.GetPage(i), page, j5)) {
            problems.push_back(std::move(problem));
        }
    }
    // The buttons and tabs of the sheet itself.
    for (wxWindow* child : sheet.GetChildren()) {
        // The buttons belong to the sheet and not to a page, so they are checked once, after the
        // loop, and under the sheet's own name.
        if (dynamic_cast<wxButton*>(child) == nullptr) continue;
        for (FitProblem& problem : CheckTextFit(child, name))
            problems.push_back(std::move(problem));
    }
    // Leaves the sheet on its first page whichever was visited last; an empty sheet has none to
    // activate.
    if (sheet.GetPageCount() > 0) sheet.SetActivePage(0);
    return problems;
}

// Redirects the file descriptor and not just the C++ stream, so that what the toolkit's C
// libraries write is caught too. Flushing first sends earlier output to the real stderr. If the
// temporary file or the duplicate cannot be had, saved_ is -1 and nothing is diverted.
GlibCriticalCounter::GlibCriticalCounter() {
    std::fflush(stderr);
    caught_ = std::tmpfile();
    saved_ = caught_ != nullptr ? dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) dup2(fileno(caught_), STDERR_FILENO);
}

// Puts stderr back even if the caller never called Stop; after an earlier Stop this does nothing.
GlibCriticalCounter::~GlibCriticalCounter() {
    Stop();
}

// Ends the capture on the first call and returns the same messages on later ones, with saved_
// below 0 as the sign that nothing is diverted. The reference points into this object and must not
// be used after it is gone.
const std::vector<std::string>& GlibCriticalCounter::Stop() {
    if (saved_ < 0) return messages_;
    // Flushing has to come before the descriptor is switched back, or text still buffered would go
    // to the real stderr and miss the file.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    // The diverted descriptor shares its file position with caught_, so after the writing it
    // stands at the end and reading has to start over.
    std::rewind(caught_);
    char line[4096];
    while (std::fgets(line, sizeof line, caught_) != nullptr) {
        // Everything caught is passed on to the real stderr, so the output is delayed but not
        // lost.
        std::fputs(line, stderr);
        const std::string text(line);
        // "(program:pid): Gtk-CRITICAL **: 10:00:00.000: text"
        if (text.find("-CRITICAL **") != std::string::npos ||
            text.find("-WARNING **") != std::string::npos) {
            messages_.push_back(text.substr(0, text.find_last_not_of('\n') + 1));
        }
    }
    std::fclose(caught_);
    caught_ = nullptr;
    return messages_;
}

// Returns one string per fault found, empty when the footers are in order. If footers is given, it
// also receives the caption and text of each footer that is not blank.
std::vector<std::string> GridFooterProblems(
    CdxDBGrid& grid, std::vector<std::pair<std::string, std::string>>* footers) {
    std::vector<std::string> problems;
    wxWindow* strip = grid.GetFooterWindow();
    wxGrid* cells = grid.GetGridWindow();
    // How far the grid is scrolled to the right, in pixels.
    const int shift = cells->CalcUnscrolledPosition(wxPoint(0, 0)).x;
    const int shown = cells->GetGridWindow()->GetClientSize().x;
    int col = 0;
    // The left edge of the current column as seen in the strip. With row labels of 20 px and a
    // scroll of 50, the first column starts at -30; if it is 100 wide it ends at 69 and the next
    // starts at 70.
    int left = cells->GetRowLabelSize() - shift;
    // Footers are matched to columns by order alone: the first static text belongs to column 0,
    // the next to column 1. Other children do not advance the count, and texts beyond the last
    // column are ignored.
    for (wxWindow* child : strip->GetChildren()) {
        auto* cell = dynamic_cast<wxStaticText*>(child);
        if (cell == nullptr || col >= cells->GetNumberCols()) continue;
        const std::string caption = cells->GetColLabelValue(col).ToStdString();
        const std::string text = cell->GetLabel().ToStdString();
        const int right = left + cells->GetColSize(col) - 1;
        const int columnLeft = left;
        // The edge and the column move on before blank footers are skipped; otherwise one blank
        // would shift every later footer onto the wrong column.
        left = right + 1;
        ++col;
        if (text.empty()) continue;
        if (footers != nullptr) footers->push_back({caption, text});
        const std::string named = caption + " [" + text + "]: ";
        size_t prefixes = 0;
        for (size_t at = text.find("Last:"); at != std::string::npos;
             at = text.find("Last:", at + 1))
            ++prefixes;
        if (prefixes > 1) problems.push_back(named + "more than one \"Last:\"");
        const wxRect rect = cell->GetRect();
        if (rect.GetLeft() < columnLeft || rect.GetRight() > right)
            problems.push_back(named + "not under its column " + std::to_string(columnLeft) + ".." +
                               std::to_string(right) + " but at " + std::to_string(rect.GetLeft()) +
                               ".." + std::to_string(rect.GetRight()));
        wxClientDC dc(cell);
        dc.SetFont(cell->GetFont());
        // Measured in the cell's own font, since the strip may use another.
        const int needed = dc.GetTextExtent(cell->GetLabel()).x;
        if (needed > cell->GetClientSize().x)
            problems.push_back(named + "needs " + std::to_string(needed) + " of " +
                               std::to_string(cell->GetClientSize().x));
        // Tested only for a column that neither starts left of the strip nor ends beyond the cell
        // area's width, because one scrolled partly out of view has its footer cut as a matter of
        // course.
        if (columnLeft >= 0 && right < shown && rect.GetRight() >= strip->GetClientSize().x)
            problems.push_back(named + "cut at the right of the strip");
        if (cell->GetBackgroundColour() != FooterBackgroundColour())
            problems.push_back(named + "not on the footers' colour");
    }
    return problems;
}

}  // namespace ui::testing
