// Recordings lie on disk between runs, and the change lists the recorder
// reads come from the job engine and the directory scanner: the readers of
// the instance list, the recording time, the name lists, the rollback
// point, the change lists and the lines of recorded security and times must
// take any bytes. An instance list read and written again reads back the
// same, so does a line of recorded security, and the recorder only names
// safe names that it found (or did not find) in the target.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_harness.h"
#include "recorder.h"
#include "recordings.h"
#include "reloader.h"
#include "rollback_files.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    std::string dir, run, copy, work, target;
    Scratch() {
        err_init();
        dir = vxfuzz::scratch_dir("rollback");
        run = dir + "/run";
        copy = dir + "/copy";
        work = dir + "/work";
        target = dir + "/target";
        for (const std::string& d : {run, copy, work, target + "/d"}) fs::create_directories(d);
        std::ofstream(target + "/f") << "f";
        std::ofstream(target + "/d/g") << "g";
        symlink("f", (target + "/l").c_str());
    }
    void write(const std::string& path, std::string_view text) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
    }
};

bool same(const std::vector<rollback::Instance>& a, const std::vector<rollback::Instance>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].number != b[i].number || a[i].job_id != b[i].job_id) return false;
    return true;
}

void instance_list(const Scratch& s, std::string_view text) {
    s.write(rollback::in_dir(s.run, rollback::kInnerFile), text);
    std::vector<rollback::Instance> read, again;
    if (!rollback::read_instances(s.run, &read)) return;
    if (!rollback::write_instances(s.copy, read)) return;  // a job id no cf line can hold
    if (!rollback::read_instances(s.copy, &again) || !same(read, again)) std::abort();
}

void change_lists(const Scratch& s, std::string_view text, uint8_t cut) {
    size_t split = text.size() * cut / 255;
    s.write(s.work + "/source_action.rpl", text.substr(0, split));
    s.write(s.work + "/target_action.rpl", text.substr(split));
    struct stat facts {};
    for (const std::string& name : rollback::files_to_record(s.work, s.target)) {
        if (!rollback::safe_relative(name) || lstat((s.target + "/" + name).c_str(), &facts) != 0 ||
            !S_ISREG(facts.st_mode))
            std::abort();
    }
    for (const std::string& name : rollback::files_to_add(s.work, s.target)) {
        if (!rollback::safe_relative(name) || lstat((s.target + "/" + name).c_str(), &facts) == 0)
            std::abort();
    }
}

void recorded_item(std::string_view text) {
    rollback::RecordedItem item, again;
    if (!rollback::parse_item_line(std::string(text), &item)) return;
    if (!rollback::parse_item_line(rollback::item_line(item), &again) || again.kind != item.kind ||
        again.name != item.name || again.security != item.security ||
        again.modified.tv_sec != item.modified.tv_sec ||
        again.modified.tv_nsec != item.modified.tv_nsec ||
        again.accessed.tv_sec != item.accessed.tv_sec ||
        again.accessed.tv_nsec != item.accessed.tv_nsec)
        std::abort();
    std::vector<std::string> names;
    rollback::security_attribute_names(item.security, &names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size < 2) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    switch (data[0] % 6) {
        case 0:
            instance_list(scratch, text);
            break;
        case 1: {
            scratch.write(rollback::in_dir(scratch.run, rollback::kTimeFile), text);
            time_t when = 0;
            rollback::read_recorded_at(scratch.run, &when);
            break;
        }
        case 2: {
            std::string path = rollback::in_dir(scratch.run, rollback::kNamesFile);
            scratch.write(path, text);
            std::vector<std::string> lines;
            rollback::read_lines_file(path, &lines);
            break;
        }
        case 3: {
            time_t when = 0;
            rollback::parse_rollback_time(std::string(text), 1704700800, &when);
            break;
        }
        case 4:
            change_lists(scratch, text, data[1]);
            break;
        default:
            recorded_item(text);
            break;
    }
    err_clear_error_stack();
    return 0;
}
