#include "codec/ogglinks.h"

#include <algorithm>
#include <cstring>

namespace rq {

namespace {
// A page header: the capture pattern, the version (0), the type, ... and last the count of segments, whose table
// follows.
constexpr char kCapture[] = "OggS";
constexpr int kCaptureSize = 4;
constexpr int kVersion = 4;
constexpr int kType = 5;
constexpr int kHeader = 27;
constexpr unsigned char kBeginsStream = 0x02;
// How much is read at a time looking for a page past a damaged one.
constexpr int kSearch = 64 << 10;

// The next capture pattern from byte on; -1 when the input ends first.
int64_t nextCapture(PacketReader &reader, int64_t byte)
{
    std::vector<unsigned char> block(kSearch);
    for (;;) {
        const int read = reader.readBytes(byte, block.data(), kSearch);
        const auto end = block.begin() + read;
        const auto found = std::search(block.begin(), end, kCapture, kCapture + kCaptureSize);
        if (found != end)
            return byte + (found - block.begin());
        if (read < kSearch)
            return -1;
        // A pattern cut at the end of the block is found whole in the next.
        byte += kSearch - (kCaptureSize - 1);
    }
}
}

std::vector<int64_t> findOggLinks(PacketReader &reader)
{
    std::vector<int64_t> starts;
    unsigned char page[kHeader + 255];
    // Whether the page before began a stream, as at the start of the input.
    bool beginning = true;
    int64_t at = 0;
    while (at >= 0 && reader.readBytes(at, page, kHeader) == kHeader) {
        const int segments = page[kHeader - 1];
        if (std::memcmp(page, kCapture, kCaptureSize) != 0 || page[kVersion] != 0
            || reader.readBytes(at + kHeader, page + kHeader, segments) != segments) {
            at = nextCapture(reader, at + 1);
            continue;
        }
        const bool begins = page[kType] & kBeginsStream;
        if (begins && !beginning)
            starts.push_back(at);
        beginning = begins;
        at += kHeader + segments;
        for (int i = 0; i < segments; ++i)
            at += page[kHeader + i];
    }
    return starts;
}

}
