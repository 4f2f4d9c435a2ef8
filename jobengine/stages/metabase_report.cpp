// The IIS metabase lines of the run's report header.
#include <cctype>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

// The per-type keys of one element type: replicate all, source name, source
// key given, source key, target name, target key given, target key.
struct TypeKeys {
    int32_t replicate_all, source_name, source_key_given, source_key, target_name, target_key_given,
        target_key;
    const char* singular;
    const char* plural;
};

const TypeKeys kTypes[] = {
    {1370, 1302, 1303, 1304, 1313, 1314, 1315, "Web Site", "Web Sites"},
    {1371, 1305, 1306, 1307, 1316, 1317, 1318, "Virtual Directory", "Virtual Directories"},
    {1372, 1308, 1309, 1310, 1319, 1320, 1321, "Application Pool", "Application Pools"},
};

// The site number after the first "/LM/W3SVC/" of a key.
std::string site_identifier(const std::string& key) {
    size_t at = key.find("/LM/W3SVC/");
    if (at == std::string::npos) return "";
    size_t start = at + 10, end = start;
    while (end < key.size() && isdigit(static_cast<unsigned char>(key[end]))) ++end;
    return key.substr(start, end - start);
}

void name_line(const char* side, const std::string& name, const std::string& key, int type) {
    if (key.empty() || type == 2) {
        core_report_text("%s: <%s>\n", side, name.c_str());
    } else if (type == 0) {
        core_report_text("%s: <%s> (Identifier: %s)\n", side, name.c_str(),
                         site_identifier(key).c_str());
    } else {
        core_report_text("%s: <%s> (Parent Web Site Identifier: %s)\n", side, name.c_str(),
                         site_identifier(key).c_str());
    }
}

bool fail(const char* setting) {
    core_debug_printf("report_metabase_replication_info : cannot read <%s>\n", setting);
    return false;
}

bool report(conf_handle* job) {
    int replication = 0;
    if (!core_get_metabase_replication_type(job, &replication)) return fail("replication type");
    if (replication == 0) return true;
    int32_t element = 0, logic = 0;
    if (!read_int(job, jcf::kIIsMetabaseElementType, &element) ||
        !read_int(job, jcf::kIIsMetabaseSyncLogic, &logic))
        return fail("element type");
    if (element < 0 || element > 2) return fail("element type");
    const TypeKeys& keys = kTypes[element];
    core_report_text("Metabase Replication Type <%s>\n",
                     replication == 1 ? "IIS Metabase only" : "Content and IIS Metabase");
    core_report_text("Metabase Type <%s>\n", keys.singular);
    bool all = false;
    if (!read_bool(job, keys.replicate_all, &all)) return fail("replicate all");
    if (all) core_report_text("\tReplicating all %s\n", keys.plural);
    if (element == 0) {
        bool preserve = false, go_on = false;
        if (!read_bool(job, jcf::kPreserveSourceWebSiteIdOnCreation, &preserve) ||
            !read_bool(job, jcf::kContinueOnWebSiteIdFailure, &go_on))
            return fail("web site identifier");
        if (preserve)
            core_report_text(
                go_on ? "Preserve source identifier is enabled, set to continue on failure\n"
                      : "Preserve source identifier is enabled\n");
    }
    std::string source_name, source_key, target_name, target_key;
    bool source_given = false, target_given = false;
    if (!read_text(job, keys.source_name, &source_name) ||
        !read_bool(job, keys.source_key_given, &source_given) ||
        (source_given && !read_text(job, keys.source_key, &source_key)) ||
        !read_text(job, keys.target_name, &target_name) ||
        !read_bool(job, keys.target_key_given, &target_given) ||
        (target_given && !read_text(job, keys.target_key, &target_key)))
        return fail("names");
    if (get_job_direction() == 0) {
        name_line("Satellite Metabase Source Name", source_name, source_key, element);
        name_line("Controller Metabase Target Name", target_name, target_key, element);
    } else {
        name_line("Controller Metabase Source Name", source_name, source_key, element);
        name_line("Satellite Metabase Target Name", target_name, target_key, element);
    }
    core_report_text("Metabase Replication Logic <%s>\n", logic == 0 ? "Mirror" : "Merge");
    core_report_newline();
    return true;
}

}  // namespace

}  // namespace jobengine

extern "C" int report_metabase_replication_info(conf_handle* job) {
    return jobengine::report(job) ? 1 : 0;
}
