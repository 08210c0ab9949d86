#!/usr/bin/env python3
"""A hostile run over the reader of chained Ogg files.

Makes chains of real links (Vorbis by ffmpeg and oggenc, Opus, FLAC, Speex, Theora with and without sound), breaks
them as damaged or hostile files are broken (setup and identification headers that are damaged or lie, absurd rates
and channel counts, granule positions at the extremes, serial numbers used again, pages that begin streams in the
middle of a link, truncations, stray bytes), each changed page's CRC mended unless the case says otherwise, and runs
each file through the driver (oggdriver: probe, open, play, seek, pause, step, close) under a time limit. A case
fails on a crash, a sanitizer report, a time-out, a spin while paused (CPU time past half the wall time), memory
grown past a bound, a close that takes seconds, or a length off from its links' own: where every link, written to a
file of its own, is readable alone (ffmpeg decodes its sound to the end, ffprobe counts its pictures, with those
stored as empty packets), the chain as probed and as opened lasts their sum. At a speed (--speed), each chain is also
played whole from its start, and fails when its end comes before the play has run through its length at that speed,
or when the position leaps further between two reads than the time between them allows.

    run.py --driver build-asan/bin/oggdriver [--cases 400] [--seed 1] [--jobs 4] [--speed 800] [--work DIR]
           [--keep DIR]

The same seed makes the same cases. The exit status is 0 when every case passed.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'fixtures'))
import oggpages  # noqa: E402

# What a case may cost before it is a failure.
MOST_PAUSED_SHARE = 0.5     # CPU seconds per wall second while paused
MOST_GROWTH_MB = 300        # memory grown past what it held before the open
MOST_CLOSE_SECONDS = 5.0
CASE_TIME_LIMIT = 180       # seconds, a run of the driver under the sanitizers on a loaded machine
# Not a failure, but told: a chain of these links, each at most 1.5 s, that plays longer than this.
LONG_SECONDS = 3600
# How far a chain's length may lie from the sum of its links' own, seconds: what a link's packets hold before and
# past the sound its pages state, which a link read alone keeps and the chain drops where its pages tell.
LENGTH_SLACK = 0.1
LENGTH_SLACK_PER_LINK = 0.05
# How much earlier than its length at the speed a whole play may end, and how far the position may move between two
# reads past what the time between them allows, seconds of the medium.
EARLY_SLACK = 0.3
LEAP_SLACK = 0.3
# Sound rates the library plays; a link of another rate is passed over in the chain, and is not judged.
RATES = (1000, 768000)

EXTREMES = [-1, -2, 0, 1, 1 << 62, (1 << 63) - 1, -(1 << 63), 44100 * 6 * 10**12, 1 << 32, (1 << 63) - 2]


def run_tool(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ffmpeg(*args):
    run_tool('ffmpeg', '-nostdin', '-hide_banner', '-loglevel', 'error', '-y', *args)


def make_sources(work):
    """The links cases are made of, each a whole Ogg file, made once into work."""
    sources = {}

    def made(name, make):
        path = os.path.join(work, name)
        if not os.path.exists(path):
            try:
                make(path + '.part')
            except subprocess.CalledProcessError:
                # An encoder this ffmpeg lacks (libtheora, libspeex): the cases do without that link.
                print('hostile_ogg: no %s: its encoder failed' % name, file=sys.stderr)
                return
            os.replace(path + '.part', path)
        sources[name] = path

    def tone(hz, rate, seconds, channels=1):
        return ['-f', 'lavfi', '-i', 'sine=frequency=%d:sample_rate=%d:duration=%s' % (hz, rate, seconds),
                '-ac', str(channels)]

    def wav(hz, rate, seconds, channels):
        path = os.path.join(work, 'a%d-%d-%s-%d.wav' % (hz, rate, seconds, channels))
        if not os.path.exists(path):
            ffmpeg(*tone(hz, rate, seconds, channels), path)
        return path

    made('vorbis.ogg', lambda p: ffmpeg(*tone(440, 44100, 1, 2), '-c:a', 'libvorbis', '-f', 'ogg', p))
    made('vorbis48.ogg', lambda p: ffmpeg(*tone(880, 48000, 0.6), '-c:a', 'libvorbis', '-f', 'ogg', p))
    made('oggenc8ch.ogg', lambda p: run_tool('oggenc', '-Q', '-o', p, wav(660, 11025, 0.3, 8)))
    made('oggenc.ogg', lambda p: run_tool('oggenc', '-Q', '-o', p, wav(1320, 44100, 0.8, 2)))
    made('opus.opus', lambda p: run_tool('opusenc', '--quiet', wav(440, 48000, 0.7, 2), p))
    made('flac.oga', lambda p: run_tool('flac', '-s', '-f', '--ogg', '-o', p, wav(880, 44100, 0.5, 2)))
    made('speex.ogg', lambda p: ffmpeg(*tone(880, 16000, 0.8), '-c:a', 'libspeex', '-f', 'ogg', p))
    made('speex8k.ogg', lambda p: ffmpeg(*tone(440, 8000, 0.5), '-c:a', 'libspeex', '-f', 'ogg', p))
    made('theora.ogg', lambda p: ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=64x48:rate=25:duration=1',
                                        *tone(440, 44100, 1), '-c:v', 'libtheora', '-g', '12', '-c:a', 'libvorbis',
                                        '-f', 'ogg', p))
    made('theoraonly.ogg', lambda p: ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=64x48:rate=25:duration=0.8',
                                            '-c:v', 'libtheora', '-g', '1', '-f', 'ogg', p))
    return sources


# ---- What breaks a link: each takes the link's bytes and a random source, and changes them in place ----

def packet_offset(data, magic):
    at = data.find(magic)
    if at < 0:
        raise LookupError(magic)
    return at


def damage_setup(data, rng):
    setup = packet_offset(data, b'\x05vorbis')
    books = [m.start() for m in re.finditer(b'BCV', data[setup:setup + 65536])]
    at = setup + (rng.choice(books) if books else 12)
    oggpages.change(data, at, bytes(rng.randrange(256) for _ in range(3)))


def vorbis_identification(data, rng):
    ident = packet_offset(data, b'\x01vorbis')
    field = rng.choice([('<I', 12, [0, 1, 2, 100, 999, 1000, 7999, 0x7fffffff, 0xffffffff, 768001]),
                        ('<B', 11, [0, 1, 3, 8, 9, 64, 255]),
                        ('<B', 28, [0x00, 0x66, 0x86, 0xdd, 0xee, 0xff, 0x68]),
                        ('<I', 7, [1, 0xffffffff])])
    fmt, offset, values = field
    oggpages.change(data, ident + offset, struct.pack(fmt, rng.choice(values)))


def opus_head(data, rng):
    head = packet_offset(data, b'OpusHead')
    choice = rng.randrange(4)
    if choice == 0:
        oggpages.change(data, head + 9, bytes([rng.choice([0, 1, 3, 8, 9, 255])]))
    elif choice == 1:
        oggpages.change(data, head + 18, bytes([rng.choice([1, 2, 255])]))
    elif choice == 2:
        oggpages.change(data, head + 10, struct.pack('<H', rng.choice([0xffff, 48000, 0])))
    else:
        oggpages.change(data, head + 12, struct.pack('<I', rng.choice([0, 1, 0xffffffff])))


def flac_streaminfo(data, rng):
    head = packet_offset(data, b'\x7fFLAC')
    choice = rng.randrange(3)
    if choice == 0:
        # Sample rate (20 bits), channels - 1 (3 bits), bits - 1 (5 bits): the rate set, the rest kept.
        rate = rng.choice([0, 1, 2, 999, 0xfffff])
        b = data[head + 29]
        oggpages.change(data, head + 27, bytes([rate >> 12 & 0xff, rate >> 4 & 0xff, (rate & 0xf) << 4 | b & 0xf]))
    elif choice == 1:
        oggpages.change(data, head + 17, struct.pack('>HH', rng.choice([0, 16, 65535]), rng.choice([0, 16, 65535])))
    else:
        oggpages.change(data, head + 29, bytes([data[head + 29] & 0xf0 | rng.randrange(16)]))


def speex_header(data, rng):
    head = packet_offset(data, b'Speex   ')
    offset, values = rng.choice([(36, [0, 1, 2, 999, 0x7fffffff, 0xffffffff]), (48, [0, 2, 255]),
                                 (56, [0, 1, 0x7fffffff]), (64, [0, 1, 1000, 0x7fffffff]), (40, [0, 3, 255])])
    oggpages.change(data, head + offset, struct.pack('<I', rng.choice(values)))


def theora_header(data, rng):
    head = packet_offset(data, b'\x80theora')
    offset, fmt, values = rng.choice([(22, '>I', [0, 1, 0xffffffff]), (26, '>I', [0, 1, 0xffffffff]),
                                      (14, '>I', [0, 1, 0xffffffff]), (10, '>HH', None)])
    if values is None:
        oggpages.change(data, head + offset, struct.pack(fmt, rng.choice([0, 1, 0xffff]), rng.choice([0, 1, 0xffff])))
    else:
        oggpages.change(data, head + offset, struct.pack(fmt, rng.choice(values)))


def granule_extreme(data, rng):
    pages = oggpages.pages(data)
    page = pages[-1] if rng.random() < 0.5 else rng.choice(pages)
    page.set_granule(rng.choice(EXTREMES))


def granules_all(data, rng):
    value = rng.choice(EXTREMES)
    for page in oggpages.pages(data):
        if page.granule > 0:
            page.set_granule(value)


def begins_mid_link(data, rng):
    pages = oggpages.pages(data)
    if len(pages) > 2:
        page = rng.choice(pages[2:])
        page.set(5, '<B', page.flags | oggpages.BEGINS)


def ends_early(data, rng):
    pages = oggpages.pages(data)
    page = rng.choice(pages)
    page.set(5, '<B', page.flags | oggpages.ENDS)


def sequence_numbers(data, rng):
    for page in oggpages.pages(data):
        if rng.random() < 0.3:
            page.set(18, '<I', rng.randrange(1 << 32))


def flip_bytes(data, rng):
    pages = oggpages.pages(data)
    page = rng.choice(pages[1:] or pages)
    for _ in range(rng.randint(1, 8)):
        if page.size > page.body - page.at:
            oggpages.change(data, rng.randrange(page.body, page.at + page.size), bytes([rng.randrange(256)]))


def flip_bytes_unmended(data, rng):
    at = rng.randrange(len(data))
    data[at] ^= 1 << rng.randrange(8)


def drop_page(data, rng):
    pages = oggpages.pages(data)
    if len(pages) > 1:
        page = rng.choice(pages[1:])
        del data[page.at:page.at + page.size]


def duplicate_page(data, rng):
    page = rng.choice(oggpages.pages(data))
    data[page.at:page.at] = data[page.at:page.at + page.size]


def empty_lacing(data, rng):
    """A page's segment table cut to nothing, the bytes of its packets left behind as junk."""
    page = rng.choice(oggpages.pages(data))
    data[page.at + 26] = 0
    page = oggpages.Page(data, page.at)
    page.mend()


