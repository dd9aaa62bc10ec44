// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_onsets.h"

#include <algorithm>
#include <cmath>

#include "sync/coverage_frames.h"
#include "sync/offset_grid.h"

namespace syncing {

namespace {

// How far a cue's lead may stray from the usual one and still count, less the further it
// strays: a subtitler's lead varies from cue to cue by about this much.
constexpr double kToleranceMs = 100;
// Then each cue's lead is taken from the onset nearest to where the offset puts its voice,
// within this reach, and the offset moves by the median difference until it settles: the
// middle of the leads rather than any one peak among them.
constexpr double kSettleReachMs = 150;
constexpr int kSettleSteps = 8;
// At least this share of the cues must agree on the offset (a cue that starts inside
// continuous speech, or on a voice the detector missed, agrees with nothing).
constexpr double kMinAgreeing = 0.15;
constexpr double kMinAgreeingCues = 3;

} // namespace

SpeechOnsets::SpeechOnsets(std::span<const std::uint8_t> speech, double leadMs) : m_leadMs(leadMs) {
    for (std::size_t f = 0; f < speech.size(); ++f) {
        if (speech[f] != 0 && (f == 0 || speech[f - 1] == 0)) {
            m_times.push_back(static_cast<double>(f) * kFrameMs);
        }
    }
}

std::optional<double> SpeechOnsets::offsetNear(std::span<const timing::CueTime> cues, double rate,
                                               double near) const {
    const double needed =
        std::max(kMinAgreeingCues, kMinAgreeing * static_cast<double>(cues.size()));
    auto offset = mostVoted(cues, rate, near, needed);
    if (!offset) {
        return std::nullopt;
    }
    std::vector<double> differences;
    for (int step = 0; step < kSettleSteps; ++step) {
        differences.clear();
        for (const auto& cue : cues) {
            if (const auto difference =
                    nearest(cue.start * rate + *offset + m_leadMs, kSettleReachMs)) {
                differences.push_back(*difference);
            }
        }
        if (static_cast<double>(differences.size()) < needed) {
            break;
        }
        const auto middle =
            differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
        std::nth_element(differences.begin(), middle, differences.end());
        *offset += *middle;
        if (std::abs(*middle) < 1) {
            break;
        }
    }
    return offset;
}

std::optional<double> SpeechOnsets::mostVoted(std::span<const timing::CueTime> cues, double rate,
                                              double near, double needed) const {
    const OffsetGrid grid = OffsetGrid::Around(near, kReachMs, kFrameMs);
    const double last = grid.at(grid.count - 1);
    std::vector<double> votes(grid.count, 0.0);
    std::vector<double> vote(grid.count);
    for (const auto& cue : cues) {
        const double voice = cue.start * rate + m_leadMs;
        const auto first =
            std::lower_bound(m_times.begin(), m_times.end(), voice + grid.first - kToleranceMs);
        const auto end = std::upper_bound(first, m_times.end(), voice + last + kToleranceMs);
        if (first == end) {
            continue;
        }
        std::fill(vote.begin(), vote.end(), 0.0);
        for (auto onset = first; onset != end; ++onset) {
            // The offset that would put this onset exactly leadMs after the cue's start, and
            // the grid's offsets within tolerance of it.
            const double exact = *onset - voice;
            const auto from = static_cast<std::size_t>(
                std::max(0.0, std::ceil((exact - kToleranceMs - grid.first) / grid.step)));
            for (std::size_t k = from; k < grid.count && grid.at(k) < exact + kToleranceMs; ++k) {
                vote[k] = std::max(vote[k], 1 - std::abs(grid.at(k) - exact) / kToleranceMs);
            }
        }
        for (std::size_t k = 0; k < grid.count; ++k) {
            votes[k] += vote[k];
        }
    }
    const auto best = std::max_element(votes.begin(), votes.end());
    if (*best < needed) {
        return std::nullopt;
    }
    return grid.at(static_cast<std::size_t>(best - votes.begin()));
}

std::optional<double> SpeechOnsets::nearest(double time, double reach) const {
    const auto after = std::lower_bound(m_times.begin(), m_times.end(), time);
    std::optional<double> best;
    if (after != m_times.end() && *after - time <= reach) {
        best = *after - time;
    }
    if (after != m_times.begin() && time - *(after - 1) <= std::min(reach, best.value_or(reach))) {
        best = *(after - 1) - time;
    }
    return best;
}

} // namespace syncing
