// Stage 8: the picture lists become the work lists of the later stages
// (transfer, directories, security, streams, shares, deletions), with the
// run's counts in the job cf and a summary in the report.
#include <baselib/path_names.h>
#include <keytables.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "compare/list_reader.h"
#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "snapshot/ignore_lines.h"
#include "snapshot/snapshot_common.h"
#include "transfer/security/pending_attributes.h"
#include "worklists/list_seal.h"
#include "worklists/picture_lines.h"
#include "worklists/scratch_lines.h"

namespace jobengine {

namespace {

constexpr int kTransformStage = 8;
// Put into *resume_ when a picture list cannot be opened, read or parsed, because only new
// snapshots can replace it. Other failures leave kTransformStage there, as the picture lists are
// still good and this stage alone can be repeated.
constexpr int kSnapshotStage = 6;

// The result is fixed at false so that callers can write "return config_failure()" or "write ||
// config_failure()". acl_header() and unix_header() drop the result: there it only leaves a line
// in the debug log and the header is still written.
bool config_failure() {
    core_debug_printf("core_transform_lists : failed in config file operation. should exit...\n");
    return false;
}

vx::names::Form form_of(bool unix_form) {
    return unix_form ? vx::names::Form::kUnix : vx::names::Form::kNT;
}

bool is_ovs(const std::string& file_system) {
    return file_system == "OVS";
}

std::string bool_text(bool value) {
    return value ? "TRUE" : "FALSE";
}

// One work list being written. The unsorted skeleton list is the
// transform's own scratch file (read back here, by no later step); every
// other list goes through its writer and the seal.
struct WorkList {
    const char* name = "";
    const char* failure = "";  // report line when it cannot be created
    int head_lines = 0;        // lines before its entries (a delete list's policy line)
    // A list uses either the writer or the scratch stream. The scratch pointer is set for
    // kSkeleton alone, and finish_lists() and close_all() tell the two kinds apart by testing it
    // for null.
    WorkListWriter writer{};
    FILE* scratch = nullptr;
};

// The values index lists_, security_names_ and header_written_, and the rows of kLists in
// open_output_lists() stand in the same order. A new list needs its enumerator and its row at the
// same position.
enum List {
    kPreDelete,
    kUnicast,
    kSkeleton,
    kSortedSkeleton,
    kAcl,
    kDirAcl,
    kAds,
    kUnixSecurity,
    kUnixDirSecurity,
    kShares,
    kPostDelete,
    kListCount
};

enum Count {
    kFilesToTransfer,
    kDirsToCreate,
    kFileAcl,
    // The trailing underscore keeps this apart from kDirAcl in List: both enums are unscoped, so
    // their enumerators share the namespace.
    kDirAcl_,
    kFileUnix,
    kDirUnix,
    kFilesDeleteBefore,
    kDirsDeleteBefore,
    kFilesDeleteAfter,
    kDirsDeleteAfter,
    kCountCount
};

// One transform of one job; an object is run once. The source picture list feeds the transfer,
// skeleton, attribute and security lists, and the target picture list feeds the two delete lists.
// Both passes go through write(), which decides whether a line goes straight to its file or waits
// in a scratch file until finish_lists() can sort or count it. The counters gathered on the way
// end up in the job file and the report.
class Transform {
  public:
    // Neither pointer is owned. The resume pointer is written without a null test, so the caller
    // has to supply a real int.
    Transform(conf_handle* job, int* resume) : job_(job), resume_(resume) {}
    // Covers the returns that do not clean up themselves, such as a failed store_counts(). After
    // the paths that already called close_all() it runs a second time, so everything in there has
    // to bear repetition.
    ~Transform() { close_all(); }

    bool run() {
        core_debug_printf("Starting lists transformation \n");
        *resume_ = kTransformStage;
        // The resume stage is set before this first step that can fail, so a job field that cannot
        // be read brings the run back to this stage.
        if (!read_fields()) return false;
        set_side_forms();
        if (!open_picture_lists()) {
            close_all();
            *resume_ = kSnapshotStage;
            return false;
        }
        // A failure here keeps the resume stage at the transform: the picture lists have opened
        // and can be read again.
        if (!open_output_lists()) return false;
        if (!source_pass()) return false;
        // Both steps need the finished source pass: the first stores its file count, the second
        // reads back the skeleton list that the pass filled.
        if (!store_files_to_replicate() || !make_sorted_skeleton_list()) return false;
        if (!target_pass()) return false;
        // Has no result to test. When the shares option cannot be read, the shares list stays
        // empty and the run goes on.
        shares_header();
        // Every list and their seal are on the disk before the job file's
        // save that makes them this run's.
        if (!finish_lists()) return false;
        if (!store_counts()) return false;
        // Before the transfer writes the first of them. The names are those
        // of the Unix security lists.
        store_pending_attributes(job_, PendingPass::kFiles, security_names_[kUnixSecurity]);
        store_pending_attributes(job_, PendingPass::kDirectories,
                                 security_names_[kUnixDirSecurity]);
        core_debug_printf("Finished lists transformation\n");
        report_summary();
        return true;
    }

