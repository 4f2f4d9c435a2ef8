// Key tables of the metabase operations' parameter cf files and of the
// create operation's result cf file.
#include "baselib.h"
#include "keytables.h"
#include "tables/table_export.h"

namespace {

constexpr uint32_t F = CF_FLAG_FIELD;
constexpr int32_t kSection = CF_TYPE_SECTION;
constexpr int32_t kString = CF_TYPE_STRING;
constexpr int32_t kInt = CF_TYPE_INT;
constexpr int32_t kBool = CF_TYPE_BOOL;

constexpr cf_key_def kCreateTable[] = {
    {0, "IIS Metabase Create Params", kSection, nullptr, 0, F, nullptr},
    {1, "Create Working Directory", kString, nullptr, 0, F, nullptr},
    {2, "Metabase Element Type", kInt, nullptr, 1, F, nullptr},
    {3, "Metabase Name For Create", kString, nullptr, 0, F, nullptr},
    {4, "Metabase Key For Create", kString, nullptr, 0, F, nullptr},
    {5, "Metabase Key Type For Create", kInt, nullptr, 2, F, nullptr},
    {6, "Metabase Physical Directory", kString, nullptr, 0, F, nullptr},
    {7, "Use Web Site Specified Id On Creation", kBool, "FALSE", 0, F, nullptr},
    {8, "Web Site Id On Creation", kString, nullptr, 0, F, nullptr},
    {9, "Continue On Web Site Id Failure", kBool, "FALSE", 0, F, nullptr},
    {10, "Activate Trace", kBool, "FALSE", 0, F, nullptr},
    {11, "Preserve Files", kBool, "FALSE", 0, F, nullptr},
};

constexpr cf_key_def kCreateResultTable[] = {
    {0, "IIS Metabase Create Result Params", kSection, nullptr, 0, F, nullptr},
    {1, "Created Metabase Key", kString, nullptr, 0, F, nullptr},
};

constexpr cf_key_def kImportTable[] = {
    {0, "IIS Metabase Import Params", kSection, nullptr, 0, F, nullptr},
    {1, "Import Working Directory", kString, nullptr, 0, F, nullptr},
    {2, "Metabase Element Type", kInt, nullptr, 1, F, nullptr},
    {3, "Source Metabase Name", kString, nullptr, 0, F, nullptr},
    {4, "Source Metabase Key", kString, nullptr, 0, F, nullptr},
    {5, "Source Metabase Key Type", kInt, nullptr, 2, F, nullptr},
    {6, "Target Metabase Name", kString, nullptr, 0, F, nullptr},
    {7, "Target Metabase Key", kString, nullptr, 0, F, nullptr},
    {8, "Target Metabase Key Type", kInt, nullptr, 2, F, nullptr},
    {9, "Import Logic", kInt, nullptr, 0, F, nullptr},
    {10, "Import Include Children", kBool, "TRUE", 1, F, nullptr},
    {11, "Import Include Inherit", kBool, "FALSE", 0, F, nullptr},
    {12, "Start Element After Import", kBool, "TRUE", 1, F, nullptr},
    {13, "Restart IIS After Import", kBool, "FALSE", 0, F, nullptr},
    {14, "Name Of Xml File To Import", kString, nullptr, 0, F, nullptr},
    {15, "Activate Trace", kBool, "FALSE", 0, F, nullptr},
    {16, "Preserve Files", kBool, "FALSE", 0, F, nullptr},
    {17, "All", kBool, "FALSE", 0, F, nullptr},
};

constexpr cf_key_def kDeleteTable[] = {
    {0, "IIS Metabase Delete Params", kSection, nullptr, 0, F, nullptr},
    {1, "Delete Working Directory", kString, nullptr, 0, F, nullptr},
    {2, "Metabase Element Type", kInt, nullptr, 1, F, nullptr},
    {3, "Metabase Name For Delete", kString, nullptr, 0, F, nullptr},
    {4, "Metabase Key For Delete", kString, nullptr, 0, F, nullptr},
    {5, "Metabase Key Type For Delete", kInt, nullptr, 2, F, nullptr},
    {6, "Activate Trace", kBool, "FALSE", 0, F, nullptr},
    {7, "Preserve Files", kBool, "FALSE", 0, F, nullptr},
    {8, "All", kBool, "FALSE", 0, F, nullptr},
};

}  // namespace

extern "C" {

KT_EXPORT_TABLE(GetIIsMetabaseCreateTable, GetIIsMetabaseCreateNum, kCreateTable)
KT_EXPORT_TABLE(GetIIsMetabaseCreateResultTable, GetIIsMetabaseCreateResultNum, kCreateResultTable)
KT_EXPORT_TABLE(GetIIsMetabaseImportTable, GetIIsMetabaseImportNum, kImportTable)
KT_EXPORT_TABLE(GetIIsMetabaseDeleteTable, GetIIsMetabaseDeleteNum, kDeleteTable)

}  // extern "C"
