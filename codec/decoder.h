#ifndef RQ_DECODER_H
#define RQ_DECODER_H

#include "codec/ffptr.h"
#include "codec/framequeue.h"
#include "codec/packetqueue.h"
#include "codec/picturepool.h"
#include "codec/syncstate.h"

#include <atomic>
#include <thread>

namespace rq {

// One stream's decoding thread: packets in, frames out. A packet of a new serial flushes the decoder first;
// the end-of-stream packet drains it and is passed on as an end entry; a drain entry drains it and it goes on. A
// packet that carries codec parameters in its opaque_ref (a link of a chained Ogg file) is decoded with them: the
// decoder is drained and opened afresh when they change.
class Decoder
{
public:
    Decoder(PacketQueue &packets, FrameQueue &frames, SyncState &sync);
    virtual ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // threads: 0 for as many as the stream needs.
    bool open(const AVStream *stream, int64_t startTime, int threads);
    void start();
    // The queues must have been aborted first.
    void join();

protected:
    // Takes one decoded frame; false stops the thread.
    virtual bool deliver(FramePtr frame, int serial) = 0;
    // The stream of this serial is drained.
    virtual bool deliverEnd(int serial);
    // The decoder was drained where the stream goes on: what is held back past the decoder goes out too.
    virtual bool deliverHeld(int serial);
    virtual void beginSerial(int serial);

    double ptsOf(const AVFrame *frame) const;

    PacketQueue &m_packets;
    FrameQueue &m_frames;
    SyncState &m_sync;
    AVRational m_timeBase{1, 1};
    int64_t m_startTime = 0;
    double m_nextPts = 0;
    // Pictures no other picture refers to are not decoded, to catch up while behind.
    std::atomic<bool> m_skipNonRef{false};

private:
    void run();
    // Sends one packet (null: the end) and delivers what comes of it; false stops the thread.
    bool decode(const AVPacket *packet, int serial, FramePtr &frame);
    // Delivers all the decoder holds; false stops the thread. The decoder takes no packet after it until flushed.
    bool drain(int serial, FramePtr &frame);
    // Opens a decoder for the parameters, of packets in m_timeBase.
    bool openContext(const AVCodecParameters *parameters);
    // Follows the parameters the packet carries, if any: what the decoder holds is delivered first, then a
    // decoder for them is opened. False stops the thread.
    bool follow(const AVPacket *packet, int serial, FramePtr &frame);

    // Before the context: its threads take pictures from the pool until it goes.
    PicturePool m_pictures;
    CodecContextPtr m_context;
    // The parameters of the packets decoded, when they carry them; held so that no other takes their place.
    BufferRefPtr m_parameters;
    int m_threads = 0;
    // Packets sent since the decoder was last drained or flushed may have output it holds back (frame threads, a
    // delay) until more packets come.
    bool m_holding = false;
    std::thread m_thread;
};

}

#endif
