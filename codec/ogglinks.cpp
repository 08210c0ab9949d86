#include "codec/ogglinks.h"

#include "codec/mediainput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace rq {

namespace {
// A page header: the capture pattern, the version (0), the type, the granule position, the serial number, ... and
// last the count of segments, whose table follows.
constexpr char kCapture[] = "OggS";
constexpr int kCaptureSize = 4;
constexpr int kVersion = 4;
constexpr int kType = 5;
constexpr int kGranule = 6;
constexpr int kSerial = 14;
constexpr int kSequence = 18;
constexpr int kHeader = 27;
constexpr unsigned char kBeginsStream = 0x02;
// How much of a stream's first packet says its codec and clock.
constexpr int kIdentification = 48;
// The reads of the walk: each page is looked at in a block already read.
constexpr int kBlock = 1 << 20;
// Past this size a file whose last pages are its first link's, as far on in their numbering as the sizes of its
// first pages say, is taken as one link without a walk through all its pages: a large Ogg file is mostly a film.
constexpr int64_t kMostWalked = int64_t(64) << 20;
// How far into such a file the sizes of the pages are measured, and how far before its end its last pages are read.
constexpr int64_t kMeasured = 1 << 20;
constexpr int64_t kTail = 1 << 20;
// How far the last page's number may lie from where the sizes of the first pages place it.
constexpr double kNumberingSlack = 0.25;
// Pages of a stream that make its measure.
constexpr int kMeasuredPages = 16;
// What one packet holds at most, in granules: a Vorbis packet half its long block, an Opus packet 120 ms at
// 48 kHz, a FLAC packet its largest block, a Theora packet one picture.
constexpr int64_t kMostVorbisBlock = 8192;
constexpr int64_t kMostOpusPacket = 5760;
constexpr int64_t kMostFlacBlock = 65535;
// How long one packet may last at most, microseconds: a picture, or a packet of a codec whose clock the pages do
// not tell.
constexpr int64_t kMostPacket = 10 * AV_TIME_BASE;

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// What the granule positions of one stream count, from its first packet.
struct StreamClock {
    int64_t rate = 0;          // granules a second; 0 when the first packet does not say a clock read here
    int64_t preskip = 0;       // granules before the sound's start (Opus)
    int keyframeShift = -1;    // Theora: granules are a keyframe's number shifted, plus frames since it
    int64_t frameDuration = 1; // Theora: granules (frames) count in rate / frameDuration a second
    int64_t perPacket = 0;     // granules (Theora: frames) one packet adds at most
    int64_t last = -1;         // the last granule position seen, in frames for Theora, held to `most`
    int64_t most = 0;          // the granules all its packets so far could hold
    int64_t pages = 0;         // its pages seen
    int64_t packets = 0;       // its packets ended on them

    static StreamClock of(const unsigned char *p, int size)
    {
        StreamClock clock;
        bool sound = true;
        if (size >= 29 && std::memcmp(p, "\x01vorbis", 7) == 0) {
            clock.rate = le32(p + 12);
            const int longBlock = p[28] >> 4;
            clock.perPacket = (longBlock >= 6 && longBlock <= 13 ? int64_t(1) << longBlock : kMostVorbisBlock) / 2;
        } else if (size >= 12 && std::memcmp(p, "OpusHead", 8) == 0) {
            clock.rate = 48000;
            clock.preskip = p[10] | p[11] << 8;
            clock.perPacket = kMostOpusPacket;
        } else if (size >= 30 && std::memcmp(p, "\x7f" "FLAC", 5) == 0) {
            // The sample rate: 20 bits into the STREAMINFO block that follows the mapping's own header, which
            // starts with the smallest and the largest block size.
            clock.rate = int64_t(p[27]) << 12 | p[28] << 4 | p[29] >> 4;
            const int largest = p[19] << 8 | p[20];
            clock.perPacket = largest > 0 ? largest : kMostFlacBlock;
        } else if (size >= 42 && std::memcmp(p, "\x80theora", 7) == 0) {
            sound = false;
            clock.rate = be32(p + 22);
            clock.frameDuration = be32(p + 26);
            clock.keyframeShift = (p[40] & 0x03) << 3 | p[41] >> 5;
            clock.perPacket = 1;
        }
        // A sound rate no device plays, or pictures that each last longer than a packet may, are the demuxer's
        // to judge, as a codec not read here.
        if (clock.rate <= 0 || clock.frameDuration <= 0
            || (sound ? clock.rate < MediaInput::kLeastSampleRate || clock.rate > MediaInput::kMostSampleRate
                      : av_rescale(clock.frameDuration, AV_TIME_BASE, clock.rate) > kMostPacket))
            clock.rate = 0;
        return clock;
    }

