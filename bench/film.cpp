// SPDX-License-Identifier: GPL-3.0-or-later
#include "film.h"

#include <cstdio>
#include <fstream>

namespace bench {

// Generates a film whose text depends only on the line count, so that runs can be compared.
// ForEachFilmLine produces the lines, with the times from FilmTimingLine, and the other functions
// differ only in where they put them: a vector, a document or a file.
std::string FilmTimingLine(std::size_t cue) {
    const std::size_t start = cue * 3'217;
    const std::size_t end = start + 2'500;
    char timing[64];
    // Hours wrap at 100 to keep two digits: cue 1 runs from 00:00:03,217 to 00:00:05,717, while
    // cue 111,906 starts at 360,001,602 ms and prints 00:00:01,602.
    std::snprintf(timing, sizeof timing, "%02zu:%02zu:%02zu,%03zu --> %02zu:%02zu:%02zu,%03zu",
                  start / 3'600'000 % 100, start / 60'000 % 60, start / 1'000 % 60, start % 1'000,
                  end / 3'600'000 % 100, end / 60'000 % 60, end / 1'000 % 60, end % 1'000);
    return timing;
}

void ForEachFilmLine(std::size_t lineCount, const std::function<void(std::string_view)>& take) {
    static const char* const dialogue[] = {
        "  Pero yo no quiero ir all\u00ED contigo!",
        "- \u00BFD\u00F3nde estabas anoche?",
        "Ya lo sabes, no me preguntes m\u00E1s.",
        "<i>Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?</i>",
        "Qu\u00E9 quieres que haga?",
    };
    std::size_t count = 0;
    const auto put = [&](std::string_view line) {
        // Cuts the film at exactly lineCount lines, even inside a cue: with 5, cue 1 gives four
        // lines and cue 2 only its number.
        if (count++ < lineCount) {
            take(line);
        }
    };
    for (std::size_t cue = 1; count < lineCount; ++cue) {
        // The view points into a temporary string, so take must copy whatever it wants to keep.
        put(std::to_string(cue));
        put(FilmTimingLine(cue));
        put(dialogue[cue % 5]);
        if (cue % 2 == 0) {
            // Even cues get a second line, two places further on: cue 8 shows entries 3 and 0.
            put(dialogue[(cue + 2) % 5]);
        }
        put("");
    }
}

std::vector<std::string> GenerateFilm(std::size_t lineCount) {
    std::vector<std::string> lines;
    lines.reserve(lineCount);
    ForEachFilmLine(lineCount, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

document::Document FilmDocument(std::size_t lineCount) {
    std::string text;
    ForEachFilmLine(lineCount, [&text](std::string_view line) {
        text += line;
        text += "\r\n";
    });
    return document::Document(std::move(text), document::Encoding::Utf8);
}

void WriteFilm(const std::string& path, std::size_t lineCount, FileBytes bytes) {
    std::ofstream out(path, std::ios::binary);
    ForEachFilmLine(lineCount, [&](std::string_view line) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            // Lead bytes C2 and C3 cover U+0080 to U+00FF. The lead gives the top two bits and the
            // next byte the low six: C3 AD becomes C0 | 2D = ED. The ++i skips the byte already
            // used.
            if (bytes == FileBytes::Windows1252 && (byte == 0xC2 || byte == 0xC3) &&
                i + 1 < line.size()) {
                // The generated text is Latin-1 only: two UTF-8 bytes make one byte.
                out.put(static_cast<char>(((byte & 0x03) << 6) | (line[++i] & 0x3F)));
            } else {
                out.put(line[i]);
            }
        }
        out << "\r\n";
    });
}

} // namespace bench
