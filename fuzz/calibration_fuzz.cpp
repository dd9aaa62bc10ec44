// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration pass on any bytes: the first four lines are the box texts, the rest the
// document. The pass fails exactly when a time cannot be read or written; otherwise it gives
// one line for each line, every timing line moved by the one offset and written in the fixed
// layout, every other line trimmed and at most given opening marks. The pass that takes the
// document over gives the same lines.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "document/document.h"
#include "timing/calibration.h"
#include "timing/timing_line.h"

namespace {

void Check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

// hh:mm:ss,mmm of a whole number of milliseconds, each field floored, by integer arithmetic.
std::string Reference(std::int64_t time) {
    std::int64_t hours = time / 3'600'000;
    std::int64_t rest = time % 3'600'000;
    if (rest < 0) {
        --hours;
        rest += 3'600'000;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s%02llu:%02lld:%02lld,%03lld", hours < 0 ? "-" : "",
                  static_cast<unsigned long long>(hours < 0 ? -hours : hours),
                  static_cast<long long>(rest / 60'000),
                  static_cast<long long>(rest % 60'000 / 1'000),
                  static_cast<long long>(rest % 1'000));
    return text;
}

// The line with every "¡" and "¿" taken out, however their removal joins bytes; marks counts
// the ones taken.
std::string WithoutMarks(std::string_view line, std::size_t& marks) {
    std::string out;
    for (const char c : line) {
        out += c;
        if (out.ends_with("\xC2\xA1") || out.ends_with("\xC2\xBF")) {
            out.resize(out.size() - 2);
            ++marks;
        }
    }
    return out;
}

// after is before with opening marks put in, and nothing else changed.
bool GainsOnlyMarks(std::string_view before, std::string_view after) {
    std::size_t marksBefore = 0;
    std::size_t marksAfter = 0;
    return WithoutMarks(before, marksBefore) == WithoutMarks(after, marksAfter) &&
           after.size() == before.size() + 2 * (marksAfter - marksBefore);
}

std::string_view Trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    return first == std::string_view::npos
               ? std::string_view()
               : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::optional<double> Reference(const std::array<std::string, 4>& boxes) {
    constexpr double kWeights[] = {3'600'000, 60'000, 1'000, 1};
    double reference = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto value = timing::ParseNumber(boxes[i]);
        if (!value) {
            return std::nullopt;
        }
        reference += *value * kWeights[i];
    }
    return reference;
}

void CheckPass(const document::Document& document, const std::array<std::string, 4>& boxes,
               bool addMarks) {
    const auto result = timing::Calibrate(document, boxes, addMarks);
    for (const auto& box : result.boxes) {
        Check(box.size() >= 2);
    }
    document::Document copy = document;
    const auto given = timing::Calibrate(std::move(copy), boxes, addMarks);
    Check(copy.empty());
    Check(given.document.has_value() == result.document.has_value());

    // When the pass must fail, and the lines it must write otherwise.
    const auto reference = Reference(result.boxes);
    const auto fields = timing::StartFields(document.size() >= 2 ? document[1] : "");
    const auto firstStart = timing::TimeToMs(fields[0], fields[1], fields[2], fields[3]);
    bool fails = !reference || !firstStart || !std::isfinite(*reference - *firstStart);
    const double offset = fails ? 0 : *reference - *firstStart;
    const std::string_view bom = "\xEF\xBB\xBF";
    for (std::size_t j = 0; j < document.size() && !fails; ++j) {
        const std::string_view before = document[j];
        const std::string_view after = result.document ? (*result.document)[j] : "";
        const std::string_view other = given.document ? (*given.document)[j] : "";
        if (result.document) {
            Check(result.document->size() == document.size());
            Check(after == other);
        }
        if (timing::IsTimingLine(before)) {
            const auto times = timing::ReadTimingLine(before);
            const double start = times ? std::floor(times->start + offset) : 0;
            const double end = times ? std::round(times->end + offset) : 0;
            fails = !times || !(std::fabs(start) < 9'007'199'254'740'992.0) ||
                    !(end >= INT32_MIN && end <= INT32_MAX);
            if (!fails && result.document) {
                Check(after == Reference(static_cast<std::int64_t>(start)) + " --> " +
                                   Reference(static_cast<std::int64_t>(end)));
            }
        } else if (result.document) {
            const bool marked = j == 0 && before.starts_with(bom);
            const std::string_view text = Trimmed(marked ? before.substr(bom.size()) : before);
            Check(!marked || after.starts_with(bom));
            const std::string_view cleaned = marked ? after.substr(bom.size()) : after;
            Check(addMarks ? GainsOnlyMarks(text, cleaned) : cleaned == text);
        }
    }
    Check(result.document.has_value() == !fails);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::array<std::string, 4> boxes;
    for (auto& box : boxes) {
        const auto end = std::min(input.find('\n'), input.size());
        box = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    const document::Document document(std::string(input), document::Encoding::Utf8);
    for (const bool addMarks : {true, false}) {
        CheckPass(document, boxes, addMarks);
    }
    return 0;
}
