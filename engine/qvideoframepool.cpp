/*
 * Hands out picture buffers from a shared Store, and each Buffer's Release deleter returns them
 * there. Release holds the Store by shared_ptr, so a buffer freed after the pool is gone still
 * finds it. A buffer goes back to idle only while the Store's size still equals the size it was
 * taken at; otherwise it is freed. take counts takes in a row that leave idle buffers over, and
 * after 90 of them frees all the idle ones.
 */
#include "engine/qvideoframepool.h"

#include <new>

namespace {

// Takes in a row that leave a buffer idle before the idle ones go: about three seconds of pictures.
const int kSpareTakes = 90;

}

struct QVideoFramePool::Store
{
    std::mutex lock;
    size_t size = 0;
    int allocated = 0;
    int spareTakes = 0;
    std::vector<std::unique_ptr<unsigned char[]>> idle;
};

QVideoFramePool::Release::Release(std::shared_ptr<Store> store, size_t size)
    : mStore(std::move(store)), mSize(size)
{
}

void QVideoFramePool::Release::operator()(unsigned char *data) const
{
    std::unique_ptr<unsigned char[]> buffer(data);
    if (!mStore || !buffer)
        return;
    std::lock_guard<std::mutex> guard(mStore->lock);
    // A buffer of an older size is not kept; the unique_ptr frees it when this returns.
    if (mStore->size == mSize)
        mStore->idle.push_back(std::move(buffer));
}

QVideoFramePool::QVideoFramePool()
    : mStore(std::make_shared<Store>())
{
}

QVideoFramePool::Buffer QVideoFramePool::take(size_t size)
{
    std::unique_ptr<unsigned char[]> buffer;
    // Freed once the lock is let go: unmapping large buffers takes a while.
    std::vector<std::unique_ptr<unsigned char[]>> spare;
    {
        std::lock_guard<std::mutex> guard(mStore->lock);
        const auto letIdleGo = [&] {
            for (auto &idle : mStore->idle)
                spare.push_back(std::move(idle));
            mStore->idle.clear();
        };
        if (mStore->size != size) {
            letIdleGo();
            mStore->size = size;
            // The count restarts at 0, so old-size buffers still in use are no longer counted;
            // they are freed when they come back.
            mStore->allocated = 0;
            mStore->spareTakes = 0;
        }
        if (!mStore->idle.empty()) {
            buffer = std::move(mStore->idle.back());
            mStore->idle.pop_back();
        } else {
            buffer.reset(new (std::nothrow) unsigned char[size]);
            if (buffer)
                ++mStore->allocated;
        }
        if (mStore->idle.empty()) {
            mStore->spareTakes = 0;
        } else if (++mStore->spareTakes >= kSpareTakes) {
            // Idle buffers leave the count, which then holds only the buffers in use. For example,
            // 5 allocated with 2 idle at the 90th such take leaves 3.
            mStore->allocated -= int(mStore->idle.size());
            letIdleGo();
            mStore->spareTakes = 0;
        }
    }
    if (!buffer)
        return Buffer();
    return Buffer(buffer.release(), Release(mStore, size));
}

int QVideoFramePool::allocated() const
{
    std::lock_guard<std::mutex> guard(mStore->lock);
    return mStore->allocated;
}
