// Stages 9 and 13: the target entries of target_pre_delete.rpl and
// target_post_delete.rpl are deleted (or moved below the job's "Target move
// root"), after the post-transfer list has been rid of the tagging files
// whose tagged partners stay.

#include <baselib/path_names.h>
#include <keytables.h>
#include <nodelink.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "compare/list_reader.h"
#include "jobengine.h"
#include "platform/parent_write.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "stages/tagging.h"
#include "worklists/list_seal.h"

namespace jobengine {

namespace {

constexpr const char* kPreList = "target_pre_delete.rpl";
constexpr const char* kPostList = "target_post_delete.rpl";

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

bool fail_with(const std::string& text) {
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    return false;
}

// The head of a delete list: its policy line and, for a move, the two
// lines after it when entries follow them.
struct DeleteListHead {
    std::string policy;
    std::vector<std::string> header;
};

// Reads a delete list line by line: `head` is set before the first entry
// goes to `entry`, and only the head is held, so that a list of any length
// costs the same. `entry` stops the reading by returning false (with its
// error set), as does a line that cannot be read.
bool read_delete_list(const std::string& path, bool move, DeleteListHead* head,
                      const std::function<bool(const std::string&)>& entry) {
    ListFile file;
    if (!file.open(path)) return fail_with("cannot open the delete list <" + path + ">");
    std::string_view line;
    LineRead read;
    uint64_t count = 0;
    // A move's second and third lines are its header only when an entry
    // follows them; until then they wait here.
    std::vector<std::string> pending;
    std::string current;
    while ((read = file.next(&line)) == LineRead::kLine) {
        ++count;
        if (count == 1) {
            head->policy = line;
            continue;
        }
        if (move && count <= 3) {
            pending.emplace_back(line);
            continue;
        }
        if (move && count == 4) head->header = std::move(pending);
        current.assign(line);
        if (!entry(current)) return false;
    }
    if (read != LineRead::kEnd) return fail_with("cannot read the delete list <" + path + ">");
    for (const std::string& rest : pending)
        if (!entry(rest)) return false;
    return true;
}

// The form of the target's names: the satellite's on upload, this host's
// otherwise. A Unix target's names split at "/" alone and may hold "\".
vx::names::Form target_form(conf_handle* job) {
    bool unix_target =
        get_job_direction() == 1 ? is_remote_unix(job) != 0 : is_local_unix(job) != 0;
    return unix_target ? vx::names::Form::kUnix : vx::names::Form::kNT;
}

// The target root as the work lists write it (trailing separators of its
// form removed) and whether an entry lies below it: the root, a separator,
// and a rest that stays below (no empty, "." or ".." element) without
// control characters.
std::string target_root(conf_handle* job) {
    std::string root;
    read_text(job, jcf::kTargetDir, &root);
    return vx::names::tidy_root(root, target_form(job));
}

bool lies_below(const std::string& root, std::string_view entry, vx::names::Form form,
                std::string_view* rest) {
    if (!vx::names::below(root, entry, form, rest) || !vx::names::stays_below(*rest, form))
        return false;
    for (unsigned char c : *rest)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Every entry of the list lies below the target directory: checked in a
// pass of its own before anything is deleted.
bool check_entries(conf_handle* job, const std::string& path, bool move) {
    std::string root = target_root(job);
    vx::names::Form form = target_form(job);
    std::string_view rest;
    DeleteListHead head;
    return read_delete_list(path, move, &head, [&](const std::string& entry) {
        return lies_below(root, entry, form, &rest) ||
               fail_with("entry <" + entry + "> does not lie below the target directory <" + root +
                         ">; nothing was deleted");
    });
}

bool append_section(const char* header) {
    std::string path = in_job_dir("deleted_files.log");
    FILE* report = gf_noninheritfopen(path.c_str(), "a");
    if (!report) {
        core_debug_printf("deletions : cannot open <%s>\n", path.c_str());
        return fail_with("cannot open <" + path + ">");
    }
    bool written = fputs(header, report) >= 0;
    written = fclose(report) == 0 && written;
    if (!written) core_debug_printf("deletions : cannot write <%s>\n", path.c_str());
    return written || fail_with("cannot write <" + path + ">");
}

const char* section_header(bool post) {
    return post ? "Post Transfer Deletions: \n=======================\n"
                : "Pre Transfer Deletions: \n======================\n";
}

// What one deletion did, as the report of the side that deleted says it:
// its closing counts (none from a satellite that writes none).
struct DeletionCounts {
    int files = 0;
    int dirs = 0;
    int failed = 0;
    bool counted = false;
};

// A closing line of the report: the label after the indent, then a count
// (a line naming an entry starts otherwise, whatever the name holds).
bool count_after(const std::string& line, const char* label, int* count) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, std::strlen(label), label) != 0) return false;
    *count += std::atoi(line.c_str() + at + std::strlen(label));
    return true;
}

