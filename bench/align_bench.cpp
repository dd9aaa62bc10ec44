// SPDX-License-Identifier: GPL-3.0-or-later
// The alignment on speech frames made from the corpus films' cues, with the noise a speech
// detector leaves, against copies of the cues broken as downloaded subtitles are: the share
// of cues that land within 100 ms of where they belong, and the time it takes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/synthetic_speech.h"
#include "sync/alignment.h"
#include "sync/coverage_frames.h"
#include "timing/cue_times.h"

namespace {

using synthetic::Cues;
using synthetic::kLoudMusic;
using synthetic::kRealistic;

// A broken copy: the cues as the file has them and where each one belongs (NaN for a cue
// that belongs nowhere).
struct Broken {
    // Not always in time order: SceneMore puts its added lines at the end.
    Cues cues;
    // Runs parallel to cues: truth[i] is the right start of cues[i], in milliseconds. Code that
    // adds a cue must add an entry here at the same place, or each later cue is scored against the
    // wrong time.
    std::vector<double> truth;
};

// old takes a right time to the time in the broken file, so the alignment has to find its inverse.
// With x + 7300, a cue that belongs at 10,000 is written at 17,300 and its truth stays 10,000.
Broken Map(const Cues& truth, const std::function<double(double)>& old) {
    Broken broken;
    for (const auto& cue : truth) {
        broken.cues.push_back({old(cue.start), old(cue.end), cue.line});
        broken.truth.push_back(cue.start);
    }
    return broken;
}

// A subtitle made for a release with extraMs more of film: the cues after the scene come that much
// late. truth must not be empty and shareAt must be under 1, as it picks a cue by index.
Broken SceneMore(const Cues& truth, double shareAt, double extraMs) {
    const double at =
        truth[static_cast<std::size_t>(shareAt * static_cast<double>(truth.size()))].start - 500;
    // The cut falls half a second before the chosen cue, so that cue is the first to move.
    Broken broken = Map(truth, [&](double t) { return t < at ? t : t + extraMs; });
    // The scene's own lines, which this film does not have.
    for (double t = at + 2000; t + 3000 < at + extraMs; t += 4000) {
        // One line of 2.5 s every 4 s, kept inside the scene. For 14,500 ms they start 2,000,
        // 6,000 and 10,000 ms after the cut; the next, at 14,000, would run past the end.
        broken.cues.push_back({t, t + 2500, 0});
        // Belonging nowhere, these lines are left out of the score, but Align still has to cope
        // with them.
        broken.truth.push_back(NAN);
    }
    return broken;
}

// The opposite of SceneMore: the subtitle's release lacked missingMs of this film, so the lines
// spoken there are absent and the later ones come early.
Broken SceneLess(const Cues& truth, double shareAt, double missingMs) {
    const double at =
        truth[static_cast<std::size_t>(shareAt * static_cast<double>(truth.size()))].start - 500;
    Broken broken;
    for (const auto& cue : truth) {
        if (cue.start < at) {
            broken.cues.push_back(cue);
        } else if (cue.start >= at + missingMs) {
            // With 17,200 ms missing, a cue that belongs 20,000 ms after the cut is written 2,800
            // ms after it.
            broken.cues.push_back({cue.start - missingMs, cue.end - missingMs, cue.line});
        } else {
            // Skips the push to truth below as well, which keeps the two vectors the same length.
            continue;
        }
        broken.truth.push_back(cue.start);
    }
    return broken;
}

// The exact NTSC film rate, about 23.976.
constexpr double kNtsc = 24000.0 / 1001.0;

// Timed for 25 fps on a 23.976 release that has a scene more, and 0.4 s late.
Broken NtscWithCut(const Cues& truth) {
    Broken broken = SceneMore(truth, 0.3, 11'000);
    for (auto& cue : broken.cues) {
        // A time of 100,000 ms becomes about 95,904 by the ratio, then 96,304 with the delay.
        // truth is left alone, since where each cue belongs does not change.
        cue = {cue.start * kNtsc / 25 + 400, cue.end * kNtsc / 25 + 400, cue.line};
    }
    return broken;
}

// One kind of damage and the speech it is tried against.
struct Case {
    const char* name;
    // Gets the right cues and returns the broken copy, so the same case runs on each film.
    std::function<Broken(const Cues&)> make;
    synthetic::Noise noise = kRealistic;
    bool reference = false; // the speech is a correct subtitle's coverage
};

// Built on first use and kept. Each inner function gives a file time from a right time, so the
// rate that Align should find is the inverse of the one written here.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"offset +7.3 s", [](const Cues& t) { return Map(t, [](double x) { return x + 7300; }); }},
        {"offset -2.35 s", [](const Cues& t) { return Map(t, [](double x) { return x - 2350; }); }},
        {"25 -> 23.976",
         [](const Cues& t) { return Map(t, [](double x) { return x * kNtsc / 25 + 1200; }); }},
        {"23.976 -> 25",
         [](const Cues& t) { return Map(t, [](double x) { return x * 25 / kNtsc - 900; }); }},
        {"24 -> 23.976",
         [](const Cues& t) { return Map(t, [](double x) { return x * kNtsc / 24; }); }},
        {"rate 1.0123",
         [](const Cues& t) { return Map(t, [](double x) { return (x + 800) / 1.0123; }); }},
        {"scene more 14.5 s", [](const Cues& t) { return SceneMore(t, 0.45, 14'500); }},
        {"scene less 17.2 s", [](const Cues& t) { return SceneLess(t, 0.6, 17'200); }},
        {"three cuts",
         [](const Cues& t) {
             // Steps pile up: 12 s from a quarter of the way, 31 s in all from 60% and 41.5 s in
             // all from 80%.
             Broken b = SceneMore(t, 0.25, 12'000);
             // Read before the loop, because the loop moves the very cue it is taken from.
             const double at =
                 b.cues[static_cast<std::size_t>(0.6 * static_cast<double>(b.cues.size()))].start;
             for (auto& cue : b.cues) {
                 if (cue.start >= at) {
                     cue = {cue.start + 19'000, cue.end + 19'000, cue.line};
                 }
             }
             // Taken after the 19 s step, so that it is compared with times that already include
             // it.
             const double late =
                 b.cues[static_cast<std::size_t>(0.8 * static_cast<double>(b.cues.size()))].start;
             for (auto& cue : b.cues) {
                 if (cue.start >= late) {
                     cue = {cue.start + 10'500, cue.end + 10'500, cue.line};
                 }
             }
             return b;
         }},
        {"advert cue",
         [](const Cues& t) {
             // The 25 s shift leaves the start of the file free for an advert from 2 to 5 s.
             Broken b = Map(t, [](double x) { return x + 25'000; });
             b.cues.insert(b.cues.begin(), {2000, 5000, 0});
             // Goes in at the front like the cue itself, to keep cues and truth in step.
             b.truth.insert(b.truth.begin(), NAN);
             return b;
         }},
        {"loud music", [](const Cues& t) { return Map(t, [](double x) { return x + 3100; }); },
         kLoudMusic},
        {"25 -> 23.976, cut", NtscWithCut},
        {"reference, 25 -> 23.976, cut", NtscWithCut, kRealistic, true},
    };
    return cases;
}

// films is filled in this order, and the tables use one index for both lists.
const char* const kFilms[] = {"es-latin1-lf-film.srt", "fr-utf8-lf-film.srt",
                              "en-position-data-film.srt", "en-latin1-dot-times-film.srt"};

// The switch has no default, so a compiler can warn when a new kind of failure is added; until it
// has a text, it prints as "?".
const char* Failure(syncing::AlignFailure failure) {
    switch (failure) {
    case syncing::AlignFailure::NoCues:
        return "no cues";
    case syncing::AlignFailure::NoSpeech:
        return "no speech";
    case syncing::AlignFailure::NotConfident:
        return "refused";
    case syncing::AlignFailure::TooShort:
        return "too short";
    case syncing::AlignFailure::Cancelled:
        return "cancelled";
    }
    return "?";
}

// Must agree with how the frames were made: CoverageFrames goes with Subtitle, SpeechFrames with
// Sound.
syncing::SpeechSource Source(bool reference) {
    return reference ? syncing::SpeechSource::Subtitle : syncing::SpeechSource::Sound;
}

// A steady clock, so a change of the system's time cannot spoil a measurement. What f computes has
// to leave through its captures.
template <class F> double Milliseconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

// --excerpts: only the excerpts, not the whole films.
int main(int argc, char** argv) {
    const bool excerptsOnly = argc > 1 && std::string(argv[1]) == "--excerpts";
    // A fixed seed, so that two runs can be compared.
    std::mt19937 random(20261225);
    std::vector<Cues> films;
    for (const char* name : kFilms) {
        films.push_back(synthetic::CorpusCues(name));
    }
    // The widths are repeated in the rows printed below; change them together.
    std::printf("%-30s %-30s %8s %6s %7s %9s %5s %7s %8s\n", "film", "case", "within", "cues",
                "median", "rate", "cuts", "conf", "ms");
    for (std::size_t f = 0; f < films.size() && !excerptsOnly; ++f) {
        const Cues& truth = films[f];
        for (const Case& c : Cases()) {
            // Made from the right cues, not the broken ones: the speech stands for the film. It is
            // built outside the timed call, so the figure covers Align alone.
            const auto speech = c.reference ? syncing::CoverageFrames(truth)
                                            : synthetic::SpeechFrames(truth, c.noise, random);
            const Broken broken = c.make(truth);
            // Declared outside the lambda so that the timed call can leave its result here.
            std::variant<syncing::Alignment, syncing::AlignFailure> result;
            const double ms = Milliseconds(
                [&] { result = syncing::Align(speech, broken.cues, Source(c.reference)); });
            if (const auto* failure = std::get_if<syncing::AlignFailure>(&result)) {
                // A refusal counts all the cues given to Align, while a row with a result counts
                // only those that could be scored.
                std::printf("%-30s %-30s %8s %6zu %7s %9s %5s %7s %8.1f\n", kFilms[f], c.name,
                            Failure(*failure), broken.cues.size(), "-", "-", "-", "-", ms);
                continue;
            }
            const auto& alignment = std::get<syncing::Alignment>(result);
            std::size_t scored = 0;
            std::size_t within = 0;
            std::vector<double> errors;
            for (std::size_t i = 0; i < broken.cues.size(); ++i) {
                if (std::isnan(broken.truth[i])) {
                    continue;
                }
                ++scored;
                // Signed, so the median shows direction: a cue that belongs at 10,000 and is
                // mapped to 10,040 gives +40, which is late but within the 100 ms.
                errors.push_back(alignment.map(broken.cues[i].start) - broken.truth[i]);
                within += std::abs(errors.back()) <= 100;
            }
            // Only the middle element has to be in place, so a full sort is not needed. With an
            // even count this is the upper of the two middle ones: the third of four.
            std::nth_element(errors.begin(),
                             errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2),
                             errors.end());
            std::printf("%-30s %-30s %7.1f%% %6zu %7.0f %9.6f %5d %7.1f %8.1f\n", kFilms[f], c.name,
                        100.0 * static_cast<double>(within) / static_cast<double>(scored), scored,
                        errors[errors.size() / 2], alignment.rate, alignment.cuts,
                        alignment.confidence, ms);
        }
        // Another film's subtitles, against this film's speech and against its subtitle:
        // both must be refused.
        const Cues& other = films[(f + 1) % films.size()];
        // Both kinds of source are tried, since each is passed to Align as a different
        // SpeechSource.
        for (const bool reference : {false, true}) {
            const auto speech = reference ? syncing::CoverageFrames(truth)
                                          : synthetic::SpeechFrames(truth, kRealistic, random);
            std::variant<syncing::Alignment, syncing::AlignFailure> result;
            const double ms =
                Milliseconds([&] { result = syncing::Align(speech, other, Source(reference)); });
            const char* name = reference ? "other film, reference" : "other film";
            if (const auto* failure = std::get_if<syncing::AlignFailure>(&result)) {
                std::printf("%-30s %-30s %8s %6zu %7s %9s %5s %7s %8.1f\n", kFilms[f], name,
                            Failure(*failure), other.size(), "-", "-", "-", "-", ms);
            } else {
                // A result here is the bad outcome, so the row says so in capitals where others
                // show the share within 100 ms. It is only printed and does not change the exit
                // status.
                const auto& a = std::get<syncing::Alignment>(result);
                std::printf("%-30s %-30s %8s %6zu %7s %9.6f %5d %7.1f %8.1f\n", kFilms[f], name,
                            "ACCEPTED", other.size(), "-", a.rate, a.cuts, a.confidence, ms);
            }
        }
    }
    // Excerpts: the speech frames of two minutes and of 30 s cut from the middle half of each
    // film, the cues wholly inside moved by 1.5-6 s either way; and another film's two minutes
    // against the two-minute excerpt, which must be refused.
    // Their own draws, the same with the whole films or without.
    std::mt19937 draws(20261226);
    // Both counters concern the two-minute excerpts alone; those of 30 s are printed but not
    // summed up.
    std::size_t excerptsWithin = 0;
    std::size_t excerpts = 0;
    for (std::size_t f = 0; f < films.size(); ++f) {
        const Cues& truth = films[f];
        // Made once per film, so its ten draws at both lengths are cut from the same noisy speech.
        const auto speech = synthetic::SpeechFrames(truth, kRealistic, draws);
        for (int draw = 0; draw < 10; ++draw) {
            for (const double seconds : {120.0, 30.0}) {
                // From a little before a cue of the middle half, holding five cues at least.
                double from = 0;
                double to = 0;
                // Draws again until the excerpt holds five whole cues. The film must have such a
                // stretch around its middle half for both lengths, or the loop would not end.
                do {
                    const auto first = std::uniform_int_distribution<std::size_t>(
                        truth.size() / 4, 3 * truth.size() / 4)(draws);
                    // Starts 0.5 to 3 s before the chosen cue, but never before the film does.
                    from =
                        std::max(0.0, truth[first].start -
                                          std::uniform_real_distribution<double>(500, 3000)(draws));
                    to = from + seconds * 1000;
                } while (std::count_if(truth.begin(), truth.end(), [&](const auto& cue) {
                             return cue.start >= from && cue.end <= to;
                         }) < 5);
                // At least 1.5 s either way, so leaving the cues where they are can never pass for
                // a good answer.
                const double shift = (draws() % 2 == 0 ? 1 : -1) *
                                     std::uniform_real_distribution<double>(1500, 6000)(draws);
                const auto frameFrom = static_cast<std::size_t>(from / syncing::kFrameMs);
                // A film may end before the excerpt does; the cut is then shorter and does not
                // read past the frames.
                const auto frameTo =
                    std::min(speech.size(), static_cast<std::size_t>(to / syncing::kFrameMs));
                const std::vector<std::uint8_t> cut(speech.begin() + frameFrom,
                                                    speech.begin() + frameTo);
                Broken broken;
                for (const auto& cue : truth) {
                    if (cue.start >= from && cue.end <= to) {
                        // Times count from the start of the excerpt, as the cut frames do. With
                        // from at 600,000 and a shift of -2,000, a cue at 605,000 is written at
                        // 3,000 and belongs at 5,000. A cue near the start can get a negative
                        // time.
                        broken.cues.push_back(
                            {cue.start - from + shift, cue.end - from + shift, cue.line});
                        broken.truth.push_back(cue.start - from);
                    }
                }
                const auto result = syncing::Align(cut, broken.cues, syncing::SpeechSource::Sound);
                const std::string name =
                    (seconds > 60 ? "excerpt 2 min " : "excerpt 30 s ") + std::to_string(draw + 1);
                if (const auto* failure = std::get_if<syncing::AlignFailure>(&result)) {
                    std::printf("%-30s %-30s %8s %6zu\n", kFilms[f], name.c_str(),
                                Failure(*failure), broken.cues.size());
                } else {
                    const auto& alignment = std::get<syncing::Alignment>(result);
                    std::size_t within = 0;
                    std::vector<double> errors;
                    // No test for NaN here: each cue of an excerpt was copied from the film and
                    // has its place.
                    for (std::size_t i = 0; i < broken.cues.size(); ++i) {
                        errors.push_back(alignment.map(broken.cues[i].start) - broken.truth[i]);
                        within += std::abs(errors.back()) <= 100;
                    }
                    std::nth_element(errors.begin(),
                                     errors.begin() +
                                         static_cast<std::ptrdiff_t>(errors.size() / 2),
                                     errors.end());
                    std::printf("%-30s %-30s %7.1f%% %6zu %7.0f %9.6f %5d %7.1f\n", kFilms[f],
                                name.c_str(),
                                100.0 * static_cast<double>(within) /
                                    static_cast<double>(broken.cues.size()),
                                broken.cues.size(), errors[errors.size() / 2], alignment.rate,
                                alignment.cuts, alignment.confidence);
                    // An excerpt counts when 95% of its cues land well: with 40 cues, 38 of them.
                    // The 30 s ones add 0.
                    excerptsWithin +=
                        seconds > 60 && static_cast<double>(within) >=
                                            0.95 * static_cast<double>(broken.cues.size())
                            ? 1
                            : 0;
                }
                // Outside the branch on the result, so a refused excerpt still counts in the total
                // and lowers the share.
                excerpts += seconds > 60 ? 1 : 0;
                // Once per film is enough, with the first excerpt's frames.
                if (seconds > 60 && draw == 0) {
                    // Another film's two minutes, from its middle.
                    const Cues& other = films[(f + 1) % films.size()];
                    // Counted from the middle cue and moved by the same shift, so these cues look
                    // like the excerpt's own in all but their rhythm.
                    const double at = other[other.size() / 2].start;
                    Cues foreign;
                    for (const auto& cue : other) {
                        if (cue.start >= at && cue.end <= at + 120'000) {
                            foreign.push_back(
                                {cue.start - at + shift, cue.end - at + shift, cue.line});
                        }
                    }
                    const auto refused = syncing::Align(cut, foreign, syncing::SpeechSource::Sound);
                    const auto* failure = std::get_if<syncing::AlignFailure>(&refused);
                    // No failure means that Align accepted the wrong film.
                    std::printf("%-30s %-30s %8s %6zu\n", kFilms[f], "excerpt, other film's",
                                failure ? Failure(*failure) : "ACCEPTED", foreign.size());
                }
            }
        }
    }
    std::printf("two-minute excerpts with 95%% of cues within 100 ms: %zu of %zu\n", excerptsWithin,
                excerpts);
    // Pairs of clips: a window of one film's speech against the cues of a window of another
    // film (a corpus film's, or synthetic dialogue's), at two and three minutes, a hundred of
    // each; every one must be refused.
    for (const bool dialogue : {false, true}) {
        for (const double seconds : {120.0, 180.0}) {
            // Seeds 120, 121, 180 and 181: each of the four rounds has its own draws and is not
            // disturbed by changes in the others.
            std::mt19937 pairs(static_cast<unsigned>(seconds) + (dialogue ? 1 : 0));
            // Picks where a clip starts: a little before some cue, away from the first and last
            // eighth of the film.
            const auto window = [&](const Cues& cues) {
                const auto first = std::uniform_int_distribution<std::size_t>(
                    cues.size() / 8, 7 * cues.size() / 8)(pairs);
                return std::max(0.0, cues[first].start -
                                         std::uniform_real_distribution<double>(500, 3000)(pairs));
            };
            int accepted = 0;
            // Stays 0 when nothing is accepted. Otherwise it shows how sure the worst mistake was.
            double most = 0;
            for (unsigned pair = 0; pair < 100; ++pair) {
                const std::size_t f = pair % films.size();
                // The numbers 1000 to 1099 here and 2000 to 2099 for the other side never meet, so
                // no dialogue is asked for by the same number twice in a round.
                const Cues own = dialogue ? synthetic::Dialogue(1000 + pair) : films[f];
                // The step from f runs through 1, 2 and 3, changing every four pairs, so with four
                // films it never comes back to f. Pair 5 has f = 1 and step 2, which gives film 3.
                // The 3 is the number of films less one and must follow kFilms.
                const Cues other = dialogue ? synthetic::Dialogue(2000 + pair)
                                            : films[(f + 1 + pair / 4 % 3) % films.size()];
                const double from = window(own);
                const auto speech = synthetic::SpeechFrames(own, kRealistic, pairs);
                const auto frameFrom = static_cast<std::size_t>(from / syncing::kFrameMs);
                const auto frameTo =
                    std::min(speech.size(),
                             static_cast<std::size_t>((from + seconds * 1000) / syncing::kFrameMs));
                const std::vector<std::uint8_t> cut(speech.begin() + frameFrom,
                                                    speech.begin() + frameTo);
                const double at = window(other);
                // Unlike the excerpts' shift, this one may be close to zero: no shift is right for
                // another film.
                const double shift = std::uniform_real_distribution<double>(-6000, 6000)(pairs);
                Cues foreign;
                for (const auto& cue : other) {
                    // No least number of cues is asked for here, so a clip from a quiet stretch
                    // may hold few.
                    if (cue.start >= at && cue.end <= at + seconds * 1000) {
                        foreign.push_back({cue.start - at + shift, cue.end - at + shift, cue.line});
                    }
                }
                const auto result = syncing::Align(cut, foreign, syncing::SpeechSource::Sound);
                // A refusal of whatever kind is the result wanted, so its reason is not looked at.
                if (const auto* alignment = std::get_if<syncing::Alignment>(&result)) {
                    ++accepted;
                    most = std::max(most, alignment->confidence);
                }
            }
            std::printf(
                "another %s's %.0f-minute clips accepted: %d of 100 (most confident %.2f)\n",
                dialogue ? "dialogue" : "corpus film", seconds / 60, accepted, most);
        }
    }
    if (excerptsOnly) {
        return 0;
    }
    // Speed on a film of two hours: the longest corpus film stretched to 7,200 s, with the
    // frame rate and a cut to find; the best of five runs.
    Cues twoHours = films[2];
    // Scales so that the last cue ends at 7,200,000 ms: an end at 5,400,000 would give a factor of
    // 4/3. The number of cues stays the same, and they become longer and further apart.
    const double stretch = 7'200'000 / twoHours.back().end;
    for (auto& cue : twoHours) {
        cue = {cue.start * stretch, cue.end * stretch, cue.line};
    }
    const Broken broken = Cases()[10].make(twoHours);
    for (const bool reference : {false, true}) {
        // Made before the runs, so that all five time the same input and nothing but Align.
        const auto speech = reference ? syncing::CoverageFrames(twoHours)
                                      : synthetic::SpeechFrames(twoHours, kRealistic, random);
        double best = 1e300;
        for (int run = 0; run < 5; ++run) {
            // The least time is kept because other work on the machine can only make a run slower.
            // The alignment itself is thrown away.
            best = std::min(best, Milliseconds([&] {
                                (void)syncing::Align(speech, broken.cues, Source(reference));
                            }));
        }
        std::printf("two hours (%zu frames, %zu cues), %s: %.1f ms\n", speech.size(),
                    broken.cues.size(), reference ? "reference subtitle" : "speech frames", best);
    }
}
