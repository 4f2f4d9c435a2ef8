// Reading and writing a handle of 433 fields (the size of a job file), from
// a buffer and from a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"

namespace {

// Builds one synthetic key table and times the conf calls against handles bound to it. Handles
// come in two kinds, one holding a value in nearly every field for the writers and one only bound
// to the table for the readers. Rendered text, or a file under /tmp, carries data from the first
// kind to the second. Setup stays outside the timed loops except in BM_BindTable, where binding is
// the thing measured. Table rows point into strings owned by the table, so it has to outlive every
// handle.
constexpr int kFields = 433;
constexpr int kSections = 9;

// A synthetic key table: nine sections, fields of every type in a job
// file's proportions (mostly strings, ints and bools), one enciphered.
struct Table {
    // Owns the characters that the rows point at; it must not reallocate once the first row is
    // made.
    std::vector<std::string> names;
    std::vector<cf_key_def> rows;

    Table() {
        // Exactly 433 + 9 = 442 names are pushed. Without the reservation, growth would move the
        // strings and leave the c_str() pointers already stored in rows dangling.
        names.reserve(kFields + kSections);
        // Rounds up: (433 + 8) / 9 = 49 fields per section. Sections start at f = 0, 49, ... 392,
        // and the last one gets the remaining 41 fields.
        int per_section = (kFields + kSections - 1) / kSections;
        for (int f = 0; f < kFields; ++f) {
            if (f % per_section == 0) {
                names.push_back("Section_" + std::to_string(f / per_section));
                rows.push_back(
                    {10000 + f, names.back().c_str(), CF_TYPE_SECTION, nullptr, 0, 1, nullptr});
            }
            names.push_back("field_name_" + std::to_string(f));
            // 4294967296 is 2^32, one more than 32 bits can hold, so the default needs a 64-bit
            // integer.
            const char* text = type_of(f) == CF_TYPE_BIG_INT ? "4294967296" : "default text";
            rows.push_back(
                {f, names.back().c_str(), type_of(f), text, 3, f == 7 ? 3u : 1u, nullptr});
        }
    }

    // Derives the type from the field number alone, so the table and the code that fills handles
    // agree without a lookup. The remainders 37 to 39 of 40 are tested first: f = 39 is a string
    // list although 39 % 3 is 0, while f = 7 is a plain string.
    static int32_t type_of(int f) {
        if (f % 40 == 39) return CF_TYPE_ML_STRING;
        if (f % 40 == 38) return CF_TYPE_ML_INT;
        if (f % 40 == 37) return CF_TYPE_BIG_INT;
        return f % 3 == 0 ? CF_TYPE_INT : f % 3 == 1 ? CF_TYPE_STRING : CF_TYPE_BOOL;
    }
    int count() const { return static_cast<int>(rows.size()); }
};

const Table& table() {
    // Allocated once and never deleted, so the row pointers handed to handles remain valid until
    // the process ends.
    static const Table& t = *new Table();
    return t;
}

conf_handle* filled_handle() {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, table().rows.data(), table().count());
    // The string list ends at its null entry, whereas the int list below is passed with its count.
    char* lines[] = {const_cast<char*>("c:\\data\\in"), const_cast<char*>("c:\\data\\out"),
                     nullptr};
    int32_t numbers[] = {1, 2, 3};
    for (int f = 0; f < kFields; ++f) {
        switch (Table::type_of(f)) {
            case CF_TYPE_STRING:
                conf_set_string_field_by_const(h, f, "a value of a job file field");
                break;
            case CF_TYPE_INT:
                conf_set_int_field_by_const(h, f, f * 1000);
                break;
            case CF_TYPE_BOOL:
                conf_set_bool_field_by_const(h, f, f & 1);
                break;
            case CF_TYPE_ML_STRING:
                conf_set_ml_string_field_by_const(h, f, lines, nullptr);
                break;
            case CF_TYPE_ML_INT:
                conf_set_ml_int_field_by_const(h, f, numbers, 3, nullptr);
                break;
            // Big int fields land here and are given no value.
            default:
                break;
        }
    }
    return h;
}

