// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/sync_job.h"

#include <new>

#include <QFile>

#include "files/loading.h"
#include "files/media_name.h"
#include "sync/coverage_frames.h"
#include "texts/file_messages.h"
#include "texts/sync_messages.h"
#include "window/media_loader.h"

namespace window {
namespace {

// A correct subtitle's cues are the speech it was timed to.
std::variant<std::vector<std::uint8_t>, SyncFailure>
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
        return syncing::CoverageFrames(std::get<std::vector<timing::CueTime>>(cues));
    }
    const auto readSpeech = LoadReadSpeech();
    if (!readSpeech) {
        return SyncFailure{media::MediaError{media::MediaErrorKind::NoModule, 0, {}}};
    }
    auto track = readSpeech(QFile::encodeName(reference).toStdString(), stop, progress);
    if (auto* error = std::get_if<media::MediaError>(&track)) {
        return SyncFailure{std::move(*error)};
    }
    return std::move(std::get<media::SpeechTrack>(track).frames);
}

} // namespace

SyncOutcome SyncTo(const QString& reference, const std::vector<timing::CueTime>& cues,
                   std::stop_token stop, const std::function<void(double)>& progress) {
    try {
        auto speech = ReferenceSpeech(reference, stop, progress);
        if (auto* failure = std::get_if<SyncFailure>(&speech)) {
            return std::move(*failure);
        }
        const auto source = files::IsSubtitleName(reference) ? syncing::SpeechSource::Subtitle
                                                             : syncing::SpeechSource::Sound;
        auto aligned = syncing::Align(std::get<std::vector<std::uint8_t>>(speech), cues, source);
        if (auto* failure = std::get_if<syncing::AlignFailure>(&aligned)) {
            return SyncFailure{*failure};
        }
        return std::move(std::get<syncing::Alignment>(aligned));
    } catch (const std::bad_alloc&) {
        return SyncFailure{media::MediaError{media::MediaErrorKind::OutOfMemory, 0, {}}};
    }
}

bool IsCancelled(const SyncFailure& failure) {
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
    if (const auto* read = std::get_if<timing::ReferenceFailure>(&failure)) {
        return texts::ReferenceFailureMessage(reference, *read);
    }
    return texts::AlignFailureMessage(std::get<syncing::AlignFailure>(failure),
                                      files::IsSubtitleName(reference));
}

} // namespace window
