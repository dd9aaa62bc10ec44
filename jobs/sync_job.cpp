// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/sync_job.h"

#include <cerrno>
#include <new>
#include <optional>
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

// A correct subtitle's cues are the speech it was timed to; a film has a track of speech for
// each of its sound tracks read.
std::variant<std::vector<media::FilmSpeech>, SyncFailure>
ReferenceSpeech(const QString& reference, int track, std::stop_token stop,
                const std::function<void(double)>& progress) {
    if (files::IsSubtitleName(reference)) {
        auto read = files::ReadTextFile(reference);
        if (auto* error = std::get_if<files::FileError>(&read)) {
            return SyncFailure{std::move(*error)};
        }
        // Neither track, stop nor progress is used for a subtitle; a stop requested during this
        // read is left for the alignment to notice.
        auto cues = timing::ReadReferenceTimes(std::get<files::TextFile>(read).document);
        if (const auto* failure = std::get_if<timing::ReferenceFailure>(&cues)) {
            return SyncFailure{*failure};
        }
        std::vector<media::FilmSpeech> speech(1);
        speech.front().frames =
            syncing::CoverageFrames(std::get<std::vector<timing::CueTime>>(cues));
        return speech;
    }
    // Opened by its own bytes, as files/ opens a subtitle: a name that is no UTF-8 is still
    // the same file.
    const auto name = files::BytesOfName(reference);
    if (!name) {
        // A name that cannot be turned into bytes is reported as a file that does not exist.
        return SyncFailure{media::MediaError{media::MediaErrorKind::CannotOpen, -ENOENT, {}}};
    }
    const auto module = LoadReadSpeech();
    if (const auto* error = std::get_if<media::MediaError>(&module)) {
        return SyncFailure{*error};
    }
    auto tracks =
        std::get<media::ReadSpeechFunction>(module)(name->toStdString(), track, stop, progress);
    if (auto* error = std::get_if<media::MediaError>(&tracks)) {
        return SyncFailure{std::move(*error)};
    }
    // std::get gives a reference into the variant, so without the move every track's frames would
    // be copied.
    return std::move(std::get<std::vector<media::FilmSpeech>>(tracks));
}

} // namespace

SyncOutcome SyncTo(const QString& reference, const std::vector<timing::CueTime>& cues,
                   std::stop_token stop, const std::function<void(double)>& progress) {
    return SyncToTrack(reference, cues, 0, std::move(stop), progress);
}

// Aligns the cues with each track of speech in turn, keeps the alignment that follows best, and
// moves it from the track's own time to the film's. Running out of memory and a thread that will
// not start come back as failures, not as exceptions.
SyncOutcome SyncToTrack(const QString& reference, const std::vector<timing::CueTime>& cues,
                        int track, std::stop_token stop,
                        const std::function<void(double)>& progress) {
    try {
        if (stop.stop_requested()) {
            return Cancelled();
        }
        auto speech = ReferenceSpeech(reference, track, stop, progress);
        if (auto* failure = std::get_if<SyncFailure>(&speech)) {
            return std::move(*failure);
        }
        // The same name test as in ReferenceSpeech, so the source given to the alignment matches
        // the way the frames were obtained.
        const auto source = files::IsSubtitleName(reference) ? syncing::SpeechSource::Subtitle
                                                             : syncing::SpeechSource::Sound;
        auto& films = std::get<std::vector<media::FilmSpeech>>(speech);
        // With no track the loop below would set neither best nor failed, and reading *failed
        // would be undefined.
        if (films.empty()) {
            return SyncFailure{syncing::AlignFailure::NoSpeech};
        }
        std::optional<syncing::Alignment> best;
        media::FilmSpeech* bestFilm = nullptr;
        std::optional<syncing::AlignFailure> failed;
        for (auto& film : films) {
            auto aligned = syncing::Align(film.frames, cues, source, stop);
            if (const auto* failure = std::get_if<syncing::AlignFailure>(&aligned)) {
                if (*failure == syncing::AlignFailure::Cancelled) {
                    // A stop ends the whole search, even when an earlier track has already
                    // aligned. It is returned as the media kind, the one IsCancelled looks for.
                    return Cancelled();
                }
                // Speech that matches nothing says more than a silent track does.
                if (!failed || *failure == syncing::AlignFailure::NotConfident) {
                    // Tracks failing with NoSpeech, NotConfident and NoSpeech, in that order, are
                    // reported as NotConfident. A failure here matters only if no track aligns.
                    failed = *failure;
                }
                continue;
            }
            auto& alignment = std::get<syncing::Alignment>(aligned);
            if (!best || syncing::FollowsBetter(alignment, *best)) {
                best = std::move(alignment);
                // The pointer stays good after the loop because films is not resized.
                bestFilm = &film;
            }
        }
        if (!best) {
            // At least one track was tried and each one sets best or failed, so failed holds a
            // value here.
            return SyncFailure{*failed};
        }
        // The frames start where the film's sound does, the film's time 0 that long before.
        const double leadMs = static_cast<double>(bestFilm->firstFrame) * syncing::kFrameMs;
        // The map and the offset must move by the same lead, or they would disagree: a firstFrame
        // of 3 adds 3 * kFrameMs to both.
        best->map = best->map.shifted(leadMs);
        best->offsetMs += leadMs;
        best->speechFirstFrame = bestFilm->firstFrame;
        // Only the frames are moved out; the track number and language are still read below.
        best->speech = std::move(bestFilm->frames);
        std::optional<SoundTrack> used;
        // A track asked for is named even in a film of one.
        if (films.size() > 1 || track > 0) {
            used = SoundTrack{bestFilm->track, QString::fromStdString(bestFilm->language)};
        }
        return SyncFound{std::move(*best), std::move(used)};
    } catch (const std::bad_alloc&) {
        return SyncFailure{media::MediaError{media::MediaErrorKind::OutOfMemory, 0, {}}};
    } catch (const std::system_error& error) {
        // The alignment's threads could not all be started.
        return SyncFailure{media::MediaError{media::MediaErrorKind::Unreadable, 0, error.what()}};
    }
}

// Holds for a stop seen before reading or during the alignment, as both pass through Cancelled().
// A failure of another type in the variant gives false.
bool IsCancelled(const SyncFailure& failure) {
    const auto* error = std::get_if<media::MediaError>(&failure);
    return error && error->kind == media::MediaErrorKind::Cancelled;
}

} // namespace jobs
