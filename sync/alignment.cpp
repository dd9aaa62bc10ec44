// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sync/cross_correlation.h"
#include "sync/cut_search.h"
#include "sync/lag_peak.h"
#include "sync/offset_grid.h"
#include "sync/parallel.h"
#include "sync/rate_fit.h"
#include "sync/speech_onsets.h"
#include "sync/speech_track.h"

namespace syncing {

namespace {

// The search over every offset works on 50 ms bins; the rest on frames.
constexpr std::size_t kBinFrames = 5;
constexpr double kBinMs = kBinFrames * kFrameMs;
// Rates outside these are no film's.
constexpr double kMinRate = 0.9;
constexpr double kMaxRate = 1.1;
constexpr std::size_t kMinSpeechFrames = 100;
// A cue that lasts longer is no line of dialogue.
constexpr double kMaxCueMs = 300'000;
// Beyond the film's length (at the fastest rate), how far apart the cues searched may start.
constexpr double kSlackMs = 600'000;
// A match this many robust standard deviations above chance is no accident: another film's
// subtitle reaches 8 at most, the right one 40 and more on a whole film, about 15 on five
// minutes of it.
constexpr double kMinConfidence = 10;
// Fewer cues than this, or a film whose lags are too few to tell chance, cannot stand out
// from chance however well they match: a clip of seconds.
constexpr std::size_t kFewCues = 12;
// A film shorter than this (an excerpt, a clip) holds too few placements of the cues for cuts
// or a free rate to stand out from chance: only an offset and a frame-rate pair are searched,
// and the match need stand only above what chance's best of that smaller search reaches.
// Another film's two minutes of subtitles reach 3.2-4.2 on a two-minute excerpt of a real
// bench film and up to 5.2 on synthetic dialogue; the right ones 5.2-7.6 and 6.5-12.6.
constexpr double kClipMs = 5 * 60'000;
constexpr double kMinClipConfidence = 5.5;
// A run of cues between cuts whose own match stands less than this many robust standard
// deviations above the run shifted at random matches no better than chance: the best of the
// cut search's thousands of offsets for a run of noise reaches about 4.
constexpr double kMinRunConfidence = 6;
// The run's chance: its score at about this many offsets spread over the film.
constexpr std::size_t kRunChanceOffsets = 1024;
// How far from the run's offset chance's offsets begin.
constexpr double kRunGuardMs = 5000;
// How far a cut may move the offset, and the grid the cut search tries.
constexpr double kCutReachMs = 120'000;
constexpr double kCutStepMs = 50;
// Other placements as good as a part of the subtitle matched alone (another film's reaches 8),
// of the few best, are searched too: a cut may move the offset farther there.
constexpr std::size_t kFarPeaks = 6;
constexpr double kFarPeakZ = 10;
// The cut search's table stays under this many cells; a longer subtitle gets a coarser grid.
constexpr std::size_t kMaxCutCells = std::size_t(1) << 25;
// A split must gain more than this many average cues' worth of frames.
constexpr double kSplitCost = 4.0;
// Each run's match is then scored to a frame within this reach.
constexpr double kRefineReachMs = 300;
// Offsets within this share of the best refined score count as equally good; the middle of
// them is taken where the speech shows no clear starts.
constexpr double kPlateau = 0.1;
// How much better than rate 1 a frame-rate pair must match.
constexpr double kPairMargin = 1.15;
// A fitted rate this close to the pair it was fitted from is that pair.
constexpr double kSameRate = 2e-5;
// Where a cue's voice start is looked for around where the map puts the cue.
constexpr double kVoiceBeforeMs = 500;
constexpr double kVoiceAfterMs = 1000;

constexpr double kNtsc = 24000.0 / 1001.0;
constexpr std::array<std::pair<double, double>, 6> kFrameRatePairs = {{
    {25, kNtsc},
    {kNtsc, 25},
    {24, kNtsc},
    {kNtsc, 24},
    {25, 24},
    {24, 25},
}};

// The best of bestLags' offsets, the first; none where no lag counts.
LagPeak BestOf(const std::vector<LagPeak>& lags) {
    return lags.empty() ? LagPeak{} : lags.front();
}

struct Candidate {
    double rate = 1;
    std::optional<std::pair<double, double>> frameRates;
};

struct Evaluated {
    std::vector<Segment> segments;
    double objective = -1e300;
    // A clip's offset that its few cues' leads cannot pin, or on which their voices' starts do
    // not agree at all: another film's clip whose lines cover this one's speech by chance
    // stands above chance by as much as the right one (5.5-6.3 in a hundred pairs).
    bool unsure = false;
};

// The middle of the run of near-best offsets around the best one.
std::pair<double, double> PlateauMiddle(const std::vector<double>& scores, const OffsetGrid& grid) {
    const auto best = std::max_element(scores.begin(), scores.end());
    const double floor =
        *best - kPlateau * (*best - *std::min_element(scores.begin(), scores.end()));
    auto first = static_cast<std::size_t>(best - scores.begin());
    auto last = first;
    while (first > 0 && scores[first - 1] >= floor) {
        --first;
    }
    while (last + 1 < scores.size() && scores[last + 1] >= floor) {
        ++last;
    }
    return {(grid.at(first) + grid.at(last)) / 2, *best};
}

// The bins of a kernel that holds these cues (sorted by start) at any rate.
std::size_t KernelBins(std::span<const timing::CueTime> cues) {
    double spanMs = 0;
    for (const auto& cue : cues) {
        spanMs = std::max(spanMs, cue.end - cues.front().start);
    }
    return static_cast<std::size_t>(std::ceil(spanMs * kMaxRate / kBinMs)) + 2;
}

class Aligner {
public:
    // cues sorted by start; firstStart: of the subtitle's first cue, which may be left out.
    // correlation: of the track's bins of kBinMs with kernels of KernelBins(cues).
    Aligner(const SpeechTrack& track, const SpeechOnsets& onsets,
            const CrossCorrelation& correlation, std::vector<timing::CueTime> cues,
            double firstStart, std::stop_token stop)
        : m_track(track), m_onsets(onsets), m_correlation(correlation), m_cues(std::move(cues)),
          m_firstStart(firstStart), m_stop(std::move(stop)) {
        double lengthMs = 0;
        for (const auto& cue : m_cues) {
            lengthMs += cue.end - cue.start;
        }
        m_meanCueFrames = lengthMs / static_cast<double>(m_cues.size()) / kFrameMs;
    }

