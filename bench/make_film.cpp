// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a generated film of the given number of cues, in Windows-1252 with CR LF:
//   make_film CUES FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "film.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_film CUES FILE\n");
        return 64;
    }
    // Odd cues take four lines, even ones five.
    const std::size_t cues = std::strtoull(argv[1], nullptr, 10);
    bench::WriteFilm(argv[2], cues / 2 * 9 + cues % 2 * 4, bench::FileBytes::Windows1252);
    return 0;
}
