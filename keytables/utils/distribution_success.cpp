// What makes a distribution a success: how many of its edges must complete.
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

constexpr int32_t kAllEdgesRequired = 114;  // "All Edges Required"
constexpr int32_t kMinimumEdges = 115;      // "Minimum Participating Nodes"

}  // namespace

extern "C" int keytables_distribution_required_edges(conf_handle* distribution, int32_t edges,
                                                     int32_t* required) {
    if (distribution == nullptr || required == nullptr || edges < 0) {
        err_add_error(ERR_GEN_PARAMS, "keytables_distribution_required_edges",
                      distribution == nullptr ? "distribution" : "required");
        return 0;
    }
    int32_t all = 1;
    int32_t minimum = 1;
    if (!conf_get_bool_field_by_const(distribution, kAllEdgesRequired, &all) ||
        (!all && !conf_get_int_field_by_const(distribution, kMinimumEdges, &minimum)))
        return 0;
    if (all) {
        *required = edges;
        return 1;
    }
    // A distribution that completed on no edge has not succeeded.
    if (minimum < 1) minimum = 1;
    if (minimum > edges) {
        std::string text = "the distribution's minimum of " + std::to_string(minimum) +
                           " edges is more than its " + std::to_string(edges) + " edges";
        err_add_text_error(text.c_str());
        return 0;
    }
    *required = minimum;
    return 1;
}
