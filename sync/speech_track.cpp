// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_track.h"

#include <algorithm>

namespace syncing {

SpeechTrack::SpeechTrack(std::span<const std::uint8_t> speech) : m_prefix(speech.size() + 1, 0) {
    // Against the share of speech around each frame rather than the film's, so that a long
    // stretch of music or of dense talk favours no placement over another.
    std::vector<std::size_t> count(speech.size() + 1, 0);
    for (std::size_t f = 0; f < speech.size(); ++f) {
        count[f + 1] = count[f] + (speech[f] != 0 ? 1 : 0);
    }
    m_speechFrames = count.back();
    const std::size_t n = speech.size();
    for (std::size_t f = 0; f < n; ++f) {
        const std::size_t first = f > kAroundFrames ? f - kAroundFrames : 0;
        const std::size_t end = std::min(n, f + kAroundFrames + 1);
        const double around =
            static_cast<double>(count[end] - count[first]) / static_cast<double>(end - first);
        m_prefix[f + 1] = m_prefix[f] + ((speech[f] != 0 ? 1.0 : 0.0) - around);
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
