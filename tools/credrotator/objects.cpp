// Templates, containers and defaults: the consoles' own and the
// controller's (common and per user). Each is a job file handed to the
// job-file routines with an object type that says what it is.
#include "keytables.h"
#include "rotator.h"

namespace rotator {

namespace {

constexpr int kLevels = 3000;
constexpr uint32_t kReplicationJobs = 0x206D;
constexpr uint32_t kDistributionJobs = 0x12;
constexpr uint32_t kDistributionRollbackJobs = 0x80;
constexpr uint32_t kEdgeRollbackJobs = 0x500;

std::string last_element(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string generate_object_id(const std::string& file, const std::string& directory,
                               uint32_t object_type) {
    if (object_type & 0x28B) {
        std::string name = last_element(file);
        name = name.substr(0, name.find_last_of('.'));
        return name.empty() ? file : name;
    }
    std::string name = last_element(directory);
    return name.empty() ? directory : name;
}

bool update_objects_intern(Run& run, const std::string& directory, const char* pattern,
                           uint32_t job_types, uint32_t object_type) {
    std::vector<Entry> list;
    if (!generate_dirs_list(directory, pattern, kLevels, 1, &list)) return false;
    for (const Entry& entry : list) {
        if (entry.kind != 1 || !ends_with_nocase(entry.path, ".cf")) continue;
        if ((object_type & 0x70) && strcasecmp(last_element(entry.path).c_str(), "job.cf") != 0)
            continue;
        std::string object_dir = entry.path.substr(0, entry.path.find_last_of('/'));
        std::string name = generate_object_id(entry.path, object_dir, object_type);
        run.check_termination();
        err_clear_error_stack();
        if (!handle_job_intern(run, object_dir, entry.path, name, job_types, object_type)) {
            run.report.object_failure(
                object_type, name,
                (object_type & 0x28A)
                    ? "Failed to change password for file <" + entry.path + ">"
                    : "Failed to change password for files in <" + object_dir + ">");
        }
    }
    return true;
}

// One walk with its start, failure and finish lines.
void walk(Run& run, const std::string& directory, const char* pattern, uint32_t job_types,
          uint32_t object_type, const char* failure) {
    if (!update_objects_intern(run, directory, pattern, job_types, object_type))
        run.report.failure(failure);
}

void update_qmt_objects(Run& run, uint32_t components, const std::string& templates,
                        const std::string& containers, const std::string& preferences) {
    if (!(components & (0x2 | 0x8))) return;
    run.report.timed("Starting update of QMT Templates.\n");
    walk(run, templates, "*.cf", kReplicationJobs, kQmtTemplate, "Failed to update QMT Templates");
    run.report.timed("Finished update of QMT Templates.\n");
    run.report.timed("Starting update of QMT Containers.\n");
    walk(run, containers, "*", kReplicationJobs, kQmtContainer, "Failed to update QMT Containers");
    run.report.timed("Finished update of QMT Containers.\n");
    run.report.timed("Starting update of QMT Defaults.\n");
    walk(run, preferences, "defaults.cf", kReplicationJobs, kQmtDefaults,
         "Failed to update QMT Defaults");
    walk(run, preferences, "rollback_defaults.cf", kEdgeRollbackJobs, kQmtDefaults,
         "Failed to update QMT Rollback Defaults");
    run.report.timed("Finished update of QMT Defaults.\n");
}

void update_j5_objects(Run& run, uint32_t components, const std::string& templates,
                       const std::string& preferences) {
    if (!(components & (0x10 | 0x20))) return;
    run.report.timed("Starting update of J-5 Templates.\n");
    walk(run, templates, "*", kDistributionJobs, kJ5Template, "Failed to update J-5 Templates");
    run.report.timed("Finished update of J-5 Templates.\n");
    run.report.timed("Starting update of J-5 Defaults.\n");
    walk(run, join_path(preferences, "defaults"), "job.cf", kDistributionJobs, kJ5Defaults,
         "Failed to update J-5 Defaults");
    walk(run, join_path(preferences, "rollback_defaults"), "job.cf", kDistributionRollbackJobs,
         kJ5Defaults, "Failed to update J-5 Rollback Defaults");
    run.report.timed("Finished update of J-5 Defaults.\n");
}

void update_hxb_objects(Run& run, uint32_t components, const std::string& templates) {
    if (!(components & 0x1000)) return;
    run.report.timed("Starting update of HXB Templates.\n");
    walk(run, templates, "*.cf", kReplicationJobs, kHxbTemplate, "Failed to update HXB Templates");
    run.report.timed("Finished update of HXB Templates.\n");
}

bool named(std::initializer_list<const char*> directories) {
    for (const char* directory : directories) {
        if (directory == nullptr) {
            err_add_error(ERR_GEN_GENERAL, "a directory of the installation is unknown");
            return false;
        }
    }
    return true;
}

// Every user's own set under <root>/users.
template <typename Set>
bool users_walk(Run& run, const char* root, Set set) {
    if (!named({root})) return false;
    std::vector<Entry> users;
    if (!generate_dirs_list(join_path(root, "users"), "*", 1, 0, &users)) return false;
    for (const Entry& user : users) {
        if (user.kind != 0) continue;  // a link is never followed
        run.report.timed("Update for user <" + last_element(user.path) + ">...\n");
        if (!set(user.path)) {
            run.report.timed("Failed to change password for files in <" + user.path + ">\n\t" +
                             error_text() + "\n\n");
        }
    }
    return true;
}

void center_part(Run& run, const char* what, const char* failure,
                 const std::function<bool()>& body) {
    run.report.timed(std::string("Starting update of ") + what +
                     " Templates / Containers / Defaults.\n");
    if (!body()) run.report.failure(failure);
    run.report.timed(std::string("Finished update of ") + what +
                     " Templates / Containers / Defaults.\n");
}

}  // namespace

bool update_console_objects(Run& run, uint32_t components) {
    run.check_termination();
    run.report.timed("Starting update of local Templates / Containers / Defaults.\n\n");
    if ((components & 0x8)) {
        const char* t = keytables_get_template_dir();
        const char* c = keytables_get_container_dir();
        const char* p = keytables_get_preferences_dir();
        if (named({t, c, p}))
            update_qmt_objects(run, components, t, c, p);
        else
            run.report.failure("Failed to update local QMT Templates / Containers / Defaults");
    }
    if (components & 0x10) {
        const char* t = keytables_get_j5_template_dir();
        const char* p = keytables_get_j5_preferences_dir();
        if (named({t, p}))
            update_j5_objects(run, components, t, p);
        else
            run.report.failure("Failed to update local J-5 Templates / Containers / Defaults");
    }
    if (components & 0x1000) {
        const char* t = keytables_get_hxb_template_dir();
        if (named({t}))
            update_hxb_objects(run, components, t);
        else
            run.report.failure("Failed to update local HXB Templates / Containers / Defaults");
    }
    run.report.blank();
    run.report.timed("Finished update of local Templates / Containers / Defaults.\n\n");
    return true;
}

bool update_center_objects(Run& run, uint32_t components) {
    run.check_termination();
    run.report.timed("Starting update of Center Templates / Containers / Defaults.\n\n");
    if (components & 0x2) {
        center_part(run, "QMT Controller common",
                    "Failed to update Controller common QMT Templates / Containers / Defaults",
                    [&] {
                        const char* t = keytables_get_controller_common_template_dir();
                        const char* c = keytables_get_controller_common_container_dir();
                        const char* p = keytables_get_controller_common_preferences_dir();
                        if (!named({t, c, p})) return false;
                        update_qmt_objects(run, components, t, c, p);
                        return true;
                    });
        center_part(run, "QMT Controller users",
                    "Failed to update Controller users QMT Templates / Containers / Defaults", [&] {
                        return users_walk(
                            run, keytables_get_controller_dir(), [&](const std::string& user) {
                                update_qmt_objects(run, components, join_path(user, "templates"),
                                                   join_path(user, "containers"),
                                                   join_path(user, "preferences"));
                                return true;
                            });
                    });
    }
    if (components & 0x20) {
        center_part(run, "J-5 Center common",
                    "Failed to update Center common J-5 Templates / Containers / Defaults", [&] {
                        const char* t = keytables_get_j5_center_common_template_dir();
                        const char* p = keytables_get_j5_center_common_preferences_dir();
                        if (!named({t, p})) return false;
                        update_j5_objects(run, components, t, p);
                        return true;
                    });
        center_part(run, "J-5 Center users",
                    "Failed to update Center users J-5 Templates / Containers / Defaults", [&] {
                        return users_walk(
                            run, keytables_get_j5_center_dir(), [&](const std::string& user) {
                                update_j5_objects(run, components, join_path(user, "templates"),
                                                  join_path(user, "preferences"));
                                return true;
                            });
                    });
    }
    run.report.blank();
    run.report.timed("Finished update of Center Templates / Containers / Defaults.\n\n");
    return true;
}

}  // namespace rotator
