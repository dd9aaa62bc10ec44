// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/reference_times.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "timing/timing_line.h"

namespace timing {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Line index of the document, trimmed, with the first line's byte-order mark left out.
std::string_view LineText(const document::Document& document, std::size_t index) {
    std::string_view line = document[index];
    if (index == 0 && line.starts_with(kBom)) {
        line.remove_prefix(kBom.size());
    }
    return Trim(line);
}

// prefix is in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char wanted, char c) { return wanted == LowerCase(c); });
}

bool EqualsNoCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && StartsWithNoCase(text, lower);
}

// The digits at the start of text, taken off it; nothing when it starts with none.
std::optional<std::int64_t> TakeDigits(std::string_view& text) {
    std::size_t length = 0;
    std::int64_t value = 0;
    // Nine digits at most, so that hours in milliseconds cannot overflow; more make no time
    // anyone writes.
    for (; length < text.size() && IsDigit(text[length]) && length < 9; ++length) {
        value = value * 10 + (text[length] - '0');
    }
    if (length == 0 || (length < text.size() && IsDigit(text[length]))) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return value;
}

// A clock time at the start of text, taken off it: [hours:]minutes:seconds, then a fraction
// after "." or "," (ASS and SubViewer write hundredths, WebVTT thousandths). In milliseconds.
std::optional<double> TakeClock(std::string_view& text) {
    std::string_view rest = text;
    std::int64_t fields[3] = {};
    int count = 0;
    for (;;) {
        const auto field = TakeDigits(rest);
        if (!field) {
            return std::nullopt;
        }
        fields[count++] = *field;
        if (count == 3 || !rest.starts_with(':')) {
            break;
        }
        rest.remove_prefix(1);
    }
    if (count < 2) {
        return std::nullopt;
    }
    const std::int64_t hours = count == 3 ? fields[0] : 0;
    double ms =
        static_cast<double>(((hours * 60 + fields[count - 2]) * 60 + fields[count - 1]) * 1000);
    if (!rest.empty() && (rest.front() == '.' || rest.front() == ',') && rest.size() > 1 &&
        IsDigit(rest[1])) {
        rest.remove_prefix(1);
        double scale = 100;
        for (; !rest.empty() && IsDigit(rest.front()); rest.remove_prefix(1), scale /= 10) {
            ms += (rest.front() - '0') * scale;
        }
    }
    text = rest;
    return ms;
}

// A whole line that is two clock times with separator between them, and after them nothing
// or, set off by a space, what the format allows there (WebVTT's cue settings).
std::optional<CueTime> ReadClockPair(std::string_view line, std::string_view separator,
                                     std::size_t index) {
    const auto start = TakeClock(line);
    if (!start) {
        return std::nullopt;
    }
    line = Trim(line);
    if (!line.starts_with(separator)) {
        return std::nullopt;
    }
    line = Trim(line.substr(separator.size()));
    const auto end = TakeClock(line);
    if (!end || (!line.empty() && !IsSpace(line.front()))) {
        return std::nullopt;
    }
    return CueTime{*start, *end, index};
}

std::vector<CueTime> ReadClockPairLines(const document::Document& document,
                                        std::string_view separator) {
    std::vector<CueTime> cues;
    for (std::size_t j = 0; j < document.size(); ++j) {
        if (const auto cue = ReadClockPair(LineText(document, j), separator, j)) {
            cues.push_back(*cue);
        }
    }
    return cues;
}

// The comma-separated field of text at index, spaces around it aside.
std::optional<std::string_view> Field(std::string_view text, std::size_t index) {
    for (; index > 0; --index) {
        const auto comma = text.find(',');
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        text.remove_prefix(comma + 1);
    }
    return Trim(text.substr(0, text.find(',')));
}

