#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The detectors side by side on synthetic sound tracks with known speech.

For each corpus film (es, fr, en) it speaks the cues of the first minutes with espeak-ng where
they show (a little after each cue's start), adds a few words that no cue covers, and mixes
the voice over a bed: a faint hiss, a loud noise, a music bed, music louder than the voice.
The truth is where the clean voice sounds. Each detector's frames are scored against it.
  bench/media/speech_tracks.py BUILD_DIR [SECONDS]
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 22050  # espeak-ng's own rate
CORPUS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "corpus")
FILMS = [("es", "es-latin1-lf-film.srt"), ("fr", "fr-utf8-lf-film.srt"),
         ("en", "en-latin1-dot-times-film.srt")]
EXTRA_WORDS = {"es": ["sí", "vamos", "bueno", "a ver"], "fr": ["oui", "allez", "bon", "voilà"],
               "en": ["yes", "come on", "well", "right"]}
TIME = re.compile(r"(\d+):(\d\d):(\d\d)[,.](\d{3})\s*-->\s*(\d+):(\d\d):(\d\d)[,.](\d{3})")


def read_cues(path, seconds):
    raw = open(path, "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("cp1252", errors="replace")
    cues = []
    for block in re.split(r"\n\s*\n", text.replace("\r", "")):
        lines = block.strip().split("\n")
        for i, line in enumerate(lines):
            m = TIME.search(line)
            if m:
                g = [int(x) for x in m.groups()]
                start = g[0] * 3600 + g[1] * 60 + g[2] + g[3] / 1000
                end = g[4] * 3600 + g[5] * 60 + g[6] + g[7] / 1000
                words = " ".join(lines[i + 1:])
                words = re.sub(r"<[^>]*>|\{[^}]*\}", "", words).replace("-", " ").strip()
                if words and start < seconds:
                    cues.append((start, end, words))
                break
    return cues


def speak(voice, words, scratch):
    out = os.path.join(scratch, "say.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-s", "170", "-w", out, words], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with wave.open(out) as w:
        assert w.getframerate() == RATE
        return np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(np.float64)


def voice_track(voice, cues, seconds, scratch, rng):
    track = np.zeros(int(seconds * RATE))
    starts = [c[0] for c in cues]
    for i, (start, end, words) in enumerate(cues):
        said = speak(voice, words, scratch)
        at = int((start + 0.15) * RATE)
        limit = int((starts[i + 1] + 0.1) * RATE) if i + 1 < len(cues) else len(track)
        piece = said[: max(0, min(len(said), limit - at, len(track) - at))]
        track[at: at + len(piece)] += piece
        # Now and then, a word that no cue covers in a long gap.
        if i + 1 < len(cues) and starts[i + 1] - end > 4 and rng.random() < 0.4:
            word = speak(voice, rng.choice(EXTRA_WORDS[voice]), scratch)
            at = int((end + 1.5) * RATE)
            piece = word[: max(0, min(len(word), len(track) - at))]
            track[at: at + len(piece)] += piece
    return track


def frame_starts(samples):
    """The first sample of every 10 ms frame (220.5 samples at espeak-ng's rate)."""
    n = int(np.ceil(samples * 100 / RATE))
    return np.round(np.arange(n) * RATE / 100).astype(np.int64)


def truth_frames(track):
    starts = frame_starts(len(track))
    sums = np.add.reduceat(track ** 2, starts)
    counts = np.diff(np.append(starts, len(track)))
    rms = np.sqrt(sums / counts)
    loud = np.percentile(rms[rms > 0], 90) if (rms > 0).any() else 1
    speech = rms > loud * 0.02  # 34 dB below the voice's loud frames
    # Pauses under 200 ms are within one stretch of speech, as a cue covers them.
    out = speech.copy()
    last = -1
    for i in np.flatnonzero(speech):
        if 0 <= last < i - 1 and i - last <= 20:
            out[last + 1: i] = True
        last = i
    return out


def pink(n, rng):
    white = rng.standard_normal(n)
    spectrum = np.fft.rfft(white)
    f = np.fft.rfftfreq(n, 1 / RATE)
    spectrum[1:] /= np.sqrt(f[1:])
    spectrum[0] = 0
    noise = np.fft.irfft(spectrum, n)
    return noise / noise.std()


def music(n, rng):
    """Chords held for two bars, plucked notes on every beat, a kick and a hi-hat."""
    t = np.arange(n) / RATE
    out = np.zeros(n)
    beat = 0.5
    roots = [110.0, 98.0, 130.8, 87.3]
    for bar in range(int(n / RATE / (8 * beat)) + 1):
        root = roots[bar % 4]
        s, e = int(bar * 8 * beat * RATE), min(n, int((bar + 1) * 8 * beat * RATE))
        if s >= n:
            break
        seg = t[s:e]
        for ratio in (1, 1.26, 1.5, 2):
            for h in range(1, 6):
                out[s:e] += np.sin(2 * np.pi * root * ratio * h * seg) / h ** 1.5 * 0.3
        for k in range(8):
            b = s + int(k * beat * RATE)
            if b >= n:
                break
            m = min(n, b + int(0.4 * RATE))
            tt = t[b:m] - t[b]
            note = root * 2 * [1, 1.26, 1.5, 2, 1.5, 1.26, 1, 1.12][k]
            out[b:m] += np.sin(2 * np.pi * note * tt) * np.exp(-tt * 6) * 0.8
            kick = min(n, b + int(0.12 * RATE))
            tk = t[b:kick] - t[b]
            out[b:kick] += np.sin(2 * np.pi * (60 + 80 * np.exp(-tk * 30)) * tk) * np.exp(-tk * 25)
            h = b + int(beat / 2 * RATE)
            if h < n:
                he = min(n, h + int(0.04 * RATE))
                out[h:he] += rng.standard_normal(he - h) * np.exp(-(t[h:he] - t[h]) * 80) * 0.3
    return out / out.std()


def write_wav(path, signal):
    peak = np.abs(signal).max()
    if peak > 32000:
        signal = signal * (32000 / peak)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(signal.astype(np.int16).tobytes())


def score(frames, truth):
    n = min(len(frames), len(truth))
    f, t = frames[:n], truth[:n]
    # Frames within 50 ms of a truth edge are not scored: the voice fades in and out.
    edge = np.zeros(n, dtype=bool)
    changes = np.flatnonzero(np.diff(t.astype(np.int8)))
    for c in changes:
        edge[max(0, c - 4): c + 6] = True
    keep = ~edge
    accuracy = (f[keep] == t[keep]).mean()
    hit = f[keep & t].mean()
    false = f[keep & ~t].mean()
    return accuracy, hit, false


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 300
    tool = os.path.join(build, "bench", "speech_frames")
    detectors = [("own", [])] + ([] if os.environ.get("OWN_ONLY") else [(f"webrtc-{k}", [f"--webrtc={k}"]) for k in range(4)])
    rng = np.random.default_rng(1)
    totals = {}
    with tempfile.TemporaryDirectory() as scratch:
        print(f"{'film':4} {'bed':12} " + " ".join(f"{d:>22}" for d, _ in detectors))
        print(f"{'':4} {'':12} " + " ".join(f"{'acc  hit  false':>22}" for _ in detectors))
        for voice, name in FILMS:
            cues = read_cues(os.path.join(CORPUS, name), seconds)
            track = voice_track(voice, cues, seconds, scratch, rng)
            truth = truth_frames(track)
            starts = frame_starts(len(track))
            owner = np.searchsorted(starts, np.arange(len(track)), side="right") - 1
            level = np.sqrt((track[truth[owner]] ** 2).mean())
            n = len(track)
            beds = [("hiss -30 dB", pink(n, rng) * level * 10 ** (-30 / 20)),
                    ("noise -5 dB", pink(n, rng) * level * 10 ** (-5 / 20)),
                    ("music -8 dB", music(n, rng) * level * 10 ** (-8 / 20)),
                    ("music +3 dB", music(n, rng) * level * 10 ** (3 / 20))]
            for bed_name, bed in beds:
                path = os.path.join(scratch, "mix.wav")
                write_wav(path, track + bed)
                row = []
                for detector, args in detectors:
                    out = os.path.join(scratch, "frames.txt")
                    subprocess.run([tool, *args, path, out], check=True, stderr=subprocess.DEVNULL)
                    frames = np.array([c == "1" for c in open(out).read().strip()])
                    s = score(frames, truth)
                    totals.setdefault(detector, []).append(s)
                    row.append(f"{s[0]:.3f} {s[1]:.3f} {s[2]:.3f}")
                print(f"{voice:4} {bed_name:12} " + " ".join(f"{r:>22}" for r in row), flush=True)
    print(f"{'all':4} {'mean':12} " + " ".join(
        f"{' '.join(f'{x:.3f}' for x in np.mean(totals[d], axis=0)):>22}" for d, _ in detectors))


if __name__ == "__main__":
    main()
