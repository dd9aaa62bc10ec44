// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/media_module.h"

#include "media/read_speech.h"

extern "C" __attribute__((visibility("default"))) media::ReadSpeechFunction
varnoli_media_read_speech() {
    return &media::ReadSpeech;
}
