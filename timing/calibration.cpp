// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/calibration.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "timing/dialogue_line.h"
#include "timing/language.h"
#include "timing/timing_line.h"

namespace timing {
namespace {

constexpr std::array<std::string_view, 4> kBoxPatterns = {"00", "00", "00", "000"};
constexpr std::array<double, 4> kBoxWeights = {3'600'000, 60'000, 1'000, 1};

CalibrationResult& Fail(CalibrationResult& result, CalibrationFailure::Cause cause,
                        std::size_t index, std::string_view text = {}) {
    result.failure = CalibrationFailure{cause, index, std::string(text)};
    return result;
}

// What a message may quote of a line: a line can be as long as the file.
std::string_view Quoted(std::string_view line) {
    return Columns(line, 1, 60);
}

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
                       const std::array<std::string, 4>& boxes, bool addMarks,
                       const TimingMap& map) {
    CalibrationResult result{boxes, std::nullopt, std::nullopt};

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
            return Fail(result, CalibrationFailure::Cause::BoxNotANumber, i, result.boxes[i]);
        }
        reference += *value * kBoxWeights[i];
    }

    // The second line gives the first cue's start, whatever it holds.
    const std::string_view second = document.size() >= 2 ? document[1] : "";
    const auto firstStart = FirstCueStart(document);
    if (!firstStart) {
        return document.size() < 2
                   ? Fail(result, CalibrationFailure::Cause::NoSecondLine, 0)
                   : Fail(result, CalibrationFailure::Cause::SecondLineNoTime, 1, Quoted(second));
    }
    // Where a map puts the first cue is shown in whole milliseconds: the boxes move the map
    // from there, so that boxes left as they were shown keep every time the map gives.
    const double mappedStart = map.segments.empty() ? *firstStart : std::round(map(*firstStart));
    const double offset = reference - mappedStart;
    if (!std::isfinite(offset)) {
        return Fail(result, CalibrationFailure::Cause::TimeLimit, 1);
    }
    // A time that a map moves is fractional; it is rounded before it is split into fields,
    // where a fraction would floor to one millisecond short.
    const auto retime = [&map, offset](double time) {
        const MapSegment* segment = map.segmentFor(time);
        if (!segment) {
            return time + offset;
        }
        const double moved = time * segment->rate + segment->offset + offset;
        return std::round(moved);
    };

    // One whole offset, the common case, takes the shorter way for plain lines.
    std::optional<std::int64_t> plainOffset;
    if (map.segments.empty() && std::fabs(offset) < 1e15 && offset == std::floor(offset)) {
        plainOffset = static_cast<std::int64_t>(offset);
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
        const std::string_view line = lines.source(j);
        if (IsTimingLine(line)) {
            dialogue.endCue();
            const std::size_t begin = arena.size();
            if (!(plainOffset && AppendPlainShiftedTimingLine(arena, line, *plainOffset))) {
                const auto times = ReadTimingLine(line);
                if (!times) {
                    return Fail(result, CalibrationFailure::Cause::TimingLineUnreadable, j,
                                Quoted(line));
                }
                if (!AppendTimingLine(arena, {retime(times->start), retime(times->end)})) {
                    // Its times read: the new ones are out of range.
                    return Fail(result, CalibrationFailure::Cause::TimeLimit, j);
                }
            }
            lines.addFromArena(begin);
        } else {
            dialogue.add(line);
        }
    }
    dialogue.endCue();
    if (!lines.fits()) {
        return Fail(result, CalibrationFailure::Cause::TooLarge, 0);
    }
    result.document = lines.finish();
    return result;
}

} // namespace

std::optional<double> FirstCueStart(const document::Document& document) {
    const auto fields = StartFields(document.size() >= 2 ? document[1] : "");
    return TimeToMs(fields[0], fields[1], fields[2], fields[3]);
}

std::array<std::string, 4> BoxesAt(double ms) {
    std::array<std::string, 4> boxes;
    double rest = std::round(ms);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Floor division, so that only the hours carry a sign.
        const double whole = std::floor(rest / kBoxWeights[i]);
        rest -= whole * kBoxWeights[i];
        boxes[i] = PadNumber(whole, kBoxPatterns[i]);
    }
    return boxes;
}

CalibrationResult Calibrate(const document::Document& document,
                            const std::array<std::string, 4>& boxes, bool addMarks,
                            const TimingMap& map) {
    return Pass(document, document::Document::Builder(document), boxes, addMarks, map);
}

CalibrationResult Calibrate(document::Document&& document, const std::array<std::string, 4>& boxes,
                            bool addMarks, const TimingMap& map) {
    auto result = Pass(document, document::Document::Builder::OverwritingLinesOf(document), boxes,
                       addMarks, map);
    document = {};
    return result;
}

} // namespace timing
