// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/opening_marks.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace timing {
namespace {

using Lines = std::vector<std::string>;

// The cue's lines with the marks that the scanner finds put in.
Lines WithMarks(const Lines& cue) {
    const std::vector<std::string_view> views(cue.begin(), cue.end());
    std::vector<OpeningMark> marks;
    FindOpeningMarks(views, marks);
    Lines result;
    auto next = marks.begin();
    for (std::size_t k = 0; k < views.size(); ++k) {
        auto end = next;
        while (end != marks.end() && end->line == k) {
            ++end;
        }
        std::string line;
        AppendWithMarks(line, views[k], {next, end});
        result.push_back(line);
        next = end;
    }
    return result;
}

struct Case {
    const char* kind;
    Lines cue;
    Lines restored;
};

// Each cue as it comes without marks, and as a Spanish editor writes it.
const Case kCases[] = {
    // Every closing run counts, wherever it stands, and gets the marks that mirror it.
    {"two sentences", {"Diez? En serio?"}, {"\u00BFDiez? \u00BFEn serio?"}},
    {"mid-line",
     {"Qu\u00E9? No, Elmont, nos vamos juntos."},
     {"\u00BFQu\u00E9? No, Elmont, nos vamos juntos."}},
    {"before a closing tag", {"<i>Crees en Dios?</i>"}, {"<i>\u00BFCrees en Dios?</i>"}},
    {"before a closing quote", {"\u00ABPor qu\u00E9?\u00BB"}, {"\u00AB\u00BFPor qu\u00E9?\u00BB"}},
    {"?!", {"Qu\u00E9?!"}, {"\u00A1\u00BFQu\u00E9?!"}},
    {"!?", {"Qu\u00E9!?"}, {"\u00BF\u00A1Qu\u00E9!?"}},
    {"!!", {"Corre!!"}, {"\u00A1Corre!!"}},
    {"a run alone", {"?"}, {"\u00BF?"}},
    {"text right after a run", {"Qu\u00E9?C\u00F3mo?"}, {"\u00BFQu\u00E9?\u00BFC\u00F3mo?"}},
    // The mark goes after a dialogue dash, tags and opening quotes.
    {"dash", {"- Est\u00E1s asustada, Isabelle?"}, {"- \u00BFEst\u00E1s asustada, Isabelle?"}},
    {"dash without a space", {"-Sobre qu\u00E9?"}, {"-\u00BFSobre qu\u00E9?"}},
    {"en dash", {"\u2013 Ven!"}, {"\u2013 \u00A1Ven!"}},
    {"em dash", {"\u2014Ven!"}, {"\u2014\u00A1Ven!"}},
    {"tag and dash", {"<i>- O era una vaca?"}, {"<i>- \u00BFO era una vaca?"}},
    {"font tag", {"<font color=\"red\">Ven!</font>"}, {"<font color=\"red\">\u00A1Ven!</font>"}},
    {"position tag", {"{\\an8}Ven!"}, {"{\\an8}\u00A1Ven!"}},
    {"quotes", {"\"Ven!\""}, {"\"\u00A1Ven!\""}},
    {"typographic quotes", {"\u201CVen!\u201D"}, {"\u201C\u00A1Ven!\u201D"}},
    {"single quotes", {"\u2018Ven!\u2019"}, {"\u2018\u00A1Ven!\u2019"}},
    // The start of the sentence: after the end of an earlier one.
    {"after a full stop", {"Crawe. Qu\u00E9 fue eso?"}, {"Crawe. \u00BFQu\u00E9 fue eso?"}},
    {"after an ellipsis",
     {"\u2026en un aeropuerto\u2026 tiene algo de bueno?"},
     {"\u2026en un aeropuerto\u2026 \u00BFtiene algo de bueno?"}},
    {"after three dots", {"Espera... ven!"}, {"Espera... \u00A1ven!"}},
    {"after a colon", {"Escucha: vienes?"}, {"Escucha: \u00BFvienes?"}},
    {"after a semicolon", {"Basta; vete!"}, {"Basta; \u00A1vete!"}},
    {"after a closing tag", {"<i>Hola.</i> Vienes?"}, {"<i>Hola.</i> \u00BFVienes?"}},
    {"not after a number", {"Son las 7.30 ya?"}, {"\u00BFSon las 7.30 ya?"}},
    // Or after a comma that a question word or a tag question follows.
    {"question word", {"Wicke, qu\u00E9 haces?"}, {"Wicke, \u00BFqu\u00E9 haces?"}},
    {"exclamation word",
     {"Dios m\u00EDo, qu\u00E9 bonito!"},
     {"Dios m\u00EDo, \u00A1qu\u00E9 bonito!"}},
    {"preposition", {"Dime, con qui\u00E9n hablabas?"}, {"Dime, \u00BFcon qui\u00E9n hablabas?"}},
    {"por qu\u00E9", {"Bueno, por qu\u00E9 no?"}, {"Bueno, \u00BFpor qu\u00E9 no?"}},
    {"nearest comma", {"Oye, qu\u00E9 dices, hombre?"}, {"Oye, \u00BFqu\u00E9 dices, hombre?"}},
    {"tag question",
     {"Hay algo detr\u00E1s de m\u00ED, verdad?"},
     {"Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?"}},
    {"tag of two words",
     {"Lo haremos juntos, de acuerdo?"},
     {"Lo haremos juntos, \u00BFde acuerdo?"}},
    {"tag of three words",
     {"el Terrible, no es as\u00ED?"},
     {"el Terrible, \u00BFno es as\u00ED?"}},
    {"no tag when more follows", {"S\u00ED, t\u00EDo?"}, {"\u00BFS\u00ED, t\u00EDo?"}},
    {"que is no question word",
     {"Vamos, que llegamos tarde!"},
     {"\u00A1Vamos, que llegamos tarde!"}},
    // A sentence over the lines of a cue: the mark goes on the line where it starts.
    {"two lines",
     {"C\u00F3mo sabes que los", "gigantes no existen?"},
     {"\u00BFC\u00F3mo sabes que los", "gigantes no existen?"}},
    {"two lines, two sentences",
     {"R\u00E1pido! Suban el", "barco!"},
     {"\u00A1R\u00E1pido! \u00A1Suban el", "barco!"}},
    {"comma at a line end",
     {"Hay algo detr\u00E1s de m\u00ED,", "verdad?"},
     {"Hay algo detr\u00E1s de m\u00ED,", "\u00BFverdad?"}},
    {"blank line inside the cue",
     {"Y si la gente", "", "se entera?"},
     {"\u00BFY si la gente", "", "se entera?"}},
    {"dash lines", {"- Qu\u00E9?", "- Nada!"}, {"- \u00BFQu\u00E9?", "- \u00A1Nada!"}},
    {"a dash line begins a sentence",
     {"Mira", "- Qu\u00E9 pasa?"},
     {"Mira", "- \u00BFQu\u00E9 pasa?"}},
    {"each line its sentence", {"Qu\u00E9?", "Ven!"}, {"\u00BFQu\u00E9?", "\u00A1Ven!"}},
    {"only the matching mark counts",
     {"\u00A1Corre,", "d\u00F3nde est\u00E1s?"},
     {"\u00A1Corre,", "\u00BFd\u00F3nde est\u00E1s?"}},
    {"the other mark already stands", {"\u00BFQu\u00E9!"}, {"\u00A1\u00BFQu\u00E9!"}},
    // A sentence that began in an earlier cue gets no mark.
    {"ellipsis", {"...es de una aventura?"}, {"...es de una aventura?"}},
    {"dash and ellipsis", {"- ...sigue!"}, {"- ...sigue!"}},
    {"dash and ellipsis character", {"\u2014 \u2026y luego?"}, {"\u2014 \u2026y luego?"}},
    {"tag and ellipsis", {"<i>...se fueron?</i>"}, {"<i>...se fueron?</i>"}},
    {"lower case",
     {"que los gigantes", "hac\u00EDan los truenos?"},
     {"que los gigantes", "hac\u00EDan los truenos?"}},
    {"lower-case accent", {"\u00E1nimo, sigue!"}, {"\u00E1nimo, sigue!"}},
    {"ellipsis, then a new sentence", {"...y se fue. Lo viste?"}, {"...y se fue. \u00BFLo viste?"}},
    {"ellipsis on a dash line",
     {"- Yo...", "- ...no sabes nada!"},
     {"- Yo...", "- ...no sabes nada!"}},
    // Text that has its marks gains none.
    {"correct", {"\u00BFD\u00F3nde encontraste eso?"}, {"\u00BFD\u00F3nde encontraste eso?"}},
    {"correct after a dash", {"- \u00A1Ven!"}, {"- \u00A1Ven!"}},
    {"correct mid-line", {"Oye, \u00A1ven!"}, {"Oye, \u00A1ven!"}},
    {"correct tag question", {"Es ella, \u00BFverdad?"}, {"Es ella, \u00BFverdad?"}},
    {"opened before a question word",
     {"\u00BFY t\u00FA, qu\u00E9 haces?"},
     {"\u00BFY t\u00FA, qu\u00E9 haces?"}},
    {"opened on the line before",
     {"\u00BFC\u00F3mo sabes que los", "gigantes no existen?"},
     {"\u00BFC\u00F3mo sabes que los", "gigantes no existen?"}},
    {"both marks", {"\u00A1\u00BFQu\u00E9?!"}, {"\u00A1\u00BFQu\u00E9?!"}},
    {"no closing run", {"Hola.", "Adi\u00F3s"}, {"Hola.", "Adi\u00F3s"}},
    {"empty cue", {}, {}},
};

TEST(FindOpeningMarks, PutsEachMarkWhereSpanishTypographyWantsIt) {
    for (const auto& c : kCases) {
        EXPECT_EQ(WithMarks(c.cue), c.restored) << c.kind;
    }
}

TEST(FindOpeningMarks, FindsNothingMoreInItsOwnResult) {
    for (const auto& c : kCases) {
        EXPECT_EQ(WithMarks(c.restored), c.restored) << c.kind;
    }
}

TEST(FindOpeningMarks, ReportsLineOffsetAndMarksInTextOrderIntoTheGivenContainer) {
    const std::vector<std::string_view> cue = {"S\u00ED. R\u00E1pido!", "", "- Qu\u00E9?!"};
    std::vector<OpeningMark> marks = {{9, 9, "x"}};
    FindOpeningMarks(cue, marks);
    const std::vector<OpeningMark> expected = {{0, 5, "\u00A1"}, {2, 2, "\u00A1\u00BF"}};
    EXPECT_EQ(marks, expected);

    FindOpeningMarks(std::vector<std::string_view>{"Nada."}, marks);
    EXPECT_TRUE(marks.empty());
}

// Whatever the bytes, the scanner stays inside the lines, reports marks in text order, and
// finds nothing more in its own result. The sanitizer build runs this too.
TEST(FindOpeningMarks, AnyInputIsSafe) {
    std::mt19937 random(20261222);
    const std::vector<std::string> pieces = {
        "a",      "Q",      "qu\u00E9", "de",     "verdad",   " ",      " ",
        ",",      ".",      "?",        "!",      ":",        ";",      "-",
        "<i>",    "</i>",   "<",        ">",      "{",        "}",      "{\\an8}",
        "\"",     "'",      "...",      "\u2026", "\u2014",   "\u00AB", "\u00BB",
        "\u00A1", "\u00BF", "\u00E1",   "\xC2",   "\xE2\x80", "\xFF",   "\t"};
    std::vector<OpeningMark> marks;
    for (int round = 0; round < 5'000; ++round) {
        Lines cue(random() % 4);
        for (auto& line : cue) {
            for (auto n = random() % 12; n > 0; --n) {
                line += pieces[random() % pieces.size()];
            }
        }
        const std::vector<std::string_view> views(cue.begin(), cue.end());
        FindOpeningMarks(views, marks);
        for (std::size_t i = 0; i < marks.size(); ++i) {
            ASSERT_LT(marks[i].line, cue.size());
            ASSERT_LE(marks[i].offset, cue[marks[i].line].size());
            ASSERT_FALSE(marks[i].marks.empty());
            if (i > 0) {
                ASSERT_TRUE(
                    marks[i - 1].line < marks[i].line ||
                    (marks[i - 1].line == marks[i].line && marks[i - 1].offset <= marks[i].offset));
            }
        }
        const Lines once = WithMarks(cue);
        EXPECT_EQ(WithMarks(once), once) << testing::PrintToString(cue);
    }
}

} // namespace
} // namespace timing
