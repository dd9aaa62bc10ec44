#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the films in data/, kept in the repository:
# - burst.mkv: 20 s of a quiet gliding tone in stereo AAC at 48 kHz with a loud 1 kHz burst
#   from 13.370 s to 13.570 s, beside a tiny black video track (so that seeking goes through
#   the video's index, as in a real film).
# - late.mkv: 4 s of the same sound with its burst from 1.370 s, stamped 100 hours into the
#   film, whose picture starts at 0: a lead of silence that no memory may be spent on.
set -euo pipefail
cd "$(dirname "$0")"
sound="0.05*sin(2*PI*(200+20*t)*t)+between(t\,BURST\,BURST+0.2)*0.5*sin(2*PI*1000*t)|0.04*sin(2*PI*(300+10*t)*t):s=48000"
film() { # output, seconds, burst's start, audio's offset in seconds
    ffmpeg -v error -y \
        -itsoffset "$4" -f lavfi -i "aevalsrc=${sound//BURST/$3}:d=$2" \
        -f lavfi -i "color=black:s=16x16:r=5:d=$(($2 < 20 ? 1 : $2))" \
        -map 1:v -map 0:a -c:v libx264 -preset veryslow -crf 51 -g 25 -c:a aac -b:a 48k \
        -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
        "data/$1"
}
film burst.mkv 20 13.37 0
film late.mkv 4 1.37 360000
