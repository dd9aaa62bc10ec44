// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/language.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "timing/timing_line.h"

namespace timing {
namespace {

// Adds the lines in order and leaves out those that IsTimingLine knows, so cue numbers and blank
// lines still reach add. It doesn't ask decided() on the way: lines added after the decision
// change nothing, so a whole file can be fed in.
SpanishTest Scored(const std::vector<std::string>& lines) {
    SpanishTest test;
    for (const auto& line : lines) {
        if (!IsTimingLine(line)) {
            test.add(line);
        }
    }
    return test;
}

std::vector<std::string> Repeated(const std::string& line, int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), line);
}

TEST(SpanishTest, TellsSpanishFromTheLanguagesNearIt) {
    const struct {
        const char* text;
        bool spanish;
    } cases[] = {
        {"\u00BFY t\u00FA qu\u00E9 haces aqu\u00ED? Pero yo no lo s\u00E9, se\u00F1or.", true},
        {"Mais je ne sais pas ce que vous faites ici, c'est tr\u00E8s bien.", false},
        {"What are you doing here? I don't know, but it is fine with me.", false},
        {"Eu n\u00E3o sei o que voc\u00EA est\u00E1 fazendo aqui, isso \u00E9 muito bom.", false},
        {"Io non so che cosa fai qui, ma questo \u00E8 molto bene, grazie.", false},
        {"Jo no s\u00E9 qu\u00E8 fas aqu\u00ED, per\u00F2 aix\u00F2 \u00E9s molt bo, gr\u00E0cies.",
         false},
    };
    // One copy alone may hold fewer than kMinimumHits hits and would then count as Spanish
    // whatever its language. Ten copies multiply the hits by ten and lift the foreign texts over
    // that minimum.
    for (const auto& c : cases) {
        EXPECT_EQ(Scored(Repeated(c.text, 10)).isSpanish(), c.spanish) << c.text;
    }
}

TEST(SpanishTest, TextTooShortToTellCountsAsSpanish) {
    EXPECT_TRUE(Scored({}).isSpanish());
    EXPECT_TRUE(Scored({"1", "00:00:01,000 --> 00:00:02,000", "What is it?", "Help!"}).isSpanish());
    EXPECT_TRUE(Scored({"X1:243 X2:478 Y1:374 Y2:410"}).isSpanish());
}

// The thresholds themselves: another language needs kMinimumHits hits and more than twice
// Spanish's.
TEST(SpanishTest, ThresholdsAreExact) {
    // Let M be kMinimumHits. M against M / 2 is exactly twice Spanish's hits and stays Spanish; M
    // + 2 against M / 2 is more than twice and does not. The third row needs an even M: with M = 5
    // it would set 5 against 2, more than twice, and the expected true would be wrong.
    const struct {
        int french;
        int spanish;
        bool isSpanish;
    } cases[] = {
        {SpanishTest::kMinimumHits - 1, 0, true},
        {SpanishTest::kMinimumHits, 0, false},
        {SpanishTest::kMinimumHits, SpanishTest::kMinimumHits / 2, true},
        {SpanishTest::kMinimumHits + 2, SpanishTest::kMinimumHits / 2, false},
        {2 * SpanishTest::kMinimumHits, SpanishTest::kMinimumHits, true},
        {2 * SpanishTest::kMinimumHits + 1, SpanishTest::kMinimumHits, false},
    };
    for (const auto& c : cases) {
        SpanishTest test;
        for (int i = 0; i < c.french; ++i) {
            test.add("je");
        }
        for (int i = 0; i < c.spanish; ++i) {
            test.add("y");
        }
        // Guards the table itself: a "je" must count once for French, a "y" once for Spanish, and
        // no decision may have stopped the counting before the last add.
        ASSERT_EQ(test.hits(Language::French), c.french);
        ASSERT_EQ(test.hits(Language::Spanish), c.spanish);
        EXPECT_EQ(test.isSpanish(), c.isSpanish) << c.french << " against " << c.spanish;
    }
}

TEST(SpanishTest, IsCaseBlindAndSeesAccentedCapitals) {
    SpanishTest test;
    // DEMÁS and ESTÁN are no hits, and the "¿" right before DÓNDE doesn't hide the word.
    test.add("\u00C9L Y LOS DEM\u00C1S, \u00BFD\u00D3NDE EST\u00C1N?");
    EXPECT_EQ(test.hits(Language::Spanish), 4); // él, y, los, dónde
}

TEST(SpanishTest, TheFirstHitsDecide) {
    // Ten English lines follow for every Spanish one, so a count over the whole text would lean to
    // English, while one that closes early stays Spanish.
    auto lines = Repeated("Pero yo no s\u00E9 qu\u00E9 hay aqu\u00ED.", 100);
    const auto english = Repeated("What is this? You know, I have no idea what that was.", 1000);
    lines.insert(lines.end(), english.begin(), english.end());
    SpanishTest test;
    for (const auto& line : lines) {
        if (test.decided()) {
            break;
        }
        test.add(line);
    }
    EXPECT_TRUE(test.decided());
    EXPECT_TRUE(test.isSpanish());
    // Lines after the decision change nothing.
    const auto before = test.hits(Language::English);
    test.add("What is this?");
    EXPECT_EQ(test.hits(Language::English), before);
}

// Whatever the bytes, the test reads only inside the line; the sanitizer build runs this too.
TEST(SpanishTest, AnyInputIsSafe) {
    std::mt19937 random(20261222);
    SpanishTest test;
    for (int round = 0; round < 2'000; ++round) {
        std::string line(random() % 60, ' ');
        for (auto& c : line) {
            // About a third of the bytes are 0xC3, the first byte of UTF-8 letters such as "é", so
            // many lines end or break off in the middle of a character.
            c = static_cast<char>(random() % 3 == 0 ? 0xC3 : random() % 256);
        }
        test.add(line);
    }
    EXPECT_TRUE(test.decided());
}

TEST(SpanishTest, RealFiles) {
    using testing_corpus::Bytes;
    // The cp1252 file is read as Latin-1, so bytes from 0x80 to 0x9F become control characters and
    // not cp1252 punctuation; the French words must be found all the same.
    const struct {
        const char* name;
        Bytes bytes;
        bool spanish;
    } files[] = {
        {"es-latin1-lf-film.srt", Bytes::Latin1, true},
        {"es-utf8-blank-lines-in-cue.srt", Bytes::Utf8, true},
        {"fr-cp1252-crlf-film.srt", Bytes::Latin1, false},
        {"fr-utf8-lf-film.srt", Bytes::Utf8, false},
        {"fr-utf8-bom-broken-arrows.srt", Bytes::Utf8, false},
        {"en-position-data-film.srt", Bytes::Utf8, false},
        {"en-latin1-dot-times-film.srt", Bytes::Latin1, false},
        {"en-missing-blank-lines-latin1.srt", Bytes::Latin1, false},
        {"capability-tester-utf8-bom-crlf.srt", Bytes::Utf8, false},
    };
    for (const auto& file : files) {
        const auto test = Scored(testing_corpus::ReadLines(file.name, file.bytes));
        EXPECT_EQ(test.isSpanish(), file.spanish) << file.name;
    }
}

} // namespace
} // namespace timing