    std::variant<Alignment, AlignFailure> align() const {
        // A frame-rate pair must match clearly better than no change of rate: on a short
        // clip every rate matches about as well.
        std::array<std::vector<LagPeak>, kFrameRatePairs.size() + 1> lists;
        // The rate fit's own correlation is made meanwhile.
        std::optional<RateFit> fitRate;
        ForEachIndex(lists.size() + 1, [&](std::size_t i) {
            if (i == lists.size()) {
                fitRate.emplace(m_track, m_onsets, m_cues, kMinRate, kMaxRate);
                return;
            }
            lists[i] =
                bestLags(i == 0 ? 1 : kFrameRatePairs[i - 1].first / kFrameRatePairs[i - 1].second);
        });
        if (m_stop.stop_requested()) {
            return AlignFailure::Cancelled;
        }
        Candidate pair{};
        LagPeak pairPeak = BestOf(lists[0]);
        std::size_t pairList = 0;
        const double unitZ = pairPeak.z;
        for (std::size_t i = 0; i < kFrameRatePairs.size(); ++i) {
            const auto [from, to] = kFrameRatePairs[i];
            const LagPeak candidate = BestOf(lists[i + 1]);
            if (candidate.z > pairPeak.z && candidate.z > kPairMargin * unitZ) {
                pair = {from / to, std::pair(from, to)};
                pairPeak = candidate;
                pairList = i + 1;
            }
        }
        if (isClip()) {
            return accepted(pair, clipMatch(pair.rate, pairPeak), pairPeak);
        }
        // Any other rate is fitted from the best pair, and from no change at all in case that
        // pair won by chance; all while the pair's cuts are looked for.
        const std::vector<double> starts =
            pair.rate == 1 ? std::vector{1.0} : std::vector{pair.rate, 1.0};
        Evaluated evaluated;
        std::vector<std::optional<double>> fitted(starts.size());
        ForEachIndex(1 + starts.size(), [&](std::size_t i) {
            if (i == 0) {
                evaluated = evaluate(pair.rate, lists[pairList]);
            } else {
                fitted[i - 1] = (*fitRate)(starts[i - 1]);
            }
        });
        if (m_stop.stop_requested()) {
            return AlignFailure::Cancelled;
        }
        std::vector<double> tried = {pair.rate};
        for (const auto& rate : fitted) {
            if (rate && std::none_of(tried.begin(), tried.end(), [&](double r) {
                    return std::abs(*rate / r - 1) <= kSameRate;
                })) {
                tried.push_back(*rate);
            }
        }
        std::vector<std::vector<LagPeak>> otherLists(tried.size() - 1);
        std::vector<Evaluated> others(tried.size() - 1);
        ForEachIndex(others.size(), [&](std::size_t i) {
            otherLists[i] = bestLags(tried[i + 1]);
            others[i] = evaluate(tried[i + 1], otherLists[i]);
        });
        if (m_stop.stop_requested()) {
            return AlignFailure::Cancelled;
        }
        Candidate chosen = pair;
        LagPeak chance = pairPeak;
        for (std::size_t i = 0; i < others.size(); ++i) {
            // A free rate must gain more than a cut would: a frame-rate pair, or no change, is
            // what most files need.
            if (others[i].objective > evaluated.objective + penalty()) {
                chosen = {tried[i + 1], std::nullopt};
                chance = BestOf(otherLists[i]);
                evaluated = std::move(others[i]);
            }
        }
        return accepted(chosen, std::move(evaluated), chance);
    }

private:
    bool isClip() const { return static_cast<double>(m_track.frames()) * kFrameMs < kClipMs; }

