#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stand-ins for the sync command, to prove the bench's scoring before the program has it.

  stand_in.py MODE --sync-to MEDIA [--no-marks] (--output OUT | --in-place) FILE

MODE  truth     writes the truth kept beside FILE (FILE.srt -> FILE.truth.srt), or refuses
                (exit 2, nothing written) when there is none, as for another film's subtitles:
                every case passes
      truth+MS  the truth with every time MS later (MS may be negative): 100 passes, 101 fails
      broken    writes FILE unchanged and never refuses: every case fails"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from subrip import SubRip  # noqa: E402


def main(argv):
    mode, media, out, file = argv[0] if argv else "", None, None, None
    rest = iter(argv[1:])
    for arg in rest:
        if arg == "--sync-to":
            media = next(rest, None)
        elif arg == "--output":
            out = next(rest, None)
        elif arg == "--in-place":
            out = ""
        elif arg != "--no-marks":
            file = arg
    if media is None or out is None or file is None:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 64
    out = out or file
    if mode == "broken":
        if not os.path.exists(out) or not os.path.samefile(file, out):
            shutil.copyfile(file, out)
    elif mode.startswith("truth"):
        truth = file[:-len(".srt")] + ".truth.srt"
        if not os.path.exists(truth):
            print(f"varnoli: {os.path.basename(media)} no coincide con los subtítulos.",
                  file=sys.stderr)
            return 2
        subtitles = SubRip.read(truth)
        late = int(mode[len("truth"):] or 0)
        with open(out, "wb") as f:
            f.write(subtitles.retimed([(c.start + late, c.end + late) for c in subtitles.cues]))
    else:
        print(f"stand_in.py: unknown mode {mode!r}", file=sys.stderr)
        return 64
    print("varnoli: desplazamiento +0,00 s (sustituto)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
