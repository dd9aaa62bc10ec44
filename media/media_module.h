// SPDX-License-Identifier: GPL-3.0-or-later
// The media layer as a module of its own, loaded only when a film is read: FFmpeg's libraries
// and the hundred others they need then cost the program nothing at start-up.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "media/film_speech.h"
#include "media/media_error.h"

namespace media {

// ReadSpeech: every track (track 0) or the track-th. Never throws: every failure inside the
// module comes back as a MediaError.
using ReadSpeechFunction = std::variant<std::vector<FilmSpeech>, MediaError> (*)(
    const std::string& path, int track, std::stop_token stop,
    const std::function<void(double)>& progress);

// The module's file name and the two symbols it exports: its version, and a function that
// gives ReadSpeech. The types above cross between two separately built files, so the version
// goes up whenever any of them, or the standard library they come from, changes; the program
// uses no module of another version.
inline constexpr const char* kModuleFile = "varnoli-media.so";
inline constexpr int kModuleVersion = 2;
inline constexpr const char* kModuleVersionSymbol = "varnoli_media_version";
inline constexpr const char* kModuleEntry = "varnoli_media_read_speech";
using ModuleVersion = int (*)();
using ModuleEntry = ReadSpeechFunction (*)();

} // namespace media
