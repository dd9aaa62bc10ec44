// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/spoken_cues.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_lines.h"

namespace timing {
namespace {

// What counts is whether words remain outside brackets and parentheses. "(susurra) Ven aquí."
// still has some and is spoken, while "[truenos] (gritos)..." leaves only dots. Music signs,
// credits and web addresses rule a line out even though it has words.
TEST(SpokenCues, ALineIsSaidUnlessItDescribesASoundIsSungOrSigns) {
    const struct {
        const char* line;
        bool spoken;
    } cases[] = {
        {"Hola, ¿qué tal?", true},
        {"- ¿Vienes?", true},
        {"<i>Te lo dije.</i>", true},
        {"{\\an8}Arriba", true},
        {"(susurra) Ven aquí.", true},
        {"- [risas] - No tiene gracia.", true},
        {"Leí los subtítulos", false}, // a credit's word in dialogue: one cue less votes
        {"[música]", false},
        {"(RISAS)", false},
        {"- [SUSPIRA]", false},
        {"<i>[música dramática]</i>", false},
        {"[truenos] (gritos)...", false},
        {"\u266A Bésame mucho \u266A", false},
        {"\u266B la, la, la", false},
        {"# Cantando bajo la lluvia #", false},
        {"Subtítulos por Ana", false},
        {"Traducido por: Equipo X", false},
        {"www.ejemplo.org", false},
        {"Downloaded From example.net", false},
        {"", false},
        {" - ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSpokenLine(c.line), c.spoken) << c.line;
    }
}

TEST(SpokenCues, ACueVotesWhenAnyOfItsLinesIsSaidAndAllDoWhenNoneIs) {
    const auto document = DocumentOf({
        "1", "00:00:01,000 --> 00:00:02,000", "[música]", "",                     //
        "2", "00:00:03,000 --> 00:00:04,000", "[risas]", "- Basta ya.", "",       //
        "3", "00:00:05,000 --> 00:00:06,000", "\u266A Bésame \u266A", "",         //
        "4", "00:00:07,000 --> 00:00:08,000", "", "Perdido tras una línea vacía", //
    });
    // All four cues must be read first; otherwise the single result below could come from cues
    // lost in reading and not from the choice among them.
    ASSERT_EQ(ReadCueTimes(document).size(), 4u);
    const auto spoken = SpokenCueTimes(document);
    // Only cue 2 passes, through its second line. Cue 4 has an empty line right after its times,
    // and the text beyond that does not make it spoken.
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].start, 3000);

    // Neither cue is spoken, so both come back: a caller gets times to work with and not an empty
    // list.
    const auto sung = DocumentOf({"1", "00:00:01,000 --> 00:00:02,000", "\u266A La, la \u266A", "",
                                  "2", "00:00:03,000 --> 00:00:04,000", "[aplausos]"});
    EXPECT_EQ(SpokenCueTimes(sung).size(), 2u);
}

} // namespace
} // namespace timing
