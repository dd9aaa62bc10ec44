// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/sync_job.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "files/file_name.h"
#include "files/loading.h"
#include "files/media_name.h"
#include "jobs/media_loader.h"
#include "media/film_speech.h"
#include "sync/coverage_frames.h"

namespace jobs {
namespace {

SyncFailure Cancelled() {
    return media::MediaError{media::MediaErrorKind::Cancelled, 0, {}};
}

// A correct subtitle's cues are the speech it was timed to.
std::variant<media::FilmSpeech, SyncFailure>
ReferenceSpeech(const QString& reference, std::stop_token stop,
                const std::function<void(double)>& progress) {
    if (files::IsSubtitleName(reference)) {
        auto read = files::ReadTextFile(reference);
        if (auto* error = std::get_if<files::FileError>(&read)) {
            return SyncFailure{std::move(*error)};
        }
        auto cues = timing::ReadReferenceTimes(std::get<files::TextFile>(read).document);
        if (const auto* failure = std::get_if<timing::ReferenceFailure>(&cues)) {
            return SyncFailure{*failure};
        }
        return media::FilmSpeech{
            syncing::CoverageFrames(std::get<std::vector<timing::CueTime>>(cues)), 0, 0};
    }
    // Opened by its own bytes, as files/ opens a subtitle: a name that is no UTF-8 is still
    // the same file.
    const auto name = files::BytesOfName(reference);
    if (!name) {
        return SyncFailure{media::MediaError{media::MediaErrorKind::CannotOpen, -ENOENT, {}}};
    }
    const auto module = LoadReadSpeech();
    if (const auto* error = std::get_if<media::MediaError>(&module)) {
        return SyncFailure{*error};
    }
    auto track = std::get<media::ReadSpeechFunction>(module)(name->toStdString(), stop, progress);
    if (auto* error = std::get_if<media::MediaError>(&track)) {
        return SyncFailure{std::move(*error)};
    }
    return std::move(std::get<media::FilmSpeech>(track));
}

} // namespace

SyncOutcome SyncTo(const QString& reference, const std::vector<timing::CueTime>& cues,
                   std::stop_token stop, const std::function<void(double)>& progress) {
    try {
        if (stop.stop_requested()) {
            return Cancelled();
        }
        auto speech = ReferenceSpeech(reference, stop, progress);
        if (auto* failure = std::get_if<SyncFailure>(&speech)) {
            return std::move(*failure);
        }
        const auto source = files::IsSubtitleName(reference) ? syncing::SpeechSource::Subtitle
                                                             : syncing::SpeechSource::Sound;
        auto& film = std::get<media::FilmSpeech>(speech);
        auto aligned = syncing::Align(film.frames, cues, source, stop);
        if (const auto* failure = std::get_if<syncing::AlignFailure>(&aligned)) {
            if (*failure == syncing::AlignFailure::Cancelled) {
                return Cancelled();
            }
            return SyncFailure{*failure};
        }
        // The frames start where the film's sound does, the film's time 0 that long before.
        auto& alignment = std::get<syncing::Alignment>(aligned);
        const double leadMs = static_cast<double>(film.firstFrame) * syncing::kFrameMs;
        alignment.map = alignment.map.shifted(leadMs);
        alignment.offsetMs += leadMs;
        alignment.speechFirstFrame = film.firstFrame;
        alignment.speech = std::move(film.frames);
        return std::move(alignment);
    } catch (const std::bad_alloc&) {
        return SyncFailure{media::MediaError{media::MediaErrorKind::OutOfMemory, 0, {}}};
    } catch (const std::system_error& error) {
        // The alignment's threads could not all be started.
        return SyncFailure{media::MediaError{media::MediaErrorKind::Unreadable, 0, error.what()}};
    }
}

bool IsCancelled(const SyncFailure& failure) {
    const auto* error = std::get_if<media::MediaError>(&failure);
    return error && error->kind == media::MediaErrorKind::Cancelled;
}

} // namespace jobs
