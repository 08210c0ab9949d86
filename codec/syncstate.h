#ifndef RQ_SYNCSTATE_H
#define RQ_SYNCSTATE_H

#include "codec/mediaclock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>

namespace rq {

// What the threads of one player share: the serial of the latest seek and where it goes, the master clock,
// the pause state and the end-of-stream marks.
class SyncState
{
public:
    struct SeekPoint {
        int serial = 0;
        double target = 0;  // seconds from the start of the medium
        bool exact = false;
    };

    void setSeekPoint(const SeekPoint &point)
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        m_seek = point;
    }
    // Where decoding of a serial should start presenting; -infinity when it presents from the keyframe.
    double startOf(int serial) const
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        if (m_seek.serial == serial && m_seek.exact)
            return m_seek.target;
        return -std::numeric_limits<double>::infinity();
    }

    // How far the reader has read the medium for a serial (seconds, by decoding time), while embedded
    // subtitles are read beside the pictures: a picture waits for the lines of its time.
    void setReadTo(int serial, double seconds)
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        if (m_readSerial != serial || seconds > m_readTo) {
            m_readSerial = serial;
            m_readTo = seconds;
        }
    }
    // A serial whose subtitles before its target are being read on their own counts as read only once they are.
    void beginScan(int serial)
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        m_scanSerial = serial;
        m_scanned = false;
    }
    void endScan(int serial)
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        if (m_scanSerial == serial)
            m_scanned = true;
    }
    bool scanning(int serial) const
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        return m_scanSerial == serial && !m_scanned;
    }
    bool hasRead(int serial, double seconds) const
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        return m_readSerial == serial && m_readTo > seconds && (m_scanSerial != serial || m_scanned);
    }

    // How far the pictures decoded of a serial reach (seconds): the sound, run out while the input waits, holds the
    // clock there rather than at its own end. -infinity before the first.
    void setPicturesTo(int serial, double seconds)
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        if (m_picturesSerial != serial || seconds > m_picturesTo) {
            m_picturesSerial = serial;
            m_picturesTo = seconds;
        }
    }
    double picturesTo(int serial) const
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        return m_picturesSerial == serial ? m_picturesTo : -std::numeric_limits<double>::infinity();
    }

    MediaClock clock;
    std::atomic<int> serial{0};
    std::atomic<bool> paused{true};
    std::atomic<bool> videoEnded{false};
    // The audio device sets the clock as it plays; otherwise the clock runs on the wall clock.
    std::atomic<bool> deviceClock{false};
    // The speed of play asked for, media seconds a second: the clock's while the device plays no sound of the medium.
    std::atomic<double> speed{1};
    // Steady-clock nanoseconds at which the last sample will have been played; 0 while not known.
    std::atomic<int64_t> audioEndsAt{0};
    // The reader can read nothing yet, nor seek where it is asked: the part of the medium it needs is still being
    // found (a link of a chained Ogg file not walked yet). A clock waiting for the sound waits for it however long.
    std::atomic<bool> inputWaits{false};
    // The reader reads nothing more for now (its queues are full, or the input waits) and left no picture to decode,
    // nor, while the input waits, one held back in the decoder: none comes until the sound moves on, and a clock held
    // for its picture runs on without it.
    std::atomic<bool> picturesStalled{false};
    // Audio older than this position (seconds) is skipped, after pictures were stepped while paused.
    std::atomic<double> audioSkipUntil{-1};
    // 0 to 200: 200 is the source's own level.
    std::atomic<int> volume{200};
    // An embedded subtitle stream is read: see setReadTo().
    std::atomic<bool> embeddedSubtitles{false};
    std::atomic<int64_t> latenessMicros{50000};
    // A picture further ahead of the clock than this many seconds is presented without waiting for its time.
    std::atomic<double> farAhead{std::numeric_limits<double>::infinity()};
    // The length of the medium's timeline in seconds, 0 when not known; while lengthGrows, what has been found of
    // it so far (the links of a chained Ogg file found yet).
    std::atomic<double> length{0};
    std::atomic<bool> lengthGrows{false};
    // The end waits for the clock to reach the length, which the data holds to its end whether or not it decodes.
    std::atomic<bool> endsAtLength{false};
    // Since the medium was opened: pictures handed to the callback, handed to it again (redrawn while paused)
    // and dropped for being later than the lateness bound.
    std::atomic<int64_t> shownPictures{0};
    std::atomic<int64_t> repeatedPictures{0};
    std::atomic<int64_t> droppedPictures{0};
    // Deinterlacing of decoded pictures: 0 off, 1 those marked interlaced, 2 all.
    std::atomic<int> deinterlace{0};
    // How much later the sound is heard than the picture it belongs to; negative: earlier.
    std::atomic<int64_t> audioDelayMicros{0};
    // How long a picture handed over takes to reach the screen.
    std::atomic<int64_t> displayLatencyMicros{0};

private:
    mutable std::mutex m_seekMutex;
    SeekPoint m_seek;
    int m_readSerial = -1;
    double m_readTo = 0;
    int m_scanSerial = -1;
    bool m_scanned = false;
    int m_picturesSerial = -1;
    double m_picturesTo = 0;
};

}

#endif
