// SPDX-License-Identifier: GPL-3.0-or-later
// When someone speaks in a film, per 10 ms frame.
#pragma once

#include <cstdint>
#include <vector>

namespace media {

struct FilmSpeech {
    // One per 10 ms from frame firstFrame on: 1 where someone speaks. The frames before it
    // (the film's time before its sound starts) are silent and not stored.
    std::vector<std::uint8_t> frames;
    std::int64_t firstFrame = 0;
    double durationMs = 0; // from the film's time 0
};

} // namespace media
