#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole job as one process against copying the file: `varnoli --first-cue ... --output`
# on a generated film of 1,000,000 cues, and `cp FILE OUT && sync OUT`, side by side.
#   bench/whole_job.sh [build folder] [cues]     (defaults: build, 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cues=${2:-1000000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
film=$scratch/film.srt
"$build/bench/make_film" "$cues" "$film"
size=$(stat -c %s "$film")
echo "film: $cues cues, $(wc -l <"$film") lines, $((size / 1000000)) MB"

hyperfine --warmup 1 --runs 7 --export-json "$scratch/times.json" \
    --command-name copy "cp '$film' '$scratch/copy.srt' && sync '$scratch/copy.srt'" \
    --command-name varnoli "'$build/varnoli' --first-cue 00:00:05,120 --output '$scratch/out.srt' '$film'"
/usr/bin/time -f %M "$build/varnoli" --first-cue 00:00:05,120 --output "$scratch/out.srt" "$film" \
    2>"$scratch/peak"
python3 - "$scratch/times.json" "$(tail -n 1 "$scratch/peak")" "$size" <<'PY'
import json, sys
times = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
peak, size = int(sys.argv[2]) * 1024, int(sys.argv[3])
print(f"time: varnoli {times['varnoli']:.3f} s, copy {times['copy']:.3f} s, "
      f"ratio {times['varnoli'] / times['copy']:.2f} (at most 3)")
print(f"peak memory: {peak / 1e6:.0f} MB, {peak / size:.2f} times the file (at most 2.5)")
PY
