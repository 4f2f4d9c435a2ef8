// Feeds requests of the job, set and query families to a connection that
// has logged on, with a scheduler that accepts whatever it is sent and lists
// one job, so every request runs as far as its content lets it: job
// definitions through the submit checks into the job files, query
// definitions and cached-job lists through the job list, distribution and
// rollback submits with their files, command records
// into the control file, object and container names into the stored-object
// folders, and the object, job and tree queries. The first byte picks the
// request; the rest is its content.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "baselib.h"
#include "connection/handlers.h"
#include "connection/thread_data.h"
#include "fuzz_harness.h"
#include "scheduler_stub.h"

namespace {

std::string g_root;

void set_setting(const char* name, const std::string& value) {
    new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, value.c_str(),
                          static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
}

void write_file(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// The request as a receiver holds it: built, then read back from its
// bytes, as the connection thread reads what arrived.
class Received {
  public:
    explicit Received(cvm_message* built) {
        cvm_insert_code(built, CVM_END_CODE);
        cvm_sign_message(built);
        const void* data = nullptr;
        uint32_t size = 0;
        cvm_get_message_ptr(built, &data);
        cvm_get_size(built, &size);
        bytes_.assign(static_cast<const unsigned char*>(data),
                      static_cast<const unsigned char*>(data) + size);
        if (!cvm_read_message_to_handle(&message_, bytes_.data(),
                                        static_cast<uint32_t>(bytes_.size()))) {
            message_ = nullptr;
        }
        if (message_ != nullptr) cvm_set_temp_dir(message_, (g_root + "/temp").c_str());
    }
    ~Received() {
        if (message_ != nullptr) cvm_free_handle(&message_);
    }
    cvm_message* get() { return message_; }

  private:
    std::vector<unsigned char> bytes_;
    cvm_message* message_ = nullptr;
};

// Splits the content at its first NUL: what comes before and after.
std::pair<std::string, std::string> halves(const std::string& content) {
    size_t at = content.find('\0');
    if (at == std::string::npos) return {content, std::string()};
    return {content.substr(0, at), content.substr(at + 1)};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A submit: the sub-code from the first byte, the job definition, and a job
// id after a NUL when there is one.
void build_submit(const std::string& content, cvm_message* m) {
    static const int16_t kSubCodes[] = {129, 130, 131};
    int16_t sub_code = kSubCodes[content.empty() ? 1 : static_cast<unsigned char>(content[0]) % 3];
    auto [definition, job_id] = halves(content.empty() ? content : content.substr(1));
    cvm_insert_code(m, sub_code);
    cvm_set_void(m, 60, definition.data(), static_cast<uint32_t>(definition.size()));
    if (!job_id.empty()) cvm_set_string(m, 65, job_id.c_str());
}

std::string first_line(const std::string& text);
std::string after_first_line(const std::string& text);

// A distribution or rollback submit: the sub-code and the shape of the file
// list from the first byte, then files as "name\ncontent" parts split by
// NUL bytes (a rollback takes the whole rest as its definition).
void build_distribution(const std::string& content, cvm_message* m) {
    static const int16_t kSubCodes[] = {132, 133, 134, 137};
    unsigned char pick = content.empty() ? 0 : static_cast<unsigned char>(content[0]);
    std::string body = content.empty() ? content : content.substr(1);
    int16_t sub_code = kSubCodes[pick % std::size(kSubCodes)];
    cvm_insert_code(m, sub_code);
    if (sub_code == 134) {
        cvm_set_void(m, 60, body.data(), static_cast<uint32_t>(body.size()));
        return;
    }
    if (sub_code == 133) cvm_set_string(m, 65, "4711");
    std::vector<std::string> parts;
    for (size_t at = 0; at <= body.size();) {
        size_t end = body.find('\0', at);
        if (end == std::string::npos) end = body.size();
        parts.push_back(body.substr(at, end - at));
        at = end + 1;
    }
    // Now and then a count that does not match, or none before the files.
    int32_t count = static_cast<int32_t>(parts.size()) + (pick >> 2) % 3 - 1;
    bool counted_first = (pick & 0x20) == 0;
    if (counted_first) cvm_set_int(m, 1002, static_cast<uint32_t>(count));
    for (const std::string& part : parts) {
        std::string name = first_line(part);
        std::string file = after_first_line(part);
        cvm_set_string(m, 1000, name.c_str());
        cvm_set_buffer_as_att(m, 1001, file.data(), static_cast<uint32_t>(file.size()), 0);
    }
    if (!counted_first) cvm_set_int(m, 1002, static_cast<uint32_t>(count));
}

// A job list: the query definition, then cached jobs, one "id stamp stamp"
// a line.
void build_list(const std::string& content, cvm_message* m) {
    auto [definition, cached] = halves(content.empty() ? content : content.substr(1));
    cvm_insert_code(m, 20);
    cvm_set_int(m, 90, content.empty() ? 0 : static_cast<unsigned char>(content[0]) % 5);
    cvm_set_void(m, 91, definition.data(), static_cast<uint32_t>(definition.size()));
    for (const std::string& line : lines_of(cached)) {
        char id[64] = {};
        unsigned sched = 0;
        unsigned vx = 0;
        if (sscanf(line.c_str(), "%63s %u %u", id, &sched, &vx) < 1) continue;
        cvm_insert_code(m, 30);
        cvm_set_string(m, 65, id);
        cvm_set_int(m, 125, sched);
        cvm_set_int(m, 126, vx);
        cvm_insert_code(m, 10);
    }
}

// Job commands, one "id operation parameters" a line.
void build_commands(const std::string& content, cvm_message* m) {
    cvm_insert_code(m, 40);
    for (const std::string& line : lines_of(content)) {
        char id[64] = {};
        int operation = 0;
        int used = 0;
        if (sscanf(line.c_str(), "%63s %d %n", id, &operation, &used) < 2) continue;
        cvm_set_string(m, 65, id);
        cvm_set_int(m, 43, static_cast<uint32_t>(operation));
        if (used > 0 && static_cast<size_t>(used) < line.size())
            cvm_set_string(m, 44, line.c_str() + used);
        cvm_insert_code(m, 10);
    }
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string after_first_line(const std::string& text) {
    size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

int32_t type_of(const std::string& content) {
    static const int32_t kTypes[] = {0x1,      0x2,       0x4,       0x8,       0x10,     0x20,
                                     0x40,     0x80,      0x20000,   0x40000,   0x100000, 0x200000,
                                     0x400000, 0x1000000, 0x2000000, 0x4000000, -1,       0x300};
    if (content.empty()) return 0x1;
    return kTypes[static_cast<unsigned char>(content[0]) % std::size(kTypes)];
}

// A set request: the sub-code and type from the first byte, a name (or a
// source and target) from the first lines, an object text from the rest.
void build_set(const std::string& content, cvm_message* m) {
    static const int16_t kSubCodes[] = {31, 32, 34, 35, 55, 56, 99};
    unsigned char pick = content.empty() ? 0 : static_cast<unsigned char>(content[0]);
    std::string body = content.empty() ? content : content.substr(1);
    int16_t sub_code = kSubCodes[pick % std::size(kSubCodes)];
    int32_t type = type_of(body);
    std::string name = first_line(body.empty() ? body : body.substr(1));
    std::string rest = after_first_line(body.empty() ? body : body.substr(1));
    cvm_insert_code(m, sub_code);
    if (sub_code == 34 || sub_code == 35) {
        cvm_set_int(m, 76, static_cast<uint32_t>(type));
        cvm_set_string(m, 77, name.c_str());
        cvm_set_int(m, 78, static_cast<uint32_t>(type));
        cvm_set_string(m, 79, first_line(rest).c_str());
        return;
    }
    cvm_set_int(m, 81, static_cast<uint32_t>(type));
    cvm_set_string(m, 82, name.c_str());
    if (sub_code == 55) cvm_set_void(m, 80, rest.data(), static_cast<uint32_t>(rest.size()));
}

// An object or job query: the sub-code from the first byte, an id or name
// and a report kind from the first lines.
void build_object_query(const std::string& content, cvm_message* m) {
    static const int16_t kSubCodes[] = {21, 22, 23, 25, 26, 27, 28, 29, 36, 37, 39, 135, 223, 1020};
    unsigned char pick = content.empty() ? 0 : static_cast<unsigned char>(content[0]);
    std::string body = content.empty() ? content : content.substr(1);
    std::string name = first_line(body);
    cvm_insert_code(m, kSubCodes[pick % std::size(kSubCodes)]);
    cvm_set_int(m, 81, static_cast<uint32_t>(type_of(body)));
    cvm_set_string(m, 82, name.c_str());
    cvm_set_string(m, 65, name.c_str());
    cvm_set_int(m, 90, pick % 4);
    cvm_set_string(m, 109, first_line(after_first_line(body)).c_str());
    cvm_set_bool(m, 1041, pick & 1);
}

// A files list below the fuzz root: levels, kind and links from the first
// byte, the directory from the first line.
void build_tree(const std::string& content, cvm_message* m) {
    unsigned char pick = content.empty() ? 0 : static_cast<unsigned char>(content[0]);
    std::string root = g_root + "/" + first_line(content.empty() ? content : content.substr(1));
    cvm_insert_code(m, 24);
    cvm_set_string(m, 105, root.c_str());
    cvm_set_int(m, 106, pick % 4);
    cvm_set_int(m, 107, (pick >> 2) & 1);
    cvm_set_int(m, 108, (pick >> 3) & 1);
    cvm_set_bool(m, 1501, (pick >> 4) & 1);
}

connhub::thread_data& connection() {
    static connhub::thread_data* state = [] {
        auto* made = new connhub::thread_data;
        made->user = "root";
        made->appl_id = 1;
        made->connected = true;
        return made;
    }();
    return *state;
}

// What a request leaves in the temporary directory and the hosts file goes
// before the next one, as the scheduler would take it away.
void tidy() {
    std::string temp = g_root + "/temp";
    gf_remove_recursive(temp.c_str(), 0);
    mkdir(temp.c_str(), 01777);
    chmod(temp.c_str(), 01777);
    unlink((g_root + "/config/hosts").c_str());
    gf_remove_recursive((g_root + "/controller/users").c_str(), 1);
    gf_remove_recursive((g_root + "/controller/common").c_str(), 1);
    err_clear_error_stack();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string dir = vxfuzz::scratch_dir("families");
    g_root = dir + "/root";
    for (const std::string& part :
         {dir, g_root, g_root + "/config", g_root + "/temp", g_root + "/controller",
          g_root + "/controller/bin", g_root + "/store", g_root + "/store/4711"}) {
        mkdir(part.c_str(), 0755);
        chmod(part.c_str(), 0755);  // the scratch folder itself is made private
    }
    setenv("VX_REGISTRY_DIR", dir.c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir.c_str(), 1);
    set_setting("RootDir", g_root);
    write_file(g_root + "/config/server.conf", "[Vantorix Server]\n");
    write_file(g_root + "/store/4711/job.cf", "[Replication]\nRemote node=target\n");
    cconf_init(2000);
    cconf_set_lock_critical_section(1);
    cconf_use_only_table(1);
    static hubstub::Scheduler scheduler;
    scheduler.start();
    scheduler.set_jobs({{"4711", g_root + "/store/4711"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
    cvm_message* built = nullptr;
    cvm_allocate_handle(&built);
    int kind = data[0] % 7;
    if (kind == 0) build_submit(content, built);
    if (kind == 1) build_list(content, built);
    if (kind == 2) build_commands(content, built);
    if (kind == 3) build_set(content, built);
    if (kind == 4) build_object_query(content, built);
    if (kind == 5) build_tree(content, built);
    if (kind == 6) build_distribution(content, built);
    {
        Received request(built);
        cvm_message* answer = nullptr;
        cvm_allocate_handle(&answer);
        if (request.get() != nullptr) {
            connhub::thread_data& state = connection();
            std::string temp_dir;
            if (kind == 0 || kind == 6) connhub::deencaps_submit(&state, request.get(), answer);
            if (kind == 1 || kind == 4 || kind == 5)
                connhub::deencaps_query(&state, request.get(), answer, &temp_dir);
            if (kind == 2) connhub::deencaps_control(&state, request.get(), answer);
            if (kind == 3) connhub::deencaps_set(&state, request.get(), answer);
            if (!temp_dir.empty()) gf_remove_recursive(temp_dir.c_str(), 1);
        }
        cvm_free_handle(&answer);
    }
    cvm_free_handle(&built);
    tidy();
    return 0;
}
