// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/mono_sound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "media/read_speech.h"
#include "sync/speech_detector.h"
#include "unix_socket.h"

namespace {

const std::string kBurstFilm = VARNOLI_TESTS_DIR "/media/data/burst.mkv";
const std::string kLateSoundFilm = VARNOLI_TESTS_DIR "/media/data/late_sound.mkv";
const std::string kLateStampsFilm = VARNOLI_TESTS_DIR "/media/data/late_stamps.ts";
const std::string kLateFilm = VARNOLI_TESTS_DIR "/media/data/late.mkv";
const std::string kPrimingMp4 = VARNOLI_TESTS_DIR "/media/data/priming.mp4";
const std::string kPrimingMkv = VARNOLI_TESTS_DIR "/media/data/priming.mkv";
const std::string kPrimingOpusMkv = VARNOLI_TESTS_DIR "/media/data/priming_opus.mkv";
const std::string kTracksFilm = VARNOLI_TESTS_DIR "/media/data/tracks.mkv";
const std::string kSyllablesFilm = VARNOLI_TESTS_DIR "/media/data/syllables.mkv";

// A 16-bit PCM WAV file of channels interleaved.
std::string WavBytes(int rate, int channels, const std::vector<std::int16_t>& samples) {
    std::string out;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    put(36 + data, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate * channels * 2), 4);
    put(static_cast<std::uint32_t>(channels * 2), 2);
    put(16, 2);
    out += "data";
    put(data, 4);
    for (const std::int16_t sample : samples) {
        put(static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

void WriteWav(const std::filesystem::path& path, int rate, int channels,
              const std::vector<std::int16_t>& samples) {
    std::ofstream(path, std::ios::binary) << WavBytes(rate, channels, samples);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MonoSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir =
            std::filesystem::temp_directory_path() /
            ("varnoli-media-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
};

media::MonoSound Decode(const std::string& path, int rate, int ranges, int threads = 0) {
    media::DecodeOptions options;
    options.rate = rate;
    options.ranges = ranges;
    options.threads = threads;
    auto decoded = media::DecodeMono(path, options, {}, {});
    if (auto* error = std::get_if<media::MediaError>(&decoded)) {
        ADD_FAILURE() << "decode failed: " << error->detail;
        return {};
    }
    return std::get<media::MonoSound>(std::move(decoded));
}

// The kind of the failure, or none when the decode succeeded.
std::optional<media::MediaErrorKind> FailureOf(const std::string& path,
                                               const media::DecodeOptions& options = {},
                                               const std::function<void(double)>& progress = {}) {
    auto decoded = media::DecodeMono(path, options, {}, progress);
    if (const auto* error = std::get_if<media::MediaError>(&decoded)) {
        return error->kind;
    }
    return std::nullopt;
}

// The first sample whose magnitude reaches level, or -1.
std::ptrdiff_t FirstLoud(const std::vector<std::int16_t>& samples, int level) {
    const auto at = std::find_if(samples.begin(), samples.end(),
                                 [&](std::int16_t s) { return std::abs(s) >= level; });
    return at == samples.end() ? -1 : at - samples.begin();
}

TEST_F(MonoSoundTest, WavHasItsDurationAndItsBurstInPlace) {
    // 12 s of stereo at 48 kHz, silent but for a burst in both channels from 7.250 s to 7.450 s.
    constexpr int kRate = 48000;
    std::vector<std::int16_t> samples(12 * kRate * 2, 0);
    for (int i = 7250 * 48; i < 7450 * 48; ++i) {
        const auto value =
            static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 440.0 * i / kRate));
        samples[2 * static_cast<std::size_t>(i)] = value;
        samples[2 * static_cast<std::size_t>(i) + 1] = value;
    }
    const auto path = m_dir / "burst.wav";
    WriteWav(path, kRate, 2, samples);
    for (const int ranges : {1, 5}) {
        const media::MonoSound sound = Decode(path.string(), 8000, ranges);
        const auto all = sound.joined();
        ASSERT_EQ(all.size(), 12u * 8000) << ranges << " ranges";
        // The resampler's filter rings a few samples early; a millisecond is 8 samples.
        const auto start = FirstLoud(all, 3000);
        EXPECT_NEAR(static_cast<double>(start), 7250 * 8, 8) << ranges << " ranges";
        EXPECT_LT(FirstLoud(std::vector<std::int16_t>(all.begin() + 7460 * 8, all.end()), 200), 0);
    }
}

TEST_F(MonoSoundTest, RangesMeetWithNoSampleLostOrDoubled) {
    // Noise at the decode's own rate: no resampling, so any slip at a seam shows as a mismatch.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-20000, 20000);
    std::vector<std::int16_t> samples(95 * 8000 + 37);
    for (auto& sample : samples)
        sample = static_cast<std::int16_t>(noise(random));
    const auto path = m_dir / "noise.wav";
    WriteWav(path, 8000, 1, samples);
    for (const int ranges : {2, 7, 16}) {
        const media::MonoSound sound = Decode(path.string(), 8000, ranges, 3);
        // One block per range: the ranges really met (a file whose ranges cannot meet is read
        // once from the start instead).
        EXPECT_EQ(sound.blocks.size(), static_cast<std::size_t>(ranges));
        EXPECT_EQ(sound.joined(), samples) << ranges << " ranges";
    }
}

TEST(MonoSound, FilmRangesMeetExactly) {
    // AAC in Matroska: the ranges seek through the video's index, the packets' times are
    // rounded to milliseconds, and the decoder needs packets before the range to settle.
    const auto whole = Decode(kBurstFilm, 48000, 1).joined();
    // As FFmpeg's own tool gives it: the encoder's last frame is whole.
    ASSERT_NEAR(static_cast<double>(whole.size()), 20.0 * 48000, 2048);
    for (const int ranges : {3, 8}) {
        const auto sound = Decode(kBurstFilm, 48000, ranges);
        EXPECT_EQ(sound.blocks.size(), static_cast<std::size_t>(ranges));
        const auto parts = sound.joined();
        ASSERT_EQ(parts.size(), whole.size()) << ranges << " ranges";
        // A decoder started anew rounds a few samples otherwise, by a hair; a sample lost or
        // doubled would shift the tones by one sample, a difference of about 3% of the signal
        // in every tenth of a second after it.
        for (std::size_t from = 0; from < whole.size(); from += 4800) {
            const std::size_t to = std::min(whole.size(), from + 4800);
            double difference = 0, signal = 0;
            for (std::size_t i = from; i < to; ++i) {
                difference += std::abs(parts[i] - whole[i]);
                signal += std::abs(whole[i]);
            }
            ASSERT_LT(difference, 0.005 * signal) << ranges << " ranges, at " << from;
        }
    }
    const auto low = Decode(kBurstFilm, 8000, 4).joined();
    EXPECT_NEAR(static_cast<double>(low.size()), static_cast<double>(whole.size()) / 6, 1);
    // AAC's encoder delay (1,024 samples at 48 kHz) stays in, as FFmpeg's own tool gives it.
    EXPECT_NEAR(static_cast<double>(FirstLoud(low, 8000)), 13370 * 8 + 1024 / 6, 16);
}

struct Refusal {
    const char* name;
    std::string bytes;
    media::MediaErrorKind kind;
};

// By name: GoogleTest would print the struct's bytes, padding and all.
void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

class MonoSoundRefusal : public MonoSoundTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MonoSoundRefusal, IsRefusedAndLeavesTheFileAsItWas) {
    const auto path = m_dir / "input";
    std::ofstream(path, std::ios::binary) << GetParam().bytes;
    const auto before = std::filesystem::last_write_time(path);
    auto decoded = media::DecodeMono(path.string(), {}, {}, {});
    ASSERT_TRUE(std::holds_alternative<media::MediaError>(decoded));
    EXPECT_EQ(std::get<media::MediaError>(decoded).kind, GetParam().kind);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(std::filesystem::file_size(path), GetParam().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    , MonoSoundRefusal,
    ::testing::Values(
        Refusal{"NotMedia", std::string(4000, '\x01') + "no film here",
                media::MediaErrorKind::CannotOpen},
        Refusal{"EmptyFile", "", media::MediaErrorKind::CannotOpen},
        // FFmpeg reads a subtitle file as a stream of its own, but there is no sound in it.
        Refusal{"SubtitleOnly", "1\n00:00:01,000 --> 00:00:02,000\nHola.\n\n",
                media::MediaErrorKind::NoAudio},
        // A damaged header's rate: 28 Hz would be resampled to 8 kHz 285-fold.
        Refusal{"RateOf28Hz", WavBytes(28, 1, std::vector<std::int16_t>(2800, 1000)),
                media::MediaErrorKind::Unreadable},
        Refusal{"RateOf2MHz", WavBytes(2'000'000, 1, std::vector<std::int16_t>(20000, 1000)),
                media::MediaErrorKind::Unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonoSoundTest, MissingFileAndNamesThatLookLikeAddressesCannotBeOpened) {
    for (const std::string name : {"missing.mkv", "http://example.invalid/film.mkv"}) {
        auto decoded = media::DecodeMono((m_dir / name).string(), {}, {}, {});
        ASSERT_TRUE(std::holds_alternative<media::MediaError>(decoded)) << name;
        EXPECT_EQ(std::get<media::MediaError>(decoded).kind, media::MediaErrorKind::CannotOpen)
            << name;
    }
}

TEST_F(MonoSoundTest, APlaylistOrScriptNamedAsAFilmOpensNoOtherFile) {
    std::filesystem::create_directory(m_dir / "elsewhere");
    const auto other = m_dir / "elsewhere/other.mkv";
    std::filesystem::copy_file(kBurstFilm, other);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"ffconcat", "ffconcat version 1.0\nfile elsewhere/other.mkv\n"},
        {"HLS by absolute path", "#EXTM3U\n#EXT-X-TARGETDURATION:20\n#EXTINF:20.0,\n" +
                                     other.string() + "\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& c : cases) {
        const auto film = m_dir / "film.mkv";
        std::ofstream(film, std::ios::binary) << c.bytes;
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, other.c_str(), IN_OPEN), 0);
        EXPECT_EQ(FailureOf(film.string()), media::MediaErrorKind::CannotOpen) << c.name;
        // The system queues an open's event before open() returns.
        char events[4096];
        const bool none = read(watch, events, sizeof events) < 0 && errno == EAGAIN;
        EXPECT_TRUE(none) << c.name << ": the other file was opened";
        close(watch);
    }
}

TEST_F(MonoSoundTest, WhatIsNoRegularFileIsRefusedAtOnce) {
    const auto fifo = m_dir / "fifo.mkv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, m_dir / "fifo-link.mkv");
    MakeSocket(m_dir / "socket.mkv");
    std::filesystem::create_symlink("/dev/zero", m_dir / "zero-link.mkv");
    std::filesystem::create_directory(m_dir / "folder.mkv");
    const struct {
        std::string path;
        media::MediaErrorKind kind;
    } cases[] = {
        {fifo.string(), media::MediaErrorKind::NotRegular},
        {(m_dir / "fifo-link.mkv").string(), media::MediaErrorKind::NotRegular},
        {(m_dir / "socket.mkv").string(), media::MediaErrorKind::NotRegular},
        {"/dev/zero", media::MediaErrorKind::NotRegular},
        {(m_dir / "zero-link.mkv").string(), media::MediaErrorKind::NotRegular},
        // A folder has a sentence of its own, as the system gives it.
        {(m_dir / "folder.mkv").string(), media::MediaErrorKind::CannotOpen},
    };
    for (const auto& c : cases) {
        auto failure = std::async(std::launch::async, [&] { return FailureOf(c.path); });
        if (failure.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A reader blocked on the FIFO: a writer lets it go, so that the test ends.
            close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << c.path << " blocked";
        }
        EXPECT_EQ(failure.get(), c.kind) << c.path;
    }
}

TEST_F(MonoSoundTest, AFilmCutShortAfterItsHeaderIsUnreadable) {
    // Its header still claims 20 s of sound.
    std::ifstream whole(kBurstFilm, std::ios::binary);
    std::string head(1024, '\0');
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto cut = m_dir / "cut.mkv";
    std::ofstream(cut, std::ios::binary) << head;
    EXPECT_EQ(FailureOf(cut.string()), media::MediaErrorKind::Unreadable);
    auto read = media::ReadSpeech(cut.string(), 0, {}, {});
    ASSERT_TRUE(std::holds_alternative<media::MediaError>(read));
    EXPECT_EQ(std::get<media::MediaError>(read).kind, media::MediaErrorKind::Unreadable);
}

TEST_F(MonoSoundTest, AFilmChangedWhileItsRangesOpenIsRefused) {
    const auto film = m_dir / "film.mkv";
    const auto replacement = m_dir / "replacement.mkv";
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"another file renamed over it", [&] { std::filesystem::rename(replacement, film); }},
        {"the same file written to", [&] { std::ofstream(film, std::ios::app) << "more"; }},
    };
    for (const auto& c : cases) {
        std::filesystem::copy_file(kBurstFilm, film,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(kBurstFilm, replacement,
                                   std::filesystem::copy_options::overwrite_existing);
        // One thread, each range its own open: the first range is read whole before the second
        // opens the file again.
        bool changed = false;
        const media::DecodeOptions options{.threads = 1, .ranges = 2, .sharedOpens = -1};
        const auto failure = FailureOf(film.string(), options, [&](double) {
            if (!changed) {
                c.change();
            }
            changed = true;
        });
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(failure, media::MediaErrorKind::ChangedWhileRead) << c.name;
    }
}

