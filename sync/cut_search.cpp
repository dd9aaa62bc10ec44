// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/cut_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace syncing {

namespace {

// The score of frames [0, f) for every frame f that some cue's start or end reaches at some
// offset of a grid, one row per remainder of f - low by the stride: each cue then reads two
// runs of consecutive values.
class GridTable {
public:
    GridTable(const SpeechTrack& track, std::span<const timing::CueTime> cues, double rate,
              const OffsetGrid& grid)
        : m_stride(grid.stride()), m_frames(cues.size()) {
        std::ptrdiff_t high = 0;
        for (std::size_t i = 0; i < cues.size(); ++i) {
            m_frames[i] = FramesAt(cues[i], rate, grid.first);
            m_low = i == 0 ? m_frames[i].start : std::min(m_low, m_frames[i].start);
            high = std::max(high, m_frames[i].end);
        }
        m_width = static_cast<std::size_t>((high - m_low) / m_stride) + grid.count + 1;
        m_upTo.resize(static_cast<std::size_t>(m_stride) * m_width);
        for (std::ptrdiff_t r = 0; r < m_stride; ++r) {
            double* row = m_upTo.data() + static_cast<std::size_t>(r) * m_width;
            for (std::size_t j = 0; j < m_width; ++j) {
                row[j] = track.frameScore(0, m_low + r + m_stride * static_cast<std::ptrdiff_t>(j));
            }
        }
    }

    // Cue i's start and end at the grid's offsets, one after another.
    const double* starts(std::size_t i) const { return runAt(m_frames[i].start); }
    const double* ends(std::size_t i) const { return runAt(m_frames[i].end); }

private:
    const double* runAt(std::ptrdiff_t frame) const {
        const std::ptrdiff_t from = frame - m_low;
        return m_upTo.data() + static_cast<std::size_t>(from % m_stride) * m_width +
               static_cast<std::size_t>(from / m_stride);
    }

    std::ptrdiff_t m_stride;
    std::vector<CueFrames> m_frames;
    std::ptrdiff_t m_low = 0;
    std::size_t m_width = 0;
    std::vector<double> m_upTo;
};

// How far around where the search put it a cut may move.
constexpr std::size_t kPauseReachCues = 15;
// Places that fall behind the best by less than this many average cues' coverage times the
// square root of the cues between them count as as good; a cue that goes up just before a
// voice starts is worth this share of one.
constexpr double kTieCues = 0.5;
constexpr double kStartWorth = 0.3;

// Where music or sung lines keep speech frames in every gap, the cues' coverage tells one side
// of a cut from the other poorly, and the search puts it anywhere among them: the cues that a
// removed scene brought next to others cover that scene's music about as well. The starts of
// voices still tell: each place is judged by its cues' coverage and by how many of them, on
// the side of it they are on, go up just before a voice starts. Among the places that this
// tells apart from the best no more than chance would, the cut of a scene or an advert break
// lies at the longest pause before a cue.
void PlaceCuts(const SpeechTrack& track, const SpeechOnsets& onsets,
               std::span<const timing::CueTime> cues, double rate, std::vector<double>& offsets) {
    const std::size_t n = cues.size();
    double frames = 0;
    for (const auto& cue : cues) {
        frames += (cue.end - cue.start) * rate / kFrameMs;
    }
    const double meanCue = frames / static_cast<double>(n);
    std::vector<double> endBefore(n, cues.front().start);
    for (std::size_t i = 1; i < n; ++i) {
        endBefore[i] = std::max(endBefore[i - 1], cues[i - 1].end);
    }
    const auto score = [&](std::size_t i, double offset) {
        return track.score(cues[i].start * rate + offset, cues[i].end * rate + offset);
    };
    const auto voiced = [&](std::size_t i, double offset) {
        return onsets.startsAfter(cues[i].start * rate + offset) ? 1 : 0;
    };
    std::size_t previous = 0;
    for (std::size_t cut = 1; cut < n; ++cut) {
        if (offsets[cut] == offsets[cut - 1]) {
            continue;
        }
        std::size_t next = cut + 1;
        while (next < n && offsets[next] == offsets[cut]) {
            ++next;
        }
        // The cut may go to any cue in (previous, next), within reach.
        const std::size_t from =
            std::max(previous + 1, cut > kPauseReachCues ? cut - kPauseReachCues : 1);
        const std::size_t to = std::min(next - 1, cut + kPauseReachCues);
        // Each side's offset to the starts of its voices, from the whole run on that side.
        const double before =
            onsets.offsetNear(cues.subspan(previous, cut - previous), rate, offsets[cut - 1])
                .value_or(offsets[cut - 1]);
        const double after = onsets.offsetNear(cues.subspan(cut, next - cut), rate, offsets[cut])
                                 .value_or(offsets[cut]);
        // [j - from]: the cues of [from, to) with the cut before cue j.
        std::vector<double> total(to - from + 1, 0.0);
        std::vector<int> starts(to - from + 1, 0);
        for (std::size_t j = from; j <= to; ++j) {
            for (std::size_t i = from; i < to; ++i) {
                total[j - from] += score(i, i < j ? offsets[cut - 1] : offsets[cut]);
                starts[j - from] += voiced(i, i < j ? before : after);
            }
        }
        // How far each place falls behind the best, in average cues: by its cues' coverage,
        // and by the starts of voices, each worth a share of a cue.
        const double bestTotal = *std::max_element(total.begin(), total.end());
        const int mostStarts = *std::max_element(starts.begin(), starts.end());
        const auto behind = [&](std::size_t j) {
            return (bestTotal - total[j - from]) / meanCue +
                   kStartWorth * (mostStarts - starts[j - from]);
        };
        std::size_t chosen = from;
        for (std::size_t j = from; j <= to; ++j) {
            if (behind(j) < behind(chosen)) {
                chosen = j;
            }
        }
        const auto pause = [&](std::size_t j) { return cues[j].start - endBefore[j]; };
        // A place counts as as good when the cues between it and the best one favour the best
        // by no more than chance would: their evidence adds up as a random walk does.
        const std::size_t best = chosen;
        for (std::size_t j = from; j <= to; ++j) {
            const double between = std::abs(static_cast<double>(j) - static_cast<double>(best));
            if (behind(j) <= behind(best) + kTieCues * std::sqrt(between) &&
                pause(j) > pause(chosen)) {
                chosen = j;
            }
        }
        const double beforeOffset = offsets[cut - 1];
        const double afterOffset = offsets[cut];
        for (std::size_t i = std::min(chosen, cut); i < std::max(chosen, cut); ++i) {
            offsets[i] = i < chosen ? beforeOffset : afterOffset;
        }
        previous = chosen;
        cut = next - 1;
    }
}

} // namespace