def truncate(data, rng):
    del data[rng.randrange(1, len(data)):]


def stray_bytes(data, rng):
    at = rng.randrange(len(data) + 1)
    data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 3000)))


VORBIS = {'vorbis.ogg', 'vorbis48.ogg', 'oggenc8ch.ogg', 'oggenc.ogg', 'theora.ogg'}
BREAKS = {
    'damaged setup': (damage_setup, VORBIS),
    'Vorbis identification': (vorbis_identification, VORBIS),
    'Opus header': (opus_head, {'opus.opus'}),
    'FLAC stream info': (flac_streaminfo, {'flac.oga'}),
    'Speex header': (speex_header, {'speex.ogg', 'speex8k.ogg'}),
    'Theora header': (theora_header, {'theora.ogg', 'theoraonly.ogg'}),
    'granule at an extreme': (granule_extreme, None),
    'every granule the same extreme': (granules_all, None),
    'stream begun mid-link': (begins_mid_link, None),
    'stream ended early': (ends_early, None),
    'sequence numbers': (sequence_numbers, None),
    'packet bytes': (flip_bytes, None),
    'bits flipped, CRC left wrong': (flip_bytes_unmended, None),
    'page dropped': (drop_page, None),
    'page twice': (duplicate_page, None),
    'segment table emptied': (empty_lacing, None),
    'truncated': (truncate, None),
    'stray bytes': (stray_bytes, None),
}


