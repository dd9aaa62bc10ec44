#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The speech detector's frames on the real bench's films, by the scene's mix: recall and false
alarms where no music plays, with music from -15 to -9 dB, from -6 to 0 dB and at +3 dB against
the voices, and where a crowd murmurs; and how late it finds the voices' starts (--scenes: and
in which scenes the false alarms and the misses lie). The scenes' mixes are drawn again from
make_real_film.py's Layout (nothing is rendered).

  detector_mixes.py [--work build/syncbench/real] [--films es,fr,en] [--decide BANDS_DIR]
                    [--variant professional] [--scenes]

Without --decide it runs build/bench/speech_frames on each film; with it, the bands kept by
`speech_bands FILM DIR/LANG-VARIANT.bands` are decided again (build/bench/speech_bands)."""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "sync"))
import make_real_film  # noqa: E402
import real_sounds  # noqa: E402
import realbench  # noqa: E402
from subrip import SubRip  # noqa: E402


def layout_scenes(folder, lang):
    """The scenes as make_real_film.py drew them: (first frame, end frame, the scene)."""
    layout = make_real_film.Layout(SubRip.read(os.path.join(folder, lang, "truth.srt")), lang,
                                   1, os.path.join(folder, "sounds"))
    return [(max(0, layout.cues[s["cues"][0]].start // 10 - 100),
             layout.cues[s["cues"][-1]].end // 10 + 100, s) for s in layout.scenes]


def mixes(scenes, count):
    """Per 10 ms frame: the music's level against the voices (None: none, "credits"), and
    whether a murmur plays."""
    music = np.full(count, 99.0)  # 99: credits or a long stretch, the music alone
    murmur = np.zeros(count, dtype=bool)
    for a, b, scene in scenes:
        music[a:b] = -99 if scene["music"] is None else scene["music"]
        murmur[a:b] = scene["murmur"]
    return music, murmur


def worst_scenes(lang, scenes, frames, truth, keep):
    """The scenes (without murmur) that hold most of the false alarms where no music plays, and
    most of the voices missed under music from -6 to 0 dB, with what each scene drew."""
    lines = []
    for title, pick, wrong in [
            ("false alarms, no music", lambda s: s["music"] is None, keep & ~truth & frames),
            ("missed, music -6..0 dB", lambda s: s["music"] is not None and -6 <= s["music"] <= 0,
             keep & truth & ~frames)]:
        rows = []
        for a, b, s in scenes:
            if s["murmur"] or not pick(s):
                continue
            rows.append((int(wrong[a:b].sum()), a, b, s))
        rows.sort(key=lambda r: -r[0])
        total = sum(r[0] for r in rows)
        lines.append(f"{lang} {title}: {total} frames; the scenes with most of them")
        for count, a, b, s in rows[:6]:
            room = "none" if s["ambience"] is None else \
                f"{os.path.basename(real_sounds.AMBIENCE[s['ambience']])[:-4]} {s['ambience_db']:.0f} dB"
            lines.append(f"  {a / 100:7.1f}-{b / 100:7.1f} s  {count:5d}  music {s['music']}, "
                         f"reverb {s['reverb']}, room {room}, {'/'.join(s['speakers'])}")
    return lines


def onsets(frames, truth):
    """For each start of a spoken stretch after 300 ms without speech: the detector's first
    frame on within 300 ms either way, minus the truth's, in ms."""
    lags = []
    starts = np.flatnonzero(np.diff(truth.astype(np.int8)) == 1) + 1
    for s in starts:
        if s < 30 or truth[s - 30:s].any():
            continue
        window = frames[s - 30:s + 30]
        if frames[s - 30:s - 10].any():
            continue  # already on: not a start the detector could find
        on = np.flatnonzero(window)
        if len(on):
            lags.append((on[0] - 30) * 10)
    return np.array(lags)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", default=os.path.join(ROOT, "build/syncbench/real"))
    parser.add_argument("--films", default="es,fr,en")
    parser.add_argument("--variant", default="professional")
    parser.add_argument("--decide", help="the folder of the kept bands")
    parser.add_argument("--scenes", action="store_true",
                        help="also the scenes with most false alarms and most voices missed")
    args = parser.parse_args()
    scratch = tempfile.mkdtemp()
    groups = [("none", lambda m: m == -99), ("-15..-9", lambda m: (m >= -15) & (m <= -9)),
              ("-6..0", lambda m: (m >= -6) & (m <= 0)), ("+3", lambda m: m == 3),
              ("alone", lambda m: m == 99)]
    print("film  " + "".join(f"{g:>15}" for g, _ in groups) + f"{'murmur':>15}{'all':>15}"
          + "   onset lag ms: median, p90, found")
    def one(lang):
        media = os.path.join(args.work, lang, args.variant + ".mkv")
        out = os.path.join(scratch, lang + ".frames")
        if args.decide:
            subprocess.run([os.path.join(ROOT, "build/bench/speech_bands"), "--decide",
                            os.path.join(args.decide, f"{lang}-{args.variant}.bands"), out],
                           check=True, capture_output=True)
        else:
            subprocess.run([os.path.join(ROOT, "build/bench/speech_frames"), media, out],
                           check=True, capture_output=True)
        frames = np.array([c == "1" for c in open(out).read().strip()])
        tsv = args.variant if args.variant in make_real_film.CONVENTIONS else "professional"
        truth = realbench.truth_frames(os.path.join(args.work, lang, tsv + ".mkv.speech.tsv"),
                                       len(frames))
        n = min(len(frames), len(truth))
        frames, truth = frames[:n], truth[:n]
        # The mixes take half a minute to draw again: kept beside the bands.
        kept = os.path.join(args.decide, f"{lang}.mixes.npz") if args.decide else None
        scenes = layout_scenes(args.work, lang) if args.scenes else None
        if kept and os.path.exists(kept):
            z = np.load(kept)
            music, murmur = z["music"][:n], z["murmur"][:n]
        else:
            music, murmur = mixes(scenes or layout_scenes(args.work, lang), n)
            if kept:
                np.savez(kept, music=music, murmur=murmur)
        keep = np.ones(n, dtype=bool)
        for c in np.flatnonzero(np.diff(truth.astype(np.int8))):
            keep[max(0, c - 4):c + 6] = False
        row = lang.ljust(6)
        cells = [pick(music) & ~murmur for _, pick in groups] + [murmur, np.ones(n, bool)]
        for where in cells:
            t, f = keep & where & truth, keep & where & ~truth
            r = frames[t].mean() if t.any() else float("nan")
            a = frames[f].mean() if f.any() else float("nan")
            row += f"{r:7.3f}/{a:.3f}".rjust(15)
        quiet = music == -99
        lags = onsets(frames & quiet, truth & quiet)
        row += f"   {np.median(lags):+5.0f} {np.percentile(lags, 90):+5.0f} {len(lags)}"
        if scenes:
            row += "\n" + "\n".join(worst_scenes(lang, scenes, frames, truth, keep))
        return row

    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        for row in pool.map(one, args.films.split(",")):
            print(row, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
