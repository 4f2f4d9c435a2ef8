// The job details window's widgets under X: the state icon cell, the stage
// status picture, the panels, the details window and its thread.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "controls/icon_wnd.h"
#include "controls/resource_loader.h"
#include "core/console_globals.h"
#include "gui_test.h"
#include "resources/console_resource_ids.h"

namespace {

using ui::testing::GuiTest;

class IconCellTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "icons");
        frame->Show();
    }
    // Destroy also takes down any child widgets still alive. wx windows are released this way
    // rather than with delete, because events for them may still be pending.
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
};

wxColour PixelOf(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST_F(IconCellTest, StretchedCellShowsTheFourthPictureDoubled) {
    auto& icon = *new CIconWnd;
    ASSERT_TRUE(icon.Create(frame, 1014, wxPoint(0, 0), wxSize(32, 32)));
    ASSERT_TRUE(icon.LoadBitmap(IDB_JOB_STATES));
    icon.SetIcon(3, TRUE);
    wxImage shown = icon.RenderImage().ConvertToImage();
    CResourceLoader loader;
    wxImage strip = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, 0).ConvertToImage();
    // Picture index 3 starts at x = 48 in the strip of 16-pixel cells, so its centre is (56, 8).
    // Doubled into the 32 by 32 window, pixel (8, 8) of that cell covers 16 to 17 on both axes,
    // which is why (16, 16) has to match.
    wxColour expected(strip.GetRed(3 * 16 + 8, 8), strip.GetGreen(3 * 16 + 8, 8),
                      strip.GetBlue(3 * 16 + 8, 8));
    EXPECT_EQ(PixelOf(shown, 16, 16), expected);  // the cell's centre, doubled
    // Near the corner the stretched cell shows the window behind (the mask).
    EXPECT_NE(wxColour(shown.GetRed(0, 0), shown.GetGreen(0, 0), shown.GetBlue(0, 0)),
              wxColour(255, 0, 255));
    icon.Destroy();
}

TEST_F(IconCellTest, UnstretchedWideWindowShowsTheFollowingCells) {
    auto& icon = *new CIconWnd;
    ASSERT_TRUE(icon.Create(frame, 1014, wxPoint(0, 0), wxSize(32, 16)));
    ASSERT_TRUE(icon.LoadBitmap(IDB_JOB_STATES));
    // Unstretched, the pictures keep their 16-pixel width, so the 32-pixel window has room for
    // picture 2 and the one after it.
    icon.SetIcon(2, FALSE);
    wxImage shown = icon.RenderImage().ConvertToImage();
    CResourceLoader loader;
    wxImage strip = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, 0).ConvertToImage();
    for (int cell : {2, 3}) {
        // Cell 2 is sampled at window x 8 against strip x 40, cell 3 at 24 against 56.
        int x = (cell - 2) * 16 + 8;
        EXPECT_EQ(wxColour(shown.GetRed(x, 8), shown.GetGreen(x, 8), shown.GetBlue(x, 8)),
                  wxColour(strip.GetRed(cell * 16 + 8, 8), strip.GetGreen(cell * 16 + 8, 8),
                           strip.GetBlue(cell * 16 + 8, 8)))
            << cell;
    }
    icon.Destroy();
}

TEST_F(IconCellTest, StageStatusRepaintsOnlyOnAChangeAndOnlyWithAWindow) {
    CStageStatusBtn before;
    // The value is dropped, not kept for a later Create: the status stays 0.
    before.SetStatus(2);  // no window yet
    EXPECT_EQ(before.GetStatus(), 0);
    auto& status = *new CStageStatusBtn;
    ASSERT_TRUE(status.Create(frame, 2000, wxPoint(40, 0), wxSize(16, 16)));
    EXPECT_TRUE(status.SetBitmaps("one", "zero", "two"));
    // The status is already 0 after creation, so this counts no repaint. The change to 1 counts
    // one, and repeating 1 adds none.
    status.SetStatus(0);
    EXPECT_EQ(status.GetRepaintCount(), 0);
    status.SetStatus(1);
    EXPECT_EQ(status.GetStatus(), 1);
    EXPECT_EQ(status.GetRepaintCount(), 1);
    status.SetStatus(1);
    EXPECT_EQ(status.GetRepaintCount(), 1);
    status.Destroy();
}

}  // namespace
