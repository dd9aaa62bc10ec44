// SPDX-License-Identifier: GPL-3.0-or-later
// What a sync to a film or to another subtitle found, or why it found nothing, in Spanish.
#pragma once

#include <QString>

#include "jobs/sync_job.h"
#include "media/media_error.h"
#include "sync/alignment.h"
#include "timing/reference_times.h"

namespace texts {

// "desplazamiento +7,30 s, 25 → 23,976 fps, 1 corte; coincidencia clara", and the runs that
// follow their neighbours.
QString AlignmentSummary(const syncing::Alignment& alignment);
// The same after the sound track used, where the film had several: "pista 2 (eng), ..."
QString AlignmentSummary(const jobs::SyncFound& found);

// "«pelicula.mkv»: No tiene sonido."; where the module did not load, what the loader said
// follows as a second paragraph.
QString MediaFailure(const QString& path, const media::MediaError& error);

// "«referencia.sub»: ..." for a reference subtitle whose times cannot be read.
QString ReferenceFailureMessage(const QString& path, timing::ReferenceFailure failure);

// Why no map was found; toSubtitle when the reference was a subtitle file.
QString AlignFailureMessage(syncing::AlignFailure failure, bool toSubtitle);

// The sentence for a failed sync, naming the reference file where it is the cause.
QString SyncFailureText(const QString& reference, const jobs::SyncFailure& failure);

// The progress dialog of a sync to a film: "Escuchando «pelicula.mkv»…", and its button.
QString SyncProgress(const QString& film);
QString SyncCancel();

// A save refused because its target is the film or the subtitle that the sync only reads.
QString TargetIsReference(bool toSubtitle);

// The progress line of a sync to the film named name: "escuchando «pelicula.mkv»… 40 %".
QString ListeningProgress(const QString& name, int percent);

} // namespace texts
