#ifndef ZR_TESTS_WALKGATE_H
#define ZR_TESTS_WALKGATE_H

// The walk through an Ogg file's pages as a slow disk or share gives it: this header takes the C library's pread and
// pread64 for the test program that includes it (in one file only), and holds the walk's reads at a gate.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>

namespace {

// Holds a walk's reads, as a slow disk or share would: once the bytes allowed have been read, the next read waits
// until the gate opens. Open unless closed. Only the walk reads this much at once (its first reads are smaller than
// its blocks of 1 MiB): a link's demuxer reads 64 KiB at a time.
class WalkGate
{
public:
    static constexpr size_t kBlock = 1 << 20;
    static constexpr size_t kLeast = 128 << 10;

    // The reads of up to that many bytes go on.
    void close(int64_t bytes)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_left = bytes;
    }
    void open()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_left = -1;
        }
        m_changed.notify_all();
    }
    // Whether a read waits at the gate.
    bool holding() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_holding > 0;
    }
    // On the reading thread, before each read of the walk. Held a minute at most: a test that fails with the gate
    // closed still ends, its player's walk going on.
    void pass(size_t size)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_holding;
        m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_left < 0 || m_left >= int64_t(size); });
        --m_holding;
        if (m_left >= int64_t(size))
            m_left -= int64_t(size);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_left = -1;
    int m_holding = 0;
};

WalkGate &walkGate()
{
    static WalkGate gate;
    return gate;
}

// Past the gate, the C library's function of that name.
ssize_t gatedRead(const char *name, int file, void *data, size_t size, off64_t at)
{
    if (size >= WalkGate::kLeast)
        walkGate().pass(size);
    using Read = ssize_t (*)(int, void *, size_t, off64_t);
    return reinterpret_cast<Read>(dlsym(RTLD_NEXT, name))(file, data, size, at);
}

}

// The library reads the file by pread (pread64 where files have 64-bit offsets): its calls come here first.
extern "C" ssize_t pread(int file, void *data, size_t size, off_t at)
{
    return gatedRead("pread", file, data, size, at);
}

extern "C" ssize_t pread64(int file, void *data, size_t size, off64_t at)
{
    return gatedRead("pread64", file, data, size, at);
}

#endif