Cuts FindCuts(const SpeechTrack& track, const SpeechOnsets& onsets,
              std::span<const timing::CueTime> cues, double rate, std::span<const OffsetGrid> grids,
              double penalty) {
    const std::size_t n = cues.size();
    // The grids' offsets one after another: offset k of all is offset k - base[g] of grid g.
    std::vector<GridTable> tables;
    std::vector<std::size_t> base;
    std::size_t count = 0;
    for (const OffsetGrid& grid : grids) {
        tables.emplace_back(track, cues, rate, grid);
        base.push_back(count);
        count += grid.count;
    }
    // best[k]: the best total of the cues so far with the last one at offset k.
    std::vector<double> best(count, 0.0);
    // jumped[i * count + k]: cue i at offset k came after a split from the best of cue i - 1.
    std::vector<std::uint8_t> jumped(n * count, 0);
    std::vector<std::size_t> rowBest(n, 0);
    double previousMax = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double jump = i > 0 ? previousMax - penalty : -1e300;
        // Without a branch, and the row's best over lanes that do not wait on one another.
        constexpr std::size_t kLanes = 8;
        std::array<double, kLanes> lanes;
        lanes.fill(-1e300);
        for (std::size_t g = 0; g < grids.size(); ++g) {
            const double* starts = tables[g].starts(i);
            const double* ends = tables[g].ends(i);
            double* gridBest = best.data() + base[g];
            std::uint8_t* row = jumped.data() + i * count + base[g];
            const auto step = [&](std::size_t k, double& lane) {
                const bool split = jump > gridBest[k];
                row[k] = split ? 1 : 0;
                gridBest[k] = ends[k] - starts[k] + (split ? jump : gridBest[k]);
                lane = std::max(lane, gridBest[k]);
            };
            const std::size_t size = grids[g].count;
            std::size_t k = 0;
            for (; k + kLanes <= size; k += kLanes) {
                for (std::size_t lane = 0; lane < kLanes; ++lane) {
                    step(k + lane, lanes[lane]);
                }
            }
            for (; k < size; ++k) {
                step(k, lanes[0]);
            }
        }
        const double rowMax = *std::max_element(lanes.begin(), lanes.end());
        rowBest[i] =
            static_cast<std::size_t>(std::find(best.begin(), best.end(), rowMax) - best.begin());
        previousMax = rowMax;
    }
    // Back from the best end, one offset per cue.
    std::vector<std::size_t> offsetOf(n);
    std::vector<double> offsetMs(n);
    std::size_t k = rowBest[n - 1];
    for (std::size_t i = n; i-- > 0;) {
        offsetOf[i] = k;
        if (i > 0 && jumped[i * count + k] != 0) {
            k = rowBest[i - 1];
        }
    }
    const auto offsetAt = [&](std::size_t all) {
        std::size_t g = grids.size() - 1;
        while (base[g] > all) {
            --g;
        }
        return grids[g].at(all - base[g]);
    };
    for (std::size_t i = 0; i < n; ++i) {
        offsetMs[i] = offsetAt(offsetOf[i]);
    }
    PlaceCuts(track, onsets, cues, rate, offsetMs);
    Cuts cuts;
    cuts.objective = previousMax;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || offsetMs[i] != offsetMs[i - 1]) {
            cuts.segments.push_back({i, offsetMs[i]});
        }
    }
    return cuts;
}

} // namespace syncing
