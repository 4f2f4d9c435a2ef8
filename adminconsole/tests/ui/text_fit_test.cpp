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

class TextFitTemplates : public ui::testing::GuiTest {};

std::string NameOf(const ui::CataloguedTemplate& entry) {
    std::string source = entry.source;
    if (auto at = source.find("adminconsole/"); at != std::string::npos) source.erase(0, at + 13);
    return source + " template " + std::to_string(entry.dialog->id) + " \"" +
           (entry.dialog->caption != nullptr ? entry.dialog->caption : "") + "\"";
}

// The buttons a window turns into pictures when it starts (the list
// buttons beside the sortable lists, the organizer's command buttons): their
// texts become tooltips, and the shown windows check them as they look.
struct PictureButton {
    const char* source;
    int id;
};
constexpr PictureButton kPictureButtons[] = {
    {"jobdef/exit_prop.cpp", 1320},         {"jobdef/exit_prop.cpp", 1208},
    {"jobdef/exit_prop.cpp", 1209},         {"jobdef/files_prop.cpp", 29042},
    {"jobdef/files_prop.cpp", 29043},       {"jobdef/files_prop.cpp", 29045},
    {"jobdef/files_prop.cpp", 29047},       {"jobdef/files_prop.cpp", 29048},
    {"jobdef/files_prop.cpp", 29049},       {"jobdef/metabase_job_tabs.cpp", 25048},
    {"jobdef/metabase_job_tabs.cpp", 25049}, {"jobdef/metabase_job_tabs.cpp", 25050},
    {"jobdef/metabase_job_tabs.cpp", 25051}, {"organizer/tab_eraser.cpp", 1355},
    {"organizer/tab_eraser.cpp", 1356},     {"organizer/tab_failover.cpp", 1427},
};

bool ShowsPicture(const std::string& name, const ui::testing::FitProblem& problem) {
    if (problem.kind != "button") return false;
    for (const PictureButton& button : kPictureButtons) {
        if (name.rfind(button.source, 0) == 0 && button.id == problem.id) return true;
    }
    return false;
}

TEST_F(TextFitTemplates, EveryTemplateFitsItsTextsInTheToolkitsFont) {
    const std::vector<ui::CataloguedTemplate> all = ui::CataloguedTemplates::All();
    ASSERT_GT(all.size(), 100u);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "templates");
    std::vector<ui::testing::FitProblem> problems;
    for (const ui::CataloguedTemplate& entry : all) {
        auto* panel = new wxPanel(frame, wxID_ANY);
        panel->SetSize(panel->ConvertDialogToPixels(wxSize(entry.dialog->cx, entry.dialog->cy)));
        ui::CreateControls(panel, *entry.dialog);
        const std::string name = NameOf(entry);
        for (auto& problem : CheckTextFit(panel, name)) {
            if (!ShowsPicture(name, problem)) problems.push_back(problem);
        }
        panel->Destroy();
    }
    frame->Destroy();
    EXPECT_TRUE(problems.empty()) << problems.size() << " controls do not fit:\n"
                                  << Describe(problems);
}

}  // namespace
