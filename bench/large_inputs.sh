#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Files far larger than any subtitle file: a 200 MB line, a 10 MB line in the window, a 1 GiB
# line and 1 GiB of nothing but line ends under a limit of 3 GB of address space.
#   bench/large_inputs.sh [build folder]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build}/bench/large_inputs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

line() { # bytes file
    { printf '1\r\n00:00:01,000 --> 00:00:02,000\r\n'; head -c "$1" /dev/zero | tr '\0' 'x'; printf '\r\n'; } >"$2"
}

line 10000000 "$scratch/10MB-line.srt"
line 200000000 "$scratch/200MB-line.srt"
line 1070000000 "$scratch/1GiB-line.srt"
head -c 1073741824 /dev/zero | tr '\0' '\n' >"$scratch/1GiB-of-line-ends.srt"

echo "10 MB line, window:";        "$program" window "$scratch/10MB-line.srt"
echo "200 MB line, load:";         "$program" load "$scratch/200MB-line.srt"
echo "1 GiB line, load:";          "$program" load "$scratch/1GiB-line.srt" || true
echo "1 GiB of line ends, load under ulimit -v 3000000:"
(ulimit -v 3000000 && "$program" load "$scratch/1GiB-of-line-ends.srt") || true
echo "1 GiB of line ends, window under ulimit -v 3000000:"
(ulimit -v 3000000 && "$program" window "$scratch/1GiB-of-line-ends.srt") || true
