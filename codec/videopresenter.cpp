#include "codec/videopresenter.h"

#include "codec/globaloptions.h"

#include <algorithm>

namespace rq {

namespace {
// A presenter waiting for a picture's time looks round at least this often, for changes of the clock.
constexpr std::chrono::milliseconds kIdle(100);
// The furthest a held clock jumps ahead to the picture that starts it.
constexpr double kMostJump = 0.1;
// How often a first picture looks whether the subtitles of its time were read, and how long it waits at most.
constexpr std::chrono::milliseconds kReadPoll(2);
constexpr std::chrono::milliseconds kMostReadWait(1000);
// Paused, nothing falls behind while the picture waits: a busy machine gets longer to read the lines before it.
constexpr std::chrono::milliseconds kMostPausedScanWait(10000);
}

VideoPresenter::VideoPresenter(FrameQueue &frames, SyncState &sync, CallbackSlot &callback, LastFrame &last,
                               PictureProcessor &picture, SubtitleRenderer &subtitles, StepCache *steps)
    : m_frames(frames), m_sync(sync), m_callback(callback), m_last(last), m_picture(picture), m_subtitles(subtitles),
      m_steps(steps), m_converter(GlobalOptions::instance().frameFormats())
{
}

VideoPresenter::~VideoPresenter()
{
    join();
}

void VideoPresenter::start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
    }
    m_thread = std::thread(&VideoPresenter::run, this);
}

void VideoPresenter::join()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once joined, the frame queue may be gone: a second call touches nothing of it.
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_running = false;
        m_cond.notify_all();
    }
    m_frames.wake();
    m_thread.join();
}

bool VideoPresenter::step(int serial, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running)
        return false;
    const uint64_t ticket = ++m_stepsAsked;
    // Woken under the lock, which join() takes before the queue can go.
    m_frames.wake();
    const bool answered = m_cond.wait_for(lock, timeout, [&] {
        return m_stepsDone >= ticket || !m_running || m_sync.serial != serial;
    });
    if (answered && m_stepsDone >= ticket)
        return m_stepResult && m_sync.serial == serial;
    // Withdrawn, so that it cannot fire later.
    m_stepsDone = m_stepsAsked;
    return false;
}

bool VideoPresenter::waitForSerial(int serial, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] {
        return m_shownSerial == serial || m_endSerial == serial || !m_running || m_sync.serial != serial;
    }) && m_shownSerial == serial && m_sync.serial == serial;
}

void VideoPresenter::wakeWaiters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cond.notify_all();
}

void VideoPresenter::presentAgain()
{
    m_presentAgain = true;
    m_frames.wake();
}

void VideoPresenter::finishStep(bool presented)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stepsDone < m_stepsAsked) {
        m_stepsDone = m_stepsAsked;
        m_stepResult = presented;
    }
    m_cond.notify_all();
}

void VideoPresenter::present(const AVFrame *frame, double pts, double duration)
{
    // A picture that cannot be processed (no memory for it) is passed over; the presenting goes on.
    try {
        const auto from = FrameQueue::Clock::now();
        FramePtr shown = m_picture.process(frame);
        m_subtitles.render(shown, pts, duration);
        CodecFrame out;
        if (shown && m_converter.convert(shown.get(), out)) {
            const std::chrono::duration<double> spent = FrameQueue::Clock::now() - from;
            m_processing += (spent.count() - m_processing) / 8;
            m_callback.invoke(&out);
        }
    } catch (const std::exception &) {
    }
    ++(duration > 0 ? m_sync.shownPictures : m_sync.repeatedPictures);
    if (m_steps && duration > 0 && m_sync.paused)
        m_steps->keep(frame, pts, duration);
}

void VideoPresenter::waitUntil(uint64_t generation, FrameQueue::Clock::time_point now, double delay)
{
    const auto wait = std::chrono::duration_cast<FrameQueue::Clock::duration>(
        std::chrono::duration<double>(delay / std::max(0.01, m_sync.clock.speed())));
    m_frames.waitChange(generation, now + std::min<FrameQueue::Clock::duration>(wait, kIdle));
}

