#!/usr/bin/env python3
"""When the picture and the sound move again after a resume, from a screen and monitor recording.

resume.py <recording.nut> <from>
    The recording as pair.py reads it: the middle of the screen as tiny grey pictures (stream 0), the sink's monitor
    as 16-bit PCM (stream 1), both stamped by the wall clock. <from> is the moment of the click or key (seconds since
    the epoch). Prints "picture <s> sound <s>": the first grab after <from> that differs from the one before it, and
    the first loud sample after <from>, each less <from>; -1 for what never came.
"""

import array
import sys

from pair import payload, probe

LOUD = 1000  # a sample over this is sound


def picture_moves(path, base, packets, since):
    data = payload(path, 0)
    size = packets[0][1] if packets else 1
    previous = None
    for index, (pts, _) in enumerate(packets):
        picture = data[index * size:(index + 1) * size]
        if pts * base >= since and previous is not None and picture != previous:
            return pts * base - since
        previous = picture
    return -1


def sound_comes(path, base, channels, rate, packets, since):
    samples = array.array("h", payload(path, 1))
    if sys.byteorder != "little":
        samples.byteswap()
    start = 0
    for pts, size in packets:
        count = size // (2 * channels)
        for i in range(count):
            at = pts * base + i / rate
            if at >= since and abs(samples[(start + i) * channels]) > LOUD:
                return at - since
        start += count
    return -1


def main():
    path, since = sys.argv[1], float(sys.argv[2])
    streams, packets = probe(path)
    audio_base, rate, channels = streams[1]
    moved = picture_moves(path, streams[0][0], packets[0], since)
    heard = sound_comes(path, audio_base, int(channels), int(rate), packets[1], since)
    print(f"picture {moved:.3f} sound {heard:.3f}")


if __name__ == "__main__":
    main()
