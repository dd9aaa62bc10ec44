#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Films of real recorded sound for a correctly timed SubRip file (real_sounds.py): each cue's
words are real recordings, picked and joined to fill the cue from its start plus a lead to its
end less a linger, by two or three speakers a scene, over recorded music whose level changes
scene by scene, a room tone, now and then a crowd's murmur and a reverb, with opening and end
credits over music alone and lines that no cue covers. One film for each timing convention,
and for the "professional" one the same voices as a film with the music as loud as them
throughout, as 5.1 AC3 with the dialogue in the centre, as MP4, and with a dubbed sound track
first (flagged default) and this one second.

  make_real_film.py [--lang es] [--seed N] [--conventions first,professional,loose,early]
                    [--variants loud,ac3,mp4,dubbed] [--cache DIR] [--jobs N] SRT FOLDER

Writes FOLDER/CONVENTION.mkv with FOLDER/CONVENTION.mkv.speech.tsv (where each spoken stretch
of the subtitled voices begins and ends, ms), loud.mkv, ac3.mkv, film.mp4 and dubbed.mkv. The
same SRT, seed and recordings give the same films."""

import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_sounds  # noqa: E402
from real_sounds import RATE  # noqa: E402
from subrip import SubRip  # noqa: E402

FRAME = RATE // 100  # 10 ms
# (first, last) of the lead in seconds: how long after its cue goes up a voice begins.
CONVENTIONS = {
    "first": (0.0, 0.1),  # on the first syllable
    "professional": (0.0, 0.2),
    "loose": (0.0, 0.4),
    "early": (0.1, 0.5),
}
LINGER = (0.05, 2.0)  # how long a cue stays up after the words
# The film's speakers (the first speaks most), and the dub's.
SPEAKERS = {
    "es": ["allison-es", "carlo-it", "june-fr"],
    "fr": ["june-fr", "carlo-it", "allison-en"],
    "en": ["allison-en", "carlo-it", "reader-en", "june-fr"],
}
DUB = {"es": ("ita", ["carlo-it", "june-fr"]), "fr": ("eng", ["allison-en", "carlo-it"]),
       "en": ("spa", ["allison-es", "carlo-it"])}
LANGUAGE = {"es": "spa", "fr": "fre", "en": "eng"}
MUSIC_DB = [None, None, -15, -12, -9, -6, -3, 0, 3]  # against the voices; None: no music
WHISPER_DB, SHOUT_DB, MURMUR_DB = -15, 6, -18
CREDITS_DB = 0  # the music alone, as loud as the voices
BLOCK = 60 * RATE  # samples written at a time


def db(value):
    return 10 ** (value / 20)


def scenes_of(cues):
    """Cue indices a scene: a new one after 10 s without a cue, or 4 s once the scene has
    lasted 40 s."""
    groups = [[0]] if cues else []
    for i in range(1, len(cues)):
        gap = cues[i].start - cues[i - 1].end
        length = cues[i - 1].end - cues[groups[-1][0]].start
        if gap >= 10_000 or (gap >= 4000 and length >= 40_000):
            groups.append([i])
        else:
            groups[-1].append(i)
    return groups


class Pool:
    """A speaker's recordings by length, to pick ones that fit."""

    def __init__(self, clips):
        order = np.argsort([len(c) for c in clips], kind="stable")
        self.clips = [clips[i] for i in order]
        self.lengths = np.array([len(c) for c in self.clips])

    def fill(self, room, rng):
        """Recordings joined by short pauses to fill room samples: the first starts at 0, the
        last ends within room (cut with a 20 ms fade when nothing fits)."""
        out, left = [], room
        while True:
            fits = int(np.searchsorted(self.lengths, left, side="right"))
            if fits == 0:
                at = int(np.searchsorted(self.lengths, left))
                clip = np.array(self.clips[min(at + rng.randrange(3), len(self.clips) - 1)][:left])
                fade = min(len(clip), RATE // 50)
                clip[len(clip) - fade:] *= np.linspace(1, 0, fade, dtype=np.float32)
                out.append(clip)
                break
            # The longer ones that fit, so that few recordings fill a cue.
            low = int(np.searchsorted(self.lengths, left * 0.4))
            clip = self.clips[rng.randrange(min(low, fits - 1), fits)]
            out.append(clip)
            left -= len(clip)
            pause = rng.randint(RATE * 8 // 100, RATE // 4)
            if left < pause + RATE * 3 // 10:
                break
            out.append(np.zeros(pause, np.float32))
            left -= pause
        return np.concatenate(out)


class Layout:
    """Everything about a film that no timing convention changes, drawn once from the seed."""

    def __init__(self, subtitles, lang, seed, cache):
        self.seed = f"{seed}:{lang}:{len(subtitles.data)}"
        self.rng = random.Random(self.seed)
        rng = self.rng
        self.cues = [c for c in subtitles.cues if not c.advert() and c.spoken()]
        last = max(c.end for c in subtitles.cues)
        self.length = (last + rng.randint(120_000, 180_000)) * RATE // 1000  # end credits
        # Sorted: a set's order changes from run to run, and the murmur draws from the pools.
        self.pools = {n: Pool(real_sounds.voices(cache, n))
                      for n in sorted(set(SPEAKERS[lang] + DUB[lang][1] + ["game"]))}
        self.lang = lang
        self.scenes = []
        for group in scenes_of(self.cues):
            others = SPEAKERS[lang][1:]
            self.scenes.append({
                "cues": group,
                "speakers": [SPEAKERS[lang][0]] + rng.sample(others, rng.choice([1, 2])),
                "music": rng.choice(MUSIC_DB),
                "reverb": None if rng.random() < 0.3 else
                (rng.randint(20, 80), rng.randint(30, 70), rng.randint(20, 100)),
                "murmur": rng.random() < 0.2,
                "ambience": rng.randrange(4) if rng.random() < 0.5 else None,
                "ambience_db": rng.uniform(-30, -22),
            })
        self.lines = []  # per cue: (speaker, second speaker or None, style, lead 0..1, linger)
        for scene in self.scenes:
            for i in scene["cues"]:
                c = self.cues[i]
                text = c.text.split("\n")
                dialogue = len(text) == 2 and all(t.strip().startswith("-") for t in text)
                who = rng.choice(scene["speakers"][:1] * 2 + scene["speakers"][1:])
                other = rng.choice([s for s in scene["speakers"] if s != who]) \
                    if dialogue else None
                shout = 0.25 if "!" in c.text else 0.05
                r = rng.random()
                style = "whisper" if r < 0.07 else ("shout" if r < 0.07 + shout else "normal")
                self.lines.append((who, other, style, rng.random(), rng.uniform(*LINGER)))
        # Unsubtitled lines: a word in some of the silences of 4 s or more between cues.
        self.extras = []
        for a, b in zip(self.cues, self.cues[1:]):
            if b.start - a.end >= 4000 and rng.random() < 0.35:
                self.extras.append(((a.end + b.start) // 2 - 600, rng.random() < 0.5))

    def speech(self, lead, dub=None):
        """(voice track, stretches [(kind, start ms, end ms)]) for leads drawn from lead
        (first, last), seconds; a dub's voices when dub is a list of speakers."""
        voice = np.zeros(self.length, np.float32)
        stretches = []

        def put(at, samples, kind):
            voice[at:at + len(samples)] += samples[:max(0, self.length - at)]
            stretches.append((kind, at * 1000 // RATE, (at + len(samples)) * 1000 // RATE))

        index = 0
        for scene in self.scenes:
            first = self.cues[scene["cues"][0]].start * RATE // 1000
            for i in scene["cues"]:
                c, (who, other, style, u, linger) = self.cues[i], self.lines[index]
                index += 1
                # The same recordings for every convention, other ones for the dub.
                rng = random.Random(f"{self.seed}:{i}:{dub is None}")
                if dub:
                    who, other = (dub[0], dub[1]) if who == SPEAKERS[self.lang][0] else \
                        (dub[1], dub[0])
                    other = other if self.lines[index - 1][1] else None
                    start_ms = c.start + rng.uniform(-0.2, 0.4) * 1000
                else:
                    start_ms = c.start + (lead[0] + u * (lead[1] - lead[0])) * 1000
                end_ms = c.end - linger * 1000
                if i + 1 < len(self.cues):
                    end_ms = min(end_ms, self.cues[i + 1].start - 10)
                if end_ms - start_ms < 300:  # a short cue: the words run nearer its end
                    end_ms = min(c.end - 50, self.cues[i + 1].start - 10
                                 if i + 1 < len(self.cues) else c.end)
                room = int((end_ms - start_ms) * RATE / 1000)
                if room < RATE // 10:
                    continue
                at = int(round(start_ms * RATE / 1000))
                pool = self.pools[who]
                if style == "shout" and room < RATE * 3 // 2 and rng.random() < 0.5:
                    pool = self.pools["game"]
                gain = db(WHISPER_DB) if style == "whisper" else 1.0
                if other:
                    part = room * rng.uniform(0.4, 0.6)
                    pause = RATE // 5
                    one = pool.fill(int(part - pause / 2), rng) * gain
                    two = self.pools[other].fill(int(room - part - pause / 2), rng) * gain
                    put(at, one, "cue")
                    put(at + int(part + pause / 2), two, "cue")
                    continue
                said = pool.fill(room, rng)
                if style == "shout":
                    said = np.tanh(said * 2 * db(SHOUT_DB)) / 2
                put(at, said * gain, "cue")
            # The scene's room: its reverb, from a second before its first cue to the next.
            stop = (self.cues[scene["cues"][-1]].end + 3000) * RATE // 1000
            if scene["reverb"]:
                a, b = max(0, first - RATE), min(self.length, stop)
                voice[a:b] = sox_reverb(voice[a:b], scene["reverb"])
        pool = self.pools["game"]
        for at_ms, game in self.extras:
            rng = random.Random(f"{self.seed}:extra:{at_ms}")
            source = pool if game else self.pools[SPEAKERS[self.lang][0]]
            put(at_ms * RATE // 1000, source.fill(int(1.2 * RATE), rng), "extra")
        stretches.sort(key=lambda s: s[1])
        return voice, stretches

    def music(self, cache):
        """The recorded tracks one after another in a drawn order, and the gain of each 10 ms
        at the scene's level: as loud as the voices in the credits and in the stretches of
        10 s or more without a cue, the scene's own level elsewhere."""
        tracks = real_sounds.music(cache)
        order = list(range(len(tracks)))
        self.rng.shuffle(order)
        playlist, filled = [], 0
        for k in order * 4:
            if filled >= self.length:
                break
            playlist.append(tracks[k])
            filled += len(tracks[k])
        frames = self.length // FRAME + 1
        gains = np.full(frames, db(CREDITS_DB), np.float32)
        for n, scene in enumerate(self.scenes):
            a = max(0, self.cues[scene["cues"][0]].start // 10 - 100)
            b = self.cues[scene["cues"][-1]].end // 10 + 100
            if n + 1 < len(self.scenes):
                following = self.cues[self.scenes[n + 1]["cues"][0]].start // 10 - 100
                b = following if following - b < 1000 else b
            level = scene["music"]
            gains[a:b] = 0 if level is None else db(level)
        gains = np.convolve(gains, np.ones(100) / 100, mode="same").astype(np.float32)
        return playlist, gains

    def bed(self, cache):
        """A room tone of the game's steady sounds in some scenes and a crowd's murmur in
        others: the telephone prompts of every speaker, eight at a time, low."""
        bed = np.zeros(self.length, np.float32)
        rooms = real_sounds.ambience(cache)
        voices = [self.pools[n] for n in self.pools if n != "game"]
        for scene in self.scenes:
            a = max(0, self.cues[scene["cues"][0]].start * RATE // 1000 - RATE)
            b = min(self.length, self.cues[scene["cues"][-1]].end * RATE // 1000 + RATE)
            if scene["ambience"] is not None and rooms:
                loop = rooms[scene["ambience"] % len(rooms)]
                repeated = np.tile(loop, (b - a) // len(loop) + 1)[:b - a]
                bed[a:b] += repeated * db(scene["ambience_db"])
            if scene["murmur"]:
                murmur = np.zeros(b - a, np.float32)
                for _ in range(8):
                    pool = self.rng.choice(voices)
                    at = self.rng.randrange(RATE)
                    while at < b - a:
                        clip = pool.clips[self.rng.randrange(len(pool.clips))]
                        piece = clip[:b - a - at] * db(self.rng.uniform(-6, 0))
                        murmur[at:at + len(piece)] += piece
                        at += len(clip) + self.rng.randrange(RATE // 3)
                level = np.sqrt(np.mean(murmur ** 2)) or 1
                bed[a:b] += murmur * (0.1 * db(MURMUR_DB) / level)
        return bed


def sox_reverb(samples, settings):
    reverberance, damping, room = settings
    raw = ["-t", "raw", "-e", "floating-point", "-b", "32", "-r", str(RATE), "-c", "1"]
    done = subprocess.run(["sox", "-V1", *raw, "-", *raw, "-", "reverb", str(reverberance),
                           str(damping), str(room)], input=samples.tobytes(),
                          capture_output=True, check=True)
    out = np.frombuffer(done.stdout, np.float32)[:len(samples)]
    return np.pad(out, (0, len(samples) - len(out)))


def write_raw(path, array):
    with open(path, "wb") as f:
        for a in range(0, len(array), BLOCK):
            f.write(np.ascontiguousarray(array[a:a + BLOCK], np.float32).tobytes())


def write_music(path, playlist, gains, length):
    """The playlist times the gains (None: as it is), cut to length."""
    with open(path, "wb") as f:
        at = 0
        for track in playlist:
            n = min(len(track), length - at)
            for a in range(0, n, BLOCK):
                block = np.asarray(track[a:min(n, a + BLOCK)], np.float32)
                if gains is not None:
                    frames = (np.arange(at + a, at + a + len(block)) // FRAME)
                    block = block * gains[frames]
                f.write(block.tobytes())
            at += n
            if at >= length:
                break
        f.write(bytes(4 * (length - at)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lang", default="es", choices=sorted(SPEAKERS))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--conventions", default=",".join(CONVENTIONS))
    parser.add_argument("--variants", default="loud,ac3,mp4,dubbed")
    parser.add_argument("--cache", default="build/syncbench/real/sounds")
    parser.add_argument("--jobs", type=int, default=2, help="ffmpeg encoders at a time")
    parser.add_argument("srt")
    parser.add_argument("folder")
    args = parser.parse_args()
    conventions = [c for c in args.conventions.split(",") if c]
    variants = [v for v in args.variants.split(",") if v]
    if variants and "professional" not in conventions:
        sys.exit("make_real_film: the variants are of the professional film")

    began = time.monotonic()
    os.makedirs(args.folder, exist_ok=True)
    layout = Layout(SubRip.read(args.srt), args.lang, args.seed, args.cache)
    seconds = layout.length / RATE

    def raw(name):
        return os.path.join(args.folder, name + ".f32")

    def out(name):
        return os.path.join(args.folder, name)

    video = subprocess.Popen([
        "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
        "color=black:s=320x180:r=24", "-t", f"{seconds:.3f}", "-c:v", "libx264", "-preset",
        "ultrafast", "-tune", "stillimage", "-g", "240", out("black.mkv")])
    playlist, gains = layout.music(args.cache)
    write_music(raw("music"), playlist, gains, layout.length)
    if "loud" in variants:
        write_music(raw("music-flat"), playlist, None, layout.length)
    write_raw(raw("bed"), layout.bed(args.cache))
    tracks = [(c, CONVENTIONS[c], None) for c in conventions]
    if "dubbed" in variants:
        tracks.append(("dub", None, DUB[args.lang][1]))
    for name, lead, dub in tracks:
        voice, stretches = layout.speech(lead, dub)
        write_raw(raw("voice-" + name), voice)
        del voice
        if not dub:
            with open(out(name + ".mkv.speech.tsv"), "w") as tsv:
                tsv.write("kind\tstart_ms\tend_ms\n")
                for kind, a, b in stretches:
                    tsv.write(f"{kind}\t{a}\t{b}\n")
    made = time.monotonic()
    if video.wait():
        sys.exit("make_real_film: ffmpeg failed on the picture")

    def inputs(voice, music):
        f32 = ["-f", "f32le", "-ar", str(RATE), "-ac", "1", "-i"]
        return [*f32, raw(voice), *f32, raw(music), *f32, raw("bed"), "-f", "lavfi", "-i",
                f"anoisesrc=color=pink:amplitude=0.004:sample_rate={RATE}:seed={args.seed}",
                "-i", out("black.mkv")]

    stereo = ("[0:a][1:a][2:a][3:a]amix=inputs=4:normalize=0:duration=first,"
              "aresample=48000,aformat=channel_layouts=stereo[a]")
    surround = ("[1:a][2:a][3:a]amix=inputs=3:normalize=0:duration=first[b];"
                "[0:a][b]amerge=inputs=2,aresample=48000,pan=5.1(side)|FL=0.7*c1|FR=0.7*c1|"
                "FC=c0|LFE=0.3*c1|SL=0.5*c1|SR=0.5*c1[a]")
    aac = ["-c:a", "aac", "-aac_coder", "fast", "-b:a", "128k"]
    ffmpeg = ["ffmpeg", "-nostdin", "-y", "-v", "error"]
    common = ["-map", "4:v", "-map", "[a]", "-c:v", "copy", "-t", f"{seconds:.3f}"]
    first = [[*ffmpeg, *inputs("voice-" + c, "music"), "-filter_complex", stereo, *common, *aac,
              "-metadata:s:a:0", f"language={LANGUAGE[args.lang]}", out(c + ".mkv")]
             for c in conventions]
    if "loud" in variants:
        first.append([*ffmpeg, *inputs("voice-professional", "music-flat"), "-filter_complex",
                      stereo, *common, *aac, out("loud.mkv")])
    if "ac3" in variants:
        first.append([*ffmpeg, *inputs("voice-professional", "music"), "-filter_complex",
                      surround, *common, "-c:a", "ac3", "-b:a", "448k", out("ac3.mkv")])
    second = []
    if "mp4" in variants:
        second.append([*ffmpeg, "-i", out("professional.mkv"), "-c", "copy", "-movflags",
                       "+faststart", out("film.mp4")])
    if "dubbed" in variants:
        second.append([*ffmpeg, *inputs("voice-dub", "music"), "-i", out("professional.mkv"),
                       "-filter_complex", stereo, *common, "-map", "5:a", *aac, "-c:a:1", "copy",
                       "-disposition:a:0", "default", "-disposition:a:1", "0",
                       "-metadata:s:a:0", f"language={DUB[args.lang][0]}",
                       "-metadata:s:a:1", f"language={LANGUAGE[args.lang]}", out("dubbed.mkv")])
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for batch in (first, second):
            for done in pool.map(lambda c: subprocess.run(c).returncode, batch):
                if done:
                    sys.exit("make_real_film: ffmpeg failed on a mix")
    for name in ["music", "music-flat", "bed"] + ["voice-" + t[0] for t in tracks]:
        if os.path.exists(raw(name)):
            os.unlink(raw(name))
    os.unlink(out("black.mkv"))
    done = time.monotonic()
    print(f"{args.folder}: {len(layout.cues)} cues, {len(layout.scenes)} scenes, "
          f"{len(layout.extras)} unsubtitled lines, {seconds / 60:.1f} min; sound "
          f"{made - began:.0f} s, encoding {done - made:.0f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