TEST(MonoSound, ASoundThatStartsAfterThePictureStartsThereInTheFilm) {
    for (const int ranges : {1, 3}) {
        const auto sound = Decode(kLateSoundFilm, 8000, ranges);
        const auto stored = sound.joined();
        const auto at = [&](int level) {
            return static_cast<double>(sound.lead + FirstLoud(stored, level));
        };
        // The sound's 4.5 s from 1.5 s on, and the last AAC frame whole.
        EXPECT_NEAR(static_cast<double>(sound.lead + static_cast<std::int64_t>(stored.size())),
                    6.0 * 8000, 1024 / 6 + 8)
            << ranges;
        // Silence before the sound; the burst 2 s into it, where a player plays it.
        EXPECT_NEAR(at(100), 1.5 * 8000, 16) << ranges;
        EXPECT_NEAR(at(8000), 3.5 * 8000, 16) << ranges;
    }
}

TEST(MonoSound, StampsThatStartAnHourInAreTheFilmsTimeZero) {
    const auto whole = Decode(kLateStampsFilm, 8000, 1).joined();
    // 8 s and the encoder's delay of 1,024 samples at 16 kHz before them.
    ASSERT_NEAR(static_cast<double>(whole.size()), 8.064 * 8000, 1024 / 2);
    for (const int ranges : {1, 4}) {
        const auto sound = Decode(kLateStampsFilm, 8000, ranges);
        ASSERT_EQ(sound.blocks.size(), static_cast<std::size_t>(ranges));
        for (const auto& block : sound.blocks) {
            std::vector<std::int16_t> samples;
            block.appendTo(samples);
            EXPECT_GE(FirstLoud(samples, 500), 0) << ranges << " ranges: a block without sound";
        }
        const auto all = sound.joined();
        EXPECT_EQ(all.size(), whole.size()) << ranges;
        EXPECT_NEAR(static_cast<double>(sound.lead + FirstLoud(all, 8000)), (5.25 + 0.064) * 8000,
                    16)
            << ranges;
    }
}