    // A granule position as this stream counts its granules: Theora's in frames.
    int64_t unitsOf(int64_t granule) const
    {
        if (keyframeShift < 0)
            return granule;
        const int shift = std::min(keyframeShift, 62);
        return (granule >> shift) + (granule & ((int64_t(1) << shift) - 1));
    }

    // A page of the stream, with the packets that end on it; granule -1 when none does. A position past what
    // the packets could hold is a false one: the stream then ends at most where this page's packets could take
    // it from the page before.
    void page(int64_t granule, int ended)
    {
        ++pages;
        packets += ended;
        const int64_t added = ended * perPacket;
        most = std::min(most + added, kMostGranules);
        if (granule < 0)
            return;
        const int64_t units = unitsOf(granule);
        last = units <= most ? units : std::min(most, std::max<int64_t>(last, 0) + added);
    }

    // Where the stream's sound or pictures end on its own clock, microseconds; nullopt when not known.
    std::optional<int64_t> end() const
    {
        if (rate <= 0 || last < 0)
            return std::nullopt;
        const int64_t micros = av_rescale(last - preskip, int64_t(AV_TIME_BASE) * frameDuration, rate);
        // av_rescale answers INT64_MIN when the result does not fit.
        return micros == INT64_MIN ? kMostOggLength : std::min(micros, kMostOggLength);
    }

    int64_t origin() const { return rate > 0 ? -av_rescale(preskip, AV_TIME_BASE, rate) : 0; }

private:
    static constexpr int64_t kMostGranules = int64_t(1) << 60;
};

// The input read a block at a time.
class Blocks
{
public:
    explicit Blocks(PacketReader &reader) : m_reader(reader), m_data(kBlock) {}

    // size bytes from byte on, or null when the input ends first.
    const unsigned char *at(int64_t byte, int size)
    {
        if (byte < m_at || byte + size > m_at + m_size) {
            m_at = byte;
            m_size = std::max(0, m_reader.readBytes(byte, m_data.data(), kBlock));
        }
        return byte + size <= m_at + m_size ? m_data.data() + (byte - m_at) : nullptr;
    }

