// defaultsj5: the J5 part's job defaults (replication and distribution, and
// their rollback defaults) in the console's and the center's preferences,
// and the web console's "defaults.js".
#include <string>

#include "bound.h"
#include "job_defaults.h"
#include "keytables.h"
#include "plantables.h"

namespace vxsetup {

namespace {

// Refreshes the J5 job defaults in the console's and then the center's preferences, and after that
// creates or amends defaults.js in two web directories. J5DefaultUpdate drives the sequence
// through helpers that return true to go on and false to stop, and a directory that does not exist
// counts as true. It returns kSuccess on every path, so a failure shows only in the session's
// messages or in the steps left undone.
constexpr const char kContactInfo[] = "For support, contact your Vantorix administrator.";

std::string web_defaults() {
    std::string text = "var header = 'J-5 Current Jobs'\n";
    text += std::string("var contact_info = '") + kContactInfo + "'\n\n";
    // Numbering restarts at 1 for each block, so a column's value is its place in its own list:
    // show_active_job_id is 1, show_active_abort is 10 and show_archive_report is 9. Inserting a
    // column in the middle shifts the numbers of those after it.
    auto block = [&text](const char* name, std::initializer_list<const char*> columns) {
        int number = 1;
        for (const char* column : columns)
            text += std::string("var show_") + name + "_" + column + " = " +
                    std::to_string(number++) + ";\n";
        text += "\n";
    };
    block("preset", {"job_id", "state", "name", "description", "source_dir", "edges",
                     "completion_message", "actions"});
    block("active", {"job_id", "state", "name", "description", "source_dir", "edges",
                     "completion_message", "info", "report", "abort"});
    block("archive", {"job_id", "state", "name", "description", "source_dir", "edges",
                      "completion_message", "info", "report"});
    return text;
}

bool update_web_defaults(Session& session, const std::string& dir) {
    if (!is_directory(dir)) return true;
    std::string path = dir + "/defaults.js";
    if (!exists(path)) {
        if (write_text_file(path, web_defaults(), 0644)) return true;
        session.info("Failed to create web UI defaults file\n" + path);
        return false;
    }
    // An existing file is not regenerated; it can only gain this one variable, with 0 where a
    // newly made file has 10.
    if (append_line_unless_present(path, "show_active_abort", "var show_active_abort = 0;\n"))
        return true;
    session.info("Failed to write web UI defaults file\n" + path);
    return false;
}

// A distribution job file of the defaults: its table with the scheduler's.
bool update_distribution_file(Session& session, const std::string& path, const cf_key_def* rows,
                              int count) {
    ConfHandle handle;
    if (!handle.add_table(rows, count) ||
        !handle.add_table(get_plantables_file_table(), get_Num_PlantablesFile())) {
        session.info("Failed to set job configuration table\n" + error_text());
        return false;
    }
    return refresh_file(session, handle, path);
}

// The defaults of one preferences directory; false stops the action.
bool update_preferences(Session& session, const char* preferences) {
    // The center's directory arrives here unchecked from J5DefaultUpdate, so a null must be caught
    // before it goes into a std::string.
    if (preferences == nullptr) return false;
    std::string defaults = std::string(preferences) + "/defaults";
    std::string rollback = std::string(preferences) + "/rollback_defaults";
    if (!is_directory(defaults)) return true;
    // The chain stops at the first failure, leaving the files after it as they were.
    return update_job_defaults(session, defaults + "/core.cf", rollback + "/erb.cf",
                               Edition::kJ5) &&
           update_distribution_file(session, defaults + "/job.cf", keytables_get_sprd_cf_table(),
                                    keytables_get_sprd_cf_keys_number()) &&
           update_distribution_file(session, rollback + "/job.cf", GetDstrbRolbckTable(),
                                    GetDstrbRolbckNum());
}

}  // namespace

int J5DefaultUpdate(Session& session) {
    err_init();
    gf_init();
    const char* console = keytables_get_j5_preferences_dir();
    if (console == nullptr) {
        session.info("Failed to get Console preferences directory\n" + error_text());
        return kSuccess;
    }
    if (!update_preferences(session, console)) return kSuccess;
    if (!update_preferences(session, keytables_get_j5_center_common_preferences_dir())) {
        err_clear_error_stack();
        return kSuccess;
    }
    const char* root = keytables_get_j5_root_dir();
    if (root == nullptr) {
        err_clear_error_stack();
        return kSuccess;
    }
    std::string web = std::string(root) + "/API/images/Web-UI";
    // The ASP directory gets its turn when the first one was updated or does not exist, but not
    // after a failed write.
    if (update_web_defaults(session, web + "/html/cgi-bin"))
        update_web_defaults(session, web + "/ASP");
    return kSuccess;
}

}  // namespace vxsetup
