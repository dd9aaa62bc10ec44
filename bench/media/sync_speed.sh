#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole sync job (--sync-to) against FFmpeg's own tool decoding the film's sound once (its
# first track, and every track), side by side in one run, on every core and on two, with its
# peak memory: the espeak bench's two-hour Spanish film (MKV, AAC stereo at 48 kHz) and its
# subtitle late and at another rate, as MKV and as MP4, with its own track alone and with the
# French film's beside it (every track is scored). The MP4 and two-track films are made from the
# bench's films once, kept in the cache folder.
#   bench/media/sync_speed.sh [build folder] [syncbench folder]  (defaults: build, build/syncbench)
# VARNOLI_BENCH_PINS lists the core sets to run on ("all" unpinned; default "all 0,1"), so
# that the two-core figure can be taken on cores that no other work uses; VARNOLI_BENCH_RUNS
# the runs of each command (default 3).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=${2:-$build/syncbench}
cache=${VARNOLI_BENCH_CACHE:-$build/bench-cache}
mkdir -p "$cache"
es=$work/films/es.mkv fr=$work/films/fr.mkv subtitle=$work/cases/es/fps-offset.srt
for file in "$es" "$fr" "$subtitle"; do
    if [ ! -s "$file" ]; then
        echo "sync_speed: $file is missing (python3 bench/sync/syncbench.py makes it)" >&2
        exit 1
    fi
done
make() { # name, then ffmpeg's inputs and maps
    local name=$1
    shift
    if [ ! -s "$cache/$name" ]; then
        ffmpeg -nostdin -v error -y "$@" -c copy "$cache/part.${name##*.}"
        mv "$cache/part.${name##*.}" "$cache/$name"
    fi
}
make sync-1.mp4 -i "$es" -map 0
make sync-2.mkv -i "$es" -i "$fr" -map 0:v -map 0:a -map 1:a
make sync-2.mp4 -i "$es" -i "$fr" -map 0:v -map 0:a -map 1:a
out=$(mktemp --suffix=.srt)
trap 'rm -f "$out"' EXIT
printf '%-12s %-6s %8s %10s %10s %11s %11s %9s\n' film cores job "ffmpeg a:0" "ffmpeg a" \
    "job / a:0" "job / a" peak
for film in "$es" "$cache/sync-1.mp4" "$cache/sync-2.mkv" "$cache/sync-2.mp4"; do
    for cpus in ${VARNOLI_BENCH_PINS:-all 0,1}; do
        pin=() cores=$(nproc)
        if [ "$cpus" != all ]; then
            pin=(taskset -c "$cpus") cores=$(taskset -c "$cpus" nproc)
        fi
        job="${pin[*]} '$build/varnoli' --sync-to '$film' --output '$out' '$subtitle'"
        hyperfine -N --warmup 1 --runs "${VARNOLI_BENCH_RUNS:-3}" --export-json "$cache/times.json" \
            --command-name first "${pin[*]} ffmpeg -nostdin -v error -i '$film' -map 0:a:0 -f null -" \
            --command-name every "${pin[*]} ffmpeg -nostdin -v error -i '$film' -map 0:a -f null -" \
            --command-name job "$job" >/dev/null
        peak=$("${pin[@]}" /usr/bin/time -f %M "$build/varnoli" --sync-to "$film" --output "$out" \
            "$subtitle" 2>&1 >/dev/null | tail -n 1)
        /usr/bin/python3 - "$cache/times.json" "${film##*/}" "$cores" "$peak" <<'PY'
import json, sys
times = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
job, first, every = times["job"], times["first"], times["every"]
print(f"{sys.argv[2]:<12} {sys.argv[3]:<6} {job:7.2f}s {first:9.2f}s {every:9.2f}s "
      f"{job / first:11.2f} {job / every:11.2f} {int(sys.argv[4]) / 1024:6.0f} MB")
PY
    done
done