    // The next capture pattern from byte on; -1 when the input ends first.
    int64_t nextCapture(int64_t byte)
    {
        for (;;) {
            const unsigned char *block = at(byte, kCaptureSize);
            if (!block)
                return -1;
            const unsigned char *end = m_data.data() + m_size;
            const unsigned char *found = std::search(block, end, kCapture, kCapture + kCaptureSize);
            if (found != end)
                return byte + (found - block);
            // A pattern cut at the end of the block is found whole in the next.
            byte += (end - block) - (kCaptureSize - 1);
        }
    }

private:
    PacketReader &m_reader;
    std::vector<unsigned char> m_data;
    int64_t m_at = 0;
    int m_size = 0;
};

// One page's header as the walks read it.
struct Page {
    int64_t byte = 0;
    int64_t size = 0;
    int headerSize = 0;
    bool begins = false;
    uint32_t serial = 0;
    uint32_t number = 0;
    int64_t granule = 0;
    int ended = 0; // packets that end on the page
};

// The page at byte, or the next one after damage; nullopt when the input ends first.
std::optional<Page> pageFrom(Blocks &blocks, int64_t at)
{
    while (at >= 0) {
        const unsigned char *page = blocks.at(at, kHeader);
        if (!page)
            return std::nullopt;
        const int segments = page[kHeader - 1];
        if (std::memcmp(page, kCapture, kCaptureSize) != 0 || page[kVersion] != 0
            || !(page = blocks.at(at, kHeader + segments))) {
            at = blocks.nextCapture(at + 1);
            continue;
        }
        Page found;
        found.byte = at;
        found.headerSize = kHeader + segments;
        found.size = found.headerSize;
        for (int i = 0; i < segments; ++i) {
            found.size += page[kHeader + i];
            // A lacing value below 255 ends a packet.
            found.ended += page[kHeader + i] < 255 ? 1 : 0;
        }
        found.begins = page[kType] & kBeginsStream;
        found.serial = le32(page + kSerial);
        found.number = le32(page + kSequence);
        found.granule = int64_t(uint64_t(le32(page + kGranule)) | uint64_t(le32(page + kGranule + 4)) << 32);
        return found;
    }
    return std::nullopt;
}

// Whether the last pages of the input, read from its tail, are those of the first link's streams, numbered as far
// on as the sizes of the pages measured up to measuredTo say; if so, the streams take their last granule positions.
bool endsInFirstLink(Blocks &blocks, int64_t size, int64_t measuredTo, std::map<uint32_t, StreamClock> &streams)
{
    const auto measured = std::max_element(streams.begin(), streams.end(), [](const auto &a, const auto &b) {
        return a.second.pages < b.second.pages;
    });
    if (measured == streams.end() || measured->second.pages < kMeasuredPages)
        return false;
    std::map<uint32_t, Page> last;
    for (std::optional<Page> page = pageFrom(blocks, blocks.nextCapture(size - kTail)); page;
         page = pageFrom(blocks, page->byte + page->size)) {
        if (page->begins || !streams.count(page->serial))
            return false;
        last[page->serial] = *page;
    }
    const auto tail = last.find(measured->first);
    if (tail == last.end())
        return false;
    const double expected = double(measured->second.pages) * double(size) / double(measuredTo);
    if (std::abs(tail->second.number - expected) > kNumberingSlack * expected)
        return false;
    for (const auto &[serial, page] : last)
        if (page.granule >= 0)
            streams[serial].last = streams[serial].unitsOf(page.granule);
    return true;
}

// Ends the link that the streams belong to at end, with its length from them.
OggLink closeLink(int64_t byte, int64_t end, const std::map<uint32_t, StreamClock> &streams)
{
    OggLink link;
    link.byte = byte;
    link.end = end;
    std::optional<int64_t> last;
    int64_t unclockedPackets = 0;
    for (const auto &[serial, clock] : streams) {
        if (clock.rate <= 0) {
            link.clocked = false;
            unclockedPackets = std::max(unclockedPackets, clock.packets);
        }
        const std::optional<int64_t> end = clock.end();
        if (!end)
            continue;
        // The link's sound starts where its earliest stream's does, and ends where the last one ends.
        link.origin = last ? std::min(link.origin, clock.origin()) : clock.origin();
        last = std::max(last.value_or(*end), *end);
    }
    if (last)
        link.length = std::clamp<int64_t>(*last - link.origin, 0, kMostOggLength);
    // What the demuxer may say of a link whose clock is not read here: as long as the streams read here, or as
    // the packets of the others could last.
    const int64_t packets = std::min(unclockedPackets, kMostOggLength / kMostPacket);
    link.mostLength = std::max(link.length, packets * kMostPacket);
    return link;
}
}

std::vector<OggLink> findOggLinks(PacketReader &reader)
{
    std::vector<OggLink> links;
    Blocks blocks(reader);
    const int64_t size = reader.size();
    std::map<uint32_t, StreamClock> streams;
    // Whether the page before began a stream, as at the start of the input.
    bool beginning = true;
    bool measured = false;
    int64_t linkStart = 0;
    for (std::optional<Page> page = pageFrom(blocks, 0); page; page = pageFrom(blocks, page->byte + page->size)) {
        if (page->begins && !beginning) {
            links.push_back(closeLink(linkStart, page->byte, streams));
            streams.clear();
            linkStart = page->byte;
        }
        beginning = page->begins;
        if (page->begins) {
            const int body = int(std::min<int64_t>(page->size - page->headerSize, kIdentification));
            if (const unsigned char *first = blocks.at(page->byte + page->headerSize, body))
                streams[page->serial] = StreamClock::of(first, body);
        } else if (const auto stream = streams.find(page->serial); stream != streams.end()) {
            stream->second.page(page->granule, page->ended);
        }
        if (links.empty() && !measured && size > kMostWalked && page->byte >= kMeasured) {
            measured = true;
            if (endsInFirstLink(blocks, size, page->byte, streams))
                return {closeLink(0, size, streams)};
        }
    }
    links.push_back(closeLink(linkStart, size, streams));
    return links;
}

}
