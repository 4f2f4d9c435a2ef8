// Container files and query answers from outside. The first byte chooses:
// even, the rest is a container file ("<name>.mcf") read into a handle and
// walked; odd, the rest is a query answer's body (sealed with a correct
// checksum) merged into a cache that lives across runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "keytables.h"
#include "nodelink_query.h"

namespace {

std::string g_dir;
query_definition* g_qd = nullptr;
nodelink_session* g_session = nullptr;
int g_runs = 0;

void set_up() {
    g_dir = vxfuzz::scratch_dir("containers");
    setenv("VX_REGISTRY_DIR", (g_dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (g_dir + "/run").c_str(), 1);
    keytables_set_alternative_root_dir(g_dir.c_str());
    g_session = nodelink_allocate_session(1);
    if (g_session == nullptr) std::abort();
    g_session->major = 2;
    g_session->minor = 27;
}

void container_file(const uint8_t* data, size_t size) {
    std::string dir = g_dir + "/F";
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/F.mcf", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    container_handle* handle = nullptr;
    if (container_allocate_handle(&handle, dir.c_str(), "F")) {
        int count = get_container_number_of_jobs(handle);
        for (int i = 0; i < count; ++i) {
            container_job* job = nullptr;
            get_container_job_filename(handle, i);
            if (get_container_job_data(handle, i, &job) && i % 2 == 1)
                remove_container_job(handle, i);
        }
        container_arrange_job_table(handle);
        set_container_job_names(handle);
    }
    if (handle != nullptr) container_free_handle(handle);
}

void query_answer(const uint8_t* data, size_t size) {
    if (g_qd == nullptr || ++g_runs % 256 == 0) {
        if (g_qd != nullptr) nodelink_free_qd(g_qd);
        g_qd = nodelink_init_qd();
    }
    std::vector<unsigned char> sealed(4 + size);
    if (size > 0) std::memcpy(sealed.data() + 4, data, size);
    uint32_t reg = 0;
    buffer_crc(&reg, nullptr, 0);
    uint32_t crc = buffer_crc(&reg, sealed.data() + 4, static_cast<unsigned>(size));
    for (int i = 0; i < 4; ++i) sealed[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    cvm_message* m = nullptr;
    if (!cvm_read_message_to_handle(&m, sealed.data(), static_cast<uint32_t>(sealed.size())))
        return;
    int time = 0;
    int minutes = 0;
    int dst = 0;
    if (nodelink::read_time_facts(g_session, m, &time, &minutes, &dst, true))
        nodelink::read_query_records(g_qd, m);
    cvm_free_handle(&m);
    // Walk what the cache holds now.
    hash_enum_context* walk = hash_enum(g_qd->cache);
    int key = 0;
    void* job = nullptr;
    while (hash_get_next(g_qd->cache, walk, &key, &job)) {
    }
    hash_free_enum(walk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    if (size < 1 || size > 60000) return 0;
    if (data[0] % 2 == 0)
        container_file(data + 1, size - 1);
    else
        query_answer(data + 1, size - 1);
    err_clear_error_stack();
    return 0;
}
