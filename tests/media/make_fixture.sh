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
#   priming.mp4      3 s of mono AAC at 48 kHz, the burst from 1.5 s; the encoder's 1,024 samples
#                    of priming stamped before 0 and dropped by the edit list
#   priming.mkv      the same packets in Matroska, whose muxer moved them to start at 0 and
#                    says nothing of the priming
#   priming_opus.mkv the same sound in Opus, whose 312 samples of pre-skip are stamped before 0
#   tracks.mkv       three minutes of espeak-ng's voice in two Opus tracks: the first (the
#                    default, "spa") in another film's rhythm, the second ("eng") where the
#                    cues of tracks.srt show
#   syllables.mkv    150 s of a tone in bursts as a voice's syllables come over a hiss, mono
#                    AAC at 44.1 kHz (the resampler's phase differs at each range's edge), a
#                    keyframe of the picture every 10 s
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

ffmpeg -v error -y \
    -f lavfi -i "aevalsrc=0.3*sin(2*PI*220*t)*gt(sin(2*PI*3*t+sin(t))\,0.2)+0.02*random(0):s=44100:d=150" \
    -f lavfi -i "color=black:s=16x16:r=5:d=150" \
    -map 1:v -map 0:a -c:v libx264 -preset veryslow -crf 51 -g 50 -c:a aac -b:a 16k \
    "${same[@]}" data/syllables.mkv

# The muxer's own delay of 1.4 s comes on top of the offset.
ffmpeg -v error -y \
    -f lavfi -i "color=black:s=16x16:r=2:d=8" \
    -f lavfi -i "aevalsrc=$tone+$(burst 5.25):s=16000:d=8" \
    -map 0:v -map 1:a -c:v libx264 -preset veryslow -crf 51 -g 4 -c:a aac -b:a 24k \
    -output_ts_offset 3599.6 "${same[@]}" data/late_stamps.ts

ffmpeg -v error -y -f lavfi -i "aevalsrc=$tone+$(burst 1.5):s=48000:d=3" -c:a aac -b:a 24k \
    "${same[@]}" data/priming.mp4
ffmpeg -v error -y -i data/priming.mp4 -c copy "${same[@]}" data/priming.mkv
ffmpeg -v error -y -f lavfi -i "aevalsrc=$tone+$(burst 1.5):s=48000:d=3" -c:a libopus -b:a 24k \
    "${same[@]}" data/priming_opus.mkv

# Cues of 0.6-2.2 s, 0.8-5 s apart, from a seed: a film's rhythm of speech.
rhythm() {
    local seed=$1 at=1000 out="" gap length
    while :; do
        seed=$(((seed * 1103515245 + 12345) % 2147483648))
        gap=$((800 + seed % 4200))
        seed=$(((seed * 1103515245 + 12345) % 2147483648))
        length=$((600 + seed % 1600))
        at=$((at + gap))
        [ $((at + length)) -lt "$2" ] || break
        out="$out $at-$((at + length))"
        at=$((at + length))
    done
    echo "$out"
}
clock() {
    printf '%02d:%02d:%02d,%03d' $(($1 / 3600000)) $(($1 / 60000 % 60)) $(($1 / 1000 % 60)) \
        $(($1 % 1000))
}
lines=("¿Dónde estabas anoche?" "En casa de mi hermana." "No te creo." "Pregúntale a ella."
    "¡Vete de aquí ahora mismo!" "Buenas noches." "Mañana salimos temprano."
    "¿Has visto mis llaves?" "Ya es demasiado tarde." "Nadie te vio allí.")
subrip() {
    local cue=1 span
    for span in $1; do
        printf '%d\n%s --> %s\n%s\n\n' $cue "$(clock "${span%-*}")" "$(clock "${span#*-}")" \
            "${lines[$((cue % ${#lines[@]}))]}"
        cue=$((cue + 1))
    done
}
# Spoken by espeak-ng where the cues show (needs python3, espeak-ng and sox); three minutes, as
# a shorter film's match stands too little above chance to be trusted.
film=../../bench/sync/make_film.py
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
subrip "$(rhythm 7 180000)" >data/tracks.srt
subrip "$(rhythm 11 180000)" >"$scratch/other.srt"
python3 "$film" --voice es --tail 2 --music off data/tracks.srt "$scratch/timed.wav" >/dev/null
python3 "$film" --voice es --tail 2 --music off "$scratch/other.srt" "$scratch/other.wav" >/dev/null
ffmpeg -v error -y -i "$scratch/other.wav" -i "$scratch/timed.wav" -map 0:a -map 1:a -ac 1 \
    -ar 8000 -c:a libopus -b:a 6k -metadata:s:a:0 language=spa -metadata:s:a:1 language=eng \
    "${same[@]}" data/tracks.mkv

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
