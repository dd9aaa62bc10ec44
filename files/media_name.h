// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a film or a sound file from a subtitle file by its name.
#pragma once

#include <QString>

namespace files {

// A name that subtitle files take: .srt, .sub, .txt, .ass, .ssa, .vtt, .smi.
bool IsSubtitleName(const QString& path);

// A name that films and sound files take (.mkv, .mp4, .avi, .webm, .mp3, .wav, ...). A file
// of any other name is read as a subtitle file, as it always was.
bool IsMediaName(const QString& path);

} // namespace files
