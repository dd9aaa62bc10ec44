// SPDX-License-Identifier: GPL-3.0-or-later
// Timing lines in the fixed-column layout, and the number rules they rest on.
#pragma once

#include <array>
#include <cstddef>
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

struct TimeParts {
    double hours, minutes, seconds, milliseconds;
};
TimeParts SplitMs(double value);
std::string FormatTime(const TimeParts& parts);

// Appends the shifted line to out; false when the line does not shift, out then untouched.
bool AppendShiftedTimingLine(std::string& out, std::string_view line, double offset);
std::optional<std::string> ShiftTimingLine(std::string_view line, double offset);

} // namespace timing
