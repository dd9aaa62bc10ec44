// SPDX-License-Identifier: GPL-3.0-or-later
// Why the sound of a media file could not be read.
#pragma once

#include <string>

namespace media {

enum class MediaErrorKind {
    CannotOpen,
    NotRegular,       // a FIFO, a socket, a device
    ChangedWhileRead, // replaced or rewritten between the openings of its ranges
    NoAudio,
    Unreadable,
    OutOfMemory,
    Cancelled,
    NoModule, // the program's media module is missing or does not load
};

struct MediaError {
    MediaErrorKind kind;
    int code = 0;       // FFmpeg's AVERROR value, or 0
    std::string detail; // FFmpeg's own words for code, for logs; never shown as the message
};

} // namespace media
