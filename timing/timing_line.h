// SPDX-License-Identifier: GPL-3.0-or-later
// Timing lines in the fixed-column layout, and the number rules they rest on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace timing {

// Lenient reading: the number at the start of the text, 0 when there is none.
double ParseLeadingNumber(std::string_view text);
// Strict reading: the whole text, spaces around it aside, must be a number.
std::optional<double> ParseNumber(std::string_view text);

// Rounds to a whole number and zero-fills it to the pattern's length ("00" or "000").
std::string PadNumber(double value, std::string_view pattern);
// A text that fails ParseNumber comes back unchanged.
std::string PadNumber(std::string_view text, std::string_view pattern);

// The characters at columns first .. first + count - 1, counted from 1 in code points.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t count);
// The start time's fields of the layout: hours, minutes, seconds, milliseconds.
std::array<std::string_view, 4> StartFields(std::string_view line);

bool IsTimingLine(std::string_view line);

std::optional<double> TimeToMs(std::string_view hours, std::string_view minutes,
                               std::string_view seconds, std::string_view milliseconds);

struct TimingTimes {
    double start = 0; // milliseconds
    double end = 0;
};

// The two times of a timing line, read from the fixed columns of the layout; nothing when a
// field of either is no number.
std::optional<TimingTimes> ReadTimingLine(std::string_view line);

// Appends a timing line of the fixed layout holding these times to out. Each time is split
// into fields by flooring, so a negative time writes negative hours; the end is first
// rounded to whole milliseconds and must fit a signed 32-bit count of them, the start has no
// such limit. False, out then untouched, when a time is not finite or the end does not fit.
bool AppendTimingLine(std::string& out, TimingTimes times);

// The same as reading the line and writing it moved by a whole offset, for the common line
// whose eight fields are plain digits; false, out then untouched, for any other line. It
// makes the whole one-offset job a third faster than the reading and writing above.
bool AppendPlainShiftedTimingLine(std::string& out, std::string_view line, std::int64_t offset);

} // namespace timing