void count_line(const std::string& line, DeletionCounts* counts) {
    if (count_after(line, "Files removed:", &counts->files) ||
        count_after(line, "Directories removed:", &counts->dirs))
        counts->counted = true;
    count_after(line, "Items not removed:", &counts->failed);
    count_after(line, "Items not moved:", &counts->failed);
}

// The counts of the report's text from `offset` on.
DeletionCounts counts_from(const std::string& report, std::streamoff offset) {
    DeletionCounts counts;
    std::ifstream in(report, std::ios::binary);
    if (!in || !in.seekg(offset)) return counts;
    std::string line;
    while (std::getline(in, line)) count_line(line, &counts);
    return counts;
}

std::streamoff size_of(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 ? static_cast<std::streamoff>(facts.st_size) : 0;
}

// The files and directories a deletion removed replace the planned counts
// of the job file, which "show" gives as what was deleted; a deletion that
// could not be done is said in the report.
bool record_counts(conf_handle* job, const DeletionCounts& counts, bool post) {
    if (counts.failed > 0)
        core_report_line("%d target item(s) could not be deleted (see the deleted files report)\n",
                         counts.failed);
    if (!counts.counted) return true;  // moved, or a satellite that counts nothing
    return write_int(job, post ? jcf::kTargetFilesToDeleteAfter : jcf::kTargetFilesToDeleteBefore,
                     counts.files) &&
           write_int(
               job,
               post ? jcf::kTargetDirectoriesToDeleteAfter : jcf::kTargetDirectoriesToDeleteBefore,
               counts.dirs);
}

// The entries moved below the move root on this host, each to its path
// relative to the target directory; parents are made as needed. A
// directory whose contents went first is removed when it is empty.
bool move_local_entries(conf_handle* job, const std::string& list_path,
                        const std::string& move_root, bool post) {
    namespace fs = std::filesystem;
    if (!append_section(section_header(post))) return false;
    std::string root = target_root(job);
    DeleteListHead head;
    std::string path = in_job_dir("deleted_files.log");
    FILE* report = gf_noninheritfopen(path.c_str(), "a");
    int moved = 0;
    int not_moved = 0;
    auto move_one = [&](const std::string& entry) {
        bool abort_all = head.policy == "abort_all_delete_errors";
        bool keep_non_empty = head.policy == "ignore_non_empty_dir";
        std::string_view rest;
        // This host's names, as the destination's path takes them.
        lies_below(root, entry, vx::names::Form::kUnix, &rest);
        fs::path destination = fs::path(move_root) / fs::path(std::string(rest));
        std::error_code error;
        fs::create_directories(destination.parent_path(), error);
        bool done = false;
        if (fs::is_directory(fs::symlink_status(entry, error)) && fs::exists(destination, error)) {
            done = vx::platform::with_parent_write_of(entry,
                                                      [&] { return ::rmdir(entry.c_str()); }) == 0;
            if (!done && errno == ENOTEMPTY && keep_non_empty) return true;
        } else {
            done = vx::platform::with_parents_write_of(entry, destination.string(), [&] {
                       return ::rename(entry.c_str(), destination.c_str());
                   }) == 0;
        }
        if (done) {
            ++moved;
            if (report)
                fprintf(report, "      <%s> moved to <%s> \n", entry.c_str(), destination.c_str());
        } else if (abort_all) {
            return fail_with("cannot move <" + entry + "> to <" + destination.string() +
                             ">: " + strerror(errno));
        } else {
            ++not_moved;
            if (report)
                fprintf(report, "      <%s> could not be moved to <%s>: %s \n", entry.c_str(),
                        destination.c_str(), strerror(errno));
        }
        return true;
    };
    if (!read_delete_list(list_path, true, &head, move_one)) {
        if (report) fclose(report);
        return false;
    }
    if (report) {
        fprintf(report, "\n            Moved: %d \n", moved);
        fprintf(report, "            Items not moved:   %d \n\n", not_moved);
        fclose(report);
    }
    return true;
}

