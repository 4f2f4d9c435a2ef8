// Every dialog and property page of the console on the screen, in the
// toolkit's default font: the text of each control fits the control.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>

#include "gui_test.h"
#include "text_fit.h"
#include "ui/dialog_template.h"

namespace {

using ui::testing::CheckTextFit;
using ui::testing::Describe;

class TextFitTest : public ui::testing::GuiTest {};

std::string NameOf(const ui::CataloguedTemplate& entry) {
    std::string source = entry.source;
    if (auto at = source.find("adminconsole/"); at != std::string::npos) source.erase(0, at + 13);
    return source + " template " + std::to_string(entry.dialog->id) + " \"" +
           (entry.dialog->caption != nullptr ? entry.dialog->caption : "") + "\"";
}

TEST_F(TextFitTest, EveryTemplateFitsItsTextsInTheToolkitsFont) {
    const std::vector<ui::CataloguedTemplate> all = ui::CataloguedTemplates::All();
    ASSERT_GT(all.size(), 100u);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "templates");
    std::vector<ui::testing::FitProblem> problems;
    for (const ui::CataloguedTemplate& entry : all) {
        auto* panel = new wxPanel(frame, wxID_ANY);
        panel->SetSize(panel->ConvertDialogToPixels(wxSize(entry.dialog->cx, entry.dialog->cy)));
        ui::CreateControls(panel, *entry.dialog);
        for (auto& problem : CheckTextFit(panel, NameOf(entry))) problems.push_back(problem);
        panel->Destroy();
    }
    frame->Destroy();
    EXPECT_TRUE(problems.empty()) << problems.size() << " controls do not fit:\n"
                                  << Describe(problems);
}

}  // namespace
