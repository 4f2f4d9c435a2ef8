// The splash window: its pictures are this file's resources.
#include "shell/splash_wnd.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "controls/resource_loader.h"
#include "core/shell/console_globals.h"
#include "ui/resources.h"

namespace {

#include "console_images.inc"

// Ties the timer to its EVT_TIMER entry: the constructor and the event table must use the same id.
constexpr int kSplashTimerId = 1;
constexpr int kSplashMilliseconds = 2000;

constexpr ui::BitmapResource kSplashBitmaps[] = {
    {IDB_SPLASH, {292, 171, kImage_splash_287}},
    {IDB_SPLASH_J5, {292, 171, kImage_splash_320}},
};

constexpr ui::ResourceTable kSplashTable{.bitmaps = kSplashBitmaps};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kSplashTable); }
};

// Constructed with the library's statics, so the pictures are registered without a call from the
// host.
Registration g_registration;

bool IsPress(const wxEventType type) {
    // Releases, pointer movement and double-click events are not in the set, so they pass through
    // to the host.
    return type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK || type == wxEVT_LEFT_DOWN ||
           type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN || type == wxEVT_AUX1_DOWN ||
           type == wxEVT_AUX2_DOWN;
}

}  // namespace

wxBEGIN_EVENT_TABLE(CSplashWnd, wxFrame) EVT_PAINT(CSplashWnd::OnPaint)
    EVT_TIMER(kSplashTimerId, CSplashWnd::OnTimer) wxEND_EVENT_TABLE()

        BOOL CSplashWnd::c_bShowSplashWnd = FALSE;
CSplashWnd* CSplashWnd::c_pSplashWnd = nullptr;

CSplashWnd::CSplashWnd() : timer_(this, kSplashTimerId) {}

CSplashWnd::~CSplashWnd() {
    // HideSplashScreen has usually cleared the pointer by now, and it may already name a newer
    // splash, which must keep it.
    if (c_pSplashWnd == this) c_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplashScreen(BOOL enable) {
    c_bShowSplashWnd = enable;
}

void CSplashWnd::ShowSplashScreen(wxWindow* parent) {
    // The flag is read only here: switching it off does not hide a splash already on screen.
    if (!c_bShowSplashWnd || c_pSplashWnd != nullptr) return;
    c_pSplashWnd = new CSplashWnd;
    if (c_pSplashWnd->Create(parent)) {
        // Paints at once, without waiting for the host to reach its event loop.
        c_pSplashWnd->Update();
        return;
    }
    // Not created: the object goes now (its destructor clears the pointer).
    delete c_pSplashWnd;
}

BOOL CSplashWnd::PreTranslateAppMessage(wxEvent* message) {
    if (c_pSplashWnd == nullptr || message == nullptr) return FALSE;
    if (!IsPress(message->GetEventType())) return FALSE;
    // This also clears c_pSplashWnd, so the next press finds no splash and goes to the host.
    c_pSplashWnd->HideSplashScreen();
    return TRUE;
}

BOOL CSplashWnd::Create(wxWindow* parent) {
    bitmapId_ = IsJ5Console() ? IDB_SPLASH_J5 : IDB_SPLASH;
    CResourceLoader loader;
    // Loaded before the window is created, because the window takes its size from the picture.
    splashBitmap = loader.LoadImage(bitmapId_, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    if (!splashBitmap.IsOk()) return FALSE;
    if (!wxFrame::Create(parent, wxID_ANY, wxEmptyString, wxPoint(0, 0),
                         wxSize(splashBitmap.GetWidth(), splashBitmap.GetHeight()),
                         wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)) {
        return FALSE;
    }
    SetCursor(*wxSTANDARD_CURSOR);
    Show();
    // GTK gives a childless frame its own size when it is shown: the
    // picture's size is set again, and the window centred at that size.
    SetClientSize(splashBitmap.GetWidth(), splashBitmap.GetHeight());
    if (OnCreate() == -1) {
        wxFrame::Destroy();
        return FALSE;
    }
    return TRUE;
}

int CSplashWnd::OnCreate() {
    Centre(wxBOTH);
    // The timer repeats until it is stopped; HideSplashScreen does that at the first tick or
    // press.
    timer_.Start(kSplashMilliseconds);
    return 0;
}

void CSplashWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxMemoryDC memory;
    // Selected for reading only, and deselected after the copy so that the next paint can select
    // it again.
    memory.SelectObjectAsSource(splashBitmap);
    if (!memory.IsOk()) return;
    dc.Blit(0, 0, splashBitmap.GetWidth(), splashBitmap.GetHeight(), &memory, 0, 0, wxCOPY);
    memory.SelectObjectAsSource(wxNullBitmap);
}

void CSplashWnd::OnTimer(wxTimerEvent&) {
    HideSplashScreen();
}

void CSplashWnd::HideSplashScreen() {
    // Stopped first: the object lives on for a while after Destroy, and a further tick would hide
    // it twice.
    timer_.Stop();
    // The window goes at the next idle turn; a new splash may come before.
    if (c_pSplashWnd == this) c_pSplashWnd = nullptr;
    Hide();
    wxFrame::Destroy();
    // The top window may be the splash itself; any other one is repainted at once where the splash
    // covered it.
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (main != nullptr && main != this) main->Update();
}