bool local_deletion(conf_handle* job, const char* list_name, const std::string& move_root,
                    bool post) {
    if (!move_root.empty()) return move_local_entries(job, in_job_dir(list_name), move_root, post);
    if (!append_section(section_header(post))) return false;
    return gf_delete_from_list_make_report(in_job_dir(list_name).c_str(),
                                           in_job_dir("deleted_files.log").c_str()) != 0;
}

bool has_entries(const char* list_name) {
    FILE* file = gf_noninheritfopen(in_job_dir(list_name).c_str(), "r");
    if (!file) {
        err_clear_error_stack();
        return false;
    }
    char line[500];
    bool entries = fgets(line, sizeof line, file) && fgets(line, sizeof line, file);
    fclose(file);
    return entries;
}

// Tagging files (second column of tagging_ext_table.rpl) stay on the
// target unless the file they tag (first column, same name) is deleted with
// them.
class TaggingExclusion {
  public:
    explicit TaggingExclusion(conf_handle* job) : job_(job) {}

    bool run(const char* list_name) {
        int32_t style = 0;
        if (!read_int(job_, jcf::kTransferReportStyle, &style)) return false;
        full_report_ = style == 3;
        const char* config = keytables_get_config_dir();
        std::string table = join_path(config ? config : "", "tagging_ext_table.rpl");
        if (!gf_file_exist_no_error(table.c_str())) {
            err_clear_error_stack();
            return true;
        }
        std::string table_text;
        if (!read_whole(table, &table_text)) return fail_with("cannot read <" + table + ">");
        std::string move_root;
        if (!read_text(job_, jcf::kTargetMoveRoot, &move_root)) return false;
        // Rewritten whole (through a temporary that replaces it at the end,
        // so that it can be read while it is written) and sealed again: a
        // resumed run finds it as this step left it.
        if (!out_.open(list_name, 1))
            return fail_with(std::string("cannot rewrite <") + list_name + ">: " + strerror(errno));
        DeleteListHead head;
        bool head_written = false;
        auto write_head = [&] {
            if (head_written) return;
            head_written = true;
            out_.line(head.policy);
            for (const std::string& line : head.header) out_.line(line);
        };
        TaggingFilter filter(
            parse_tagging_table(table_text), [this](const std::string& entry) { write(entry); },
            [this](const std::string& entry) { exclude(entry); });
        if (!read_delete_list(in_job_dir(list_name), !move_root.empty(), &head,
                              [&](const std::string& entry) {
                                  write_head();
                                  filter.take(entry);
                                  return true;
                              })) {
            out_.abandon();
            return false;
        }
        filter.finish();
        write_head();
        SealedList sealed;
        if (!out_.close(&sealed) || !seal_lists({sealed}, false))
            return fail_with(std::string("cannot rewrite <") + list_name + ">: " + strerror(errno));
        if (excluded_ > 0)
            core_report_text("Found %d tagging files that will not be deleted from target\n",
                             excluded_);
        return true;
    }

  private:
    static bool read_whole(const std::string& path, std::string* text) {
        std::ifstream file(path, std::ios::binary);
        if (!file) return false;
        text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return !file.bad();
    }

    void write(const std::string& line) { out_.line(line); }

