// defaultsqmt: brings the QMT part's configuration files up to the values
// this version expects, creating missing ones with their tables' defaults:
// server, failover and SSL settings, the hosts information file, the job
// defaults of the console and the controller, the node information request
// and the list of the system's processes.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bound.h"
#include "job_defaults.h"
#include "keytables.h"

namespace vxsetup {

namespace {

// Starts the hosts information afresh: the job engines keep one file per
// job owner ("hosts_info.<uid>.cf" beside the installation's name), and an
// earlier version one shared by all. Names are removed, never followed.
bool forget_hosts_information(const std::string& shared) {
    // Splits the shared name into the parts the owners' names are matched against:
    // "/x/hosts_info.cf" gives the directory "/x", the stem "hosts_info." and the extension ".cf".
    size_t slash = shared.rfind('/');
    std::string dir = slash == std::string::npos ? "." : shared.substr(0, slash);
    std::string leaf = slash == std::string::npos ? shared : shared.substr(slash + 1);
    size_t dot = leaf.rfind('.');
    std::string stem = leaf.substr(0, dot) + ".";
    std::string extension = dot == std::string::npos ? "" : leaf.substr(dot);
    DIR* stream = opendir(dir.c_str());
    // A directory that does not exist holds nothing to forget, so that is success; any other
    // failure to open it is reported to the caller.
    if (stream == nullptr) return errno == ENOENT;
    bool ok = true;
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        // The size test demands at least one character between stem and extension, and the digit
        // search must stop exactly where the extension begins. For "hosts_info.1000.cf" the search
        // starts at 11 and stops at 15, which is 18 - 3, so it matches; "hosts_info.old.cf" stops
        // at 11 and is left alone.
        bool owners =
            name.size() > stem.size() + extension.size() &&
            name.compare(0, stem.size(), stem) == 0 &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
            name.find_first_not_of("0123456789", stem.size()) == name.size() - extension.size();
        // A name that has vanished since it was listed is as good as removed. Any other failure is
        // remembered while the loop goes on, so one stubborn file does not keep the rest.
        if ((name == leaf || owners) && unlinkat(dirfd(stream), name.c_str(), 0) != 0 &&
            errno != ENOENT) {
            ok = false;
        }
    }
    closedir(stream);
    return ok;
}

// This is the constant that selects the field; the two below are values of that field.
constexpr int32_t kArchiveScanFrequency = 101;
constexpr int32_t kOldScanFrequency = 30;
constexpr int32_t kNewScanFrequency = 600;

// Field constants handed to the conf_set calls in update_failover. They have to agree with the
// failover tables, since the number alone selects the field written.
enum FailoverKey : int32_t {
    kSourceDir = 52,
    kFileSpecs = 53,
    kTargetDir = 55,
    kAllFiles = 58,
    kExclude = 62,
    kRecursiveExclude = 63,
    kRemoteCommand = 203,
};

// What the failover job copies and leaves, relative to the parent of the
// installation root ("<part>" stands for the root's own name).
constexpr const char* kFailoverSpecs[] = {
    "<part>/console/containers/*",
    "<part>/console/preferences/*",
    "<part>/console/templates/*",
    "<part>/controller/common/containers/*",
    "<part>/controller/common/preferences/*",
    "<part>/controller/common/templates/*",
    "<part>/controller/users*",
    "<part>/controller/scheduler/active/*",
    "<part>/controller/scheduler/archive/*",
    "<part>/controller/scheduler/submit/*",
    "<part>/controller/scheduler/private/*",
    "<part>/satellite/jobs/*",
    "<part>/config/*",
    "J5/console/preferences/*",
    "J5/console/templates/*",
    "J5/center/common/preferences/*",
    "J5/center/common/templates/*",
    "J5/center/users*",
};
constexpr const char* kFailoverExcludes[] = {
    "<part>/controller/scheduler/active/active_failover",
    "<part>/controller/scheduler/private/eraser*",
    "<part>/controller/scheduler/private/failover*",
    "<part>/controller/scheduler/private/active*",
    "<part>/controller/scheduler/submit/eraser",
    "<part>/controller/scheduler/submit/failover",
    "<part>/config/*.pid",
    "<part>/config/failover.cf",
    "<part>/config/active_status.cf",
    "<part>/satellite/jobs/active_failover",
};

constexpr const char* kProcessNames[] = {
    "jobengine",    "snapshotter", "grantscope",    "remotedirlister", "lanxfer",
    "shareshelper", "credstore",   "logdigest",     "logdigestfull",   "notifier",
    "zlaned",       "spreadhost",  "edgerevert",    "fanrevert",       "changelogger",
    "restorer",     "dirwatch",    "mcastunpacker", "mcastreceiver",   "scrubber",
};

// The SSL files by constant: server certificate, key, CA file and CA
// directory, then the client's.
struct SslDefault {
    int32_t constant;
    // A function rather than a string, so the name is looked up when update_ssl_file needs it and
    // may turn out null.
    const char* (*name)();
};
constexpr SslDefault kSslDefaults[] = {
    {2, keytables_get_ssl_default_server_cert},  {3, keytables_get_ssl_default_server_key},
    {6, keytables_get_ssl_default_server_ca},    {7, keytables_get_ssl_default_server_ca_path},
    {32, keytables_get_ssl_default_client_cert}, {33, keytables_get_ssl_default_client_key},
    {36, keytables_get_ssl_default_client_ca},   {37, keytables_get_ssl_default_client_ca_path},
};
constexpr int32_t kAuthenticationTypes[] = {40, 10};  // server, client

std::string replace_part(const char* pattern, const std::string& part) {
    std::string text = pattern;
    size_t at = text.find("<part>");
    if (at != std::string::npos) text.replace(at, 6, part);
    return text;
}

// Reads the file over the table when it exists and writes the handle back in either case, so a
// missing file is created from the table's defaults.
bool update_server_conf(Session& session, const std::string& path) {
    ConfHandle server;
    if (!server.add_table(get_ServerConfFileTable(), get_Num_ServerConfFile())) return false;
    if (exists(path) && !conf_read_file_to_handle(server.get(), path.c_str())) {
        session.info("Failed to read configuration file <" + path + "> with error <" +
                     error_text() + ">");
        return false;
    }
    int32_t frequency = 0;
    // Only a frequency of exactly 30 is raised to 600; any other value is taken as chosen by the
    // site and stays. A field that cannot be read is no failure either, because the condition ends
    // at the first call.
    if (conf_get_int_field_by_const(server.get(), kArchiveScanFrequency, &frequency) &&
        frequency == kOldScanFrequency &&
        !conf_set_int_field_by_const(server.get(), kArchiveScanFrequency, kNewScanFrequency))
        return false;
    // Drops what a failed lookup above may have left, so that it does not turn up in a later
    // message's error_text.
    err_clear_error_stack();
    return conf_write(server.get(), path.c_str()) != 0;
}

// The failover job copies the installation to a standby controller. Its
// file carries credentials, so it is the owner's alone.
bool update_failover(Session& session, const std::string& path, const std::string& root) {
    ConfHandle failover;
    if (!failover.add_table(get_FailoverTable(), get_Num_Failover()) ||
        !failover.add_table(get_FailoverSchedTable(), get_Num_FailoverSched()) ||
        !failover.add_table(get_FailoverJobTable(), get_Num_FailoverJob()))
        return false;
    if (exists(path) && !conf_read_file_to_handle(failover.get(), path.c_str())) {
        session.info("Failed to read configuration file <" + path + "> with error <" +
                     error_text() + ">");
        return false;
    }
    conf_handle* h = failover.get();
    std::string command = root + "/controller/scheduler/bin/stop_sched";
    if (!conf_set_string_field_by_const(h, kRemoteCommand, command.c_str())) return false;
    // The copy runs between the parents of the installation roots; a root
    // without a parent leaves the directories unset.
    size_t slash = root.find_last_of('/');
    // For "/opt/qmt" the parent is "/opt" and the part "qmt". "/qmt", "/opt/qmt/" and a name
    // without a slash fail the test and take the else branch, which only reports; the file is
    // still written.
    if (slash != std::string::npos && slash > 0 && slash + 1 < root.size()) {
        std::string parent = root.substr(0, slash);
        std::string part = root.substr(slash + 1);
        std::string specs;
        // The specs go into one string field joined by commas, unlike the excludes, which are
        // passed as a list; the empty test keeps a comma from leading.
        for (const char* spec : kFailoverSpecs)
            specs += (specs.empty() ? "" : ",") + replace_part(spec, part);
        std::vector<std::string> excludes;
        for (const char* exclude : kFailoverExcludes)
            excludes.push_back(replace_part(exclude, part));
        // The list holds pointers into the strings of excludes, so it is built only once that
        // vector is complete: a later push_back could move the strings and leave the pointers
        // dangling. The setter is given no count, so the null entry marks the end.
        std::vector<char*> list;
        for (std::string& exclude : excludes) list.push_back(exclude.data());
        list.push_back(nullptr);
        char recursive[] = "*.lock";
        char* recursive_list[] = {recursive, nullptr};
        // Source and target are the same directory name, so the copy lands at the same path on the
        // standby host.
        if (!conf_set_string_field_by_const(h, kSourceDir, parent.c_str()) ||
            !conf_set_string_field_by_const(h, kTargetDir, parent.c_str()) ||
            !conf_set_string_field_by_const(h, kFileSpecs, specs.c_str()) ||
            !conf_set_ml_string_field_by_const(h, kExclude, list.data(), nullptr) ||
            !conf_set_ml_string_field_by_const(h, kRecursiveExclude, recursive_list, nullptr))
            return false;
    } else {
        session.info("failover directories left unset: no parent of <" + root + ">");
    }
    if (!conf_set_bool_field_by_const(h, kAllFiles, 0)) return false;
    // The umask keeps group and others out from the moment the file is created, and the chmod
    // below covers a file that already existed with a wider mode. The mask belongs to the whole
    // process, so it is restored before the result is looked at.
    mode_t previous = umask(077);
    bool written = conf_write(h, path.c_str()) != 0;
    umask(previous);
    return written && chmod(path.c_str(), 0600) == 0;
}

// ssl_control.conf and ssl_data.conf: a new file names the default files;
// in ssl_data.conf an authentication type 0 becomes 2.
bool update_ssl_file(Session& session, const std::string& path, bool data_connections) {
    ConfHandle ssl;
    if (!ssl.add_table(get_SslConfFileTable(), get_Num_SslConfFile())) return false;
    // An existing file keeps the certificate names it holds; the defaults are filled in only for a
    // new one.
    if (exists(path)) {
        if (!conf_read_file_to_handle(ssl.get(), path.c_str())) {
            session.info("Failed to read configuration file <" + path + "> with error <" +
                         error_text() + ">");
            return false;
        }
        for (int32_t constant : kAuthenticationTypes) {
            // Starting at -1 keeps an unread field from passing for type 0. With data_connections
            // false nothing is changed, and the control file is merely read and written back.
            int32_t type = -1;
            if (data_connections && conf_get_int_field_by_const(ssl.get(), constant, &type) &&
                type == 0 && !conf_set_int_field_by_const(ssl.get(), constant, 2))
                return false;
        }
        err_clear_error_stack();
    } else {
        // One missing default name fails the whole update before anything is written, so no file
        // with only some of the names is left behind.
        for (const SslDefault& file : kSslDefaults) {
            const char* name = file.name();
            if (name == nullptr || !conf_set_string_field_by_const(ssl.get(), file.constant, name))
                return false;
        }
    }
    return conf_write(ssl.get(), path.c_str()) != 0;
}

// The job engine takes the answers by position: the validation texts sit at
// lines 4 and 7, so the OS name, the second installation root and the
// edition's version land on lines 5, 6 and 8 where it reads them.
bool write_basic_vars(const std::string& path) {
    // The positions given above count from 0: os_type is 0, the four registry values are 1 to 4,
    // os_name is 5, and the HXB values are 7 and 8.
    const std::string key = "SOFTWARE\\Vantorix";
    std::string text = "I os_type\n";
    for (const char* name : {"RootDir", "Version", "ArchType", "Validation"})
        text += "r " + key + "\\" + name + "\n";
    text += "I os_name\n";
    // Asks for RootDir a second time on purpose, to fill position 6; removing it as a duplicate
    // would move both HXB answers up by one.
    text += "r " + key + "\\RootDir\n";
    text += "r " + key + "\\HXB\\Validation\n";
    text += "r " + key + "\\HXB\\Version\n";
    return write_text_file(path, text, 0644);
}

bool write_process_names(Session& session, const std::string& path) {
    ConfHandle names;
    if (!names.ok()) {
        session.info("failed to allocate_handle");
        return false;
    }
    if (!names.add_table(GetProcessNameTable(), GetProcessNameNum())) {
        session.info("set table failed <" + error_text() + ">");
        return false;
    }
    std::vector<char*> list;
    // The setter takes a list of char*, hence the cast; the names are string literals and must not
    // be written to.
    for (const char* name : kProcessNames) list.push_back(const_cast<char*>(name));
    list.push_back(nullptr);
    if (!conf_set_ml_string_field_by_const(names.get(), 1, list.data(), nullptr)) {
        session.info("set field failed <" + error_text() + ">");
        return false;
    }
    if (!conf_write(names.get(), path.c_str())) {
        session.info("conf write failed <" + error_text() + ">");
        return false;
    }
    return chmod(path.c_str(), 0744) == 0;
}

// Serves both the console's and the controller's preferences; here the defaults and their rollback
// file share one directory.
bool update_preferences(Session& session, const char* dir) {
    std::string base = dir;
    return update_job_defaults(session, base + "/defaults.cf", base + "/rollback_defaults.cf",
                               Edition::kQmt);
}

// The configuration directory's files; false stops the action.
bool update_config_dir(Session& session, const std::string& config) {
    if (!update_server_conf(session, config + "/server.conf")) {
        session.info("Failed to update server.conf\n" + error_text());
        return false;
    }
    const char* root = keytables_get_root_dir();
    // A null root is caught first, since update_failover takes a std::string, and it ends in the
    // same message as a failed update.
    if (root == nullptr || !update_failover(session, config + "/failover.cf", root)) {
        session.info("Failed to update failover.cf\n" + error_text());
        return false;
    }
    std::string ssl = config + "/SSL";
    // Without an SSL directory the hosts information is left alone too; with one, it is forgotten
    // only after both SSL files have been written.
    if (is_directory(ssl)) {
        if (!update_ssl_file(session, ssl + "/ssl_control.conf", false) ||
            !update_ssl_file(session, ssl + "/ssl_data.conf", true)) {
            session.info("Failed to update the SSL configuration\n" + error_text());
            return false;
        }
        const char* hosts_info = keytables_get_hosts_info_file_name();
        if (hosts_info == nullptr || !forget_hosts_information(hosts_info)) {
            session.info("Failed to replace the hosts information file\n" + error_text());
            return false;
        }
    }
    return true;
}

}  // namespace

