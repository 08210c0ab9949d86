#include "codec/ogglinks.h"

#include "codec/ffptr.h"
#include "codec/mediainput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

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
constexpr int kChecksum = 22;
constexpr int kHeader = 27;
constexpr unsigned char kContinued = 0x01;
constexpr unsigned char kBeginsStream = 0x02;
constexpr unsigned char kEndsStream = 0x04;
// How much of a stream's first packet says its codec and clock: a Speex header is the longest read.
constexpr int kIdentification = 80;
// The reads of the walk: each page is looked at in a block already read. The first reads are smaller, each twice
// the one before, so that on a slow disk the first pages are told of before a whole block has come.
constexpr int kBlock = 1 << 20;
constexpr int kFirstBlock = 128 << 10;
// Past this size a file whose last pages are its first link's, as far on in their numbering as the sizes of its
// first pages say and further on at each place sampled on the way, is taken as one link without a walk through all
// its pages: a large Ogg file is mostly a film.
constexpr int64_t kMostWalked = int64_t(64) << 20;
// How far into such a file the sizes of the pages are measured, and how far before its end its last pages are read.
constexpr int64_t kMeasured = 1 << 20;
constexpr int64_t kTail = 1 << 20;
// Between the two, pages are sampled at places each a quarter further on than the one before, a block of this size
// read at each, and a page of the measured stream looked for no further on than this.
constexpr double kSampleStep = 1.25;
constexpr int kSampleBlock = 256 << 10;
constexpr int64_t kSampleSpan = 1 << 20;
// How far the last page's number may lie from where the sizes of the first pages place it.
constexpr double kNumberingSlack = 0.25;
// Pages of a stream that make its measure.
constexpr int kMeasuredPages = 16;
// What one packet holds at most, in granules: a Vorbis packet half its long block, an Opus packet 120 ms at
// 48 kHz, a FLAC packet its largest block, a Theora or VP8 packet one picture.
constexpr int64_t kMostVorbisBlock = 8192;
constexpr int64_t kMostOpusPacket = 5760;
constexpr int64_t kMostFlacBlock = 65535;
// What a packet the decoder refuses holds: nothing, though granule positions may count it.
constexpr int64_t kRefused = -1;
// How many pages whose position is false the link being walked may have and still be told of before it is found whole.
constexpr size_t kMostToldFalsePages = 1 << 16;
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

// The page checksum's CRC-32 (polynomial 0x04c11db7, unreflected) from crc on, over size bytes: eight bytes a step,
// by tables of what each byte adds with 0 to 7 bytes after it.
uint32_t crcOf(uint32_t crc, const unsigned char *bytes, int64_t size)
{
    static const std::array<std::array<uint32_t, 256>, 8> tables = [] {
        std::array<std::array<uint32_t, 256>, 8> made{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
            made[0][i] = crc;
        }
        for (size_t k = 1; k < made.size(); ++k)
            for (size_t i = 0; i < 256; ++i)
                made[k][i] = made[k - 1][i] << 8 ^ made[0][made[k - 1][i] >> 24];
        return made;
    }();
    const auto &t = tables;
    int64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const unsigned char *p = bytes + i;
        const uint32_t high = crc ^ be32(p);
        crc = t[7][high >> 24] ^ t[6][high >> 16 & 0xff] ^ t[5][high >> 8 & 0xff] ^ t[4][high & 0xff] ^ t[3][p[4]]
              ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; i < size; ++i)
        crc = crc << 8 ^ t[0][crc >> 24 ^ bytes[i]];
    return crc;
}

// The same over size zeros.
uint32_t crcOfZeros(uint32_t crc, int64_t size)
{
    static constexpr unsigned char kZeros[256] = {};
    for (; size > 0; size -= int64_t(sizeof kZeros))
        crc = crcOf(crc, kZeros, std::min<int64_t>(size, sizeof kZeros));
    return crc;
}

// One page's header as the walks read it.
struct Page {
    int64_t byte = 0;
    int64_t size = 0;
    int headerSize = 0;
    bool begins = false;
    bool continued = false; // its first segments go on with a packet begun on a page before
    uint32_t serial = 0;
    uint32_t number = 0;
    int64_t granule = 0;
    int ended = 0; // packets that end on the page
    int segments = 0;
    std::array<unsigned char, 255> lacing{};
    std::array<unsigned char, kHeader> header{};
};

