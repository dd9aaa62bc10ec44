// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/media_loader.h"

#include <filesystem>
#include <system_error>

#include <dlfcn.h>

namespace window {
namespace {

// Finds the media module and gives out its speech reader. Load takes the running program's path
// from Linux, tries two folders based on it and gives null when neither supplies the entry point.
media::ReadSpeechFunction Load() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return nullptr;
    }
    const auto folder = executable.parent_path();
    for (const auto& place : {folder, folder / VARNOLI_MEDIA_MODULE_DIR}) {
        // Never unloaded: the functions it gives stay in use for the whole run.
        void* module = ::dlopen((place / media::kModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            continue;
        }
        if (auto entry =
                reinterpret_cast<media::ModuleEntry>(::dlsym(module, media::kModuleEntry))) {
            return entry();
        }
        ::dlclose(module);
    }
    return nullptr;
}

} // namespace

media::ReadSpeechFunction LoadReadSpeech() {
    // The static runs Load on the first call alone, even across threads, so a null result is kept
    // for the run too.
    static const media::ReadSpeechFunction readSpeech = Load();
    return readSpeech;
}

} // namespace window