  private:
    bool read_fields() {
        // The chain stops at the first field that cannot be read, and the stage then fails as a
        // whole. No later method has to ask whether one of these members was loaded.
        bool ok = read_text(job_, jcf::kSourceDir, &source_dir_) &&
                  read_bool(job_, jcf::kCSTDebug, &trace_) &&
                  read_text(job_, jcf::kTargetDir, &target_dir_) &&
                  read_text(job_, jcf::kSourceDirInControllerFormat, &source_dir_c_) &&
                  read_text(job_, jcf::kTargetDirInControllerFormat, &target_dir_c_) &&
                  read_text(job_, jcf::kSourceDirInSatelliteFormat, &source_dir_s_) &&
                  read_text(job_, jcf::kTargetDirInSatelliteFormat, &target_dir_s_) &&
                  read_text(job_, jcf::kWorkingMode, &working_mode_) &&
                  read_text(job_, jcf::kSatelliteFileSystem, &satellite_fs_) &&
                  read_text(job_, jcf::kControllerFileSystem, &controller_fs_) &&
                  read_bool(job_, jcf::kPreserveUNIXFilePermissionChange, &unix_permissions_) &&
                  read_bool(job_, jcf::kPreserveUNIXFileOwnershipChange, &unix_ownership_) &&
                  read_bool(job_, jcf::kReplicateExtendedAttributes, &extended_attributes_) &&
                  read_int(job_, jcf::kAdsDetectionType, &ads_type_) &&
                  read_bool(job_, jcf::kAclDetect, &acl_) &&
                  read_text(job_, jcf::kTargetMoveRoot, &move_root_) &&
                  read_int(job_, jcf::kRemoteVantorixVersion, &remote_version_) &&
                  read_bool(job_, jcf::kPreserveIntermediateFiles, &preserve_);
        if (!ok) return config_failure();
        // The separator used inside the picture lists. It depends on the working mode, not on the
        // platform of either side, which is why side_path() may have to convert names.
        separator_ = list_separator(working_mode_);
        // In an upload the source is the controller, which is the local side, and the target is
        // the satellite. Otherwise the two change places, and each choice between a controller and
        // a satellite value below turns on this flag.
        upload_ = get_job_direction() == 1;
        cycle_ = in_real_time_stage(job_);
        local_dir_ = get_local_job_dir();
        return true;
    }

    void set_side_forms() {
        controller_unix_ = is_local_unix(job_) != 0;
        // OVS counts as Unix form even where the system itself is not Unix. With a satellite on
        // OVS in an upload, target_unix_form_ becomes true and the target paths are built with
        // "/".
        bool satellite_form = is_remote_unix(job_) || is_ovs(satellite_fs_);
        bool controller_form = controller_unix_ || is_ovs(controller_fs_);
        source_unix_form_ = upload_ ? controller_form : satellite_form;
        target_unix_form_ = upload_ ? satellite_form : controller_form;
        // A root is the folder named: only its form's trailing separators
        // go, so a Unix root "src\" or "src " keeps its last byte.
        source_root_ = vx::names::tidy_root(source_dir_, form_of(source_unix_form_));
        target_root_ = vx::names::tidy_root(target_dir_, form_of(target_unix_form_));
    }

    // Intermediate files are left off the cleanup list when the job preserves them, and also
    // during a cycle.
    bool register_for_cleanup() const { return !preserve_ && !cycle_; }

    // A side's root, its separator and the name in the side's form. A
    // Unix-form side gets "/" between all elements; list names of a
    // Windows side keep their backslashes.
    void side_path(std::string* out, const std::string& root, bool unix_form,
                   std::string_view name) const {
        // The old content of out goes first, so neither root nor name may point into it. Callers
        // pass path_ as out and a name from the picture line.
        out->assign(root);
        // back() on an empty string is undefined, so an empty root is tested as a zero byte
        // instead.
        if (!vx::names::is_separator(out->empty() ? '\0' : out->back(), form_of(unix_form)))
            out->push_back(vx::names::separator(form_of(unix_form)));
        // Conversion starts behind the root, whose bytes stay as they are. With "\" as the list
        // separator, the Unix root "/data" and the name "a\b.txt" give "/data/a/b.txt", while a
        // backslash within the root itself would survive.
        size_t start = out->size();
        out->append(name);
        // When the lists are separated by "/", a backslash in a Unix name is an ordinary character
        // and has to stay. The opposite conversion is made only for a Windows-form side of a job
        // whose controller is Unix.
        if (unix_form && separator_ == '\\')
            std::replace(out->begin() + static_cast<long>(start), out->end(), '\\', '/');
        else if (!unix_form && controller_unix_)
            std::replace(out->begin() + static_cast<long>(start), out->end(), '/', '\\');
    }

    bool open_picture_lists() {
        for (auto [list, name, failure] :
             {std::tuple{&source_list_, "source_action.rpl", "Error opening source list\n"},
              std::tuple{&target_list_, "target_action.rpl", "Error opening target list\n"}}) {
            std::string path = join_path(local_dir_, name);
            // Comes before the checks, so that a list which fails them is still on the cleanup
            // list.
            if (register_for_cleanup())
                add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name());
            if (!work_list_readable(name)) return false;
            if (!list->open(path)) {
                core_report_line("%s", failure);
                return false;
            }
        }
        return true;
    }

