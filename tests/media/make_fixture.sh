#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes data/burst.mkv, kept in the repository: 20 s of a quiet gliding tone in stereo AAC at
# 48 kHz with a loud 1 kHz burst from 13.370 s to 13.570 s, beside a tiny black video track
# (so that seeking goes through the video's index, as in a real film).
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -v error -y \
    -f lavfi -i "aevalsrc=0.05*sin(2*PI*(200+20*t)*t)+between(t\,13.37\,13.57)*0.5*sin(2*PI*1000*t)|0.04*sin(2*PI*(300+10*t)*t):s=48000:d=20" \
    -f lavfi -i "color=black:s=16x16:r=5:d=20" \
    -map 1:v -map 0:a -c:v libx264 -preset veryslow -crf 51 -g 25 -c:a aac -b:a 48k \
    -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    data/burst.mkv
