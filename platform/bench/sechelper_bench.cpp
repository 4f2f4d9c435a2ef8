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
#include "security_helper.h"

namespace {

constexpr long kPerDirectory = 1000;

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
        for (const std::string& root : {source, target}) mkdir(root.c_str(), 0755);
        for (long i = 0; i < items; ++i) {
            std::string dir = "d" + std::to_string(i / kPerDirectory);
            std::string name = dir + "/f" + std::to_string(i);
            if (i % kPerDirectory == 0) {
                names << dir << "\n";
                for (const std::string& root : {source, target})
                    mkdir((root + "/" + dir).c_str(), 0755);
            }
            names << name << "\n";
            for (const std::string& root : {source, target}) {
                int fd = open((root + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                              root == source ? 0600 | (i % 8) * 010 : 0600);
                if (fd >= 0) close(fd);
            }
        }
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
