// SPDX-License-Identifier: GPL-3.0-or-later
// A media module as another build of the program might leave one: STAND_IN_VERSION is the
// version it gives, if any; STAND_IN_ENTRY, that it has an entry.
#include "media/media_module.h"

#ifdef STAND_IN_VERSION
extern "C" __attribute__((visibility("default"))) int varnoli_media_version() {
    return STAND_IN_VERSION;
}
#endif

#ifdef STAND_IN_ENTRY
namespace {

std::variant<std::vector<media::FilmSpeech>, media::MediaError>
ReadNothing(const std::string&, int, std::stop_token, const std::function<void(double)>&) {
    return std::vector<media::FilmSpeech>{};
}

} // namespace

extern "C" __attribute__((visibility("default"))) media::ReadSpeechFunction
varnoli_media_read_speech() {
    return &ReadNothing;
}
#endif
