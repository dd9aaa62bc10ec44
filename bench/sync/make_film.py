#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A film for a correctly timed SubRip file: espeak-ng says each cue's text where it shows
(50-250 ms after its start, ending within it), with a few words that no cue covers, over
pink noise and a music bed of chords and drums whose level changes every minute (silent in
some stretches); muxed with a black video track into MKV, AAC stereo 48 kHz.

  make_film.py [--voice es] [--min-duration S] [--tail S] [--music DB,...] [--beep MS]
               [--seed N] SRT OUT.mkv [LOUD.mkv]

LOUD.mkv, when given, is a second mix of the same voices with the music louder than them.
OUT may also be a sound file (.wav, .mp3, .flac, .ogg, .m4a...: no video, FFmpeg's codec for
the extension). Beside OUT it writes OUT.speech.tsv: where each spoken stretch (and the beep)
begins and ends, in ms. The same SRT and seed give the same film.
  --music DB,...  the music against the voices, one value a minute in a cycle, "off" for none
  --beep MS       a 200 ms tone of 1 kHz at MS, as loud as the voices"""

import argparse
import array
import concurrent.futures
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from subrip import SubRip  # noqa: E402

RATE = 22050  # espeak-ng's own sample rate
SPEECH_DB = -20.0  # the voices' level while they speak, dBFS
# The music against the voices, in dB, one value a minute (None: no music).
MUSIC_LEVELS = [None, -18, -12, -8, -15, None, -10, -20]
LOUD_MUSIC_LEVELS = [3, 6, 2, 4]
EXTRA_WORDS = {
    "es": ["oye", "vamos", "ay", "mira", "venga", "vale"],
    "fr": ["hé", "allez", "oh là", "regarde", "viens", "bon"],
    "en": ["hey", "come on", "oh", "look", "go", "right"],
}
SILENCE = 200  # a sample below this, either sign, is no sound (-44 dBFS)


def speak(text, voice, words_per_minute, folder):
    """espeak-ng's samples for text, without the silence it puts around them."""
    fd, path = tempfile.mkstemp(suffix=".wav", dir=folder)
    os.close(fd)
    try:
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(words_per_minute), "-w", path],
                       input=text.encode(), check=True, stderr=subprocess.DEVNULL)
        with wave.open(path) as w:
            samples = array.array("h", w.readframes(w.getnframes()))
    finally:
        os.unlink(path)
    first = next((i for i, s in enumerate(samples) if abs(s) > SILENCE), len(samples))
    last = len(samples)
    while last > first and abs(samples[last - 1]) <= SILENCE:
        last -= 1
    return samples[first:last]