// Works through the configuration directory, the two preferences directories and the two generated
// files in that order, ending at the first failure. The result is kSuccess on every path, so
// callers learn of trouble only from the session's messages.
int QmtDefaultUpdate(Session& session) {
    err_init();
    gf_init();
    const char* config_dir = keytables_get_config_dir();
    if (config_dir == nullptr) {
        session.info("Failed to get Config directory\n" + error_text());
        return kSuccess;
    }
    std::string config = config_dir;
    // A missing directory skips this step only: config is used again for the two files written at
    // the end.
    if (is_directory(config) && !update_config_dir(session, config)) return kSuccess;
    const char* preferences = keytables_get_preferences_dir();
    if (preferences == nullptr) {
        session.info("Failed to get preferences directory\n" + error_text());
        return kSuccess;
    }
    if (is_directory(preferences) && !update_preferences(session, preferences)) return kSuccess;
    const char* controller = keytables_get_controller_common_preferences_dir();
    if (controller == nullptr) {
        session.info("Failed to get controller preferences directory\n" + error_text());
        return kSuccess;
    }
    if (is_directory(controller) && !update_preferences(session, controller)) return kSuccess;
    if (!write_basic_vars(config + "/vx_basic_vars.dat")) {
        session.info("Failed to open var file");
        return kSuccess;
    }
    // The last step, whose result is not looked at: the action ends with kSuccess whether or not
    // the list was written.
    write_process_names(session, config + "/process_names.cf");
    return kSuccess;
}

}  // namespace vxsetup