TEST_F(MonoSoundTest, RatesAtTheEdgesAreRead) {
    for (const int rate : {4000, 1'000'000}) {
        const auto path = m_dir / (std::to_string(rate) + ".wav");
        WriteWav(path, rate, 1, std::vector<std::int16_t>(static_cast<std::size_t>(rate), 1000));
        EXPECT_NEAR(static_cast<double>(Decode(path.string(), 8000, 0).size()), 8000, 16) << rate;
    }
}

TEST(MonoSound, ASoundStampedHoursIntoTheFilmKeepsItsLeadAsACount) {
    // 4 s of sound from 359,999.979 s (AAC's encoder delay, 1,024 samples at 48 kHz, before
    // 100 hours), the picture from 0.
    const auto sound = Decode(kLateFilm, 8000, 0);
    EXPECT_EQ(sound.lead, 359'999'979LL * 8);
    EXPECT_NEAR(static_cast<double>(sound.size()), 4 * 8000 + 1024 / 6, 200);
    const auto stored = sound.joined();
    ASSERT_EQ(stored.size(), sound.size());
    EXPECT_NEAR(static_cast<double>(FirstLoud(stored, 8000)), 1370 * 8 + 1024 / 6, 16);
    // From the film's time 0, the burst where the film has it.
    std::vector<float> around(1000);
    sound.copy(sound.lead + FirstLoud(stored, 8000) - 500, around);
    EXPECT_LT(std::abs(around[499]), 8000);
    EXPECT_GE(std::abs(around[500]), 8000);

    auto read = media::ReadSpeech(kLateFilm, 0, {}, {});
    ASSERT_TRUE(std::holds_alternative<std::vector<media::FilmSpeech>>(read));
    ASSERT_EQ(std::get<std::vector<media::FilmSpeech>>(read).size(), 1u);
    const auto& speech = std::get<std::vector<media::FilmSpeech>>(read).front();
    EXPECT_NEAR(speech.durationMs, 360'004'000, 50);
    // Only the frames that hear the sound (from frame 35,999,997 on), and a few before it.
    EXPECT_LE(speech.firstFrame, 35'999'997);
    EXPECT_GE(speech.firstFrame, 35'999'997 - 4);
    EXPECT_EQ(static_cast<std::int64_t>(speech.frames.size()) + speech.firstFrame,
              static_cast<std::int64_t>(std::ceil(speech.durationMs / 10)));
}

