// SPDX-License-Identifier: GPL-3.0-or-later
// Subtitles and the speech frames a detector would give for the film they belong to, for the
// alignment's tests and bench.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "timing/cue_times.h"

namespace synthetic {

using Cues = std::vector<timing::CueTime>;

// Dialogue of forty minutes (or as long as asked): cues of 1-4 s, 0.3-6 s apart, from 5 s on.
Cues Dialogue(unsigned seed, double lengthMs = 40 * 60'000.0);

// The cues of a film of ../shared/corpus/ by its file name.
Cues CorpusCues(const std::string& name);

struct Noise {
    double falseShare;   // of all frames, bursts of speech where nobody speaks
    double musicShare;   // of the film under music that the detector half takes for speech
    double musicDensity; // of speech frames within the music
    double lostShare;    // of the spoken frames the detector misses, in dropouts
};

constexpr Noise kRealistic{0.07, 0.10, 0.5, 0.05};
constexpr Noise kLoudMusic{0.15, 0.35, 0.7, 0.25};

// How long after its cue's start a voice begins, as the detector marks it: drawn for each cue.
struct Lead {
    double fromMs = 50;
    double toMs = 300;
};

// What a speech detector would say of the film whose correct cues are these: the words a
// little after each cue starts and before it ends, dropouts, music, a few words no cue covers
// and false alarms; a minute of film after the last cue.
std::vector<std::uint8_t> SpeechFrames(const Cues& truth, const Noise& noise, std::mt19937& random,
                                       Lead lead = {});

} // namespace synthetic