    // The whole map, cuts paid for, against the subtitle shifted at random.
    std::variant<Alignment, AlignFailure> accepted(const Candidate& chosen, Evaluated evaluated,
                                                   const LagPeak& chance) const {
        const double confidence =
            chance.spread > 0 ? (evaluated.objective - chance.median) / chance.spread : 0;
        if (chance.spread == 0 || m_cues.size() < kFewCues) {
            return AlignFailure::TooShort;
        }
        if (!(confidence >= (isClip() ? kMinClipConfidence : kMinConfidence))) {
            return AlignFailure::NotConfident;
        }
        // The match is no chance's, but where it lies within a few hundred milliseconds is
        // not sure: better refused than wrong.
        if (evaluated.unsure) {
            return AlignFailure::TooShort;
        }
        const int following = followNeighbours(chosen.rate, evaluated.segments);
        Alignment alignment = result(chosen, evaluated.segments, confidence);
        alignment.following = following;
        return alignment;
    }

    // A clip's one offset at this rate, refined as a run's is.
    Evaluated clipMatch(double rate, const LagPeak& peak) const {
        const OffsetGrid fine = OffsetGrid::Around(peak.offset, kRefineReachMs, kFrameMs);
        const auto [middle, score] = PlateauMiddle(GridScores(m_track, m_cues, rate, fine), fine);
        Evaluated evaluated;
        const auto clip = m_onsets.clipOffsetNear(m_cues, rate, middle);
        evaluated.segments = {{0, clip ? clip->offset : middle}};
        evaluated.unsure = !clip || !clip->pinned;
        evaluated.objective = score;
        return evaluated;
    }

