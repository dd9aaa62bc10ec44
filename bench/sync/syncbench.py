#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The sync bench: synthetic films of the Spanish, French and English corpus films, their
subtitles broken in every way downloads are, and the share of cues that a sync command puts
within 100 ms of the truth; then the command's speed on a two-hour film against FFmpeg
decoding the same sound once, and its peak memory.

  syncbench.py [--command CMD] [--work FOLDER] [--corpus FOLDER] [--films es,fr,en]
               [--no-speed] [--verbose]
  syncbench.py --real [--quick] [realbench.py's options]   the films of real recorded sound

CMD (default: build/varnoli) is run as `CMD --sync-to MEDIA --output OUT FILE`; it must exit
0 with OUT written, or 2 with nothing written when it finds no confident match."""

import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import break_subtitles  # noqa: E402
from subrip import SubRip  # noqa: E402

# (name, voice, truth, a correct file of the same film for the reference case, another film)
FILMS = [
    ("es", "es", "es-latin1-lf-film.srt", "es-latin1-lf-film.srt", "fr-utf8-lf-film.srt"),
    ("fr", "fr-fr", "fr-utf8-lf-film.srt", "fr-cp1252-crlf-film.srt",
     "en-latin1-dot-times-film.srt"),
    ("en", "en-gb", "en-latin1-dot-times-film.srt", "en-latin1-dot-times-film.srt",
     "es-latin1-lf-film.srt"),
]
TWO_HOURS = 7200
WITHIN_MS = 100
TARGET = 0.95
REFERENCE_SECONDS = 0.2


def digest(*paths, extra=""):
    h = hashlib.sha256(extra.encode())
    for path in paths:
        with open(path, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def make_films(films, corpus, folder):
    """Every film and its loud-music mix, made again only when a script or a truth changed."""
    os.makedirs(folder, exist_ok=True)
    scripts = [os.path.join(HERE, n) for n in ("make_film.py", "subrip.py")]

    def make(film):
        name, voice, truth = film[0], film[1], os.path.join(corpus, film[2])
        out, loud = os.path.join(folder, name + ".mkv"), os.path.join(folder, name + "-loud.mkv")
        stamp = os.path.join(folder, name + ".stamp")
        key = digest(truth, *scripts, extra=f"{voice} {TWO_HOURS}")
        if os.path.exists(stamp) and open(stamp).read() == key and os.path.exists(loud):
            return f"{name}.mkv: up to date"
        began = time.monotonic()
        done = subprocess.run([sys.executable, scripts[0], "--voice", voice, "--min-duration",
                               str(TWO_HOURS), "--jobs", str(max(2, (os.cpu_count() or 2) // 3)),
                               truth, out, loud], capture_output=True, text=True)
        if done.returncode:
            sys.exit(f"make_film failed for {name}:\n{done.stderr}")
        with open(stamp, "w") as f:
            f.write(key)
        return done.stderr.strip() + f" (wall {time.monotonic() - began:.0f} s)"

    with concurrent.futures.ThreadPoolExecutor(len(films)) as pool:
        for line in pool.map(make, films):
            print(line)


def starts(path):
    return [c.start for c in SubRip.read(path).cues]


def run_case(command, media, broken, truth, scratch):
    """(state, within, scored, seconds, message): state ok / refused / error. A case that is
    not ok scores none of its cues."""
    scored = []
    if truth is not None:
        scored = [(i, c.start) for i, c in enumerate(SubRip.read(truth).cues) if not c.advert()]
    out = os.path.join(scratch, "out.srt")
    if os.path.exists(out):
        os.unlink(out)
    before = digest(broken)
    began = time.perf_counter()
    done = subprocess.run(command + ["--sync-to", media, "--output", out, broken],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="replace")
    seconds = time.perf_counter() - began
    message = done.stderr.strip().splitlines()[-1] if done.stderr.strip() else ""
    if digest(broken) != before:
        return "error", 0, len(scored), seconds, "the input file was changed"
    if done.returncode == 2:
        if os.path.exists(out):
            return "error", 0, len(scored), seconds, "exit 2 but OUT written"
        return "refused", 0, len(scored), seconds, message
    if done.returncode != 0 or not os.path.exists(out):
        return "error", 0, len(scored), seconds, f"exit {done.returncode}: {message}"
    got = starts(out)
    within = sum(1 for i, t in scored if i < len(got) and abs(got[i] - t) <= WITHIN_MS)
    errors = sorted(got[i] - t for i, t in scored if i < len(got))
    if errors:
        message = f"median error {errors[len(errors) // 2]:+.0f} ms; " + message
    if truth is not None and len(got) != len(SubRip.read(truth).cues):
        message = f"{len(got)} cues, the truth has {len(SubRip.read(truth).cues)}; " + message
    return "ok", within, len(scored), seconds, message


def cell(result, refusal_expected):
    state, within, scored = result[0], result[1], result[2]
    if refusal_expected:
        return "refused" if state == "refused" else ("ACCEPTED !" if state == "ok" else "error !")
    if state != "ok":
        return state + " !"
    share = within / scored if scored else 0
    return f"{100 * share:.1f}%" + ("" if share >= TARGET else " !")


def speed(command, film, broken, scratch):
    """hyperfine's medians of the sync job and of FFmpeg decoding the sound; peak memory.
    None when the sync job fails."""
    out = os.path.join(scratch, "speed.srt")
    peak = subprocess.run(["/usr/bin/time", "-v", *command, "--sync-to", film, "--output", out,
                           broken], capture_output=True, text=True, errors="replace")
    if peak.returncode:
        return None
    kilobytes = next(int(line.split(":")[1]) for line in peak.stderr.splitlines()
                     if "Maximum resident set size" in line)
    sync = " ".join(shlex.quote(a) for a in command + ["--sync-to", film, "--output", out, broken])
    decode = f"ffmpeg -nostdin -v error -i {shlex.quote(film)} -vn -f null -"
    times = os.path.join(scratch, "times.json")
    subprocess.run(["hyperfine", "-N", "--style", "basic", "--warmup", "1", "--runs", "5", "-i",
                    "--export-json", times, "--command-name", "ffmpeg", decode,
                    "--command-name", "sync", sync], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    medians = {r["command"]: r["median"] for r in json.load(open(times))["results"]}
    return medians["sync"], medians["ffmpeg"], kilobytes * 1024


def bench_arguments(doc):
    """The options every sync bench takes: the command, where its work goes, the films."""
    root = os.path.dirname(os.path.dirname(HERE))
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--command", default=os.environ.get("VARNOLI_SYNC",
                                                            os.path.join(root, "build/varnoli")))
    parser.add_argument("--work", default=os.path.join(root, "build/syncbench"))
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(root), "shared/corpus"))
    parser.add_argument("--films", default="es,fr,en", help="which films, e.g. es,fr")
    return parser


def main():
    if "--real" in sys.argv[1:]:
        # Its own script: it needs numpy, which is Debian's python's.
        real = os.path.join(HERE, "realbench.py")
        os.execv(real, [real] + [a for a in sys.argv[1:] if a != "--real"])
    parser = bench_arguments(__doc__)
    parser.add_argument("--no-speed", action="store_true")
    parser.add_argument("--verbose", action="store_true", help="every run's time and message")
    parser.add_argument("--real", action="store_true",
                        help="the films of real recorded sound instead (realbench.py)")
    args = parser.parse_args()
    command = shlex.split(args.command)
    films = [f for f in FILMS if f[0] in args.films.split(",")]

    began = time.monotonic()
    make_films(films, args.corpus, os.path.join(args.work, "films"))
    print(f"films ready in {time.monotonic() - began:.0f} s")

    results = {}  # (slug, film, against) -> result
    names = []
    reference_times = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, _, truth, reference, other in films:
            folder = os.path.join(args.work, "cases", name)
            shutil.rmtree(folder, ignore_errors=True)
            written = break_subtitles.write(os.path.join(args.corpus, truth),
                                            os.path.join(args.corpus, other), folder)
            names = [(n, s) for n, s, _ in written]
            for case, slug, mix in written:
                broken = os.path.join(folder, slug + ".srt")
                exact = os.path.join(folder, slug + ".truth.srt")
                exact = exact if os.path.exists(exact) else None
                media = os.path.join(args.work, "films",
                                     name + ("-loud" if mix == "loud" else "") + ".mkv")
                results[slug, name, "film"] = run_case(command, media, broken, exact, scratch)
                if mix != "loud":
                    r = run_case(command, os.path.join(args.corpus, reference), broken, exact,
                                 scratch)
                    results[slug, name, "srt"] = r
                    if r[0] != "error":
                        reference_times.append(r[3])
                for against in ("film", "srt"):
                    r = results.get((slug, name, against))
                    if r and (args.verbose or cell(r, slug == "other-film").endswith("!")):
                        print(f"  {name} {slug} against the {against}: "
                              f"{cell(r, slug == 'other-film')}, {r[3]:.2f} s: {r[4]}")

        columns = [(name, against) for name, *_ in films for against in ("film", "srt")]
        width = max(len(n) for n, _ in names) + 2
        print()
        print(f"Share of cue starts within {WITHIN_MS} ms of the truth (! = under "
              f"{TARGET:.0%}, or not refused)")
        print("".ljust(width) + "".join(f"{n + (' sound' if a == 'film' else ' ref.srt'):>14}"
                                        for n, a in columns))
        for case, slug in names:
            row = case.ljust(width)
            for name, against in columns:
                r = results.get((slug, name, against))
                row += f"{cell(r, slug == 'other-film') if r else '-':>14}"
            print(row)
        row = "all cases, pooled".ljust(width)
        for name, against in columns:
            rs = [r for (s, n, a), r in results.items() if n == name and a == against
                  and s != "other-film"]
            scored = sum(r[2] for r in rs)
            within = sum(r[1] for r in rs)
            row += f"{100 * within / scored if scored else 0:>13.1f}%"
        print(row)
        slowest = max(reference_times) if reference_times else 0
        print(f"reference .srt: slowest run {slowest:.3f} s (under {REFERENCE_SECONDS} s"
              f"{'' if slowest < REFERENCE_SECONDS else ' !'})")

        if not args.no_speed:
            name = films[0][0]
            film = os.path.join(args.work, "films", name + ".mkv")
            broken = os.path.join(args.work, "cases", name, "fps-offset.srt")
            duration = float(subprocess.run(
                ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                 film], capture_output=True, text=True, check=True).stdout)
            measured = speed(command, film, broken, scratch)
            if measured is None:
                print(f"speed: the sync job failed on {film}")
                return 1
            sync, decode, peak = measured
            print(f"speed ({name} film, {duration / 3600:.2f} h, MKV AAC stereo 48 kHz): "
                  f"sync {sync:.2f} s, ffmpeg -vn -f null {decode:.2f} s, ratio "
                  f"{sync / decode:.2f} (at most 1.0{'' if sync <= decode else ' !'})")
            print(f"peak memory of the sync job: {peak / 1e6:.0f} MB (under 300 MB"
                  f"{'' if peak < 300e6 else ' !'})")
    print(f"bench took {time.monotonic() - began:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
