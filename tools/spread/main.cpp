// One of the distribution stand-ins, chosen at build time: it runs the
// job whose directory the scheduler gives in VX_JOB_WORKING_DIR.
#include <cstdio>

#include "baselib.h"
#include "edge_jobs.h"
#include "edge_runs.h"
#include "spread.h"

int main() {
    spread::take_job_secrets();
    std::string job_dir = spread::job_directory();
    if (job_dir.empty()) {
        std::fprintf(stderr, "ERROR: environment variable VX_JOB_WORKING_DIR missing\n");
        return 1;
    }
    return SPREAD_ENTRY(job_dir);
}