    // The best single offsets at this rate, over every lag, through the FFT: the first is the
    // best one, the others those that the cut search looks around too. One correlation for
    // both: the first of a few is the one best lag.
    std::vector<LagPeak> bestLags(double rate) const {
        return BestLags(m_correlation, m_cues, rate, kBinMs, kFarPeaks);
    }

    double penalty() const { return kSplitCost * m_meanCueFrames; }

    // The cuts at this rate around its best single offset, each run's offset refined; lags:
    // bestLags(rate).
    Evaluated evaluate(double rate, const std::vector<LagPeak>& lags) const {
        const LagPeak peak = BestOf(lags);
        // Around the best single offset, and around any other far off that matches as only
        // a subtitle's right placement does: the far side of an advert break.
        std::vector<double> centres = {peak.offset};
        for (const LagPeak& other : lags) {
            if (other.z >= kFarPeakZ && std::none_of(centres.begin(), centres.end(), [&](double c) {
                    return std::abs(c - other.offset) <= kCutReachMs;
                })) {
                centres.push_back(other.offset);
            }
        }
        double step = kCutStepMs;
        const std::size_t rows = centres.size() * m_cues.size();
        if (OffsetGrid::Around(0, kCutReachMs, step).count * rows > kMaxCutCells) {
            step = std::ceil(2 * kCutReachMs * static_cast<double>(rows) /
                             static_cast<double>(kMaxCutCells) / kFrameMs) *
                   kFrameMs;
        }
        std::vector<OffsetGrid> grids;
        for (const double centre : centres) {
            if (const auto grid = Beyond(OffsetGrid::Around(centre, kCutReachMs, step), grids)) {
                grids.push_back(*grid);
            }
        }
        Cuts cuts = FindCuts(m_track, m_onsets, m_cues, rate, grids, penalty());
        Evaluated evaluated;
        evaluated.objective = -penalty() * static_cast<double>(cuts.segments.size() - 1);
        for (std::size_t s = 0; s < cuts.segments.size(); ++s) {
            Segment& segment = cuts.segments[s];
            const std::size_t end =
                s + 1 < cuts.segments.size() ? cuts.segments[s + 1].firstCue : m_cues.size();
            const std::span run(m_cues.data() + segment.firstCue, end - segment.firstCue);
            const OffsetGrid fine = OffsetGrid::Around(segment.offset, kRefineReachMs, kFrameMs);
            const auto [middle, score] = PlateauMiddle(GridScores(m_track, run, rate, fine), fine);
            segment.offset = m_onsets.offsetNear(run, rate, middle).value_or(middle);
            evaluated.objective += score;
        }
        if (cuts.segments.size() > 1) {
            std::vector<std::span<const timing::CueTime>> runs;
            std::vector<double> offsets;
            for (std::size_t s = 0; s < cuts.segments.size(); ++s) {
                runs.push_back(runOf(cuts.segments, s));
                offsets.push_back(cuts.segments[s].offset);
            }
            m_onsets.alignLeads(runs, rate, offsets);
            for (std::size_t s = 0; s < cuts.segments.size(); ++s) {
                cuts.segments[s].offset = offsets[s];
            }
        }
        evaluated.segments = std::move(cuts.segments);
        return evaluated;
    }

    // The cues of segment s: from its first cue to the next segment's.
    std::span<const timing::CueTime> runOf(const std::vector<Segment>& segments,
                                           std::size_t s) const {
        const std::size_t end = s + 1 < segments.size() ? segments[s + 1].firstCue : m_cues.size();
        return {m_cues.data() + segments[s].firstCue, end - segments[s].firstCue};
    }