    bool open_output_lists() {
        // The rows are matched to List by position only. A missing row would shift the names after
        // it and leave a null name in the last entry. The head line of the two delete lists is the
        // policy line written at the end of this method.
        static const struct {
            const char* name;
            const char* failure;
            int head_lines;
        } kLists[kListCount] = {
            {"target_pre_delete.rpl", "Error opening target pre_transfer_delete_list\n", 1},
            {"unicast_list.rpl", "Error opening unicast transfer list\n", 0},
            {"source_skeleton_transfer.rpl", "Error opening source skeleton transfer\n", 0},
            {"sorted_source_skeleton_transfer.rpl",
             "Error opening sorted source skeleton transfer\n", 0},
            {"source_acl_modify.rpl", "Error opening source acl modify\n", 0},
            {"source_dir_acl_modify.rpl", "Error opening source acl modify\n", 0},
            {"source_ads_modify.rpl", "Error opening source ads modify\n", 0},
            {"source_unix_security_modify.rpl", "Error opening source unix security modify\n", 0},
            {"source_unix_dir_security_modify.rpl",
             "Error opening source unix dir security modify\n", 0},
            {"shares_lista.rpl", "Error opening source shares modify\n", 0},
            {"target_post_delete.rpl", "Error opening target post_transfer_delete_list\n", 1},
        };
        for (size_t i = 0; i < lists_.size(); ++i) {
            lists_[i].name = kLists[i].name;
            lists_[i].failure = kLists[i].failure;
            lists_[i].head_lines = kLists[i].head_lines;
        }
        for (size_t i = 0; i < lists_.size(); ++i) {
            WorkList& list = lists_[i];
            std::string path = join_path(local_dir_, list.name);
            // The skeleton is opened for writing and reading, since make_sorted_skeleton_list()
            // rewinds this same stream. The other lists are only written, through their writers.
            bool opened = i == kSkeleton
                              ? (list.scratch = gf_noninheritfopen(path.c_str(), "w+")) != nullptr
                              : list.writer.open(list.name, list.head_lines);
            // A security list needs two files: the list itself and the scratch file in which its
            // names wait for the header.
            if (opened && is_security_list(static_cast<List>(i)))
                opened = security_names_[i].open(local_dir_);
            // Only a cycle sorts its delete-before entries, so only then is there a scratch file
            // for them. Outside a cycle they go directly to the list.
            if (opened && i == kPreDelete && cycle_) opened = pre_delete_entries_.open(local_dir_);
            // A list whose scratch file cannot be opened is reported with the same line as a list
            // that cannot be opened itself.
            if (!opened) {
                core_report_line("%s", list.failure);
                close_all();
                return false;
            }
            // setvbuf has to come before the first read or write on the stream. With a null buffer
            // the library allocates the 64 KB itself.
            if (list.scratch) setvbuf(list.scratch, nullptr, _IOFBF, 64 * 1024);
            if (register_for_cleanup())
                add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name());
        }
        if (register_for_cleanup())
            add_to_cleanup_list(join_path(local_dir_, kSealName).c_str(),
                                get_local_cleanup_file_name());
        // Without abort on error the all-files flag does not matter and all errors are ignored.
        // With it, a cleared all-files flag still lets non-empty directories pass, and a set one
        // aborts on every delete error.
        const char* policy = !get_abort_delete_on_error(job_) ? "ignore_all_delete_errors"
                             : !get_all_files_flag()          ? "ignore_non_empty_dir"
                                                              : "abort_all_delete_errors";
        // A cycle's delete-before list: its policy line and the move header
        // stay before the sorted entries.
        pre_delete_head_ = cycle_ ? (move_root_.empty() ? 1 : 3) : 0;
        // pre_delete_head_ must be set before this loop, as the policy line is the first it
        // counts. With a move root in a cycle it goes from 3 to 2 here, and the two root lines
        // from target_pass() take it to 0. The policy line is written even if the list gets no
        // entries.
        for (List list : {kPreDelete, kPostDelete}) write(list, policy);
        return true;
    }

    static bool is_security_list(List list) {
        return list == kAcl || list == kDirAcl || list == kUnixSecurity || list == kUnixDirSecurity;
    }

    // A security list's names wait for its header, which gives their count;
    // so do the entries of a cycle's delete-before list, which are sorted.
    // They wait in scratch files, not in memory.
    void write(List list, std::string_view text) {
        // The text is a view without a terminating zero, so the format takes its length, as an
        // int.
        if (trace_)
            core_debug_printf("%s: %.*s\n", lists_[list].name, static_cast<int>(text.size()),
                              text.data());
        // The order of these tests matters: a security list also has an open writer, and a name
        // sent there now would land ahead of its header.
        if (is_security_list(list)) {
            security_names_[list].line(text);
        } else if (list == kPreDelete && cycle_ && pre_delete_head_ == 0) {
            // Reached once the head lines are out. From then on each delete-before line of a cycle
            // waits for the sort in write_pre_delete_lines().
            pre_delete_entries_.line(text);
        } else if (list == kSkeleton) {
            // The result is not tested here, because a failed write stays recorded in the stream
            // and make_sorted_skeleton_list() asks ferror() before it reads.
            fwrite(text.data(), 1, text.size(), lists_[list].scratch);
            fputc('\n', lists_[list].scratch);
        } else {
            // Counts down the policy line and the move header of a cycle. Outside a cycle the
            // counter is 0 from the start and lines reach the writer without it.
            if (list == kPreDelete && pre_delete_head_ > 0) --pre_delete_head_;
            lists_[list].writer.line(text);
        }
    }

