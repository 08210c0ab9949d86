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

// A chained Ogg file read link by link, each link a whole Ogg stream read by a demuxer of its own over the link's
// bytes, so that each has its own codecs, headers, rates and channels. The links are placed one after another on
// one timeline; packets come out in the time bases of the streams of the file's first link (the ones the player
// opened), each carrying its link's codec parameters in opaque_ref for the decoder to follow.
class OggChain
{
public:
    // file: the file the links were found in, of `size` bytes then; the chain reads it through a descriptor of its
    // own. links: the file's links, each clocked (see clock()), or with walk, those found so far, the walk finding
    // the others while the chain is read. video, sound: the streams played of the first link's context (-1: none);
    // start: where the timeline starts on their clock, microseconds. Null for a file of one link whose pages tell true
    // positions to its end, which the demuxer reads alone; with walk, also when the file cannot be read.
    static std::unique_ptr<OggChain> open(int file, int64_t size, std::vector<OggLink> links, const OggLinkWalk *walk,
                                          const AVFormatContext *first, int video, int sound, int64_t start,
                                          const std::atomic<bool> *abort);
    ~OggChain();
    OggChain(const OggChain &) = delete;
    OggChain &operator=(const OggChain &) = delete;

    // Takes the origin and length of a link whose pages do not tell them (not clocked) from its own demuxer over its
    // bytes in the open file.
    static void clock(int file, OggLink &link, const std::atomic<bool> *abort);

    // Of the links found, microseconds.
    int64_t duration() const;
    // Once the file has been found shorter than its links (cut short after they were found): the length of its data,
    // where the timeline now ends, microseconds; -1 before. Read from any thread.
    int64_t cutLength() const { return m_cutLength; }
    size_t linkCount() const { return m_links.size(); }
    // Plays pictures (or sound) that the first link lacks from the links found that have them: a stream in the image of
    // the first link's that has one that decodes is added to context, the first link's. Its index; -1 for none.
    int playAlso(AVFormatContext *context, AVMediaType type);
    // AVERROR(EAGAIN) at the end of the last link found while the walk goes on.
    int read(AVPacket *packet);
    // After a read that answered AVERROR(EAGAIN): whether the next packet begins a new link, the link read having
    // ended as the last one found.
    bool waitsBetweenLinks() const { return m_walk && m_linkEnded; }
    // To micros on the timeline: to the link it lies in, and there at or before it. AVERROR(EAGAIN) for a time past
    // the links found while the walk goes on.
    int seek(int64_t micros);

private:
    // One link's bytes in the file, as its own demuxer reads them.
    struct LinkBytes {
        int file = -1;
        OggLink link;
        int64_t position = 0;
    };

    OggChain() = default;
    // A demuxer over the bytes, reading from their start; null when it cannot be opened. The streams a decoder and a
    // device could play (-1: none), whether or not the chain plays that kind.
    static std::pair<int, int> openLink(LinkBytes &bytes, IOContextPtr &io, FormatContextPtr &context,
                                        const std::atomic<bool> *abort);
    // Opens the link's own demuxer, reading from its start.
    bool enter(size_t link);
    // Takes the links the walk has found since.
    void catchUp();
    // Whether the file has been cut short since its links were found: if so, the links end where its data ends, the
    // last one's length read off its own packets, and no more are taken from the walk.
    bool cutShort();
    static int readBytes(void *opaque, uint8_t *buffer, int size);
    static int64_t seekBytes(void *opaque, int64_t offset, int whence);

    int m_file = -1;
    int64_t m_size = 0;
    std::atomic<int64_t> m_cutLength{-1};
    const std::atomic<bool> *m_abort = nullptr;
    const OggLinkWalk *m_walk = nullptr;
    std::vector<OggLink> m_links;
    // Where each link starts on the timeline, microseconds.
    std::vector<int64_t> m_starts;
    int64_t m_start = 0;
    const AVStream *m_video = nullptr;
    const AVStream *m_sound = nullptr;

    // The link being read, its bytes and its demuxer; the context outlives nothing that reads through it.
    size_t m_link = 0;
    LinkBytes m_bytes;
    IOContextPtr m_io;
    FormatContextPtr m_context;
    int m_linkVideo = -1;
    int m_linkSound = -1;
    // The streams of the link a decoder and a device could play, whether or not the chain plays that kind.
    int m_decodableVideo = -1;
    int m_decodableSound = -1;
    BufferRefPtr m_videoParameters;
    BufferRefPtr m_soundParameters;
    // Where the link's next packet of each stream plays, for a packet whose stamp is false; INT64_MIN: unknown.
    int64_t m_nextSound = INT64_MIN;
    int64_t m_nextVideo = INT64_MIN;
    // The first packet read after a seek within the link, to be read again.
    PacketPtr m_landed;
    // The link's demuxer has read it to its end.
    bool m_linkEnded = false;
};

}

#endif