// Dialogue lines of the [Events] section, their times where its Format line puts them
// (Start and End are the second and third field where it has none).
std::vector<CueTime> ReadSubStationAlpha(const document::Document& document) {
    std::vector<CueTime> cues;
    bool inEvents = false;
    std::size_t startField = 1;
    std::size_t endField = 2;
    for (std::size_t j = 0; j < document.size(); ++j) {
        const std::string_view line = LineText(document, j);
        if (line.starts_with('[')) {
            inEvents = EqualsNoCase(line, "[events]");
        } else if (inEvents && StartsWithNoCase(line, "format:")) {
            const std::string_view fields = line.substr(7);
            for (std::size_t i = 0; const auto field = Field(fields, i); ++i) {
                if (EqualsNoCase(*field, "start")) {
                    startField = i;
                } else if (EqualsNoCase(*field, "end")) {
                    endField = i;
                }
            }
        } else if (inEvents && StartsWithNoCase(line, "dialogue:")) {
            auto start = Field(line.substr(9), startField);
            auto end = Field(line.substr(9), endField);
            const auto startMs = start ? TakeClock(*start) : std::nullopt;
            const auto endMs = end ? TakeClock(*end) : std::nullopt;
            if (startMs && endMs && start->empty() && end->empty()) {
                cues.push_back({*startMs, *endMs, j});
            }
        }
    }
    return cues;
}

// Whether what a SYNC holds shows anything: tags, spaces and non-breaking spaces show nothing.
bool ShowsText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const auto close = text.find('>', i);
            if (close == std::string_view::npos) {
                return false;
            }
            i = close + 1;
        } else if (IsSpace(text[i])) {
            ++i;
        } else if (StartsWithNoCase(text.substr(i), "&nbsp;") ||
                   StartsWithNoCase(text.substr(i), "&#160;")) {
            i += 6;
        } else if (text.substr(i).starts_with("\xC2\xA0")) {
            i += 2;
        } else {
            return true;
        }
    }
    return false;
}

struct Sync {
    double start = 0;
    bool showsText = false;
    std::size_t line = 0;
};

// The Start attribute of a SYNC tag, the text from after its name to its ">".
std::optional<double> SyncStart(std::string_view attributes) {
    for (std::size_t at = 0; at + 5 <= attributes.size(); ++at) {
        if (!StartsWithNoCase(attributes.substr(at), "start") ||
            (at > 0 && !IsSpace(attributes[at - 1]))) {
            continue;
        }
        std::string_view rest = Trim(attributes.substr(at + 5));
        if (!rest.starts_with('=')) {
            continue;
        }
        rest = Trim(rest.substr(1));
        if (rest.starts_with('"') || rest.starts_with('\'')) {
            rest.remove_prefix(1);
        }
        if (const auto ms = TakeDigits(rest)) {
            return static_cast<double>(*ms);
        }
    }
    return std::nullopt;
}

// A cue shows from its SYNC to the next one; a SYNC that shows nothing only ends the one
// before it. Tags may span lines, so the lines are read as one text.
std::vector<CueTime> ReadSami(const document::Document& document) {
    std::string text;
    std::vector<std::size_t> lineStarts;
    for (std::size_t j = 0; j < document.size(); ++j) {
        lineStarts.push_back(text.size());
        text += document[j];
        text += '\n';
    }
    const auto lineAt = [&lineStarts](std::size_t at) {
        return static_cast<std::size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) -
                                        lineStarts.begin() - 1);
    };
    const auto nextSync = [&text](std::size_t from) {
        for (auto at = text.find('<', from); at != std::string::npos; at = text.find('<', at + 1)) {
            const std::string_view tag = std::string_view(text).substr(at + 1);
            if (StartsWithNoCase(tag, "sync") && tag.size() > 4 &&
                (IsSpace(tag[4]) || tag[4] == '>')) {
                return at;
            }
        }
        return std::string::npos;
    };
    std::vector<Sync> syncs;
    for (auto at = nextSync(0); at != std::string::npos;) {
        const auto close = text.find('>', at);
        if (close == std::string::npos) {
            break;
        }
        const auto next = nextSync(close);
        const auto start = SyncStart(std::string_view(text).substr(at + 5, close - at - 5));
        if (start) {
            const auto content = std::string_view(text).substr(
                close + 1, (next == std::string::npos ? text.size() : next) - close - 1);
            syncs.push_back({*start, ShowsText(content), lineAt(at)});
        }
        at = next;
    }
    std::vector<CueTime> cues;
    for (std::size_t k = 0; k + 1 < syncs.size(); ++k) {
        if (syncs[k].showsText) {
            cues.push_back({syncs[k].start, syncs[k + 1].start, syncs[k].line});
        }
    }
    return cues;
}

