// SPDX-License-Identifier: GPL-3.0-or-later
// What a sync to a film or to another subtitle found, or why it found nothing, in Spanish.
#pragma once

#include <QString>

#include "media/media_error.h"
#include "sync/alignment.h"

namespace texts {

// "desplazamiento +7,30 s, 25 → 23,976 fps, 1 corte"
QString AlignmentSummary(const syncing::Alignment& alignment);

// "«pelicula.mkv»: La película no tiene sonido."
QString MediaFailure(const QString& path, const media::MediaError& error);

// Why no map was found; toSubtitle when the reference was a subtitle file.
QString AlignFailureMessage(syncing::AlignFailure failure, bool toSubtitle);

// A save refused because its target is the film or the subtitle that the sync only reads.
QString TargetIsReference(bool toSubtitle);

// The progress line of a sync to the film named name: "escuchando «pelicula.mkv»… 40 %".
QString ListeningProgress(const QString& name, int percent);

} // namespace texts