    // The roots of the output file and logs of a security list.
    std::string source_job_path(const char* name, bool satellite_separator_too) {
        // The output file belongs to the source side: in an upload that is the local job
        // directory, otherwise the remote one with the separator found below.
        if (upload_) return join_path(local_dir_, name);
        std::string remote_dir;
        read_text(job_, jcf::kRemoteDir, &remote_dir);
        const char* separator = satellite_separator_too ? get_remote_dir_separator(job_) : "\\";
        if (!separator) separator = "\\";
        // An empty remote directory gets no separator, so the result is the bare file name and not
        // a path from the root.
        if (!remote_dir.empty() && remote_dir.back() != separator[0]) remote_dir += separator;
        return remote_dir + name;
    }

    // Export runs on the source side and import on the target side, so the direction decides which
    // log is which. With process id 42, an upload's file list has local_acl_modify42.log as export
    // log and remote_acl_modify42.log as import log. If the remote directory cannot be read, text
    // is left unchanged.
    bool log_lines(bool directories, std::string* text) {
        std::string remote_dir_c;
        if (!read_text(job_, jcf::kRemoteDirInControllerFormat, &remote_dir_c)) return false;
        int pid = static_cast<int>(getpid());
        std::string local_log =
            format_text("%s%d.log", directories ? "local_dir_acl_modify" : "local_acl_modify", pid);
        std::string remote_log = format_text(
            "%s%d.log", directories ? "remote_dir_acl_modify" : "remote_acl_modify", pid);
        std::string local = join_path(local_dir_, local_log),
                    remote = join_path(remote_dir_c, remote_log);
        *text += "export log=" + (upload_ ? local : remote) + "\n";
        *text += "import log=" + (upload_ ? remote : local) + "\n";
        return true;
    }

    // True only if both sides report it. A field that cannot be read counts as no, which selects
    // NTFS_4 in the ACL header and leaves out the extended attribute names in the Unix one.
    bool advanced_file_systems() {
        bool controller = false, satellite = false;
        return read_bool(job_, jcf::kControllerGotAdvancedFSType, &controller) &&
               read_bool(job_, jcf::kSatelliteGotAdvancedFSType, &satellite) && controller &&
               satellite;
    }

    // Builds all but the end of the header: write_security_list() appends the item count and the
    // "===" line to whatever this or unix_header() returns.
    std::string acl_header(List list) {
        bool directories = list == kDirAcl;
        std::string text = "source root=" + source_dir_ + "\ntarget root=" + target_dir_ + "\n";
        text += "output file=" +
                source_job_path(directories ? "source_dir_acl_modify_output.rpl"
                                            : "source_acl_modify_output.rpl",
                                true) +
                "\n";
        text += std::string("target file system type=") +
                (advanced_file_systems() ? "NTFS_5" : "NTFS_4") + "\n";
        // A failure is logged and the header goes out without its two log lines; the stage does
        // not stop for it.
        if (!log_lines(directories, &text)) config_failure();
        return text;
    }

    std::string unix_header(List list) {
        bool directories = list == kUnixDirSecurity;
        bool uid = false, gid = false;
        int32_t links_to_files = 0, links_to_dirs = 0;
        std::vector<std::string> names;
        // Reading stops at the first failure, and the fields after it keep the defaults set above:
        // FALSE, 0 and no names.
        if (!read_bool(job_, jcf::kTransferUid, &uid) ||
            !read_bool(job_, jcf::kTransferGid, &gid) ||
            !read_int(job_, jcf::kHandlingOfUNIXLinksToFiles, &links_to_files) ||
            !read_int(job_, jcf::kHandlingOfUNIXLinksToDirectories, &links_to_dirs) ||
            !read_lines(job_, jcf::kExtendedAttributesNames, &names))
            config_failure();
        // Comma-separated without a trailing comma: "a" and "b" become "a,b". The line stays in
        // the header with an empty value when the attributes are not replicated or a side lacks
        // the advanced file system.
        std::string attribute_names;
        if (extended_attributes_ && advanced_file_systems())
            for (const std::string& name : names)
                attribute_names += (attribute_names.empty() ? "" : ",") + name;
        std::string output =
            source_job_path(directories ? "source_posixlister_security_modify_output.rpl"
                                        : "source_unix_security_modify_output.rpl",
                            true);
        if (register_for_cleanup())
            add_to_cleanup_list(output.c_str(), get_local_cleanup_file_name());
        // The roots are given in the form of the side they lie on: an upload takes the source from
        // the controller's form and the target from the satellite's.
        std::string text = "source root=" + (upload_ ? source_dir_c_ : source_dir_s_) + "\n";
        text += "target root=" + (upload_ ? target_dir_s_ : target_dir_c_) + "\n";
        text += "transfer uid=" + bool_text(uid) + "\ntransfer gid=" + bool_text(gid) + "\n";
        text += "mode bit mask=ffffffff\n";
        text += format_text("links to files=%d\nlinks to directories=%d\n", links_to_files,
                            links_to_dirs);
        text += "extended attributes names=" + attribute_names + "\n";
        text += "output file=" + output + "\n";
        if (!log_lines(directories, &text)) config_failure();
        return text;
    }

