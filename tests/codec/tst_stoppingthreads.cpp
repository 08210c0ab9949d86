// The reader and the presenter stopped at the worst moment: between their look at the wake count and at the stop
// flag. A stop missed there sleeps for ever, and the close with it.
#include "codec/demuxer.h"
#include "codec/mediainput.h"
#include "codec/videopresenter.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

using namespace rq;

namespace {

constexpr std::chrono::seconds kDeadline(30);

// Where a worker thread is held, once armed, until the test lets it go.
class Gate
{
public:
    void arm() { m_armed = true; }

    // On the worker's thread.
    void hold()
    {
        if (!m_armed.exchange(false))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived = true;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return m_released; });
    }

    // False when the worker did not come; it is then let through, should it come later.
    bool waitArrived()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_cond.wait_for(lock, kDeadline, [this] { return m_arrived; }))
            return true;
        m_released = true;
        m_armed = false;
        return false;
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_cond.notify_all();
    }

private:
    std::atomic<bool> m_armed{false};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_arrived = false;
    bool m_released = false;
};

// With the worker held at the gate, runs stop on a thread of its own, lets the worker go once waitAsked has
// returned (the stop was asked and its wake given), and answers whether stop returned within the deadline. A
// worker that missed the stop is woken again by rescue, so that the test fails instead of hanging.
bool stopsFromGate(Gate &gate, const std::function<void()> &stop, const std::function<void()> &waitAsked,
                   const std::function<void()> &rescue)
{
    std::promise<void> stopped;
    std::future<void> returned = stopped.get_future();
    std::thread stopping([&] {
        stop();
        stopped.set_value();
    });
    waitAsked();
    gate.release();
    const bool inTime = returned.wait_for(kDeadline) == std::future_status::ready;
    if (!inTime)
        rescue();
    stopping.join();
    return inTime;
}

// Takes the queue's packets up to its end; false when it does not come in time.
bool takeToEnd(PacketQueue &queue)
{
    for (;;) {
        if (!QTest::qWaitFor([&] { return queue.count() > 0; }, int(kDeadline.count()) * 1000))
            return false;
        PacketQueue::Entry entry;
        if (!queue.get(entry))
            return false;
        if (!entry.packet)
            return true;
    }
}

}

class TestStoppingThreads : public QObject
{
    Q_OBJECT

private slots:
    void presenterStoppedBetweenReads_data();
    void presenterStoppedBetweenReads();
    void readerStoppedBetweenReads();
};

void TestStoppingThreads::presenterStoppedBetweenReads_data()
{
    QTest::addColumn<bool>("aborted");
    // A close aborts the queue before it joins; a presenter may also be joined waiting for its first picture.
    QTest::newRow("aborted queue") << true;
    QTest::newRow("empty queue") << false;
}

void TestStoppingThreads::presenterStoppedBetweenReads()
{
    QFETCH(bool, aborted);
    FrameQueue frames(2);
    SyncState sync;
    CallbackSlot callback;
    LastFrame last;
    PictureProcessor picture;
    SubtitleRenderer subtitles;
    Gate gate;
    VideoPresenter presenter(frames, sync, callback, last, picture, subtitles);
    presenter.setBetweenReads([&] { gate.hold(); });
    gate.arm();
    presenter.start();
    QVERIFY(gate.waitArrived());
    if (aborted)
        frames.abort();
    const uint64_t before = frames.generation();
    const bool joined = stopsFromGate(
        gate, [&] { presenter.join(); },
        [&] { frames.waitChange(before, FrameQueue::Clock::now() + kDeadline); }, [&] { frames.wake(); });
    QVERIFY2(joined, "the presenter slept through its join");
}

// The reader of an MPEG-TS that has read it to the end, stopped as it looks round once more.
void TestStoppingThreads::readerStoppedBetweenReads()
{
    MediaInput input;
    QVERIFY(input.open(MediaSource::fromPath(ZR_FIXTURES_DIR "/twoprog.ts"), nullptr));
    QVERIFY(input.videoStream() >= 0 && input.audioStream() >= 0);
    WakeSignal wake;
    PacketQueue video(&wake);
    PacketQueue audio(&wake);
    Gate gate;
    // Reads ahead further than the medium lasts: only its end makes it wait.
    Demuxer reader(input, &video, &audio, wake, 60000000);
    reader.setBetweenReads([&] { gate.hold(); });
    reader.start(0);
    QVERIFY(takeToEnd(video));
    QVERIFY(takeToEnd(audio));
    gate.arm();
    wake.notify();
    QVERIFY(gate.waitArrived());
    const uint64_t before = wake.generation();
    const bool stopped = stopsFromGate(
        gate, [&] { reader.stop(); }, [&] { wake.wait(before, WakeSignal::Clock::now() + kDeadline); },
        [&] { wake.notify(); });
    QVERIFY2(stopped, "the reader slept through its stop");
}

QTEST_GUILESS_MAIN(TestStoppingThreads)
#include "tst_stoppingthreads.moc"
