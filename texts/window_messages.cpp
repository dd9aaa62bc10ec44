// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/window_messages.h"

#include <QLocale>

#include "files/file_name.h"
#include "texts/sync_messages.h"

namespace texts {
namespace {

// Builds the window's Spanish sentences and labels that are not read from a language file. Those
// that name a file cut its path down to the last part with this function, and SyncResult takes its
// description of the sync from AlignmentSummary; the others return fixed texts.
QString FileName(const QString& path) {
    return files::ShownName(QStringView(path).sliced(path.lastIndexOf(u'/') + 1));
}

} // namespace

QString SyncResult(const QString& film, const jobs::SyncFound& found, const QString& subtitles) {
    // The space belongs to the optional part, so that without a subtitles path the sentence reads
    // "Sincronizado con …" with a single space.
    const QString what =
        subtitles.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(FileName(subtitles));
    // One arg call fills all three places at once, so a file name that holds "%2" is not filled in
    // again.
    return QStringLiteral("Sincronizado%1 con «%2»: %3.")
        .arg(what, FileName(film), AlignmentSummary(found));
}

QString FilmWaiting(const QString& film) {
    return QStringLiteral("Suelte ahora los subtítulos de «%1».").arg(FileName(film));
}

QString UndoItem() {
    return QStringLiteral("Deshacer");
}

QString RedoItem() {
    return QStringLiteral("Rehacer");
}

QString ViewSyncItem() {
    return QStringLiteral("Ver la sincronización…");
}

QString ViewButton() {
    return QStringLiteral("Ver");
}

QString SyncPictureTitle(const QString& film, const syncing::Alignment& alignment) {
    // The Spanish locale gives a decimal comma whatever the system's language: a confidence of
    // 7.31 is shown as "7,3".
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    return QStringLiteral("«%1»: confianza %2")
        .arg(FileName(film), spanish.toString(alignment.confidence, 'f', 1));
}

std::array<QString, 3> SyncPictureStrips() {
    return {QStringLiteral("Voz"), QStringLiteral("Antes"), QStringLiteral("Después")};
}

QString SavePictureButton() {
    return QStringLiteral("Guardar como PNG…");
}

QString SavePictureTitle() {
    return QStringLiteral("Guardar la imagen de la sincronización");
}

QString DropZoneName() {
    return QStringLiteral("Soltar archivos aquí");
}

QString SyncProgressName() {
    return QStringLiteral("Sincronización con la película");
}

QString SyncBarName() {
    return QStringLiteral("Progreso de la lectura del sonido");
}

} // namespace texts
