// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a film's speech frames the program's way, or with WebRTC's voice detection on the same
// decoded sound, and writes them as a line of 0 and 1 (one per 10 ms). For the bench scripts.
// --every-track reads every track, as the sync job does, and tells of each; OUT is the first's.
//   speech_frames [--webrtc=0..3 | --every-track] FILE [OUT]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include "media/mono_sound.h"
#include "media/read_speech.h"
#include "sync/speech_detector.h"

namespace {

std::variant<std::vector<std::uint8_t>, media::MediaError> WebRtcFrames(const std::string& path,
                                                                        int likelihood) {
    media::DecodeOptions options;
    options.rate = syncing::kSpeechRate;
    auto decoded = media::DecodeMono(path, options, {}, {});
    if (auto* error = std::get_if<media::MediaError>(&decoded))
        return *error;
    const auto& sound = std::get<media::MonoSound>(decoded);
    const auto samples = sound.joined();
    std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create());
    processing->voice_detection()->Enable(true);
    processing->voice_detection()->set_likelihood(
        static_cast<webrtc::VoiceDetection::Likelihood>(likelihood));
    processing->voice_detection()->set_frame_size_ms(10);
    // The lead's silence as silent frames (its samples are not stored): the sound from the frame
    // the lead ends in, a fraction of a frame early at most.
    std::vector<std::uint8_t> frames(static_cast<std::size_t>(sound.lead / syncing::kFrameSamples),
                                     0);
    webrtc::AudioFrame frame;
    for (std::size_t at = 0; at < samples.size(); at += syncing::kFrameSamples) {
        frame.sample_rate_hz_ = syncing::kSpeechRate;
        frame.num_channels_ = 1;
        frame.samples_per_channel_ = syncing::kFrameSamples;
        for (int i = 0; i < syncing::kFrameSamples; ++i)
            frame.data_[i] = at + i < samples.size() ? samples[at + i] : 0;
        processing->ProcessStream(&frame);
        frames.push_back(processing->voice_detection()->stream_has_voice() ? 1 : 0);
    }
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    int likelihood = -1;
    int track = 1;
    int arg = 1;
    if (arg < argc && std::strncmp(argv[arg], "--webrtc=", 9) == 0) {
        likelihood = std::atoi(argv[arg++] + 9);
    } else if (arg < argc && std::strcmp(argv[arg], "--every-track") == 0) {
        track = 0;
        ++arg;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: speech_frames [--webrtc=0..3 | --every-track] FILE [OUT]\n");
        return 64;
    }
    const std::string path = argv[arg++];
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> frames;
    std::int64_t firstFrame = 0; // frames before it: the silence before the sound starts
    if (likelihood >= 0) {
        auto read = WebRtcFrames(path, likelihood);
        if (auto* error = std::get_if<media::MediaError>(&read)) {
            std::fprintf(stderr, "speech_frames: %s\n", error->detail.c_str());
            return 1;
        }
        frames = std::get<std::vector<std::uint8_t>>(std::move(read));
    } else {
        // The first track's speech unless asked for every one: the bench measures one track.
        auto read = media::ReadSpeech(path, track, {}, {});
        if (auto* error = std::get_if<media::MediaError>(&read)) {
            std::fprintf(stderr, "speech_frames: error kind %d: %s\n",
                         static_cast<int>(error->kind), error->detail.c_str());
            return 1;
        }
        auto& tracks = std::get<std::vector<media::FilmSpeech>>(read);
        for (std::size_t t = 1; t < tracks.size(); ++t) {
            std::size_t speech = 0;
            for (const auto f : tracks[t].frames) {
                speech += f;
            }
            std::fprintf(stderr, "track %d: %zu frames from frame %lld, %zu speech\n",
                         tracks[t].track, tracks[t].frames.size(),
                         static_cast<long long>(tracks[t].firstFrame), speech);
        }
        auto& speech = tracks.front();
        firstFrame = speech.firstFrame;
        frames = std::move(speech.frames);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t speech = 0;
    for (const auto f : frames)
        speech += f;
    std::fprintf(stderr, "%zu frames from frame %lld, %zu speech, %.3f s\n", frames.size(),
                 static_cast<long long>(firstFrame), speech, seconds);
    if (arg < argc) {
        // From the film's time 0, as the scripts compare them.
        std::ofstream out(argv[arg]);
        for (std::int64_t f = 0; f < firstFrame; ++f) {
            out.put('0');
        }
        for (const auto f : frames) {
            out.put(f ? '1' : '0');
        }
        out.put('\n');
    }
    return 0;
}
