// SPDX-License-Identifier: GPL-3.0-or-later
// The default audio stream of a media file, down-mixed to mono and resampled to a low rate,
// decoded in parallel over time ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "media/media_error.h"

namespace media {

// The signal in pieces, one per time range, in order; together they are the whole signal from
// the film's time 0.
struct MonoSound {
    int rate = 0;
    std::vector<std::vector<std::int16_t>> blocks;

    std::size_t size() const;
    // The samples [first, first + out.size()) into out, zero outside the signal.
    void copy(std::int64_t first, std::vector<float>& out) const;
    std::vector<std::int16_t> joined() const;
};

struct DecodeOptions {
    int rate = 8000;
    int threads = 0; // 0: every core this process may use
    int ranges = 0;  // 0: chosen from the duration and the threads
};

// path is taken as bytes, as the system takes it. progress(fraction) is called from any
// thread, never concurrently, with a fraction that only grows.
std::variant<MonoSound, MediaError> DecodeMono(const std::string& path,
                                               const DecodeOptions& options, std::stop_token stop,
                                               const std::function<void(double)>& progress);

} // namespace media
