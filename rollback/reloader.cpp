#include "reloader.h"

#include <baselib.h>
#include <baselib/owner_write.h>
#include <baselib/path_names.h>
#include <baselib/tree_times.h>
#include <fcntl.h>
#include <keytables.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "platform/parent_write.h"
#include "recordings.h"
#include "rollback_files.h"

namespace rollback {

namespace {

// Rows of reloadr.cf that the reloader reads.
enum : int32_t {
    kVersion = 1,
    kWorkingDir = 2,
    kDataLocation = 3,
    kJobId = 4,
    kRollbackTime = 5,
    kReloadingType = 11,
    kTargetDir = 12,
};

constexpr int32_t kNewestVersion = 1;

struct Params {
    int32_t version = 0, reloading_type = 0;
    std::string working_dir, location, job_id, time_text, target_dir;
    time_t when = 0;
};

bool read_params(const std::string& path, Params* p) {
    Handle file;
    if (!file.open(GetRolbckRelTable(), GetRolbckRelNum()) ||
        !conf_read_file_to_handle(file.get(), path.c_str()) ||
        !conf_get_int_field_by_const(file.get(), kVersion, &p->version) ||
        !text_field(file.get(), kWorkingDir, &p->working_dir) ||
        !text_field(file.get(), kDataLocation, &p->location) ||
        !text_field(file.get(), kJobId, &p->job_id) ||
        !text_field(file.get(), kRollbackTime, &p->time_text) ||
        !conf_get_int_field_by_const(file.get(), kReloadingType, &p->reloading_type) ||
        !text_field(file.get(), kTargetDir, &p->target_dir))
        return fail("cannot read the parameter file <" + path + ">");
    return true;
}

bool is_directory(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool check_params(Params* p) {
    if (p->version > kNewestVersion)
        return fail("parameter file version " + std::to_string(p->version) + " is not supported");
    if (p->reloading_type != 0)
        return fail("reloading type " + std::to_string(p->reloading_type) +
                    " (a metabase) is not supported on this system");
    if (!vx::names::is_absolute(p->location, vx::names::Form::kUnix))
        return fail("the recorded data location <" + p->location + "> is not an absolute path");
    if (!vx::names::is_absolute(p->target_dir, vx::names::Form::kUnix))
        return fail("the target directory <" + p->target_dir + "> is not an absolute path");
    if (!is_directory(p->target_dir))
        return fail("the target directory <" + p->target_dir + "> is not a directory");
    if (!parse_rollback_time(p->time_text, time(nullptr), &p->when))
        return fail("the time to roll back to <" + p->time_text + "> is not a rollback point");
    return true;
}

std::string local_time_text(time_t when) {
    char text[32] = "";
    struct tm local {};
    localtime_r(&when, &local);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// One recording that the rollback may read.
struct Recorded {
    std::string dir;
    time_t when = 0;
    int32_t number = 0;
    std::vector<std::string> names;         // line i is the pack's file i + 1
    std::vector<std::string> added;         // names the run created where nothing was
    std::vector<std::string> created_dirs;  // directories it created likewise
    // The security and times of what the run was to change, by name, and
    // whether the instance keeps them and the times of the target's
    // directories (older instances do not).
    std::map<std::string, RecordedItem> items;
    bool has_items = false, has_tree_times = false;
};

// The run directories the location holds: itself, and for a job whose runs
// record one level down, each directory below it with a list of its own.
std::vector<std::string> run_directories(const std::string& location) {
    std::vector<std::string> dirs = {location};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(location, error)) {
        std::string name = entry.path().filename().string();
        std::error_code kind_error;
        if (!entry.is_directory(kind_error) || entry.is_symlink(kind_error) || !one_element(name))
            continue;
        if (std::filesystem::exists(entry.path() / kInnerFile, kind_error))
            dirs.push_back(entry.path().string());
    }
    return dirs;
}

bool read_recorded(const std::string& dir, int32_t number, Recorded* recorded) {
    recorded->dir = dir;
    recorded->number = number;
    // Instances recorded before additions were listed have no such file.
    std::string added = in_dir(dir, kAddedFile);
    std::string created = in_dir(dir, kCreatedDirsFile);
    std::string attributes = in_dir(dir, kAttributesFile);
    recorded->has_items = std::filesystem::exists(attributes);
    recorded->has_tree_times = std::filesystem::exists(in_dir(dir, kTreeTimesFile));
    std::vector<std::string> item_lines;
    if (!read_recorded_at(dir, &recorded->when) ||
        !read_lines_file(in_dir(dir, kNamesFile), &recorded->names) ||
        (std::filesystem::exists(added) && !read_lines_file(added, &recorded->added)) ||
        (std::filesystem::exists(created) && !read_lines_file(created, &recorded->created_dirs)) ||
        (recorded->has_items && !read_lines_file(attributes, &item_lines)))
        return false;
    for (const std::string& line : item_lines) {
        RecordedItem item;
        if (!parse_item_line(line, &item) || !safe_relative(item.name))
            return fail("<" + attributes + "> holds a line of another form");
        recorded->items.emplace(item.name, std::move(item));
    }
    return true;
}

// The instances of every run directory of the location; each list keeps
// naming only instances that still exist (the eraser removes old ones).
bool collect(const std::string& location, std::vector<Recorded>* all, bool* found, Report& report) {
    *found = false;
    for (const std::string& run_dir : run_directories(location)) {
        std::vector<Instance> listed, kept;
        if (!read_instances(run_dir, &listed)) return false;
        *found = *found || std::filesystem::exists(in_dir(run_dir, kInnerFile));
        for (const Instance& instance : listed) {
            std::string dir = instance_dir(run_dir, instance.number);
            if (instance.number <= 0 || !is_directory(dir)) {
                report.line("Instance " + std::to_string(instance.number) + " of <" + run_dir +
                            "> no longer exists");
                continue;
            }
            Recorded recorded;
            if (!read_recorded(dir, instance.number, &recorded)) return false;
            all->push_back(std::move(recorded));
            kept.push_back(instance);
        }
        if (kept.size() != listed.size() && !write_instances(run_dir, kept)) return false;
    }
    return true;
}

struct Outcome {
    size_t restored = 0, removed = 0, removed_dirs = 0, described = 0;
    std::vector<std::string> failures;
};

// What a name becomes: the original a recording holds (its index in that
// recording's pack), or, for a name a run added, nothing (index 0).
struct Source {
    size_t recording = 0;
    int32_t index = 0;
};

// For each name, the oldest recording at or after the rollback point that
// holds it or saw it added: the target before that run. Names that could
// lead out of the target are refused.
std::map<std::string, Source> choose_sources(const std::vector<Recorded>& recordings,
                                             std::vector<std::string>* refused) {
    std::map<std::string, Source> chosen;
    auto choose = [&](const std::string& name, Source source) {
        if (safe_relative(name))
            chosen.try_emplace(name, source);
        else
            refused->push_back("<" + name + "> is not a name below the target directory");
    };
    for (size_t r = 0; r < recordings.size(); ++r) {
        const std::vector<std::string>& names = recordings[r].names;
        for (size_t i = 0; i < names.size(); ++i)
            choose(names[i], Source{r, static_cast<int32_t>(i + 1)});
        for (const std::string& name : recordings[r].added) choose(name, Source{r, 0});
    }
    return chosen;
}

// The directories the rolled-back runs created, deepest first. The oldest
// recording that tells about a directory decides: one that created it, or
// one whose files lay below it, so it was there before that run.
std::vector<std::string> choose_directories(const std::vector<Recorded>& recordings,
                                            std::vector<std::string>* refused) {
    std::map<std::string, bool> created;
    auto existed_above = [&](const std::string& name) {
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            created.try_emplace(name.substr(0, slash), false);
    };
    for (const Recorded& recording : recordings) {
        for (const std::string& dir : recording.created_dirs) {
            if (safe_relative(dir))
                created.try_emplace(dir, true);
            else
                refused->push_back("<" + dir + "> is not a name below the target directory");
        }
        for (const std::string& name : recording.names) existed_above(name);
        for (const std::string& name : recording.added) existed_above(name);
    }
    std::vector<std::string> dirs;
    for (const auto& [dir, made] : created) {
        if (made) dirs.push_back(dir);
    }
    auto depth = [](const std::string& name) { return std::count(name.begin(), name.end(), '/'); };
    std::stable_sort(dirs.begin(), dirs.end(), [&](const std::string& a, const std::string& b) {
        return depth(a) > depth(b);
    });
    return dirs;
}

// Opens the directory that holds a name below the target, each directory
// on the way opened without following links; its descriptor, or -1 with
// *absent set when nothing, or a plain file, lies on the way (the name
// holds nothing), or with the reason on the error stack otherwise.
int open_parent(const std::string& target, const std::string& name, bool* absent) {
    *absent = false;
    int dir = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        fail("cannot open <" + target + ">: " + strerror(errno));
        return -1;
    }
    size_t start = 0;
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        std::string part = name.substr(start, slash - start);
        int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat facts {};
        *absent = next < 0 && (errno == ENOENT ||
                               (fstatat(dir, part.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISREG(facts.st_mode)));
        close(dir);
        if (next < 0) {
            if (!*absent) fail("<" + name.substr(0, slash) + "> is a link or no directory");
            return -1;
        }
        dir = next;
        start = slash + 1;
    }
    return dir;
}

std::string leaf_of(const std::string& name) {
    return std::string(vx::names::last_element(name, vx::names::Form::kUnix));
}

// Removes the file or link a run added at a name below the target. A name
// already gone is no failure; a directory there is left alone.
bool remove_added(const std::string& target, const std::string& name) {
    bool absent = false;
    int dir = open_parent(target, name, &absent);
    if (dir < 0) return absent;
    std::string leaf = leaf_of(name);
    struct stat facts {};
    bool removed = true;
    if (fstatat(dir, leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        removed = errno == ENOENT || fail(std::string("cannot look at it: ") + strerror(errno));
    else if (!S_ISREG(facts.st_mode) && !S_ISLNK(facts.st_mode))
        removed = fail("it is no longer a file");
    else if (vx::platform::with_parent_write(dir, [&] { return unlinkat(dir, leaf.c_str(), 0); }) !=
                 0 &&
             errno != ENOENT)
        removed = fail(std::string("cannot remove it: ") + strerror(errno));
    close(dir);
    return removed;
}

enum class DirRemoval { kRemoved, kGone, kKept, kFailed };

// Removes a directory a run created, when it is empty. One that holds
// something the runs did not add, or is no longer a directory, is kept.
DirRemoval remove_created_dir(const std::string& target, const std::string& name) {
    bool absent = false;
    int dir = open_parent(target, name, &absent);
    if (dir < 0) return absent ? DirRemoval::kGone : DirRemoval::kFailed;
    std::string leaf = leaf_of(name);
    DirRemoval result = DirRemoval::kRemoved;
    if (vx::platform::with_parent_write(
            dir, [&] { return unlinkat(dir, leaf.c_str(), AT_REMOVEDIR); }) != 0) {
        if (errno == ENOENT)
            result = DirRemoval::kGone;
        else if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR)
            result = DirRemoval::kKept;
        else {
            fail(std::string("cannot remove it: ") + strerror(errno));
            result = DirRemoval::kFailed;
        }
    }
    close(dir);
    return result;
}

// Removes the directories the rolled-back runs created, deepest first, so
// a directory emptied by the removal of its children goes too.
void remove_all_created(const std::vector<std::string>& dirs, const Params& p, Outcome* outcome,
                        Report& report) {
    if (dirs.empty()) return;
    report.line("Removing the " + std::to_string(dirs.size()) +
                " directory(ies) the runs created, when empty");
    for (const std::string& dir : dirs) {
        switch (remove_created_dir(p.target_dir, dir)) {
            case DirRemoval::kRemoved:
                ++outcome->removed_dirs;
                break;
            case DirRemoval::kGone:
                break;
            case DirRemoval::kKept:
                report.line("Keeping <" + dir + ">: it is not an empty directory");
                break;
            case DirRemoval::kFailed: {
                std::string why = "<" + dir + ">: " + error_text();
                err_clear_error_stack();
                report.line("Cannot remove " + why);
                outcome->failures.push_back(why);
            }
        }
    }
}

// Removes the names the rolled-back runs added.
void remove_all_added(const std::vector<std::string>& names, const Params& p, Outcome* outcome,
                      Report& report) {
    if (names.empty()) return;
    report.line("Removing " + std::to_string(names.size()) + " file(s) the runs added");
    for (const std::string& name : names) {
        if (remove_added(p.target_dir, name)) {
            ++outcome->removed;
            continue;
        }
        std::string why = "<" + name + ">: " + error_text();
        err_clear_error_stack();
        report.line("Cannot remove " + why);
        outcome->failures.push_back(why);
    }
}

// The "user." extended attributes of the item that its recorded security
// does not hold go (applying the security only sets those it holds);
// user.vx.attrs carries the item's NT attribute bits, which are no part of
// it. Only names the item holds are removed, and before the security is
// applied: the kernel removes them only with write permission, which a
// read-only item's owner gets back for the change. `self` names the item
// through its own descriptor.
bool remove_unrecorded_attributes(const std::string& self,
                                  const std::vector<std::string>& recorded) {
    std::string names(256, '\0');
    for (;;) {
        ssize_t size = listxattr(self.c_str(), names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<size_t>(size));
            break;
        }
        if (errno == ENOTSUP) return true;
        if (errno != ERANGE)
            return fail(std::string("cannot list its attributes: ") + strerror(errno));
        names.resize(names.size() * 4);
    }
    for (size_t start = 0, end; start < names.size(); start = end + 1) {
        end = names.find('\0', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        if (name.rfind("user.", 0) != 0 || name == "user.vx.attrs") continue;
        if (std::find(recorded.begin(), recorded.end(), name) != recorded.end()) continue;
        auto remove = [&] { return removexattr(self.c_str(), name.c_str()); };
        if (!vx::change_with_owner_write(self.c_str(), remove) && errno != ENODATA)
            return fail("cannot remove its attribute " + name + ": " + strerror(errno));
    }
    return true;
}

// The same for the item `leaf` of the open directory `dir`, reached
// without following a link.
bool remove_unrecorded_attributes_at(int dir, const std::string& leaf,
                                     const std::vector<std::string>& recorded) {
    int fd = openat(dir, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open it: ") + strerror(errno));
    bool done = remove_unrecorded_attributes("/proc/self/fd/" + std::to_string(fd), recorded);
    close(fd);
    return done;
}

// Gives the file or directory at a name below the target its recorded
// security and times. Nothing there, or something of another kind, is left
// as it is.
bool apply_item(const std::string& target, const RecordedItem& item) {
    bool absent = false;
    int dir = open_parent(target, item.name, &absent);
    if (dir < 0) return absent;
    std::string leaf = leaf_of(item.name);
    struct stat facts {};
    bool done = true;
    if (fstatat(dir, leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
        (item.kind == 'f' ? !S_ISREG(facts.st_mode) : !S_ISDIR(facts.st_mode))) {
        done = fstatat(dir, leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 || errno == ENOENT ||
               fail(std::string("cannot look at it: ") + strerror(errno));
        close(dir);
        return done;
    }
    // Through the open directory, so that nothing on the way is followed.
    std::string at = "/proc/self/fd/" + std::to_string(dir) + "/" + leaf;
    std::vector<std::string> recorded;
    if (item.security.empty())
        done = true;
    else if (!security_attribute_names(item.security, &recorded))
        done = fail("its recorded security is of another form");
    else
        done = remove_unrecorded_attributes_at(dir, leaf, recorded) &&
               gf_set_nt_file_security(at.c_str(), item.security.data());
    timespec times[2] = {item.accessed, item.modified};
    if (utimensat(dir, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        done = fail(std::string("cannot set its times: ") + strerror(errno));
    close(dir);
    return done;
}

bool unpack_files(const std::string& cf_path, const std::string& pack, const std::string& target,
                  const std::vector<std::pair<int32_t, std::string>>& files) {
    std::vector<int32_t> indexes;
    std::vector<char*> names;
    for (const auto& [index, name] : files) {
        indexes.push_back(index);
        names.push_back(const_cast<char*>(name.c_str()));
    }
    names.push_back(nullptr);
    Handle unpack;
    bool ready =
        unpack.open(vx_get_pack_cf_table(), vx_get_pack_cf_keys_number()) &&
        conf_set_string_field_by_const(unpack.get(), PACK_TARGET_PATH, target.c_str()) &&
        conf_set_bool_field_by_const(unpack.get(), PACK_CROSS_PLATFORM, 1) &&
        conf_set_ml_int_field_by_const(unpack.get(), PACK_FILE_INDEXES, indexes.data(),
                                       static_cast<int32_t>(indexes.size()), nullptr) &&
        conf_set_ml_string_field_by_const(unpack.get(), PACK_FILES_NAMES, names.data(), nullptr) &&
        conf_write(unpack.get(), cf_path.c_str());
    bool done = ready && unpack_list(cf_path.c_str(), pack.c_str());
    remove(cf_path.c_str());
    return done;
}

// Puts back one recording's chosen files in one pass over its pack; when
// that fails, file by file, so one file that cannot be written (a
// directory in its place, a link on its way) does not keep the others.
void restore_from(const Recorded& recording, std::vector<std::pair<int32_t, std::string>> files,
                  const Params& p, Outcome* outcome, Report& report) {
    std::sort(files.begin(), files.end());
    std::string cf_path = in_dir(p.working_dir, "reload_unpack.cf");
    std::string pack = in_dir(recording.dir, kPackFile);
    report.line("Putting back " + std::to_string(files.size()) + " file(s) recorded at " +
                local_time_text(recording.when) + " in <" + recording.dir + ">");
    if (unpack_files(cf_path, pack, p.target_dir, files)) {
        outcome->restored += files.size();
        return;
    }
    err_clear_error_stack();
    for (const auto& file : files) {
        if (unpack_files(cf_path, pack, p.target_dir, {file})) {
            ++outcome->restored;
            continue;
        }
        std::string why = "<" + file.second + ">: " + error_text();
        err_clear_error_stack();
        report.line("Cannot put back " + why);
        outcome->failures.push_back(why);
    }
}

// Each file and directory a rolled-back run recorded gets the security and
// times of the oldest recording that kept them: as they were before the
// first of those runs. A file whose content comes from an older recording
// that kept none of them is left as its unpacking made it.
void describe_all(const std::vector<Recorded>& recordings,
                  const std::map<std::string, Source>& contents, const Params& p, Outcome* outcome,
                  Report& report) {
    std::map<std::string, std::pair<size_t, const RecordedItem*>> chosen;
    for (size_t r = 0; r < recordings.size(); ++r)
        for (const auto& [name, item] : recordings[r].items) chosen.try_emplace(name, r, &item);
    size_t before = outcome->failures.size();
    for (const auto& [name, choice] : chosen) {
        auto content = contents.find(name);
        if (content != contents.end() &&
            (content->second.index == 0 || content->second.recording < choice.first))
            continue;
        if (apply_item(p.target_dir, *choice.second)) {
            ++outcome->described;
            continue;
        }
        std::string why = "<" + name + ">: " + error_text();
        err_clear_error_stack();
        report.line("Cannot give back the security and times of " + why);
        outcome->failures.push_back(why);
    }
    if (!chosen.empty())
        report.line("Gave back the security and times of " + std::to_string(outcome->described) +
                    " item(s)" +
                    (outcome->failures.size() > before ? " (some could not be given)" : ""));
}

// Last, as every change before moved the times of the directories it
// touched: the directories and links of the target get the times of the
// oldest recording that kept them.
void restore_tree_times(const std::vector<Recorded>& recordings, const Params& p, Outcome* outcome,
                        Report& report) {
    for (const Recorded& recording : recordings) {
        if (!recording.has_tree_times) continue;
        std::vector<vx::tree_times::Entry> entries;
        std::string list = in_dir(recording.dir, kTreeTimesFile);
        if (!vx::tree_times::read_list(list, &entries)) {
            std::string why = "<" + list + "> cannot be read";
            report.line("Cannot give back the times of the directories: " + why);
            outcome->failures.push_back(why);
            return;
        }
        vx::tree_times::Outcome done = vx::tree_times::apply(p.target_dir, std::move(entries));
        report.line("Gave back the times of " + std::to_string(done.kept) +
                    " directory(ies) and link(s) recorded at " + local_time_text(recording.when));
        if (done.failed > 0 || done.refused > 0) {
            std::string why = std::to_string(done.failed + done.refused) +
                              " directory or link time(s) could not be set";
            report.line(why);
            outcome->failures.push_back(why);
        }
        return;
    }
}

bool reload(Params& p, Outcome* outcome, Report& report) {
    report.line("Rolling back <" + p.target_dir + "> to " + local_time_text(p.when) +
                " from the recordings of job " + p.job_id + " in <" + p.location + ">");
    std::vector<Recorded> all;
    bool found = false;
    if (!collect(p.location, &all, &found, report)) return false;
    if (!found) return fail("no recording was found in <" + p.location + ">");
    std::vector<Recorded> after;
    for (Recorded& recorded : all) {
        if (recorded.when >= p.when) after.push_back(std::move(recorded));
    }
    std::sort(after.begin(), after.end(), [](const Recorded& a, const Recorded& b) {
        return a.when != b.when ? a.when < b.when : a.number < b.number;
    });
    std::map<std::string, Source> chosen = choose_sources(after, &outcome->failures);
    std::vector<std::vector<std::pair<int32_t, std::string>>> by_recording(after.size());
    std::vector<std::string> added;
    for (const auto& [name, source] : chosen) {
        if (source.index == 0)
            added.push_back(name);
        else
            by_recording[source.recording].emplace_back(source.index, name);
    }
    // An added file out of the way first: an original may lie below its name.
    remove_all_added(added, p, outcome, report);
    remove_all_created(choose_directories(after, &outcome->failures), p, outcome, report);
    for (size_t r = 0; r < after.size(); ++r) {
        if (!by_recording[r].empty())
            restore_from(after[r], std::move(by_recording[r]), p, outcome, report);
    }
    describe_all(after, chosen, p, outcome, report);
    restore_tree_times(after, p, outcome, report);
    return true;
}

std::string unquoted(std::string path) {
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    return path;
}

std::string verdict(bool reloaded, const Outcome& outcome) {
    if (!reloaded) return "Rollback failed: " + error_text();
    std::string done = std::to_string(outcome.restored) + " file(s) put back";
    if (outcome.removed > 0)
        done += ", " + std::to_string(outcome.removed) + " added file(s) removed";
    if (outcome.removed_dirs > 0)
        done += ", " + std::to_string(outcome.removed_dirs) + " created directory(ies) removed";
    if (outcome.described > 0)
        done += ", the security and times of " + std::to_string(outcome.described) +
                " item(s) given back";
    if (outcome.failures.empty()) return "Rolled back: " + done;
    return "Rollback incomplete: " + std::to_string(outcome.failures.size()) +
           " file(s) could not be put back (" + outcome.failures.front() + "); " + done;
}

}  // namespace

bool parse_rollback_time(const std::string& text, time_t now, time_t* when) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (text.size() == 14 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return isdigit(c) != 0; }) &&
        sscanf(text.c_str(), "%2d%2d%4d%2d%2d%2d", &day, &month, &year, &hour, &minute, &second) ==
            6) {
        struct tm local {};
        local.tm_mday = day;
        local.tm_mon = month - 1;
        local.tm_year = year - 1900;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        struct tm asked = local;
        time_t seconds = mktime(&local);
        // mktime moves a 31st of February on; such a date is not a time.
        if (seconds == static_cast<time_t>(-1) || hour > 23 || minute > 59 || second > 59 ||
            local.tm_mday != asked.tm_mday || local.tm_mon != asked.tm_mon)
            return false;
        *when = seconds;
        return true;
    }
    int days = -1, hours = -1, minutes = -1;
    if (sscanf(text.c_str(), "-%d days %d hours %d minutes%n", &days, &hours, &minutes, &used) ==
            3 &&
        static_cast<size_t>(used) == text.size() && days >= 0 && hours >= 0 && minutes >= 0 &&
        days <= 100000) {
        *when = now - ((static_cast<time_t>(days) * 24 + hours) * 60 + minutes) * 60;
        return true;
    }
    return false;
}

int run_reloader(const char* parameters_path) {
    std::string path = unquoted(parameters_path);
    Params p;
    bool readable = read_params(path, &p);
    if (readable && p.working_dir.empty())
        p.working_dir = std::filesystem::path(path).parent_path().string();
    std::string working = readable && !p.working_dir.empty() ? p.working_dir : ".";
    Report report(in_dir(working, kReloaderReportFile));
    Outcome outcome;
    bool reloaded = readable && check_params(&p) && reload(p, &outcome, report);
    bool succeeded = reloaded && outcome.failures.empty();
    std::string message = verdict(reloaded, outcome);
    report.line(message);
    if (!write_exit_file(in_dir(working, kReloaderExitFile), succeeded, message)) {
        report.line("cannot write the exit file");
        return 2;
    }
    return succeeded ? 0 : 1;
}

}  // namespace rollback
