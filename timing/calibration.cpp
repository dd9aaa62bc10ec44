#include "timing/calibration.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "timing/dialogue_line.h"
#include "timing/timing_line.h"

namespace timing {
namespace {

constexpr std::array<std::string_view, 4> kBoxPatterns = {"00", "00", "00", "000"};
constexpr std::array<double, 4> kBoxWeights = {3'600'000, 60'000, 1'000, 1};

} // namespace

CalibrationResult Calibrate(const document::Document& document,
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

    const std::size_t count = document.size();
    document::Document::Builder lines(document);
    lines.reserve(count, 0);
    CueMarks cue;
    for (std::size_t j = 0; j < count; ++j) {
        const std::string_view line = document[j];
        if (IsTimingLine(line)) {
            auto shifted = ShiftTimingLine(line, offset);
            if (!shifted) {
                return result;
            }
            const std::size_t begin = lines.arena().size();
            lines.arena() += *shifted;
            lines.addFromArena(begin);
            cue = {};
        } else {
            const std::string cleaned = CleanDialogueLine(line, addMarks, cue);
            // A line that was only trimmed stays where it stands.
            const std::size_t first = std::min(line.find_first_not_of(' '), line.size());
            const std::string_view trimmed = line.substr(first, cleaned.size());
            lines.add(trimmed == cleaned ? trimmed : std::string_view(cleaned));
        }
    }
    if (!lines.fits()) {
        return result;
    }
    result.document = lines.finish();
    return result;
}

} // namespace timing
