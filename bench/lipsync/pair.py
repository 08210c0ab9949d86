#!/usr/bin/env python3
"""Pairs the flashes of a screen recording with the beeps of its sound, and tabulates the pairs.

pair.py measure <recording.nut> <from> <to>
    The recording holds the middle of the screen as tiny grey pictures (stream 0) and the sink's
    monitor as 16-bit PCM (stream 1), both stamped by the wall clock. Prints one line per flash whose
    onset lies between <from> and <to> (seconds since the epoch):
        flash <onset> <sound minus picture in ms, or "-" when no beep is near>
    one line "beep <onset>" per beep in that stretch, and one line "beeps <count>".
pair.py table <folder>
    Reads <row>.<player>.<run>.pairs files written by "measure" (plus a line "dropped <count>" of the
    pictures the player says it dropped) and prints a Markdown table: sound minus picture, and how far
    the flashes and the beeps lie off their cadence (a flash every 2 s of the clip, at the row's speed).
"""

import array
import bisect
import glob
import os
import statistics
import subprocess
import sys

BRIGHT = 128         # mean grey level of a flash, out of 255
UNSURE = 0.05        # s: a flash whose previous picture is older than this has no usable onset
GAP = 0.1            # s of quiet that end a beep
NEAR = 0.6           # s: the farthest a beep may be from its flash (flashes are at least 1.4 s apart)
OUTLIER = 30         # ms from the row's median


