// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/media_loader.h"

#include <system_error>

#include <dlfcn.h>

namespace jobs {
namespace {

media::MediaError NoModule(std::string detail) {
    return {media::MediaErrorKind::NoModule, 0, std::move(detail)};
}

// dlerror() is the only account of why a module did not load, and it is cleared when read.
std::string LoaderText() {
    const char* text = ::dlerror();
    return text ? text : "";
}

LoadedModule Load() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return NoModule("/proc/self/exe: " + error.message());
    }
    const auto folder = executable.parent_path();
    const std::filesystem::path places[] = {folder / media::kModuleFile,
                                            folder / VARNOLI_MEDIA_MODULE_DIR / media::kModuleFile};
    for (const auto& place : places) {
        if (std::filesystem::exists(place, error)) {
            return LoadModule(place);
        }
    }
    // Where the installed program looks, as the loader says it.
    return LoadModule(places[1]);
}

} // namespace

LoadedModule LoadModule(const std::filesystem::path& path) {
    // Never unloaded once used: the functions it gives stay in use for the whole run.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        return NoModule(LoaderText());
    }
    // A module without the version symbol is older than versions are.
    const auto version =
        reinterpret_cast<media::ModuleVersion>(::dlsym(module, media::kModuleVersionSymbol));
    if (!version || version() != media::kModuleVersion) {
        ::dlclose(module);
        return media::MediaError{media::MediaErrorKind::OtherVersion, 0, path.string()};
    }
    const auto entry = reinterpret_cast<media::ModuleEntry>(::dlsym(module, media::kModuleEntry));
    if (!entry) {
        LoadedModule failure = NoModule(LoaderText());
        ::dlclose(module);
        return failure;
    }
    return entry();
}

LoadedModule LoadReadSpeech() {
    static const LoadedModule loaded = Load();
    return loaded;
}

} // namespace jobs
