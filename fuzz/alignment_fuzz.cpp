// SPDX-License-Identifier: GPL-3.0-or-later
// The alignment on any bytes: speech frames and cues are read from them, the cues either any
// times at all (NaN, infinities and negative lengths among them) or the speech's own runs
// moved by an offset, a frame-rate pair and a cut, so that many inputs align. The alignment
// refuses exactly as its failures say, or gives a map whose segments start in order, each with
// a finite offset and a film's rate, that maps every cue to a finite time; the same input gives
// the same map again.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <variant>
#include <vector>

#include "sync/alignment.h"
#include "sync/coverage_frames.h"
#include "timing/cue_times.h"

namespace {

void Check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

// A film of at most about 17 minutes: a run on a longer one takes seconds with the fuzzer's
// instrumentation, and five minutes of dialogue already align.
constexpr std::size_t kMaxFrames = 100'000;

class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool empty() const { return m_bytes.empty(); }
    std::uint8_t byte() {
        if (m_bytes.empty()) {
            return 0;
        }
        const std::uint8_t b = m_bytes.front();
        m_bytes = m_bytes.subspan(1);
        return b;
    }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
    Bytes take(std::size_t count) {
        const std::size_t n = std::min(count, m_bytes.size());
        Bytes part(m_bytes.first(n));
        m_bytes = m_bytes.subspan(n);
        return part;
    }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Each byte a run of 1-128 frames, speech when its high bit is set.
std::vector<std::uint8_t> Frames(Bytes bytes) {
    std::vector<std::uint8_t> frames;
    while (!bytes.empty() && frames.size() < kMaxFrames) {
        const std::uint8_t b = bytes.byte();
        frames.insert(frames.end(), (b & 0x7F) + 1u, b >> 7);
    }
    return frames;
}

// A start or a length of milliseconds, or one of the values no file should hold.
double Time(std::uint16_t word, double scale) {
    switch (word) {
    case 0xFFFF:
        return std::numeric_limits<double>::quiet_NaN();
    case 0xFFFE:
        return std::numeric_limits<double>::infinity();
    case 0xFFFD:
        return -std::numeric_limits<double>::infinity();
    case 0xFFFC:
        return 1e300;
    case 0xFFFB:
        return -1e300;
    default:
        return (static_cast<double>(word) - 0x4000) * scale;
    }
}

std::vector<timing::CueTime> AnyCues(Bytes bytes) {
    std::vector<timing::CueTime> cues;
    double start = Time(bytes.word(), 100);
    while (bytes.size() >= 4) {
        const double gap = Time(bytes.word(), 10);
        const double length = Time(bytes.word(), 1);
        start += gap;
        cues.push_back({start, start + length, cues.size()});
        if (!std::isfinite(start)) {
            start = 0;
        }
    }
    return cues;
}

constexpr double kNtsc = 24000.0 / 1001.0;
constexpr std::array<double, 8> kRates = {1,          25 / kNtsc, kNtsc / 25, 24 / kNtsc,
                                          kNtsc / 24, 25.0 / 24,  24.0 / 25,  1.0123};

// A cue over each run of speech, from a little before it to a little after.
std::vector<timing::CueTime> CuesOfTheSpeech(std::span<const std::uint8_t> frames, Bytes& bytes) {
    std::vector<timing::CueTime> cues;
    for (std::size_t f = 0; f < frames.size();) {
        if (frames[f] == 0) {
            ++f;
            continue;
        }
        const std::size_t first = f;
        while (f < frames.size() && frames[f] != 0) {
            ++f;
        }
        const double lead = bytes.byte();
        const double tail = bytes.byte() * 4.0;
        cues.push_back({static_cast<double>(first) * syncing::kFrameMs - lead,
                        static_cast<double>(f) * syncing::kFrameMs + tail, cues.size()});
    }
    return cues;
}

// How a broken copy is moved: old = (new - offset) / rate, and by jump from the cut on.
struct Breakage {
    double offset;
    double rate;
    double cutShare;
    double jump;
};

Breakage ReadBreakage(Bytes& bytes) {
    const double offset = (static_cast<double>(bytes.word()) - 0x8000) * 10;
    const double rate = kRates[bytes.byte() % kRates.size()];
    const double cutShare = bytes.byte() / 255.0;
    return {offset, rate, cutShare, (static_cast<double>(bytes.byte()) - 128) * 500};
}

std::vector<timing::CueTime> Broken(std::vector<timing::CueTime> cues, const Breakage& breakage) {
    const auto cut = static_cast<std::size_t>(breakage.cutShare * static_cast<double>(cues.size()));
    for (std::size_t i = 0; i < cues.size(); ++i) {
        auto& cue = cues[i];
        const double jump = i >= cut ? breakage.jump : 0;
        cue = {(cue.start - breakage.offset) / breakage.rate + jump,
               (cue.end - breakage.offset) / breakage.rate + jump, cue.line};
    }
    return cues;
}

bool Usable(const timing::CueTime& cue) {
    return std::isfinite(cue.start) && std::isfinite(cue.end) && cue.end > cue.start &&
           cue.end - cue.start <= 300'000;
}

bool Same(const syncing::Alignment& a, const syncing::Alignment& b) {
    return a.map == b.map && a.confidence == b.confidence && a.offsetMs == b.offsetMs &&
           a.rate == b.rate && a.frameRates == b.frameRates && a.cuts == b.cuts;
}

void CheckAlignment(const syncing::Alignment& alignment, std::span<const timing::CueTime> cues) {
    const auto& segments = alignment.map.segments;
    Check(!segments.empty());
    Check(alignment.cuts == static_cast<int>(segments.size()) - 1);
    // A clip of a few minutes needs less than a whole film to stand above its smaller search's
    // chance.
    Check(std::isfinite(alignment.confidence) && alignment.confidence >= 5.5);
    Check(alignment.rate == segments.front().rate);
    if (alignment.frameRates) {
        Check(alignment.rate == alignment.frameRates->first / alignment.frameRates->second);
    }
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const auto& segment = segments[s];
        Check(std::isfinite(segment.from) && std::isfinite(segment.offset));
        // Within a segment a later time maps later; a cut may move the rest back, where the
        // subtitle has a scene the film lacks.
        Check(segment.rate >= 0.9 && segment.rate <= 1.1);
        Check(s == 0 || segment.from > segments[s - 1].from);
    }
    for (const auto& cue : cues) {
        if (Usable(cue)) {
            Check(std::isfinite(alignment.map(cue.start)) && std::isfinite(alignment.map(cue.end)));
            Check(alignment.map(cue.end) > alignment.map(cue.start) ||
                  alignment.map.segmentFor(cue.end) != alignment.map.segmentFor(cue.start));
        }
    }
    Check(std::isfinite(alignment.offsetMs));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes({data, size});
    const std::uint8_t flags = bytes.byte();
    const auto source = flags & 1 ? syncing::SpeechSource::Subtitle : syncing::SpeechSource::Sound;
    std::vector<std::uint8_t> frames = Frames(bytes.take(bytes.size() / 2));
    std::vector<timing::CueTime> cues;
    if (flags & 2) {
        const Breakage breakage = ReadBreakage(bytes);
        const auto correct = CuesOfTheSpeech(frames, bytes);
        cues = Broken(correct, breakage);
        if (flags & 4) {
            // A correct subtitle for a reference, as the job makes its frames.
            frames = syncing::CoverageFrames(correct);
            frames.resize(std::min(frames.size(), kMaxFrames));
        }
    } else {
        cues = AnyCues(bytes);
    }

    const auto result = syncing::Align(frames, cues, source);
    const auto spoken = static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [](std::uint8_t f) { return f != 0; }));
    if (std::none_of(cues.begin(), cues.end(), Usable)) {
        Check(std::get<syncing::AlignFailure>(result) == syncing::AlignFailure::NoCues);
    } else if (spoken < 100 || spoken == frames.size()) {
        Check(std::get<syncing::AlignFailure>(result) == syncing::AlignFailure::NoSpeech);
    } else if (const auto* alignment = std::get_if<syncing::Alignment>(&result)) {
        CheckAlignment(*alignment, cues);
        const auto again = syncing::Align(frames, cues, source);
        Check(Same(*alignment, std::get<syncing::Alignment>(again)));
    } else {
        const auto failure = std::get<syncing::AlignFailure>(result);
        Check(failure == syncing::AlignFailure::NotConfident ||
              failure == syncing::AlignFailure::TooShort);
    }
    return 0;
}
