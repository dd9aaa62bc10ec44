// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/calibration.h"

#include <cmath>
#include <string_view>

#include "timing/dialogue_line.h"
#include "timing/language.h"
#include "timing/timing_line.h"

namespace timing {
namespace {

constexpr std::array<std::string_view, 4> kBoxPatterns = {"00", "00", "00", "000"};
constexpr std::array<double, 4> kBoxWeights = {3'600'000, 60'000, 1'000, 1};

// Decided on the first dialogue lines, as far as it takes.
bool ReadsAsSpanish(const document::Document& document) {
    SpanishTest test;
    for (std::size_t j = 0; j < document.size() && !test.decided(); ++j) {
        if (!IsTimingLine(document[j])) {
            test.add(document[j]);
        }
    }
    return test.isSpanish();
}

CalibrationResult Pass(const document::Document& document, document::Document::Builder lines,
                       const std::array<std::string, 4>& boxes, bool addMarks) {
    CalibrationResult result{boxes, std::nullopt};

    // A box whose leading number is 0 counts as zero, then every box is zero-padded.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto& box = result.boxes[i];
        if (ParseLeadingNumber(box) == 0) {
            box = kBoxPatterns[i];
        }
        box = PadNumber(box, kBoxPatterns[i]);
    }

    double reference = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto value = ParseNumber(result.boxes[i]);
        if (!value) {
            return result;
        }
        reference += *value * kBoxWeights[i];
    }

    // The second line gives the first cue's start, whatever it holds.
    const std::string_view second = document.size() >= 2 ? document[1] : "";
    const auto fields = StartFields(second);
    const auto firstStart = TimeToMs(fields[0], fields[1], fields[2], fields[3]);
    if (!firstStart) {
        return result;
    }
    const double offset = reference - *firstStart;
    if (!std::isfinite(offset)) {
        return result;
    }

    const bool spanishMarks = addMarks && ReadsAsSpanish(document);

    const std::size_t count = document.size();
    // A shifted timing line takes 29 bytes of the arena, about one line in four or five of a
    // film is one, and a line that gains a mark is copied whole. Room that is reserved and not
    // used costs no memory, while growing the arena would copy it.
    lines.reserve(count, count * 16);
    std::string& arena = lines.arena();
    DialogueWriter dialogue(lines, spanishMarks);
    for (std::size_t j = 0; j < count; ++j) {
        const std::string_view line = document[j];
        if (IsTimingLine(line)) {
            dialogue.endCue();
            const std::size_t begin = arena.size();
            if (!AppendShiftedTimingLine(arena, line, offset)) {
                return result;
            }
            lines.addFromArena(begin);
        } else {
            dialogue.add(line);
        }
    }
    dialogue.endCue();
    if (!lines.fits()) {
        return result;
    }
    result.document = lines.finish();
    return result;
}

} // namespace

CalibrationResult Calibrate(const document::Document& document,
                            const std::array<std::string, 4>& boxes, bool addMarks) {
    return Pass(document, document::Document::Builder(document), boxes, addMarks);
}

CalibrationResult Calibrate(document::Document&& document, const std::array<std::string, 4>& boxes,
                            bool addMarks) {
    auto result =
        Pass(document, document::Document::Builder::OverwritingLinesOf(document), boxes, addMarks);
    document = {};
    return result;
}

} // namespace timing
