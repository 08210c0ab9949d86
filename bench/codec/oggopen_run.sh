#!/usr/bin/env bash
# The open of a long chained Ogg file (bench_oggopen: the probe's walk, the player's open after it and the player's
# open of a file not probed, with the time its own walk takes to find the whole length) beside ffprobe on the same
# file. Chains of 20, 37 and 147 links of 15 MB (FLAC of a tone in loud noise) are made in a temporary folder by
# joining copies of two links, each chain removed once measured; from the page cache, and with the file's pages
# dropped before each walk.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
[ -x "$build/bin/bench_oggopen" ] || bash "$top/scripts/build.sh"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=stats.sh
source "$here/stats.sh"
export ZR_AUDIO=${ZR_AUDIO:-null}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# A link: 20 pieces of 15.36 s (whole FLAC blocks) in one stream, 307 s and 15 MB.
for hz in 440 880; do
  ff -f lavfi -i "anoisesrc=seed=$hz:amplitude=0.45:sample_rate=24000:duration=15.36" \
     -f lavfi -i "sine=frequency=$hz:sample_rate=24000:duration=15.36,volume=4" -filter_complex amix=inputs=2:normalize=0 \
     -sample_fmt s16 -c:a flac -compression_level 0 "$work/piece$hz.oga"
  for n in $(seq 20); do echo "file '$work/piece$hz.oga'"; done >"$work/pieces$hz.txt"
  ff -f concat -safe 0 -i "$work/pieces$hz.txt" -c copy "$work/link$hz.oga"
done
echo "## Chained Ogg: the open of a long chain after the probe and without one"
for links in 20 37 147; do
  for n in $(seq "$links"); do echo "$work/link$(((n % 2 + 1) * 440)).oga"; done | xargs cat >"$work/chain.ogg"
  echo "### $links links, $(($(stat -c %s "$work/chain.ogg") / 1000000)) MB"
  echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "from the page cache (the last run, then median (min-max) of the runs):"
  "$build/bin/bench_oggopen" "$work/chain.ogg" 5 | tail -2
  echo "its pages dropped before each walk:"
  "$build/bin/bench_oggopen" "$work/chain.ogg" 3 cold | tail -2
  echo "ffprobe's length: $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/chain.ogg") s"
  TIMEFORMAT=%R
  for run in 1 2 3 4 5; do
    { time ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/chain.ogg" >/dev/null 2>&1; } 2>&1
  done | awk '{ print $1 * 1000 }' | spread | sed 's/^/ffprobe format=duration, the whole process (ms): /'
  rm -f "$work/chain.ogg"
done