struct FrameCue {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string_view text;
};

// "{start}{end}text".
std::optional<FrameCue> ReadFrameCue(std::string_view line) {
    FrameCue cue;
    for (std::int64_t* frame : {&cue.start, &cue.end}) {
        if (!line.starts_with('{')) {
            return std::nullopt;
        }
        line.remove_prefix(1);
        const auto value = TakeDigits(line);
        if (!value || !line.starts_with('}')) {
            return std::nullopt;
        }
        line.remove_prefix(1);
        *frame = *value;
    }
    cue.text = Trim(line);
    return cue;
}

// The frame rate a first cue such as {1}{1}23.976 declares.
std::optional<double> DeclaredRate(const FrameCue& cue) {
    if (cue.start != cue.end) {
        return std::nullopt;
    }
    std::string text(cue.text);
    std::replace(text.begin(), text.end(), ',', '.');
    const auto rate = ParseNumber(text);
    // From the slowest film to the fastest video anyone subtitles.
    return rate && *rate >= 1 && *rate <= 1000 ? rate : std::nullopt;
}

std::variant<std::vector<CueTime>, ReferenceFailure>
ReadMicroDvd(const document::Document& document) {
    std::optional<double> rate;
    bool first = true;
    std::vector<CueTime> cues;
    for (std::size_t j = 0; j < document.size(); ++j) {
        const auto cue = ReadFrameCue(LineText(document, j));
        if (!cue) {
            continue;
        }
        if (first) {
            first = false;
            if ((rate = DeclaredRate(*cue))) {
                continue;
            }
        }
        // Frames for now; milliseconds once the rate is known to be there.
        cues.push_back({static_cast<double>(cue->start), static_cast<double>(cue->end), j});
    }
    if (!rate) {
        if (cues.empty()) {
            return cues;
        }
        return ReferenceFailure::FramesWithoutRate;
    }
    for (CueTime& cue : cues) {
        cue.start = cue.start * 1000 / *rate;
        cue.end = cue.end * 1000 / *rate;
    }
    return cues;
}

bool IsSubViewerTimingLine(std::string_view line) {
    return ReadClockPair(line, ",", 0).has_value();
}

} // namespace

SubtitleFormat FormatOf(const document::Document& document) {
    for (std::size_t j = 0; j < document.size(); ++j) {
        const std::string_view line = LineText(document, j);
        if (line.empty()) {
            continue;
        }
        if (StartsWithNoCase(line, "[script info]")) {
            return SubtitleFormat::SubStationAlpha;
        }
        if (StartsWithNoCase(line, "<sami")) {
            return SubtitleFormat::Sami;
        }
        if (line.starts_with("WEBVTT") && (line.size() == 6 || IsSpace(line[6]))) {
            return SubtitleFormat::WebVtt;
        }
        if (ReadFrameCue(line)) {
            return SubtitleFormat::MicroDvd;
        }
        if (StartsWithNoCase(line, "[information]") || IsSubViewerTimingLine(line)) {
            return SubtitleFormat::SubViewer;
        }
        return SubtitleFormat::SubRip;
    }
    return SubtitleFormat::SubRip;
}

std::variant<std::vector<CueTime>, ReferenceFailure>
ReadReferenceTimes(const document::Document& document) {
    switch (FormatOf(document)) {
    case SubtitleFormat::SubRip:
        break;
    case SubtitleFormat::SubStationAlpha:
        return ReadSubStationAlpha(document);
    case SubtitleFormat::WebVtt:
        return ReadClockPairLines(document, "-->");
    case SubtitleFormat::Sami:
        return ReadSami(document);
    case SubtitleFormat::MicroDvd:
        return ReadMicroDvd(document);
    case SubtitleFormat::SubViewer:
        return ReadClockPairLines(document, ",");
    }
    return ReadCueTimes(document);
}

} // namespace timing
