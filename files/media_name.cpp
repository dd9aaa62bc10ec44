// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/media_name.h"

#include <QFileInfo>
#include <QStringList>

namespace files {
namespace {

// Tells subtitle names from media names by extension alone, without opening the file: both checks
// pass their own fixed list to one shared lookup.
bool HasSuffix(const QString& path, const QStringList& suffixes) {
    // Only what follows the last dot counts, without the dot, so "film.en.SRT" gives "SRT" and
    // matches "srt"; a name with no dot gives an empty suffix, which neither list holds.
    return suffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

} // namespace

bool IsSubtitleName(const QString& path) {
    static const QStringList suffixes = {"srt", "sub", "txt", "ass", "ssa", "vtt", "smi"};
    return HasSuffix(path, suffixes);
}

bool IsMediaName(const QString& path) {
    // Shares no entry with the subtitle list, so no name passes both checks; a new suffix goes in
    // without its dot.
    static const QStringList suffixes = {// films
                                         "mkv", "mp4", "m4v", "avi", "mov", "webm", "mpg", "mpeg",
                                         "ts", "m2ts", "mts", "vob", "wmv", "flv", "ogv", "3gp",
                                         "divx",
                                         // sound
                                         "mka", "mp3", "wav", "flac", "ogg", "oga", "opus", "m4a",
                                         "aac", "ac3", "eac3", "dts", "wma"};
    return HasSuffix(path, suffixes);
}

} // namespace files
