/*
 * Holds decoded pictures keyed by their stamp, within a byte bound m_mostBytes, so that stepping
 * back can be answered without decoding again. arm names a decode serial and a target time; insert
 * stores pictures only from the armed serial, copied into pooled buffers, while keep stores a
 * reference and moves the target to the kept picture. storeLocked skips pictures too far before
 * the target and near-duplicate stamps, then trimLocked evicts down to the bound. find hands out a
 * fresh reference to the picture covering a time, and clear and release empty the store. m_mutex
 * guards the store.
 */
#include "codec/stepcache.h"

#include "codec/globaloptions.h"
#include "codec/hugeblock.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace rq {

namespace {
// Two stamps this close name the same picture.
constexpr double kSame = 1e-4;

size_t bytesOf(const AVFrame *frame)
{
    size_t bytes = 0;
    // Each plane buffer is counted in full, including one that is shared with other frames.
    for (const AVBufferRef *buf : frame->buf)
        if (buf)
            bytes += buf->size;
    return bytes;
}
}

StepCache::~StepCache()
{
    clear();
    // Calling clear first lets the held pictures give their pool buffers back; FFmpeg frees a pool
    // only once every buffer has returned.
    av_buffer_pool_uninit(&m_pool);
}

FramePtr StepCache::copyLocked(const AVFrame *frame)
{
    const auto format = AVPixelFormat(frame->format);
    const int size = av_image_get_buffer_size(format, frame->width, frame->height, 64);
    if (size <= 0)
        return FramePtr();
    // A change of picture size or format rebuilds the pool, because every buffer in a pool has one
    // size.
    if (!m_pool || size != m_poolSize) {
        // Buffers still held go when their pictures do.
        av_buffer_pool_uninit(&m_pool);
        m_pool = av_buffer_pool_init2(size_t(size), nullptr, &allocHugeBlock, nullptr);
        m_poolSize = m_pool ? size : 0;
        if (!m_pool)
            return FramePtr();
        // Blocks are warmed only when a new pool is made.
        warmLocked(size_t(size));
    }
    FramePtr copy = makeFrame();
    if (!copy)
        return FramePtr();
    copy->buf[0] = av_buffer_pool_get(m_pool);
    if (!copy->buf[0]
        || av_image_fill_arrays(copy->data, copy->linesize, copy->buf[0]->data, format, frame->width,
                                frame->height, 64) < 0)
        return FramePtr();
    copy->format = frame->format;
    copy->width = frame->width;
    copy->height = frame->height;
    // The const_cast is needed because av_image_copy takes const uint8_t **.
    av_image_copy(copy->data, copy->linesize, const_cast<const uint8_t **>(frame->data), frame->linesize, format,
                  frame->width, frame->height);
    if (av_frame_copy_props(copy.get(), frame) < 0)
        return FramePtr();
    return copy;
}

void StepCache::warmLocked(size_t size)
{
    // Large pictures: blocks for as many as the bound holds are faulted in now, on the first step back, so that
    // the step that crosses into the GOP before copies into memory at hand instead of zeroing it on the way.
    // Small ones cost little to fault in.
    if (size < kHugePage / 2)
        return;
    // For example, with a bound of 256 MiB and 8 MiB pictures, 32 blocks are taken; they are all
    // held at once so that the pool makes that many distinct buffers before they are given back.
    std::vector<AVBufferRef *> blocks(m_mostBytes / size);
    for (AVBufferRef *&block : blocks) {
        block = av_buffer_pool_get(m_pool);
        if (!block)
            break;
        // Writing one byte in each 4096-byte page faults that page in.
        for (size_t at = 0; at < block->size; at += 4096)
            block->data[at] = 0;
    }
    for (AVBufferRef *&block : blocks)
        av_buffer_unref(&block);
}

void StepCache::arm(int serial, double target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = serial;
    m_target = target;
}

bool StepCache::accepts(int serial) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return serial == m_armed;
}

void StepCache::insert(int serial, const AVFrame *frame, double pts, double duration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial == m_armed)
        storeLocked(frame, pts, duration, true);
}

