// The IIS metabase work that every run does: the reset of the metabase
// result fields at stage 0 and the check at stage 2 that the job's metabase
// replication can run at all. A Linux host reports itself as Unix, so
// between our hosts the check always refuses with its first reason.
#include <keytables.h>
#include <nodelink.h>

#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

constexpr int kVirtualDirectoryName = 0x1010D;  // VDNAME of the metabase facility
constexpr size_t kNameLength = 7800;

bool type_key(int element_type, int kind, int32_t* key) {
    *key = -1;
    return getCfConstByMetabaseType(element_type, kind, key) == 1 && *key >= 0;
}

bool read_type_text(conf_handle* job, int element_type, int kind, std::string* value) {
    int32_t key = -1;
    return type_key(element_type, kind, &key) && read_text(job, key, value);
}

bool read_type_flag(conf_handle* job, int element_type, int kind, bool* value) {
    int32_t key = -1;
    return type_key(element_type, kind, &key) && read_bool(job, key, value);
}

void drop_trailing_slashes(std::string* text) {
    while (!text->empty() && text->back() == '/') text->pop_back();
}

// Parent and child of one element name: a virtual directory splits at its
// first "/", the other types keep the whole name as the parent.
bool split_name(int element_type, const std::string& name, const char* side, std::string* parent,
                std::string* child) {
    if (element_type != RPL_IIS_METABASE_VIRTUAL_DIRECTORY) {
        *parent = name;
        child->clear();
    } else {
        std::string parent_buffer(kNameLength + 1, '\0'), child_buffer(kNameLength + 1, '\0');
        if (!keytables_iis_metabase_extract_parent_and_child(
                name.c_str(), parent_buffer.data(), parent_buffer.size(), child_buffer.data(),
                child_buffer.size())) {
            err_clear_error_stack();
            err_set_error(kVirtualDirectoryName, side, name.c_str());
            return false;
        }
        *parent = parent_buffer.c_str();
        *child = child_buffer.c_str();
    }
    if (element_type != RPL_IIS_METABASE_WEB_SITE) {
        drop_trailing_slashes(parent);
        drop_trailing_slashes(child);
    }
    return true;
}

// The key of one side: kept without its trailing "/" when given, else empty.
bool reset_key(conf_handle* job, int element_type, int given_kind, int key_kind) {
    int32_t given_key = -1, key = -1;
    if (!type_key(element_type, given_kind, &given_key) || !type_key(element_type, key_kind, &key))
        return false;
    bool given = false;
    std::string value;
    if (!read_bool(job, given_key, &given)) return false;
    if (given) {
        if (!read_text(job, key, &value)) return false;
        drop_trailing_slashes(&value);
        if (value.empty() && !write_bool(job, given_key, false)) return false;
    }
    return write_text(job, key, value);
}

bool reset_names(conf_handle* job, int element_type) {
    std::string source, target, names[4];
    if (!read_type_text(job, element_type, E_IIS_METABASE_SOURCE_NAME, &source) ||
        !read_type_text(job, element_type, E_IIS_METABASE_TARGET_NAME, &target))
        return false;
    if (!split_name(element_type, source, "source", &names[0], &names[1]) ||
        !split_name(element_type, target, "target", &names[2], &names[3]))
        return false;
    const int32_t keys[] = {
        jcf::kIIsMetabaseEntitySourceParentName, jcf::kIIsMetabaseEntitySourceChildName,
        jcf::kIIsMetabaseEntityTargetParentName, jcf::kIIsMetabaseEntityTargetChildName};
    for (int i = 0; i < 4; ++i)
        if (!write_text(job, keys[i], names[i])) return false;
    return reset_key(job, element_type, E_IIS_METABASE_SOURCE_KEY_GIVEN,
                     E_IIS_METABASE_SOURCE_KEY) &&
           reset_key(job, element_type, E_IIS_METABASE_TARGET_KEY_GIVEN, E_IIS_METABASE_TARGET_KEY);
}

bool clear_names(conf_handle* job) {
    for (int32_t key :
         {jcf::kIIsMetabaseEntitySourceParentName, jcf::kIIsMetabaseEntitySourceChildName,
          jcf::kIIsMetabaseEntityTargetParentName, jcf::kIIsMetabaseEntityTargetChildName})
        if (!write_text(job, key, "")) return false;
    return true;
}

