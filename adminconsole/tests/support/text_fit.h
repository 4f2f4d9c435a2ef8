// The text-fit check of the console's widget tests: every control of a
// window whose text the toolkit draws (labels, check boxes, radio buttons,
// buttons, group box captions, list and grid column headers, status bar
// panes) is at least as large as the toolkit says that text needs in the
// control's own font, and every combo box stays inside the group box it
// sits in. What the toolkit needs is asked of GTK itself (its minimum width,
// and its minimum height at the width the control has), so a label that
// wraps is judged by its wrapped lines.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CdxDBGrid;
class wxListCtrl;
class wxWindow;

namespace ui {
class PropertyPage;
class PropertySheet;
}  // namespace ui

namespace ui::testing {

struct FitProblem {
    std::string window;  // which window the control is in
    int id;              // the control's id (-1 for the unnamed ones)
    std::string kind;    // "label", "check box", "column header", ...
    std::string text;
    std::string what;  // what does not fit, in pixels and dialog units
};

// Every control under `top` (itself included) whose text does not fit.
std::vector<FitProblem> CheckTextFit(wxWindow* top, const std::string& name);

// The cells of a report list (its rows as filled) in the columns headed by
// one of `headers` (every column when empty) whose text the toolkit's
// generic list cuts with an ellipsis: it keeps 8 pixels of a column for its
// margins, and a cell's picture besides. The problem's id is the row.
std::vector<FitProblem> CheckListCells(wxListCtrl* list, const std::string& name,
                                       const std::vector<std::string>& headers = {});

// One line per problem, for a test's failure message.
std::string Describe(const std::vector<FitProblem>& problems);

// The shown texts under `top` (labels, buttons, group box captions, column
// headers, tab captions, titles) of a window outside the J-5 edition that
// hold a J-5 word ("Edge", "Center", "Distribution", "J-5"); none for a J-5
// window. Edits and combo boxes hold the operator's data and are left out.
std::vector<FitProblem> CheckEditionWords(wxWindow* top, const std::string& name, bool j5);

// The problems of a shown window, with its picture saved as <name>.png.
std::vector<FitProblem> CheckShownWindow(wxWindow* window, const std::string& name);

// Shows every page of a made and shown sheet in turn (those `shows` allows,
// when given), checking each (its fit, and its words in an edition other
// than J-5) and saving its picture as <name>-<page>.png, and goes back to
// the first.
std::vector<FitProblem> VisitSheetPages(
    ui::PropertySheet& sheet, const std::string& name,
    const std::function<bool(ui::PropertyPage*)>& shows = nullptr, bool j5 = true);

// What is wrong with the footer strip under a data grid as it shows now:
// each footer is a cell of its own under its column, on the footers'
// colour, holds one footer's text ("Last:" at most once) and shows all of
// it, and a column shown whole has its footer shown whole. Each footer with
// a text is added to `footers` (column caption, text) when given.
std::vector<std::string> GridFooterProblems(
    CdxDBGrid& grid, std::vector<std::pair<std::string, std::string>>* footers = nullptr);

// Collects the criticals and warnings GLib, GTK and GDK print while it
// lives (the toolkit's complaints about sizes it cannot honour, or about
// objects it was handed null) by catching what goes to standard error; what
// was caught is printed again when the counter stops.
class GlibCriticalCounter {
  public:
    GlibCriticalCounter();
    ~GlibCriticalCounter();
    GlibCriticalCounter(const GlibCriticalCounter&) = delete;
    GlibCriticalCounter& operator=(const GlibCriticalCounter&) = delete;

    // Stops catching (once) and gives the criticals and warnings seen.
    const std::vector<std::string>& Stop();

  private:
    int saved_ = -1;
    std::FILE* caught_ = nullptr;
    std::vector<std::string> messages_;
};

}  // namespace ui::testing
