// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration pass over documents of film shape, one thread.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// A film whose share of cues with "?" or "!" is that of the corpus films (a third: 30-38% of
// their cues), seven cues in twenty; three of the seven lack their opening marks. The other
// cues end in periods and ellipses, and some sentences run on into the next cue, as in a film.
document::Document CorpusShareDocument(std::size_t lineCount) {
    static const std::vector<std::vector<std::string_view>> cues = {
        {"Mi padre dec\u00EDa que hay que esperar", "al invierno, pero no tanto."},
        {"Mira. Ah\u00ED viene Teresa."},
        {"\u00BFY por qu\u00E9 tengo que quedarme", "con alguien a quien no conozco?"},
        {"Soy Mart\u00EDn..."},
        {"<i>Todo empez\u00F3 una noche", "de tormenta en el puerto...</i>"},
        {"...y nadie volvi\u00F3 a verlo."},
        {"Necesito m\u00E1s tiempo! Ahora!"},
        {"- Buenas noches.", "- Buenas noches, se\u00F1ora."},
        {"No lo har\u00E1n, hijo."},
        {"Crees que somos tontos?"},
        {"Claro. Claro que s\u00ED."},
        {"<i>Cuando vuelvas a casa", "no te olvides de m\u00ED.</i>"},
        {"- \u00A1Cierren la puerta!", "- \u00A1Pablo, no!"},
        {"Las llaves, s\u00ED."},
        {"...en el verano de aquel a\u00F1o, el barco", "lleg\u00F3 a la costa..."},
        {"<i>Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?</i>"},
        {"O por el dinero."},
        {"  Pero yo no quiero ir all\u00ED contigo!"},
        {"Te lo dije mil veces,", "pero nunca me escuchas."},
        {"\u00A1Vamos!"},
    };
    std::string text;
    std::size_t count = 0;
    const auto put = [&](std::string_view line) {
        if (count++ < lineCount) {
            text.append(line).append("\r\n");
        }
    };
    for (std::size_t cue = 1; count < lineCount; ++cue) {
        put(std::to_string(cue));
        put(bench::FilmTimingLine(cue));
        for (const std::string_view line : cues[cue % cues.size()]) {
            put(line);
        }
        put("");
    }
    return document::Document(std::move(text), document::Encoding::Utf8);
}

// The same pass over the film of the corpus share: the figure to compare with the one above.
void BM_CalibrateCorpusShare(benchmark::State& state) {
    const auto document = CorpusShareDocument(static_cast<std::size_t>(state.range(0)));
    const bool addMarks = state.range(1) != 0;
    const std::array<std::string, 4> boxes = {"00", "00", "04", "500"};
    for (auto _ : state) {
        auto result = timing::Calibrate(document, boxes, addMarks);
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                       static_cast<double>(document.size()),
                                                   benchmark::Counter::kIsRate);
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
BENCHMARK(BM_CalibrateCorpusShare)
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 0})
    ->Unit(benchmark::kMillisecond);
