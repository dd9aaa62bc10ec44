// SPDX-License-Identifier: GPL-3.0-or-later
// Where a subtitle's cues belong, from a film's sound or from a correctly timed subtitle of the
// same film: the job that the window runs on a worker thread and the command line runs as it is.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include <QString>

#include "files/file_error.h"
#include "media/media_error.h"
#include "sync/alignment.h"
#include "timing/cue_times.h"
#include "timing/reference_times.h"

namespace jobs {

using SyncFailure = std::variant<media::MediaError, files::FileError, timing::ReferenceFailure,
                                 syncing::AlignFailure>;

// The sound track of a film that a sync used.
struct SoundTrack {
    int number = 0;   // among the film's audio tracks, from 1
    QString language; // its tag ("eng"), or empty
};

struct SyncFound {
    // Implicit: a map found on a subtitle or a film of one track is all there is to say.
    SyncFound(syncing::Alignment found, std::optional<SoundTrack> used = std::nullopt)
        : alignment(std::move(found)), track(std::move(used)) {}

    syncing::Alignment alignment;
    // The track whose speech matched the cues best, where the film has more than one to
    // choose from, or the one asked for; none for a subtitle or a film of one track.
    std::optional<SoundTrack> track;
};

using SyncOutcome = std::variant<SyncFound, SyncFailure>;

// reference is a film or sound file, or a subtitle file (told by its name), that is only read.
// Every sound track of a film is read and the cues are aligned to each: the track whose speech
// follows the cues best (syncing::FollowsBetter) is the one used. progress(fraction) may be called
// from any thread, never concurrently; a stop request, at any moment, ends the work soon with
// media::MediaErrorKind::Cancelled.
SyncOutcome SyncTo(const QString& reference, const std::vector<timing::CueTime>& cues,
                   std::stop_token stop, const std::function<void(double)>& progress);

// As SyncTo, with only the film's track-th audio track (from 1; 0: every track). A film of
// fewer tracks gives media::MediaErrorKind::NoSuchTrack.
SyncOutcome SyncToTrack(const QString& reference, const std::vector<timing::CueTime>& cues,
                        int track, std::stop_token stop,
                        const std::function<void(double)>& progress);

bool IsCancelled(const SyncFailure& failure);

} // namespace jobs
