// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and loading the media module the first time a film is read.
#pragma once

#include <filesystem>
#include <variant>

#include "media/media_error.h"
#include "media/media_module.h"

namespace jobs {

// The module's ReadSpeech, or why there is none: NoModule with the loader's own words when
// nothing loads, OtherVersion when the module is not of this program's version.
using LoadedModule = std::variant<media::ReadSpeechFunction, media::MediaError>;

// The module at path.
LoadedModule LoadModule(const std::filesystem::path& path);

// The module from beside the executable (a build tree) or from the installed library folder;
// the first that is there is the one used. Loaded once per run.
LoadedModule LoadReadSpeech();

} // namespace jobs
