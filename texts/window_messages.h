// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own sentences beyond the seven replaceable texts: what a sync did, the menu
// items, and what screen readers are told.
#pragma once

#include <array>

#include <QString>

#include "jobs/sync_job.h"
#include "sync/alignment.h"

namespace texts {

// "Sincronizado con «pelicula.mkv»: desplazamiento +45,20 s, 25 → 23,976 fps, 1 corte."; a
// subtitles path, when given, is named as the one that was synced (of several dropped).
QString SyncResult(const QString& film, const jobs::SyncFound& found,
                   const QString& subtitles = {});

// The hint after a film dropped with no subtitles loaded.
QString FilmWaiting(const QString& film);

// The option menu's items beside the marks option.
QString UndoItem();
QString RedoItem();
QString ViewSyncItem();

// The result message's button that opens the picture of the sync.
QString ViewButton();

// The picture's title: what was synced, and how clearly.
QString SyncPictureTitle(const QString& film, const syncing::Alignment& alignment);
// The names of its three strips: the film's speech, the cues before and after.
std::array<QString, 3> SyncPictureStrips();
// Its button that writes it as PNG, and the file dialog's title.
QString SavePictureButton();
QString SavePictureTitle();

// Names for screen readers.
QString DropZoneName();
QString SyncProgressName();
QString SyncBarName();

} // namespace texts
