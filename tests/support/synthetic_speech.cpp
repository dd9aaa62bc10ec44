// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/synthetic_speech.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "document/document.h"
#include "sync/coverage_frames.h"

namespace synthetic {

// Makes up cue lists, reads real ones, and turns correct cues into the 0/1 frames a speech
// detector might give. Dialogue seeds its own generator, while SpeechFrames advances the caller's,
// so adding or reordering a draw changes the frames and what the caller draws next. SpeechFrames
// paints in layers, each able to overwrite the ones before.
Cues Dialogue(unsigned seed, double lengthMs) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> length(1000, 4000);
    std::uniform_real_distribution<double> gap(300, 6000);
    Cues cues;
    // Only a cue's start is checked against lengthMs, so the last cue may end up to 4 s past it.
    for (double t = 5000; t < lengthMs;) {
        const double end = t + length(random);
        cues.push_back({t, end, cues.size()});
        t = end + gap(random);
    }
    return cues;
}

Cues CorpusCues(const std::string& name) {
    std::ifstream in(std::string(VARNOLI_CORPUS_DIR) + "/" + name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Timing lines are ASCII: the film's own encoding does not matter to them.
    return timing::ReadCueTimes(document::Document(text, document::Encoding::Utf8));
}

std::vector<std::uint8_t> SpeechFrames(const Cues& truth, const Noise& noise, std::mt19937& random,
                                       Lead lead) {
    using Uniform = std::uniform_real_distribution<double>;
    double lastEnd = 0;
    for (const auto& cue : truth) {
        lastEnd = std::max(lastEnd, cue.end);
    }
    const auto frames = static_cast<std::size_t>((lastEnd + 60'000) / syncing::kFrameMs);
    std::vector<std::uint8_t> speech(frames, 0);
    const auto set = [&](double fromMs, double toMs, std::uint8_t value) {
        // Signed frame numbers let a span begin before time 0; frames outside the film are
        // dropped. The end frame is left out.
        for (auto f = static_cast<std::ptrdiff_t>(fromMs / syncing::kFrameMs);
             f < static_cast<std::ptrdiff_t>(toMs / syncing::kFrameMs); ++f) {
            if (f >= 0 && static_cast<std::size_t>(f) < frames) {
                speech[static_cast<std::size_t>(f)] = value;
            }
        }
    };
    const double filmMs = static_cast<double>(frames) * syncing::kFrameMs;
    // Music beds: stretches of 20-60 s.
    for (double covered = 0; covered < noise.musicShare * filmMs;) {
        const double length = Uniform(20'000, 60'000)(random);
        // The minute added after the last cue leaves room for the longest bed, so this upper bound
        // stays above zero.
        const double from = Uniform(0, filmMs - length)(random);
        for (double t = from; t < from + length; t += 200) {
            if (Uniform(0, 1)(random) < noise.musicDensity) {
                set(t, t + 200, 1);
            }
        }
        // Beds may overlap yet count in full, so the real share can be lower.
        covered += length;
    }
    // The spoken words: later than the cue's start, earlier than its end.
    double spoken = 0;
    for (const auto& cue : truth) {
        const double from = cue.start + Uniform(lead.fromMs, lead.toMs)(random);
        const double to = cue.end - Uniform(100, 400)(random);
        // With a lead of 250 ms and a tail of 350 ms, a 500 ms cue has no voice left and adds
        // nothing to spoken.
        if (to > from) {
            set(from, to, 1);
            spoken += to - from;
        }
    }
    // Without cues spoken is 0, so truth.size() - 1 is not reached. Dropouts come before the false
    // alarms, which they therefore cannot erase.
    for (double lost = 0; lost < noise.lostShare * spoken;) {
        const auto& cue =
            truth[std::uniform_int_distribution<std::size_t>(0, truth.size() - 1)(random)];
        const double length = Uniform(50, 300)(random);
        const double from = Uniform(cue.start, cue.end)(random);
        set(from, from + length, 0);
        lost += length;
    }
    // A few words that no cue covers, and false alarms.
    for (int word = 0; word < 30; ++word) {
        const double from = Uniform(0, filmMs)(random);
        set(from, from + Uniform(300, 1000)(random), 1);
    }
    // At a share of 0.07, a film of 41 minutes gets bursts until they add up to 172.2 s, including
    // those that land on speech.
    for (double alarms = 0; alarms < noise.falseShare * filmMs;) {
        const double length = Uniform(50, 500)(random);
        const double from = Uniform(0, filmMs)(random);
        set(from, from + length, 1);
        alarms += length;
    }
    return speech;
}

} // namespace synthetic