// Granules an Opus packet holds, from its table of contents; kRefused when the decoder refuses it: no frames, more
// than 120 ms of them, or frames that do not lie in its bytes as the table says (each at most 1275 bytes). head: its
// first bytes; size: all of them. A packet of several streams is told by its table alone (its first stream's frames
// are delimited apart). nullopt when its first bytes are too few to tell.
std::optional<int64_t> opusSamples(const std::vector<unsigned char> &head, int64_t size, bool oneStream)
{
    if (size == 0)
        return 0;
    if (head.empty())
        return std::nullopt;
    // Frames of 10, 20, 40 and 60 ms (SILK), 10 and 20 ms (hybrid), 2.5 to 20 ms (CELT), at 48 kHz.
    static constexpr int kSilk[] = {480, 960, 1920, 2880};
    static constexpr int64_t kMostFrameBytes = 1275;
    const int config = head[0] >> 3;
    const int frame = config < 12 ? kSilk[config & 3] : config < 16 ? 480 << (config & 1) : 120 << (config & 3);
    const int code = head[0] & 3;
    if (code >= 2 && size < 2)
        return kRefused;
    if (code == 3 && head.size() < 2)
        return std::nullopt;
    const int frames = code == 0 ? 1 : code < 3 ? 2 : head[1] & 0x3f;
    const int64_t held = int64_t(frame) * frames;
    if (frames == 0 || held > kMostOpusPacket)
        return kRefused;
    if (!oneStream)
        return held;
    // The sizes coded after the table: read past the packet, the decoder refuses it; past its head, not known.
    size_t at = code == 3 ? 2 : 1;
    bool past = false;
    bool unknown = false;
    const auto byte = [&]() -> int64_t {
        const size_t i = at++;
        past = past || int64_t(i) >= size;
        unknown = unknown || i >= head.size();
        return past || unknown ? 0 : head[i];
    };
    // A frame's size: one byte, or two from 252 on.
    const auto frameSize = [&] {
        const int64_t first = byte();
        return first < 252 ? first : first + 4 * byte();
    };
    const bool variable = code == 2 || (code == 3 && (head[1] & 0x80));
    int64_t padding = 0;
    if (code == 3 && (head[1] & 0x40))
        for (int64_t last = 255; last == 255; padding += last == 255 ? 254 : last)
            last = byte();
    // Of frames of their own sizes, all but the last say theirs; the others share the bytes left.
    int64_t coded = 0;
    for (int i = 0; variable && i < frames - 1; ++i)
        coded += frameSize();
    if (past)
        return kRefused;
    if (unknown)
        return held;
    const int64_t rest = size - int64_t(at) - padding - coded;
    if (rest < 0)
        return kRefused;
    // The decoder holds to the limit each frame but the last of several with sizes of their own.
    if (variable)
        return code == 3 || rest <= kMostFrameBytes ? held : kRefused;
    return rest % frames == 0 && rest / frames <= kMostFrameBytes ? held : kRefused;
}

// The CRC-8 of a FLAC frame header (polynomial 0x07, from 0) over its bytes before its own.
uint8_t flacHeaderCrc(const unsigned char *bytes, size_t size)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = uint8_t(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
    }
    return crc;
}

// Granules a FLAC packet holds: a frame's block size from its header, 0 for a metadata block; kRefused for a frame
// the decoder refuses, whose header's checksum is wrong or whose block is larger than the stream's largest; nullopt
// when the header does not say.
std::optional<int64_t> flacBlock(const std::vector<unsigned char> &p, int64_t largest)
{
    // A frame starts with its sync code, 0xfff8 or 0xfff9.
    if (p.size() < 2 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8)
        return 0;
    if (p.size() < 5)
        return std::nullopt;
    const int code = p[2] >> 4;
    if (code == 0)
        return std::nullopt;
    // The frame's number follows, coded in 1 to 7 bytes as UTF-8 codes them; then a size less one in 8 or 16 bits,
    // and a rate in 8 or 16, where the codes say so; then the checksum.
    int ones = 0;
    while (ones < 8 && (p[4] & (0x80 >> ones)))
        ++ones;
    if (ones == 1 || ones == 8)
        return std::nullopt;
    size_t at = 4 + size_t(ones == 0 ? 1 : ones);
    const size_t sizeBytes = code == 6 ? 1 : code == 7 ? 2 : 0;
    if (p.size() < at + sizeBytes)
        return std::nullopt;
    const int64_t block = code == 1        ? 192
                          : code <= 5      ? 576 << (code - 2)
                          : code >= 8      ? 256 << (code - 8)
                          : sizeBytes == 1 ? p[at] + 1
                                           : (p[at] << 8 | p[at + 1]) + 1;
    const int rateCode = p[2] & 0x0f;
    at += sizeBytes + (rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0);
    if (p.size() <= at)
        return block;
    return flacHeaderCrc(p.data(), at) != p[at] || block > largest ? kRefused : block;
}

