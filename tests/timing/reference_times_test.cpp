// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/reference_times.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace timing {
namespace {

using Times = std::vector<std::pair<double, double>>;

// The text with LF line ends, with CR LF, and with CR LF after a UTF-8 byte-order mark.
std::vector<std::pair<std::string, document::Document>> Variants(std::string_view lf) {
    // Builds the CR LF form a character at a time, giving each LF a CR in front. The cases hold no
    // CR of their own; a text that did would come out with CR CR LF.
    std::string crlf;
    for (const char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::vector<std::pair<std::string, document::Document>> variants;
    variants.emplace_back("LF", document::Document(std::string(lf), document::Encoding::Utf8));
    variants.emplace_back("CR LF", document::Document(crlf, document::Encoding::Utf8));
    // The mark goes in front of the CR LF form, so this variant differs from plain text at both
    // ends of its first line. The format must still be found although the first bytes are not
    // those of the first line.
    variants.emplace_back("BOM, CR LF",
                          document::Document("\xEF\xBB\xBF" + crlf, document::Encoding::Utf8));
    return variants;
}

// Times are expected in milliseconds whatever unit the text uses: 1:02:03.04 in ASS is 3600000 +
// 120000 + 3000 + 40 = 3723040, and MicroDVD frame 24 at 23.976 is 24 * 1000 / 23.976, about
// 1001.001. The MicroDVD line that declares the rate gives no cue. Neither do the ASS Comment line
// and the Dialogue line under [Fonts], nor the last SAMI text, at 12000, which no later SYNC ends.
TEST(ReferenceTimes, ReadsEveryFormatByItsContent) {
    // The SAMI case has both ways for a cue to end: Uno, from 4000, ends at 6000 because Tres
    // begins there, and Hola, from 1000, ends at 3500, where a SYNC with only &nbsp; begins no
    // cue. The SSA case puts End before Start in its Format line, so reading by fixed positions
    // would take 3500 for the start.
    const struct {
        const char* name;
        const char* text;
        SubtitleFormat format;
        Times times;
    } cases[] = {
        {"SubRip", "1\n00:00:01,000 --> 00:00:03,500\nHola\n\n2\n00:01:00,250 --> 00:01:02,000\n",
         SubtitleFormat::SubRip, Times{{1000, 3500}, {60250, 62000}}},
        {"ASS: Dialogue lines of [Events] only, by its Format line",
         "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname\n"
         "Style: Default,Arial\n\n[Events]\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hola, \xC2\xBFqu\xC3\xA9 tal?\n"
         "Comment: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,nota\n"
         "Dialogue: 0,1:02:03.04,1:02:05.00,Default,,0,0,0,,{\\i1}Adi\xC3\xB3s{\\i0}\n"
         "\n[Fonts]\nDialogue: 0,0:09:00.00,0:09:01.00,Default,,0,0,0,,no\n",
         SubtitleFormat::SubStationAlpha, Times{{1000, 3500}, {3723040, 3725000}}},
        {"SSA: fields in another order",
         "[Script Info]\nScriptType: v4.00\n[Events]\nFormat: End, Marked, Start, Text\n"
         "Dialogue: 0:00:03.50,Marked=0,0:00:01.00,Hola\n",
         SubtitleFormat::SubStationAlpha, Times{{1000, 3500}}},
        {"ASS with no Format line",
         "[script info]\n[events]\ndialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hola\n",
         SubtitleFormat::SubStationAlpha, Times{{1000, 2000}}},
        {"WebVTT: with and without hours, cue settings after the times",
         "WEBVTT - T\xC3\xADtulo\n\nNOTE una nota\n\n1\n00:01.000 --> 00:02.500\nHola\n\n"
         "00:01:03.250 --> 00:01:05.000 align:start position:10%\nAdi\xC3\xB3s\n",
         SubtitleFormat::WebVtt, Times{{1000, 2500}, {63250, 65000}}},
        {"SAMI: a cue lasts until the next SYNC; one of &nbsp; or nothing only ends it",
         "<SAMI>\n<HEAD><STYLE TYPE=\"text/css\"><!--\n.ESCC { Name: Spanish; lang: es-ES; }\n"
         "--></STYLE></HEAD>\n<BODY>\n"
         "<SYNC Start=1000><P Class=ESCC>Hola\n"
         "<SYNC Start=3500><P Class=ESCC>&nbsp;\n"
         "<SYNC Start=\"4000\"><P Class=ESCC>Uno<br>dos\n"
         "<SYNC Start=6000><P Class=ESCC>Tres<SYNC Start=7000><P Class=ESCC></P>\n"
         "<sync start=8000>\n<p>Cuatro</p>\n<sync\nstart=9500><p>&NBSP;</p>\n"
         "<SYNC Start=12000><P Class=ESCC>Nada la termina\n</BODY>\n</SAMI>\n",
         SubtitleFormat::Sami, Times{{1000, 3500}, {4000, 6000}, {6000, 7000}, {8000, 9500}}},
        {"MicroDVD: frames at the rate its first cue declares",
         "{1}{1}23.976\n{24}{48}Hola|\xC2\xBFqu\xC3\xA9 tal?\n{100}{150}{y:i}Adi\xC3\xB3s\n",
         SubtitleFormat::MicroDvd,
         Times{{24 * 1000 / 23.976, 48 * 1000 / 23.976},
               {100 * 1000 / 23.976, 150 * 1000 / 23.976}}},
        {"MicroDVD at 25", "{0}{0}25\n{25}{50}Hola\n", SubtitleFormat::MicroDvd,
         Times{{1000, 2000}}},
        {"SubViewer",
         "[INFORMATION]\n[TITLE]Una\n[END INFORMATION]\n[SUBTITLE]\n"
         "00:00:01.00,00:00:03.50\nHola[br]qu\xC3\xA9 "
         "tal\n\n00:01:00.25,00:01:02.00\nAdi\xC3\xB3s\n",
         SubtitleFormat::SubViewer, Times{{1000, 3500}, {60250, 62000}}},
        {"SubViewer with no header", "\n00:00:01.00,00:00:03.50\nHola\n", SubtitleFormat::SubViewer,
         Times{{1000, 3500}}},
    };
    for (const auto& c : cases) {
        for (const auto& [variant, document] : Variants(c.text)) {
            const std::string name = std::string(c.name) + " (" + variant + ")";
            EXPECT_EQ(FormatOf(document), c.format) << name;
            const auto read = ReadReferenceTimes(document);
            // The variant must hold cues before std::get below, which throws when it holds the
            // other alternative. ASSERT leaves the whole test, so later cases do not run after
            // such a failure.
            ASSERT_TRUE(std::holds_alternative<std::vector<CueTime>>(read)) << name;
            const auto& cues = std::get<std::vector<CueTime>>(read);
            // The sizes must match before the loop, which uses an index into cues for c.times as
            // well.
            ASSERT_EQ(cues.size(), c.times.size()) << name;
            for (std::size_t i = 0; i < cues.size(); ++i) {
                // A tolerance is needed because frame times such as 48 * 1000 / 23.976 have no
                // exact double, and another order of the same arithmetic may differ in the last
                // bits.
                EXPECT_NEAR(cues[i].start, c.times[i].first, 1e-6) << name << ", cue " << i;
                EXPECT_NEAR(cues[i].end, c.times[i].second, 1e-6) << name << ", cue " << i;
            }
        }
    }
}

TEST(ReferenceTimes, RefusesFramesWithNoRate) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"no rate at all", "{24}{48}Hola\n{100}{150}Adi\xC3\xB3s\n"},
        {"a first cue of text", "{1}{1}Hola\n{24}{48}Adi\xC3\xB3s\n"},
        {"a number that lasts", "{24}{48}25\n{100}{150}Adi\xC3\xB3s\n"},
    };
    for (const auto& c : cases) {
        for (const auto& [variant, document] : Variants(c.text)) {
            const auto read = ReadReferenceTimes(document);
            ASSERT_TRUE(std::holds_alternative<ReferenceFailure>(read)) << c.name << variant;
            EXPECT_EQ(std::get<ReferenceFailure>(read), ReferenceFailure::FramesWithoutRate);
        }
    }
}

} // namespace
} // namespace timing
