// SPDX-License-Identifier: GPL-3.0-or-later
// A film's band levels as the detector measures them, kept in a file, and the detector's frames
// decided from such a file: the decision tried again in a second instead of a decode.
//   speech_bands FILE BANDS          (kBands bytes a frame from the film's time 0)
//   speech_bands --decide BANDS OUT  (a line of 0 and 1, one per 10 ms)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "media/mono_sound.h"
#include "sync/speech_detector.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--decide") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<syncing::FrameBands> bands(bytes.size() / syncing::kBands);
        std::memcpy(bands.data(), bytes.data(), bands.size() * syncing::kBands);
        const auto start = std::chrono::steady_clock::now();
        const auto frames = syncing::DecideSpeech(bands);
        std::fprintf(
            stderr, "%zu frames decided in %.3f s\n", frames.size(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::ofstream out(argv[3]);
        for (const auto f : frames) {
            out.put(f ? '1' : '0');
        }
        out.put('\n');
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: speech_bands FILE BANDS | speech_bands --decide BANDS OUT\n");
        return 64;
    }
    auto decoded = media::DecodeMono(argv[1], {}, {}, {});
    if (auto* error = std::get_if<media::MediaError>(&decoded)) {
        std::fprintf(stderr, "speech_bands: %s\n", error->detail.c_str());
        return 1;
    }
    const auto& sound = std::get<media::MonoSound>(decoded);
    const std::int64_t total = sound.lead + static_cast<std::int64_t>(sound.size());
    const std::int64_t count = (total + syncing::kFrameSamples - 1) / syncing::kFrameSamples;
    syncing::BandMeter meter;
    std::vector<float> window(syncing::kWindowSamples);
    std::ofstream out(argv[2], std::ios::binary);
    for (std::int64_t f = 0; f < count; ++f) {
        sound.copy(syncing::WindowStart(f), window);
        const auto bands = meter.measure(window);
        out.write(reinterpret_cast<const char*>(bands.data()), syncing::kBands);
    }
    return 0;
}
