// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_detector.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <numeric>
#include <utility>

#include <fftw3.h>

#include "sync/fftw_planner.h"
#include "sync/parallel.h"

namespace syncing {

namespace {

constexpr int kBins = kWindowSamples / 2 + 1;
constexpr double kBinHz = static_cast<double>(kSpeechRate) / kWindowSamples;

// Bands evenly spaced on a log scale from 150 Hz to 3,800 Hz: the voice's range on a phone
// line, where voices carry and most beds are weaker.
struct BandEdges {
    std::array<int, kBands + 1> bins{};
    BandEdges() {
        for (int b = 0; b <= kBands; ++b) {
            const double hz = 150.0 * std::pow(3800.0 / 150.0, static_cast<double>(b) / kBands);
            bins[static_cast<std::size_t>(b)] = static_cast<int>(std::lround(hz / kBinHz));
        }
        for (int b = 1; b <= kBands; ++b) {
            bins[static_cast<std::size_t>(b)] = std::max(bins[static_cast<std::size_t>(b)],
                                                         bins[static_cast<std::size_t>(b - 1)] + 1);
        }
    }
};

const BandEdges& Edges() {
    static const BandEdges edges;
    return edges;
}

const std::array<float, kWindowSamples>& Hann() {
    static const auto window = [] {
        std::array<float, kWindowSamples> w{};
        for (int i = 0; i < kWindowSamples; ++i) {
            w[static_cast<std::size_t>(i)] = static_cast<float>(
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kWindowSamples));
        }
        return w;
    }();
    return window;
}

// The level of x = power + 1 as the logarithm gives it.
int LevelByLogarithm(double x) {
    const double db = 10.0 * std::log10(x);
    return static_cast<int>(std::clamp(std::lround(2 * db), 0L, 255L));
}

// The same levels without a logarithm: a logarithm for each of a two-hour film's 11.5 million
// band levels took a third of measuring them. Each sixteenth of an octave of x spans less
// than one step (0.53 of a half decibel), so the level at its lower edge or the next one is
// x's, told by the least x of each level.
class HalfDecibelSteps {
public:
    HalfDecibelSteps() {
        for (int level = 1; level <= 255; ++level) {
            // The least double of that level, by halving the span of their bit patterns
            // (ordered as the positive doubles are).
            std::uint64_t low = std::bit_cast<std::uint64_t>(1.0);
            std::uint64_t high = std::bit_cast<std::uint64_t>(std::ldexp(1.0, 64));
            while (high - low > 1) {
                const std::uint64_t middle = low + (high - low) / 2;
                (LevelByLogarithm(std::bit_cast<double>(middle)) >= level ? high : low) = middle;
            }
            m_starts[static_cast<std::size_t>(level)] = std::bit_cast<double>(high);
        }
        m_starts[256] = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < m_lower.size(); ++i) {
            m_lower[i] = static_cast<std::uint8_t>(LevelByLogarithm(
                std::ldexp(1.0 + static_cast<double>(i % 16) / 16, static_cast<int>(i / 16))));
        }
    }

    std::uint8_t operator()(double x) const {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        const std::uint64_t octave = (bits >> 52) - 1023;
        if (octave >= 64) {
            return 255;
        }
        const std::uint8_t lower = m_lower[octave * 16 + ((bits >> 48) & 15)];
        return static_cast<std::uint8_t>(lower + (x >= m_starts[lower + 1u] ? 1 : 0));
    }

private:
    std::array<double, 257> m_starts{};
    std::array<std::uint8_t, 64 * 16> m_lower{};
};

