// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration pass: every timing line re-timed, the clean-up for the rest.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "document/document.h"
#include "timing/timing_map.h"

namespace timing {

// Why a pass failed, so that the user can be told what to look at.
struct CalibrationFailure {
    enum class Cause {
        BoxNotANumber,        // index: the box
        NoSecondLine,         // the document has fewer than two lines
        SecondLineNoTime,     // index 1: its start fields are no numbers
        TimingLineUnreadable, // index: the line
        TimeLimit,            // index: the line whose new times would leave the range
        TooLarge,             // the new document would not fit
    };
    Cause cause;
    std::size_t index = 0; // a box (0 to 3) or a line of the document (from 0)
    std::string text;      // what the box holds, or the first 60 characters of the line
};

struct CalibrationResult {
    std::array<std::string, 4> boxes;           // the four box texts, normalised
    std::optional<document::Document> document; // the new document, or nothing on failure
    std::optional<CalibrationFailure> failure;  // why there is no document
};

// boxes are the reference time's hours, minutes, seconds and milliseconds texts: where the
// first cue goes. Every time t of a timing line becomes map(t) + (reference -
// map(firstStart)), so the identity map moves every line by one offset. Where a map moves the
// times they are rounded to whole milliseconds, and map(firstStart) too, as BoxesAt shows it.
CalibrationResult Calibrate(const document::Document& document,
                            const std::array<std::string, 4>& boxes, bool addMarks,
                            const TimingMap& map = {});
// The same for a caller that gives the document up: the new one is written over its line
// table, so that a large document is never held twice. The document is left empty, whether
// the pass succeeds or not.
CalibrationResult Calibrate(document::Document&& document, const std::array<std::string, 4>& boxes,
                            bool addMarks, const TimingMap& map = {});

// The first cue's start as the pass reads it: the start fields of the document's second line,
// whatever that line holds; nothing when they are no time.
std::optional<double> FirstCueStart(const document::Document& document);

// The four box texts of a time, rounded to whole milliseconds and split as a timing line's
// start is: -2,030 ms is "-01", "59", "57", "970".
std::array<std::string, 4> BoxesAt(double ms);

} // namespace timing
