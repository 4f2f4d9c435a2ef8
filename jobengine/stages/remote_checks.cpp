// The checks of stage 2 after the satellite's facts are known: the
// distribution's platform, absolute paths, the failover satellite, and the
// directories in the form of each host.
#include <baselib/path_names.h>
#include <keytables.h>
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

constexpr double kOwnVersion = 2.027;

struct HostForm {
    bool slash;  // Unix form (or OVS); else drive form
};

// A Unix path is full from its "/"; a Windows one is asked for a drive
// ("D:" alone names the drive's root folder).
bool absolute_in_form(const std::string& path, bool slash) {
    if (slash) return vx::names::is_absolute(path, vx::names::Form::kUnix);
    return path.size() >= 2 && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The path in the form of a host of the other platform, or unchanged.
bool converted(const std::string& path, bool from_unix, bool to_unix, std::string* out) {
    if (from_unix == to_unix || path.empty()) {
        *out = path;
        return true;
    }
    char* text =
        to_unix ? std_convert_nt_to_unix(path.c_str()) : std_convert_unix_to_nt(path.c_str());
    if (!text) return false;
    *out = text;
    cv_free(&text);
    return true;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int check_dist_platform(conf_handle* job) {
    int32_t defined = 0;
    if (!jobengine::read_int(job, jcf::kCrossPlatformIndicationByUser, &defined)) {
        core_debug_printf("check_dist_platform : failed to get RPL_CROSS_PLATFORM_DEFINED <%s>\n",
                          jobengine::error_text().c_str());
        return 0;
    }
    bool remote_unix = is_remote_unix(job);
    if (defined == 1 && remote_unix) {
        core_report_line("Found a Unix edge in a Windows Only defined job\n");
        core_report_newline();
        return 0;
    }
    if (defined == 2 && !remote_unix) {
        core_report_line("Found a Windows edge in a Unix Only defined job\n");
        core_report_newline();
        return 0;
    }
    return 1;
}

int check_paths(conf_handle* job) {
    std::string controller_fs, satellite_fs, source, target;
    if (!jobengine::read_text(job, jcf::kControllerFileSystem, &controller_fs) ||
        !jobengine::read_text(job, jcf::kSatelliteFileSystem, &satellite_fs) ||
        !jobengine::read_text(job, jcf::kSourceDir, &source) ||
        !jobengine::read_text(job, jcf::kTargetDir, &target)) {
        core_debug_printf("check_paths : failed in config file operation. should exit...\n");
        return 0;
    }
    bool controller_slash = is_local_unix(job) || controller_fs == "OVS";
    bool satellite_slash = is_remote_unix(job) || satellite_fs == "OVS";
    bool upload = get_job_direction() == 1;
    bool source_slash = upload ? controller_slash : satellite_slash;
    bool target_slash = upload ? satellite_slash : controller_slash;
    if (!jobengine::absolute_in_form(source, source_slash)) {
        core_report_line(
            source_slash ? "Error - source path cannot be a relative path - must start with \"/\"\n"
                         : "Error - source path cannot be a relative path - must start with "
                           "\"DRIVE:\"\n");
        return 0;
    }
    if (!jobengine::absolute_in_form(target, target_slash)) {
        core_report_line(
            target_slash ? "Error - target path cannot be a relative path - must start with \"/\"\n"
                         : "Error - target path cannot be a relative path - must start with "
                           "\"DRIVE:\"\n");
        return 0;
    }
    return 1;
}

// The product code of the caller is not needed on this platform: one
// installation root holds every edition.
int check_failover_validity(conf_handle* job, int) {
    std::string installation;
    if (!jobengine::read_text(job, jcf::kRemoteVantorixDir13, &installation)) {
        core_debug_printf("check_paths : failed in config file operation. should exit...\n");
        return 0;
    }
    const char* separator = get_remote_dir_separator(job);
    if (separator && !installation.empty() && installation.back() == separator[0])
        installation.pop_back();
    const char* root = keytables_get_root_dir();
    std::string own = root ? root : "";
    // Between Unix hosts paths differ by case; an NT satellite's do not.
    bool same = is_remote_unix(job) && is_local_unix(job)
                    ? installation == own
                    : strcasecmp(installation.c_str(), own.c_str()) == 0;
    if (!same) {
        core_report_line("Error - failover server installation must be in identical path\n");
        return 0;
    }
    if (std::lround(get_remote_version(job) * 1000) != std::lround(jobengine::kOwnVersion * 1000)) {
        core_report_line("Error - failover server must be of identical version\n");
        return 0;
    }
    return 1;
}

int core_convert_to_controller_format(conf_handle* job) {
    bool upload = true;
    std::string source, target, installation, installation13;
    bool read = jobengine::read_bool(job, jcf::kIsUpload, &upload) &&
                jobengine::read_text(job, jcf::kSourceDir, &source) &&
                jobengine::read_text(job, jcf::kTargetDir, &target) &&
                jobengine::read_text(job, jcf::kRemoteVantorixDir, &installation) &&
                jobengine::read_text(job, jcf::kRemoteVantorixDir13, &installation13);
    bool controller = is_local_unix(job), satellite = is_remote_unix(job);
    bool source_platform = upload ? controller : satellite;
    bool target_platform = upload ? satellite : controller;
    struct Output {
        int32_t key;
        const std::string* input;
        bool from, to;
    } outputs[] = {
        {jcf::kSourceDirInControllerFormat, &source, source_platform, controller},
        {jcf::kTargetDirInControllerFormat, &target, target_platform, controller},
        {jcf::kSourceDirInSatelliteFormat, &source, source_platform, satellite},
        {jcf::kTargetDirInSatelliteFormat, &target, target_platform, satellite},
        {jcf::kRemoteVantorixDir13InControllerFormat, &installation13, satellite, controller},
    };
    for (const Output& output : outputs) {
        std::string value;
        if (!read || !jobengine::converted(*output.input, output.from, output.to, &value) ||
            !jobengine::write_text(job, output.key, value)) {
            core_debug_printf(
                "core_get_remote_info : failed in config file operation. should exit...\n");
            return 0;
        }
        core_debug_printf("core_convert_to_controller_format : <%s> -> <%s>\n",
                          output.input->c_str(), value.c_str());
    }
    return 1;
}

int convert_remote_info(conf_handle* job) {
    return core_convert_to_controller_format(job);
}

}  // extern "C"
