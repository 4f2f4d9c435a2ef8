// The console library's own resource tables, registered under its module
// when the library is loaded.
#include <array>

#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "ui/resources.h"

namespace {

#include "console_images.inc"

constexpr ui::ImageData kSsl[] = {{16, 16, kImage_ssl_16}, {32, 32, kImage_ssl_32}};
// Shared by IDI_LIST_TOOLTIP and IDI_ROW_TOOLTIP. The row tooltip shows its picture at 32 by 32,
// so the larger size must stay even if the list's tooltip needs only the small one.
constexpr ui::ImageData kInfo[] = {{16, 16, kImage_info_16}, {32, 32, kImage_info_32}};

constexpr ui::ImageData kListAdd[] = {{16, 16, kImage_list_add}};
constexpr ui::ImageData kListAddOver[] = {{16, 16, kImage_list_add_over}};
constexpr ui::ImageData kListRemove[] = {{16, 16, kImage_list_remove}};
constexpr ui::ImageData kListRemoveOver[] = {{16, 16, kImage_list_remove_over}};
constexpr ui::ImageData kListBrowseAdd[] = {{16, 16, kImage_list_browse_add}};
constexpr ui::ImageData kListBrowseAddOver[] = {{16, 16, kImage_list_browse_add_over}};
constexpr ui::ImageData kListMoveUp[] = {{16, 16, kImage_list_move_up}};
constexpr ui::ImageData kListMoveUpOver[] = {{16, 16, kImage_list_move_up_over}};
constexpr ui::ImageData kListMoveDown[] = {{16, 16, kImage_list_move_down}};
constexpr ui::ImageData kListMoveDownOver[] = {{16, 16, kImage_list_move_down_over}};

constexpr ui::IconResource kIcons[] = {
    {IDI_LIST_TOOLTIP, kInfo},
    {IDI_SSL, kSsl},
    {IDI_ROW_TOOLTIP, kInfo},
    {IDI_LIST_REMOVE, kListRemove},
    {IDI_LIST_REMOVE_OVER, kListRemoveOver},
    {IDI_LIST_ADD, kListAdd},
    {IDI_LIST_ADD_OVER, kListAddOver},
    {IDI_LIST_BROWSE_ADD_OVER, kListBrowseAddOver},
    {IDI_LIST_BROWSE_ADD, kListBrowseAdd},
    {IDI_LIST_MOVE_UP_OVER, kListMoveUpOver},
    {IDI_LIST_MOVE_UP, kListMoveUp},
    {IDI_LIST_MOVE_DOWN_OVER, kListMoveDownOver},
    {IDI_LIST_MOVE_DOWN, kListMoveDown},
};

// One strip holds the state pictures side by side: 320 / 16 = 20 of them. A further picture makes
// the strip 16 wider, and the width here must follow.
constexpr ui::BitmapResource kBitmaps[] = {
    {IDB_JOB_STATES, {320, 16, kImage_job_states}},
};

// The texts the error boxes fill with %1 and %2.
constexpr ui::StringResource kStrings[] = {
    {IDS_CENTER_NOT_CONNECTED, "Center [%1] is not connected.\nPlease reconnect to center."},
    {IDS_TRIGGER_FILE_NEEDED, "Trigger file path is needed!"},
    {IDS_NUMBER_BETWEEN, "Please enter a number between %1 and %2"},
};

// Members not named here, such as dialogs and accelerators, keep their defaults; those of the
// common controls come from a table of their own.
constexpr ui::ResourceTable kConsoleTable{
    .strings = kStrings, .icons = kIcons, .bitmaps = kBitmaps};

// Every resource the console's windows ask for is in the tables: a missing
// one stops the build instead of showing an empty window.
template <typename Entry>
constexpr bool Holds(std::span<const Entry> entries, int id) {
    for (const Entry& entry : entries) {
        // An entry can be named by text or by number. One with a text is passed over, so only
        // numbered entries can match.
        if (entry.name.name == nullptr && entry.name.id == id) return true;
    }
    return false;
}

// This list is kept by hand. A new icon id is checked only when it is added here too; being in the
// enum is not enough.
constexpr std::array kNamedIcons{IDI_LIST_TOOLTIP,     IDI_SSL,
                                 IDI_ROW_TOOLTIP,      IDI_LIST_REMOVE,
                                 IDI_LIST_REMOVE_OVER, IDI_LIST_ADD,
                                 IDI_LIST_ADD_OVER,    IDI_LIST_BROWSE_ADD_OVER,
                                 IDI_LIST_BROWSE_ADD,  IDI_LIST_MOVE_UP_OVER,
                                 IDI_LIST_MOVE_UP,     IDI_LIST_MOVE_DOWN_OVER,
                                 IDI_LIST_MOVE_DOWN};
constexpr std::array kNamedBitmaps{IDB_JOB_STATES};

// Runs at compile time for the static_assert below. Each kind is looked up in its own table:
// IDI_SSL must be in kIcons, IDB_JOB_STATES in kBitmaps.
constexpr bool AllNamedResourcesPresent() {
    for (int id : kNamedIcons) {
        if (!Holds<ui::IconResource>(kIcons, id)) return false;
    }
    for (int id : kNamedBitmaps) {
        if (!Holds<ui::BitmapResource>(kBitmaps, id)) return false;
    }
    return true;
}
static_assert(AllNamedResourcesPresent(),
              "a resource the console names is missing from its tables");

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kConsoleTable); }
    // Withdraws by module and not by table, so the tables registered elsewhere under the same
    // module go too. That is why those registrations have no destructor of their own.
    ~Registration() { ui::Resources::Unregister(ui::ModuleOf(this)); }
};

// Static, so inside this library's image: its module is the library's.
Registration g_registration;

}  // namespace