// Levels below this (about -75 dBFS in a band) are silence, whatever the floor.
constexpr float kSilenceDb = 45.0f;
// The floor of each band is its level in the quietest fifth of the frames within three seconds
// either way: a bed or a noise stays for seconds, a voice pauses within that time.
constexpr int kFloorFrames = 300;
constexpr int kFloorStep = 50;
constexpr std::size_t kCoarse = 5;
constexpr double kFloorShare = 0.1;
// A voice rises and falls with its syllables, several times a second; a held chord, a hum or
// a hiss does not. The spread of the rise over a fifth of a second before and after tells
// them apart.
constexpr int kSyllableFrames = 20;
constexpr float kSpreadDb = 2.0f;
// Under loud music the voice's rise is small and the score's spread with it, but its formants
// still move the bands up and down at the syllables' rate, where a held note stays. Where the
// bands' mean floor is above the mark, a voice once started also holds while its bands move
// this much: the RMS over the bands and 150 ms either way of each band's rise, its 50 ms mean
// less its 250 ms mean. Only a hold: starts found this way too moved the two-minute excerpts.
// (Values chosen on bench/media/detector_mixes.py: the voices found with music from -6 to 0 dB
// es 78 -> 84%, fr 82 -> 86%, en 68 -> 72%, the music taken 1.7-2.7 points more.)
constexpr std::size_t kSlowSteps = 2;
constexpr std::size_t kMotionSteps = 3;
constexpr float kMotionDb = 3.0f;
constexpr float kLoudBedDb = 62.0f;
// Speech starts where the voice bands rise this far over their floor, and holds while they
// stay above the lower mark. (Values chosen on bench/media/speech_tracks.py.)
constexpr float kStartDb = 12.0f;
constexpr float kHoldDb = 4.0f;
// Over a quiet bed a voice starts in many bands at once; a buzz or a hum in the room tone
// flutters in the few bands of its harmonics. Where the bands' mean floor is below the mark,
// a start needs this many bands over the start mark. (Values chosen on
// bench/media/detector_mixes.py: false alarms where no music plays 1.5-6.7% -> 1.1-3.2%.)
constexpr int kWideBands = 7;
constexpr float kQuietBedDb = 56.0f;
// A drone that swells in every band (a fly's wings, an engine) stays within 15-20 dB of its own
// floor, where a voice over a quiet room rises 20-40 dB in its strongest bands: there a start
// also needs one band this far over its floor. (Value chosen on bench/media/detector_mixes.py:
// false alarms where no music plays es 3.2 -> 2.7%, en 1.9 -> 1.7%, the voices found as many.)
constexpr float kPeakDb = 22.0f;
// Only so that one band cannot carry the score alone: a voice over a quiet room rises 40 dB and
// more in every band, and a lower cap made its score flat, as a steady sound's is.
constexpr float kCapDb = 60.0f;
// A voice's first breath comes 10-20 dB below its line, and a stretch's last frames often fail
// the spread (the fall is on one side only): a stretch found reaches back over the frames before
// it that stand this far over the floor, and on over those after it above the higher mark, up to
// 100 ms each way. (Values chosen on bench/media/detector_mixes.py: the real films' starts found
// within 20-30 ms nine times in ten, where 40-50 ms late before.)
constexpr float kBreathDb = 4.0f;
constexpr float kFadeDb = 14.0f;
constexpr std::size_t kWidenFrames = 10;
// Bursts shorter than this are clicks, knocks, a note; pauses shorter than this are within
// one sentence.
constexpr int kShortestBurst = 8;
constexpr int kLongestPause = 20;
// A room's echo after a voice falls smoothly, where a voice rises again with each syllable: a
// frame more than a quarter of a second after the score last rose this much within 20 ms, and
// this far below where it rose to since, is the room's tail and not the voice. A pause that
// begins in such a tail closes up to a longer time, since the room also filled it. (Values
// chosen on bench/media/detector_mixes.py: false alarms where no music plays 5-13% -> 1.5-7%,
// the voices found there 94-97% -> 93-95%.)
constexpr float kRiseDb = 3.0f;
constexpr std::size_t kTailFrames = 25;
constexpr float kTailFallDb = 16.0f;
constexpr int kLongestRoomPause = 30;

// The given share's quantile of values[from, to).
float Quantile(const std::vector<float>& values, std::ptrdiff_t from, std::ptrdiff_t to,
               double share, std::vector<float>& scratch) {
    scratch.assign(values.begin() + from, values.begin() + to);
    const auto nth = scratch.begin() +
                     static_cast<std::ptrdiff_t>(share * static_cast<double>(scratch.size() - 1));
    std::nth_element(scratch.begin(), nth, scratch.end());
    return *nth;
}

