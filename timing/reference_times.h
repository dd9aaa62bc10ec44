// SPDX-License-Identifier: GPL-3.0-or-later
// When each cue of a correctly timed subtitle shows, in whichever format it was written.
#pragma once

#include <variant>
#include <vector>

#include "document/document.h"
#include "timing/cue_times.h"

namespace timing {

enum class SubtitleFormat {
    SubRip,
    SubStationAlpha, // ASS and SSA: [Script Info], Dialogue lines in [Events]
    WebVtt,          // WEBVTT, then "00:01.000 --> 00:02.500"
    Sami,            // <SAMI>, <SYNC Start=ms>
    MicroDvd,        // {start frame}{end frame}text
    SubViewer,       // [INFORMATION], "00:00:01.00,00:00:02.50"
};

// Told by the file's first line that holds anything (a byte-order mark aside); SubRip when it
// names no other format.
SubtitleFormat FormatOf(const document::Document& document);

enum class ReferenceFailure {
    // MicroDVD counts frames; with no rate declared by its first cue ({1}{1}23.976) no time
    // can be known, and a rate taken at random would stretch every time by the error.
    FramesWithoutRate,
};

// Every cue whose times read, in document order, each with the index of the line its times
// stand in. A SAMI cue lasts until the next SYNC; the last one, which nothing ends, is left
// out.
std::variant<std::vector<CueTime>, ReferenceFailure>
ReadReferenceTimes(const document::Document& document);

} // namespace timing