    // How far a run's match at its offset stands above the run shifted at random, in robust
    // standard deviations; 0 where the film is too short to tell.
    double runConfidence(std::span<const timing::CueTime> cues, double rate, double offset) const {
        const double filmMs = static_cast<double>(m_track.frames()) * kFrameMs;
        const double from = -cues.front().start * rate;
        const double to = filmMs - cues.back().start * rate;
        const double step =
            std::max(kFrameMs, std::ceil((to - from) / kRunChanceOffsets / kFrameMs) * kFrameMs);
        const OffsetGrid grid{from, step, static_cast<std::size_t>((to - from) / step) + 1};
        const std::vector<double> scores = GridScores(m_track, cues, rate, grid);
        std::vector<double> chance;
        for (std::size_t k = 0; k < grid.count; ++k) {
            if (std::abs(grid.at(k) - offset) > kRunGuardMs) {
                chance.push_back(scores[k]);
            }
        }
        if (chance.size() < kRunChanceOffsets / 4) {
            return 0;
        }
        const auto median = [](std::vector<double>& values) {
            const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            return *middle;
        };
        const double middle = median(chance);
        for (double& value : chance) {
            value = std::abs(value - middle);
        }
        const double spread = 1.4826 * median(chance);
        const double score =
            GridScores(m_track, cues, rate, OffsetGrid{offset, kFrameMs, 1}).front();
        return spread > 0 ? (score - middle) / spread : 0;
    }

    // Runs that match no better than chance join the run before them (those before every
    // other, the run after them); how many did. Where every run is at chance, none does.
    int followNeighbours(double rate, std::vector<Segment>& segments) const {
        if (segments.size() < 2) {
            return 0;
        }
        std::vector<Segment> kept;
        int following = 0;
        bool joined = false;
        for (std::size_t s = 0; s < segments.size(); ++s) {
            const double z = runConfidence(runOf(segments, s), rate, segments[s].offset);
            if (z < kMinRunConfidence) {
                ++following;
                joined = true;
            } else {
                // Runs either side of those that follow, at one offset, are one run again.
                if (!joined || kept.empty() ||
                    std::abs(segments[s].offset - kept.back().offset) >= kCutStepMs) {
                    kept.push_back(segments[s]);
                }
                joined = false;
            }
        }
        if (kept.empty()) {
            return 0;
        }
        kept.front().firstCue = 0;
        segments = std::move(kept);
        return following;
    }

    Alignment result(const Candidate& chosen, const std::vector<Segment>& segments,
                     double confidence) const {
        Alignment alignment;
        alignment.confidence = confidence;
        alignment.rate = chosen.rate;
        alignment.frameRates = chosen.frameRates;
        double endBefore = m_cues.front().start;
        std::size_t next = 0;
        for (std::size_t i = 0; i < m_cues.size(); ++i) {
            const auto& cue = m_cues[i];
            if (next < segments.size() && segments[next].firstCue == i) {
                // A cut lies in the gap before its first cue, if there is one.
                const double from =
                    i == 0 ? cue.start
                           : (endBefore <= cue.start ? (endBefore + cue.start) / 2 : cue.start);
                auto& map = alignment.map.segments;
                if (map.empty() || from > map.back().from) {
                    map.push_back({from, chosen.rate, segments[next].offset});
                }
                ++next;
            }
            endBefore = std::max(endBefore, cue.end);
        }
        alignment.cuts = static_cast<int>(alignment.map.segments.size()) - 1;
        alignment.startsAgreement = startsAgreement(alignment.map);
        alignment.offsetMs = alignment.map(m_firstStart) - m_firstStart;
        return alignment;
    }