def fit(text, voice, room_ms, folder):
    """The text spoken in at most room_ms: faster when it is long, cut when still too long."""
    samples = speak(text, voice, 175, folder)
    room = max(1, room_ms * RATE // 1000)
    if len(samples) > room:
        faster = min(450, math.ceil(175 * len(samples) / room * 1.1))
        samples = speak(text, voice, faster, folder)
    if len(samples) > room:
        samples = samples[:room]
        fade = min(room, RATE // 50)
        for i in range(fade):
            samples[room - fade + i] = samples[room - fade + i] * (fade - i) // fade
    return samples


def rms_db(segments):
    total = count = 0
    for samples in segments[:40]:
        total += sum(s * s for s in samples)
        count += len(samples)
    return 10 * math.log10(total / count / 32768**2) if count else -100.0


def music_loop(folder):
    """32 s of music, mono 48 kHz: four plucked chords over drums, then four sustained ones."""
    def sox(*args):
        subprocess.run(["sox", "-V1", *args], check=True)

    def path(name):
        return os.path.join(folder, name)

    sox("-n", "-r", "48000", "-c", "1", path("kick.wav"), "synth", "0.25", "sine", "100:40",
        "fade", "0", "0.25", "0.2", "gain", "-2")
    sox("-n", "-r", "48000", "-c", "1", path("snare.wav"), "synth", "0.18", "whitenoise",
        "lowpass", "5000", "fade", "0", "0.18", "0.16", "gain", "-8")
    sox("-n", "-r", "48000", "-c", "1", path("hat.wav"), "synth", "0.05", "whitenoise",
        "highpass", "7000", "fade", "0", "0.05", "0.045", "gain", "-16")
    hits = [("kick.wav", 0.0), ("kick.wav", 1.0), ("kick.wav", 1.25), ("snare.wav", 0.5),
            ("snare.wav", 1.5)] + [("hat.wav", 0.25 * i) for i in range(8)]
    sox("-m", *[f"|sox -V1 {path(name)} -p pad {at}" for name, at in hits], path("bar.wav"),
        "trim", "0", "2")
    sox(path("bar.wav"), path("drums.wav"), "repeat", "7")
    chords = [["C3", "E3", "G3", "C4"], ["A2", "E3", "A3", "C4"], ["F2", "C3", "F3", "A3"],
              ["G2", "D3", "G3", "B3"], ["D3", "F3", "A3", "D4"], ["E2", "B2", "E3", "G#3"],
              ["A2", "C3", "E3", "A3"], ["G2", "B2", "D3", "G3"]]
    plucked, held = [], []
    for i, notes in enumerate(chords):
        name = path(f"chord{i}.wav")
        if i < 4:
            synth = [x for note in notes for x in ("pl", note)]
            sox("-n", "-r", "48000", "-c", "1", name, "synth", "2", *synth, "delay", "0",
                "0.03", "0.06", "0.09", "remix", "-", "fade", "0", "2", "0.3", "repeat", "1",
                "norm", "-6")
            plucked.append(name)
        else:
            synth = [x for note in notes for x in ("sawtooth", note)]
            sox("-n", "-r", "48000", "-c", "1", name, "synth", "4", *synth, "remix", "-",
                "lowpass", "1800", "tremolo", "5", "20", "fade", "0.4", "4", "0.6", "norm", "-6")
            held.append(name)
    sox(*plucked, path("plucked.wav"))
    sox("-m", path("plucked.wav"), path("drums.wav"), path("verse.wav"))
    sox(path("verse.wav"), *held, path("music.wav"), "norm", "-3")
    stats = subprocess.run(["sox", path("music.wav"), "-n", "stats"], check=True,
                           capture_output=True, text=True).stderr
    level = float(re.search(r"RMS lev dB\s+(-?[\d.]+)", stats).group(1))
    return path("music.wav"), level


def volume(levels, music_db):
    """An ffmpeg volume expression: one level a minute, in a cycle."""
    def gain(level):
        return 0 if level is None else 10 ** ((SPEECH_DB + level - music_db) / 20)

    cycle = 60 * len(levels)
    expression = f"{gain(levels[-1]):.5f}"
    for i in reversed(range(len(levels) - 1)):
        expression = (f"if(lt(mod(t\\,{cycle})\\,{60 * (i + 1)})\\,{gain(levels[i]):.5f}"
                      f"\\,{expression})")
    return expression


def film(path):
    return os.path.splitext(path)[1].lower() in (".mkv", ".mp4", ".mov")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--voice", default="es", help="espeak-ng voice (es, fr, en, ...)")
    parser.add_argument("--min-duration", type=float, default=0, help="seconds at least")
    parser.add_argument("--tail", type=float, default=30, help="seconds after the last cue")
    parser.add_argument("--music", help="dB against the voices a minute, e.g. off,-18,-12")
    parser.add_argument("--beep", type=int, help="ms")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("srt")
    parser.add_argument("out")
    parser.add_argument("loud", nargs="?")
    args = parser.parse_args()

    began = time.monotonic()
    subtitles = SubRip.read(args.srt)
    cues = [c for c in subtitles.cues if not c.advert() and c.spoken()]
    rng = random.Random(f"{args.seed}:{len(subtitles.data)}")
    last_end = max((c.end for c in subtitles.cues), default=0)
    duration_ms = max(int(args.min_duration * 1000), last_end + int(args.tail * 1000))
    levels = MUSIC_LEVELS
    if args.music:
        levels = [None if v == "off" else float(v) for v in args.music.split(",")]

    # (start ms, text, room ms, kind); the delays drawn first so that they do not depend on
    # the order in which the voices finish.
    lines = []
    for c in cues:
        start = c.start + rng.randint(50, 250)
        lines.append((start, c.spoken(), max(100, c.end - 30 - start), "cue"))
    gaps = [(a.end, b.start) for a, b in zip(subtitles.cues, subtitles.cues[1:])
            if b.start - a.end >= 4000]
    words = EXTRA_WORDS.get(args.voice.split("-")[0], EXTRA_WORDS["en"])
    extra = min(max(3, duration_ms // 300_000), len(gaps))
    for i in range(extra):
        after, before = gaps[i * len(gaps) // extra]
        middle = (after + before) // 2
        lines.append((middle - 500, rng.choice(words), 1000, "extra"))
    lines.sort()
    if args.beep is not None:
        beep = array.array("h", (int(8000 * math.sin(2 * math.pi * 1000 * i / RATE))
                                 for i in range(RATE // 5)))
        lines.insert(next((i for i, l in enumerate(lines) if l[0] > args.beep), len(lines)),
                     (args.beep, beep, 200, "beep"))

    with tempfile.TemporaryDirectory() as folder:
        video_path = os.path.join(folder, "black.mkv")
        video = None
        if any(film(p) for p in (args.out, args.loud) if p):
            # The black picture, made once while the voices speak.
            video = subprocess.Popen([
                "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                "color=black:s=320x180:r=24", "-t", f"{duration_ms / 1000:.3f}", "-c:v",
                "libx264", "-preset", "ultrafast", "-tune", "stillimage", "-g", "240",
                video_path])
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            spoken = list(pool.map(
                lambda l: l[1] if l[3] == "beep" else fit(l[1], args.voice, l[2], folder), lines))
        spoken_at = time.monotonic()

        speech_path = os.path.join(folder, "speech.raw")
        with open(speech_path, "wb") as raw, open(args.out + ".speech.tsv", "w") as tsv:
            tsv.write("kind\tstart_ms\tend_ms\ttext\n")
            cursor = 0
            for i, ((start, text, _, kind), samples) in enumerate(zip(lines, spoken)):
                at = start * RATE // 1000
                if i + 1 < len(lines):  # overlapping cues: the next voice cuts this one
                    samples = samples[:max(0, lines[i + 1][0] * RATE // 1000 - at - RATE // 100)]
                if not samples or at < cursor:
                    continue
                raw.write(bytes(2 * (at - cursor)))
                samples.tofile(raw)
                cursor = at + len(samples)
                text = "" if kind == "beep" else text
                tsv.write(f"{kind}\t{start}\t{start + len(samples) * 1000 // RATE}\t{text}\n")
            raw.write(bytes(2 * max(0, duration_ms * RATE // 1000 - cursor)))

        music, music_db = music_loop(folder)
        voices = [samples for samples, line in zip(spoken, lines) if line[3] != "beep"]
        speech_gain = 10 ** ((SPEECH_DB - rms_db(voices)) / 20)
        if video and video.wait():
            sys.exit("make_film: ffmpeg failed on the picture")
        mixes = [(args.out, levels)] + ([(args.loud, LOUD_MUSIC_LEVELS)] if args.loud else [])
        # One process a mix: the AAC encoder takes one core.
        running = []
        for path, music_levels in mixes:
            graph = (f"[0:a]aresample=48000,volume={speech_gain:.5f}[s];"
                     f"[1:a]volume='{volume(music_levels, music_db)}':eval=frame[m];"
                     "[s][m][2:a]amix=inputs=3:normalize=0:duration=first,"
                     "aformat=channel_layouts=stereo[a]")
            running.append(subprocess.Popen([
                "ffmpeg", "-nostdin", "-y", "-v", "error",
                "-f", "s16le", "-ar", str(RATE), "-ac", "1", "-i", speech_path,
                "-stream_loop", "-1", "-i", music,
                "-f", "lavfi", "-i",
                f"anoisesrc=color=pink:amplitude=0.006:sample_rate=48000:seed={args.seed}",
                *(["-i", video_path] if film(path) else []),
                "-filter_complex", graph, "-map", "[a]",
                *(["-map", "3:v", "-c:v", "copy", "-c:a", "aac", "-aac_coder", "fast",
                   "-b:a", "128k"] if film(path) else []),
                "-t", f"{duration_ms / 1000:.3f}", "-ar", "48000", "-ac", "2", path]))
        if any([p.wait() for p in running]):
            sys.exit("make_film: ffmpeg failed on the mix")
    done = time.monotonic()
    print(f"{os.path.basename(args.out)}: {len(cues)} cues spoken, {extra} extra words, "
          f"{duration_ms / 60000:.1f} min; voices {spoken_at - began:.1f} s, "
          f"mix {done - spoken_at:.1f} s, total {done - began:.1f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
