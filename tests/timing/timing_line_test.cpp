// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/timing_line.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_lines.h"

#include "timing/calibration.h"
#include "timing/dialogue_line.h"

namespace timing {
namespace {

// Values are compared exactly, so each must be the double nearest to the decimal in the text.
struct NumberCase {
    const char* text;
    double value;
};

// The longest number at the start counts and the rest is ignored; with no number there the result
// is 0. There are no exponents or hexadecimal, so "1e5" gives 1 and "0x10" gives 0. A comma ends
// the number, so "5,000" gives 5. Spaces and tabs may come before the sign, but nothing between
// sign and digits: "- 5" gives 0.
TEST(ParseLeadingNumber, ReadsTheNumberAtTheStart) {
    const NumberCase cases[] = {
        {"", 0},     {"ab", 0},      {"0a", 0},      {",5", 0},     {"7x", 7},
        {"-3", -3},  {"12.5", 12.5}, {" \t 42", 42}, {"+8", 8},     {"1.2.3", 1.2},
        {".5", 0.5}, {"-", 0},       {"1e5", 1},     {"0x10", 0},   {"inf", 0},
        {"nan", 0},  {"- 5", 0},     {"007", 7},     {"12:34", 12}, {"5,000", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// Unlike ParseLeadingNumber, this takes the text as a whole or not at all. Only spaces may
// surround the number, and a point may lack digits on one side, as in "5." and ".5".
TEST(ParseNumber, AcceptsASignedDecimalWithSpacesAround) {
    const NumberCase cases[] = {
        {"07", 7},      {" 5", 5}, {"-05", -5}, {"5  ", 5}, {"+5", 5},
        {"12.5", 12.5}, {"5.", 5}, {".5", 0.5}, {"000", 0}, {"  -1.25 ", -1.25},
    };
    for (const auto& c : cases) {
        const auto value = ParseNumber(c.text);
        ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(*value, c.value) << '"' << c.text << '"';
    }
}

TEST(ParseNumber, RejectsEverythingElse) {
    // A tab or a no-break space is not accepted as padding. The last entry is two literals because
    // a hexadecimal escape takes in every hexadecimal digit that follows, so a 5 written directly
    // after \xA0 would become part of the escape.
    for (const char* text : {"",
                             "   ",
                             "1a",
                             "0x",
                             ":0",
                             "1e5",
                             "inf",
                             "nan",
                             "-inf",
                             "1,5",
                             "1.2.3",
                             "- 5",
                             "\t5",
                             "5\t",
                             "0x10",
                             "1 000",
                             ".",
                             "-",
                             "+",
                             "5-",
                             "$5",
                             "\xC2\xA0"
                             "5"}) {
        EXPECT_FALSE(ParseNumber(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseNumber, ANumberBeyondTheRangeOfADoubleIsNoNumber) {
    // 400 nines exceed the largest double, about 1.8e308, and give no value, whereas a number too
    // small for a double gives 0. 300 digits still fit and must round as std::stod rounds them.
    EXPECT_FALSE(ParseNumber(std::string(400, '9')).has_value());
    EXPECT_EQ(ParseNumber("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(ParseNumber(std::string(300, '1')), std::stod(std::string(300, '1')));
}

// The value is rounded to a whole number, halves away from zero, so 2.5 gives 03 and -1.5 gives
// -02. The pattern's length is the least count of digits and the sign is extra: -1 with "00" gives
// -01. A value that rounds to zero loses its sign. 1e20 is beyond a 64-bit integer, so the digits
// cannot be produced by way of one.
TEST(PadNumber, ZeroFillsToThePatternAndKeepsLongerNumbers) {
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {5, "00", "05"},       {12, "00", "12"},   {123, "00", "123"},
        {-1, "00", "-01"},     {7, "000", "007"},  {45, "000", "045"},
        {1000, "000", "1000"}, {0, "000", "000"},  {1.5, "00", "02"},
        {-1.5, "00", "-02"},   {2.5, "00", "03"},  {0.4, "00", "00"},
        {-0.4, "00", "00"},    {-0.0, "00", "00"}, {1e20, "00", "100000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PadNumber(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
    }
}

// Text is padded only if it is a number as a whole. An empty field stays empty and does not become
// "00", and 400 nines, too large for a double, come back as they were.
TEST(PadNumber, TextThatIsNoNumberComesBackUnchanged) {
    EXPECT_EQ(PadNumber(std::string_view("7"), "00"), "07");
    EXPECT_EQ(PadNumber(std::string_view(" 5 "), "000"), "005");
    EXPECT_EQ(PadNumber(std::string_view("-1"), "00"), "-01");
    EXPECT_EQ(PadNumber(std::string_view(""), "00"), "");
    EXPECT_EQ(PadNumber(std::string_view("ab"), "00"), "ab");
    EXPECT_EQ(PadNumber(std::string_view("1a"), "000"), "1a");
    EXPECT_EQ(PadNumber(std::string(400, '9'), "00"), std::string(400, '9'));
    // Only the length is checked, because the double nearest to 1e300 is not exactly that power of
    // ten and its digits are not all zeros after the 1.
    EXPECT_EQ(PadNumber(std::string(300, '9'), "00").size(), 301u); // rounds up to 1e300
}

// The arguments are the first column, counted from 1, and how many columns to take. A range that
// runs past the end is cut short, and one that begins past it is empty.
TEST(Columns, CountsCodePointsNotBytes) {
    EXPECT_EQ(Columns("\u00A1Hola", 1, 1), "\u00A1");
    EXPECT_EQ(Columns("\u00A1Hola", 2, 3), "Hol");
    EXPECT_EQ(Columns("ab", 2, 5), "b");
    EXPECT_EQ(Columns("ab", 4, 2), "");
    EXPECT_EQ(Columns("\xFF\xFE"
                      "ab",
                      2, 2),
              "\xFE"
              "a"); // stray bytes are one column each
}

// The fields are columns 1-2, 4-5, 7-8 and 10-12. The columns between them are skipped without a
// look, so spaces serve as well as colons. A short line gives empty fields, not an error; TimeToMs
// then refuses them.
TEST(StartFields, CutsTheStartTimeColumns) {
    using Fields = std::array<std::string_view, 4>;
    EXPECT_EQ(StartFields("00:01:02,500 --> 00:01:04,000"), (Fields{"00", "01", "02", "500"}));
    EXPECT_EQ(StartFields("12 34 56 789"), (Fields{"12", "34", "56", "789"}));
    EXPECT_EQ(StartFields("00:01"), (Fields{"00", "01", "", ""}));
    EXPECT_EQ(StartFields(""), (Fields{"", "", "", ""}));
}

// A start time takes 12 columns and a space the 13th, so the arrow begins at the 14th. With a
// one-digit hour it begins a column too early, and with a leading space a column too late; both
// are refused. What stands before the arrow is not checked here, which is why the line of x's
// passes.
TEST(IsTimingLine, LooksOnlyAtColumnsFourteenToSixteen) {
    struct Case {
        const char* line;
        bool timing;
    };
    const Case cases[] = {
        {"00:00:01,000 --> 00:00:04,000", true},
        {"00.00.01.000 --> 00.00.04.000", true},
        {"00:00:01,000 -->", true},
        {"xxxxxxxxxxxxx-->", true},
        {"00:00:01,000\u00A0--> 00:00:04,000", true}, // one character, two bytes
        {"0:00:01,000 --> 0:00:04,000", false},
        {" 00:00:01,000 --> 00:00:04,000", false},
        {"00:00:01,000 --", false},
        {"00:00:01,00 --> 00:00:04,000", false},
        {"00:00:12,345 - > 00:00:13,000", false},
        {"", false},
        {"Hola", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTimingLine(c.line), c.timing) << c.line;
    }
}

// Each field is multiplied by its weight and added: 3600000 + 2 * 60000 + 3 * 1000 + 4 = 3723004.
// Seconds of 75 and negative minutes are therefore accepted, and a later SplitMs brings them into
// range. One field that is no number, or is empty, leaves the whole time without a value.
TEST(TimeToMs, WeighsTheFieldsWithoutRangeTests) {
    EXPECT_EQ(TimeToMs("01", "02", "03", "004"), 3'723'004);
    EXPECT_EQ(TimeToMs("00", "00", "75", "000"), 75'000);
    EXPECT_EQ(TimeToMs("00", "-1", "00", "000"), -60'000);
    EXPECT_EQ(TimeToMs(" 1", "0 ", "00", "1.5"), 3'600'001.5);
    EXPECT_FALSE(TimeToMs("00", "00", "0x", "000").has_value());
    EXPECT_FALSE(TimeToMs("00", "00", "00", "").has_value());
}

// Only the hours carry the sign; the other parts stay within their usual ranges. So -500 is hour
// -1 plus 59:59,500, that is -3600000 + 3599500. A fraction of a millisecond is floored away, and
// hours do not wrap, however many there are.
TEST(SplitMs, FloorsTowardMinusInfinity) {
    struct Case {
        double value;
        TimeParts parts;
    };
    const Case cases[] = {
        {62'500, {0, 1, 2, 500}}, {-500, {-1, 59, 59, 500}},     {-7'195'000, {-2, 0, 5, 0}},
        {1'001.7, {0, 0, 1, 1}},  {360'000'000, {100, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TimeParts parts = SplitMs(c.value);
        EXPECT_EQ(parts.hours, c.parts.hours) << c.value;
        EXPECT_EQ(parts.minutes, c.parts.minutes) << c.value;
        EXPECT_EQ(parts.seconds, c.parts.seconds) << c.value;
        EXPECT_EQ(parts.milliseconds, c.parts.milliseconds) << c.value;
    }
}

// Because SplitMs puts the sign on the hours alone, "-01:59:59,500" stands for half a second
// before zero, not for almost two hours. Hours use more than two digits when needed.
TEST(FormatTime, WritesTheFixedLayout) {
    EXPECT_EQ(FormatTime({0, 1, 2, 500}), "00:01:02,500");
    EXPECT_EQ(FormatTime({-1, 59, 59, 500}), "-01:59:59,500");
    EXPECT_EQ(FormatTime({100, 0, 0, 7}), "100:00:00,007");
}

// The start is floored and the end rounded, so equal times may part: 1001 shifted by 0.7 is
// 1001.7, written as 001 and 002. The line is written anew from the two times, which turns dots
// into commas and drops whatever follows the end time. An end of "03,77" followed by spaces reads
// its milliseconds as 77 and becomes "03,077".
TEST(ShiftTimingLine, MovesBothTimesAndRewritesTheLayout) {
    struct Case {
        const char* line;
        double offset;
        const char* shifted;
    };
    const Case cases[] = {
        {"00:00:10,500 --> 00:00:13,000", 1'500, "00:00:12,000 --> 00:00:14,500"},
        {"00:01:00,000 --> 00:01:02,250", 1'500, "00:01:01,500 --> 00:01:03,750"},
        {"00:00:00,500 --> 00:00:02,000", -1'000, "-01:59:59,500 --> 00:00:01,000"},
        {"00:00:05,000 --> 00:00:06,000", -7'200'000, "-02:00:05,000 --> -02:00:06,000"},
        {"00:00:75,000 --> 00:00:80,000", 0, "00:01:15,000 --> 00:01:20,000"},
        {"99:00:00,000 --> 99:30:00,000", 3'600'000, "100:00:00,000 --> 100:30:00,000"},
        {"00.00.01.000 --> 00.00.04.000", 0, "00:00:01,000 --> 00:00:04,000"},
        {"00:00:44,353 --> 00:00:46,328  X1:243 X2:478 Y1:374 Y2:410", 0,
         "00:00:44,353 --> 00:00:46,328"},
        {"00:05:01,770 --> 00:05:03,77  X1:1", 0, "00:05:01,770 --> 00:05:03,077"},
        {"00:00:01,001 --> 00:00:01,001", 0.7, "00:00:01,001 --> 00:00:01,002"},
        {"00:00:01,000 --> 00:00:01,000", 0.3, "00:00:01,000 --> 00:00:01,000"},
        // An end exactly halfway goes away from zero; a start is rounded down.
        {"00:00:01,000 --> 00:00:01,000", 0.5, "00:00:01,000 --> 00:00:01,001"},
        {"00:00:00,000 --> 00:00:00,000", -0.5, "-01:59:59,999 --> -01:59:59,999"},
        {"00:00:01,000\u00A0--> 00:00:04,000", 0, "00:00:01,000 --> 00:00:04,000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShiftTimingLine(c.line, c.offset), c.shifted) << c.line;
    }
}

TEST(ShiftTimingLine, FailsOnFieldsThatAreNoNumbersAndOnAnEndBeyond32Bits) {
    for (const char* line : {"00:00:01,000 -->", "00:00:01,000 --> 00:00:0x,000",
                             "ab:00:01,000 --> 00:00:02,000", "00:00:01,000 --> 00:00:02"}) {
        EXPECT_FALSE(ShiftTimingLine(line, 0).has_value()) << line;
    }
    // 596:31:23,647 is the largest end a signed 32-bit count of milliseconds holds.
    const char* line = "00:00:00,000 --> 00:00:00,000";
    EXPECT_EQ(ShiftTimingLine(line, 2'147'483'647), "596:31:23,647 --> 596:31:23,647");
    EXPECT_FALSE(ShiftTimingLine(line, 2'147'483'648).has_value());
    // The lower limit is included as well: -597 hours are -2149200000 ms, and 28:36,352 adds
    // 1716352, which makes -2147483648.
    EXPECT_EQ(ShiftTimingLine(line, -2'147'483'648), "-597:28:36,352 --> -597:28:36,352");
    EXPECT_FALSE(ShiftTimingLine(line, -2'147'483'649).has_value());
    EXPECT_FALSE(ShiftTimingLine(line, std::numeric_limits<double>::infinity()).has_value());
    // NaN compares false with every bound, so a test that only asks whether the end is too small
    // or too large would let it through.
    EXPECT_FALSE(ShiftTimingLine(line, std::nan("")).has_value());
}

// Plain lines take a faster path; it must write what the composition of the rules writes.
TEST(ShiftTimingLine, PlainLinesShiftAsTheRulesSay) {
    // The fixed seed gives the same lines on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const auto field = [&random](int digits) {
        std::string text;
        for (int i = 0; i < digits; ++i) {
            // Each digit is free, so minutes and seconds reach 99 and the shifted line must carry
            // them over.
            text += static_cast<char>('0' + random() % 10);
        }
        return text;
    };
    for (int round = 0; round < 20'000; ++round) {
        const std::string start[] = {field(2), field(2), field(2), field(3)};
        const std::string end[] = {field(2), field(2), field(2), field(3)};
        const std::string line = start[0] + ":" + start[1] + ":" + start[2] + "," + start[3] +
                                 " --> " + end[0] + ":" + end[1] + ":" + end[2] + "," + end[3];
        // Offsets run from -400000000 to just under 400000000, with an added half in every third
        // round to reach the rounding rules. The largest time, 99:99:99,999, is 362439999 ms, so
        // no sum leaves the 32-bit range and each line must shift.
        const double offset = static_cast<double>(static_cast<int>(random() % 800'000'000)) -
                              400'000'000.0 + (round % 3 == 0 ? 0.5 : 0.0);
        const double from = *TimeToMs(start[0], start[1], start[2], start[3]) + offset;
        // The end is rounded before SplitMs, which would otherwise floor it like the start. The
        // fields are all digits, so TimeToMs has a value to dereference.
        const double to = std::round(*TimeToMs(end[0], end[1], end[2], end[3]) + offset);
        EXPECT_EQ(ShiftTimingLine(line, offset),
                  FormatTime(SplitMs(from)) + " --> " + FormatTime(SplitMs(to)))
            << line << " " << offset;
    }
}

// Whatever the bytes, no operation may crash or step into undefined behaviour; the
// sanitizer build runs this too.
TEST(TimingLine, AnyInputIsSafe) {
    std::mt19937 random(20261222);
    // Bytes are drawn singly, so the multibyte characters among them mostly come out broken or cut
    // off.
    const std::string alphabet = std::string("0123456789:,.-+> \t\r") + "\xC2\xA1\xBF\xE2\x80\xFF";
    std::vector<std::string> document;
    for (int round = 0; round < 20'000; ++round) {
        std::string line(random() % 40, ' ');
        for (auto& c : line) {
            c = alphabet[random() % alphabet.size()];
        }
        // Up to 399 nines go in front, enough to exceed the range of a double.
        if (round % 7 == 0) {
            line.replace(0, 0, std::string(random() % 400, '9'));
        }
        // Random bytes would seldom form an arrow in the right place, so it is written there to
        // get lines past IsTimingLine. The length test keeps the position inside the string.
        if (round % 5 == 0 && line.size() > 16) {
            line.replace(13, 3, "-->");
        }
        // The offset comes from the line itself, and multiplied by 1e300 it can become infinite,
        // which PadNumber, SplitMs and FormatTime must also withstand.
        const double offset = ParseLeadingNumber(line);
        (void)ParseNumber(line);
        (void)PadNumber(line, "000");
        (void)PadNumber(offset * 1e300, "00");
        (void)FormatTime(SplitMs(offset * 1e300));
        if (IsTimingLine(line)) {
            (void)ShiftTimingLine(line, offset);
        }
        document.push_back(line);
        // Every eight lines form one document for Calibrate, with the latest line also used as two
        // of its fields. The 20000 rounds make 2500 full documents, so no line is left over.
        if (document.size() == 8) {
            (void)Calibrate(DocumentOf(document), {line, "00", line, "000"}, true);
            document.clear();
        }
    }
}

} // namespace
} // namespace timing
