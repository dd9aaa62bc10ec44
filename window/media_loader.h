// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and loading the media module the first time a film is read.
#pragma once

#include "media/media_module.h"

namespace window {

// The module's ReadSpeech, from beside the executable (a build tree) or from the installed
// library folder; nothing when neither holds a module that loads. Loaded once per run.
media::ReadSpeechFunction LoadReadSpeech();

} // namespace window