def ffprobe(path, *args):
    """The fields ffprobe shows of each stream of a file, as dictionaries; None when it cannot read the file."""
    done = subprocess.run(['ffprobe', '-v', 'error', *args, '-of', 'default', path], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    if done.returncode != 0:
        return None
    streams = []
    for line in done.stdout.splitlines():
        if line == '[STREAM]':
            streams.append({})
        elif '=' in line and streams:
            key, value = line.split('=', 1)
            streams[-1][key] = value
    return streams


def repeated_pictures(path):
    """The pictures of an Ogg file's Theora stream stored as empty packets: each repeats the picture before, and the
    demuxer passes none of them on."""
    data = bytearray(open(path, 'rb').read())
    pages = oggpages.pages(data)
    serials = {page.serial for page in pages if page.begins and data[page.body:page.body + 7] == b'\x80theora'}
    # The first run of a page that goes on with a packet ends that packet.
    return sum(1 for page in pages if page.serial in serials
               for _, size in page.packets()[1 if page.flags & 1 else 0:] if size == 0)


def link_length(path):
    """The length of an Ogg file read alone, in seconds: the longer of its first sound decoded to the end and of its
    first pictures counted at their rate, those decoded and those repeated; None when ffmpeg cannot read it, or
    plays it at a rate the library would not."""
    streams = ffprobe(path, '-show_entries', 'stream=codec_type,sample_rate')
    if streams is None:
        return None
    sound = next((stream for stream in streams if stream.get('codec_type') == 'audio'), None)
    pictures = any(stream.get('codec_type') == 'video' for stream in streams)
    if sound is None and not pictures:
        return None
    length = 0.0
    if sound is not None:
        if not sound.get('sample_rate', '').isdigit() or not RATES[0] <= int(sound['sample_rate']) <= RATES[1]:
            return None
        # Mono at 8 kHz: the bytes count the seconds, whatever the link's own rate and channels. The decoder keeps
        # what the pages' granule positions would trim, which a lying position would make all of it.
        decoded = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-flags2', '+skip_manual', '-i', path, '-map',
                                  '0:a:0', '-ac', '1', '-ar', '8000', '-f', 's16le', '-'], stdin=subprocess.DEVNULL,
                                 capture_output=True)
        if decoded.returncode != 0:
            return None
        length = len(decoded.stdout) / 16000.0
    if pictures:
        counted = ffprobe(path, '-count_frames', '-select_streams', 'v:0', '-show_entries',
                          'stream=nb_read_frames,r_frame_rate')
        try:
            num, den = (int(n) for n in counted[0]['r_frame_rate'].split('/'))
            length = max(length, (int(counted[0]['nb_read_frames']) + repeated_pictures(path)) * den / num)
        except (TypeError, KeyError, IndexError, ValueError, ZeroDivisionError):
            return None
    return length


