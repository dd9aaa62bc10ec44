// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/sync_job.h"

#include <new>

#include <QFile>

#include "files/loading.h"
#include "files/media_name.h"
#include "media/film_speech.h"
#include "sync/coverage_frames.h"
#include "texts/file_messages.h"
#include "texts/sync_messages.h"
#include "window/media_loader.h"

namespace window {
namespace {

// A correct subtitle's cues are the speech it was timed to.
std::variant<media::FilmSpeech, SyncFailure>
ReferenceSpeech(const QString& reference, std::stop_token stop,
                const std::function<void(double)>& progress) {
    // No sound is read for a subtitle: its cue times become frames of the kind the film reader
    // gives. They start at frame 0, so SyncTo adds no lead, and neither stop nor progress is used.
    if (files::IsSubtitleName(reference)) {
        auto read = files::ReadTextFile(reference);
        if (auto* error = std::get_if<files::FileError>(&read)) {
            return SyncFailure{std::move(*error)};
        }
        return media::FilmSpeech{
            syncing::CoverageFrames(timing::ReadCueTimes(std::get<files::TextFile>(read).document)),
            0, 0};
    }
    const auto readSpeech = LoadReadSpeech();
    if (!readSpeech) {
        return SyncFailure{media::MediaError{media::MediaErrorKind::NoModule, 0, {}}};
    }
    // The module takes the name as bytes, and encodeName gives them in the encoding the file
    // system uses.
    auto track = readSpeech(QFile::encodeName(reference).toStdString(), stop, progress);
    if (auto* error = std::get_if<media::MediaError>(&track)) {
        return SyncFailure{std::move(*error)};
    }
    return std::move(std::get<media::FilmSpeech>(track));
}

} // namespace

// Gets the reference's speech, aligns the cues to it and moves the result onto the reference's own
// time. Each stage can end the run with its own kind of failure, and running out of memory in any
// of them becomes a failure too instead of leaving this function as an exception.
SyncOutcome SyncTo(const QString& reference, const std::vector<timing::CueTime>& cues,
                   std::stop_token stop, const std::function<void(double)>& progress) {
    try {
        auto speech = ReferenceSpeech(reference, stop, progress);
        if (auto* failure = std::get_if<SyncFailure>(&speech)) {
            return std::move(*failure);
        }
        const auto source = files::IsSubtitleName(reference) ? syncing::SpeechSource::Subtitle
                                                             : syncing::SpeechSource::Sound;
        const auto& film = std::get<media::FilmSpeech>(speech);
        auto aligned = syncing::Align(film.frames, cues, source);
        if (auto* failure = std::get_if<syncing::AlignFailure>(&aligned)) {
            return SyncFailure{*failure};
        }
        // The frames start where the film's sound does, the film's time 0 that long before.
        auto& alignment = std::get<syncing::Alignment>(aligned);
        const double leadMs = static_cast<double>(film.firstFrame) * syncing::kFrameMs;
        alignment.map = alignment.map.shifted(leadMs);
        // The offset moves by the same lead as the map, or the two would disagree: a first frame
        // of 50 adds 50 times kFrameMs to both.
        alignment.offsetMs += leadMs;
        return std::move(alignment);
    } catch (const std::bad_alloc&) {
        return SyncFailure{media::MediaError{media::MediaErrorKind::OutOfMemory, 0, {}}};
    }
}

bool IsCancelled(const SyncFailure& failure) {
    // Cancelling is one kind of media error, so any other type of failure gives null here and
    // counts as not cancelled.
    const auto* error = std::get_if<media::MediaError>(&failure);
    return error && error->kind == media::MediaErrorKind::Cancelled;
}

QString SyncFailureText(const QString& reference, const SyncFailure& failure) {
    if (const auto* error = std::get_if<media::MediaError>(&failure)) {
        return texts::MediaFailure(reference, *error);
    }
    if (const auto* error = std::get_if<files::FileError>(&failure)) {
        return texts::LoadFailure(reference, *error);
    }
    // The last type is taken without a test, and std::get throws on any other, so a new kind of
    // failure needs its own branch above.
    return texts::AlignFailureMessage(std::get<syncing::AlignFailure>(failure),
                                      files::IsSubtitleName(reference));
}

} // namespace window