    // A security list with names: its header (the names' count last, which
    // the security helper checks), "===" and the names. None: empty. False
    // with errno when its names cannot be read back.
    bool write_security_list(List list) {
        ScratchLines& names = security_names_[list];
        // The list's writer is still open then, so finish_lists() closes and seals an empty file
        // like any other list.
        if (names.lines() == 0) return true;
        std::string header = list == kAcl || list == kDirAcl ? acl_header(list) : unix_header(list);
        // The count is final only after the source pass, which is why the names waited. Three
        // names give "item count=3", then "===", then the three names.
        header += "item count=" + std::to_string(names.lines()) + "\n===";
        if (trace_) core_debug_printf("%s: %s\n", lists_[list].name, header.c_str());
        WorkListWriter& writer = lists_[list].writer;
        writer.line(header);
        return copy_lines(names, writer);
    }

    // Every line of a scratch file to a work list.
    static bool copy_lines(ScratchLines& lines, WorkListWriter& writer) {
        if (!lines.rewind()) return false;
        std::string_view text;
        while (lines.reader().next(&text)) writer.line(text);
        // next() returns false both at the end and on a read error; only this test keeps a names
        // file that was cut short from passing as complete.
        return !lines.reader().failed();
    }

    // A name into a security list (the Unix lists' names are also those
    // the permission passes leave pending).
    void security_name(List list, std::string_view name) { write(list, name); }

    // A transferred item enters one kind of security list at most: any of the three Unix options
    // takes precedence over the ACL option. The ACL and Unix security counters are not raised
    // here, so the report gives only items whose security alone changes, while a header's item
    // count includes these too.
    void permissions_of_transferred(bool directory, std::string_view name) {
        if (unix_permissions_ || unix_ownership_ || extended_attributes_)
            security_name(directory ? kUnixDirSecurity : kUnixSecurity, name);
        else if (acl_)
            security_name(directory ? kDirAcl : kAcl, name);
    }

    // An entry is the size, one blank and the full source path, as in "1024 /data/a.txt". The size
    // comes first, so blanks in the path do no harm to a reader that splits at the first one.
    void transfer_line(const PictureLine& line) {
        line_.assign(line.size);
        line_.push_back(' ');
        side_path(&path_, source_root_, source_unix_form_, line.name);
        line_ += path_;
        write(kUnicast, line_);
        // A size that is not a plain number affects only the total in the report and the job file.
        // The file is on the transfer list already and stays there.
        if (!add_size(line.size))
            core_debug_printf("core_transform_lists : size <%.*s> not added\n",
                              static_cast<int>(line.size.size()), line.size.data());
        // The security lists take the name relative to the root, since their header carries both
        // roots. The ADS list below has no header and takes the full path.
        permissions_of_transferred(false, line.name);
        if (ads_type_ != 0) {
            side_path(&path_, source_root_, source_unix_form_, line.name);
            write(kAds, path_);
        }
    }

    bool add_size(std::string_view size) {
        uint64_t value = 0;
        // Nineteen digits is the longest length that cannot overflow: 9999999999999999999 is below
        // the 64-bit maximum of 18446744073709551615, but some 20-digit numbers are above it.
        if (size.empty() || size.size() > 19) return false;
        for (char c : size) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        // Added only after all characters have passed, so a rejected size leaves the total
        // untouched.
        total_bytes_ += value;
        return true;
    }

    // Reads one picture list line by line; false after the report line of
    // a read error or a malformed line (the snapshots are made again).
    template <typename Act>
    bool pass(ListFile& list, const char* read_failure, Act act) {
        std::string_view text;
        PictureLine line;
        for (;;) {
            LineRead read = list.next(&text);
            if (read == LineRead::kEnd) return true;
            // A line that was read but cannot be parsed is treated like a failed read. It ends the
            // pass, because skipping it would leave an item out of the work lists unnoticed.
            if (read == LineRead::kLine && parse_picture_line(text, separator_, &line)) {
                if (trace_)
                    core_debug_printf("picture line: %.*s\n", static_cast<int>(text.size()),
                                      text.data());
                act(line);
                continue;
            }
            core_report_line("%s", read_failure);
            if (read != LineRead::kError) core_report_text("%s\n", error_text().c_str());
            // The lists written so far are given up as well: they describe only part of the tree,
            // and new snapshots will lead to new ones.
            close_all();
            *resume_ = kSnapshotStage;
            return false;
        }
    }

    bool source_pass() {
        return pass(
            source_list_, "Error reading master list file \n", [this](const PictureLine& line) {
                // Files and links share the file lists and counters; for the actions M and P every
                // other type counts as a directory.
                bool file_like = line.type == 'F' || line.type == 'L';
                switch (line.action) {
                    case 'T':
                    case 'R':
                        // A link to a directory keeps this letter only when the
                        // job ignores such links (as links it is an L, as a
                        // directory a D): nothing of it reaches the target.
                        if (line.type == 'M') break;
                        // Directories go on the skeleton list with their full source path, not on
                        // the transfer list. They carry no size and add nothing to the byte total.
                        if (line.type == 'D') {
                            side_path(&path_, source_root_, source_unix_form_, line.name);
                            write(kSkeleton, path_);
                            ++counts_[kDirsToCreate];
                            permissions_of_transferred(true, line.name);
                        } else if (line.type == 'B') {
                            // The comparison writes no such type; counted as the
                            // transform always counted it, with no list of its own.
                            ++counts_[kFilesToTransfer];
                        } else {
                            transfer_line(line);
                            if (file_like) ++counts_[kFilesToTransfer];
                        }
                        break;
                    // This is the action letter M, an ACL change without a transfer, and not the
                    // type letter M tested above. The name goes to the list whether or not acl_ is
                    // set.
                    case 'M':
                        security_name(file_like ? kAcl : kDirAcl, line.name);
                        ++counts_[file_like ? kFileAcl : kDirAcl_];
                        break;
                    // Only the Unix security changed, so the item enters a Unix security list and
                    // no transfer entry is made.
                    case 'P':
                        security_name(file_like ? kUnixSecurity : kUnixDirSecurity, line.name);
                        ++counts_[file_like ? kFileUnix : kDirUnix];
                        break;
                    // An action letter unknown to this pass is no error; the line simply yields no
                    // entry.
                    default:
                        break;
                }
            });
    }