def links_length(paths):
    """The sum of the lengths of the links read alone, None when one is not readable alone."""
    lengths = [link_length(path) for path in paths]
    return None if None in lengths else sum(lengths)


def set_serial(data, serial):
    for page in oggpages.pages(data):
        page.set(14, '<I', serial)


def make_case(number, seed, sources, folder):
    """A chain for case `number`, written into folder; its path and what was done to it."""
    rng = random.Random('%d/%d' % (seed, number))
    names = sorted(sources)
    count = rng.choice([2, 2, 3, 3, 4, 5]) if rng.random() > 0.05 else rng.randint(40, 200)
    links = [rng.choice(names) for _ in range(count)]
    datas = [bytearray(open(sources[name], 'rb').read()) for name in links]
    story = ['+'.join(links) if count < 10 else '%d links' % count]
    for _ in range(rng.randint(1, 3)):
        index = rng.randrange(count)
        usable = [name for name, (_, only) in sorted(BREAKS.items()) if only is None or links[index] in only]
        name = rng.choice(usable)
        try:
            BREAKS[name][0](datas[index], rng)
            story.append('%s in link %d' % (name, index + 1))
        except (LookupError, ValueError, IndexError):
            pass
    if rng.random() < 0.15:
        serial = oggpages.pages(bytearray(open(sources[links[0]], 'rb').read()))[0].serial
        for data in datas[1:]:
            set_serial(data, serial)
        story.append('one serial in every link')
    if rng.random() < 0.1:
        value = rng.choice(EXTREMES)
        for data in datas:
            pages = oggpages.pages(data)
            if pages:
                pages[-1].set_granule(value)
        story.append('every link ending at granule %d' % value)
    path = os.path.join(folder, 'case%04d.ogg' % number)
    with open(path, 'wb') as out:
        for data in datas:
            out.write(data)
    links = []
    for index, data in enumerate(datas):
        links.append(os.path.join(folder, 'case%04d.link%d.ogg' % (number, index + 1)))
        with open(links[-1], 'wb') as out:
            out.write(data)
    return path, '; '.join(story), links


