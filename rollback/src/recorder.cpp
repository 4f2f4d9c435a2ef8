#include "recorder.h"

#include <baselib.h>
#include <keytables.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace rollback {

namespace {

// Rows of recorder_parms.rpl that the recorder reads.
enum : int32_t {
    kVersion = 1,
    kWorkingDir = 2,
    kRecordingDir = 3,
    kJobId = 4,
    kCompress = 7,
    kTargetDir = 13,
    kRecordingType = 16,
    kUniqueDir = 17,
};

// recorder_exit.info: the exit-information layout.
const cf_key_def kExitInfoTable[] = {
    {1, "Exit Info", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Exit Code", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Exit Message", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Exit Parameter", CF_TYPE_STRING, "0", 0, CF_FLAG_FIELD, nullptr},
    {5, "Multi Line Exit Message", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};
constexpr int32_t kExitCode = 2;
constexpr int32_t kExitMessage = 3;
constexpr int32_t kExitLines = 5;

// The largest parameter file version this recorder understands.
constexpr int32_t kNewestVersion = 1;

class Handle {
  public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_) conf_free_handle(&handle_);
    }
    bool open(const cf_key_def* rows, int count) {
        return conf_allocate_handle(&handle_) && conf_set_table(handle_, rows, count);
    }
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

struct Params {
    int32_t version = 0, type = 0;
    int32_t compress = 0;
    std::string working_dir, recording_dir, job_id, target_dir, unique_dir;
};

bool text_field(conf_handle* file, int32_t key, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(file, key, &text)) return false;
    *value = text ? text : "";
    return true;
}

bool fail(const std::string& reason) {
    err_add_text_error(reason.c_str());
    return false;
}

bool read_params(const char* path, Params* p) {
    Handle file;
    if (!file.open(GetRolbckRecTable(), GetRolbckRecNum()) ||
        !conf_read_file_to_handle(file.get(), path) ||
        !conf_get_int_field_by_const(file.get(), kVersion, &p->version) ||
        !text_field(file.get(), kWorkingDir, &p->working_dir) ||
        !text_field(file.get(), kRecordingDir, &p->recording_dir) ||
        !text_field(file.get(), kJobId, &p->job_id) ||
        !conf_get_bool_field_by_const(file.get(), kCompress, &p->compress) ||
        !text_field(file.get(), kTargetDir, &p->target_dir) ||
        !conf_get_int_field_by_const(file.get(), kRecordingType, &p->type) ||
        !text_field(file.get(), kUniqueDir, &p->unique_dir))
        return fail(std::string("cannot read the parameter file <") + path + ">");
    return true;
}

// One element of a path: the recording directory's name is built from
// these and is deleted whole by the eraser later.
bool one_element(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

bool check_params(const Params& p) {
    if (p.version > kNewestVersion)
        return fail("parameter file version " + std::to_string(p.version) + " is not supported");
    if (p.recording_dir.empty() || p.recording_dir[0] != '/')
        return fail("the recording directory <" + p.recording_dir + "> is not an absolute path");
    if (p.target_dir.empty() || p.target_dir[0] != '/')
        return fail("the target directory <" + p.target_dir + "> is not an absolute path");
    if (!one_element(p.unique_dir) || (p.type != 0 && !one_element(p.job_id)))
        return fail("the run's recording directory name is not a single name");
    return true;
}

std::string in_dir(const std::string& dir, const char* name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A name relative to the target root that stays below it.
bool safe_relative(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view element = name.substr(start, end - start);
        if (element.empty() || element == "." || element == "..") return false;
        start = end + 1;
    }
    return name.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

// "<action> <type> <size> <name>": the name of a file line whose action is
// one of the given letters.
bool wanted_line(const std::string& line, std::string_view actions, std::string* name) {
    if (line.size() < 7 || line[1] != ' ' || line[3] != ' ') return false;
    if (actions.find(line[0]) == std::string_view::npos || line[2] != 'F') return false;
    size_t after_size = line.find(' ', 4);
    if (after_size == std::string::npos) return false;
    *name = line.substr(after_size + 1);
    if (!name->empty() && name->back() == '\r') name->pop_back();
    return true;
}

bool regular_file(const std::string& path, uint64_t* size) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    *size = static_cast<uint64_t>(facts.st_size);
    return true;
}

class Report {
  public:
    explicit Report(const std::string& path) : file_(fopen(path.c_str(), "a")) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report() {
        if (file_) fclose(file_);
    }
    void line(const std::string& text) {
        if (!file_) return;
        char stamp[32] = "";
        time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
        fprintf(file_, "%s %s\n", stamp, text.c_str());
        fflush(file_);
    }

  private:
    FILE* file_;
};

struct Recording {
    std::string directory;  // the run's directory under the recording directory
    std::vector<std::string> names;
    uint64_t bytes = 0;
};

bool make_directory(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return fail("cannot create <" + path + ">: " + error.message());
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return true;
}

bool write_lines_file(const std::string& path, const std::vector<std::string>& lines) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        if (!out.flush()) return fail("cannot write <" + temporary + ">");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0)
        return fail("cannot rename <" + temporary + "> to <" + path + ">");
    return true;
}

