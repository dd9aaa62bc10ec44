#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 30 s clip for tests, made in a second or two: six Spanish cues spoken by espeak-ng over
# music and noise, a 200 ms beep of 1 kHz at 1.000 s, and the subtitles that time them.
#   bench/sync/make_clip.sh FOLDER [EXTENSION...]     (default extension: mkv)
# writes FOLDER/clip.srt (UTF-8, correctly timed) and, for each extension, FOLDER/clip.EXT
# (mkv/mp4: black video + AAC stereo 48 kHz; wav, flac, mp3, ...: the sound alone) with
# FOLDER/clip.EXT.speech.tsv, where the beep and each spoken stretch begin and end (ms).
# Needs python3, espeak-ng, sox and ffmpeg.
set -euo pipefail
folder=${1:?usage: make_clip.sh FOLDER [EXTENSION...]}
shift
[ $# -gt 0 ] || set -- mkv
mkdir -p "$folder"
cat >"$folder/clip.srt" <<'SRT'
1
00:00:03,000 --> 00:00:05,500
¿Dónde estabas anoche?

2
00:00:06,200 --> 00:00:08,400
En casa de mi hermana.

3
00:00:10,000 --> 00:00:13,000
<i>No te creo.</i>
Nadie te vio allí.

4
00:00:16,500 --> 00:00:18,800
- Pregúntale a ella.
- Lo haré.

5
00:00:21,000 --> 00:00:23,600
¡Vete de aquí ahora mismo!

6
00:00:25,000 --> 00:00:27,000
Buenas noches.
SRT
for extension in "$@"; do
    python3 "$(dirname "$0")/make_film.py" --voice es --tail 3 --music=-14 --beep 1000 \
        "$folder/clip.srt" "$folder/clip.$extension" 2>/dev/null
done
