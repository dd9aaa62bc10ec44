#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The sync bench on real recorded sound: films made by make_real_film.py for the Spanish,
French and English corpus films, one for each timing convention, their subtitles broken as in
syncbench.py and more (cues missing, sound descriptions added), and against other sound
tracks of the same voices (music as loud, 5.1 AC3, MP4, a dub first), and on excerpts of
two minutes and 30 seconds of each film (and another film's two minutes). For each case and
convention: the share of cues within 100 and 200 ms, the median signed error and the share
within 40 ms of that median (how widely the cues scatter about the offset); for each film,
the speech detector's frame recall and false alarms.

  realbench.py [--command CMD] [--work FOLDER] [--corpus FOLDER] [--films es,fr,en]
               [--quick] [--seed N] [--jobs N] [--verbose]

--quick: the Spanish film's professional convention alone, seven cases."""

import concurrent.futures
import json
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import break_subtitles  # noqa: E402
import make_real_film  # noqa: E402
import real_sounds  # noqa: E402
from subrip import SubRip, format_time  # noqa: E402
from syncbench import FILMS, bench_arguments, digest  # noqa: E402

WITHIN_MS = (100, 200)
# The rest of the error: each cue against its case's median signed error.
SPREAD_MS = 40
CELL = 30
CONVENTION_NAMES = {"first": "first syllable (0-0.1 s)", "professional": "professional (0-0.2 s)",
                    "loose": "loose (0-0.4 s)", "early": "early (0.1-0.5 s)"}
# A subtitler's description of a sound, not a line: nothing in the voices times it.
DESCRIPTIONS = {
    "es": ["[música]", "(risas)", "[suspira]", "(aplausos)"],
    "fr": ["[musique]", "(rires)", "[soupir]", "(applaudissements)"],
    "en": ["[music]", "(laughs)", "[sighs]", "(applause)"],
}
LYRICS = {"es": "Bailando bajo la luna", "fr": "Sous le ciel de Paris",
          "en": "Dancing in the moonlight"}
_DESCRIBED = re.compile(r"^\s*[\[(♪#]")
# (slug, name, media of the professional film): the same broken copy (25 -> 23.976 fps)
# against the other sound tracks.
MEDIA_CASES = [("loud-music", "music as loud as the voices", "loud"),
               ("ac3", "5.1 AC3, dialogue in the centre", "ac3"),
               ("mp4", "MP4", "mp4"),
               ("dubbed", "a dub first (default), the original second", "dubbed")]
MEDIA = {"loud": "loud.mkv", "ac3": "ac3.mkv", "mp4": "film.mp4", "dubbed": "dubbed.mkv"}
# Excerpts of each convention's film: (slug, name, seconds, of another film's subtitles). A
# clip of a handful of cues may be refused as too short to be sure; another film's must be.
EXCERPTS = [("excerpt-2min", "a 2-minute excerpt", 120, False),
            ("excerpt-30s", "a 30-second excerpt", 30, False),
            ("excerpt-other", "a 2-minute excerpt, another film's", 120, True)]
REFUSED = {"other-film", "excerpt-other"}
AAC_PRIMING_S = 1024 / 48000
MAY_BE_TOO_SHORT = {"excerpt-30s"}
TOO_SHORT = "demasiado cortos"
QUICK_CASES = ["offset-plus", "fps-25-23976", "scene-less", "missing", "descriptions", "mp4",
               "other-film"]


def described(cue):
    return bool(_DESCRIBED.match(cue.text))


def shifted_truth(corpus_path, out_path, rng):
    """The corpus film's subtitles moved on, when needed, so that 2-3 minutes of opening
    credits come before the first cue."""
    truth = SubRip.read(corpus_path)
    credits = rng.randint(120_000, 180_000)
    by = max(0, credits - truth.cues[0].start)
    with open(out_path, "wb") as f:
        f.write(truth.retimed([(c.start + by, c.end + by) for c in truth.cues]))
    return by


def rebuilt(subtitles, keep, inserts):
    """The file's bytes with only the cues in keep, and (start, end, text) cues inserted where
    their times fall; every other byte as it was."""
    lines = subtitles.lines
    starts = [c.line - 1 if c.line > 0 and lines[c.line - 1].strip().isdigit() else c.line
              for c in subtitles.cues]
    head = lines[:starts[0]]
    parts = [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]
    cr = b"\r" if subtitles.eol == b"\r\n" else b""
    encoding = "utf-8" if subtitles.utf8 else "cp1252"
    separator = "," if b"," in lines[subtitles.cues[0].line][:13] else "."
    pending = sorted(inserts)
    out = list(head)
    for i, (cue, part) in enumerate(zip(subtitles.cues, parts)):
        while pending and pending[0][0] < cue.start:
            start, end, text = pending.pop(0)
            times = f"{format_time(start, separator)} --> {format_time(end, separator)}"
            out += [line + cr for line in (b"0", times.encode(),
                                           text.encode(encoding, errors="replace"), b"")]
        if i in keep:
            out += part
    return b"\n".join(out)


def extra_cases(truth_path, lang, folder, rng):
    """missing.srt (a quarter of the cues left out) and descriptions.srt (sound descriptions
    and lyrics as 15% more cues, in the silences), each 25 -> 23.976 fps, with their truths."""
    truth = SubRip.read(truth_path)
    cues = truth.cues
    written = []

    def write(slug, data):
        copy = SubRip(data)
        times = [(round(c.start * 23.976 / 25), round(c.end * 23.976 / 25)) for c in copy.cues]
        with open(os.path.join(folder, slug + ".srt"), "wb") as f:
            f.write(copy.retimed(times))
        with open(os.path.join(folder, slug + ".truth.srt"), "wb") as f:
            f.write(data)

    dropped = set(rng.sample(range(len(cues)), len(cues) // 4))
    write("missing", rebuilt(truth, set(range(len(cues))) - dropped, []))
    written.append(("25% of the cues missing", "missing", "normal"))

    gaps = [(a.end, b.start) for a, b in zip(cues, cues[1:]) if b.start - a.end >= 2000]
    chosen = sorted(rng.sample(gaps, min(len(gaps), len(cues) * 15 // 100)))
    inserts = [(max(0, cues[0].start - 60_000), cues[0].start - 50_000, DESCRIPTIONS[lang][0])]
    mark = "♪" if truth.utf8 else "#"
    for after, before in chosen:
        start = after + 300
        end = min(before - 300, start + rng.randint(1000, 2500))
        if before - after >= 10_000 and rng.random() < 0.5:
            text = f"{mark} {LYRICS[lang]} {mark}"
        else:
            text = rng.choice(DESCRIPTIONS[lang])
        inserts.append((start, end, text))
    write("descriptions", rebuilt(truth, set(range(len(cues))), inserts))
    written.append(("15% sound-description cues added", "descriptions", "normal"))
    return written


def excerpt_window(cues, seconds, rng):
    """(from, to) ms: a window of the film that starts a little before a cue drawn from the
    middle of the film and holds at least five whole cues."""
    while True:
        first = rng.randint(len(cues) // 4, 3 * len(cues) // 4)
        start = max(0, cues[first].start - rng.randint(500, 3000))
        window = (start, start + seconds * 1000)
        if len(excerpt_cues(cues, window)) >= 5:
            return window


def excerpt_cues(cues, window):
    return [i for i, c in enumerate(cues) if c.start >= window[0] and c.end <= window[1]]


def write_excerpt(subtitles, window, shift, path, truth_path=None):
    """The cues of the window, as times in it moved by shift ms (none before zero), and their
    truth."""
    keep = excerpt_cues(subtitles.cues, window)
    data = rebuilt(subtitles, set(keep), [])
    copy = SubRip(data)
    with open(path, "wb") as f:
        f.write(copy.retimed([(max(0, c.start - window[0] + shift),
                               max(0, c.end - window[0] + shift)) for c in copy.cues]))
    if truth_path:
        with open(truth_path, "wb") as f:
            f.write(copy.retimed([(c.start - window[0], c.end - window[0])
                                  for c in copy.cues]))


def excerpt_cases(truth_path, other_path, films, folder, rng):
    """For each slug of EXCERPTS: the film's sound over a window cut by ffmpeg from each
    convention's film into folder (films: convention -> media; the films are only read), the
    subtitles of the window moved by an offset of 1.5-6 s, and their truth (none for another
    film's). Returns [(name, slug, {convention: media})]."""
    truth, other = SubRip.read(truth_path), SubRip.read(other_path)
    written, sounds = [], {}
    for slug, name, seconds, foreign in EXCERPTS:
        shift = rng.choice([-1, 1]) * rng.randint(1500, 6000)
        if foreign:
            # Against the same film's sound as the 2-minute excerpt.
            media = sounds[seconds]
            write_excerpt(other, excerpt_window(other.cues, seconds, rng), shift,
                          os.path.join(folder, slug + ".srt"))
        else:
            window = excerpt_window(truth.cues, seconds, rng)
            media = {}
            for convention, film in films.items():
                out = os.path.join(folder, f"{slug}-{convention}.wav")
                # ffmpeg gives the AAC encoder's priming first, as the program does not.
                subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-ss",
                                f"{window[0] / 1000 + AAC_PRIMING_S:.6f}", "-t", str(seconds),
                                "-i", film, "-vn", "-map", "0:a:0", "-ac", "1", "-ar", "16000",
                                out], check=True)
                media[convention] = out
            sounds.setdefault(seconds, media)
            write_excerpt(truth, window, shift, os.path.join(folder, slug + ".srt"),
                          os.path.join(folder, slug + ".truth.srt"))
        written.append((name, slug, media))
    return written


def make_films(films, conventions, variants, corpus, folder, jobs, seed):
    """Each film's shifted truth and media, made again only when a script, a truth or the
    recordings changed, or when a convention or variant asked for is not there."""
    scripts = [os.path.join(HERE, n) for n in ("make_real_film.py", "real_sounds.py", "subrip.py")]
    cache = os.path.join(folder, "sounds")
    missing = real_sounds.missing_packages()
    if missing:
        sys.exit("realbench: install " + " ".join(missing))
    # The recordings decoded once, before the films run in parallel.
    for name in real_sounds.VOICES:
        real_sounds.voices(cache, name)
    real_sounds.music(cache)
    real_sounds.ambience(cache)

    def make(film):
        name, truth = film[0], os.path.join(corpus, film[2])
        out = os.path.join(folder, name)
        os.makedirs(out, exist_ok=True)
        shifted = os.path.join(out, "truth.srt")
        shift = shifted_truth(truth, shifted, random.Random(f"{seed}:{name}"))
        stamp = os.path.join(out, "stamp.json")
        key = digest(shifted, *scripts, extra=f"{seed}")
        if os.path.exists(stamp):
            made = json.load(open(stamp))
            if made["key"] == key and set(conventions) <= set(made["conventions"]) and \
                    set(variants) <= set(made["variants"]):
                return f"{name}: up to date"
        began = time.monotonic()
        done = subprocess.run([sys.executable, scripts[0], "--lang", name, "--seed", str(seed),
                               "--conventions", ",".join(conventions), "--variants",
                               ",".join(variants), "--cache", cache, "--jobs", str(jobs),
                               shifted, out], capture_output=True, text=True)
        if done.returncode:
            sys.exit(f"make_real_film failed for {name}:\n{done.stderr}")
        with open(stamp, "w") as f:
            json.dump({"key": key, "conventions": conventions, "variants": variants}, f)
        return (done.stderr.strip() + f"; the cues {shift / 1000:.1f} s on for the opening "
                f"credits (wall {time.monotonic() - began:.0f} s)")

    with concurrent.futures.ThreadPoolExecutor(len(films)) as pool:
        for line in pool.map(make, films):
            print(line, flush=True)


def run_case(command, media, broken, truth, scratch):
    """{state, errors (ms, signed, of the scored cues), scored, seconds, message}: state ok,
    refused or error. A case that is not ok scores none of its cues."""
    scored = []
    if truth is not None:
        scored = [(i, c.start) for i, c in enumerate(SubRip.read(truth).cues)
                  if not c.advert() and not described(c)]
    out = os.path.join(scratch, "out.srt")
    before = digest(broken)
    began = time.perf_counter()
    done = subprocess.run(command + ["--sync-to", media, "--output", out, broken],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="replace")
    result = {"state": "ok", "errors": [], "scored": len(scored),
              "seconds": time.perf_counter() - began,
              "message": done.stderr.strip().splitlines()[-1] if done.stderr.strip() else ""}
    if digest(broken) != before:
        return {**result, "state": "error", "message": "the input file was changed"}
    if done.returncode == 2:
        return {**result, "state": "refused" if not os.path.exists(out) else "error"}
    if done.returncode != 0 or not os.path.exists(out):
        return {**result, "state": "error", "message": f"exit {done.returncode}: "
                + result["message"]}
    got = [c.start for c in SubRip.read(out).cues]
    result["errors"] = [got[i] - t for i, t in scored if i < len(got)]
    if truth is not None and len(got) != len(SubRip.read(truth).cues):
        result["message"] = f"{len(got)} cues, the truth has {len(SubRip.read(truth).cues)}; " \
            + result["message"]
    return result


def figures(results):
    """(share within 100 ms, within 200 ms, median signed error, share within SPREAD_MS of its
    own run's median) of results pooled: the last is how widely the cues scatter about the
    map's offset, whatever the offset's bias."""
    errors = [e for r in results for e in r["errors"]]
    scored = sum(r["scored"] for r in results)
    if not scored:
        return None
    within = [sum(1 for e in errors if abs(e) <= ms) / scored for ms in WITHIN_MS]
    spread = 0
    for r in results:
        if r["errors"]:
            middle = float(np.median(r["errors"]))
            spread += sum(1 for e in r["errors"] if abs(e - middle) <= SPREAD_MS)
    return (within[0], within[1], float(np.median(errors)) if errors else None,
            spread / scored)


def figures_text(f4):
    if not f4:
        return "-"
    return f"{100 * f4[0]:5.1f} {100 * f4[1]:5.1f} " + (
        f"{f4[2]:+5.0f}" if f4[2] is not None else "    -") + f" {100 * f4[3]:5.1f}"


def cell(result, refusal_expected, may_be_too_short=False):
    if result is None:
        return "-"
    if may_be_too_short and result["state"] == "refused" and TOO_SHORT in result["message"]:
        return "too short"
    if refusal_expected:
        return "refused" if result["state"] == "refused" else (
            "ACCEPTED !" if result["state"] == "ok" else "error !")
    if result["state"] != "ok":
        return result["state"] + " !"
    return figures_text(figures([result]))


def detector_frames(tool, media, scratch):
    out = os.path.join(scratch, os.path.basename(media) + ".frames")
    subprocess.run([tool, media, out], check=True, capture_output=True)
    return np.array([c == "1" for c in open(out).read().strip()])


def truth_frames(tsv, count):
    """The frames (10 ms) of the voices' spoken stretches; pauses under 200 ms within one, as a
    cue covers them."""
    truth = np.zeros(count, dtype=bool)
    with open(tsv) as f:
        next(f)
        for line in f:
            _, a, b = line.split("\t")
            truth[int(a) // 10:-(-int(b) // 10)] = True
    on = np.flatnonzero(truth)
    gaps = np.flatnonzero(np.diff(on) > 1)
    for g in gaps:
        if on[g + 1] - on[g] <= 20:
            truth[on[g]:on[g + 1]] = True
    return truth


def detector_score(frames, truth):
    """(recall, false alarms): the share of speech frames found, of other frames taken for
    speech; frames within 50 ms of a change in the truth are left out, as the voices fade."""
    n = min(len(frames), len(truth))
    f, t = frames[:n], truth[:n]
    keep = np.ones(n, dtype=bool)
    for c in np.flatnonzero(np.diff(t.astype(np.int8))):
        keep[max(0, c - 4):c + 6] = False
    return f[keep & t].mean(), f[keep & ~t].mean()


def main():
    root = os.path.dirname(os.path.dirname(HERE))
    parser = bench_arguments(__doc__)
    parser.add_argument("--quick", action="store_true", help="one film, a few cases")
    parser.add_argument("--seed", type=int, default=1, help="the films' and the cases' draws")
    parser.add_argument("--jobs", type=int, default=4, help="sync runs at a time")
    parser.add_argument("--frames", default=os.path.join(root, "build/bench/speech_frames"),
                        help="the bench program that writes the detector's frames")
    parser.add_argument("--verbose", action="store_true", help="every run's time and message")
    args = parser.parse_args()
    command = shlex.split(args.command)
    films = [f for f in FILMS if f[0] in (["es"] if args.quick else args.films.split(","))]
    conventions = ["professional"] if args.quick else list(make_real_film.CONVENTIONS)
    variants = ["mp4"] if args.quick else [v for _, _, v in MEDIA_CASES]
    folder = os.path.join(args.work, "real")

    began = time.monotonic()
    # Every encoder of every film at once, eight at most.
    make_films(films, conventions, variants, args.corpus, folder, max(1, 6 // len(films)),
               args.seed)
    print(f"films ready in {time.monotonic() - began:.0f} s", flush=True)

    runs = []  # (film, convention, slug, media, broken, truth)
    names = {}
    for name, _, _, _, other in films:
        cases = os.path.join(folder, name, "cases")
        shutil.rmtree(cases, ignore_errors=True)
        truth = os.path.join(folder, name, "truth.srt")
        written = break_subtitles.write(truth, os.path.join(args.corpus, other), cases)
        written[-1:-1] = extra_cases(truth, name, cases,
                                     random.Random(f"{args.seed}:{name}:cases"))
        for case, slug, mix in written:
            names.setdefault(slug, case)
        for case, slug, mix in written:
            if mix == "loud" or (args.quick and slug not in QUICK_CASES):
                continue
            exact = os.path.join(cases, slug + ".truth.srt")
            for convention in conventions:
                runs.append((name, convention, slug, os.path.join(folder, name,
                                                                  convention + ".mkv"),
                             os.path.join(cases, slug + ".srt"),
                             exact if os.path.exists(exact) else None))
        if not args.quick:
            excerpts = excerpt_cases(
                truth, os.path.join(args.corpus, other),
                {c: os.path.join(folder, name, c + ".mkv") for c in conventions}, cases,
                random.Random(f"{args.seed}:{name}:excerpts"))
            for case, slug, media in excerpts:
                names[slug] = case
                exact = os.path.join(cases, slug + ".truth.srt")
                for convention in conventions:
                    runs.append((name, convention, slug, media[convention],
                                 os.path.join(cases, slug + ".srt"),
                                 exact if os.path.exists(exact) else None))
        for slug, case, variant in MEDIA_CASES:
            if variant not in variants:
                continue
            names[slug] = case
            runs.append((name, "professional", slug, os.path.join(folder, name, MEDIA[variant]),
                         os.path.join(cases, "fps-25-23976.srt"),
                         os.path.join(cases, "fps-25-23976.truth.srt")))

    results = {}
    with tempfile.TemporaryDirectory() as scratch:
        def one(run):
            own = tempfile.mkdtemp(dir=scratch)
            return run, run_case(command, run[3], run[4], run[5], own)

        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for run, result in pool.map(one, runs):
                results[run[:3]] = result
                shown = cell(result, run[2] in REFUSED, run[2] in MAY_BE_TOO_SHORT)
                if args.verbose or shown.endswith("!"):
                    print(f"  {run[0]} {run[1]} {run[2]}: {shown.strip()}, "
                          f"{result['seconds']:.1f} s: {result['message']}", flush=True)
        print(f"{len(runs)} sync runs done at {time.monotonic() - began:.0f} s", flush=True)

        detector = {}
        if os.path.exists(args.frames):
            media = [(name, c, c + ".mkv") for name, *_ in films for c in conventions]
            # Not the dub's: its voices are not those of the truth.
            media += [(name, v, MEDIA[v]) for name, *_ in films for v in ("loud", "ac3")
                      if v in variants]

            def score(item):
                name, label, file = item
                frames = detector_frames(args.frames, os.path.join(folder, name, file),
                                         tempfile.mkdtemp(dir=scratch))
                tsv = label if label in conventions else "professional"
                truth = truth_frames(os.path.join(folder, name, tsv + ".mkv.speech.tsv"),
                                     len(frames))
                return item, detector_score(frames, truth)

            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                for (name, label, _), s in pool.map(score, media):
                    detector[name, label] = s

    order = [s for s in names if any(k[2] == s for k in results)]
    width = max(len(names[s]) for s in order) + 2
    heading = "".join(f"{CONVENTION_NAMES[c]:>{CELL}}" for c in conventions)
    print(f"\nPer case and timing convention: % of cue starts within {WITHIN_MS[0]} ms, "
          f"within {WITHIN_MS[1]} ms, median signed error (ms, + late), % within {SPREAD_MS} ms "
          "of their case's median")
    for film in [f[0] for f in films] + (["all"] if len(films) > 1 else []):
        print(f"\n{film + (' films' if film == 'all' else ' film'):{width}}{heading}")
        for slug in order:
            row = names[slug].ljust(width)
            for c in conventions:
                if film == "all":
                    rs = [r for (n, cc, s), r in results.items() if cc == c and s == slug]
                    if slug in REFUSED:
                        text = f"{sum(r['state'] == 'refused' for r in rs)}/{len(rs)} refused" \
                            if rs else "-"
                    else:
                        text = figures_text(figures(
                            [r for r in rs if r["state"] == "ok"] +
                            [{**r, "errors": []} for r in rs if r["state"] != "ok"]))
                else:
                    text = cell(results.get((film, c, slug)), slug in REFUSED,
                                slug in MAY_BE_TOO_SHORT)
                row += f"{text:>{CELL}}"
            print(row)
        row = "all cases, pooled".ljust(width)
        for c in conventions:
            rs = [r for (n, cc, s), r in results.items()
                  if cc == c and s not in REFUSED and (film == "all" or n == film)]
            text = figures_text(figures([r if r["state"] == "ok" else {**r, "errors": []}
                                         for r in rs]))
            row += f"{text:>{CELL}}"
        print(row)

    if detector:
        labels = conventions + [v for v in ("loud", "ac3") if v in variants]
        print("\nThe speech detector's frames: recall / false alarms (10 ms frames; murmur, "
              "music and credits count as no speech)")
        print("film".ljust(6) + "".join(f"{l:>16}" for l in labels))
        for name, *_ in films:
            print(name.ljust(6) + "".join(
                f"{'%.3f / %.3f' % detector[name, l] if (name, l) in detector else '-':>16}"
                for l in labels))
    print(f"\nreal bench took {time.monotonic() - began:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
