// The interpreter over arbitrary command lines (no session; every verb's
// handler prints a value and succeeds, so parsing, the output set-up and the
// message all run), and the readers of 5-bit text: scrambled passwords and
// the hosts catalog file. The first byte chooses; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "fuzz_harness.h"
#include "jobctl_command_table.h"
#include "jobctl_internal.h"
#include "keytables.h"
#include "platform/rewrite.h"

namespace {

std::string g_dir;

int printing_handler(session_handle, int) {
    jobctl_print_formated_string("value", "<&>");
    err_add_error(0x834A, 1);
    return 1;
}

void interpret(const std::string& line) {
    // A line that names an output file would write wherever it says.
    cli_init();
    cli_set_parse_mode(1);
    cli_set_command_table(command_table(), VERB_COUNT);
    bool names_output = cli_dcl_parse(line.c_str()) && qualifier_text(QID_OUTPUT) != nullptr;
    cli_clean_up();
    if (names_output) return;
    FILE* sink = std::fopen("/dev/null", "we");
    jobctl_set_output_stream(sink);
    jobctl_do_command_ex(line.c_str(), nullptr);
    jobctl_set_output_stream(nullptr);
    std::fclose(sink);
    jobctl_print_set_tagged_output(0);
}

void descramble(const std::string& text) {
    std::string plain;
    descramble_password(text.c_str(), &plain);
}

void load_catalog(const std::string& bytes) {
    const char* file = keytables_get_hxb_catalog_file();
    if (file == nullptr || !vx::platform::rewrite_file(file, bytes.data(), bytes.size())) return;
    int size = 0;
    if (jobctl_load_catalog(nullptr, &size) != 1 || size < 0 || size > (1 << 20)) return;
    std::string buffer(static_cast<size_t>(size) + 1, '\0');
    jobctl_load_catalog(buffer.data(), &size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = vxfuzz::scratch_dir("jobctl");
    setenv("VX_REGISTRY_DIR", (g_dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (g_dir + "/run").c_str(), 1);
    std::string root = g_dir + "/root";
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                          static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    new_reg_set_key_value("SOFTWARE\\Vantorix\\HXB", "RootDir", REG_SZ, root.c_str(),
                          static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    jobctl_store_catalog("", 1);
    for (int verb = 0; verb < VERB_COUNT; ++verb) jobctl_test_set_handler(verb, printing_handler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            interpret(input.c_str());
            break;
        case 1:
            descramble(input.c_str());
            break;
        default:
            load_catalog(input);
    }
    err_clear_error_stack();
    return 0;
}
