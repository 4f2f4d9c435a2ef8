// The IIS metabase page's icons (the type list and the listing trees),
// registered beside the console's own tables under the library's module.
#include "jobdef/metabase_prop.h"
#include "ui/resources.h"

namespace {

#include "console_images.inc"

constexpr ui::ImageData kAllPools[] = {{16, 16, kImage_metabase_all_pools}};
constexpr ui::ImageData kAppPool[] = {{16, 16, kImage_metabase_app_pool}};
constexpr ui::ImageData kWebSite[] = {{16, 16, kImage_metabase_web_site}};
constexpr ui::ImageData kVirtualDir[] = {{16, 16, kImage_metabase_virtual_dir}};

constexpr ui::IconResource kIcons[] = {
    {IDI_METABASE_ALL_POOLS, kAllPools},
    {IDI_METABASE_APP_POOL, kAppPool},
    {IDI_METABASE_WEB_SITE, kWebSite},
    {IDI_METABASE_VIRTUAL_DIR, kVirtualDir},
};

constexpr ui::ResourceTable kMetabaseTable{.icons = kIcons};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kMetabaseTable); }
    // The console's own registration withdraws every table of the module.
};

Registration g_registration;

}  // namespace