std::string rendered() {
    conf_handle* h = filled_handle();
    char* buffer = nullptr;
    int length = 0;
    conf_write_buffer(h, &buffer, &length);
    // Takes one byte beyond the reported length, so the buffer must be readable up to and
    // including buffer[length]. The copy lets the buffer be freed before returning.
    std::string text(buffer, static_cast<size_t>(length) + 1);
    conf_free_buffer(&buffer);
    conf_free_handle(&h);
    return text;
}

conf_handle* bound_handle() {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, table().rows.data(), table().count());
    return h;
}

void BM_WriteBuffer(benchmark::State& state) {
    conf_handle* h = filled_handle();
    for (auto _ : state) {
        char* buffer = nullptr;
        int length = 0;
        if (!conf_write_buffer(h, &buffer, &length)) state.SkipWithError("write failed");
        // Each write hands back a new buffer, so freeing it belongs to the measured cost.
        conf_free_buffer(&buffer);
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_WriteBuffer);

void BM_ReadBuffer(benchmark::State& state) {
    std::string text = rendered();
    // One handle takes every read, so from the second pass on it already holds the values of the
    // pass before.
    conf_handle* h = bound_handle();
    for (auto _ : state) {
        if (!conf_read_buffer_to_handle(h, text.c_str())) state.SkipWithError("read failed");
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_ReadBuffer);

// The path of a job file through the network: render, then read into a
// handle bound to the table.
void BM_BufferRoundTrip(benchmark::State& state) {
    conf_handle* source = filled_handle();
    conf_handle* target = bound_handle();
    for (auto _ : state) {
        char* buffer = nullptr;
        int length = 0;
        conf_write_buffer(source, &buffer, &length);
        if (!conf_read_buffer_to_handle(target, buffer)) state.SkipWithError("read failed");
        conf_free_buffer(&buffer);
    }
    conf_free_handle(&source);
    conf_free_handle(&target);
}
BENCHMARK(BM_BufferRoundTrip);

void BM_BindTable(benchmark::State& state) {
    for (auto _ : state) {
        conf_handle* h = bound_handle();
        conf_free_handle(&h);
    }
}
BENCHMARK(BM_BindTable);

void BM_GetByConstant(benchmark::State& state) {
    conf_handle* h = filled_handle();
    std::vector<int32_t> ints;
    for (int f = 0; f < kFields; ++f) {
        // Collected beforehand so that the timed loop does nothing but the lookup and an index
        // step; the modulo wraps i back to the first int field.
        if (Table::type_of(f) == CF_TYPE_INT) ints.push_back(f);
    }
    int32_t value = 0;
    size_t i = 0;
    for (auto _ : state) {
        if (!conf_get_int_field_by_const(h, ints[i++ % ints.size()], &value))
            state.SkipWithError("get failed");
        benchmark::DoNotOptimize(value);
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_GetByConstant);

std::string bench_file() {
    static const std::string& name =
        *new std::string("/tmp/conf_bench_" + std::to_string(getpid()) + ".cf");
    return name;
}

void BM_WriteFile(benchmark::State& state) {
    conf_handle* h = filled_handle();
    conf_set_lock_use_on_handle(h, 1);
    for (auto _ : state) {
        if (!conf_write(h, bench_file().c_str())) state.SkipWithError("write failed");
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_WriteFile);

void BM_ReadFile(benchmark::State& state) {
    conf_handle* writer = filled_handle();
    // Writes its own input, so this benchmark also works when it is selected alone.
    conf_write(writer, bench_file().c_str());
    conf_free_handle(&writer);
    conf_handle* h = bound_handle();
    conf_set_lock_use_on_handle(h, 1);
    for (auto _ : state) {
        if (!conf_read_file_to_handle(h, bench_file().c_str())) state.SkipWithError("read failed");
    }
    conf_free_handle(&h);
    unlink(bench_file().c_str());
    unlink((bench_file() + ".lock").c_str());
}
BENCHMARK(BM_ReadFile);

}  // namespace
