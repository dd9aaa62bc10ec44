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
    // Eight bytes at a time: with std::none_of the pass without marks over a film
    // (calibration_bench) took a third longer.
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

// "00" to "99".
constexpr std::array<std::array<char, 2>, 100> kTwoDigits = [] {
    std::array<std::array<char, 2>, 100> digits{};
    for (int n = 0; n < 100; ++n) {
        digits[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    }
    return digits;
}();

char* WriteTwoDigits(char* out, std::uint64_t n) {
    return std::copy_n(kTwoDigits[static_cast<std::size_t>(n)].data(), 2, out);
}

// Writes a whole number of milliseconds as hh:mm:ss,mmm, each field floored: a negative time
// has negative hours, and the other fields count up from there.
char* WriteTime(char* out, std::int64_t time) {
    std::int64_t hours = time / 3'600'000;
    std::int64_t rest = time % 3'600'000;
    if (rest < 0) {
        --hours;
        rest += 3'600'000;
    }
    const auto within = static_cast<std::uint32_t>(rest);
    if (hours < 0) {
        *out++ = '-';
    }
    const std::uint64_t magnitude =
        hours < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(hours) : std::uint64_t(hours);
    if (magnitude < 100) {
        out = WriteTwoDigits(out, magnitude);
    } else {
        out = std::to_chars(out, out + 20, magnitude).ptr;
    }
    *out++ = ':';
    out = WriteTwoDigits(out, within / 60'000);
    *out++ = ':';
    out = WriteTwoDigits(out, within % 60'000 / 1'000);
    *out++ = ',';
    *out++ = static_cast<char>('0' + within % 1'000 / 100);
    return WriteTwoDigits(out, within % 100);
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

constexpr double kMinEnd = std::numeric_limits<std::int32_t>::min();
constexpr double kMaxEnd = std::numeric_limits<std::int32_t>::max();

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

std::optional<TimingTimes> ReadTimingLine(std::string_view line) {
    const bool ascii = IsAsciiPrefix(line, kLayoutColumns);
    const auto start = TimeToMs(Field(line, ascii, 1, 2), Field(line, ascii, 4, 2),
                                Field(line, ascii, 7, 2), Field(line, ascii, 10, 3));
    const auto end = TimeToMs(Field(line, ascii, 18, 2), Field(line, ascii, 21, 2),
                              Field(line, ascii, 24, 2), Field(line, ascii, 27, 3));
    if (!start || !end) {
        return std::nullopt;
    }
    return TimingTimes{*start, *end};
}

bool AppendTimingLine(std::string& out, TimingTimes times) {
    // The end is held as a signed 32-bit whole number; the start only as a whole number of
    // milliseconds that a double holds exactly.
    const double start = std::floor(times.start);
    const double end = std::round(times.end);
    constexpr double kStartLimit = 9'007'199'254'740'992.0; // 2^53
    if (!(std::fabs(start) < kStartLimit) || !(end >= kMinEnd && end <= kMaxEnd)) {
        return false;
    }
    char line[64];
    char* last = WriteTime(line, static_cast<std::int64_t>(start));
    last = std::copy_n(" --> ", 5, last);
    last = WriteTime(last, static_cast<std::int64_t>(end));
    out.append(line, static_cast<std::size_t>(last - line));
    return true;
}

bool AppendPlainShiftedTimingLine(std::string& out, std::string_view line, std::int64_t offset) {
    if (line.size() < kLayoutColumns || !IsAsciiPrefix(line, kLayoutColumns)) {
        return false;
    }
    const std::int64_t start = PlainTime(line, 0);
    const std::int64_t end = PlainTime(line, 17);
    // Both times are below 100 hours, so no sum below overflows.
    if (start < 0 || end < 0 || offset > INT32_MAX || offset < INT32_MIN ||
        end + offset > kMaxEnd || end + offset < kMinEnd) {
        return false;
    }
    char shifted[64];
    char* last = WriteTime(shifted, start + offset);
    last = std::copy_n(" --> ", 5, last);
    last = WriteTime(last, end + offset);
    out.append(shifted, static_cast<std::size_t>(last - shifted));
    return true;
}

} // namespace timing
