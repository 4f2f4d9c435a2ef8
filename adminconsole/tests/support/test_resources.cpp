// A resource library of the tests' own: loaded by path, it registers its
// tables from its constructor and withdraws them when it is unloaded.
#include <string>

#include "ui/resources.h"

namespace {

#include "console_images.inc"

// 255 and 600 characters: the first fills a 256-character buffer but one.
const std::string kText255(255, 'x');
// The last character differs from the rest, so a copy that lost its end can be told from a whole
// one.
const std::string kText600 = std::string(599, 'y') + "z";

// The entries point into kText255 and kText600, which must therefore be defined above this table
// and outlive it.
const ui::StringResource kStrings[] = {
    {1, "Hello"},
    {2, kText255.c_str()},
    {3, kText600.c_str()},
    {4, "Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {5, ""},
};

constexpr ui::ImageData kInfo[] = {{16, 16, kImage_info_16}, {32, 32, kImage_info_32}};
constexpr ui::ImageData kSsl16[] = {{16, 16, kImage_ssl_16}};

constexpr ui::IconResource kIcons[] = {
    {7, kInfo},
    {"NAMED_ICON", kSsl16},
};

constexpr ui::BitmapResource kBitmaps[] = {
    {9, {320, 16, kImage_job_states}},
};

constexpr ui::ControlSpec kControls[] = {
    {-1, ui::ControlKind::Static, "&Name:", true, 0, {7, 7, 40, 8}},
    {1001, ui::ControlKind::Edit, "", true, 1, {50, 5, 100, 12}},
    {1, ui::ControlKind::DefPushButton, "OK", true, 2, {50, 25, 50, 14}},
    {2, ui::ControlKind::PushButton, "Cancel", false, 3, {105, 25, 50, 14}},
};

constexpr ui::DialogTemplate kDialogs[] = {
    {178, "Loaded Dialog", 160, 45, kControls},
};

// These are ten bare bytes with no terminating zero, so a reader has to go by the array's size.
constexpr unsigned char kRtf[] = {'{', '\\', 'r', 't', 'f', '1', ' ', 'h', 'i', '}'};
constexpr ui::RawResource kRaw[] = {
    {"RTF", 20, kRtf},
};

// Constructor and destructor both derive the module from this object's own address, so the tables
// are withdrawn under the same module they were registered for.
struct Registration {
    Registration() {
        ui::Resources::Register(ui::ModuleOf(this), ui::ResourceTable{
                                                        .strings = kStrings,
                                                        .icons = kIcons,
                                                        .bitmaps = kBitmaps,
                                                        .dialogs = kDialogs,
                                                        .raw = kRaw,
                                                    });
    }
    ~Registration() { ui::Resources::Unregister(ui::ModuleOf(this)); }
};

// Defined last on purpose of order: statics of one source file are built top to bottom and
// destroyed in reverse, so the strings exist before they are registered and are still there while
// the tables are withdrawn.
Registration g_registration;

}  // namespace