TEST_F(MonoSoundTest, AClaimOfAHugeDurationDoesNotChangeWhatIsRead) {
    // burst.mkv whose header says it lasts 10^12 s: what it holds is read as ever.
    std::string bytes = FileBytes(kBurstFilm);
    const std::string duration("\x44\x89\x88", 3); // the segment's Duration, an 8-byte float
    const auto at = bytes.find(duration);
    ASSERT_LT(at, 400u);
    std::uint64_t claim = std::bit_cast<std::uint64_t>(1e15); // in milliseconds
    for (int i = 7; i >= 0; --i, claim >>= 8) {
        bytes[at + 3 + static_cast<std::size_t>(i)] = static_cast<char>(claim & 0xFF);
    }
    const auto path = m_dir / "claim.mkv";
    std::ofstream(path, std::ios::binary) << bytes;
    const auto claimed = Decode(path.string(), 8000, 0);
    const auto plain = Decode(kBurstFilm, 8000, 1);
    EXPECT_EQ(claimed.lead, plain.lead);
    EXPECT_EQ(claimed.joined(), plain.joined());
}

TEST(MonoSound, ASoundIsWhereItIsInMp4AndInMatroskaWithoutItsEncodersPriming) {
    // Where `ffmpeg -i F -f s16le -ac 1 -ar 8000 -` has the burst's first sample of magnitude
    // 8000 or more, and how many samples it gives (ffmpeg 5.1). From priming.mkv it gives 12172
    // and 24235, its 1,024 samples of AAC priming at 48 kHz kept: the MP4's are the reference.
    constexpr double kFfmpegBurst = 12001;
    const struct {
        const std::string& path;
        double samples; // 3 s and the last packet's padding
    } cases[] = {
        {kPrimingMp4, 24064},
        {kPrimingMkv, 24064},
        {kPrimingOpusMkv, 24000},
    };
    for (const auto& c : cases) {
        for (const int ranges : {1, 3}) {
            const auto sound = Decode(c.path, 8000, ranges);
            const auto at = FirstLoud(sound.joined(), 8000);
            ASSERT_GE(at, 0) << c.path;
            EXPECT_NEAR(static_cast<double>(sound.lead + at), kFfmpegBurst, 8)
                << c.path << ", " << ranges << " ranges";
            // From the film's time 0, the priming before it not counted.
            EXPECT_NEAR(static_cast<double>(sound.lead) + static_cast<double>(sound.size()),
                        c.samples, 8)
                << c.path;
        }
    }
}

