#!/usr/bin/env bash
# Exact seeks in an MPEG-TS whose keyframes are 10 s apart against the same stream copied into Matroska, and in
# an MPEG-PS: the cost of finding the keyframe before the target by bytes, as a ratio to the container with an
# index, in the same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
[ -x "$build/bin/bench_seek" ] || bash "$top/scripts/build.sh"
export ZR_AUDIO=${ZR_AUDIO:-null}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
video="-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=60"
# shellcheck disable=SC2086 # word lists
ff $video -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -f mpegts "$work/keys10s.ts"
ff -i "$work/keys10s.ts" -c copy "$work/keys10s.mkv"
# shellcheck disable=SC2086
ff $video -c:v mpeg2video -b:v 8M -g 250 -sc_threshold 1000000000 -c:a mp2 -f mpeg "$work/keys10s.mpg"
# Targets 1 to 9.6 s past a keyframe: the decoding from the keyframe before is the same in every container.
targets=11,17,25.5,33,39.6,52
echo "## Exact seeks with keyframes 10 s apart"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); clips: 60 s 1920x1080 25 fps, GOP 250; targets $targets s"
"$build/bin/bench_seek" "$targets" "$work/keys10s.mkv" "$work/keys10s.ts" "$work/keys10s.mpg" | tee "$work/out"
awk -F'\t' '{ split($4, m, " "); mean[NR] = m[3] } END { printf "ratio of mean seeks, TS / Matroska: %.2f\n", mean[2] / mean[1] }' "$work/out"

# Stills held 15 s each with a tone, whose pictures the Matroska muxer stores late among the sound of about 49 s:
# there a seek finds the sound of its target by a second seek, where MP4 seeks each stream by itself.
for n in 0 15 30 45; do
  ff -f lavfi -i "color=gray:size=1920x1080,format=yuv420p" -frames:v 1 -c:v rawvideo "$work/still$n.nut"
  printf "file '%s'\nduration 15\n" "$work/still$n.nut"
done >"$work/stills.txt"
ff -f concat -safe 0 -i "$work/stills.txt" -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=60 -fps_mode vfr \
   -c:v libx264 -bf 0 -g 1 -pix_fmt yuv420p -c:a aac "$work/late.mkv"
ff -i "$work/late.mkv" -c copy "$work/late.mp4"
targets=20,37,52
echo "## Exact seeks where the pictures are stored late"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); clips: 60 s 1920x1080 stills 15 s apart; targets $targets s"
"$build/bin/bench_seek" "$targets" "$work/late.mkv" "$work/late.mp4" | tee "$work/out"
awk -F'\t' '{ split($4, m, " "); mean[NR] = m[3] } END { printf "ratio of mean seeks, Matroska / MP4: %.2f\n", mean[1] / mean[2] }' "$work/out"
