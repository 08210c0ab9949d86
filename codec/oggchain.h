#ifndef RQ_OGGCHAIN_H
#define RQ_OGGCHAIN_H

#include "codec/ffptr.h"
#include "codec/ogglinks.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace rq {

// A chained Ogg file read link by link, each link a whole Ogg stream read by a demuxer of its own over the link's
// bytes, so that each has its own codecs, headers, rates and channels. The links are placed one after another on
// one timeline; packets come out in the time bases of the streams of the file's first link (the ones the player
// opened), each carrying its link's codec parameters in opaque_ref for the decoder to follow.
class OggChain
{
public:
    // video, sound: the streams played of the first link's context (-1: none). Null for a file of one link whose
    // pages tell true positions to its end: the demuxer reads it alone.
    static std::unique_ptr<OggChain> open(const std::string &path, std::vector<OggLink> links,
                                          const AVFormatContext *first, int video, int sound,
                                          const std::atomic<bool> *abort);
    ~OggChain();
    OggChain(const OggChain &) = delete;
    OggChain &operator=(const OggChain &) = delete;

    // Microseconds.
    int64_t duration() const;
    size_t linkCount() const { return m_links.size(); }
    // Plays pictures (or sound) that the first link lacks from the links that have them: a stream in the image of
    // the first link's that has one that decodes is added to context, the first link's. Its index; -1 for none.
    int playAlso(AVFormatContext *context, AVMediaType type);
    int read(AVPacket *packet);
    // To micros on the timeline: to the link it lies in, and there at or before it.
    int seek(int64_t micros);

private:
    OggChain() = default;
    // Opens the link's own demuxer, reading from its start.
    bool enter(size_t link);
    // Takes the link's origin and length from its own demuxer, for a link whose pages do not tell them.
    void clock(size_t link);
    static int readBytes(void *opaque, uint8_t *buffer, int size);
    static int64_t seekBytes(void *opaque, int64_t offset, int whence);

    int m_file = -1;
    const std::atomic<bool> *m_abort = nullptr;
    std::vector<OggLink> m_links;
    // Where each link starts on the timeline, microseconds.
    std::vector<int64_t> m_starts;
    const AVStream *m_video = nullptr;
    const AVStream *m_sound = nullptr;

    // The link being read, its bytes and its demuxer; the context outlives nothing that reads through it.
    size_t m_link = 0;
    int64_t m_position = 0;
    IOContextPtr m_io;
    FormatContextPtr m_context;
    int m_linkVideo = -1;
    int m_linkSound = -1;
    // The link's streams a decoder and a device could play, whether or not the chain plays that kind.
    int m_decodableVideo = -1;
    int m_decodableSound = -1;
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
