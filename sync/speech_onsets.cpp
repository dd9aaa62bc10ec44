// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_onsets.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
// A voice's start, as against a cue's, is an onset after this much silence: one after a
// shorter pause is a word within a line.
constexpr double kClearSilenceMs = 150;
// Where a cue's voice is looked for around where the first guess puts the cue's start: a
// lead of up to a second, or a guess half a second late.
constexpr double kBeforeMs = 500;
constexpr double kAfterMs = 1000;
// The leads' lower and upper edges are where the count of voice starts rises, and falls, most
// over this much on either side, on this grid.
constexpr double kEdgeMs = 100;
constexpr double kEdgeStepMs = 5;
// The subtitler's own lead cannot be told from an offset; how far the leads spread can. Leads
// that spread over up to 0.2 s are a subtitler's who puts cues up at the first syllable; a
// wider spread is a lead-in's, that rarely starts at the syllable: its lower edge is taken a
// quarter of the spread beyond 0.2 s before the voice.
constexpr double kFirstSyllableSpreadMs = 200;
constexpr double kLeadInShare = 0.25;
// Where, after the time offsetNear puts its cue up, a voice may start: the leads of a subtitler
// spread over up to half a second.
constexpr double kLeadsFromMs = -100;
constexpr double kLeadsToMs = 600;
// How far in all a run's leads may be moved to line up with all runs', on this grid, each lead
// counting the others' within this of it, the nearer the more. Every voice start around a cue
// counts, not only its first: the first is music's where music starts before the voice, and
// which start comes first depends on where the run's offset puts its cues (a run put early
// reads more of them and moves too little; the English film's "a scene less" stopped 57 ms
// short). The starts that music makes spread evenly; the runs move again until none does. A
// run's own offset may lie a quarter second off (the English film's early "a scene less", its
// frames read on twelve cores: 250 ms early, held 100 ms short at a reach of 150 ms).
constexpr double kAlignReachMs = 300;
constexpr double kAlignStepMs = 5;
constexpr double kAlignWidthMs = 50;
constexpr int kAlignPasses = 8;
// A clip's leads: the first voice start from this long before where the most voted offset
// puts the cue, the lower edge where this share of the leads lies below it, their spread from
// the same share above. On two-minute excerpts of the real bench's films: within 100 ms on 8
// of 12 (the steepest rise: 5 of 12).
constexpr double kClipBeforeMs = 300;
constexpr double kClipLowerShare = 0.1;
// That edge is pinned within about the leads' interquartile range over the square root of
// their count; beyond this it is not. Two-minute excerpts: 14-39 ms where they land within
// 200 ms of the real bench's films, 53-56 ms in a scene whose voices are marked 0.2-0.5 s
// early (landing 0.4-0.5 s off); 16-44 ms on synthetic dialogue.
constexpr double kClipPinMs = 48;
// Where they do not, music marked before most voices may hide their starts (the French
// two-minute excerpts of the real bench, a scene with music as loud as the voices: 20 of 33
// cues' first starts 0.1-0.6 s early). The offset is then looked for within this of the first
// guess, each cue's start looked for no earlier than this before the cue before goes down, and
// the leads pinned within the stricter mark, as leads read after the cue before are narrower.
constexpr double kClipScanMs = 500;
constexpr double kClipOverlapMs = 100;
constexpr double kClipRescanPinMs = 40;
// Two readings further apart than a subtitler's leads spread are not one offset.
constexpr double kClipReadingsApartMs = 200;
// The stretches in which a clip's leads are tried as one subtitler's.
constexpr double kClipNarrowestMs = 60;
constexpr double kClipWidestMs = 600;
constexpr double kClipWidthStepMs = 10;
// A subtitler puts a cue up with its voice or before it. At an offset that puts the cues late
// of their voices, those whose voices started after the cue before went down, this long before
// them at most and on past where their leads are looked for, are at least this share of those
// whose voices start after them (the lines whose first words went unheard and whose voices
// come late): on synthetic two-minute clips so read, 0.7-0.8 s late, 0.6 and more; on the real
// bench's two-minute excerpts where they are synced, 0.24 at most.
constexpr double kClipLateFromMs = 1000;
constexpr double kClipLateShare = 0.5;

// A clip's lead-in from how widely its leads spread, no wider than the widest stretch tried as
// one subtitler's: a wider spread is starts that are not the cues' (words after a pause in a
// line, music), and put the cues that much earlier (the real bench's French two-minute excerpt,
// loose: leads over 0.9 s, the cues 96 ms early).
double ClipLeadIn(double spread) {
    return kLeadInShare * std::max(0.0, std::min(spread, kClipWidestMs) - kFirstSyllableSpreadMs);
}

