// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/alignment.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/synthetic_speech.h"

namespace syncing {
namespace {

using synthetic::Cues;
using synthetic::Dialogue;
using synthetic::Noise;
using Frames = std::vector<std::uint8_t>;

// The cues moved by ms, as a subtitle that is that late.
Cues Shifted(Cues cues, double ms) {
    for (auto& cue : cues) {
        cue = {cue.start + ms, cue.end + ms, cue.line};
    }
    return cues;
}

constexpr double kNtsc = 24000.0 / 1001.0;

Frames Speech(const Cues& truth, Noise noise, unsigned seed) {
    std::mt19937 random(seed);
    return synthetic::SpeechFrames(truth, noise, random);
}

// False alarms and dropouts, no music.
constexpr Noise kUsual{0.07, 0, 0, 0.1};

// The share of the broken copy's cues that the alignment puts within 100 ms of the truth.
double ShareWithin(const Alignment& alignment, std::span<const timing::CueTime> broken,
                   const Cues& truth) {
    std::size_t within = 0;
    for (std::size_t i = 0; i < broken.size(); ++i) {
        within += std::abs(alignment.map(broken[i].start) - truth[i].start) <= 100 ? 1 : 0;
    }
    return static_cast<double>(within) / static_cast<double>(broken.size());
}

struct Case {
    std::string name;
    std::function<double(double)> old; // a correct time as the broken file has it
    Noise noise;
    double rate;
    std::optional<std::pair<double, double>> frameRates;
    int cuts;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AlignmentCase : public testing::TestWithParam<Case> {};

TEST_P(AlignmentCase, PutsTheCuesOnTheSpeech) {
    const Case& c = GetParam();
    const Cues truth = Dialogue(1);
    Cues broken = truth;
    for (auto& cue : broken) {
        cue.start = c.old(cue.start);
        cue.end = c.old(cue.end);
    }
    const auto result = Align(Speech(truth, c.noise, 2), broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_GE(ShareWithin(alignment, broken, truth), 0.95);
    EXPECT_NEAR(alignment.rate, c.rate, 2e-4);
    EXPECT_EQ(alignment.frameRates, c.frameRates);
    EXPECT_EQ(alignment.cuts, c.cuts);
    EXPECT_EQ(static_cast<int>(alignment.map.segments.size()), c.cuts + 1);
    EXPECT_NEAR(alignment.offsetMs, alignment.map(broken[0].start) - broken[0].start, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, AlignmentCase,
    testing::Values(Case{"Late", [](double t) { return t + 7300; }, kUsual, 1, std::nullopt, 0},
                    Case{"Early", [](double t) { return t - 2350; }, kUsual, 1, std::nullopt, 0},
                    Case{"From25To23976", [](double t) { return t * kNtsc / 25 + 1200; }, kUsual,
                         25 / kNtsc, std::pair(25.0, kNtsc), 0},
                    Case{"FreeRate", [](double t) { return (t + 800) / 1.0123; }, kUsual, 1.0123,
                         std::nullopt, 0},
                    Case{"SceneMore", [](double t) { return t < 1'200'000 ? t : t + 14'500; },
                         kUsual, 1, std::nullopt, 1},
                    Case{"LoudNoise", [](double t) { return t + 3100; }, Noise{0.25, 0, 0, 0.3}, 1,
                         std::nullopt, 0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Alignment, TheCutLiesBetweenTheCuesItSeparates) {
    // The subtitle's release lacks a scene of 12 s that the film has, after cue 300.
    const Cues truth = Dialogue(3);
    const double cut = truth[300].end;
    Cues broken(truth.begin(), truth.begin() + 301);
    for (const auto& cue : truth) {
        if (cue.start >= cut + 12'000) {
            broken.push_back({cue.start - 12'000, cue.end - 12'000, cue.line});
        }
    }
    const auto result = Align(Speech(truth, kUsual, 4), broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& segments = std::get<Alignment>(result).map.segments;
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_GT(segments[1].from, broken[300].end);
    EXPECT_LE(segments[1].from, broken[301].start);
    EXPECT_NEAR(segments[0].offset, 0, 100);
    EXPECT_NEAR(segments[1].offset, 12'000, 100);
}

TEST(Alignment, NoLeadIsAssumed) {
    // The voices begin after their cues by a subtitler's own lead, as the detector marks them:
    // at the first syllable, within 0.2 s, within 0.4 s, and 0.1-0.5 s early.
    struct Convention {
        double fromMs;
        double toMs;
    };
    const Cues truth = Dialogue(20);
    const Cues broken = Shifted(truth, -5170);
    for (const auto [from, to] :
         {Convention{0, 100}, Convention{0, 200}, Convention{0, 400}, Convention{100, 500}}) {
        std::mt19937 random(21);
        const auto speech = synthetic::SpeechFrames(
            truth, kUsual, random, {from + kDetectorDelayMs, to + kDetectorDelayMs});
        const auto result = Align(speech, broken, SpeechSource::Sound);
        ASSERT_TRUE(std::holds_alternative<Alignment>(result)) << from << "-" << to;
        const auto& alignment = std::get<Alignment>(result);
        EXPECT_EQ(ShareWithin(alignment, broken, truth), 1.0) << from << "-" << to;
        EXPECT_NEAR(alignment.offsetMs, 5170, 60) << from << "-" << to;
    }
}

TEST(Alignment, ARunThatMatchesNoBetterThanChanceFollowsItsNeighbours) {
    // A long stretch in the middle of the track is another film's speech: the offset that the
    // cut search gives the cues there on their own is chance's pick.
    const Cues truth = Dialogue(24);
    Frames sound = Speech(truth, kUsual, 25);
    const Frames other = Speech(Dialogue(27), kUsual, 28);
    const auto from = static_cast<std::ptrdiff_t>((truth[150].start - 500) / kFrameMs);
    const auto to = static_cast<std::ptrdiff_t>((truth[299].end + 500) / kFrameMs);
    std::copy(other.begin() + from, other.begin() + to, sound.begin() + from);
    const Cues broken = Shifted(truth, 2600);
    const auto result = Align(sound, broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_EQ(alignment.cuts, 0);
    EXPECT_GE(alignment.following, 1);
    EXPECT_EQ(ShareWithin(alignment, broken, truth), 1.0);
}

TEST(Alignment, OfTwoTracksTheOneWhoseVoicesStartWithTheCuesFollowsThemBetter) {
    // A dub follows the original's lines, each 0.2 s early to 0.4 s late of its cue, in voices
    // that last to their cues' ends: its speech covers the cues better.
    const Cues truth = Dialogue(30);
    const Cues broken = Shifted(truth, 3300);
    std::mt19937 random(31);
    const auto original =
        synthetic::SpeechFrames(truth, kUsual, random, {kDetectorDelayMs, 200 + kDetectorDelayMs});
    auto dub = synthetic::SpeechFrames(truth, kUsual, random, {-200, 400 + kDetectorDelayMs});
    for (const auto& cue : truth) {
        std::fill(dub.begin() + static_cast<std::ptrdiff_t>((cue.end - 400) / kFrameMs),
                  dub.begin() + static_cast<std::ptrdiff_t>(cue.end / kFrameMs), 1);
    }
    const auto fromOriginal = Align(original, broken, SpeechSource::Sound);
    const auto fromDub = Align(dub, broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(fromOriginal));
    ASSERT_TRUE(std::holds_alternative<Alignment>(fromDub));
    const auto& a = std::get<Alignment>(fromOriginal);
    const auto& b = std::get<Alignment>(fromDub);
    EXPECT_GT(b.confidence, a.confidence);
    EXPECT_EQ(ShareWithin(a, broken, truth), 1.0);
    EXPECT_LT(ShareWithin(b, broken, truth), 0.5);
    EXPECT_TRUE(FollowsBetter(a, b));
    EXPECT_FALSE(FollowsBetter(b, a));
}

TEST(Alignment, AShortClipKeepsItsRate) {
    // Over eight minutes every frame-rate pair matches about as well as rate 1.
    const Cues truth = Dialogue(12, 8 * 60'000.0);
    const Cues broken = Shifted(truth, 2000);
    const auto result = Align(Speech(truth, kUsual, 13), broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_EQ(alignment.rate, 1);
    EXPECT_EQ(ShareWithin(alignment, broken, truth), 1.0);
}

TEST(Alignment, StrayTimesAreLeftOutOfTheSearch) {
    const Cues truth = Dialogue(14);
    Cues broken = Shifted(truth, 4000);
    broken.insert(broken.begin(), {1000, 99 * 3'600'000.0, 0}); // lasts 99 hours
    broken.push_back({99 * 3'600'000.0, 99 * 3'600'000.0 + 2000, broken.size()});
    const auto result = Align(Speech(truth, kUsual, 15), broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_EQ(ShareWithin(alignment, std::span(broken).subspan(1, truth.size()), truth), 1.0);
    // The offset at the subtitle's first cue, the stray one.
    EXPECT_NEAR(alignment.offsetMs, alignment.map(1000) - 1000, 1e-9);
}

TEST(Alignment, ASoundThatStartsLateIsAlignedFromItsFirstFrameAndTheMapMovedByTheLead) {
    // A film's frames stored from where its sound starts, as a film's speech is read, and the
    // map moved by the frames left out: the same map as from every frame from time 0. Twenty
    // minutes of silence stored before twelve of sound weigh in as chance and let 25 -> 24
    // win; the sound alone finds 25 -> 23.976.
    const Cues truth = Dialogue(18, 12 * 60'000.0);
    const Frames sound = Speech(truth, kUsual, 19);
    struct Lead {
        std::size_t frames;
        bool storedFindsIt;
    };
    for (const Lead lead : {Lead{1234, true}, Lead{5 * 6000 + 7, true}, Lead{20 * 6000, false}}) {
        const double leadMs = static_cast<double>(lead.frames) * kFrameMs;
        Cues film = truth;
        Cues broken = truth;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            film[i] = {truth[i].start + leadMs, truth[i].end + leadMs, truth[i].line};
            broken[i] = {film[i].start * kNtsc / 25 + 900, film[i].end * kNtsc / 25 + 900,
                         truth[i].line};
        }
        const auto late = Align(sound, broken, SpeechSource::Sound);
        ASSERT_TRUE(std::holds_alternative<Alignment>(late)) << lead.frames;
        Alignment moved = std::get<Alignment>(late);
        moved.map = moved.map.shifted(leadMs);
        EXPECT_EQ(ShareWithin(moved, broken, film), 1.0) << lead.frames;
        EXPECT_EQ(std::get<Alignment>(late).frameRates, std::pair(25.0, kNtsc)) << lead.frames;
        if (!lead.storedFindsIt) {
            continue;
        }
        Frames whole(lead.frames, 0);
        whole.insert(whole.end(), sound.begin(), sound.end());
        const auto stored = Align(whole, broken, SpeechSource::Sound);
        ASSERT_TRUE(std::holds_alternative<Alignment>(stored)) << lead.frames;
        const auto& expected = std::get<Alignment>(stored).map.segments;
        ASSERT_EQ(moved.map.segments.size(), expected.size()) << lead.frames;
        for (std::size_t s = 0; s < expected.size(); ++s) {
            EXPECT_EQ(moved.map.segments[s].from, expected[s].from) << lead.frames;
            EXPECT_EQ(moved.map.segments[s].rate, expected[s].rate) << lead.frames;
            EXPECT_NEAR(moved.map.segments[s].offset, expected[s].offset, 1e-6) << lead.frames;
        }
    }
}

TEST(Alignment, ACorrectSubtitleIsAReference) {
    const Cues truth = Dialogue(5);
    Cues broken = truth;
    for (auto& cue : broken) {
        cue = {cue.start * kNtsc / 24 - 500, cue.end * kNtsc / 24 - 500, cue.line};
    }
    const auto result = Align(CoverageFrames(truth), broken, SpeechSource::Subtitle);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_EQ(ShareWithin(alignment, broken, truth), 1.0);
    EXPECT_EQ(alignment.frameRates, std::pair(24.0, kNtsc));
}

TEST(Alignment, AReferenceMovedByWholeMillisecondsGivesThemBackExactly) {
    // Starts on 40 ms frames, at any millisecond, and films with a time under half a frame off.
    for (const char* film : {"es-latin1-lf-film.srt", "fr-utf8-lf-film.srt",
                             "en-position-data-film.srt", "en-latin1-dot-times-film.srt"}) {
        const Cues reference = synthetic::CorpusCues(film);
        ASSERT_GT(reference.size(), 50u) << film;
        for (const double shift : {0.0, 1.0, -7.0, 45'200.0}) {
            const Cues moved = Shifted(reference, -shift);
            const auto result = Align(CoverageFrames(reference), moved, SpeechSource::Subtitle);
            ASSERT_TRUE(std::holds_alternative<Alignment>(result)) << film << " " << shift;
            const auto& alignment = std::get<Alignment>(result);
            EXPECT_EQ(alignment.cuts, 0) << film << " " << shift;
            EXPECT_EQ(alignment.offsetMs, shift) << film;
            std::size_t exact = 0;
            for (std::size_t i = 0; i < moved.size(); ++i) {
                exact += alignment.map(moved[i].start) == reference[i].start &&
                                 alignment.map(moved[i].end) == reference[i].end
                             ? 1
                             : 0;
            }
            EXPECT_EQ(exact, moved.size()) << film << " " << shift;
        }
    }
}

TEST(Alignment, CuesThatStayUpLongAfterTheirWordsGoUpAsTheWordsBegin) {
    // Each voice begins 80-180 ms after its cue and ends 0.8-2 s before it; every fourth cue
    // starts inside speech that runs on from the cue before. The middle of the placements
    // that cover the speech best would put the cues half a second early.
    const Cues truth = Dialogue(16);
    std::mt19937 random(17);
    using Uniform = std::uniform_real_distribution<double>;
    Frames sound(static_cast<std::size_t>((truth.back().end + 30'000) / kFrameMs), 0);
    double spokenUntil = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const double length = truth[i].end - truth[i].start;
        const double from = i % 4 == 3 ? spokenUntil : truth[i].start + Uniform(80, 180)(random);
        spokenUntil = truth[i].end - std::min(Uniform(800, 2000)(random), 0.7 * length);
        for (auto f = static_cast<std::size_t>(from / kFrameMs);
             static_cast<double>(f) * kFrameMs < spokenUntil; ++f) {
            sound[f] = 1;
        }
    }
    const Cues broken = Shifted(truth, 4321);
    const auto result = Align(sound, broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_EQ(alignment.cuts, 0);
    EXPECT_EQ(ShareWithin(alignment, broken, truth), 1.0);
}

TEST(Alignment, RefusesWhatMatchesNothing) {
    const Frames film = Speech(Dialogue(6), kUsual, 7);
    EXPECT_EQ(std::get<AlignFailure>(Align(film, Dialogue(8), SpeechSource::Sound)),
              AlignFailure::NotConfident);
    // Noise alone: speech frames at random.
    Frames noise(film.size());
    std::mt19937 random(9);
    for (auto& frame : noise) {
        frame = std::bernoulli_distribution(0.4)(random) ? 1 : 0;
    }
    EXPECT_EQ(std::get<AlignFailure>(Align(noise, Dialogue(6), SpeechSource::Sound)),
              AlignFailure::NotConfident);
}

TEST(Alignment, AClipOfAFewCuesIsTooShortToBeSure) {
    // Six cues over half a minute match their speech well, but chance could match as well.
    const Cues truth = Dialogue(22, 30'000.0);
    ASSERT_LE(truth.size(), 8u);
    const Cues broken = Shifted(truth, 1500);
    const auto result = Align(Speech(truth, kUsual, 23), broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<AlignFailure>(result));
    EXPECT_EQ(std::get<AlignFailure>(result), AlignFailure::TooShort);
}

TEST(Alignment, ATwoMinuteExcerptIsSyncedAndAnotherFilmsTwoMinutesRefused) {
    // Two minutes hold too few placements of the cues for a whole film's margin over chance,
    // and enough for the right one to stand above chance's best.
    const Cues truth = Dialogue(32, 2 * 60'000.0);
    ASSERT_GE(truth.size(), 20u);
    ASSERT_LE(truth.size(), 40u);
    const Frames speech = Speech(truth, kUsual, 33);
    const Cues broken = Shifted(truth, -2700);
    const auto result = Align(speech, broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_EQ(alignment.cuts, 0);
    EXPECT_EQ(ShareWithin(alignment, broken, truth), 1.0);
    for (const unsigned seed : {34u, 35u, 36u, 37u, 38u}) {
        const auto other = Align(speech, Dialogue(seed, 2 * 60'000.0), SpeechSource::Sound);
        ASSERT_TRUE(std::holds_alternative<AlignFailure>(other)) << seed;
        EXPECT_EQ(std::get<AlignFailure>(other), AlignFailure::NotConfident) << seed;
    }
}

TEST(Alignment, ATwoMinuteExcerptWhoseVoicesStartAnywhereNearItsCuesIsTooShortToBeSure) {
    // The right placement stands above chance, but voices marked from 0.3 s before their cues
    // to 0.5 s after leave a clip's few cues no edge to put where the subtitler's lead is.
    const Cues truth = Dialogue(32, 2 * 60'000.0);
    std::mt19937 random(33);
    const Frames speech = synthetic::SpeechFrames(truth, kUsual, random, {-300, 500});
    const auto result = Align(speech, Shifted(truth, -2700), SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<AlignFailure>(result));
    EXPECT_EQ(std::get<AlignFailure>(result), AlignFailure::TooShort);
}

TEST(Alignment, ATwoMinuteExcerptWhoseVoiceStartsAgreeOnNoOffsetIsTooShortToBeSure) {
    // The speech covers the cues, but each voice starts up to 1.2 s from its cue either way:
    // the cover stands above chance, yet no offset puts the starts where the cues go up, as
    // with another film's clip whose lines happen to cover this one's speech.
    const Cues truth = Dialogue(74, 2 * 60'000.0);
    std::mt19937 random(42);
    Frames sound(static_cast<std::size_t>(185'000 / kFrameMs), 0);
    for (const auto& cue : truth) {
        const double from = cue.start + std::uniform_real_distribution<double>(-1200, 1200)(random);
        for (auto f = static_cast<std::size_t>(std::max(0.0, from) / kFrameMs);
             static_cast<double>(f) * kFrameMs < cue.end - 100; ++f) {
            sound[f] = 1;
        }
    }
    const auto result = Align(sound, Shifted(truth, 2200), SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<AlignFailure>(result));
    EXPECT_EQ(std::get<AlignFailure>(result), AlignFailure::TooShort);
}

TEST(Alignment, ATwoMinuteExcerptWhoseMusicRunsIntoHalfItsVoicesIsSyncedOrTooShort) {
    // Cues follow one another closely, and for half of them music is marked from before the
    // cue before goes down on into the voice, hiding where it starts: the starts that come
    // while the cue before is up are not these cues' voices. Where the leads read with them
    // and without them put the cues apart, the clip is too short to be sure.
    struct Draw {
        unsigned seed;
        bool synced;
    };
    for (const Draw draw : {Draw{39, true}, Draw{40, false}}) {
        std::mt19937 random(draw.seed);
        using Uniform = std::uniform_real_distribution<double>;
        Cues truth;
        for (double t = 5000; t < 115'000;) {
            const double end = t + Uniform(2500, 4500)(random);
            truth.push_back({t, end, truth.size()});
            t = end + 40;
        }
        Frames sound(static_cast<std::size_t>(125'000 / kFrameMs), 0);
        const auto speak = [&](double from, double to) {
            for (auto f = static_cast<std::size_t>(from / kFrameMs);
                 static_cast<double>(f) * kFrameMs < to; ++f) {
                sound[f] = 1;
            }
        };
        for (const auto& cue : truth) {
            const double voice = cue.start + Uniform(0, 150)(random);
            speak(voice, cue.end - Uniform(400, 700)(random));
            if (std::bernoulli_distribution(0.5)(random)) {
                speak(cue.start - Uniform(150, 450)(random), voice);
            }
        }
        const Cues broken = Shifted(truth, 3400);
        const auto result = Align(sound, broken, SpeechSource::Sound);
        if (!draw.synced) {
            ASSERT_TRUE(std::holds_alternative<AlignFailure>(result)) << draw.seed;
            EXPECT_EQ(std::get<AlignFailure>(result), AlignFailure::TooShort) << draw.seed;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Alignment>(result)) << draw.seed;
        EXPECT_EQ(ShareWithin(std::get<Alignment>(result), broken, truth), 1.0) << draw.seed;
    }
}

TEST(Alignment, ATwoMinuteExcerptWhoseFirstWordsGoUnheardIsSyncedByItsSubtitlersLeadsOrTooShort) {
    // A subtitler's leads of 0-0.3 s, but the first words of some lines go unheard and their
    // voices are found 0.7-1 s after the cue: the leads seem to spread over a second. A lead-in
    // as wide as that would put the cues more than 100 ms early, and where many lines are so,
    // the middle of all the leads would spread too widely to pin them. Nor may the late voices
    // alone pin the cues 0.8 s late, the other lines' voices then starting well before theirs.
    struct Draw {
        unsigned seed;
        double unheard; // the share of lines
        bool synced;
    };
    for (const Draw draw : {Draw{41, 0.15, true}, Draw{48, 0.35, true}, Draw{41, 0.25, false}}) {
        const unsigned seed = draw.seed;
        std::mt19937 random(seed);
        using Uniform = std::uniform_real_distribution<double>;
        Cues truth;
        for (double t = 5000; t < 115'000;) {
            const double end = t + Uniform(2500, 4500)(random);
            truth.push_back({t, end, truth.size()});
            t = end + Uniform(800, 1500)(random);
        }
        Frames sound(static_cast<std::size_t>(125'000 / kFrameMs), 0);
        for (const auto& cue : truth) {
            const bool unheard = std::bernoulli_distribution(draw.unheard)(random);
            const double voice =
                cue.start + (unheard ? Uniform(700, 1000) : Uniform(0, 300))(random);
            const double end = cue.end - Uniform(300, 600)(random);
            for (auto f = static_cast<std::size_t>(voice / kFrameMs);
                 static_cast<double>(f) * kFrameMs < end; ++f) {
                sound[f] = 1;
            }
        }
        const Cues broken = Shifted(truth, -2100);
        const auto result = Align(sound, broken, SpeechSource::Sound);
        if (!draw.synced) {
            ASSERT_TRUE(std::holds_alternative<AlignFailure>(result)) << seed;
            EXPECT_EQ(std::get<AlignFailure>(result), AlignFailure::TooShort) << seed;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Alignment>(result)) << seed;
        EXPECT_EQ(ShareWithin(std::get<Alignment>(result), broken, truth), 1.0) << seed;
    }
}

TEST(Alignment, FailsOnNothingToAlign) {
    const Cues cues = Dialogue(10);
    const Frames speech = Speech(cues, kUsual, 11);
    EXPECT_EQ(std::get<AlignFailure>(Align(Frames(speech.size(), 0), cues, SpeechSource::Sound)),
              AlignFailure::NoSpeech);
    EXPECT_EQ(std::get<AlignFailure>(Align(Frames(speech.size(), 1), cues, SpeechSource::Sound)),
              AlignFailure::NoSpeech);
    EXPECT_EQ(std::get<AlignFailure>(Align({}, cues, SpeechSource::Sound)), AlignFailure::NoSpeech);
    EXPECT_EQ(std::get<AlignFailure>(Align(speech, {}, SpeechSource::Sound)), AlignFailure::NoCues);
    const Cues empty = {{1000, 1000, 0}, {5000, 4000, 1}, {NAN, 9000, 2}};
    EXPECT_EQ(std::get<AlignFailure>(Align(speech, empty, SpeechSource::Sound)),
              AlignFailure::NoCues);
}

TEST(Alignment, AStopRequestedEndsItCancelled) {
    const Cues cues = Dialogue(12);
    const Frames speech = Speech(cues, kUsual, 13);
    ASSERT_TRUE(std::holds_alternative<Alignment>(Align(speech, cues, SpeechSource::Sound)));
    std::stop_source stop;
    stop.request_stop();
    const auto result = Align(speech, cues, SpeechSource::Sound, stop.get_token());
    ASSERT_TRUE(std::holds_alternative<AlignFailure>(result));
    EXPECT_EQ(std::get<AlignFailure>(result), AlignFailure::Cancelled);
}

} // namespace
} // namespace syncing
