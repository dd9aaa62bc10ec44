// SPDX-License-Identifier: GPL-3.0-or-later
// A reference subtitle read from any bytes gives cues on lines of its document, with finite
// times. Cue times taken from the bytes and written in the format that the first byte picks,
// with LF or CR LF and with or without a byte-order mark, read back as exactly those times.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/document.h"
#include "timing/reference_times.h"

namespace {

using timing::SubtitleFormat;

void Check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

std::string Padded(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0,
                       '0') +
           text;
}

// h:mm:ss then the point and digits of the fraction; hours of at least hourWidth digits, left
// out where they are 0 when hourWidth is 0.
std::string Clock(std::int64_t ms, int hourWidth, char point, int digits) {
    const std::int64_t hours = ms / 3600000;
    std::string clock;
    if (hourWidth > 0 || hours > 0) {
        clock = Padded(hours, hourWidth == 0 ? 2 : hourWidth) + ':';
    }
    clock += Padded(ms / 60000 % 60, 2) + ':' + Padded(ms / 1000 % 60, 2) + point;
    return clock + Padded(ms % 1000 / (digits == 2 ? 10 : 1), digits);
}

struct Cue {
    std::int64_t start;
    std::int64_t end;
};

// Texts that mean something to one format or another, none of them a time.
constexpr std::string_view kTexts[] = {
    "Hola, \xC2\xBFqu\xC3\xA9 tal?", "{\\i1}a{\\i0}", "<i>a</i> &amp; b", "a|b", "25", "- a\n- b"};

// What comes before the cues, by format.
constexpr std::string_view kHeaders[] = {
    "",
    "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Name, "
    "MarginL, MarginR, MarginV, Effect, Text\n",
    "WEBVTT\n\n",
    "<SAMI>\n<BODY>\n",
    "{1}{1}25\n",
    "[INFORMATION]\n[END INFORMATION]\n[SUBTITLE]\n",
};

std::string Written(SubtitleFormat format, const std::vector<Cue>& cues) {
    std::string out(kHeaders[static_cast<std::size_t>(format)]);
    for (std::size_t k = 0; k < cues.size(); ++k) {
        const auto [start, end] = cues[k];
        std::string text(kTexts[k % std::size(kTexts)]);
        switch (format) {
        case SubtitleFormat::SubRip:
            out += std::to_string(k + 1) + '\n' + Clock(start, 2, ',', 3) + " --> " +
                   Clock(end, 2, ',', 3) + '\n' + text + "\n\n";
            break;
        case SubtitleFormat::SubStationAlpha:
            for (char& c : text) {
                c = c == '\n' ? ' ' : c;
            }
            out += "Dialogue: 0," + Clock(start, 1, '.', 2) + ',' + Clock(end, 1, '.', 2) +
                   ",Default,,0,0,0,," + text + '\n';
            break;
        case SubtitleFormat::WebVtt:
            out += Clock(start, 0, '.', 3) + " --> " + Clock(end, 0, '.', 3) + " align:start\n" +
                   text + "\n\n";
            break;
        case SubtitleFormat::Sami:
            out += "<SYNC Start=" + std::to_string(start) + "><P Class=ESCC>" + text +
                   "\n<SYNC Start=" + std::to_string(end) + "><P Class=ESCC>&nbsp;\n";
            break;
        case SubtitleFormat::MicroDvd:
            for (char& c : text) {
                c = c == '\n' ? '|' : c;
            }
            out += '{' + std::to_string(start / 40) + "}{" + std::to_string(end / 40) + '}' + text +
                   '\n';
            break;
        case SubtitleFormat::SubViewer:
            out += Clock(start, 2, '.', 2) + ',' + Clock(end, 2, '.', 2) + '\n' + text + "\n\n";
            break;
        }
    }
    return format == SubtitleFormat::Sami ? out + "</BODY>\n</SAMI>\n" : out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const document::Document any{std::string(bytes), document::Encoding::Utf8};
    const auto read = timing::ReadReferenceTimes(any);
    if (const auto* cues = std::get_if<std::vector<timing::CueTime>>(&read)) {
        for (const auto& cue : *cues) {
            Check(cue.line < any.size() && std::isfinite(cue.start) && std::isfinite(cue.end));
        }
    }
    if (size == 0) {
        return 0;
    }
    const auto format = static_cast<SubtitleFormat>(data[0] % 6);
    const bool crlf = (data[0] & 0x40) != 0;
    const bool bom = (data[0] & 0x80) != 0;
    // Whole frames of 25 a second for MicroDVD, hundredths for the rest.
    const std::int64_t unit = format == SubtitleFormat::MicroDvd ? 40 : 10;
    std::vector<Cue> cues;
    std::int64_t time = 0;
    for (std::size_t i = 1; i + 3 <= size; i += 3) {
        const std::int64_t start = time + (data[i] << 8 | data[i + 1]) * unit;
        const std::int64_t end = start + (data[i + 2] + 1) * unit;
        // SubRip's layout holds two digits of hours.
        if (end >= 100 * 3600000) {
            break;
        }
        cues.push_back({start, end});
        time = end;
    }
    std::string text = Written(format, cues);
    if (crlf) {
        std::string withCr;
        for (const char c : text) {
            withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        text = withCr;
    }
    const document::Document written{(bom ? "\xEF\xBB\xBF" : "") + text, document::Encoding::Utf8};
    // A file of no cues may say nothing of its format.
    Check(cues.empty() || timing::FormatOf(written) == format);
    const auto back = timing::ReadReferenceTimes(written);
    const auto* backCues = std::get_if<std::vector<timing::CueTime>>(&back);
    Check(backCues != nullptr && backCues->size() == cues.size());
    for (std::size_t k = 0; k < cues.size(); ++k) {
        Check((*backCues)[k].start == static_cast<double>(cues[k].start) &&
              (*backCues)[k].end == static_cast<double>(cues[k].end));
    }
    return 0;
}
