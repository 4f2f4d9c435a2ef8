// Stage 7, the comparative snapshot: the source (master) and target (slave)
// snapshot lists are read, cleaned of what the other side could not list
// and merged into the picture lists source_action.rpl and target_action.rpl.
#include <keytables.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "compare/comparison.h"
#include "jobengine.h"
#include "realtime/realtime.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/support_articles.h"
#include "snapshot/ignore_lines.h"
#include "snapshot/snapshot_common.h"
#include "transfer/security/pending_attributes.h"
#include "worklists/list_seal.h"

namespace jobengine {

namespace {

// Reported by set_empty_source_flag() through report_reference() when an empty source stops the
// run.
constexpr const char* kEmptySourceArticle = "/html/support/kb/faq/faq_027.html";

// Returns false in each case so that a caller can trace and fail in one return statement. In
// compare(), whose result is an int, that false becomes 0, the failure value.
bool traced_failure(const char* what) {
    core_debug_printf("core_compare_lists : %s : %s\n", what, error_text().c_str());
    return false;
}

// An empty result means the period could not be put into words. The callers test for it and leave
// their report line out, so a failed formatting costs one line of the report and not the run.
std::string period(int32_t seconds) {
    char sentence[256] = "";
    if (!format_period_sentence_2(seconds, 1, sentence, sizeof sentence)) return "";
    return sentence;
}

// The comparison properties, once per run.
bool print_cst_properties(conf_handle* job) {
    // The flag lives in the job file, so a run that comes back to this stage finds it set and does
    // not print the properties again. It is stored last, after the whole text is out: a failure
    // halfway leaves it unset and the next attempt prints from the top.
    bool started = false;
    int32_t logic = 0;
    if (!read_bool(job, jcf::kCSTStarted, &started)) return traced_failure("RPL_CST_STARTED");
    if (started) return true;
    if (!read_int(job, jcf::kLogic, &logic)) return traced_failure("RPL_SYNC_LOGIC");
    core_report_text("Comparison properties:\n");
    core_report_text("  Synchronization type: %s\n", logic == 0   ? "mirror"
                                                     : logic == 1 ? "backup"
                                                                  : "purge");
    // Mirror and backup copy files, so they get the transfer rules. Mirror also passes the purge
    // test below and prints both groups; backup prints this one and its replace option.
    if (logic == 0 || logic == 1) {
        int32_t tolerance = 0, age = 0;
        bool use_age = false;
        if (!read_int(job, jcf::kZephlaneTimeTolerance, &tolerance) ||
            !read_bool(job, jcf::kUseTransferOnlyFilesModifiedDuringLastTime, &use_age))
            return traced_failure("RPL_ZEPHLANE_TIME_TOLERANCE");
        // A tolerance of 0 means no tolerance and is not worth a line.
        if (tolerance > 0)
            core_report_text("  File modification difference tolerance: %d second(s)\n", tolerance);
        if (use_age) {
            if (!read_int(job, jcf::kTransferOnlyFilesModifiedDuringLast, &age))
                return traced_failure("RPL_MAX_TRANSFER_AGE");
            std::string text = period(age);
            if (!text.empty())
                core_report_text("  Transfer only files modified during last: %s\n", text.c_str());
        }
    }
    if (logic == 0 || logic == 2) {
        bool folders = true;
        int32_t age = 0;
        if (!read_bool(job, jcf::kPurgeFolders, &folders) ||
            !read_int(job, jcf::kMinimalPurgeAge, &age))
            return traced_failure("RPL_PURGE_FOLDERS");
        if (!folders) core_report_text("  Purge only files and not directories\n");
        std::string text = period(age);
        if (!text.empty()) core_report_text("  Purge only files older than: %s\n", text.c_str());
    }
    if (logic == 1) {
        int32_t option = 0;
        if (!read_int(job, jcf::kFileReplaceOptionForBackupSynchronization, &option))
            return traced_failure("RPL_FILE_REPLACE_OPTIONS_ON_BACKUP");
        core_report_text("  Replace target file when %s\n", option == 0 ? "source file is newer"
                                                            : option == 1
                                                                ? "source file is different"
                                                                : "<unknown>");
    }
    return write_bool(job, jcf::kCSTStarted, true) || traced_failure("RPL_CST_STARTED");
}

// Fills the options in one chain of && that stops at the first value it cannot read, so a false
// result may leave the options partly filled and compare() gives up on it. The case rule,
// separator and partial tag are derived after the chain because the first two depend on the
// working mode read in it.
bool read_options(conf_handle* job, CompareOptions* o, bool* sprd_use_central,
                  std::string* central_name) {
    int32_t purge_age = 0, remote_version = 0;
    bool ok = read_bool(job, jcf::kCSTDebug, &o->trace) && read_int(job, jcf::kLogic, &o->logic) &&
              read_int(job, jcf::kFileReplaceOptionForBackupSynchronization, &o->replace_option) &&
              read_bool(job, jcf::kUseTransferOnlyFilesModifiedDuringLastTime, &o->use_max_age) &&
              read_int(job, jcf::kTransferOnlyFilesModifiedDuringLast, &o->max_age) &&
              read_int(job, jcf::kHandlingOfUNIXLinksToFiles, &o->links_to_files) &&
              read_int(job, jcf::kHandlingOfUNIXLinksToDirectories, &o->links_to_dirs) &&
              read_bool(job, jcf::kAclDetect, &o->acl) &&
              read_text(job, jcf::kSourceDir, &o->source_dir) &&
              read_text(job, jcf::kTargetDir, &o->target_dir) &&
              read_int(job, jcf::kZephlaneTimeTolerance, &o->tolerance) &&
              read_bool(job, jcf::kPurgeFolders, &o->purge_folders) &&
              read_int(job, jcf::kMinimalPurgeAge, &purge_age) &&
              read_int(job, jcf::kRemoteVantorixVersion, &remote_version) &&
              read_text(job, jcf::kWorkingMode, &o->working_mode) && get_sprd_dir(job) &&
              read_bool(job, jcf::kSprdUseCentral, sprd_use_central) &&
              read_text(job, jcf::kCentralSnapshotFileName, central_name) &&
              read_bool(job, jcf::kDeleteBeforeTransfer, &o->delete_before);
    if (!ok) return traced_failure("reading the comparison options");
    o->min_purge_age = purge_age;
    o->remote_version = remote_version;
    // Unix mode alone compares names with their case; the Windows NT and Cross modes do not, even
    // if one side is a Unix system.
    o->case_sensitive = o->working_mode == "Unix";
    o->separator = list_separator(o->working_mode);
    o->partial_tag = job_partial_tag(job);
    return true;
}

// A list of the job directory is read only as its seal has it: a list a
// crash cut short is never compared as the whole side.
bool sealed_list_readable(const std::string& path) {
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole path
    // becomes the leaf. The seal covers names directly in the job directory: a path that is not
    // job directory plus leaf, such as a central list kept elsewhere, passes here without a seal
    // check.
    std::string leaf = path.substr(path.find_last_of('/') + 1);
    if (leaf.empty() || join_path(get_local_job_dir(), leaf) != path) return true;
    return work_list_readable(leaf);
}

// Opens one input list after its seal check. The flag chooses the wording of the report and has no
// effect on how the file is opened.
bool open_list(ListFile& list, const std::string& path, bool source) {
    if (!sealed_list_readable(path)) return false;
    if (list.open(path)) return true;
    err_set_system_error(1);
    core_debug_printf("open_input_lists : cannot open <%s>\n", path.c_str());
    core_report_line(source ? "Error opening input source list <%s>\n%s\n"
                            : "Error opening input target list <%s>\n%s\n",
                     path.c_str(), error_text().c_str());
    return false;
}

// The ignore list of a central list: the one beside it, else an empty one.
bool open_central_ignore_list(const std::string& central_dir, ListSide* side, bool source) {
    side->ignore_path = join_path(central_dir, "controller_ignore_list.rpl");
    if (gf_file_exist_no_error(side->ignore_path.c_str()))
        return open_list(side->ignore, side->ignore_path, source);
    // A missing ignore list is a normal case here, so what the existence test may have left on the
    // error stack is dropped before going on.
    err_clear_error_stack();
    FILE* empty = tmpfile();
    // With no temporary file to stand in, the missing path is opened after all: that open fails
    // and reports the error in the usual way.
    if (!empty) return open_list(side->ignore, side->ignore_path, source);
    // The list takes over the stream and closes it later. Its size is 0, which is what compare()
    // looks at when it decides whether cleaning is needed at all.
    side->ignore.adopt(empty);
    return true;
}

std::string directory_of(const std::string& path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// Chooses the paths of both snapshot lists and their ignore lists, then opens them. With direction
// 1 the controller is the source and the satellite the target; otherwise the roles are swapped.
// The controller's list can come from a central place, the satellite's is taken from the job
// directory in both directions. The ignore lists are opened only if c.ignore_lists is set, so that
// must be settled before this call.
bool open_input_lists(Comparison& c, bool sprd_use_central, const std::string& central_name) {
    conf_handle* job = c.job;
    std::string dir = get_local_job_dir();
    bool cycle = in_real_time_stage(job);
    // A central name shorter than three characters counts as not given. A continuous-update cycle
    // works from the lists in the job directory even when a central one is configured.
    bool central = central_name.size() >= 3 && !cycle;
    ListSide& s = c.source;
    ListSide& t = c.target;
    std::string source_central_dir, target_central_dir;
    if (get_job_direction() == 1) {
        std::string central_list;
        if (central || (sprd_use_central && !cycle)) {
            bool controller_advanced = false, satellite_advanced = false;
            if (!read_bool(job, jcf::kControllerGotAdvancedFSType, &controller_advanced) ||
                !read_bool(job, jcf::kSatelliteGotAdvancedFSType, &satellite_advanced)) {
                core_debug_printf(
                    "open_input_lists : failed in config file operation. should exit...#13.1\n");
                return false;
            }
            // The list with the advanced attributes is of use only if both sides have such a file
            // system; one side without it is enough to fall back to the other list.
            central_list = controller_advanced && satellite_advanced ? "center_ntfs5_list.rpl"
                                                                     : "center_ntfs4_list.rpl";
        }
        if (central) {
            // In this direction the central name is a directory and the list's file name is added
            // to it. In the other direction, below, the same option holds the path of the list
            // itself, and its directory is cut out of it for the ignore list.
            s.list_path = join_path(central_name, central_list);
            source_central_dir = central_name;
        } else if (sprd_use_central && !cycle) {
            std::string sprd = get_sprd_dir(job);
            s.list_path = join_path(
                sprd, c.options.working_mode == "Cross" ? "center_cp_list.rpl" : central_list);
            s.ignore_path = join_path(sprd, "controller_ignore_list.rpl");
        } else {
            s.list_path = join_path(dir, "controller_list.rpl");
            s.ignore_path = join_path(dir, "controller_ignore_list.rpl");
            // Marks a list made for this run. closing() deletes the lists so marked, so a central
            // list must stay unmarked or the jobs that share it would lose it.
            s.list_belongs_to_run = true;
        }
        t.list_path = join_path(dir, "satellite_list.rpl");
        t.ignore_path = join_path(dir, "satellite_ignore_list.rpl");
        t.list_belongs_to_run = true;
    } else {
        s.list_path = join_path(dir, "satellite_list.rpl");
        s.ignore_path = join_path(dir, "satellite_ignore_list.rpl");
        s.list_belongs_to_run = true;
        if (central) {
            t.list_path = central_name;
            target_central_dir = directory_of(central_name);
        } else {
            t.list_path = join_path(dir, "controller_list.rpl");
            t.ignore_path = join_path(dir, "controller_ignore_list.rpl");
            t.list_belongs_to_run = true;
        }
    }
    if (!open_list(s.list, s.list_path, true) || !open_list(t.list, t.list_path, false))
        return false;
    if (!c.ignore_lists) return true;
    // A directory filled in above means the list came from a central place, where a missing ignore
    // list is accepted. For a list of the run itself a missing ignore list is an error.
    if (source_central_dir.empty() ? !open_list(s.ignore, s.ignore_path, true)
                                   : !open_central_ignore_list(source_central_dir, &s, true))
        return false;
    return target_central_dir.empty() ? open_list(t.ignore, t.ignore_path, false)
                                      : open_central_ignore_list(target_central_dir, &t, false);
}

// Creates the two lists that merge_lists() fills. Mode "w" empties what an earlier attempt left.
// c.preserve must already be read, since it decides whether the files are registered for the later
// cleanup.
bool open_output_picture_lists(Comparison& c) {
    std::string dir = get_local_job_dir();
    struct {
        FILE** file;
        const char* name;
        const char* failure;
    } lists[] = {
        {&c.source_actions, "source_action.rpl", "Error opening source output list\n%s\n"},
        {&c.target_actions, "target_action.rpl", "Error opening target output list\n%s\n"}};
    for (auto& list : lists) {
        std::string path = join_path(dir, list.name);
        *list.file = gf_noninheritfopen(path.c_str(), "w");
        if (!*list.file) {
            err_set_system_error(1);
            core_report_line(list.failure, error_text().c_str());
            return false;
        }
        if (!c.preserve) add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name());
    }
    return true;
}

// Asks the open descriptor and not a path, so it also works for the nameless temporary file of
// open_central_ignore_list(). It sees what has reached the file, not what a stream still holds in
// its buffer.
bool file_size(FILE* file, int64_t* size) {
    struct stat facts {};
    if (fstat(fileno(file), &facts) != 0) return false;
    *size = facts.st_size;
    return true;
}

// Reads both headers and leaves each list just behind its header, where the item lines start.
// Cleaning and merge carry on from that position. A list of version 0.1 brings a warning and no
// failure.
bool read_headers(Comparison& c) {
    if (!read_list_header(c.source.list, "Master", &c.source.header) ||
        !read_list_header(c.target.list, "Slave", &c.target.header))
        return false;
    if (c.source.header.version == 1 || c.target.header.version == 1) {
        core_report_line("Warning - Controller software version is newer than the Satellite\n");
        core_report_text(
            "%s is not supported by the current Satellite installation.\nPlease contact support to "
            "upgrade.\n",
            "Detection of NTFS permissions modification");
    }
    return true;
}

// Version 0.3 goes with an older version only if one of the lists has extraction type 3. For
// example, versions 3 and 2 pass in "Windows NT" mode, where the first gets type 3, but fail in
// "Unix" mode with types 4 and 2. The types must be worked out before this is called.
bool versions_go_together(const Comparison& c) {
    const ListHeader& s = c.source.header;
    const ListHeader& t = c.target.header;
    if (s.version != 3 && t.version != 3) return true;
    return s.version == t.version || s.extraction_type == 3 || t.extraction_type == 3;
}

// Reopens a cleaned list for the merge.
bool reopen_for_reading(ListSide& side, bool source) {
    // The close writes out what is still buffered; opened before it, the list could lack its last
    // lines. The pointer is cleared so that close_all() does not close the stream a second time.
    fclose(side.cleaned);
    side.cleaned = nullptr;
    side.input = &side.cleaned_input;
    if (side.cleaned_input.open(side.cleaned_path)) return true;
    err_set_system_error(1);
    core_report_line(source ? "Error opening input source list <%s>\n%s\n"
                            : "Error opening input target list <%s>\n%s\n",
                     side.cleaned_path.c_str(), error_text().c_str());
    return false;
}

// Whether the merge's input of a side holds items: a cleaned list is empty
// exactly when no item line was written to it.
bool has_items(ListSide& side, bool* items) {
    // An uncleaned input still has its header in the file, so its size says nothing about items.
    // has_more() asks whether anything follows the current position and takes nothing from it.
    if (side.input != &side.cleaned_input) return side.input->has_more(items);
    int64_t size = 0;
    if (!file_size(side.cleaned_input.file(), &size)) return false;
    *items = size != 0;
    return true;
}

// The return value tells whether the check could be made, and *empty tells its outcome. compare()
// treats them differently: a failed check leaves the stage at 7, an empty source sets it to 6 so
// that the snapshots are made again.
bool set_empty_source_flag(Comparison& c, bool* empty) {
    *empty = false;
    // Backup has no purge step, so an empty source cannot cost the target its files. Mirror and
    // purge can delete, and there an empty list may mean an unreachable source.
    if (c.options.logic == 1) return true;
    bool source_items = false, target_items = false;
    if (!gf_file_exist_no_error(c.source.cleaned_path.c_str())) {
        core_report_line("Error - Source list doesn't exist after snapshotter completion <%s>\n",
                         c.source.cleaned_path.c_str());
        return false;
    }
    if (!has_items(c.source, &source_items)) return false;
    if (!gf_file_exist_no_error(c.target.cleaned_path.c_str())) {
        core_report_line("Error - Target list doesn't exist after snapshotter completion <%s>\n",
                         c.target.cleaned_path.c_str());
        return false;
    }
    // A cycle may well have nothing on the source side, so it does not count as an empty source.
    if (in_real_time_stage(c.job)) return true;
    if (!has_items(c.target, &target_items)) return false;
    // Two empty sides have nothing to lose and go on. With no source items and, say, 12 on the
    // target, the run stops unless the job explicitly allows replication from an empty source.
    if (!source_items && target_items) {
        bool replicate = false;
        if (!read_bool(c.job, jcf::kReplicateOnEmptySource, &replicate)) return false;
        if (!replicate) {
            core_report_line("Source list is empty, aborting ... \n");
            report_reference(kEmptySourceArticle);
            *empty = true;
        }
    }
    return true;
}

// ACL checksums are compared only between NTFS lists (a 0.1 list counts as
// NTFS).
bool settle_acl_detection(Comparison& c) {
    if (!c.options.acl) return true;
    bool source_ntfs = c.source.header.ntfs || c.source.header.version == 1;
    bool target_ntfs = c.target.header.ntfs || c.target.header.version == 1;
    if (source_ntfs && target_ntfs) return true;
    // Detection is switched off in the options for this merge and in the job file as well, so that
    // later readers of the job see the same decision. The run goes on with a report line about the
    // side that is not NTFS.
    c.options.acl = false;
    if (!write_bool(c.job, jcf::kAclDetect, false)) return traced_failure("storing Acl detect");
    core_report_line(
        !source_ntfs && !target_ntfs ? "Source and Target drives are not NTFS, cannot detect "
                                       "modifications in NTFS attributes\n"
        : !source_ntfs
            ? "Source drive is not NTFS, cannot detect modifications in NTFS attributes\n"
            : "Target drive is not NTFS, cannot detect modifications in NTFS attributes\n");
    return true;
}

// Takes the address of the pointer so that it can clear it. That makes a second close of the same
// file harmless, which matters because close_all() can run several times for one comparison.
void close_file(FILE** file) {
    if (*file) fclose(*file);
    *file = nullptr;
}

// The closing: every file closed; unless intermediate files are kept, the
// cleaned lists and the run's own snapshot lists deleted.
void closing(Comparison& c) {
    // The files are closed before they are deleted, as some systems refuse to delete an open file.
    c.close_all();
    for (ListSide* side : {&c.source, &c.target}) {
        // Until the option has been read c.preserve is false, so a failure early in compare()
        // deletes the run's lists.
        if (c.preserve) continue;
        if (!side->cleaned_path.empty()) gf_delete_plain_file(side->cleaned_path.c_str());
        if (side->list_belongs_to_run) gf_delete_plain_file(side->list_path.c_str());
    }
    // Deleting may leave errors behind that mean nothing here. Since the whole stack goes, the
    // text of a real error has to be reported before closing() is called.
    err_clear_error_stack();
}

// Runs the stage from reading the options to sealing the picture lists and returns 1 on success, 0
// on failure. On failure *stage_value tells where to resume: 7 repeats the comparison, 6 goes back
// because the snapshot lists themselves are at fault. The steps build on each other: options, open
// files, headers, extraction types, cleaning, the empty-source and ACL checks, merge.
int compare(conf_handle* job, int* stage_value) {
    core_report_line("Starting Comparative snapshot generation\n");
    // This return comes before the stage is set, so the caller's value stays as it was.
    if (!print_cst_properties(job)) return 0;
    *stage_value = 7;
    Comparison c;
    c.job = job;
    // Clears the total of an earlier attempt, so that a failure before the merge does not leave an
    // old number in the job file.
    if (!write_big(job, jcf::kTotalTransferedFileSize, 0))
        return traced_failure("RPL_TOTAL_TRANSFERED_SIZE");
    bool sprd_use_central = false;
    std::string central_name;
    if (!read_options(job, &c.options, &sprd_use_central, &central_name)) return 0;
    if (c.options.logic < 0 || c.options.logic > 2) {
        core_report_line(
            "Unknown replication logic <%d>: 0 (mirror), 1 (backup) or 2 (purge) expected\n",
            c.options.logic);
        return 0;
    }
    // Checksums can matter in a mirror, or in a backup that replaces files when they differ
    // (option 1). A backup that replaces by newer time (option 0) and a purge switch them off.
    // settle_acl_detection() may still turn the result off later but does not turn it on.
    c.options.acl = c.options.acl && (c.options.logic == 0 ||
                                      (c.options.logic == 1 && c.options.replace_option == 1));
    c.ignore_lists = version_thousandths(job) > 2004;
    // In the order of the merge, which meets the source list's names in it.
    auto order = [&c](std::string_view a, std::string_view b) { return compare_names(c, a, b); };
    c.pending_files.open(job, PendingPass::kFiles, order);
    c.pending_dirs.open(job, PendingPass::kDirectories, order);
    if (in_real_time_stage(job)) c.written_files = load_written_names(c.options.separator);
    if (!open_input_lists(c, sprd_use_central, central_name)) {
        closing(c);
        *stage_value = 6;
        return 0;
    }
    // Two empty ignore lists exclude nothing, so the flag is dropped and the cleaning pass can be
    // saved. One list with content is enough to keep it for both sides.
    if (c.ignore_lists) {
        int64_t source_size = 0, target_size = 0;
        if (!file_size(c.source.ignore.file(), &source_size) ||
            !file_size(c.target.ignore.file(), &target_size)) {
            closing(c);
            return 0;
        }
        if (source_size == 0 && target_size == 0) c.ignore_lists = false;
    }
    // The order in this chain counts: c.preserve is read first because open_output_picture_lists()
    // uses it.
    if (!read_bool(job, jcf::kPreserveIntermediateFiles, &c.preserve) || !create_cleaned_lists(c) ||
        !open_output_picture_lists(c)) {
        closing(c);
        return 0;
    }
    if (!read_headers(c)) {
        closing(c);
        *stage_value = 6;
        return 0;
    }
    // The type tells extract_line_elements() which fields a line has. Type 0 means that version
    // and working mode give no known layout; the merge could not read such a list, so new
    // snapshots are asked for.
    for (ListSide* side : {&c.source, &c.target}) {
        side->header.extraction_type = extraction_type(side->header, c.options.working_mode);
        if (side->header.extraction_type == 0) {
            core_report_line(side == &c.source
                                 ? "Unable to determine extraction type of master list\n"
                                 : "Unable to determine extraction type of slave list\n");
            closing(c);
            *stage_value = 6;
            return 0;
        }
    }
    if (!versions_go_together(c)) {
        core_report_line("Makefile version compatibility problem\n");
        closing(c);
        return 0;
    }
    // Kept intermediate files are meant to be complete, so c.preserve brings on the cleaning pass
    // even without ignore lists. The exclusion report is written only if there are ignore lists.
    if (c.ignore_lists || c.preserve) {
        if (c.ignore_lists && !write_report_head(c))
            return traced_failure("writing the exclusion report");
        // Each side is cleaned with the other side's ignore list: what one side could not list
        // must not look like a file missing there. The source goes first because the report is one
        // stream, with the source's part, the separator and then the target's part.
        if (!clean_list(c, c.source, c.target)) {
            core_report_line("Problem extracting source list file\n");
            closing(c);
            // A malformed line is a fault of the list, and repeating the comparison would meet it
            // again, so the stage goes back to 6. Other failures, such as one in writing, keep 7.
            if (c.list_fault) *stage_value = 6;
            return 0;
        }
        if (c.ignore_lists && !write_report_separator_and_target_head(c))
            return traced_failure("writing the exclusion report");
        if (!clean_list(c, c.target, c.source)) {
            core_report_line("Problem extracting target list file\n");
            closing(c);
            if (c.list_fault) *stage_value = 6;
            return 0;
        }
        if (!reopen_for_reading(c.source, true) || !reopen_for_reading(c.target, false)) {
            closing(c);
            return 0;
        }
        // The merge now reads the cleaned copies, and the snapshot lists are no longer needed
        // open.
        c.source.list.close();
        c.target.list.close();
    } else {
        // Without ignore lists a cleaned list is the items of its snapshot
        // list and its count line, and it goes at the end: the merge reads
        // the snapshot lists themselves, to the same effect at half the cost.
        for (ListSide* side : {&c.source, &c.target}) {
            close_file(&side->cleaned);
            // read_headers() left this list at its first item line, so the merge can start on it
            // directly.
            side->input = &side->list;
        }
    }
    bool empty = false;
    if (!set_empty_source_flag(c, &empty)) {
        core_report_line("Failed to check if source list is empty\n");
        c.close_all();
        return 0;
    }
    // Here, as in the checks around it, the files are closed but nothing is deleted; that is the
    // difference between close_all() and closing().
    if (empty) {
        *stage_value = 6;
        c.close_all();
        return 0;
    }
    if (!settle_acl_detection(c)) {
        c.close_all();
        return 0;
    }
    bool merged = merge_lists(c, stage_value);
    // A total that cannot be stored is traced and does not fail the run, since the picture lists
    // do not depend on it.
    if (!write_big(job, jcf::kTotalTransferedFileSize, c.total_bytes))
        core_debug_printf("core_compare_lists : cannot store the total of bytes to transfer\n");
    if (!merged && *stage_value == 6) {
        c.close_all();
        return 0;
    }
    // Must come before the sealing: closing the picture lists writes out their last buffered
    // lines, and a seal taken earlier would describe shorter files.
    closing(c);
    // The picture lists on the disk, and in the seal, before the job file's
    // save that sends a resumed run to the transformation.
    if (merged && !seal_written_lists({"source_action.rpl", "target_action.rpl"}, false)) {
        core_report_line("Failed to keep the picture lists on the disk: %s\n", strerror(errno));
        return 0;
    }
    if (merged) {
        core_report_line("Finished Comparative snapshot generation\n");
        core_report_newline();
        return 1;
    }
    core_report_line("Error during Comparative snapshot generation\n");
    return 0;
}

}  // namespace

// Closes whatever is still open and may be called at any point: closed streams are null and are
// passed over. Besides the direct calls and the one in closing(), the destructor makes one on each
// way out of compare().
void Comparison::close_all() {
    for (ListSide* side : {&source, &target}) {
        close_file(&side->cleaned);
        side->cleaned_input.close();
        side->list.close();
        side->ignore.close();
    }
    close_file(&report);
    close_file(&source_actions);
    close_file(&target_actions);
}

}  // namespace jobengine

// The entry point for C callers. A caller with no interest in the stage may pass null for
// stage_value; a local then takes the writes, so compare() need not test the pointer.
extern "C" int core_compare_lists(conf_handle* job, int* stage_value) {
    int ignored = 0;
    return jobengine::compare(job, stage_value ? stage_value : &ignored);
}
