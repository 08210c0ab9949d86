#ifndef RQ_OGGLINKS_H
#define RQ_OGGLINKS_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rq {

// Header fields of a page as a link's demuxer is to read them in place of the file's: its type, granule position,
// serial and page numbers and checksum.
struct OggPageFields {
    int64_t byte = 0; // where they start in the file
    std::array<unsigned char, 21> bytes{};
};

// One link of a chained Ogg file: a whole Ogg stream of its own, with its own codecs, rates and headers.
struct OggLink {
    int64_t byte = 0;   // where its first page starts
    int64_t end = 0;    // where the next link starts, or the input ends
    int64_t origin = 0; // the time its sound starts at on its own clock, microseconds (an Opus pre-skip is before 0)
    int64_t length = 0; // microseconds, from the last granule positions of its streams, or what its packets hold
    // True when a stream's last page gives no true end (a false granule position, or none): its length is then
    // what its packets hold, and the demuxer's own length and stamps past it are not to be believed.
    bool counted = false;
    // True when a page of its streams states a false granule position, or none, anywhere: the link is then read as
    // the walk believes its pages, and stamps of the demuxer that lie outside its time are not believed.
    bool misplaced = false;
    // False when the first packet of one of its streams does not say its clock (a codec not read here, a sound
    // rate no device plays): its own demuxer then tells origin and length, the latter held within mostLength.
    bool clocked = true;
    int64_t mostLength = 0;
    // Whether one of its streams starts with the header of pictures (Theora, VP8), or of sound, of a codec read here.
    bool pictures = false;
    bool sound = false;
    // The pages of its sound whose granule position is false, or that state none, in the order of their bytes: read
    // at the position their packets hold, so that the demuxer's stamps and seeks follow the sound, and, where it
    // would cut the sound at the end of the stream (Vorbis, Opus), not marked as ending it. Null for none; shared by
    // every copy of the link (the walk's, those kept, the chain's), as a damaged link may have a great many.
    std::shared_ptr<const std::vector<OggPageFields>> truePositions;

    // The memory the link holds, its pages' fields included.
    size_t bytes() const;
};

// No link, and no chain, is taken to be longer than this (microseconds, some 35 years), whatever its pages say.
constexpr int64_t kMostOggLength = int64_t(1) << 50;

// The links of an Ogg file, read from the pages' own headers: a link starts at the first of the pages that begin
// its streams, after a page of the link before; past a damaged page (one whose checksum is wrong), the reading goes
// on from the next capture pattern. Pages are read in large blocks; of each packet only its first bytes are looked
// at, which say what it holds (Vorbis blocks by the setup header's modes, Opus frames, FLAC block sizes, Speex
// frames, Theora pictures). A granule position past what the packets before it hold, or more than a packet or two
// short of it, is a false one: past the last true one, the packets tell.
// read: up to `size` bytes of the input from `byte` on into `data`, answering how many it read; size: the input's.
// found is told of each link, in order, as soon as the walk knows where it ends (the last one ends at the input's
// end); walking, when set, of the link being walked as far as its pages are walked (its end there), before each
// read that takes the walk further; stop, once raised, ends the walk.
using OggBytes = std::function<int(int64_t byte, unsigned char *data, int size)>;
void findOggLinks(const OggBytes &read, int64_t size, const std::function<void(const OggLink &)> &found,
                  const std::function<void(const OggLink &)> &walking, const std::atomic<bool> *stop);

}

#endif
