// The merge of a job verb's qualifiers into a definition (no session,
// version 0) over arbitrary command lines, and the parameter substitution
// over arbitrary parameters and field texts. The first byte chooses: the
// verb whose line the rest continues, or the substitution, whose input is
// the field text, a NUL, the name, a NUL and the value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "fuzz_harness.h"
#include "jobctl_command_table.h"
#include "jobctl_definition.h"
#include "jobctl_internal.h"

namespace {

const char* const kVerbs[] = {"submit", "resubmit", "update", "template", "defaults"};

void merge(const std::string& line) {
    cli_init();
    cli_set_parse_mode(1);
    cli_set_command_table(command_table(), VERB_COUNT);
    if (cli_dcl_parse(line.c_str())) {
        conf_handle* definition = new_job_definition();
        if (definition != nullptr && integrate_command_line_arguments_with_template_settings(
                                         definition, get_convert_mask_by_version(nullptr, 0), 0)) {
            parameter_processing(definition);
            char* text = nullptr;
            int length = 0;
            if (conf_write_buffer(definition, &text, &length)) conf_free_buffer(&text);
        }
        conf_free_handle(&definition);
    }
    cli_clean_up();
}

void substitute(const std::string& input) {
    size_t first = input.find('\0');
    if (first == std::string::npos) return;
    size_t second = input.find('\0', first + 1);
    if (second == std::string::npos) return;
    std::string text = input.substr(0, first);
    std::string name = input.substr(first + 1, second - first - 1);
    std::string value = input.substr(second + 1);
    std::string counted;
    std::string replaced;
    if (replace_name_with_value_throughout_string(text.c_str(), name.c_str(), value.c_str(),
                                                  &counted, true))
        replace_name_with_value_throughout_string(text.c_str(), name.c_str(), value.c_str(),
                                                  &replaced, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = vxfuzz::scratch_dir("merge");
    setenv("VX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    std::string root = dir + "/root";
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                          static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    unsigned choice = data[0] % 6;
    if (choice < 5) {
        std::string line = std::string(kVerbs[choice]) + " " + rest.substr(0, rest.find('\0'));
        merge(line);
    } else {
        substitute(rest);
    }
    err_clear_error_stack();
    return 0;
}