// For every i, the higher of the given share's quantiles of values over [i - reach, i] and
// over [i, i + reach], taken every `step` values and joined by straight lines in between.
// Each side alone would lag behind the start or the end of a steady sound.
std::vector<float> SlidingFloor(const std::vector<float>& values, int reach, int step,
                                double share) {
    const auto n = static_cast<std::ptrdiff_t>(values.size());
    std::vector<float> result(values.size());
    if (n == 0) {
        return result;
    }
    std::vector<float> scratch;
    std::vector<std::pair<std::ptrdiff_t, float>> knots;
    for (std::ptrdiff_t at = 0;; at += step) {
        const std::ptrdiff_t centre = std::min(at, n - 1);
        const float before = Quantile(values, std::max<std::ptrdiff_t>(0, centre - reach),
                                      centre + 1, share, scratch);
        const float after =
            Quantile(values, centre, std::min(n, centre + reach + 1), share, scratch);
        knots.emplace_back(centre, std::max(before, after));
        if (centre == n - 1) {
            break;
        }
    }
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        const auto [a, va] = knots[k];
        const auto [b, vb] = knots[k + 1];
        for (std::ptrdiff_t i = a; i <= b; ++i) {
            result[static_cast<std::size_t>(i)] =
                b == a ? va
                       : va + (vb - va) * static_cast<float>(i - a) / static_cast<float>(b - a);
        }
    }
    result.back() = knots.back().second;
    return result;
}

// out[i]: the mean of values over [i - reach, i + reach], cut at the ends.
void BoxMeans(const std::vector<float>& values, std::size_t reach, std::vector<float>& out) {
    const std::size_t n = values.size();
    out.resize(n);
    double sum = 0;
    for (std::size_t j = 0; j < std::min(n, reach); ++j) {
        sum += values[j];
    }
    auto cut = [&](std::size_t i) {
        if (i + reach < n) {
            sum += values[i + reach];
        }
        if (i > reach) {
            sum -= values[i - reach - 1];
        }
        const std::size_t from = i > reach ? i - reach : 0;
        const std::size_t to = std::min(n, i + reach + 1);
        out[i] = static_cast<float>(sum / static_cast<double>(to - from));
    };
    std::size_t i = 0;
    for (; i <= reach && i < n; ++i) {
        cut(i);
    }
    // Where neither end is cut, without a branch or a division: it runs for every band.
    const double share = 1.0 / static_cast<double>(2 * reach + 1);
    for (; i + reach < n; ++i) {
        sum += static_cast<double>(values[i + reach]) - values[i - reach - 1];
        out[i] = static_cast<float>(sum * share);
    }
    for (; i < n; ++i) {
        cut(i);
    }
}

} // namespace

std::uint8_t HalfDecibels(double power) {
    static const HalfDecibelSteps steps;
    return steps(power + 1.0);
}

BandMeter::BandMeter() {
    m_in = fftw_alloc_real(kWindowSamples);
    auto* out = fftw_alloc_complex(kBins);
    m_out = out;
    MakeFftwPlannerThreadSafe();
    m_plan = fftw_plan_dft_r2c_1d(kWindowSamples, m_in, out, FFTW_ESTIMATE);
}

BandMeter::~BandMeter() {
    MakeFftwPlannerThreadSafe();
    fftw_destroy_plan(static_cast<fftw_plan>(m_plan));
    fftw_free(m_in);
    fftw_free(m_out);
}

FrameBands BandMeter::measure(std::span<const float> window) {
    const auto& hann = Hann();
    for (int i = 0; i < kWindowSamples; ++i) {
        m_in[i] = static_cast<double>(window[static_cast<std::size_t>(i)]) *
                  hann[static_cast<std::size_t>(i)];
    }
    auto* out = static_cast<fftw_complex*>(m_out);
    fftw_execute_dft_r2c(static_cast<fftw_plan>(m_plan), m_in, out);
    FrameBands bands{};
    const auto& edges = Edges().bins;
    for (int b = 0; b < kBands; ++b) {
        double power = 0;
        for (int k = edges[static_cast<std::size_t>(b)]; k < edges[static_cast<std::size_t>(b + 1)];
             ++k) {
            power += out[k][0] * out[k][0] + out[k][1] * out[k][1];
        }
        const int width =
            edges[static_cast<std::size_t>(b + 1)] - edges[static_cast<std::size_t>(b)];
        bands[static_cast<std::size_t>(b)] = HalfDecibels(power / width);
    }
    return bands;
}

