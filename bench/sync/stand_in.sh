#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stand-ins for the sync command, to prove the bench's scoring:
#   stand_in.sh truth  --sync-to MEDIA (--output OUT | --in-place) FILE
#       writes the truth kept beside FILE (FILE's name with .truth.srt), or refuses (exit 2)
#       when there is none, as for the subtitles of another film: every case should pass.
#   stand_in.sh broken --sync-to MEDIA (--output OUT | --in-place) FILE
#       writes FILE unchanged and never refuses: every case but the advert's should fail.
set -euo pipefail
mode=$1
shift
media='' out='' file=''
while [ $# -gt 0 ]; do
    case $1 in
    --sync-to) media=$2; shift 2 ;;
    --output) out=$2; shift 2 ;;
    --in-place) out=IN_PLACE; shift ;;
    --no-marks) shift ;;
    *) file=$1; shift ;;
    esac
done
if [ -z "$media" ] || [ -z "$out" ] || [ -z "$file" ]; then
    echo "usage: stand_in.sh truth|broken --sync-to MEDIA (--output OUT | --in-place) FILE" >&2
    exit 64
fi
[ "$out" = IN_PLACE ] && out=$file
case $mode in
truth)
    truth=${file%.srt}.truth.srt
    if [ ! -f "$truth" ]; then
        echo "varnoli: no se encontró una coincidencia fiable con $media." >&2
        exit 2
    fi
    [ "$truth" -ef "$out" ] || cp "$truth" "$out"
    ;;
broken)
    [ "$file" -ef "$out" ] || cp "$file" "$out"
    ;;
*)
    echo "stand_in.sh: unknown mode $mode" >&2
    exit 64
    ;;
esac
echo "varnoli: desplazamiento +0,00 s (sustituto)" >&2