def judge(result, stderr, returncode, timed_out, links, expected):
    """The faults seen in a run, empty when it passed; expected: the sum of the lengths of its links read alone, None
    when one is not readable alone."""
    faults = []
    if timed_out:
        faults.append('time-out')
    if 'ERROR: AddressSanitizer' in stderr or 'ERROR: LeakSanitizer' in stderr:
        faults.append('ASan: ' + re.search(r'ERROR: \w+Sanitizer: [^\n]*', stderr).group(0)[:160])
    for report in sorted(set(re.findall(r'runtime error: [^\n]*', stderr)))[:3]:
        faults.append('UBSan: ' + report[:160])
    if not timed_out and returncode != 0 and not faults:
        faults.append('crash: exit status %d' % returncode)
    figures = dict(re.findall(r'(\w+)=(-?[\d.]+)', result))
    if 'paused_cpu' in figures and float(figures['paused_cpu']) > MOST_PAUSED_SHARE * float(figures['paused_wall']):
        faults.append('spin: %s s of CPU in %s s paused' % (figures['paused_cpu'], figures['paused_wall']))
    if 'memory_most' in figures and float(figures['memory_most']) - float(figures['memory_open']) > MOST_GROWTH_MB:
        faults.append('memory: %s MB after %s MB' % (figures['memory_most'], figures['memory_open']))
    if 'close' in figures and float(figures['close']) > MOST_CLOSE_SECONDS:
        faults.append('slow close: %s s' % figures['close'])
    if not timed_out and 'close' not in figures and not faults:
        faults.append('no figures')
    if figures.get('whole_ended') == '0':
        faults.append('no end: not ended after %s s of a whole play at %s %%' % (figures['whole_wall'],
                                                                               figures['speed']))
    elif 'whole_wall' in figures and 'length' in figures:
        played = float(figures['whole_wall']) * float(figures['speed']) / 100
        if played < float(figures['length']) - EARLY_SLACK:
            faults.append('early end: a whole play at %s %% ended after %.3f s of its %s s' % (
                figures['speed'], played, figures['length']))
    if float(figures.get('whole_leap', 0)) > LEAP_SLACK:
        faults.append('leap: the position leapt %s s ahead of the time played' % figures['whole_leap'])
    if expected is not None:
        slack = LENGTH_SLACK + LENGTH_SLACK_PER_LINK * links
        for key, name in (('probe_length', 'probed'), ('length', 'opened')):
            if key in figures and abs(float(figures[key]) - expected) > slack:
                faults.append('length: %s %s s, its links %.3f s' % (name, figures[key], expected))
    return faults, figures


