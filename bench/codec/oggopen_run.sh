#!/usr/bin/env bash
# The open of a long chained Ogg file (bench_oggopen: the probe's walk, the player's open after it and the player's
# open of a file not probed, with the time its own walk takes to find the whole length) beside ffprobe on the same
# file, a run of each in turn. Chains of 20, 37 and 147 links of 15 MB (FLAC of a tone in loud noise), and of 20 and
# 166 links of 12 MB (Vorbis of a tone in loud noise at its best quality, each link with a serial number of its own),
# are made in a temporary folder by joining copies of two links, each chain removed once measured; from the page
# cache, and with the file's pages dropped before each walk.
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
noisy() {  # noisy HZ RATE SECONDS: a tone in loud noise
  echo -f lavfi -i "anoisesrc=seed=$1:amplitude=0.45:sample_rate=$2:duration=$3" \
       -f lavfi -i "sine=frequency=$1:sample_rate=$2:duration=$3,volume=4" -filter_complex amix=inputs=2:normalize=0
}
for hz in 440 880; do
  # FLAC: 20 pieces of 15.36 s (whole FLAC blocks) in one stream, 307 s and 15 MB.
  # shellcheck disable=SC2046
  ff $(noisy $hz 24000 15.36) -sample_fmt s16 -c:a flac -compression_level 0 "$work/piece$hz.oga"
  for n in $(seq 20); do echo "file '$work/piece$hz.oga'"; done >"$work/pieces$hz.txt"
  ff -f concat -safe 0 -i "$work/pieces$hz.txt" -c copy "$work/flac$hz.oga"
  # Vorbis: 257 s and 12 MB.
  # shellcheck disable=SC2046
  ff $(noisy $hz 48000 257) -ac 2 -c:a libvorbis -q:a 10 "$work/vorbis$hz.ogg"
done
TIMEFORMAT=%R
echo "## Chained Ogg: the open of a long chain after the probe and without one"
for chain in flac:20 flac:37 flac:147 vorbis:20 vorbis:166; do
  kind=${chain%:*} links=${chain#*:}
  for n in $(seq "$links"); do ls "$work/$kind$(((n % 2 + 1) * 440)).o"*; done | xargs cat >"$work/chain.ogg"
  echo "### $links links of $kind, $(($(stat -c %s "$work/chain.ogg") / 1000000)) MB"
  echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "from the page cache, a run of ours and one of ffprobe in turn (each run, then median (min-max)):"
  : >"$work/runs"
  for run in 1 2 3 4 5; do
    ours=$("$build/bin/bench_oggopen" "$work/chain.ogg" 1 | head -1)
    probe=$({ time ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/chain.ogg" >/dev/null 2>&1; } 2>&1)
    probe=$(awk -v s="$probe" 'BEGIN { print s * 1000 }')
    unprobed=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "unprobed_open_ms") print $(i + 1) }' <<<"$ours")
    echo "$ours ffprobe_ms $probe open_to_ffprobe $(ratio "$unprobed" "$probe")" | tee -a "$work/runs"
  done
  for key in probe_ms open_ms unprobed_open_ms unprobed_open_bytes length_ms ffprobe_ms open_to_ffprobe; do
    awk -v k=$key '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }' "$work/runs" \
      | spread "$([ $key = open_to_ffprobe ] && echo %.3f || echo %.1f)" | sed "s/^/$key /"
  done
  echo "its pages dropped before each walk:"
  "$build/bin/bench_oggopen" "$work/chain.ogg" 3 cold | tail -2
  echo "ffprobe's length: $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/chain.ogg") s"
  rm -f "$work/chain.ogg"
done
