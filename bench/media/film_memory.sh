#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The peak memory (max RSS) and time of reading a film's speech, on every core and on one:
# a two-hour MKV and MP4, each also with a second sound track (every track read, as the sync
# job reads them), and a three-hour M4A (AAC stereo at 48 kHz, a tiny picture but in the M4A,
# whose indexes are what each decode range's open of the file holds), and small files
# whose stamps or headers once cost gigabytes: 20 s of sound stamped 100 hours in, a WebM
# claiming to last 10^12 s, a WAV at 28 Hz (refused). Made once, kept in the cache folder.
#   bench/media/film_memory.sh [build folder]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cache=${VARNOLI_BENCH_CACHE:-$build/bench-cache}
mkdir -p "$cache"
make() { # name, then ffmpeg's arguments
    local name=$1 part="$cache/part.${1##*.}"
    shift
    if [ ! -s "$cache/$name" ]; then
        ffmpeg -v error -y "$@" "$part"
        mv "$part" "$cache/$name"
    fi
}
if [ ! -s "$cache/memory-clip.mkv" ]; then
    # Three minutes of tone, noise and bursts as a voice's syllables come, looped below.
    ffmpeg -v error -y \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*220*t)*gt(sin(2*PI*3*t)\,0.2)+0.02*random(0):s=48000:d=180" \
        -f lavfi -i "color=black:s=64x36:r=24:d=180" \
        -map 1:v -map 0:a -c:v libx264 -preset ultrafast -g 240 -c:a aac -b:a 160k \
        "$cache/memory-clip.part.mkv"
    mv "$cache/memory-clip.part.mkv" "$cache/memory-clip.mkv"
fi
make memory-2h.mkv -stream_loop 40 -i "$cache/memory-clip.mkv" -t 7200 -c copy
make memory-2h.mp4 -stream_loop 40 -i "$cache/memory-clip.mkv" -t 7200 -c copy
# The same sound twice costs a decoder what two tracks do.
make memory-2h-two.mkv -stream_loop 40 -i "$cache/memory-clip.mkv" -t 7200 -map 0:v -map 0:a \
    -map 0:a -c copy
make memory-2h-two.mp4 -stream_loop 40 -i "$cache/memory-clip.mkv" -t 7200 -map 0:v -map 0:a \
    -map 0:a -c copy
make memory-3h.m4a -stream_loop 60 -i "$cache/memory-clip.mkv" -t 10800 -vn -c copy
make memory-late.mp4 -itsoffset 360000 -f lavfi -i "sine=f=440:d=20:r=48000" \
    -f lavfi -i "color=black:s=64x36:r=24:d=20" -map 1:v -map 0:a -c:v libx264 \
    -preset ultrafast -c:a aac
if [ ! -s "$cache/memory-claim.webm" ]; then
    ffmpeg -v error -y -f lavfi -i "sine=f=440:d=20:r=48000" \
        -f lavfi -i "color=black:s=64x36:r=24:d=20" -c:v libvpx -b:v 50k -c:a libopus \
        "$cache/memory-claim.part.webm"
    # The segment's Duration (an 8-byte float of milliseconds) made 10^15.
    /usr/bin/python3 - "$cache/memory-claim.part.webm" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"\x44\x89\x88")
data[at + 3:at + 11] = struct.pack(">d", 1e15)
open(sys.argv[1], "wb").write(data)
PY
    mv "$cache/memory-claim.part.webm" "$cache/memory-claim.webm"
fi
if [ ! -s "$cache/memory-28hz.wav" ]; then
    /usr/bin/python3 - "$cache/memory-28hz.wav" <<'PY'
import struct, sys
rate, count = 28, 28 * 600
data = struct.pack("<%dh" % count, *([1000] * count))
head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt "
head += struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data"
open(sys.argv[1], "wb").write(head + struct.pack("<I", len(data)) + data)
PY
fi
for film in memory-2h.mkv memory-2h.mp4 memory-2h-two.mkv memory-2h-two.mp4 memory-3h.m4a \
    memory-late.mp4 memory-claim.webm memory-28hz.wav; do
    tracks=()
    if [[ $film == *-two.* ]]; then
        tracks=(--every-track)
    fi
    for cpus in "" 0; do
        pin=() where="every core"
        if [ -n "$cpus" ]; then
            pin=(taskset -c "$cpus") where="core $cpus"
        fi
        # A refused file ends speech_frames with status 1, its message the line before.
        result=$("${pin[@]}" /usr/bin/time -f "%M %e" "$build/bench/speech_frames" \
            "${tracks[@]}" "$cache/$film" 2>&1 | grep -v '^Command exited' | tail -n 2 | tr '\n' ' ' || true)
        read -r -a words <<<"$result"
        echo "$film, $where: peak $((words[-2] / 1024)) MB, ${words[-1]} s" \
            "(${words[*]:0:${#words[@]}-2})"
    done
done
