#!/usr/bin/env bash
# slowstart_run.sh [share|disk]: the start of Ogg files not walked before on a slow share (bench_slowstart: each read
# of the walk through the pages 250 ms late) or a disk of 1 MiB/s behind a page cache, beside ffprobe's open of the
# same file from the page cache, a run of each in turn: one link of FLAC of 21 MB, two links of 10.5 MB, seven such
# links, and 8,000 links of a second of Opus (all sound alone, so that the open looks for a link of pictures). Made in
# a temporary folder, each removed once measured.
set -euo pipefail
store=${1:-share}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
[ -x "$build/bin/bench_slowstart" ] || bash "$top/scripts/build.sh"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=stats.sh
source "$here/stats.sh"
export ZR_AUDIO=${ZR_AUDIO:-null}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
flac() {  # flac HZ PIECES OUT: pieces of 15.36 s of FLAC of a tone in loud noise in one stream
  ff -f lavfi -i "anoisesrc=seed=$1:amplitude=0.45:sample_rate=24000:duration=15.36" \
     -f lavfi -i "sine=frequency=$1:sample_rate=24000:duration=15.36,volume=4" -filter_complex amix=inputs=2:normalize=0 \
     -sample_fmt s16 -c:a flac -compression_level 0 "$work/piece$1.oga"
  for n in $(seq "$2"); do echo "file '$work/piece$1.oga'"; done >"$work/pieces$1.txt"
  ff -f concat -safe 0 -i "$work/pieces$1.txt" -c copy "$3"
}
flac 440 28 "$work/a.ogg"
flac 440 14 "$work/c.ogg"
flac 880 14 "$work/d.ogg"
ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:a libopus -b:a 40k "$work/second.opus"
TIMEFORMAT=%R
echo "## Ogg files on a slow $store: the open, the start and a close during the open"
for kind in one two seven opus; do
  case $kind in
    one) cat "$work/a.ogg" >"$work/file.ogg" ;;
    two) cat "$work/c.ogg" "$work/d.ogg" >"$work/file.ogg" ;;
    seven) cat "$work/c.ogg" "$work/d.ogg" "$work/c.ogg" "$work/d.ogg" "$work/c.ogg" "$work/d.ogg" "$work/c.ogg" \
             >"$work/file.ogg" ;;
    opus) for n in $(seq 8000); do echo "$work/second.opus"; done | xargs cat >"$work/file.ogg" ;;
  esac
  echo "### $kind: $(($(stat -c %s "$work/file.ogg") / 100000))e5 bytes"
  echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  : >"$work/runs"
  for run in 1 2 3; do
    ours=$("$build/bin/bench_slowstart" "$work/file.ogg" 1 "$store" | head -1)
    probe=$({ time ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/file.ogg" >/dev/null 2>&1; } 2>&1)
    probe=$(awk -v s="$probe" 'BEGIN { print s * 1000 }')
    start=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "start_ms") print $(i + 1) }' <<<"$ours")
    echo "$ours ffprobe_ms $probe start_to_ffprobe $(ratio "$start" "$probe")" | tee -a "$work/runs"
  done
  for key in open_ms start_ms close_ms ffprobe_ms start_to_ffprobe; do
    awk -v k=$key '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }' "$work/runs" \
      | spread "$([ $key = start_to_ffprobe ] && echo %.3f || echo %.1f)" | sed "s/^/$key /"
  done
done
