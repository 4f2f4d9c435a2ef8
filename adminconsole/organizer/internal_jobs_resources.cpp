// The internal jobs' tabs' resources: the hold, continue and refresh icons
// of their command buttons, registered under the console library's module.
#include "organizer/internal_job_tab.h"
#include "ui/resources.h"

namespace {

#include "console_images.inc"

constexpr ui::ImageData kHold[] = {{16, 16, kImage_job_hold}};
constexpr ui::ImageData kContinue[] = {{16, 16, kImage_job_continue}};
constexpr ui::ImageData kRefresh[] = {{16, 16, kImage_job_refresh}};
constexpr ui::IconResource kIcons[] = {
    {IDI_JOB_HOLD, kHold},
    {IDI_JOB_CONTINUE, kContinue},
    {IDI_JOB_REFRESH, kRefresh},
};

const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.icons = kIcons});
    return true;
}();

}  // namespace
