// SPDX-License-Identifier: MIT
// The cost of each stage of a run.
#include <cmath>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "output/dump.h"
#include "output/sparse_include.h"
#include "output/outputs.h"
#include "run.h"
#include "tables/tables.h"
#include "whole_rows.h"

namespace {

// One set's 29 computed rows, kept for the writers' benchmarks.
table_row mantissas[computed_rows], exponents[computed_rows];

void evaluate_one_set(benchmark::State& state)
{
    for (auto _ : state) {
        for (int r = 0; r < computed_rows; ++r)
            evaluate_row(scale_tpb, r, mantissas[r], exponents[r]);
        benchmark::DoNotOptimize(mantissas);
    }
    state.SetItemsProcessed(state.iterations() * computed_rows * table_columns);
}
BENCHMARK(evaluate_one_set)->Unit(benchmark::kMillisecond);

// One call of the normaliser on a value of each class.
void normalize(benchmark::State& state, double u)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(u);
        benchmark::DoNotOptimize(normalize_entry(u));
    }
}
BENCHMARK_CAPTURE(normalize, large, 1e6);
BENCHMARK_CAPTURE(normalize, normal, scale_tpb);
BENCHMARK_CAPTURE(normalize, limit_reached, std::ldexp(1000.0, -32));
BENCHMARK_CAPTURE(normalize, zero, 0.0);
BENCHMARK_CAPTURE(normalize, overflow, 1e12);

// Writing into a scratch directory; each file is moved into place.
struct scratch_dir {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("dsp_bench_" + std::to_string(getpid()));
    scratch_dir()
    {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~scratch_dir()
    {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

// One include file, row by row, as the run writes it, moved into place.
void write_include(benchmark::State& state, include_kind kind)
{
    scratch_dir scratch;
    for (int r = 0; r < computed_rows; ++r)
        evaluate_row(scale_tpb, r, mantissas[r], exponents[r]);
    table_row* rows = kind == include_kind::mantissa ? mantissas : exponents;
    for (auto _ : state) {
        const int output = begin_output("t.inc");
        bool ok = output >= 0 && write_include_opening(output, "init_t", kind, layout::int_arrays);
        for (int r = 0; ok && r < computed_rows; ++r)
            ok = write_include_line(output, rows[r], {0, table_columns},
                                    find_stretch(rows[r], {0, table_columns}, kind), kind, layout::int_arrays);
        if (!ok || !write_include_closing(output) || !end_output(output) || !commit_outputs())
            state.SkipWithError("write failed");
    }
}
BENCHMARK_CAPTURE(write_include, mantissa, include_kind::mantissa)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(write_include, exponent, include_kind::exponent)->Unit(benchmark::kMicrosecond);

// One dump, 33 rows, moved into place.
void write_whole_dump(benchmark::State& state)
{
    scratch_dir scratch;
    dump_row rows[table_rows];
    for (int r = 0; r < table_rows; ++r) {
        const table_row& row = mantissas[r % computed_rows];
        rows[r] = {0, {table_columns / 4, table_columns / 2}, row + table_columns / 4, saturated_mantissa};
    }
    for (auto _ : state) {
        const int output = begin_output("t0.dmp");
        const bool ok = output >= 0 && write_dump(output, rows, table_rows);
        if (!ok || !end_output(output) || !commit_outputs())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * table_rows * table_columns * 4);
}
BENCHMARK(write_whole_dump)->Unit(benchmark::kMicrosecond);

// The whole run inside one process: both sets, all eight files, committed.
void whole_run(benchmark::State& state)
{
    scratch_dir scratch;
    declared_array arrays[table_count];
    for (auto _ : state) {
        if (!write_tables(arrays) || !commit_outputs())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(whole_run)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
