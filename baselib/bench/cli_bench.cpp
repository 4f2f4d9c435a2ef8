// Parsing a command line of 20 qualifiers with values: through the parser,
// through its parse cache, and with getopt_long over the same options.
#include <benchmark/benchmark.h>
#include <getopt.h>

#include <string>
#include <vector>

#include "baselib.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr int kQualifiers = 20;

// A name's position sets both its id (position + 1) and its value text, for the parser and for
// getopt_long alike.
const char* const kNames[kQualifiers] = {"alpha",   "bravo",  "charlie", "delta",    "echo",
                                         "foxtrot", "golf",   "hotel",   "india",    "juliett",
                                         "kilo",    "lima",   "mike",    "november", "oscar",
                                         "papa",    "quebec", "romeo",   "sierra",   "tango"};

std::vector<cli_qualifier_row> make_rows() {
    std::vector<cli_qualifier_row> rows;
    for (int i = 0; i < kQualifiers; ++i) {
        cli_qualifier_row row{};
        row.name = kNames[i];
        row.id = i + 1;
        row.flags = CLI_VALUE;
        rows.push_back(row);
    }
    return rows;
}

// Never freed, and not to be changed after the first call: table() keeps a pointer to the vector's
// elements.
const std::vector<cli_qualifier_row>& rows() {
    static const std::vector<cli_qualifier_row>& r =
        *new std::vector<cli_qualifier_row>(make_rows());
    return r;
}

// Gives "run -alpha=value0 -bravo=value1" and so on up to "-tango=value19 target".
std::string make_line() {
    std::string line = "run";
    for (int i = 0; i < kQualifiers; ++i)
        line += " -" + std::string(kNames[i]) + "=value" + std::to_string(i);
    return line + " target";
}

// Returns the same row on every call, so set_up and the cache calls name one and the same table.
cli_command_row* table() {
    static cli_command_row* t = new cli_command_row[1]{
        {"run", nullptr, 0, nullptr, nullptr, -1, nullptr, rows().data(), kQualifiers}};
    return t;
}

void set_up() {
    cli_init();
    cli_set_parse_mode(1);
    cli_set_command_table(table(), 1);
}

void BM_ParseWithoutCache(benchmark::State& state) {
    set_up();
    std::string line = make_line();
    for (auto _ : state) benchmark::DoNotOptimize(cli_dcl_parse_intern(line.c_str(), 0));
    cli_clean_up();
}
BENCHMARK(BM_ParseWithoutCache);

void BM_ParseWithCache(benchmark::State& state) {
    set_up();
    // Comes after set_up has installed the table; the same line is then parsed on every pass.
    cc_set_command_table_cache(table(), 16);
    std::string line = make_line();
    for (auto _ : state) benchmark::DoNotOptimize(cli_dcl_parse(line.c_str()));
    // The table is static and outlives this benchmark, so the 16 given for it above is replaced
    // before the clean-up.
    cc_set_command_table_cache(table(), 0);
    cli_clean_up();
}
BENCHMARK(BM_ParseWithCache);

void BM_GetoptLong(benchmark::State& state) {
    std::vector<option> options;
    // With a null flag pointer getopt_long returns the last field, so alpha gives 1 and tango 20.
    for (int i = 0; i < kQualifiers; ++i)
        options.push_back({kNames[i], required_argument, nullptr, i + 1});
    options.push_back({nullptr, 0, nullptr, 0});
    std::vector<std::string> words = {"run"};
    for (int i = 0; i < kQualifiers; ++i)
        words.push_back("--" + std::string(kNames[i]) + "=value" + std::to_string(i));
    words.push_back("target");
    for (auto _ : state) {
        // getopt_long may reorder argv, so each pass builds it anew from words; that cost is part
        // of the measured time.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // The last pass left optind beyond the options, and without the reset later passes would
        // parse nothing.
        optind = 0;  // full re-initialisation
        const char* values[kQualifiers + 1] = {};
        int c;
        // The returned id is the index: "--charlie=value2" returns 3 and puts a pointer to
        // "value2" in values[3]. Slot 0 stays null, and -1 at the end of the options stops the
        // loop.
        while ((c = getopt_long(static_cast<int>(words.size()), argv.data(), "", options.data(),
                                nullptr)) > 0)
            values[c] = optarg;
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_GetoptLong);

}  // namespace
