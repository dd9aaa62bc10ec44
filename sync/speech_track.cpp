// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_track.h"

#include <algorithm>

namespace syncing {

SpeechTrack::SpeechTrack(std::span<const std::uint8_t> speech) : m_prefix(speech.size() + 1, 0) {
    // Against the share of speech around each frame rather than the film's, so that a long
    // stretch of music or of dense talk favours no placement over another.
    const std::size_t n = speech.size();
    const auto spoken = [&](std::size_t f) { return speech[f] != 0 ? std::size_t{1} : 0; };
    // The speech frames of [first, end), the frames around the current one, as they slide.
    std::size_t first = 0;
    std::size_t end = std::min(n, kAroundFrames);
    std::size_t around = 0;
    for (std::size_t f = 0; f < end; ++f) {
        around += spoken(f);
    }
    for (std::size_t f = 0; f < n; ++f) {
        if (end < n && end <= f + kAroundFrames) {
            around += spoken(end++);
        }
        if (first + kAroundFrames < f) {
            around -= spoken(first++);
        }
        m_speechFrames += spoken(f);
        const double share = static_cast<double>(around) / static_cast<double>(end - first);
        m_prefix[f + 1] = m_prefix[f] + (static_cast<double>(spoken(f)) - share);
    }
}

std::vector<double> SpeechTrack::bins(std::size_t binFrames) const {
    std::vector<double> result((frames() + binFrames - 1) / binFrames);
    for (std::size_t b = 0; b < result.size(); ++b) {
        const auto first = static_cast<std::ptrdiff_t>(b * binFrames);
        result[b] = frameScore(first, first + static_cast<std::ptrdiff_t>(binFrames));
    }
    return result;
}

} // namespace syncing