void StepCache::keep(const AVFrame *frame, double pts, double duration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Moving the target here makes trimLocked treat pictures after the kept one as the ones to
    // drop first.
    m_target = pts;
    storeLocked(frame, pts, duration, false);
}

size_t StepCache::storedBytes(const AVFrame *frame)
{
    if (!m_converter)
        m_converter = std::make_unique<FrameConverter>(GlobalOptions::instance().frameFormats());
    // Bytes are counted in the format the picture will be stored in; this call also creates
    // m_converter, which storeLocked relies on.
    const auto format = m_converter->convertsToYuv(frame) ? AV_PIX_FMT_YUV420P : AVPixelFormat(frame->format);
    return size_t(std::max(0, av_image_get_buffer_size(format, frame->width, frame->height, 64)));
}

void StepCache::storeLocked(const AVFrame *frame, double pts, double duration, bool copied)
{
    // A picture too far below the target to stay within the bound is not taken: holding it would only make
    // the decoder allocate another.
    const size_t bytes = storedBytes(frame);
    // For example, with a 100 MB bound, 10 MB pictures and 0.04 s durations, ten pictures fit, so
    // anything earlier than target minus 0.4 s is skipped; when bytes is 0, the check is passed.
    if (bytes > 0 && pts < m_target - double(m_mostBytes / bytes) * duration)
        return;
    // lower_bound finds the first key at or above pts - kSame; if that key is at most pts + kSame,
    // the picture is already held.
    auto near = m_pictures.lower_bound(pts - kSame);
    if (near != m_pictures.end() && near->first <= pts + kSame)
        return;
    FramePtr copy;
    if (m_converter->convertsToYuv(frame))
        copy = m_converter->toYuv(frame);
    else if (copied)
        copy = copyLocked(frame);
    else if ((copy = makeFrame()) && av_frame_ref(copy.get(), frame) < 0)
        copy.reset();
    if (!copy)
        return;
    Picture picture;
    picture.bytes = bytesOf(copy.get());
    picture.duration = duration;
    picture.frame = std::move(copy);
    m_bytes += picture.bytes;
    m_pictures.emplace(pts, std::move(picture));
    // Trimming may drop the picture just added.
    trimLocked();
}

void StepCache::trimLocked()
{
    // Pictures after the target go first: the decoder brings those again; then the earliest.
    while (m_bytes > m_mostBytes && !m_pictures.empty()) {
        auto last = std::prev(m_pictures.end());
        // For example, with a target of 5.0 and keys 4.0, 4.5 and 5.5, the picture at 5.5 is
        // dropped first, then the one at 4.0.
        auto drop = last->first > m_target ? last : m_pictures.begin();
        m_bytes -= drop->second.bytes;
        m_pictures.erase(drop);
    }
}

FramePtr StepCache::find(double target, double before, double *pts, double *duration) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pictures.upper_bound(target);
    if (it == m_pictures.begin())
        return FramePtr();
    // upper_bound finds the first key after target; one step back gives the latest picture at or
    // before it.
    --it;
    // For example, with a target of 3.0, a picture at 2.96 lasting 0.04 s ends at 3.0, so it is
    // refused.
    if (it->first >= before - kSame || it->first + it->second.duration <= target)
        return FramePtr();
    FramePtr copy = makeFrame();
    // The caller gets its own reference, so the picture stays valid even if it is trimmed later.
    if (!copy || av_frame_ref(copy.get(), it->second.frame.get()) < 0)
        return FramePtr();
    *pts = it->first;
    *duration = it->second.duration;
    return copy;
}

void StepCache::clear()
{
    // Declared before the lock so that it is destroyed after the unlock: the old pictures are
    // freed outside the mutex.
    std::map<double, Picture> old;
    std::lock_guard<std::mutex> lock(m_mutex);
    old.swap(m_pictures);
    m_bytes = 0;
    m_armed = -1;
    // The converter is made again on the next store, from the frame formats current at that time.
    m_converter.reset();
}

void StepCache::release()
{
    clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    // clear's lock has already been released before this one is taken.
    av_buffer_pool_uninit(&m_pool);
    m_poolSize = 0;
}

}