// Of a clip's sorted leads: the one at this share of them, how widely they spread (as their
// middle part shows it, from their lower edge), and how narrowly so many pin that edge.
double LeadAt(std::span<const double> sorted, double share) {
    return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))];
}
double SpreadOf(std::span<const double> sorted, double lower) {
    return (LeadAt(sorted, 1 - kClipLowerShare) - lower) / (1 - 2 * kClipLowerShare);
}
double PinOf(std::span<const double> sorted) {
    return (LeadAt(sorted, 0.75) - LeadAt(sorted, 0.25)) /
           std::sqrt(static_cast<double>(sorted.size()));
}

} // namespace

SpeechOnsets::SpeechOnsets(std::span<const std::uint8_t> speech, OnsetFrame frame, double leadMs)
    : m_frame(frame), m_leadMs(leadMs) {
    std::size_t silentFrom = 0;
    for (std::size_t f = 0; f < speech.size(); ++f) {
        if (speech[f] == 0) {
            continue;
        }
        if (f == 0 || speech[f - 1] == 0) {
            m_times.push_back(static_cast<double>(f) * kFrameMs);
            m_silenceBefore.push_back(static_cast<double>(f - silentFrom) * kFrameMs);
        }
        silentFrom = f + 1;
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
    if (m_frame == OnsetFrame::Voice) {
        return leadFree(cues, rate, *offset, needed);
    }
    std::vector<double> differences;
    for (int step = 0; step < kSettleSteps; ++step) {
        differences.clear();
        for (const auto& cue : cues) {
            const double voice = cue.start * rate + *offset + m_leadMs;
            if (const auto onset = nearest(voice, kSettleReachMs)) {
                differences.push_back(*onset - voice);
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
    // A median of differences to onsets a frame apart may be a millisecond off, and that
    // millisecond would move every time of a reference identical to the subtitle.
    if (m_frame == OnsetFrame::CueStart) {
        return inFrames(cues, rate, *offset, needed).value_or(*offset);
    }
    return offset;
}

std::optional<SpeechOnsets::ClipOffset>
SpeechOnsets::clipOffsetNear(std::span<const timing::CueTime> cues, double rate,
                             double near) const {
    if (m_frame != OnsetFrame::Voice) {
        const auto offset = offsetNear(cues, rate, near);
        return offset ? std::optional(ClipOffset{*offset, true}) : std::nullopt;
    }
    const double needed =
        std::max(kMinAgreeingCues, kMinAgreeing * static_cast<double>(cues.size()));
    const auto guess = mostVoted(cues, rate, near, needed);
    if (!guess) {
        return std::nullopt;
    }
    std::vector<double> leads;
    leadsOf(cues, rate, *guess, kClipBeforeMs, leads);
    if (static_cast<double>(leads.size()) < needed) {
        return std::nullopt;
    }
    std::sort(leads.begin(), leads.end());
    const double lower = LeadAt(leads, kClipLowerShare);
    const double leadIn = ClipLeadIn(SpreadOf(leads, lower));
    // Pinned by the leads that may be one subtitler's, those within the widest stretch tried as
    // one's from the lower edge: later starts are not the cues', as for the lead-in.
    const std::span<const double> own(
        leads.begin(), std::lower_bound(leads.begin(), leads.end(), lower + kClipWidestMs));
    const ClipOffset first{*guess + lower - m_leadMs - leadIn,
                           PinOf(own) <= kClipPinMs &&
                               !mostlyLate(cues, rate, *guess, leads.size())};
    // Leads that seem pinned may still be music's marked before most voices; where the leads
    // read without the starts while the cue before is up pin the cues elsewhere, either reading
    // may be right.
    const auto again = rescanned(cues, rate, *guess, needed);
    if (first.pinned) {
        const bool apart =
            again && again->pinned && std::abs(again->offset - first.offset) > kClipReadingsApartMs;
        return ClipOffset{first.offset, !apart};
    }
    // Leads that spread too widely may be a scene's where music marked before the voices hides
    // where most of them start: the offset is the one read without the starts that come while
    // the cue before is up.
    return again.value_or(first);
}

std::optional<SpeechOnsets::ClipOffset>
SpeechOnsets::rescanned(std::span<const timing::CueTime> cues, double rate, double guess,
                        double needed) const {
    // The offsets at which the leads read there put their own lower edge at the cues' starts
    // (which starts come while the cue before is up depends on where the cues are); of
    // several, the one whose inliers pin their edge best.
    std::optional<ClipOffset> clip;
    double surest = std::numeric_limits<double>::infinity();
    std::vector<double> leads;
    std::optional<double> movedBefore;
    for (double offset = guess - kClipScanMs; offset <= guess + kClipScanMs; offset += kFrameMs) {
        leads.clear();
        clipLeadsOf(cues, rate, offset, leads);
        if (static_cast<double>(leads.size()) < needed) {
            movedBefore.reset();
            continue;
        }
        std::sort(leads.begin(), leads.end());
        const std::span<const double> inliers = clipInliers(leads);
        const double lower = LeadAt(inliers, kClipLowerShare);
        const double moved = lower - m_leadMs;
        const bool crossed = movedBefore && *movedBefore > 0 && moved <= 0;
        movedBefore = moved;
        if (!crossed || static_cast<double>(inliers.size()) < needed ||
            mostlyLate(cues, rate, offset, leads.size())) {
            continue;
        }
        if (const double pin = PinOf(inliers); pin < surest) {
            surest = pin;
            const double leadIn = ClipLeadIn(SpreadOf(inliers, lower));
            // Pinned as all the leads read there pin it, the inliers being narrow by their
            // choice, and more strictly than the first guess's: leads read after the cue before
            // are narrower too.
            clip = ClipOffset{offset + moved - leadIn, PinOf(leads) <= kClipRescanPinMs};
        }
    }
    return clip;
}

std::size_t SpeechOnsets::lateOf(std::span<const timing::CueTime> cues, double rate,
                                 double offset) const {
    std::size_t late = 0;
    double endBefore = -std::numeric_limits<double>::infinity();
    for (const auto& cue : cues) {
        const double start = cue.start * rate + offset;
        const double from = std::max(endBefore, start - kClipLateFromMs);
        endBefore = std::max(endBefore, cue.end * rate + offset);
        const double to = start - kClipBeforeMs;
        if (const auto onset = firstOnset(from, to, kClearSilenceMs)) {
            // The speech from it must run on past where the cue's own lead is looked for.
            auto next = std::upper_bound(m_times.begin(), m_times.end(), *onset);
            bool runs = true;
            for (; next != m_times.end() && *next <= to; ++next) {
                const auto i = static_cast<std::size_t>(next - m_times.begin());
                if (m_silenceBefore[i] >= kClearSilenceMs) {
                    runs = false;
                    break;
                }
            }
            if (runs && next != m_times.end()) {
                const auto i = static_cast<std::size_t>(next - m_times.begin());
                runs = *next - m_silenceBefore[i] >= to;
            }
            late += runs ? 1 : 0;
        }
    }
    return late;
}

bool SpeechOnsets::mostlyLate(std::span<const timing::CueTime> cues, double rate, double offset,
                              std::size_t leads) const {
    return static_cast<double>(lateOf(cues, rate, offset)) >=
           kClipLateShare * static_cast<double>(leads);
}

void SpeechOnsets::clipLeadsOf(std::span<const timing::CueTime> cues, double rate, double offset,
                               std::vector<double>& leads) const {
    double endBefore = -std::numeric_limits<double>::infinity();
    for (const auto& cue : cues) {
        const double start = cue.start * rate + offset;
        // A start while the cue before is still up is that cue's words, or music before them.
        const double from =
            std::max(start - kClipBeforeMs, std::min(endBefore, start) - kClipOverlapMs);
        endBefore = std::max(endBefore, cue.end * rate + offset);
        if (const auto onset = firstOnset(from, start + kAfterMs, kClearSilenceMs)) {
            leads.push_back(*onset - start);
        }
    }
}

std::span<const double> SpeechOnsets::clipInliers(std::span<const double> leads) {
    // The leads as one subtitler's, spread evenly over a stretch, among starts that fall
    // anywhere in the range searched (music marked before a voice, a voice found late): the
    // stretch most likely so.
    const double range = kClipBeforeMs + kAfterMs;
    const double n = static_cast<double>(leads.size());
    double most = -std::numeric_limits<double>::infinity();
    std::span<const double> best = leads;
    for (double from = -kClipBeforeMs; from < kAfterMs; from += kEdgeStepMs) {
        const auto first = std::lower_bound(leads.begin(), leads.end(), from);
        for (double width = kClipNarrowestMs; width <= kClipWidestMs; width += kClipWidthStepMs) {
            const auto end = std::lower_bound(first, leads.end(), from + width);
            const double in = static_cast<double>(end - first);
            const double share = in / n;
            const double likelihood = in * std::log(share / width + (1 - share) / range) +
                                      (in < n ? (n - in) * std::log((1 - share) / range) : 0.0);
            if (in > 0 && likelihood > most) {
                most = likelihood;
                best = {first, end};
            }
        }
    }
    return best;
}

void SpeechOnsets::leadsOf(std::span<const timing::CueTime> cues, double rate, double offset,
                           double beforeMs, std::vector<double>& leads) const {
    for (const auto& cue : cues) {
        const double start = cue.start * rate + offset;
        if (const auto onset = firstOnset(start - beforeMs, start + kAfterMs, kClearSilenceMs)) {
            leads.push_back(*onset - start);
        }
    }
}

void SpeechOnsets::voiceStartsOf(std::span<const timing::CueTime> cues, double rate, double offset,
                                 std::vector<double>& leads) const {
    for (const auto& cue : cues) {
        const double start = cue.start * rate + offset;
        for (auto onset = std::lower_bound(m_times.begin(), m_times.end(), start - kBeforeMs);
             onset != m_times.end() && *onset < start + kAfterMs; ++onset) {
            if (m_silenceBefore[static_cast<std::size_t>(onset - m_times.begin())] >=
                kClearSilenceMs) {
                leads.push_back(*onset - start);
            }
        }
    }
}

void SpeechOnsets::alignLeads(std::span<const std::span<const timing::CueTime>> runs, double rate,
                              std::span<double> offsets) const {
    if (m_frame != OnsetFrame::Voice || runs.size() < 2) {
        return;
    }
    // The longest run's own edge is the surest: it stays, and the others line up with it.
    std::size_t longest = 0;
    for (std::size_t r = 1; r < runs.size(); ++r) {
        if (runs[r].size() > runs[longest].size()) {
            longest = r;
        }
    }
    std::vector<std::vector<double>> leads(runs.size());
    std::vector<double> others;
    std::vector<double> sums; // of others' first i, for the distances to them
    std::vector<double> moved(runs.size(), 0.0);
    for (int pass = 0; pass < kAlignPasses; ++pass) {
        bool settled = true;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            leads[r].clear();
            voiceStartsOf(runs[r], rate, offsets[r], leads[r]);
        }
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (r == longest) {
                continue;
            }
            // Against the other runs' leads: its own would hold it where it is.
            others.clear();
            for (std::size_t o = 0; o < runs.size(); ++o) {
                if (o != r) {
                    others.insert(others.end(), leads[o].begin(), leads[o].end());
                }
            }
            std::sort(others.begin(), others.end());
            sums.assign(1, 0.0);
            for (const double lead : others) {
                sums.push_back(sums.back() + lead);
            }
            // Where the detector marks some of a scene's voices early, their leads sit tens of
            // milliseconds before the rest: a count that weighed them all alike would pull the
            // run over to them.
            const auto around = [&](double lead) {
                const auto index = [&](double at) {
                    return static_cast<std::size_t>(
                        std::lower_bound(others.begin(), others.end(), at) - others.begin());
                };
                const std::size_t from = index(lead - kAlignWidthMs);
                const std::size_t middle = index(lead);
                const std::size_t to = index(lead + kAlignWidthMs);
                const double distance = lead * static_cast<double>(middle - from) -
                                        (sums[middle] - sums[from]) + (sums[to] - sums[middle]) -
                                        lead * static_cast<double>(to - middle);
                return static_cast<double>(to - from) - distance / kAlignWidthMs;
            };
            // The move that lines the run's leads up best, the smallest of equals.
            double move = 0;
            double most = -1e300;
            for (double by = 0; by <= kAlignReachMs; by += kAlignStepMs) {
                for (const double signedBy : {by, -by}) {
                    if (std::abs(moved[r] + signedBy) > kAlignReachMs) {
                        continue;
                    }
                    double agreeing = 0;
                    for (const double lead : leads[r]) {
                        agreeing += std::log(1 + around(lead - signedBy));
                    }
                    if (agreeing > most) {
                        most = agreeing;
                        move = signedBy;
                    }
                }
            }
            if (move == 0) {
                continue;
            }
            settled = false;
            offsets[r] += move;
            moved[r] += move;
            leads[r].clear();
            voiceStartsOf(runs[r], rate, offsets[r], leads[r]);
        }
        if (settled) {
            break;
        }
    }
}

std::optional<double> SpeechOnsets::leadFree(std::span<const timing::CueTime> cues, double rate,
                                             double guess, double needed) const {
    // Each cue's lead as the guess would have it: its first voice start after silence.
    std::vector<double> leads;
    leadsOf(cues, rate, guess, kBeforeMs, leads);
    if (static_cast<double>(leads.size()) < needed) {
        return std::nullopt;
    }
    std::sort(leads.begin(), leads.end());
    const auto count = [&](double from, double to) {
        return std::lower_bound(leads.begin(), leads.end(), to) -
               std::lower_bound(leads.begin(), leads.end(), from);
    };
    double lower = -kBeforeMs;
    std::ptrdiff_t rise = std::numeric_limits<std::ptrdiff_t>::min();
    for (double at = -kBeforeMs; at < kAfterMs; at += kEdgeStepMs) {
        const auto step = count(at, at + kEdgeMs) - count(at - kEdgeMs, at);
        if (step > rise) {
            rise = step;
            lower = at;
        }
    }
    double upper = lower;
    std::ptrdiff_t fall = std::numeric_limits<std::ptrdiff_t>::min();
    for (double at = lower; at < kAfterMs; at += kEdgeStepMs) {
        const auto step = count(at - kEdgeMs, at) - count(at, at + kEdgeMs);
        if (step > fall) {
            fall = step;
            upper = at;
        }
    }
    const double leadIn = kLeadInShare * std::max(0.0, upper - lower - kFirstSyllableSpreadMs);
    return guess + lower - m_leadMs - leadIn;
}

std::optional<double> SpeechOnsets::inFrames(std::span<const timing::CueTime> cues, double rate,
                                             double near, double needed) const {
    // A start s lies in the frame of the onset t when t - 5 <= s < t + 5: each cue near an onset
    // stays in its frame over offsets [e - 5, e + 5), e putting it on the onset.
    std::vector<std::pair<double, int>> edges;
    for (const auto& cue : cues) {
        const double start = cue.start * rate + m_leadMs;
        if (const auto onset = nearest(start + near, kFrameMs)) {
            edges.push_back({*onset - start - kFrameMs / 2, 1});
            edges.push_back({*onset - start + kFrameMs / 2, -1});
        }
    }
    std::sort(edges.begin(), edges.end());
    // The run [from, to) of offsets that the most cues keep, the one nearest near of equals.
    int depth = 0;
    int most = 0;
    double from = 0;
    double to = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const double at = edges[i].first;
        for (; i < edges.size() && edges[i].first == at; ++i) {
            depth += edges[i].second;
        }
        if (i == edges.size()) {
            break;
        }
        // depth holds over [at, next).
        const double next = edges[i].first;
        if (depth > most) {
            most = depth;
            from = at;
            to = next;
        } else if (depth == most && to == at) {
            to = next;
        } else if (depth == most &&
                   std::abs((at + next) / 2 - near) < std::abs((from + to) / 2 - near)) {
            from = at;
            to = next;
        }
    }
    if (static_cast<double>(most) < needed) {
        return std::nullopt;
    }
    // Of its whole milliseconds (times are written in whole ones), the one nearest the median's:
    // where the frames allow several (starts on a few milliseconds of their frames, as on 40 ms
    // film frames), the median tells them apart.
    const double first = std::ceil(from);
    const double last = std::ceil(to) - 1;
    return first <= last ? std::clamp(std::round(near), first, last) : (from + to) / 2;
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

bool SpeechOnsets::startsAfter(double start) const {
    if (m_frame == OnsetFrame::CueStart) {
        return nearest(start + m_leadMs, kFrameMs).has_value();
    }
    return firstOnset(start + kLeadsFromMs, start + kLeadsToMs, kClearSilenceMs).has_value();
}

std::optional<double> SpeechOnsets::firstOnset(double from, double to, double silenceMs) const {
    for (auto onset = std::lower_bound(m_times.begin(), m_times.end(), from);
         onset != m_times.end() && *onset < to; ++onset) {
        if (m_silenceBefore[static_cast<std::size_t>(onset - m_times.begin())] >= silenceMs) {
            return *onset;
        }
    }
    return std::nullopt;
}

std::optional<double> SpeechOnsets::nearest(double time, double reach) const {
    const auto after = std::lower_bound(m_times.begin(), m_times.end(), time);
    std::optional<double> best;
    if (after != m_times.end() && *after - time <= reach) {
        best = *after;
    }
    if (after != m_times.begin() &&
        time - *(after - 1) <= std::min(reach, best ? *best - time : reach)) {
        best = *(after - 1);
    }
    return best;
}

} // namespace syncing
