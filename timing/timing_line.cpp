// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/timing_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "timing/utf8.h"

namespace timing {
namespace {

constexpr double kHour = 3'600'000;
constexpr double kMinute = 60'000;
constexpr double kSecond = 1'000;

// Columns 1 to 29 hold the two times; whatever follows is dropped.
constexpr std::size_t kLayoutColumns = 29;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the first count bytes are ASCII, so that a column is a byte. Nearly every
// timing line is, and the walk through its characters is then skipped.
bool IsAsciiPrefix(std::string_view line, std::size_t count) {
    count = std::min(count, line.size());
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line.data() + i, sizeof word);
        high |= word;
    }
    for (; i < count; ++i) {
        high |= static_cast<unsigned char>(line[i]);
    }
    return (high & 0x8080'8080'8080'8080) == 0;
}

std::string_view Field(std::string_view line, bool ascii, std::size_t first, std::size_t count) {
    return ascii ? line.substr(std::min(first - 1, line.size()), count)
                 : Columns(line, first, count);
}

// Length of the number at the start of text: an optional sign, then digits with at most
// one "." among them. hasDigit tells whether any digit was read.
std::size_t ScanNumber(std::string_view text, bool& hasDigit) {
    std::size_t pos = 0;
    hasDigit = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    bool hasPoint = false;
    for (; pos < text.size(); ++pos) {
        if (IsDigit(text[pos])) {
            hasDigit = true;
        } else if (text[pos] == '.' && !hasPoint) {
            hasPoint = true;
        } else {
            break;
        }
    }
    return pos;
}

// The value of a scanned number. One beyond the range of a double is infinite.
double NumberValue(std::string_view number) {
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    // Short runs of digits, every field of a timing line, are summed exactly.
    if (number.size() <= 15 && number.find('.') == std::string_view::npos) {
        double value = 0;
        for (const char c : number) {
            value = value * 10 + (c - '0');
        }
        return negative ? -value : value;
    }
    double value = 0;
    const auto error = std::from_chars(number.data(), number.data() + number.size(), value,
                                       std::chars_format::fixed)
                           .ec;
    if (error == std::errc::result_out_of_range) {
        // Out of range either way: too large when a digit before the point is not zero,
        // else too small to tell from zero.
        const auto integerPart = number.substr(0, number.find('.'));
        const bool tooLarge = integerPart.find_first_not_of('0') != std::string_view::npos;
        value = tooLarge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

void AppendPadded(std::string& out, double value, std::size_t width) {
    char digits[400];
    if (!std::isfinite(value)) {
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
        return;
    }
    const double rounded = std::round(value);
    if (rounded < 0) {
        out += '-';
    }
    const double magnitude = std::fabs(rounded);
    // Converting a double to an integer out of range is undefined, so large values are
    // written from the double itself.
    const auto end =
        magnitude < 1e18
            ? std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(magnitude))
                  .ptr
            : std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 0)
                  .ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < width) {
        out.append(width - length, '0');
    }
    out.append(digits, length);
}

void AppendTime(std::string& out, const TimeParts& parts) {
    AppendPadded(out, parts.hours, 2);
    out += ':';
    AppendPadded(out, parts.minutes, 2);
    out += ':';
    AppendPadded(out, parts.seconds, 2);
    out += ',';
    AppendPadded(out, parts.milliseconds, 3);
}

// The time whose fields of digits stand at line[first, first + 12), or -1 when one of them
// is not a digit.
std::int64_t PlainTime(std::string_view line, std::size_t first) {
    const auto digit = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(line[first + at])) - unsigned{'0'};
    };
    const unsigned digits[] = {digit(0), digit(1), digit(3),  digit(4), digit(6),
                               digit(7), digit(9), digit(10), digit(11)};
    for (const unsigned d : digits) {
        if (d > 9) {
            return -1;
        }
    }
    const unsigned hours = digits[0] * 10 + digits[1];
    const unsigned minutes = digits[2] * 10 + digits[3];
    const unsigned seconds = digits[4] * 10 + digits[5];
    const unsigned milliseconds = digits[6] * 100 + digits[7] * 10 + digits[8];
    return ((hours * std::int64_t{60} + minutes) * 60 + seconds) * 1'000 + milliseconds;
}

// "00" to "99".
constexpr std::array<std::array<char, 2>, 100> kTwoDigits = [] {
    std::array<std::array<char, 2>, 100> digits{};
    for (int n = 0; n < 100; ++n) {
        digits[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    }
    return digits;
}();

// Writes v, a time of 0 to 99:59:59,999, as hh:mm:ss,mmm.
char* WriteShortTime(char* out, std::int64_t time) {
    auto v = static_cast<unsigned>(time);
    const unsigned hours = v / 3'600'000;
    v -= hours * 3'600'000;
    const unsigned minutes = v / 60'000;
    v -= minutes * 60'000;
    const unsigned seconds = v / 1'000;
    const unsigned milliseconds = v - seconds * 1'000;
    const auto two = [&out](unsigned n) { out = std::copy_n(kTwoDigits[n].data(), 2, out); };
    two(hours);
    *out++ = ':';
    two(minutes);
    *out++ = ':';
    two(seconds);
    *out++ = ',';
    *out++ = static_cast<char>('0' + milliseconds / 100);
    two(milliseconds % 100);
    return out;
}

// The common case: digits in every field, a whole offset and times between 0 and 100
// hours. Integer arithmetic gives exactly what the general path gives, only faster. False
// when the line is not of that kind; out is then untouched.
bool AppendPlainShift(std::string& out, std::string_view line, double offset) {
    constexpr std::int64_t kLimit = 100 * 3'600'000;
    if (line.size() < kLayoutColumns || !IsAsciiPrefix(line, kLayoutColumns) ||
        !(std::fabs(offset) < kLimit) ||
        offset != static_cast<double>(static_cast<std::int64_t>(offset))) {
        return false;
    }
    const std::int64_t start = PlainTime(line, 0);
    const std::int64_t end = PlainTime(line, 17);
    if (start < 0 || end < 0) {
        return false;
    }
    const auto shift = static_cast<std::int64_t>(offset);
    const std::int64_t newStart = start + shift;
    const std::int64_t newEnd = end + shift;
    if (newStart < 0 || newEnd < 0 || newStart >= kLimit || newEnd >= kLimit) {
        return false;
    }
    char shifted[kLayoutColumns];
    char* last = WriteShortTime(shifted, newStart);
    last = std::copy_n(" --> ", 5, last);
    last = WriteShortTime(last, newEnd);
    out.append(shifted, static_cast<std::size_t>(last - shifted));
    return true;
}

} // namespace

