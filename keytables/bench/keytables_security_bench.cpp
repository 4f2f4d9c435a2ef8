// Security of the key-table library: the decision on a requester over a
// rule base of 200 rules against reading that rule base with the cf engine
// alone (anchor; goal within 1.5x), and enciphered log lines of 200 bytes
// against DES-ECB of the same bytes through OpenSSL's EVP, keyed per line
// as the log is (anchor; goal at least half its throughput).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "bench_support.h"
#include "keytables.h"

namespace {

constexpr int kRules = 200;

// An installation root whose rule base holds 200 rules; only the last one
// names the requester.
class RuleBase {
  public:
    RuleBase() : dir_("keytables-rules") {
        setenv("VX_REGISTRY_DIR", (dir_.path() + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (dir_.path() + "/run").c_str(), 1);
        std::string root = dir_.path() + "/root";
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        gf_make_path((root + "/config").c_str(), 0755);
        keytables_names_clean();
        file_ = keytables_get_security_file_name();
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        for (int i = 0; i < kRules; ++i) {
            std::string section = "Rule" + std::to_string(i + 1);
            std::string user = "user" + std::to_string(i);
            char* users[] = {user.data(), nullptr};
            char node[] = "node*";
            char* nodes[] = {node, nullptr};
            const char* s = section.c_str();
            conf_set_section(h, s, vxs_get_rule_table(), vxs_get_rule_table_num());
            conf_set_string_field_by_section(h, s, 1, "a rule of the benchmark");
            conf_set_bool_field_by_section(h, s, 2, 1);
            conf_set_string_field_by_section(h, s, 15, "*@*");
            conf_set_string_field_by_section(h, s, 18, "runner");
            conf_set_bool_field_by_section(h, s, 19, 1);
            conf_set_ml_string_field_by_section(h, 5, users, nullptr, s);
            conf_set_ml_string_field_by_section(h, 4, nodes, nullptr, s);
        }
        if (!conf_write(h, file_.c_str())) std::abort();
        conf_free_handle(&h);
    }
    const std::string& file() const { return file_; }

  private:
    vxbench::ScratchDir dir_;
    std::string file_;
};

void BM_UserApproved(benchmark::State& state) {
    RuleBase base;
    requester_info info{};
    info.node = "node1";
    info.address = "10.0.0.7";
    info.user = "user199";
    info.target_user = "jdoe";
    info.os_type = 1;
    for (auto _ : state) {
        char local[64];
        int target_valid, virtual_valid, matched, approved;
        if (!vxs_user_approved(info, local, sizeof local, &target_valid, &virtual_valid, &matched,
                               &approved) ||
            !matched)
            state.SkipWithError(err_get_error_msg());
    }
}
BENCHMARK(BM_UserApproved)->Unit(benchmark::kMicrosecond);

void BM_ReadRuleBaseAnchor(benchmark::State& state) {
    RuleBase base;
    for (auto _ : state) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        if (!conf_read_file_to_handle(h, base.file().c_str())) state.SkipWithError("read");
        conf_free_handle(&h);
    }
}
BENCHMARK(BM_ReadRuleBaseAnchor)->Unit(benchmark::kMicrosecond);

const std::string kLine(200, 'l');

void BM_EncipheredLogLine(benchmark::State& state) {
    vxbench::ScratchDir dir("keytables-enclog");
    enc_log* log = cvg_allocate_handle((dir.path() + "/debug.rpl").c_str(), CVG_OM_CREATE);
    if (log == nullptr) std::abort();
    for (auto _ : state) {
        if (!cvg_printf(log, "%s", kLine.c_str())) state.SkipWithError("cvg_printf");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200);
    cvg_free_handle(log);
}
BENCHMARK(BM_EncipheredLogLine);

void BM_EvpDesEcbAnchor(benchmark::State& state) {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(context, "legacy");
    OSSL_PROVIDER_load(context, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
    if (cipher == nullptr) std::abort();
    EVP_CIPHER_CTX* work = EVP_CIPHER_CTX_new();
    unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<unsigned char> out(kLine.size() + 16);
    for (auto _ : state) {
        int length = 0, tail = 0;
        key[0]++;
        if (!EVP_EncryptInit_ex(work, cipher, nullptr, key, nullptr) ||
            !EVP_EncryptUpdate(work, out.data(), &length,
                               reinterpret_cast<const unsigned char*>(kLine.data()),
                               static_cast<int>(kLine.size())) ||
            !EVP_EncryptFinal_ex(work, out.data() + length, &tail))
            state.SkipWithError("EVP");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200);
    EVP_CIPHER_CTX_free(work);
    EVP_CIPHER_free(cipher);
    OSSL_LIB_CTX_free(context);
}
BENCHMARK(BM_EvpDesEcbAnchor);

}  // namespace
