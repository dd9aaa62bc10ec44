// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving a film of 1,000,000 lines, against a plain copy of the same file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "files/loading.h"
#include "files/saving.h"
#include "film.h"
#include "peak_memory.h"

namespace {

// Puts a generated film on disk and times three ways to make a second file from it: through
// standard streams, by the file system's own copy, and through the file layer's read and write.
// The benchmarks get their source from Film, whose two files are made once and then shared. Both
// copies and saves go to one target beside the source, so later iterations overwrite it.
constexpr std::size_t kLines = 1'000'000;

// The film as a file, written line by line so that the benchmark itself stays small.
class FilmFile {
public:
    explicit FilmFile(bool windows1252) {
        m_path = m_dir.filePath(QStringLiteral("film.srt")).toStdString();
        bench::WriteFilm(m_path, kLines,
                         windows1252 ? bench::FileBytes::Windows1252 : bench::FileBytes::Utf8);
    }
    QString path() const { return QString::fromStdString(m_path); }
    std::string nativePath() const { return m_path; }
    QString target() const { return m_dir.filePath(QStringLiteral("saved.srt")); }

private:
    QTemporaryDir m_dir;
    std::string m_path;
};

// Both statics are built on the first call, whichever encoding it asks for, so the generation
// happens before that benchmark's timed loop. The files last until the program ends, when
// QTemporaryDir removes its directory.
const FilmFile& Film(bool windows1252) {
    static const FilmFile utf8(false);
    static const FilmFile cp1252(true);
    return windows1252 ? cp1252 : utf8;
}

void BM_StreamCopy(benchmark::State& state) {
    const FilmFile& film = Film(state.range(0) != 0);
    const std::string target = film.target().toStdString();
    for (auto _ : state) {
        std::ifstream in(film.nativePath(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // inside the timed iteration.
        std::ofstream(target, std::ios::binary) << bytes;
    }
}

void BM_CopyFile(benchmark::State& state) {
    const FilmFile& film = Film(state.range(0) != 0);
    const std::string target = film.target().toStdString();
    for (auto _ : state) {
        // From the second iteration the target exists, and without this option copy_file would
        // fail.
        std::filesystem::copy_file(film.nativePath(), target,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

void BM_LoadAndSave(benchmark::State& state) {
    const FilmFile& film = Film(state.range(0) != 0);
    for (auto _ : state) {
        const auto read = files::ReadTextFile(film.path());
        // Throws std::bad_variant_access if the load gave an error instead of a file.
        const auto& file = std::get<files::TextFile>(read);
        if (std::holds_alternative<files::FileError>(
                files::WriteTextFile(file.document, film.target()))) {
            state.SkipWithError("save failed");
        }
    }
    const double size = static_cast<double>(std::filesystem::file_size(film.nativePath()));
    // Measured after the timed loop and for a load alone, so the save adds nothing to the figure.
    const long peak = bench::PeakGrowth([&film] {
        const auto read = files::ReadTextFile(film.path());
        benchmark::DoNotOptimize(read);
    });
    state.counters["file MB"] = size / 1e6;
    state.counters["load peak MB"] = static_cast<double>(peak) / 1e6;
    // Reported beside the peak for comparison, not enforced: a 30 MB file gives 3 * 30 + 10 = 100
    // MB.
    state.counters["limit MB"] = (3 * size + 10e6) / 1e6;
}

} // namespace

// Argument: 0 for UTF-8, 1 for Windows-1252.
BENCHMARK(BM_StreamCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
