// Outside bytes as a user's list of names and as a VMS lister's listing:
// the readers keep their length limits and never crash.
#include <string>

#include "ml_context.h"
#include "ml_search.h"
#include "ml_ul.h"
#include "xb_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    std::string path = xbfuzz::put_file("input", data, size);
    ml_context context;
    context.base = "/nonexistent-fuzz-base";
    context.method = (size & 1) ? ML_METHOD_UL_SORTED : ML_METHOD_UL;
    context.ul_input = path;
    ml_search* search = nullptr;
    if (UL_init_search(&context, &search, "") == 1) {
        int more = 1;
        while (more && ml::ul::next_item(search, &context, &more)) {
        }
        UL_post_search(&context, search);
        ml::ul::drop_ignored();
    }
    ml_search listing;
    ml::ovs_read_listing(path, &listing);
    err_clear_error_stack();
    return 0;
}
