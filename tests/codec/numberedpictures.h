#ifndef NUMBEREDPICTURES_H
#define NUMBEREDPICTURES_H

#include "codec/rqcodec.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

// A frame callback for the fixtures whose pictures show their number in binary: sixteen blocks in rows of four
// from the top left, block i white when bit i is set. Keeps the numbers shown, in order, and when each was handed
// over (steady-clock seconds).
class NumberedPictures
{
public:
    static int callback(void *context, void *frame)
    {
        const int width = codecFrameGetWidth(frame), height = codecFrameGetHeight(frame);
        const int stride = codecFrameGetLineSize(frame, 0);
        const unsigned char *luma = codecFrameGetPlane(frame, 0);
        int number = 0;
        for (int bit = 0; bit < 16; ++bit) {
            const int x = (2 * (bit % 4) + 1) * width / 8, y = (2 * (bit / 4) + 1) * height / 8;
            if (luma[y * stride + x] > 128)
                number |= 1 << bit;
        }
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        auto *self = static_cast<NumberedPictures *>(context);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_shown.push_back(number);
        self->m_at.push_back(now);
        return 1;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.clear();
        m_at.clear();
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_shown.size());
    }
    // The number of the picture shown last, -1 before any.
    int last() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown.empty() ? -1 : m_shown.back();
    }
    // The numbers shown from picture `from` (counted from 0) on.
    std::vector<int> since(int from) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<int>(m_shown.begin() + std::min<size_t>(size_t(from), m_shown.size()), m_shown.end());
    }

    // When each picture handed over at or after `from` (steady-clock seconds) was, and its number.
    std::vector<std::pair<double, int>> timesSince(double from) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::pair<double, int>> times;
        for (size_t i = 0; i < m_shown.size(); ++i)
            if (m_at[i] >= from)
                times.emplace_back(m_at[i], m_shown[i]);
        return times;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_shown;
    std::vector<double> m_at;
};

#endif