TEST(MonoSound, EveryTrackIsReadInOnePassAndEachAsWhenReadAlone) {
    media::DecodeOptions options;
    options.track = media::kEveryTrack;
    options.ranges = 4;
    auto decoded = media::DecodeTracks(kTracksFilm, options, {}, {});
    ASSERT_TRUE(std::holds_alternative<std::vector<media::TrackSound>>(decoded));
    const auto& tracks = std::get<std::vector<media::TrackSound>>(decoded);
    ASSERT_EQ(tracks.size(), 2u);
    const struct {
        int number;
        const char* language;
    } expected[] = {{1, "spa"}, {2, "eng"}};
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        EXPECT_EQ(tracks[t].number, expected[t].number);
        EXPECT_EQ(tracks[t].language, expected[t].language);
        options.track = expected[t].number;
        auto alone = media::DecodeTracks(kTracksFilm, options, {}, {});
        ASSERT_TRUE(std::holds_alternative<std::vector<media::TrackSound>>(alone));
        const auto& one = std::get<std::vector<media::TrackSound>>(alone);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one.front().number, expected[t].number);
        EXPECT_EQ(one.front().sound.lead, tracks[t].sound.lead);
        EXPECT_EQ(one.front().sound.joined(), tracks[t].sound.joined()) << "track " << t + 1;
    }
    // The two tracks are not one read twice.
    EXPECT_NE(tracks[0].sound.joined(), tracks[1].sound.joined());
    // The default track is the first.
    EXPECT_EQ(Decode(kTracksFilm, 8000, 4).joined(), tracks[0].sound.joined());

    options.track = 3;
    auto missing = media::DecodeTracks(kTracksFilm, options, {}, {});
    ASSERT_TRUE(std::holds_alternative<media::MediaError>(missing));
    EXPECT_EQ(std::get<media::MediaError>(missing).kind, media::MediaErrorKind::NoSuchTrack);
    EXPECT_EQ(std::get<media::MediaError>(missing).code, 2);
}

