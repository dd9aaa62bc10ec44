// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration pass over documents of film shape, one thread.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "film.h"
#include "timing/calibration.h"

namespace {

// Argument 1: the lines; argument 2: 1 with the opening marks (the film reads as Spanish and
// four of its five dialogue lines end in "!" or "?"), 0 without.
void BM_Calibrate(benchmark::State& state) {
    const auto document = bench::FilmDocument(static_cast<std::size_t>(state.range(0)));
    const bool addMarks = state.range(1) != 0;
    const std::array<std::string, 4> boxes = {"00", "00", "04", "500"};
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::AllocationCount();
        auto result = timing::Calibrate(document, boxes, addMarks);
        allocations += bench::AllocationCount() - before;
        benchmark::DoNotOptimize(result);
    }
    const auto lines =
        static_cast<double>(state.iterations()) * static_cast<double>(document.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(lines));
    state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["allocs/line"] = static_cast<double>(allocations) / lines;
}

// The floor under any pass that makes a new document: copying the old one line by line.
void BM_CopyDocument(benchmark::State& state) {
    const auto document = bench::GenerateFilm(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> copy;
        copy.reserve(document.size());
        for (const auto& line : document) {
            copy.push_back(line);
        }
        benchmark::DoNotOptimize(copy);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                       static_cast<double>(document.size()),
                                                   benchmark::Counter::kIsRate);
}

// Argument 1: a shape of pathological text, argument 2: the bytes of the one long line made of
// it; the time must grow in proportion to the length.
void BM_CalibrateLongLine(benchmark::State& state) {
    static const char* const shapes[] = {
        "- a!", "a, ", "Sr. ", "\"...a", "<i", "Oye,x", "{\\a", "?a", "\u00BFa ", "a...",
    };
    const std::string_view shape = shapes[state.range(0)];
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(1))) {
        line += shape;
    }
    const document::Document document("1\n00:00:01,000 --> 00:00:02,000\n" + line,
                                      document::Encoding::Utf8);
    const std::array<std::string, 4> boxes = {"00", "00", "04", "500"};
    for (auto _ : state) {
        auto result = timing::Calibrate(document, boxes, true);
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(std::string(shape));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

} // namespace

BENCHMARK(BM_CalibrateLongLine)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {1'000'000, 10'000'000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDocument)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calibrate)
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 0})
    ->Unit(benchmark::kMillisecond);