// What the granule positions of one stream count, from its first packet, and what its packets hold.
class StreamClock
{
public:
    static StreamClock of(const unsigned char *p, int size)
    {
        StreamClock clock;
        bool sound = true;
        if (size >= 30 && std::memcmp(p, "\x01vorbis", 7) == 0) {
            clock.m_codec = Codec::Vorbis;
            clock.rate = le32(p + 12);
            const int longBlock = p[28] >> 4;
            clock.perPacket = (longBlock >= 6 && longBlock <= 13 ? int64_t(1) << longBlock : kMostVorbisBlock) / 2;
            clock.m_identification.assign(p, p + 30);
        } else if (size >= 12 && std::memcmp(p, "OpusHead", 8) == 0) {
            clock.m_codec = Codec::Opus;
            clock.rate = 48000;
            clock.preskip = p[10] | p[11] << 8;
            clock.perPacket = kMostOpusPacket;
            clock.m_headers = 2;
            // A mapping of several streams codes each packet's first streams apart, their sizes ahead.
            clock.m_oneStream = size < 21 || p[18] == 0 || p[19] == 1;
        } else if (size >= 30 && std::memcmp(p, "\x7f" "FLAC", 5) == 0) {
            clock.m_codec = Codec::Flac;
            // The sample rate: 20 bits into the STREAMINFO block that follows the mapping's own header, which
            // starts with the smallest and the largest block size.
            clock.rate = int64_t(p[27]) << 12 | p[28] << 4 | p[29] >> 4;
            const int largest = p[19] << 8 | p[20];
            clock.perPacket = largest > 0 ? largest : kMostFlacBlock;
        } else if (size >= 72 && std::memcmp(p, "Speex   ", 8) == 0) {
            // Every packet holds as many frames as the header says, each as long as its mode's (narrow, wide or
            // ultra-wide band) frames are; the comment and any extra headers follow the first.
            clock.m_codec = Codec::Speex;
            clock.rate = le32(p + 36);
            const uint32_t mode = le32(p + 40);
            const uint32_t frames = std::max<uint32_t>(le32(p + 64), 1);
            const uint32_t extra = le32(p + 68);
            if (mode <= 2 && frames <= kMostSpeexFrames && extra <= kMostSpeexHeaders) {
                clock.perPacket = int64_t(160 << mode) * frames;
                clock.m_headers = 2 + int(extra);
            } else {
                clock.rate = 0;
            }
        } else if (size >= 42 && std::memcmp(p, "\x80theora", 7) == 0) {
            clock.m_codec = Codec::Theora;
            sound = false;
            clock.rate = be32(p + 22);
            clock.frameDuration = be32(p + 26);
            clock.keyframeShift = (p[40] & 0x03) << 3 | p[41] >> 5;
            clock.perPacket = 1;
        } else if (size >= 26 && std::memcmp(p, "OVP80\x01", 6) == 0) {
            // Pictures at the frame rate the stream header gives, its numerator and denominator 18 bytes in.
            clock.m_codec = Codec::Vp8;
            sound = false;
            clock.rate = be32(p + 18);
            clock.frameDuration = be32(p + 22);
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

    // A page of the stream; body: its packets' bytes, null when the input ends within them. Each packet read
    // whole adds what it holds. A granule position the packets cannot have reached, or one more than a packet or
    // two before where they came, is a false one.
    void page(const Page &page, const unsigned char *body)
    {
        ++pages;
        packets += page.ended;
        if (rate <= 0 || !body)
            return;
        // The demuxer refuses the Opus packets of a page whose position, unsigned, is past 2^62 (-1 too): they
        // give no sound.
        if (m_codec == Codec::Opus && uint64_t(page.granule) > kMostOpusGranule) {
            m_open = false;
            m_told = false;
            m_misplaced = true;
            return;
        }
        // A packet left open on a page before whose continuation was lost is dropped, as the demuxer drops it; one
        // whose start was lost is counted as the longest a packet may be.
        bool orphan = page.continued && !m_open;
        if (!page.continued)
            m_open = false;
        const unsigned char *at = body;
        for (int i = 0; i < page.segments; ++i) {
            const int lace = page.lacing[i];
            if (!m_open && !orphan) {
                m_open = true;
                m_head.clear();
                m_size = 0;
            }
            // The first bytes of a packet tell what it holds; a Vorbis setup header is kept whole for its modes.
            const size_t wanted = m_codec == Codec::Vorbis && m_begun == 2 ? kMostSetup
                                  : m_codec == Codec::Opus                 ? kOpusHead
                                                                           : kPacketHead;
            if (m_open && m_head.size() < wanted)
                m_head.insert(m_head.end(), at, at + std::min<size_t>(lace, wanted - m_head.size()));
            m_size += lace;
            at += lace;
            if (lace == 255)
                continue;
            if (orphan)
                add(std::nullopt);
            else
                ended();
            orphan = m_open = false;
        }
        if (page.granule < 0 || page.ended == 0 || m_sounds == 0) {
            // A page on which a packet of sound ends always says where its sound has come to.
            if (page.ended > 0 && m_sounds > 0)
                tell(page, false);
            return;
        }
        const int64_t units = unitsOf(page.granule);
        // The first position tells where the sound starts, when the packets say exactly what they hold: before
        // zero by an encoder's delay at most.
        if (!m_start)
            m_start = m_least == m_most && units - m_most <= 0 && units - m_most >= -2 * perPacket ? units - m_most
                                                                                                 : 0;
        // The last page may end its sound up to a packet or two before what its packets hold.
        tell(page, units <= *m_start + m_most && units >= *m_start + m_least - 2 * perPacket);
        if (m_told) {
            m_last = units;
            m_heldAtLast = m_held;
        }
    }

    // Whether a last position read from the input's tail is as far on as the size of the input says, from what
    // the packets measured up to measuredTo hold.
    bool reaches(int64_t granule, int64_t size, int64_t measuredTo) const
    {
        const double units = double(unitsOf(granule));
        const double expected = double(m_most) * double(size) / double(measuredTo);
        return rate <= 0 || (units >= expected / kRateSlack && units <= expected * kRateSlack);
    }

    // Ends the stream at a last position read from the input's tail.
    void endAt(int64_t granule)
    {
        m_last = unitsOf(granule);
        m_heldAtLast = m_held;
        m_told = true;
    }

    // Where the stream's sound or pictures end on its own clock, microseconds; nullopt when not known. Past the
    // last position believed, its packets tell.
    std::optional<int64_t> end() const
    {
        if (rate <= 0)
            return std::nullopt;
        return micros(endUnits() - preskip);
    }

    // The pages of its sound whose granule position is false, or none, each as the demuxer is to read it (see
    // OggLink::truePositions).
    const std::vector<OggPageFields> &truePositions() const { return m_truePositions; }

    // Where its sound starts: Speex from its first position, which an encoder's delay puts before zero; the
    // others at zero, their decoders dropping the samples before it.
    int64_t origin() const
    {
        return rate > 0 ? micros((m_codec == Codec::Speex ? m_start.value_or(0) : 0) - preskip) : 0;
    }

    // Whether its first packet is the identification header of a codec read here.
    bool identified() const { return m_codec != Codec::Other; }
    // Whether that codec's packets are pictures, or sound.
    bool givesPictures() const { return m_codec == Codec::Theora || m_codec == Codec::Vp8; }
    bool givesSound() const { return identified() && !givesPictures(); }

    // Whether its last page that ends packets says where its sound ends.
    bool told() const { return m_told; }
    // Whether a page of it that ends packets said no position, or a false one.
    bool misplaced() const { return m_misplaced; }

    int64_t rate = 0;          // granules a second; 0 when the first packet does not say a clock read here
    int64_t pages = 0;         // its pages seen
    int64_t packets = 0;       // its packets ended on them

private:
    enum class Codec { Other, Vorbis, Opus, Flac, Speex, Theora, Vp8 };
    static constexpr int64_t kMostGranules = int64_t(1) << 60;
    static constexpr uint64_t kMostOpusGranule = uint64_t(1) << 62;
    static constexpr uint32_t kMostSpeexFrames = 10;
    static constexpr uint32_t kMostSpeexHeaders = 16;
    // How much of a packet tells what it holds: a FLAC frame header, its checksum last, is 16 bytes at most; an Opus
    // packet's frame sizes follow its table.
    static constexpr size_t kPacketHead = 16;
    static constexpr size_t kOpusHead = 256;
    static constexpr size_t kMostSetup = 1 << 20;
    // How far from what the first pages' packets hold a second the last position of a large input may lie.
    static constexpr double kRateSlack = 4;

    // Where its sound ends, in granules: past the last position believed, what its packets hold.
    int64_t endUnits() const
    {
        return m_last >= 0 ? m_last + (m_held - m_heldAtLast) : m_start.value_or(0) + m_held;
    }

    // Whether the position of the page read last is believed; the sound's page is read at the position its packets
    // hold where not.
    void tell(const Page &page, bool told)
    {
        m_told = told;
        m_misplaced = m_misplaced || !told;
        if (!told && givesSound())
            m_truePositions.push_back(truePosition(page));
    }

    // The page as the demuxer is to read it: at the position its packets hold and, where the demuxer would cut the
    // sound at the end of the stream (Vorbis, Opus), not ending it.
    OggPageFields truePosition(const Page &page) const
    {
        std::array<unsigned char, kHeader> header = page.header;
        if (m_codec == Codec::Vorbis || m_codec == Codec::Opus)
            header[kType] &= ~kEndsStream;
        const uint64_t granule = uint64_t(endUnits());
        for (int i = 0; i < 8; ++i)
            header[size_t(kGranule + i)] = uint8_t(granule >> (8 * i));
        // The checksum is linear: the change's own checksum over the page's size is added to it.
        std::array<unsigned char, kChecksum> change{};
        for (int i = 0; i < kChecksum; ++i)
            change[size_t(i)] = header[size_t(i)] ^ page.header[size_t(i)];
        const uint32_t checksum =
            le32(&header[kChecksum]) ^ crcOfZeros(crcOf(0, change.data(), kChecksum), page.size - kChecksum);
        for (int i = 0; i < 4; ++i)
            header[size_t(kChecksum + i)] = uint8_t(checksum >> (8 * i));
        OggPageFields fields;
        fields.byte = page.byte + kType;
        std::copy(header.begin() + kType, header.end() - 1, fields.bytes.begin());
        return fields;
    }

    // Microseconds of granules, held to the longest link.
    int64_t micros(int64_t units) const
    {
        const int64_t micros = av_rescale(units, int64_t(AV_TIME_BASE) * frameDuration, rate);
        // av_rescale answers INT64_MIN when the result does not fit.
        return micros == INT64_MIN ? kMostOggLength : std::clamp(micros, -kMostOggLength, kMostOggLength);
    }

    // A granule position as this stream counts its granules: Theora's and VP8's in frames.
    int64_t unitsOf(int64_t granule) const
    {
        // VP8's count of frames is the top half; the rest says how far its picture lies from a keyframe.
        if (m_codec == Codec::Vp8)
            return int64_t(uint64_t(granule) >> 32);
        if (keyframeShift < 0)
            return granule;
        const int shift = std::min(keyframeShift, 62);
        return (granule >> shift) + (granule & ((int64_t(1) << shift) - 1));
    }

    // The packet read whole, its first bytes in m_head.
    void ended()
    {
        const int64_t index = m_begun++;
        const std::vector<unsigned char> &p = m_head;
        switch (m_codec) {
        case Codec::Vorbis:
            if (!p.empty() && (p[0] & 1)) {
                if (index == 2 && p.size() < kMostSetup)
                    parseModes();
                return;
            }
            return sound(heldByVorbis());
        case Codec::Opus:
        case Codec::Speex:
            if (index < m_headers)
                return;
            return sound(m_codec == Codec::Opus ? opusSamples(p, m_size, m_oneStream) : perPacket);
        case Codec::Flac:
            if (const std::optional<int64_t> block = flacBlock(p, perPacket); block != 0)
                sound(block);
            return;
        case Codec::Theora:
            // Header packets have the top bit set; an empty packet repeats the picture before.
            if (!p.empty() && (p[0] & 0x80))
                return;
            return sound(1);
        case Codec::Vp8:
            // The stream and comment headers start as the first does; a frame not shown (an alternate reference)
            // counts no picture.
            if (p.size() >= 5 && std::memcmp(p.data(), "OVP80", 5) == 0)
                return;
            return sound(!p.empty() && (p[0] & 0x10) ? 1 : 0);
        case Codec::Other:
            return;
        }
    }

    void sound(std::optional<int64_t> held)
    {
        ++m_sounds;
        add(held);
    }

    // What a packet holds, nullopt when not known: as long as a packet may be at most. One the decoder refuses
    // gives nothing, though the positions may count it as long as that.
    void add(std::optional<int64_t> held)
    {
        const bool refused = held == kRefused;
        m_least = std::min(m_least + (refused ? 0 : held.value_or(0)), kMostGranules);
        m_most = std::min(m_most + (refused ? perPacket : held.value_or(perPacket)), kMostGranules);
        m_held = std::min(m_held + (refused ? 0 : held.value_or(perPacket)), kMostGranules);
    }

    // The Vorbis modes, from the identification and setup headers, with a stand-in for the comments.
    void parseModes()
    {
        static constexpr unsigned char kComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
        std::vector<unsigned char> headers{2, uint8_t(m_identification.size()), uint8_t(sizeof kComment)};
        headers.insert(headers.end(), m_identification.begin(), m_identification.end());
        headers.insert(headers.end(), kComment, kComment + sizeof kComment);
        headers.insert(headers.end(), m_head.begin(), m_head.end());
        m_vorbis.reset(av_vorbis_parse_init(headers.data(), int(headers.size())));
    }

    // A Vorbis packet holds the samples between the middles of its block and the one before; the first block
    // only fills the decoder.
    std::optional<int64_t> heldByVorbis()
    {
        if (!m_vorbis)
            return std::nullopt;
        const int held = m_head.empty() ? 0 : av_vorbis_parse_frame(m_vorbis.get(), m_head.data(), int(m_head.size()));
        if (held < 0)
            return std::nullopt;
        return m_sounds == 0 ? 0 : held;
    }

    int64_t preskip = 0;       // granules before the sound's start (Opus)
    int keyframeShift = -1;    // Theora: granules are a keyframe's number shifted, plus frames since it
    int64_t frameDuration = 1; // Theora, VP8: granules (frames) count in rate / frameDuration a second
    int64_t perPacket = 0;     // granules (pictures: frames) one packet holds at most

    Codec m_codec = Codec::Other;
    int m_headers = 0; // Opus, Speex: the packets before the sound
    bool m_oneStream = true; // Opus: packets of one stream
    std::vector<unsigned char> m_identification;
    VorbisParsePtr m_vorbis;
    // The packet being read, its first bytes and its size so far, and the count of packets begun before it.
    bool m_open = false;
    std::vector<unsigned char> m_head;
    int64_t m_size = 0;
    int64_t m_begun = 0;
    int64_t m_sounds = 0; // packets of sound (pictures) read whole
    // Granules those packets hold, at least and at most: the same when each says what it holds; and what they give
    // the decoder, those it refuses nothing.
    int64_t m_least = 0;
    int64_t m_most = 0;
    int64_t m_held = 0;
    // The granule its sound starts at, from its first position; the last position believed, and m_held then.
    std::optional<int64_t> m_start;
    int64_t m_last = -1;
    int64_t m_heldAtLast = 0;
    bool m_told = true;
    bool m_misplaced = false;
    std::vector<OggPageFields> m_truePositions;
};

// The input read a block at a time, the first reads from `first` bytes on, each twice the one before.
class Blocks
{
public:
    explicit Blocks(const OggBytes &read, int block = kBlock, int first = kBlock)
        : m_read(read), m_data(size_t(block)), m_next(std::min(first, block))
    {
    }

    // size bytes from byte on, or null when the input ends first.
    const unsigned char *at(int64_t byte, int size)
    {
        if (byte < m_at || byte + size > m_at + m_size) {
            m_at = byte;
            m_size = std::max(0, m_read(byte, m_data.data(), m_next));
            m_next = int(std::min(m_data.size(), size_t(m_next) * 2));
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
    const OggBytes &m_read;
    std::vector<unsigned char> m_data;
    int m_next;
    int64_t m_at = 0;
    int m_size = 0;
};

// The page checksum: CRC-32 of polynomial 0x04c11db7, unreflected, from 0, over the page with its own field as 0.
uint32_t checksumOf(const unsigned char *page, int64_t size)
{
    const uint32_t crc = crcOfZeros(crcOf(0, page, kChecksum), 4);
    return crcOf(crc, page + kChecksum + 4, size - kChecksum - 4);
}

// The page at byte, or the next one after damage; nullopt when the input ends first. A page whose checksum is
// wrong is damage, as the demuxer takes it: the reading goes on from the capture pattern after its own.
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
        found.segments = segments;
        for (int i = 0; i < segments; ++i) {
            found.lacing[size_t(i)] = page[kHeader + i];
            found.size += page[kHeader + i];
            // A lacing value below 255 ends a packet.
            found.ended += page[kHeader + i] < 255 ? 1 : 0;
        }
        std::copy(page, page + kHeader, found.header.begin());
        found.begins = page[kType] & kBeginsStream;
        found.continued = page[kType] & kContinued;
        found.serial = le32(page + kSerial);
        found.number = le32(page + kSequence);
        found.granule = int64_t(uint64_t(le32(page + kGranule)) | uint64_t(le32(page + kGranule + 4)) << 32);
        const uint32_t checksum = le32(page + kChecksum);
        const unsigned char *whole = blocks.at(at, int(found.size));
        if (whole && checksumOf(whole, found.size) != checksum) {
            at = blocks.nextCapture(at + 1);
            continue;
        }
        return found;
    }
    return std::nullopt;
}

// Whether the pages of the stream of that serial number sampled from `from` on, up to `last`, are each numbered and
// positioned further on than the one before, as those of one link are: a link after it numbers its pages from the
// start again, whatever its serial numbers, and its granule positions start again too. Only pages of the first link's
// streams, none beginning a stream, may lie about the places sampled.
bool risesThroughout(Blocks &blocks, int64_t from, const Page &last, uint32_t serial,
                     const std::map<uint32_t, StreamClock> &streams)
{
    const auto further = [](const Page &before, const Page &page) {
        return page.number > before.number
               && (page.granule < 0 || before.granule < 0 || page.granule >= before.granule);
    };
    std::optional<Page> before;
    for (double at = double(from); at < double(last.byte); at *= kSampleStep) {
        std::optional<Page> page = pageFrom(blocks, blocks.nextCapture(int64_t(at)));
        for (; page && !page->begins && page->serial != serial && page->byte < at + kSampleSpan;
             page = pageFrom(blocks, page->byte + page->size))
            if (!streams.count(page->serial))
                return false;
        if (!page || page->begins || page->serial != serial || (before && !further(*before, *page)))
            return false;
        before = page;
    }
    return !before || further(*before, last);
}

// Whether the last pages of the input, read from its tail, are those of the first link's streams, numbered as far
// on as the sizes of the pages measured up to measuredTo say, and further on at each place sampled on the way, with
// last granule positions as far on; if so, the streams take those positions.
bool endsInFirstLink(Blocks &blocks, Blocks &samples, int64_t size, int64_t measuredTo,
                     std::map<uint32_t, StreamClock> &streams)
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
    if (std::abs(tail->second.number - expected) > kNumberingSlack * expected
        || !risesThroughout(samples, measuredTo, tail->second, measured->first, streams))
        return false;
    // A last position far from what the first pages hold a second is a false one, and none tells nothing: the pages
    // are then walked.
    for (const auto &[serial, page] : last) {
        const StreamClock &clock = streams.at(serial);
        if (page.granule < 0 ? clock.rate > 0 : !clock.reaches(page.granule, size, measuredTo))
            return false;
    }
    for (const auto &[serial, page] : last)
        if (page.granule >= 0)
            streams.at(serial).endAt(page.granule);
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
    std::vector<OggPageFields> truePositions;
    for (const auto &[serial, clock] : streams) {
        link.pictures = link.pictures || clock.givesPictures();
        link.sound = link.sound || clock.givesSound();
        if (clock.rate <= 0) {
            link.clocked = false;
            unclockedPackets = std::max(unclockedPackets, clock.packets);
        }
        truePositions.insert(truePositions.end(), clock.truePositions().begin(), clock.truePositions().end());
        const std::optional<int64_t> end = clock.end();
        if (!end)
            continue;
        link.counted = link.counted || !clock.told();
        link.misplaced = link.misplaced || clock.misplaced();
        // The link's sound starts where its earliest stream's does, and ends where the last one ends.
        link.origin = last ? std::min(link.origin, clock.origin()) : clock.origin();
        last = std::max(last.value_or(*end), *end);
    }
    if (last)
        link.length = std::clamp<int64_t>(*last - link.origin, 0, kMostOggLength);
    if (!truePositions.empty()) {
        std::sort(truePositions.begin(), truePositions.end(),
                  [](const OggPageFields &a, const OggPageFields &b) { return a.byte < b.byte; });
        link.truePositions = std::make_shared<const std::vector<OggPageFields>>(std::move(truePositions));
    }
    // What the demuxer may say of a link whose clock is not read here: as long as the streams read here, or as
    // the packets of the others could last.
    const int64_t packets = std::min(unclockedPackets, kMostOggLength / kMostPacket);
    link.mostLength = std::max(link.length, packets * kMostPacket);
    return link;
}
}

