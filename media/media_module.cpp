// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/media_module.h"

#include <exception>
#include <new>

#include "media/read_speech.h"

namespace {

// No exception may leave the module: the program that loaded it is no place to end in
// std::terminate because a thread could not be started.
std::variant<std::vector<media::FilmSpeech>, media::MediaError>
ReadSpeechCaught(const std::string& path, int track, std::stop_token stop,
                 const std::function<void(double)>& progress) {
    try {
        return media::ReadSpeech(path, track, std::move(stop), progress);
    } catch (const std::bad_alloc&) {
        return media::MediaError{media::MediaErrorKind::OutOfMemory, 0, {}};
    } catch (const std::exception& error) {
        return media::MediaError{media::MediaErrorKind::Unreadable, 0, error.what()};
    } catch (...) {
        return media::MediaError{media::MediaErrorKind::Unreadable, 0, {}};
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int varnoli_media_version() {
    return media::kModuleVersion;
}

extern "C" __attribute__((visibility("default"))) media::ReadSpeechFunction
varnoli_media_read_speech() {
    return &ReadSpeechCaught;
}
