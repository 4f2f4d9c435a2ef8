/*
 * Saves what is needed to take a run back before that run changes its target directory.
 * run_recorder reads and checks the parameters, then record works out from the action lists in the
 * working directory which files will be replaced, deleted or added and which directories will be
 * made. It makes a numbered instance directory, notes security and times there, packs the
 * originals and lists the instance last, so a listed instance is a whole one. The steps are
 * chained so that the first failure ends the recording, and run_recorder turns the outcome into a
 * report line, an exit file, a final state in the stats file and an exit code.
 */
#include "recorder.h"

#include <baselib.h>
#include <baselib/path_names.h>
#include <baselib/tree_times.h>
#include <keytables.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "recordings.h"
#include "rollback_files.h"

namespace rollback {

namespace {

// Rows of recorder_parms.rpl that the recorder reads.
enum : int32_t {
    // These numbers are keys into the table that GetRolbckRecTable returns, hence the gaps. They
    // have to agree with that table and must not be renumbered.
    kVersion = 1,
    kWorkingDir = 2,
    kRecordingDir = 3,
    kJobId = 4,
    kJobTime = 5,
    kCompress = 7,
    kTargetDir = 13,
    kRecordingType = 16,
    kUniqueDir = 17,
};

// The largest parameter file version this recorder understands.
constexpr int32_t kNewestVersion = 1;

// The numbers, the compress flag included, are int32_t because the conf getters fill them through
// pointers.
struct Params {
    int32_t version = 0, type = 0;
    int32_t compress = 0, job_time = 0;
    std::string working_dir, recording_dir, job_id, target_dir, unique_dir;
};

// Every field is required: the chain ends at the first one that cannot be read. The fields before
// it are filled by then, so the caller must not use p after a false result.
bool read_params(const char* path, Params* p) {
    Handle file;
    if (!file.open(GetRolbckRecTable(), GetRolbckRecNum()) ||
        !conf_read_file_to_handle(file.get(), path) ||
        !conf_get_int_field_by_const(file.get(), kVersion, &p->version) ||
        !text_field(file.get(), kWorkingDir, &p->working_dir) ||
        !text_field(file.get(), kRecordingDir, &p->recording_dir) ||
        !text_field(file.get(), kJobId, &p->job_id) ||
        !conf_get_int_field_by_const(file.get(), kJobTime, &p->job_time) ||
        !conf_get_bool_field_by_const(file.get(), kCompress, &p->compress) ||
        !text_field(file.get(), kTargetDir, &p->target_dir) ||
        !conf_get_int_field_by_const(file.get(), kRecordingType, &p->type) ||
        !text_field(file.get(), kUniqueDir, &p->unique_dir))
        return fail(std::string("cannot read the parameter file <") + path + ">");
    return true;
}

bool check_params(const Params& p) {
    // Only newer versions are refused; 1 and anything below it pass.
    if (p.version > kNewestVersion)
        return fail("parameter file version " + std::to_string(p.version) + " is not supported");
    if (!vx::names::is_absolute(p.recording_dir, vx::names::Form::kUnix))
        return fail("the recording directory <" + p.recording_dir + "> is not an absolute path");
    if (!vx::names::is_absolute(p.target_dir, vx::names::Form::kUnix))
        return fail("the target directory <" + p.target_dir + "> is not an absolute path");
    // The job id has to be a single name only when the type is not 0; for type 0 its form is not
    // checked here.
    if (!one_element(p.unique_dir) || (p.type != 0 && !one_element(p.job_id)))
        return fail("the run's recording directory name is not a single name");
    return true;
}

// "<action> <type> <size> <name>": the name of a line whose action and type
// are among the given letters.
bool wanted_line(const std::string& line, std::string_view actions, std::string_view types,
                 std::string* name) {
    // The positions are fixed: the action at 0, the type at 2, the size from 4 on. The shortest
    // line with a name, "R F 1 a", has 7 characters.
    if (line.size() < 7 || line[1] != ' ' || line[3] != ' ') return false;
    if (actions.find(line[0]) == std::string_view::npos) return false;
    if (types.find(line[2]) == std::string_view::npos) return false;
    // The name is all that follows the space after the size, so it may hold spaces itself. In "R F
    // 120 docs/a b.txt" that space is at 7 and the name is "docs/a b.txt".
    size_t after_size = line.find(' ', 4);
    if (after_size == std::string::npos) return false;
    *name = line.substr(after_size + 1);
    // getline takes off only the line feed, so a list with CRLF line ends leaves a carriage return
    // on the name. The name may also be empty; judging it is left to safe_relative, which every
    // caller applies next.
    if (!name->empty() && name->back() == '\r') name->pop_back();
    return true;
}

// lstat does not follow links, so a link to a regular file is not one here. The size is set only
// on success.
bool regular_file(const std::string& path, uint64_t* size) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    *size = static_cast<uint64_t>(facts.st_size);
    return true;
}

// Only these two errors prove absence: no such entry, or a parent that is not a directory. After
// another error, such as a denied permission, the answer is false, so a doubtful name is never
// listed as added by the run.
bool nothing_at(const std::string& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Filled step by step by record. run_recorder reads it after a failure too, when bytes may still
// be 0. The names are relative to the target directory.
struct Recording {
    std::string directory;  // this recording's instance in the run's directory
    std::vector<std::string> names;
    std::vector<std::string> added;
    std::vector<std::string> created_dirs;
    uint64_t bytes = 0;
};

bool write_stats(const std::string& path, const Params& p, const Recording& r,
                 const std::string& list) {
    Handle stats;
    cvbn total{};
    // The 64-bit sum is handed over as its low and high 32 bits: 5368709120 bytes become
    // 1073741824 and 1.
    cvbn_set64(&total, static_cast<uint32_t>(r.bytes), static_cast<uint32_t>(r.bytes >> 32));
    cvbn none{};
    // conf_write stands last in the chain, so no stats file is written unless every field could be
    // set.
    bool ok = stats.open(vx_get_pack_cf_table(), vx_get_pack_cf_keys_number()) &&
              conf_set_string_field_by_const(stats.get(), PACK_LIST_NAME, list.c_str()) &&
              conf_set_string_field_by_const(stats.get(), PACK_OUTPUT_FILE,
                                             in_dir(r.directory, kPackFile).c_str()) &&
              conf_set_int_field_by_const(stats.get(), PACK_NUMBER_OF_FILES,
                                          static_cast<int32_t>(r.names.size())) &&
              conf_set_bool_field_by_const(stats.get(), PACK_COMPRESS_DATA, p.compress) &&
              conf_set_bool_field_by_const(stats.get(), PACK_CROSS_PLATFORM, 1) &&
              conf_set_int_field_by_const(stats.get(), PACK_FIRST_FILE_INDEX, 0) &&
              conf_set_int_field_by_const(stats.get(), PACK_PROCESS_STATUS, 0) &&
              conf_set_string_field_by_const(stats.get(), PACK_PROCESS_MESSAGE, "Analyzing...") &&
              conf_set_int_field_by_const(stats.get(), PACK_FILES_INDEX, 0) &&
              conf_set_int_field_by_const(stats.get(), PACK_FILES_TOTAL,
                                          static_cast<int32_t>(r.names.size())) &&
              conf_set_big_int_field_by_const(stats.get(), PACK_BYTES_PACKED, &none) &&
              conf_set_big_int_field_by_const(stats.get(), PACK_BYTES_TOTAL, &total) &&
              conf_write(stats.get(), path.c_str());
    return ok || fail("cannot write <" + path + ">");
}

// The last word in the stats file: the recorder's state once its exit file
// is there (the engine takes a non-zero state as the end).
void final_stats(const std::string& path, bool recorded, uint64_t bytes) {
    // The file is read back first so that the fields already in it are kept. If it cannot be read,
    // for instance because the recording failed before write_stats, nothing is written.
    Handle stats;
    cvbn packed{};
    cvbn_set64(&packed, static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes >> 32));
    if (stats.open(vx_get_pack_cf_table(), vx_get_pack_cf_keys_number()) &&
        conf_read_file_to_handle(stats.get(), path.c_str()) &&
        conf_set_int_field_by_const(stats.get(), PACK_PROCESS_STATUS, recorded ? 1 : 2) &&
        conf_set_string_field_by_const(stats.get(), PACK_PROCESS_MESSAGE,
                                       recorded ? "Recording Completed" : "Recording Failed") &&
        (!recorded || conf_set_big_int_field_by_const(stats.get(), PACK_BYTES_PACKED, &packed)))
        conf_write(stats.get(), path.c_str());
}

// The items whose security and times the run may change, as they are now:
// the files it replaces or deletes (packed), and the files and directories
// whose permissions or ACL it sets.
std::vector<RecordedItem> items_to_describe(const Params& p, const Recording& r) {
    std::vector<std::pair<char, std::string>> wanted;
    std::set<std::string> seen;
    // The packed files come first. A file that is both replaced and given new permissions is then
    // found in seen and described once.
    for (const std::string& name : r.names)
        if (seen.insert(name).second) wanted.emplace_back('f', name);
    std::ifstream in(in_dir(p.working_dir, "source_action.rpl"));
    std::string line, name;
    while (std::getline(in, line)) {
        if (!wanted_line(line, "PM", "FD", &name) || !safe_relative(name)) continue;
        if (seen.insert(name).second) wanted.emplace_back(line[2] == 'D' ? 'd' : 'f', name);
    }
    std::vector<RecordedItem> items;
    for (const auto& [kind, wanted_name] : wanted) {
        std::string path = in_dir(p.target_dir, wanted_name);
        struct stat facts {};
        // A name that is not in the target has nothing to describe, for example a permission line
        // for a file the run has yet to make.
        if (lstat(path.c_str(), &facts) != 0) continue;
        // The list's type must match what is there now: a file line whose name is a directory
        // today is skipped.
        if (kind == 'f' ? !S_ISREG(facts.st_mode) : !S_ISDIR(facts.st_mode)) continue;
        RecordedItem item;
        item.kind = kind;
        item.name = wanted_name;
        item.modified = facts.st_mtim;
        item.accessed = facts.st_atim;
        void* data = nullptr;
        int32_t length = 0;
        if (gf_get_nt_file_security(path.c_str(), &data, &length, 1)) {
            // The descriptor is copied by its length, since binary data may hold zero bytes, and
            // the copy is made before the buffer is freed.
            item.security.assign(static_cast<const char*>(data), static_cast<size_t>(length));
            gf_free_nt_file_sec_desc(data);
        } else {
            err_clear_error_stack();  // its times are still worth keeping
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The security and times of what the run changes, and the times of every
// directory and link of the target: taken before the originals are packed,
// which reads (and so touches) them.
bool describe_target(const Params& p, const Recording& r) {
    std::vector<std::string> lines;
    for (const RecordedItem& item : items_to_describe(p, r)) lines.push_back(item_line(item));
    std::vector<vx::tree_times::Entry> times;
    std::string times_file = in_dir(r.directory, kTreeTimesFile);
    // A target the first run makes has no times yet.
    if (!nothing_at(p.target_dir) && !vx::tree_times::collect(p.target_dir, true, &times))
        return fail("cannot list the times of <" + p.target_dir + ">");
    // Written even when times is empty, so an instance for a target that does not exist yet has
    // this file too.
    if (!vx::tree_times::write_list(times_file, times))
        return fail("cannot write <" + times_file + ">");
    return write_lines_file(in_dir(r.directory, kAttributesFile), lines);
}

bool pack_originals(const Params& p, Recording* r) {
    std::vector<std::string> paths;
    for (const std::string& name : r->names) {
        uint64_t size = 0;
        std::string path = in_dir(p.target_dir, name);
        // A file that is gone by now adds no bytes, yet its path still goes into the list, which
        // keeps paths in step with names.
        if (regular_file(path, &size)) r->bytes += size;
        paths.push_back(path);
    }
    std::string list = in_dir(p.working_dir, "record_list.rpl");
    std::string stats = in_dir(p.working_dir, kStatsFile);
    // The order matters: pack_list is given only the stats file, which names the list of paths, so
    // both must be on disk before it runs. The three lists in the instance directory hold relative
    // names, the one in the working directory full paths.
    bool packed = write_lines_file(in_dir(r->directory, kNamesFile), r->names) &&
                  write_lines_file(in_dir(r->directory, kAddedFile), r->added) &&
                  write_lines_file(in_dir(r->directory, kCreatedDirsFile), r->created_dirs) &&
                  write_lines_file(list, paths) && write_stats(stats, p, *r, list) &&
                  pack_list(stats.c_str());
    // The list of paths serves only the packing and is removed whether or not that worked.
    remove(list.c_str());
    return packed;
}

// Lists the new instance in the run directory's recorder_inner.cf, once its
// recording is whole.
bool list_instance(const std::string& run_dir, const Instance& instance) {
    std::vector<Instance> instances;
    // The whole file is read, extended and written again. If it cannot be read the function stops
    // here, so earlier instances are not overwritten.
    if (!read_instances(run_dir, &instances)) return false;
    instances.push_back(instance);
    return write_instances(run_dir, instances);
}

bool record(const Params& p, Recording* r, Report& report) {
    char unique[1024] = "";
    if (!get_recorder_unique_str(p.unique_dir.c_str(), p.job_id.c_str(), p.type, '/', unique,
                                 sizeof unique))
        return false;
    std::string run_dir = in_dir(p.recording_dir, unique);
    // All three name lists are taken while the target is still untouched, since each depends on
    // what exists there now.
    r->names = files_to_record(p.working_dir, p.target_dir);
    r->added = files_to_add(p.working_dir, p.target_dir);
    r->created_dirs = directories_to_create(p.working_dir, p.target_dir);
    // The engine's start of the run is the recording's time: the run
    // changes nothing before it.
    time_t when = p.job_time > 0 ? static_cast<time_t>(p.job_time) : time(nullptr);
    // 0 means that no instance directory could be made. Returning here skips the cleanup below, as
    // r->directory is still empty.
    int32_t number = make_instance(run_dir);
    if (number == 0) return false;
    r->directory = instance_dir(run_dir, number);
    report.line("Recording " + std::to_string(r->names.size()) + " file(s) into <" + r->directory +
                ">");
    // Describing comes before packing, because packing reads the originals and so changes their
    // access times. Listing comes last, so a failure in an earlier step leaves no entry behind.
    if (describe_target(p, *r) && pack_originals(p, r) && write_recorded_at(r->directory, when) &&
        list_instance(run_dir, {number, p.job_id}))
        return true;
    // A recording cut short is no instance to reload from.
    std::error_code ignored;
    // Only the new instance goes; the run's directory and its earlier instances stay. An error
    // here is dropped so that the failure reported is the one that ended the recording.
    std::filesystem::remove_all(r->directory, ignored);
    return false;
}

}  // namespace

std::vector<std::string> files_to_record(const std::string& working_dir,
                                         const std::string& target_dir) {
    // Replaced files come from the source's list (R), deleted ones from the
    // target's (B before the transfer, A after it).
    const std::pair<const char*, std::string_view> lists[] = {{"source_action.rpl", "R"},
                                                              {"target_action.rpl", "BA"}};
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& [list, actions] : lists) {
        // A list that cannot be opened gives no lines and so counts as empty.
        std::ifstream in(in_dir(working_dir, list));
        std::string line, name;
        while (std::getline(in, line)) {
            uint64_t size = 0;
            if (!wanted_line(line, actions, "F", &name) || !safe_relative(name)) continue;
            if (!regular_file(in_dir(target_dir, name), &size)) continue;
            // seen spans both lists: with "R F 10 a" in the source's and "B F 10 a" in the
            // target's, a is recorded once. The order of first appearance is kept.
            if (seen.insert(name).second) names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> files_to_add(const std::string& working_dir,
                                      const std::string& target_dir) {
    // New files and links come from the source's list (T); a name the target
    // holds anything at is no addition (a type change, a retried run).
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::ifstream in(in_dir(working_dir, "source_action.rpl"));
    std::string line, name;
    while (std::getline(in, line)) {
        // Links count here along with files, unlike in files_to_record, which takes regular files
        // only.
        if (!wanted_line(line, "T", "FL", &name) || !safe_relative(name)) continue;
        if (!nothing_at(in_dir(target_dir, name))) continue;
        if (seen.insert(name).second) names.push_back(name);
    }
    return names;
}

std::vector<std::string> directories_to_create(const std::string& working_dir,
                                               const std::string& target_dir) {
    // New directories come from the source's list (T D); a file or link it
    // adds may lie below directories the list does not name, made on the way.
    std::vector<std::string> names;
    std::set<std::string> seen;
    auto add_if_missing = [&](const std::string& name) {
        // A name is marked as seen before the target is asked, so a directory shared by many files
        // is looked up once.
        if (!seen.insert(name).second) return;
        if (nothing_at(in_dir(target_dir, name))) names.push_back(name);
    };
    std::ifstream in(in_dir(working_dir, "source_action.rpl"));
    std::string line, name;
    while (std::getline(in, line)) {
        bool directory = wanted_line(line, "T", "D", &name);
        if (!directory && !wanted_line(line, "T", "FL", &name)) continue;
        if (!safe_relative(name)) continue;
        // Goes through the parents from the top down: "T F 5 a/b/c.txt" checks a and then a/b,
        // while "T D 0 a/b" checks a here and a/b below. A missing parent therefore always stands
        // before its children in the result.
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            add_if_missing(name.substr(0, slash));
        if (directory) add_if_missing(name);
    }
    return names;
}

int run_recorder(const char* parameters_path) {
    Params p;
    bool readable = read_params(parameters_path, &p);
    // With unreadable parameters the report and the exit file go to the current directory, so the
    // failure is still written down.
    std::string working = readable && !p.working_dir.empty() ? p.working_dir : ".";
    Report report(in_dir(working, kReportFile));
    Recording r;
    // The chain keeps check_params and record from seeing parameters that were not read in full.
    bool recorded = readable && check_params(p) && record(p, &r, report);
    std::string message = recorded ? "Recorded " + std::to_string(r.names.size()) +
                                         " file(s) in <" + r.directory + ">"
                                   : "Recording failed: " + error_text();
    report.line(message);
    std::string stats = in_dir(working, kStatsFile);
    // The exit file must be there before final_stats sets a non-zero state, which the engine takes
    // as the end. If it cannot be written, the state is left alone and 2 is returned, in place of
    // 0 for recorded or 1 for failed.
    if (!write_exit_file(in_dir(working, kExitFile), recorded, message)) {
        report.line("cannot write the exit file");
        return 2;
    }
    final_stats(stats, recorded, r.bytes);
    return recorded ? 0 : 1;
}

}  // namespace rollback
