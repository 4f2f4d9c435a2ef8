// The file packer: its cf table, the run shared by both directions and the
// exported calls.
//
// Packing (file_packer_pack.cpp) fills a content buffer with file headers
// and file data and writes it as one block (compressed when that pays)
// whenever it is full, and once more at the end. Unpacking
// (file_packer_unpack.cpp) walks the blocks, skipping whole blocks that hold
// only files before the next wanted one.
#include "baselib/file_packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/compress.h"
#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "file_packer_run.h"
#include "trace.h"

namespace {

constexpr cf_key_def kPackTable[] = {
    {PACK_PARAMS, "Pack Params", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {PACK_LIST_NAME, "List Name", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_OUTPUT_FILE, "Output File", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_NUMBER_OF_FILES, "Number Of Files", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_BUFFER_SIZE, "Buffer size", CF_TYPE_INT, nullptr, 64000, 1, nullptr},
    {PACK_TARGET_PATH, "Target Path", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_FILE_INDEXES, "File Indexes", CF_TYPE_ML_INT, nullptr, 0, 1, nullptr},
    {PACK_FILES_NAMES, "Files Names", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {PACK_ENCRYPT_DATA, "Encrypt Data", CF_TYPE_BOOL, "FALSE", 0, 1, nullptr},
    {PACK_CROSS_PLATFORM, "Cross Platform", CF_TYPE_BOOL, "FALSE", 0, 1, nullptr},
    {PACK_COMPRESS_DATA, "Compress Data", CF_TYPE_BOOL, "TRUE", 1, 1, nullptr},
    {PACK_FIRST_FILE_INDEX, "First File Index", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_PROCESSING_PARAMS, "Processing Params", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {PACK_PROCESS_STATUS, "Process Status", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_PROCESS_MESSAGE, "Process Message", CF_TYPE_STRING, "", 0, 1, nullptr},
    {PACK_FILES_INDEX, "Files Index", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_FILES_TOTAL, "Files Total", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {PACK_BYTES_PACKED, "Bytes Packed", CF_TYPE_BIG_INT, nullptr, 0, 1, nullptr},
    {PACK_BYTES_TOTAL, "Bytes Total", CF_TYPE_BIG_INT, nullptr, 0, 1, nullptr},
};
constexpr int kPackRows = static_cast<int>(sizeof kPackTable / sizeof kPackTable[0]);
static_assert(kPackRows == 19);

}  // namespace

namespace vx::pack {

bool fail_text(const std::string& text) {
    err_add_error(ERR_GEN_GENERAL, text.c_str());
    return false;
}

bool fail_system(int code, const std::string& name) {
    err_add_system_error(0);
    err_add_error(code, name.c_str());
    return false;
}

bool Run::start() {
    compress_init_nodes();
    if (!conf_allocate_handle(&config_) || !conf_enable_write_with_temp(config_) ||
        !conf_set_table(config_, kPackTable, kPackRows) ||
        !conf_read_file_to_handle(config_, cf_name_.c_str())) {
        trace_failure("conf_read_file_to_handle()");
        return false;
    }
    int32_t size = 0;
    if (!get_int(PACK_BUFFER_SIZE, &size)) return false;
    // A block's content must hold a file header and at least one byte more.
    if (size <= PACK_FILE_HEADER_SIZE || size > PACK_MAX_BUFFER_SIZE) {
        err_add_error(ERR_GEN_PARAMS, operation_, "Buffer size");
        return false;
    }
    capacity_ = static_cast<size_t>(size);
    try {
        content_.reserve(capacity_);
        block_.resize(PACK_BLOCK_HEADER_SIZE + capacity_ + COMPRESS_OUTPUT_EXTRA);
    } catch (const std::bad_alloc&) {
        vx_trace(kBitTrace, "%s : no memory for the buffers\n", operation_);
        err_add_error(ERR_GEN_MEMORY, operation_, "file_packer", __LINE__);
        return false;
    }
    return true;
}

}  // namespace vx::pack

const cf_key_def* vx_get_pack_cf_table(void) {
    return kPackTable;
}

int vx_get_pack_cf_keys_number(void) {
    return kPackRows;
}

int pack_list(const char* cf_name) {
    if (cf_name == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "pack_list", "cf_name");
        return 0;
    }
    vx::pack::Run run("pack_list", cf_name);
    if (run.start() && vx::pack::pack_files(run)) return 1;
    run.trace_failure("pack_list()");
    return 0;
}

int unpack_list(const char* cf_name, const char* packed_name) {
    if (cf_name == nullptr || packed_name == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "unpack_list",
                      cf_name == nullptr ? "cf_name" : "packed_name");
        return 0;
    }
    vx::pack::Run run("unpack_list", cf_name);
    if (run.start() && vx::pack::unpack_files(run, packed_name)) return 1;
    run.trace_failure("unpack_list()");
    return 0;
}
