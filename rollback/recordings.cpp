#include "recordings.h"

#include <keytables.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "rollback_files.h"

namespace rollback {

namespace {

enum : int32_t { kInnerVersion = 1, kInstanceNumbers = 2, kInstanceJobIds = 3 };
constexpr int32_t kInnerFileVersion = 1;

// The number an instance directory's name gives, 0 for any other name.
int32_t instance_number(const std::string& name) {
    int32_t number = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    bool whole = error == std::errc() && end == name.data() + name.size() && number > 0;
    return whole && name[0] != '0' ? number : 0;
}

bool make_private_directories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return fail("cannot create <" + path + ">: " + error.message());
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return true;
}

}  // namespace

std::string instance_dir(const std::string& run_dir, int32_t number) {
    return in_dir(run_dir, std::to_string(number));
}

bool read_instances(const std::string& run_dir, std::vector<Instance>* instances) {
    instances->clear();
    std::string path = in_dir(run_dir, kInnerFile);
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0 && errno == ENOENT) return true;
    Handle inner;
    int32_t* numbers = nullptr;
    int32_t count = 0;
    char** ids = nullptr;
    if (!inner.open(GetRolbckInnerRecTable(), GetRolbckInnerRecNum()) ||
        !conf_read_file_to_handle(inner.get(), path.c_str()) ||
        !conf_get_ml_int_field_by_const(inner.get(), kInstanceNumbers, &numbers, &count) ||
        !conf_get_ml_string_field_by_const(inner.get(), kInstanceJobIds, &ids))
        return fail("cannot read <" + path + ">");
    for (int32_t i = 0; i < count; ++i) {
        if (ids == nullptr || ids[i] == nullptr) return fail("<" + path + "> lists lack job ids");
        instances->push_back({numbers[i], ids[i]});
    }
    return true;
}

bool write_instances(const std::string& run_dir, const std::vector<Instance>& instances) {
    std::vector<int32_t> numbers;
    std::vector<char*> ids;
    for (const Instance& instance : instances) {
        numbers.push_back(instance.number);
        ids.push_back(const_cast<char*>(instance.job_id.c_str()));
    }
    ids.push_back(nullptr);
    std::string path = in_dir(run_dir, kInnerFile);
    Handle inner;
    bool written =
        inner.open(GetRolbckInnerRecTable(), GetRolbckInnerRecNum()) &&
        conf_enable_write_with_temp(inner.get()) &&
        conf_set_int_field_by_const(inner.get(), kInnerVersion, kInnerFileVersion) &&
        conf_set_ml_int_field_by_const(inner.get(), kInstanceNumbers, numbers.data(),
                                       static_cast<int32_t>(numbers.size()), nullptr) &&
        conf_set_ml_string_field_by_const(inner.get(), kInstanceJobIds, ids.data(), nullptr) &&
        conf_write(inner.get(), path.c_str());
    return written || fail("cannot write <" + path + ">");
}

int32_t make_instance(const std::string& run_dir) {
    if (!make_private_directories(run_dir)) return 0;
    int32_t highest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(run_dir, error))
        highest = std::max(highest, instance_number(entry.path().filename().string()));
    if (error) {
        fail("cannot list <" + run_dir + ">: " + error.message());
        return 0;
    }
    // Another recorder in the same directory takes its own number.
    for (int32_t number = highest + 1; number > 0; ++number) {
        std::string dir = instance_dir(run_dir, number);
        if (mkdir(dir.c_str(), 0700) == 0) return number;
        if (errno != EEXIST) {
            fail("cannot create <" + dir + ">: " + strerror(errno));
            return 0;
        }
    }
    fail("no instance number is left in <" + run_dir + ">");
    return 0;
}

bool read_recorded_at(const std::string& dir, time_t* when) {
    std::vector<std::string> lines;
    if (!read_lines_file(in_dir(dir, kTimeFile), &lines)) return false;
    long long seconds = -1;
    const std::string& text = lines.empty() ? std::string() : lines[0];
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
        return fail("<" + in_dir(dir, kTimeFile) + "> holds no time");
    *when = static_cast<time_t>(seconds);
    return true;
}

bool write_recorded_at(const std::string& dir, time_t when) {
    return write_lines_file(in_dir(dir, kTimeFile), {std::to_string(static_cast<long long>(when))});
}

}  // namespace rollback
