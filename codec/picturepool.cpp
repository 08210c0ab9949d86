/*
 * Supplies decoder picture buffers from one AVBufferPool whose blocks come from allocHugeBlock,
 * each holding every plane of a picture. attach installs getBuffer as the context's get_buffer2,
 * with the pool in opaque, only for decoders that accept outside buffers. getBuffer hands palette,
 * hardware and bitstream formats to FFmpeg's default. For other formats, under the pool's lock, it
 * lays the pool out again whenever width, height or format change, then points each plane at its
 * offset in a pooled block.
 */
#include "codec/picturepool.h"

#include "codec/hugeblock.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace rq {

namespace {

// What FFmpeg leaves past each plane for readers that overread a line, and the alignment of every plane.
constexpr size_t kAlign = 64;
// With kAlign 64 this is 79 bytes past each plane, before the plane is rounded up to a multiple of
// 64.
constexpr size_t kPlanePadding = 16 + kAlign - 1;

size_t aligned(size_t size)
{
    // Rounds up to a multiple of kAlign: 100 becomes 128, 128 stays 128.
    return (size + kAlign - 1) / kAlign * kAlign;
}

}

PicturePool::~PicturePool()
{
    av_buffer_pool_uninit(&m_pool);
}

void PicturePool::attach(AVCodecContext *context)
{
    // Without DR1 the decoder does not take buffers from get_buffer2, so its pictures are left to
    // FFmpeg.
    if (!context->codec || !(context->codec->capabilities & AV_CODEC_CAP_DR1))
        return;
    context->opaque = this;
    context->get_buffer2 = &PicturePool::getBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // FFmpeg before 6 asks to be told that frame threads may call it, and warns at every open otherwise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

// Strides as FFmpeg makes them: the width padded as the codec needs, widened until every stride is aligned.
bool PicturePool::layOut(AVCodecContext *context, const AVFrame *frame)
{
    const auto format = AVPixelFormat(frame->format);
    int width = frame->width;
    int height = frame->height;
    int strideAlign[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(context, &width, &height, strideAlign);
    int linesize[4];
    bool unaligned;
    do {
        if (av_image_fill_linesizes(linesize, format, width) < 0)
            return false;
        // width & ~(width - 1) is its lowest set bit, so each round roughly doubles the alignment:
        // 100 becomes 104, then 112, then 128, until every line size meets its stride alignment.
        width += width & ~(width - 1);
        unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned = unaligned || (strideAlign[i] > 0 && linesize[i] % strideAlign[i] != 0);
    } while (unaligned);
    ptrdiff_t strides[4];
    for (int i = 0; i < 4; ++i)
        strides[i] = linesize[i];
    size_t planeSize[4];
    if (av_image_fill_plane_sizes(planeSize, format, height, strides) < 0)
        return false;
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        m_linesize[i] = linesize[i];
        m_planeSize[i] = planeSize[i];
        m_offset[i] = total;
        if (planeSize[i])
            total += aligned(planeSize[i] + kPlanePadding);
    }
    // Blocks already handed out from the old pool stay with their frames; av_buffer_pool_uninit
    // frees that pool once they are all returned.
    av_buffer_pool_uninit(&m_pool);
    m_pool = av_buffer_pool_init2(total, nullptr, &allocHugeBlock, nullptr);
    if (!m_pool)
        return false;
    // The layout is keyed by the frame's own size, not the aligned size it was computed from.
    m_width = frame->width;
    m_height = frame->height;
    m_format = frame->format;
    return true;
}

int PicturePool::getBuffer(AVCodecContext *context, AVFrame *frame, int flags)
{
    auto *pool = static_cast<PicturePool *>(context->opaque);
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // Palette, hardware and bitstream formats, and frames without a positive size, get FFmpeg's
    // own buffers.
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM))
        || frame->width <= 0 || frame->height <= 0)
        return avcodec_default_get_buffer2(context, frame, flags);
    // Frame threads calling at once share one layout and one pool under this lock.
    std::lock_guard<std::mutex> guard(pool->m_lock);
    if ((!pool->m_pool || frame->width != pool->m_width || frame->height != pool->m_height
         || frame->format != pool->m_format)
        && !pool->layOut(context, frame))
        return AVERROR(ENOMEM);
    frame->buf[0] = av_buffer_pool_get(pool->m_pool);
    if (!frame->buf[0])
        return AVERROR(ENOMEM);
    for (int i = 0; i < 4; ++i) {
        // Planes the format does not use get null data and a zero line size.
        frame->data[i] = pool->m_planeSize[i] ? frame->buf[0]->data + pool->m_offset[i] : nullptr;
        frame->linesize[i] = pool->m_planeSize[i] ? pool->m_linesize[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

}
