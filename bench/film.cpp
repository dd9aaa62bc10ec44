#include "film.h"

#include <cstdio>

namespace bench {

std::vector<std::string> GenerateFilm(std::size_t lineCount) {
    static const char* const dialogue[] = {
        "  Pero yo no quiero ir all\u00ED contigo!",
        "- \u00BFD\u00F3nde estabas anoche?",
        "Ya lo sabes, no me preguntes m\u00E1s.",
        "<i>Hay algo detr\u00E1s de m\u00ED, \u00BFverdad?</i>",
        "Qu\u00E9 quieres que haga?",
    };
    std::vector<std::string> lines;
    lines.reserve(lineCount);
    for (std::size_t cue = 1; lines.size() < lineCount; ++cue) {
        const std::size_t start = cue * 3'217;
        char timing[64];
        std::snprintf(timing, sizeof timing, "%02zu:%02zu:%02zu,%03zu --> %02zu:%02zu:%02zu,%03zu",
                      start / 3'600'000 % 100, start / 60'000 % 60, start / 1'000 % 60,
                      start % 1'000, (start + 2'500) / 3'600'000 % 100,
                      (start + 2'500) / 60'000 % 60, (start + 2'500) / 1'000 % 60,
                      (start + 2'500) % 1'000);
        lines.push_back(std::to_string(cue));
        lines.emplace_back(timing);
        lines.emplace_back(dialogue[cue % 5]);
        if (cue % 2 == 0) {
            lines.emplace_back(dialogue[(cue + 2) % 5]);
        }
        lines.emplace_back();
    }
    lines.resize(lineCount);
    return lines;
}

} // namespace bench
