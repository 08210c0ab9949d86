#ifndef RQ_PICTUREPOOL_H
#define RQ_PICTUREPOOL_H

#include "codec/ffptr.h"

#include <mutex>

namespace rq {

// A video decoder's picture buffers, in place of FFmpeg's own: one block per picture holding its planes, from
// the system with huge pages where it gives them and not zeroed first (FFmpeg zeroes each new buffer, which at
// the start of a play faulted in and wrote every page of every picture twice). The layout is FFmpeg's: the same
// strides and padding. Pictures of formats with a palette or without memory of their own get FFmpeg's buffers.
// Safe for a decoder's frame threads; buffers may outlive the pool.
class PicturePool
{
public:
    PicturePool() = default;
    ~PicturePool();
    PicturePool(const PicturePool &) = delete;
    PicturePool &operator=(const PicturePool &) = delete;

    // Gives the context's pictures this pool's buffers when its decoder takes buffers from outside.
    void attach(AVCodecContext *context);

private:
    static int getBuffer(AVCodecContext *context, AVFrame *frame, int flags);
    bool layOut(AVCodecContext *context, const AVFrame *frame);

    std::mutex m_lock;
    AVBufferPool *m_pool = nullptr;
    // The picture the layout was made for.
    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
    int m_linesize[4] = {0, 0, 0, 0};
    size_t m_offset[4] = {0, 0, 0, 0};
    size_t m_planeSize[4] = {0, 0, 0, 0};
};

}

#endif