def run_case(driver, path, links, speed):
    expected = links_length(links)
    env = dict(os.environ, ZR_AUDIO='null')
    env.setdefault('ASAN_OPTIONS', 'detect_leaks=1')
    env['UBSAN_OPTIONS'] = 'print_stacktrace=1:halt_on_error=0'
    try:
        done = subprocess.run([driver, path, '1', str(speed)], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=CASE_TIME_LIMIT)
        stderr = done.stderr.decode(errors='replace')
        return judge(done.stdout.decode(errors='replace'), stderr, done.returncode, False, len(links),
                     expected) + (stderr, expected)
    except subprocess.TimeoutExpired as expired:
        stderr = (expired.stderr or b'').decode(errors='replace')
        return judge((expired.stdout or b'').decode(errors='replace'), stderr, -1, True, len(links),
                     expected) + (stderr, expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--driver', required=True, help='the oggdriver executable, best from the sanitizer build')
    parser.add_argument('--cases', type=int, default=400)
    parser.add_argument('--first', type=int, default=0, help='the number of the first case')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--jobs', type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument('--speed', type=int, default=100, help='percent; other than 100, each chain is also played '
                        'whole at it')
    parser.add_argument('--work', help='where the source links are kept between runs (default: a temporary folder)')
    parser.add_argument('--keep', help='a folder to copy the files of failed cases to, with their reports')
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix='hostile_ogg.')
    try:
        work = args.work or os.path.join(scratch, 'sources')
        os.makedirs(work, exist_ok=True)
        sources = make_sources(work)
        cases = [make_case(n, args.seed, sources, scratch) for n in range(args.first, args.first + args.cases)]
        failed, totals, long, measured, measured_early = 0, {}, [], 0, 0
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            runs = pool.map(lambda case: run_case(args.driver, case[0], case[2], args.speed), cases)
            for (path, story, _), (faults, figures, stderr, expected) in zip(cases, runs):
                kinds = sorted({fault.split(':')[0] for fault in faults})
                for kind in kinds or ['passed']:
                    totals[kind] = totals.get(kind, 0) + 1
                measured += expected is not None
                measured_early += expected is not None and 'early end' in kinds
                line = '%s %s: %s | length %s, probed %s, links %s, highest %s, paused CPU %s s, memory %s -> %s MB' % (
                    os.path.basename(path), 'FAILED' if faults else 'ok', story, figures.get('length', '-'),
                    figures.get('probe_length', '-'), '-' if expected is None else '%.3f' % expected,
                    figures.get('highest', '-'), figures.get('paused_cpu', '-'), figures.get('memory_open', '-'),
                    figures.get('memory_most', '-'))
                print(line + ''.join('\n    ' + fault for fault in faults), flush=True)
                if float(figures.get('length', 0)) > LONG_SECONDS:
                    long.append(os.path.basename(path))
                if faults:
                    failed += 1
                    if args.keep:
                        os.makedirs(args.keep, exist_ok=True)
                        shutil.copy(path, args.keep)
                        with open(os.path.join(args.keep, os.path.basename(path) + '.txt'), 'w') as report:
                            report.write(line + '\n' + '\n'.join(faults) + '\n\n' + stderr)
        print('hostile_ogg: %d cases from seed %d, %d failed; %s; %d with every link readable alone, their length '
              'judged%s; %d played as longer than an hour%s' % (
                  len(cases), args.seed, failed, ', '.join('%s %d' % item for item in sorted(totals.items())), measured,
                  ', %d of them ending early at %d %%' % (measured_early, args.speed) if args.speed != 100 else '',
                  len(long), ' (%s)' % ' '.join(long) if long else ''))
        return 1 if failed else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
