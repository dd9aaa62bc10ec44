// SPDX-License-Identifier: GPL-3.0-or-later
// The media layer as a module of its own, loaded only when a film is read: FFmpeg's libraries
// and the hundred others they need then cost the program nothing at start-up.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <variant>

#include "media/film_speech.h"
#include "media/media_error.h"

namespace media {

using ReadSpeechFunction = std::variant<FilmSpeech, MediaError> (*)(
    const std::string& path, std::stop_token stop, const std::function<void(double)>& progress);

// The module's file name, and the one symbol it exports: a function that gives ReadSpeech.
inline constexpr const char* kModuleFile = "varnoli-media.so";
inline constexpr const char* kModuleEntry = "varnoli_media_read_speech";
using ModuleEntry = ReadSpeechFunction (*)();

} // namespace media
