#ifndef RQ_OGGCHAIN_H
#define RQ_OGGCHAIN_H

#include "codec/ffptr.h"
#include "codec/ogglinks.h"
#include "codec/ogglinkwalk.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rq {

// An Ogg file read link by link, each link a whole Ogg stream read by a demuxer of its own over the link's bytes, so
// that each has its own codecs, headers, rates and channels. The links are placed one after another on one timeline;
// packets come out in the time bases of the streams of the file's first link (the ones the player opened), each
// carrying its link's codec parameters in opaque_ref for the decoder to follow. The links are taken from the walk of
// the file as it finds them: a link is read while it is walked, as far as its pages are walked.
class OggChain
{
public:
    // walk: of the file, outliving the chain, which reads the file through a descriptor of its own. video, sound: the
    // streams played of the first link's context (-1: none); start: where the timeline starts on their clock,
    // microseconds. Null when the walk could not open the file.
    static std::unique_ptr<OggChain> open(const OggLinkWalk &walk, const AVFormatContext *first, int video, int sound,
                                          int64_t start, const std::atomic<bool> *abort);
    ~OggChain();
    OggChain(const OggChain &) = delete;
    OggChain &operator=(const OggChain &) = delete;

    // Takes the origin and length of a link whose pages do not tell them (not clocked) from its own demuxer over its
    // bytes in the open file.
    static void clock(int file, OggLink &link, const std::atomic<bool> *abort);

    // Once the file has been found shorter than its links (cut short after they were found): where the timeline now
    // ends, microseconds, the data's end or what was read of them since the last seek, whichever is later; -1 before.
    // Read from any thread.
    int64_t cutLength() const { return m_cutLength; }
    // Plays pictures (or sound) that the first link lacks from the links found that have them: a stream in the image
    // of the first link's that has one that decodes is added to context, the first link's. Its index; -1 for none
    // yet. Looks at each link found once.
    int playAlso(AVFormatContext *context, AVMediaType type);
    // AVERROR(EAGAIN) where the walk has not yet found what comes next.
    int read(AVPacket *packet);
    // Whether no picture of the link being read was read yet, or none is entered (the next is still to be found).
    bool pastPictures() const { return !m_entered || !m_picturesRead; }
    // To micros on the timeline: to the link it lies in, and there at or before it. AVERROR(EAGAIN) for a time past
    // the links found while the walk goes on.
    int seek(int64_t micros);

private:
    // What a read of a link being walked does where the walk has not gone yet: waits for it (while the link's
    // demuxer opens), answers AVERROR(EAGAIN) (a packet, to be read again once the walk goes on) or ends there (while
    // the chain seeks among the pages walked).
    enum class AtWalkedEnd { Wait, Again, End };
    // One link's bytes in the file, as its own demuxer reads them; a link being walked, as far as it is walked.
    struct LinkBytes {
        int file = -1;
        OggLink link;
        int64_t position = 0;
        OggChain *chain = nullptr;
        bool walking = false;
        AtWalkedEnd atWalkedEnd = AtWalkedEnd::Wait;
    };

    OggChain() = default;
    // A demuxer over the bytes, reading from their start; null when it cannot be opened. The streams a decoder and a
    // device could play (-1: none), whether or not the chain plays that kind.
    static std::pair<int, int> openLink(LinkBytes &bytes, IOContextPtr &io, FormatContextPtr &context,
                                        const std::atomic<bool> *abort);
    // Opens the link's own demuxer, reading from its start; whether it opened.
    bool enter(size_t link);
    // Takes the links the walk has found since, and how far the link being walked is walked.
    void catchUp();
    // Waits for the walk to go on past the bytes of the link being read, then takes what it found; false for a stop.
    bool waitForWalk(const LinkBytes &bytes);
    int64_t duration() const;
    // Whether the file has been cut short since its links were found: if so, the links end where its data ends, the
    // last one's length read off its own packets, and no more are taken from the walk.
    bool cutShort();
    static int readBytes(void *opaque, uint8_t *buffer, int size);
    static int64_t seekBytes(void *opaque, int64_t offset, int whence);

    int m_file = -1;
    // The file's size as the walk found it, and as last seen.
    int64_t m_size = 0;
    int64_t m_dataSize = 0;
    std::atomic<int64_t> m_cutLength{-1};
    const std::atomic<bool> *m_abort = nullptr;
    // Until all links are found.
    const OggLinkWalk *m_walk = nullptr;
    // The links found, the last one still being walked when m_walking.
    std::vector<OggLink> m_links;
    bool m_walking = false;
    // Where each link starts on the timeline, microseconds.
    std::vector<int64_t> m_starts;
    int64_t m_start = 0;
    const AVStream *m_video = nullptr;
    const AVStream *m_sound = nullptr;
    // How far on the timeline the packets read since the last seek reach, microseconds.
    int64_t m_readTo = 0;
    // The links looked at for pictures, and for sound, that the first link lacks.
    size_t m_lookedForPictures = 0;
    size_t m_lookedForSound = 0;

    // The link being read, entered or not yet, its bytes and its demuxer; the context outlives nothing that reads
    // through it.
    size_t m_link = 0;
    bool m_entered = false;
    LinkBytes m_bytes;
    IOContextPtr m_io;
    FormatContextPtr m_context;
    int m_linkVideo = -1;
    int m_linkSound = -1;
    // A picture of the link entered was read.
    bool m_picturesRead = false;
    BufferRefPtr m_videoParameters;
    BufferRefPtr m_soundParameters;
    // Where the link's next packet of each stream plays, for a packet whose stamp is false; INT64_MIN: unknown.
    int64_t m_nextSound = INT64_MIN;
    int64_t m_nextVideo = INT64_MIN;
    // The first packet read after a seek within the link, to be read again.
    PacketPtr m_landed;
};

}

#endif