void VideoPresenter::run()
{
    FrameQueue::Entry entry;
    // Since when the first picture of a serial has waited for the subtitles of its time.
    int readWaitSerial = -1;
    FrameQueue::Clock::time_point readWaitSince;
    // Where the last picture presented ends.
    double shownUntil = 0;
    for (;;) {
        // Taken before the stop flag is looked at: a join() after the look has moved the generation on, so that
        // none of the waits below can sleep through it.
        const uint64_t generation = m_frames.generation();
        if (m_betweenReads)
            m_betweenReads();
        if (m_stop)
            break;
        // The pipeline is being stopped: nothing is presented any more, and nothing comes until join() wakes.
        if (m_frames.aborted()) {
            m_frames.waitChange(generation);
            continue;
        }
        const auto now = FrameQueue::Clock::now();
        bool stepping, shown;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            stepping = m_stepsDone < m_stepsAsked;
            shown = m_shownSerial == m_sync.serial || m_endSerial == m_sync.serial;
        }
        // Before the first picture of a serial the one kept is of another position; that first picture comes
        // with everything changed meanwhile.
        if (m_presentAgain.exchange(false) && shown) {
            double pts = 0;
            if (FramePtr again = m_last.take(&pts))
                present(again.get(), pts, 0);
        }
        if (!m_frames.front(entry)) {
            if (stepping && m_sync.videoEnded)
                finishStep(false);
            // Played on past the last picture, or with none to come until the sound moves on (the pictures ended in
            // a part before), the clock held for the next picture runs from where it stands.
            if ((m_sync.videoEnded || m_sync.picturesStalled) && !m_sync.paused)
                m_sync.clock.start(m_sync.clock.now());
            // The reader does not wake the presenter as it stalls: a held clock looks again now and then.
            if (m_sync.clock.held())
                m_frames.waitChange(generation, now + kIdle);
            else
                m_frames.waitChange(generation);
            continue;
        }
        // Read after the front: a seek sets the serial before it flushes, so an entry of the new serial is
        // never taken for a stale one. Entries are popped only while they still are what was looked at.
        const int serial = m_sync.serial;
        if (entry.serial != serial) {
            m_frames.pop(entry, entry.serial);
            continue;
        }
        if (entry.end) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_endSerial = serial;
                m_cond.notify_all();
            }
            // Paused on the last picture is not the end yet: playing on from it is.
            if (stepping) {
                finishStep(false);
            } else if (m_sync.paused) {
                m_frames.waitChange(generation);
            } else {
                // No picture comes to start a held clock: the sound plays on from where it stands.
                m_sync.clock.start(m_sync.clock.now());
                // The last picture shows for its duration (a slideshow's last one for as long as the others),
                // not to a length the file claims past its data (a cut-off download), nor far past the clock.
                const double delay = shownUntil - m_sync.clock.now();
                if (delay > 0.0005 && delay <= m_sync.farAhead)
                    waitUntil(generation, now, delay);
                else if (m_frames.pop(entry, serial))
                    m_sync.videoEnded = true;
            }
            continue;
        }
        bool first;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            first = m_shownSerial != serial;
        }
        if (first && m_sync.embeddedSubtitles && !m_sync.hasRead(serial, entry.pts)) {
            if (readWaitSerial != serial) {
                readWaitSerial = serial;
                readWaitSince = now;
            }
            const auto most = m_sync.paused && m_sync.scanning(serial) ? kMostPausedScanWait : kMostReadWait;
            if (now - readWaitSince < most) {
                m_frames.waitChange(generation, now + kReadPoll);
                continue;
            }
        }
        // Far ahead of a held clock lies a picture after a gap (a slideshow, whose pictures may each claim a frame
        // of seconds): the clock runs from where play found it, and the picture waits for its time.
        if (!first && !stepping && m_sync.clock.held()
            && entry.pts - m_sync.clock.now() > std::min(2 * entry.duration, kMostJump))
            m_sync.clock.start(m_sync.clock.now());
        if (!first && !stepping && !m_sync.clock.held()) {
            if (m_sync.paused) {
                m_frames.waitChange(generation);
                continue;
            }
            // Handed over that much early, the picture reaches the screen at its time.
            const double lead = (m_processing + m_sync.displayLatencyMicros / 1e6) * m_sync.clock.speed();
            const double delay = entry.pts - lead - m_sync.clock.now();
            if (delay > 0.0005 && delay <= m_sync.farAhead) {
                waitUntil(generation, now, delay);
                continue;
            }
            // Dropped only for a later picture already due: one still to come leaves a late picture its time (a
            // slideshow's), and the last one shows however late it comes.
            double next = 0;
            if (-delay > m_sync.latenessMicros / 1e6 && m_frames.nextPts(next) && next - lead <= m_sync.clock.now()) {
                if (m_frames.pop(entry, serial))
                    ++m_sync.droppedPictures;
                continue;
            }
        }
        // The picture becomes the last one as it leaves the queue, so that the one before it is let go before
        // the decoder makes a picture in the room left: the pool holds one picture less.
        const auto keep = [this](const FrameQueue::Entry &taken) {
            if (!taken.end && taken.frame)
                m_last.store(taken.frame.get(), taken.pts);
        };
        if (!m_frames.pop(entry, serial, keep) || entry.end || m_stop)
            continue;
        present(entry.frame.get(), entry.pts, entry.duration);
        shownUntil = entry.pts + entry.duration;
        // A held clock runs from this picture, or from the target of an exact seek when the picture began before
        // it; from where it stands when that lies behind it (a picture a little late after a pause) or far ahead
        // (the first picture of a slideshow after its sound).
        if (!stepping) {
            const double from = m_sync.clock.now();
            const double at = std::max(entry.pts, first ? m_sync.startOf(serial) : entry.pts);
            m_sync.clock.start(at < from || at - from > kMostJump ? from : at);
        }
        // Of a medium of unknown length, a seek past the last picture lands on it.
        if (stepping || (first && m_sync.length <= 0 && entry.pts + entry.duration <= m_sync.startOf(serial)))
            m_sync.clock.set(entry.pts);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shownSerial = serial;
        if (stepping) {
            m_stepsDone = m_stepsAsked;
            m_stepResult = true;
        }
        m_cond.notify_all();
    }
}

}
