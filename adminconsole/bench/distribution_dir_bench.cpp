// A distribution of 500 edges with settings of their own written into its
// private directory and read back (what a template save and load costs on
// the console's side), against `cp -r` of the same files as the anchor.
// Goal: at most three times the copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "baselib/registry.h"
#include "baselib/tree_ops.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "jobdef/job_session_calls.h"
#include "keytables.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEdges = 500;

// A registry, a J5 root and a document of its own for the whole run.
struct Setting {
    std::string root;
    CDistributionDoc* doc = nullptr;
    std::string written;

    Setting() {
        char pattern[] = "/tmp/vxbench-XXXXXX";
        root = mkdtemp(pattern);
        setenv("VX_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (root + "/run").c_str(), 1);
        const std::string j5 = root + "/J5";
        fs::create_directories(j5 + "/temp");
        new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", REG_SZ, j5.c_str(),
                              static_cast<uint32_t>(j5.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        keytables_names_clean();
        InitConsoleGlobals();
        JobSessionCalls calls;
        calls.centerConnected = [] { return FALSE; };
        SetJobSessionCalls(calls);
        doc = new CDistributionDoc();
        doc->GetDataFromDir(CString(), FALSE, TRUE, FALSE);
        for (int i = 0; i < kEdges; ++i) {
            ConfObjPosition at;
            CConfHandleObject* edge =
                doc->AllocateNewSonFromCoreHandle(CString::Format("edge-%03d", i), &at);
            edge->SetNameField(edge->GetName());
            conf_set_string_field_by_const(edge->GetHandle(), 55,
                                           ("/data/target/" + std::to_string(i)).c_str());
        }
        CString directory;
        doc->WriteDataToDir("Template", directory, TRUE);
        written = CStringToUTF8(directory).c_str();
    }
    ~Setting() {
        delete doc;
        gf_remove_recursive(root.c_str(), 1);
    }
};

Setting& Shared() {
    static Setting setting;
    return setting;
}

void BM_CopyAnchor(benchmark::State& state) {
    Setting& s = Shared();
    const std::string copy = s.root + "/copy";
    const std::string command = "cp -r '" + s.written + "' '" + copy + "'";
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::system(command.c_str()));
        state.PauseTiming();
        gf_remove_recursive(copy.c_str(), 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyAnchor)->Unit(benchmark::kMillisecond);

void BM_WriteAndReadBack(benchmark::State& state) {
    Setting& s = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto back = std::make_unique<CDistributionDoc>();
        state.ResumeTiming();
        CString directory;
        s.doc->WriteDataToDir("Template", directory, TRUE);
        benchmark::DoNotOptimize(back->GetDataFromDir(directory, TRUE, TRUE, TRUE));
        // Cleaning up is not part of the round trip (nor of the copy).
        state.PauseTiming();
        if (back->EdgeList().size() != kEdges) state.SkipWithError("edges lost");
        back.reset();
        gf_remove_recursive(CStringToUTF8(directory).c_str(), 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteAndReadBack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
