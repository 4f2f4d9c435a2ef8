// After the transfer and the deletions: the target's directories (its root
// among them) and links get their source's modification times. Writing a
// file into a directory moves the directory's time, so this comes last,
// deepest entries first; the target's links are never followed.

#include <baselib/tree_times.h>
#include <keytables.h>
#include <nodelink.h>

#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"

namespace jobengine {

namespace {

constexpr const char* kTimesList = "tree_times.rpl";

void report_not_kept(const std::string& cause) {
    core_report_line("Directory and link modification times not kept on target\n");
    core_report_text("%s\n", cause.c_str());
}

void report_failures(int failed) {
    if (failed > 0)
        core_report_line(
            "Could not keep the modification time of %d directories or links on "
            "target\n",
            failed);
}

// An upload: the list is made here and applied by the satellite.
void keep_on_satellite(conf_handle* job, const std::string& target,
                       const std::vector<vx::tree_times::Entry>& entries) {
    std::string list = join_path(get_local_job_dir(), kTimesList);
    add_to_cleanup_list(list.c_str(), get_local_cleanup_file_name());
    if (!vx::tree_times::write_list(list, entries)) {
        report_not_kept("cannot write <" + list + ">");
        return;
    }
    nodelink_session* session = ops().get_session(job);
    int kept = 0, failed = 0;
    bool done = session && nodelink_keep_tree_times(session, target.c_str(), list.c_str(), &kept,
                                                    &failed) != 0;
    std::string cause = done ? "" : error_text();
    err_clear_error_stack();
    gf_delete_plain_file(list.c_str());
    err_clear_error_stack();
    if (!done) {
        report_not_kept(cause.empty() ? "the satellite did not answer" : cause);
        return;
    }
    core_debug_printf("tree times : %d kept on the satellite, %d failed\n", kept, failed);
    report_failures(failed);
}

// A download: the satellite lists its source's times into the job's remote
// directory, and they are set here.
void keep_on_controller(conf_handle* job, const std::string& source, bool recurse,
                        bool enter_dir_links, const std::string& target) {
    std::string remote_dir;
    if (!read_text(job, jcf::kRemoteDir, &remote_dir)) {
        report_not_kept("the job's satellite directory is not known");
        return;
    }
    std::string remote_list = join_path(remote_dir, kTimesList);
    std::string list = join_path(get_local_job_dir(), kTimesList);
    add_to_cleanup_list(list.c_str(), get_local_cleanup_file_name());
    nodelink_session* session = ops().get_session(job);
    std::vector<vx::tree_times::Entry> entries;
    // 3 asks for the links to directories entered too: a satellite that
    // knows only 0 and 1 takes it for 1, and its links stay links.
    int walk = recurse ? (enter_dir_links ? 3 : 1) : 0;
    bool listed = session && nodelink_list_tree_times(session, source.c_str(), walk,
                                                      remote_list.c_str(), list.c_str()) != 0;
    std::string cause = listed ? "" : error_text();
    err_clear_error_stack();
    if (listed && !vx::tree_times::read_list(list, &entries)) {
        listed = false;
        cause = "the satellite's list of times <" + list + "> is malformed";
    }
    gf_delete_plain_file(list.c_str());
    err_clear_error_stack();
    if (!listed) {
        report_not_kept(cause.empty() ? "the satellite did not answer" : cause);
        return;
    }
    vx::tree_times::Outcome outcome = vx::tree_times::apply(target, std::move(entries));
    core_debug_printf("tree times : %d kept here, %d failed, %d refused\n", outcome.kept,
                      outcome.failed, outcome.refused);
    report_failures(outcome.failed + outcome.refused);
}

}  // namespace

}  // namespace jobengine

using namespace jobengine;

extern "C" int core_keep_tree_times(conf_handle* job) {
    if (!is_local_unix(job) || !is_remote_unix(job)) return 1;
    bool upload = get_job_direction() == 1;
    std::string source, target;
    bool recurse = false;
    int32_t list_source = 0, links_to_dirs = 0;
    if (!read_text(job, jcf::kSourceDir, &source) || !read_text(job, jcf::kTargetDir, &target) ||
        !read_bool(job, jcf::kRecursive, &recurse) ||
        !read_int(job, jcf::kListSource, &list_source) ||
        !read_int(job, jcf::kHandlingOfUNIXLinksToDirectories, &links_to_dirs)) {
        core_debug_printf("core_keep_tree_times : failed in config file operation\n");
        return 0;
    }
    // A job given a list of names is not recursive, yet its names and the
    // folders on their way lie anywhere below the root: the whole tree is
    // looked at, and only what the target holds of the same kind is set.
    if (list_source != 0) recurse = true;
    // A link to a directory sent as the directory arrives as one: it takes
    // the time of the directory it points to, as its contents do theirs.
    bool enter_dir_links = links_to_dirs == 2;
    if (!upload) {
        keep_on_controller(job, source, recurse, enter_dir_links, target);
        return 1;
    }
    std::vector<vx::tree_times::Entry> entries;
    if (!vx::tree_times::collect(source, recurse, &entries, enter_dir_links)) {
        report_not_kept("cannot read the source directory <" + source + ">");
        return 1;
    }
    keep_on_satellite(job, target, entries);
    return 1;
}
