// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/calibration.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "document_lines.h"
#include "timing/dialogue_line.h"
#include "timing/timing_line.h"

namespace timing {
namespace {

using Lines = std::vector<std::string>;
using Boxes = std::array<std::string, 4>;

// The pass on a document of these lines, its result as lines again.
struct LinesResult {
    // Filled in even when the pass fails, in their normalised form.
    Boxes boxes;
    // Empty when the pass gave no document, which is how the tests recognise a failure.
    std::optional<Lines> lines;
};

LinesResult Calibrate(const Lines& lines, const Boxes& boxes, bool addMarks,
                      const TimingMap& map = {}) {
    // The qualified name reaches the function under test rather than this helper of the same name.
    auto result = timing::Calibrate(DocumentOf(lines), boxes, addMarks, map);
    return {result.boxes,
            result.document ? std::optional(LinesOf(*result.document)) : std::nullopt};
}

// Untidy on purpose: spaces around text, a space after an index, position data after a time and no
// opening marks. The first cue starts at 10,500 ms and the second at 60,000 ms; the expected times
// below are worked out from these.
const Lines kFilm = {
    "1",         "00:00:10,500 --> 00:00:13,000",
    "  Hola!  ", "",
    "2 ",        "00:01:00,000 --> 00:01:02,250  X1:10 X2:20",
    "Qu\u00E9?", "",
};

TEST(Calibrate, MovesEveryTimingLineSoThatTheFirstCueStartsAtTheReferenceTime) {
    // The boxes ask for 12,000 ms and the film starts at 10,500, so each time gains 1,500 ms: the
    // second cue goes from 1:00,000 to 1:01,500. Position data is dropped on the way.
    const auto result = Calibrate(kFilm, {"00", "00", "12", "000"}, true);
    ASSERT_TRUE(result.lines.has_value());
    EXPECT_EQ(*result.lines, (Lines{"1", "00:00:12,000 --> 00:00:14,500", "\u00A1Hola!", "", "2",
                                    "00:01:01,500 --> 00:01:03,750", "\u00BFQu\u00E9?", ""}));
    EXPECT_EQ(result.boxes, (Boxes{"00", "00", "12", "000"}));
}

TEST(Calibrate, WithoutTheOptionLinesAreOnlyTrimmed) {
    // The boxes repeat the film's own first start, so the offset is zero and only the clean-up
    // shows.
    const auto result = Calibrate(kFilm, {"00", "00", "10", "500"}, false);
    ASSERT_TRUE(result.lines.has_value());
    EXPECT_EQ(*result.lines, (Lines{"1", "00:00:10,500 --> 00:00:13,000", "Hola!", "", "2",
                                    "00:01:00,000 --> 00:01:02,250", "Qu\u00E9?", ""}));
}

// The boxes still say where the first cue goes; the map says how the others follow.
TEST(Calibrate, ReTimesByAMap) {
    // The two points give a rate of 100,000 / 49,500, about 2.0202. The first cue's end lies 2,500
    // ms after the first point, which becomes 5,050.5 ms, so it is written as 25,051.
    const struct {
        const char* name;
        // The manual forms return an optional, so the maps written out by hand are held the same
        // way.
        std::optional<TimingMap> map;
        // From 25 to 23.976 fps the map puts 10,500 at 10,948.45, and the boxes ask for 10,500.
        // The expected times fit an offset of -448, taken from the rounded 10,948: 60,000 maps to
        // 62,562.56 and ends at 62,115. An unrounded offset would give 62,114. Boxes one second
        // later move each result by exactly one second.
        Boxes boxes;
        // A segment holds its starting time, its rate and a shift. The rate applies to the whole
        // time, not to the part after the segment's start: at 0.5 from 30,000 on, 60,000 becomes
        // 30,000 and not 45,000. The first cue lies before the cut and keeps its times.
        Lines timingLines;
    } cases[] = {
        {"two points",
         TwoPointMap(10'500, 20'000, 60'000, 120'000),
         {"00", "00", "20", "000"},
         {"00:00:20,000 --> 00:00:25,051", "00:02:00,000 --> 00:02:04,545"}},
        {"25 to 23.976 fps",
         FrameRateMap(25, 23.976),
         {"00", "00", "10", "500"},
         {"00:00:10,500 --> 00:00:13,107", "00:01:02,115 --> 00:01:04,461"}},
        {"25 to 23.976 fps, the first cue moved",
         FrameRateMap(25, 23.976),
         {"00", "00", "11", "500"},
         {"00:00:11,500 --> 00:00:14,107", "00:01:03,115 --> 00:01:05,461"}},
        // The boxes as the window shows where the map puts the first cue: every time is the
        // map's own, 60 s at 25 fps is 62.5 s at 24.
        {"25 to 24 fps, the first cue where the map puts it",
         FrameRateMap(25, 24),
         {"00", "00", "10", "938"},
         {"00:00:10,938 --> 00:00:13,542", "00:01:02,500 --> 00:01:04,844"}},
        {"a cut: 15 s more from 0:30 on",
         TimingMap{{{0, 1, 0}, {30'000, 1, 15'000}}},
         {"00", "00", "10", "500"},
         {"00:00:10,500 --> 00:00:13,000", "00:01:15,000 --> 00:01:17,250"}},
        {"a cut and a rate",
         TimingMap{{{0, 1, 0}, {30'000, 0.5, 0}}},
         {"00", "00", "10", "500"},
         {"00:00:10,500 --> 00:00:13,000", "00:00:30,000 --> 00:00:31,125"}},
    };
    for (const auto& c : cases) {
        // The map is dereferenced below, so a refused one has to end the test here.
        ASSERT_TRUE(c.map.has_value()) << c.name;
        const auto result = Calibrate(kFilm, c.boxes, false, *c.map);
        ASSERT_TRUE(result.lines.has_value()) << c.name;
        EXPECT_EQ(*result.lines, (Lines{"1", c.timingLines[0], "Hola!", "", "2", c.timingLines[1],
                                        "Qu\u00E9?", ""}))
            << c.name;
    }
}

TEST(Calibrate, ARateRoundsEachTimeBeforeItIsSplit) {
    // 1,999.9996 ms would floor to 00:00:01,999, and a field of 1000 must never appear.
    const TimingMap map{{{0, 1.9999996, 0}}};
    // Empty boxes read as zero and the first start is zero, so the map alone moves the times.
    const auto result =
        Calibrate({"1", "00:00:00,000 --> 00:00:00,000", "00:00:01,000 --> 00:00:01,000"},
                  {"", "", "", ""}, false, map);
    ASSERT_TRUE(result.lines.has_value());
    // Rounded as a whole, the time is 2,000 ms and splits into 2 seconds and 0. Split first, it
    // would leave 1 second and 999.9996 ms, which rounds to a field of 1000.
    EXPECT_EQ(result.lines->at(2), "00:00:02,000 --> 00:00:02,000");
}

TEST(TimingMap, TheManualFormsRefuseWhatGivesNoRate) {
    // Both points share the source time 1,000, so the rate would divide by zero.
    EXPECT_FALSE(TwoPointMap(1'000, 5'000, 1'000, 9'000).has_value());
    // The later source time would land earlier, 9,000 before 5,000, which makes the rate negative.
    EXPECT_FALSE(TwoPointMap(1'000, 9'000, 2'000, 5'000).has_value());
    EXPECT_FALSE(FrameRateMap(25, 0).has_value());
    EXPECT_FALSE(FrameRateMap(0, 25).has_value());
    EXPECT_FALSE(FrameRateMap(-25, 23.976).has_value());
    // The factor is the first rate over the second: 25,000 × 23.976 / 25 = 23,976.
    EXPECT_EQ((*FrameRateMap(23.976, 25))(25'000), 23'976);
}

TEST(Calibrate, NormalisesTheBoxesBeforeReadingThem) {
    struct Case {
        Boxes boxes;
        // Empty boxes become zeros and short numbers are padded, to two digits or to three for
        // milliseconds. "1.5" is rounded to "02", and the minus sign stays in front of the
        // padding. "ab" and "0a" count as zero, but "1a" is kept as typed and makes the pass fail,
        // as do 400 nines, a number beyond the range of a double.
        Boxes normalised;
        bool passes;
    };
    const Case cases[] = {
        {{"", "7", "ab", "5"}, {"00", "07", "00", "005"}, true},
        {{"0", "0a", " 3", "12"}, {"00", "00", "03", "012"}, true},
        {{"-1", "00", "00", "000"}, {"-01", "00", "00", "000"}, true},
        {{"1.5", "00", "00", "000"}, {"02", "00", "00", "000"}, true},
        {{"00", "1a", "00", "000"}, {"00", "1a", "00", "000"}, false},
        {{"00", "00", "00", std::string(400, '9')},
         {"00", "00", "00", std::string(400, '9')},
         false},
    };
    for (const auto& c : cases) {
        const auto result = Calibrate(kFilm, c.boxes, true);
        // Checked for failing cases too: the boxes come back even without a document.
        EXPECT_EQ(result.boxes, c.normalised) << c.boxes[1];
        EXPECT_EQ(result.lines.has_value(), c.passes) << c.boxes[1];
    }
}

TEST(Calibrate, ANegativeOffsetWritesNegativeHours) {
    // The first start is 1,000 ms and the empty boxes ask for 0, so the offset is -1,000 ms.
    const auto result =
        Calibrate({"1", "00:00:01,000 --> 00:00:02,000", "", "2", "00:00:00,500 --> 00:00:02,000"},
                  {"", "", "", ""}, true);
    ASSERT_TRUE(result.lines.has_value());
    EXPECT_EQ(result.lines->at(1), "00:00:00,000 --> 00:00:01,000");
    // 500 - 1,000 leaves -500 ms. Only the hours carry the sign and the other fields count up from
    // them: -3,600 s + 59 × 60 s + 59.5 s = -0.5 s.
    EXPECT_EQ(result.lines->at(4), "-01:59:59,500 --> 00:00:01,000");
}

TEST(Calibrate, TheSecondLineGivesTheStartWhateverItHolds) {
    // The second line has no arrow, yet its fields read as 12:34:56,789, one second before the
    // boxes.
    const auto result = Calibrate({"x", "12 34 56 789", "00:00:00,000 --> 00:00:01,000"},
                                  {"12", "34", "57", "789"}, true);
    ASSERT_TRUE(result.lines.has_value());
    // It gives the offset but is no timing line itself, so it is written back unchanged.
    EXPECT_EQ(result.lines->at(1), "12 34 56 789");
    EXPECT_EQ(result.lines->at(2), "00:00:01,000 --> 00:00:02,000");
}

TEST(Calibrate, AFractionalOffsetKeepsItsFraction) {
    // The first start is 1001.5 ms, so the offset is 998.5 ms.
    const auto result =
        Calibrate({"1", "00:00:01,1.5 --> 00:00:02,000", "00:00:05,000 --> 00:00:06,000"},
                  {"00", "00", "02", "000"}, true);
    ASSERT_TRUE(result.lines.has_value());
    // Half a millisecond goes up in an end: 2,000 + 998.5 = 2,998.5 is written as 2,999.
    EXPECT_EQ(result.lines->at(1), "00:00:02,000 --> 00:00:02,999");
    // In a start the half goes down, 5,998.5 to 5,998, while the end beside it goes up, 6,998.5 to
    // 6,999.
    EXPECT_EQ(result.lines->at(2), "00:00:05,998 --> 00:00:06,999");
}

TEST(Calibrate, FailsAndLeavesNoNewDocument) {
    // Four good cues come before the broken one, so the failure is met late in the document and
    // must still leave no partly moved result.
    const Lines cut = {"1",
                       "00:00:01,000 --> 00:00:02,000",
                       "",
                       "2",
                       "00:00:03,000 --> 00:00:04,000",
                       "",
                       "3",
                       "00:00:05,000 --> 00:00:06,000",
                       "",
                       "4",
                       "00:00:07,000 --> 00:00:08,000",
                       "",
                       "5",
                       "00:00:09,000 -->",
                       ""};
    const struct {
        const char* name;
        // The start is read from the second line. The first two cases have none, and the blank
        // first line of the third puts a bare "1" there.
        Lines document;
    } cases[] = {
        {"empty document", {}},
        {"one line", {"1"}},
        {"begins with a blank line", {"", "1", "00:00:01,000 --> 00:00:02,000"}},
        {"fifth timing line cut short", cut},
    };
    for (const auto& c : cases) {
        const auto result = Calibrate(c.document, {"", "", "", "5"}, true);
        EXPECT_FALSE(result.lines.has_value()) << c.name;
        // The boxes are normalised before the document is found wanting, so "5" comes back as
        // "005".
        EXPECT_EQ(result.boxes, (Boxes{"00", "00", "00", "005"})) << c.name;
    }
    // The end limit: 596 hours fit, 99:99:99,999 plus 500 hours does not.
    EXPECT_FALSE(Calibrate({"1", "00:00:00,000 --> 00:00:00,000", "00:00:00,000 --> 99:99:99,999"},
                           {"500", "00", "00", "000"}, true)
                     .lines.has_value());
    // 99:99:99,999 counts as 100 h 40 min 39.999 s, since fields above 59 are taken as they are.
    // With 49 hours more it stays below 150 hours, far from the limit.
    EXPECT_TRUE(Calibrate({"1", "00:00:00,000 --> 00:00:00,000", "00:00:00,000 --> 99:99:99,999"},
                          {"49", "00", "00", "000"}, true)
                    .lines.has_value());
}

TEST(Calibrate, ASecondPassWithTheSameBoxesChangesNothing) {
    const Boxes boxes = {"00", "00", "12", "000"};
    const auto first = Calibrate(kFilm, boxes, true);
    ASSERT_TRUE(first.lines.has_value());
    // The first cue now starts where the boxes say, so the offset is zero, and marks already
    // present must not be doubled.
    const auto second = Calibrate(*first.lines, first.boxes, true);
    ASSERT_TRUE(second.lines.has_value());
    EXPECT_EQ(*second.lines, *first.lines);
}

TEST(Calibrate, ReadsEachCueAsAWholeForItsMarks) {
    const Lines document = {"1",
                            "00:00:01,000 --> 00:00:02,000",
                            "  C\u00F3mo sabes que los ",
                            "gigantes no existen?",
                            "",
                            "2",
                            "00:00:03,000 --> 00:00:04,000",
                            "- Vienes?",
                            "- S\u00ED. Vamos!",
                            ""};
    const auto result = Calibrate(document, {"00", "00", "01", "000"}, true);
    ASSERT_TRUE(result.lines.has_value());
    // The question closes on the second line of its cue, so its mark goes to the start of the
    // first. In the dialogue each speaker is read apart: marks go after the dash, and "Vamos" gets
    // its own after the sentence before it has ended.
    EXPECT_EQ(*result.lines,
              (Lines{"1", "00:00:01,000 --> 00:00:02,000", "\u00BFC\u00F3mo sabes que los",
                     "gigantes no existen?", "", "2", "00:00:03,000 --> 00:00:04,000",
                     "- \u00BFVienes?", "- S\u00ED. \u00A1Vamos!", ""}));
}

TEST(Calibrate, AddsMarksOnlyToSpanishText) {
    Lines document = {"1", "00:00:01,000 --> 00:00:02,000", "Help!"};
    // "Help!" alone says little about the language; these lines make the document plainly English.
    for (int i = 0; i < 5; ++i) {
        document.push_back("What are you doing here? Is it you?");
    }
    const auto result = Calibrate(document, {"00", "00", "01", "000"}, true);
    ASSERT_TRUE(result.lines.has_value());
    EXPECT_EQ(result.lines->at(2), "Help!");
    EXPECT_EQ(result.lines->at(3), "What are you doing here? Is it you?");
}

TEST(Calibrate, AByteOrderMarkStaysFirstAndIsNoText) {
    // The byte order mark is no part of the text: spaces after it are trimmed, and an opening mark
    // goes behind it, after the dash if there is one. The first line is treated as text even where
    // an index would stand.
    const struct {
        Lines document;
        const char* first;
    } cases[] = {
        {{"\uFEFFHola!", "00:00:01,000 --> 00:00:02,000", "Qu\u00E9?"}, "\uFEFF\u00A1Hola!"},
        {{"\uFEFF  Hola ", "00:00:01,000 --> 00:00:02,000"}, "\uFEFFHola"},
        {{"\uFEFF1", "00:00:01,000 --> 00:00:02,000"}, "\uFEFF1"},
        {{"\uFEFF- Diez? En serio?", "00:00:01,000 --> 00:00:02,000"},
         "\uFEFF- \u00BFDiez? \u00BFEn serio?"},
    };
    for (const auto& c : cases) {
        const auto result = Calibrate(c.document, {"", "", "", ""}, true);
        ASSERT_TRUE(result.lines.has_value()) << c.first;
        EXPECT_EQ(result.lines->front(), c.first);
        // The first pass moved the start to zero, so the second has a zero offset and must find
        // nothing more to change.
        const auto again = Calibrate(*result.lines, {"", "", "", ""}, true);
        EXPECT_EQ(again.lines, result.lines) << c.first;
    }
}

// Real files, calibrated to their own first start: timing lines keep their digits in the
// fixed layout, the other lines are only trimmed or given an opening mark.
class CorpusPass : public ::testing::TestWithParam<std::pair<const char*, testing_corpus::Bytes>> {
};

// Spaces only; tabs stay. A line without other characters has to be caught first, since substr
// would throw when given npos.
std::string Trim(const std::string& line) {
    const auto first = line.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Each mark is two bytes in UTF-8, so the erase takes the length of the mark and not a single
// byte.
std::string WithoutMarks(std::string line) {
    for (const std::string mark : {"\u00A1", "\u00BF"}) {
        for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark)) {
            line.erase(at, mark.size());
        }
    }
    return line;
}

// Works on its own copy, so callers can still compare against the lines they passed in.
Lines WithoutMarks(Lines lines) {
    for (auto& line : lines) {
        line = WithoutMarks(line);
    }
    return lines;
}

int MarkCount(const std::string& line) {
    int count = 0;
    for (const std::string mark : {"\u00A1", "\u00BF"}) {
        for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark, at + 1)) {
            ++count;
        }
    }
    return count;
}

// With a file's own first start as boxes the offset is zero, so whatever differs afterwards comes
// from layout or clean-up. Needs at least two lines; at() throws otherwise.
Boxes OwnStart(const Lines& lines) {
    const auto fields = StartFields(lines.at(1));
    return {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
            std::string(fields[3])};
}

TEST_P(CorpusPass, ChangesOnlyLayoutAndCleanUp) {
    const auto [name, bytes] = GetParam();
    const Lines lines = testing_corpus::ReadLines(name, bytes);
    const auto result = Calibrate(lines, OwnStart(lines), true);
    ASSERT_TRUE(result.lines.has_value());
    // Checked first because the loop pairs lines by index.
    ASSERT_EQ(result.lines->size(), lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::string& before = lines[j];
        const std::string& after = (*result.lines)[j];
        if (IsTimingLine(before)) {
            // Two times of 12 characters and an arrow of 5 with its spaces.
            ASSERT_EQ(after.size(), 29u) << before;
            // These are digit positions. Left out are the separators, which the fixed layout may
            // rewrite, the arrow, compared below, and columns 26 to 28, the milliseconds of the
            // end.
            for (const std::size_t column : {0, 1, 3, 4, 6, 7, 9, 10, 11, 17, 18, 20, 21, 23, 24}) {
                EXPECT_EQ(after[column], before[column]) << before;
            }
            EXPECT_EQ(after.substr(12, 5), " --> ") << before;
        } else if (after != Trim(before)) {
            // A line that differs from its trimmed form may differ in marks alone, and the next
            // check wants more of them than before, so none can be lost.
            EXPECT_EQ(WithoutMarks(after), WithoutMarks(Trim(before))) << before;
            EXPECT_GT(MarkCount(after), MarkCount(before)) << before;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, CorpusPass,
    ::testing::Values(std::pair{"fr-utf8-lf-film.srt", testing_corpus::Bytes::Utf8},
                      std::pair{"es-latin1-lf-film.srt", testing_corpus::Bytes::Latin1},
                      std::pair{"en-latin1-dot-times-film.srt", testing_corpus::Bytes::Latin1},
                      std::pair{"capability-tester-utf8-bom-crlf.srt", testing_corpus::Bytes::Utf8},
                      std::pair{"empty-cue-text.srt", testing_corpus::Bytes::Utf8}));

// Given up, the document's line table takes the new lines: the result is the same, for a
// document read from a file and for one a pass already rewrote.
TEST(CalibrateCorpus, AGivenUpDocumentGivesTheSameResult) {
    const Lines film =
        testing_corpus::ReadLines("es-latin1-lf-film.srt", testing_corpus::Bytes::Latin1);
    const Boxes boxes = {"00", "01", "02", "003"};
    // Without its marks the film gives the pass something to insert, so lines grow and are not
    // merely copied.
    const document::Document original = DocumentOf(WithoutMarks(film));
    const auto kept = timing::Calibrate(original, boxes, true);
    ASSERT_TRUE(kept.document.has_value());
    for (const document::Document* source : {&original, &*kept.document}) {
        // The call below consumes its document, while the source is still needed for the expected
        // result.
        document::Document copy = *source;
        const auto expected = timing::Calibrate(*source, boxes, true);
        const auto given = timing::Calibrate(std::move(copy), boxes, true);
        ASSERT_TRUE(given.document.has_value());
        EXPECT_EQ(LinesOf(*given.document), LinesOf(*expected.document));
        // Read after the move on purpose: a document given up is left empty.
        EXPECT_TRUE(copy.empty());
    }
}

// The identity as a map of one segment takes the general reading and writing of timing
// lines; no map takes the shorter way for plain lines. Both must write the same bytes.
TEST(CalibrateCorpus, TheIdentityMapWritesWhatOneOffsetWrites) {
    using testing_corpus::Bytes;
    // A default segment changes no time by itself.
    const TimingMap identity{{MapSegment{}}};
    for (const auto& [name, bytes] : {
             std::pair{"bad-index-no-ms.srt", Bytes::Latin1},
             std::pair{"capability-tester-utf8-bom-crlf.srt", Bytes::Utf8},
             std::pair{"cp1252-euro-c1-bytes.srt", Bytes::Latin1},
             std::pair{"cr-only-line-ends.srt", Bytes::Utf8},
             std::pair{"empty-cue-text.srt", Bytes::Utf8},
             std::pair{"en-latin1-dot-times-film.srt", Bytes::Latin1},
             std::pair{"en-missing-blank-lines-latin1.srt", Bytes::Latin1},
             std::pair{"en-one-digit-hours-no-ms.srt", Bytes::Latin1},
             std::pair{"en-position-data-film.srt", Bytes::Utf8},
             std::pair{"es-latin1-lf-film.srt", Bytes::Latin1},
             std::pair{"es-utf8-blank-lines-in-cue.srt", Bytes::Utf8},
             std::pair{"fr-cp1252-crlf-film.srt", Bytes::Latin1},
             std::pair{"fr-utf8-bom-broken-arrows.srt", Bytes::Utf8},
             std::pair{"fr-utf8-lf-film.srt", Bytes::Utf8},
             std::pair{"mixed-time-formats-position.srt", Bytes::Utf8},
             std::pair{"negative-times-position.srt", Bytes::Utf8},
             std::pair{"negative-times.srt", Bytes::Utf8},
             std::pair{"no-indexes.srt", Bytes::Utf8},
             std::pair{"styled-no-final-eol.srt", Bytes::Utf8},
             std::pair{"utf8-bom-lf.srt", Bytes::Utf8},
         }) {
        const Lines lines = testing_corpus::ReadLines(name, bytes);
        // The second set stands for -59.5 s (-3,600 + 3,540 + 0.5), so negative times are written
        // as well; the third moves the first cue to zero.
        for (const Boxes& boxes : {Boxes{"00", "01", "02", "003"}, Boxes{"-01", "59", "00", "500"},
                                   Boxes{"", "", "", ""}}) {
            const auto plain = Calibrate(lines, boxes, true);
            const auto mapped = Calibrate(lines, boxes, true, identity);
            // Compares the optionals, so a file that one way refuses must be refused by the other
            // too.
            EXPECT_EQ(mapped.lines, plain.lines) << name << " " << boxes[0];
        }
    }
}

TEST(CalibrateCorpus, TheSameSubtitlesInTwoEncodingsGiveTheSameResult) {
    const Lines utf8 =
        testing_corpus::ReadLines("fr-utf8-lf-film.srt", testing_corpus::Bytes::Utf8);
    const Lines cp1252 =
        testing_corpus::ReadLines("fr-cp1252-crlf-film.srt", testing_corpus::Bytes::Latin1);
    const Boxes boxes = {"00", "00", "30", "250"};
    // ReadLines has already turned both files into UTF-8 without line ends, so the lines can be
    // compared directly.
    EXPECT_EQ(Calibrate(utf8, boxes, true).lines, Calibrate(cp1252, boxes, true).lines);
}

TEST(CalibrateCorpus, CorrectSpanishKeepsItsMarksAndMissingOnesComeBack) {
    const Lines film =
        testing_corpus::ReadLines("es-latin1-lf-film.srt", testing_corpus::Bytes::Latin1);
    const auto calibrated = Calibrate(film, OwnStart(film), true);
    ASSERT_TRUE(calibrated.lines.has_value());
    for (std::size_t j = 0; j < film.size(); ++j) {
        if (!IsTimingLine(film[j])) {
            // The film is already marked correctly, so nothing beyond trimming is allowed.
            EXPECT_EQ((*calibrated.lines)[j], Trim(film[j]));
        }
    }

    const Lines stripped = WithoutMarks(film);
    const auto restored = Calibrate(stripped, OwnStart(stripped), true);
    ASSERT_TRUE(restored.lines.has_value());
    // A line that held one mark, in front, and closed its sentence gets it back.
    int oneLineSentences = 0;
    for (std::size_t j = 0; j < film.size(); ++j) {
        const std::string original = Trim(film[j]);
        // Sentences that span lines or share one are left to the next test, which counts them.
        if (MarkCount(original) == 1 &&
            ((original.starts_with("\u00A1") && original.ends_with("!")) ||
             (original.starts_with("\u00BF") && original.ends_with("?")))) {
            ++oneLineSentences;
            EXPECT_EQ((*restored.lines)[j], original);
        }
    }
    // Guards the filter above: if it matched hardly any lines, the loop would prove little.
    EXPECT_GT(oneLineSentences, 200);
}

// Every "¡" and "¿" of the film removed: the pass must put back at least 95% of the lines that
// held one exactly as they were, and put a mark on no line that held none.
TEST(CalibrateCorpus, RestoresTheMarksOfTheSpanishFilm) {
    const Lines film =
        testing_corpus::ReadLines("es-latin1-lf-film.srt", testing_corpus::Bytes::Latin1);
    const Lines stripped = WithoutMarks(film);
    const auto result = Calibrate(stripped, OwnStart(stripped), true);
    ASSERT_TRUE(result.lines.has_value());
    int marked = 0;
    int restored = 0;
    int wrong = 0;
    int missing = 0;
    int spurious = 0;
    for (std::size_t j = 0; j < film.size(); ++j) {
        if (IsTimingLine(film[j])) {
            continue;
        }
        const std::string original = Trim(film[j]);
        const std::string& after = (*result.lines)[j];
        // Lines that held no mark are judged strictly: one added mark already fails the test,
        // while missing ones are only counted.
        if (MarkCount(original) == 0) {
            spurious += MarkCount(after) > 0 ? 1 : 0;
            EXPECT_EQ(after, original);
        } else {
            ++marked;
            // Each marked line falls in exactly one count: equal to the original, different but
            // with a mark, or without any.
            restored += after == original ? 1 : 0;
            wrong += after != original && MarkCount(after) > 0 ? 1 : 0;
            missing += MarkCount(after) == 0 ? 1 : 0;
        }
    }
    const std::string figures = "restored " + std::to_string(restored) + ", wrong " +
                                std::to_string(wrong) + ", missing " + std::to_string(missing) +
                                ", spurious " + std::to_string(spurious);
    RecordProperty("figures", figures);
    // The number belongs to this corpus file and has to follow if the file changes.
    EXPECT_EQ(marked, 408);
    // Whole numbers avoid a division: 408 × 95 = 38,760, so 388 restored lines pass and 387 do
    // not.
    EXPECT_GE(restored * 100, marked * 95) << figures;
    EXPECT_EQ(spurious, 0) << figures;

    // The pass must also accept its own output, including lines where its mark differs from the
    // film's.
    const auto again = Calibrate(*result.lines, result.boxes, true);
    EXPECT_EQ(again.lines, result.lines);
}

TEST(CalibrateCorpus, FrenchAndEnglishFilmsGetNoMarks) {
    using testing_corpus::Bytes;
    for (const auto& [name, bytes] : {std::pair{"fr-cp1252-crlf-film.srt", Bytes::Latin1},
                                      std::pair{"fr-utf8-lf-film.srt", Bytes::Utf8},
                                      std::pair{"en-position-data-film.srt", Bytes::Utf8},
                                      std::pair{"en-latin1-dot-times-film.srt", Bytes::Latin1}}) {
        const Lines lines = testing_corpus::ReadLines(name, bytes);
        const auto result = Calibrate(lines, OwnStart(lines), true);
        ASSERT_TRUE(result.lines.has_value()) << name;
        int changed = 0;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            // With a zero offset and no marks due, a text line may differ from the input by its
            // outer spaces only.
            if (!IsTimingLine(lines[j]) && (*result.lines)[j] != Trim(lines[j])) {
                ++changed;
            }
        }
        EXPECT_EQ(changed, 0) << name;
    }
}

// What the window's boxes and the command line show for where a map puts the first cue.
TEST(BoxesAt, SplitsATimeAsTheFirstCuesStartIsWritten) {
    // -2,030 ms borrows an hour: -3,600 s + 59 min + 57.970 s. -0.4 rounds to zero before the
    // split and so gets no minus sign. Hours are not cut to two digits, as 100 shows.
    const struct {
        double ms;
        Boxes boxes;
    } cases[] = {
        {0, {"00", "00", "00", "000"}},
        {10'937.5, {"00", "00", "10", "938"}},
        {-2'030, {"-01", "59", "57", "970"}},
        {-0.4, {"00", "00", "00", "000"}},
        {100 * 3'600'000.0 + 1, {"100", "00", "00", "001"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoxesAt(c.ms), c.boxes) << c.ms;
        // And a pass with those boxes writes the first cue's start as they read.
        const auto result = Calibrate(kFilm, c.boxes, false);
        ASSERT_TRUE(result.lines.has_value()) << c.ms;
        // Ties the two functions together: what BoxesAt shows must be, digit for digit, what the
        // pass writes.
        EXPECT_TRUE((*result.lines)[1].starts_with(c.boxes[0] + ':' + c.boxes[1] + ':' +
                                                   c.boxes[2] + ',' + c.boxes[3] + " --> "))
            << c.ms << ": " << (*result.lines)[1];
    }
}

} // namespace
} // namespace timing