bool reset_results(conf_handle* job) {
    return write_int(job, jcf::kIIsMetabaseTargetAction, 0) &&
           write_bool(job, jcf::kSourceIIsElementFound, false) &&
           write_bool(job, jcf::kTargetIIsElementFound, false) &&
           write_text(job, jcf::kSourceIIsExportXmlFileName, "") &&
           write_text(job, jcf::kTargetIIsExportXmlFileName, "");
}

// One refusal of the check: its report lines, and no error left behind (the
// run's message then ends with an empty error text).
int refuse(const std::string& line, const std::string& text = "") {
    core_report_line("%s", line.c_str());
    if (!text.empty()) core_report_text("%s", text.c_str());
    err_clear_error_stack();
    return 0;
}

int check_satellite(conf_handle* job) {
    nodelink_session* session = get_session(job);
    if (!session) return refuse("Failed to connect to Satellite\n\t" + error_text() + "\n");
    int allowed = 0;
    if (!nodelink_is_allowing_iis_metabase(session, &allowed))
        return refuse("Error in retrieving IIS Metabase information.\n", error_text() + "\n");
    if (!allowed) return refuse("Failed to run IIS Metabase replication.\n", error_text() + "\n");
    return 1;
}

int check_replicate_all(conf_handle* job) {
    int32_t element_type = 0;
    bool all = false;
    if (!read_int(job, jcf::kIIsMetabaseElementType, &element_type) ||
        !read_type_flag(job, element_type, E_IIS_METABASE_REPLICATE_ALL, &all))
        return 0;
    if (!all) return 1;
    if (element_type == RPL_IIS_METABASE_APPLICATION_POOL) {
        if (get_remote_version(job) >= 2.027) return 1;
        return refuse(
            "IIS Metabase replication of all Application Pools is not supported by the current "
            "Satellite version.\n",
            "Please contact support for upgrade instructions, or redefine the IIS Metabase "
            "replication for this job.\n");
    }
    return refuse(std::string("IIS Metabase replication of all ") +
                      getMbEntityTypeStr(element_type, 1) + " is not supported by J-5.\n",
                  "Please redefine the IIS Metabase replication for this job.\n");
}

}  // namespace

}  // namespace jobengine

using namespace jobengine;

extern "C" {

int core_clean_metabase_fields(conf_handle* job) {
    if (!job) return err_set_error(ERR_GEN_PARAMS, "core_clean_metabase_fields", "job"), 0;
    int replication = 0;
    int32_t element_type = 0;
    if (!core_get_metabase_replication_type(job, &replication)) return 0;
    if (replication == RPL_IIS_METABASE_ONLY && !write_bool(job, jcf::kConfirm, false)) return 0;
    if (!read_int(job, jcf::kIIsMetabaseElementType, &element_type)) return 0;
    if (replication == 0) return clear_names(job) && reset_results(job) ? 1 : 0;
    bool all = false;
    if (!read_type_flag(job, element_type, E_IIS_METABASE_REPLICATE_ALL, &all)) return 0;
    if (!all && !reset_names(job, element_type)) return 0;
    return reset_results(job) ? 1 : 0;
}

int check_tools_for_metabase_replication(conf_handle* job) {
    if (!job)
        return err_set_error(ERR_GEN_PARAMS, "check_tools_for_metabase_replication", "job"), 0;
    const char* format = "%s is not supported on UNIX.\n";
    char line[128];
    if (is_local_unix(job)) {
        snprintf(line, sizeof line, format, "IIS Metabase replication");
        return refuse(line);
    }
    if (is_remote_unix(job)) {
        snprintf(line, sizeof line, format, "Satellite is Unix. IIS Metabase replication");
        return refuse(line);
    }
    if (get_remote_version(job) < 2.024)
        return refuse(
            "IIS Metabase replication is not supported by the current Satellite version.\n",
            "Please contact support for upgrade instructions, or disable IIS Metabase "
            "replication for this job.\n");
    bool debug = false, preserve = false;
    if (!read_bool(job, jcf::kDebug, &debug) ||
        !read_bool(job, jcf::kPreserveIntermediateFiles, &preserve))
        return 0;
    if (!keytables_iis_metabase_check_tools(get_local_job_dir(), debug, preserve))
        return refuse("Failed in IIS Metabase validation.\n", error_text() + "\n");
    return check_satellite(job) && check_replicate_all(job);
}

}  // extern "C"