// Each track's frames measured on its whole sound, as ReadSpeech measured them when it held it.
std::vector<media::TrackBands> BandsOfWholeSounds(const std::string& path,
                                                  const media::DecodeOptions& options) {
    auto decoded = media::DecodeTracks(path, options, {}, {});
    if (auto* error = std::get_if<media::MediaError>(&decoded)) {
        ADD_FAILURE() << "decode failed: " << error->detail;
        return {};
    }
    std::vector<media::TrackBands> tracks;
    syncing::BandMeter meter;
    std::vector<float> window(syncing::kWindowSamples);
    for (const auto& track : std::get<std::vector<media::TrackSound>>(decoded)) {
        const auto& sound = track.sound;
        const std::int64_t total = sound.lead + static_cast<std::int64_t>(sound.size());
        media::TrackBands measured;
        measured.number = track.number;
        measured.durationMs = static_cast<double>(total) * 1000.0 / sound.rate;
        measured.firstFrame = std::max<std::int64_t>(0, (sound.lead - syncing::kWindowSamples) /
                                                            syncing::kFrameSamples);
        for (std::int64_t f = measured.firstFrame;
             f < (total + syncing::kFrameSamples - 1) / syncing::kFrameSamples; ++f) {
            sound.copy(syncing::WindowStart(f), window);
            measured.bands.push_back(meter.measure(window));
        }
        tracks.push_back(std::move(measured));
    }
    return tracks;
}