    // The share of cues whose first voice start near where the map puts them lies in the band
    // of kStartsBandMs that holds the most such starts.
    double startsAgreement(const timing::TimingMap& map) const {
        std::vector<double> leads;
        for (const auto& cue : m_cues) {
            const double start = map(cue.start);
            if (const auto onset =
                    m_onsets.firstOnset(start - kVoiceBeforeMs, start + kVoiceAfterMs, 0)) {
                leads.push_back(*onset - start);
            }
        }
        std::sort(leads.begin(), leads.end());
        std::size_t most = 0;
        for (std::size_t first = 0, end = 0; first < leads.size(); ++first) {
            while (end < leads.size() && leads[end] < leads[first] + kStartsBandMs) {
                ++end;
            }
            most = std::max(most, end - first);
        }
        return static_cast<double>(most) / static_cast<double>(m_cues.size());
    }

    const SpeechTrack& m_track;
    const SpeechOnsets& m_onsets;
    const CrossCorrelation& m_correlation;
    std::vector<timing::CueTime> m_cues; // by start, each with a duration
    double m_firstStart;
    std::stop_token m_stop;
    double m_meanCueFrames = 0;
};

} // namespace

bool FollowsBetter(const Alignment& a, const Alignment& b) {
    if (a.confidence >= kClearConfidence && b.confidence >= kClearConfidence &&
        a.startsAgreement != b.startsAgreement) {
        return a.startsAgreement > b.startsAgreement;
    }
    return a.confidence > b.confidence;
}

std::variant<Alignment, AlignFailure> Align(std::span<const std::uint8_t> speech,
                                            std::span<const timing::CueTime> cues,
                                            SpeechSource source, std::stop_token stop) {
    if (stop.stop_requested()) {
        return AlignFailure::Cancelled;
    }
    std::vector<timing::CueTime> usable;
    for (const auto& cue : cues) {
        if (std::isfinite(cue.start) && std::isfinite(cue.end) && cue.end > cue.start &&
            cue.end - cue.start <= kMaxCueMs) {
            usable.push_back(cue);
        }
    }
    if (usable.empty()) {
        return AlignFailure::NoCues;
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    const auto spoken = static_cast<std::size_t>(
        std::count_if(speech.begin(), speech.end(), [](std::uint8_t f) { return f != 0; }));
    if (spoken < kMinSpeechFrames || spoken == speech.size()) {
        return AlignFailure::NoSpeech;
    }
    // The most cues whose starts one placement could put on the film together: a stray time
    // hours away would only make every search span those hours. The map applies to all.
    const double reach = static_cast<double>(speech.size()) * kFrameMs * kMaxRate + kSlackMs;
    std::size_t first = 0;
    std::size_t count = 0;
    for (std::size_t i = 0, end = 0; i < usable.size(); ++i) {
        while (end < usable.size() && usable[end].start < usable[i].start + reach) {
            ++end;
        }
        if (end - i > count) {
            first = i;
            count = end - i;
        }
    }
    const double firstStart = usable.front().start;
    usable.erase(usable.begin() + static_cast<std::ptrdiff_t>(first + count), usable.end());
    usable.erase(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(first));
    // The correlation's plans take a while to make: they are made while the speech is scored.
    std::optional<CrossCorrelation> correlation;
    std::optional<SpeechTrack> track;
    std::optional<SpeechOnsets> onsets;
    ForEachIndex(3, [&](std::size_t task) {
        if (task == 0) {
            correlation.emplace((speech.size() + kBinFrames - 1) / kBinFrames, KernelBins(usable));
        } else if (task == 1) {
            track.emplace(speech);
        } else {
            // A correct subtitle's cues go up where the same lines' cues do.
            if (source == SpeechSource::Sound) {
                onsets.emplace(speech, OnsetFrame::Voice, kDetectorDelayMs);
            } else {
                onsets.emplace(speech, OnsetFrame::CueStart, 0);
            }
        }
    });
    if (stop.stop_requested()) {
        return AlignFailure::Cancelled;
    }
    correlation->setSignal(track->bins(kBinFrames));
    return Aligner(*track, *onsets, *correlation, std::move(usable), firstStart, std::move(stop))
        .align();
}

} // namespace syncing
