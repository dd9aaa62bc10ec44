// SPDX-License-Identifier: GPL-3.0-or-later
// Where speech starts after silence, and the offset at which a run of cues goes up just before
// it: a cue may stay up long after its words end, but it goes up as they begin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "timing/cue_times.h"

namespace syncing {

// What the first frame of a run of speech stands for.
enum class OnsetFrame {
    Voice,    // a voice heard from somewhere in it on
    CueStart, // a correct cue's start, CoverageFrames' way: within half a frame of its start
};

class SpeechOnsets {
public:
    // How far from a first guess the offset is looked for: the search on coverage places cues
    // early by about half of what they stay up after their words, a second or more.
    static constexpr double kReachMs = 1500;

    // speech: frames from time 0. leadMs: for CueStart, how long after its cue's start a run
    // begins in these frames; for Voice, how late the frames mark a voice's start (the
    // subtitler's own lead is found from the cues).
    SpeechOnsets(std::span<const std::uint8_t> speech, OnsetFrame frame, double leadMs);

    // The first frame of each run of speech, in milliseconds, ascending.
    const std::vector<double>& times() const { return m_times; }
    // Of each of times(), how long the silence before it lasts (from time 0 for the first).
    const std::vector<double>& silencesBefore() const { return m_silenceBefore; }

    // The offset within kReachMs of near at which the cues' starts (new = old * rate + offset)
    // lead the onsets as most cues agree: by leadMs for CueStart; for Voice, by the subtitler's
    // lead, the lower edge of the cues' leads. Nothing when too few cues agree on any
    // offset: speech that shows no clear starts.
    std::optional<double> offsetNear(std::span<const timing::CueTime> cues, double rate,
                                     double near) const;

    struct ClipOffset {
        double offset;
        // False where the leads spread too widely for so few cues to pin their lower edge (a
        // scene where the voices' starts are marked early and late alike), or where the leads
        // read without the starts while the cue before is up pin it elsewhere.
        bool pinned;
    };

    // As offsetNear, for a clip's few cues: too few for their count of voice starts to rise
    // clearly anywhere, so the lower edge of their leads is a low quantile of them instead.
    std::optional<ClipOffset> clipOffsetNear(std::span<const timing::CueTime> cues, double rate,
                                             double near) const;

    // Each run's offset (one subtitle's runs between cuts, their offsets as offsetNear found
    // them) but the longest's moved so that the run's leads line up with those of all runs
    // together: one subtitler's leads spread alike throughout, and a short run's own edges are
    // noisy. For Voice; CueStart's leads are known.
    void alignLeads(std::span<const std::span<const timing::CueTime>> runs, double rate,
                    std::span<double> offsets) const;

    // Whether speech starts as a cue that goes up at start (at an offset that offsetNear gives)
    // leads it: a voice after a clear silence (not a word within a line) within the spread of
    // a subtitler's leads for Voice, at leadMs to the frame for CueStart.
    bool startsAfter(double start) const;

    // The first onset in [from, to) after at least silenceMs without speech (0: any onset).
    std::optional<double> firstOnset(double from, double to, double silenceMs) const;

private:
    // The offsets of the grid that most cues vote for, each cue once.
    std::optional<double> mostVoted(std::span<const timing::CueTime> cues, double rate, double near,
                                    double needed) const;
    // From a first guess, the offset that puts the lower edge of the cues' leads leadMs after
    // their starts (less a lead-in where the leads spread wide).
    std::optional<double> leadFree(std::span<const timing::CueTime> cues, double rate, double guess,
                                   double needed) const;
    // Of the offsets that put the most cues' starts in their onsets' frames, the one nearest
    // near, to the millisecond. Nothing when too few cues are near an onset.
    std::optional<double> inFrames(std::span<const timing::CueTime> cues, double rate, double near,
                                   double needed) const;
    // Each cue's lead at this offset: its first voice start after a clear silence from beforeMs
    // before it, if any.
    void leadsOf(std::span<const timing::CueTime> cues, double rate, double offset, double beforeMs,
                 std::vector<double>& leads) const;
    // Each voice start after a clear silence from kBeforeMs before to kAfterMs after each cue's
    // start at this offset, less that start.
    void voiceStartsOf(std::span<const timing::CueTime> cues, double rate, double offset,
                       std::vector<double>& leads) const;
    // A clip's offset within kClipScanMs of guess at which its leads, read there without the
    // starts that come while the cue before is up, put their lower edge at the cues' starts;
    // nothing where none does.
    std::optional<ClipOffset> rescanned(std::span<const timing::CueTime> cues, double rate,
                                        double guess, double needed) const;
    // A clip's leads at this offset: each cue's first voice start after a clear silence from
    // kClipBeforeMs before it, and not while the cue before is up (less kClipOverlapMs).
    void clipLeadsOf(std::span<const timing::CueTime> cues, double rate, double offset,
                     std::vector<double>& leads) const;
    // How many cues this offset puts up well into a voice that started after the cue before
    // went down, and whether they are many for a reading of so many leads.
    std::size_t lateOf(std::span<const timing::CueTime> cues, double rate, double offset) const;
    bool mostlyLate(std::span<const timing::CueTime> cues, double rate, double offset,
                    std::size_t leads) const;
    // Of sorted leads, those that lie in the stretch where one subtitler's most likely do.
    static std::span<const double> clipInliers(std::span<const double> leads);
    // The onset nearest to a time, if one lies within reach.
    std::optional<double> nearest(double time, double reach) const;

    std::vector<double> m_times;
    std::vector<double> m_silenceBefore; // of each onset, since the speech before it
    OnsetFrame m_frame;
    double m_leadMs;
};

} // namespace syncing
