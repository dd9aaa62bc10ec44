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
    NoSuchTrack, // the track asked for is past the last (code: how many audio tracks there are)
    Unreadable,
    OutOfMemory,
    Cancelled,
    NoModule,     // the program's media module is missing or does not load (detail: why)
    OtherVersion, // the media module found is of another version of the program
};

struct MediaError {
    MediaErrorKind kind;
    int code = 0; // FFmpeg's AVERROR value, or 0
    // FFmpeg's own words for code, for logs, never shown; for NoModule what the loader said,
    // for OtherVersion the module's path, both shown below the message.
    std::string detail;
};

} // namespace media