    bool store_files_to_replicate() {
        int32_t files = counts_[kFilesToTransfer];
        // In a cycle the field covers the whole run and not this pass alone. With 5 files now, 100
        // already transferred and 2 failed, 107 is stored.
        if (cycle_) {
            int32_t transferred = 0, failed = 0;
            if (!read_int(job_, jcf::kTotalTransferedFiles, &transferred) ||
                !read_int(job_, jcf::kTotalTransferedFailedFiles, &failed))
                return config_failure();
            files += transferred + failed;
        }
        return write_int(job_, jcf::kSourceFilesToReplicate, files) || config_failure();
    }

    // The directories to create, sorted ascending: every directory before
    // the directories below it. Sorted in runs through scratch files, so
    // that a tree's directories are never all in memory.
    bool make_sorted_skeleton_list() {
        // Without directories there is nothing to sort. The sorted list remains empty but is still
        // closed and sealed with the others.
        if (counts_[kDirsToCreate] == 0) return true;
        FILE* skeleton = lists_[kSkeleton].scratch;
        // C requires a flush or a reposition between writing and reading on one stream, and the
        // rewind puts the reader at the first line. ferror() brings up a write that failed earlier
        // in write().
        if (fflush(skeleton) != 0 || ferror(skeleton) || fseek(skeleton, 0, SEEK_SET) != 0)
            return list_write_failure(lists_[kSkeleton].name);
        LineReader reader(skeleton);
        bool sorted = sort_lines(reader, false, local_dir_,
                                 [this](std::string_view line) { write(kSortedSkeleton, line); });
        // Nothing more goes into the scratch list: finish_lists() closes it.
        if (!sorted) return list_write_failure(lists_[kSortedSkeleton].name);
        return true;
    }

    bool target_pass() {
        return pass(target_list_, "Error reading slave list file \n",
                    [this](const PictureLine& line) {
                        List list;
                        bool before = line.action == 'B';
                        if (before)
                            list = kPreDelete;
                        else if (line.action == 'A')
                            list = kPostDelete;
                        else
                            return;
                        // One flag for each delete list, since either may get its first entry at
                        // any point of the pass. The move header is thus written once, ahead of
                        // that entry, and a list without entries has only its policy line.
                        bool& header = header_written_[list];
                        if (!header && !move_root_.empty()) {
                            // The move root and the target directory, each with the
                            // target side's separator.
                            std::string separator = target_unix_form_ ? "/" : "\\";
                            write(list, move_root_ + separator);
                            write(list, target_dir_ + separator);
                        }
                        header = true;
                        // Entries are full paths on the target side, built from the tidied root,
                        // in contrast to the header lines above, which use target_dir_ as
                        // configured.
                        side_path(&path_, target_root_, target_unix_form_, line.name);
                        write(list, path_);
                        bool file_like = line.type == 'F' || line.type == 'L';
                        if (before)
                            ++counts_[file_like ? kFilesDeleteBefore : kDirsDeleteBefore];
                        else
                            ++counts_[file_like ? kFilesDeleteAfter : kDirsDeleteAfter];
                    });
    }

    // The shares list consists of this header alone, as no pass writes to it. It stays empty when
    // the remote version is not positive or the option is 0.
    void shares_header() {
        if (remote_version_ <= 0) return;
        int32_t copy_shares = 0;
        if (!read_int(job_, jcf::kCopyShares, &copy_shares)) {
            core_debug_printf("source_copy_shares_header : cannot read Copy Shares\n");
            return;
        }
        if (copy_shares == 0) return;
        std::string text = "source root=" + source_dir_ + "\ntarget root=" + target_dir_ + "\n";
        text += "output file=" + source_job_path("shares_lista_output.rpl", true) + "\n";
        // The option's value is handed on unchanged as the type.
        text += format_text("type=%d\n===", copy_shares);
        write(kShares, text);
    }

    // In a continuous-update cycle the delete-before list is sorted
    // descending below its policy line and move header, so that an entry
    // below a directory comes before the directory.
    bool write_pre_delete_lines() {
        // Outside a cycle write() has already put the entries into the list itself, in the order
        // of the target picture list.
        if (!cycle_) return true;
        // The lines go to the writer directly. write() would send them back into the scratch file
        // they are being read from, since the head counter is used up by now.
        WorkListWriter& writer = lists_[kPreDelete].writer;
        if (counts_[kFilesDeleteBefore] == 0) return copy_lines(pre_delete_entries_, writer);
        if (!pre_delete_entries_.rewind()) return false;
        return sort_lines(pre_delete_entries_.reader(), true, local_dir_,
                          [&writer](std::string_view line) { writer.line(line); });
    }

