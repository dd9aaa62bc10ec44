// SPDX-License-Identifier: GPL-3.0-or-later
// Where a subtitle's cues belong, from a film's sound or from a correctly timed subtitle of the
// same film: the job that the window runs on a worker thread and the command line runs as it is.
#pragma once

#include <functional>
#include <stop_token>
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
using SyncOutcome = std::variant<syncing::Alignment, SyncFailure>;

// reference is a film or sound file, or a subtitle file (told by its name), that is only read.
// progress(fraction) may be called from any thread, never concurrently; a stop request, at any
// moment, ends the work soon with media::MediaErrorKind::Cancelled.
SyncOutcome SyncTo(const QString& reference, const std::vector<timing::CueTime>& cues,
                   std::stop_token stop, const std::function<void(double)>& progress);

bool IsCancelled(const SyncFailure& failure);

} // namespace jobs
