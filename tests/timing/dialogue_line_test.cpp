// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/dialogue_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_lines.h"
#include "timing/calibration.h"

namespace timing {
namespace {

struct Case {
    const char* line;
    const char* withMarks;
    const char* withoutMarks;
};

const Case kCases[] = {
    {"1", "1", "1"},
    {"37", "37", "37"},
    {"", "", ""},
    {"   ", "", ""},
    {"Hola!", "\u00A1Hola!", "Hola!"},
    {"Qu\u00E9?", "\u00BFQu\u00E9?", "Qu\u00E9?"},
    {"\u00A1Hola!", "\u00A1Hola!", "\u00A1Hola!"},
    {"\u00BFQu\u00E9?", "\u00BFQu\u00E9?", "\u00BFQu\u00E9?"},
    {"  Hola!   ", "\u00A1Hola!", "Hola!"},
    {"\u00BFQu\u00E9!", "\u00A1\u00BFQu\u00E9!", "\u00BFQu\u00E9!"},
    {"\u00A1Qu\u00E9?", "\u00BF\u00A1Qu\u00E9?", "\u00A1Qu\u00E9?"},
    {"- Ven!", "- \u00A1Ven!", "- Ven!"},
    {"<i>Hola!</i>", "<i>\u00A1Hola!</i>", "<i>Hola!</i>"},
    {"!", "\u00A1!", "!"},
    {"?", "\u00BF?", "?"},
    {"Hola!\t", "\u00A1Hola!\t", "Hola!\t"},
    {"\tHola!", "\u00A1\tHola!", "\tHola!"},
    {"\u00A0Hola!", "\u00A1\u00A0Hola!", "\u00A0Hola!"},
    {" Hola. ", "Hola.", "Hola."},
    // The mark already stands inside the line: after a dash, mid-line, after a tag.
    {"Oye, \u00A1ven!", "Oye, \u00A1ven!", "Oye, \u00A1ven!"},
    {"- \u00BFEst\u00E1s asustada, Isabelle?", "- \u00BFEst\u00E1s asustada, Isabelle?",
     "- \u00BFEst\u00E1s asustada, Isabelle?"},
    {"Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?",
     "Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?",
     "Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?"},
    {"<i>\u00BFQui\u00E9n?</i>", "<i>\u00BFQui\u00E9n?</i>", "<i>\u00BFQui\u00E9n?</i>"},
    // An ellipsis carries on a sentence of an earlier cue.
    {"...es de una aventura?", "...es de una aventura?", "...es de una aventura?"},
    {"- ...sigue!", "- ...sigue!", "- ...sigue!"},
    {"\u2014 \u2026y luego?", "\u2014 \u2026y luego?", "\u2014 \u2026y luego?"},
    {"\u2013...vamos!", "\u2013...vamos!", "\u2013...vamos!"},
    {"Espera... ven!", "Espera... \u00A1ven!", "Espera... ven!"},
    // A byte-order mark is no text: what follows it is trimmed and marked, and it stays first.
    {"\uFEFFHola!", "\uFEFF\u00A1Hola!", "\uFEFFHola!"},
    {"\uFEFF  Hola ", "\uFEFFHola", "\uFEFFHola"},
    {"\uFEFF   ", "\uFEFF", "\uFEFF"},
    {"\uFEFF- Ven!", "\uFEFF- \u00A1Ven!", "\uFEFF- Ven!"},
};

// The line as the pass writes it when it is the document's first line, before a timing line.
std::string Cleaned(const char* line, bool addMarks) {
    const auto result = Calibrate(DocumentOf({line, "00:00:01,000 --> 00:00:02,000"}),
                                  {"00", "00", "01", "000"}, addMarks);
    return result.document ? std::string((*result.document)[0]) : "(failed)";
}

TEST(DialogueWriter, TrimsAndCompletesOpeningMarks) {
    for (const auto& c : kCases) {
        EXPECT_EQ(Cleaned(c.line, true), c.withMarks) << c.line;
        EXPECT_EQ(Cleaned(c.line, false), c.withoutMarks) << c.line;
    }
}

TEST(DialogueWriter, IsIdempotent) {
    for (const auto& c : kCases) {
        const std::string once = Cleaned(c.line, true);
        EXPECT_EQ(Cleaned(once.c_str(), true), once) << c.line;
    }
}

// The sentence of the first cue's second line runs on through a cue that holds a "?" ending
// nothing, and the third cue closes it: the mark goes back on that line, not on the blank line
// after it (the writer kept the lines from one too early; after a dash the program stopped).
TEST(DialogueWriter, PutsAMarkOnTheLineOfAnEarlierCueItBelongsTo) {
    for (const std::string dash : {"", "- "}) {
        const std::vector<std::string> lines = {"1",
                                                "00:00:01,000 --> 00:00:02,000",
                                                "Ya lo s\u00E9.",
                                                dash + "Pero dime",
                                                "",
                                                "2",
                                                "00:00:03,000 --> 00:00:04,000",
                                                "cu\u00E1ndo (1906?) vienes",
                                                "",
                                                "3",
                                                "00:00:05,000 --> 00:00:06,000",
                                                "a casa?"};
        const auto result = Calibrate(DocumentOf(lines), {"00", "00", "01", "000"}, true);
        ASSERT_TRUE(result.document.has_value()) << dash;
        auto expected = lines;
        expected[3] = dash + "\u00BFPero dime";
        EXPECT_EQ(LinesOf(*result.document), expected) << dash;
    }
}

} // namespace
} // namespace timing