    void exclude(const std::string& entry) {
        ++excluded_;
        if (!full_report_) return;
        // Once per deletion: a continuous-update run deletes again in every
        // cycle of the same process.
        if (!announced_)
            core_report_line(
                "Excluding the following tagging files from target post deletion stage:\n");
        announced_ = true;
        core_report_text("file - <%s>.\n", entry.c_str());
    }

    conf_handle* job_;
    bool full_report_ = false;
    bool announced_ = false;
    WorkListWriter out_;
    int excluded_ = 0;
};

int deletion_stage(conf_handle* job, bool post) {
    const char* list_name = post ? kPostList : kPreList;
    std::string move_root;
    if (!read_text(job, jcf::kTargetMoveRoot, &move_root)) return 0;
    // A list cut short would leave entries on the target it should delete.
    if (!work_list_readable(list_name)) return 0;
    bool upload = get_job_direction() == 1;
    if (post) {
        std::string file_system;
        if (!read_text(job, upload ? jcf::kSatelliteFileSystem : jcf::kControllerFileSystem,
                       &file_system))
            return 0;
        if (file_system != "OVS" && !TaggingExclusion(job).run(list_name)) {
            core_report_line("Error during target post transfer deletion\n");
            core_report_text("%s\n", error_text().c_str());
            return 0;
        }
    }
    if (!has_entries(list_name)) {
        core_report_line(post ? "No files to delete on target after transfer\n"
                              : "No files to delete on target before transfer\n");
        core_report_newline();
        return 1;
    }
    core_report_line(post ? "Starting post transfer deletion \n"
                          : "Starting pre transfer deletion\n");
    bool move = !move_root.empty();
    bool done = check_entries(job, in_job_dir(list_name), move);
    std::string report = in_job_dir("deleted_files.log");
    std::streamoff before = size_of(report);
    // Deleting here: read-only folders an earlier attempt's process left
    // open when it was killed get their modes back (the satellite's
    // sessions do so for a target there).
    if (done && !upload) vx::platform::close_left_grants();
    if (done) {
        bool modern = get_remote_version(job) >= 2.002;
        if (upload)
            done = modern ? ops().cs_delete_remote_list(job, list_name, move ? 1 : 0,
                                                        post ? 1 : 0) != 0
                          : ops().delete_remote_list(job, list_name, move ? 1 : 0) != 0;
        else
            done = modern ? local_deletion(job, list_name, move_root, post)
                          : ops().delete_local_list(job, list_name, move ? 1 : 0) != 0;
    }
    if (!done) {
        core_report_line(post ? "Error during target post transfer deletion\n%s\n"
                              : "Error during target pre transfer deletion \n%s\n",
                         error_text().c_str());
        return 0;
    }
    if (!record_counts(job, counts_from(report, before), post)) {
        core_report_line("Failed to get configuration file field\n");
        return 0;
    }
    core_report_line(post ? "Finished post transfer deletion\n"
                          : "Finished pre transfer deletion\n");
    core_report_newline();
    return 1;
}

}  // namespace

}  // namespace jobengine

extern "C" int core_pre_transfer_deletion(conf_handle* job) {
    return jobengine::deletion_stage(job, false);
}

extern "C" int core_post_transfer_deletion(conf_handle* job) {
    return jobengine::deletion_stage(job, true);
}

// The last deletion before and the last after the transfer count; an
// earlier attempt of a stage the run went through again does not.
extern "C" int core_undeleted_target_items(void) {
    std::ifstream in(jobengine::in_job_dir("deleted_files.log"), std::ios::binary);
    if (!in) return 0;
    jobengine::DeletionCounts pre, post;
    jobengine::DeletionCounts* section = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Pre Transfer Deletions:", 0) == 0) {
            pre = {};
            section = &pre;
        } else if (line.rfind("Post Transfer Deletions:", 0) == 0) {
            post = {};
            section = &post;
        } else if (section != nullptr) {
            jobengine::count_line(line, section);
        }
    }
    return pre.failed + post.failed;
}
