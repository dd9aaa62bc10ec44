// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a film: its sound is decoded, in one range and in several, or it is refused
// with a kind that such a file can have; the file stays as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include <QByteArray>
#include <QFile>

#include "fuzz_files.h"
#include "media/mono_sound.h"
#include "media/read_speech.h"

namespace {

bool Expected(media::MediaErrorKind kind) {
    switch (kind) {
    case media::MediaErrorKind::CannotOpen:
    case media::MediaErrorKind::NoAudio:
    case media::MediaErrorKind::Unreadable:
    case media::MediaErrorKind::OutOfMemory:
        return true;
    case media::MediaErrorKind::NotRegular:
    case media::MediaErrorKind::ChangedWhileRead:
    case media::MediaErrorKind::NoSuchTrack: // no track was asked for
    case media::MediaErrorKind::Cancelled:
    case media::MediaErrorKind::NoModule:
    case media::MediaErrorKind::OtherVersion:
        break;
    }
    return false;
}

void Check(const std::variant<media::MonoSound, media::MediaError>& decoded) {
    if (const auto* error = std::get_if<media::MediaError>(&decoded)) {
        if (!Expected(error->kind)) {
            std::abort();
        }
        return;
    }
    // A sound with no sample is unreadable, never an empty success.
    const auto& sound = std::get<media::MonoSound>(decoded);
    if (sound.rate != 8000 || sound.size() == 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const QString path = fuzz::WriteScratch(QStringLiteral("film.mkv"), bytes);
    const std::string name = QFile::encodeName(path).toStdString();
    // One thread: the ranges still seek and meet as on many cores, and runs repeat.
    for (const int ranges : {1, 3}) {
        Check(media::DecodeMono(name, {.threads = 1, .ranges = ranges}, {}, {}));
    }
    // Every track, each with its own decoder in the same read.
    const auto speech = media::ReadSpeech(name, 0, {}, {});
    if (const auto* error = std::get_if<media::MediaError>(&speech);
        error && !Expected(error->kind)) {
        std::abort();
    }
    if (fuzz::ReadScratch(path) != bytes) {
        std::abort();
    }
    return 0;
}
