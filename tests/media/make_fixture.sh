#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the films in data/, kept in the repository. Each has a quiet gliding tone in AAC with a
# loud 1 kHz burst, beside a tiny black video track (so that seeking goes through the video's
# index, as in a real film):
#   burst.mkv        20 s in stereo at 48 kHz, the burst from 13.370 s to 13.570 s
#   late_sound.mkv   6 s of picture; the sound (mono, 48 kHz) starts 1.5 s after it and has
#                    its burst 2 s into itself, so a player plays it at 3.5 s
#   late_stamps.ts   8 s whose stamps start at 3,601 s (mono, 16 kHz), the burst 5.25 s in
#   late.mkv         4 s of the sound of burst.mkv with its burst from 1.370 s, stamped 100
#                    hours into the film, whose picture starts at 0: a lead of silence that no
#                    memory may be spent on
set -euo pipefail
cd "$(dirname "$0")"
tone="0.05*sin(2*PI*(200+20*t)*t)"
burst() { echo "between(t\,$1\,$1+0.2)*0.5*sin(2*PI*1000*t)"; }
same=(-map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

ffmpeg -v error -y \
    -f lavfi -i "aevalsrc=$tone+$(burst 13.37)|0.04*sin(2*PI*(300+10*t)*t):s=48000:d=20" \
    -f lavfi -i "color=black:s=16x16:r=5:d=20" \
    -map 1:v -map 0:a -c:v libx264 -preset veryslow -crf 51 -g 25 -c:a aac -b:a 48k \
    "${same[@]}" data/burst.mkv

ffmpeg -v error -y \
    -f lavfi -i "color=black:s=16x16:r=5:d=6" \
    -itsoffset 1.5 -f lavfi -i "aevalsrc=$tone+$(burst 2):s=48000:d=4.5" \
    -map 0:v -map 1:a -c:v libx264 -preset veryslow -crf 51 -g 25 -c:a aac -b:a 32k \
    "${same[@]}" data/late_sound.mkv

ffmpeg -v error -y \
    -itsoffset 360000 -f lavfi -i "aevalsrc=$tone+$(burst 1.37)|0.04*sin(2*PI*(300+10*t)*t):s=48000:d=4" \
    -f lavfi -i "color=black:s=16x16:r=5:d=1" \
    -map 1:v -map 0:a -c:v libx264 -preset veryslow -crf 51 -g 25 -c:a aac -b:a 48k \
    "${same[@]}" data/late.mkv

# The muxer's own delay of 1.4 s comes on top of the offset.
ffmpeg -v error -y \
    -f lavfi -i "color=black:s=16x16:r=2:d=8" \
    -f lavfi -i "aevalsrc=$tone+$(burst 5.25):s=16000:d=8" \
    -map 0:v -map 1:a -c:v libx264 -preset veryslow -crf 51 -g 4 -c:a aac -b:a 24k \
    -output_ts_offset 3599.6 "${same[@]}" data/late_stamps.ts

# The seeds of fuzz/media_fuzz.cpp: a third of a second or so in each container a film or a sound
# comes in, and playlists that name another file.
seeds=../../fuzz/seeds/media_fuzz
mkdir -p "$seeds"
short="aevalsrc=$tone+$(burst 0.1):s=8000:d=0.3"
ffmpeg -v error -y -f lavfi -i "$short" -c:a pcm_s16le "${same[@]}" "$seeds/pcm.wav"
ffmpeg -v error -y -f lavfi -i "$short" -c:a flac -compression_level 12 "${same[@]}" "$seeds/flac.flac"
ffmpeg -v error -y -f lavfi -i "$short" -c:a libopus -b:a 8k "${same[@]}" "$seeds/opus.ogg"
ffmpeg -v error -y -f lavfi -i "$short" -c:a libmp3lame -b:a 8k "${same[@]}" "$seeds/mp3.mp3"
ffmpeg -v error -y -f lavfi -i "$short" -c:a aac -b:a 8k "${same[@]}" "$seeds/aac.m4a"
for container in mkv ts; do
    ffmpeg -v error -y -f lavfi -i "color=black:s=16x16:r=2:d=1" \
        -itsoffset 0.4 -f lavfi -i "$short" \
        -map 0:v -map 1:a -c:v libx264 -preset veryslow -crf 51 -c:a aac -b:a 8k \
        "${same[@]}" "$seeds/late_sound.$container"
done
printf 'ffconcat version 1.0\nfile pcm.wav\n' >"$seeds/ffconcat.mkv"
printf '#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n/dev/zero\n#EXT-X-ENDLIST\n' \
    >"$seeds/hls.mkv"