bool write_stats(const std::string& path, const Params& p, const Recording& r,
                 const std::string& list) {
    Handle stats;
    cvbn total{};
    cvbn_set64(&total, static_cast<uint32_t>(r.bytes), static_cast<uint32_t>(r.bytes >> 32));
    cvbn none{};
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

bool write_exit_file(const std::string& path, bool recorded, const std::string& message) {
    Handle exit_info;
    char* lines[] = {const_cast<char*>(message.c_str()), nullptr};
    return exit_info.open(kExitInfoTable, static_cast<int>(std::size(kExitInfoTable))) &&
           conf_set_int_field_by_const(exit_info.get(), kExitCode, recorded ? 1 : 2) &&
           conf_set_string_field_by_const(exit_info.get(), kExitMessage, message.c_str()) &&
           conf_set_ml_string_field_by_const(exit_info.get(), kExitLines, lines, nullptr) &&
           conf_write(exit_info.get(), path.c_str());
}

bool record(const Params& p, Recording* r, Report& report) {
    char unique[1024] = "";
    if (!get_recorder_unique_str(p.unique_dir.c_str(), p.job_id.c_str(), p.type, '/', unique,
                                 sizeof unique))
        return false;
    r->directory = in_dir(p.recording_dir, unique);
    r->names = files_to_record(p.working_dir, p.target_dir);
    std::vector<std::string> paths;
    for (const std::string& name : r->names) {
        uint64_t size = 0;
        std::string path = in_dir(p.target_dir, name.c_str());
        if (regular_file(path, &size)) r->bytes += size;
        paths.push_back(path);
    }
    report.line("Recording " + std::to_string(r->names.size()) + " file(s) into <" + r->directory +
                ">");
    std::string list = in_dir(p.working_dir, "record_list.rpl");
    std::string stats = in_dir(p.working_dir, kStatsFile);
    if (!make_directory(r->directory) ||
        !write_lines_file(in_dir(r->directory, kNamesFile), r->names) ||
        !write_lines_file(list, paths) || !write_stats(stats, p, *r, list))
        return false;
    if (!pack_list(stats.c_str())) return false;
    remove(list.c_str());
    return true;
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
        std::ifstream in(in_dir(working_dir, list));
        std::string line, name;
        while (std::getline(in, line)) {
            uint64_t size = 0;
            if (!wanted_line(line, actions, &name) || !safe_relative(name)) continue;
            if (!regular_file(in_dir(target_dir, name.c_str()), &size)) continue;
            if (seen.insert(name).second) names.push_back(name);
        }
    }
    return names;
}

int run_recorder(const char* parameters_path) {
    Params p;
    bool readable = read_params(parameters_path, &p);
    std::string working = readable && !p.working_dir.empty() ? p.working_dir : ".";
    Report report(in_dir(working, kReportFile));
    Recording r;
    bool recorded = readable && check_params(p) && record(p, &r, report);
    std::string message = recorded ? "Recorded " + std::to_string(r.names.size()) +
                                         " file(s) in <" + r.directory + ">"
                                   : std::string("Recording failed: ") + err_get_error_msg();
    report.line(message);
    std::string stats = in_dir(working, kStatsFile);
    if (!write_exit_file(in_dir(working, kExitFile), recorded, message)) {
        report.line("cannot write the exit file");
        return 2;
    }
    final_stats(stats, recorded, r.bytes);
    return recorded ? 0 : 1;
}

}  // namespace rollback