double ParseLeadingNumber(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return 0;
    }
    text.remove_prefix(first);
    bool hasDigit = false;
    const std::size_t length = ScanNumber(text, hasDigit);
    return hasDigit ? NumberValue(text.substr(0, length)) : 0;
}

std::optional<double> ParseNumber(std::string_view text) {
    // The fields of a well-formed timing line: a few plain digits.
    if (!text.empty() && text.size() <= 15 && std::all_of(text.begin(), text.end(), IsDigit)) {
        return NumberValue(text);
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    bool hasDigit = false;
    if (ScanNumber(text, hasDigit) != text.size() || !hasDigit) {
        return std::nullopt;
    }
    const double value = NumberValue(text);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string PadNumber(double value, std::string_view pattern) {
    std::string out;
    AppendPadded(out, value, pattern.size());
    return out;
}

std::string PadNumber(std::string_view text, std::string_view pattern) {
    const auto value = ParseNumber(text);
    return value ? PadNumber(*value, pattern) : std::string(text);
}

std::string_view Columns(std::string_view line, std::size_t first, std::size_t count) {
    std::size_t begin = 0;
    for (std::size_t column = 1; column < first && begin < line.size(); ++column) {
        begin += CharacterAt(line, begin).length;
    }
    std::size_t end = begin;
    for (std::size_t i = 0; i < count && end < line.size(); ++i) {
        end += CharacterAt(line, end).length;
    }
    return line.substr(begin, end - begin);
}

std::array<std::string_view, 4> StartFields(std::string_view line) {
    const bool ascii = IsAsciiPrefix(line, 12);
    return {Field(line, ascii, 1, 2), Field(line, ascii, 4, 2), Field(line, ascii, 7, 2),
            Field(line, ascii, 10, 3)};
}

bool IsTimingLine(std::string_view line) {
    // A character takes at least one byte, so a line of fewer bytes is too short.
    if (line.size() < 16) {
        return false;
    }
    if (IsAsciiPrefix(line, 16)) {
        return line[13] == '-' && line[14] == '-' && line[15] == '>';
    }
    // Sixteen characters take at most 64 bytes: without "-->" among them there is no marker,
    // and the walk through the characters is not needed.
    if (line.substr(0, 64).find("-->") == std::string_view::npos) {
        return false;
    }
    return Columns(line, 14, 3) == "-->";
}

std::optional<double> TimeToMs(std::string_view hours, std::string_view minutes,
                               std::string_view seconds, std::string_view milliseconds) {
    const auto h = ParseNumber(hours);
    const auto m = ParseNumber(minutes);
    const auto s = ParseNumber(seconds);
    const auto ms = ParseNumber(milliseconds);
    if (!h || !m || !s || !ms) {
        return std::nullopt;
    }
    const double total = *h * kHour + *m * kMinute + *s * kSecond + *ms;
    if (!std::isfinite(total)) {
        return std::nullopt;
    }
    return total;
}

TimeParts SplitMs(double value) {
    TimeParts parts{};
    parts.hours = std::floor(value / kHour);
    value -= parts.hours * kHour;
    parts.minutes = std::floor(value / kMinute);
    value -= parts.minutes * kMinute;
    parts.seconds = std::floor(value / kSecond);
    value -= parts.seconds * kSecond;
    parts.milliseconds = std::floor(value);
    return parts;
}

std::string FormatTime(const TimeParts& parts) {
    std::string out;
    AppendTime(out, parts);
    return out;
}

bool AppendShiftedTimingLine(std::string& out, std::string_view line, double offset) {
    if (AppendPlainShift(out, line, offset)) {
        return true;
    }
    const bool ascii = IsAsciiPrefix(line, kLayoutColumns);
    const auto start = TimeToMs(Field(line, ascii, 1, 2), Field(line, ascii, 4, 2),
                                Field(line, ascii, 7, 2), Field(line, ascii, 10, 3));
    const auto end = TimeToMs(Field(line, ascii, 18, 2), Field(line, ascii, 21, 2),
                              Field(line, ascii, 24, 2), Field(line, ascii, 27, 3));
    if (!start || !end) {
        return false;
    }
    const double newStart = offset + *start;
    // The end is held as a signed 32-bit whole number; the start has no such limit.
    const double newEnd = std::round(offset + *end);
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(newStart) || !(newEnd >= kMin && newEnd <= kMax)) {
        return false;
    }
    AppendTime(out, SplitMs(newStart));
    out += " --> ";
    AppendTime(out, SplitMs(newEnd));
    return true;
}

std::optional<std::string> ShiftTimingLine(std::string_view line, double offset) {
    std::string out;
    if (!AppendShiftedTimingLine(out, line, offset)) {
        return std::nullopt;
    }
    return out;
}

} // namespace timing