TEST_F(MonoSoundTest, FramesAreMeasuredOnTheWholeSoundsSamplesThoughItIsNotHeldWhole) {
    // Noise at 8 kHz in a WAV that sixty ranges cut into pieces shorter than a window.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-20000, 20000);
    std::vector<std::int16_t> samples(12000);
    for (auto& sample : samples) {
        sample = static_cast<std::int16_t>(noise(random));
    }
    const auto wav = m_dir / "noise.wav";
    WriteWav(wav, 8000, 1, samples);
    const struct {
        std::string path;
        int ranges;
    } cases[] = {
        {kTracksFilm, 1},  {kTracksFilm, 4},   {kTracksFilm, 9},
        {wav.string(), 1}, {wav.string(), 60}, {kLateSoundFilm, 3}, // a lead
        {kPrimingMkv, 3},                                           // a lead below 0
        {kLateFilm, 2},                                             // a lead of 100 hours
    };
    for (const auto& c : cases) {
        media::DecodeOptions options;
        options.track = media::kEveryTrack;
        options.ranges = c.ranges;
        const auto whole = BandsOfWholeSounds(c.path, options);
        auto read = media::ReadBands(c.path, options, {}, {});
        ASSERT_TRUE(std::holds_alternative<std::vector<media::TrackBands>>(read)) << c.path;
        const auto& tracks = std::get<std::vector<media::TrackBands>>(read);
        ASSERT_EQ(tracks.size(), whole.size()) << c.path;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            EXPECT_EQ(tracks[t].number, whole[t].number);
            EXPECT_EQ(tracks[t].firstFrame, whole[t].firstFrame) << c.path;
            EXPECT_EQ(tracks[t].durationMs, whole[t].durationMs) << c.path;
            ASSERT_EQ(tracks[t].bands.size(), whole[t].bands.size()) << c.path;
            EXPECT_TRUE(tracks[t].bands == whole[t].bands) << c.path << ", " << c.ranges;
        }
    }
    // And the speech decided from them.
    auto read = media::ReadSpeech(kTracksFilm, 0, {}, {});
    ASSERT_TRUE(std::holds_alternative<std::vector<media::FilmSpeech>>(read));
    const auto& speech = std::get<std::vector<media::FilmSpeech>>(read);
    const auto whole = BandsOfWholeSounds(kTracksFilm, {.track = media::kEveryTrack});
    ASSERT_EQ(speech.size(), whole.size());
    for (std::size_t t = 0; t < speech.size(); ++t) {
        EXPECT_EQ(speech[t].frames, syncing::DecideSpeech(whole[t].bands)) << t;
    }
}

TEST(ReadSpeech, TheSameFilmsFramesAreTheSameOnAnyNumberOfThreads) {
    // Ranges that followed the threads cut these films in one, four, six or seven, and a
    // decoder or resampler started anew at an edge rounds a few samples otherwise: AAC at
    // 44.1 kHz seeking by the picture, and two Opus tracks.
    const std::string* films[] = {&kSyllablesFilm, &kTracksFilm};
    const struct {
        int threads;
        int sharedOpens;
    } cases[] = {{2, 0}, {3, 0}, {8, 0}, {2, -1}, {8, -1}};
    for (const std::string* film : films) {
        media::DecodeOptions options;
        options.track = media::kEveryTrack;
        options.threads = 1;
        auto alone = media::ReadBands(*film, options, {}, {});
        ASSERT_TRUE(std::holds_alternative<std::vector<media::TrackBands>>(alone)) << *film;
        const auto& expected = std::get<std::vector<media::TrackBands>>(alone);
        ASSERT_FALSE(expected.empty());
        for (const auto& c : cases) {
            options.threads = c.threads;
            options.sharedOpens = c.sharedOpens;
            auto read = media::ReadBands(*film, options, {}, {});
            ASSERT_TRUE(std::holds_alternative<std::vector<media::TrackBands>>(read)) << *film;
            const auto& tracks = std::get<std::vector<media::TrackBands>>(read);
            ASSERT_EQ(tracks.size(), expected.size());
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                EXPECT_EQ(tracks[t].firstFrame, expected[t].firstFrame);
                ASSERT_EQ(tracks[t].bands.size(), expected[t].bands.size());
                EXPECT_TRUE(tracks[t].bands == expected[t].bands)
                    << *film << ", track " << t + 1 << ", " << c.threads
                    << " threads, shared opens " << c.sharedOpens;
                EXPECT_EQ(syncing::DecideSpeech(tracks[t].bands),
                          syncing::DecideSpeech(expected[t].bands))
                    << *film << ", " << c.threads << " threads";
            }
        }
    }
}

