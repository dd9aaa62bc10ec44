#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How far the rate that the program fits to the rate 1.0123 copies lies from the true one: on
each real-sound film and convention of realbench.py, and on the espeak films of syncbench.py,
all as they are already made (run those benches once first).

  rate_copies.py [--command CMD] [--work FOLDER] [--corpus FOLDER] [--films es,fr,en]
                 [--no-espeak] [--jobs N]

The error is the slope of the output's cue starts less the truth's against the truth's: the
fitted rate over the true one, less 1 (x 1e-6; positive: the output runs slow). Its target is
within 5e-6, 36 ms over two hours."""

import argparse
import concurrent.futures
import os
import shlex
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import break_subtitles  # noqa: E402
from subrip import SubRip  # noqa: E402
from syncbench import FILMS  # noqa: E402

CONVENTIONS = ["first", "professional", "loose", "early"]
SLUG = "rate-1.0123"
TARGET = 5e-6


def error(command, media, broken, truth, scratch):
    """(rate error, cuts in the output, the program's last line), or None when refused."""
    out = os.path.join(scratch, "out.srt")
    done = subprocess.run(command + ["--sync-to", media, "--output", out, broken],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="replace")
    message = done.stderr.strip().splitlines()[-1] if done.stderr.strip() else ""
    if done.returncode != 0:
        return None, message
    got = np.array([c.start for c in SubRip.read(out).cues], dtype=float)
    true = np.array([c.start for c in SubRip.read(truth).cues], dtype=float)
    slope = np.polyfit(true, got - true, 1)[0]
    return slope, message


def main():
    root = os.path.dirname(os.path.dirname(HERE))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--command", default=os.path.join(root, "build", "varnoli"))
    parser.add_argument("--work", default=os.path.join(root, "build", "syncbench"))
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(root), "shared/corpus"))
    parser.add_argument("--films", default="es,fr,en")
    parser.add_argument("--no-espeak", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    command = shlex.split(args.command)
    names = args.films.split(",")
    with tempfile.TemporaryDirectory() as scratch:
        runs = []
        for name, _, corpus_truth, _, other in FILMS:
            if name not in names:
                continue
            real = os.path.join(args.work, "real", name)
            folder = os.path.join(scratch, "real-" + name)
            truth = os.path.join(real, "truth.srt")
            break_subtitles.write(truth, os.path.join(args.corpus, other), folder)
            for convention in CONVENTIONS:
                runs.append((f"{name} {convention}", os.path.join(real, convention + ".mkv"),
                             os.path.join(folder, SLUG + ".srt"),
                             os.path.join(folder, SLUG + ".truth.srt")))
            film = os.path.join(args.work, "films", name + ".mkv")
            if not args.no_espeak and os.path.exists(film):
                folder = os.path.join(scratch, "espeak-" + name)
                break_subtitles.write(os.path.join(args.corpus, corpus_truth),
                                      os.path.join(args.corpus, other), folder)
                runs.append((f"{name} espeak", film, os.path.join(folder, SLUG + ".srt"),
                             os.path.join(folder, SLUG + ".truth.srt")))

        def run(r):
            own = os.path.join(scratch, r[0].replace(" ", "-"))
            os.makedirs(own, exist_ok=True)
            return error(command, r[1], r[2], r[3], own)

        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(run, runs))
    worst = 0.0
    for r, (slope, message) in zip(runs, results):
        if slope is None:
            print(f"{r[0]:18} refused !  {message}")
            worst = float("inf")
            continue
        worst = max(worst, abs(slope))
        mark = "!" if abs(slope) > TARGET else " "
        print(f"{r[0]:18} {slope * 1e6:+6.2f}e-6 {mark} {message}")
    print(f"worst {worst * 1e6:.2f}e-6")


if __name__ == "__main__":
    main()
