# SPDX-License-Identifier: GPL-3.0-or-later
"""Real recordings from Debian packages for the real-sound films: the voices of telephone
prompts (asterisk-core-sounds-*-g722), of read English (pocketsphinx-testdata) and of a game's
characters (hedgewars-data), and two games' recorded music (hedgewars-data,
warzone2100-music), each decoded once by ffmpeg to mono 16 kHz and kept in a cache folder."""

import concurrent.futures
import glob
import hashlib
import os
import subprocess

import numpy as np

RATE = 16000
ASTERISK = "/usr/share/asterisk/sounds"
POCKETSPHINX = "/usr/share/pocketsphinx/test/data"
HEDGEWARS = "/usr/share/games/hedgewars/Data"
WARZONE = "/usr/share/games/warzone2100/music"

# name -> (package, files). Each pool is one speaker, but for the game's characters.
VOICES = {
    "allison-en": ("asterisk-core-sounds-en-g722", f"{ASTERISK}/en_US_f_Allison/**/*.g722"),
    "allison-es": ("asterisk-core-sounds-es-g722", f"{ASTERISK}/es_MX_f_Allison/**/*.g722"),
    "june-fr": ("asterisk-core-sounds-fr-g722", f"{ASTERISK}/fr_CA_f_June/**/*.g722"),
    "carlo-it": ("asterisk-core-sounds-it-g722", f"{ASTERISK}/it_IT_m_Carlo/**/*.g722"),
    "reader-en": ("pocketsphinx-testdata", f"{POCKETSPHINX}/**/*.wav"),
    "game": ("hedgewars-data", f"{HEDGEWARS}/Sounds/voices/*/*.ogg"),
}
MUSIC = [("hedgewars-data", f"{HEDGEWARS}/Music/*.ogg"),
         ("warzone2100-music", f"{WARZONE}/albums/*/*.opus")]
# Steady sounds of the game, looped under a scene as its room.
AMBIENCE = [f"{HEDGEWARS}/Sounds/{n}.ogg" for n in ("steam", "plane", "ufo", "bee")]
QUIET = 0.02  # of a recording's peak (-34 dB): where its sound begins and ends


def decode(path):
    """Mono 16 kHz float samples of any file ffmpeg reads; raw G.722 by its extension."""
    form = ["-f", "g722"] if path.endswith(".g722") else []
    done = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", *form, "-i", path, "-ac", "1",
                           "-ar", str(RATE), "-f", "f32le", "-"], capture_output=True, check=True)
    return np.frombuffer(done.stdout, dtype=np.float32)


def trimmed(samples):
    """The samples from the first 5 ms that sounds to the last: a prompt's lead-in of
    silence would move its onset."""
    if not len(samples):
        return samples
    frames = len(samples) // 80
    if frames == 0:
        return samples[:0]
    peak = np.abs(samples[:frames * 80]).reshape(frames, 80).max(axis=1)
    loud = np.flatnonzero(peak > QUIET * peak.max())
    return samples[loud[0] * 80:(loud[-1] + 1) * 80] if len(loud) else samples[:0]


def phrases(samples, pause=0.3):
    """A long reading cut at its pauses of at least `pause` seconds into phrases."""
    frames = len(samples) // 160
    rms = np.sqrt((samples[:frames * 160].reshape(frames, 160) ** 2).mean(axis=1))
    loud = rms > 0.03 * rms.max()
    out, start, quiet = [], None, 0
    for i, on in enumerate(loud):
        if on:
            start = i if start is None else start
            quiet = 0
        elif start is not None:
            quiet += 1
            if quiet * 0.01 >= pause:
                out.append(samples[start * 160:(i - quiet + 1) * 160])
                start = None
    if start is not None:
        out.append(samples[start * 160:])
    return [p for p in out if len(p) >= RATE // 4]


def _files(pattern):
    return sorted(p for p in glob.glob(pattern, recursive=True) if "/silence/" not in p)


def _cached(cache, name, paths, make):
    """make(paths) -> list of arrays, kept as one .npz keyed by the files' names and sizes."""
    key = hashlib.sha256("\n".join(f"{p} {os.path.getsize(p)}" for p in paths).encode())
    path = os.path.join(cache, f"{name}-{key.hexdigest()[:12]}.npz")
    if os.path.exists(path):
        with np.load(path) as kept:
            data, offsets = kept["data"], kept["offsets"]
        return [data[a:b] for a, b in zip(offsets, offsets[1:])]
    clips = make(paths)
    os.makedirs(cache, exist_ok=True)
    offsets = np.cumsum([0] + [len(c) for c in clips])
    data = np.concatenate(clips) if clips else np.zeros(0, np.float32)
    np.savez(path + ".tmp.npz", data=data, offsets=offsets)
    os.replace(path + ".tmp.npz", path)
    return clips


def _decoded(paths, jobs=8):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(decode, paths))


def missing_packages():
    """The packages whose files are not there."""
    wanted = [v for v in VOICES.values()] + MUSIC
    return sorted({package for package, pattern in wanted if not _files(pattern)})


def voices(cache, name):
    """One speaker's recordings, trimmed to their sound, the same level for every speaker."""
    paths = _files(VOICES[name][1])

    def make(paths):
        clips = []
        for samples in _decoded(paths):
            if name == "reader-en" or len(samples) > 6 * RATE:
                clips += [trimmed(p) for p in phrases(samples)]
            else:
                clips.append(trimmed(samples))
        clips = [c for c in clips if len(c) >= RATE // 5]
        level = np.median([np.sqrt(np.mean(c ** 2)) for c in clips])
        return [(c * (0.1 / level)).astype(np.float32) for c in clips]

    return _cached(cache, "voice-" + name, paths, make)


def music(cache):
    """Every recorded track, each at the voices' level (RMS 0.1), read from the cache as it is
    used: five hours of it would not fit in memory three films at a time."""
    paths = [p for _, pattern in MUSIC for p in _files(pattern)]
    folder = os.path.join(cache, "music")
    os.makedirs(folder, exist_ok=True)

    def one(path):
        key = hashlib.sha256(f"{path} {os.path.getsize(path)}".encode()).hexdigest()[:12]
        kept = os.path.join(folder, f"{os.path.basename(path)}-{key}.npy")
        if not os.path.exists(kept):
            t = decode(path)
            t = (t * (0.1 / max(1e-6, np.sqrt(np.mean(t ** 2))))).astype(np.float32)
            np.save(kept + ".tmp.npy", t)
            os.replace(kept + ".tmp.npy", kept)
        return kept

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        kept = list(pool.map(one, paths))
    tracks = [np.load(k, mmap_mode="r") for k in kept]
    return [t for t in tracks if len(t) > 30 * RATE]


def ambience(cache):
    paths = [p for p in AMBIENCE if os.path.exists(p)]

    def make(paths):
        return [(t * (0.1 / max(1e-6, np.sqrt(np.mean(t ** 2))))).astype(np.float32)
                for t in (trimmed(s) for s in _decoded(paths)) if len(t) > RATE // 2]

    return _cached(cache, "ambience", paths, make)
