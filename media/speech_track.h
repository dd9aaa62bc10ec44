// SPDX-License-Identifier: GPL-3.0-or-later
// When someone speaks in a film, per 10 ms frame.
#pragma once

#include <cstdint>
#include <vector>

namespace media {

struct SpeechTrack {
    std::vector<std::uint8_t> frames; // one per 10 ms from time 0: 1 where someone speaks
    double durationMs = 0;
};

} // namespace media
