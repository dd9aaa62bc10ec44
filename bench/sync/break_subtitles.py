#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Copies of a correctly timed SubRip file broken as downloads are: each CASE.srt with its
CASE.truth.srt beside it (the times it should get back; same cues, same order), and
other-film.srt, the subtitles of another film, with no truth.

  break_subtitles.py TRUTH.srt OTHER_FILM.srt FOLDER"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from subrip import SubRip  # noqa: E402

ADVERT = "Subtítulos descargados de www.subs-gratis.example"


def _cut(cues, low, high):
    """The cue, between low and high of the way through, with the longest silence before it:
    where an editor would put or take a scene."""
    first, last = max(1, int(len(cues) * low)), max(2, int(len(cues) * high))
    return max(range(first, last), key=lambda i: cues[i].start - cues[i - 1].end)


def cases(truth):
    """(name, slug, the film's mix, new time of each cue, advert): every broken copy."""
    cues = truth.cues
    more, less = _cut(cues, 0.25, 0.45), _cut(cues, 0.55, 0.8)

    def shifted(at, by):
        return lambda i, t: t + by if i >= at else t

    def rate(r, offset=0):
        return lambda i, t: round(t * r) + offset

    advert_end = min(cues[0].start - 100, 3000)
    advert = (max(0, advert_end - 2500), advert_end, ADVERT) if advert_end > 0 else None
    return [
        ("offset +7.3 s", "offset-plus", "normal", lambda i, t: t + 7300, None),
        ("offset -12.8 s", "offset-minus", "normal", lambda i, t: t - 12800, None),
        ("25 -> 23.976 fps", "fps-25-23976", "normal", rate(23.976 / 25), None),
        ("23.976 -> 25 fps", "fps-23976-25", "normal", rate(25 / 23.976), None),
        ("24 -> 23.976 fps", "fps-24-23976", "normal", rate(23.976 / 24), None),
        ("25 -> 23.976 fps, +3.5 s", "fps-offset", "normal", rate(23.976 / 25, 3500), None),
        ("rate 1.0123", "rate-1.0123", "normal", rate(1.0123), None),
        ("a scene more (+15 s)", "scene-more", "normal", shifted(more, 15000), None),
        ("a scene less (-12 s)", "scene-less", "normal", shifted(less, -12000), None),
        ("advert cue, +2.5 s", "advert", "normal", lambda i, t: t + 2500, advert),
        ("music louder, 25 -> 23.976", "loud-music", "loud", rate(23.976 / 25), None),
    ]


def write(truth_path, other_path, folder):
    """Writes every case into folder; returns [(name, slug, mix)], other-film last."""
    truth = SubRip.read(truth_path)
    os.makedirs(folder, exist_ok=True)
    written = []
    for name, slug, mix, move, advert in cases(truth):
        # Nothing before zero: a tool that made the copy would have clamped it.
        times = [(max(0, move(i, c.start)), max(0, move(i, c.end)))
                 for i, c in enumerate(truth.cues)]
        with open(os.path.join(folder, slug + ".srt"), "wb") as f:
            f.write(truth.retimed(times, advert))
        # The truth of a copy with an advert holds the advert too, where the copy has it,
        # so that cues still pair by their order.
        exact = truth.retimed([(c.start, c.end) for c in truth.cues], advert)
        with open(os.path.join(folder, slug + ".truth.srt"), "wb") as f:
            f.write(exact)
        written.append((name, slug, mix))
    shutil.copyfile(other_path, os.path.join(folder, "other-film.srt"))
    written.append(("subtitles of another film", "other-film", "normal"))
    return written


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__.split("\n\n")[1])
    for name, slug, _ in write(*sys.argv[1:]):
        print(f"{slug}.srt\t{name}")