std::vector<std::uint8_t> DecideSpeech(std::span<const FrameBands> frames) {
    const std::size_t n = frames.size();
    // rises[b * n + i]: how far band b stands over its floor in frame i. The bands are
    // independent: each is worked out wherever a thread is free.
    std::vector<float> rises(n * kBands, 0.0f);
    const std::size_t coarseCount = (n + kCoarse - 1) / kCoarse;
    std::vector<float> beds(coarseCount * kBands, 0.0f);
    std::atomic<int> nextBand{0};
    std::vector<float> motion(coarseCount, 0.0f);
    std::mutex motionLock;
    auto work = [&] {
        std::vector<float> level(n), coarse, slow;
        for (int b = nextBand++; b < kBands; b = nextBand++) {
            const auto band = static_cast<std::size_t>(b);
            // A little smoothing over time (30 ms) so that one frame's dip does not count.
            for (std::size_t i = 0; i < n; ++i) {
                const int before = frames[i == 0 ? 0 : i - 1][band];
                const int after = frames[i + 1 < n ? i + 1 : i][band];
                level[i] = static_cast<float>(before + frames[i][band] + after) / 6.0f;
            }
            // The floor moves slowly: it is taken over 50 ms means, which costs a fifth.
            coarse.assign((n + kCoarse - 1) / kCoarse, 0.0f);
            for (std::size_t i = 0; i < n; ++i) {
                coarse[i / kCoarse] += level[i];
            }
            for (std::size_t j = 0; j < coarse.size(); ++j) {
                coarse[j] /= static_cast<float>(std::min(kCoarse, n - j * kCoarse));
            }
            const std::vector<float> floor =
                SlidingFloor(coarse, kFloorFrames / kCoarse, kFloorStep / kCoarse, kFloorShare);
            std::copy(floor.begin(), floor.end(), beds.begin() + band * coarseCount);
            float* rise = rises.data() + band * n;
            for (std::size_t i = 0; i < n; ++i) {
                if (level[i] >= kSilenceDb) {
                    rise[i] = std::clamp(
                        level[i] - std::max(floor[i / kCoarse], kSilenceDb - 10.0f), 0.0f, kCapDb);
                }
            }
            // The band's swing at the syllables' rate, on the 50 ms means of its rise.
            for (std::size_t j = 0; j < n / kCoarse; ++j) {
                float block = 0;
                for (std::size_t k = 0; k < kCoarse; ++k) {
                    block += rise[j * kCoarse + k];
                }
                coarse[j] = block / kCoarse;
            }
            if (n % kCoarse != 0) {
                const std::size_t last = n / kCoarse;
                coarse[last] = std::accumulate(rise + last * kCoarse, rise + n, 0.0f) /
                               static_cast<float>(n % kCoarse);
            }
            BoxMeans(coarse, kSlowSteps, slow);
            const std::lock_guard lock(motionLock);
            for (std::size_t j = 0; j < coarse.size(); ++j) {
                const float swing = coarse[j] - slow[j];
                motion[j] += swing * swing;
            }
        }
    };
    // Each worker takes the next band until none is left.
    const std::size_t workers = n < 10000 ? 1 : std::min<std::size_t>(UsableCores(), kBands);
    ForEachIndex(workers, [&](std::size_t) { work(); });
    {
        std::vector<float> power;
        BoxMeans(motion, kMotionSteps, power);
        for (std::size_t j = 0; j < coarseCount; ++j) {
            motion[j] = std::sqrt(power[j] / kBands);
        }
    }
    // A voice shows in the bands a bed leaves free: the frame's score is the mean rise of its
    // strongest half of the bands.
    std::vector<float> score(n, 0.0f);
    std::array<float, kBands> frame{};
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t b = 0; b < kBands; ++b) {
            frame[b] = rises[b * n + i];
        }
        std::nth_element(frame.begin(), frame.begin() + kBands / 2, frame.end(), std::greater<>());
        float sum = 0;
        for (int b = 0; b < kBands / 2; ++b) {
            sum += frame[static_cast<std::size_t>(b)];
        }
        score[i] = sum / (kBands / 2);
    }
    // The spread (standard deviation) of the score before and after each frame, from running
    // sums. Both sides must rise and fall: a voice does, the edge of a steady sound does on one
    // side only.
    std::vector<double> sum(n + 1, 0.0), squares(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        sum[i + 1] = sum[i] + score[i];
        squares[i + 1] = squares[i] + static_cast<double>(score[i]) * score[i];
    }
    auto spread = [&](std::size_t from, std::size_t to) {
        const double count = static_cast<double>(to - from);
        const double mean = (sum[to] - sum[from]) / count;
        return std::sqrt(std::max(0.0, (squares[to] - squares[from]) / count - mean * mean));
    };
    std::vector<float> bed(coarseCount, 0.0f);
    for (std::size_t b = 0; b < kBands; ++b) {
        for (std::size_t j = 0; j < coarseCount; ++j) {
            bed[j] += beds[b * coarseCount + j] / kBands;
        }
    }
    std::vector<std::uint8_t> speech(n, 0);
    bool on = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i > kSyllableFrames ? i - kSyllableFrames : 0;
        const std::size_t to = std::min(n, i + kSyllableFrames + 1);
        const bool voiced =
            std::min(spread(from, i + 1), spread(i, to)) >= static_cast<double>(kSpreadDb);
        bool wide = true;
        if (!on && voiced && score[i] >= kStartDb && bed[i / kCoarse] < kQuietBedDb) {
            int count = 0;
            float highest = 0;
            for (std::size_t b = 0; b < kBands; ++b) {
                count += rises[b * n + i] >= kStartDb ? 1 : 0;
                highest = std::max(highest, rises[b * n + i]);
            }
            wide = count >= kWideBands && highest >= kPeakDb;
        }
        if (on) {
            on = score[i] >= kHoldDb &&
                 (voiced || (bed[i / kCoarse] >= kLoudBedDb && motion[i / kCoarse] >= kMotionDb));
        } else {
            on = voiced && score[i] >= kStartDb && wide;
        }
        speech[i] = on ? 1 : 0;
    }
    std::vector<std::uint8_t> tail(n, 0);
    std::size_t rose = 0;
    float peak = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= 2 && score[i] - std::min(score[i - 1], score[i - 2]) >= kRiseDb) {
            rose = i;
            peak = score[i];
        }
        peak = std::max(peak, score[i]);
        if (i - rose > kTailFrames && score[i] < peak - kTailFallDb) {
            tail[i] = 1;
            speech[i] = 0;
        }
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (speech[i] && !speech[i - 1]) {
            for (std::size_t j = i;
                 j > 0 && i - j < kWidenFrames && !speech[j - 1] && score[j - 1] >= kBreathDb;
                 --j) {
                speech[j - 1] = 1;
            }
        }
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (speech[i - 1] && !speech[i]) {
            const std::size_t end = std::min(n, i + kWidenFrames);
            for (; i < end && !speech[i] && !tail[i] && score[i] >= kFadeDb; ++i) {
                speech[i] = 1;
            }
        }
    }
    // Close the short pauses, then drop the short bursts.
    std::size_t lastOn = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!speech[i]) {
            continue;
        }
        const int longest = lastOn != n && tail[lastOn + 1] ? kLongestRoomPause : kLongestPause;
        if (lastOn != n && i - lastOn > 1 && i - lastOn <= static_cast<std::size_t>(longest)) {
            std::fill(speech.begin() + static_cast<std::ptrdiff_t>(lastOn) + 1,
                      speech.begin() + static_cast<std::ptrdiff_t>(i), 1);
        }
        lastOn = i;
    }
    for (std::size_t i = 0; i < n;) {
        if (!speech[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && speech[end]) {
            ++end;
        }
        if (end - i < static_cast<std::size_t>(kShortestBurst)) {
            std::fill(speech.begin() + static_cast<std::ptrdiff_t>(i),
                      speech.begin() + static_cast<std::ptrdiff_t>(end), 0);
        }
        i = end;
    }
    return speech;
}

std::vector<std::uint8_t> DetectSpeech(std::span<const std::int16_t> samples) {
    const auto total = static_cast<std::int64_t>(samples.size());
    const std::int64_t count = (total + kFrameSamples - 1) / kFrameSamples;
    std::vector<FrameBands> frames(static_cast<std::size_t>(count));
    BandMeter meter;
    std::vector<float> window(kWindowSamples);
    for (std::int64_t f = 0; f < count; ++f) {
        const std::int64_t start = WindowStart(f);
        for (int i = 0; i < kWindowSamples; ++i) {
            const std::int64_t at = start + i;
            window[static_cast<std::size_t>(i)] =
                at >= 0 && at < total ? samples[static_cast<std::size_t>(at)] : 0.0f;
        }
        frames[static_cast<std::size_t>(f)] = meter.measure(window);
    }
    return DecideSpeech(frames);
}

} // namespace syncing
