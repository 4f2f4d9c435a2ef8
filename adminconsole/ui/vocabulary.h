// The few Windows types and numbers that the console's classes expose in
// their own data: results of dialogs and message boxes, message-box styles,
// colours, the saved window placement record and the console's own message
// numbers. Nothing here calls into Windows; the values are the ones stored
// files, registry values and the console's callers already hold.
#pragma once

#include <cstdint>

using BOOL = int;
using DWORD = uint32_t;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Dialog and message-box results.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
};

// Message-box types: the button set (low four bits), the icon, the default
// button.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    MB_TYPEMASK = 0xF,

    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONMASK = 0xF0,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONINFORMATION = MB_ICONASTERISK,

    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFBUTTON4 = 0x300,
    MB_DEFMASK = 0xF00,

    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
};

// Colours as 0x00BBGGRR, the form settings and colour controls store.
using COLORREF = uint32_t;
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned GetRValue(COLORREF c) {
    return c & 0xFF;
}
constexpr unsigned GetGValue(COLORREF c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned GetBValue(COLORREF c) {
    return (c >> 16) & 0xFF;
}

struct POINT {
    int32_t x;
    int32_t y;
};

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A window's saved placement, kept byte for byte in the preferences.
struct WINDOWPLACEMENT {
    uint32_t length;
    uint32_t flags;
    uint32_t showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44, "the stored placement record is 44 bytes");

// Messages between the console's threads and windows.
enum : unsigned {
    ID_THREAD_INIT_QUERY_REQUEST = 0x8100,
    ID_THREAD_DISCONNECT_REQUEST = 0x8101,
    ID_THREAD_CLOSE_QUERY_REQUEST = 0x8102,
    ID_THREAD_TERMINATE_REQUEST = 0x8103,
    ID_THREAD_SET_FOCUS_REQUEST = 0x8104,
    ID_THREAD_QUERY_REPLY = 0x8200,
    ID_THREAD_EXITED_REPLY = 0x8201,
    ID_THREAD_FATHER_QUERY_REPLY = 0x8202,
    WM_SEND_JOB_TO_SUPPORT = 1618,
    WM_RESTART_COMMUNICATION_REQUEST = 1950,
    WM_RESTART_COMMUNICATION_REPLY = 1951,
    WM_AUTOCOMPLETE_NOTIFY = 0x8B0,
};
