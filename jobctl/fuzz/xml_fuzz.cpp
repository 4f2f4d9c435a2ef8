// The XML writers over arbitrary field values: a job's fields set from the
// input are written as one job and as a list element, and each document
// must parse back with libxml2; the stored-object name cleaning of the
// same input leaves no separator and no empty piece. Values are taken as
// printable text (the configuration text keeps one line per field).
#include <libxml/parser.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "fuzz_harness.h"
#include "jobctl.h"
#include "jobctl_jobs.h"

namespace {

// API constants of text fields of a replication job: name, description,
// source and target directories.
constexpr int kFields[] = {2165, 2166, 2001, 2002};

bool well_formed(const char* text, int length) {
    xmlDocPtr doc = xmlReadMemory(text, length, "job.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
}

void check_name(const std::string& input) {
    stored_object* object = nullptr;
    if (!jobctl_init_stored_object(nullptr, 0, 0, input.c_str(), &object)) __builtin_trap();
    std::string name = object->name;
    jobctl_free_stored_object(&object);
    if (name.find_first_of("\\/:\"*?<>|") != std::string::npos) __builtin_trap();
    if (!name.empty() && (name.front() == '_' && input.find('_') == std::string::npos))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = vxfuzz::scratch_dir("xml");
    setenv("VX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    check_name(input);
    for (char& c : input) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x5F);

    job_info* job = nullptr;
    if (!jobctl_init_job_handle(1, 0, 1, &job)) return 0;
    size_t piece = input.size() / 4 + 1;
    for (size_t i = 0; i < 4; ++i) {
        std::string value = i * piece < input.size() ? input.substr(i * piece, piece) : "";
        jobctl_set_string_value_by_api_const(job, kFields[i], value.c_str());
    }
    char* text = nullptr;
    int length = 0;
    if (jobctl_get_job_info_to_XML_buffer(job, &text, &length, nullptr, 0) &&
        !well_formed(text, length))
        __builtin_trap();
    const int wanted[] = {2166, 502, 2001};
    if (jobctl_get_job_info_to_XML_buffer(job, &text, &length, wanted, 3) &&
        !well_formed(text, length))
        __builtin_trap();
    jobctl_free_job_info(&job);
    err_clear_error_stack();
    return 0;
}