def probe(path):
    """Time bases, sample rate, channels and (pts, size) of each packet, per stream."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "stream=index,time_base,sample_rate,channels",
         "-show_entries", "packet=stream_index,pts,size", "-of", "compact", path],
        check=True, capture_output=True, text=True).stdout
    streams, packets = {}, {0: [], 1: []}
    for line in out.splitlines():
        kind, *fields = line.split("|")
        values = dict(field.split("=", 1) for field in fields)
        if kind == "stream":
            num, den = values["time_base"].split("/")
            streams[int(values["index"])] = (int(num) / int(den), values.get("sample_rate"), values.get("channels"))
        elif kind == "packet" and values["pts"] != "N/A":
            packets[int(values["stream_index"])].append((int(values["pts"]), int(values["size"])))
    return streams, packets


def payload(path, stream):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", f"0:{stream}", "-c", "copy",
                           "-f", "data", "-"], check=True, capture_output=True).stdout


def flashes(path, base, packets):
    """Onsets of the flashes: halfway between the last dark picture and the first bright one."""
    data = payload(path, 0)
    size = packets[0][1] if packets else 1
    if len(data) != size * len(packets):
        sys.exit(f"{path}: {len(data)} bytes of pictures for {len(packets)} packets")
    found, previous, lit = [], None, False
    for index, (pts, _) in enumerate(packets):
        time = pts * base
        picture = data[index * size:(index + 1) * size]
        bright = sum(picture) / size > BRIGHT
        if bright and not lit and previous is not None and time - previous <= UNSURE:
            found.append((time + previous) / 2)
        lit, previous = bright, time
    return found


def beeps(path, base, rate, channels, packets):
    """Onsets of the beeps: the first sample at half the beep's own peak (speed filters soften attacks)."""
    samples = array.array("h", payload(path, 1))
    if sys.byteorder != "little":
        samples.byteswap()
    left = samples[0::channels]
    starts, total = [], 0
    for _, size in packets:
        starts.append(total)
        total += size // (2 * channels)
    if not left:
        return []
    loudest = max(max(left), -min(left))
    if loudest < 1000:
        return []
    # Blocks of a millisecond find the loud stretches without looking at every sample in Python.
    block = max(1, rate // 1000)
    loud = []
    for begin in range(0, len(left), block):
        part = left[begin:begin + block]
        if max(max(part), -min(part)) > loudest // 10:
            loud.append(begin)
    bursts, quiet = [], int(GAP * rate)
    for begin in loud:
        if bursts and begin - bursts[-1][1] <= quiet:
            bursts[-1][1] = begin + block
        else:
            bursts.append([begin, begin + block])
    onsets = []
    for begin, end in bursts:
        part = left[begin:end]
        half = max(max(part), -min(part)) / 2
        first = begin + next(i for i, v in enumerate(part) if abs(v) >= half)
        packet = bisect.bisect_right(starts, first) - 1
        onsets.append(packets[packet][0] * base + (first - starts[packet]) / rate)
    return onsets


def measure(path, start, stop):
    streams, packets = probe(path)
    video_base = streams[0][0]
    audio_base, rate, channels = streams[1]
    seen = [t for t in flashes(path, video_base, packets[0]) if start <= t <= stop]
    heard = beeps(path, audio_base, int(rate), int(channels), packets[1])
    for onset in seen:
        nearest = min(heard, key=lambda beep: abs(beep - onset), default=None)
        if nearest is not None and abs(nearest - onset) <= NEAR:
            print(f"flash {onset:.6f} {1000 * (nearest - onset):.1f}")
        else:
            print(f"flash {onset:.6f} -")
    for onset in heard:
        if start <= onset <= stop:
            print(f"beep {onset:.6f}")
    print(f"beeps {sum(1 for t in heard if start - NEAR <= t <= stop + NEAR)}")


ROWS = [
    ("start", "H.264 + AAC MP4, from the start"),
    ("seek", "H.264 + AAC MP4, after a seek (+10 s)"),
    ("pause", "H.264 + AAC MP4, after a 3 s pause"),
    ("webm", "VP9 + Opus WebM"),
    ("ts", "H.264 + AAC MPEG-TS"),
    ("fast", "speed 140 %"),
    ("slow", "speed 60 %"),
    ("delay", "audio delay +200 ms in the settings"),
    ("late", "control: the MP4 with its beeps 100 ms late"),
]
PLAYERS = ("ours", "mpv")
# Seconds between two flashes of a row, as played.
INTERVALS = {"fast": 2 / 1.4, "slow": 2 / 0.6}


def off_cadence(times, interval):
    """Each time's distance from a cadence of one every interval, less the median of those: the magnitudes, in ms."""
    if not times:
        return []
    off = [t - times[0] - round((t - times[0]) / interval) * interval for t in times]
    middle = statistics.median(off)
    return [1000 * abs(o - middle) for o in off]


def read_runs(folder, row, player):
    """Per run: the offsets of the paired flashes, the number of flashes seen, the pictures dropped, and the median
    distance of the flashes and of the beeps from their cadence."""
    runs = []
    interval = INTERVALS.get(row, 2)
    for name in sorted(glob.glob(os.path.join(folder, f"{row}.{player}.*.pairs"))):
        offsets, seen, dropped, shown, heard = [], 0, "-", [], []
        with open(name) as lines:
            for line in lines:
                fields = line.split()
                if fields and fields[0] == "flash":
                    seen += 1
                    shown.append(float(fields[1]))
                    if fields[2] != "-":
                        offsets.append(float(fields[2]))
                elif fields and fields[0] == "beep":
                    heard.append(float(fields[1]))
                elif fields and fields[0] == "dropped":
                    dropped = fields[1]
        cadence = [statistics.median(off) if off else None
                   for off in (off_cadence(shown, interval), off_cadence(heard, interval))]
        runs.append((offsets, seen, dropped, cadence))
    return runs


def summary(runs):
    medians = [statistics.median(offsets) for offsets, _, _, _ in runs if offsets]
    pooled = [value for offsets, _, _, _ in runs for value in offsets]
    if not pooled:
        return None
    median = statistics.median(pooled)
    flashes = [cadence[0] for _, _, _, cadence in runs if cadence[0] is not None]
    beeps = [cadence[1] for _, _, _, cadence in runs if cadence[1] is not None]
    return {
        "flashes": statistics.median(flashes) if flashes else None,
        "beeps": statistics.median(beeps) if beeps else None,
        "median": median,
        "low": min(medians),
        "high": max(medians),
        "runs": len(medians),
        "paired": len(pooled),
        "seen": sum(seen for _, seen, _, _ in runs),
        "dropped": " ".join(dropped for _, _, dropped, _ in runs),
        "outliers": [value for value in pooled if abs(value - median) > OUTLIER],
    }


def cell(figures):
    if figures is None:
        return "no pairs"
    if figures["runs"] > 1:
        return f"{figures['median']:+.0f} ({figures['low']:+.0f} to {figures['high']:+.0f})"
    return f"{figures['median']:+.0f}"


def cadence(figures):
    if figures is None:
        return "-"
    return "/".join("-" if figures[key] is None else f"{figures[key]:.0f}" for key in ("flashes", "beeps"))


def table(folder):
    print("| sound minus picture, ms: median of all pairs (run medians) | ours | mpv | ours − mpv "
          "| paired / flashes seen: ours, mpv | outliers (> 30 ms from the median): ours, mpv "
          "| off cadence, ms, flashes/beeps (median of the runs' medians): ours; mpv "
          "| pictures dropped in each run: ours; mpv |")
    print("|---|---|---|---|---|---|---|---|")
    found = {}
    for row, title in ROWS:
        figures = {player: summary(read_runs(folder, row, player)) for player in PLAYERS}
        if all(f is None for f in figures.values()) and not glob.glob(os.path.join(folder, f"{row}.*.pairs")):
            continue
        found[row] = figures
        ours, mpv = figures["ours"], figures["mpv"]
        difference = f"{ours['median'] - mpv['median']:+.0f}" if ours and mpv else "-"
        counts = ", ".join(f"{f['paired']}/{f['seen']}" if f else "0" for f in (ours, mpv))
        strays = ", ".join(" ".join(f"{v:+.0f}" for v in f["outliers"]) or "none" if f else "-" for f in (ours, mpv))
        drops = "; ".join(f["dropped"] if f else "-" for f in (ours, mpv))
        cadences = "; ".join(cadence(f) for f in (ours, mpv))
        print(f"| {title} | {cell(ours)} | {cell(mpv)} | {difference} | {counts} | {strays} | {cadences} | {drops} |")
    print()
    checks = [("late", "the method: the late control minus the plain clip", 100, 15),
              ("delay", "the delay row minus the plain clip", 200, None)]
    for row, what, expected, tolerance in checks:
        if row not in found or "start" not in found:
            continue
        parts, good = [], True
        for player in PLAYERS:
            a, b = found[row][player], found["start"][player]
            if a is None or b is None:
                parts.append(f"{player} unmeasured")
                good = False
                continue
            shift = a["median"] - b["median"]
            parts.append(f"{player} {shift:+.0f}")
            good = good and (tolerance is None or abs(shift - expected) <= tolerance)
        verdict = "" if tolerance is None else (" (ok)" if good else f" (FAILED: not within {tolerance} ms)")
        print(f"Check, {what} (expected about +{expected} ms): {', '.join(parts)}{verdict}.")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "measure":
        measure(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    elif len(sys.argv) == 3 and sys.argv[1] == "table":
        table(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