size_t OggLink::bytes() const
{
    return sizeof *this
           + (truePositions ? sizeof *truePositions + truePositions->capacity() * sizeof(OggPageFields) : 0);
}

void findOggLinks(const OggBytes &read, int64_t size, const std::function<void(const OggLink &)> &found,
                  const std::function<void(const OggLink &)> &walking, const std::atomic<bool> *stop)
{
    bool firstLink = true;
    const auto close = [&](const OggLink &link) {
        firstLink = false;
        found(link);
    };
    std::map<uint32_t, StreamClock> streams;
    // Whether the page before began a stream, as at the start of the input.
    bool beginning = true;
    bool measured = false;
    int64_t linkStart = 0;
    // Where the pages walked end, and where they ended when the link being walked was told of last.
    int64_t walked = 0;
    int64_t told = 0;
    // The link being walked is told of as far as it is known before each read, which may wait for a slow disk; one
    // with a great many pages whose position is false (a damaged file) only once it is found whole, as each telling
    // copies their fields.
    const OggBytes reading = [&](int64_t byte, unsigned char *data, int bytes) {
        size_t falsePages = 0;
        for (const auto &stream : streams)
            falsePages += stream.second.truePositions().size();
        if (walking && walked > told && walked > linkStart && falsePages <= kMostToldFalsePages) {
            told = walked;
            walking(closeLink(linkStart, walked, streams));
        }
        return read(byte, data, bytes);
    };
    Blocks blocks(reading, kBlock, kFirstBlock);
    for (std::optional<Page> page = pageFrom(blocks, 0); page; page = pageFrom(blocks, page->byte + page->size)) {
        if (stop && *stop)
            return;
        const int body = int(page->size - page->headerSize);
        const unsigned char *packets = blocks.at(page->byte + page->headerSize, body);
        std::optional<StreamClock> begun;
        if (page->begins && packets)
            begun = StreamClock::of(packets, std::min(body, kIdentification));
        // A page marked as beginning a stream the link has, whose first packet is no header read here, goes on
        // with that stream, as the demuxer reads it.
        const bool begins = page->begins && !(begun && !begun->identified() && streams.count(page->serial));
        if (begins && !beginning) {
            close(closeLink(linkStart, page->byte, streams));
            streams.clear();
            linkStart = page->byte;
        }
        beginning = begins;
        if (begun && begins)
            streams[page->serial] = std::move(*begun);
        if (const auto stream = streams.find(page->serial); stream != streams.end())
            stream->second.page(*page, packets);
        walked = page->byte + page->size;
        if (firstLink && !measured && size > kMostWalked && page->byte >= kMeasured) {
            measured = true;
            Blocks samples(read, kSampleBlock);
            if (endsInFirstLink(blocks, samples, size, page->byte, streams)) {
                found(closeLink(0, size, streams));
                return;
            }
        }
    }
    found(closeLink(linkStart, size, streams));
}

}
