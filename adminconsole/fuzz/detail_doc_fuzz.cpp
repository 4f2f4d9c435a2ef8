// Feeds detail buffers to the job detail document: the cf text the
// connection server answers a get-job request with. An input is either any
// bytes, or bytes spliced into a whole buffer of a transferring job (so the
// stream fields are reached); each goes twice through one document, as the
// details window re-reads on every refresh. The stream count never passes
// an array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "core/joblists/detail_doc.h"
#include "keytables.h"
#include "plantables.h"

namespace {

// A running job in the transfer stage with two streams, as the server
// writes it.
std::string TransferringJob() {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle) ||
        !conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) ||
        !conf_set_table(handle, get_query_fields_table(), get_Num_QueryFields())) {
        abort();
    }
    const int32_t files[] = {10, 20};
    conf_set_int_field_by_const(handle, 402, 10);   // stage: transfer
    conf_set_int_field_by_const(handle, 10103, 2);  // running
    conf_set_int_field_by_const(handle, 1063, 2);   // streams
    conf_set_ml_int_field_by_const(handle, 367, files, 2, nullptr);
    conf_set_ml_int_field_by_const(handle, 365, files, 2, nullptr);
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle, &buffer, &length)) abort();
    std::string text(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    conf_free_handle(&handle);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CDetailDoc* document = new CDetailDoc;
    static const std::string seed = TransferringJob();
    if (!document->IsBound()) abort();
    std::string text;
    if (size >= 3 && (data[0] & 1) != 0) {
        size_t at = (static_cast<size_t>(data[1]) << 8 | data[2]) % (seed.size() + 1);
        text = seed.substr(0, at) + std::string(reinterpret_cast<const char*>(data + 3), size - 3) +
               seed.substr(at);
    } else {
        text.assign(reinterpret_cast<const char*>(data), size);
    }
    for (int pass = 0; pass < 2; ++pass) {
        document->GetDetailData(text.c_str());
        const size_t streams = static_cast<size_t>(document->GetStreamCount());
        if (streams > document->m_filesPerStream.size() ||
            streams > document->m_copiedFilesPerStream.size() ||
            streams > document->m_failedFilesPerStream.size() ||
            streams > document->m_streamStates.size()) {
            abort();
        }
    }
    return 0;
}