    bool finish_lists() {
        // Has to wait until both passes are over and comes before the writers are closed, since
        // the headers and names go through those writers.
        for (List list : {kAcl, kDirAcl, kUnixSecurity, kUnixDirSecurity})
            if (!write_security_list(list)) return list_write_failure(lists_[list].name);
        if (!write_pre_delete_lines()) return list_write_failure(lists_[kPreDelete].name);
        source_list_.close();
        target_list_.close();
        // The picture lists keep their record: a run resumed here before
        // the job file's save reads them again.
        std::vector<SealedList> sealed = sealed_entries({"source_action.rpl", "target_action.rpl"});
        for (WorkList& list : lists_) {
            // The skeleton's scratch file gets no seal entry. fclose() is still tested, because
            // buffered data may fail to reach the disk only at that point.
            if (list.scratch) {
                bool written = fclose(list.scratch) == 0;
                // Cleared before the test, because list_write_failure() calls close_all(), which
                // would otherwise close the same stream a second time.
                list.scratch = nullptr;
                if (!written) return list_write_failure(list.name);
                continue;
            }
            SealedList entry;
            // Closing fills the entry that the seal records for this list, so no list can be
            // sealed before its last line is out.
            if (!list.writer.close(&entry)) return list_write_failure(list.name);
            sealed.push_back(std::move(entry));
        }
        // The seal comes last, when every list it names has been closed.
        if (!seal_lists(sealed, true)) return list_write_failure(kSealName);
        return true;
    }

    bool list_write_failure(const char* name) {
        // Taken as a copy before close_all(), whose own file calls can change errno.
        std::string why = strerror(errno);
        close_all();
        core_report_line("Error writing the work list <%s>: %s\n", name, why.c_str());
        core_debug_printf("core_transform_lists : cannot write <%s>: %s\n", name, why.c_str());
        return false;
    }

    bool store_counts() {
        // Zero values are written too, so that no number from an earlier run stays in the job
        // file. The files to replicate on the source are not among them:
        // store_files_to_replicate() has stored that count already.
        const std::pair<int32_t, int32_t> fields[] = {
            {jcf::kSourceFilesToDeleteBefore, 0},
            {jcf::kSourceFilesToDeleteAfter, 0},
            {jcf::kSourceFilesACLModify, counts_[kFileAcl]},
            {jcf::kSourceFilesUnixSecurityModify, counts_[kFileUnix]},
            {jcf::kTargetFilesToDeleteBefore, counts_[kFilesDeleteBefore]},
            {jcf::kTargetFilesToReplicate, 0},
            {jcf::kTargetFilesToDeleteAfter, counts_[kFilesDeleteAfter]},
            {jcf::kSourceDirectoriesToDeleteBefore, 0},
            {jcf::kSourceDirectoriesToDeleteAfter, 0},
            {jcf::kSourceDirectoriesACLModify, counts_[kDirAcl_]},
            {jcf::kSourceDirectoriesUnixSecurityModify, counts_[kDirUnix]},
            {jcf::kTargetDirectoriesToDeleteBefore, counts_[kDirsDeleteBefore]},
            {jcf::kTargetDirectoriesToDeleteAfter, counts_[kDirsDeleteAfter]},
        };
        for (auto [key, value] : fields)
            if (!write_int(job_, key, value)) return config_failure();
        // Unlike the fields above, which are overwritten, this one is a running total. With 10
        // stored and 2 files and 1 directory before and 3 files after the transfer deleted now, it
        // becomes 16.
        int32_t deleted = 0;
        if (!read_int(job_, jcf::kRTAccumulatedDeleted, &deleted) ||
            !write_int(job_, jcf::kRTAccumulatedDeleted,
                       deleted + counts_[kFilesDeleteBefore] + counts_[kDirsDeleteBefore] +
                           counts_[kFilesDeleteAfter] + counts_[kDirsDeleteAfter]) ||
            !write_big(job_, jcf::kTotalTransferedFileSize, total_bytes_))
            return config_failure();
        return true;
    }

    void report_summary() {
        const int* n = counts_;
        if (n[kDirsToCreate] > 0)
            core_report_text("%d directorie(s) will be created on target \n", n[kDirsToCreate]);
        if (n[kFilesToTransfer] > 0) {
            cvbn total{};
            // Takes the 64-bit total as its low and high halves. 5368709120 bytes are passed as
            // low 1073741824 and high 1.
            cvbn_set64(&total, static_cast<uint32_t>(total_bytes_),
                       static_cast<uint32_t>(total_bytes_ >> 32));
            char text[CVBN_TEXT_SIZE] = "";
            cvbn_toasc_KMBytes(&total, text);
            core_report_text("%d file(s) (%s) will be copied from source to target\n",
                             n[kFilesToTransfer], text);
        }
        if (n[kFileAcl] > 0)
            core_report_text("%d file(s) on target will have their ACL set\n", n[kFileAcl]);
        if (n[kDirAcl_] > 0)
            core_report_text("%d directorie(s) on target will have their ACL set\n", n[kDirAcl_]);
        if (n[kFileUnix] > 0)
            core_report_text("%d file(s) on target will have their Unix security set\n",
                             n[kFileUnix]);
        if (n[kDirUnix] > 0)
            core_report_text("%d directorie(s) on target will have their Unix security set\n",
                             n[kDirUnix]);
        // The cycle changes only the wording here; the number is the same file counter in both
        // cases.
        if (n[kFilesDeleteBefore] > 0)
            core_report_text(
                cycle_ ? "%d file(s) / directory(ies) will be deleted from target before transfer\n"
                       : "%d file(s) will be deleted from target before transfer\n",
                n[kFilesDeleteBefore]);
        if (n[kDirsDeleteBefore] > 0)
            core_report_text("%d directorie(s) will be deleted from target before transfer\n",
                             n[kDirsDeleteBefore]);
        // The wider wording needs both a cycle and a filter version below 1.
        if (n[kFilesDeleteAfter] > 0)
            core_report_text(
                cycle_ && get_filter_version(job_) < 1
                    ? "%d file(s) / directory(ies) will be deleted from target after transfer\n"
                    : "%d file(s) will be deleted from target after transfer\n",
                n[kFilesDeleteAfter]);
        if (n[kDirsDeleteAfter] > 0)
            core_report_text("%d directorie(s) will be deleted from target after transfer\n",
                             n[kDirsDeleteAfter]);
        // Each counter has its own line above, so the blank line appears exactly when at least one
        // of them was printed.
        if (std::any_of(n, n + kCountCount, [](int count) { return count > 0; }))
            core_report_newline();
    }

