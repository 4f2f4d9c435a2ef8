// The splash window the console hosts show while the console starts: a
// borderless top-level window with the edition's picture, centred, until two
// seconds have passed or the user presses a key or a mouse button.
//
// Contract with the host: EnableSplashScreen(TRUE), ShowSplashScreen with
// its main window as parent, and every event passed to
// PreTranslateAppMessage first (the application's event filter); a TRUE
// result means the event was consumed. The class is exported as a C++ class
// (the hosts find its statics by their C++ names); nothing in the library
// calls it.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

enum SplashBitmapId : int {
    IDB_SPLASH = 287,     // QMT, NVO and any other edition
    IDB_SPLASH_J5 = 320,  // the J5 edition
};

class ADMINCONSOLE_API CSplashWnd : public wxFrame {
  public:
    ~CSplashWnd() override;

    static void EnableSplashScreen(BOOL enable);
    static void ShowSplashScreen(wxWindow* parent);
    // Hides the splash window on a key or mouse-button press, wherever it is
    // aimed; TRUE when it did so.
    static BOOL PreTranslateAppMessage(wxEvent* message);

    // The picture's resource id (287 or 320).
    int GetBitmapId() const { return bitmapId_; }

  protected:
    CSplashWnd();
    BOOL Create(wxWindow* parent);
    void HideSplashScreen();

    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxBitmap splashBitmap;
    static BOOL c_bShowSplashWnd;
    static CSplashWnd* c_pSplashWnd;

    wxTimer timer_;  // timer 1, every 2000 ms

  private:
    // What the window's creation adds: centred, the two-second timer.
    int OnCreate();

    int bitmapId_ = 0;

    wxDECLARE_EVENT_TABLE();
};
