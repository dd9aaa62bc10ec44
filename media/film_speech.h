// SPDX-License-Identifier: GPL-3.0-or-later
// When someone speaks in one sound track of a film, per 10 ms frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct FilmSpeech {
    // One per 10 ms from frame firstFrame on: 1 where someone speaks. The frames before it
    // (the film's time before its sound starts) are silent and not stored.
    std::vector<std::uint8_t> frames;
    std::int64_t firstFrame = 0;
    double durationMs = 0; // from the film's time 0
    int track = 0;         // among the film's audio tracks, from 1; 0 where no film was read
    std::string language;  // the track's tag ("eng"), or empty
};

} // namespace media