    // Drops everything without sealing it. It is called on failures and again by the destructor,
    // also after a successful run whose writers finish_lists() has closed, so the scratch pointers
    // are cleared as they are closed.
    void close_all() {
        source_list_.close();
        target_list_.close();
        for (WorkList& list : lists_) {
            if (list.scratch) fclose(list.scratch);
            list.scratch = nullptr;
            list.writer.abandon();
        }
        for (ScratchLines& names : security_names_) names.close();
        pre_delete_entries_.close();
    }

    conf_handle* job_;
    int* resume_;
    std::string source_dir_, target_dir_, source_dir_c_, target_dir_c_, source_dir_s_,
        target_dir_s_;
    std::string working_mode_, satellite_fs_, controller_fs_, move_root_, source_root_,
        target_root_, local_dir_;
    bool trace_ = false, unix_permissions_ = false, unix_ownership_ = false,
         extended_attributes_ = false;
    bool acl_ = false, preserve_ = false, upload_ = true, cycle_ = false;
    int32_t ads_type_ = 0, remote_version_ = 0;
    char separator_ = '\\';
    bool controller_unix_ = false, source_unix_form_ = false, target_unix_form_ = false;
    ListFile source_list_, target_list_;
    std::array<WorkList, kListCount> lists_{};
    bool header_written_[kListCount] = {};
    // Indexed by List, but only the four security lists open theirs. They have to stay open after
    // finish_lists(), because run() still passes the two Unix ones to store_pending_attributes().
    ScratchLines security_names_[kListCount];
    ScratchLines pre_delete_entries_;  // a cycle's delete-before entries
    int pre_delete_head_ = 0;          // its lines still to come before them
    int counts_[kCountCount] = {};
    uint64_t total_bytes_ = 0;
    // Buffers reused for each entry to spare an allocation per line. Their content holds only
    // until the next entry is built.
    std::string line_, path_;
};

}  // namespace

}  // namespace jobengine

// C entry point: 1 for success, 0 for failure. The caller may pass a null resume_stage if it does
// not need the stage; the value then goes into a local variable.
extern "C" int core_transform_lists(conf_handle* job, int* resume_stage) {
    int ignored = 0;
    return jobengine::Transform(job, resume_stage ? resume_stage : &ignored).run() ? 1 : 0;
}

// Puts the two picture lists away once they are no longer needed: renamed if the job preserves its
// intermediate files, deleted otherwise. Returns 0 if the preserve option cannot be read, or if a
// deletion fails in a continuous job.
extern "C" int core_clean_picture_lists(conf_handle* job) {
    bool preserve = false;
    if (!jobengine::read_bool(job, jcf::kPreserveIntermediateFiles, &preserve)) {
        core_debug_printf("core_clean_picture_lists : %s\n", jobengine::error_text().c_str());
        return 0;
    }
    std::string dir = get_local_job_dir();
    const char* names[] = {"source_action.rpl", "target_action.rpl"};
    if (preserve) {
        for (const char* name : names) {
            std::string path = jobengine::join_path(dir, name);
            // The kept copy has an underscore added, as in "source_action.rpl_", so the working
            // name is free again. A failed rename is not passed on: its error is cleared and the
            // result is still 1.
            if (!gf_rename_plain_file(path.c_str(), (path + "_").c_str())) err_clear_error_stack();
        }
        return 1;
    }
    bool removed = true;
    for (const char* name : names) {
        std::string path = jobengine::join_path(dir, name);
        // A list that does not exist counts as removed. The loop goes on after a failure, so the
        // second list is tried even when the first cannot be deleted.
        if (gf_file_exist_no_error(path.c_str()) && !gf_delete_plain_file(path.c_str()))
            removed = false;
    }
    if (removed) return 1;
    bool continuous = false;
    jobengine::read_bool(job, jcf::kRealTimeEnabled, &continuous);
    // The text is copied before the error stack is cleared, since the messages below still need
    // it.
    std::string error = jobengine::error_text();
    err_clear_error_stack();
    // A leftover list is an error only for a continuous job; any other job ignores it and reports
    // success.
    if (!continuous) return 1;
    core_debug_printf("core_clean_picture_lists : %s\n", error.c_str());
    core_report_line("Failed to remove internal working files <%s>", error.c_str());
    return 0;
}
