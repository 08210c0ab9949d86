/*
 * Pairs each FFmpeg handle type with a deleter that calls the library's own free function, and
 * names a unique_ptr alias for each, so a handle is freed when its owner goes on any return path.
 * Most of those free functions take the pointer's address, which is why the deleters pass &c
 * rather than c. makeFrame and makePacket wrap the allocators and give an empty pointer when
 * allocation fails.
 */
#ifndef RQ_FFPTR_H
#define RQ_FFPTR_H

// Owners of FFmpeg and SDL objects: std::unique_ptr with each library's own free function.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace rq {

struct FormatContextFree { void operator()(AVFormatContext *c) const { avformat_close_input(&c); } };
struct CodecContextFree { void operator()(AVCodecContext *c) const { avcodec_free_context(&c); } };
struct FrameFree { void operator()(AVFrame *f) const { av_frame_free(&f); } };
struct PacketFree { void operator()(AVPacket *p) const { av_packet_free(&p); } };
struct SwsFree { void operator()(SwsContext *c) const { sws_freeContext(c); } };
struct FilterGraphFree { void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); } };
struct SwrFree { void operator()(SwrContext *c) const { swr_free(&c); } };
struct BufferRefFree { void operator()(AVBufferRef *b) const { av_buffer_unref(&b); } };
struct VorbisParseFree { void operator()(AVVorbisParseContext *c) const { av_vorbis_parse_free(&c); } };
struct BufferPoolFree { void operator()(AVBufferPool *p) const { av_buffer_pool_uninit(&p); } };
// avio_context_free does not free the buffer, so it is freed first through the context's own
// field, which holds whatever buffer the context has moved to.
struct IOContextFree {
    void operator()(AVIOContext *io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
// Buffers still out when the pool goes are freed as they come back.
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolFree>;
using BufferRefPtr = std::unique_ptr<AVBufferRef, BufferRefFree>;
using IOContextPtr = std::unique_ptr<AVIOContext, IOContextFree>;
using VorbisParsePtr = std::unique_ptr<AVVorbisParseContext, VorbisParseFree>;

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

}

#endif
