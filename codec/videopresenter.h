#ifndef RQ_VIDEOPRESENTER_H
#define RQ_VIDEOPRESENTER_H

#include "codec/callbackslot.h"
#include "codec/frameconverter.h"
#include "codec/framequeue.h"
#include "codec/lastframe.h"
#include "codec/pictureprocessor.h"
#include "codec/stepcache.h"
#include "codec/subtitlerenderer.h"
#include "codec/syncstate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

namespace rq {

// The thread that processes pictures, draws the subtitles into them and hands them to the frame callback at
// their presentation time on the master clock.
// The first picture of every serial (an open, a seek) is presented at once, also while paused, and so is the
// first one after the clock was held for play: the clock starts from it, or from an exact seek's target that
// the picture began before. Late pictures are dropped when a newer one is due; one stamped far ahead of the
// clock is presented without waiting for its time. Pictures presented while paused go to the step cache, if
// any, for stepping back.
// While paused the thread only waits for the queue to change.
class VideoPresenter
{
public:
    VideoPresenter(FrameQueue &frames, SyncState &sync, CallbackSlot &callback, LastFrame &last,
                   PictureProcessor &picture, SubtitleRenderer &subtitles, StepCache *steps = nullptr);
    ~VideoPresenter();
    VideoPresenter(const VideoPresenter &) = delete;
    VideoPresenter &operator=(const VideoPresenter &) = delete;

    void start();
    // Stops the thread and lets every waiting caller go with a failure. The frame queue may go after it.
    void join();

    // Presents the next picture of the serial; false at the end of the stream, when none came in time, or
    // when a seek (a new serial) or join() came first.
    bool step(int serial, std::chrono::milliseconds timeout);
    // Waits until the first picture of the serial was presented; false when the stream ended first, or as
    // step() does.
    bool waitForSerial(int serial, std::chrono::milliseconds timeout);
    // Lets callers waiting in step() or waitForSerial() look at the serial again, after a seek.
    void wakeWaiters();
    // Presents the last picture again, to a callback that has just been set or with changed processing.
    void presentAgain();
    // For tests: run by the thread at the head of every round, between its look at the queue's generation and
    // at the stop flag. Set before start().
    void setBetweenReads(std::function<void()> hook) { m_betweenReads = std::move(hook); }

private:
    void run();
    // duration: how long the picture shows, in seconds; 0 for one shown again.
    void present(const AVFrame *frame, double pts, double duration);
    void finishStep(bool presented);
    // Waits for a change of the queue until the clock has run delay seconds from now, or a while at most.
    void waitUntil(uint64_t generation, FrameQueue::Clock::time_point now, double delay);

    FrameQueue &m_frames;
    SyncState &m_sync;
    CallbackSlot &m_callback;
    LastFrame &m_last;
    PictureProcessor &m_picture;
    SubtitleRenderer &m_subtitles;
    StepCache *const m_steps;
    FrameConverter m_converter;
    // Seconds a picture takes from its time to the callback (processing, subtitles, conversion), smoothed.
    double m_processing = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_presentAgain{false};
    std::function<void()> m_betweenReads;

    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_shownSerial = -1;
    int m_endSerial = -1;
    uint64_t m_stepsAsked = 0;
    uint64_t m_stepsDone = 0;
    bool m_stepResult = false;
    bool m_running = false;
};

}

#endif
