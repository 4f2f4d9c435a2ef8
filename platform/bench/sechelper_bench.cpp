// The permission passes' security tool against the system's ACL tools on
// the same trees: unixsechelper's export plus import of every item against
// `getfacl -R -p` plus `setfacl --restore` (package acl). The goal is at
// most 1.5 times the system tools' time. VX_BENCH_ITEMS sets the number of
// files (default 100,000, in directories of 1,000).
//   build/bench/sechelper_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "sechelper_trees.h"
#include "security_helper.h"

namespace {

// Two trees of the same items (files with varied modes) and the work list
// that names them all.
struct Trees {
    vxbench::ScratchDir scratch{"sechelper"};
    std::string source, target, list;
    long items = 0;

    Trees() {
        items = vxbench::setting("VX_BENCH_ITEMS", 100000);
        source = scratch.path() + "/source";
        target = scratch.path() + "/target";
        std::ostringstream names;
        vxbench::make_security_trees(source, target, items, names);
        list = scratch.path() + "/work.rpl";
        std::ofstream(list) << "source root=" << source << "\ntarget root=" << target
                            << "\ntransfer uid=TRUE\ntransfer gid=TRUE\nmode bit mask=ffffffff\n"
                            << "extended attributes names=\noutput file=" << scratch.path()
                            << "/out.rpl\nexport log=" << scratch.path()
                            << "/export.log\nimport log=" << scratch.path() << "/import.log\n===\n"
                            << names.str();
    }
};

Trees& trees() {
    static Trees shared;
    return shared;
}

void BM_SecurityHelperExportImport(benchmark::State& state) {
    Trees& t = trees();
    for (auto _ : state) {
        std::ostringstream log;
        if (sechelper::export_security(t.list, log) != 0 ||
            sechelper::import_security(t.scratch.path() + "/out.rpl", log) != 0 ||
            log.str().find("status=ERROR") != std::string::npos) {
            state.SkipWithError(log.str().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * t.items);
}

void BM_GetfaclSetfacl(benchmark::State& state) {
    Trees& t = trees();
    std::string dump = t.scratch.path() + "/acl.dump";
    // The dump names the items relative to the tree, as the export does.
    std::string command = "cd '" + t.source + "' && getfacl -R -p . > '" + dump + "' && cd '" +
                          t.target + "' && setfacl --restore='" + dump + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("getfacl/setfacl failed (package acl)");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * t.items);
}

BENCHMARK(BM_SecurityHelperExportImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetfaclSetfacl)->Unit(benchmark::kMillisecond);

}  // namespace
