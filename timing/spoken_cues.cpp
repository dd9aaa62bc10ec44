// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/spoken_cues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "timing/timing_line.h"

namespace timing {
namespace {

// Picks out the cues in which something is said, leaving out sound descriptions, song lyrics and
// credits. SpokenCueTimes walks the text under each timing line and puts each line to
// IsSpokenLine, which strips markup, then leading dashes and outer spaces, and only then runs its
// three tests. One spoken line is enough to keep a cue. The tests look at the ends of the text or
// at every character, so they rely on that stripping.
constexpr std::string_view kMusicNote = "\u266A";
constexpr std::string_view kMusicNotes = "\u266B";

// Where a site or a subtitler signs; compared in ASCII lower case.
constexpr std::array<std::string_view, 12> kCredits = {
    "www.",          "http://",          "https://",  "subtitle",
    "subtitul",      "subt\xc3\xadtul",  "sous-titr", "downloaded from",
    "traducido por", "sincronizado por", "synced by", "ripped by",
};

// The text without markup: <i>..</i>, {\an8} and the like.
std::string WithoutTags(std::string_view line) {
    std::string text;
    text.reserve(line.size());
    char closing = 0;
    for (const char c : line) {
        // Inside a tag only its own closing character counts, so a tag left open swallows the rest
        // of the line.
        if (closing) {
            if (c == closing) {
                closing = 0;
            }
        } else if (c == '<') {
            closing = '>';
        } else if (c == '{') {
            closing = '}';
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r-\xe2\x80\x93\xe2\x80\x94";
    while (!text.empty() && kBlank.find(text.front()) != std::string_view::npos) {
        // A dash of several bytes is dropped whole or not at all.
        if (text.starts_with("\xe2\x80\x93") || text.starts_with("\xe2\x80\x94")) {
            text.remove_prefix(3);
        } else if (static_cast<unsigned char>(text.front()) < 0x80) {
            text.remove_prefix(1);
        } else {
            // kBlank is searched byte by byte, so the first byte of "♪" (E2 99 AA) matches the
            // first byte of a dash. Stopping here leaves the note whole for IsLyrics.
            break;
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Nothing but groups in brackets or parentheses, with stops and spaces between them.
bool IsDescription(std::string_view text) {
    bool any = false;
    char closing = 0;
    for (const char c : text) {
        if (closing) {
            if (c == closing) {
                closing = 0;
            }
        } else if (c == '[' || c == '(') {
            closing = c == '[' ? ']' : ')';
            any = true;
        } else if (std::string_view(" \t.,:;!?-").find(c) == std::string_view::npos) {
            return false;
        }
    }
    // Without a group, "..." would pass as a description. "(sighs) Hello" has already failed at
    // the "H".
    return any;
}

bool IsLyrics(std::string_view text) {
    return text.starts_with(kMusicNote) || text.starts_with(kMusicNotes) ||
           text.ends_with(kMusicNote) || text.ends_with(kMusicNotes) || text.starts_with('#');
}

bool IsCredit(std::string_view text) {
    std::string lower(text);
    // Taking unsigned char matters: std::tolower is undefined for the negative values that UTF-8
    // bytes have where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(kCredits.begin(), kCredits.end(), [&](std::string_view credit) {
        return lower.find(credit) != std::string::npos;
    });
}

} // namespace

bool IsSpokenLine(std::string_view line) {
    // text is a view into bare, so bare has to outlive it. "<i>- ♪ la</i>" becomes "- ♪ la", then
    // "♪ la", which IsLyrics recognises.
    const std::string bare = WithoutTags(line);
    const std::string_view text = Trimmed(bare);
    return !text.empty() && !IsDescription(text) && !IsLyrics(text) && !IsCredit(text);
}

std::vector<CueTime> SpokenCueTimes(const document::Document& document) {
    std::vector<CueTime> cues = ReadCueTimes(document);
    std::vector<CueTime> spoken;
    for (const CueTime& cue : cues) {
        // The cue's text runs from its timing line to the next blank or timing line.
        bool said = false;
        for (std::size_t j = cue.line + 1; j < document.size() && !said; ++j) {
            const std::string_view line = document[j];
            if (Trimmed(line).empty() || IsTimingLine(line)) {
                break;
            }
            said = IsSpokenLine(line);
        }
        if (said) {
            spoken.push_back(cue);
        }
    }
    // When no cue passes, all of them are returned, so the result is empty only if ReadCueTimes
    // found none.
    return spoken.empty() ? cues : spoken;
}

} // namespace timing
