#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reading a two-hour film's speech against FFmpeg's own tool decoding its sound once, side by
# side in one run, on every core and on two: the film is MKV with a small black video track and
# AAC stereo at 48 kHz (spoken text over a music bed and noise), made once and kept in the
# cache folder.
#   bench/media/decode_speed.sh [build folder] [minutes]     (defaults: build, 120)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
minutes=${2:-120}
cache=${VARNOLI_BENCH_CACHE:-$build/bench-cache}
mkdir -p "$cache"
film=$cache/film-${minutes}min.mkv
if [ ! -s "$film" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # Three minutes of a voice reading the Spanish film's cues, over music and noise,
    # looped to the film's length.
    sed -n 's/<[^>]*>//g; /-->/d; /^[0-9]*\r\?$/d; p' ../shared/corpus/es-latin1-lf-film.srt |
        iconv -f latin1 -t utf-8 | head -n 400 >"$scratch/text.txt"
    espeak-ng -v es -s 160 -w "$scratch/voice.wav" -f "$scratch/text.txt"
    ffmpeg -v error -y -i "$scratch/voice.wav" \
        -f lavfi -i "sine=f=110:r=48000,volume=0.05" -f lavfi -i "anoisesrc=c=pink:r=48000:a=0.02" \
        -filter_complex "[0]aresample=48000,apad[v];[v][1][2]amix=inputs=3:duration=first:normalize=0,pan=stereo|c0=c0|c1=c0,atrim=0:180[a]" \
        -map "[a]" -c:a pcm_s16le "$scratch/clip.wav"
    ffmpeg -v error -y -stream_loop -1 -i "$scratch/clip.wav" \
        -f lavfi -i "color=black:s=320x180:r=24" -t $((minutes * 60)) \
        -map 1:v -map 0:a -c:v libx264 -preset ultrafast -g 240 -c:a aac -b:a 160k \
        -threads "$(nproc)" -f matroska "$film.part"
    mv "$film.part" "$film"
fi
echo "film: $film, $(du -m "$film" | cut -f1) MB, $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$film") s"

run() { # label, taskset cpus or "", then the two commands
    local label=$1 cpus=$2 pin=()
    [ -n "$cpus" ] && pin=(taskset -c "$cpus")
    hyperfine --warmup 1 --runs 5 --export-json "$cache/times.json" \
        --command-name ffmpeg "${pin[*]} ffmpeg -v error -i '$film' -vn -f null -" \
        --command-name varnoli "${pin[*]} '$build/bench/speech_frames' '$film'" >/dev/null
    local peak
    peak=$("${pin[@]}" /usr/bin/time -f %M "$build/bench/speech_frames" "$film" 2>&1 | tail -n 1)
    /usr/bin/python3 - "$cache/times.json" "$label" "$peak" <<'PY'
import json, sys
times = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
f, v = times["ffmpeg"]["median"], times["varnoli"]["median"]
print(f"{sys.argv[2]}: speech frames {v:.2f} s, ffmpeg -vn -f null {f:.2f} s, ratio {v / f:.2f} "
      f"(at most 1.0); peak memory {int(sys.argv[3]) / 1024:.0f} MB (under 300)")
PY
}
run "all $(nproc) cores" ""
run "2 cores (taskset -c 0,1)" "0,1"
