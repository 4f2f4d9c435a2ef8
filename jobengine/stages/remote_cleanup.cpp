// The satellite's clean-up: the run's own remote job directory at stage
// 16, and, right after stage 4, the directories that earlier runs of this
// controller and satellite user left for jobs the scheduler no longer knows.
#include <keytables.h>
#include <nodelink.h>
#include <plantables.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "stages/stage2_state.h"

namespace jobengine {

namespace {

constexpr size_t kLongestListingLine = 499;
constexpr int kDeleteAttempts = 10;

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

bool debug_job(conf_handle* job) {
    bool debug = false;
    return read_bool(job, jcf::kDebug, &debug) && debug;
}

bool trace(const char* text) {
    core_debug_printf("%s\n", text);
    return false;
}

bool fetch_listing(conf_handle* job) {
    std::string listing = in_job_dir("remote_node_job_dirs.log");
    double version = get_remote_version(job);
    if (version < 2.002) return trace("satellite before 2.002: no listing through the session");
    nodelink_session* session = get_session(job);
    if (!session) return false;
    if (version >= 2.017) return nodelink_get_remote_job_dirs(session, listing.c_str()) != 0;
    std::string installation13, remote_dir;
    if (!read_text(job, jcf::kRemoteVantorixDir13, &installation13) || installation13.empty() ||
        !read_text(job, jcf::kRemoteDir, &remote_dir))
        return false;
    const char* separator = get_remote_dir_separator(job);
    std::string sep = separator ? separator : "/";
    std::string lister = installation13 + sep + "common" + sep +
                         (is_remote_unix(job) ? "posixlister" : "remotedirlister");
    std::string remote_listing = remote_dir + sep + "remote_node_job_dirs.log";
    std::string parameter = "\"" + remote_listing + "\"";
    return nodelink_execute(session, lister.c_str(), parameter.c_str(), 1, nullptr, nullptr) &&
           nodelink_get_file_in_place(session, remote_listing.c_str(), listing.c_str(), 0);
}

// A listed name that may become a path on the satellite: one element.
bool safe_entry(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

bool read_line(FILE* file, std::string* line, bool* too_long) {
    line->clear();
    *too_long = false;
    int c;
    while ((c = fgetc(file)) != EOF) {
        line->push_back(static_cast<char>(c));
        if (c == '\n') break;
        if (line->size() > kLongestListingLine) *too_long = true;
    }
    return !line->empty();
}

bool prepare_delete_file(conf_handle* job) {
    char error[512] = {};
    void* scheduler = ops().open_scheduler_session(error, sizeof error);
    if (!scheduler) return trace("prepare_delete_file : no scheduler session");
    std::string listing = in_job_dir("remote_node_job_dirs.log");
    std::string delete_list = in_job_dir("remote_delete_list.rpl");
    bool ok = gf_file_exist_no_error(listing.c_str());
    FILE* in = ok ? gf_noninheritfopen(listing.c_str(), "r") : nullptr;
    FILE* out = in ? gf_noninheritfopen(delete_list.c_str(), "w") : nullptr;
    ok = in && out;
    if (ok) {
        add_to_cleanup_list(listing.c_str(), get_local_cleanup_file_name());
        add_to_cleanup_list(delete_list.c_str(), get_local_cleanup_file_name());
        std::string installation;
        read_text(job, jcf::kRemoteVantorixDir, &installation);
        if (installation.empty()) read_text(job, jcf::kRemoteVantorixDir13, &installation);
        const char* separator = get_remote_dir_separator(job);
        char sep = separator ? separator[0] : '/';
        if (!installation.empty() && installation.back() == sep) installation.pop_back();
        std::string base = installation + sep + "satellite" + sep + "jobs";
        fputs("remove_recursive_ignore_all\n", out);
        std::string line;
        bool too_long = false;
        while (ok && read_line(in, &line, &too_long)) {
            if (line.compare(0, 5, "ERROR") == 0) {
                ok = trace("prepare_delete_file : the lister failed");
                break;
            }
            std::string name = line;
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            char id[200] = {};
            if (too_long || !safe_entry(name) || !get_job_id(job, id, sizeof id, name.c_str()))
                continue;
            int32_t exists = 1;
            if (!sa_job_exists(static_cast<sa_session*>(scheduler), id, &exists)) {
                ok = trace("prepare_delete_file : cannot ask the scheduler");
                break;
            }
            if (exists) {
                core_debug_printf("remote directory <%s> is still active, not going to delete\n",
                                  name.c_str());
                continue;
            }
            core_debug_printf("going to delete remote directory <%s>\n", name.c_str());
            fputs((base + sep + line).c_str(), out);
        }
    }
    if (in) fclose(in);
    if (out) fclose(out);
    ops().free_scheduler_session(scheduler);
    return ok;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int get_job_id(conf_handle* job, char* id, size_t size, const char* line) {
    if (!id || size == 0 || !line) return 0;
    id[0] = '\0';
    auto& state = jobengine::stage2();
    if (!state.listing_user_known) {
        if (!jobengine::read_text(job, jcf::kUserName, &state.listing_user)) return 0;
        state.listing_user_known = true;
    }
    // Exactly node, "_", user and "_" (when there is a user), the job id,
    // "_" and the number of the run: nothing that merely begins alike.
    std::string prefix = std::string(get_local_machine_name()) + "_";
    if (!state.listing_user.empty()) prefix += state.listing_user + "_";
    std::string name = line;
    if (name.compare(0, prefix.size(), prefix) != 0) {
        core_debug_printf("get_job_id : <%s> is not of this controller and user\n", line);
        return 0;
    }
    size_t last = name.rfind('_');
    if (last == std::string::npos || last < prefix.size() || last + 1 >= name.size()) return 0;
    for (size_t i = last + 1; i < name.size(); ++i)
        if (!isdigit(static_cast<unsigned char>(name[i]))) return 0;
    std::string job_id = name.substr(prefix.size(), last - prefix.size());
    if (job_id.empty() || job_id.find('_') != std::string::npos || job_id.size() >= size) return 0;
    memcpy(id, job_id.c_str(), job_id.size() + 1);
    return 1;
}

int core_clean_remote_end(conf_handle* job) {
    if (jobengine::debug_job(job)) return 1;
    core_report_line("Starting Satellite cleanup\n");
    int result = 0;
    for (int attempt = 0; attempt < jobengine::kDeleteAttempts && !result; ++attempt) {
        result = jobengine::ops().delete_remote_dir(job, 1);
        if (!result) sleep(1);
    }
    if (!result)
        core_report_line("Error during Satellite job cleanup :\n<%s>\n",
                         jobengine::error_text().c_str());
    core_report_line("Finished Satellite cleanup\n");
    core_report_newline();
    return result;
}

int core_clean_remote_general(conf_handle* job) {
    if (jobengine::debug_job(job)) return 1;
    if (!jobengine::fetch_listing(job))
        core_debug_printf("failed to get old job directories list on satellite\n");
    const char* alone = getenv("RUN_CORE_ALONE");
    if (alone && strcmp(alone, "TRUE") == 0) {
        core_debug_printf("running the core alone - not performing general cleanup\n");
        return 1;
    }
    if (!jobengine::prepare_delete_file(job)) return 1;
    if (!jobengine::ops().delete_remote_dir(job, 0)) {
        core_debug_printf("Error during Satellite general cleanup :\n<%s>\n",
                          jobengine::error_text().c_str());
        return 0;
    }
    return 1;
}

}  // extern "C"