TEST(MonoSound, RangesThatShareOneOpenReadWhatRangesOfTheirOwnOpensRead) {
    const struct {
        const std::string& path;
        int ranges;
        int opens;
    } cases[] = {
        {kPrimingMp4, 3, 1}, {kTracksFilm, 4, 1},    {kTracksFilm, 9, 2},
        {kBurstFilm, 8, 3},  {kLateSoundFilm, 3, 1}, {kLateFilm, 2, 1},
    };
    for (const auto& c : cases) {
        media::DecodeOptions options;
        options.track = media::kEveryTrack;
        options.ranges = c.ranges;
        options.sharedOpens = -1;
        auto own = media::DecodeTracks(c.path, options, {}, {});
        options.sharedOpens = c.opens;
        auto shared = media::DecodeTracks(c.path, options, {}, {});
        ASSERT_TRUE(std::holds_alternative<std::vector<media::TrackSound>>(own)) << c.path;
        ASSERT_TRUE(std::holds_alternative<std::vector<media::TrackSound>>(shared)) << c.path;
        const auto& ownTracks = std::get<std::vector<media::TrackSound>>(own);
        const auto& sharedTracks = std::get<std::vector<media::TrackSound>>(shared);
        ASSERT_EQ(sharedTracks.size(), ownTracks.size()) << c.path;
        for (std::size_t t = 0; t < ownTracks.size(); ++t) {
            // The ranges met, not read again as one.
            EXPECT_EQ(sharedTracks[t].sound.blocks.size(), static_cast<std::size_t>(c.ranges))
                << c.path;
            EXPECT_EQ(sharedTracks[t].sound.lead, ownTracks[t].sound.lead) << c.path;
            EXPECT_EQ(sharedTracks[t].sound.joined(), ownTracks[t].sound.joined())
                << c.path << ", " << c.opens << " opens";
        }
    }
}

TEST(ReadSpeech, ProgressOnlyGrowsAndAStopEndsTheWork) {
    std::vector<double> told;
    auto read = media::ReadSpeech(kBurstFilm, 0, {}, [&](double f) { told.push_back(f); });
    ASSERT_TRUE(std::holds_alternative<std::vector<media::FilmSpeech>>(read));
    ASSERT_EQ(std::get<std::vector<media::FilmSpeech>>(read).size(), 1u);
    const auto& track = std::get<std::vector<media::FilmSpeech>>(read).front();
    EXPECT_NEAR(track.durationMs, 20000, 50);
    EXPECT_EQ(track.frames.size(), static_cast<std::size_t>(std::ceil(track.durationMs / 10)));
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), 1.0);

    // A stop before the work and one in the middle of it (from the progress callback, as a
    // "Cancelar" would come while the ranges decode).
    for (const bool midway : {false, true}) {
        std::stop_source stop;
        if (!midway)
            stop.request_stop();
        auto stopped = media::ReadSpeech(kBurstFilm, 0, stop.get_token(), [&](double fraction) {
            if (fraction > 0.1)
                stop.request_stop();
        });
        ASSERT_TRUE(std::holds_alternative<media::MediaError>(stopped)) << midway;
        EXPECT_EQ(std::get<media::MediaError>(stopped).kind, media::MediaErrorKind::Cancelled);
    }
}

} // namespace
